/*
 * Implements two text controls: one in which the player types, and one that scrolls text too wide
 * for its box. The edit box changes the text buffer in place and keeps a caret index into it;
 * Update turns input into edits while the box has focus, and Tick blinks the caret. The marquee
 * moves a horizontal offset in Tick and applies it in DrawContent, clipped to the content
 * rectangle. In both, OnTextChanged brings this extra state back in line when the text is
 * replaced.
 */
#include "game/ui/gcUIEditBox.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cString.h"
#include "cCore/cTransform.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInputState.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoDevice.h"
#include "game/ui/gcUIDialog.h"

#include <algorithm>
#include <cstring>

BRZ_IMPLEMENT_CLASS(gcUIEditBox, gcUITextControl, TypeId::gcUIEditBox);
BRZ_IMPLEMENT_CLASS(gcUIMarqueeControl, gcUITextControl, TypeId::gcUIMarqueeControl);

namespace {

// Keyboard controls.
constexpr int32_t kTabKey = 54, kShiftKey = 62, kBackspaceKey = 53, kDeleteKey = 81;
constexpr int32_t kHomeKey = 79, kEndKey = 82, kLeftKey = 85, kRightKey = 87;

const eInputControl& Key(int32_t control) {
    return GetInputRecords().keyboard.controls[control];
}

// Includes key repeats, so holding Backspace or Delete goes on deleting.
bool Struck(int32_t control) {
    return Key(control).pressed != 0 || Key(control).repeat != 0;
}

// The content rectangle (x, y, width, height in interface units, y up)
// carried into the interface plane by the parent transform.
eScreenRectF ContentRectInPlane(const cTransform& parentTransform, const float position[2], const float size[2]) {
    cVector3 lower, upper;
    // Interface y becomes z in the plane. Two opposite corners are carried over, and the minimum
    // and absolute difference keep the size from going negative if the transform flips an axis.
    lower.SetTransformed(cVector3{position[0], 0.0f, position[1], 1.0f}, parentTransform);
    upper.SetTransformed(cVector3{position[0] + size[0], 0.0f, position[1] + size[1], 1.0f}, parentTransform);
    return {std::min(lower.x, upper.x), std::min(lower.z, upper.z), std::fabs(upper.x - lower.x),
            std::fabs(upper.z - lower.z)};
}

}  // namespace

// ---- Edit box ----

void gcUIEditBox::Write(cObjectStream& stream) const {
    // The base class writes its own data inside this chunk. Read must take the fields in the same
    // order. The caret position and blink timer are running state and are not saved.
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcUITextControl::Write(stream);
    chunk.WriteUInt32(editFlags);
    chunk.WriteInt32(blinkPeriod);
    WriteSpriteSlots(chunk, &caretSprite, 1);
    chunk.End();
}

bool gcUIEditBox::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcUIEditBox")) return false;
    bool ok = gcUITextControl::Read(stream, pool);
    // Values go into locals first, so a chunk that fails leaves this class's own fields as they
    // were, although the base class has already read its part.
    const uint32_t readFlags = chunk.ReadUInt32();
    const int32_t readPeriod = chunk.ReadInt32();
    cObjectHandle readCaret;
    // The call stands left of the && so that the slots are read even after the base class failed.
    ok = ReadSpriteSlots(chunk, pool, &readCaret, 1) && ok;
    ok = chunk.End() && ok;
    if (!ok) return false;
    editFlags = readFlags;
    blinkPeriod = readPeriod;
    caretSprite = readCaret;
    return true;
}

void gcUIEditBox::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    gcUITextControl::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(caretSprite, mask, this, callback, context, context2);
}

void gcUIEditBox::CopyFrom(const cBase* other) {
    const gcUIEditBox* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcUITextControl::CopyFrom(source);
    editFlags = source->editFlags;
    caretSprite = source->caretSprite;
    blinkPeriod = source->blinkPeriod;
    // Copied along with the settings, though Write leaves them out, so a copy continues with the
    // same caret and blink phase.
    caret = source->caret;
    blinkTimer = source->blinkTimer;
}

