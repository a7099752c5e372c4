#include "cCore/cThread.h"

cThread::cThread(uint32_t priority, uint32_t stackSizeBytes, uint32_t, uint32_t creatorFlags)
    : flags(creatorFlags & ~kThreadBusy) {
    platform::ThreadPriority threadPriority = platform::ThreadPriority::Normal;
    if (priority == 0) threadPriority = platform::ThreadPriority::BelowNormal;
    if (priority == 2) threadPriority = platform::ThreadPriority::AboveNormal;
    // The events exist before the thread starts waiting on them.
    (void)thread.Start(Procedure, this, stackSizeBytes, threadPriority);
}

cThread::~cThread() {
    Stop();
}

void cThread::WaitUntilIdle() {
    idle.Wait();
}

void cThread::OnWorkDone() {}

void cThread::Run() {
    // A thread that could not start never finishes a round: leave it idle.
    if (!thread.IsStarted()) return;
    platform::ScopedLock lock(roundLock);
    flags.fetch_or(kThreadBusy, std::memory_order_acq_rel);
    idle.Reset();
    runEvent.Set();
}

void cThread::SignalQuit() {
    quitEvent.Set();
}

void cThread::Stop() {
    if (stopped) return;
    stopped = true;
    if (!thread.IsStarted()) return;
    quitEvent.Set();
    thread.Join();
}

void cThread::FinishRound() {
    platform::ScopedLock lock(roundLock);
    if (runEvent.IsSet()) return;  // asked again during the round: one more round
    flags.fetch_and(~kThreadBusy, std::memory_order_acq_rel);
    idle.Set();
}

int cThread::Procedure(void* argument) {
    cThread* self = static_cast<cThread*>(argument);
    platform::Event* const events[2] = {&self->runEvent, &self->quitEvent};
    for (;;) {
        // Run is index 0: with both set, the round goes first.
        switch (platform::Event::WaitAny(events, 2)) {
        case 0:
            self->DoWork();
            self->OnWorkDone();
            self->FinishRound();
            break;
        case 1: return 0;
        default: return -1;
        }
    }
}
