// Frames of the material families drawn through the software device, each
// checked against what the test computes from the materials' formulas: the
// standard heightmap on both paths and turned, a dynamic light over it, a
// sprite against a nearer quad, a shadow volume through a floor, a reflective
// floor under a red box.
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/eVirtualTexture.h"
#include "engine/video/materials/eDynamicLightMtl.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eReflectionMtl.h"
#include "engine/video/materials/eShadowMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "platform/os/ProgramFile.h"
#include "tests/engine/video/TargetTestKit.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitMeshes.h"
#include "tests/platform/video/GoldenImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace videokit;

namespace {

constexpr uint32_t kClear = 0xFF203040u;
// The checker's four texels: top left, top right, bottom left, bottom right.
constexpr uint32_t kChecker[4] = {0xFFF04020u, 0xFF20C040u, 0xFF4060E0u, 0xFFE0E0A0u};

int Channel(uint32_t colour, int shift) {
    return int((colour >> shift) & 0xFF);
}

using materialkit::ExpectGolden;
using materialkit::FlatPatch;
using materialkit::Frame64;
using materialkit::MakeTexture;

class MaterialGolden : public VideoTest {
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
        RegisterGeneratedTextureClasses();
        RegisterModelPrograms();
        RegisterMaterialFamilyPrograms();
        RegisterPixelShader(&GeomHelperPixelShader());  // as the start-up does
        std::string program;
        hadProgram = platform::GetProgramFilePath(program);
        savedProgram = program;
        platform::SetProgramFilePath((folder / "game").c_str());
    }
    void TearDown() override {
        if (hadProgram) platform::SetProgramFilePath(savedProgram.c_str());
        VideoReleaseDevice();  // releases the programs' device objects while they are listed
        UnregisterMaterialFamilyPrograms();
        UnregisterModelPrograms();
        VideoTest::TearDown();
    }

    void Start(bool fixedFunction) {
        GetVideoDeviceState() = VideoDeviceState{};
        SetOptions(fixedFunction ? "/ffp" : "");
        StartWindowed(64, 64);
        SetScreenRect({0, 0, 64, 64});
        ASSERT_EQ(VideoShaderFlags() != 0, !fixedFunction);
    }

    // Looking straight down at (x, y) from above, orthographic, 32 units across the frame.
    static void LookDown(eCamera& camera, float x, float y) {
        camera.SetViewport(nullptr, true);
        camera.SetPerspective(60.0f, 1.0f, 200.0f);
        camera.SetOrthographic(32.0f);
        cTransform view;
        view.SetIdentity();
        view.rotation.SetFromHeadingPitch(0.0f, -90.0f);
        view.translation = {x, y, 100.0f, 0.0f};
        camera.SetViewTransform(view, true);
        camera.ambient = {0, 0, 0, 0};
    }

    // Draws the patch with its material, then (when given) once more with an
    // override, after the call that readies the override's pass.
    std::vector<uint32_t> DrawPatch(eHeightmapTemplate& t, uint32_t orientation, eCamera& camera,
                                    eHeightmapMtl* override = nullptr, const std::function<void()>& ready = {}) {
        t.patches[0].flags = orientation;
        eHeightmap heightmap;
        heightmap.SetHeightmapTemplate(&t);
        heightmap.Initialise(nullptr, 0);
        auto queue = std::make_unique<eRenderQueue>();
        VideoBeginScene();
        VideoClear(true, true, kClear, 1.0f, nullptr);
        eSubmitArgs args;
        args.stamp = 1, args.camera = &camera, args.frustum = &camera.worldFrustum, args.queue = queue.get();
        args.planeMask = 0x7F, args.argument = 1.0f;
        queue->Init(1, nullptr);
        heightmap.Submit(args);
        EXPECT_EQ(queue->count, 1);
        queue->Flush(false);
        if (override != nullptr) {
            void* overrides[1] = {override};
            args.stamp = 2, args.overrideCount = 1, args.overrides = overrides;
            if (ready) ready();
            queue->Init(1, nullptr);
            heightmap.Submit(args);
            EXPECT_EQ(queue->count, 1);
            queue->Flush(false);
        }
        VideoEndScene();
        VideoPresent();
        return Frame64();
    }

