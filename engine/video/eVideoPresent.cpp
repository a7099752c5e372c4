/*
 * Holds each frame to the configured period, presents it, and rebuilds the device when it has been
 * lost. VideoPresent waits on the pacing clock until one period after the stored reference,
 * presents, resets the device if it reports that it can be reset, then calls VideoEndFrame and
 * moves the reference on. VideoResetDevice releases device resources, resets, and re-creates them
 * in a fixed order. The PNG and CRC functions both read the back buffer through one helper. The
 * frame state and clock pointer are shared by all frames and have no lock of their own.
 */
#include "engine/video/eVideoPresent.h"

#include "cCore/cApplication.h"
#include "cCore/cCrc32.h"
#include "cCore/cFloatConvert.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/world/eConfigBase.h"
#include "platform/os/Clock.h"
#include "platform/video/PngWriter.h"
#include "platform/video/SoftwareDevice.h"
#include "platform/video/VideoLog.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// One count is one nanosecond here: Counter, SecondsPerCount and Sleep all rely on that unit and
// must change together.
class RealPacingClock final : public VideoPacingClock {
public:
    uint64_t Counter() override { return MonotonicNanoseconds(); }
    double SecondsPerCount() override { return 1e-9; }
    void Sleep(uint64_t counts) override { std::this_thread::sleep_for(std::chrono::nanoseconds(counts)); }
    void Yield() override { YieldThread(); }
};

RealPacingClock realClock;
// Never null, because SetVideoPacingClock turns null into realClock; callers use it unchecked. An
// installed clock is not owned and must outlive its use.
VideoPacingClock* pacingClock = &realClock;
VideoFrameState frameState;
uint32_t frameStatistics[kFrameStatisticCount];
RenderTargetWalks renderTargetWalks;

// Counter difference without signed overflow.
int64_t CountsSince(uint64_t now, int64_t reference) {
    // The subtraction wraps as unsigned and is then read as signed, so a reference ahead of now
    // gives a small negative number: 5 against 8 gives -3.
    return int64_t(now - uint64_t(reference));
}

}  // namespace

void SetVideoPacingClock(VideoPacingClock* clock) {
    pacingClock = clock ? clock : &realClock;
}

VideoPacingClock& GetVideoPacingClock() {
    return *pacingClock;
}

VideoFrameState& GetVideoFrameState() {
    return frameState;
}

uint32_t* FrameStatistics() {
    return frameStatistics;
}

// A period of 1/60 s comes to 10 ticks, the amount VideoPresent adds to the video clock for that
// frame.
int32_t TicksForPeriod(double period) {
    return FloatToInt32(600.0f * float(period));
}

