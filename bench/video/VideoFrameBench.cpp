// The benchmark frame (VideoFrameScene.h) through the software video device.
// Cases: the plain frame with programs at 1, 2 and 8 workers and on the fixed-
// function path at 8; the extended frame at 1 and 8 workers; and, timed in one
// run each, the 1-to-8 worker ratio of both frames and the extended frame
// against the plain one at 8 workers. Each frame's presented image is pinned
// by its hash: a fast wrong frame fails the run.
#include "bench/video/VideoFrameOurs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

using namespace videobench;

namespace {

bool Check(benchmark::State& state, OurFrame& frame, bool programs, bool extended) {
    if (!frame.Failure().empty()) {
        state.SkipWithError(frame.Failure().c_str());
        return false;
    }
    const uint64_t h = frame.FrameHash();
    if (h == PinnedHash(programs, extended)) return true;
    char text[64];
    std::snprintf(text, sizeof text, "frame hash 0x%016llx", static_cast<unsigned long long>(h));
    state.SkipWithError(text);
    return false;
}

double Seconds(OurFrame& frame, bool programs, bool extended) {
    const auto start = std::chrono::steady_clock::now();
    frame.Render(programs, extended);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Run(benchmark::State& state, int workers, bool programs, bool extended) {
    OurFrame frame(workers);
    frame.Render(programs, extended);  // warm: workers started, memory touched
    if (!Check(state, frame, programs, extended)) return;
    for (auto _ : state) frame.Render(programs, extended);
    Check(state, frame, programs, extended);
}

void BM_VideoFrame(benchmark::State& state) { Run(state, int(state.range(0)), true, false); }
BENCHMARK(BM_VideoFrame)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameFixedFunction(benchmark::State& state) { Run(state, 8, false, false); }
BENCHMARK(BM_VideoFrameFixedFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameExtended(benchmark::State& state) { Run(state, int(state.range(0)), true, true); }
BENCHMARK(BM_VideoFrameExtended)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg 0: the plain frame, 1: the extended one; 1 and 8 workers alternate.
void BM_VideoFrameWorkerRatio(benchmark::State& state) {
    const bool extended = state.range(0) != 0;
    OurFrame one(1), eight(8);
    one.Render(true, extended);
    eight.Render(true, extended);
    if (!Check(state, one, true, extended) || !Check(state, eight, true, extended)) return;
    double seconds1 = 0.0, seconds8 = 0.0;
    for (auto _ : state) {
        seconds1 += Seconds(one, true, extended);
        seconds8 += Seconds(eight, true, extended);
    }
    if (!Check(state, one, true, extended) || !Check(state, eight, true, extended)) return;
    state.counters["ms_1_worker"] = 1000.0 * seconds1 / double(state.iterations());
    state.counters["ms_8_workers"] = 1000.0 * seconds8 / double(state.iterations());
    state.counters["ratio_1_to_8"] = seconds8 > 0.0 ? seconds1 / seconds8 : 0.0;
}
BENCHMARK(BM_VideoFrameWorkerRatio)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The extended frame against the plain one on one device at 8 workers, alternating.
void BM_VideoFrameExtendedToPlain(benchmark::State& state) {
    OurFrame frame(8);
    frame.Render(true, false);
    if (!Check(state, frame, true, false)) return;
    frame.Render(true, true);
    if (!Check(state, frame, true, true)) return;
    double plain = 0.0, extended = 0.0;
    for (auto _ : state) {
        plain += Seconds(frame, true, false);
        extended += Seconds(frame, true, true);
    }
    if (!Check(state, frame, true, true)) return;
    state.counters["ms_plain"] = 1000.0 * plain / double(state.iterations());
    state.counters["ms_extended"] = 1000.0 * extended / double(state.iterations());
    state.counters["ratio_extended_to_plain"] = plain > 0.0 ? extended / plain : 0.0;
}
BENCHMARK(BM_VideoFrameExtendedToPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
