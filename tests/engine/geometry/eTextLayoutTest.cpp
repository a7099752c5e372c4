/*
 * Checks text layout in two passes over a font of known glyph sizes. The measure pass finds line
 * widths, breaks, the box and the glyph count per page; the draw pass then writes the glyph quads
 * into the dynamic vertex buffer. The fixture's Draw runs both, reads the quads back and turns
 * their texture coordinates into characters again, so expectations can be written as text and
 * positions. In these positions x runs to the right and z upwards, with the box's bottom left
 * corner at zero unless a rectangle places it.
 */
#include "engine/geometry/eTextLayout.h"

#include "engine/geometry/eFont.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoResources.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kDefaultColour = 0xFF112233u;
// The 95 printable characters at 8 texels need 760, so their single row fits a page 1024 wide and
// 16 high.
constexpr int16_t kPageWidth = 1024, kPageHeight = 16;

// Cuts each character down to a char, which loses nothing for the ASCII texts expected here and
// gives readable failure messages.
std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

// Every printable ASCII character, 8 texels wide and 16 high, in one row of
// cells; "." is narrow with a bearing and a trail.
std::vector<eFontGlyph> Glyphs() {
    std::vector<eFontGlyph> glyphs = kit::MonospaceGlyphs(u' ', u'~', 8, 8, 16);
    kit::SetGlyph(glyphs, u'.', 1, 2, 1);
    return glyphs;
}

class TextLayout : public videokit::VideoTest {
protected:
    // One drawn glyph. Left and bottom come from the first vertex of its quad, right and top from
    // the fourth; bottom and top are z values.
    struct Quad {
        char16_t code;
        int32_t page;
        float left, bottom, right, top;
        uint32_t colour;
    };

    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
        // The sink captures this, so TearDown has to remove it before the fixture goes away; a
        // later message would otherwise write to a destroyed vector.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
        UseFont(Glyphs());
    }
    void TearDown() override {
        SetGeometryLogSink({});
        VideoTest::TearDown();
    }

    // Keeps a copy of the glyphs for CodeAt before moving them into the font. The two have to
    // match, or drawn quads would be read back as the wrong characters.
    void UseFont(std::vector<eFontGlyph> glyphs, int32_t pages = 1) {
        fontGlyphs = glyphs;
        font = std::make_unique<kit::TestFont>(std::move(glyphs), pages, kPageWidth, kPageHeight);
    }
    eFont& Font() { return *font->font; }

    eTextParams Params(const char16_t* text, uint32_t flags = 0, float wrapWidth = 0.0f) {
        eTextParams p;
        p.text = text;
        p.flags = flags;
        p.wrapWidth = wrapWidth;
        p.colour = kDefaultColour;
        return p;
    }
    // As the text controls do: a measure into the parameters.
    void Measure(eTextParams& p) {
        // The flag is on for this one call: left set, the next Draw would only measure again and
        // write no quads. The camera can be null because nothing is drawn, and the results stay in
        // p and in layout.
        p.flags |= eTextParams::kMeasure;
        layout->Draw(nullptr, &Font(), &p);
        p.flags &= ~eTextParams::kMeasure;
    }
    // A measure, then the draw; the glyph quads in page order, each page's in
    // the order they were written.
    std::vector<Quad> Draw(eTextParams& p) {
        Measure(p);
        layout->Draw(&camera, &Font(), &p);
        std::vector<Quad> quads;
        for (int32_t page = 0; page < eTextLayout::kPages; ++page) {
            // Pages that are inactive or got no glyphs are skipped. A glyph takes four consecutive
            // vertices, so 4 x pageWritten from the batch's first vertex covers the page.
            if (layout->pageActive[page] == 0 || layout->pageWritten[page] == 0) continue;
            const std::vector<kit::DynamicVertex> v =
                kit::ReadDynamicVertices(layout->pageBatches[page].first, 4 * layout->pageWritten[page]);
            for (size_t q = 0; q + 3 < v.size(); q += 4) {
                quads.push_back({CodeAt(page, v[q].u), page, v[q].x, v[q].z, v[q + 3].x, v[q + 3].z, v[q].colour});
            }
        }
        return quads;
    }
    // The glyph whose cell starts at u on the page.
    char16_t CodeAt(int32_t page, float u) const {
        // Undoes the division by the page width: a cell at texel 24 has u = 24 / 1024, and the
        // added 0.5 keeps a rounding error from landing on 23.
        const int32_t cellX = int32_t(u * float(kPageWidth) + 0.5f);
        for (const eFontGlyph& g : fontGlyphs) {
            if (g.page == page && g.cellX == cellX) return g.code;
        }
        // A quad that matches no glyph shows up as a question mark, so the text comparison fails
        // instead of missing it.
        return u'?';
    }
    static std::u16string Shown(const std::vector<Quad>& quads) {
        std::u16string shown;
        for (const Quad& q : quads) shown.push_back(q.code);
        return shown;
    }
    // x of a line entry is its width and y its height. The layout is reused between texts, so only
    // the entries below lineCount belong to the current one.
    std::vector<float> LineWidths() const {
        std::vector<float> widths;
        for (int32_t i = 0; i < layout->lineCount; ++i) widths.push_back(layout->lines[i].x);
        return widths;
    }

    eCamera camera;
    std::vector<std::string> log;
    std::vector<eFontGlyph> fontGlyphs;
    std::unique_ptr<kit::TestFont> font;
    std::unique_ptr<eTextLayout> layout = std::make_unique<eTextLayout>();
};

