#pragma once
// The input state records the game reads: per device an array of controls
// and its own fields, each with a second record that holds the previous
// frame's copy, all in static storage for the whole run; and the input
// layer's global switches and clock. Main thread only.
#include "cCore/cObjectHandle.h"
#include "engine/audio_input/eInputControl.h"

#include <cstdint>

inline constexpr int32_t kGamepadCount = 4;
inline constexpr int32_t kGamepadControlCount = 86;
inline constexpr int32_t kKeyboardControlCount = 107;
inline constexpr int32_t kMouseControlCount = 5;
inline constexpr uint32_t kDragColourDefault = 0xFF00FF00u;  // opaque green

struct eGamepadState {
    eInputControl controls[kGamepadControlCount];
    int32_t lastPressed = 41;
    uint8_t present = 1;          // a pad is attached at this index
    uint8_t presenceChanged = 0;  // present differs from the last frame
    // Scripts read the idle-timer byte and whether the countdown stands at
    // its start; nothing here sets the byte, each 120-second period clears it.
    uint8_t idleTimerFlag = 0;
    int32_t idleCountdown = 0;
    int32_t idlePeriod = 0;       // ticks left of the 120-second period
    // The player's vibration setting; clear it through eInput::SetRumbleEnabled,
    // which also stops and releases the pad.
    uint8_t rumbleEnabled = 1;
    uint8_t cursorShown = 0;      // the pad's pointer cursor, switched by scripts
    uint8_t cursorMoved = 0;
    cObjectHandle cursorSprite;
    int32_t idleTicks = 0;
    float rumbleStrength = 0.0f;  // raised by whatever wants rumble; applied and cleared every frame
    float spin[2] = {};           // left and right stick turn accumulators, degrees
    int32_t rumbleTicks = 0;      // ticks of rumble still to run

    void Assign(const eGamepadState& other) { *this = other; }
};

struct eKeyboardState {
    eInputControl controls[kKeyboardControlCount];
    uint8_t typedCharacter = 0;  // 0 for none
    uint8_t present = 1;
    uint8_t presenceChanged = 0;
    int32_t idleTicks = 0;
};

struct eMouseState {
    eInputControl controls[kMouseControlCount];  // 0 any button, 1..3 the buttons, 4 the wheel
    int32_t lastPressed = 0;
    uint8_t present = 1;
    uint8_t presenceChanged = 0;
    uint8_t cursorMoved = 0;
    uint8_t dragShown = 0;
    uint8_t dragEndMark = 0;     // the first button was released: the next update hides the drag rectangle
    int32_t captureCount = 0;    // also the cursor-hide count: above 0 the mouse is read exclusively
    int32_t secondCounter = 0;   // cleared with the capture count at start-up
    int32_t idleTicks = 0;
    int32_t moveX = 0, moveY = 0;      // this frame, 2-D units, y up
    int32_t cursorX = 0, cursorY = 0;  // 2-D units, (0, 0) at the screen centre, y up
    cObjectHandle cursorSprite;
    float dragStartX = 0.0f, dragStartY = 0.0f;
    float dragEndX = 0.0f, dragEndY = 0.0f;
    uint32_t dragColour = kDragColourDefault;
    cObjectHandle dragSprite;

    // The initial values; the capture count, the second counter and the
    // cursor sprite keep theirs.
    void Reset();
    void Assign(const eMouseState& other) { *this = other; }
};

struct eInputRecords {
    eGamepadState gamepads[kGamepadCount];
    eGamepadState previousGamepads[kGamepadCount];
    eKeyboardState keyboard;
    eKeyboardState previousKeyboard;
    eMouseState mouse;
    eMouseState previousMouse;
};
eInputRecords& GetInputRecords();

struct eInputGlobals {
    int32_t clock = 0;           // the input clock, ticks
    uint8_t enabled = 0;         // set by the start-up; while clear control queries read a zeroed record
    uint8_t exclusiveMouse = 0;  // read the mouse exclusively even without a capture
    uint8_t rumbleAllowed = 1;   // cleared while a skipped cinematic fast-forwards
    uint8_t padCursorSwitch = 0; // lets scripts show pad cursors
    // Read by cinematic skipping; they stay 0, since the control reads
    // already carry a request to skip.
    uint8_t skipFlags[2] = {};
    uint8_t skipByte = 0;
};
eInputGlobals& GetInputGlobals();
