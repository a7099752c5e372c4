#pragma once
// Operating-system threads with a stack size and a priority hint. A thread
// starts running its function at Start; Join waits for it to end.
#include "platform/os/ThreadId.h"

#include <cstdint>

namespace platform {

enum class ThreadPriority : uint32_t {
    BelowNormal = 0,  // the thread's nice value is raised by kBelowNormalNiceIncrement
    Normal = 1,
    AboveNormal = 2,  // ignored: lowering a nice value needs privileges
};

inline constexpr int kBelowNormalNiceIncrement = 4;

using ThreadFunction = int (*)(void* argument);

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    // Joins a thread that is still running.
    ~Thread();

    // Starts function(argument) on a new thread. stackSizeBytes 0 is the
    // default; other sizes are raised to the system's minimum and rounded
    // up to whole pages. False when already started or the thread cannot
    // be created.
    [[nodiscard]] bool Start(ThreadFunction function, void* argument, uint32_t stackSizeBytes,
                             ThreadPriority priority);
    // Waits for the thread to end; its function's result goes to outExitCode.
    bool Join(int* outExitCode = nullptr);
    bool IsStarted() const { return started; }

private:
    struct Launch;
    static void* Trampoline(void* launch);

    unsigned long handle = 0;  // pthread_t
    bool started = false;
};

}  // namespace platform
