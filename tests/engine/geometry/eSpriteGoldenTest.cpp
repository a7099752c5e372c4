// Frames of text and sprites drawn through the software device with the
// standard sprite material, 64 x 32 through a 2-D camera of one unit per
// pixel, on both vertex paths. Each frame is checked against the rectangles
// the test computes from the glyph metrics and the sprite's tiling, then
// against its golden.
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/geometry/eTextLayout.h"

#include "cCore/cCoreStartUp.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace videokit;

namespace {

constexpr int kWidth = 64, kHeight = 32;
constexpr uint32_t kClear = 0xFF203040u;
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlack = 0xFF000000u;
constexpr uint32_t kPageBackground = 0xFF0000FFu;  // never sampled: it shows when a quad bleeds out of its cell

// A rectangle of the interface plane, [left, right) x [bottom, top).
struct Rect {
    float left, bottom, right, top;
    Rect Moved(float dx, float dy) const { return {left + dx, bottom + dy, right + dx, top + dy}; }
    // The camera sits half a unit right of and above the origin, so pixel
    // (i, j) (rows from the top) sees the point (i - 31.5, 16.5 - j): every
    // quad edge at a whole unit falls between two pixel centres.
    bool Covers(int i, int j) const {
        const float x = float(i) - 31.5f, y = 16.5f - float(j);
        return x > left && x < right && y > bottom && y < top;
    }
};

class SpriteGolden : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterModelMaterialClasses();
        RegisterMaterialFamilyClasses();
        RegisterModelPrograms();
        RegisterMaterialFamilyPrograms();
    }
    void TearDown() override {
        VideoReleaseDevice();
        UnregisterMaterialFamilyPrograms();
        UnregisterModelPrograms();
        VideoTest::TearDown();
    }

    void Start(bool fixedFunction) {
        GetVideoDeviceState() = VideoDeviceState{};
        SetOptions(fixedFunction ? "/ffp" : "");
        StartWindowed(kWidth, kHeight);
        SetScreenRect({0, 0, kWidth, kHeight});
        ASSERT_EQ(VideoShaderFlags() != 0, !fixedFunction);
        camera.SetViewport(nullptr, true);
        camera.Setup2D(nullptr);
        cTransform view = TransformIdentity();
        view.translation = {0.5f, 0.0f, 0.5f, 0.0f};
        camera.SetViewTransform(view, true);
        camera.ApplyToDevice();
        VideoBeginScene();
        VideoClear(true, true, kClear, 1.0f, nullptr);
    }

    // Ends the frame, checks it against the golden and returns its pixels.
    std::vector<uint32_t> Finish(const std::string& golden) {
        eMaterial::MakeCurrent(nullptr, nullptr, nullptr);
        VideoEndScene();
        VideoPresent();
        std::vector<uint32_t> pixels;
        uint32_t width = 0, height = 0;
        EXPECT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
        EXPECT_EQ(width, uint32_t(kWidth));
        EXPECT_EQ(height, uint32_t(kHeight));
        kit::TempFolder written;
        ExpectFrameMatchesGolden(written / "frame.png", golden);
        VideoReleaseDevice();
        return pixels;
    }

    // Every pixel against the colour the test expects of it; one failure
    // per frame names the first wrong pixel and the count.
    static void ExpectPixels(const std::vector<uint32_t>& frame, const std::string& name,
                             uint32_t (*expected)(int i, int j, const void* context), const void* context) {
        ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight) << name;
        int wrong = 0;
        std::string first;
        for (int j = 0; j < kHeight; ++j) {
            for (int i = 0; i < kWidth; ++i) {
                const uint32_t want = expected(i, j, context) & 0xFFFFFFu, got = frame[size_t(j) * kWidth + i] & 0xFFFFFFu;
                if (want == got) continue;
                if (wrong++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "pixel (%d, %d) is %06X, not %06X", i, j, got, want);
                    first = text;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << name << ": " << first;
    }

    eCamera camera;
};

// ---- Text ----