TEST_F(TextLayout, TheEdgeCasesThroughMeasureAndDraw) {
    cArray<float> numbers;
    ASSERT_TRUE(numbers.Resize(1, 3.14159f));
    cArray<const char16_t*> strings;
    ASSERT_TRUE(strings.Resize(2));
    // The two strings refer to each other, which would never end if followed freely. {string:0}
    // opens this one, which opens the next, and the reference found there stays text: 2 + 10
    // characters of 8 make the 96 in the table.
    strings[0] = u"<{string:1}";
    strings[1] = u">{string:0}";
    constexpr uint32_t wrap = eTextParams::kWrap, ellipsis = eTextParams::kEllipsis, mask = eTextParams::kPassword;
    struct Case {
        const char* name;
        const char16_t* text;
        uint32_t flags;
        float wrapWidth;
        std::u16string shown;
        std::vector<float> lines;
        std::vector<uint32_t> colours = {};
    };
    // Plain glyphs are 8 wide. A width of 20 holds two, as a third would end at 24. With the
    // ellipsis, abc plus 11 for the points is 35, while abcd would need 43 of 40. In the nbsp case
    // the whole text needs 40 of 32 and breaks at its one real space, leaving 8 and 24; with two
    // plain spaces the later one is used, giving 24 and 8. The masked text has nine characters,
    // line feed included, so 9 x 8 = 72 on one line.
    const Case cases[] = {
        {"line feed", u"ab\ncd", 0, 0, u"abcd", {16, 16}},
        {"carriage returns count nothing", u"ab\r\ncd\r", 0, 0, u"abcd", {16, 16}},
        {"wrap at the space, which is not drawn", u"aaa bbb", wrap, 48, u"aaabbb", {24, 24}},
        {"a long word breaks between characters", u"aaaaaaaa", wrap, 20, u"aaaaaaaa", {16, 16, 16, 16}},
        {"a glyph wider than the box keeps its line", u"ab", wrap, 4, u"ab", {8, 8}},
        // 24 + 3 x (2 + 1) + 2 x 1.
        {"ellipsis drops the rest", u"abcdefgh", ellipsis, 40, u"abc...", {35}},
        {"colour", u"{color:rgb(255,0,0)}A{color}B", 0, 0, u"AB", {16}, {0xFFFF0000u, kDefaultColour}},
        // 8 + (1 + 2) + (1 + 8) + 8: the point's bearing and trail.
        {"number with decimals", u"{number:0:2}", 0, 0, u"3.14", {28}},
        {"number without decimals", u"{number:0}", 0, 0, u"3", {8}},
        {"unknown keyword", u"{foo}x", 0, 0, u"{foo}x", {48}},
        {"index out of range", u"{string:5}", 0, 0, u"{string:5}", {80}},
        {"the third level is text", u"{string:0}", 0, 0, u"<>{string:0}", {96}},
        {"nbsp binds its neighbours", u"x a{nbsp}b", wrap, 32, u"xab", {8, 24}},
        {"a space does not", u"x a b", wrap, 32, u"xab", {24, 8}},
        {"password masks markup too", u"a{nbsp}\nb", mask, 0, u"*********", {72}},
    };
    for (const Case& c : cases) {
        eTextParams p = Params(c.text, c.flags, c.wrapWidth);
        p.numbers = &numbers;
        p.strings = &strings;
        const std::vector<Quad> quads = Draw(p);
        EXPECT_EQ(LineWidths(), c.lines) << c.name;
        EXPECT_EQ(Narrow(Shown(quads)), Narrow(c.shown)) << c.name;
        // Only cases that list colours are compared; the second bound keeps a short result from
        // being read past its end.
        for (size_t i = 0; i < c.colours.size() && i < quads.size(); ++i) {
            EXPECT_EQ(quads[i].colour, c.colours[i]) << c.name << " glyph " << i;
        }
        // Unknown keywords and bad indices are ordinary text here, so they must not reach the log
        // either.
        EXPECT_TRUE(log.empty()) << c.name;
    }
}

