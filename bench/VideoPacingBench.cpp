// 300 paced empty frames on the headless software device: CPU time against
// wall time, and the mean frame period.
#include "cCore/cCommandLine.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "platform/os/Clock.h"

#include <benchmark/benchmark.h>
#include <ctime>

namespace {

// Process CPU time: an upper bound on the main thread's share.
double ThreadCpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

void PacedEmptyFrames(benchmark::State& state) {
    SetCommandLine("");
    VideoRegisterResourceHolders();
    if (!VideoSetWindowed(nullptr, 640, 480)) {
        state.SkipWithError("no device");
        return;
    }
    VideoPresent();  // warm-up: takes the pacing reference
    for (auto _ : state) {
        const double cpuStart = ThreadCpuSeconds();
        const uint64_t wallStart = platform::MonotonicNanoseconds();
        for (int i = 0; i < 300; ++i) {
            VideoBeginScene();
            VideoEndScene();
            VideoPresent();
        }
        const double wall = double(platform::MonotonicNanoseconds() - wallStart) * 1e-9;
        state.counters["cpu_share"] = (ThreadCpuSeconds() - cpuStart) / wall;
        state.counters["mean_period_ms"] = wall / 300 * 1e3;
    }
    VideoReleaseDevice();
}

}  // namespace

BENCHMARK(PacedEmptyFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
