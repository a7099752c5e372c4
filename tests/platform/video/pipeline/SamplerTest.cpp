/*
 * Tests texture sampling at three levels: whole draws through the fixture, direct SampleQuad
 * calls, and the MipLog2 functions alone. The draws use textures whose texels or levels have known
 * colours, so a pixel's value tells which texel or mip level was read. The direct calls feed
 * coordinates that a draw would seldom produce and compare the AVX2 kernel with the SSE2 baseline
 * bit for bit. Tests that call AVX2 code first ask ChooseSampleQuad whether it may be used.
 */
#include "platform/video/pipeline/Sampler.h"
#include "platform/video/pipeline/SamplerKernel.h"

#include "tests/platform/video/pipeline/PipelineFixture.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

using namespace platform::pipeline;
using fixture::Surface;
using fixture::Texture;

namespace {

// Level colours 0xFFrr0000-like, distinct per level.
const std::vector<uint32_t> kLevels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};

// The colour of pixel (2, 2) of an 8x8 rectangle whose coordinates run 0..scale.
uint32_t DrawScaled(const Texture& t, float scaleU, float scaleV, SamplerState sampler) {
    // Pixel centres lie at whole coordinates, so the rectangle starts at -0.5 and pixel x gets u =
    // (x + 0.5) / 8 x scaleU. On an 8-texel texture one pixel therefore steps scaleU texels, which
    // makes the scale the level 0 footprint and its log2 the mip lambda.
    Surface s(8, 8, 0);
    DrawCall d = fixture::BaseDraw(s);
    fixture::AddRect(d, s, -0.5f, -0.5f, 7.5f, 7.5f, 0.5f, 0xFFFFFFFF, 0, 0, scaleU, scaleV);
    fixture::TextureStage0(d, t);
    d.samplers[0] = sampler;
    EXPECT_TRUE(fixture::Run(d));
    return s.Pixel(2, 2);
}

}  // namespace

TEST(Sampler, HalfTexelCopyIsExact) {
    Texture t(8, {0});
    for (int y = 0; y < 8; ++y) {
        // The largest products, 217, 203 and 119, fit a byte, so no channel spills into the next.
        // Red fixes x and green fixes y, so a shifted, flipped or transposed copy cannot match.
        for (int x = 0; x < 8; ++x) t.Set(x, y, 0x80000000u | static_cast<uint32_t>(x * 31) << 16 | static_cast<uint32_t>(y * 29) << 8 | static_cast<uint32_t>((x ^ y) * 17));
    }
    for (TextureFilter filter : {TextureFilter::Point, TextureFilter::Linear}) {
        for (int workers : {1, 2}) {
            Surface s(8, 8, 0);
            DrawCall d = fixture::BaseDraw(s);
            fixture::AddRect(d, s, -0.5f, -0.5f, 7.5f, 7.5f, 0.5f, 0xFFFFFFFF);
            fixture::TextureStage0(d, t, filter);
            ASSERT_TRUE(fixture::Run(d, workers));
            // Each pixel samples at a texel centre, where the linear filter gives its neighbours
            // no weight; that is why both filters must return the texture's bytes unchanged.
            EXPECT_EQ(s.bytes, t.levels[0]) << static_cast<int>(filter);
        }
    }
}