TEST_F(TextLayout, LinesRunDownFromTheTopOfTheBoxAndALineFeedKeepsTheNextBearing) {
    std::vector<eFontGlyph> glyphs = Glyphs();
    kit::SetGlyph(glyphs, u'c', 2, 8, 0);
    UseFont(glyphs);
    eTextParams p = Params(u"ab\ncd");
    // The line feed is index 2 and c index 3. The measure starts the second line at c and leaves
    // out its bearing, so the box is 16 wide. The draw starts that line at the line feed, so c is
    // no longer its first character and is placed at 2, with d at 2 + 8 = 10.
    Measure(p);
    EXPECT_EQ(p.boxSize.x, 16.0f);
    EXPECT_EQ(p.boxSize.y, 32.0f);
    EXPECT_EQ(layout->lineStart, 3) << "the measured line starts after the line feed";
    const std::vector<Quad> quads = Draw(p);
    EXPECT_EQ(layout->lineStart, 2) << "the drawn line starts at the line feed";
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].left, 0.0f);
    EXPECT_EQ(quads[0].bottom, 16.0f);
    EXPECT_EQ(quads[0].top, 32.0f);
    EXPECT_EQ(quads[1].left, 8.0f);
    EXPECT_EQ(quads[2].left, 2.0f) << "c keeps its bearing after the line feed";
    EXPECT_EQ(quads[2].bottom, 0.0f);
    EXPECT_EQ(quads[3].left, 10.0f);
}

