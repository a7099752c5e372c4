/*
 * Lets scripts read, and partly write, a text control's numbers, a dialog's variables and a list
 * source's state as floats. Evaluate and Assign look up their target through the stored widget
 * reference each time they run, and a missing target reads as 0.0 and ignores the write.
 * Layout-affecting writes store a value only when it differs and then mark the control's layout
 * dirty. Read takes the chunk's fields in the order Write put them, after a head that ReadHead has
 * to accept. Operand members need their own handling in VisitReferences and CopyFrom.
 */
#include "game/ui/gcValUIVar.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcEvaluateNode.h"
#include "game/script/gcValNumber.h"
#include "game/ui/gcDoUIEditBoxOp.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUITextControl.h"
#include "game/ui/gcUIWidgetList.h"

// The two assignable values name gcLValue as parent type and the read-only list value names
// gcValue; the C++ bases in between are not named here.
BRZ_IMPLEMENT_CLASS(gcValUITextParam, gcLValue, TypeId::gcValUITextParam);
BRZ_IMPLEMENT_CLASS(gcValUIVar, gcLValue, TypeId::gcValUIVar);
BRZ_IMPLEMENT_CLASS(gcValUIListInfo, gcValue, TypeId::gcValUIListInfo);

// ---- Text parameter ----

void gcValUITextParam::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    WriteHead(chunk, stream, kVersion);
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcValUITextParam::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    // A false return stops at once, but ok is only joined to the final result, so the rest of the
    // chunk is still read before the failure is reported.
    if (!ReadHead(chunk, stream, pool, kOldestVersion, kVersion, &ok)) return false;
    if (chunk.version >= 3) return index.ReadInChunk(chunk) && chunk.End() && ok;
    // Version 2 holds a plain integer. A stored 5 becomes a number node of 5.0, while 0 leaves the
    // operand empty, which also means entry 0.
    const int32_t stored = chunk.ReadInt32();
    // Without this a stored 0 would leave an operand from before the read in place.
    index.Clear();
    if (stored != 0) {
        // The node is created from the caller's pool with this value as its owner; if the factory
        // returns null the index stays empty.
        if (auto* number = static_cast<gcValNumber*>(gcValNumber::GetStaticType()->factory(pool, this))) {
            number->value = static_cast<float>(stored);
            index.SetChild(number);
        }
    }
    return chunk.End() && ok;
}

void gcValUITextParam::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                       void* context2) {
    gcUIWidgetLValue::VisitReferences(mask, parent, callback, context, context2);
    // The index belongs to this class, so it is visited here with this value as the parent, after
    // the base has done its part.
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcValUITextParam::CopyFrom(const cBase* other) {
    const gcValUITextParam* from = Cast(other);
    if (from == nullptr || from == this) return;
    widget.CopyFrom(&from->widget);
    index.Assign(from->index);
}

float gcValUITextParam::Evaluate() {
    const gcUITextControl* control = FindUIWidget<gcUITextControl>(widget);
    if (control == nullptr) return 0.0f;
    const int32_t n = FloatToInt32(EvaluateOperand(index));
    // With three numbers, indices 0 to 2 read an entry, while -1 and 3 give 0.0.
    return n >= 0 && n < control->numbers.GetCount() ? control->numbers[n] : 0.0f;
}

void gcValUITextParam::Assign(float value) {
    gcUITextControl* control = FindUIWidget<gcUITextControl>(widget);
    if (control == nullptr) return;
    const int32_t n = FloatToInt32(EvaluateOperand(index));
    // Assignment never grows the array, and storing an equal number is skipped so that a script
    // repeating it does not cause a new layout.
    if (n < 0 || n >= control->numbers.GetCount() || control->numbers[n] == value) return;
    control->numbers[n] = value;
    control->MarkLayoutDirty();
}

void gcValUITextParam::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".TextParam[";
    gcExpression::AppendOptionalText(index, text);
    text += "]";
}

// ---- Dialog variables ----

void gcValUIVar::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    WriteHead(chunk, stream, kVersion);
    chunk.WriteInt32(variable);
    chunk.End();
}

bool gcValUIVar::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    // The number is not checked here: an unknown variable evaluates to 0.0 and ignores assignment.
    variable = chunk.ReadInt32();
    return chunk.End() && ok;
}

void gcValUIVar::CopyFrom(const cBase* other) {
    const gcValUIVar* from = Cast(other);
    if (from == nullptr || from == this) return;
    widget.CopyFrom(&from->widget);
    variable = from->variable;
}

// Evaluate and Assign share this mapping, so both reach the same float. The results are split: the
// first is returnValue, the second to fourth are variables[0] to variables[2]. Null tells the
// caller to treat the variable as computed or read-only.
float* gcValUIVar::DialogField(gcUIDialog& dialog, int32_t variable) {
    switch (variable) {
        case kArgument1: return &dialog.arguments[0];
        case kArgument2: return &dialog.arguments[1];
        case kArgument3: return &dialog.arguments[2];
        case kResult1: return &dialog.returnValue;
        case kResult2: return &dialog.variables[0];
        case kResult3: return &dialog.variables[1];
        case kResult4: return &dialog.variables[2];
        default: return nullptr;
    }
}