TEST(Sampler, MipLevelFromFootprintBiasAndMaxLevel) {
    // Sizes 8, 4, 2 and 1, each a single colour, so the result depends on the level chosen and not
    // on the position within it.
    const Texture t(8, kLevels);
    auto state = [](TextureFilter min, TextureFilter mip, float bias = 0.0f, uint32_t maxLevel = 0,
                    uint32_t aniso = 1) {
        SamplerState s;
        s.minFilter = min;
        s.magFilter = TextureFilter::Point;
        s.mipFilter = mip;
        s.mipLodBias = bias;
        s.maxMipLevel = maxLevel;
        s.maxAnisotropy = aniso;
        return s;
    };
    struct Case { const char* name; float su, sv; SamplerState sampler; uint32_t expected; };
    // A scale of 2 gives lambda 1, hence green; a bias of 1 moves that to level 2, blue.
    // maxMipLevel is the finest level allowed, so 2 also forces blue, and 9 is held to the last
    // level even when magnified. In LinearMip, 0.75 x 255 of green and 0.25 x 255 of blue round to
    // BF and 40.
    const Case cases[] = {
        {"Magnified", 0.5f, 0.5f, state(TextureFilter::Point, TextureFilter::Point), 0xFFFF0000},
        {"TwoTexelsPointMip", 2, 2, state(TextureFilter::Point, TextureFilter::Point), 0xFF00FF00},
        {"NoMipFilterTopLevel", 2, 2, state(TextureFilter::Point, TextureFilter::None), 0xFFFF0000},
        {"BiasOneLevel", 2, 2, state(TextureFilter::Point, TextureFilter::Point, 1.0f), 0xFF0000FF},
        {"MaxMipLevelTwo", 2, 2, state(TextureFilter::Point, TextureFilter::Point, 0.0f, 2), 0xFF0000FF},
        {"MaxMipLevelPastLast", 0.5f, 0.5f, state(TextureFilter::Point, TextureFilter::Point, 0.0f, 9), 0xFFFFFFFF},
        {"BeyondLastLevel", 64, 64, state(TextureFilter::Point, TextureFilter::Point), 0xFFFFFFFF},
        // lambda 1.25: a quarter of level 2 over level 1.
        {"LinearMip", 2.3784142f, 2.3784142f, state(TextureFilter::Point, TextureFilter::Linear), 0xFF00BF40},
        // Footprint 8 by 2: four probes at lambda 1; with one probe lambda 3.
        {"AnisotropicFourProbes", 8, 2, state(TextureFilter::Anisotropic, TextureFilter::Point, 0.0f, 0, 8),
         0xFF00FF00},
        {"AnisotropicOneProbe", 8, 2, state(TextureFilter::Anisotropic, TextureFilter::Point, 0.0f, 0, 1),
         0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DrawScaled(t, c.su, c.sv, c.sampler), c.expected) << c.name;
    }
}

TEST(Sampler, WrapAndClampPerAxis) {
    // A 4x1 texture of four colours sampled by point at u from -1 to 2 across 12 pixels.
    Texture t(4, {0});
    t.levels[0].resize(16);
    t.sizes[0] = 4;
    const uint32_t colours[4] = {0xFF110000, 0xFF220000, 0xFF330000, 0xFF440000};
    TextureView view;
    view.levelCount = 1;
    // The view borrows t's bytes, so it is filled after the resize, and t must outlive the draws.
    // Four texels of four bytes make the 16-byte row.
    view.levels[0] = {t.levels[0].data(), 4, 1, 16};
    for (int i = 0; i < 4; ++i) {
        t.levels[0][i * 4 + 2] = static_cast<uint8_t>(colours[i] >> 16);
        t.levels[0][i * 4 + 3] = 0xFF;
    }
    for (TextureAddress mode : {TextureAddress::Wrap, TextureAddress::Clamp}) {
        Surface s(12, 1, 0);
        DrawCall d = fixture::BaseDraw(s);
        fixture::AddRect(d, s, -0.5f, -0.5f, 11.5f, 0.5f, 0.5f, 0xFFFFFFFF, -1.0f, 0.0f, 2.0f, 1.0f);
        fixture::TextureStage0(d, t);
        // Set after TextureStage0 so that the 4x1 view is the one sampled.
        d.textures[0] = view;
        d.samplers[0].addressU = mode;
        d.samplers[0].addressV = TextureAddress::Clamp;
        ASSERT_TRUE(fixture::Run(d));
        std::string got;
        // Dividing by 0x11 turns reds 0x11 to 0x44 into the digits 1 to 4. Pixel 0 has u = -0.875,
        // which wraps to 0.125, texel 0, and clamps to texel 0 as well; pixel 11 has u = 1.875,
        // texel 3 either way.
        for (int x = 0; x < 12; ++x) got += static_cast<char>('0' + s.Red(x, 0) / 0x11);
        EXPECT_EQ(got, mode == TextureAddress::Wrap ? "123412341234" : "111112344444");
    }
}

