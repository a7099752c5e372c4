/*
 * Hooks LogPresentedFrame into the video layer as the observer of presented frames and appends
 * each line at a position it tracks itself. Starting the log installs the observer and stopping
 * removes it; a failed write stops the log from inside the observer. An invalid handle is the sign
 * that no log is open.
 */
#include "gGame/gcFrameLog.h"

#include "engine/video/eVideoPresent.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRunLimit.h"
#include "network/nwEntityMessages.h"
#include "platform/os/Clock.h"
#include "platform/os/FileSystem.h"

#include <cstdio>

namespace {
platform::FileHandle logFile = platform::kInvalidFile;
uint64_t written = 0;
}  // namespace

bool StartFrameLog(const char* path) {
    // Closes a log that is still open, so its handle is not lost when logFile is overwritten
    // below.
    StopFrameLog();
    const platform::FileHandle file = platform::GetFileSystem().Open(path, platform::OpenMode::CreateTruncate, 0644);
    // A failed open answers a negative error number, which the message turns positive again.
    if (file < 0) {
        FlowLog("the frame log %s cannot be made (error %d): no frames are logged", path, -file);
        return false;
    }
    logFile = file;
    written = 0;
    SetPresentedFrameObserver(LogPresentedFrame);
    return true;
}

void StopFrameLog() {
    SetPresentedFrameObserver(nullptr);
    if (logFile == platform::kInvalidFile) return;
    platform::GetFileSystem().Close(logFile);
    logFile = platform::kInvalidFile;
}

void LogPresentedFrame(int32_t frame) {
    if (logFile == platform::kInvalidFile) return;
    uint32_t image = 0;
    if (!VideoBackBufferCrc(&image)) image = 0;
    const gcMap* map = GetCurrentMap();
    const cGUID mapId = map != nullptr ? map->id : cGUID{};
    char line[128];
    const int length = std::snprintf(line, sizeof line, "frame %d ms %llu image %08X state %08X map %08X%08X\n",
                                     int(frame),
                                     static_cast<unsigned long long>(platform::MonotonicNanoseconds() / 1000000u),
                                     image, ReplicatedStateHash(), mapId.word0, mapId.word1);
    if (length <= 0) return;
    const int64_t done = platform::GetFileSystem().WriteAt(logFile, line, size_t(length), written);
    if (done != length) {
        FlowLog("the frame log stops at frame %d: it cannot be written", int(frame));
        StopFrameLog();
        return;
    }
    // Grows only after a whole line went out, so the next line starts right behind it.
    written += uint64_t(length);
}