// The page: A's cell solid red at (0, 0), B's solid green at (8, 0), 16 x 16
// texels, point sampled.
struct GlyphMetrics {
    char16_t code;
    uint16_t cellX;
    uint8_t cellWidth, cellHeight;
    int8_t yOffset, bearing;
    uint8_t advance;
    int8_t trail;
    uint32_t colour;
};
constexpr GlyphMetrics kGlyphs[2] = {
    {u'A', 0, 6, 10, 0, 1, 7, 2, kRed},
    {u'B', 8, 5, 10, 1, 3, 8, 0, kGreen},
};
constexpr float kLineHeight = 16.0f, kBaseline = 2.0f;
constexpr float kShadowOffset = 2.0f;

std::vector<uint32_t> PagePixels() {
    std::vector<uint32_t> argb(16 * 16, kPageBackground);
    for (const GlyphMetrics& g : kGlyphs) {
        for (int y = 0; y < g.cellHeight; ++y)
            for (int x = g.cellX; x < g.cellX + g.cellWidth; ++x) argb[size_t(y) * 16 + x] = g.colour;
    }
    return argb;
}

// Where "AB" must land: the line's width from the advances, the bearing of B
// and the trail of A (A starts the line: no bearing); the box centred in the
// screen by anchor 5, grown by the shadow offset on both axes; the single
// line fills the box, so a taller box raises the glyphs by half the excess
// over the font's line height; each glyph then sits on the baseline plus its
// y offset.
struct TextFrame {
    Rect glyphs[2];
    bool shadow;
};

TextFrame ExpectedText(bool shadow) {
    const GlyphMetrics& a = kGlyphs[0];
    const GlyphMetrics& b = kGlyphs[1];
    const float extra = shadow ? kShadowOffset : 0.0f;
    const float lineWidth = float(a.advance) + float(b.bearing + a.trail) + float(b.advance);
    const float boxWidth = lineWidth + extra, boxHeight = kLineHeight + extra;
    const float boxX = -32.0f + (64.0f - boxWidth) / 2.0f, boxY = -16.0f + (32.0f - boxHeight) / 2.0f;
    const float raise = (boxHeight - kLineHeight) / 2.0f;
    const float xs[2] = {boxX, boxX + float(a.advance) + float(b.bearing + a.trail)};
    TextFrame frame{};
    frame.shadow = shadow;
    for (int k = 0; k < 2; ++k) {
        const GlyphMetrics& g = kGlyphs[k];
        const float y = boxY + kBaseline + raise + float(g.yOffset);
        frame.glyphs[k] = {xs[k], y, xs[k] + g.cellWidth, y + g.cellHeight};
    }
    return frame;
}

uint32_t ExpectedTextPixel(int i, int j, const void* context) {
    const TextFrame& f = *static_cast<const TextFrame*>(context);
    for (int k = 0; k < 2; ++k)
        if (f.glyphs[k].Covers(i, j)) return kGlyphs[k].colour;
    if (f.shadow) {
        for (const Rect& r : f.glyphs)
            if (r.Moved(kShadowOffset, -kShadowOffset).Covers(i, j)) return kBlack;
    }
    return kClear;
}

class TextGolden : public SpriteGolden {
protected:
    // "AB" in a font over the page, anchored at the screen's centre, measured
    // then drawn.
    std::vector<uint32_t> DrawAB(bool fixedFunction, bool shadow, const std::string& golden) {
        Start(fixedFunction);
        auto page = materialkit::MakeTexture(16, 16, PagePixels());
        eStandardSpriteMtl material;
        material.textures[0] = page->GetHandle();
        material.SetUp();
        EXPECT_TRUE(material.RegisterHandle());
        eFont font;
        EXPECT_TRUE(font.pages.Resize(1));
        font.pages[0] = material.GetHandle();
        EXPECT_TRUE(font.glyphs.Resize(2));
        for (int k = 0; k < 2; ++k) {
            const GlyphMetrics& m = kGlyphs[k];
            eFontGlyph& g = font.glyphs[k];
            g.code = uint16_t(m.code);
            g.cellX = m.cellX;
            g.cellWidth = m.cellWidth;
            g.cellHeight = m.cellHeight;
            g.yOffset = m.yOffset;
            g.bearing = m.bearing;
            g.advance = m.advance;
            g.trail = m.trail;
        }
        font.lineHeight = kLineHeight;
        font.baselineOffset = kBaseline;
        font.Initialise(nullptr, 0);

        eTextParams p;
        p.text = u"AB";
        p.anchor = 5;
        camera.GetScreenRect(&p.rect);
        if (shadow) {
            p.flags = eTextParams::kShadow;
            p.shadowOffset = kShadowOffset;
            p.shadowColour = kBlack;
        }
        auto layout = std::make_unique<eTextLayout>();
        p.flags |= eTextParams::kMeasure;
        layout->Draw(nullptr, &font, &p);
        p.flags &= ~eTextParams::kMeasure;
        layout->Draw(&camera, &font, &p);
        return Finish(golden);
    }
};

