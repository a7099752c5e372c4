/*
 * Gives each thread its kernel id and compares it with one atomic record of the main thread, which
 * RecordMainThread overwrites with its caller's id.
 */
#include "platform/os/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace platform {

namespace {

// Initialised on the thread that runs the static initialisers.
std::atomic<ThreadId> mainThread{CurrentThreadId()};

}  // namespace

ThreadId CurrentThreadId() {
    // The system call runs once per thread; later calls return the stored id.
    thread_local const ThreadId id = static_cast<ThreadId>(syscall(SYS_gettid));
    return id;
}

void RecordMainThread() {
    mainThread.store(CurrentThreadId(), std::memory_order_release);
}

bool IsMainThread() {
    return CurrentThreadId() == mainThread.load(std::memory_order_acquire);
}

uint32_t CurrentProcessId() {
    return static_cast<uint32_t>(::getpid());
}

}  // namespace platform
