#pragma once
// The bounded run of cRunLimit inside the frame loop: RunMapFrames counts
// each frame it presents; right after the limit's frame is presented, that
// frame is written as the picture (when a path is set), the frame time of the
// run is logged with the median and 95th percentile of the frames' work, and
// the quit is posted, so map, session and shutdown end as after a window
// close. Without a limit nothing happens. Main thread only.
#include <cstdint>

// Before a map's frames: the run's clock starts with the first of them.
void BeginCountedFrames();
// After each present of RunMapFrames.
void CountPresentedFrame();
// Called by CountPresentedFrame with the frame's number (1 for the first),
// before a limit ends the run; null: none. Installed at start-up.
void SetPresentedFrameObserver(void (*observer)(int32_t frame));
// Frames presented so far in this run.
int32_t PresentedFrameCount();
// A fresh run: no frames counted, the clock not started.
void ResetPresentedFrames();
