/*
 * Runs a function on a new pthread and hands its int result back through Join. Start passes the
 * function, argument and priority in a heap-allocated Launch, which Trampoline unpacks on the new
 * thread. The handle and started members have no lock, so calls on one Thread object must not
 * overlap.
 */
#include "platform/os/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits.h>

namespace platform {

static_assert(sizeof(pthread_t) <= sizeof(unsigned long), "thread handle must fit");

struct Thread::Launch {
    ThreadFunction function;
    void* argument;
    ThreadPriority priority;
};

// Owns the Launch from here on and frees it before the function runs, however long that takes.
void* Thread::Trampoline(void* data) {
    Launch launch = *static_cast<Launch*>(data);
    delete static_cast<Launch*>(data);
    if (launch.priority == ThreadPriority::BelowNormal) {
        // On Linux a nice value set for a thread id applies to that thread only.
        id_t self = static_cast<id_t>(CurrentThreadId());
        // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
        errno = 0;
        int nice = ::getpriority(PRIO_PROCESS, self);
        if (errno == 0) {
            int lowered = nice + kBelowNormalNiceIncrement;
            ::setpriority(PRIO_PROCESS, self, lowered > 19 ? 19 : lowered);
        }
    }
    int code = launch.function(launch.argument);
    return reinterpret_cast<void*>(static_cast<intptr_t>(code));
}

// Blocks until the function returns.
Thread::~Thread() {
    if (started) Join();
}

bool Thread::Start(ThreadFunction function, void* argument, uint32_t stackSizeBytes, ThreadPriority priority) {
    if (started || !function) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    if (stackSizeBytes != 0) {
        size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        size_t size = stackSizeBytes < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSizeBytes;
        // With 4096-byte pages, 20000 becomes 20480.
        size = (size + page - 1) / page * page;
        pthread_attr_setstacksize(&attributes, size);
    }
    auto* launch = new Launch{function, argument, priority};
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, &Thread::Trampoline, launch);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        // No thread was made, so Trampoline will not free it.
        delete launch;
        return false;
    }
    handle = static_cast<unsigned long>(thread);
    started = true;
    return true;
}

bool Thread::Join(int* outExitCode) {
    if (!started) return false;
    void* code = nullptr;
    if (pthread_join(static_cast<pthread_t>(handle), &code) != 0) return false;
    // Cleared only after a successful join, so a second Join returns false and the object can be
    // started again.
    started = false;
    if (outExitCode) *outExitCode = static_cast<int>(reinterpret_cast<intptr_t>(code));
    return true;
}

}  // namespace platform
