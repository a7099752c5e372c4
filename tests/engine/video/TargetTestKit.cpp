/*
 * Builds render targets, reads their pixels back for golden-image checks, and writes and reads
 * objects through memory streams with a marker behind them. The pixel helpers need a running
 * device, while the marker helpers work on streams alone. GeneratedTest adds class and
 * screen-program registration around the base video fixture.
 */
#include "tests/engine/video/TargetTestKit.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVirtualTexture.h"
#include "engine/video/materials/eMaterial.h"
#include "tests/platform/video/GoldenImage.h"

namespace videokit {

std::unique_ptr<eRenderTarget> MakeTarget(int16_t width, int16_t height, bool withDepth, bool usesStencilTarget) {
    auto target = std::make_unique<eRenderTarget>();
    target->width = width;
    target->height = height;
    target->withDepth = withDepth;
    target->usesStencilTarget = usesStencilTarget;
    // A failed registration is reported without stopping, so the caller still receives a target.
    EXPECT_TRUE(target->RegisterHandle());
    target->CreateDeviceTexture();
    return target;
}

std::vector<uint32_t> ReadTargetPixels(const eRenderTarget& target) {
    platform::VideoTexture* texture = target.GetDeviceTexture();
    platform::VideoSurface* level = nullptr;
    if (texture == nullptr || !platform::Succeeded(texture->GetSurfaceLevel(0, &level))) return {};
    std::vector<uint32_t> pixels = ReadSurfacePixels(level);
    // The level is released once its pixels have been copied out.
    level->Release();
    return pixels;
}

void ExpectTargetMatchesGolden(const eRenderTarget& target, const std::string& goldenName) {
    const std::vector<uint32_t> pixels = ReadTargetPixels(target);
    ASSERT_FALSE(pixels.empty());
    const videogolden::Image image{uint32_t(target.width), uint32_t(target.height), pixels};
    EXPECT_TRUE(videogolden::MatchesGolden(goldenName, image));
}

std::vector<uint8_t> WrittenWithMarker(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    cChunkWriter plain(stream);
    plain.WriteUInt32(kTestMarker);
    return stream.Bytes();
}

bool ReadWithMarker(cBase& object, const std::vector<uint8_t>& bytes, bool* atMarker) {
    cMemoryStream stream(bytes);
    const bool ok = object.Read(stream, nullptr);
    // A second reader on the same stream carries on where Read stopped, so the marker matches if
    // the object consumed exactly its own bytes.
    cChunkReader plain(stream);
    *atMarker = plain.ReadUInt32() == kTestMarker;
    return ok;
}

void GeneratedTest::SetUp() {
    VideoTest::SetUp();
    RegisterCoreClasses();
    RegisterTextureClasses();
    RegisterGeneratedTextureClasses();
    RegisterMaterialClasses();
    RegisterScreenPrograms();
}

void GeneratedTest::TearDown() {
    // The base teardown releases the device, so the screen programs stay registered until that is
    // done.
    VideoTest::TearDown();
    UnregisterScreenPrograms();
}

}  // namespace videokit