    kit::TempFolder folder;
    std::string savedProgram;
    bool hadProgram = false;
};

// The patch covers pixels 16-47 both ways (pixel centres lie on whole
// coordinates); column and row 32 sample exactly between two texels.
bool InsidePatch(int px, int py) {
    return px >= 16 && px < 48 && py >= 16 && py < 48;
}

bool OnTexelBoundary(int px, int py) {
    return px == 32 || py == 32;
}

// The checker texel pixel (px, py) shows for orientation 0 and 2.
uint32_t CheckerTexelAt(int px, int py, uint32_t orientation) {
    int column = px < 32 ? 0 : 1, row = py < 32 ? 0 : 1;
    if (orientation == 2) column = 1 - column, row = 1 - row;
    return kChecker[row * 2 + column];
}

// Texel x 2 x 128/255 in every covered pixel, the clear colour outside.
void ExpectPatchPixels(const std::vector<uint32_t>& frame, uint32_t orientation, const char* what) {
    int wrong = 0;
    for (int py = 0; py < 64; ++py) {
        for (int px = 0; px < 64; ++px) {
            const uint32_t pixel = frame[size_t(py) * 64 + px];
            if (!InsidePatch(px, py)) {
                if ((pixel & 0xFFFFFF) != (kClear & 0xFFFFFF)) ++wrong;
                continue;
            }
            if (OnTexelBoundary(px, py)) continue;
            const uint32_t texel = CheckerTexelAt(px, py, orientation);
            for (int shift : {0, 8, 16}) {
                const float expected = std::fmin(255.0f, float(Channel(texel, shift)) * 2.0f * 128.0f / 255.0f);
                if (std::fabs(float(Channel(pixel, shift)) - expected) > 1.0f) {
                    if (wrong++ < 5) ADD_FAILURE() << what << " pixel " << px << ", " << py << std::hex << " " << pixel;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

TEST_F(MaterialGolden, StandardHeightmapDoublesTheTexelByTheHeightmapTexture) {
    for (bool fixedFunction : {false, true}) {
        Start(fixedFunction);
        {
            auto checker = MakeTexture(2, 2, {kChecker[0], kChecker[1], kChecker[2], kChecker[3]});
            auto grey = MakeTexture(1, 1, {0x80808080u});
            eStandardHeightmapMtl material;
            material.textures[0] = checker->GetHandle();
            ASSERT_TRUE(material.RegisterHandle());
            auto t = FlatPatch(folder, &material, grey.get());
            eCamera camera;
            LookDown(camera, 8.0f, 8.0f);
            const std::vector<uint32_t> frame = DrawPatch(*t, 0, camera);
            ExpectPatchPixels(frame, 0, fixedFunction ? "ffp" : "shaders");
            ExpectGolden(fixedFunction ? "material_heightmap_ffp.png" : "material_heightmap_shaders.png");
            if (!fixedFunction) {
                const std::vector<uint32_t> turned = DrawPatch(*t, 2, camera);
                // The centre of each quadrant shows the texel of the opposite one.
                for (int py : {24, 40})
                    for (int px : {24, 40})
                        EXPECT_EQ(turned[size_t(py) * 64 + px] & 0xFFFFFF, frame[size_t(64 - py) * 64 + (64 - px)] & 0xFFFFFF)
                            << px << ", " << py;
                ExpectPatchPixels(turned, 2, "turned");
                ExpectGolden("material_heightmap_turned.png");
            }
        }
        VideoReleaseDevice();
    }
}

// A light 4 units above the patch's middle vertex adds colour x (R - h) / R
// there (face-on, lambert 1); a vertex beyond the reach gets nothing.
TEST_F(MaterialGolden, DynamicLightAddsItsAttenuatedColourAboveThePatch) {
    constexpr uint32_t kLightColour = 0xFF604020u;
    constexpr float kReach = 10.0f, kHeight = 4.0f;
    Start(false);
    {
        auto plain = MakeTexture(1, 1, {0xFF808080u});
        auto grey = MakeTexture(1, 1, {0x40404040u});
        eStandardHeightmapMtl material;
        material.textures[0] = plain->GetHandle();
        ASSERT_TRUE(material.RegisterHandle());
        eDynamicLightHeightmapMtl light;
        light.color = kLightColour;
        light.SetUp();
        auto t = FlatPatch(folder, &material, grey.get());
        eCamera camera;
        LookDown(camera, 8.0f, 8.0f);
        const std::vector<uint32_t> base = DrawPatch(*t, 0, camera);
        const std::vector<uint32_t> lit = DrawPatch(*t, 0, camera, &light, [&] {
            // The light's position in the camera's view space, and its reach.
            camera.UpdateDeviceMatrices();
            const cMatrix4& v = camera.deviceView;
            const float p[3] = {8.0f, 8.0f, kHeight};
            float q[3];
            for (int c = 0; c < 3; ++c) q[c] = p[0] * v.m[0][c] + p[1] * v.m[1][c] + p[2] * v.m[2][c] + v.m[3][c];
            SetVertexConstant(vsreg::Light, q[0], q[1], q[2], kReach);
        });
        ExpectGolden("material_dynamic_light_shaders.png");
        const size_t foot = 32 * 64 + 32;
        const float attenuation = (kReach - kHeight) / kReach;
        for (int shift : {0, 8, 16}) {
            const float expected = float(Channel(base[foot], shift)) + float(Channel(kLightColour, shift)) * attenuation;
            EXPECT_NEAR(float(Channel(lit[foot], shift)), expected, 2.0f) << shift;
        }
        // The corner vertex (0, 16) lies 12 units from the light: unchanged.
        const size_t corner = 16 * 64 + 16;
        EXPECT_EQ(lit[corner], base[corner]);
        EXPECT_NE(lit[foot], base[foot]);
    }
    VideoReleaseDevice();
}

// Draws quad corners (-h, -h) to (h, h) in the plane y = 0 at distance y
// before a camera at the origin that looks along +y.
void DrawQuad(eSpriteMtl& material, eCamera& camera, float y, float h, const cColor& colour) {
    eMaterial::MakeCurrent(&material, &camera, nullptr);
    cMatrix4 world;
    world.SetIdentity();
    world.m[3][1] = y;
    material.Draw(&camera, world, colour, 1.0f);
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    DrawScreenQuad(-h, -h, h, h, whole, 0xFFFFFFFFu);
}

// A sprite with the default flags (24) draws over a nearer opaque quad; with
// flags 0 it is hidden behind it. Its colour is texel x sprite colour x the
// colour given to the draw.
TEST_F(MaterialGolden, SpriteFlagsDecideDepthTestAndWrites) {
    constexpr uint32_t kTexel = 0xFFC08040u, kSpriteColour = 0xFFFF8040u, kGiven = 0xFF80FF80u;
    constexpr uint32_t kOpaque = 0xFF20A020u;
    for (bool fixedFunction : {false, true}) {
        Start(fixedFunction);
        for (uint32_t flags : {24u, 0u}) {
            auto texel = MakeTexture(1, 1, {kTexel});
            auto white = MakeTexture(1, 1, {0xFFFFFFFFu});
            eStandardSpriteMtl nearQuad;
            nearQuad.spriteFlags = 0;
            nearQuad.textures[0] = white->GetHandle();
            nearQuad.SetUp();
            eStandardSpriteMtl sprite;
            sprite.spriteFlags = flags;
            sprite.spriteColor = kSpriteColour;
            sprite.textures[0] = texel->GetHandle();
            sprite.SetUp();
            eCamera camera;
            camera.SetViewport(nullptr, true);
            camera.SetPerspective(60.0f, 1.0f, 100.0f);
            cTransform view;
            view.SetIdentity();
            camera.SetViewTransform(view, true);
            camera.ApplyToDevice();
            VideoBeginScene();
            VideoClear(true, true, kClear, 1.0f, nullptr);
            DrawQuad(nearQuad, camera, 5.0f, 1.0f, cColor{kOpaque});
            DrawQuad(sprite, camera, 10.0f, 3.0f, cColor{kGiven});
            eMaterial::MakeCurrent(nullptr, nullptr, nullptr);
            VideoEndScene();
            VideoPresent();
            const std::vector<uint32_t> frame = Frame64();
            const std::string path = fixedFunction ? "ffp" : "shaders";
            ExpectGolden("material_sprite_flags" + std::to_string(flags) + "_" + path + ".png");

            cColor tint{kGiven};
            tint.Modulate(cColor{kSpriteColour});
            const uint32_t centre = frame[32 * 64 + 32], ring = frame[32 * 64 + 18];
            for (int shift : {0, 8, 16}) {
                const float sprite = float(Channel(kTexel, shift)) * float(Channel(tint.value, shift)) / 255.0f;
                EXPECT_NEAR(float(Channel(ring, shift)), sprite, 1.5f) << path << " ring " << shift;
                const float seen = flags == 24 ? sprite : float(Channel(kOpaque, shift));
                EXPECT_NEAR(float(Channel(centre, shift)), seen, 1.5f) << path << " flags " << flags << " " << shift;
            }
            EXPECT_EQ(frame[0] & 0xFFFFFF, kClear & 0xFFFFFF);
        }
        VideoReleaseDevice();
    }
}

// Where a ray from the camera meets the floor z = 0 and how it crosses the
// box [lo, hi]: the volume's back faces pass the depth test GREATER when the
// ray leaves the box beyond the floor, its front faces when it enters it there.
struct VolumeRay {
    bool floorSeen = false;     // the floor point lies on the patch
    bool backBehind = false;
    bool frontBehind = false;
};

VolumeRay TraceVolumeRay(const double origin[3], const double direction[3], const double lo[3], const double hi[3]) {
    VolumeRay out;
    if (direction[2] >= 0.0) return out;
    const double tFloor = -origin[2] / direction[2];
    const double fx = origin[0] + direction[0] * tFloor, fy = origin[1] + direction[1] * tFloor;
    out.floorSeen = fx >= 0.0 && fx <= 16.0 && fy >= 0.0 && fy <= 16.0;
    if (!out.floorSeen) return out;
    double tIn = -1e30, tOut = 1e30;
    for (int k = 0; k < 3; ++k) {
        if (direction[k] == 0.0) {
            if (origin[k] < lo[k] || origin[k] > hi[k]) return out;
            continue;
        }
        double a = (lo[k] - origin[k]) / direction[k], b = (hi[k] - origin[k]) / direction[k];
        if (a > b) std::swap(a, b);
        tIn = std::max(tIn, a);
        tOut = std::min(tOut, b);
    }
    if (tIn > tOut || tOut < 0.0) return out;
    out.backBehind = tOut > tFloor;
    out.frontBehind = tIn > tFloor;
    return out;
}

// A box-shaped volume through a floor: the first pass adds the back faces
// behind the floor, the second subtracts the front faces behind it, so the
// stencil target holds the colour where the visible floor lies inside the box.
TEST_F(MaterialGolden, ShadowVolumeMarksTheFloorInsideTheBox) {
    constexpr uint32_t kVolumeColour = 0x80404040u;
    Start(false);
    {
        auto plain = MakeTexture(1, 1, {0xFF808080u});
        auto grey = MakeTexture(1, 1, {0x80808080u});
        eStandardHeightmapMtl floorMaterial;
        floorMaterial.textures[0] = plain->GetHandle();
        ASSERT_TRUE(floorMaterial.RegisterHandle());
        auto t = FlatPatch(folder, &floorMaterial, grey.get());
        eHeightmap floor;
        floor.SetHeightmapTemplate(t.get());
        floor.Initialise(nullptr, 0);

        eShadowVolumeModelMtl back, front;
        back.cullBackFaces = 0;  // draws back faces, adding
        back.blendMode = 2;
        front.firstPass = 0;     // draws front faces, subtracting
        front.blendMode = 3;
        for (eShadowVolumeModelMtl* m : {&back, &front}) {
            m->color = kVolumeColour;
            m->passKind = m->firstPass != 0 ? 4 : 5;
            m->SetUp();
            ASSERT_TRUE(m->RegisterHandle());
        }
        ASSERT_TRUE(back.layers.Resize(1));
        back.layers[0] = front.GetHandle();
        eModelMtlSet set;
        ASSERT_TRUE(set.materials.Resize(1));
        set.materials[0] = back.GetHandle();
        ASSERT_TRUE(set.RegisterHandle());
        eStaticMesh mesh;
        cMemoryStream meshIn(kit::StaticMeshBytes(kit::MakeBoxMesh()));
        ASSERT_TRUE(mesh.Read(meshIn, nullptr));
        ASSERT_TRUE(mesh.RegisterHandle());
        eStaticModelTemplate modelTemplate;
        modelTemplate.mesh = mesh.GetHandle();
        modelTemplate.materialSet = set.GetHandle();
        modelTemplate.Initialise(nullptr, 0);
        eStaticModel box;
        box.geomTemplate = &modelTemplate;
        box.Initialise(nullptr, 0);
        box.SetScale(3.0f, geomflags::ScaleAxes);
        box.worldMatrix.translation = {8.0f, 8.0f, 0.0f, 0.0f};

        eCamera camera;
        camera.SetViewport(nullptr, true);
        camera.SetPerspective(60.0f, 1.0f, 100.0f);
        cTransform view;
        view.SetIdentity();
        view.translation = {8.0f, -4.0f, 16.0f, 0.0f};
        cVector3 forward{0.0f, 12.0f, -16.0f, 0.0f};
        forward.Normalise();
        view.rotation.SetFromDirection(forward);
        camera.SetViewTransform(view, true);

        auto queue = std::make_unique<eRenderQueue>();
        queue->Init(1, nullptr);
        VideoBeginScene();
        VideoClear(true, true, kClear, 1.0f, nullptr);
        eSubmitArgs args;
        args.stamp = 1, args.camera = &camera, args.frustum = &camera.worldFrustum, args.queue = queue.get();
        args.planeMask = 0x7F, args.argument = 1.0f;
        floor.Submit(args);
        box.Submit(args);
        ASSERT_EQ(queue->count, 3);
        queue->Flush(true);
        VideoEndScene();

        platform::VideoSurface* surface = nullptr;
        ASSERT_NE(GetVideoDeviceState().stencilTarget, nullptr);
        ASSERT_EQ(GetVideoDeviceState().stencilTarget->GetSurfaceLevel(0, &surface), platform::VideoResult::Ok);
        platform::SurfaceImage stencil;
        ASSERT_TRUE(platform::SoftwareDevice::ReadSurface(surface, &stencil));
        surface->Release();
        ASSERT_EQ(stencil.width, 64u);
        ASSERT_EQ(stencil.height, 64u);
        videogolden::Image image{64, 64, stencil.colour};
        EXPECT_TRUE(videogolden::MatchesGolden("material_shadow_volume_stencil.png", image));

        // Expected per pixel: opaque black, plus the volume colour x its alpha
        // for a back face behind the floor, minus it for a front face.
        const cMatrix3& r = camera.view.rotation;
        const double tanHalf = std::tan(30.0 * 3.14159265358979323846 / 180.0);
        const double origin[3] = {view.translation.x, view.translation.y, view.translation.z};
        const double lo[3] = {5.0, 5.0, -3.0}, hi[3] = {11.0, 11.0, 3.0};
        auto classify = [&](int px, int py) {
            const double x = (px - 32) / 32.0 * tanHalf, y = (32 - py) / 32.0 * tanHalf;
            const double d[3] = {r.row1.x + r.row0.x * x + r.row2.x * y, r.row1.y + r.row0.y * x + r.row2.y * y,
                                 r.row1.z + r.row0.z * x + r.row2.z * y};
            const VolumeRay ray = TraceVolumeRay(origin, d, lo, hi);
            return (ray.backBehind ? 1 : 0) | (ray.frontBehind ? 2 : 0);
        };
        const float colour = float(Channel(kVolumeColour, 0)) / 255.0f;
        const float alpha = float(Channel(kVolumeColour, 24)) / 255.0f;
        const float added = colour * alpha * 255.0f, addedAlpha = alpha * alpha * 255.0f;
        int checked = 0, inside = 0;
        for (int py = 1; py < 63; ++py) {
            for (int px = 1; px < 63; ++px) {
                const int kind = classify(px, py);
                bool nearOutline = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) nearOutline = nearOutline || classify(px + dx, py + dy) != kind;
                if (nearOutline) continue;
                float rgb = 0.0f, a = 255.0f;
                if ((kind & 1) != 0) rgb = std::round(rgb + added), a = std::fmin(255.0f, a + addedAlpha);
                if ((kind & 2) != 0) rgb = std::fmax(0.0f, rgb - added), a = std::round(std::fmax(0.0f, a - addedAlpha));
                const uint32_t pixel = stencil.colour[size_t(py) * 64 + px];
                for (int shift : {0, 8, 16}) EXPECT_NEAR(float(Channel(pixel, shift)), rgb, 1.0f) << px << ", " << py;
                EXPECT_NEAR(float(Channel(pixel, 24)), a, 1.0f) << px << ", " << py;
                ++checked;
                inside += kind == 1 ? 1 : 0;
            }
        }
        EXPECT_GT(checked, 3000);
        EXPECT_GT(inside, 100);  // the box shows
    }
    VideoReleaseDevice();
}

// The 2 x 2 x 2 box mesh drawn as a static model with one material, scaled
// by half and centred at centre.
struct BoxModel {
    eModelMtlSet set;
    eStaticMesh mesh;
    eStaticModelTemplate modelTemplate;
    eStaticModel model;

    BoxModel(eModelMtl& material, float half, const cVector3& centre) {
        EXPECT_TRUE(set.materials.Resize(1));
        set.materials[0] = material.GetHandle();
        EXPECT_TRUE(set.RegisterHandle());
        cMemoryStream meshIn(kit::StaticMeshBytes(kit::MakeBoxMesh()));
        EXPECT_TRUE(mesh.Read(meshIn, nullptr));
        EXPECT_TRUE(mesh.RegisterHandle());
        modelTemplate.mesh = mesh.GetHandle();
        modelTemplate.materialSet = set.GetHandle();
        modelTemplate.Initialise(nullptr, 0);
        model.geomTemplate = &modelTemplate;
        model.Initialise(nullptr, 0);
        model.SetScale(half, geomflags::ScaleAxes);
        model.worldMatrix.translation = centre;
        model.flags |= geomflags::Active;  // a scene takes active geometry only
    }
};

// A floor (the top face of a large box, z = 0) drawn with the reflection
// material: layer 1 black, layer 2 the reflection in z = 0, combined by
// adding. A red box above it is drawn in the reflection pass too. Where the
// camera sees the mirror image of the middle of the box's bottom face, the
// floor shows the box's red.
TEST_F(MaterialGolden, ReflectiveFloorShowsTheMirroredBox) {
    constexpr uint32_t kRed = 0xFFE01818u;
    const cVector3 boxCentre{0.0f, 0.0f, 4.0f, 0.0f};
    constexpr float kBoxHalf = 2.0f;
    for (bool fixedFunction : {false, true}) {
        Start(fixedFunction);
        {
            auto red = MakeTexture(1, 1, {kRed});
            auto black = MakeTexture(1, 1, {0xFF000000u});
            auto target = MakeTarget(64, 64, true);
            eReflectionTexture reflection;
            reflection.target = target->GetHandle();
            reflection.clearColor = 0xFF000000u;
            ASSERT_TRUE(reflection.RegisterHandle());

            // Emissive white: every face shows its texel whatever the light.
            eOnePassModelMtl boxMaterial;
            boxMaterial.emissive = 0x00FFFFFFu;
            boxMaterial.passMask = 1 | 8;  // the main pass and the reflection's
            boxMaterial.textures[0] = red->GetHandle();
            boxMaterial.SetUp();
            ASSERT_TRUE(boxMaterial.RegisterHandle());
            eReflectionModelMtl floorMaterial;
            floorMaterial.combineMode = 0;
            floorMaterial.textures[0] = black->GetHandle();
            floorMaterial.textures[1] = reflection.GetHandle();
            floorMaterial.SetUp();
            ASSERT_TRUE(floorMaterial.RegisterHandle());

            BoxModel box(boxMaterial, kBoxHalf, boxCentre);
            BoxModel floor(floorMaterial, 20.0f, {0.0f, 0.0f, -20.0f, 0.0f});
            eScene scene;
            scene.AddGeom(&box.model, cSphere{boxCentre.x, boxCentre.y, boxCentre.z, 4.0f});
            scene.AddGeom(&floor.model, cSphere{0.0f, 0.0f, -20.0f, 40.0f});

            eCamera camera;
            camera.SetViewport(nullptr, true);
            camera.SetPerspective(60.0f, 0.1f, 100.0f);
            cTransform view;
            view.SetIdentity();
            view.translation = {0.0f, -12.0f, 8.0f, 0.0f};
            cVector3 forward{0.0f, 12.0f, -8.0f, 0.0f};
            forward.Normalise();
            view.rotation.SetFromDirection(forward);
            camera.SetViewTransform(view, true);

            auto queue = std::make_unique<eRenderQueue>();
            queue->Init(1, &scene);
            VideoBeginScene();
            VideoClear(true, true, kClear, 1.0f, nullptr);
            // The walk the reflection makes again with the mirrored camera.
            scene.Render(&camera, camera.worldFrustum, camera.view.translation, queue.get(), 0, nullptr, 1.0f);
            EXPECT_EQ(queue->count, 2);
            queue->Flush(true);
            VideoEndScene();
            VideoPresent();
            scene.RemoveGeom(&box.model);
            scene.RemoveGeom(&floor.model);
            const std::vector<uint32_t> frame = Frame64();
            ExpectGolden(fixedFunction ? "material_reflection_ffp.png" : "material_reflection_shaders.png");

            // The mirror point of the bottom face's middle in the plane z = 0,
            // (0, 0, -2), projected through the camera: right, forward and up
            // are the rows of its rotation; 30 degrees is half the field of
            // view. From (0, -12, 8) that is pixel (32, 37.94).
            const cVector3 mirror{boxCentre.x, boxCentre.y, -(boxCentre.z - kBoxHalf), 0.0f};
            const cMatrix3& r = camera.view.rotation;
            const double d[3] = {mirror.x - view.translation.x, mirror.y - view.translation.y,
                                 mirror.z - view.translation.z};
            auto along = [&](const cVector3& axis) { return d[0] * axis.x + d[1] * axis.y + d[2] * axis.z; };
            const double tanHalf = std::tan(30.0 * 3.14159265358979323846 / 180.0);
            const double sx = along(r.row0) / along(r.row1) / tanHalf, sy = along(r.row2) / along(r.row1) / tanHalf;
            const int px = int(std::lround(32.0 + 32.0 * sx)), py = int(std::lround(32.0 - 32.0 * sy));
            const uint32_t pixel = frame[size_t(py) * 64 + size_t(px)];
            const char* path = fixedFunction ? "ffp" : "shaders";
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(Channel(pixel, shift), Channel(kRed, shift), 2) << path << " channel " << shift;
            // The floor beyond the reflection shows the clear colour of the reflection: black.
            EXPECT_EQ(frame[size_t(py) * 64 + 4] & 0xFFFFFF, 0u);
        }
        VideoReleaseDevice();
    }
}

}  // namespace
