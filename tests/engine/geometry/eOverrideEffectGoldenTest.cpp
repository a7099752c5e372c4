#include "engine/geometry/eDynamicLight.h"
#include "engine/geometry/eProjector.h"
#include "engine/geometry/eShadow.h"

#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eDynamicLightMtl.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "platform/os/ProgramFile.h"
#include "engine/video/eRenderTarget.h"
#include "tests/engine/video/TargetTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace videokit;
using materialkit::ExpectGolden;

namespace {

constexpr uint32_t kClear = 0xFF203040u;
// Every pass the effects' local queues draw: base (1), shadow (2), projector (4), light (0x10 and 0x80).
constexpr uint8_t kFloorPasses = 0x97;

int Channel(uint32_t colour, int shift) {
    return int((colour >> shift) & 0xFF);
}

cTransform Placed(float x, float y, float z, float pitch = 0.0f) {
    cTransform t = TransformIdentity();
    t.rotation.SetFromHeadingPitch(0.0f, pitch);
    t.translation = {x, y, z, 0.0f};
    return t;
}

// A box seen from straight above through an orthographic box shows only its
// top face: this caster draws that face, a square of half side `half` at its
// position, with the sprite material its caster pass hands it, and nothing
// in any other pass.
class BoxCaster final : public eDynamicGeom {
public:
    float half = 1.0f;
    int32_t casterPasses = 0;

    void Submit(const eSubmitArgs& args) override {
        if (args.overrideCount != 1 || args.queue == nullptr) return;
        ++casterPasses;
        args.queue->AddItem(static_cast<eMaterial*>(args.overrides[0]), nullptr, 2, 0, args.camera, this, 0, 0.0f,
                            1.0f, 1.0f);
    }
    void Draw(const void* item) override {
        const eRenderQueueItem* queued = static_cast<const eRenderQueueItem*>(item);
        eSpriteMtl* material = eSpriteMtl::Cast(queued->material);
        if (material == nullptr) return;
        // The quad's plane y = 0 laid flat: its x stays x, its z becomes y.
        cMatrix4 world;
        world.SetIdentity();
        world.m[1][1] = 0.0f, world.m[1][2] = -1.0f;
        world.m[2][1] = 1.0f, world.m[2][2] = 0.0f;
        const cVector3& at = GetWorldMatrix().translation;
        world.m[3][0] = at.x, world.m[3][1] = at.y, world.m[3][2] = at.z;
        material->Draw(queued->camera, world, cColor{0xFFFFFFFFu}, 1.0f);
        const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        DrawScreenQuad(-half, -half, half, half, whole, 0xFFFFFFFFu);
    }
};

// A floor 16 units across (0..16 both ways, height 0) in a scene, seen from
// straight above by an orthographic camera 32 units across: the floor covers
// pixels 16-47, pixel (32, 32) looks at (8, 8).
class OverrideEffectGolden : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterModelMaterialClasses();
        RegisterMaterialFamilyClasses();
        RegisterHeightmapClasses();
        RegisterGeomTemplateClasses();
        RegisterStaticModelClasses();
        RegisterModelPrograms();
        RegisterMaterialFamilyPrograms();
        RegisterPixelShader(&GeomHelperPixelShader());
        std::string program;
        hadProgram = platform::GetProgramFilePath(program);
        savedProgram = program;
        platform::SetProgramFilePath((folder / "game").c_str());
    }
    void TearDown() override {
        for (eGeom* g : placed) eScene::UnlinkGeom(&scene, g);
        if (hadProgram) platform::SetProgramFilePath(savedProgram.c_str());
        VideoReleaseDevice();
        UnregisterMaterialFamilyPrograms();
        UnregisterModelPrograms();
        VideoTest::TearDown();
    }

    void Start() {
        GetVideoDeviceState() = VideoDeviceState{};
        SetOptions("");
        StartWindowed(64, 64);
        SetScreenRect({0, 0, 64, 64});
        ASSERT_NE(VideoShaderFlags(), 0u);
        camera.SetViewport(nullptr, true);
        camera.SetPerspective(60.0f, 1.0f, 200.0f);
        camera.SetOrthographic(32.0f);
        camera.SetViewTransform(Placed(8.0f, 8.0f, 20.0f, -90.0f), true);
        camera.ambient = {0, 0, 0, 0};
    }

    // The floor with the material on its one patch, placed in the scene as free geometry.
    void MakeFloor(eMaterial* material, eTexture* heightmapTexture) {
        floorTemplate = materialkit::FlatPatch(folder, material, heightmapTexture);
        floor = std::make_unique<eHeightmap>();
        floor->SetHeightmapTemplate(floorTemplate.get());
        floor->Initialise(nullptr, 0);
        floor->flags |= geomflags::Active;
        floor->scene = &scene;
        floor->placementCentre[0] = floor->placementCentre[1] = 8.0f;
        floor->radius = 12.0f;
        scene.AddGeom(floor.get(), cSphere{8.0f, 8.0f, 0.0f, 12.0f});
        placed.push_back(floor.get());
    }

    void PlaceEffect(eOverrideEffect& effect, eGeomTemplate& t, const cTransform& at) {
        effect.geomTemplate = &t;
        effect.Initialise(nullptr, 1);
        effect.scene = &scene;
        effect.SetTransform(at);
        effect.UpdateTransform();
    }

    // One frame: the floor's own pass, then (when given) the effect's item
    // queued by its submit and drawn by the queue's flush.
    std::vector<uint32_t> Frame(eOverrideEffect* effect) {
        auto queue = std::make_unique<eRenderQueue>();
        VideoBeginScene();
        VideoClear(true, true, kClear, 1.0f, nullptr);
        eSubmitArgs args;
        args.stamp = SceneVisitStamp++, args.camera = &camera, args.frustum = &camera.worldFrustum;
        args.queue = queue.get(), args.planeMask = 0x7F, args.argument = 1.0f;
        queue->Init(1, &scene);
        floor->Submit(args);
        EXPECT_EQ(queue->count, 1);
        queue->Flush(true);
        if (effect != nullptr) {
            queue->Init(1, &scene);
            args.stamp = SceneVisitStamp++, args.planeMask = kFrustumRootMask;
            effect->Submit(args);
            EXPECT_EQ(queue->count, 1);
            queue->Flush(true);
        }
        VideoEndScene();
        VideoPresent();
        return materialkit::Frame64();
    }

    kit::TempFolder folder;
    std::string savedProgram;
    bool hadProgram = false;
    eScene scene;
    eCamera camera;
    std::unique_ptr<eHeightmapTemplate> floorTemplate;
    std::unique_ptr<eHeightmap> floor;
    std::vector<eGeom*> placed;
};

