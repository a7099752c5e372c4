// The draw: the box anchored in its rectangle, the glyph quads emitted into
// the page batches carved from one reservation, then the batches drawn
// (twice with a shadow) and the inline sprites after them.
#include "engine/geometry/eTextLayout.h"

#include "engine/geometry/eFont.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/materials/eMaterial.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Places the measured text in its rectangle and draws it as textured quads, with sprites and the
// caret on top of the order. Draw first runs Measure, which supplies the lines, breaks and page
// counts; a measure request stops there with the box size. Otherwise ReservePages divides one
// vertex reservation among the pages, and the second walk reaches EmitChar, which follows the
// stored breaks through NextLine and writes quads through EmitGlyph. The buffer is unlocked before
// DrawPages submits anything. The box size is read from the parameters, so a measure with the same
// text and settings has to come before the draw.
bool IsBlankCode(char16_t code) {
    return code == u' ' || code == u'\t' || code == 0;
}

}  // namespace

// A font without pages returns before anything is written, so the parameters then keep their
// earlier box size and page counts.
void eTextLayout::Draw(eCamera* drawCamera, const eFont* drawFont, eTextParams* drawParams) {
    if (drawFont == nullptr || drawParams == nullptr || drawFont->pages.GetCount() == 0) return;
    camera = drawCamera;
    const uint32_t anchor = drawParams->anchor;
    centreLine = anchor == 2 || anchor == 5 || anchor == 8;
    rightAlignLine = anchor == 3 || anchor == 6 || anchor == 9;
    Measure(drawFont, drawParams);
    const eTextParams& p = *params;
    const bool shadow = (p.flags & eTextParams::kShadow) != 0;

    if ((p.flags & eTextParams::kMeasure) != 0) {
        cVector2 box{0.0f, 0.0f};
        for (int32_t i = 0; i < lineCount; ++i) {
            box.x = std::max(box.x, lines[i].x * p.scale.x);
            // Each line counts for at least the font's line height, so an empty line still adds to
            // the box: height 16 at scale 2 adds 32 interface units.
            box.y += std::max(lines[i].y * p.scale.y, p.scale.y * font->lineHeight);
        }
        if (shadow) {
            box.x += p.scale.x * p.shadowOffset;
            box.y += p.scale.y * p.shadowOffset;
        }
        params->boxSize = box;
        return;
    }

    // The stored box is in interface units, while the rest of the draw works in layout units.
    boxSize = {p.boxSize.x * inverseScale.x, p.boxSize.y * inverseScale.y};
    if (!wrapEnabled && !ellipsisEnabled && lineCount <= 1) {
        // A single line fills the measured box.
        lineCount = 1;
        lines[0] = boxSize;
    } else if (shadow) {
        // The shadow is moved in layout units, so each line grows by its offset.
        for (int32_t i = 0; i < lineCount; ++i) lines[i].x += p.shadowOffset;
    }
    cTransform scaling = TransformIdentity();
    scaling.rotation.row0.x = p.scale.x;
    scaling.rotation.row2.z = p.scale.y;
    transform.SetProduct(scaling, p.placement);
    const eScreenRectF area{p.rect.x * inverseScale.x, p.rect.y * inverseScale.y, p.rect.width * inverseScale.x,
                            p.rect.height * inverseScale.y};
    AnchorInRect(anchor, boxSize.x, boxSize.y, area, &boxPosition);

    currentLine = charIndex = lineStart = nextBreak = trail = inlineSpriteCount = markupDepth = 0;
    currentColour = p.colour;
    // y runs upwards and the pen holds the bottom of the line: a box at y 10 with height 40 and a
    // first line of 16 starts at 34.
    pen = {boxPosition.x + AlignOffset(0), boxPosition.y + boxSize.y - LineSize(0).y};
    lineRaise = RaiseOf(0);

    // This must precede the walk, because EmitGlyph writes straight into the page slices set up
    // here.
    ReservePages();
    bool complete = true;
    if (p.text != nullptr && (p.flags & eTextParams::kPassword) != 0) {
        for (const char16_t* c = p.text; *c != 0 && complete; ++c, ++charIndex) {
            complete = EmitChar(p.maskCharacter, nullptr, false);
        }
    } else if (p.text != nullptr) {
        complete = LayOut(p.text, Pass::Emit);
    }
    // A caret after the last character is placed once the text is complete
    // (the whole caret of an empty text).
    if (complete && charIndex == p.caretIndex) {
        if (const eSprite* caret = ResolveCaret()) AddInlineSprite(*caret, false);
    }
    bool reserved = false;
    // A page flag stays set only if the reservation succeeded, so the unlock is skipped when
    // nothing was reserved.
    for (uint8_t active : pageActive) reserved = reserved || active != 0;
    if (reserved) DynamicVertexBufferUnlock(0);

    if (shadow) {
        cTransform shift = TransformIdentity();
        // The shift applies ahead of the scale, moving right and down: an offset of 2 at scale 1.5
        // shows as 3 interface units. The shadow reuses the text's vertices and is drawn before
        // it.
        shift.translation = {p.shadowOffset, 0.0f, -p.shadowOffset, 0.0f};
        cTransform shadowPlacement;
        shadowPlacement.SetProduct(shift, transform);
        DrawPages(shadowPlacement, p.shadowColour);
    }
    DrawPages(transform, eSprite::kWhite);
    for (int32_t i = 0; i < inlineSpriteCount; ++i) {
        inlineSprites[i]->Draw(camera, transform, &inlineSpriteSizes[i], &inlineSpritePositions[i], p.alpha);
    }
}

