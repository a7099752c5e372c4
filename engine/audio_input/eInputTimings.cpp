/*
 * Holds the press timings, which stay 0 until SetInputTimings has run.
 */
#include "engine/audio_input/eInputTimings.h"

int32_t eDoublePressTicks = 0;
int32_t eRepeatDelayTicks = 0;
int32_t eRepeatIntervalTicks = 0;

void SetInputTimings() {
    eDoublePressTicks = 150;
    eRepeatDelayTicks = 300;
    eRepeatIntervalTicks = 37;
}
