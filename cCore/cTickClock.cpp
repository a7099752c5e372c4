/*
 * Turns counter readings into a running tick total. The first Step or Update latches the start,
 * and each later call recomputes the total from that start instead of adding up deltas, so
 * rounding errors do not pile up.
 */
#include "cCore/cTickClock.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cMath.h"
#include "platform/os/Clock.h"

namespace {

// The monotonic clock counts nanoseconds.
constexpr double kCountsPerSecond = 1e9;

double secondsPerCount = 1.0 / kCountsPerSecond;
PerformanceCounterSource counterSource = nullptr;

// Seconds since the start, rounded to f32, in ticks (not yet rounded).
float ElapsedTicks(cTickClock& clock) {
    uint64_t now = static_cast<uint64_t>(ReadPerformanceCounter());
    // Zero doubles as "not started"; the latching call itself measures 0 ticks.
    if (clock.startCount == 0) {
        clock.startCount = now;
    }
    // The subtraction is done on integers, before the narrowing to float, so a large counter value
    // costs no precision.
    float seconds = static_cast<float>(PerformanceCountToSeconds(now - clock.startCount));
    return seconds * static_cast<float>(kTicksPerSecond);
}

}  // namespace

int64_t ReadPerformanceCounter() {
    if (counterSource != nullptr) {
        return counterSource();
    }
    return static_cast<int64_t>(platform::MonotonicNanoseconds());
}

double PerformanceCountToSeconds(uint64_t count) {
    return static_cast<double>(count) * secondsPerCount;
}

void InitialisePerformanceCounter() {
    secondsPerCount = 1.0 / kCountsPerSecond;
}

void SetPerformanceCounterSource(PerformanceCounterSource source) {
    counterSource = source;
}

void cTickClock::Step(uint32_t& delta) {
    uint32_t ticks = static_cast<uint32_t>(FloatToInt32(ElapsedTicks(*this)));
    delta = ticks - totalTicks;
    totalTicks = ticks;
}

void cTickClock::Update() {
    // At 1.6 elapsed ticks this stores 2, where Step stores 1.
    totalTicks = static_cast<uint32_t>(RoundToInt(ElapsedTicks(*this)));
}
