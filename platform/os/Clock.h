#pragma once
// Wall-clock and monotonic time.
#include <cstdint>

namespace platform {

// Seconds since 1970-01-01 UTC (the calendar time).
int64_t CalendarSeconds();

// A calendar date in the local time zone.
struct LocalDate {
    int32_t dayOfMonth = 0;  // 1 to 31
    int32_t month = 0;       // 1 to 12
    int32_t year = 0;
    int32_t dayOfYear = 0;   // 0 to 365
};
// The local date of a calendar time; all zero when it cannot be converted.
LocalDate LocalDateOf(int64_t calendarSeconds);

// Monotonic high-resolution counter in nanoseconds; never goes backwards.
uint64_t MonotonicNanoseconds();

}  // namespace platform
