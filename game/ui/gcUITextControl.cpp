/*
 * A control that shows one text, taken either from a string table entry or from a buffer of fixed
 * capacity, with numbers and string parameters to fill in. Changes to the text end in
 * OnTextChanged, which refreshes the markup flag and marks the layout dirty. GetContentSize then
 * measures the text and keeps size and glyph counts, and DrawContent hands those results back to
 * the layout. Measuring and drawing share FillParams, so both see the same format. The parameter
 * buffers and the pointers to them have to change together, which is the work of ResizeStrings.
 */
#include "game/ui/gcUITextControl.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObject.h"
#include "cCore/cString.h"
#include "cCore/cTransform.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/geometry/eTextLayout.h"
#include "game/data/gcStringTable.h"
#include "game/script/gcStringValue.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS(gcUITextControl, gcUIControl, TypeId::gcUITextControl);

namespace {

// The layout every control measures and draws through.
eTextLayout& ControlLayout() {
    // Built on first use and shared, so one control's measuring or drawing has to finish before
    // another's starts.
    static eTextLayout layout;
    return layout;
}

const gcString* FindEntry(const cEntryRef& reference, int32_t offset) {
    return gcStringRef(reference).FindString(offset);
}

bool SameRef(const cEntryRef& a, const cEntryRef& b) {
    return a.container == b.container && a.key == b.key;
}

}  // namespace

gcUITextControl::gcUITextControl(cBase* owner) : gcUIControl(owner) {
    // The smallest box DrawContent lays the text out in, however short the text.
    defaultSize[0] = 32.0f;
    defaultSize[1] = 4.0f;
}

void gcUITextControl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcUIControl::Write(stream);
    stringRef.Write(chunk);
    // The capacity is stored, not the characters; the same goes for the numbers and parameters
    // below. A control that is read back starts with empty buffers.
    chunk.WriteInt32(text.GetCount());
    font.Write(chunk);
    chunk.WriteInt32(alignment);
    for (uint32_t colour : {normalColour, highlightedColour, disabledColour, shadowColour}) chunk.WriteUInt32(colour);
    chunk.WriteInt16(wrapWidth);
    chunk.WriteUInt16(textFlags);
    chunk.WriteInt32(numbers.GetCount());
    chunk.WriteInt32(strings.GetCount());
    for (int32_t i = 0; i < strings.GetCount(); ++i) chunk.WriteInt32(strings[i].GetCount());
    chunk.WriteInt32(markupSprites.GetCount());
    for (int32_t i = 0; i < markupSprites.GetCount(); ++i) markupSprites[i].Write(chunk);
    chunk.End();
}

bool gcUITextControl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion("gcUITextControl");
    bool ok = gcUIControl::Read(stream, pool);
    // Read beside the control, its container is looked up in the control's pool (a
    // reference on the stack has no owner to find the factory through).
    cEntryRef reference;
    ok = reference.container.Read(chunk, pool != nullptr ? pool : cMemPool::FindOwner(this)) && ok;
    reference.key = chunk.ReadUInt32();
    const int32_t capacity = chunk.ReadInt32();
    // Version 1 has four 16-bit values here that are not kept; they are read to bring the stream
    // to the font.
    if (version == 1) {
        uint16_t ignored[4];
        ok = chunk.ReadUInt16Array(4, ignored) && ok;
    }
    // From here on values go into locals and reach the control only after the chunk has passed its
    // checks, so a bad count does not leave half of them assigned.
    cObjectHandle readFont;
    ok = readFont.Read(chunk, pool) && ok;
    const int32_t readAlignment = chunk.ReadInt32();
    uint32_t colours[4];
    ok = chunk.ReadUInt32Array(4, colours) && ok;
    const int16_t readWrap = chunk.ReadInt16();
    const uint16_t readFlags = chunk.ReadUInt16();
    const int32_t numberCount = chunk.ReadInt32();
    const int32_t stringCount = chunk.ReadInt32();
    // Counts are checked before anything is allocated for them. Each string needs a 4-byte
    // capacity, so a count of 1000 is refused with fewer than 4000 bytes left; the product is
    // taken in 64 bits and cannot overflow.
    ok = ok && chunk.IsOk() && capacity >= 0 && capacity <= kMaxCapacity && numberCount >= 0 &&
         numberCount <= kMaxCount && stringCount >= 0 && stringCount <= kMaxCount &&
         static_cast<uint64_t>(stringCount) * 4 <= BytesLeft(chunk);
    cArray<int32_t> capacities;
    if (ok) ok = capacities.Resize(stringCount);
    for (int32_t i = 0; ok && i < stringCount; ++i) {
        capacities[i] = chunk.ReadInt32();
        ok = chunk.IsOk() && capacities[i] >= 0 && capacities[i] <= kMaxCapacity;
    }
    cArray<cObjectHandle> readSprites;
    // Version 1 ends before the sprites, so its list stays empty.
    if (ok && version >= 2) {
        const int32_t spriteCount = chunk.ReadInt32();
        ok = chunk.IsOk() && spriteCount >= 0 && spriteCount <= kMaxCount &&
             static_cast<uint64_t>(spriteCount) * 4 <= BytesLeft(chunk) && readSprites.Resize(spriteCount);
        for (int32_t i = 0; ok && i < spriteCount; ++i) ok = readSprites[i].Read(chunk, pool);
    }
    ok = chunk.End() && ok;
    if (ok) ok = text.Resize(capacity, u'\0') && numbers.Resize(numberCount, 0.0f) && ResizeStrings(capacities);
    if (!ok) return false;
    // Buffers that existed before this read are emptied too, so that no old text shows through.
    for (int32_t i = 0; i < capacity; ++i) text[i] = u'\0';
    for (int32_t i = 0; i < numberCount; ++i) numbers[i] = 0.0f;
    stringRef = reference;
    font = readFont;
    alignment = readAlignment;
    normalColour = colours[0];
    highlightedColour = colours[1];
    disabledColour = colours[2];
    shadowColour = colours[3];
    wrapWidth = readWrap;
    textFlags = readFlags;
    markupSprites = readSprites;
    // Comes last, since it looks at the new text to set the markup bit, replacing the state of
    // that bit in the stored flags.
    OnTextChanged();
    return true;
}

