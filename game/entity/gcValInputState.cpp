/*
 * Turns keyboard and mouse records into script numbers, with flags as 0 or 1 and tick counts as
 * seconds. Each Evaluate answers the device-wide components itself and passes the remaining ones
 * to ControlComponent with its device's control array and count. Nothing is cached between calls,
 * so a result reflects the input records at that moment. The stored form and copying are shared by
 * both classes.
 */
#include "game/entity/gcValInputState.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "game/script/gcTicks.h"

BRZ_IMPLEMENT_CLASS(gcValKeyboardState, gcValue, TypeId::gcValKeyboardState);
BRZ_IMPLEMENT_CLASS(gcValMouseState, gcValue, TypeId::gcValMouseState);

namespace {

// Write stores these numbers as they are, so renumbering would change the meaning of saved data.
// The text methods also rely on the order, as they test ranges of components.
enum Component : int32_t {
    kPressed = 0,
    kValue = 1,
    kReleased = 2,
    kDoublePressed = 3,
    kControlValue = 4,
    kHeldSeconds = 5,
    kIdleSeconds = 6,
    kPresent = 7,
    kPresenceChanged = 8,
    kCursorX = 9,
    kCursorY = 10,
    kSelectionActive = 11,
    kSelectionIsClick = 12,
    kMoved = 13,
    kMoveX = 14,
    kMoveY = 15,
    kCaptured = 16,
};

float Flag(bool set) {
    return set ? 1.0f : 0.0f;
}

// Components 0 to 5 of a control; a control outside the device reads released.
float ControlComponent(const eInputControl* controls, int32_t count, int32_t control, int32_t component) {
    // The bound is what lets Read take control as it comes: -1, or a number equal to count, gives
    // 0 instead of indexing past the array.
    if (control < 0 || control >= count) return 0.0f;
    const eInputControl& state = controls[control];
    switch (component) {
        case kPressed: return Flag(state.pressed != 0);
        case kValue:
        case kControlValue: return state.value;
        case kReleased: return Flag(state.released != 0);
        case kDoublePressed: return Flag(state.doublePress != 0);
        case kHeldSeconds: return TicksToSeconds(state.held);
        // Also reached by components the device lacks: a keyboard value holding kCursorX (9) gives
        // 0.
        default: return 0.0f;
    }
}

}  // namespace

// ---- Stored form ----

void gcValInputState::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteInt32(component);
    chunk.WriteInt32(control);
    chunk.End();
}

bool gcValInputState::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    // Neither number is checked here; Evaluate gives 0 for a component it doesn't know or a
    // control out of range.
    component = chunk.ReadInt32();
    control = chunk.ReadInt32();
    return chunk.End();
}

void gcValInputState::CopyFrom(const cBase* other) {
    // Only from the same class: a keyboard value never takes a mouse value's control.
    if (other == nullptr || other == this || other->GetType() != GetType()) return;
    // The cast relies on the type comparison above, which also makes a null or self copy a no-op.
    const auto* from = static_cast<const gcValInputState*>(other);
    component = from->component;
    control = from->control;
}

void gcValInputState::AppendStateText(const char* device, bool deviceWide, std::string& text) const {
    text += device;
    text += "???";
    if (!deviceWide) text += ".???";
}

// ---- Keyboard ----

float gcValKeyboardState::Evaluate() {
    const eKeyboardState& keyboard = GetInputRecords().keyboard;
    switch (component) {
        case kIdleSeconds: return TicksToSeconds(keyboard.idleTicks);
        case kPresent: return Flag(keyboard.present != 0);
        case kPresenceChanged: return Flag(keyboard.presenceChanged != 0);
        // Component numbers outside 6 to 8 end up here, including those that only the mouse
        // answers.
        default: return ControlComponent(keyboard.controls, kKeyboardControlCount, control, component);
    }
}

void gcValKeyboardState::ToScriptText(std::string& text) const {
    // The range covers components 6 to 8; kHeldSeconds (5) lies just below it because it belongs
    // to a single key.
    const bool deviceWide = component == kControlValue || (component >= kIdleSeconds && component <= kPresenceChanged);
    AppendStateText("Keyboard.", deviceWide, text);
}

// ---- Mouse ----

float gcValMouseState::Evaluate() {
    const eMouseState& mouse = GetInputRecords().mouse;
    switch (component) {
        case kIdleSeconds: return TicksToSeconds(mouse.idleTicks);
        case kPresent: return Flag(mouse.present != 0);
        case kPresenceChanged: return Flag(mouse.presenceChanged != 0);
        case kCursorX: return float(mouse.cursorX);
        case kCursorY: return float(mouse.cursorY);
        case kSelectionActive: return Flag(mouse.dragShown != 0);
        case kSelectionIsClick: return Flag(IsMouseClick());
        case kMoved: return Flag(mouse.cursorMoved != 0);
        case kMoveX: return float(mouse.moveX);
        case kMoveY: return float(mouse.moveY);
        // A count rather than a flag, so two captures at once still read as 1.
        case kCaptured: return Flag(mouse.captureCount > 0);
        default: return ControlComponent(mouse.controls, kMouseControlCount, control, component);
    }
}

void gcValMouseState::ToScriptText(std::string& text) const {
    // The range runs from 6 to 16 without gaps; a per-button component added inside it would lose
    // its control in the text.
    const bool deviceWide = component == kControlValue || (component >= kIdleSeconds && component <= kCaptured);
    AppendStateText("Mouse.", deviceWide, text);
}
