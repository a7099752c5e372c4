// Frames of the effects drawn through the software device with the standard
// materials, each pixel checked against what the blend of the stored alpha
// gives: a fading decal over a black floor on both vertex paths, and a
// camera effect's screen quad at half strength over black.
#include "engine/geometry/eCameraEffect.h"
#include "engine/geometry/eDecalSystem.h"
#include "engine/geometry/eEffectClasses.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 64;

class EffectGolden : public videokit::VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterModelMaterialClasses();
        RegisterMaterialFamilyClasses();
        RegisterEffectClasses();
        RegisterModelPrograms();
        RegisterMaterialFamilyPrograms();
        RegisterPixelShader(&GeomHelperPixelShader());  // as the start-up does
    }
    void TearDown() override {
        VideoReleaseDevice();  // releases the programs' device objects while they are listed
        UnregisterMaterialFamilyPrograms();
        UnregisterModelPrograms();
        RenderFeatureMask = ~0xE000u;
        VideoTest::TearDown();
    }

    void Start(bool fixedFunction) {
        GetVideoDeviceState() = VideoDeviceState{};
        SetOptions(fixedFunction ? "/ffp" : "");
        StartWindowed(kSize, kSize);
        SetScreenRect({0, 0, kSize, kSize});
        ASSERT_EQ(VideoShaderFlags() != 0, !fixedFunction);
    }

    std::vector<uint32_t> Present(const std::string& golden) {
        VideoPresent();
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(videokit::Software()->ReadFrontBuffer(&pixels, &width, &height));
        EXPECT_EQ(width, uint32_t(kSize));
        EXPECT_EQ(height, uint32_t(kSize));
        kit::TempFolder written;
        videokit::ExpectFrameMatchesGolden(written / "frame.png", golden);
        return pixels;
    }
};

int Channel(uint32_t colour, int shift) {
    return int((colour >> shift) & 0xFF);
}

// White at alpha a blended by source alpha over black: a / 255 of 255.
constexpr float kHalfWhite = 255.0f * 127.0f / 255.0f;

bool IsGrey(uint32_t pixel, float level) {
    for (int shift : {0, 8, 16}) {
        if (std::fabs(float(Channel(pixel, shift)) - level) > 1.0f) return false;
    }
    return true;
}

