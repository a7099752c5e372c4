#include "engine/geometry/eStaticModel.h"

#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/PixelChunk.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace videokit;

namespace {

constexpr uint32_t kClear = 0xFF203040u;
constexpr uint32_t kCentreTexel = 0xFFC8A060u;  // the middle 8 x 8 texels
constexpr uint32_t kMaterialColour = 0xFFF0E0D0u;
constexpr uint32_t kEmissive = 0x00201008u;
const cVector3 kAmbient{0.1f, 0.05f, 0.15f, 0.0f};
const cVector3 kBoxAt{0.5f, 1.0f, 0.0f, 0.0f};
// The lit faces stay below white so that the light's strength shows.
constexpr float kDirectionalFactor = 0.5f;

// 16 x 16: a 2 x 2 checker ring of four texels around a uniform middle, a red
// corner at texel (0, 0) that shows the orientation.
std::vector<uint8_t> TexturePixels() {
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t c = ((x / 2 + y / 2) % 2) != 0 ? 0xFFF0F0F0u : 0xFF3050A0u;
            if (x >= 4 && x < 12 && y >= 4 && y < 12) c = kCentreTexel;
            if (x < 2 && y < 2) c = 0xFFE02020u;
            for (int shift : {0, 8, 16, 24}) bytes.push_back(uint8_t(c >> shift));
        }
    }
    return bytes;
}

class StaticModelGolden : public VideoTest {
protected:
    void TearDown() override {
        ModelLightFactors() = eModelLightFactors{};
        FrameStatistics()[framestat::StaticTriangles] = 0;
        VideoTest::TearDown();
    }

    // Renders the box through a new 64 x 64 device, checks the frame against
    // its golden and returns its pixels.
    std::vector<uint32_t> Render(bool fixedFunction) {
        SetOptions(fixedFunction ? "/ffp" : "");
        StartWindowed(64, 64);
        EXPECT_EQ(VideoShaderFlags() != 0, !fixedFunction);
        {
            eTextureMap source;
            source.format = 2;
            source.width = source.height = 16;
            source.mipMapped = false;
            source.filter = 0;
            cMemoryStream written;
            source.Write(written);
            cMemoryStream textureIn(kit::PixelChunk(written.Bytes(), 1, 1, {TexturePixels()}).Get());
            eTextureMap texture;
            EXPECT_TRUE(texture.Read(textureIn, nullptr));
            EXPECT_NE(texture.deviceData, nullptr);
            EXPECT_TRUE(texture.RegisterHandle());

            eOnePassModelMtl material;
            material.color = kMaterialColour;
            material.emissive = kEmissive;
            material.textures[0] = texture.GetHandle();
            material.SetUp();
            EXPECT_TRUE(material.RegisterHandle());
            eModelMtlSet set;
            EXPECT_TRUE(set.materials.Resize(1));
            set.materials[0] = material.GetHandle();
            EXPECT_TRUE(set.RegisterHandle());

            eStaticMesh mesh;
            cMemoryStream meshIn(kit::StaticMeshBytes(kit::MakeBoxMesh()));
            EXPECT_TRUE(mesh.Read(meshIn, nullptr));
            EXPECT_TRUE(mesh.RegisterHandle());
            eStaticModelTemplate modelTemplate;
            modelTemplate.mesh = mesh.GetHandle();
            modelTemplate.materialSet = set.GetHandle();
            modelTemplate.Initialise(nullptr, 0);
            eStaticModel model;
            model.geomTemplate = &modelTemplate;
            model.Initialise(nullptr, 0);
            model.worldMatrix.translation = kBoxAt;

            // From above the front right edge, looking at the middle of the top face.
            eCamera camera;
            camera.SetViewport(nullptr, true);
            camera.SetPerspective(60.0f, 0.1f, 100.0f);
            camera.ambient = kAmbient;
            const cVector3 target{kBoxAt.x, kBoxAt.y, 1.0f, 0.0f};
            cTransform view;
            view.SetIdentity();
            view.translation = {target.x + 2.1f, target.y - 3.1f, target.z + 2.9f, 0.0f};
            cVector3 forward{target.x - view.translation.x, target.y - view.translation.y,
                             target.z - view.translation.z, 0.0f};
            forward.Normalise();
            view.rotation.SetFromDirection(forward);
            camera.SetViewTransform(view, true);

            auto queue = std::make_unique<eRenderQueue>();
            queue->Init(1, nullptr);
            VideoBeginScene();
            VideoClear(true, true, kClear, 1.0f, nullptr);
            eSubmitArgs args;
            args.stamp = 1, args.camera = &camera, args.queue = queue.get(), args.argument = 1.0f;
            model.Submit(args);
            EXPECT_EQ(queue->count, 1);
            queue->Flush(false);
            VideoEndScene();
            VideoPresent();
        }
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
        EXPECT_EQ(width, 64u);
        EXPECT_EQ(height, 64u);
        kit::TempFolder folder;
        ExpectFrameMatchesGolden(folder / "frame.png", fixedFunction ? "static_box_ffp.png" : "static_box_shaders.png");
        VideoReleaseDevice();
        return pixels;
    }
};

