#pragma once
// The program's window icon, kept in the program as pixels.
#include <cstdint>

namespace platform {

inline constexpr int kWindowIconSize = 32;

// Fills kWindowIconSize x kWindowIconSize pixels, rows top first, each
// 0xAARRGGBB.
void FillWindowIcon(uint32_t* outPixels);

}  // namespace platform
