/*
 * Checks the triangle pipeline by drawing small scenes into memory and comparing the pixels, depth
 * and stencil with results worked out beforehand. A typical test makes a Surface, takes a DrawCall
 * from BaseDraw, adds corners given in pixel coordinates through At or AddRect, and passes the
 * draw to fixture::Run. Tests that need several operations, a log or a set worker count own a
 * Pipeline instead, where Draw and Clear queue work and Finish must come before the surface is
 * read. Coverage is counted by adding one step of red per layer, and the later tests compare whole
 * images across worker counts and set-up paths.
 */
#include "platform/video/pipeline/Pipeline.h"
#include "platform/video/pipeline/Raster.h"

#include "tests/platform/video/pipeline/PipelineFixture.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include <gtest/gtest.h>

using namespace platform::pipeline;
using fixture::At;
using fixture::BaseDraw;
using fixture::Surface;

namespace {

constexpr uint32_t kRed1 = 0x00010000;  // one step of red, for counting by additive blending

// A blank map in the shape RedMap returns: one string per row, with '.' where red is zero.
std::vector<std::string> Dots(int32_t w, int32_t h) { return std::vector<std::string>(h, std::string(w, '.')); }

}  // namespace

TEST(Pipeline, TrianglesSharingEdgesCoverEachPixelOnce) {
    // A rectangle split along a diagonal through pixel centres, and a fan about an
    // off-grid pivot: every pixel counted exactly once.
    Surface s(8, 8, 0);
    DrawCall quad = BaseDraw(s);
    fixture::Additive(quad);
    // Pixel centres sit on whole coordinates, so a rectangle from -0.5 to 7.5 holds centres 0 to 7
    // and none lies on its outline. Only the inner diagonal runs through centres; there a pixel
    // claimed by both triangles would read 2 and one claimed by neither would stay '.'.
    fixture::AddRect(quad, s, -0.5f, -0.5f, 7.5f, 7.5f, 0.5f, kRed1);
    ASSERT_TRUE(fixture::Run(quad));
    EXPECT_EQ(s.RedMap(), std::vector<std::string>(8, "11111111"));

    Surface f(8, 8, 0);
    DrawCall fan = BaseDraw(f, PrimitiveType::TriangleFan);
    fixture::Additive(fan);
    for (auto [x, y] : std::vector<std::pair<float, float>>{
             {2.3f, 3.1f}, {-0.5f, -0.5f}, {3.0f, -0.5f}, {7.5f, -0.5f}, {7.5f, 4.0f}, {7.5f, 7.5f}, {-0.5f, 7.5f},
             {-0.5f, -0.5f}}) {
        fan.vertices.push_back(At(f, x, y, 0.5f, kRed1));
    }
    // Eight vertices make six fan triangles: the pivot, then seven rim points, of which the last
    // repeats the first to close the ring.
    fan.primitiveCount = 6;
    ASSERT_TRUE(fixture::Run(fan));
    EXPECT_EQ(f.RedMap(), std::vector<std::string>(8, "11111111"));
}

TEST(Pipeline, TopLeftRuleOnPixelCentres) {
    // Vertices on pixel centres: the top and left edges own their centres, the
    // hypotenuse does not.
    Surface s(8, 8, 0);
    DrawCall d = BaseDraw(s);
    fixture::Additive(d);
    // On row y the hypotenuse crosses at x = 4 - y, and that centre is left out: row 1 keeps 0, 1
    // and 2, and the corner at (0, 4) lights nothing.
    d.vertices = {At(s, 0, 0, 0.5f, kRed1), At(s, 4, 0, 0.5f, kRed1), At(s, 0, 4, 0.5f, kRed1)};
    d.primitiveCount = 1;
    ASSERT_TRUE(fixture::Run(d));
    std::vector<std::string> expected = Dots(8, 8);
    expected[0] = "1111....";
    expected[1] = "111.....";
    expected[2] = "11......";
    expected[3] = "1.......";
    EXPECT_EQ(s.RedMap(), expected);
}

TEST(Pipeline, StripKeepsFirstWindingUnderEachCullMode) {
    // The cull mode names the winding that is thrown away, so a counter-clockwise strip survives
    // Cw and vanishes under Ccw.
    struct Case { const char* name; bool clockwise; CullMode cull; bool drawn; };
    const Case cases[] = {
        {"CcwStripCullNone", false, CullMode::None, true}, {"CcwStripCullCcw", false, CullMode::Ccw, false},
        {"CcwStripCullCw", false, CullMode::Cw, true},     {"CwStripCullCw", true, CullMode::Cw, false},
        {"CwStripCullCcw", true, CullMode::Ccw, true},
    };
    for (const Case& c : cases) {
        Surface s(8, 8, 0);
        DrawCall d = BaseDraw(s, PrimitiveType::TriangleStrip);
        fixture::Additive(d);
        d.cullMode = c.cull;
        // Top-left, bottom-left, top-right, bottom-right is counter-clockwise on screen.
        const float x1 = 7.5f, y1 = 7.5f, lo = -0.5f;
        if (c.clockwise) {
            d.vertices = {At(s, lo, lo, 0.5f, kRed1), At(s, x1, lo, 0.5f, kRed1), At(s, lo, y1, 0.5f, kRed1),
                          At(s, x1, y1, 0.5f, kRed1)};
        } else {
            d.vertices = {At(s, lo, lo, 0.5f, kRed1), At(s, lo, y1, 0.5f, kRed1), At(s, x1, lo, 0.5f, kRed1),
                          At(s, x1, y1, 0.5f, kRed1)};
        }
        // The strip's second triangle lists its corners in the opposite winding to the first. It
        // has to be judged as if it had the first one's winding, or culling would remove one half
        // of the square and leave the other.
        d.primitiveCount = 2;
        ASSERT_TRUE(fixture::Run(d)) << c.name;
        EXPECT_EQ(s.RedMap(), c.drawn ? std::vector<std::string>(8, "11111111") : Dots(8, 8)) << c.name;
    }
}

