/*
 * Checks how a font reads and writes its chunk, finds glyphs, inverts its page sizes, copies
 * itself and visits its references. Chunks are built byte by byte, passed to Read through a memory
 * stream, and the resulting fields or bytes are compared. Pages are handles to materials, so a
 * material has to be registered, by the factory or by hand, before a font can resolve it. The
 * fixture gathers the geometry log lines that the test of bad chunks counts.
 */
#include "engine/geometry/eFont.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitSprites.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The measures every test font chunk carries after its pages.
kit::Bytes& Measures(kit::Bytes& bytes) {
    // In order: scale, size, line height, reserved word, baseline offset. The returned reference
    // lets a caller chain a glyph count behind them or close the chunk at once.
    return bytes.F32(2.0f).F32(12.0f).F32(20.0f).U32(7).F32(-1.0f);
}

class Font : public testing::Test {
protected:
    void SetUp() override {
        eFont::GetStaticType();
        // The sink captures the fixture itself, so it must not outlive the test; TearDown replaces
        // it with an empty function.
        SetGeometryLogSink([this](const std::string& line) { log.push_back(line); });
    }
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> log;
};

// In these versions the material reference follows the object part with no page count before it,
// and the chunk ends after the measures with no glyph count.
TEST_F(Font, OlderVersionsHoldOneMaterialAsPageZeroAndNoGlyphs) {
    kit::MaterialFactory factory;
    const auto texture = kit::MakeTexture(256, 128);
    const kit::SpriteDrawRecorder* material = factory.AddMaterial(texture.get());
    for (uint32_t version : {5u, 6u, 7u}) {
        kit::Bytes bytes;
        kit::ObjectPart(bytes.Open(version), "small");
        kit::AppendReference(bytes, *material);
        Measures(bytes).Close();
        eFont font;
        ASSERT_TRUE(font.glyphs.Resize(1));  // what it had goes
        cMemoryStream in(bytes.Get());
        ASSERT_TRUE(font.Read(in, factory.Pool())) << version;
        // The whole chunk must be consumed; reading a count these versions lack would leave the
        // position wrong.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        ASSERT_EQ(font.pages.GetCount(), 1) << version;
        EXPECT_EQ(font.pages[0].Get(), material);
        EXPECT_EQ(font.glyphs.GetCount(), 0);
        EXPECT_EQ(font.scale, 2.0f);
        EXPECT_EQ(font.size, 12.0f);
        EXPECT_EQ(font.lineHeight, 20.0f);
        EXPECT_EQ(font.reservedWord, 7u);
        EXPECT_EQ(font.baselineOffset, -1.0f);
        // Read ends in Initialise: a 256 x 128 page.
        ASSERT_EQ(font.inversePageSizes.GetCount(), 1);
        // 1 / 256 and 1 / 128 are exact in binary, so plain equality holds.
        EXPECT_EQ(font.inversePageSizes[0].x, 0.00390625f);
        EXPECT_EQ(font.inversePageSizes[0].y, 0.0078125f);
    }
}

TEST_F(Font, Version8StoresThirteenByteGlyphsWithTwelveBitCells) {
    kit::MaterialFactory factory;
    const kit::SpriteDrawRecorder* first = factory.AddMaterial(nullptr);
    const kit::SpriteDrawRecorder* second = factory.AddMaterial(nullptr);
    eFont font;
    font.SetName("big");
    ASSERT_TRUE(font.pages.Resize(2));
    font.pages[0] = first->GetHandle();
    font.pages[1] = second->GetHandle();
    font.scale = 2.0f, font.size = 12.0f, font.lineHeight = 20.0f, font.reservedWord = 7, font.baselineOffset = -1.0f;
    eFontGlyph g;
    g.code = u'A';
    // 0x1234 keeps its low twelve bits, 0x234, which is the 564 expected in the stored bytes.
    g.cellX = 4660;  // 0x1234: bits 12-15 are not stored
    g.cellY = 0xF00A;
    g.cellWidth = 8, g.cellHeight = 9, g.yOffset = -2, g.bearing = -1, g.advance = 10, g.trail = 3, g.page = 1;
    ASSERT_TRUE(font.glyphs.Resize(1, g));
    cMemoryStream out;
    font.Write(out);
    kit::Bytes expected;
    kit::ObjectPart(expected.Open(8), "big").U32(2);
    kit::AppendReference(expected, *first);
    kit::AppendReference(expected, *second);
    // One glyph takes 13 bytes: three 16-bit words for the code and the cells, then seven single
    // bytes for width, height, y offset (FE is -2), bearing (FF is -1), advance, trail and page.
    Measures(expected).U32(1).U16(u'A').U16(564).U16(0x00A).Hex("08 09 FE FF 0A 03 01").Close();
    EXPECT_TRUE(kit::SameBytes(expected.Get(), out.Bytes()));

    // Reading replaces only the low twelve bits of the cells.
    // Page references resolve in the pool that holds the page array.
    eFontGlyph kept;
    kept.cellX = 0xF000;
    const std::unique_ptr<eFont> made(static_cast<eFont*>(CreateInPool<eFont>(factory.Pool(), nullptr)));
    eFont& into = *made;
    // The array already has one element, so the glyph is read into it and its upper cell bits can
    // show through.
    ASSERT_TRUE(into.glyphs.Resize(1, kept));
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(into.Read(in, factory.Pool()));
    ASSERT_EQ(into.pages.GetCount(), 2);
    EXPECT_EQ(into.pages[1].Get(), second);
    ASSERT_EQ(into.glyphs.GetCount(), 1);
    const eFontGlyph& read = into.glyphs[0];
    // The kept 0xF000 joined with the stored 0x234 gives 0xF234. In cellY no upper bits were set
    // beforehand, so just 0x00A comes back.
    EXPECT_EQ(read.cellX, 0xF000 | 564);
    EXPECT_EQ(read.cellY, 0x00A);
    EXPECT_EQ(read.code, u'A');
    EXPECT_EQ(read.yOffset, -2);
    EXPECT_EQ(read.bearing, -1);
    EXPECT_EQ(read.advance, 10);
    EXPECT_EQ(read.trail, 3);
    EXPECT_EQ(read.page, 1);
    ASSERT_EQ(into.inversePageSizes.GetCount(), 2);
    EXPECT_EQ(into.inversePageSizes[0].x, 0.0f) << "a page without texture";
}

