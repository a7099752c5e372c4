/*
 * Lets script statements change a text control: its text, font, one of four colours or one of the
 * sprites its text shows. Each statement loads its fields from a chunk in the order it wrote them,
 * and at run time finds its control from the widget reference, gives 0.0 if there is none, and
 * then sets the value. Operands such as the offset, position and index are evaluated on each run,
 * so one statement can hit different entries. Font and sprite changes mark the layout dirty only
 * when the value really differs. The script text mirrors the fields for display.
 */
#include "game/ui/gcDoUISetText.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eSprite.h"
#include "game/data/gcStringTable.h"
#include "game/script/gcStringValue.h"
#include "game/ui/gcUITextControl.h"

#include <cstdio>

BRZ_IMPLEMENT_CLASS(gcDoUISetText, gcAction, TypeId::gcDoUISetText);
BRZ_IMPLEMENT_CLASS(gcDoUISetFont, gcAction, TypeId::gcDoUISetFont);
BRZ_IMPLEMENT_CLASS(gcDoUISetTextColor, gcAction, TypeId::gcDoUISetTextColor);
BRZ_IMPLEMENT_CLASS(gcDoUISetTextSprite, gcAction, TypeId::gcDoUISetTextSprite);

// The target is looked up on each call and cast to eSprite. The set text sprite statement stores
// the result even when it is none.
cObjectHandle ResolveSpriteHandle(gcDesiredSprite& sprite) {
    return cObjectHandle::FromObject(eSprite::Cast(sprite.FindTarget(1)));
}

// ---- Set text ----

void gcDoUISetText::Write(cObjectStream& stream) const {
    // The order of these calls is the stored format, and Read must take the fields in the same
    // order. Here source and target stand between the gcAction part and the widget selector, so
    // this statement writes them out itself where the other three call WriteHead. A changed order
    // or a new field needs a new kVersion.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteInt32(source);
    chunk.WriteInt32(target);
    widget.WriteSelector(stream);
    entry.container.Write(chunk);
    chunk.WriteUInt32(entry.key);
    stringValue.Write(chunk);
    number.WriteInChunk(chunk);
    stringTable.Write(chunk);
    chunk.WriteInt32(parameterIndex);
    chunk.End();
}

bool gcDoUISetText::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // A failed open or a failed gcAction part ends the read before any field of this class is
    // touched.
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    source = chunk.ReadInt32();
    target = chunk.ReadInt32();
    bool ok = widget.ReadSelector(stream, pool);
    // The read stands left of "&& ok" so that it runs even after an earlier one failed. With ok
    // first, a failure would skip the read and the fields after it would be taken from the wrong
    // place.
    ok = entry.container.Read(chunk, pool) && ok;
    entry.key = chunk.ReadUInt32();
    ok = stringValue.Read(chunk, gcStringValue::GetStaticType()) && ok;
    ok = number.ReadInChunk(chunk, gcExpression::GetStaticType()) && ok;
    ok = stringTable.Read(chunk, gcDesiredStringTable::GetStaticType()) && ok;
    parameterIndex = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcDoUISetText::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    // Of the entry only the container is a handle to visit; the key is a plain number.
    VisitHandle(entry.container, mask, this, callback, context, context2);
    VisitOperand(stringValue.Get(), mask, this, callback, context, context2);
    VisitOperand(number.Get(), mask, this, callback, context, context2);
    VisitOperand(stringTable.Get(), mask, this, callback, context, context2);
}

void gcDoUISetText::CopyFrom(const cBase* other) {
    const gcDoUISetText* from = Cast(other);
    // Null, an object the cast rejects and the statement itself all leave this one unchanged.
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    source = from->source;
    target = from->target;
    entry = from->entry;
    stringValue.Assign(from->stringValue);
    number.Assign(from->number);
    stringTable.Assign(from->stringTable);
    parameterIndex = from->parameterIndex;
}

float gcDoUISetText::Evaluate() {
    gcUITextControl* control = FindUIWidget<gcUITextControl>(widget);
    if (control == nullptr) return 0.0f;
    // -1 stands for the main text. With target 1 and parameterIndex 2 the control gets 2; with
    // target 0 it gets -1 whatever parameterIndex holds. The index is not range-checked here.
    const int32_t index = target == kParameterTarget ? parameterIndex : -1;
    // A source outside the three kinds changes no text but still gives 1.0.
    switch (source) {
        case kEntry: control->SetTextFromStringRef(entry, FloatToInt32(EvaluateFloat(number)), index); break;
        case kStringValue: control->AssignFromString(gcStringValue::Cast(stringValue.Get()), index); break;
        case kTablePosition: {
            gcDesiredStringTable* reference = gcDesiredStringTable::Cast(stringTable.Get());
            gcStringTable* table = reference != nullptr ? gcStringTable::Cast(reference->FindTarget(1)) : nullptr;
            const int32_t n = FloatToInt32(EvaluateFloat(number));
            // The position must lie inside the table: with 3 strings, 0 to 2 are taken, while 3 or
            // -1 gives 0.0 and leaves the text as it was. The null test comes first because
            // GetStringCount needs a table.
            if (table == nullptr || n < 0 || n >= table->GetStringCount()) return 0.0f;
            // The position has already picked the entry, so the offset is 0 here, unlike the
            // kEntry case where number is the offset.
            control->SetTextFromStringRef(table->GetStringRef(n), 0, index);
            break;
        }
        default: break;
    }
    return 1.0f;
}

