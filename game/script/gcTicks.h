#pragma once
// The one conversion between seconds and game ticks (600 a second) for every
// statement family. Seconds from data that are NaN, infinite or out of range
// give 0x80000000 ticks: a switched-off timer.
#include "cCore/cFloatConvert.h"

#include <cstdint>

inline constexpr float kSecondsPerTick = 0.0016666667f;

inline int32_t SecondsToTicks(float seconds) {
    return FloatToInt32(600.0f * seconds);
}

inline float TicksToSeconds(int32_t ticks) {
    return float(ticks) * kSecondsPerTick;
}
