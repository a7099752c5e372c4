// The walk both passes share (line feeds, carriage returns, markup and the
// character index, so that measured breaks and drawn characters agree), and
// the measure: lines, breaks, the ellipsis and the glyph count of each page.
#include "engine/geometry/eTextLayout.h"

#include "cCore/cString.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Turns a text into line sizes, break indices and glyph counts per page, and supplies the walk
// that the draw runs again. Measure resets the working record, walks the text through LayOut (or,
// for a password, lays one mask character per input character) and closes the last line. LayOut
// gives braces to LayMarkup, which can call LayOut again for inserted text, and other characters
// to LayChar, where the pass selects MeasureGlyph or EmitChar. A false result means the layout has
// ended and is handed up through the nested calls. Both passes must advance charIndex alike,
// because the draw compares it with the stored break and ellipsis indices.
template <class T>
bool InRange(const cArray<T>* array, int32_t index) {
    return array != nullptr && index >= 0 && index < array->GetCount();
}

// These are the only codes that set lastSpace; a non-breaking space reaches the measure as code 0
// and so never becomes a place to break.
bool IsSpaceCode(char16_t code) {
    return code == u' ' || code == u'\t';
}

}  // namespace

// Inserted text runs through this same function and keeps counting, so indices refer to the
// expanded text: with "xy" inserted between a and b, b has index 3. Line feeds and carriage
// returns take an index too, though they lay no glyph.
bool eTextLayout::LayOut(const char16_t* text, Pass pass) {
    for (const char16_t* p = text; *p != 0;) {
        const char16_t c = *p;
        if (c == u'{') {
            bool ok = true;
            // LayMarkup moves charIndex itself, so the loop skips its own increments: a colour tag
            // takes no index, a sprite takes one.
            p = LayMarkup(p, pass, &ok);
            if (!ok) return false;
            continue;
        }
        if (c == u'\n') {
            if (pass == Pass::Emit) {
                if (!NextLine()) return false;
            } else {
                // The line is stored before the pen is cleared. Forgetting lastSpace keeps a later
                // wrap from breaking at a space of the line just finished.
                if (!FinishLine(pen.x, pen.y)) return false;
                lineStart = charIndex + 1;
                lastSpace = -1;
                trail = 0;
                pen = {0.0f, 0.0f};
            }
        } else if (c != u'\r' && !LayChar(c, nullptr, false, pass)) {
            return false;
        }
        ++charIndex;
        ++p;
    }
    return true;
}

bool eTextLayout::LayChar(char16_t code, const eSprite* sprite, bool nonBreaking, Pass pass) {
    if (pass == Pass::Emit) return EmitChar(code, sprite, nonBreaking);
    if (sprite != nullptr) {
        // Sprite sizes are in interface units, so the inverse scale brings them to layout units: a
        // width of 32 at scale 2 takes 16. Page -1 keeps the sprite out of the glyph quad counts.
        const float w = std::trunc(std::fabs(sprite->offset.x) + sprite->size.x) * inverseScale.x;
        const float h = (std::fabs(sprite->offset.y) + sprite->size.y) * inverseScale.y;
        return MeasureGlyph(0, 0.0f, w, 0, -1, h);
    }
    const eFontGlyph* glyph = font->FindGlyph(code);
    if (glyph == nullptr) return true;  // takes no space
    // A non-breaking space is the space glyph as a character that is no
    // space, counted on no page.
    return MeasureGlyph(nonBreaking ? 0 : code, glyph->bearing, glyph->advance, glyph->trail,
                        nonBreaking ? -1 : glyph->page, font->lineHeight);
}