float gcValUIVar::Evaluate() {
    const auto flag = [](bool set) { return set ? 1.0f : 0.0f; };
    switch (variable) {
        // These five concern the widget itself, so they are settled before any dialog is looked
        // up.
        case kTextLength:
        case kCanFocus:
        case kPointerOver:
        case kWrapWidth:
        case kMasked: {
            const gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
            if (target == nullptr) return 0.0f;
            if (variable == kCanFocus) return flag((target->flags & gcUIWidget::kCanFocus) != 0);
            if (variable == kPointerOver) return flag((target->flags & gcUIWidget::kPointerOver) != 0);
            // The two flags above work for any widget; the remaining three need a text control,
            // and other widgets give 0.0.
            const gcUITextControl* control = gcUITextControl::Cast(target);
            if (control == nullptr) return 0.0f;
            if (variable == kWrapWidth) return static_cast<float>(control->wrapWidth);
            if (variable == kMasked) return flag((control->textFlags & gcUITextControl::kMasked) != 0);
            // Counts UTF-16 units up to the terminator, so a surrogate pair counts as two; null
            // text has length 0.
            int32_t length = 0;
            if (const char16_t* shown = control->GetText()) {
                while (shown[length] != u'\0') ++length;
            }
            return static_cast<float>(length);
        }
        default: break;
    }
    gcUIDialog* dialog = FindUIDialog(widget);
    if (dialog == nullptr) return 0.0f;
    if (const float* field = DialogField(*dialog, variable)) return *field;
    switch (variable) {
        // The time is divided as a float to keep fractions: 900 gives 1.5.
        case kSecondsOpen: return static_cast<float>(dialog->time) / 600.0f;
        // Inverted: the pending flag being clear is what reads as 1.0.
        case kOpened: return flag((dialog->runtimeFlags & gcUIDialog::kShownPending) == 0);
        case kBackground: return flag((dialog->flags & gcUIDialog::kBackground) != 0);
        case kOnInterface: return flag(dialog->ui != nullptr && dialog->ui->IsDialogOnStack(dialog));
        case kTopInput: return flag(dialog->ui != nullptr && dialog->ui->GetTopInputDialog() == dialog);
        default: return 0.0f;
    }
}

void gcValUIVar::Assign(float value) {
    if (variable == kWrapWidth || variable == kMasked) {
        gcUITextControl* control = FindUIWidget<gcUITextControl>(widget);
        if (control == nullptr) return;
        if (variable == kWrapWidth) {
            // Clamping comes before the narrowing cast, so 40000 becomes 32767 instead of wrapping
            // to a negative width. The comparison then uses the clamped value.
            const auto width = static_cast<int16_t>(FloatToClampedInt(value, -32768, 32767));
            if (width == control->wrapWidth) return;
            control->wrapWidth = width;
        } else {
            // Any nonzero value sets the bit and zero clears it; the other text flags are kept.
            const uint16_t flags = value != 0.0f ? control->textFlags | gcUITextControl::kMasked
                                                 : control->textFlags & ~gcUITextControl::kMasked;
            if (flags == control->textFlags) return;
            control->textFlags = flags;
        }
        control->MarkLayoutDirty();
        return;
    }
    gcUIDialog* dialog = FindUIDialog(widget);
    if (dialog == nullptr) return;
    if (variable == kBackground) {
        dialog->flags = value != 0.0f ? dialog->flags | gcUIDialog::kBackground : dialog->flags & ~gcUIDialog::kBackground;
    } else if (float* field = DialogField(*dialog, variable)) {
        *field = value;
    }
}

void gcValUIVar::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".???";
}

// ---- List information ----

void gcValUIListInfo::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    WriteHead(chunk, stream, kVersion);
    chunk.WriteInt32(component);
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcValUIListInfo::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    component = chunk.ReadInt32();
    // The operand is read first in the expression so that a false ok cannot skip it and leave the
    // chunk short of its end.
    ok = index.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcValUIListInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcUIWidgetValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcValUIListInfo::CopyFrom(const cBase* other) {
    const gcValUIListInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    widget.CopyFrom(&from->widget);
    component = from->component;
    index.Assign(from->index);
}

float gcValUIListInfo::Evaluate() {
    const gcUIWidgetList* list = FindUIWidget<gcUIWidgetList>(widget);
    cListSubscriber* source = list != nullptr ? list->GetSource() : nullptr;
    if (source == nullptr) return 0.0f;
    switch (component) {
        case kCount: return static_cast<float>(source->count);
        case kSelected: return static_cast<float>(source->selection);
        case kFirstVisible: return static_cast<float>(source->firstVisible);
        case kVisibleRows: return static_cast<float>(source->visibleRows);
        case kItemAt: {
            // Here the operand is a position in the list and the result is the item there.
            const int32_t n = FloatToInt32(EvaluateOperand(index));
            return n >= 0 && n < source->count ? ItemToFloat(source->GetItemAt(n)) : 0.0f;
        }
        // Here the operand is the item itself, converted by FloatToItem, and the result is its
        // position.
        case kIndexOf: return static_cast<float>(source->GetItemPosition(FloatToItem(EvaluateOperand(index))));
        default: return 0.0f;
    }
}

void gcValUIListInfo::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".???";
    // Only these two components use the index, so only they show brackets.
    if (component == kItemAt || component == kIndexOf) {
        text += "[";
        gcExpression::AppendOptionalText(index, text);
        text += "]";
    }
}
