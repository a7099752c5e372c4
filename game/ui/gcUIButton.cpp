/*
 * Reads, writes, copies and draws two text controls that carry extra state sprites. Each class
 * handles its own sprite handles and leaves the rest to gcUITextControl, so the base chunk is
 * nested inside the derived one and must be read in the order it was written. The button
 * recomputes its pressed bit on every tick from the pointers its dialog tracks; the check box
 * changes state through SetChecked or a copy. Sprite choice runs from the most specific state to
 * the base control's sprite, so an empty slot falls through.
 */
#include "game/ui/gcUIButton.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eSprite.h"
#include "game/script/gcScriptFrame.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUIMessages.h"

BRZ_IMPLEMENT_CLASS(gcUIButton, gcUITextControl, TypeId::gcUIButton);
BRZ_IMPLEMENT_CLASS(gcUICheckBox, gcUITextControl, TypeId::gcUICheckBox);

namespace {

// The pad control whose raw value presses a button under a virtual cursor.
constexpr int32_t kAcceptControl = 30;

// The chunk of version around the text control's and count sprites; the
// slots change only when all of it reads.
bool ReadTextControlWithSprites(gcUITextControl& control, cObjectStream& stream, cMemPool* pool, uint32_t version,
                                const char* name, cObjectHandle* const* slots, int32_t slotCount) {
    // The count must not exceed gcUIControl::kSpriteCount, the size of the temporary array. A
    // failed read may still have changed the text control's part, which reads straight into the
    // control.
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, version, name)) return false;
    bool ok = control.gcUITextControl::Read(stream, pool);
    cObjectHandle read[gcUIControl::kSpriteCount];
    // The call stands before "&& ok" so that it runs even after a failure; the same holds for End
    // below, which therefore closes the chunk on every path past BeginVersion.
    ok = gcUIControl::ReadSpriteSlots(chunk, pool, read, slotCount) && ok;
    ok = chunk.End() && ok;
    if (!ok) return false;
    for (int32_t i = 0; i < slotCount; ++i) *slots[i] = read[i];
    return true;
}

// Callers take null as an empty slot and try their next choice.
const eSprite* Resolve(const cObjectHandle& handle) {
    return eSprite::Cast(handle.Get());
}

}  // namespace

// ---- Button ----

void gcUIButton::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcUITextControl::Write(stream);
    // The order here is the stored order and must match the slots array in Read. The pressed bit
    // is not stored.
    const cObjectHandle slots[kSpriteCount] = {pressedSprite, pressedHighlightedSprite};
    WriteSpriteSlots(chunk, slots, kSpriteCount);
    chunk.End();
}

bool gcUIButton::Read(cObjectStream& stream, cMemPool* pool) {
    cObjectHandle* const slots[kSpriteCount] = {&pressedSprite, &pressedHighlightedSprite};
    return ReadTextControlWithSprites(*this, stream, pool, kVersion, "gcUIButton", slots, kSpriteCount);
}

void gcUIButton::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2) {
    gcUITextControl::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(pressedSprite, mask, this, callback, context, context2);
    VisitHandle(pressedHighlightedSprite, mask, this, callback, context, context2);
}

void gcUIButton::CopyFrom(const cBase* other) {
    // Anything that does not cast to a button, and the button itself, leaves this one unchanged.
    const gcUIButton* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcUITextControl::CopyFrom(source);
    buttonState = source->buttonState;
    pressedSprite = source->pressedSprite;
    pressedHighlightedSprite = source->pressedHighlightedSprite;
}

void gcUIButton::Tick(int32_t ticks, const gcEventParams& params) {
    gcUIWidget::Tick(ticks, params);
    // Both bits are required, so a button that cannot take focus never becomes pressed, even with
    // a pointer over it.
    const bool over = (flags & kPointerOver) != 0 && (flags & kCanFocus) != 0;
    bool pressed = false;
    const eInputRecords& records = GetInputRecords();
    if (records.mouse.present != 0 && dialog != nullptr) {
        // Holding the mouse button over this control is not enough: the dialog must also record it
        // as the widget that pointer 0 pressed.
        pressed = records.mouse.controls[1].raw != 0 && over && dialog->pointers[0].pressed == this;
    }
    for (int32_t slot = 0; slot < kGamepadCount && dialog != nullptr; ++slot) {
        // An inactive cursor leaves the result so far alone; with none active, the mouse's result
        // stands. Pointer 0 is the mouse, so slot 0 uses pointer 1.
        if (!IsVirtualCursorActive(slot)) continue;
        pressed = over && GetInputControlState(slot, kAcceptControl).raw != 0 &&
                  dialog->pointers[slot + 1].pressed == this;
    }
    // Only the top bit changes: 0x80000001 released becomes 0x00000001.
    buttonState = pressed ? buttonState | kPressed : buttonState & ~kPressed;
}

