#pragma once
// Giving up time: a sleep that tests can replace, and a yield of the rest
// of the time slice.
#include <cstdint>

namespace platform {

using SleepFunction = void (*)(uint32_t milliseconds);

// Sleeps at least milliseconds, or calls the test's function instead.
void SleepMilliseconds(uint32_t milliseconds);
// Test seam: function replaces the real sleep; null restores it.
void SetSleepFunction(SleepFunction function);

// Gives up the rest of the calling thread's time slice.
void YieldTimeSlice();

}  // namespace platform