// With markup, bearings and trails the drawn glyphs end exactly where the
// measured lines do, and each line starts at the box's left edge.
TEST_F(TextLayout, DrawnGlyphsFollowTheMeasuredLinesAndBreaks) {
    std::vector<eFontGlyph> glyphs = Glyphs();
    for (char16_t code : {u'a', u'e', u'o', u'1'}) kit::SetGlyph(glyphs, code, 1, 8, 2);
    for (eFontGlyph& g : glyphs) g.cellWidth = g.advance;  // a quad ends where the pen goes
    UseFont(glyphs);
    cArray<float> numbers;
    // The values come out as 12.5 and 0.001. Both contain the point and the digit 1, whose
    // bearings and trails differ from those of the other digits, so inserted numbers are part of
    // the width check.
    ASSERT_TRUE(numbers.Resize(2, 12.5f));
    numbers[1] = 0.001f;
    const char16_t* text =
        u"Some words {color:rgb(10,20,30)}of a longer text{color} with {number:0:1} and {number:1:3} in it, "
        u"a{nbsp}pair and more words to fill the lines of a box";
    eTextParams p = Params(text, eTextParams::kWrap, 120.0f);
    p.numbers = &numbers;
    const std::vector<Quad> quads = Draw(p);
    ASSERT_GE(layout->lineCount, 5);
    // The order runs from the highest bottom edge down, so the rows come in line order and can be
    // walked beside layout->lines.
    std::map<float, std::pair<float, float>, std::greater<float>> rows;  // bottom: leftmost, rightmost
    for (const Quad& q : quads) {
        // An existing row is left as it is by try_emplace, so the min and max below do the
        // widening.
        auto [at, fresh] = rows.try_emplace(q.bottom, q.left, q.right);
        at->second.first = std::min(at->second.first, q.left);
        at->second.second = std::max(at->second.second, q.right);
    }
    ASSERT_EQ(int32_t(rows.size()), layout->lineCount);
    int32_t line = 0;
    // Starts at the top of the box and takes off one line height per row, so a gap or overlap
    // between lines would show. Exact comparison works because the positions are sums of small
    // whole numbers.
    float bottom = p.boxSize.y;
    for (const auto& [y, extent] : rows) {
        bottom -= layout->lines[line].y;
        EXPECT_EQ(y, bottom) << "line " << line;
        EXPECT_EQ(extent.first, 0.0f) << "line " << line;
        EXPECT_EQ(extent.second, layout->lines[line].x) << "line " << line;
        EXPECT_LE(extent.second, 120.0f) << "line " << line;
        ++line;
    }
}

TEST_F(TextLayout, LinesAreAlignedAndTheBoxAnchoredInItsRectangle) {
    struct Case {
        uint32_t anchor;
        float firstLeft, secondLeft, top;
    };
    // Lines of 32 and 16 in a box of 32 x 32, in (10, 20, 100, 50).
    const Case cases[] = {{1, 10, 10, 70}, {2, 44, 52, 70}, {6, 78, 94, 61}, {9, 78, 94, 52}, {12, 10, 10, 52}};
    for (const Case& c : cases) {
        eTextParams p = Params(u"abcd\nef");
        p.anchor = c.anchor;
        p.rect = {10.0f, 20.0f, 100.0f, 50.0f};
        const std::vector<Quad> quads = Draw(p);
        ASSERT_EQ(quads.size(), 6u);
        EXPECT_EQ(quads[0].left, c.firstLeft) << c.anchor;
        EXPECT_EQ(quads[0].top, c.top) << c.anchor;
        EXPECT_EQ(quads[4].left, c.secondLeft) << c.anchor;
        EXPECT_EQ(quads[4].top, c.top - 16.0f) << c.anchor;
    }
}