// The depth limit ends strings that insert themselves. If string 0 is "a" followed by a tag for
// string 0, the tags at depth 1 and 2 each lay an "a", and the brace at depth 3 is laid as an
// ordinary character.
const char16_t* eTextLayout::LayMarkup(const char16_t* at, Pass pass, bool* ok) {
    *ok = true;
    ++markupDepth;
    const char16_t* next = nullptr;
    if (markupDepth <= kMaxMarkupDepth) {
        eMarkupTag tag;
        const char16_t* after = ParseMarkupTag(at, &tag);
        next = after;
        switch (tag.kind) {
            case markupkind::Number:
                // An index outside the array, or no array at all, clears next, so the tag's source
                // text is laid out as written.
                if (!InRange(params->numbers, tag.argument)) {
                    next = nullptr;
                    break;
                }
                {
                    // The precision has to be copied out first, because formatting overwrites
                    // tag.text, where it is kept.
                    char16_t precision[8];  // the first seven characters
                    WStrCopyN(precision, tag.text, std::size(precision));
                    FormatMarkupNumber((*params->numbers)[tag.argument], WStrToInt(precision), tag.text);
                }
                *ok = LayOut(tag.text, pass);
                break;
            case markupkind::String:
                if (!InRange(params->strings, tag.argument)) {
                    // A null entry within range is different: the tag is consumed, nothing is laid
                    // and charIndex stays put.
                    next = nullptr;
                } else if (const char16_t* inserted = (*params->strings)[tag.argument]) {
                    *ok = LayOut(inserted, pass);
                }
                break;
            case markupkind::Sprite:
                if (!InRange(params->sprites, tag.argument)) {
                    next = nullptr;
                } else if (const eSprite* sprite = eSprite::Cast((*params->sprites)[tag.argument].Get())) {
                    *ok = LayChar(0, sprite, false, pass);
                    ++charIndex;
                }
                break;
            case markupkind::Nbsp:
                *ok = LayChar(u' ', nullptr, true, pass);
                ++charIndex;
                break;
            case markupkind::Color:
                // Colour has no effect on size, so the measure ignores it. Argument 0 returns to
                // the default text colour.
                if (pass == Pass::Emit) currentColour = tag.argument != 0 ? tag.colour : params->colour;
                break;
            default:
                next = nullptr;
                break;
        }
    }
    if (next == nullptr) {
        // Not markup: the brace is an ordinary character and the text goes on after it.
        *ok = LayChar(u'{', nullptr, false, pass);
        ++charIndex;
        next = at + 1;
    }
    --markupDepth;
    return next;
}

void eTextLayout::Measure(const eFont* measureFont, eTextParams* measureParams) {
    font = measureFont;
    params = measureParams;
    std::fill(std::begin(pageCounts), std::end(pageCounts), 0u);
    lineCount = breakCount = 0;
    lastSpace = ellipsisIndex = -1;
    markupDepth = charIndex = lineStart = trail = 0;
    pen = {0.0f, 0.0f};
    widthSinceSpace = heightSinceSpace = 0.0f;
    wrapEnabled = (params->flags & eTextParams::kWrap) != 0;
    ellipsisEnabled = (params->flags & eTextParams::kEllipsis) != 0;
    // Neither scale component may be zero, since every conversion to layout units multiplies by
    // these reciprocals.
    inverseScale = {1.0f / params->scale.x, 1.0f / params->scale.y};
    wrapWidth = params->wrapWidth * inverseScale.x;
    ellipsisGlyph = ellipsisEnabled ? font->FindGlyph(u'.') : nullptr;
    // Three dots have two gaps between them: advance 4, bearing 1 and trail 1 give 3 x 5 + 2 = 17.
    ellipsisWidth = ellipsisGlyph != nullptr
                        ? 3.0f * float(ellipsisGlyph->advance + ellipsisGlyph->bearing) + 2.0f * float(ellipsisGlyph->trail)
                        : 0.0f;

    const char16_t* text = params->text;
    if (text != nullptr && *text != 0) {
        if ((params->flags & eTextParams::kPassword) != 0) {
            for (const char16_t* p = text; *p != 0; ++p, ++charIndex) {
                if (!LayChar(params->maskCharacter, nullptr, false, Pass::Measure)) break;
            }
        } else {
            (void)LayOut(text, Pass::Measure);
        }
        // Closes the line still open at the end of the text, including one cut by an ellipsis.
        // When the line limit ended the walk, the array is already full and must not be written
        // again.
        if (lineCount < kMaxLines) (void)FinishLine(pen.x, pen.y);
    }
    // The caller's 16-bit counts saturate at 65535; the draw reserves from the unclamped
    // pageCounts.
    for (int32_t p = 0; p < kPages; ++p) params->pageGlyphCounts[p] = uint16_t(std::min(pageCounts[p], 0xFFFFu));
}