TEST(Sampler, UnsafeCoordinatesGiveDefinedTexels) {
    const Texture t(4, kLevels);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float cases[] = {nan, inf, -inf, 1e30f, -1e30f};
    for (float bad : cases) {
        for (TextureFilter filter : {TextureFilter::Point, TextureFilter::Anisotropic}) {
            SamplerState s;
            s.minFilter = s.magFilter = filter;
            s.mipFilter = TextureFilter::Linear;
            s.maxAnisotropy = 16;
            // The lanes are bad in u, in v, in both and in neither, so the differences between
            // lanes, and not just the coordinates, become non-finite or huge.
            const float u[4] = {bad, 0.5f, bad, 0.25f};
            const float v[4] = {0.5f, bad, bad, 0.25f};
            Float4 out[4];
            SampleQuad(t.View(), s, u, v, out);
            for (const Float4& o : out) {
                // All levels are opaque, so any blend of real texels has alpha 1; another alpha
                // would mean that something other than texels was read.
                EXPECT_TRUE(o.x >= 0.0f && o.x <= 1.0f && o.w == 1.0f) << bad;
            }
        }
    }
    EXPECT_EQ(SafeCoordinate(nan), 0.0f);
    EXPECT_EQ(SafeCoordinate(1e30f), kCoordinateLimit);
    EXPECT_EQ(SafeCoordinate(-inf), -kCoordinateLimit);
}

TEST(Sampler, UnknownWordsBecomeClampAndLinear) {
    SamplerState s;
    EXPECT_TRUE(MakeSamplerState(1, 3, 1, 3, 2, 0, 0, 8, &s));
    EXPECT_EQ(s.addressU, TextureAddress::Wrap);
    EXPECT_EQ(s.minFilter, TextureFilter::Anisotropic);
    // The same s is reused, so the fallbacks must overwrite what the first call stored, such as
    // Wrap and Anisotropic. A false return still leaves a complete state. The bias is passed as
    // the bits of a float.
    EXPECT_FALSE(MakeSamplerState(2, 4, 7, 0, 9, 0x7FC00000, 0, 0, &s));  // MIRROR, BORDER, ..., NaN bias
    EXPECT_EQ(s.addressU, TextureAddress::Clamp);
    EXPECT_EQ(s.addressV, TextureAddress::Clamp);
    EXPECT_EQ(s.magFilter, TextureFilter::Linear);
    EXPECT_EQ(s.minFilter, TextureFilter::Linear);
    EXPECT_EQ(s.mipFilter, TextureFilter::Linear);
    EXPECT_EQ(s.mipLodBias, 0.0f);
    EXPECT_EQ(s.maxAnisotropy, 1u);
}