bool gcUITextControl::ResizeStrings(const cArray<int32_t>& capacities) {
    const int32_t count = capacities.GetCount();
    // The new buffers are built aside, so running out of memory here leaves the old ones and their
    // views in place.
    cArray<cArray<char16_t>> fresh;
    cArray<const char16_t*> views;
    if (!fresh.Resize(count) || !views.Resize(count, nullptr)) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!fresh[i].Resize(capacities[i], u'\0')) return false;
        views[i] = capacities[i] > 0 ? fresh[i].data : u"";
    }
    // The nested blocks move with their array: the views are taken again after.
    strings = fresh;
    stringTexts = views;
    // A parameter without capacity gets an empty literal, so the layout finds a string behind each
    // index.
    for (int32_t i = 0; i < count; ++i) stringTexts[i] = strings[i].GetCount() > 0 ? strings[i].data : u"";
    return true;
}

void gcUITextControl::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcUIControl::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(stringRef.container, mask, this, callback, context, context2);
    VisitHandle(font, mask, this, callback, context, context2);
    VisitHandles(markupSprites.data, markupSprites.GetCount(), mask, this, callback, context, context2);
}

void gcUITextControl::CopyFrom(const cBase* other) {
    const gcUITextControl* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcUIControl::CopyFrom(source);
    stringRef = source->stringRef;
    text = source->text;
    numbers = source->numbers;
    // stringTexts cannot simply be copied, because its pointers would lead into the source's
    // buffers. ResizeStrings makes buffers and views of this control's own, and the characters
    // follow.
    cArray<int32_t> capacities;
    if (capacities.Resize(source->strings.GetCount())) {
        for (int32_t i = 0; i < capacities.GetCount(); ++i) capacities[i] = source->strings[i].GetCount();
        if (ResizeStrings(capacities)) {
            for (int32_t i = 0; i < capacities.GetCount(); ++i) {
                WStrCopyN(strings[i].data, source->strings[i].data, static_cast<size_t>(capacities[i]));
            }
        }
    }
    markupSprites = source->markupSprites;
    alignment = source->alignment;
    normalColour = source->normalColour;
    highlightedColour = source->highlightedColour;
    disabledColour = source->disabledColour;
    shadowColour = source->shadowColour;
    font = source->font;
    wrapWidth = source->wrapWidth;
    textFlags = source->textFlags;
    // The last measurement goes along, as GetContentSize returns it unchanged when no new
    // measuring is due.
    for (int32_t i = 0; i < 2; ++i) textSize[i] = source->textSize[i];
    for (int32_t i = 0; i < 4; ++i) layoutResults[i] = source->layoutResults[i];
}

// ---- Text ----

