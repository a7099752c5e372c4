// A button and a marquee drawn through the software device with the standard
// sprite material, 64 x 48 through a 2-D camera of one unit per pixel: the
// test computes the control's box from the anchor rule, each glyph's
// rectangle from the font's advance, bearing, trail and baseline, the drop
// shadow at (2, -2) and the marquee's scissor, checks every pixel, then the
// frame against its golden.
#include "cCore/cTransform.h"
#include "engine/geometry/eFont.h"
#include "engine/video/eVideoDevice.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIEditBox.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/game/ui/UIGoldenKit.h"
#include "tests/kit/kitDynamicVertices.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using uikit::Rect;

namespace {

constexpr uint32_t kClear = 0xFF000000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kYellow = 0xFFFFFF00u;
constexpr uint32_t kPageBackground = 0xFFFF00FFu;  // never sampled: it shows when a quad bleeds out of its cell

// Solid white cells on the page: A at (0, 0), B at (8, 0).
struct GlyphMetrics {
    char16_t code;
    uint16_t cellX;
    uint8_t cellWidth, cellHeight;
    int8_t yOffset, bearing;
    uint8_t advance;
    int8_t trail;
};
constexpr GlyphMetrics kGlyphs[2] = {{u'A', 0, 6, 10, 0, 1, 7, 2}, {u'B', 8, 5, 10, 1, 3, 9, 0}};
constexpr float kLineHeight = 16.0f, kBaseline = 2.0f, kShadow = 2.0f;

// "AB" laid out in a text box of the given size anchored at 5 in the
// rectangle (x, y, width, height): A starts the line (no bearing), B follows
// after A's advance, B's bearing and A's trail; a box taller than the line
// raises it by half the excess; each glyph sits on the baseline plus its offset.
std::vector<Rect> GlyphRects(float x, float y, float width, float height, float boxWidth, float boxHeight) {
    const float boxX = x + (width - boxWidth) / 2.0f, boxY = y + (height - boxHeight) / 2.0f;
    const float raise = (boxHeight - kLineHeight) / 2.0f;
    const float xs[2] = {boxX, boxX + float(kGlyphs[0].advance) + float(kGlyphs[1].bearing + kGlyphs[0].trail)};
    std::vector<Rect> rects;
    for (int k = 0; k < 2; ++k) {
        const float gy = boxY + kBaseline + raise + float(kGlyphs[k].yOffset);
        rects.push_back({xs[k], gy, xs[k] + kGlyphs[k].cellWidth, gy + kGlyphs[k].cellHeight});
    }
    return rects;
}
constexpr float kLineWidth = 7.0f + 3.0f + 2.0f + 9.0f;
// A measure grows the text by the format's default shadow offset; the draw
// moves the shadow by the control's 2.0.
constexpr float kMeasuredShadow = 1.0f;

class ControlGolden : public uikit::InterfaceGolden {
protected:
    void SetUp() override {
        InterfaceGolden::SetUp();
        dialog.root.SetVisible(true);
        static_cast<void>(dialog.root.UpdateEffectiveEnabled(false));
        static_cast<void>(dialog.root.UpdateEffectiveVisible(false));
    }
    void TearDown() override {
        static_cast<void>(dialog.ResizeWidgetArray(0));
        InterfaceGolden::TearDown();
    }

    eFont* Font() {
        std::vector<uint32_t> page(16 * 16, kPageBackground);
        for (const GlyphMetrics& g : kGlyphs) {
            for (int y = 0; y < g.cellHeight; ++y)
                for (int x = g.cellX; x < g.cellX + g.cellWidth; ++x) page[size_t(y) * 16 + x] = kWhite;
        }
        const eStandardSpriteMtl* material = MaterialOver(materialkit::MakeTexture(16, 16, page));
        font = std::make_unique<eFont>();
        EXPECT_TRUE(font->pages.Resize(1));
        font->pages[0] = material->GetHandle();
        EXPECT_TRUE(font->glyphs.Resize(2));
        for (int k = 0; k < 2; ++k) {
            eFontGlyph& g = font->glyphs[k];
            g.code = uint16_t(kGlyphs[k].code);
            g.cellX = kGlyphs[k].cellX;
            g.cellWidth = kGlyphs[k].cellWidth;
            g.cellHeight = kGlyphs[k].cellHeight;
            g.yOffset = kGlyphs[k].yOffset;
            g.bearing = kGlyphs[k].bearing;
            g.advance = kGlyphs[k].advance;
            g.trail = kGlyphs[k].trail;
        }
        font->lineHeight = kLineHeight;
        font->baselineOffset = kBaseline;
        font->Initialise(nullptr, 0);
        EXPECT_TRUE(font->RegisterHandle());
        return font.get();
    }
    template <class T>
    T* Control() {
        auto* control = new T(&dialog.root);
        static_cast<void>(control->UpdateEffectiveEnabled(false));
        static_cast<void>(control->UpdateEffectiveVisible(false));
        EXPECT_NE(dialog.RegisterWidget(control), 0u);
        control->font = Font()->GetHandle();
        EXPECT_TRUE(control->text.Resize(8));
        control->SetText(u"AB", -1);
        control->alignment = 5;
        return control;
    }
    void Draw(gcUIWidget& widget) {
        const eScreenRectF area{-32.0f, -24.0f, 64.0f, 48.0f};
        widget.Draw(&camera, TransformIdentity(), &area, area, 1.0f, 1.0f, 0.0f, gcUIWidget::kLayoutMeasureText);
    }

