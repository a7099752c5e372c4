#pragma once
// Text layout: measures and draws wide text in a font, in the interface plane
// (x to the right, y upwards; lines run down from the top of the box): line
// feeds, wrapping at spaces and tabs, an ellipsis, alignment and anchoring of
// the box, a drop shadow, a password mask, a caret sprite and markup in braces
// ({number:N:P}, {string:N}, {sprite:N}, {nbsp}, {color:rgb(R,G,B)}, {color}).
// The layout works in the font's texels (layout units); the parameters' scale
// turns them into interface units. The working record is fixed in size and a
// measure or draw allocates nothing. Glyphs are drawn in one batch per page
// from a single reservation of the shared dynamic vertex buffer. Main thread
// only, inside the scene.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "cCore/cVector3.h"
#include "cCore/cVertexWriter.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoResources.h"

#include <cstdint>

class eFont;
class eSprite;
struct eFontGlyph;

struct eTextParams {
    static constexpr uint32_t kWrap = 0x01, kShadow = 0x04, kEllipsis = 0x08, kMeasure = 0x10, kPassword = 0x20;

    uint32_t flags = 0;
    const char16_t* text = nullptr;               // null or empty: only the caret
    uint32_t anchor = 0;                          // 1 to 9 (else the rectangle's corner); 2, 5, 8 centre and 3, 6, 9 right-align each line
    uint32_t colour = 0xFFFFFFFF;                 // default text colour
    uint32_t shadowColour = 0xFF000000;
    float wrapWidth = 0.0f;                       // interface units
    const cArray<float>* numbers = nullptr;       // for {number:N}
    const cArray<const char16_t*>* strings = nullptr;  // for {string:N}
    const cArray<cObjectHandle>* sprites = nullptr;    // for {sprite:N}
    int32_t caretIndex = -1;                      // character index of the caret sprite
    cObjectHandle caretSprite;                    // 0: no caret
    eScreenRectF rect;                            // the area the box is anchored in, interface units
    cVector2 boxSize{0.0f, 0.0f};                 // written by a measure, read by a draw
    uint16_t pageGlyphCounts[4] = {};             // written by a measure
    cTransform placement = TransformIdentity();
    float alpha = 1.0f;
    cVector2 scale{1.0f, 1.0f};                   // interface units per layout unit
    float shadowOffset = 0.0f;
    uint16_t maskCharacter = u'*';                // drawn for every character in password mode
};

namespace markupkind {
inline constexpr uint32_t None = 0, Number = 1, String = 2, Sprite = 3, Nbsp = 4, Color = 5;
}

// One parsed tag. A number tag keeps its precision text in text until the
// layout replaces it with the formatted number.
struct eMarkupTag {
    static constexpr size_t kTextLength = 256;
    uint32_t kind = markupkind::None;
    int32_t argument = 0;  // the index; 1 for a colour given as rgb(R,G,B)
    char16_t text[kTextLength] = {};
    uint32_t colour = 0;
};

// Parses the tag at the first "{" from position into tag (cleared by the
// caller): the position after its "}", the end of the text without "{", null
// for a null or empty text. An unknown keyword leaves the kind None.
const char16_t* ParseMarkupTag(const char16_t* position, eMarkupTag* tag);
// True when the text's first "{" starts a tag with a known keyword.
bool TextHasMarkupTag(const char16_t* text);
// value in fixed point with the given decimals (none below 0), cut to fit
// the tag text's 255 characters.
void FormatMarkupNumber(float value, int32_t decimals, char16_t (&out)[eMarkupTag::kTextLength]);

class eTextLayout {
public:
    static constexpr int32_t kMaxLines = 128, kMaxBreaks = 1024, kMaxInlineSprites = 128, kPages = 4;
    static constexpr int32_t kMaxMarkupDepth = 2;
    // Every break finishes a line, so the line limit always ends a measure
    // before the breaks could run out.
    static_assert(kMaxBreaks >= kMaxLines);