// Each quad takes four vertices, and a page whose material is not a sprite material gets none. On
// failure all the flags are cleared; the walk still runs and places the inline sprites, but no
// glyph is written.
void eTextLayout::ReservePages() {
    uint64_t total = 0;
    for (int32_t page = 0; page < kPages; ++page) {
        pageWritten[page] = 0;
        pageActive[page] = pageCounts[page] != 0 && page < font->pages.GetCount() &&
                           eSpriteMtl::Cast(font->pages[page].Get()) != nullptr;
        if (pageActive[page] != 0) total += 4 * uint64_t(pageCounts[page]);
    }
    if (total == 0) return;
    // One reservation for every page: separate ones could wrap the buffer
    // around and overwrite an earlier page before it is drawn.
    const uint32_t capacity = GetDynamicVertexBuffer().capacity;
    eDynamicVertBatch all;
    if (total > capacity) {
        GeometryLog("eTextLayout: %llu glyph vertices above the vertex buffer's %u, no glyphs drawn",
                    static_cast<unsigned long long>(total), capacity);
    }
    if (total > capacity || !all.Begin(uint32_t(total))) {
        std::fill(std::begin(pageActive), std::end(pageActive), uint8_t(0));
        return;
    }
    uint32_t first = 0;
    for (int32_t page = 0; page < kPages; ++page) {
        if (pageActive[page] == 0) continue;
        eDynamicVertBatch& batch = pageBatches[page];
        // Slices follow each other in page order: with 10 quads on page 0 and 5 on page 1, page 0
        // takes vertices 0 to 39 and page 1 starts at 40. Position, colour and texture coordinates
        // are interleaved at bytes 0, 12 and 16.
        auto* bytes = reinterpret_cast<uint8_t*>(all.position) + size_t(first) * kDynamicVertexSize;
        batch.position = reinterpret_cast<float*>(bytes);
        batch.color = reinterpret_cast<uint32_t*>(bytes + 12);
        batch.texCoord = reinterpret_cast<float*>(bytes + 16);
        batch.first = all.first + first;
        batch.count = 4 * pageCounts[page];
        batch.kind = batchkind::Quads;
        batch.frameStamp = all.frameStamp;
        pageWriters[page].Start(bytes);
        first += batch.count;
    }
}

void eTextLayout::DrawPages(const cTransform& placement, uint32_t colour) {
    for (int32_t page = 0; page < kPages; ++page) {
        if (pageActive[page] == 0 || pageWritten[page] == 0) continue;
        if (BindSpriteMaterial(font->pages[page], camera, placement, colour, params->alpha) == nullptr) continue;
        eDynamicVertBatch& batch = pageBatches[page];
        // Only quads actually written are drawn, as the walk may emit fewer than were reserved and
        // the remaining vertices hold no glyph.
        batch.count = 4 * pageWritten[page];
        batch.Draw();
    }
}

bool eTextLayout::EmitChar(char16_t code, const eSprite* sprite, bool nonBreaking) {
    // The caret comes before the break test, so a caret at a wrap index sits at the end of the old
    // line.
    if (charIndex == params->caretIndex) {
        if (const eSprite* caret = ResolveCaret()) AddInlineSprite(*caret, false);
    }
    // Breaks were stored in ascending order, so comparing with the next one is enough.
    if (wrapEnabled && nextBreak < breakCount && charIndex == breaks[nextBreak]) {
        ++nextBreak;
        if (!NextLine()) return false;
        if (sprite == nullptr && !nonBreaking && (code == u' ' || code == u'\t')) {
            // The space at a break is not drawn; the next character starts the line.
            lineStart = charIndex + 1;
            return true;
        }
    } else if (charIndex == ellipsisIndex) {
        if (ellipsisGlyph != nullptr) {
            // charIndex advances with each dot, so only the first can count as the start of a line
            // and go without its bearing.
            for (int i = 0; i < 3; ++i, ++charIndex) EmitGlyph(*ellipsisGlyph, true);
        }
        return false;
    }
    if (sprite != nullptr) {
        AddInlineSprite(*sprite, true);
        return true;
    }
    // Blanks and non-breaking spaces move the pen without a quad, in step with the measure, which
    // counts none for them.
    if (const eFontGlyph* glyph = font->FindGlyph(code)) EmitGlyph(*glyph, !nonBreaking && !IsBlankCode(code));
    return true;
}