TEST(Pipeline, StripDegenerateJointsDrawNothing) {
    // Two separate quads in one strip joined by repeated vertices; the joint's
    // zero-area triangles draw nothing and the second quad keeps the winding.
    Surface s(8, 8, 0);
    DrawCall d = BaseDraw(s, PrimitiveType::TriangleStrip);
    fixture::Additive(d);
    d.cullMode = CullMode::Cw;
    auto v = [&](float x, float y) { return At(s, x, y, 0.5f, kRed1); };
    d.vertices = {v(-0.5f, -0.5f), v(-0.5f, 1.5f), v(2.5f, -0.5f), v(2.5f, 1.5f), v(2.5f, 1.5f),
                  v(3.5f, 3.5f),   v(3.5f, 3.5f),  v(3.5f, 6.5f),  v(6.5f, 3.5f), v(6.5f, 6.5f)};
    // Ten vertices give eight triangles: 0 and 1 are the first quad, 2 to 5 each hold a repeated
    // point, 6 and 7 are the second quad. Because the second quad starts at an even triangle, its
    // winding is read like the first one's; with one joint vertex fewer it would start at an odd
    // triangle and be culled.
    d.primitiveCount = 8;
    ASSERT_TRUE(fixture::Run(d));
    std::vector<std::string> expected = Dots(8, 8);
    expected[0] = expected[1] = "111.....";
    expected[4] = expected[5] = expected[6] = "....111.";
    EXPECT_EQ(s.RedMap(), expected);
}

TEST(Pipeline, LinesLightOnePixelPerCentreEndExcluded) {
    // One pixel is lit for each centre passed along the longer axis, with the other coordinate
    // rounded to the nearest row or column. In the last case y at x = 1 to 6 is 0.4, 0.9, 1.4,
    // 1.9, 2.4 and 2.9, giving rows 0, 1, 1, 2, 2 and 3; centre 0 lies before the start at 0.2.
    struct Case { float x0, y0, x1, y1; std::vector<std::string> rows; };
    const Case cases[] = {
        {0, 1, 4, 1, {"........", "1111....", "........", "........"}},
        {4, 1, 0, 1, {"........", ".1111...", "........", "........"}},
        {0, 0, 3, 3, {"1.......", ".1......", "..1.....", "........"}},
        {1, 0, 1.2f, 3, {".1......", ".1......", ".1......", "........"}},
        {0.2f, 0, 6.2f, 3, {".1......", "..11....", "....11..", "......1."}},
    };
    for (const Case& c : cases) {
        Surface s(8, 4, 0);
        DrawCall d = BaseDraw(s, PrimitiveType::LineList);
        fixture::Additive(d);
        d.vertices = {At(s, c.x0, c.y0, 0.5f, kRed1), At(s, c.x1, c.y1, 0.5f, kRed1)};
        d.primitiveCount = 1;
        ASSERT_TRUE(fixture::Run(d));
        EXPECT_EQ(s.RedMap(), c.rows) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
    }
}

TEST(Pipeline, DepthFunctionsAndWritesAtBothPrecisions) {
    // Stored depth 0.5; three columns drawn at 0.25, 0.5 and 0.75.
    struct Case { CompareFunc func; const char* pass; };
    // Each pass string has one character per column, for 0.25, 0.5 and 0.75 in that order. The
    // incoming depth is the left operand, so Less passes the 0.25 column alone.
    const Case cases[] = {
        {CompareFunc::Never, "..."},    {CompareFunc::Less, "1.."},    {CompareFunc::Equal, ".1."},
        {CompareFunc::LessEqual, "11."}, {CompareFunc::Greater, "..1"}, {CompareFunc::NotEqual, "1.1"},
        {CompareFunc::GreaterEqual, ".11"}, {CompareFunc::Always, "111"},
    };
    for (DepthFormat format : {DepthFormat::D24, DepthFormat::D16}) {
        for (const Case& c : cases) {
            Surface s(3, 1, 0);
            s.depthFormat = format;
            const uint32_t half = QuantiseDepth(0.5f, format);
            for (uint32_t& z : s.depth) z = 0xAB000000u | half;  // top byte is stencil: kept
            for (uint16_t& z : s.depth16) z = static_cast<uint16_t>(half);
            DrawCall d = BaseDraw(s);
            d.depth = s.Depth();
            d.output.depthTest = true;
            d.output.depthFunc = c.func;
            d.output.depthWrite = true;
            const float zs[3] = {0.25f, 0.5f, 0.75f};
            for (int i = 0; i < 3; ++i) {
                fixture::AddRect(d, s, i - 0.5f, -0.5f, i + 0.5f, 0.5f, zs[i], 0xFF010000);
            }
            ASSERT_TRUE(fixture::Run(d));
            std::string got;
            for (int i = 0; i < 3; ++i) {
                const bool passed = s.Red(i, 0) == 1;
                got += passed ? '1' : '.';
                const uint32_t stored = format == DepthFormat::D16 ? s.depth16[i] : s.depth[i];
                // A passing column must store its own depth and a failing one must keep the seeded
                // value, so a depth write that ignores the test result shows up even where the
                // colour is right.
                const uint32_t expect = passed ? QuantiseDepth(zs[i], format) : half;
                EXPECT_EQ(format == DepthFormat::D16 ? stored : (stored & 0xFFFFFF), expect);
                if (format == DepthFormat::D24) {
                    EXPECT_EQ(stored >> 24, 0xABu);
                }
            }
            EXPECT_EQ(got, c.pass) << static_cast<int>(c.func) << " format " << static_cast<int>(format);
        }
    }
    // 0.5 * 65535 is 32767.5, which rounds up to 32768. NaN maps to 0, so even a bad depth gives a
    // defined stored value.
    EXPECT_EQ(QuantiseDepth(0.5f, DepthFormat::D16), 32768u);
    EXPECT_EQ(QuantiseDepth(1.0f, DepthFormat::D24), 0xFFFFFFu);
    EXPECT_EQ(QuantiseDepth(std::nanf(""), DepthFormat::D24), 0u);
}

