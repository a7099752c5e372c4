/*
 * Checks tick counting against a counter that the test moves by hand, so elapsed times are exact
 * and no test has to sleep. The fixture installs that counter before each test and removes it
 * afterwards.
 */
#include "cCore/cTickClock.h"

#include <gtest/gtest.h>

namespace {

int64_t steppedNow = 0;
int64_t SteppedCounter() {
    return steppedNow;
}

class cTickClockTest : public testing::Test {
protected:
    void SetUp() override {
        InitialisePerformanceCounter();
        SetPerformanceCounterSource(SteppedCounter);
        steppedNow = 5'000'000'000;  // 5 s
    }
    void TearDown() override { SetPerformanceCounterSource(nullptr); }
};

}  // namespace

TEST_F(cTickClockTest, StepTruncatesAndUpdateRounds) {
    cTickClock clock = {0, 0};
    uint32_t delta = 99;
    clock.Step(delta);
    EXPECT_EQ(clock.startCount, 5'000'000'000u);
    EXPECT_EQ(delta, 0u);
    // At 600 ticks a second, 33,366,700 ns is 20.02 ticks, which Step cuts to 20. After the second
    // advance the total is 40.04, cut to 40.
    steppedNow += 33'366'700;  // 1/29.97 s
    clock.Step(delta);
    EXPECT_EQ(delta, 20u);
    EXPECT_EQ(clock.totalTicks, 20u);
    steppedNow += 33'366'700;
    clock.Step(delta);
    EXPECT_EQ(delta, 20u);
    EXPECT_EQ(clock.totalTicks, 40u);

    cTickClock fresh = {0, 0};
    fresh.Step(delta);
    steppedNow += 834'000;  // 0.5004 ticks
    fresh.Step(delta);
    EXPECT_EQ(delta, 0u);
    // The counter has not moved since Step, so the same 0.5004 ticks that Step cut to 0 are
    // rounded up to 1 here.
    fresh.Update();
    EXPECT_EQ(fresh.totalTicks, 1u);
}

TEST_F(cTickClockTest, CounterSeamAndSeconds) {
    EXPECT_EQ(ReadPerformanceCounter(), 5'000'000'000);
    EXPECT_EQ(PerformanceCountToSeconds(1'000'000'000), 1.0);
    SetPerformanceCounterSource(nullptr);
    int64_t a = ReadPerformanceCounter();
    int64_t b = ReadPerformanceCounter();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}