// A light h = 4 above the floor's middle with reach R = 10 adds its colour x
// (R - h) / R at its foot (face-on, lambert 1); the floor's corner lies 12
// from it, beyond the reach, and is unchanged.
TEST_F(OverrideEffectGolden, ADynamicLightAddsItsAttenuatedColourAtItsFoot) {
    constexpr uint32_t kLightColour = 0xFF604020u;
    constexpr float kReach = 10.0f, kHeight = 4.0f;
    Start();
    {
        auto plain = materialkit::MakeTexture(1, 1, {0xFF808080u});
        auto grey = materialkit::MakeTexture(1, 1, {0x40404040u});
        eStandardHeightmapMtl material;
        material.textures[0] = plain->GetHandle();
        material.passMask = kFloorPasses;
        ASSERT_TRUE(material.RegisterHandle());
        eDynamicLightHeightmapMtl lightMaterial;
        lightMaterial.color = kLightColour;
        lightMaterial.SetUp();
        ASSERT_TRUE(lightMaterial.RegisterHandle());
        MakeFloor(&material, grey.get());

        eDynamicLightTemplate t;
        t.radius = kReach;
        ASSERT_TRUE(t.materials.Resize(1));
        t.materials[0] = lightMaterial.GetHandle();
        eDynamicLight light;
        PlaceEffect(light, t, Placed(8.0f, 8.0f, kHeight));

        const std::vector<uint32_t> base = Frame(nullptr);
        const std::vector<uint32_t> lit = Frame(&light);
        ExpectGolden("effect_dynamic_light.png");
        const size_t foot = 32 * 64 + 32;
        const float attenuation = (kReach - kHeight) / kReach;
        for (int shift : {0, 8, 16}) {
            const float expected = float(Channel(base[foot], shift)) + float(Channel(kLightColour, shift)) * attenuation;
            EXPECT_NEAR(float(Channel(lit[foot], shift)), expected, 2.0f) << shift;
        }
        const size_t corner = 16 * 64 + 16;
        EXPECT_EQ(lit[corner], base[corner]);
        EXPECT_NE(base[foot] & 0xFFFFFF, kClear & 0xFFFFFF);
        light.scene = nullptr;
    }
    VideoReleaseDevice();
}

