/*
 * Makes the inputs of the material tests by writing small objects to a memory stream and reading
 * them back, so the tests use objects that came through the real readers. Materials and textures
 * are then linked by handle, and the caller must keep them alive. The frame helpers read or
 * compare what the device last showed.
 */
#include "tests/engine/video/materials/MaterialTestKit.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/video/materials/eMaterial.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/PixelChunk.h"
#include "tests/kit/TempFolder.h"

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
    // Splits a pixel with its lowest byte first: 0x80C06020 becomes 20, 60, C0, 80.
    for (uint32_t c : argb)
        for (int shift : {0, 8, 16, 24}) bytes.push_back(uint8_t(c >> shift));
    cMemoryStream in(kit::PixelChunk(written.Bytes(), 1, 1, {bytes}).Get());
    auto texture = std::make_unique<eTextureMap>();
    EXPECT_TRUE(texture->Read(in, nullptr));
    EXPECT_TRUE(texture->RegisterHandle());
    return texture;
}

std::unique_ptr<eHeightmapTemplate> FlatPatch(kit::TempFolder& dataFolder, eMaterial* material,
                                              eTexture* heightmapTexture) {
    std::string bytes(33 * 33 * 4, '\0');
    EXPECT_TRUE(dataFolder.WriteFile("Heightmaps/flat.raw", bytes));
    eHeightmapTemplate source;
    source.rawName.SetText("flat");
    source.size = 5;
    source.patchesPerSide = 1;
    (void)source.patches.Resize(1);
    cMemoryStream stream;
    source.Write(stream);
    cMemoryStream in(stream.Bytes());
    auto t = std::make_unique<eHeightmapTemplate>();
    EXPECT_TRUE(t->Read(in, nullptr));
    // Linked on the template that was read, not on the source, so the handles do not have to pass
    // through the stream.
    t->patches[0].material = material->GetHandle();
    if (heightmapTexture != nullptr) t->texture = heightmapTexture->GetHandle();
    return t;
}

std::vector<uint32_t> Frame64() {
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(videokit::Software()->ReadFrontBuffer(&pixels, &width, &height));
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 64u);
    return pixels;
}

void ExpectGolden(const std::string& name) {
    // Holds the written frame and must outlive the comparison below.
    kit::TempFolder written;
    videokit::ExpectFrameMatchesGolden(written / "frame.png", name);
}

}  // namespace materialkit