TEST(Pipeline, DepthWithoutWritesAndEqualRedraw) {
    // A first pass writes depth; a LESSEQUAL redraw of the same positions
    // without writes passes on exactly the same pixels.
    Surface s(16, 16, 0);
    DrawCall first = BaseDraw(s);
    first.depth = s.Depth();
    first.output.depthTest = true;
    first.vertices = {At(s, 1.3f, 0.7f, 0.2f, kRed1), At(s, 14.1f, 3.3f, 0.9f, kRed1),
                      At(s, 4.4f, 15.2f, 0.45f, kRed1)};
    first.primitiveCount = 1;
    fixture::Additive(first);
    // The copy keeps the vertices bit for bit, so both passes must interpolate the same depth at
    // each pixel; LessEqual then passes on equality.
    DrawCall second = first;
    second.output.depthWrite = false;
    second.output.depthFunc = CompareFunc::LessEqual;
    Pipeline p(2);
    ASSERT_TRUE(p.Draw(first));
    // Draw may return before its pixels are written, so Finish has to come before the depth is
    // copied.
    const std::vector<uint32_t> before = [&] { p.Finish(); return s.depth; }();
    ASSERT_TRUE(p.Draw(second));
    p.Finish();
    EXPECT_EQ(s.depth, before);
    int twice = 0, once = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            twice += s.Red(x, y) == 2;
            once += s.Red(x, y) == 1;
        }
    }
    // Each pixel must end at 2 or 0: a 1 would mean the redraw arrived at another depth there and
    // failed. The lower bound stops an empty picture from passing; the triangle's area is about 89
    // pixels.
    EXPECT_GT(twice, 50);
    EXPECT_EQ(once, 0);
}

TEST(Pipeline, HiddenTrianglesSkippedOnlyWhereTheDepthTestFailsEverywhere) {
    // One queue on a 24 x 16 target whose depth surface is 16 wide: columns A
    // (0-7) and B (8-15) are tested, C (16-23) passes untested. Each draw adds one
    // step of red; a skip that is not exact shows as a wrong count.
    for (DepthFormat format : {DepthFormat::D24, DepthFormat::D16}) {
        Surface s(24, 16, 0);
        s.depthFormat = format;
        DepthTarget depth = s.Depth();
        depth.width = 16;
        // The depth surface is declared narrower than the colour target, but its rows keep the
        // 24-pixel spacing of the memory beneath, so the pitch still comes from the full width.
        depth.pitchBytes = 24 * (format == DepthFormat::D16 ? 2 : 4);
        Pipeline p(2);
        auto draw = [&](float x0, float x1, float z, CompareFunc func) {
            DrawCall d = BaseDraw(s);
            d.depth = depth;
            d.output.depthTest = true;
            d.output.depthFunc = func;
            fixture::Additive(d);
            // A rectangle per column, so each column's triangles meet only its own blocks.
            for (float x = x0; x < x1; x += 8) fixture::AddRect(d, s, x - 0.5f, -0.5f, x + 7.5f, 15.5f, z, kRed1);
            // A failed ASSERT_TRUE leaves only this lambda; the test goes on and the missing layer
            // also shows in the final counts.
            ASSERT_TRUE(p.Draw(d));
        };
        draw(0, 24, 0.2f, CompareFunc::LessEqual);
        draw(0, 24, 0.3f, CompareFunc::LessEqual);  // behind: C only
        draw(0, 8, 0.9f, CompareFunc::Greater);     // raises A to 0.9
        draw(0, 24, 0.6f, CompareFunc::Less);        // A and C
        // This puts depth 1.0 back in rows 0 to 7 between queued draws. Any depth bound kept for
        // skipping triangles must be renewed at this point in the order, or the 0.8 draw would be
        // skipped where it should now pass.
        p.Clear(s.Colour(), depth, {0, 0, 24, 8}, kClearDepth, 0, 1.0f, 0);
        draw(0, 24, 0.8f, CompareFunc::LessEqual);  // the cleared rows, and C
        p.Finish();
        std::vector<std::string> expect;
        // A passes 0.2, 0.9 and 0.6 for a count of 3, and 0.8 as well in the cleared rows for 4. B
        // passes 0.2, and 0.8 where cleared. C passes all four draws that reach it.
        for (int y = 0; y < 16; ++y) expect.push_back(y < 8 ? "4444444422222222" "44444444" : "3333333311111111" "44444444");
        EXPECT_EQ(s.RedMap(), expect) << "format " << static_cast<int>(format);
    }
}

TEST(Pipeline, AlphaTestRoundsAlphaThenCompares) {
    // Alpha bytes around the two reference values; GREATEREQUAL and LESS.
    struct Case { uint32_t ref; CompareFunc func; const char* pass; };
    const Case cases[] = {
        {63, CompareFunc::GreaterEqual, ".11"}, {31, CompareFunc::GreaterEqual, ".11"},
        {63, CompareFunc::Less, "1.."},         {31, CompareFunc::Equal, ".1."},
    };
    for (const Case& c : cases) {
        Surface s(3, 1, 0);
        DrawCall d = BaseDraw(s);
        d.output.alphaTest = true;
        d.output.alphaFunc = c.func;
        d.output.alphaRef = c.ref;
        for (uint32_t i = 0; i < 3; ++i) {
            // The columns carry ref - 1, ref and ref + 1, for example 62, 63 and 64. Colours are
            // handled as fractions, so if 63 / 255 came back slightly low and were not rounded to
            // a byte first, the middle column would fail GreaterEqual.
            const uint32_t alpha = c.ref - 1 + i;
            fixture::AddRect(d, s, i - 0.5f, -0.5f, i + 0.5f, 0.5f, 0.5f, alpha << 24 | 0x010000);
        }
        ASSERT_TRUE(fixture::Run(d));
        std::string got;
        for (int i = 0; i < 3; ++i) got += s.Red(i, 0) == 1 ? '1' : '.';
        EXPECT_EQ(got, c.pass) << c.ref;
    }
}

