/*
 * Stores, loads and copies bitmap fonts and looks up their glyphs by character code. Read fills
 * the pages, measures and glyphs from a chunk, then calls Initialise, which derives
 * inversePageSizes from the page materials; Write leaves that derived array out. Because
 * inversePageSizes is indexed like pages, code that changes pages has to run Initialise again.
 * FindGlyph relies on the glyphs already being in ascending code order, since nothing here sorts
 * them.
 */
#include "engine/geometry/eFont.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eSprite.h"

BRZ_IMPLEMENT_CLASS(eFont, cObject, TypeId::eFont);
BRZ_IMPLEMENT_CLASS(eFontGroup, cGroup, TypeId::eFontGroup);

bool cArrayElement<eFontGlyph>::ReadElements(cChunkReader& reader, int32_t count, eFontGlyph* first) {
    // The four high bits, 0xF000, survive a read: a cellX of 0xA123 in memory that meets a stored
    // 0x0456 becomes 0xA456.
    constexpr uint16_t kKept = uint16_t(~eFontGlyph::kCellMask);
    for (int32_t i = 0; i < count; ++i) {
        eFontGlyph& g = first[i];
        g.code = reader.ReadUInt16();
        g.cellX = uint16_t((g.cellX & kKept) | (reader.ReadUInt16() & eFontGlyph::kCellMask));
        g.cellY = uint16_t((g.cellY & kKept) | (reader.ReadUInt16() & eFontGlyph::kCellMask));
        g.cellWidth = reader.ReadUInt8();
        g.cellHeight = reader.ReadUInt8();
        g.yOffset = reader.ReadInt8();
        g.bearing = reader.ReadInt8();
        g.advance = reader.ReadUInt8();
        g.trail = reader.ReadInt8();
        g.page = reader.ReadUInt8();
    }
    return reader.IsOk();
}

void cArrayElement<eFontGlyph>::WriteElements(cChunkWriter& writer, int32_t count, const eFontGlyph* first) {
    for (int32_t i = 0; i < count; ++i) {
        const eFontGlyph& g = first[i];
        writer.WriteUInt16(g.code);
        writer.WriteUInt16(g.cellX & eFontGlyph::kCellMask);
        writer.WriteUInt16(g.cellY & eFontGlyph::kCellMask);
        writer.WriteUInt8(g.cellWidth);
        writer.WriteUInt8(g.cellHeight);
        writer.WriteInt8(g.yOffset);
        writer.WriteInt8(g.bearing);
        writer.WriteUInt8(g.advance);
        writer.WriteInt8(g.trail);
        writer.WriteUInt8(g.page);
    }
}

void eFont::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    // Version 8 is written whatever version was read, so a font loaded from version 5 to 7 is
    // saved in the page array form.
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    pages.Write(chunk);
    chunk.WriteFloat(scale);
    chunk.WriteFloat(size);
    chunk.WriteFloat(lineHeight);
    chunk.WriteUInt32(reservedWord);
    chunk.WriteFloat(baselineOffset);
    glyphs.Write(chunk);
    chunk.End();
}

bool eFont::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eFont", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version < kOldestVersion || chunk.version > kVersion) {
        GeometryLog("eFont: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    bool ok = cObject::Read(stream, pool);
    if (ok && chunk.version == kVersion) {
        ok = pages.Read(chunk);
    } else if (ok) {
        // Versions 5 to 7 hold a single material handle where version 8 has the page array. It
        // becomes page 0, and the five values that follow are read the same way for both.
        cObjectHandle only;
        ok = only.Read(chunk, pool) && pages.Resize(1);
        if (ok) pages[0] = only;
    }
    if (ok) {
        scale = chunk.ReadFloat();
        size = chunk.ReadFloat();
        lineHeight = chunk.ReadFloat();
        reservedWord = chunk.ReadUInt32();
        baselineOffset = chunk.ReadFloat();
        if (chunk.version == kVersion) {
            ok = glyphs.Read(chunk);
        } else {
            glyphs.Clear();
        }
        ok = ok && chunk.IsOk();
    }
    if (!ok) {
        GeometryLog("eFont: pages or glyphs damaged");
        // The measures may already be overwritten here; the three arrays are emptied together so
        // that inversePageSizes does not outlast the pages it was built from.
        pages.Clear();
        glyphs.Clear();
        inversePageSizes.Clear();
        chunk.Skip();
        return false;
    }
    Initialise(pool, 0);
    return chunk.End();
}

void eFont::Initialise(cMemPool*, uint32_t) {
    const int32_t count = pages.GetCount();
    // A failed resize leaves the array empty, so an index valid for pages need not be valid here.
    if (!inversePageSizes.Resize(count)) {
        inversePageSizes.Clear();
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        float width = 0.0f, height = 0.0f;
        // A 256 by 128 texture gives (0.00390625, 0.0078125), the factors that turn texels into
        // texture coordinates.
        inversePageSizes[i] = GetMaterialTextureSize(pages[i], &width, &height) ? cVector2{1.0f / width, 1.0f / height}
                                                                                 : cVector2{0.0f, 0.0f};
    }
}

void eFont::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(pages.data, pages.GetCount(), mask, this, callback, context, context2);
}

void eFont::CopyFrom(const cBase* other) {
    const eFont* source = Cast(other);
    if (source == nullptr) return;
    cObject::CopyFrom(source);
    reservedWord = source->reservedWord;
    pages = source->pages;
    scale = source->scale;
    size = source->size;
    lineHeight = source->lineHeight;
    baselineOffset = source->baselineOffset;
    glyphs = source->glyphs;
    inversePageSizes = source->inversePageSizes;
}

const eFontGlyph* eFont::FindGlyph(uint16_t code) const {
    // An empty array starts with high at -1, so the loop is skipped and null comes back. For codes
    // 65, 66, 70 and a search for 70, middle is 1, then low becomes 2 and glyph 2 matches.
    int32_t low = 0, high = glyphs.GetCount() - 1;
    while (low <= high) {
        const int32_t middle = low + (high - low) / 2;
        const eFontGlyph& g = glyphs[middle];
        if (g.code == code) return &g;
        if (g.code > code) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}
