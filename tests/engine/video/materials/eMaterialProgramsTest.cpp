// The material families' vertex programs run as functions on chosen inputs
// and constant files; expected values are computed here from the formulas.
#include "cCore/cCoreStartUp.h"
#include "engine/video/materials/eDynamicLightMtl.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eOnePassModelMtl.h"
#include "engine/video/materials/eProjectedMtl.h"
#include "engine/video/materials/eReflectionMtl.h"
#include "engine/video/materials/eRenderStateList.h"
#include "engine/video/materials/eShadowMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pl = platform::pipeline;

namespace {

class MaterialPrograms : public testing::Test {
protected:
    void SetUp() override {
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterModelMaterialClasses();
        RegisterMaterialFamilyClasses();
        // A camera-like constant file: c0-c3 some projection, c4-c11 a rotation
        // about z by 30 degrees with a translation, fog in c12.
        const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
        constants[0] = {0.9f, 0.1f, -0.2f, 1.5f}, constants[1] = {0.05f, 1.2f, 0.3f, -0.7f};
        constants[2] = {0.01f, -0.02f, 1.01f, 3.0f}, constants[3] = {0.0f, 0.0f, -1.0f, 10.0f};
        constants[4] = {c, -s, 0.0f, 1.0f}, constants[5] = {s, c, 0.0f, -2.0f};
        constants[6] = {0.0f, 0.0f, 1.0f, -12.0f}, constants[7] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int i = 0; i < 4; ++i) constants[8 + i] = constants[4 + i];
        constants[12] = {-0.01f, 1.0f, 0.0f, 0.0f};
        constants[vsreg::Opacity] = {1.0f, 1.0f, 1.0f, 0.0f};
    }
    // The material's own constant block from c23.
    void LoadBlock(const eMaterial& material) {
        const eRenderStateList* list = material.renderStates;
        ASSERT_NE(list, nullptr);
        std::memcpy(&constants[list->vertexConstantStart], list->vertexConstants, list->vertexConstantCount * 16);
    }
    pl::VertexProgramOutput Run(const eVertexFormat* format, const pl::VertexInput& in) {
        pl::VertexProgramOutput out;
        EXPECT_NE(format, nullptr);
        if (format != nullptr) format->byteCode->Run(&in, 1, pl::ConstantView(constants), &out);
        return out;
    }
    // A packed model vertex: position x 1 (c23.x = 1), normal x 16384, u and v x 1024.
    static pl::VertexInput ModelInput(float x, float y, float z, float nx, float ny, float nz) {
        pl::VertexInput in;
        in.slot[pl::kInputPosition] = {x, y, z, 512.0f};
        in.slot[pl::kInputNormal] = {nx * 16384.0f, ny * 16384.0f, nz * 16384.0f, 256.0f};
        in.slot[pl::kInputColour] = {0.5f, 0.25f, 1.0f, 1.0f};
        return in;
    }
    // A packed heightmap vertex of patch index k with the flat normal.
    static pl::VertexInput PatchInput(uint32_t alphaByte, float height = 3.0f) {
        pl::VertexInput in;
        in.slot[pl::kInputPosition] = {0.0f, 0.0f, 16384.0f, height * 128.0f};
        in.slot[pl::kInputColour] = {1.0f, 1.0f, 1.0f, float(alphaByte) / 255.0f};
        return in;
    }

    pl::Float4 constants[pl::kVertexConstantCount] = {};
};

