/*
 * Computes CRC-32 from a 256-entry table built at compile time. Crc32 takes whole bytes, while
 * Crc32OfBits takes a bit range that may begin inside a byte and regroups it into bytes first.
 * Both advance the running value by the same table step.
 */
#include "cCore/cCrc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t v = i;
        for (int bit = 0; bit < 8; ++bit) {
            v = (v & 1u) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        }
        table[i] = v;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32TableEntry(uint8_t index) {
    return kTable[index];
}

uint32_t Crc32(const void* bytes, size_t n, uint32_t start) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    uint32_t v = start;
    for (size_t i = 0; i < n; ++i) {
        v = (v >> 8) ^ kTable[(p[i] ^ v) & 255u];
    }
    return ~v;
}

uint32_t Crc32OfBits(const uint8_t* bytes, int32_t firstBit, int32_t endBit, uint32_t v) {
    if (firstBit >= endBit) {
        return v;
    }
    // 64 bits wide, so adding 8 near the largest int32_t cannot overflow.
    int64_t bit = firstBit;
    const int32_t offset = int32_t(bit & 7);
    for (; endBit - bit >= 8; bit += 8) {
        const int64_t index = bit >> 3;
        uint32_t byte = uint32_t(bytes[index]) >> offset;
        // With offset 3, five bits come from this byte and three from the next. With offset 0 the
        // next byte is not needed and may lie past the data.
        if (offset != 0) {
            byte |= uint32_t(bytes[index + 1]) << (8 - offset);
        }
        v = (v >> 8) ^ kTable[(byte ^ v) & 255u];
    }
    uint32_t rest = 0;
    for (int32_t k = 0; bit < endBit; ++bit, ++k) {
        rest |= ((uint32_t(bytes[bit >> 3]) >> (bit & 7)) & 1u) << k;
    }
    // This step runs even with no bits left: 16 bits take three steps, so the result need not
    // match Crc32 over the same two bytes.
    v = (v >> 8) ^ kTable[(rest ^ v) & 255u];
    return ~v;
}
