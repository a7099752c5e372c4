#pragma once
// The state of one input control (a key, button, axis or derived value) and
// its update once a frame against the previous frame's copy. Times are ticks
// of the input clock.
#include <cstdint>

struct eInputControl {
    float value = 0.0f;       // buttons 0..1, stick axes -1..1, angles in degrees
    uint8_t raw = 0;          // buttons 0 up, 255 down or an analog level; sticks 0..255 resting at 128
    uint8_t pressed = 0;      // raw left 0 this frame, or an auto-repeat fired
    uint8_t released = 0;     // raw returned to 0 this frame
    uint8_t doublePress = 0;  // this frame's press came within the double-press interval of the last one
    uint8_t repeat = 0;       // an auto-repeat fired this frame
    uint8_t padding[3] = {};
    int32_t held = 0;         // ticks since the press while away from rest, else 0
    int32_t pressTime = 0;    // clock at the last press
    int32_t repeatTime = 0;   // clock at the last press or repeat
};
static_assert(sizeof(eInputControl) == 24, "the control record is 24 bytes");

inline constexpr uint8_t kStickRest = 128;
inline constexpr uint8_t kRawDown = 255;

// later - earlier, and time + ticks, on the wrapping clock.
inline int32_t TicksBetween(int32_t later, int32_t earlier) {
    return int32_t(uint32_t(later) - uint32_t(earlier));
}
inline int32_t AddTicks(int32_t time, int32_t ticks) {
    return int32_t(uint32_t(time) + uint32_t(ticks));
}

// An axis byte centred on 128 with the dead zone taken off each side,
// -1..1. A dead zone of 127 or more acts as 126.
float AxisByteToFloat(uint8_t raw, uint8_t deadZone);

// Value, edges and times of state from its raw byte against previous, at the
// input clock. A button's value is the raw above the dead zone over the rest
// of the range (a dead zone of 255 acts as 254); a stick's is AxisByteToFloat.
void UpdateInputControl(eInputControl& state, const eInputControl& previous, bool repeatAllowed, bool isStick,
                        uint8_t deadZone);
