#pragma once
// CRC-32 over bytes, the standard one (reflected polynomial 0xEDB88320).
#include <cstddef>
#include <cstdint>

// v = start; per byte v = (v >> 8) ^ T[(b ^ v) & 255]; returns ~v.
// With start 0xFFFFFFFF this is the standard CRC-32; n = 0 gives ~start.
uint32_t Crc32(const void* bytes, size_t n, uint32_t start);

// The table entry for one byte index, for the bit-stream's running CRC.
uint32_t Crc32TableEntry(uint8_t index);

// Running CRC over the bits [firstBit, endBit) of bytes, bit k being bit
// (k mod 8) of byte k / 8. Returns v unchanged for an empty range; otherwise
// one step per whole group of 8 bits, one more step on the 0 to 7 bits left
// (the byte 0 when none are left), and the inverted value.
uint32_t Crc32OfBits(const uint8_t* bytes, int32_t firstBit, int32_t endBit, uint32_t v);