const char16_t* gcUITextControl::GetText() const {
    // A string table takes precedence over the buffer, even if the entry is missing; the question
    // marks then make the gap visible. With neither table nor buffer the result is null, which
    // callers have to expect.
    if (gcStringTable::Cast(stringRef.container.Get()) != nullptr) {
        const gcString* entry = FindEntry(stringRef, 0);
        return entry != nullptr ? entry->GetText() : u"???";
    }
    return text.GetCount() > 0 ? text.data : nullptr;
}

char16_t* gcUITextControl::GetParameter(int32_t index, int32_t* capacity) {
    // A parameter of capacity 0 counts as absent, so a buffer returned from here has room for at
    // least the terminator. The capacity is not written when the result is null.
    if (index < 0 || index >= strings.GetCount() || strings[index].GetCount() == 0) return nullptr;
    *capacity = strings[index].GetCount();
    return strings[index].data;
}

void gcUITextControl::SetText(const char16_t* value, int32_t index) {
    int32_t capacity = text.GetCount();
    char16_t* buffer = index < 0 ? (capacity > 0 ? text.data : nullptr) : GetParameter(index, &capacity);
    // Setting the same text again stops here, which spares a new layout and the other effects of
    // OnTextChanged in derived controls.
    if (buffer == nullptr || WStrCompare(buffer, value, false) == 0) return;
    WStrCopyN(buffer, value, static_cast<size_t>(capacity));
    OnTextChanged();
}

void gcUITextControl::SetTextFromStringRef(const cEntryRef& reference, int32_t offset, int32_t index) {
    const gcString* entry = FindEntry(reference, offset);
    // With a buffer of its own, or for a parameter, the control copies the characters and leaves
    // stringRef alone; otherwise it keeps the reference and looks the text up each time.
    if (text.GetCount() > 0 || index >= 0) {
        if (entry != nullptr || text.GetCount() > 0) SetText(entry != nullptr ? entry->GetText() : nullptr, index);
        return;
    }
    // The offset string's own key: keys carry a unique part beside the slot.
    const cEntryRef moved = offset == 0 ? reference : cEntryRef(gcStringRef(reference).Offset(offset));
    if (SameRef(moved, stringRef)) return;
    stringRef = moved;
    OnTextChanged();
}

void gcUITextControl::AssignFromString(gcStringValue* value, int32_t index) {
    if (index >= 0) {
        int32_t capacity = 0;
        char16_t* buffer = GetParameter(index, &capacity);
        if (buffer == nullptr) return;
        if (value != nullptr) {
            // The value writes straight into the buffer, so there is no old text left to compare
            // with and the change is reported in any case.
            value->GetText(buffer, static_cast<uint32_t>(capacity));
        } else {
            buffer[0] = u'\0';
        }
        OnTextChanged();
        return;
    }
    cEntryRef reference;
    if (value != nullptr) value->GetStringRef(reference);
    // A value that names an existing string is passed on as a reference. Other values are written
    // as characters if there is a buffer; without one the reference is stored as it is, so a null
    // value clears the old one.
    if (value != nullptr && FindEntry(reference, 0) != nullptr) {
        SetTextFromStringRef(reference, 0, -1);
    } else if (text.GetCount() > 0) {
        if (value != nullptr) {
            value->GetText(text.data, static_cast<uint32_t>(text.GetCount()));
        } else {
            text[0] = u'\0';
        }
        OnTextChanged();
    } else {
        SetTextFromStringRef(reference, 0, -1);
    }
}

cEntryRef gcUITextControl::GetValidStringRef() const {
    return FindEntry(stringRef, 0) != nullptr ? stringRef : cEntryRef{};
}

void gcUITextControl::OnTextChanged() {
    // The bit is cleared as well as set, or a plain text following one with tags would still be
    // laid out as markup.
    textFlags = TextHasMarkupTag(GetText()) ? textFlags | kHasMarkup : textFlags & ~kHasMarkup;
    MarkLayoutDirty();
}

int32_t gcUITextControl::GetCaret(cObjectHandle* sprite) const {
    // A plain text control has no caret: -1 says so to DrawContent, and the sprite is reset so
    // that the caller holds no stale one. The edit box overrides this.
    if (sprite != nullptr) *sprite = {};
    return -1;
}

// ---- Measure and draw ----

uint32_t gcUITextControl::GetTextColour(uint32_t layoutFlags) const {
    // Disabled is tested first and so wins over the highlight.
    if (!CountsAsEnabled(layoutFlags)) return disabledColour;
    return IsHighlighted() ? highlightedColour : normalColour;
}