// A projector 6 above the floor's middle, looking straight down through an
// orthographic box 16 across, casts a 4 x 4 checker whose middle 2 x 2 texels
// share one colour: the pixel under its axis shows that texel. The floor's
// one patch redraws whole with the projected material, the texture wrapping.
TEST_F(OverrideEffectGolden, AProjectorCastsItsCheckerStraightDown) {
    constexpr uint32_t kA = 0xFFF04020u, kB = 0xFF2040C0u, kMiddle = 0xFF40E060u;
    Start();
    {
        std::vector<uint32_t> checker;
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const bool middle = (x == 1 || x == 2) && (y == 1 || y == 2);
                checker.push_back(middle ? kMiddle : ((x + y) % 2 == 0 ? kA : kB));
            }
        }
        auto texture = materialkit::MakeTexture(4, 4, checker);
        auto plain = materialkit::MakeTexture(1, 1, {0xFF808080u});
        auto grey = materialkit::MakeTexture(1, 1, {0x40404040u});
        eStandardHeightmapMtl material;
        material.textures[0] = plain->GetHandle();
        material.passMask = kFloorPasses;
        ASSERT_TRUE(material.RegisterHandle());
        eProjectedHeightmapMtl projected;
        projected.textures[0] = texture->GetHandle();
        projected.SetUp();
        ASSERT_TRUE(projected.RegisterHandle());
        MakeFloor(&material, grey.get());

        eProjectorTemplate t;
        t.orthographic = true;
        t.width = t.height = 8.0f;
        t.farDistance = 10.0f;
        ASSERT_TRUE(t.materials.Resize(1));
        t.materials[0] = projected.GetHandle();
        eProjector projector;
        PlaceEffect(projector, t, Placed(8.0f, 8.0f, 6.0f, -90.0f));

        const std::vector<uint32_t> base = Frame(nullptr);
        const std::vector<uint32_t> cast = Frame(&projector);
        ExpectGolden("effect_projector.png");
        // The axis point's pixel; one texel is 2 units, 4 pixels, so the middle
        // texels cover 8 x 8 pixels around it.
        cVector3 screen;
        ASSERT_TRUE(camera.WorldToScreen({8.0f, 8.0f, 0.0f, 0.0f}, &screen, 64, 64));
        const int ax = 32 + int(std::lround(screen.x)), ay = 32 - int(std::lround(screen.y));
        EXPECT_EQ(cast[size_t(ay) * 64 + ax] & 0xFFFFFF, kMiddle & 0xFFFFFF);
        int wrong = 0;
        for (int y = ay - 3; y <= ay + 2; ++y) {
            for (int x = ax - 3; x <= ax + 2; ++x) wrong += (cast[size_t(y) * 64 + x] & 0xFFFFFF) != (kMiddle & 0xFFFFFF);
        }
        EXPECT_EQ(wrong, 0);
        // A texel of the ring: one of the two checker colours.
        const uint32_t ring = cast[size_t(ay - 6) * 64 + (ax - 6)] & 0xFFFFFF;
        EXPECT_TRUE(ring == (kA & 0xFFFFFF) || ring == (kB & 0xFFFFFF)) << std::hex << ring;
        EXPECT_NE(cast[size_t(ay) * 64 + ax], base[size_t(ay) * 64 + ax]);
        EXPECT_EQ(cast[0], base[0]);  // off the floor: the clear colour
        projector.scene = nullptr;
    }
    VideoReleaseDevice();
}