void gcDoUISetText::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    if (target == kParameterTarget) {
        text += "[";
        text += std::to_string(parameterIndex);
        text += "]";
    }
    text += ".SetText( [";
    switch (source) {
        case kEntry:
            gcStringRef(entry).AppendText(text, false, true);
            if (const gcExpression* offset = gcExpression::Cast(number.Get())) {
                text += " + ";
                offset->AppendText(text);
            }
            break;
        case kStringValue:
            if (stringValue.Get() != nullptr) {
                gcStringValue::AppendValueText(stringValue, text);
            } else {
                text += "???";
            }
            break;
        case kTablePosition:
            if (const gcDesiredStringTable* table = gcDesiredStringTable::Cast(stringTable.Get())) {
                table->AppendDisplayName(text);
                text += "[";
                AppendOptionalText(number, text);
                text += "]";
            } else {
                text += "???";
            }
            break;
        default: break;
    }
    text += "] )";
}

// ---- Set font ----

void gcDoUISetFont::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    font.Write(chunk);
    chunk.End();
}

bool gcDoUISetFont::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    // When ReadHead returns false the read stops at once. Otherwise ok carries the state of the
    // head into the final result. Passing kVersion twice makes the oldest and the newest accepted
    // version the same.
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    ok = font.Read(chunk, pool) && ok;
    return chunk.End() && ok;
}

void gcDoUISetFont::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(font, mask, this, callback, context, context2);
}

void gcDoUISetFont::CopyFrom(const cBase* other) {
    const gcDoUISetFont* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    font = from->font;
}

float gcDoUISetFont::Evaluate() {
    gcUITextControl* control = FindUIWidget<gcUITextControl>(widget);
    if (control == nullptr) return 0.0f;
    // Setting the font the control already has costs no new layout, so a script may repeat this
    // statement freely.
    if (control->font != font) {
        control->font = font;
        control->MarkLayoutDirty();
    }
    return 1.0f;
}

void gcDoUISetFont::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".SetFont( ";
    text += font.GetName();
    text += " )";
}

// ---- Set text colour ----

void gcDoUISetTextColor::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    chunk.WriteInt32(slot);
    chunk.WriteUInt32(colour);
    chunk.End();
}

bool gcDoUISetTextColor::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    slot = chunk.ReadInt32();
    colour = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcDoUISetTextColor::CopyFrom(const cBase* other) {
    const gcDoUISetTextColor* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    slot = from->slot;
    colour = from->colour;
}

float gcDoUISetTextColor::Evaluate() {
    gcUITextControl* control = FindUIWidget<gcUITextControl>(widget);
    if (control == nullptr) return 0.0f;
    // The order of this array gives slot its meaning, so it must stay in step with stored data:
    // slot 1 is the highlighted colour, slot 3 the shadow.
    uint32_t* slots[kSlotCount] = {&control->normalColour, &control->highlightedColour, &control->disabledColour,
                                   &control->shadowColour};
    // The cast turns a negative slot into a huge number (-1 becomes 4294967295), so one comparison
    // rejects both ends. The statement gives 1.0 even then, and the layout is not marked.
    if (static_cast<uint32_t>(slot) < kSlotCount) *slots[slot] = colour;
    return 1.0f;
}

void gcDoUISetTextColor::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, ".SetTextColor( ???, 0x%8X )", colour);
    text += buffer;
}

// ---- Set text sprite ----

void gcDoUISetTextSprite::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    // The index goes through the chunk and the sprite straight to the stream, and Read takes them
    // the same way, index first.
    index.WriteInChunk(chunk);
    sprite.Write(stream);
    chunk.End();
}

bool gcDoUISetTextSprite::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    ok = index.ReadInChunk(chunk, gcExpression::GetStaticType()) && ok;
    ok = sprite.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoUISetTextSprite::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                          void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
    sprite.VisitReferences(mask, this, callback, context, context2);
}

void gcDoUISetTextSprite::CopyFrom(const cBase* other) {
    const gcDoUISetTextSprite* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    index.Assign(from->index);
    sprite.CopyFrom(&from->sprite);
}

float gcDoUISetTextSprite::Evaluate() {
    gcUITextControl* control = FindUIWidget<gcUITextControl>(widget);
    if (control == nullptr) return 0.0f;
    const cObjectHandle handle = ResolveSpriteHandle(sprite);
    const int32_t n = FloatToInt32(EvaluateFloat(index));
    // The range tests must come before the comparison, which reads markupSprites[n]. With 4
    // entries, an index of 4 or -1 changes nothing and still gives 1.0. A sprite that does not
    // resolve replaces the entry with no handle.
    if (n >= 0 && n < control->markupSprites.GetCount() && control->markupSprites[n] != handle) {
        control->markupSprites[n] = handle;
        control->MarkLayoutDirty();
    }
    return 1.0f;
}

void gcDoUISetTextSprite::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".SetTextSprite( ";
    AppendOptionalText(index, text);
    text += ", ";
    sprite.AppendTargetText(text);
    text += " )";
}
