#include "cCore/cRunLimit.h"

#include "cCore/cLogChannel.h"
#include "platform/os/Environment.h"
#include "platform/os/ProgramFile.h"

namespace {
cRunLimit runLimit;
}  // namespace

int32_t ParseRunLimitFrames(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + (*c - '0');
        if (value > kMaxRunLimitFrames) return 0;
    }
    return static_cast<int32_t>(value);
}

void ReadRunLimit() {
    runLimit = cRunLimit{};
    if (const char* frames = platform::GetEnvironmentValue("BRAZENFALL_FRAMES")) {
        runLimit.frames = ParseRunLimitFrames(frames);
        if (runLimit.frames == 0) {
            CoreLog("BRAZENFALL_FRAMES \"%s\" is not a frame count from 1 to %d: ignored", frames, kMaxRunLimitFrames);
        }
    }
    const char* path = platform::GetEnvironmentValue("BRAZENFALL_DUMP_LAST");
    if (path == nullptr || *path == '\0') return;
    runLimit.dumpPath = path;
    std::string folder;
    if (path[0] != '/' && platform::GetWorkingFolder(folder)) runLimit.dumpPath = folder + "/" + path;
}

const cRunLimit& GetRunLimit() {
    return runLimit;
}

void SetRunLimit(const cRunLimit& limit) {
    runLimit = limit;
}