void VideoPresent() {
    VideoPacingClock& clock = *pacingClock;
    // The first call starts its period here, so it waits a full period instead of measuring from
    // counter zero.
    if (!frameState.referenceTaken) {
        frameState.pacingReference = int64_t(clock.Counter());
        frameState.referenceTaken = true;
    }
    const double period = GetFramePeriod();
    const int64_t periodCounts = int64_t(period / clock.SecondsPerCount());
    const int64_t marginCounts = int64_t(double(kPacingSleepMarginNs) * 1e-9 / clock.SecondsPerCount());
    const uint64_t waitStart = clock.Counter();
    const int64_t entryElapsed = CountsSince(waitStart, frameState.pacingReference);
    // Decided on entry, before any waiting. The loop below ends only once the period has elapsed,
    // so testing afterwards would make every frame look late.
    const bool late = entryElapsed >= periodCounts;
    if (late) {
        clock.Yield();
    } else {
        for (;;) {
            const int64_t elapsed = CountsSince(clock.Counter(), frameState.pacingReference);
            if (elapsed >= periodCounts) break;
            const int64_t remaining = periodCounts - elapsed;
            // Sleeps to the margin, then yields. With 10 ms remaining and the 2 ms margin it
            // sleeps 8 ms and polls through the rest; a sleep that overshoots the deadline is
            // caught by the next elapsed test.
            if (remaining > marginCounts) {
                clock.Sleep(uint64_t(remaining - marginCounts));
            } else {
                clock.Yield();
            }
        }
    }
    frameState.pacingWaitCounts += clock.Counter() - waitStart;

    VideoDeviceState& state = GetVideoDeviceState();
    // Starts as true so that running without a device skips the recovery below.
    bool presented = true;
    {
        VideoLockHold hold;
        if (state.device) presented = Succeeded(state.device->Present(nullptr, nullptr, 0));
    }
    if (!presented) {
        VideoResult level = VideoResult::Ok;
        {
            VideoLockHold hold;
            if (state.device) level = state.device->TestCooperativeLevel();
        }
        // A device that is lost but not yet ready for a reset is left alone; the frame still ends,
        // and the next failing present asks again. The reset is forced because the size is
        // unchanged, which would otherwise make VideoResetDevice return early.
        if (level == VideoResult::DeviceNotReset) {
            if (!VideoResetDevice(state.window, state.screenWidth, state.screenHeight, state.fullScreen != 0, true, false)) {
                VideoLog("VideoPresent: the reset after a lost device failed");
            }
        }
    }

    VideoEndFrame(TicksForPeriod(period));
    const uint64_t now = clock.Counter();
    // A frame on time advances by exactly one period, so a late wake-up does not add up: with a 16
    // ms period and a reference of 0, waking at 17 ms still puts the next deadline at 32 ms. A
    // late frame restarts from now, so later frames do not rush to catch up.
    frameState.pacingReference = late ? int64_t(now) : frameState.pacingReference + periodCounts;
}

namespace {
// The back buffer's 32-bit pixels, read under the device lock; false with a line.
bool ReadBackBuffer(const char* caller, SurfaceImage& image) {
    VideoLockHold hold;
    VideoDevice* device = GetVideoDeviceState().device;
    VideoSurface* back = nullptr;
    if (device == nullptr || device->GetBackBuffer(0, 0, &back) != VideoResult::Ok || back == nullptr) {
        VideoLog("%s: no back buffer", caller);
        return false;
    }
    const bool read = SoftwareDevice::ReadSurface(back, &image);
    // GetBackBuffer handed over a reference; giving it back before the checks covers both the
    // failing and the successful return.
    back->Release();
    if (!read || image.colour.empty() ||
        (image.format != VideoFormat::X8R8G8B8 && image.format != VideoFormat::A8R8G8B8)) {
        VideoLog("%s: the back buffer is not a 32-bit surface of the software device", caller);
        return false;
    }
    return true;
}
}  // namespace

bool VideoWriteBackBufferPng(const char* path, VideoBackBufferPicture* outPicture) {
    SurfaceImage image;
    if (!ReadBackBuffer("VideoWriteBackBufferPng", image)) return false;
    if (!WritePng(path, image.colour.data(), image.width, image.height, image.width, false)) return false;
    if (outPicture != nullptr) {
        outPicture->width = image.width;
        outPicture->height = image.height;
        // Row offset plus column: for 640 x 480 this is 240 * 640 + 320 = 153920. The mask drops
        // the top byte, which is alpha or unused.
        outPicture->centre = image.colour[size_t(image.height / 2) * image.width + image.width / 2] & 0xFFFFFFu;
    }
    return true;
}

bool VideoBackBufferCrc(uint32_t* outCrc) {
    SurfaceImage image;
    if (!ReadBackBuffer("VideoBackBufferCrc", image)) return false;
    std::vector<uint8_t> rgb(image.colour.size() * 3);
    // Repacking to three bytes keeps the top byte out of the checksum, so X8R8G8B8 and A8R8G8B8
    // surfaces with equal colours give equal results.
    for (size_t i = 0; i < image.colour.size(); ++i) {
        const uint32_t pixel = image.colour[i];
        rgb[i * 3] = uint8_t(pixel >> 16);
        rgb[i * 3 + 1] = uint8_t(pixel >> 8);
        rgb[i * 3 + 2] = uint8_t(pixel);
    }
    *outCrc = Crc32(rgb.data(), rgb.size(), 0xFFFFFFFFu);
    return true;
}