bool gcUIButton::IsIdle(bool everyFrame, bool includeSelf) {
    // Tick is what clears the pressed bit, so a focusable button that stopped ticking could stay
    // drawn as pressed.
    if (everyFrame && (flags & kCanFocus) != 0) return false;
    return gcUITextControl::IsIdle(everyFrame, includeSelf);
}

const eSprite* gcUIButton::GetStateSprite(uint32_t layoutFlags) const {
    if (CountsAsEnabled(layoutFlags) && IsPressed()) {
        // With the overlay flag set the highlighted variant is passed over here, and the plain
        // pressed sprite is used.
        if ((controlFlags & kHighlightOverlay) == 0 && IsHighlighted()) {
            if (const eSprite* sprite = Resolve(pressedHighlightedSprite)) return sprite;
        }
        if (const eSprite* sprite = Resolve(pressedSprite)) return sprite;
    }
    return gcUITextControl::GetStateSprite(layoutFlags);
}

const eSprite* gcUIButton::GetHighlightSprite() const {
    if (const eSprite* sprite = Resolve(pressedHighlightedSprite)) return sprite;
    return gcUITextControl::GetHighlightSprite();
}

// ---- Check box ----

void gcUICheckBox::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcUITextControl::Write(stream);
    // The checked state is not stored, only its sprites.
    WriteSpriteSlots(chunk, checkedSprites, kSpriteCount);
    chunk.End();
}

bool gcUICheckBox::Read(cObjectStream& stream, cMemPool* pool) {
    cObjectHandle* const slots[kSpriteCount] = {&checkedSprites[0], &checkedSprites[1], &checkedSprites[2]};
    return ReadTextControlWithSprites(*this, stream, pool, kVersion, "gcUICheckBox", slots, kSpriteCount);
}

void gcUICheckBox::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                   void* context2) {
    gcUITextControl::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(checkedSprites, kSpriteCount, mask, this, callback, context, context2);
}

void gcUICheckBox::CopyFrom(const cBase* other) {
    const gcUICheckBox* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcUITextControl::CopyFrom(source);
    // Copied directly, so no message goes out, unlike SetChecked.
    checkState = source->checkState;
    for (int32_t i = 0; i < kSpriteCount; ++i) checkedSprites[i] = source->checkedSprites[i];
}

const eSprite* gcUICheckBox::GetStateSprite(uint32_t layoutFlags) const {
    if (IsChecked()) {
        int32_t index = kDisabled;
        if (CountsAsEnabled(layoutFlags)) {
            index = (controlFlags & kHighlightOverlay) == 0 && IsHighlighted() ? kHighlighted : kNormal;
        }
        if (const eSprite* sprite = Resolve(checkedSprites[index])) return sprite;
        // When the wanted slot is empty, the first filled one stands in, so the box still looks
        // checked. With only slot 2 filled, each checked state shows slot 2; with none filled, the
        // base sprite is used.
        for (const cObjectHandle& handle : checkedSprites) {
            if (const eSprite* sprite = Resolve(handle)) return sprite;
        }
    }
    return gcUITextControl::GetStateSprite(layoutFlags);
}

const eSprite* gcUICheckBox::GetHighlightSprite() const {
    if (const eSprite* sprite = Resolve(checkedSprites[kHighlighted])) return sprite;
    return gcUITextControl::GetHighlightSprite();
}

void gcUICheckBox::SetChecked(bool checked) {
    // Setting the current state again sends nothing, which also ends a handler's repeated call
    // with the same value.
    if (IsChecked() == checked) return;
    // Stored before the message goes out, so a handler that asks IsChecked sees the new state.
    checkState = checked ? checkState | kChecked : checkState & ~kChecked;
    MarkLayoutDirty();
    gcEventContext context;
    FillEventContext(context);
    static_cast<void>(DispatchMessage(gcUIMessage::kChecked, context, gcEventParams(checked ? 1.0f : 0.0f, 0.0f,
                                                                                    0.0f, 0.0f)));
}
