#pragma once
// Fixtures of the material tests: small point-sampled A8R8G8B8 texture maps
// read through their own chunks, a flat heightmap patch, and the 64 x 64
// frames of the golden tests.
#include "engine/video/eTexture.h"
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class eHeightmapTemplate;
class eMaterial;
namespace kit {
class TempFolder;
}

namespace materialkit {

// A registered texture map without mip levels of width x height pixels 0xAARRGGBB.
std::unique_ptr<eTextureMap> MakeTexture(int16_t width, int16_t height, const std::vector<uint32_t>& argb);
// A template of one patch, 16 units across at height 0 (0..16 both ways),
// from the smallest raw file, written into the data folder's "Heightmaps".
std::unique_ptr<eHeightmapTemplate> FlatPatch(kit::TempFolder& dataFolder, eMaterial* material,
                                              eTexture* heightmapTexture);
// The software device's 64 x 64 front buffer.
std::vector<uint32_t> Frame64();
// The front buffer against tests/golden/name.
void ExpectGolden(const std::string& name);

}  // namespace materialkit