TEST(Sampler, UnboundStageAndMissingSetAndProjectedDivides) {
    // 4x1 texture of distinct reds; stage 0 modulates texture by a half-grey diffuse.
    std::vector<uint8_t> texels(16, 0xFF);
    // Reds are 0x3F, 0x7F, 0xBF and 0xFF; halved by the diffuse, texels 0, 2 and 3 come out as
    // 0x20, 0x60 and 0x80.
    for (int i = 0; i < 4; ++i) texels[i * 4 + 2] = static_cast<uint8_t>(0x40 * (i + 1) - 1);
    TextureView view;
    view.levelCount = 1;
    view.levels[0] = {texels.data(), 4, 1, 16};

    struct Case { const char* name; bool bound; uint32_t index; uint32_t transformFlags; bool program; uint32_t red; };
    // In the flags, 0x100 asks for the projective divide and the low 3 is the coordinate count, so
    // the fixed-function case divides by the third component. A vertex program's output is divided
    // by w instead. With no texture bound, the diffuse 0x80 comes through unchanged.
    const Case cases[] = {
        {"Unbound", false, 0, 0, false, 0x80},
        {"MissingSetReadsOrigin", true, 2, 0, false, 0x20},
        {"NoDivide", true, 0, 0, false, 0x60},
        {"FixedFunctionDivideByCountedLast", true, 0, 0x103, false, 0x80},
        {"ProgramDividesByW", true, 0, 0x100, true, 0x80},
    };
    struct PassThrough final : VertexProgram {
        // Names exactly the slots that Run reads; keep the two in step.
        uint32_t InputMask() const override { return InputBit(kInputPosition) | InputBit(kInputTexCoord0); }
        void Run(const VertexInput* in, size_t n, const ConstantView&, VertexProgramOutput* out) const override {
            for (size_t i = 0; i < n; ++i) {
                out[i].oPos = in[i].slot[kInputPosition];
                out[i].oD0 = {0.5f, 0.5f, 0.5f, 1};
                const Float4& t = in[i].slot[kInputTexCoord0];
                out[i].oT[0] = {t.x, t.y, 0, t.z};  // q moves to w
            }
        }
    };
    for (const Case& c : cases) {
        // A line of 9 pixels; q runs 1 to 3, (u q) 0 to 3: after the divide the centre
        // pixel (t = 0.5) reads u = 0.75, texel 3; undivided u = 1.5 wraps to texel 2.
        Surface s(9, 1, 0);
        DrawCall d = fixture::BaseDraw(s);
        fixture::AddRect(d, s, -0.5f, -0.5f, 8.5f, 0.5f, 0.5f, 0xFF808080);
        for (size_t i = 0; i < d.vertices.size(); ++i) {
            // Positions are already in clip space with x = 0 at the middle, so the sign tells the
            // right-hand corners from the left.
            const bool right = d.vertices[i].slot[kInputPosition].x > 0.0f;
            d.vertices[i].slot[kInputTexCoord0] = right ? Float4{3.0f, 0.0f, 3.0f, 1.0f} : Float4{0, 0, 1, 1};
        }
        d.stages[0] = {4, 2, 0, 2, 0, 0};  // MODULATE texture, diffuse
        if (c.bound) d.textures[0] = view;
        d.ffp.texCoordIndex[0] = c.index;
        d.ffp.textureTransformFlags[0] = c.transformFlags;
        if (c.program) d.vertexProgram = std::make_shared<PassThrough>();
        ASSERT_TRUE(fixture::Run(d));
        EXPECT_EQ(s.Red(4, 0), c.red) << c.name;
    }
}

TEST(Sampler, Avx2KernelGivesTheBaselineBits) {
    // Running the AVX2 kernel on a processor without it would end in an illegal instruction, so
    // the test leaves before any call.
    if (ChooseSampleQuad(false) != SampleQuadAvx2) GTEST_SKIP() << "no AVX2 on this processor";
    // Random texels in every level (every byte value occurs), quads of random
    // size and stretch, every filter pairing, both address modes, and unsafe
    // coordinates now and then.
    uint32_t seed = 4242;
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    Texture t(64, {0, 0, 0, 0, 0, 0, 0});
    for (size_t level = 0; level < t.levels.size(); ++level) {
        for (uint8_t& b : t.levels[level]) b = static_cast<uint8_t>(next());
    }
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -7.3f};
    for (int i = 0; i < 20000; ++i) {
        SamplerState s;
        s.addressU = next() % 2 ? TextureAddress::Wrap : TextureAddress::Clamp;
        s.addressV = next() % 2 ? TextureAddress::Wrap : TextureAddress::Clamp;
        s.magFilter = next() % 2 ? TextureFilter::Point : TextureFilter::Linear;
        s.minFilter = static_cast<TextureFilter>(1 + next() % 3);
        // Unlike the min filter above, this may also take the value 0.
        s.mipFilter = static_cast<TextureFilter>(next() % 3);
        s.maxAnisotropy = 1 + next() % 16;
        // The cast to int comes before the subtraction; in unsigned arithmetic 0 - 2 would wrap to
        // a huge bias. The result runs from -1 to 1 in halves.
        s.mipLodBias = static_cast<float>(static_cast<int>(next() % 5) - 2) * 0.5f;
        const float scale = static_cast<float>(next() % 1000) / 100.0f;
        const float u0 = static_cast<float>(next() % 4000) / 1000.0f - 2.0f;
        const float v0 = static_cast<float>(next() % 4000) / 1000.0f - 2.0f;
        // At most 9.99 x 99 / 6400 = 0.155, or about 9.9 texels of level 0 per pixel, and it can
        // be zero; both magnification and several mip levels are reached.
        const float du = scale * static_cast<float>(next() % 100) / 6400.0f;
        const float dv = scale * static_cast<float>(next() % 100) / 6400.0f;
        float u[4] = {u0, u0 + du, u0 + dv * 0.3f, u0 + du + dv * 0.3f};
        float v[4] = {v0, v0 + du * 0.2f, v0 + dv, v0 + dv + du * 0.2f};
        if (next() % 50 == 0) u[next() % 4] = odd[next() % 4];
        Float4 base[4], wide[4];
        SampleQuad(t.View(), s, u, v, base, 0xF, SampleQuadSse2);
        SampleQuad(t.View(), s, u, v, wide, 0xF, SampleQuadAvx2);
        // Comparing bytes also catches a differing zero sign or NaN payload, which a float
        // comparison would miss or misjudge. ASSERT stops at the first mismatch instead of
        // reporting thousands.
        ASSERT_EQ(std::memcmp(base, wide, sizeof base), 0) << "case " << i;
    }
}

