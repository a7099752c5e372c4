#include "game/flow/gcRunLimit.h"

#include "cCore/cApplication.h"
#include "cCore/cRunLimit.h"
#include "engine/video/eVideoPresent.h"
#include "game/flow/gcFlowLog.h"

namespace {

struct RunProgress {
    int32_t frames = 0;
    bool started = false;
    uint64_t startCounter = 0;
    uint64_t startWait = 0;
};
RunProgress progress;
void (*frameObserver)(int32_t frame) = nullptr;

void EndRun(int32_t frames) {
    const cRunLimit& limit = GetRunLimit();
    VideoPacingClock& clock = GetVideoPacingClock();
    const double seconds = double(clock.Counter() - progress.startCounter) * clock.SecondsPerCount();
    const double waited = double(GetVideoFrameState().pacingWaitCounts - progress.startWait) * clock.SecondsPerCount();
    if (!limit.dumpPath.empty()) {
        VideoBackBufferPicture picture;
        if (VideoWriteBackBufferPng(limit.dumpPath.c_str(), &picture)) {
            FlowLog("frame %d written to %s (%u x %u, centre %06X)", frames, limit.dumpPath.c_str(), picture.width,
                    picture.height, picture.centre);
        }
    }
    const double work = seconds > waited ? seconds - waited : 0.0;
    const double perSecond = seconds > 0.0 ? double(frames) / seconds : 0.0;
    const double unpaced = work > 0.0 ? double(frames) / work : 0.0;
    FlowLog("demo run: %d frames in %.2f s: %.1f frames per second, %.2f ms of work per frame (%.1f unpaced)", frames,
            seconds, perSecond, work * 1000.0 / double(frames), unpaced);
    PostQuitMessage();
}

}  // namespace

void BeginCountedFrames() {
    if (progress.started) return;
    progress.startCounter = GetVideoPacingClock().Counter();
    progress.startWait = GetVideoFrameState().pacingWaitCounts;
    progress.started = true;
}

void CountPresentedFrame() {
    ++progress.frames;
    if (frameObserver != nullptr) frameObserver(progress.frames);
    const int32_t limit = GetRunLimit().frames;
    if (limit != 0 && progress.frames == limit) EndRun(progress.frames);
}

void SetPresentedFrameObserver(void (*observer)(int32_t frame)) {
    frameObserver = observer;
}

int32_t PresentedFrameCount() {
    return progress.frames;
}

void ResetPresentedFrames() {
    progress = RunProgress{};
}