uint32_t gcUITextControl::GetFormatFlags() const {
    // Control flags and format flags use different bits, so they are translated by table:
    // kWordWrap with kMasked becomes kWrap with kPassword.
    const struct {
        uint16_t text;
        uint32_t format;
    } kBits[] = {{kWordWrap, eTextParams::kWrap}, {kHasMarkup, 0x2}, {kDropShadow, eTextParams::kShadow},
                 {kEllipsis, eTextParams::kEllipsis}, {kMasked, eTextParams::kPassword}};
    uint32_t format = 0;
    for (const auto& bit : kBits) format |= (textFlags & bit.text) != 0 ? bit.format : 0;
    return format;
}

void gcUITextControl::FillParams(eTextParams& params, const eFont& shownFont, const char16_t* shown) const {
    // The format record's own defaults where the control gives nothing.
    params.flags = GetFormatFlags();
    // Anchor and shadow offset matter for measuring; DrawContent puts its own values over them.
    params.anchor = kDefaultTextAnchor;
    params.shadowOffset = kDefaultShadowOffset;
    params.text = shown;
    params.wrapWidth = static_cast<float>(wrapWidth);
    // The record points at the control's own arrays, so it has to be used before any of them is
    // resized.
    params.numbers = &numbers;
    params.strings = &stringTexts;
    params.sprites = &markupSprites;
    params.caretIndex = GetCaret(&params.caretSprite);
    params.scale = cVector2{shownFont.scale, shownFont.scale};
}

void gcUITextControl::GetContentSize(float out[2], uint32_t layoutFlags) {
    // Measuring needs the caller's request and either a dirty layout or force. In other cases the
    // size from the last measuring is returned.
    const bool measure = (layoutFlags & kLayoutMeasureText) != 0 &&
                         ((flags & kLayoutDirty) != 0 || (layoutFlags & kLayoutForce) != 0);
    if (measure) {
        // Reset first, so a missing font or an empty text measures 0 x 0 and does not keep the
        // previous size.
        textSize[0] = textSize[1] = 0.0f;
        for (uint16_t& result : layoutResults) result = 0;
        const eFont* shownFont = eFont::Cast(font.Get());
        const char16_t* shown = GetText();
        if (shownFont != nullptr && shown != nullptr && shown[0] != u'\0') {
            eTextParams params;
            FillParams(params, *shownFont, shown);
            params.flags |= eTextParams::kMeasure;
            // No camera is needed for measuring; the layout returns its results in the same
            // record.
            ControlLayout().Draw(nullptr, shownFont, &params);
            textSize[0] = params.boxSize.x;
            textSize[1] = params.boxSize.y;
            for (int32_t i = 0; i < 4; ++i) layoutResults[i] = params.pageGlyphCounts[i];
        }
    }
    out[0] = textSize[0];
    out[1] = textSize[1];
}

void gcUITextControl::DrawContent(eCamera* camera, const cTransform& parentTransform, const float contentPosition[2],
                                  const float contentSize[2], float alpha, float drawScale, float drawAngle,
                                  uint32_t layoutFlags) {
    const eFont* shownFont = eFont::Cast(font.Get());
    if (shownFont == nullptr) return;
    const char16_t* shown = GetText();
    eTextParams params;
    FillParams(params, *shownFont, shown);
    // An empty text is still drawn while there is a caret to show, so the caret has to be known,
    // through FillParams, before this test.
    if ((shown == nullptr || shown[0] == u'\0') && params.caretIndex < 0) return;
    // A text of 20 x 10 against the default 32 x 4 gives a box of 32 x 10 and the rectangle (-16,
    // -5, 32, 10), centred on the origin.
    const float box[2] = {std::max(defaultSize[0], textSize[0]), std::max(defaultSize[1], textSize[1])};
    params.rect = {-box[0] / 2.0f, -box[1] / 2.0f, box[0], box[1]};
    cTransform local;
    BuildSpriteTransform(cVector2{contentPosition[0], contentPosition[1]}, cVector2{contentSize[0], contentSize[1]},
                         drawAngle, drawScale, nullptr, &local);
    // The content's own position, angle and scale are combined with the parent's transform, so the
    // rectangle above can stay in local units.
    params.placement.SetProduct(local, parentTransform);
    params.anchor = static_cast<uint32_t>(alignment);
    params.colour = GetTextColour(layoutFlags);
    params.shadowColour = shadowColour;
    // Size and glyph counts come from the last measuring, so GetContentSize has to have measured
    // the current text before it is drawn.
    params.boxSize = cVector2{textSize[0], textSize[1]};
    for (int32_t i = 0; i < 4; ++i) params.pageGlyphCounts[i] = layoutResults[i];
    params.alpha = alpha;
    params.shadowOffset = kShadowOffset;
    ControlLayout().Draw(camera, shownFont, &params);
}