    gcUIDialog dialog;
    std::unique_ptr<eFont> font;
};

// The 30 x 20 state sprite sets the box, centred by anchor 5: x -15..15,
// y -10..10. The shadowed text measures the line plus the measure's shadow
// offset, 22 x 17; the text box is the larger of the default size (32, 4)
// and that, 32 x 17, centred on the box, and the text sits centred in it.
TEST_F(ControlGolden, AButtonsLabelIsCentredWithItsShadowInTheStateColour) {
    for (bool hovered : {false, true}) {
        Start(kClear);
        auto* button = Control<gcUIButton>();
        button->sprites[0] = Solid(kBlue, 30.0f, 20.0f)->GetHandle();
        button->textFlags = gcUITextControl::kDropShadow;
        if (hovered) button->flags |= gcUIWidget::kCanFocus | gcUIWidget::kPointerOver;
        Draw(*button);
        EXPECT_EQ(button->textSize[0], kLineWidth + kMeasuredShadow);
        EXPECT_EQ(button->textSize[1], kLineHeight + kMeasuredShadow);
        const std::vector<uint32_t> frame = Finish(hovered ? "ui_button_hovered.png" : "ui_button.png");
        const std::vector<Rect> glyphs = GlyphRects(-16.0f, -8.5f, 32.0f, 17.0f, kLineWidth + kMeasuredShadow,
                                                    kLineHeight + kMeasuredShadow);
        const uint32_t colour = hovered ? kYellow : kWhite;
        ExpectPixels(frame, hovered ? "hovered" : "normal", [&](int i, int j) {
            for (const Rect& glyph : glyphs) {
                if (glyph.Covers(i, j)) return colour;
            }
            for (const Rect& glyph : glyphs) {
                if (glyph.Moved(kShadow, -kShadow).Covers(i, j)) return kClear;  // the black shadow
            }
            return Rect{-15.0f, -10.0f, 15.0f, 10.0f}.Covers(i, j) ? kBlue : kClear;
        });
    }
}

// The marquee's box is its default width (12) and the text's height (16),
// centred: content x -6..6, y -8..8. Its text box, the 21-wide line, is
// centred there moved left by the offset of -3.5, and shows only inside the
// scissor of the content's pixels: from column 25.5 and row 16.5, rounded
// towards zero, 12 x 16.
TEST_F(ControlGolden, AMarqueeShowsItsScrolledTextOnlyInsideItsBox) {
    Start(kClear);
    auto* marquee = Control<gcUIMarqueeControl>();
    marquee->defaultSize[0] = 12.0f;
    marquee->scrollOffset = -3.5f;
    eScreenRect before;
    GetDeviceScissorRect(&before);
    Draw(*marquee);
    eScreenRect after;
    GetDeviceScissorRect(&after);
    EXPECT_EQ(after, before) << "the scissor is restored";
    const std::vector<uint32_t> frame = Finish("ui_marquee.png");
    const std::vector<Rect> glyphs = GlyphRects(-3.5f - 10.5f, -8.0f, 21.0f, 16.0f, kLineWidth, kLineHeight);
    ExpectPixels(frame, "marquee", [&](int i, int j) {
        if (i < 25 || i >= 37 || j < 16 || j >= 32) return kClear;
        for (const Rect& glyph : glyphs) {
            if (glyph.Covers(i, j)) return kWhite;
        }
        return kClear;
    });
}

// The sprite's form by the control flags, read back from the shared vertex
// buffer: plain one quad, shadowed a black copy moved by (1.5, -1.5) under
// it, tiled the 20 x 8 box in 8 x 8 copies (three columns).
TEST_F(ControlGolden, TheSpritesFormFollowsTheControlFlags) {
    struct Case {
        uint32_t controlFlags;
        uint32_t quads;
    } cases[] = {{0, 1}, {gcUIControl::kShadowed, 2}, {gcUIControl::kTiled, 3},
                 {gcUIControl::kTiled | gcUIControl::kShadowed, 3}};
    for (const Case& c : cases) {
        Start(kClear);
        auto* control = new gcUIControl(&dialog.root);
        static_cast<void>(control->UpdateEffectiveEnabled(false));
        static_cast<void>(control->UpdateEffectiveVisible(false));
        ASSERT_NE(dialog.RegisterWidget(control), 0u);
        control->sprites[0] = Solid(kBlue, 8.0f, 8.0f)->GetHandle();
        control->controlFlags = c.controlFlags;  // the box is the default size
        control->defaultSize[0] = 20.0f;
        control->defaultSize[1] = 8.0f;
        const uint32_t before = GetDynamicVertexBuffer().nextVertex;
        Draw(*control);
        const uint32_t written = GetDynamicVertexBuffer().nextVertex - before;
        EXPECT_EQ(written, 4 * c.quads) << c.controlFlags;
        if (c.controlFlags == gcUIControl::kShadowed && written == 8) {
            const std::vector<kit::DynamicVertex> v = kit::ReadDynamicVertices(before, 8);
            EXPECT_EQ(v[0].colour, 0xFF000000u);
            EXPECT_EQ(v[4].colour, 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(v[0].x - v[4].x, 1.5f);
        }
        eMaterial::MakeCurrent(nullptr, nullptr, nullptr);
        VideoEndScene();
        VideoReleaseDevice();
    }
}

}  // namespace