TEST_F(TextLayout, TheDropShadowDrawsTheSameBatchesFirstAndGrowsTheBox) {
    eTextParams p = Params(u"ab", eTextParams::kShadow);
    p.scale = {2.0f, 3.0f};
    p.shadowOffset = 2.0f;
    p.shadowColour = 0xFF000001u;
    p.alpha = 0.5f;
    Measure(p);
    // The shadow's offset is scaled like the text: 32 + 4 = 36 wide, and 48 + 6 = 54 high below.
    EXPECT_EQ(p.boxSize.x, 16.0f * 2.0f + 2.0f * 2.0f);
    EXPECT_EQ(p.boxSize.y, 16.0f * 3.0f + 3.0f * 2.0f);

    // Two glyphs need 2 x 4 = 8 vertices, and the shadow uses the same ones: a single reservation,
    // but two draw calls.
    const uint32_t before = GetDynamicVertexBuffer().nextVertex;
    const size_t drawn = videokit::Recording()->Lines("DrawIndexedPrimitive").size();
    layout->Draw(&camera, &Font(), &p);
    EXPECT_EQ(GetDynamicVertexBuffer().nextVertex, before + 8) << "reserved once";
    EXPECT_EQ(videokit::Recording()->Lines("DrawIndexedPrimitive").size(), drawn + 2);
    const std::vector<kit::SpriteDrawRecorder::DrawCall>& draws = font->materials[0]->draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].colour, 0xFF000001u);
    // The text's own draw gets white because glyph colours are held in the vertices; alpha is
    // passed separately as opacity.
    EXPECT_EQ(draws[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(draws[1].opacity, 0.5f);
    // Scaled by (2, 1, 3), the shadow moved first by (2, 0, -2) in layout units.
    EXPECT_EQ(draws[1].world.m[0][0], 2.0f);
    EXPECT_EQ(draws[1].world.m[2][2], 3.0f);
    EXPECT_EQ(draws[1].world.m[3][0], 0.0f);
    // Row 3 holds the translation: the offset of 2 becomes 2 x 2 = 4 in x and -2 x 3 = -6 in z.
    EXPECT_EQ(draws[0].world.m[3][0], 4.0f);
    EXPECT_EQ(draws[0].world.m[3][2], -6.0f);
}

TEST_F(TextLayout, TheLineLimitEndsTheMeasureAndNothingAfterItIsDrawn) {
    std::u16string lines;
    // One glyph per line, so lines and glyphs stop together at 128 of the 200, and the measured
    // page count has to agree with the quads drawn.
    for (int i = 0; i < 200; ++i) lines += u"a\n";
    eTextParams p = Params(lines.c_str());
    std::vector<Quad> quads = Draw(p);
    EXPECT_EQ(layout->lineCount, eTextLayout::kMaxLines);
    EXPECT_EQ(p.pageGlyphCounts[0], 128);
    EXPECT_EQ(quads.size(), 128u);

    // Wrapped lines stop at the same limit, long before the breaks could run out.
    std::u16string words;
    // At a width of 8 a single a fills the line, so wrapping gives one word per line and as many
    // breaks as lines.
    for (int i = 0; i < 300; ++i) words += u"a ";
    eTextParams wrapped = Params(words.c_str(), eTextParams::kWrap, 8.0f);
    quads = Draw(wrapped);
    EXPECT_EQ(layout->lineCount, eTextLayout::kMaxLines);
    EXPECT_EQ(layout->breakCount, eTextLayout::kMaxLines);
    EXPECT_EQ(quads.size(), 128u);
}

TEST_F(TextLayout, InlineSpritesTakeTheirRoomAndPastTheLimitOnlyAdvance) {
    kit::SpriteFixture icon;
    // The line becomes 8 + 10 + 8 = 26 wide and 20 high. Glyphs 16 high are raised by (20 - 16) /
    // 2 = 2, and b starts after the sprite at 8 + 10 = 18.
    icon.sprite->size = {10.0f, 20.0f};
    cArray<cObjectHandle> sprites;
    ASSERT_TRUE(sprites.Resize(1, icon.sprite->GetHandle()));
    std::u16string text = u"a{sprite:0}b";
    eTextParams p = Params(text.c_str());
    p.sprites = &sprites;
    std::vector<Quad> quads = Draw(p);
    EXPECT_EQ(LineWidths(), std::vector<float>{26.0f});
    EXPECT_EQ(layout->lines[0].y, 20.0f) << "the sprite makes the line taller";
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].left, 18.0f);
    EXPECT_EQ(quads[0].bottom, 2.0f) << "glyphs are raised to the middle of a taller line";
    ASSERT_EQ(layout->inlineSpriteCount, 1);
    ASSERT_EQ(icon.material->draws.size(), 1u);
    // The sprite's quad: left at x = 8, centred on the line.
    const uint32_t spriteFirst = GetDynamicVertexBuffer().nextVertex - 4;
    const std::vector<kit::DynamicVertex> v = kit::ReadDynamicVertices(spriteFirst, 4);
    EXPECT_EQ(v[0].x, 8.0f);
    EXPECT_EQ(v[0].z, 0.0f);
    EXPECT_EQ(v[3].x, 18.0f);
    EXPECT_EQ(v[3].z, 20.0f);

    text.clear();
    // Two more than the limit of 128. Those two are not drawn but still move the pen, so x lands
    // at 130 x 10 = 1300.
    for (int i = 0; i < 130; ++i) text += u"{sprite:0}";
    text += u"x";
    p = Params(text.c_str());
    p.sprites = &sprites;
    // The recorder adds up draws; with the one from the first half kept, the count below would be
    // 129.
    icon.material->draws.clear();
    quads = Draw(p);
    EXPECT_EQ(layout->inlineSpriteCount, eTextLayout::kMaxInlineSprites);
    EXPECT_EQ(icon.material->draws.size(), 128u);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].left, 1300.0f) << "all 130 advance";
}