TEST(Pipeline, BlendFactorsOperationsAndMasks) {
    // Source (R 200, G 100, B 50, A 64) over destination (R 40, G 80, B 160, A 128).
    struct Case { BlendFactor src, dst; BlendOp op; uint32_t mask; uint32_t expected; };
    // Results are rounded to the nearest byte. In the first row red is 200 * 64 / 255 + 40 * 191 /
    // 255 = 80.2, stored as 0x50. Subtract is source minus destination and RevSubtract the
    // reverse, both held at 0 from below, so red gives 160 for one and 0 for the other.
    const Case cases[] = {
        {BlendFactor::SrcAlpha, BlendFactor::InvSrcAlpha, BlendOp::Add, 15, 0x70505584},
        {BlendFactor::One, BlendFactor::One, BlendOp::Add, 15, 0xC0F0B4D2},
        {BlendFactor::Zero, BlendFactor::SrcColor, BlendOp::Add, 15, 0x201F1F1F},
        {BlendFactor::DestColor, BlendFactor::Zero, BlendOp::Add, 15, 0x201F1F1F},
        {BlendFactor::One, BlendFactor::One, BlendOp::RevSubtract, 15, 0x4000006E},
        {BlendFactor::One, BlendFactor::One, BlendOp::Subtract, 15, 0x00A01400},
        {BlendFactor::One, BlendFactor::One, BlendOp::Min, 15, 0x40285032},
        {BlendFactor::One, BlendFactor::One, BlendOp::Max, 15, 0x80C864A0},
        {BlendFactor::DestAlpha, BlendFactor::InvDestAlpha, BlendOp::Add, 15, 0x60785A69},
        {BlendFactor::InvSrcColor, BlendFactor::InvDestColor, BlendOp::Add, 15, 0x704D7464},
        {BlendFactor::One, BlendFactor::Zero, BlendOp::Add, 7, 0x80C86432},
        {BlendFactor::One, BlendFactor::Zero, BlendOp::Add, 8, 0x402850A0},
        {BlendFactor::One, BlendFactor::Zero, BlendOp::Add, 0, 0x802850A0},
    };
    for (const Case& c : cases) {
        Surface s(1, 1, 0x802850A0);
        DrawCall d = BaseDraw(s);
        d.output.blend = true;
        d.output.srcBlend = c.src;
        d.output.destBlend = c.dst;
        d.output.blendOp = c.op;
        // The low three bits cover the colour channels and bit 3 covers alpha: mask 7 keeps the
        // destination's alpha of 0x80, mask 8 changes alpha alone, and 0 leaves the pixel as it
        // was.
        d.output.colourWriteMask = c.mask;
        fixture::AddRect(d, s, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0x40C86432);
        ASSERT_TRUE(fixture::Run(d));
        EXPECT_EQ(s.Pixel(0, 0), c.expected) << std::hex << static_cast<int>(c.src) << " " << static_cast<int>(c.dst)
                                             << " op " << static_cast<int>(c.op) << " mask " << c.mask;
    }
}

TEST(Pipeline, ScissorAndViewportLimitPixels) {
    Surface s(8, 8, 0);
    DrawCall d = BaseDraw(s);
    fixture::AddRect(d, s, -0.5f, -0.5f, 7.5f, 7.5f, 0.5f, 0xFF010000);
    d.scissorTest = true;
    // Left, top, right, bottom, with right and bottom exclusive: columns 2 to 4 of rows 1 and 2
    // remain.
    d.scissor = {2, 1, 5, 3};
    ASSERT_TRUE(fixture::Run(d));
    std::vector<std::string> expected = Dots(8, 8);
    expected[1] = expected[2] = "..111...";
    EXPECT_EQ(s.RedMap(), expected);

    // A viewport in the corner maps the whole clip square into it.
    Surface v(8, 8, 0);
    DrawCall w = BaseDraw(v);
    fixture::AddRect(w, v, -4.0f, -4.0f, 20.0f, 20.0f, 0.5f, 0xFF010000);
    // The rectangle reaches far outside the clip square on every side, so columns and rows 0 to 3
    // stay blank only if pixels are limited to the viewport as well as scaled into it.
    w.viewport = {4, 4, 4, 4, 0.0f, 1.0f};
    ASSERT_TRUE(fixture::Run(w));
    expected = Dots(8, 8);
    for (int y = 4; y < 8; ++y) expected[y] = "....1111";
    EXPECT_EQ(v.RedMap(), expected);
}

TEST(Pipeline, ClearsShareTheOrderOfDraws) {
    Surface s(70, 3, 0);
    DrawCall d = BaseDraw(s);
    fixture::AddRect(d, s, -0.5f, -0.5f, 69.5f, 2.5f, 0.5f, 0xFF010000);
    Pipeline p(2);
    p.Clear(s.Colour(), s.Depth(), {0, 0, 70, 3}, kClearTarget | kClearDepth | kClearStencil, 0xFF000003, 0.25f, 7);
    ASSERT_TRUE(p.Draw(d));
    // Only the target flag is given, so the depth 0.0 and stencil 0 passed here must have no
    // effect. The rectangle runs to x = 80 on a surface 70 wide and has to be cut to it; row 2
    // lies at its exclusive bottom and keeps the red of the draw.
    p.Clear(s.Colour(), s.Depth(), {60, 0, 80, 2}, kClearTarget, 0xFF000002, 0.0f, 0);
    p.Finish();
    EXPECT_EQ(s.Red(0, 0), 1);
    EXPECT_EQ(s.Pixel(65, 0), 0xFF000002u);
    EXPECT_EQ(s.Red(65, 2), 1);
    // Stencil is in the top byte and depth in the low 24 bits, both still as the first clear left
    // them.
    EXPECT_EQ(s.depth[0], 0x07000000u | QuantiseDepth(0.25f, DepthFormat::D24));
}

TEST(Pipeline, BadCountsAndIndicesDrawNothing) {
    Surface s(4, 4, 0);
    std::vector<std::string> log;
    // Declared after the surface and the log, so it is destroyed first and its sink cannot refer
    // to a dead vector.
    Pipeline p(1);
    p.SetLogSink([&](const std::string& line) { log.push_back(line); });

    DrawCall huge = BaseDraw(s, PrimitiveType::TriangleStrip);
    fixture::AddRect(huge, s, -0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFF010000);
    // A strip of n triangles needs n + 2 vertices, and in 32 bits 0xFFFFFFFF + 2 wraps to 1, a
    // number the few vertices here would satisfy. The check must not be done in wrapping
    // arithmetic.
    huge.primitiveCount = 0xFFFFFFFF;
    EXPECT_FALSE(p.Draw(huge));

    DrawCall past = BaseDraw(s);
    fixture::AddRect(past, s, -0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFF010000);
    // The two triangles have vertices 0 to 5, so index 6 is just past the end; the count of
    // indices itself is right.
    past.indices = {0, 1, 2, 3, 4, 6};
    EXPECT_FALSE(p.Draw(past));

    DrawCall none = BaseDraw(s);
    fixture::AddRect(none, s, -0.5f, -0.5f, 3.5f, 3.5f, 0.5f, 0xFF010000);
    // An empty draw is valid: it returns true and logs nothing, which is why the sink ends with
    // two lines, one for each refused draw.
    none.primitiveCount = 0;
    EXPECT_TRUE(p.Draw(none));
    p.Finish();
    EXPECT_EQ(s.RedMap(), Dots(4, 4));
    EXPECT_EQ(log.size(), 2u);
}

