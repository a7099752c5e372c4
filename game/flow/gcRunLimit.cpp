/*
 * Counts presented frames and, when a frame limit is set, measures the run and ends it.
 * BeginCountedFrames takes the starting clock and wait readings, CountPresentedFrame then adds one
 * work time per frame, and EndRun turns both into the logged figures before it posts the quit. All
 * of them share one progress record, which ResetPresentedFrames replaces as a whole; the observer
 * lives outside it and survives a reset.
 */
#include "game/flow/gcRunLimit.h"

#include "cCore/cApplication.h"
#include "cCore/cRunLimit.h"
#include "engine/video/eVideoPresent.h"
#include "game/flow/gcFlowLog.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

// Frames whose work is kept for the run's median and 95th percentile: the
// first ones of a longer run (the store is reserved once, as the run starts).
constexpr int32_t kRecordedFrames = 1 << 20;

// Counter and wait values are raw clock counts; they become seconds only when multiplied by
// SecondsPerCount.
struct RunProgress {
    int32_t frames = 0;
    bool started = false;
    uint64_t startCounter = 0;
    uint64_t startWait = 0;
    uint64_t lastCounter = 0;  // at the previous present
    uint64_t lastWait = 0;
    std::vector<double> frameWork;  // seconds of each frame outside the pacing wait
};
RunProgress progress;
void (*frameObserver)(int32_t frame) = nullptr;

// The nearest-rank percentile (0 to 100) of the recorded frames' work, in ms.
double WorkPercentile(double percent) {
    std::vector<double>& work = progress.frameWork;
    if (work.empty()) return 0.0;
    // Rank is one-based and turned into an index: of 10 frames the median is rank 5, index 4, and
    // 95 percent gives ceil(9.5) = 10, index 9. The lower bound of 1 keeps percent 0 from giving
    // index -1.
    const size_t rank = size_t(std::max(1.0, std::ceil(percent / 100.0 * double(work.size())))) - 1;
    // Only the wanted rank is put in place. The store loses its frame order here, which the next
    // percentile does not need.
    std::nth_element(work.begin(), work.begin() + std::ptrdiff_t(rank), work.end());
    return work[rank] * 1000.0;
}

void EndRun(int32_t frames) {
    const cRunLimit& limit = GetRunLimit();
    VideoPacingClock& clock = GetVideoPacingClock();
    // Both times are read before the picture is written, so the cost of writing it stays out of
    // the figures. They rest on the start readings of BeginCountedFrames.
    const double seconds = double(clock.Counter() - progress.startCounter) * clock.SecondsPerCount();
    const double waited = double(GetVideoFrameState().pacingWaitCounts - progress.startWait) * clock.SecondsPerCount();
    if (!limit.dumpPath.empty()) {
        VideoBackBufferPicture picture;
        if (VideoWriteBackBufferPng(limit.dumpPath.c_str(), &picture)) {
            FlowLog("frame %d written to %s (%u x %u, centre %06X)", frames, limit.dumpPath.c_str(), picture.width,
                    picture.height, picture.centre);
        }
    }
    // Time outside the pacing wait: 10 s elapsed with 4 s waited leaves 6 s, so 600 frames are 60
    // per second, 100 unpaced and 10 ms of work each.
    const double work = seconds > waited ? seconds - waited : 0.0;
    const double perSecond = seconds > 0.0 ? double(frames) / seconds : 0.0;
    const double unpaced = work > 0.0 ? double(frames) / work : 0.0;
    const double median = WorkPercentile(50.0), slowest = WorkPercentile(95.0);
    FlowLog("demo run: %d frames in %.2f s: %.1f frames per second, %.2f ms of work per frame (%.1f unpaced), "
            "median %.2f ms, 95th percentile %.2f ms",
            frames, seconds, perSecond, work * 1000.0 / double(frames), unpaced, median, slowest);
    PostQuitMessage();
}

}  // namespace

void BeginCountedFrames() {
    // Later calls within a run change nothing, so a second map does not restart the clock.
    if (progress.started) return;
    progress.startCounter = progress.lastCounter = GetVideoPacingClock().Counter();
    progress.startWait = progress.lastWait = GetVideoFrameState().pacingWaitCounts;
    progress.started = true;
    const int32_t limit = GetRunLimit().frames;
    // Reserving here fixes how many frames are recorded; without a positive limit the capacity
    // stays zero and CountPresentedFrame records none.
    if (limit > 0) progress.frameWork.reserve(size_t(std::min(limit, kRecordedFrames)));
}

void CountPresentedFrame() {
    ++progress.frames;
    // Runs before the clock is read, so the observer's own time counts as work of this frame.
    if (frameObserver != nullptr) frameObserver(progress.frames);
    // Testing against the capacity keeps push_back from ever reallocating in the middle of a
    // measured run.
    if (progress.started && progress.frameWork.size() < progress.frameWork.capacity()) {
        VideoPacingClock& clock = GetVideoPacingClock();
        const uint64_t counter = clock.Counter(), wait = GetVideoFrameState().pacingWaitCounts;
        const uint64_t spent = counter - progress.lastCounter, waited = wait - progress.lastWait;
        // The counts are unsigned, so a wait longer than the elapsed time must be caught before
        // subtracting or it would wrap to a huge value.
        progress.frameWork.push_back(double(spent > waited ? spent - waited : 0) * clock.SecondsPerCount());
        progress.lastCounter = counter;
        progress.lastWait = wait;
    }
    const int32_t limit = GetRunLimit().frames;
    // Equality ends the run once: frames still presented after the quit is posted go past the
    // limit and do not end it again. A negative limit is not reached by counting up.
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
