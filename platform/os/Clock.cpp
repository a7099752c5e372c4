#include "platform/os/Clock.h"

#include <ctime>

namespace platform {

int64_t CalendarSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

uint64_t MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace platform
