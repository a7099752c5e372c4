#pragma once
// CRC-32 over bytes, the standard one (reflected polynomial 0xEDB88320).
#include <cstddef>
#include <cstdint>

// v = start; per byte v = (v >> 8) ^ T[(b ^ v) & 255]; returns ~v.
// With start 0xFFFFFFFF this is the standard CRC-32; n = 0 gives ~start.
uint32_t Crc32(const void* bytes, size_t n, uint32_t start);

// The table entry for one byte index, for the bit-stream's running CRC.
uint32_t Crc32TableEntry(uint8_t index);
