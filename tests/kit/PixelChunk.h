#pragma once
// Writes a texture map's pixel chunk as the data tools lay it down: the
// present byte, the level count and the raw bytes of each level.
#include "tests/kit/kit.h"
#include <cstdint>
#include <vector>

namespace kit {

// After the bytes before (offsets count from their start); version 1 unless
// told; with present 0 nothing follows it.
Bytes PixelChunk(const std::vector<uint8_t>& before, uint8_t present, uint32_t levelCount, const std::vector<std::vector<uint8_t>>& levels,
                 uint32_t version = 1);

}  // namespace kit