// While a line grows, this also tracks the line as it stood before the last space and the width of
// what follows that space. A wrap can then split the line there without walking the text again.
bool eTextLayout::MeasureGlyph(char16_t code, float bearing, float advance, int32_t glyphTrail, int32_t page,
                               float height) {
    const bool isSpace = IsSpaceCode(code);
    const bool startsLine = charIndex == lineStart;
    if (isSpace) {
        lastSpace = charIndex;
        lineWidthAtSpace = pen.x;
        lineHeightAtSpace = pen.y;
        widthSinceSpace = heightSinceSpace = 0.0f;
    } else if (lastSpace >= 0) {
        // What the line after a break at that space would hold: its first
        // character starts the line.
        widthSinceSpace += advance + (charIndex == lastSpace + 1 ? 0.0f : bearing + float(trail));
        heightSinceSpace = std::max(heightSinceSpace, height);
    }
    // The previous glyph's trail is needed here and in widthSinceSpace above, so it may be
    // replaced only after both sums.
    const float w = advance + (startsLine ? 0.0f : bearing + float(trail));
    trail = glyphTrail;

    // A word wider than the box on an empty line stays whole.
    if (wrapEnabled && !isSpace && pen.x + w > wrapWidth && (lastSpace >= 0 || pen.x > 0.0f)) {
        // With wrap width 100, letters of 20 and a space of 10, "aaaa bbbb" reaches 90 after the
        // space. The first b would make 110, so the line ends at index 4 with width 80 and the new
        // one starts at 5 with width 20.
        cVector2 finished;
        if (lastSpace < 0) {
            // Without a space on the line, the break falls before this character, so a long word
            // is split; only a character on an empty line may exceed the width.
            breaks[breakCount++] = charIndex;
            finished = pen;
            // The character starts the new line, where it is drawn without bearing and trail.
            pen = {advance, height};
            lineStart = charIndex;
        } else {
            breaks[breakCount++] = lastSpace;
            finished = {lineWidthAtSpace, lineHeightAtSpace};
            pen = {widthSinceSpace, heightSinceSpace};
            lineStart = lastSpace + 1;
        }
        if (!FinishLine(finished.x, finished.y)) return false;
        lastSpace = -1;
        CountGlyph(page);
        return true;
    }

    // Room for the dots is demanded at each character: with width 100, dots of 15 and the pen at
    // 80, a character of 10 is already replaced, as 105 exceeds 100.
    if (ellipsisEnabled && w + pen.x + ellipsisWidth > wrapWidth) {
        ellipsisIndex = charIndex;
        pen.y = std::max(pen.y, font->lineHeight);
        if (ellipsisGlyph != nullptr) {
            pen.x += ellipsisWidth - (startsLine ? float(ellipsisGlyph->bearing) : 0.0f);
            CountGlyph(ellipsisGlyph->page, 3);
        }
        return false;
    }

    pen.x += w;
    pen.y = std::max(pen.y, height);
    if (!isSpace) CountGlyph(page);
    return true;
}

// False means the slot just filled was the last one. The line itself is stored, but callers must
// stop before adding another.
bool eTextLayout::FinishLine(float width, float height) {
    lines[lineCount++] = {width, height};
    return lineCount < kMaxLines;
}

void eTextLayout::CountGlyph(int32_t page, uint32_t count) {
    // Pages past the four the layout draws, or past the font's, count nothing.
    if (page >= 0 && page < kPages && page < font->pages.GetCount()) pageCounts[page] += count;
}
