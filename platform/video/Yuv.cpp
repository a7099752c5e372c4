/*
 * Converts video pixels to opaque ARGB in 8-bit fixed point.
 */
#include "platform/video/Yuv.h"

namespace platform {

namespace {

uint32_t Channel(int32_t sum) {
    const int32_t value = sum >> 8;  // arithmetic: a negative sum rounds down, then clamps to 0
    return uint32_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

}  // namespace

// The added 128 is half of 256, so the shift rounds to nearest. White, Y 235 with U and V 128,
// gives 298 * 219 + 128 = 65390, and 65390 >> 8 = 255 in each channel.
uint32_t YuvToArgb(int32_t y, int32_t u, int32_t v) {
    const int32_t c = y - 16, d = u - 128, e = v - 128;
    const uint32_t r = Channel(298 * c + 409 * e + 128);
    const uint32_t g = Channel(298 * c - 100 * d - 208 * e + 128);
    const uint32_t b = Channel(298 * c + 516 * d + 128);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

uint32_t Yuy2WordToArgb(uint32_t word, uint32_t pixel) {
    const int32_t y = int32_t(pixel == 0 ? word & 0xFF : (word >> 16) & 0xFF);
    return YuvToArgb(y, int32_t((word >> 8) & 0xFF), int32_t(word >> 24));
}

}  // namespace platform