// Both glyphs land exactly on the rectangles computed from their metrics,
// each in its own cell's colour and nothing outside them.
TEST_F(TextGolden, GlyphsFillTheRectanglesOfTheirMetrics) {
    const TextFrame expected = ExpectedText(false);
    // The metrics are chosen so that the two rectangles neither touch nor
    // fall on half units.
    ASSERT_LT(expected.glyphs[0].right, expected.glyphs[1].left);
    for (bool fixedFunction : {false, true}) {
        const std::string path = fixedFunction ? "ffp" : "shaders";
        const std::vector<uint32_t> frame = DrawAB(fixedFunction, false, "text_glyphs_" + path + ".png");
        ExpectPixels(frame, "glyphs " + path, ExpectedTextPixel, &expected);
    }
}

// The shadow pass draws the same glyphs black, moved by (2, -2), under them.
TEST_F(TextGolden, DropShadowShowsWhereNoGlyphCoversIt) {
    const TextFrame expected = ExpectedText(true);
    // The shadow of A reaches under A itself: the glyph wins there.
    ASSERT_LT(expected.glyphs[0].Moved(kShadowOffset, 0).left, expected.glyphs[0].right);
    for (bool fixedFunction : {false, true}) {
        const std::string path = fixedFunction ? "ffp" : "shaders";
        const std::vector<uint32_t> frame = DrawAB(fixedFunction, true, "text_drop_shadow_" + path + ".png");
        ExpectPixels(frame, "shadow " + path, ExpectedTextPixel, &expected);
    }
}

// ---- Tiling ----

// Every texel of the 16 x 16 image its own colour, so each pixel names the
// texel it shows.
uint32_t TileTexel(int x, int y) {
    return 0xFF000000u | uint32_t(x * 16 + 8) << 16 | uint32_t(y * 16 + 8) << 8 | 0x40u;
}

// The 40 x 16 area centred on the origin: columns from x = -20 every 16
// units, the third cut at x = 20 to 8 units; texel rows run down from the top.
uint32_t ExpectedTilePixel(int i, int j, const void*) {
    const Rect area{-20.0f, -8.0f, 20.0f, 8.0f};
    if (!area.Covers(i, j)) return kClear;
    const float x = float(i) - 31.5f, y = 16.5f - float(j);
    const int column = int((x - area.left) / 16.0f);
    const int texelX = int(x - (area.left + 16.0f * float(column)));
    const int texelY = 15 - int(y - area.bottom);
    return TileTexel(texelX, texelY);
}

TEST_F(SpriteGolden, TilingCutsTheLastColumnToTheLeftOfTheImage) {
    std::vector<uint32_t> image;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) image.push_back(TileTexel(x, y));
    for (bool fixedFunction : {false, true}) {
        Start(fixedFunction);
        auto texture = materialkit::MakeTexture(16, 16, image);
        eStandardSpriteMtl material;
        material.textures[0] = texture->GetHandle();
        material.SetUp();
        EXPECT_TRUE(material.RegisterHandle());
        eSprite sprite;
        sprite.material = material.GetHandle();
        sprite.size = {16.0f, 16.0f};
        const cVector2 area{40.0f, 16.0f};
        sprite.DrawTiled(&camera, TransformIdentity(), &area, nullptr, 1.0f);
        const std::string path = fixedFunction ? "ffp" : "shaders";
        const std::vector<uint32_t> frame = Finish("sprite_tiled_" + path + ".png");
        ExpectPixels(frame, "tiled " + path, ExpectedTilePixel, nullptr);
        // The third column shows texel columns 0 to 7 only.
        EXPECT_EQ(frame[size_t(16) * kWidth + 51] & 0xFFFFFFu, TileTexel(7, 7) & 0xFFFFFFu) << path;
    }
}

}  // namespace
