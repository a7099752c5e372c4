/*
 * Polls the condition on the calling thread, testing it before the clock, so even a zero deadline
 * gets one check.
 */
#include "tests/kit/WaitUntil.h"

#include <thread>

namespace kit {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace kit
