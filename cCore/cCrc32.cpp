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
