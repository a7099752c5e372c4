#pragma once
// Decoding of block-compressed levels (4 x 4 texel blocks of 8 or 16 bytes)
// into 32-bit texels (A in the top byte, then R, G, B: bytes B, G, R, A in memory).
// Rounding: 5- and 6-bit channels widen by repeating their top bits; the
// in-between colours and alphas are rounded to nearest, (2a + b + 1) / 3,
// (a + b) / 2 rounded up, (k a + j b + n / 2) / n for the alpha steps.
#include "platform/video/VideoTypes.h"
#include <cstddef>
#include <cstdint>

namespace platform {

void DecodeDxt1Block(const uint8_t* block, uint32_t* outTexels);  // 8 bytes in, 16 texels out, row by row
void DecodeDxt5Block(const uint8_t* block, uint32_t* outTexels);  // 16 bytes in
// Decodes a whole level of width x height texels; blocks are stored row of blocks by row.
void DecodeDxtLevel(VideoFormat format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* outTexels);

}  // namespace platform
