#pragma once
// Input repeat and double-press intervals in game ticks, set at start-up
// (SetInputTimings).
#include <cstdint>

extern int32_t eDoublePressTicks;     // 150: two presses within it make a double press
extern int32_t eRepeatDelayTicks;     // 300: a held button starts repeating after it
extern int32_t eRepeatIntervalTicks;  // 37: and then repeats this often

void SetInputTimings();
