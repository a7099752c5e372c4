/*
 * Compares two ways of drawing the same triangles: a span function picked from a key of the draw
 * state, and the span that consults the state at each pixel. Each case builds a fresh surface and
 * DrawRecord twice, rasterises a repeatable set of triangles tile by tile, and keeps the colour
 * and depth bytes. The two images must be identical, so the test needs no reference picture, but
 * it cannot notice an error that both spans share.
 */
#include "platform/video/pipeline/Raster.h"

#include "tests/platform/video/pipeline/PipelineFixture.h"

#include <gtest/gtest.h>

using namespace platform::pipeline;
using fixture::Surface;

namespace {

// Overlapping triangles of varied depth, colour, alpha and fog, set up once.
std::vector<TrianglePrim> Triangles(const Surface& s) {
    // The fixed seed makes every call return the same triangles for a surface of the same size,
    // which the keyed and unkeyed runs rely on.
    std::vector<TrianglePrim> out;
    uint32_t seed = 77;
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int i = 0; i < 40; ++i) {
        VertexOut v[3];
        for (VertexOut& o : v) {
            const VertexInput in = fixture::At(s, static_cast<float>(next() % 400) / 10.0f - 4.0f,
                                               static_cast<float>(next() % 400) / 10.0f - 4.0f,
                                               static_cast<float>(next() % 1000) / 1000.0f, next() | 0x20000000u);
            o.position = in.slot[kInputPosition];
            o.position.w = 0.5f + static_cast<float>(next() % 100) / 50.0f;  // w varies: fog by w differs from z
            // Multiplying x, y and z by w cancels the later divide, so the corner stays at the
            // place and depth At gave it while w still varies.
            o.position.x *= o.position.w;
            o.position.y *= o.position.w;
            o.position.z *= o.position.w;
            o.colour = in.slot[kInputColour];
            // Runs from -0.1 to 1.099, so vertex fog outside 0..1 is covered at both ends.
            o.fog = static_cast<float>(next() % 1200) / 1000.0f - 0.1f;
        }
        // The random corners wind either way, so culling must be off for each setup to succeed.
        // EXPECT is used because ASSERT cannot return from a function that yields a value.
        EXPECT_TRUE(SetupTriangle(v[0], v[1], v[2], CullMode::None, {0, 0, s.width, s.height, 0.0f, 1.0f},
                                  {0, 0, s.width, s.height}, 0, &out));
    }
    return out;
}

}  // namespace

TEST(Raster, KeyedSpansDrawAsTheStateReadPerPixel) {
    // Every key value (and states folded into one: fog on without table or
    // vertex fog, D16 in 32-bit words, other blends, a partial colour mask,
    // alpha test) drawn by its picked span and by the span that reads the state
    // per pixel: the bytes must agree.
    struct Case { int depth; bool write; int fog; int blend; bool alphaTest; uint32_t mask; };
    std::vector<Case> cases;
    // Depth 0 is none, 1 D24, 2 D16 and 3 D16 held in 32-bit words. Fog 0 is off, 1 by w, 2 by z,
    // 3 from the vertex and 4 on with no source.
    for (int depth = 0; depth < 4; ++depth) {
        for (int fog = 0; fog < 5; ++fog) {
            for (int blend = 0; blend < 3; ++blend) {
                cases.push_back({depth, true, fog, blend, false, 0xF});
                cases.push_back({depth, false, fog, blend, blend == 1, blend == 2 ? 0x5u : 0xFu});
            }
        }
    }
    for (const Case& c : cases) {
        std::vector<uint8_t> image[2];
        for (int keyed = 0; keyed < 2; ++keyed) {
            Surface s(36, 36, 0xFF302010);
            s.depthFormat = c.depth == 2 ? DepthFormat::D16 : DepthFormat::D24;
            DrawRecord d;
            // Stage 0 selects diffuse and stage 1 is disabled, so the spans shade with the
            // interpolated vertex colour and need no texture.
            const StageWords words[kStageCount] = {{2, 0, 1, 2, 0, 1}, {1, 2, 1, 1, 2, 1}, {}, {}};
            std::string reason;
            ASSERT_TRUE(MakeCombiner(words, &d.combiner, &reason));
            d.colour = s.Colour();
            if (c.depth != 0) d.depth = s.Depth();
            if (c.depth == 3) d.depth.format = DepthFormat::D16InWord;
            OutputState& o = d.output;
            o.depthTest = c.depth != 0;
            o.depthWrite = c.write;
            o.fog = c.fog != 0;
            o.fogTableMode = c.fog == 1 || c.fog == 2 ? FogMode::Linear : FogMode::None;
            o.fogUsesW = c.fog == 1;
            // Both fog sources reach the ramp and a clamped end: w = 0.5 gives 0.77 and w = 1.5 or
            // more gives 0, while z below 0.2 gives 1.
            o.fogStart = 0.2f;
            o.fogEnd = 1.5f;
            o.fogColour = 0xFF4080C0;
            d.vertexFog = c.fog == 3;
            o.blend = c.blend != 0;
            o.srcBlend = c.blend == 1 ? BlendFactor::SrcAlpha : BlendFactor::DestColor;
            o.destBlend = c.blend == 1 ? BlendFactor::InvSrcAlpha : BlendFactor::One;
            o.alphaTest = c.alphaTest;
            o.alphaFunc = CompareFunc::Greater;
            o.alphaRef = 0x60;
            o.colourWriteMask = c.mask;
            d.clip = {0, 0, s.width, s.height};
            // The key is made from d, so this has to follow every state assignment above. A null
            // span selects the per-pixel reading of the state.
            d.triangleSpan = keyed ? TriangleSpanFor(MakePixelKey(d)) : nullptr;
            for (const TrianglePrim& t : Triangles(s)) {
                for (int32_t ty = 0; ty < s.height; ty += kTileSize) {
                    for (int32_t tx = 0; tx < s.width; tx += kTileSize) {
                        RasteriseTriangle(t, d, {tx, ty, tx + kTileSize, ty + kTileSize});
                    }
                }
            }
            // Depth is appended to colour so that one comparison covers both, taken from whichever
            // array this case's format writes.
            image[keyed] = s.bytes;
            if (c.depth == 2) {
                image[keyed].insert(image[keyed].end(), reinterpret_cast<const uint8_t*>(s.depth16.data()),
                                    reinterpret_cast<const uint8_t*>(s.depth16.data() + s.depth16.size()));
            } else {
                image[keyed].insert(image[keyed].end(), reinterpret_cast<const uint8_t*>(s.depth.data()),
                                    reinterpret_cast<const uint8_t*>(s.depth.data() + s.depth.size()));
            }
        }
        EXPECT_EQ(image[1], image[0]) << "depth " << c.depth << " write " << c.write << " fog " << c.fog << " blend "
                                      << c.blend;
    }
}
