#pragma once
// Fixtures of the material tests: small point-sampled A8R8G8B8 texture maps
// read through their own chunks.
#include "engine/video/eTexture.h"
#include <cstdint>
#include <memory>
#include <vector>

namespace materialkit {

// A registered texture map without mip levels of width x height pixels 0xAARRGGBB.
std::unique_ptr<eTextureMap> MakeTexture(int16_t width, int16_t height, const std::vector<uint32_t>& argb);

}  // namespace materialkit