TEST(Sampler, MipLog2IsExactAtPowersOfTwoNeverDecreasesAndMatchesInBothBuilds) {
    const bool avx2 = ChooseSampleQuad(false) == SampleQuadAvx2;
    // From the smallest subnormal to the largest power of two that a float holds; every one of
    // these logarithms is a whole number and exactly representable.
    for (int e = -149; e <= 127; ++e) {
        EXPECT_EQ(MipLog2Sse2(std::ldexp(1.0f, e)), static_cast<float>(e)) << e;
        if (avx2) {
            EXPECT_EQ(MipLog2Avx2(std::ldexp(1.0f, e)), static_cast<float>(e)) << e;
        }
    }
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(MipLog2Sse2(0.0f), -inf);
    EXPECT_EQ(MipLog2Sse2(inf), inf);
    EXPECT_TRUE(std::isnan(MipLog2Sse2(-1.0f)));
    EXPECT_TRUE(std::isnan(MipLog2Sse2(std::numeric_limits<float>::quiet_NaN())));

    // Every float in [0.5, 4), then a stride through all positive finite
    // floats, subnormals included: never decreasing, close to log2, and the
    // AVX2 build bit for bit the baseline.
    auto sweep = [avx2](uint32_t from, uint32_t to, uint32_t stride) {
        float previous = -std::numeric_limits<float>::infinity();
        // Bit patterns of positive floats increase with their value, so counting through the
        // integers visits the floats in ascending order, as the check against previous requires.
        for (uint64_t bits = from; bits < to; bits += stride) {
            const float x = std::bit_cast<float>(static_cast<uint32_t>(bits));
            const float y = MipLog2Sse2(x);
            ASSERT_GE(y, previous) << "x " << x;
            const double truth = std::log2(static_cast<double>(x));
            // The fixed term governs near x = 1, where the logarithm is close to 0; the relative
            // term makes room for float rounding of large results, whose spacing near 127 is about
            // 7.6e-6.
            ASSERT_LE(std::fabs(y - truth), 3e-6 + std::fabs(truth) * 6e-8) << "x " << x;
            if (avx2) {
                ASSERT_EQ(std::bit_cast<uint32_t>(MipLog2Avx2(x)), std::bit_cast<uint32_t>(y)) << "x " << x;
            }
            previous = y;
        }
    };
    // Three octaves of 2^23 floats each, about 25 million, including the change of sign at 1.
    sweep(std::bit_cast<uint32_t>(0.5f), std::bit_cast<uint32_t>(4.0f), 1);
    // Starts at the smallest subnormal. The odd stride keeps changing the low mantissa bits and
    // leaves about 8.5 million values to test.
    sweep(1, std::bit_cast<uint32_t>(std::numeric_limits<float>::max()), 251);
}
