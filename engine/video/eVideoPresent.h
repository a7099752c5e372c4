#pragma once
// Ending a frame: pacing to the frame period, present, lost-device reset and
// the end-of-frame step that advances the video clock and the frame counter.
// Main thread only; the wait holds no lock, so other threads can use the device.
#include <cstdint>
#include <functional>

namespace platform {
class Window;
}

// Counter, sleep and yield of the frame wait, in one seam so tests drive time.
class VideoPacingClock {
public:
    virtual ~VideoPacingClock() = default;
    virtual uint64_t Counter() = 0;                       // monotonic counts
    virtual double SecondsPerCount() = 0;
    virtual void Sleep(uint64_t counts) = 0;              // may return late, never early
    virtual void Yield() = 0;
};
void SetVideoPacingClock(VideoPacingClock* clock);  // null: the real clock
VideoPacingClock& GetVideoPacingClock();

// Sleeping stops this long before the deadline; yields cover the rest.
inline constexpr uint64_t kPacingSleepMarginNs = 2000000;

struct VideoFrameState {
    bool referenceTaken = false;
    int64_t pacingReference = 0;  // counter value at the start of the current period
    uint32_t videoClock = 0;      // ticks of every frame ended so far
    int32_t frameCounter = 1;     // never 0
    int64_t frameTimestamps[2] = {};  // [0] this frame's end, [1] the previous one
    uint64_t pacingWaitCounts = 0;    // running total of the clock's counts spent in the frame wait
};
VideoFrameState& GetVideoFrameState();

inline constexpr uint32_t kFrameStatisticCount = 8;
namespace framestat {
inline constexpr uint32_t StaticTriangles = 0, DynamicTriangles = 1, Lines = 2, DynamicVertices = 3, GeomDraws = 4;
}
// Per-frame counters, zeroed at every frame end.
uint32_t* FrameStatistics();

void VideoPresent();
[[nodiscard]] bool VideoResetDevice(platform::Window* window, int32_t width, int32_t height, bool fullScreen, bool force,
                                    bool resizeWindow);
void VideoEndFrame(int32_t ticks);
void VideoClearScreen();

// The back buffer as it stands (the software device keeps the presented
// frame in it), written as an RGB PNG under the device lock. False, with one
// line, without a device, for a surface that is not the software device's
// of 32 bits per pixel, or when the file cannot be written.
struct VideoBackBufferPicture {
    uint32_t width = 0, height = 0;
    uint32_t centre = 0;  // 0xRRGGBB of the pixel at (width / 2, height / 2)
};
[[nodiscard]] bool VideoWriteBackBufferPng(const char* path, VideoBackBufferPicture* outPicture = nullptr);
// The standard CRC-32 of the back buffer's pixels, each as its red, green
// and blue bytes in that order, rows from the top; false as above.
[[nodiscard]] bool VideoBackBufferCrc(uint32_t* outCrc);
// Ticks in one frame of the given period: 600 x the period in single precision.
int32_t TicksForPeriod(double period);

// The walks over render targets that release and re-create their device
// textures around a reset; both walk nothing until render targets install them.
struct RenderTargetWalks {
    std::function<void()> release;
    std::function<void()> restore;
};
void SetRenderTargetWalks(RenderTargetWalks walks);
void ReleaseRenderTargetTextures();
void RestoreRenderTargetTextures();
