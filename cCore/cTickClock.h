#pragma once
// The performance counter and the tick clock that counts game ticks (1/600 s)
// from its first step. The counter is read through a replaceable source so
// that tests can step it; by default it is the monotonic nanosecond clock.
#include <cstdint>
#include <type_traits>

constexpr uint32_t kTicksPerSecond = 600;

using PerformanceCounterSource = int64_t (*)();

int64_t ReadPerformanceCounter();
// Elapsed counts to seconds.
double PerformanceCountToSeconds(uint64_t count);
// Start-up: the seconds per count of the counter.
void InitialisePerformanceCounter();
// Null restores the monotonic clock.
void SetPerformanceCounterSource(PerformanceCounterSource source);

struct cTickClock {
    uint64_t startCount;  // counter value of the first step; 0 until then
    uint32_t totalTicks;

    // Ticks since the start, truncated; delta gets the ticks since the last call.
    void Step(uint32_t& delta);
    // The same without a delta, rounded to the nearest tick.
    void Update();
};

static_assert(std::is_trivially_copyable_v<cTickClock>);
