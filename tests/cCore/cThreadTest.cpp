/*
 * Drives a worker thread through a small subclass that counts its rounds, and checks how requests
 * to run, quit and wait combine. Ungated threads finish each round at once. Gated ones stop inside
 * DoWork, so a test can act while a round is surely in progress: wait for `entered`, make the
 * requests, then set `gate`.
 */
#include "cCore/cThread.h"

#include "platform/os/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Counts rounds; when gated, each round signals `entered` and then waits
// for `gate`, so the test decides when a round ends.
class CountingThread final : public cThread {
public:
    explicit CountingThread(bool isGated, uint32_t priority = 1, uint32_t stackSizeBytes = 0)
        : cThread(priority, stackSizeBytes, 0, 0x5), gated(isGated) {}
    // The thread must stop here, in the derived destructor, because DoWork uses the counters and
    // events of this class, which are destroyed before the base destructor runs.
    ~CountingThread() override { Stop(); }

    void DoWork() override {
        workThread = std::this_thread::get_id();
        rounds.fetch_add(1);
        if (gated) {
            entered.Set();
            gate.Wait();
        }
    }
    void OnWorkDone() override { doneCalls.fetch_add(1); }
    using cThread::SignalQuit;

    const bool gated;
    std::atomic<int> rounds{0};
    std::atomic<int> doneCalls{0};
    std::thread::id workThread;
    // Auto reset lets one Wait use up one Set, so a second Wait on `entered` can only be met by
    // the next round.
    platform::Event entered{platform::EventReset::Auto};
    platform::Event gate{platform::EventReset::Auto};
};

TEST(cThread, NeverRunNeverWorksAndIsIdleAtOnce) {
    CountingThread thread(false);
    ASSERT_TRUE(thread.IsStarted());
    thread.WaitUntilIdle();
    EXPECT_TRUE(thread.IsIdle());
    EXPECT_EQ(thread.GetFlags(), 0x5u) << "the creator's bits, not busy";
    EXPECT_EQ(thread.rounds.load(), 0);
}

TEST(cThread, OneRoundPerRunOnItsOwnThread) {
    const struct {
        uint32_t priority;
        uint32_t stackSizeBytes;
    } kKinds[] = {{0, 0}, {1, 64 * 1024}, {2, 0}, {7, 1}};
    for (const auto& kind : kKinds) {
        CountingThread thread(false, kind.priority, kind.stackSizeBytes);
        ASSERT_TRUE(thread.IsStarted()) << kind.priority;
        for (int round = 1; round <= 3; ++round) {
            // Waiting for idle after each Run keeps requests from merging, so the round count must
            // match the loop exactly.
            thread.Run();
            thread.WaitUntilIdle();
            EXPECT_EQ(thread.rounds.load(), round);
            EXPECT_EQ(thread.doneCalls.load(), round);
            EXPECT_FALSE(thread.IsBusy());
        }
        EXPECT_NE(thread.workThread, std::this_thread::get_id());
    }
}

TEST(cThread, RunDuringARoundGivesOneMoreRoundBeforeIdle) {
    CountingThread thread(true);
    thread.Run();
    thread.entered.Wait();
    EXPECT_TRUE(thread.IsBusy());
    EXPECT_FALSE(thread.IsIdle());
    thread.Run();
    thread.Run();  // merges with the one before
    thread.gate.Set();

    thread.entered.Wait();  // round 2 has begun
    EXPECT_TRUE(thread.IsBusy()) << "busy while round 2 runs";
    EXPECT_FALSE(thread.IsIdle()) << "WaitUntilIdle must not return before round 2 ends";
    thread.gate.Set();
    thread.WaitUntilIdle();
    // Three calls to Run give two rounds: the first starts round 1, and the two made during it
    // leave a single request.
    EXPECT_EQ(thread.rounds.load(), 2);
    EXPECT_FALSE(thread.IsBusy());
}

TEST(cThread, QuitDuringARoundIsSeenAfterTheRoundsAskedFor) {
    CountingThread thread(true);
    thread.Run();
    thread.entered.Wait();
    thread.Run();
    // The quit request must not cancel the pending run, so the thread enters round 2 before it
    // ends.
    thread.SignalQuit();  // run and quit are both set now
    thread.gate.Set();
    thread.entered.Wait();  // the asked-for round goes first
    thread.gate.Set();
    thread.WaitUntilIdle();
    EXPECT_EQ(thread.rounds.load(), 2);
}

}  // namespace
