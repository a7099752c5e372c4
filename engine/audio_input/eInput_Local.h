#pragma once
// What the input layer's units share: the back end, the suspension count,
// the mouse's current mode and the device reads that acquire first.
#include "engine/audio_input/eInputControl.h"
#include "engine/audio_input/eInputState.h"
#include "platform/input/InputBackend.h"

#include <cstdint>

struct eInputLocal {
    int32_t suspendCount = 0;
    bool started = false;
    bool mouseExclusive = false;  // the mode the mouse was last acquired in
    bool cursorReset = true;      // the next cursor position is only recorded
    bool padsChanged = false;     // a device change is waiting for the next update
    // The last update was inactive: the previous records keep the last read
    // state, so the next read takes its edges against that.
    bool renewed = false;
    int32_t lastCursorX = 0, lastCursorY = 0;
};
eInputLocal& GetInputLocal();
platform::InputBackend& InputBackend();

// False while suspended.
bool AcquireKeyboard();
bool AcquireMouse();
bool AcquireGamepad(int32_t pad);
// The pad's state, acquiring it first when the read finds it released.
bool ReadGamepadState(int32_t pad, platform::PadRecord& out);

// op(pad) for pad 0..3, for each of the four for a negative pad, for none above 3.
template <class Operation>
void ForGamepads(int32_t pad, Operation operation) {
    if (pad >= kGamepadCount) return;
    for (int32_t each = pad < 0 ? 0 : pad; each < (pad < 0 ? kGamepadCount : pad + 1); ++each) operation(each);
}

// The 2-D screen size that cursors and the interface lay out in.
void InputScreenSize2D(int32_t* outWidth, int32_t* outHeight);

void UpdateGamepads(int32_t ticks, bool active, bool countIdle);
void UpdateMouse(int32_t ticks, bool active, bool countIdle);
// Idle ticks after a frame: counted on while no control's value changed.
void UpdateIdleTicks(int32_t& idleTicks, const eInputControl* current, const eInputControl* previous, int32_t count,
                     int32_t ticks, bool countIdle);