TEST_F(TextLayout, TheCaretIsDrawnAtItsIndexAndAfterTheLastCharacter) {
    kit::SpriteFixture caret;
    caret.sprite->size = {2.0f, 16.0f};
    struct Case {
        const char16_t* text;
        int32_t index;
        float left;  // of the caret's quad
    };
    // Index 1 is the gap before b at 8, and index 3 the end of abc at 3 x 8 = 24. Null and empty
    // text still show a caret at 0, while 7 lies past the end and shows none.
    const Case cases[] = {{u"abc", 1, 8.0f}, {u"abc", 3, 24.0f}, {nullptr, 0, 0.0f}, {u"", 0, 0.0f}, {u"abc", 7, 0.0f}};
    for (const Case& c : cases) {
        eTextParams p = Params(c.text);
        p.caretIndex = c.index;
        p.caretSprite = caret.sprite->GetHandle();
        caret.material->draws.clear();
        const uint32_t before = GetDynamicVertexBuffer().nextVertex;
        const std::vector<Quad> quads = Draw(p);
        // No caret was written for this index, so the last four vertices belong to a glyph and the
        // position checks below do not apply.
        if (c.index == 7) {
            EXPECT_TRUE(caret.material->draws.empty()) << "past the text";
            continue;
        }
        ASSERT_EQ(caret.material->draws.size(), 1u) << c.index;
        const std::vector<kit::DynamicVertex> v = kit::ReadDynamicVertices(GetDynamicVertexBuffer().nextVertex - 4, 4);
        EXPECT_EQ(v[0].x, c.left) << c.index;
        EXPECT_GT(GetDynamicVertexBuffer().nextVertex, before);
        if (c.text != nullptr && c.text[0] != 0) EXPECT_EQ(quads.size(), 3u) << "the caret takes no room";
    }
}

TEST_F(TextLayout, UnusableMarkupIsTextAndWhatDoesNotResolveInsertsNothing) {
    kit::SpriteFixture icon;
    cArray<cObjectHandle> sprites;
    ASSERT_TRUE(sprites.Resize(1, icon.sprite->GetHandle()));
    cArray<const char16_t*> strings;
    ASSERT_TRUE(strings.Resize(1));  // a null entry
    struct Case {
        const char16_t* text;
        bool arrays;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"{number:0}", false, u"{number:0}"},
        {u"{string:0}", false, u"{string:0}"},
        {u"{sprite:0}", false, u"{sprite:0}"},
        {u"a{string:0}b", true, u"ab"},
        {u"a{sprite:0}b", true, u"ab"},
    };
    // Done after the handle was stored, so index 0 is in range but its handle no longer resolves.
    // Such an entry inserts nothing, whereas a missing array leaves the markup standing as text.
    icon.sprite->UnregisterHandle();  // stale
    for (const Case& c : cases) {
        eTextParams p = Params(c.text);
        if (c.arrays) {
            p.sprites = &sprites;
            p.strings = &strings;
        }
        const std::vector<Quad> quads = Draw(p);
        EXPECT_EQ(Narrow(Shown(quads)), Narrow(c.shown));
        if (c.arrays) EXPECT_EQ(LineWidths(), std::vector<float>{16.0f}) << Narrow(c.shown) << ": no room taken";
    }
    EXPECT_TRUE(icon.material->draws.empty());
}