    // Inputs of the current call.
    eCamera* camera = nullptr;
    const eFont* font = nullptr;
    eTextParams* params = nullptr;
    cTransform transform = TransformIdentity();  // scale (x, 1, y), then the placement
    uint8_t centreLine = 0, rightAlignLine = 0;
    int32_t charIndex = 0;       // of the character being laid out
    int32_t lineStart = 0;       // index of the current line's first character
    float wrapWidth = 0.0f;      // layout units
    float lineRaise = 0.0f;      // half of what the current line is taller than the font's line
    cVector2 boxSize{0.0f, 0.0f};
    cVector2 inverseScale{1.0f, 1.0f};
    int32_t markupDepth = 0;
    cVector2 lines[kMaxLines] = {};  // width, height
    int32_t currentLine = 0, lineCount = 0;
    int32_t breaks[kMaxBreaks] = {};  // indices at which wrapped lines begin: the space, or what did not fit
    uint8_t wrapEnabled = 0, ellipsisEnabled = 0;
    int32_t lastSpace = -1;
    float widthSinceSpace = 0.0f, heightSinceSpace = 0.0f;
    int32_t trail = 0;  // of the previous glyph
    int32_t nextBreak = 0, breakCount = 0;
    float lineWidthAtSpace = 0.0f, lineHeightAtSpace = 0.0f;
    const eFontGlyph* ellipsisGlyph = nullptr;
    float ellipsisWidth = 0.0f;
    int32_t ellipsisIndex = -1;  // where "..." replaces the rest
    cVector2 boxPosition{0.0f, 0.0f};  // lower-left corner, layout units
    cVector2 pen{0.0f, 0.0f};          // draw: position and line bottom; measure: line width and height
    uint32_t currentColour = 0xFFFFFFFF;
    uint32_t pageCounts[kPages] = {};  // glyph quads per page, from the last measure
    uint8_t pageActive[kPages] = {};
    eDynamicVertBatch pageBatches[kPages];
    cVertexWriter pageWriters[kPages] = {};
    uint32_t pageWritten[kPages] = {};  // quads written into each batch
    int32_t inlineSpriteCount = 0;
    const eSprite* inlineSprites[kMaxInlineSprites] = {};
    cVector2 inlineSpriteSizes[kMaxInlineSprites] = {};      // layout units
    cVector2 inlineSpritePositions[kMaxInlineSprites] = {};  // offsets handed to the sprite draw

    // Measures the text (measure flag) into the parameters' box size and
    // page counts, or draws it; nothing for a font without pages.
    void Draw(eCamera* drawCamera, const eFont* drawFont, eTextParams* drawParams);
    // The lines, breaks and page counts of the text; writes the page counts
    // into the parameters.
    void Measure(const eFont* measureFont, eTextParams* measureParams);

private:
    enum class Pass { Measure, Emit };

    // The text in the current pass; false when the layout ended inside it.
    bool LayOut(const char16_t* text, Pass pass);
    // One character of either pass: a glyph's code, an inline sprite or a
    // non-breaking space. False when the layout ends.
    bool LayChar(char16_t code, const eSprite* sprite, bool nonBreaking, Pass pass);
    // The tag at "{"; returns where the text goes on and clears *ok when the
    // layout ended.
    const char16_t* LayMarkup(const char16_t* at, Pass pass, bool* ok);

    bool MeasureGlyph(char16_t code, float bearing, float advance, int32_t glyphTrail, int32_t page, float height);
    bool FinishLine(float width, float height);
    void CountGlyph(int32_t page, uint32_t count = 1);

    bool EmitChar(char16_t code, const eSprite* sprite, bool nonBreaking);
    void EmitGlyph(const eFontGlyph& glyph, bool quad);
    void AddInlineSprite(const eSprite& sprite, bool advance);
    bool NextLine();
    cVector2 LineSize(int32_t line) const;
    float AlignOffset(int32_t line) const;
    float RaiseOf(int32_t line) const;
    void ReservePages();
    void DrawPages(const cTransform& placement, uint32_t colour);
    const eSprite* ResolveCaret() const;
};
