/*
 * Sleeps through nanosleep or a replacement function held in an atomic pointer, so the replacement
 * can be set while other threads are sleeping or about to.
 */
#include "platform/os/Sleep.h"

#include <sched.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace platform {

namespace {
std::atomic<SleepFunction> replacement{nullptr};
}

void SleepMilliseconds(uint32_t milliseconds) {
    if (SleepFunction function = replacement.load(std::memory_order_acquire)) {
        function(milliseconds);
        return;
    }
    // 1500 ms becomes 1 second and 500000000 nanoseconds. A signal makes nanosleep store the
    // remaining time in left, so the loop goes on with the rest.
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void SetSleepFunction(SleepFunction function) {
    replacement.store(function, std::memory_order_release);
}

void YieldTimeSlice() {
    sched_yield();
}

}  // namespace platform
