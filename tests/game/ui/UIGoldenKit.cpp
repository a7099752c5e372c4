/*
 * Draws small interface scenes on the software device and checks them against stored images and
 * computed colours. A test calls Start, draws with sprites from Solid or MaterialOver, then calls
 * Finish, which closes the frame, reads it back and returns the pixels for ExpectPixels. The
 * device lives from Start to Finish, while the textures, materials and sprites stay in the
 * fixture's vectors until the fixture is destroyed.
 */
#include "tests/game/ui/UIGoldenKit.h"

#include "cCore/cCoreStartUp.h"
#include "cCore/cTransform.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcUIDialog.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace videokit;

namespace uikit {

void InterfaceGolden::SetUp() {
    VideoTest::SetUp();
    RegisterCoreClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterModelMaterialClasses();
    RegisterMaterialFamilyClasses();
    RegisterModelPrograms();
    RegisterMaterialFamilyPrograms();
    RegisterInterfaceClasses();
    ScriptEnableCount = 1;
}

// The device goes before the programs made for it, and the programs go in the reverse order of
// their registration. The release also covers a test that stopped between Start and Finish.
void InterfaceGolden::TearDown() {
    VideoReleaseDevice();
    UnregisterMaterialFamilyPrograms();
    UnregisterModelPrograms();
    VideoTest::TearDown();
}

void InterfaceGolden::Start(uint32_t clear) {
    // The device state is shared, so it is reset here to keep an earlier frame's settings out of
    // this one.
    GetVideoDeviceState() = VideoDeviceState{};
    StartWindowed(kGoldenWidth, kGoldenHeight);
    SetScreenRect({0, 0, kGoldenWidth, kGoldenHeight});
    SetDeviceViewport(nullptr);
    camera.SetViewport(nullptr, true);
    camera.Setup2D(nullptr);
    cTransform view = TransformIdentity();
    // The half unit puts whole-number edges between pixel samples. A rectangle from -1 to 1 on
    // both axes covers columns 31 and 32 (x = -0.5 and 0.5) and rows 24 and 25, with no sample on
    // an edge.
    view.translation = {0.5f, 0.0f, 0.5f, 0.0f};
    camera.SetViewTransform(view, true);
    camera.ApplyToDevice();
    VideoBeginScene();
    VideoClear(true, true, clear, 1.0f, nullptr);
}

std::vector<uint32_t> InterfaceGolden::Finish(const std::string& golden) {
    eMaterial::MakeCurrent(nullptr, nullptr, nullptr);
    VideoEndScene();
    VideoPresent();
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    // The read must follow the present, which delivers the frame to the front buffer, and precede
    // the release of the device that holds it.
    EXPECT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
    kit::TempFolder written;
    ExpectFrameMatchesGolden(written / "frame.png", golden);
    VideoReleaseDevice();
    return pixels;
}

void InterfaceGolden::ExpectPixels(const std::vector<uint32_t>& frame, const std::string& name,
                                   const std::function<uint32_t(int, int)>& expected, int tolerance) {
    // A frame of another size would be indexed out of range below. The assertion leaves only this
    // function, and the calling test runs on.
    ASSERT_EQ(frame.size(), size_t(kGoldenWidth) * kGoldenHeight) << name;
    const auto near = [tolerance](uint32_t a, uint32_t b) {
        // Compares the three low bytes and leaves out the top one. With tolerance 1, 0x80 matches
        // 0x81 but not 0x82.
        for (int shift = 0; shift < 24; shift += 8) {
            const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
            if (d < -tolerance || d > tolerance) return false;
        }
        return true;
    };
    int wrong = 0;
    std::string first;
    for (int j = 0; j < kGoldenHeight; ++j) {
        for (int i = 0; i < kGoldenWidth; ++i) {
            const uint32_t want = expected(i, j) & 0xFFFFFFu, got = frame[size_t(j) * kGoldenWidth + i] & 0xFFFFFFu;
            if (near(want, got)) continue;
            if (wrong++ == 0) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, not %06X", i, j, got, want);
                first = text;
            }
        }
    }
    EXPECT_EQ(wrong, 0) << name << ": " << first << " (" << wrong << " wrong)";
}

eStandardSpriteMtl* InterfaceGolden::MaterialOver(std::unique_ptr<eTextureMap> texture) {
    // The texture must not be null, since its handle is read just below. The vectors hold
    // pointers, so those returned earlier stay valid as the vectors grow.
    textures.push_back(std::move(texture));
    auto material = std::make_unique<eStandardSpriteMtl>();
    material->textures[0] = textures.back()->GetHandle();
    material->SetUp();
    EXPECT_TRUE(material->RegisterHandle());
    materials.push_back(std::move(material));
    return materials.back().get();
}

eSprite* InterfaceGolden::Solid(uint32_t colour, float width, float height) {
    const eStandardSpriteMtl* material = MaterialOver(materialkit::MakeTexture(2, 2, std::vector<uint32_t>(4, colour)));
    auto sprite = std::make_unique<eSprite>();
    sprite->size = {width, height};
    sprite->material = material->GetHandle();
    EXPECT_TRUE(sprite->RegisterHandle());
    sprites.push_back(std::move(sprite));
    return sprites.back().get();
}

}  // namespace uikit