// Counts characters up to the terminator, whereas text.GetCount() is the size of the buffer. An
// empty buffer has no terminator to look for and gives 0.
int32_t gcUIEditBox::GetTextLength() const {
    return text.GetCount() > 0 ? WStrLen(text.data) : 0;
}

// Clamps to the text, so callers may step past either end: with 5 characters, 9 becomes 5 and -1
// becomes 0. A caret that moves is shown at once and its blink starts over, so it stays visible
// while moving.
void gcUIEditBox::SetCaret(int32_t position) {
    position = std::clamp(position, 0, GetTextLength());
    if (position == caret) return;
    caret = position;
    editFlags |= kCaretShown;
    MarkLayoutDirty();
    blinkTimer = blinkPeriod;
}

// Inserts at the position, or at the caret for -1. The buffer does not grow, and text that does
// not fit is dropped whole: with room for 8 and 5 characters present, 2 more fit with the
// terminator, but 3 are refused.
void gcUIEditBox::InsertText(const char16_t* inserted, int32_t position) {
    const int32_t count = WStrLen(inserted);
    const int32_t capacity = text.GetCount();
    const int32_t length = GetTextLength();
    if (position < -1 || count == 0 || capacity == 0 || length + count + 1 > capacity) return;
    const int32_t at = std::min(position < 0 ? caret : position, length);
    // The ranges overlap, hence memmove; the extra character is the terminator.
    std::memmove(text.data + at + count, text.data + at, sizeof(char16_t) * static_cast<size_t>(length - at + 1));
    std::memcpy(text.data + at, inserted, sizeof(char16_t) * static_cast<size_t>(count));
    // Text inserted at or before the caret pushes it along, so typing leaves the caret behind the
    // new character.
    if (at <= caret) caret += count;
    // The base version is called by name because this class's own override would send the caret to
    // the end after each edit.
    gcUITextControl::OnTextChanged();
}

// Deletes from the position, or from the caret for -1, and cuts the count to what is there. For
// example, deleting 3 at 2 from "abcdef" with the caret at 4 leaves "abf" and the caret at 2.
void gcUIEditBox::DeleteText(int32_t count, int32_t position) {
    const int32_t length = GetTextLength();
    const int32_t at = position < 0 ? caret : position;
    if (position < -1 || count < 1 || text.GetCount() == 0 || at >= length) return;
    const int32_t removed = std::min(count, length - at);
    std::memmove(text.data + at, text.data + at + removed,
                 sizeof(char16_t) * static_cast<size_t>(length - at - removed + 1));
    // A caret inside the removed run stops at its start.
    if (at < caret) caret = std::max(at, caret - removed);
    gcUITextControl::OnTextChanged();
}

void gcUIEditBox::Backspace() {
    // Without this test a caret at 0 would pass -1, which DeleteText takes as the caret itself,
    // and the first character would be deleted.
    if (caret > 0) DeleteText(1, caret - 1);
}

void gcUIEditBox::Update(int32_t ticks, const gcEventParams& params) {
    gcUIWidget::Update(ticks, params);
    if ((flags & kFocused) == 0) return;
    if (dialog != nullptr) {
        const int32_t direction = dialog->GetNavigationDirection();
        if (direction == gcUIDialog::kLeft) SetCaret(caret - 1);
        if (direction == gcUIDialog::kRight) SetCaret(caret + 1);
        // While the box holds the focus the dialog leaves navigation to it, so the box has to pass
        // up and down on itself or they would have no effect.
        if (direction == gcUIDialog::kUp || direction == gcUIDialog::kDown) {
            static_cast<void>(dialog->MoveFocus(direction, nullptr));
        }
    }
    static_cast<void>(HandleKeys());
}