void eTextLayout::EmitGlyph(const eFontGlyph& glyph, bool quad) {
    // Mirrors the measured width: with the pen at 20, a previous trail of 1, bearing 2 and advance
    // 8, the glyph starts at 23 and leaves the pen at 31, which is 11 further.
    const float x = pen.x + (charIndex != lineStart ? float(glyph.bearing + trail) : 0.0f);
    trail = glyph.trail;
    const float y = font->baselineOffset + lineRaise + float(glyph.yOffset) + pen.y;
    const uint32_t page = glyph.page;
    // The count check keeps a page's writer inside its slice; a glyph without a quad still
    // advances the pen.
    if (quad && page < uint32_t(kPages) && pageActive[page] != 0 && pageWritten[page] < pageCounts[page]) {
        const cVector2 inverse =
            int32_t(page) < font->inversePageSizes.GetCount() ? font->inversePageSizes[int32_t(page)] : cVector2{0, 0};
        const float cellX = float(glyph.cellX & eFontGlyph::kCellMask);
        const float cellY = float(glyph.cellY & eFontGlyph::kCellMask);
        const cVector2 min{cellX * inverse.x, cellY * inverse.y};
        const cVector2 max{(cellX + glyph.cellWidth) * inverse.x, (cellY + glyph.cellHeight) * inverse.y};
        cVector2 uv[4] = {};
        RectCornerUVs(0, min, max, uv);
        WriteSpriteQuad(pageWriters[page], x, y, x + glyph.cellWidth, y + glyph.cellHeight, currentColour, uv);
        ++pageWritten[page];
    }
    pen.x = x + float(glyph.advance);
}

void eTextLayout::AddInlineSprite(const eSprite& sprite, bool advance) {
    const float x = pen.x + (charIndex != lineStart ? float(trail) : 0.0f);
    // The caret takes no room, so the next glyph keeps the trail before it.
    if (advance) trail = 0;
    const cVector2 s{sprite.size.x * inverseScale.x, sprite.size.y * inverseScale.y};
    const cVector2 o{sprite.offset.x * inverseScale.x, sprite.offset.y * inverseScale.y};
    const float lineHeight = std::max(LineSize(currentLine).y, s.y);
    // Sprites beyond the limit are not drawn, but the pen still moves past them, so the following
    // text keeps its place.
    if (inlineSpriteCount < kMaxInlineSprites) {
        inlineSprites[inlineSpriteCount] = &sprite;
        inlineSpriteSizes[inlineSpriteCount] = s;
        inlineSpritePositions[inlineSpriteCount] = {x + (std::fabs(o.x) + s.x) / 2.0f - sprite.offset.x + o.x / 2.0f,
                                                    pen.y + lineHeight / 2.0f - sprite.offset.y + o.y / 2.0f};
        ++inlineSpriteCount;
    }
    if (advance) pen.x = x + s.x + std::fabs(o.x);
}

// The pen drops by the height of the line being entered, since it marks that line's bottom: from
// 34, a next line of 16 puts it at 18.
bool eTextLayout::NextLine() {
    // Past the measured lines the measure stopped at its limit: so does the draw.
    if (currentLine + 1 >= lineCount) return false;
    ++currentLine;
    lineStart = charIndex;
    pen.y -= lines[currentLine].y;
    lineRaise = RaiseOf(currentLine);
    pen.x = boxPosition.x + AlignOffset(currentLine);
    trail = 0;
    return true;
}

cVector2 eTextLayout::LineSize(int32_t line) const {
    return line >= 0 && line < lineCount ? lines[line] : cVector2{0.0f, 0.0f};
}

float eTextLayout::AlignOffset(int32_t line) const {
    const float spare = boxSize.x - LineSize(line).x;
    return centreLine != 0 ? spare / 2.0f : rightAlignLine != 0 ? spare : 0.0f;
}

// Centres glyphs on a line made taller by a sprite: line height 30 with a font height of 16 raises
// them by 7.
float eTextLayout::RaiseOf(int32_t line) const {
    const float height = LineSize(line).y;
    return height > font->lineHeight ? (height - font->lineHeight) / 2.0f : 0.0f;
}

const eSprite* eTextLayout::ResolveCaret() const {
    return eSprite::Cast(params->caretSprite.Get());
}
