// Timers: starting, stopping, counting and completing, the table of listed
// timers and its compaction, the chunk.
#include "game/script/gcTimer.h"

#include "cCore/cMemoryStream.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The table of listed timers is reached through free functions and outlives the fixture, so a
// timer left in it would disturb the counts of the next test. TearDown therefore checks that each
// test leaves it empty.
class Timers : public testing::Test {
protected:
    kit::ScriptKit script;
    // Holds the codes of the events that ran as decimal digits, oldest first: a stop followed by a
    // completion gives 0 * 10 + 3 = 3, then 3 * 10 + 4 = 34.
    gcVariable* order = script.Variable("order");
    gcVariable* first = script.Variable("first");
    std::vector<std::unique_ptr<gcTimer>> timers;

    void TearDown() override {
        timers.clear();  // listed ones leave the table
        EXPECT_EQ(ActiveTimerCount(), 0);
    }

    // A timer whose events append their code to order (1 started, 2 updated,
    // 3 stopped, 4 completed) and keep Param1 in first.
    gcTimer* Timer(int32_t duration, uint32_t flags = 0) {
        // The fixture owns the timer and the test gets a plain pointer, which stays valid while
        // the vector grows because only the owning pointers move.
        timers.push_back(std::make_unique<gcTimer>());
        gcTimer* timer = timers.back().get();
        timer->duration = duration;
        timer->timerFlags = flags;
        int code = 1;
        for (gcEvent* event : {&timer->onStarted, &timer->onUpdated, &timer->onStopped, &timer->onCompleted}) {
            Mark(*event, code++);
        }
        return timer;
    }
    void Mark(gcEvent& event, int code) {
        // The multiplication must come before the addition: the other way round, a lone stop would
        // leave (0 + 3) * 10 = 30 instead of 3.
        kit::ScriptKit::Append(event.list, {
            script.Set(script.Var(order), script.Number(10.0f), gcDoSetValue::kMultiply),
            script.Set(script.Var(order), script.Number(float(code)), gcDoSetValue::kAdd),
            script.Set(script.Var(first), script.Param(1)),
        });
    }
    // Reading also clears the digits, so a check sees only the events since the last call, and a
    // bare call discards what the setup caused. No events give the empty text.
    std::string Order() {
        const long value = static_cast<long>(order->value);
        order->value = 0.0f;
        return value == 0 ? std::string() : std::to_string(value);
    }
};

TEST_F(Timers, SixtyTicksUpdateAtTwentyFortyAndSixtyAndCompleteAtEighty) {
    gcTimer* timer = Timer(60);
    timer->Activate(true, true);
    EXPECT_EQ(Order(), "1");
    EXPECT_EQ(ActiveTimerCount(), 1);
    // OnUpdated gets the elapsed time in seconds at 600 ticks a second, so 60 ticks arrive as 0.1.
    // At 60 ticks the timer still only updates: completion needs more ticks than the duration, not
    // as many.
    for (float seconds : {20 * 0.0016666667f, 40 * 0.0016666667f, 60 * 0.0016666667f}) {
        UpdateTimers(20);
        EXPECT_EQ(Order(), "2");
        EXPECT_FLOAT_EQ(first->value, seconds);
    }
    // The count would reach 80, past the duration of 60. The completing pass runs no OnUpdated,
    // and Param1 reads 0 in the last event.
    UpdateTimers(20);
    EXPECT_EQ(Order(), "34") << "stopped, then completed";
    EXPECT_EQ(first->value, 0.0f);
    EXPECT_FALSE(timer->IsRunning());
    EXPECT_EQ(ActiveTimerCount(), 0) << "compacted at the end of the pass";
    EXPECT_EQ(timer->timerFlags & gcTimer::kListed, 0u);
}

TEST_F(Timers, ARepeatingTimerCompletesAndCountsAgain) {
    gcTimer* timer = Timer(0, gcTimer::kRepeat);
    timer->Activate(true, false);
    Order();
    // With a duration of 0, any positive step completes the timer. A repeating one runs
    // OnCompleted without OnStopped and restarts from 0, dropping the 20 ticks.
    UpdateTimers(20);
    EXPECT_EQ(Order(), "4");
    EXPECT_TRUE(timer->IsRunning());
    EXPECT_EQ(timer->elapsed, 0);
    UpdateTimers(0);
    EXPECT_EQ(Order(), "") << "no ticks: nothing";
    EXPECT_EQ(ActiveTimerCount(), 1);
}

TEST_F(Timers, StartsAndStopsRunEventsOnlyOnAChange) {
    gcTimer* timer = Timer(100);
    timer->Activate(false, false);
    EXPECT_EQ(Order(), "") << "stopping a stopped timer";
    timer->Activate(true, false);
    // Set by hand so that the reset in the next call has something to clear.
    timer->elapsed = 50;
    timer->Activate(true, true);
    EXPECT_EQ(Order(), "1") << "a running timer restarted with reset runs no OnStarted";
    EXPECT_EQ(timer->elapsed, 0);
    // Stopping leaves the table entry in place until compaction, so the restart has to find the
    // timer still listed and reuse that entry.
    timer->Activate(false, false);
    timer->Activate(true, false);
    EXPECT_EQ(Order(), "31");
    EXPECT_EQ(ActiveTimerCount(), 1) << "stopped but listed: not listed twice";
}

