#pragma once
// Bitmap fonts: glyph cells on up to four texture pages, each page drawn by a
// sprite material whose first texture holds the cells, and the pen movement
// around each glyph. Measures are in texels of the pages. Glyphs are sorted
// by code; the text layout finds them by binary search.
#include "cCore/cArray.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cVector3.h"

#include <cstdint>

struct eFontGlyph {
    static constexpr uint16_t kCellMask = 0x0FFF;  // the stored bits of cell x and y
    uint16_t code = 0;                             // UTF-16 unit
    uint16_t cellX = 0;                            // left edge of the cell on its page
    uint16_t cellY = 0;                            // top edge
    uint8_t cellWidth = 0, cellHeight = 0;         // of the cell and of the quad
    int8_t yOffset = 0;                            // added to the quad's vertical position
    int8_t bearing = 0;                            // added before the glyph unless it starts a line
    uint8_t advance = 0;                           // pen movement after the glyph
    int8_t trail = 0;                              // added before the next glyph unless it starts a line
    uint8_t page = 0;                              // texture page
};
static_assert(sizeof(eFontGlyph) == 14);

// Stored as 13 bytes: code, the low 12 bits of cell x and of cell y, then the
// seven bytes. Reading replaces only those low bits of cell x and cell y.
template <>
struct cArrayElement<eFontGlyph> {
    static constexpr uint32_t kLeastStoredBytes = 13;
    static bool ReadElements(cChunkReader& reader, int32_t count, eFontGlyph* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const eFontGlyph* first);
};

class eFont final : public cObject {
public:
    static constexpr uint32_t kVersion = 8;
    static constexpr uint32_t kOldestVersion = 5;  // 5 to 7: one material, no glyphs
    static constexpr int32_t kLayoutPages = 4;     // the pages text is drawn from

    uint32_t reservedWord = 0;           // stored and copied only
    cArray<cObjectHandle> pages;         // a sprite material per page, in page order
    float scale = 1.0f;                  // interface units per texel
    float size = 16.0f;                  // stored and copied only
    float lineHeight = 16.0f;            // in texels
    float baselineOffset = 0.0f;         // added to every glyph quad's vertical position
    cArray<eFontGlyph> glyphs;           // ascending codes
    cArray<cVector2> inversePageSizes;   // per page 1 / width, 1 / height; built by Initialise, never stored

    explicit eFont(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(eFont);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 5 to 8, then Initialise. An unknown version leaves the font
    // as it was; a damaged chunk leaves it without pages and glyphs.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // The inverse page sizes; a page without a texture gives (0, 0).
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The glyph of code, or null. An unsorted array gives wrong answers,
    // never a read outside it.
    const eFontGlyph* FindGlyph(uint16_t code) const;
};

class eFontGroup final : public cGroupOf<eFont> {
public:
    explicit eFontGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eFontGroup);
};
