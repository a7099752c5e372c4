/*
 * Changes widgets and dialogs from script: position, size, opacity, visibility, enabled state,
 * sprites, origin and input focus. Each statement resolves its selector on evaluation and writes
 * straight to the object found. The state statement applies several properties in one go, chosen
 * by a bit mask, and shares SetControlSprite with the sprite statement. Sprite and size changes
 * mark the control's layout dirty only when the stored value really differs.
 */
#include "game/ui/gcDoUISetState.h"

#include "cCore/cTypeTable.h"
#include "game/ui/gcDoUISetText.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIControl.h"
#include "game/ui/gcUIDialog.h"

BRZ_IMPLEMENT_CLASS(gcDoUISetState, gcAction, TypeId::gcDoUISetState);
BRZ_IMPLEMENT_CLASS(gcDoUISetSprite, gcAction, TypeId::gcDoUISetSprite);
BRZ_IMPLEMENT_CLASS(gcDoUISetOrigin, gcAction, TypeId::gcDoUISetOrigin);
BRZ_IMPLEMENT_CLASS(gcDoUISetFocus, gcAction, TypeId::gcDoUISetFocus);

bool SetControlSprite(gcUIControl& control, int32_t slot, cObjectHandle handle) {
    // The unsigned comparison rejects both ends at once: slot -1 becomes 4294967295 and fails just
    // like a slot that is too large.
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(gcUIControl::kSpriteCount)) return false;
    // Setting the handle already held costs no new layout, yet still counts as success.
    if (control.sprites[slot] != handle) {
        control.sprites[slot] = handle;
        control.MarkLayoutDirty();
    }
    return true;
}

// ---- Set state ----

void gcDoUISetState::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    chunk.WriteUInt32(mask);
    // Every value is stored, including those whose mask bit is clear, so the layout of the chunk
    // does not depend on the mask.
    for (const cOwnedPtr& value : values) value.WriteInChunk(chunk);
    chunk.WriteInt32(spriteSlot);
    sprite.Write(stream);
    chunk.End();
}

bool gcDoUISetState::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    mask = chunk.ReadUInt32();
    // ReadInChunk comes first in the expression so that a failed value does not stop the later
    // ones from being consumed; spriteSlot and sprite follow them in the chunk.
    for (cOwnedPtr& value : values) ok = value.ReadInChunk(chunk, gcExpression::GetStaticType()) && ok;
    spriteSlot = chunk.ReadInt32();
    ok = sprite.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

// The parameter is called visitMask because plain mask would hide the member that selects the
// properties.
void gcDoUISetState::VisitReferences(uint32_t visitMask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcUIWidgetAction::VisitReferences(visitMask, parent, callback, context, context2);
    for (cOwnedPtr& value : values) VisitOperand(value.Get(), visitMask, this, callback, context, context2);
    sprite.VisitReferences(visitMask, this, callback, context, context2);
}

void gcDoUISetState::CopyFrom(const cBase* other) {
    const gcDoUISetState* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    mask = from->mask;
    for (int32_t i = 0; i < kValueCount; ++i) values[i].Assign(from->values[i]);
    spriteSlot = from->spriteSlot;
    sprite.CopyFrom(&from->sprite);
}

float gcDoUISetState::Evaluate() {
    gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    if (target == nullptr) return 0.0f;
    gcUIControl* control = gcUIControl::Cast(target);
    // Tested before anything is written, so a mask with a control bit leaves a widget that is no
    // control wholly unchanged, even where other bits would apply. The sprite and size branches
    // use control without a test and rely on this.
    if ((mask & kControlBits) != 0 && control == nullptr) return 0.0f;
    // Runs one pass beyond the last index of values. That pass has no expression, so its bit has
    // to be kSprite, which is handled before values is indexed.
    for (int32_t i = 0; i <= kValueCount; ++i) {
        const uint32_t bit = 1u << i;
        if ((mask & bit) == 0) continue;
        if (bit == kSprite) {
            static_cast<void>(SetControlSprite(*control, spriteSlot, ResolveSpriteHandle(sprite)));
            continue;
        }
        // Evaluated in ascending bit order, each right before it is applied, so a later expression
        // runs with the earlier changes already made.
        const float value = EvaluateFloat(values[i]);
        switch (bit) {
            // SetPosition takes both coordinates, so the other one is read back and kept. From
            // (10, 20), kX with 30 gives (30, 20); kY with 40 after that gives (30, 40).
            case kX: target->SetPosition(value, target->GetPosition(1)); break;
            case kY: target->SetPosition(target->GetPosition(0), value); break;
            case kWidth:
            case kHeight: {
                // The size is written directly to the control's field, so the layout has to be
                // marked here. Index 0 is the width, 1 the height.
                float& size = control->defaultSize[bit == kWidth ? 0 : 1];
                if (size != value) {
                    size = value;
                    control->MarkLayoutDirty();
                }
                break;
            }
            case kOpacity: target->SetOpacity(value); break;
            // Anything but zero shows the widget, so 0.5 and -1.0 both count as true.
            case kVisible: target->SetVisible(value != 0.0f); break;
            // Takes whichever value bit has no case above. A new property needs its own case, or
            // it would switch the enabled state.
            default: target->SetEnabled(value != 0.0f); break;
        }
    }
    return 1.0f;
}

