/*
 * Answers numbered queries about the four gamepads from the current frame's records.
 * GetControllerInputValue picks the path: a device of 0 or more is read alone, a negative one goes
 * through the sum over the pads. The queries only read, except the rumble one, which sets a timer
 * on the pad that the gamepad update later consumes.
 */
#include "engine/audio_input/eInputDeviceValues.h"

#include "cCore/cFloatConvert.h"
#include "engine/audio_input/eGamepad.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/world/eConfigBase.h"

namespace {

// One tick is 1/600 of a second, so 150 ticks read as 0.25.
constexpr float kSecondsPerTick = 0.0016666667f;
constexpr int32_t kRumbleTicks = 200;  // a third of a second

enum Query : int32_t {
    kPressed = 0,
    kValue = 1,
    kReleased = 2,
    kDoublePressed = 3,
    kLastPressed = 4,
    kAnalog = 5,
    kHeldSeconds = 6,
    kIdleSeconds = 7,
    kActive = 8,
    kPresenceChanged = 9,
    kDevice = 10,
    kRumble = 11,
    kButtonBinding = 12,
    kIdleTimer = 13,
    kBatteryLow = 14,
    kConstant = 15,
};

float Flag(bool set) {
    return set ? 1.0f : 0.0f;
}

}  // namespace

float GetInputDeviceValue(int32_t device, int32_t query, int32_t control) {
    if (query == kDevice) return float(device);
    if (query == kIdleSeconds && device < 0) return float(eInput::GetPadIdleTicks(-1)) * kSecondsPerTick;
    // Only the four pad records exist: any other device reads nothing and writes nothing.
    if (device < 0 || device >= kGamepadCount) return query == kButtonBinding ? -1.0f : 0.0f;
    const eInputControl state = GetInputControlState(device, control);
    eGamepadState& pad = GetInputRecords().gamepads[device];
    switch (query) {
        case kPressed: return Flag(state.pressed != 0);
        case kValue:
        case kAnalog: return state.value;
        case kReleased: return Flag(state.released != 0);
        case kDoublePressed: return Flag(state.doublePress != 0);
        case kLastPressed: return Flag(pad.lastPressed == control);
        case kHeldSeconds: return float(state.held) * kSecondsPerTick;
        case kIdleSeconds: return float(pad.idleTicks) * kSecondsPerTick;
        case kActive: return Flag(GetInputGlobals().enabled != 0 && pad.present != 0);
        case kPresenceChanged: return Flag(pad.presenceChanged != 0);
        // This is a command in query form: it restarts the timer at 200 ticks, however much was
        // left, and UpdateRumble adds strength while it runs.
        case kRumble: pad.rumbleTicks = kRumbleTicks; return 0.0f;
        case kButtonBinding: return float(GetGamepadButtonIndex(device, control));
        case kIdleTimer: return Flag(pad.idleTimerFlag != 0);
        case kBatteryLow: return Flag(IsBatteryLowPulse(device));
        case kConstant: return -1.0f;
        default: return 0.0f;
    }
}

// Summing turns flags into counts: a control pressed on two pads gives 2.0. The rumble query
// starts all four pads, and the device query gives 0 + 1 + 2 + 3 = 6.
float SumInputDeviceValues(int32_t query, int32_t control) {
    if (query == kIdleSeconds) return GetInputDeviceValue(-1, kIdleSeconds, control);
    float sum = 0.0f;
    for (int32_t device = 0; device < kGamepadCount; ++device) sum += GetInputDeviceValue(device, query, control);
    return sum;
}

float GetControllerInputValue(int32_t query, int32_t control, int32_t device) {
    return device >= 0 ? GetInputDeviceValue(device, query, control) : SumInputDeviceValues(query, control);
}

bool IsBatteryLowPulse(int32_t pad) {
    if (pad < 0 || pad >= kGamepadCount) return false;
    const eConfigBase* config = GetEngineConfiguration();
    const float delaySeconds = config != nullptr ? config->idleTimeout : 300.0f;
    const int32_t start = FloatToInt32(double(delaySeconds) * 600.0);
    // UpdateIdleTimers loads the countdown with this same conversion, so the exact comparison
    // holds: 300 seconds give 180000 in both places. A start of 0 is ruled out because a resting
    // countdown is also 0.
    return start != 0 && GetInputRecords().gamepads[pad].idleCountdown == start;
}