TEST(Pipeline, NonFinitePrimitivesDroppedHugeOnesClipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Surface s(8, 8, 0);
    std::vector<std::string> log;
    Pipeline p(1);
    p.SetLogSink([&](const std::string& line) { log.push_back(line); });
    DrawCall d = BaseDraw(s);
    fixture::Additive(d);
    d.vertices = {At(s, 0, 0, 0.5f, kRed1), At(s, nan, 0, 0.5f, kRed1), At(s, 0, 4, 0.5f, kRed1),
                  At(s, 0, 0, 0.5f, kRed1), At(s, inf, 0, 0.5f, kRed1), At(s, 0, 4, 0.5f, kRed1),
                  // Reaches 1e30 pixels to the right: clipped to the guard band, drawn.
                  At(s, -0.5f, 5.5f, 0.5f, kRed1), At(s, 1e30f, 5.5f, 0.5f, kRed1), At(s, -0.5f, 7.5f, 0.5f, kRed1)};
    d.vertices[1].slot[kInputPosition].w = nan;
    d.primitiveCount = 3;
    ASSERT_TRUE(p.Draw(d));
    p.Finish();
    std::vector<std::string> expected = Dots(8, 8);
    // Rows 6 and 7 are the only centres between 5.5 and 7.5. On row 7 the slanted edge is still a
    // quarter of 1e30 pixels away, so all eight columns lie inside.
    expected[6] = expected[7] = "11111111";
    EXPECT_EQ(s.RedMap(), expected);
    // The dropped triangles of a draw are reported together in one line with their count. ASSERT
    // is used because log[0] below needs the element to exist.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("2 primitives"), std::string::npos);
}

TEST(Pipeline, HugeFiniteCornersCoverAllOfTheTargetOrNone) {
    // Clip-space corners a * C + b for C up to the largest float; z and w are
    // plain numbers, w = -1 puts a corner behind the eye. Which pixels each
    // triangle covers was worked out exactly (rational arithmetic on the
    // homogeneous edge functions with 0 <= z <= w) for every C.
    struct Coordinate { double a, b; };
    // A corner is x, y, z and w, each a pair {a, b}. With a = 0 the value does not grow with the
    // scale: {0, 2} in x keeps a corner at 2, outside the clip square that ends at 1, whatever C
    // is.
    struct Shape { const char* name; Coordinate corners[3][4]; bool containsTarget; };
    const Shape shapes[] = {
        {"contains", {{{-1, 0}, {-1, 0}, {0, 0.5}, {0, 1}}, {{1, 0}, {-1, 0}, {0, 0.5}, {0, 1}}, {{0, 0}, {1, 0}, {0, 0.5}, {0, 1}}}, true},
        {"misses", {{{0, 2}, {-1, 0}, {0, 0.5}, {0, 1}}, {{1, 0}, {-1, 0}, {0, 0.5}, {0, 1}}, {{1, 0}, {1, 0}, {0, 0.5}, {0, 1}}}, false},
        {"contains, a corner behind the eye",
         {{{-1, 0}, {-0.5, 0}, {0, 0.99}, {0, 1}}, {{1, 0}, {-0.5, 0}, {0, 0.99}, {0, 1}}, {{0, 0}, {1, 0}, {0, -1.01}, {0, -1}}}, true},
        {"misses, a corner behind the eye",
         {{{0, 2}, {-1, 0}, {0, 0.5}, {0, 1}}, {{0, 2}, {1, 0}, {0, 0.5}, {0, 1}}, {{1, 0}, {0, 0}, {0, -1.01}, {0, -1}}}, false},
    };
    // At the larger scales a product of two coordinates no longer fits a float (1e30 squared is
    // 1e60), so edge set-up in single precision would give infinities or NaN and wrong coverage.
    const double scales[] = {1e3, 1e6, 1e10, 1e15, 1e30, std::numeric_limits<float>::max()};
    for (const Shape& shape : shapes) {
        for (const double c : scales) {
            Surface s(32, 32, 0);
            DrawCall d = BaseDraw(s);
            for (const auto& corner : shape.corners) {
                // At serves only for the colour here; the position is replaced below by raw
                // clip-space values.
                VertexInput in = At(s, 0, 0, 0.5f, 0xFF010000);
                float p[4];
                // The sum is formed in double and narrowed once. No a is larger than 1 in size, so
                // even the largest scale still fits a float.
                for (int k = 0; k < 4; ++k) p[k] = static_cast<float>(corner[k].a * c + corner[k].b);
                in.slot[kInputPosition] = {p[0], p[1], p[2], p[3]};
                d.vertices.push_back(in);
            }
            d.primitiveCount = 1;
            ASSERT_TRUE(fixture::Run(d)) << shape.name << " at " << c;
            int covered = 0;
            for (int32_t y = 0; y < 32; ++y) {
                for (int32_t x = 0; x < 32; ++x) covered += s.Red(x, y) != 0 ? 1 : 0;
            }
            // The target has 32 * 32 = 1024 pixels and no count in between is accepted, so one
            // pixel lost along a clipped edge fails the test.
            EXPECT_EQ(covered, shape.containsTarget ? 1024 : 0) << shape.name << " at " << c;
        }
    }
}

TEST(Pipeline, UnsupportedCombinerDrawsNothing) {
    struct Case { const char* name; StageWords stage; };
    // Each row differs in a single word from {4, 2, 0, 2, 2, 0}, so each case isolates one
    // setting. The draw must be refused as a whole, with false returned and no pixel written,
    // rather than drawn with a near match.
    const Case cases[] = {
        {"Modulate4x", {6, 2, 0, 2, 2, 0}},
        {"SpecularArgument", {4, 4, 0, 2, 2, 0}},
        {"ComplementModifier", {4, 0x12, 0, 2, 2, 0}},
        {"AlphaAddSigned", {4, 2, 0, 8, 2, 0}},
    };
    for (const Case& c : cases) {
        Surface s(2, 2, 0);
        DrawCall d = BaseDraw(s);
        fixture::AddRect(d, s, -0.5f, -0.5f, 1.5f, 1.5f, 0.5f, 0xFF010000);
        d.stages[0] = c.stage;
        EXPECT_FALSE(fixture::Run(d)) << c.name;
        EXPECT_EQ(s.RedMap(), Dots(2, 2)) << c.name;
    }
}