TEST_F(Font, BadChunksFailAndNeverAllocateWhatTheBytesCannotHold) {
    kit::Bytes tooManyGlyphs;
    // The count asks for over 268 million glyphs while 13 bytes, enough for one, follow it.
    Measures(kit::ObjectPart(tooManyGlyphs.Open(8), "big").U32(0)).U32(0x0FFFFFFF).Zeros(13).Close();
    kit::Bytes tooManyPages;
    // Here the page count is at fault: 0x01000000 references with eight bytes behind them.
    kit::ObjectPart(tooManyPages.Open(8), "big").U32(0x01000000).Zeros(8).Close();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // A version outside the range is refused before the font is touched. A bad count is found
        // after the old contents are dropped, so that font ends up empty.
        bool keepsWhatItHad;
    };
    const Case cases[] = {
        {"version 4", kit::ObjectPart(kit::Bytes().Open(4), "x").Close().Get(), true},
        {"version 9", kit::ObjectPart(kit::Bytes().Open(9), "x").Close().Get(), true},
        {"glyph count past the bytes", tooManyGlyphs.Get(), false},
        {"page count past the bytes", tooManyPages.Get(), false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since exactly one line is expected per failure.
        log.clear();
        const auto texture = kit::MakeTexture(16, 16);
        kit::SpriteDrawRecorder material;
        material.textures[0] = texture->GetHandle();
        ASSERT_TRUE(material.RegisterHandle());
        eFont font;
        ASSERT_TRUE(font.pages.Resize(1, material.GetHandle()));
        ASSERT_TRUE(font.glyphs.Resize(3));
        // Fills the inverse page sizes, so the checks below can tell whether Read kept or dropped
        // them.
        font.Initialise(nullptr, 0);
        cMemoryStream in(c.bytes);
        EXPECT_FALSE(font.Read(in, nullptr)) << c.name;
        EXPECT_EQ(log.size(), 1u) << c.name;
        if (c.keepsWhatItHad) {
            // A refused version still leaves the stream at the end of the chunk.
            EXPECT_EQ(in.GetPosition(), in.GetSize()) << c.name;
            EXPECT_EQ(font.pages.GetCount(), 1) << c.name;
            EXPECT_EQ(font.glyphs.GetCount(), 3) << c.name;
            EXPECT_EQ(font.inversePageSizes.GetCount(), 1) << c.name;
        } else {
            EXPECT_EQ(font.pages.GetCount(), 0) << c.name;
            EXPECT_EQ(font.glyphs.GetCount(), 0) << c.name;
            EXPECT_EQ(font.inversePageSizes.GetCount(), 0) << c.name;
        }
    }
}

TEST_F(Font, FindGlyphSearchesTheCodesAndStaysInsideAnUnsortedArray) {
    eFont font;
    EXPECT_EQ(font.FindGlyph(u'a'), nullptr) << "no glyphs";
    const uint16_t sorted[] = {10, 20, 30, 40, 50};
    ASSERT_TRUE(font.glyphs.Resize(5));
    for (int32_t i = 0; i < 5; ++i) font.glyphs[i].code = sorted[i];
    EXPECT_EQ(font.FindGlyph(10), &font.glyphs[0]);
    EXPECT_EQ(font.FindGlyph(50), &font.glyphs[4]);
    EXPECT_EQ(font.FindGlyph(30), &font.glyphs[2]);
    // Covers codes below the first, in the gaps and above the last.
    for (uint16_t missing : {0, 5, 25, 45, 60, 0xFFFF}) EXPECT_EQ(font.FindGlyph(missing), nullptr) << missing;

    const uint16_t unsorted[] = {50, 10, 40, 20, 30};
    for (int32_t i = 0; i < 5; ++i) font.glyphs[i].code = unsorted[i];
    for (uint32_t code = 0; code <= 60; ++code) {
        const eFontGlyph* g = font.FindGlyph(uint16_t(code));
        // In an unsorted array the search may miss a code that is present, so null is accepted; a
        // hit must lie inside the array and carry the code asked for.
        if (g == nullptr) continue;
        EXPECT_GE(g, &font.glyphs[0]);
        EXPECT_LE(g, &font.glyphs[4]);
        EXPECT_EQ(g->code, code);
    }
}

