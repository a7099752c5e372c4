/*
 * Feeds single vertices through RunFixedFunction, and small batches through RunVertexProgram, and
 * checks the position, colour and texture coordinates that come out. The fixed-function tests
 * start from a default state and change only what a case is about, so they also rely on defaults
 * such as identity matrices. An input counts as present by its bit in the mask and not by what its
 * slot holds. The program tests cover constant addressing first, then a whole program whose raw
 * outputs are clamped or defaulted on the way to VertexOut.
 */
#include "platform/video/pipeline/VertexStage.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace platform::pipeline;

namespace {

constexpr uint32_t kPositionNormal = (1u << kInputPosition) | (1u << kInputNormal);

// The mask is passed apart from the vertex, so a case can fill a slot and still declare it absent.
VertexOut RunOne(const FfpVertexState& s, const VertexInput& in, uint32_t mask) {
    VertexOut out;
    RunFixedFunction(s, &in, mask, 1, &out);
    return out;
}

// The default normal points along -z, straight at a light that shines along +z or sits at negative
// z.
VertexInput Vertex(Float4 position, Float4 normal = {0, 0, -1, 0}, Float4 colour = {}) {
    VertexInput v;
    v.slot[kInputPosition] = position;
    v.slot[kInputNormal] = normal;
    v.slot[kInputColour] = colour;
    return v;
}

// The offset goes in row 3 because vectors are rows multiplied from the left. The other entries
// keep the identity that a new Matrix4 holds.
Matrix4 Translation(float x, float y, float z) {
    Matrix4 m;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// White material diffuse from the material, half-grey light 0.
FfpVertexState LitState() {
    // Nothing but the light adds to the colour in this state, so red can be read directly as 0.5 x
    // N.L x attenuation.
    FfpVertexState s;
    s.diffuseSource = MaterialSource::Material;
    s.light0.enabled = true;
    s.light0.diffuse = {0.5f, 0.5f, 0.5f, 1};
    return s;
}

}  // namespace

TEST(FixedFunction, TransformsWorldThenViewThenProjection) {
    FfpVertexState s;
    s.lighting = false;
    s.world = Translation(1, 0, 0);
    s.view.m[0][0] = 2.0f;
    s.projection = Translation(0, 0, 0.5f);
    // World moves x from 0 to 1, then view doubles it to 2. Applying view first would give 1.
    // Projection adds 0.5 to z because w is 1.
    const VertexOut out = RunOne(s, Vertex({0, 0, 0, 1}), 1);
    EXPECT_EQ(out.position.x, 2.0f);
    EXPECT_EQ(out.position.z, 0.5f);
    EXPECT_EQ(out.position.w, 1.0f);
}

TEST(FixedFunction, ColourSourcesAndMissingColourFallback) {
    FfpVertexState s;
    s.ambientWord = 0xFFFFFFFF;
    s.material.emissive = {0.25f, 0.25f, 0.25f, 0};
    s.material.ambient = {0.1f, 0.1f, 0.1f, 0};
    s.material.diffuse = {1, 1, 1, 0.5f};
    s.ambientSource = MaterialSource::Color1;
    s.emissiveSource = MaterialSource::Material;
    const Float4 vc{0.5f, 0.25f, 0.0f, 0.75f};
    struct Case { const char* name; bool lighting, colourVertex, hasColour; Float4 expected; };
    // With lighting on, the colour is emissive + ambient source x ambient word, here white: 0.25 +
    // 0.5 = 0.75 for red from the vertex, or 0.25 + 0.1 = 0.35 from the material. Alpha follows
    // the diffuse source instead, 0.75 from the vertex or 0.5 from the material. Unlit vertices
    // pass their colour through, or turn white when they have none.
    const Case cases[] = {
        {"EmissivePlusVertexTimesAmbient", true, true, true, {0.75f, 0.5f, 0.25f, 0.75f}},
        {"NoVertexColourTakesMaterial", true, true, false, {0.35f, 0.35f, 0.35f, 0.5f}},
        {"ColourVertexOff", true, false, true, {0.35f, 0.35f, 0.35f, 0.5f}},
        {"UnlitVertexColour", false, true, true, vc},
        {"UnlitWhiteWithoutColour", false, true, false, {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        s.lighting = c.lighting;
        s.colourVertex = c.colourVertex;
        const uint32_t mask = 1u | (c.hasColour ? 1u << kInputColour : 0u);
        // The slot holds vc in all cases, so only the mask tells the stage that the colour is
        // missing.
        const VertexOut out = RunOne(s, Vertex({0, 0, 0, 1}, {}, vc), mask);
        EXPECT_NEAR(out.colour.x, c.expected.x, 1e-6) << c.name;
        EXPECT_NEAR(out.colour.y, c.expected.y, 1e-6) << c.name;
        EXPECT_NEAR(out.colour.z, c.expected.z, 1e-6) << c.name;
        EXPECT_NEAR(out.colour.w, c.expected.w, 1e-6) << c.name;
    }
}

TEST(FixedFunction, DirectionalLight) {
    const float c60 = 0.5f, s60 = std::sqrt(3.0f) / 2.0f;
    Matrix4 turnY;  // half a turn about y
    turnY.m[0][0] = -1.0f;
    turnY.m[2][2] = -1.0f;
    Matrix4 quarterY;
    // Sends z to x and x to -z. Turned by the view alone, the normal would stand at right angles
    // to the light and red would drop to 0.
    quarterY.m[0][0] = 0; quarterY.m[0][2] = -1; quarterY.m[2][0] = 1; quarterY.m[2][2] = 0;
    struct Case { const char* name; Float4 direction, normal; Matrix4 world, view; bool normalize; bool hasNormal; float red; };
    // Red is 0.5 x max(0, N . -direction). Sixty gives a dot product of 0.5, hence 0.25. A normal
    // of length 2 doubles the light to 1.0 unless normalising is on. The world matrix turns only
    // the normal, so it can face away, while the view must leave the angle between normal and
    // light as it was. Zero and NaN directions have to yield 0, since a NaN result would fail the
    // comparison.
    const Case cases[] = {
        {"FaceOn", {0, 0, 1, 0}, {0, 0, -1, 0}, {}, {}, false, true, 0.5f},
        {"Sixty", {0, s60, c60, 0}, {0, 0, -1, 0}, {}, {}, false, true, 0.25f},
        {"Away", {0, 0, -1, 0}, {0, 0, -1, 0}, {}, {}, false, true, 0.0f},
        {"WorldTurnsNormalAway", {0, 0, 1, 0}, {0, 0, -1, 0}, turnY, {}, false, true, 0.0f},
        {"ViewTurnsBoth", {0, 0, 1, 0}, {0, 0, -1, 0}, {}, quarterY, false, true, 0.5f},
        {"LongNormalUnnormalised", {0, 0, 1, 0}, {0, 0, -2, 0}, {}, {}, false, true, 1.0f},
        {"LongNormalNormalised", {0, 0, 1, 0}, {0, 0, -2, 0}, {}, {}, true, true, 0.5f},
        {"NoNormalNoDiffuse", {0, 0, 1, 0}, {0, 0, -1, 0}, {}, {}, false, false, 0.0f},
        {"ZeroDirection", {0, 0, 0, 0}, {0, 0, -1, 0}, {}, {}, false, true, 0.0f},
        {"NanDirection", {std::nanf(""), 0, 1, 0}, {0, 0, -1, 0}, {}, {}, false, true, 0.0f},
    };
    for (const Case& c : cases) {
        FfpVertexState s = LitState();
        s.light0.direction = c.direction;
        s.world = c.world;
        s.view = c.view;
        s.normalizeNormals = c.normalize;
        // Without the normal bit the light adds nothing, even though the slot holds a normal that
        // faces it.
        const VertexOut out = RunOne(s, Vertex({0, 0, 0, 1}, c.normal), c.hasNormal ? kPositionNormal : 1u);
        EXPECT_NEAR(out.colour.x, c.red, 1e-6) << c.name;
    }
}

TEST(FixedFunction, PointLightRangeAndAttenuation) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { const char* name; float distance, range, a0, a1; float red; };
    // Red is 0.5 / (a0 + a1 x distance): at distance 2 the divisor is 1, at 8 it is 4, giving
    // 0.125. The range itself still counts as lit. RangeZero multiplies 0 by infinity, which is
    // NaN, and must end dark like the other NaN and negative divisors. At distance zero there is
    // no direction to the light, and the vertex is lit as if facing it.
    const Case cases[] = {
        {"AtHalfRange", 2, 8, 0, 0.5f, 0.5f},  // attenuation (0, 4 / range, 0)
        {"AtRange", 8, 8, 0, 0.5f, 0.125f},
        {"BeyondRange", 9, 8, 0, 0.5f, 0.0f},
        {"RangeZero", 0, 0, 0, std::numeric_limits<float>::infinity(), 0.0f},
        {"DistanceZeroFacesOn", 0, 8, 1, 0, 0.5f},
        {"NonPositiveAttenuation", 2, 8, -1, 0, 0.0f},
        {"NanAttenuation", 2, 8, nan, 0, 0.0f},
        {"NanRange", 2, nan, 1, 0, 0.0f},
    };
    for (const Case& c : cases) {
        FfpVertexState s = LitState();
        s.light0.type = LightType::Point;
        // The vertex sits at the origin with its normal along -z, so N.L is 1 and only range and
        // attenuation change the result.
        s.light0.position = {0, 0, -c.distance, 1};
        s.light0.range = c.range;
        s.light0.attenuation0 = c.a0;
        s.light0.attenuation1 = c.a1;
        const VertexOut out = RunOne(s, Vertex({0, 0, 0, 1}), kPositionNormal);
        EXPECT_NEAR(out.colour.x, c.red, 1e-6) << c.name;
    }
}

TEST(FixedFunction, TexCoordGenerationIndexAndTransform) {
    FfpVertexState s;
    s.lighting = false;
    s.view = Translation(1, 2, 3);
    s.view.m[0][0] = 0; s.view.m[0][1] = 1; s.view.m[1][0] = -1; s.view.m[1][1] = 0;  // quarter turn about z
    // The index word picks the source of a stage: a generated camera-space vector or the number of
    // an input set. Stage 2 reads set 1, so stage and set numbers need not agree.
    s.texCoordIndex[0] = kTexCoordCameraSpacePosition;
    s.texCoordIndex[1] = kTexCoordCameraSpaceNormal;
    s.texCoordIndex[2] = 1;
    s.texCoordIndex[3] = 3;  // not in the layout
    s.textureTransformFlags[2] = 2;
    s.texture[2].m[0][0] = 2.0f;
    s.texture[2].m[1][1] = 2.0f;
    s.texture[2].m[3][0] = 0.5f;
    s.texture[2].m[3][1] = 0.25f;
    VertexInput in = Vertex({1, 0, 0, 1}, {1, 0, 0, 0});
    in.slot[kInputTexCoord0 + 1] = {0.25f, 0.5f, 0, 1};
    const VertexOut out = RunOne(s, in, kPositionNormal | 1u << (kInputTexCoord0 + 1));
    // The view turns (1, 0, 0) into (0, 1, 0) and then adds (1, 2, 3), giving (1, 3, 3). The
    // normal below gets the turn without the offset.
    EXPECT_EQ(out.texCoord[0].x, 1.0f);
    EXPECT_EQ(out.texCoord[0].y, 3.0f);
    EXPECT_EQ(out.texCoord[0].z, 3.0f);
    EXPECT_EQ(out.texCoord[0].w, 1.0f);
    EXPECT_EQ(out.texCoord[1].x, 0.0f);
    EXPECT_EQ(out.texCoord[1].y, 1.0f);
    EXPECT_EQ(out.texCoord[1].w, 1.0f);
    // 0.25 x 2 + 0.5 = 1 and 0.5 x 2 + 0.25 = 1.25. The transform keeps two components, so w comes
    // out as 0 and not as the 1 of the input.
    EXPECT_EQ(out.texCoord[2].x, 1.0f);
    EXPECT_EQ(out.texCoord[2].y, 1.25f);
    EXPECT_EQ(out.texCoord[2].z, 0.0f);
    EXPECT_EQ(out.texCoord[2].w, 0.0f);
    EXPECT_EQ(out.texCoord[3].x, 0.0f);
    EXPECT_EQ(out.texCoord[3].w, 1.0f);

    // With the 0x100 flag the divisor is the last component in the count, so 3 gives index 2. A
    // count of zero falls to index 3 here, and -1 means no divide.
    EXPECT_EQ(ProjectedDivideComponent(0x103, false), 2);
    EXPECT_EQ(ProjectedDivideComponent(0x102, false), 1);
    EXPECT_EQ(ProjectedDivideComponent(0x100, true), 3);
    EXPECT_EQ(ProjectedDivideComponent(0x003, false), -1);
}

TEST(VertexProgram, RelativeAddressRoundsAndReadsZeroOutside) {
    Float4 constants[kVertexConstantCount];
    // x names the register and w is 1, so w = 0 in a result can only mean an out-of-range read,
    // even for register 0.
    for (int i = 0; i < kVertexConstantCount; ++i) constants[i] = {static_cast<float>(i), 0, 0, 1};
    const ConstantView view(constants);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { int32_t base; float address; float x; float w; };
    // The address is rounded as floor(a + 0.5), so halves go up: 1.5 gives 2 and -0.5 gives 0.
    // Base 26 with 69 reaches the last register, 95, and 70 falls outside. NaN, infinity and 1e30
    // must be caught before conversion, because turning them into an integer is undefined in C++.
    // The last case would overflow if base and address were added in 32 bits.
    const Case cases[] = {
        {26, 0.0f, 26, 1}, {26, 0.49f, 26, 1}, {26, 0.5f, 27, 1}, {26, 1.5f, 28, 1}, {26, -0.5f, 26, 1},
        {26, -0.51f, 25, 1}, {26, 69.0f, 95, 1}, {26, 70.0f, 0, 0}, {26, 255.0f, 0, 0}, {0, -1.0f, 0, 0},
        {26, nan, 0, 0}, {26, 1e30f, 0, 0}, {26, -std::numeric_limits<float>::infinity(), 0, 0},
        {-2147483647, -10.0f, 0, 0},
    };
    for (const Case& c : cases) {
        const Float4 r = view.ReadRelative(c.base, c.address);
        EXPECT_EQ(r.x, c.x) << c.base << "+" << c.address;
        EXPECT_EQ(r.w, c.w) << c.base << "+" << c.address;
    }
    EXPECT_EQ(view.Read(96).w, 0.0f);
    EXPECT_EQ(view.Read(-1).w, 0.0f);
}

TEST(VertexProgram, PerInstanceAddressFromAlphaAndOutputRules) {
    // k = vertex alpha x c23.y; (u, v) = c(26 + k).xy; oD0 saturated, oT1 unwritten.
    struct Instanced final : VertexProgram {
        uint32_t InputMask() const override { return InputBit(kInputPosition) | InputBit(kInputColour); }
        void Run(const VertexInput* in, size_t n, const ConstantView& c, VertexProgramOutput* out) const override {
            for (size_t i = 0; i < n; ++i) {
                // Undoes the division by 255 that the colour went through. Any small float error
                // left in k disappears when ReadRelative rounds it.
                const float k = in[i].slot[kInputColour].w * c.Read(23).y;
                const Float4 uv = c.ReadRelative(26, k);
                out[i].oPos = in[i].slot[kInputPosition];
                out[i].oT[0] = {uv.x, uv.y, 0, 1};
                out[i].oD0 = {2.0f, -1.0f, std::nanf(""), 0.5f};
            }
        }
    };
    Float4 constants[kVertexConstantCount];
    constants[23] = {0, 255, 0, 0};
    for (int i = 26; i < kVertexConstantCount; ++i) constants[i] = {static_cast<float>(i), 1, 0, 0};
    const uint8_t alphas[] = {0, 24, 69, 70, 255};
    // Alpha 24 reads register 50 and 69 reads 95. Alphas 70 and 255 point to 96 and 281, past the
    // end, so they read zero.
    const float expected[] = {26, 50, 95, 0, 0};
    VertexInput in[5];
    for (int i = 0; i < 5; ++i) in[i].slot[kInputColour] = {0, 0, 0, alphas[i] / 255.0f};
    VertexOut out[5];
    RunVertexProgram(Instanced{}, constants, in, 5, out);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(out[i].texCoord[0].x, expected[i]) << int{alphas[i]};
        // The program wrote (2, -1, NaN) here: saturation clamps to 0..1 and turns NaN into 0.
        EXPECT_EQ(out[i].colour.x, 1.0f);
        EXPECT_EQ(out[i].colour.y, 0.0f);
        EXPECT_EQ(out[i].colour.z, 0.0f);
        EXPECT_EQ(out[i].texCoord[1].w, 1.0f);
        EXPECT_EQ(out[i].texCoord[1].x, 0.0f);
    }
}