// Fault: a glyph's page was counted into the four page counts unchecked, so
// pages 4 to 255 wrote past them.
TEST_F(TextLayout, GlyphsOnPagesThatAreNotDrawnCountAndDrawNothing) {
    std::vector<eFontGlyph> glyphs = Glyphs();
    // Page 7 lies beyond the four page counts; page 1 below has a count but no page in this font.
    // Both glyphs are 8 wide, so b lands at 2 x 8 = 16 and c at 4 x 8 = 32.
    kit::SetGlyph(glyphs, u'X', 0, 8, 0, 7);
    kit::SetGlyph(glyphs, u'Y', 0, 8, 0, 1);  // the font has one page
    UseFont(glyphs);
    eTextParams p = Params(u"aXbYc");
    const std::vector<Quad> quads = Draw(p);
    EXPECT_EQ(p.pageGlyphCounts[0], 3);
    EXPECT_EQ(p.pageGlyphCounts[1], 0);
    EXPECT_EQ(p.pageGlyphCounts[2] + p.pageGlyphCounts[3], 0);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(quads[1].left, 16.0f) << "they still advance";
    EXPECT_EQ(quads[2].left, 32.0f);
}

// Fault: each page's batch was reserved on its own and stayed locked, so a
// later page's reservation could restart the buffer under an earlier page.
TEST_F(TextLayout, AllPagesComeFromOneReservationEvenAtTheEndOfTheBuffer) {
    std::vector<eFontGlyph> glyphs = Glyphs();
    for (char16_t code : {u'w', u'x', u'y', u'z'}) kit::SetGlyph(glyphs, code, 0, 8, 0, 1);
    UseFont(glyphs, 2);
    // Two quads on page 0 would still fit before the end, page 1's four would not.
    eTextParams p = Params(u"axbyzw");
    Measure(p);
    eDynamicVertexBuffer& buffer = GetDynamicVertexBuffer();
    // Leaves ten vertices: page 0 needs 2 x 4 = 8, but with page 1's 4 x 4 = 16 the total is 24.
    // The whole reservation therefore restarts at 0, with page 0 at base vertex 0 and page 1 at 8,
    // and nextVertex ends at 24.
    buffer.nextVertex = buffer.capacity - 10;
    const size_t from = videokit::Recording()->Lines().size();
    layout->Draw(&camera, &Font(), &p);
    std::vector<std::string> lines = videokit::LinesFrom(from);
    // Keeps only the draw calls: rfind with position 0 matches at the start of a line and nowhere
    // else.
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("DrawIndexedPrimitive(", 0) != 0; }),
                lines.end());
    ASSERT_EQ(lines.size(), 2u);
    // After the primitive type comes the base vertex. A glyph is two triangles, so 8 vertices make
    // 4 primitives and 16 make 8.
    EXPECT_EQ(lines[0].rfind("DrawIndexedPrimitive(4, 0, 0, 8, 0, 4)", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("DrawIndexedPrimitive(4, 8, 0, 16, 0, 8)", 0), 0u) << lines[1];
    EXPECT_EQ(buffer.nextVertex, 24u);
    const std::vector<kit::DynamicVertex> v = kit::ReadDynamicVertices(0, 24);
    const char16_t order[] = {u'a', u'b', u'x', u'y', u'z', u'w'};
    // Vertices are grouped by page, not by place in the text: a and b first, then x, y, z and w in
    // the order they occur.
    for (int q = 0; q < 6; ++q) {
        EXPECT_EQ(CodeAt(q < 2 ? 0 : 1, v[size_t(q) * 4].u), order[q]) << q;
    }

    // More glyphs than the buffer holds: none at all, and one line.
    const std::u16string many(16385, u'a');
    // 16385 glyphs need 65540 vertices. The text is refused as a whole, not cut to what fits, and
    // measure and draw together log a single line.
    p = Params(many.c_str());
    font->materials[0]->draws.clear();
    EXPECT_TRUE(Draw(p).empty());
    EXPECT_TRUE(font->materials[0]->draws.empty());
    EXPECT_EQ(log.size(), 1u);
}

}  // namespace
