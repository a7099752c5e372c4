/*
 * Checks a web address and passes it to an opener program as a single argument. OpenWebAddress
 * validates first, copies the program name under the lock, then uses the launcher from the seam
 * or, without one, SpawnDetached.
 */
#include "platform/os/WebAddress.h"

#include "platform/os/RecursiveMutex.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace platform {

namespace {

std::atomic<ProgramLauncher> launcherSeam{nullptr};

RecursiveMutex& OpenerLock() {
    struct OpenerTag {};
    return ProcessLock<OpenerTag>();
}

std::string& OpenerProgram() {
    static std::string program = "xdg-open";
    return program;
}

// The prefix must be lower case, as only text is folded. A text shorter than the prefix stops at
// its terminator, which matches no prefix character.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

// True means only that the child was started; its exit status is dropped. posix_spawnp looks the
// program up in PATH.
bool SpawnDetached(const char* const* arguments) {
    pid_t child = 0;
    int result = posix_spawnp(&child, arguments[0], nullptr, nullptr, const_cast<char* const*>(arguments), environ);
    if (result != 0) return false;
    // Reap the opener when it ends so it leaves no zombie behind.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

bool IsAcceptableWebAddress(const char* address) {
    if (!address) return false;
    size_t schemeLength;
    if (StartsWithIgnoringCase(address, "http://")) {
        schemeLength = 7;
    } else if (StartsWithIgnoringCase(address, "https://")) {
        schemeLength = 8;
    } else {
        return false;
    }
    size_t length = std::strlen(address);
    if (length <= schemeLength || length > kLongestWebAddress) return false;
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, so that bytes from 0x80 up compare as large values and are refused.
        unsigned char c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c >= 0x7F) return false;
    }
    return true;
}

bool OpenWebAddress(const char* address) {
    if (!IsAcceptableWebAddress(address)) return false;
    std::string program;
    {
        ScopedLock lock(OpenerLock());
        // A copy keeps the characters in arguments valid if another thread changes the name
        // meanwhile. They last only until this function returns, so a launcher must not keep the
        // pointers.
        program = OpenerProgram();
    }
    const char* arguments[] = {program.c_str(), address, nullptr};
    ProgramLauncher launcher = launcherSeam.load(std::memory_order_acquire);
    return launcher ? launcher(arguments) : SpawnDetached(arguments);
}

void SetProgramLauncher(ProgramLauncher launcher) {
    launcherSeam.store(launcher, std::memory_order_release);
}

void SetWebOpenerProgram(const char* program) {
    ScopedLock lock(OpenerLock());
    OpenerProgram() = program ? program : "xdg-open";
}

}  // namespace platform