// A 16-unit decal flat on the floor z = 0 at the origin, seen from above with
// 32 units across the frame: it covers the middle 32 x 32 pixels. At 300
// ticks left its alpha byte is 127.
TEST_F(EffectGolden, AFadingDecalBlendsHalfItsWhiteOverTheFloor) {
    for (bool fixedFunction : {false, true}) {
        SCOPED_TRACE(fixedFunction ? "fixed function" : "programs");
        Start(fixedFunction);
        auto white = materialkit::MakeTexture(1, 1, {0xFFFFFFFFu});
        eStandardParticleSystemMtl material;
        material.blendMode = 0;  // source alpha over the inverse
        material.textures[0] = white->GetHandle();
        material.SetUp();
        ASSERT_TRUE(material.RegisterHandle());

        eDecalSystem decals;
        cTransform floor;
        floor.SetIdentity();
        floor.rotation.row0 = {1.0f, 0.0f, 0.0f, 0.0f};
        floor.rotation.row1 = {0.0f, 0.0f, 1.0f, 0.0f};  // the floor's normal
        floor.rotation.row2 = {0.0f, -1.0f, 0.0f, 0.0f};
        ASSERT_TRUE(decals.AddDecal(floor, 16.0f, false, 0.0f, material.GetHandle()));
        decals.Update(kDecalLifeTicks - 300);
        ASSERT_EQ(decals.decals[0].life, 300);

        eCamera camera;
        camera.SetViewport(nullptr, true);
        camera.SetPerspective(60.0f, 1.0f, 200.0f);
        camera.SetOrthographic(32.0f);
        cTransform view;
        view.SetIdentity();
        view.rotation.SetFromHeadingPitch(0.0f, -90.0f);
        view.translation = {0.0f, 0.0f, 100.0f, 0.0f};
        camera.SetViewTransform(view, true);

        eRenderQueue queue;
        queue.Init(1, nullptr);
        eSubmitArgs args;
        args.stamp = 1, args.camera = &camera, args.frustum = &camera.worldFrustum, args.queue = &queue;
        args.planeMask = 0x7F, args.argument = 1.0f;
        decals.Submit(args);
        ASSERT_EQ(queue.count, 1);
        VideoBeginScene();
        VideoClear(true, true, 0xFF000000u, 1.0f, nullptr);
        queue.Flush(false);
        eMaterial::MakeCurrent(nullptr, nullptr, nullptr);
        VideoEndScene();
        const std::vector<uint32_t> frame =
            Present(fixedFunction ? "effects_decal_ffp.png" : "effects_decal_shaders.png");
        ASSERT_EQ(frame.size(), size_t(kSize * kSize));

        // Pixel centres inside the square are covered; those outside are not
        // (the edge rows and columns, whose centres lie on it, may go either way).
        int wrong = 0, covered = 0;
        for (int py = 0; py < kSize; ++py) {
            for (int px = 0; px < kSize; ++px) {
                const uint32_t pixel = frame[size_t(py * kSize + px)];
                const bool inside = px >= 17 && px < 47 && py >= 17 && py < 47;
                const bool outside = px < 15 || px >= 49 || py < 15 || py >= 49;
                const bool grey = IsGrey(pixel, kHalfWhite);
                covered += grey ? 1 : 0;
                if ((inside && !grey) || (outside && (pixel & 0xFFFFFF) != 0) || (!grey && (pixel & 0xFFFFFF) != 0)) {
                    if (wrong++ < 5) ADD_FAILURE() << "pixel " << px << ", " << py << std::hex << " " << pixel;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_NEAR(covered, 32 * 32, 2 * 32 + 1);
        material.UnregisterHandle();
        VideoReleaseDevice();
    }
}

// One layer of the standard sprite material over a white texture in a slot
// at strength 0.5 covers the whole frame with alpha byte 127. The item's
// opacity is 1, so the queue blends it only for a material whose blend mode
// is not 0 (or in pass kind 0).
TEST_F(EffectGolden, AHalfStrengthCameraEffectHalvesItsWhiteOverEveryPixel) {
    for (bool fixedFunction : {false, true}) {
        SCOPED_TRACE(fixedFunction ? "fixed function" : "programs");
        Start(fixedFunction);
        auto white = materialkit::MakeTexture(1, 1, {0xFFFFFFFFu});
        eStandardSpriteMtl sprite;
        sprite.blendMode = 1;  // source alpha over the inverse, and the queue blends its items
        sprite.textures[0] = white->GetHandle();
        sprite.SetUp();
        ASSERT_TRUE(sprite.RegisterHandle());

        eCameraEffect effect;
        ASSERT_TRUE(effect.layers.Resize(1));
        auto* layer = new eCameraEffectLayer(&effect);
        layer->renderLayer = 3;
        layer->material = sprite.GetHandle();
        effect.layers.SetElement(0, layer);
        ASSERT_TRUE(effect.RegisterHandle());

        eCamera camera;
        camera.SetViewport(nullptr, true);
        eCameraEffectSlot& slot = camera.effects.slots[0];
        slot.active = 1, slot.strength = 0.5f, slot.direction = 1.0f, slot.effect = effect.GetHandle();
        RenderFeatureMask = ~0xE000u;

        eRenderQueue queue;
        queue.Init(0xFF, nullptr);
        ASSERT_TRUE(queue.AddCamera(&camera));
        SubmitCameraEffects(&camera, 1, camera.worldFrustum, &queue);
        ASSERT_EQ(queue.count, 1);
        VideoBeginScene();
        VideoClear(true, true, 0xFF000000u, 1.0f, nullptr);
        queue.Flush(true);
        VideoEndScene();
        const std::vector<uint32_t> frame =
            Present(fixedFunction ? "effects_camera_ffp.png" : "effects_camera_shaders.png");
        ASSERT_EQ(frame.size(), size_t(kSize * kSize));
        ASSERT_EQ(RenderAlphaByte(0.5f), 127);
        int wrong = 0;
        for (size_t i = 0; i < frame.size(); ++i) {
            if (!IsGrey(frame[i], kHalfWhite) && wrong++ < 5) {
                ADD_FAILURE() << "pixel " << i % kSize << ", " << i / kSize << std::hex << " " << frame[i];
            }
        }
        EXPECT_EQ(wrong, 0);
        effect.UnregisterHandle();
        sprite.UnregisterHandle();
        VideoReleaseDevice();
    }
}

}  // namespace
