#pragma once
// A worker thread that sleeps until told to run one round of work, runs
// it, reports idle and sleeps again; it ends when told to quit. Run and
// WaitUntilIdle belong to the owning thread. Runs asked for during a round
// merge into one more round, and idle is reported only once no round is
// pending. A round always finishes before the quit is noticed.
#include "platform/os/Event.h"
#include "platform/os/RecursiveMutex.h"
#include "platform/os/Thread.h"

#include <atomic>
#include <cstdint>

inline constexpr uint32_t kThreadBusy = 0x1000;

class cThread {
public:
    // priority: 0 below normal, 1 normal, 2 above normal; stackSizeBytes 0
    // is the default. Other flag bits are the creator's own.
    cThread(uint32_t priority, uint32_t stackSizeBytes, uint32_t unused, uint32_t flags);
    cThread(const cThread&) = delete;
    cThread& operator=(const cThread&) = delete;

    virtual void WaitUntilIdle();  // slot 0
    virtual void DoWork() = 0;     // slot 1
    virtual void OnWorkDone();     // slot 2
    // Ends the thread after its round. A derived class whose DoWork uses its
    // own fields calls Stop in its own destructor.
    virtual ~cThread();            // slot 3

    // Asks for one round of work.
    void Run();
    uint32_t GetFlags() const { return flags.load(std::memory_order_acquire); }
    bool IsBusy() const { return (GetFlags() & kThreadBusy) != 0; }
    // Whether the idle event is signalled (no round running or pending).
    bool IsIdle() const { return idle.IsSet(); }
    bool IsStarted() const { return thread.IsStarted(); }

protected:
    // Asks the thread to quit after its round, without waiting.
    void SignalQuit();
    // Asks the thread to quit and waits for it to end; later calls do nothing.
    void Stop();

private:
    static int Procedure(void* self);
    // After a round: idle and not busy, unless another round was asked for.
    void FinishRound();

    platform::Thread thread;
    std::atomic<uint32_t> flags;
    platform::Event runEvent{platform::EventReset::Auto};
    platform::Event quitEvent{platform::EventReset::Auto};
    platform::Event idle{platform::EventReset::Manual, true};
    platform::RecursiveMutex roundLock;  // Run's reset-and-set against FinishRound's test
    bool stopped = false;
};