// Does at most one thing per call, with the control keys tested before typed characters. True
// means that a key was used.
bool gcUIEditBox::HandleKeys() {
    if (Struck(kTabKey)) {
        if (dialog != nullptr) {
            const bool back = Key(kShiftKey).raw != 0;
            static_cast<void>(dialog->MoveFocus(back ? gcUIDialog::kLeft : gcUIDialog::kRight, nullptr));
        }
        return true;
    }
    if (Struck(kBackspaceKey)) {
        Backspace();
        return true;
    }
    if (Struck(kDeleteKey)) {
        DeleteText(1, -1);
        return true;
    }
    if (Key(kLeftKey).repeat != 0 || Key(kRightKey).repeat != 0) {
        SetCaret(caret + (Key(kLeftKey).repeat != 0 ? -1 : 1));
        return true;
    }
    if (Struck(kHomeKey) || Struck(kEndKey)) {
        SetCaret(Struck(kHomeKey) ? 0 : GetTextLength());
        return true;
    }
    const char typed[2] = {static_cast<char>(GetInputRecords().keyboard.typedCharacter), '\0'};
    // Zero means nothing was typed. Backspace (8) and Tab (9) also arrive as characters and must
    // not end up in the text.
    if (typed[0] == 0 || typed[0] == 8 || typed[0] == 9) return false;
    char16_t wide[2];
    StrToWStrN(wide, typed, 2);
    InsertText(wide, -1);
    return true;
}

void gcUIEditBox::Tick(int32_t ticks, const gcEventParams& params) {
    gcUIWidget::Tick(ticks, params);
    // Toggles the caret when the timer runs out: with a period of 300 and 100 ticks per call, on
    // the third call. A period of 0 keeps the timer at 0 after that, so the caret no longer
    // blinks.
    if (blinkTimer > 0) {
        blinkTimer -= ticks;
        if (blinkTimer > 0) return;
        editFlags ^= kCaretShown;
    }
    blinkTimer = blinkPeriod;
}

void gcUIEditBox::SetFocus(bool focus, bool notify) {
    gcUITextControl::SetFocus(focus, notify);
    // Follows the kFocused flag left by the base class rather than the argument, in case the two
    // differ. With kFocusInside set, the dialog's UpdateInput does not move the focus on
    // directions.
    flags = (flags & kFocused) != 0 ? flags | kFocusInside : flags & ~kFocusInside;
}

// A blinking caret needs work in each frame, and a present keyboard may bring typing at any time,
// so each rules out idleness for its own kind of query.
bool gcUIEditBox::IsIdle(bool everyFrame, bool includeSelf) {
    if (everyFrame && blinkPeriod > 0) return false;
    if (!everyFrame && GetInputRecords().keyboard.present != 0) return false;
    return gcUITextControl::IsIdle(everyFrame, includeSelf);
}

void gcUIEditBox::OnTextChanged() {
    gcUITextControl::OnTextChanged();
    // Reached when the text is changed from outside; InsertText and DeleteText go around it and
    // place the caret themselves.
    SetCaret(GetTextLength());
}

// Gives -1 and an empty sprite during the hidden half of the blink. The sprite pointer may be
// null.
int32_t gcUIEditBox::GetCaret(cObjectHandle* sprite) const {
    const bool shown = (editFlags & kCaretShown) != 0;
    if (sprite != nullptr) *sprite = shown ? caretSprite : cObjectHandle{};
    return shown ? caret : -1;
}

// ---- Marquee ----

void gcUIMarqueeControl::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcUITextControl::Write(stream);
    chunk.WriteUInt32(marqueeFlags);
    chunk.WriteInt32(startDelay);
    chunk.WriteInt32(speed);
    chunk.End();
}

bool gcUIMarqueeControl::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcUIMarqueeControl")) return false;
    bool ok = gcUITextControl::Read(stream, pool);
    const uint32_t readFlags = chunk.ReadUInt32();
    const int32_t readDelay = chunk.ReadInt32();
    const int32_t readSpeed = chunk.ReadInt32();
    ok = chunk.End() && ok;
    if (!ok) return false;
    // Assigned only after the whole chunk has been read successfully, as in the edit box.
    marqueeFlags = readFlags;
    startDelay = readDelay;
    speed = readSpeed;
    return true;
}

