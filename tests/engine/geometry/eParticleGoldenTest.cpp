// One camera-facing particle drawn through the standard particle material on
// both device paths; the covered square is computed from the projection.
#include "engine/geometry/eParticleSystem.h"

#include "cCore/cCoreStartUp.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace videokit;

namespace {

// Both colours carry alpha in the top byte; the test masks it off with 0xFFFFFF, so only the low
// 24 bits are compared.
constexpr uint32_t kClear = 0xFF203040u;
constexpr uint32_t kRed = 0xFFFF0000u;

// Each call to Render builds a fresh device, draws one hand-placed particle, reads the frame back
// and releases the device. Class and shader program registration spans the whole test instead, so
// both device paths share it.
class ParticleGolden : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterMaterialFamilyClasses();
        RegisterModelPrograms();
        RegisterMaterialFamilyPrograms();
        RegisterPixelShader(&GeomHelperPixelShader());
    }
    void TearDown() override {
        // The device goes first, while the programs registered in SetUp are still in place; the
        // base fixture is torn down last, mirroring its place at the start of SetUp.
        VideoReleaseDevice();
        UnregisterMaterialFamilyPrograms();
        UnregisterModelPrograms();
        VideoTest::TearDown();
    }

    std::vector<uint32_t> Render(bool fixedFunction) {
        // Device state is global, so it is reset here to keep the second pass from inheriting
        // anything from the first. The options are set before the window starts.
        GetVideoDeviceState() = VideoDeviceState{};
        SetOptions(fixedFunction ? "/ffp" : "");
        StartWindowed(64, 64);
        SetScreenRect({0, 0, 64, 64});
        // Shader flags must be zero exactly when "/ffp" was requested; otherwise both passes could
        // exercise the same path and still agree.
        EXPECT_EQ(VideoShaderFlags() != 0, !fixedFunction);
        {
            // The inner scope destroys the texture, material, particle system and queue before
            // VideoReleaseDevice runs below. A single opaque white texel adds no tint, leaving the
            // particle colour to decide the result.
            auto white = materialkit::MakeTexture(1, 1, {0xFFFFFFFFu});
            eStandardParticleSystemMtl material;
            material.textures[0] = white->GetHandle();
            material.SetUp();
            EXPECT_TRUE(material.RegisterHandle());
            eParticleSystemTemplate t;
            t.material = material.GetHandle();
            t.Initialise(nullptr, 0);
            eParticleSystem system;
            system.geomTemplate = &t;
            system.Initialise(nullptr, 1);
            eParticle p{};
            p.position = {0.0f, 10.0f, 0.0f, 0.0f};
            p.velocity = {0.0f, 0.0f, 0.0f, 0.0f};
            p.size = 2.0f;
            p.lifetime = 1200;
            p.colour = cColor{kRed};
            // The particle is written straight into slot 0 and the live count set by hand. No
            // simulation step runs, so the position stays exactly 10 units from the camera.
            system.particles[0] = p;
            system.state.count = 1;
            system.radius = 2.0f;

            eCamera camera;
            camera.SetViewport(nullptr, true);
            camera.SetPerspective(75.0f, 0.1f, 100.0f);
            camera.SetViewTransform(TransformIdentity(), true);
            auto queue = std::make_unique<eRenderQueue>();
            queue->Init(0xFFFF, nullptr);
            VideoBeginScene();
            VideoClear(true, true, kClear, 1.0f, nullptr);
            eSubmitArgs args;
            args.stamp = 1, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
            system.Submit(args);
            // Submit only queues the particle; drawing happens in Flush, which therefore has to
            // sit between VideoBeginScene and VideoEndScene.
            EXPECT_EQ(queue->count, 1);
            queue->Flush(false);
            VideoEndScene();
            VideoPresent();
        }
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        // The front buffer is read after VideoPresent and before the device is released. Checks
        // here are EXPECT rather than ASSERT because a fatal assertion cannot return from a
        // function with a non-void result.
        EXPECT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
        EXPECT_EQ(width, 64u);
        kit::TempFolder folder;
        ExpectFrameMatchesGolden(folder / "frame.png", fixedFunction ? "particle_red_ffp.png" : "particle_red_shaders.png");
        VideoReleaseDevice();
        return pixels;
    }
};

TEST_F(ParticleGolden, OneRedQuadOverTheProjectedSquare) {
    // Half the quad (1 unit) at distance 10 under a 75-degree field over 64
    // pixels: 32 / tan(37.5) / 10 pixels.
    const double half = 32.0 / std::tan(37.5 * 3.14159265358979 / 180.0) / 10.0;
    EXPECT_NEAR(half, 4.17, 0.005);
    for (bool fixedFunction : {false, true}) {
        const std::vector<uint32_t> frame = Render(fixedFunction);
        // Fatal on purpose: the loops below index 64 * 64 entries without further bounds checks.
        ASSERT_EQ(frame.size(), 64u * 64u);
        int red = 0;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // The device samples pixel (x, y) at its integer coordinates.
                const bool inside = std::fabs(x - 32.0) <= half && std::fabs(y - 32.0) <= half;
                const uint32_t pixel = frame[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu;
                EXPECT_EQ(pixel, inside ? (kRed & 0xFFFFFFu) : (kClear & 0xFFFFFFu))
                    << (fixedFunction ? "ffp" : "shaders") << " at " << x << ", " << y;
                // This counts predicted pixels, not drawn ones; the comparison above checks the
                // drawing. With half at 4.17, x = 28 is 4 from the centre and inside, while x = 27
                // is 5 away and outside, giving 9 columns by 9 rows.
                red += inside ? 1 : 0;
            }
        }
        EXPECT_EQ(red, 81);  // 28 to 36 on both axes
    }
}

}  // namespace
