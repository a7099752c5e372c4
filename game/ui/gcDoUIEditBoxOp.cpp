/*
 * Runs script actions on two kinds of widget: editing the text or caret of an edit box, and
 * selecting in or changing the list behind a list widget. Each Evaluate looks up its widget anew
 * and gives 0.0 if it is not found, then evaluates the operand it needs and calls the widget or
 * its source. List items are 32-bit values, so numbers travel through FloatToItem as their bits.
 */
#include "game/ui/gcDoUIEditBoxOp.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcStringValue.h"
#include "game/ui/gcUIEditBox.h"
#include "game/ui/gcUIWidgetList.h"

#include <algorithm>
#include <cstring>

BRZ_IMPLEMENT_CLASS(gcDoUIEditBoxOp, gcAction, TypeId::gcDoUIEditBoxOp);
BRZ_IMPLEMENT_CLASS(gcDoUIListOp, gcAction, TypeId::gcDoUIListOp);

uint32_t FloatToItem(float value) {
    uint32_t item = 0;
    // Copies the bits instead of converting the number, so 1.0 becomes 0x3F800000 and not 1. Items
    // made from 0.0 and -0.0 therefore differ. ItemToFloat reverses this exactly.
    std::memcpy(&item, &value, sizeof item);
    return item;
}

float ItemToFloat(uint32_t item) {
    float value = 0.0f;
    std::memcpy(&value, &item, sizeof value);
    return value;
}

// ---- Edit box ----

void gcDoUIEditBoxOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    chunk.WriteInt32(operation);
    text.Write(chunk);
    number.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoUIEditBoxOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    operation = chunk.ReadInt32();
    // Each read stands before ok, so an earlier failure does not skip it and the fields after it
    // are still read in their stored order.
    ok = text.Read(chunk, gcStringValue::GetStaticType()) && ok;
    ok = number.ReadInChunk(chunk, gcExpression::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcDoUIEditBoxOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(text.Get(), mask, this, callback, context, context2);
    VisitOperand(number.Get(), mask, this, callback, context, context2);
}

void gcDoUIEditBoxOp::CopyFrom(const cBase* other) {
    const gcDoUIEditBoxOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    operation = from->operation;
    text.Assign(from->text);
    number.Assign(from->number);
}

float gcDoUIEditBoxOp::Evaluate() {
    gcUIEditBox* box = FindUIWidget<gcUIEditBox>(widget);
    if (box == nullptr) return 0.0f;
    switch (operation) {
        case kAppend:
        case kInsert: {
            gcStringValue* value = gcStringValue::Cast(text.Get());
            // A missing text operand, or one of another class, leaves the box unchanged and
            // reports 0.0.
            if (value == nullptr) return 0.0f;
            // One unit more than kMaxText leaves room for the terminating zero; the same size is
            // passed to GetText, so the two must change together.
            char16_t inserted[kMaxText + 1] = {};
            value->GetText(inserted, kMaxText + 1);
            // Append gives the end of the text as its position; insert passes -1 in place of one.
            box->InsertText(inserted, operation == kAppend ? box->GetTextLength() : -1);
            break;
        }
        case kDeleteForward: box->DeleteText(1, -1); break;
        case kDeleteBackward: box->Backspace(); break;
        case kSetCaret:
        case kMoveCaret: {
            // In 64 bits, so that adding a large step to the caret cannot overflow before the
            // clamp.
            const int64_t n = FloatToInt32(EvaluateFloat(number));
            const int64_t position = operation == kSetCaret ? n : box->caret + n;
            // A caret at 3 moved by -5 gives -2 and lands on 0. The clamp ignores the text's
            // length and only keeps the cast to int32_t in range.
            box->SetCaret(static_cast<int32_t>(std::clamp<int64_t>(position, 0, INT32_MAX)));
            break;
        }
        default: break;
    }
    // Reports that the box was found, not that something changed: an unknown operation also
    // arrives here.
    return 1.0f;
}

void gcDoUIEditBoxOp::ToScriptText(std::string& out) const {
    widget.AppendTargetText(out);
    out += ".???" "( ";
    // An operand is printed only for the operations that use it.
    if (operation == kAppend || operation == kInsert) gcStringValue::AppendValueText(text, out);
    if (operation == kSetCaret || operation == kMoveCaret) AppendOptionalText(number, out);
    out += " )";
}

// ---- List ----

void gcDoUIListOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    value.WriteInChunk(chunk);
    chunk.WriteInt32(operation);
    chunk.End();
}

bool gcDoUIListOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    // The value comes before the operation here, the reverse of the edit box's order; Write
    // agrees.
    ok = value.ReadInChunk(chunk, gcExpression::GetStaticType()) && ok;
    operation = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcDoUIListOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(value.Get(), mask, this, callback, context, context2);
}

void gcDoUIListOp::CopyFrom(const cBase* other) {
    const gcDoUIListOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    value.Assign(from->value);
    operation = from->operation;
}

void gcDoUIListOp::SetCount(cListSubscriber& source, int32_t n) {
    // Compares counts only, so a list of the right length keeps its items whatever they are.
    if (n == source.count) return;
    source.OnListCleared();
    // A negative n is left as it is: the list is cleared and the loop adds nothing.
    n = std::min(n, kMaxCount);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t before = source.count;
        // The items are the floats 0 to n - 1: n = 3 adds 0.0, 1.0 and 2.0.
        source.OnItemAdded(FloatToItem(static_cast<float>(i)));
        // An unchanged count means the source did not take the item, so the remaining ones are not
        // tried.
        if (source.count == before) break;
    }
}

float gcDoUIListOp::Evaluate() {
    gcUIWidgetList* list = FindUIWidget<gcUIWidgetList>(widget);
    cListSubscriber* source = list != nullptr ? list->GetSource() : nullptr;
    if (source == nullptr) return 0.0f;
    const float number = EvaluateFloat(value);
    // Positions and counts use the integer n, while adding and removing by value use number
    // itself, so 2.5 is stored as 2.5.
    const int32_t n = FloatToInt32(number);
    // Selecting acts on the widget and not on its source, so it comes before the source's check
    // and activation.
    if (operation == kSelect) {
        static_cast<void>(list->Select(n));
        return 0.0f;
    }
    // This range test lets the switch's default stand for kRemoveValue; a new code placed between
    // the two limits would fall into that default too.
    if (operation < kAddItem || operation > kRemoveValue || !source->ReservedSlot13()) return 0.0f;
    source->Activate();
    switch (operation) {
        case kAddItem: source->OnItemAdded(FloatToItem(number)); break;
        case kRemoveAt:
            // OnItemRemoved takes an item, so the position is first checked and then looked up;
            // with three items, 3 is already out of range.
            if (n >= 0 && n < source->count) source->OnItemRemoved(source->GetItemAt(n));
            break;
        case kClear: source->OnListCleared(); break;
        case kSetCount: SetCount(*source, n); break;
        default: source->OnItemRemoved(FloatToItem(number)); break;
    }
    return 0.0f;
}

void gcDoUIListOp::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".???" "( ";
    // Printed whatever the operation, including kClear, which evaluates the operand but does not
    // use its number.
    AppendOptionalText(value, text);
    text += " )";
}
