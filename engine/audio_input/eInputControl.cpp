/*
 * Turns a control's raw byte into a value and, by comparison with the previous record and the
 * input clock, into press, release, hold and repeat states.
 */
#include "engine/audio_input/eInputControl.h"

#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInputTimings.h"

#include <algorithm>

namespace {

// Both caps keep the divisors, 127 - zone and 255 - zone, at 1 or more.
constexpr uint8_t kLargestStickDeadZone = 126;
constexpr uint8_t kLargestButtonDeadZone = 254;

}  // namespace

// The zone is cut off and the remainder rescaled: offset 77 with zone 27 gives 50 / 100, or 0.5.
float AxisByteToFloat(uint8_t raw, uint8_t deadZone) {
    const int32_t zone = std::min(deadZone, kLargestStickDeadZone);
    int32_t c = int32_t(raw) - kStickRest;
    if (c < 0) {
        c = std::min(c + zone, 0);
    } else if (c > 0) {
        c = std::max(c - zone, 0);
    }
    return std::clamp(float(c) / float(127 - zone), -1.0f, 1.0f);
}

void UpdateInputControl(eInputControl& state, const eInputControl& previous, bool repeatAllowed, bool isStick,
                        uint8_t deadZone) {
    const int32_t clock = GetInputGlobals().clock;
    const uint8_t r = state.raw;
    if (isStick) {
        state.value = AxisByteToFloat(r, deadZone);
    } else {
        const int32_t zone = std::min(deadZone, kLargestButtonDeadZone);
        state.value = float(std::max(int32_t(r) - zone, 0)) / float(255 - zone);
    }

    state.pressed = previous.raw == 0 && r != 0;
    state.doublePress = 0;
    if (state.pressed) {
        // Must precede the new pressTime, which would otherwise make the gap 0.
        state.doublePress = TicksBetween(clock, state.pressTime) < eDoublePressTicks;
        state.pressTime = clock;
        state.repeatTime = clock;
    }
    state.released = previous.raw != 0 && r == 0;
    state.repeat = 0;

    const uint8_t rest = isStick ? kStickRest : 0;
    if (r == rest) {
        state.held = 0;
        return;
    }
    state.held = TicksBetween(clock, state.pressTime);
    if (repeatAllowed && state.held > eRepeatDelayTicks && TicksBetween(clock, state.repeatTime) > eRepeatIntervalTicks) {
        state.repeat = 1;
        // A repeat also reads as a press, but pressTime stays, so held keeps growing.
        state.pressed = 1;
        state.repeatTime = clock;
    }
}