TEST_F(Timers, The201stStartIsIgnoredUntilCompactionFreesASlot) {
    std::vector<gcTimer*> listed;
    // Fills each slot of the table; the long duration is never reached, as this test does not
    // update the timers.
    for (int i = 0; i < kMaxActiveTimers; ++i) {
        listed.push_back(Timer(1000));
        listed.back()->Activate(true, false);
    }
    Order();
    listed[7]->Activate(false, false);  // stopped this frame, still listed
    Order();
    gcTimer* extra = Timer(1000);
    extra->elapsed = 9;
    extra->Activate(true, true);
    EXPECT_EQ(Order(), "") << "the table is full";
    EXPECT_FALSE(extra->IsRunning());
    EXPECT_EQ(extra->elapsed, 0) << "the reset is applied all the same";
    // Compaction returns the number of timers left. It drops the stopped one, and the next start
    // can take the free slot.
    EXPECT_EQ(CompactActiveTimers(), kMaxActiveTimers - 1);
    extra->Activate(true, false);
    EXPECT_EQ(Order(), "1");
    EXPECT_EQ(ActiveTimerCount(), kMaxActiveTimers);
    for (int32_t i = 0; i < ActiveTimerCount(); ++i) EXPECT_NE(ActiveTimer(i), listed[7]);
}

TEST_F(Timers, TheChunkKeepsFlagsDurationAndEventsButNotElapsed) {
    gcTimer* timer = Timer(1234, gcTimer::kRepeat | gcTimer::kStartsWithRegion);
    // A value other than the default, so that a stored elapsed count would show up in the timer
    // read back.
    timer->elapsed = 77;
    cMemoryStream out;
    timer->Write(out);
    gcTimer& read = *script.Make<gcTimer>();  // in the kit's pool: the events' references resolve there
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, &script.pool));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_EQ(read.timerFlags, gcTimer::kRepeat | gcTimer::kStartsWithRegion);
    EXPECT_EQ(read.duration, 1234);
    EXPECT_EQ(read.elapsed, 0);
    EXPECT_EQ(read.onCompleted.list.GetCount(), timer->onCompleted.list.GetCount());
    read.Activate(true, false);
    EXPECT_EQ(Order(), "1") << "the read events run";
    // The timer is stopped and compacted out of the table before it is deleted below.
    read.Activate(false, false);
    Order();
    CompactActiveTimers();
    delete &read;

    std::vector<uint8_t> other = out.Bytes();
    other[8] = 2;  // only version 1 is read
    gcTimer refused;
    cMemoryStream old(other);
    EXPECT_FALSE(refused.Read(old, nullptr));
}

// The listed bit is run-time state: neither a stored nor a copied one keeps
// a timer out of the table.
TEST_F(Timers, ATimerWrittenOrCopiedWhileListedStartsAndCompletes) {
    gcTimer* running = Timer(10);
    running->Activate(true, true);
    cMemoryStream out;
    running->Write(out);
    gcTimer& read = *script.Make<gcTimer>();
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(read.Read(in, &script.pool));
    gcTimer& copy = *script.Make<gcTimer>();
    copy.CopyFrom(running);
    // Takes the original out of the table, so that the count of 1 below can only be the timer
    // under test.
    running->Activate(false, false);
    CompactActiveTimers();
    Order();
    for (gcTimer* timer : {&read, &copy}) {
        // This stop runs OnStopped, the first 3 of 3134, which shows that the running state was
        // carried over even though the listed bit was not. After the restart, 20 ticks exceed the
        // duration of 10 and add 3 and 4.
        timer->Activate(false, false);
        timer->Activate(true, true);
        EXPECT_EQ(ActiveTimerCount(), 1);
        UpdateTimers(20);
        EXPECT_EQ(Order(), "3134") << "stopped, started, then stopped and completed";
        EXPECT_FALSE(timer->IsRunning());
        EXPECT_EQ(ActiveTimerCount(), 0);
    }
    delete &read;
    delete &copy;
}

TEST_F(Timers, CountingGoesOnWhileScriptsAreDisabledButEventsDoNotRun) {
    gcTimer* timer = Timer(30);
    timer->Activate(true, true);
    Order();
    ScriptEnableCount = 0;
    UpdateTimers(20);
    EXPECT_EQ(timer->elapsed, 20);
    // The second pass brings the count to 40, past the duration of 30, so the timer completes
    // silently.
    UpdateTimers(20);
    EXPECT_FALSE(timer->IsRunning()) << "completed";
    // The enable count is global and has to be restored before later tests run scripts.
    ScriptEnableCount = 1;
    EXPECT_EQ(Order(), "") << "no event ran";
    CompactActiveTimers();
}

TEST_F(Timers, CountingSaturatesNearTheLimit) {
    gcTimer* nearly = Timer(0x7FFFFFF0);
    gcTimer* never = Timer(INT32_MAX);
    nearly->Activate(true, true);
    never->Activate(true, true);
    Order();
    // The count now equals the duration of the first timer, which is not yet past it, so both
    // timers update. The next step would overflow an int32_t and is held at INT32_MAX, 15 above
    // that duration.
    UpdateTimers(0x7FFFFFF0);
    EXPECT_EQ(Order(), "22");
    UpdateTimers(0x7FFFFFF0);
    EXPECT_EQ(nearly->elapsed, INT32_MAX) << "saturated";
    EXPECT_FALSE(nearly->IsRunning()) << "completed, not wrapped below its duration";
    UpdateTimers(0x7FFFFFF0);
    EXPECT_EQ(never->elapsed, INT32_MAX);
    EXPECT_TRUE(never->IsRunning()) << "a duration of the limit never completes";
    // This timer cannot end by itself, because no count exceeds INT32_MAX, so it is stopped by
    // hand to leave the table.
    never->Activate(false, false);
    CompactActiveTimers();
}

}  // namespace