TEST(Pipeline, FogTableLinearByWOrZAndVertexFog) {
    // Red surface colour, blue fog colour; the red byte shows the fog factor.
    struct Case {
        const char* name; bool table; bool byW; float start, end, w, z; bool programFog; uint32_t red, blue;
    };
    // Linear fog keeps (end - d) / (end - start) of the surface colour, limited to 0 and 1.
    // ByZQuarter gives 0.75: red 191.25 becomes 191 and blue 63.75 becomes 64. Where start equals
    // end the formula would divide by zero, so the result is a step: no fog at 0.25, full fog at
    // 0.75. A NaN in the range leaves the colour unfogged.
    const Case cases[] = {
        {"ByWHalf", true, true, 1.0f, 3.0f, 2.0f, 0.5f, false, 128, 128},
        {"ByWBeforeStart", true, true, 1.0f, 3.0f, 0.5f, 0.5f, false, 255, 0},
        {"ByWPastEnd", true, true, 1.0f, 3.0f, 4.0f, 0.5f, false, 0, 255},
        {"ByZQuarter", true, false, 0.0f, 1.0f, 1.0f, 0.25f, false, 191, 64},
        {"EndBeforeStartNear", true, false, 0.5f, 0.5f, 1.0f, 0.25f, false, 255, 0},
        {"EndBeforeStartFar", true, false, 0.5f, 0.5f, 1.0f, 0.75f, false, 0, 255},
        {"NonFiniteRange", true, false, std::nanf(""), 1.0f, 1.0f, 0.25f, false, 255, 0},
        {"FixedFunctionNoVertexFog", false, false, 0.0f, 1.0f, 1.0f, 0.25f, false, 255, 0},
        {"ProgramVertexFog", false, false, 0.0f, 1.0f, 1.0f, 0.25f, true, 64, 191},
    };
    // Passes positions through and gives every vertex red and a fog value of 0.25. That value is
    // the share of surface colour kept, so red is 63.75, stored as 64, and blue 191.
    struct FogProgram final : VertexProgram {
        uint32_t InputMask() const override { return InputBit(kInputPosition); }
        bool WritesFog() const override { return true; }
        void Run(const VertexInput* in, size_t n, const ConstantView&, VertexProgramOutput* out) const override {
            for (size_t i = 0; i < n; ++i) {
                out[i].oPos = in[i].slot[kInputPosition];
                out[i].oD0 = {1, 0, 0, 1};
                out[i].oFog = 0.25f;
            }
        }
    };
    for (const Case& c : cases) {
        Surface s(2, 2, 0);
        DrawCall d = BaseDraw(s);
        fixture::AddRect(d, s, -0.5f, -0.5f, 1.5f, 1.5f, c.z, 0xFFFF0000);
        for (VertexInput& v : d.vertices) {
            Float4& p = v.slot[kInputPosition];
            // Scaling x, y and z along with w cancels out in the divide, so the rectangle and its
            // depth stay in place and w alone changes between cases.
            p = {p.x * c.w, p.y * c.w, p.z * c.w, c.w};
        }
        if (c.programFog) d.vertexProgram = std::make_shared<FogProgram>();
        d.output.fog = true;
        d.output.fogTableMode = c.table ? FogMode::Linear : FogMode::None;
        d.output.fogUsesW = c.byW;
        d.output.fogStart = c.start;
        d.output.fogEnd = c.end;
        d.output.fogColour = 0xFF0000FF;
        ASSERT_TRUE(fixture::Run(d)) << c.name;
        EXPECT_EQ(s.Red(1, 1), c.red) << c.name;
        EXPECT_EQ(s.Pixel(1, 1) & 0xFF, c.blue) << c.name;
        // Fog mixes the colour channels only; alpha stays at the surface's 255.
        EXPECT_EQ(s.Pixel(1, 1) >> 24, 255u) << c.name;
    }
}

TEST(Pipeline, ImageIdenticalForAnyWorkerCountAndCallerFpMode) {
    // Many overlapping blended, depth-tested triangles across several tiles.
    auto render = [](int workers, uint32_t callerMxcsr) {
        Surface s(200, 150, 0xFF102030);
        DrawCall d = BaseDraw(s);
        d.depth = s.Depth();
        d.output.depthTest = true;
        d.output.blend = true;
        d.output.srcBlend = BlendFactor::SrcAlpha;
        d.output.destBlend = BlendFactor::InvSrcAlpha;
        uint32_t seed = 12345;
        // The fixed seed gives each render the same scene. The low bits of such a generator repeat
        // in short cycles, so the lowest eight are dropped.
        auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
        for (int i = 0; i < 300; ++i) {
            for (int k = 0; k < 3; ++k) {
                // The compiler may evaluate these arguments in any order, so the scene can differ
                // between builds. That does no harm, since the renders compared all come from this
                // same code.
                d.vertices.push_back(At(s, static_cast<float>(next() % 2600) / 10.0f - 30.0f,
                                        static_cast<float>(next() % 2100) / 10.0f - 30.0f,
                                        static_cast<float>(next() % 1000) / 1000.0f, 0x80000000u | (next() & 0xFFFFFF)));
            }
        }
        d.primitiveCount = 300;
        Pipeline p(workers);
        const uint32_t saved = _mm_getcsr();
        // The mode changes only after the vertices are built, because their divisions would
        // otherwise round differently and give another scene. It stays set through Draw and
        // Finish, and is put back before the lambda returns.
        _mm_setcsr(callerMxcsr);
        // EXPECT, not ASSERT: a fatal check returns without a value, which a lambda returning
        // bytes does not allow.
        EXPECT_TRUE(p.Draw(d));
        p.Finish();
        // The pipeline must leave the caller's whole control register as it found it, the sticky
        // exception flags included.
        EXPECT_EQ(_mm_getcsr(), callerMxcsr);
        _mm_setcsr(saved);
        return s.bytes;
    };
    // One worker under the default mode is the reference. Half-transparent layers give another
    // colour when swapped, so a change in drawing order shows as well as a change in rounding.
    const std::vector<uint8_t> one = render(1, 0x1F80);
    EXPECT_EQ(render(2, 0x1F80), one);
    EXPECT_EQ(render(8, 0x1F80), one);
    EXPECT_EQ(render(3, 0x7F80), one);  // caller rounds towards zero
}

