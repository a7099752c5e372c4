#pragma once
// Wall-clock and monotonic time.
#include <cstdint>

namespace platform {

// Seconds since 1970-01-01 UTC (the calendar time).
int64_t CalendarSeconds();

// Monotonic high-resolution counter in nanoseconds; never goes backwards.
uint64_t MonotonicNanoseconds();

}  // namespace platform