bool SameBits(const pl::Float4& a, const pl::Float4& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// With eta 1 the ray goes straight: the refraction program's lookup is the
// reflection program's, bit for bit; other ratios bend it by Snell's law.
TEST_F(MaterialPrograms, RefractionBendsTheLookupByTheIndexRatio) {
    eReflectionModelMtl reflection;
    eRefractionModelMtl refraction;
    LoadBlock(reflection);
    const cMatrix4 lookup = {{{0.5f, 0.1f, 0.0f, 0.0f}, {0.0f, -0.5f, 0.2f, 0.0f}, {0.3f, 0.2f, 0.0f, -1.0f},
                              {0.1f, 0.4f, 1.0f, 0.0f}}};
    for (int r = 0; r < 4; ++r) constants[18 + r] = {lookup.m[0][r], lookup.m[1][r], lookup.m[2][r], lookup.m[3][r]};
    const pl::VertexInput inputs[] = {ModelInput(1, 2, 3, 0, 0, 1), ModelInput(-4, 7, 0.5f, 0.6f, 0, 0.8f),
                                      ModelInput(2, -3, 8, 0, 1, 0)};
    constants[vsreg::Refraction] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (const pl::VertexInput& in : inputs) {
        const pl::VertexProgramOutput a = Run(reflection.vertexFormat, in);
        const pl::VertexProgramOutput b = Run(refraction.vertexFormat, in);
        EXPECT_TRUE(SameBits(a.oT[1], b.oT[1]));
        EXPECT_TRUE(SameBits(a.oPos, b.oPos));
        // The screen lookup is (h.x / h.z, h.y / h.z) x clip w.
        pl::Float4 q = {0, 0, 0, 1};
        const pl::Float4 p{in.slot[0].x, in.slot[0].y, in.slot[0].z, 1.0f};
        for (int k = 0; k < 3; ++k) {
            const pl::Float4& row = constants[4 + k];
            (&q.x)[k] = p.x * row.x + p.y * row.y + p.z * row.z + row.w;
        }
        float h[4];
        for (int k = 0; k < 4; ++k) h[k] = q.x * lookup.m[0][k] + q.y * lookup.m[1][k] + q.z * lookup.m[2][k] + lookup.m[3][k];
        EXPECT_NEAR(a.oT[1].x / a.oT[1].w, h[0] / h[2], 1e-5f);
        EXPECT_NEAR(a.oT[1].y / a.oT[1].w, h[1] / h[2], 1e-5f);
    }

    // The default ratio 0.75: eta 4/3 at a face seen 30 degrees off its normal.
    refraction.SetUp();
    const float eta = refraction.GetEta();
    EXPECT_FLOAT_EQ(eta, 1.0f / 0.75f);
    const pl::Float4 p{0.0f, 0.0f, -5.0f, 1.0f};
    const pl::Float4 n{std::sin(0.5235988f), 0.0f, std::cos(0.5235988f), 0.0f};
    const pl::Float4 q = RefractViewPoint(p, n, eta, eta * eta);
    {
        const double e[3] = {0.0, 0.0, -1.0}, nn[3] = {n.x, n.y, n.z};
        const double cosine = -(e[0] * nn[0] + e[1] * nn[1] + e[2] * nn[2]);
        const double s = std::sqrt(1.0 - double(eta) * eta * (1.0 - cosine * cosine));
        double t[3], et = 0.0;
        for (int k = 0; k < 3; ++k) t[k] = nn[k] * (eta * cosine - s) + eta * e[k];
        for (int k = 0; k < 3; ++k) et += e[k] * t[k];
        const double pp[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) EXPECT_NEAR((&q.x)[k], pp[k] - t[k] * (1.0 - et), 1e-5) << k;
    }
    // Beyond the critical angle (about 48.6 degrees) the radicand counts as 0:
    // finite lookups, as a grazing ray at 80 degrees gives.
    const pl::Float4 steep{std::sin(1.3962634f), 0.0f, std::cos(1.3962634f), 0.0f};
    const pl::Float4 grazing = RefractViewPoint(p, steep, eta, eta * eta);
    for (float v : {grazing.x, grazing.y, grazing.z}) EXPECT_TRUE(std::isfinite(v));
}

// The screen lookup takes the camera's view space to its screen: the view
// axis to the middle, the frustum's right and top edges to u 1 and v 0, for
// a perspective and an orthographic camera, dividing by the third coordinate
// as both paths do.
TEST(ScreenLookup, MapsTheViewToTheScreen) {
    for (bool orthographic : {false, true}) {
        eCamera camera;
        const eScreenRect square{0, 0, 64, 64};
        camera.SetViewport(&square, false);
        camera.SetPerspective(60.0f, 1.0f, 100.0f);
        if (orthographic) camera.SetOrthographic(8.0f);
        cTransform view;
        view.SetIdentity();
        view.rotation.SetFromHeadingPitch(30.0f, -10.0f);
        view.translation = {3, -4, 5, 0};
        camera.SetViewTransform(view, true);
        cMatrix4 m;
        BuildScreenLookupMatrix(camera, &m);
        // Device view space looks along -z with y up; the edges at depth 5.
        const float edge = orthographic ? 4.0f : 5.0f * std::tan(0.5235988f);
        struct Point {
            float x, y, z, u, v;
        };
        for (const Point& p : {Point{0, 0, -5, 0.5f, 0.5f}, Point{edge, 0, -5, 1.0f, 0.5f}, Point{0, edge, -5, 0.5f, 0.0f},
                               Point{-edge, -edge, -5, 0.0f, 1.0f}}) {
            float h[4];
            for (int c = 0; c < 4; ++c) h[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
            EXPECT_NEAR(h[0] / h[2], p.u, 1e-5f) << orthographic << " " << p.x << " " << p.y;
            EXPECT_NEAR(h[1] / h[2], p.v, 1e-5f) << orthographic << " " << p.x << " " << p.y;
        }
    }
}

// The fade runs over the world distance from the effect plane: 0.5 at 3
// units for distances 2 and 4, the same at position scale 1 and 2 for any
// world matrix and scale vector.
TEST_F(MaterialPrograms, ProjectedFadeFollowsTheWorldDistanceFromThePlane) {
    eProjectedModelMtl material;
    material.color = 0xFFFFFFFF;
    material.SetUp();
    LoadBlock(material);
    constants[vsreg::AmbientEmissive] = {0, 0, 0, 0};
    ProjectionShaderInputs inputs;
    inputs.plane = {0.0f, 0.6f, 0.8f, 1.0f};  // unit normal, 1 unit from the origin
    inputs.firstDistance = 2.0f;
    inputs.secondDistance = 4.0f;
    cMatrix4 world;  // 90 degrees about z, then moved
    world.SetIdentity();
    world.m[0][0] = 0.0f, world.m[0][1] = 1.0f, world.m[1][0] = -1.0f, world.m[1][1] = 0.0f;
    world.m[3][0] = 3.0f, world.m[3][1] = -2.0f, world.m[3][2] = 0.5f;
    const cVector3 scale{2.0f, 1.0f, 0.5f, 0.0f};

    // Object points X at world distances D; stored positions P = X / (S s).
    const float objects[][3] = {{1.0f, 2.0f, 3.0f}, {-2.0f, 0.5f, 1.0f}, {0.0f, 4.0f, 6.0f}, {3.0f, -1.0f, 0.0f}};
    for (float s : {1.0f, 2.0f}) {
        float plane[4], fade[4];
        BuildEffectPlaneRegisters(inputs, world, scale, s, plane, fade);
        constants[vsreg::EffectPlane] = {plane[0], plane[1], plane[2], plane[3]};
        constants[vsreg::EffectFade] = {fade[0], fade[1], fade[2], fade[3]};
        for (const auto& x : objects) {
            float w[3];
            for (int k = 0; k < 3; ++k) w[k] = x[0] * world.m[0][k] + x[1] * world.m[1][k] + x[2] * world.m[2][k] + world.m[3][k];
            const float d = inputs.plane.x * w[0] + inputs.plane.y * w[1] + inputs.plane.z * w[2] - inputs.plane.d;
            const float expected = std::fmin(1.0f, std::fmax(0.0f, (d - 2.0f) / 2.0f));
            const pl::VertexInput in = ModelInput(x[0] / (2.0f * s), x[1] / s, x[2] / (0.5f * s), 0, 0, 1);
            EXPECT_NEAR(Run(material.vertexFormat, in).oD0.w, expected, 1e-5f) << s << " at " << d;
        }
    }
    // A vertex 3 units in front of the plane, world identity, scale 1: fade 0.5.
    world.SetIdentity();
    float plane[4], fade[4];
    BuildEffectPlaneRegisters(inputs, world, {1, 1, 1, 0}, 1.0f, plane, fade);
    constants[vsreg::EffectPlane] = {plane[0], plane[1], plane[2], plane[3]};
    constants[vsreg::EffectFade] = {fade[0], fade[1], fade[2], fade[3]};
    EXPECT_FLOAT_EQ(Run(material.vertexFormat, ModelInput(0.0f, 2.4f, 3.2f, 0, 0, 1)).oD0.w, 0.5f);
    // Equal distances give no fade rather than a division by zero.
    inputs.secondDistance = inputs.firstDistance;
    BuildEffectPlaneRegisters(inputs, world, {1, 1, 1, 0}, 1.0f, plane, fade);
    EXPECT_EQ(fade[0], 0.0f);
    EXPECT_EQ(fade[1], 1.0f);
}

TEST(SilhouetteWidth, FollowsTheDepthBetweenNearAndFar) {
    struct Case {
        float nearDistance, nearWidth, farDistance, farWidth, depth, width;
    };
    const Case cases[] = {
        {0.5f, 0.002f, 5.0f, 0.015f, 0.5f, 0.002f},  {0.5f, 0.002f, 5.0f, 0.015f, 2.75f, 0.0085f},
        {0.5f, 0.002f, 5.0f, 0.015f, 5.0f, 0.015f},  {0.5f, 0.002f, 5.0f, 0.015f, 9.0f, 0.015f},
        {0.5f, 0.002f, 5.0f, 0.015f, 0.0f, 0.002f},
        // Far not beyond near: the near width, no division by zero.
        {2.0f, 0.004f, 2.0f, 0.015f, 2.0f, 0.004f},  {3.0f, 0.004f, 1.0f, 0.015f, 0.0f, 0.004f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(SilhouetteWidth(c.nearDistance, c.nearWidth, c.farDistance, c.farWidth, c.depth), c.width, 1e-7f)
            << c.depth;
    }
    // The item's depth is its depth key / 5.
    eSilhouetteModelMtl material;
    eRenderQueueItem item;
    item.depthKey = RenderDepthKey(5.0f);
    EXPECT_FLOAT_EQ(material.GetWidth(&item), 0.015f);
    item.depthKey = RenderDepthKey(0.2f);
    EXPECT_FLOAT_EQ(material.GetWidth(&item), 0.002f);
}

// The silhouette pushes the view position out along the view normal by c33
// and projects it with c34-c37.
TEST_F(MaterialPrograms, SilhouettePushesAlongTheNormal) {
    eSilhouetteModelMtl material;
    LoadBlock(material);
    constants[vsreg::Width] = {0.25f, 0.25f, 0.25f, 0.25f};
    for (int r = 0; r < 4; ++r) constants[34 + r] = constants[r];
    const pl::VertexInput in = ModelInput(1, 2, 3, 0, 1, 0);
    const pl::VertexProgramOutput out = Run(material.plainVertexFormat, in);
    // The view normal of (0, 1, 0) is (-sin 30, cos 30, 0).
    float p[4] = {0, 0, 0, 1};
    const float n[3] = {constants[4].y, constants[5].y, constants[6].y};
    for (int k = 0; k < 3; ++k) {
        const pl::Float4& row = constants[4 + k];
        p[k] = 1 * row.x + 2 * row.y + 3 * row.z + row.w + n[k] * 0.25f;
    }
    for (int k = 0; k < 4; ++k) {
        const pl::Float4& row = constants[34 + k];
        EXPECT_NEAR((&out.oPos.x)[k], p[0] * row.x + p[1] * row.y + p[2] * row.z + p[3] * row.w, 1e-5f) << k;
    }
    EXPECT_FLOAT_EQ(out.oT[0].x, 0.5f);
    EXPECT_FLOAT_EQ(out.oT[0].y, 0.25f);
}

// Face-on at the light: the full colour; at or beyond the reach: black;
// between: lambert x attenuation. A reach of 0 lights nothing.
TEST_F(MaterialPrograms, DynamicLightIsLambertTimesAttenuation) {
    eDynamicLightModelMtl material;
    material.color = 0xFF8040C0;
    material.SetUp();
    LoadBlock(material);
    for (int r = 0; r < 4; ++r) {  // identity view, so the light sits in object space
        constants[4 + r] = {r == 0 ? 1.0f : 0.0f, r == 1 ? 1.0f : 0.0f, r == 2 ? 1.0f : 0.0f, r == 3 ? 1.0f : 0.0f};
        constants[8 + r] = constants[4 + r];
    }
    const pl::Float4 colour = constants[24];
    struct Case {
        pl::Float4 light;
        float x, y, z;
        float factor;
    };
    const float l = 3.0f / 5.0f * (1.0f - 5.0f / 8.0f);  // light 3 up and 4 across, reach 8
    const Case cases[] = {
        {{1, 2, 3, 8}, 1, 2, 3, 1.0f},   // at the light, face-on
        {{1, 2, 11, 8}, 1, 2, 3, 0.0f},  // at the reach
        {{1, 2, 13, 8}, 1, 2, 3, 0.0f},  // beyond it
        {{5, 2, 6, 8}, 1, 2, 3, l},
        {{1, 2, 1, 8}, 1, 2, 3, 0.0f},   // behind the face
        {{1, 2, 3, 0}, 1, 2, 3, 0.0f},   // reach 0 at the light itself
        {{1, 2, 5, 0}, 1, 2, 3, 0.0f},
    };
    for (const Case& c : cases) {
        constants[vsreg::Light] = c.light;
        const pl::VertexProgramOutput out = Run(material.vertexFormat, ModelInput(c.x, c.y, c.z, 0, 0, 1));
        EXPECT_NEAR(out.oD0.x, colour.x * c.factor, 1e-6f) << c.light.z;
        EXPECT_NEAR(out.oD0.y, colour.y * c.factor, 1e-6f);
        EXPECT_NEAR(out.oD0.z, colour.z * c.factor, 1e-6f);
        EXPECT_FLOAT_EQ(out.oD0.w, colour.w);
    }
}

// Vertex 24 reads c50; the orientation codes turn and mirror the corners'
// coordinates; an index beyond the patch (alpha 30 or 255) stays at 24.
TEST_F(MaterialPrograms, HeightmapPatchTableAndOrientation) {
    eStandardHeightmapMtl material;
    LoadBlock(material);
    const pl::Float4 c50 = constants[50];
    EXPECT_EQ(c50.x, 1.0f);
    EXPECT_EQ(c50.y, 1.0f);
    EXPECT_EQ(c50.z, 0.99609375f);
    EXPECT_EQ(c50.w, 0.00390625f);
    EXPECT_TRUE(SameBits(HeightmapPatchVertex(PatchInput(24), pl::ConstantView(constants)).entry, c50));
    constants[vsreg::PatchPlace] = {-8.0f, 4.0f, 16.0f, 1.0f};
    constants[vsreg::HeightmapColor] = {1, 1, 1, 1};
    const HeightmapVertex v = HeightmapPatchVertex(PatchInput(24, 3.0f), pl::ConstantView(constants));
    EXPECT_FLOAT_EQ(v.position.x, 8.0f);
    EXPECT_FLOAT_EQ(v.position.y, 20.0f);
    EXPECT_FLOAT_EQ(v.position.z, 3.0f);

    // Corners k = 0, 4, 20, 24 with their texel coordinates (z, w).
    const uint32_t corners[4] = {0, 4, 20, 24};
    struct Orientation {
        uint32_t code;
        bool turned, mirrored;
    };
    for (const Orientation& o : {Orientation{0, false, false}, Orientation{2, true, false}, Orientation{5, false, true}}) {
        float rows[8];
        HeightmapOrientationRows(o.code, rows);
        constants[56] = {rows[0], rows[1], rows[2], rows[3]};
        constants[57] = {rows[4], rows[5], rows[6], rows[7]};
        for (uint32_t k : corners) {
            const pl::Float4 entry = constants[26 + k];
            const pl::VertexProgramOutput out = Run(material.vertexFormat, PatchInput(k));
            float u = entry.z, w = entry.w;
            if (o.turned) u = 1.0f - entry.z, w = 1.0f - entry.w;
            if (o.mirrored) u = entry.w, w = entry.z;
            EXPECT_FLOAT_EQ(out.oT[0].x, u) << o.code << " corner " << k;
            EXPECT_FLOAT_EQ(out.oT[0].y, w) << o.code << " corner " << k;
            EXPECT_FLOAT_EQ(out.oT[1].x, entry.x * 4.0f);  // the heightmap texture repeats four times
        }
    }

    // An alpha from data beyond the patch: the patch table's last entry, not
    // the orientation rows in c56 or zeros.
    for (uint32_t alpha : {30u, 255u}) {
        EXPECT_TRUE(SameBits(HeightmapPatchVertex(PatchInput(alpha), pl::ConstantView(constants)).entry, c50)) << alpha;
    }
    // The constant file itself reads zeros past c95, where alpha 255 would point without the limit.
    const pl::Float4 outside = pl::ConstantView(constants).ReadRelative(26, 255.0f * 255.5f / 255.0f);
    EXPECT_TRUE(SameBits(outside, pl::Float4{0, 0, 0, 0}));
}

// The redraws of projected, dynamic-light and shadow-fill materials land on
// the base pass's positions bit for bit, on models and on patches.
TEST_F(MaterialPrograms, RedrawsGiveTheBasePassClipPositions) {
    eOnePassModelMtl onePass;
    LoadBlock(onePass);
    eProjectedModelMtl projected;
    eDynamicLightModelMtl light;
    eShadowFillModelMtl fill;
    const pl::VertexInput models[] = {ModelInput(1234, -4321, 999, 0, 0, 1), ModelInput(-32768, 32767, 77, 1, 0, 0),
                                      ModelInput(0.5f, 0.25f, -3, 0, 0.6f, 0.8f)};
    for (const pl::VertexInput& in : models) {
        const pl::VertexProgramOutput base = Run(onePass.vertexFormat, in);
        for (const eModelMtl* m : {static_cast<const eModelMtl*>(&projected), static_cast<const eModelMtl*>(&light),
                                   static_cast<const eModelMtl*>(&fill)}) {
            EXPECT_TRUE(SameBits(base.oPos, Run(m->vertexFormat, in).oPos)) << m->GetType()->id;
            EXPECT_TRUE(SameBits(base.oPos, Run(m->plainVertexFormat, in).oPos)) << m->GetType()->id;
        }
    }
    eStandardHeightmapMtl standard;
    eProjectedHeightmapMtl projectedPatch;
    eDynamicLightHeightmapMtl lightPatch;
    LoadBlock(standard);
    constants[vsreg::PatchPlace] = {-24.0f, 8.0f, 16.0f, 1.0f};
    for (uint32_t k : {0u, 7u, 24u}) {
        const pl::VertexInput in = PatchInput(k, 57.25f);
        const pl::VertexProgramOutput base = Run(standard.vertexFormat, in);
        EXPECT_TRUE(SameBits(base.oPos, Run(projectedPatch.vertexFormat, in).oPos)) << k;
        EXPECT_TRUE(SameBits(base.oPos, Run(lightPatch.vertexFormat, in).oPos)) << k;
    }
}

// The dynamic-buffer programs: colour (vertex + c22) x c23, alpha c23.a x
// vertex alpha x c24.x; stored, animated or projected coordinates; fog but
// for sprites.
TEST_F(MaterialPrograms, DynamicBufferColourAndCoordinates) {
    constants[22] = {0.1f, 0.0f, 0.0f, 0.0f};
    constants[23] = {0.5f, 1.0f, 0.25f, 0.8f};
    constants[24] = {0.5f, 2.0f, 1.0f, 0.0f};
    constants[14] = {2.0f, 0.0f, 0.0f, 0.5f};
    constants[15] = {0.0f, 3.0f, 0.0f, 0.0f};
    pl::VertexInput in;
    in.slot[pl::kInputPosition] = {1.0f, 2.0f, 3.0f, 1.0f};
    in.slot[pl::kInputColour] = {0.4f, 0.5f, 1.0f, 0.5f};
    in.slot[pl::kInputTexCoord0] = {0.25f, 0.75f, 0.0f, 1.0f};
    const pl::VertexProgramOutput stored = Run(&DynamicBufferFormat(true, DynamicTexCoord::Stored), in);
    EXPECT_FLOAT_EQ(stored.oD0.x, 0.25f);
    EXPECT_FLOAT_EQ(stored.oD0.y, 0.5f);
    EXPECT_FLOAT_EQ(stored.oD0.z, 0.25f);
    EXPECT_FLOAT_EQ(stored.oD0.w, 0.8f * 0.5f * 0.5f);
    EXPECT_EQ(stored.oT[0].x, 0.25f);
    EXPECT_EQ(stored.oFog, stored.oPos.z * -0.01f + 1.0f);
    const pl::VertexProgramOutput animated = Run(&DynamicBufferFormat(false, DynamicTexCoord::Animated), in);
    EXPECT_FLOAT_EQ(animated.oT[0].x, 1.0f);
    EXPECT_FLOAT_EQ(animated.oT[0].y, 2.25f);
    EXPECT_EQ(animated.oFog, 1.0f);  // sprites write no fog
    EXPECT_FALSE(DynamicBufferFormat(false, DynamicTexCoord::Animated).byteCode->WritesFog());
    const pl::VertexProgramOutput projected = Run(&DynamicBufferFormat(true, DynamicTexCoord::Projected), in);
    EXPECT_FLOAT_EQ(projected.oT[0].x / projected.oT[0].w, 0.25f);
    EXPECT_FLOAT_EQ(projected.oT[0].w, projected.oPos.w);
}

}  // namespace
