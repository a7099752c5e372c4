#include "tests/engine/video/materials/MaterialTestKit.h"

#include "cCore/cMemoryStream.h"
#include "tests/kit/PixelChunk.h"

#include <gtest/gtest.h>

namespace materialkit {

std::unique_ptr<eTextureMap> MakeTexture(int16_t width, int16_t height, const std::vector<uint32_t>& argb) {
    eTextureMap source;
    source.format = 2;
    source.width = width;
    source.height = height;
    source.mipMapped = false;
    source.filter = 0;
    cMemoryStream written;
    source.Write(written);
    std::vector<uint8_t> bytes;
    for (uint32_t c : argb)
        for (int shift : {0, 8, 16, 24}) bytes.push_back(uint8_t(c >> shift));
    cMemoryStream in(kit::PixelChunk(written.Bytes(), 1, 1, {bytes}).Get());
    auto texture = std::make_unique<eTextureMap>();
    EXPECT_TRUE(texture->Read(in, nullptr));
    EXPECT_TRUE(texture->RegisterHandle());
    return texture;
}

}  // namespace materialkit
