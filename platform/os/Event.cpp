/*
 * Blocks threads on flags that one process-wide lock and condition guard. Set and Reset change a
 * flag under that lock. Wait is WaitAny on a single event, and WaitAny takes the first set event
 * it finds or sleeps until some Set wakes it to scan again.
 */
#include "platform/os/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

namespace {

// One lock and one condition for all events: wait-any needs to see several
// events at once, and the program has only a handful of them.
struct EventState {
    std::mutex lock;
    std::condition_variable changed;
};

EventState& State() {
    static EventState state;
    return state;
}

}  // namespace

Event::Event(EventReset reset, bool initiallySet) : reset(reset), isSet(initiallySet) {}

void Event::Set() {
    EventState& state = State();
    {
        std::lock_guard<std::mutex> lock(state.lock);
        isSet = true;
    }
    // Waiters of different events share this condition, so waking just one could pick a thread
    // that waits for another event.
    state.changed.notify_all();
}

void Event::Reset() {
    std::lock_guard<std::mutex> lock(State().lock);
    isSet = false;
}

bool Event::IsSet() const {
    std::lock_guard<std::mutex> lock(State().lock);
    return isSet;
}

// The caller must hold the shared lock: test and clear are then one step, so two waits cannot both
// take the same auto-reset Set.
bool Event::TakeLocked() {
    if (!isSet) return false;
    if (reset == EventReset::Auto) isSet = false;
    return true;
}

bool Event::Wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitAny(&self, 1, timeoutMs) == 0;
}

int Event::WaitAny(Event* const* events, uint32_t count, uint32_t timeoutMs) {
    if (!events || count == 0) return kWaitTimedOut;
    EventState& state = State();
    // Fixed once before the loop, so wake-ups for other events do not lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(state.lock);
    for (;;) {
        for (uint32_t i = 0; i < count; ++i) {
            if (events[i]->TakeLocked()) return static_cast<int>(i);
        }
        if (timeoutMs == kWaitForever) {
            state.changed.wait(lock);
        } else if (state.changed.wait_until(lock, deadline) == std::cv_status::timeout) {
            // A Set may land between the time-out and getting the lock back, so look once more
            // before giving up.
            for (uint32_t i = 0; i < count; ++i) {
                if (events[i]->TakeLocked()) return static_cast<int>(i);
            }
            return kWaitTimedOut;
        }
    }
}

}  // namespace platform
