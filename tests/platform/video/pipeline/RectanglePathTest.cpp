// The rectangle path against the general path: the same quads drawn with the
// path enabled and switched off must leave the same target and depth bytes, for
// any worker count and either sampling kernel; draws outside its conditions are
// refused (and counted) and drawn the general way.
#include "platform/video/pipeline/Pipeline.h"

#include "tests/platform/video/pipeline/PipelineFixture.h"

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace platform::pipeline;
using fixture::At;
using fixture::BaseDraw;
using fixture::Surface;
using fixture::Texture;

namespace {

constexpr int32_t kW = 160, kH = 120;  // three by two tiles

uint32_t Noise(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

// A 64 x 64 texture (or a mip chain of it) of noise, alpha included.
Texture NoiseTexture(int levels) {
    Texture t(64, std::vector<uint32_t>(static_cast<size_t>(levels), 0u));
    uint32_t seed = 99;
    for (auto& level : t.levels) {
        for (uint8_t& byte : level) byte = static_cast<uint8_t>(Noise(seed) >> 24);
    }
    return t;
}

// t0 x v0 + c0, t0's alpha: reads the vertex colour and a constant as well as the sample.
class SampleProgram final : public PixelProgram {
public:
    uint32_t TextureReadMask() const override { return 1; }
    void Run(const PixelQuad& q, Float4 out[4]) const override {
        for (int l = 0; l < 4; ++l) {
            const Float4 &t = q.t[0][l], &v = q.v0[l], &c = q.constants[0];
            out[l] = {t.x * v.x + c.x, t.y * v.y + c.y, t.z * v.z + c.z, t.w};
        }
    }
};

struct Quad {
    const char* name;
    float x0, y0, x1, y1;  // pixels
    float u0, v0, u1, v1;  // at (x0, y0) and (x1, y1)
    TextureFilter filter = TextureFilter::Linear;
    TextureAddress address = TextureAddress::Clamp;
    bool program = false;  // else the stage combiner, texture times diffuse
    bool blend = false;    // SRCALPHA, INVSRCALPHA over the noise already there
    bool depth = false;    // LESSEQUAL with writes, and fog by z
};

// The draw of q on s: two triangles of a list (or a strip), the colour varying
// across the quad, at one depth.
DrawCall QuadDraw(Surface& s, const Texture& texture, const Quad& q, bool strip = false) {
    DrawCall d = BaseDraw(s, strip ? PrimitiveType::TriangleStrip : PrimitiveType::TriangleList);
    const VertexInput a = At(s, q.x0, q.y0, 0.25f, 0xFFFFFFFF, q.u0, q.v0);
    const VertexInput b = At(s, q.x1, q.y0, 0.25f, 0xC0FF8040, q.u1, q.v0);
    const VertexInput c = At(s, q.x0, q.y1, 0.25f, 0x8040FF80, q.u0, q.v1);
    const VertexInput e = At(s, q.x1, q.y1, 0.25f, 0x402080FF, q.u1, q.v1);
    if (strip) {
        for (const VertexInput& v : {a, b, c, e}) d.vertices.push_back(v);
    } else {
        for (const VertexInput& v : {a, b, c, b, e, c}) d.vertices.push_back(v);
    }
    d.primitiveCount = 2;
    fixture::TextureStage0(d, texture, q.filter);
    d.samplers[0].addressU = d.samplers[0].addressV = q.address;
    d.stages[0].colourOp = d.stages[0].alphaOp = static_cast<uint32_t>(TextureOp::Modulate);
    d.stages[0].colourArg2 = d.stages[0].alphaArg2 = static_cast<uint32_t>(TextureArg::Diffuse);
    if (q.program) {
        d.pixelProgram = std::make_shared<SampleProgram>();
        d.pixelConstants[0] = {0.1f, 0.0f, 0.05f, 0.0f};
    }
    if (q.blend) {
        d.output.blend = true;
        d.output.srcBlend = BlendFactor::SrcAlpha;
        d.output.destBlend = BlendFactor::InvSrcAlpha;
    }
    if (q.depth) {
        d.depth = s.Depth();
        d.output.depthTest = true;
        d.output.depthFunc = CompareFunc::LessEqual;
        d.output.fog = true;
        d.output.fogTableMode = FogMode::Linear;
        d.output.fogUsesW = false;
        d.output.fogStart = 0.0f;
        d.output.fogEnd = 1.0f;
        d.output.fogColour = 0xFF405060;
    }
    return d;
}

struct Result {
    std::vector<uint8_t> colour;
    std::vector<uint32_t> depth;
    uint64_t taken, refused;
};

// Draws d's quad on a target of noise (and a depth surface with a step in it).
Result Render(const std::function<DrawCall(Surface&)>& make, bool path, int workers, bool baseline) {
    Surface s(kW, kH);
    uint32_t seed = 7;
    for (uint8_t& byte : s.bytes) byte = static_cast<uint8_t>(Noise(seed) >> 24);
    for (size_t i = 0; i < s.depth.size(); ++i) s.depth[i] = (i % kW) < 70 ? 0xFFFFFF : 0x200000;
    Pipeline p(workers);
    p.SetLogSink([](const std::string&) {});
    p.ForceBaseline(baseline);
    p.EnableRectanglePath(path);
    DrawCall d = make(s);
    EXPECT_TRUE(p.Draw(d));
    p.Finish();
    return {s.bytes, s.depth, p.RectangleDraws(), p.RectangleRefusals()};
}

// Draws with the path on and off alike in every configuration; returns whether the path took the draw.
bool SameEitherWay(const std::function<DrawCall(Surface&)>& make, const std::string& name) {
    const Result general = Render(make, false, 1, true);
    EXPECT_EQ(general.taken + general.refused, 0u) << name;
    bool taken = false;
    for (int workers : {1, 8}) {
        for (bool baseline : {true, false}) {
            const Result fast = Render(make, true, workers, baseline);
            EXPECT_LE(fast.taken + fast.refused, 1u) << name;
            taken = fast.taken == 1;
            EXPECT_TRUE(fast.colour == general.colour) << name << ", " << workers << " workers, baseline " << baseline;
            EXPECT_TRUE(fast.depth == general.depth) << name << ", " << workers << " workers, baseline " << baseline;
        }
    }
    return taken;
}

TEST(RectanglePath, GivesTheGeneralPathsPixelsForTheQuadsItTakes) {
    // 64 x 64 texels: 1:1 on 64 pixels, 2x and 3x on 128 and 192 (past the target).
    const float inside = 0.001f;
    const Quad quads[] = {
        {"1:1", 8, 4, 72, 68, 0, 0, 1, 1},
        {"1:1 point", 8, 4, 72, 68, 0, 0, 1, 1, TextureFilter::Point},
        {"2x", 0, 0, 128, 128, 0, 0, 1, 1},
        {"2x point wrap", 0, 0, 128, 128, 0, 0, 1, 1, TextureFilter::Point, TextureAddress::Wrap},
        {"3x", -20, -30, 172, 162, 0, 0, 1, 1},
        {"movie corners", 0, 0, kW, kH, 0, 0.9375f, 0.625f, inside},
        {"movie corners, program", 0, 0, kW, kH, 0, 0.9375f, 0.625f, inside, TextureFilter::Linear,
         TextureAddress::Clamp, true},
        {"half-pixel offset", 10.5f, 7.5f, 74.5f, 71.5f, 0, 0, 1, 1},
        {"half-pixel offset point", 10.5f, 7.5f, 74.5f, 71.5f, 0, 0, 1, 1, TextureFilter::Point},
        {"outside 0..1, wrap", 3.25f, 5.75f, 150.5f, 111.0f, -0.7f, 2.3f, 2.9f, -1.6f, TextureFilter::Linear,
         TextureAddress::Wrap},
        {"outside 0..1, clamp, point", 3.25f, 5.75f, 150.5f, 111.0f, -0.7f, 2.3f, 2.9f, -1.6f, TextureFilter::Point,
         TextureAddress::Clamp},
        {"minified, blended", 1, 2, 50, 41, 0, 0, 3.1f, 2.7f, TextureFilter::Linear, TextureAddress::Wrap, false,
         true},
        {"program, blended, depth and fog", 20, 10, 140, 100, 0.1f, 0.2f, 0.8f, 0.9f, TextureFilter::Linear,
         TextureAddress::Clamp, true, true, true},
        {"small, odd corners", 61.3f, 63.7f, 66.9f, 64.6f, 0.2f, 0.3f, 0.4f, 0.35f},
    };
    const Texture texture = NoiseTexture(1);
    for (const Quad& q : quads) {
        EXPECT_TRUE(SameEitherWay([&](Surface& s) { return QuadDraw(s, texture, q); }, q.name)) << q.name;
    }
    // A strip's two triangles, and a one-level-readable mip chain (no mip filter).
    const Quad& movie = quads[5];
    EXPECT_TRUE(SameEitherWay([&](Surface& s) { return QuadDraw(s, texture, movie, true); }, "strip"));
    const Texture chain = NoiseTexture(7);
    EXPECT_TRUE(SameEitherWay([&](Surface& s) { return QuadDraw(s, chain, quads[2]); }, "chain, no mip filter"));
}

TEST(RectanglePath, RefusesWhatItDoesNotRecogniseAndDrawsItAlike) {
    const Texture texture = NoiseTexture(1), chain = NoiseTexture(7);
    const Quad base{"base", 10, 10, 130, 100, 0, 0, 1, 1};
    struct Refused {
        const char* name;
        std::function<DrawCall(Surface&)> make;
    };
    const Refused refused[] = {
        {"rotated",
         [&](Surface& s) {
             DrawCall d = QuadDraw(s, texture, base);
             // The corners turned by about 10 degrees about (70, 55).
             const float c = std::cos(0.17f), sn = std::sin(0.17f);
             for (VertexInput& v : d.vertices) {
                 Float4& p = v.slot[kInputPosition];
                 const float x = (p.x + 1.0f) * kW * 0.5f - 70.0f, y = (1.0f - p.y) * kH * 0.5f - 55.0f;
                 p = At(s, 70.0f + c * x - sn * y, 55.0f + sn * x + c * y, p.z).slot[kInputPosition];
             }
             return d;
         }},
        {"perspective",
         [&](Surface& s) {
             DrawCall d = QuadDraw(s, texture, base);
             for (size_t i = 0; i < d.vertices.size(); ++i) {
                 Float4& p = d.vertices[i].slot[kInputPosition];
                 const float w = (i == 1 || i == 3 || i == 4) ? 2.0f : 1.0f;  // the right side farther
                 p = {p.x * w, p.y * w, p.z * w, w};
             }
             return d;
         }},
        {"mipmapped",
         [&](Surface& s) {
             DrawCall d = QuadDraw(s, chain, base);
             d.samplers[0].mipFilter = TextureFilter::Linear;
             return d;
         }},
        {"min and mag filters differ",
         [&](Surface& s) {
             DrawCall d = QuadDraw(s, texture, base);
             d.samplers[0].minFilter = TextureFilter::Point;
             return d;
         }},
        {"not a rectangle: a slanted side",
         [&](Surface& s) {
             DrawCall d = QuadDraw(s, texture, base);
             d.vertices[4].slot[kInputPosition] = At(s, 140, 100, 0.25f).slot[kInputPosition];
             return d;
         }},
        {"NaN coordinate",
         [&](Surface& s) {
             DrawCall d = QuadDraw(s, texture, base);
             d.vertices[4].slot[kInputTexCoord0].x = std::numeric_limits<float>::quiet_NaN();
             return d;
         }},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(SameEitherWay(r.make, r.name)) << r.name;
        EXPECT_EQ(Render(r.make, true, 1, false).refused, 1u) << r.name;
    }
}

TEST(RectanglePath, BadPositionsGoTheGeneralWay) {
    const Texture texture = NoiseTexture(1);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // An empty rectangle draws nothing; non-finite corners drop their
    // triangles; a huge one is clipped into more pieces than two halves.
    const Quad quads[] = {
        {"empty", 40, 30, 40, 90, 0, 0, 1, 1},
        {"infinite corner", 10, 10, inf, 100, 0, 0, 1, 1},
        {"NaN corner", nan, 10, 100, 100, 0, 0, 1, 1},
        {"huge", -1e30f, -1e30f, 1e30f, 1e30f, 0, 0, 1, 1},
    };
    for (const Quad& q : quads) {
        EXPECT_FALSE(SameEitherWay([&](Surface& s) { return QuadDraw(s, texture, q); }, q.name)) << q.name;
    }
    Surface untouched(kW, kH);
    uint32_t seed = 7;
    for (uint8_t& byte : untouched.bytes) byte = static_cast<uint8_t>(Noise(seed) >> 24);
    EXPECT_TRUE(Render([&](Surface& s) { return QuadDraw(s, texture, quads[0]); }, true, 1, false).colour ==
                untouched.bytes);
}

}  // namespace
