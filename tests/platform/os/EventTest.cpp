/*
 * Checks both reset kinds and the wait on several events, first on a single thread and then with
 * worker threads. An automatic event is used up by the wait that takes it, a manual one stays set
 * until Reset, and WaitAny takes the lowest set index. The threaded tests share a struct of events
 * with their workers and wait for an answer after each step, because two sets in a row on an
 * automatic event would merge into one.
 */
#include "platform/os/Event.h"

#include "platform/os/Thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using platform::Event;
using platform::EventReset;

TEST(Event, AutoResetLetsOneWaitThroughPerSet) {
    Event event(EventReset::Auto);
    // A time-out of 0 polls, so an event that isn't set gives false at once.
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();  // setting twice is still one wait
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
    Event event(EventReset::Manual, true);
    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(Event, WaitAnyGivesTheLowestSetIndexAndTakesOnlyThatOne) {
    Event run(EventReset::Auto);
    Event quit(EventReset::Auto);
    Event always(EventReset::Manual);
    Event* events[] = {&run, &quit, &always};
    // Set before run, to show that the position in the array decides and not the order of setting.
    quit.Set();
    run.Set();
    always.Set();
    EXPECT_EQ(Event::WaitAny(events, 3), 0);
    EXPECT_TRUE(quit.IsSet()) << "the other set events stay set";
    EXPECT_EQ(Event::WaitAny(events, 3), 1);
    EXPECT_EQ(Event::WaitAny(events, 3), 2);
    EXPECT_EQ(Event::WaitAny(events, 3), 2) << "a manual event is not taken";
    always.Reset();
    // Nothing is set any more, so the zero time-out is what lets the call return. An empty array
    // gives the same answer and not an index.
    EXPECT_EQ(Event::WaitAny(events, 3, 0), platform::kWaitTimedOut);
    EXPECT_EQ(Event::WaitAny(events, 0, 0), platform::kWaitTimedOut);
}

struct Waiters {
    Event go{EventReset::Auto};
    Event woke{EventReset::Auto};
    std::atomic<int> wakeCount{0};
};

int WaitOnce(void* data) {
    auto* waiters = static_cast<Waiters*>(data);
    waiters->go.Wait();
    // Counted before woke is set, so the test's wait on woke can't end ahead of the count.
    waiters->wakeCount.fetch_add(1);
    waiters->woke.Set();
    return 0;
}

TEST(Event, EachSetWakesOneOfTwoBlockedThreads) {
    Waiters waiters;
    platform::Thread first, second;
    ASSERT_TRUE(first.Start(WaitOnce, &waiters, 0, platform::ThreadPriority::Normal));
    ASSERT_TRUE(second.Start(WaitOnce, &waiters, 0, platform::ThreadPriority::Normal));
    waiters.go.Set();
    // Needed between the two sets: without it the second could land while go is still set, and one
    // thread would stay blocked and hang the Join.
    waiters.woke.Wait();
    waiters.go.Set();
    waiters.woke.Wait();
    first.Join();
    second.Join();
    EXPECT_EQ(waiters.wakeCount.load(), 2);
    EXPECT_FALSE(waiters.go.IsSet()) << "both sets were taken, one by each thread";
}

struct RunAndQuit {
    Event run{EventReset::Auto};
    Event quit{EventReset::Auto};
    Event inRound{EventReset::Auto};
    Event finishRound{EventReset::Auto};
    // Filled with -1 so that a round never reached can't be taken for run (0) or quit (1).
    int order[4] = {-1, -1, -1, -1};
};

// A worker that waits for run (0) or quit (1), records what it got, and
// holds each round open until the test lets it finish.
int Worker(void* data) {
    auto* state = static_cast<RunAndQuit*>(data);
    Event* events[] = {&state->run, &state->quit};
    for (int i = 0; i < 4; ++i) {
        int got = Event::WaitAny(events, 2);
        state->order[i] = got;
        // Leaving on quit gives exit code 0, while four runs without a quit give 1, so the code
        // tells how the worker ended.
        if (got != 0) return 0;
        state->inRound.Set();
        state->finishRound.Wait();
    }
    return 1;
}

TEST(Event, QuitSetDuringARoundIsSeenAfterTheQueuedRound) {
    RunAndQuit state;
    platform::Thread worker;
    ASSERT_TRUE(worker.Start(Worker, &state, 0, platform::ThreadPriority::Normal));
    state.run.Set();
    // The worker has now taken the first run and waits on finishRound, so the next run.Set() is a
    // new one and can't merge with the first.
    state.inRound.Wait();
    state.quit.Set();  // during the round: both set when it ends
    state.run.Set();
    state.finishRound.Set();
    // Shows that the first finishRound was used up, so the next Set isn't lost. With run taken
    // again only quit is left, which makes the order 0, 0, 1.
    state.inRound.Wait();
    state.finishRound.Set();
    int code = -1;
    ASSERT_TRUE(worker.Join(&code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(state.order[0], 0);
    EXPECT_EQ(state.order[1], 0) << "the run wins over the quit";
    EXPECT_EQ(state.order[2], 1);
}

}  // namespace
