#pragma once
// Events that threads wait on. An auto-reset event lets exactly one wait
// through per Set and clears itself; a manual-reset event stays set until
// Reset. Any thread may set, reset or wait.
#include <cstdint>

namespace platform {

enum class EventReset : uint32_t { Auto = 0, Manual = 1 };

inline constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
inline constexpr int kWaitTimedOut = -1;

class Event {
public:
    explicit Event(EventReset reset, bool initiallySet = false);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // Waits until the event is set (an auto-reset event is cleared on the
    // way out). False on time-out.
    bool Wait(uint32_t timeoutMs = kWaitForever);
    // Whether the event is set, without waiting or clearing it.
    bool IsSet() const;

    // Waits until one of count events is set and gives its index; when
    // several are set the lowest index wins and only that one is taken
    // (cleared when auto-reset). kWaitTimedOut on time-out or for no events.
    static int WaitAny(Event* const* events, uint32_t count, uint32_t timeoutMs = kWaitForever);

private:
    bool TakeLocked();

    const EventReset reset;
    bool isSet;
};

}  // namespace platform
