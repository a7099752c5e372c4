/*
 * Ends the process with a message: the line goes to stderr first, then to the installed hook if
 * the caller is the main thread, and _exit follows.
 */
#include "platform/os/FatalError.h"

#include "platform/os/ThreadId.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

std::atomic<FatalMessageHook> messageHook{nullptr};

void WriteAll(const char* text, size_t length) {
    // write may accept only part of the text, so go on with the rest.
    while (length > 0) {
        ssize_t written = ::write(STDERR_FILENO, text, length);
        if (written <= 0) return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

void SetFatalMessageHook(FatalMessageHook hook) {
    messageHook.store(hook, std::memory_order_release);
}

void ExitWithFatalError(const char* text) {
    if (!text) text = "";
    // _exit does not flush stdio buffers; without this, pending stdout text would be lost.
    std::fflush(stdout);
    static const char kPrefix[] = "Fatal error: ";
    WriteAll(kPrefix, sizeof(kPrefix) - 1);
    WriteAll(text, std::strlen(text));
    WriteAll("\n", 1);
    // Comes after the stderr line, so the text is already out if the hook blocks.
    FatalMessageHook hook = messageHook.load(std::memory_order_acquire);
    if (hook && IsMainThread()) hook(text);
    ::_exit(kFatalErrorExitStatus);
}

}  // namespace platform
