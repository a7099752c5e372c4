#pragma once
// The YUY2 colour conversion copies perform: integer BT.601 from studio-range
// Y, U and V to a full-range opaque pixel 0xAARRGGBB.
#include <cstdint>

namespace platform {

// C = Y - 16, D = U - 128, E = V - 128; R = (298C + 409E + 128) >> 8,
// G = (298C - 100D - 208E + 128) >> 8, B = (298C + 516D + 128) >> 8, each
// clamped to 0..255; alpha 255.
uint32_t YuvToArgb(int32_t y, int32_t u, int32_t v);
// Pixel 0 or 1 of a YUY2 word (bytes Y0, U, Y1, V from the lowest).
uint32_t Yuy2WordToArgb(uint32_t word, uint32_t pixel);

}  // namespace platform
