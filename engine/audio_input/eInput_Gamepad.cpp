// The gamepads' frame: records, hardware reads through the maps, sticks with
// their angles and spins, buttons, the virtual cursor, idle time, the idle
// timers and rumble.
#include "engine/audio_input/eInput.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "cCore/cVector3.h"
#include "engine/audio_input/eGamepad.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInput_Local.h"
#include "engine/world/eConfigBase.h"

#include <algorithm>
#include <cmath>

namespace {

// x, y, magnitude, angle, first and second spin control of each stick.
constexpr int32_t kStickRows[2][6] = {{0, 2, 26, 28, 22, 23}, {1, 3, 27, 29, 24, 25}};
// 120 seconds at 600 ticks a second, 72000 ticks.
constexpr int32_t kIdlePeriodTicks = 120 * 600;
constexpr float kSpinRestLength = 0.00001f;
constexpr float kRumbleScale = 9000.0f;
constexpr float kRumbleBase = 1000.0f;
constexpr int32_t kPointerX = 78, kPointerY = 79, kCursorX = 83, kCursorY = 84;

// The subtraction is done in 64 bits so it cannot wrap, and a step longer than what is left stops
// at 0: 100 less 250 ticks gives 0.
int32_t CountDown(int32_t value, int32_t ticks) {
    return int32_t(std::clamp<int64_t>(int64_t(value) - ticks, 0, INT32_MAX));
}

// The 120-second period clears the idle-timer byte; while the byte is set
// the countdown runs from the timeout down, and starts again at 0.
void UpdateIdleTimers(eGamepadState& state, int32_t ticks, float timeoutSeconds) {
    // A timeout of 0 switches both timers off and leaves their fields as they stand.
    if (timeoutSeconds == 0.0f) return;
    // The period starts at 0, so the first active update loads it. The loading frame does not
    // count down; ticks come off from the next update on.
    if (state.idlePeriod == 0) {
        state.idlePeriod = kIdlePeriodTicks;
        state.idleTimerFlag = 0;
    } else {
        state.idlePeriod = CountDown(state.idlePeriod, ticks);
    }
    if (state.idleTimerFlag == 0) {
        state.idleCountdown = 0;
    } else if (state.idleCountdown == 0) {
        // IsBatteryLowPulse looks for exactly this value, so the two conversions must stay the
        // same.
        state.idleCountdown = FloatToInt32(double(timeoutSeconds) * 600.0);
    } else {
        state.idleCountdown = CountDown(state.idleCountdown, ticks);
    }
}

// The order matters: magnitude, angle and spin need the new axis values, and UpdateStickSpin
// writes the raw bytes of the two spin controls, which are then updated like buttons to get their
// edges.
void UpdateStick(eGamepadState& state, const eGamepadState& previous, int32_t stick, uint8_t deadZone) {
    const int32_t* row = kStickRows[stick];
    eInputControl* c = state.controls;
    const eInputControl* p = previous.controls;
    UpdateInputControl(c[row[0]], p[row[0]], false, true, deadZone);
    UpdateInputControl(c[row[1]], p[row[1]], false, true, deadZone);
    const float x = c[row[0]].value, y = c[row[1]].value;
    // A stick pushed to a corner can exceed length 1: (1, 1) gives about 1.41 and is cut to 1.
    c[row[2]].value = std::min(float(std::sqrt(double(x) * x + double(y) * y)), 1.0f);
    float angle = Atan2Degrees(-x, y);
    // Brings an angle below -180 back by a full turn, so -190 becomes 170.
    if (angle < -180.0f) angle += 360.0f;
    c[row[3]].value = angle;
    state.spin[stick] = eInput::UpdateStickSpin(state.spin[stick], c, p, row);
    UpdateInputControl(c[row[4]], p[row[4]], false, false, 0);
    UpdateInputControl(c[row[5]], p[row[5]], false, false, 0);
}

// lastPressed keeps its control until another press; when several controls are pressed in one
// frame, the one updated last wins.
void UpdateButton(eGamepadState& state, const eGamepadState& previous, int32_t control, bool repeat,
                  uint8_t deadZone) {
    UpdateInputControl(state.controls[control], previous.controls[control], repeat, false, deadZone);
    if (state.controls[control].pressed) state.lastPressed = control;
}

// Controls 22 to 29 are left out because UpdateStick fills them. Only 34 to 39 may auto-repeat.
void UpdateButtons(eGamepadState& state, const eGamepadState& previous, uint8_t deadZone) {
    for (int32_t control = 4; control <= 21; ++control) UpdateButton(state, previous, control, false, deadZone);
    for (int32_t control = 30; control <= 33; ++control) UpdateButton(state, previous, control, false, deadZone);
    for (int32_t control = 34; control <= 39; ++control) UpdateButton(state, previous, control, true, deadZone);
    UpdateButton(state, previous, 40, false, deadZone);
    UpdateButton(state, previous, 41, false, deadZone);
    UpdateButton(state, previous, 85, false, deadZone);
}

// The pointer's values (0 on this platform) over half the 2-D screen.
void UpdateVirtualCursor(eGamepadState& state, const eGamepadState& previous) {
    int32_t width = 0, height = 0;
    InputScreenSize2D(&width, &height);
    // A pointer value of -1..1 spans the screen from its centre: with a width of 1280, 0.5 lands
    // at 320. The clamp keeps larger values at the edge.
    const float halfWidth = float(width / 2), halfHeight = float(height / 2);
    state.controls[kCursorX].value =
        ClampToRange(state.controls[kPointerX].value * halfWidth, -halfWidth, halfWidth);
    state.controls[kCursorY].value =
        ClampToRange(state.controls[kPointerY].value * halfHeight, -halfHeight, halfHeight);
    state.cursorMoved = state.controls[kCursorX].value != previous.controls[kCursorX].value ||
                        state.controls[kCursorY].value != previous.controls[kCursorY].value;
}

// Rumble lasts only while something raises the strength each frame.
void UpdateRumble(int32_t pad, eGamepadState& state, int32_t ticks) {
    // A running timer adds 1.0 on top of whatever else raised the strength this frame, before the
    // strength is turned into a magnitude.
    if (state.rumbleTicks > 0) {
        state.rumbleStrength += 1.0f;
        state.rumbleTicks = CountDown(state.rumbleTicks, ticks);
    }
    const eGamepad& gamepad = GetGamepad(pad);
    if (state.rumbleEnabled != 0 && GetInputGlobals().rumbleAllowed != 0 && gamepad.attached && gamepad.hasRumble) {
        platform::InputBackend& backend = InputBackend();
        if (state.rumbleStrength > 0.0f) {
            // A strength of 1.0 gives 1 * 9000 + 1000 = 10000; the base keeps even a slight
            // strength above 1000.
            const int32_t magnitude = FloatToInt32(double(state.rumbleStrength * kRumbleScale + kRumbleBase));
            const int32_t result = backend.SetRumbleMagnitude(uint32_t(pad), magnitude);
            if (result == 0 || result == 1) (void)backend.StartRumble(uint32_t(pad));
        } else {
            backend.StopRumble(uint32_t(pad));
        }
    }
    // Cleared even when the pad could not rumble, so that strength does not pile up and burst out
    // once rumble is allowed again.
    state.rumbleStrength = 0.0f;
}

}  // namespace

