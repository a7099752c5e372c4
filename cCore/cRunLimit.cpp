/*
 * Reads a frame limit and two output paths from environment variables into one shared cRunLimit,
 * which SetRunLimit can replace whole.
 */
#include "cCore/cRunLimit.h"

#include "cCore/cLogChannel.h"
#include "platform/os/Environment.h"
#include "platform/os/ProgramFile.h"

namespace {
cRunLimit runLimit;

// Empty for no path; a relative one from the working folder.
std::string AbsolutePathOf(const char* path) {
    if (path == nullptr || *path == '\0') return {};
    std::string folder;
    // "a/b" in "/work" becomes "/work/a/b". If the working folder cannot be had, the path is
    // returned as given.
    if (path[0] != '/' && platform::GetWorkingFolder(folder)) return folder + "/" + path;
    return path;
}
}  // namespace

int32_t ParseRunLimitFrames(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Signs, spaces and trailing text make the whole value 0, so "12a" is not taken as 12.
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + (*c - '0');
        // Checked after each digit, so a long string stops before the 64-bit value can overflow.
        if (value > kMaxRunLimitFrames) return 0;
    }
    return static_cast<int32_t>(value);
}

void ReadRunLimit() {
    // Starts from the defaults, so nothing remains from an earlier read or SetRunLimit.
    runLimit = cRunLimit{};
    if (const char* frames = platform::GetEnvironmentValue("BRAZENFALL_FRAMES")) {
        runLimit.frames = ParseRunLimitFrames(frames);
        if (runLimit.frames == 0) {
            CoreLog("BRAZENFALL_FRAMES \"%s\" is not a frame count from 1 to %d: ignored", frames, kMaxRunLimitFrames);
        }
    }
    runLimit.dumpPath = AbsolutePathOf(platform::GetEnvironmentValue("BRAZENFALL_DUMP_LAST"));
    runLimit.frameLogPath = AbsolutePathOf(platform::GetEnvironmentValue("BRAZENFALL_FRAME_LOG"));
}

const cRunLimit& GetRunLimit() {
    return runLimit;
}

void SetRunLimit(const cRunLimit& limit) {
    runLimit = limit;
}
