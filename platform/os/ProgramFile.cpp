/*
 * Finds the program's own file and reads or changes the working folder. Both lookups fill a buffer
 * that doubles from 4096 bytes until the path fits or kLongestPath is reached. A path given by a
 * test is kept under one lock and wins over the system's answer.
 */
#include "platform/os/ProgramFile.h"

#include "platform/os/Path.h"
#include "platform/os/RecursiveMutex.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace platform {

namespace {

constexpr size_t kLongestPath = 1 << 16;

struct SeamTag {};

RecursiveMutex& SeamLock() {
    return ProcessLock<SeamTag>();
}

std::string& GivenPath() {
    return ProcessWide<std::string, SeamTag>();
}

// A separate flag, so that an empty given path still differs from none.
bool& HasGivenPath() {
    static bool given = false;
    return given;
}

}  // namespace

bool GetProgramFilePath(std::string& outPath) {
    {
        ScopedLock lock(SeamLock());
        if (HasGivenPath()) {
            outPath = GivenPath();
            return true;
        }
    }
    std::vector<char> buffer(4096);
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return false;
        // readlink cuts a long path without an error and adds no terminator, so a completely
        // filled buffer counts as cut and is retried at twice the size.
        if (static_cast<size_t>(length) < buffer.size()) {
            outPath.assign(buffer.data(), static_cast<size_t>(length));
            return true;
        }
        if (buffer.size() >= kLongestPath) return false;
        buffer.resize(buffer.size() * 2);
    }
}

void SetProgramFilePath(const char* path) {
    ScopedLock lock(SeamLock());
    HasGivenPath() = path != nullptr;
    GivenPath() = path ? path : "";
}

bool GetWorkingFolder(std::string& outPath) {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size())) {
            outPath = buffer.data();
            return true;
        }
        // Only ERANGE means the buffer was too small; other errors would not go away with a larger
        // one.
        if (errno != ERANGE || buffer.size() >= kLongestPath) return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool SetWorkingFolder(const char* path) {
    return path && ::chdir(ToForwardSlashes(path).c_str()) == 0;
}

}  // namespace platform
