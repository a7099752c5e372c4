#include "platform/os/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

ThreadId CurrentThreadId() {
    thread_local const ThreadId id = static_cast<ThreadId>(syscall(SYS_gettid));
    return id;
}

}  // namespace platform