TEST_F(Font, InitialiseInvertsThePageTextureSizes) {
    const auto wide = kit::MakeTexture(256, 128);
    // A width of zero has no inverse. Both parts are then expected to be 0, even though the height
    // of 64 could be inverted.
    const auto empty = kit::MakeTexture(0, 64);
    kit::SpriteDrawRecorder withTexture, withoutTexture, withEmptyTexture;
    withTexture.textures[0] = wide->GetHandle();
    withEmptyTexture.textures[0] = empty->GetHandle();
    for (kit::SpriteDrawRecorder* m : {&withTexture, &withoutTexture, &withEmptyTexture}) ASSERT_TRUE(m->RegisterHandle());
    kit::StandaloneObject stale;
    ASSERT_TRUE(stale.RegisterHandle());
    // Taken while the object is registered, so after the unregistering it is a handle that was
    // once valid but no longer resolves.
    const cObjectHandle staleHandle = stale.GetHandle();
    stale.UnregisterHandle();

    eFont font;
    ASSERT_TRUE(font.pages.Resize(4));
    font.pages[0] = withTexture.GetHandle();
    font.pages[1] = withoutTexture.GetHandle();
    font.pages[2] = withEmptyTexture.GetHandle();
    font.pages[3] = staleHandle;
    font.Initialise(nullptr, 0);
    ASSERT_EQ(font.inversePageSizes.GetCount(), 4);
    EXPECT_EQ(font.inversePageSizes[0].x, 0.00390625f);
    EXPECT_EQ(font.inversePageSizes[0].y, 0.0078125f);
    for (int32_t i = 1; i < 4; ++i) {
        EXPECT_EQ(font.inversePageSizes[i].x, 0.0f) << i;
        EXPECT_EQ(font.inversePageSizes[i].y, 0.0f) << i;
    }
    // Again with the pages swapped: every entry is rebuilt.
    std::swap(font.pages[0], font.pages[1]);
    // Entry 0 must fall back to 0 and entry 1 become 1 / 256; values left from the first call
    // would fail both checks.
    font.Initialise(nullptr, 0);
    EXPECT_EQ(font.inversePageSizes[0].x, 0.0f);
    EXPECT_EQ(font.inversePageSizes[1].x, 0.00390625f);
}

TEST_F(Font, CopiesEveryFieldFromAFontOnlyAndVisitsItsPages) {
    // Three glyphs, a to c, on two pages of 64 x 32 with a line height of 18.
    kit::TestFont source(kit::MonospaceGlyphs(u'a', u'c', 8, 8, 16), 2, 64, 32, 18.0f);
    source.font->reservedWord = 3;
    source.font->scale = 1.5f;
    source.font->size = 11.0f;
    source.font->baselineOffset = 2.0f;
    eFont copy;
    copy.CopyFrom(source.font.get());
    EXPECT_EQ(copy.reservedWord, 3u);
    EXPECT_EQ(copy.scale, 1.5f);
    EXPECT_EQ(copy.size, 11.0f);
    EXPECT_EQ(copy.lineHeight, 18.0f);
    EXPECT_EQ(copy.baselineOffset, 2.0f);
    ASSERT_EQ(copy.pages.GetCount(), 2);
    // The handles are equal, so the copy shares the source's materials instead of duplicating
    // them.
    EXPECT_EQ(copy.pages[1], source.font->pages[1]);
    ASSERT_EQ(copy.glyphs.GetCount(), 3);
    EXPECT_EQ(copy.glyphs[2].code, u'c');
    ASSERT_EQ(copy.inversePageSizes.GetCount(), 2);
    EXPECT_EQ(copy.inversePageSizes[1].x, 1.0f / 64.0f);
    kit::StandaloneObject other;
    // The source is not a font, so the call must leave the earlier copy as it was.
    copy.CopyFrom(&other);
    EXPECT_EQ(copy.glyphs.GetCount(), 3) << "another kind copies nothing";

    std::vector<cBase*> reached;
    for (auto& material : source.materials) material->flags |= 0x0800;  // marked: handed to the callback
    copy.VisitReferences(0x0800, nullptr,
                         [](cBase*, cBase* object, void* context) {
                             // The callback captures nothing; the list reaches it through the
                             // context pointer.
                             static_cast<std::vector<cBase*>*>(context)->push_back(object);
                         },
                         &reached, nullptr);
    ASSERT_EQ(reached.size(), 3u);  // the font, then its two pages
    EXPECT_EQ(reached[1], source.materials[0].get());
    EXPECT_EQ(reached[2], source.materials[1].get());
    EXPECT_EQ(eFontGroup().GetElementType(), eFont::GetStaticType());
}

}  // namespace