void gcDoUISetState::ToScriptText(std::string& text) const {
    text += "UISetStates( ";
    widget.AppendTargetText(text);
    // Each round clears the lowest set bit, giving one placeholder per bit: 0x15 goes to 0x14,
    // 0x10 and 0, so three are written.
    for (uint32_t bits = mask; bits != 0; bits &= bits - 1) text += ", ???";
    text += " )";
}

// ---- Set sprite ----

void gcDoUISetSprite::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    chunk.WriteInt32(slot);
    sprite.Write(stream);
    chunk.End();
}

bool gcDoUISetSprite::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    // The slot is stored as read; its range is tested in SetControlSprite when the statement runs.
    slot = chunk.ReadInt32();
    ok = sprite.Read(stream, pool) && ok;
    return chunk.End() && ok;
}

void gcDoUISetSprite::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcUIWidgetAction::VisitReferences(mask, parent, callback, context, context2);
    sprite.VisitReferences(mask, this, callback, context, context2);
}

void gcDoUISetSprite::CopyFrom(const cBase* other) {
    const gcDoUISetSprite* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    slot = from->slot;
    sprite.CopyFrom(&from->sprite);
}

float gcDoUISetSprite::Evaluate() {
    gcUIControl* control = FindUIWidget<gcUIControl>(widget);
    if (control == nullptr) return 0.0f;
    // The outcome is dropped: a slot out of range changes nothing, and the statement still gives
    // 1.0 because the control was found.
    static_cast<void>(SetControlSprite(*control, slot, ResolveSpriteHandle(sprite)));
    return 1.0f;
}

void gcDoUISetSprite::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".Set???Sprite( ";
    sprite.AppendTargetText(text);
    text += " )";
}

// ---- Set origin ----

void gcDoUISetOrigin::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    chunk.WriteInt32(origin);
    chunk.WriteUInt8(dialogFlag);
    chunk.End();
}

bool gcDoUISetOrigin::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kVersion, kVersion, &ok)) return false;
    origin = chunk.ReadInt32();
    dialogFlag = chunk.ReadUInt8();
    return chunk.End() && ok;
}

void gcDoUISetOrigin::CopyFrom(const cBase* other) {
    const gcDoUISetOrigin* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    origin = from->origin;
    dialogFlag = from->dialogFlag;
}

// One number serves two fields: the dialog's alignment when dialogFlag is set, otherwise the
// widget's anchor. The result is 1.0 even when neither resolves, unlike the other statements here.
float gcDoUISetOrigin::Evaluate() {
    if (dialogFlag != 0) {
        if (gcUIDialog* dialog = FindUIDialog(widget)) dialog->alignment = static_cast<uint32_t>(origin);
    } else if (gcUIWidget* target = FindUIWidget<gcUIWidget>(widget)) {
        target->anchor = origin;
    }
    return 1.0f;
}

void gcDoUISetOrigin::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".SetOrigin( ??? )";
}

// ---- Set focus ----

void gcDoUISetFocus::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteHead(stream);
    chunk.WriteUInt8(raise);
    chunk.End();
}

bool gcDoUISetFocus::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    bool ok = false;
    if (!ReadHead(chunk, stream, pool, kOldestVersion, kVersion, &ok)) return false;
    // Chunks before version 3 hold no such byte, so none is read. The explicit 0 also replaces
    // whatever an object being read again held before.
    raise = chunk.version >= 3 ? chunk.ReadUInt8() : 0;
    return chunk.End() && ok;
}

void gcDoUISetFocus::CopyFrom(const cBase* other) {
    const gcDoUISetFocus* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyHead(*from);
    raise = from->raise;
}

float gcDoUISetFocus::Evaluate() {
    gcUIWidget* target = FindUIWidget<gcUIWidget>(widget);
    gcUIDialog* dialog = target != nullptr ? target->dialog : nullptr;
    if (dialog == nullptr) return 0.0f;
    // The re-show rule of the stack moves an open dialog to the very top with the input focus.
    if (raise != 0 && dialog->ui != nullptr && dialog->ui->IsDialogOnStack(dialog)) {
        // Only a dialog already on the stack is raised; a closed one is not opened by this
        // statement, though its focused widget is still set below.
        static_cast<void>(dialog->ui->PushDialog(dialog));
    }
    // Comes after the push, so the choice of widget is the last focus change made here. A refusal
    // does not alter the result.
    static_cast<void>(dialog->SetFocusedWidget(target->key));
    return 1.0f;
}

void gcDoUISetFocus::ToScriptText(std::string& text) const {
    widget.AppendTargetText(text);
    text += ".SetFocus( )";
}