void VideoEndFrame(int32_t ticks) {
    eVideoRegisterRing& ring = GetVideoRegisterRing();
    // With no holder linked, neither the clock, the counter nor the statistics move.
    if (!ring.head) return;
    VideoEndFrameResources(ring);
    frameState.videoClock += uint32_t(ticks);
    // Adds as unsigned to avoid signed overflow. After 2147483647 the sum reads as negative and
    // the counter restarts at 1.
    const int32_t next = int32_t(uint32_t(frameState.frameCounter) + 1u);
    frameState.frameCounter = next < 1 ? 1 : next;
    std::fill(std::begin(frameStatistics), std::end(frameStatistics), 0u);
    frameState.frameTimestamps[1] = frameState.frameTimestamps[0];
    frameState.frameTimestamps[0] = int64_t(pacingClock->Counter());
}

// Returns true without doing anything when there is no device, or when the size is unchanged and
// force is false, even if fullScreen differs. The size comparison uses the values before clamping.
bool VideoResetDevice(Window* window, int32_t width, int32_t height, bool fullScreen, bool force, bool resizeWindow) {
    VideoDeviceState& state = GetVideoDeviceState();
    if (!state.factory || !state.device) return true;
    if (width == state.screenWidth && height == state.screenHeight && !force) return true;
    if (width > kMaxScreenSize || height > kMaxScreenSize) {
        VideoLog("VideoResetDevice: %d x %d above %d, clamped", width, height, kMaxScreenSize);
    }
    // For example, 5000 x 2 becomes 4096 x 4; only exceeding the upper limit is logged.
    width = std::clamp(width, kMinScreenSize, kMaxScreenSize);
    height = std::clamp(height, kMinScreenSize, kMaxScreenSize);
    if (window) {
        if (resizeWindow) window->SetSize(uint32_t(width), uint32_t(height));
        window->SetFullscreen(fullScreen);
    }

    {
        VideoLockHold hold;
        state.screenWidth = width;
        state.screenHeight = height;
        state.stencilTargetSize[0] = state.requestedStencilSize[0] = width;
        state.stencilTargetSize[1] = state.requestedStencilSize[1] = height;
        state.scissor = {0, 0, width, height};
        state.fullScreen = fullScreen;
        state.window = window;
    }
    VideoPresentParams params;
    BuildPresentParams(fullScreen, false, width, height, &params);  // for state.window, set above

    {
        // Direct3D 9 refuses a reset while default-pool resources are still held, so the stencil
        // target, the render target textures and the ring's resources all go before Reset.
        VideoLockHold hold;
        if (state.stencilTarget) state.stencilTarget->Release();
        state.stencilTarget = nullptr;
    }
    ReleaseRenderTargetTextures();
    {
        VideoLockHold hold;
        VideoReleaseResources();
        if (!Succeeded(state.device->Reset(&params))) VideoFatal("Unable to reinitialize Direct3D Device!");
        state.depthFormat = params.autoDepthStencilFormat;
        // A holder that fails is only logged and the reset carries on. Default states are set
        // again afterwards because a reset discards the device's states.
        if (!VideoCreateResources()) VideoLog("VideoResetDevice: a video resource could not be re-created");
        VideoSetDefaultStates();
    }
    RestoreRenderTargetTextures();
    VideoCreateStencilTarget(width, height);
    return true;
}

// Each of the two passes goes through VideoPresent, so it waits out the frame pacing and counts as
// an ended frame.
void VideoClearScreen() {
    for (int i = 0; i < 2; ++i) {
        VideoBeginScene();
        VideoClear(true, false, 0, 1.0f, nullptr);
        VideoEndScene();
        VideoPresent();
    }
}

// Replaces both walks at once; a member left empty is skipped when its turn comes.
void SetRenderTargetWalks(RenderTargetWalks walks) {
    renderTargetWalks = std::move(walks);
}

void ReleaseRenderTargetTextures() {
    if (renderTargetWalks.release) renderTargetWalks.release();
}

void RestoreRenderTargetTextures() {
    if (renderTargetWalks.restore) renderTargetWalks.restore();
}