void UpdateGamepads(int32_t ticks, bool active, bool countIdle) {
    const eConfigBase* config = GetEngineConfiguration();
    const uint8_t stickDeadZone = config ? config->stickDeadZone : 25;
    const uint8_t buttonDeadZone = config ? config->buttonDeadZone : 10;
    const float idleTimeout = config ? config->idleTimeout : 300.0f;
    const int32_t clock = GetInputGlobals().clock;
    eInputRecords& records = GetInputRecords();
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        eGamepadState& state = records.gamepads[pad];
        eGamepadState& previous = records.previousGamepads[pad];
        // The copy must come before the raw bytes are cleared below, or the edges would have
        // nothing to compare with.
        if (!GetInputLocal().renewed) previous.Assign(state);
        for (eInputControl& control : state.controls) control.raw = 0;
        if (active) {
            state.present = GetGamepad(pad).attached;
            state.presenceChanged = state.present != previous.present;
            UpdateIdleTimers(state, ticks, idleTimeout);
        }
        // A stick byte of 0 is full deflection, not rest, so the four axes are centred after the
        // general clearing. Without this an unread pad would show its sticks pushed to one side.
        for (int32_t control = 0; control < 4; ++control) state.controls[control].raw = kStickRest;
        if (active) {
            ReadGamepad(pad, state);
        } else {
            for (eInputControl& control : state.controls) control.pressTime = clock;
        }
        UpdateStick(state, previous, 0, stickDeadZone);
        UpdateStick(state, previous, 1, stickDeadZone);
        UpdateButtons(state, previous, buttonDeadZone);
        UpdateVirtualCursor(state, previous);
        // Runs after every control has its value for the frame, since idle time depends on
        // comparing values with the previous record.
        UpdateIdleTicks(state.idleTicks, state.controls, previous.controls, kGamepadControlCount, ticks, countIdle);
        UpdateRumble(pad, state, ticks);
    }
}

// Adds up the signed angle the stick turns through between frames and sets a spin control's raw
// byte at three quarters of a turn. Going from (0, 1) to (1, 0) gives s = 1 and takes 90 off, so
// three such steps in a row reach -270, press row[4] and restart the count at 0. Turning the other
// way counts up to 270 and presses row[5].
float eInput::UpdateStickSpin(float accumulator, eInputControl* current, const eInputControl* previous,
                              const int32_t row[6]) {
    cVector3 p{previous[row[0]].value, previous[row[1]].value, 0.0f, 0.0f};
    p.Normalise();  // a stick that was at rest gives no direction: the step counts 0
    cVector3 c{current[row[0]].value, current[row[1]].value, 0.0f, 0.0f};
    const float length = c.Normalise();
    float a = accumulator;
    // Letting the stick return to rest drops the turn gathered so far.
    if (length < kSpinRestLength) {
        a = 0.0f;
    } else {
        // The cross product of two unit directions is the sine of the angle between them. Rounding
        // can carry it slightly past 1, outside the range of the arc sine, hence the clamp.
        const float s = ClampToRange(p.y * c.x - p.x * c.y, -1.0f, 1.0f);
        const float t = AsinDegrees(s);
        if (s < 0.0f) {
            // A change of direction starts again from this step alone: with -60 gathered, a step
            // of 20 the other way gives 20, not -40.
            a = a < 0.0f ? -t : a - t;
        } else if (s > 0.0f) {
            a = a > 0.0f ? -t : a - t;
        }
    }
    if (a >= 270.0f) {
        current[row[5]].raw = kRawDown;
        return 0.0f;
    }
    if (a > -270.0f) {
        current[row[4]].raw = 0;
        current[row[5]].raw = 0;
        return a;
    }
    current[row[4]].raw = kRawDown;
    return 0.0f;
}