TEST(Pipeline, LongQueuesKeepSubmissionOrderAcrossTilesAndBatches) {
    // 1500 replacing draws, additive draws and clears on varying rectangles: far
    // more than one batch holds and more than the queue keeps at once. Each pixel
    // must end as the same operations run one by one in order would leave it.
    constexpr int32_t kW = 160, kH = 96;
    // Rectangles exclude x1 and y1. The red value is stored by kinds 0 and 2 and ignored by kind
    // 1.
    struct Op { int kind; int32_t x0, y0, x1, y1; uint8_t red; };  // 0 replace, 1 add one, 2 clear
    std::vector<Op> ops;
    uint32_t seed = 99;
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
    for (int i = 0; i < 1500; ++i) {
        const int32_t x0 = static_cast<int32_t>(next() % kW), y0 = static_cast<int32_t>(next() % kH);
        // Adding 1 to a remainder below the space left keeps each rectangle non-empty and inside
        // the target: from x0 = 150, x1 falls between 151 and 160.
        const int32_t x1 = x0 + 1 + static_cast<int32_t>(next() % (kW - x0)), y1 = y0 + 1 + static_cast<int32_t>(next() % (kH - y0));
        const uint32_t pick = next() % 10;
        // About three in ten operations replace, six add and one clears. Additions mixed with
        // overwrites make order visible: adding before a replace is lost, adding after it is kept.
        ops.push_back({pick < 3 ? 0 : (pick < 9 ? 1 : 2), x0, y0, x1, y1, static_cast<uint8_t>(next() % 200)});
    }
    std::vector<uint8_t> expected(static_cast<size_t>(kW * kH), 0);
    for (const Op& op : ops) {
        for (int32_t y = op.y0; y < op.y1; ++y) {
            for (int32_t x = op.x0; x < op.x1; ++x) {
                uint8_t& r = expected[static_cast<size_t>(y * kW + x)];
                // The model stops at 255 as byte blending does; a replacing draw and a clear both
                // simply store red.
                r = op.kind == 1 ? static_cast<uint8_t>(r < 255 ? r + 1 : 255) : op.red;
            }
        }
    }
    for (int workers : {1, 2, 8}) {
        Surface s(kW, kH, 0xFF000000);
        Pipeline p(workers);
        for (const Op& op : ops) {
            if (op.kind == 2) {
                p.Clear(s.Colour(), s.Depth(), {op.x0, op.y0, op.x1, op.y1}, kClearTarget,
                        0xFF000000u | static_cast<uint32_t>(op.red) << 16, 1.0f, 0);
                continue;
            }
            DrawCall d = BaseDraw(s);
            if (op.kind == 1) fixture::Additive(d);
            // Shifting each side by half a pixel puts the outline between centres, so the draw
            // covers x0 to x1 - 1, the same pixels as the model's loop and the clear.
            fixture::AddRect(d, s, static_cast<float>(op.x0) - 0.5f, static_cast<float>(op.y0) - 0.5f,
                             static_cast<float>(op.x1) - 0.5f, static_cast<float>(op.y1) - 0.5f, 0.5f,
                             op.kind == 1 ? 0xFF010000u : 0xFF000000u | static_cast<uint32_t>(op.red) << 16);
            ASSERT_TRUE(p.Draw(d));
        }
        p.Finish();
        size_t wrong = 0;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) wrong += s.Red(x, y) != expected[static_cast<size_t>(y * kW + x)];
        }
        EXPECT_EQ(wrong, 0u) << workers << " workers";
    }
}

TEST(Pipeline, SharedVertexSetUpMatchesSettingUpEachTriangleAlone) {
    // An indexed grid whose vertices are shared by unclipped triangles and by
    // triangles clipped at the near plane, the far plane and the guard band,
    // with w <= 0 and non-finite vertices among them. Drawn once as it is and once
    // with unused vertices appended past the size at which set-up stops sharing.
    auto render = [](bool padded) {
        Surface s(64, 48, 0xFF000000);
        DrawCall d = BaseDraw(s);
        d.depth = s.Depth();
        d.output.depthTest = true;
        fixture::Additive(d);
        uint32_t seed = 5;
        auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
        constexpr int kN = 9;
        for (int j = 0; j < kN; ++j) {
            for (int i = 0; i < kN; ++i) {
                VertexInput v = At(s, static_cast<float>(i) * 9.0f - 4.0f, static_cast<float>(j) * 7.0f - 4.0f,
                                   0.5f, 0xFF000000u | (next() & 0x0F0F0F));
                // Seven of the sixteen values alter the vertex and nine leave it as placed, so
                // plain, clipped and dropped triangles meet at common corners.
                const uint32_t pick = next() % 16;
                if (pick == 0) v.slot[kInputPosition].z = -0.5f;         // before the near plane
                if (pick == 1) v.slot[kInputPosition].z = 1.5f;          // past the far plane
                if (pick == 2) v.slot[kInputPosition].x = 1e6f;          // far past the guard band
                if (pick == 3) v.slot[kInputPosition].w = -1.0f;         // behind the eye
                if (pick == 4) v.slot[kInputPosition].w = 0.0f;
                if (pick == 5) v.slot[kInputPosition].y = std::nanf("");  // dropped
                if (pick == 6) v.slot[kInputPosition] = {0, 0, 0, 0};     // inside every plane, no screen form
                d.vertices.push_back(v);
            }
        }
        for (int j = 0; j + 1 < kN; ++j) {
            for (int i = 0; i + 1 < kN; ++i) {
                const uint32_t a = static_cast<uint32_t>(j * kN + i), b = a + 1, c = a + kN, e = c + 1;
                // Both triangles of a cell share the diagonal b-c, and an inner vertex serves six
                // triangles. What is kept for a vertex must therefore hold for each of them,
                // whichever way its neighbours are clipped.
                d.indices.insert(d.indices.end(), {a, b, c, b, e, c});
                d.primitiveCount += 2;
            }
        }
        // No index names the added copies, so they change nothing but the vertex count; one past
        // kMaxCachedVertices selects the path without sharing.
        if (padded) d.vertices.resize(kMaxCachedVertices + 1, d.vertices[0]);
        Pipeline p(2);
        // Triangles with a NaN corner are dropped and reported; the empty sink keeps those lines
        // out of the test output.
        p.SetLogSink([](const std::string&) {});
        EXPECT_TRUE(p.Draw(d));
        p.Finish();
        std::vector<uint8_t> bytes = s.bytes;
        // Depth is appended to the colour so that one comparison covers both. The first 64 * 48 *
        // 4 = 12288 bytes are the colour, which the last check of the test cuts out again.
        bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(s.depth.data()),
                     reinterpret_cast<const uint8_t*>(s.depth.data() + s.depth.size()));
        return bytes;
    };
    const std::vector<uint8_t> shared = render(false);
    EXPECT_EQ(shared, render(true));
    // Two blank pictures would also match each other, so the colour must differ from an untouched
    // surface.
    EXPECT_NE(std::vector<uint8_t>(shared.begin(), shared.begin() + 64 * 48 * 4), Surface(64, 48, 0xFF000000).bytes);
}

