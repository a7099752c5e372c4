/*
 * Reads the system's clocks: calendar seconds can be turned into a local date, while the monotonic
 * counter has no tie to calendar time.
 */
#include "platform/os/Clock.h"

#include <ctime>

namespace platform {

int64_t CalendarSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

LocalDate LocalDateOf(int64_t calendarSeconds) {
    const auto seconds = static_cast<std::time_t>(calendarSeconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return {};
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 become month 3 of 2024; tm_yday
    // stays zero-based.
    return LocalDate{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900, local.tm_yday};
}

uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace platform
