#pragma once
// Writes 32-bit pixels (bytes B, G, R, A in memory) as an 8-bit RGB or RGBA PNG.
#include <cstdint>
#include <string>

namespace platform {

// pitch in pixels; false (and a log line) when the file cannot be written.
bool WritePng(const std::string& path, const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t pitch,
              bool withAlpha);

}  // namespace platform