// A box (half side 3, its centre 3 above the floor's middle) carrying a shadow
// that looks straight down and renders to a 32 x 32 target: S is the box's
// radius, 4. The caster pass draws the box's top face into the target, the
// receiver pass lays the target over the floor through the cube's projection
// with alpha blending, so the footprint shows the caster's opaque colour and
// the floor elsewhere keeps its own colour.
TEST_F(OverrideEffectGolden, ARenderToTextureShadowDarkensTheBoxFootprint) {
    constexpr uint32_t kShadow = 0xFF102030u;
    constexpr float kHalf = 3.0f, kS = 4.0f;
    Start();
    {
        auto plain = materialkit::MakeTexture(1, 1, {0xFF808080u});
        auto grey = materialkit::MakeTexture(1, 1, {0x40404040u});
        auto white = materialkit::MakeTexture(1, 1, {0xFFFFFFFFu});
        eStandardHeightmapMtl material;
        material.textures[0] = plain->GetHandle();
        material.passMask = kFloorPasses;
        ASSERT_TRUE(material.RegisterHandle());
        MakeFloor(&material, grey.get());
        // Clamped, so that beyond the cube the floor samples the cleared border.
        auto target = std::make_unique<eRenderTarget>();
        target->width = target->height = 32;
        target->addressMode = 1;
        ASSERT_TRUE(target->RegisterHandle());
        target->CreateDeviceTexture();
        ASSERT_TRUE(target->HasDeviceTexture());
        eStandardSpriteMtl caster;
        caster.textures[0] = white->GetHandle();
        caster.spriteColor = kShadow;
        caster.SetUp();
        ASSERT_TRUE(caster.RegisterHandle());
        eProjectedHeightmapMtl receiver;
        receiver.textures[0] = target->GetHandle();
        receiver.blendMode = 1;  // the target's alpha: 0 where the caster left it cleared
        receiver.SetUp();
        ASSERT_TRUE(receiver.RegisterHandle());

        BoxCaster box;
        box.geomTemplate = floorTemplate.get();  // any template lets the tree walk submit it
        box.half = kHalf;
        box.radius = kS;
        box.SetTransform(Placed(8.0f, 8.0f, 3.0f));
        eShadowTemplate t;
        t.renderTarget = target->GetHandle();
        t.casterMaterial = caster.GetHandle();
        ASSERT_TRUE(t.receiverMaterials.Resize(1));
        t.receiverMaterials[0] = receiver.GetHandle();
        eShadow shadow;
        PlaceEffect(shadow, t, Placed(0.0f, 0.0f, 0.0f, -90.0f));
        ASSERT_TRUE(box.AttachGeom(&shadow, 0));
        box.UpdateTransformTree();

        const std::vector<uint32_t> base = Frame(nullptr);
        const std::vector<uint32_t> shadowed = Frame(&shadow);
        EXPECT_EQ(box.casterPasses, 1);
        ExpectGolden("effect_shadow.png");
        // Pixel (px, py) lies (px - 32) / 2 and (py - 32) / 2 units from the
        // floor's middle (within half a unit); the footprint is the square of
        // half side 3 around it. A margin of one unit each side of its edge
        // covers that half unit, the target's one-pixel border and its texels
        // (2S / 32 = 0.25 units).
        int inside = 0, outside = 0, wrong = 0;
        for (int py = 16; py < 48; ++py) {
            for (int px = 16; px < 48; ++px) {
                const float dx = std::fabs((float(px) - 32.0f) / 2.0f), dy = std::fabs((float(py) - 32.0f) / 2.0f);
                const float d = std::fmax(dx, dy);
                const uint32_t pixel = shadowed[size_t(py) * 64 + px] & 0xFFFFFF;
                if (d < kHalf - 1.0f) {
                    ++inside;
                    if (pixel != (kShadow & 0xFFFFFF) && wrong++ < 5) ADD_FAILURE() << px << ", " << py << std::hex << " " << pixel;
                } else if (d > kHalf + 1.0f) {
                    ++outside;
                    if (pixel != (base[size_t(py) * 64 + px] & 0xFFFFFF) && wrong++ < 5)
                        ADD_FAILURE() << px << ", " << py << std::hex << " " << pixel;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(inside, 40);
        EXPECT_GT(outside, 200);

        // A box wider than the cube fills the target's viewport: every pixel
        // but the one-pixel border takes the caster's colour, the border stays
        // at the cleared 0.
        box.half = 2.0f * kS;
        (void)Frame(&shadow);
        const std::vector<uint32_t> texels = ReadTargetPixels(*target);
        ASSERT_EQ(texels.size(), 32u * 32u);
        int border = 0, filled = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool edge = x == 0 || y == 0 || x == 31 || y == 31;
                const uint32_t texel = texels[size_t(y) * 32 + x];
                if (edge) border += texel == 0u;
                else filled += texel == kShadow;
            }
        }
        EXPECT_EQ(border, 4 * 31);
        EXPECT_EQ(filled, 30 * 30);
        shadow.Detach();
        shadow.scene = nullptr;
    }
    VideoReleaseDevice();
}

}  // namespace
