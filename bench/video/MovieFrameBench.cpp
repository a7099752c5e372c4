// One movie frame: a 300-frame 640 x 480 movie from the test writer, played
// through the player on the headless software device (decode, conversion into
// the allocator's surface, the frame's draw and present) at 1 and 8 device
// workers, against the codec libraries alone decoding and converting each
// frame to BGRA in plain memory, in the same binary. Both check the last
// frame's colour: a fast wrong answer fails.
#include "bench/video/MovieBenchKit.h"
#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eTextureFilter.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "platform/movie/MovieFactory.h"
#include "platform/movie/MovieTestWriter.h"
#include "platform/os/Sleep.h"
#include "platform/video/SoftwareDevice.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace moviebench;

std::atomic<uint32_t> presented{0};
std::atomic<uint32_t> lastTop{0};

void CountFrame(void*) {
    if (++presented != kFrames) return;
    // The last frame's back buffer, read once.
    platform::VideoSurface* back = nullptr;
    platform::VideoDevice* device = GetVideoDeviceState().device;
    platform::SurfaceImage image;
    if (device != nullptr && platform::Succeeded(device->GetBackBuffer(0, 0, &back))) {
        if (platform::SoftwareDevice::ReadSurface(back, &image) && !image.colour.empty()) {
            lastTop = image.colour[size_t(image.width) * 10 + image.width / 2];
        }
        back->Release();
    }
}

void OurPath(benchmark::State& state) {
    std::unique_ptr<platform::MovieFactory> factory = StartMovieDevice(state);
    if (!factory) return;
    SetMovieFrameCallback(CountFrame, nullptr);
    bool right = true;
    for (auto _ : state) {
        presented = 0;
        lastTop = 0;
        MoviePlayer player;
        if (!player.Open("bench")) {
            state.SkipWithError("the movie did not open");
            break;
        }
        uint32_t ticks = 0;
        while (player.Update(&ticks)) {
        }
        right = right && presented == kFrames && NearColour(lastTop, LastTop());
        state.PauseTiming();  // the player's stop clears the screen: not a movie frame
        player.Stop();
        state.ResumeTiming();
    }
    if (!right) state.SkipWithError("wrong frames");
    state.counters["ms_per_frame"] = benchmark::Counter(double(kFrames) / 1e3, kPerFrame);
    StopMovieDevice();
}

}  // namespace

BENCHMARK(CodecsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(OurPath)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