uint32_t Channel(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// A box lit by the white light from above and the camera's ambient, through
// both device paths; the top face's middle is the texel times the lit colour.
TEST_F(StaticModelGolden, TexturedBoxLitFromAbove) {
    RegisterCoreClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterModelMaterialClasses();
    RegisterGeomTemplateClasses();
    RegisterStaticModelClasses();
    RegisterModelPrograms();
    ModelLightFactors().directional = kDirectionalFactor;

    // The plain-format colour of an upward face: light n = white as a unit
    // vector, direction (0, 0, -1) straight onto it (lambert 1).
    const eModelLightFactors& factors = ModelLightFactors();
    const float n = 1.0f / std::sqrt(3.0f);
    const float ambient[3] = {kAmbient.x, kAmbient.y, kAmbient.z};
    float lit[3];
    for (int k = 0; k < 3; ++k) {
        const int shift = 16 - 8 * k;  // red, green, blue
        const float e = float(Channel(kEmissive, shift)) / 255.0f;
        const float c31 = std::clamp(factors.ambient * n + e + ambient[k], 0.0f, 1.0f);
        const float c30 = factors.directional;
        lit[k] = std::min(1.0f, c30 + c31) * float(Channel(kMaterialColour, shift)) / 255.0f;
    }

    const std::vector<uint32_t> shaders = Render(false);
    GetVideoDeviceState() = VideoDeviceState{};
    const std::vector<uint32_t> fixed = Render(true);
    UnregisterModelPrograms();
    ASSERT_EQ(shaders.size(), 64u * 64u);
    ASSERT_EQ(fixed.size(), shaders.size());

    // The camera aims at the top face's middle, inside the uniform middle texels.
    const size_t centre = 32 * 64 + 32;
    for (const auto* frame : {&shaders, &fixed}) {
        for (int k = 0; k < 3; ++k) {
            const int shift = 16 - 8 * k;
            const float expected = float(Channel(kCentreTexel, shift)) * lit[k];
            EXPECT_NEAR(float(Channel((*frame)[centre], shift)), expected, 2.0f)
                << (frame == &fixed ? "ffp" : "shaders") << " channel " << k;
        }
        EXPECT_EQ((*frame)[0] & 0xFFFFFFu, kClear & 0xFFFFFFu);
    }

    // The two paths agree but for the rounding of the packed light colours.
    int worst = 0;
    for (size_t i = 0; i < shaders.size(); ++i)
        for (int shift : {0, 8, 16})
            worst = std::max(worst, std::abs(int(Channel(shaders[i], shift)) - int(Channel(fixed[i], shift))));
    EXPECT_LE(worst, 3);
}

}  // namespace