void gcUIMarqueeControl::CopyFrom(const cBase* other) {
    const gcUIMarqueeControl* source = Cast(other);
    if (source == nullptr || source == this) return;
    gcUITextControl::CopyFrom(source);
    marqueeFlags = source->marqueeFlags;
    startDelay = source->startDelay;
    delayTimer = source->delayTimer;
    speed = source->speed;
    scrollOffset = source->scrollOffset;
}

void gcUIMarqueeControl::Tick(int32_t ticks, const gcEventParams& params) {
    gcUIWidget::Tick(ticks, params);
    Scroll(ticks);
}

// Moves the text left after a pause and brings it round again. With text 300 wide in a box of 200,
// the offset runs from 0 to just below -300, jumps to 200, and runs back to 0, where the next
// pause begins.
void gcUIMarqueeControl::Scroll(int32_t ticks) {
    if (ticks == 0) return;
    const float textWidth = textSize[0];
    const float boxWidth = defaultSize[0];
    // Text that fits does not scroll, and any offset left from longer text is cleared.
    if (!(textWidth > boxWidth)) {
        scrollOffset = 0.0f;
        return;
    }
    // The timer stops once past the delay, so long play never overflows it.
    if (delayTimer <= startDelay) delayTimer += ticks;
    if (delayTimer <= startDelay) return;
    const float moved = scrollOffset - (static_cast<float>(ticks) * kSecondsPerTick) * static_cast<float>(speed);
    // Coming in from the right, the text is stopped exactly at 0 rather than a little past it, and
    // clearing the timer starts the pause again.
    if (scrollOffset > 0.0f && moved <= 0.0f) {
        scrollOffset = 0.0f;
        delayTimer = 0;
    } else if (scrollOffset < 0.0f && moved < -textWidth) {
        // The text has fully left on the left side; it re-enters from the right edge of the box.
        scrollOffset = boxWidth;
    } else {
        scrollOffset = moved;
    }
}

bool gcUIMarqueeControl::IsIdle(bool everyFrame, bool includeSelf) {
    // Scrolling advances in Tick, so the control is not idle for the per-frame query.
    return everyFrame ? false : gcUITextControl::IsIdle(everyFrame, includeSelf);
}

void gcUIMarqueeControl::GetContentSize(float out[2], uint32_t layoutFlags) {
    gcUITextControl::GetContentSize(out, layoutFlags);
    // Reports no width of its own, so that long text does not widen the box it is meant to scroll
    // in; the height is kept.
    out[0] = 0.0f;
}

void gcUIMarqueeControl::DrawContent(eCamera* camera, const cTransform& parentTransform,
                                     const float contentPosition[2], const float contentSize[2], float alpha,
                                     float drawScale, float drawAngle, uint32_t layoutFlags) {
    if (camera == nullptr) return;
    // The clip comes from the unshifted position: the window stays still while the text moves
    // behind it.
    const eScreenRect clip = ComputeScreenClipRect(camera, ContentRectInPlane(parentTransform, contentPosition, contentSize));
    eScreenRect saved;
    GetDeviceScissorRect(&saved);
    SetDeviceScissorRect(&clip);
    const float moved[2] = {contentPosition[0] + scrollOffset, contentPosition[1]};
    gcUITextControl::DrawContent(camera, parentTransform, moved, contentSize, alpha, drawScale, drawAngle,
                                 layoutFlags);
    // The scissor rectangle is device state, so the former one must be put back or later drawing
    // would be cut to this box.
    SetDeviceScissorRect(&saved);
}

void gcUIMarqueeControl::OnTextChanged() {
    gcUITextControl::OnTextChanged();
    // New text starts at its resting position with the full delay ahead of it.
    scrollOffset = 0.0f;
    delayTimer = 0;
}