TEST(Pipeline, LargeDrawsRunTheirVertexStageInPartsAlike) {
    // 9000 vertices (a draw large enough to be shared with the workers) of
    // additive triangles, on the fixed-function path with lighting and through a
    // program: the image equals the same triangles drawn in small draws.
    struct Doubler final : VertexProgram {
        uint32_t InputMask() const override { return InputBit(kInputPosition) | InputBit(kInputColour); }
        void Run(const VertexInput* in, size_t count, const ConstantView& c, VertexProgramOutput* out) const override {
            // The three channels are scaled by different factors, so a part of the draw run with
            // wrong constants would change the image.
            const Float4 k = c.Read(0);
            for (size_t i = 0; i < count; ++i) {
                out[i].oPos = in[i].slot[kInputPosition];
                const Float4& col = in[i].slot[kInputColour];
                out[i].oD0 = {col.x * k.x, col.y * k.y, col.z * k.z, col.w};
            }
        }
    };
    const auto program = std::make_shared<Doubler>();
    for (bool useProgram : {false, true}) {
        auto render = [&](bool oneDraw, int workers) {
            Surface s(96, 64, 0xFF000000);
            DrawCall d = BaseDraw(s);
            fixture::Additive(d);
            if (useProgram) {
                d.vertexProgram = program;
                d.vertexConstants[0] = {2.0f, 3.0f, 0.5f, 1.0f};
            } else {
                d.ffp.lighting = true;
                d.ffp.ambientWord = 0xFF808080;
                // The ambient term takes its material colour from the vertex, so the random
                // colours must go through the lighting path to reach the image.
                d.ffp.ambientSource = MaterialSource::Color1;
            }
            uint32_t seed = 31;
            auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed >> 8; };
            for (int i = 0; i < 9000; ++i) {
                d.vertices.push_back(At(s, static_cast<float>(next() % 1000) / 10.0f - 2.0f,
                                        static_cast<float>(next() % 700) / 10.0f - 2.0f, 0.5f,
                                        0xFF000000u | (next() & 0x030303)));
            }
            d.primitiveCount = 3000;
            Pipeline p(workers);
            if (oneDraw) {
                EXPECT_TRUE(p.Draw(d));
            } else {
                DrawCall part = d;
                for (size_t first = 0; first < d.vertices.size(); first += 300) {
                    part.vertices.assign(d.vertices.begin() + static_cast<std::ptrdiff_t>(first),
                                         d.vertices.begin() + static_cast<std::ptrdiff_t>(first + 300));
                    // 300 vertices are exactly 100 list triangles, so no triangle is split between
                    // draws and the 30 parts together hold the same 3000 in the same order.
                    part.primitiveCount = 100;
                    EXPECT_TRUE(p.Draw(part));
                }
            }
            p.Finish();
            return s.bytes;
        };
        const std::vector<uint8_t> small = render(false, 1);
        EXPECT_EQ(render(true, 1), small) << useProgram;
        EXPECT_EQ(render(true, 8), small) << useProgram;
        EXPECT_NE(small, Surface(96, 64, 0xFF000000).bytes);
    }
}

TEST(Pipeline, DrawIsCompleteAtTheCall) {
    // Rewriting the caller's vertices and constants after the call changes nothing queued.
    struct ConstantColour final : PixelProgram {
        uint32_t TextureReadMask() const override { return 0; }
        void Run(const PixelQuad& q, Float4 out[4]) const override {
            // Ignores the interpolated colour and gives all four pixels constant 0, so the image
            // tells which constants the queued draw used.
            for (int l = 0; l < 4; ++l) out[l] = q.constants[0];
        }
    };
    Surface s(8, 8, 0);
    DrawCall d = BaseDraw(s);
    fixture::AddRect(d, s, -0.5f, -0.5f, 3.5f, 7.5f, 0.5f, 0xFF010000);
    d.pixelProgram = std::make_shared<ConstantColour>();
    d.pixelConstants[0] = {1, 0, 0, 1};
    Pipeline p(2);
    ASSERT_TRUE(p.Draw(d));
    // One clip-space unit is half the target's width, so a draw that still read these vertices
    // would land 4 pixels to the right, and one that still read the constants would show no red.
    for (VertexInput& v : d.vertices) v.slot[kInputPosition].x += 1.0f;
    d.pixelConstants[0] = {0, 1, 0, 1};
    p.Finish();
    // RedMap shows full red, 255, as 9.
    std::vector<std::string> expected(8, "9999....");
    EXPECT_EQ(s.RedMap(), expected);
}

TEST(DefaultWorkerCount, ReadsTheVariableWithinLimits) {
    // The variable is read afresh at each call, since the test changes it within one process and
    // expects the result to follow.
    setenv("BRAZENFALL_VIDEO_WORKERS", "3", 1);
    EXPECT_EQ(DefaultWorkerCount(), 3);
    setenv("BRAZENFALL_VIDEO_WORKERS", "99", 1);
    // 99 is outside the accepted range and gives the same fallback as a malformed or missing
    // value. Its exact number is left open between 1 and 16.
    const int fallback = DefaultWorkerCount();
    EXPECT_GE(fallback, 1);
    EXPECT_LE(fallback, 16);
    // Leading digits are not enough: the whole text is refused rather than read as 2.
    setenv("BRAZENFALL_VIDEO_WORKERS", "2x", 1);
    EXPECT_EQ(DefaultWorkerCount(), fallback);
    // The environment belongs to the whole process, so the variable is removed for the tests that
    // follow; a value set before the run is not restored.
    unsetenv("BRAZENFALL_VIDEO_WORKERS");
    EXPECT_EQ(DefaultWorkerCount(), fallback);
}
