// The benchmark frame (VideoFrameScene.h) through the software video device.
// Cases: the plain frame with programs at 1, 2 and 8 workers and on the fixed-
// function path at 8; the extended and mix frames at 1 and 8 workers; and,
// timed in one run each, the 1-to-8 worker ratio of the plain and extended
// frames, and the extended frame against the plain and mix frames on one
// device at 1 and 8 workers. Each frame's presented image is pinned by its
// hash: a fast wrong frame fails the run.
#include "bench/video/VideoFrameOurs.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace videobench;

namespace {

bool Check(benchmark::State& state, OurFrame& frame, bool programs, FrameKind kind) {
    if (!frame.Failure().empty()) {
        state.SkipWithError(frame.Failure().c_str());
        return false;
    }
    const uint64_t h = frame.FrameHash();
    if (h == PinnedHash(programs, kind)) return true;
    char text[64];
    std::snprintf(text, sizeof text, "frame hash 0x%016llx", static_cast<unsigned long long>(h));
    state.SkipWithError(text);
    return false;
}

double Seconds(OurFrame& frame, bool programs, FrameKind kind) {
    const auto start = std::chrono::steady_clock::now();
    frame.Render(programs, kind);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void Run(benchmark::State& state, int workers, bool programs, FrameKind kind) {
    OurFrame frame(workers);
    frame.Render(programs, kind);  // warm: workers started, memory touched
    if (!Check(state, frame, programs, kind)) return;
    for (auto _ : state) frame.Render(programs, kind);
    Check(state, frame, programs, kind);
}

void BM_VideoFrame(benchmark::State& state) { Run(state, int(state.range(0)), true, FrameKind::Plain); }
BENCHMARK(BM_VideoFrame)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameFixedFunction(benchmark::State& state) { Run(state, 8, false, FrameKind::Plain); }
BENCHMARK(BM_VideoFrameFixedFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameExtended(benchmark::State& state) { Run(state, int(state.range(0)), true, FrameKind::Extended); }
BENCHMARK(BM_VideoFrameExtended)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoFrameMix(benchmark::State& state) { Run(state, int(state.range(0)), true, FrameKind::Mix); }
BENCHMARK(BM_VideoFrameMix)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 1-to-8 worker ratio, measured in blocks: each iteration draws kBlockFrames
// frames on a 1-worker device, then kBlockFrames on an 8-worker device, and the
// ratio is that of the two sides' median block times. Both devices are warm
// before the first block, and their blocks alternate through the run, so both
// sides see the same load. A block rather than single frames keeps each device's
// workers, bins and target hot in the caches for its own frames, as a game's run
// of frames on one device does; alternating frame by frame makes each frame pay
// for the other device's cache traffic, which the 8-worker side, whose frame is
// short, feels most. The median block drops the blocks that another process's
// burst of work on the shared machine happened to fall on.
constexpr int kBlockFrames = 4;

// Arg 0: the plain frame, 1: the extended one.
void BM_VideoFrameWorkerRatio(benchmark::State& state) {
    const FrameKind kind = state.range(0) != 0 ? FrameKind::Extended : FrameKind::Plain;
    OurFrame one(1), eight(8);
    one.Render(true, kind);
    eight.Render(true, kind);
    if (!Check(state, one, true, kind) || !Check(state, eight, true, kind)) return;
    std::vector<double> blocks1, blocks8;
    for (auto _ : state) {
        double seconds = 0.0;
        for (int f = 0; f < kBlockFrames; ++f) seconds += Seconds(one, true, kind);
        blocks1.push_back(seconds / kBlockFrames);
        seconds = 0.0;
        for (int f = 0; f < kBlockFrames; ++f) seconds += Seconds(eight, true, kind);
        blocks8.push_back(seconds / kBlockFrames);
    }
    if (!Check(state, one, true, kind) || !Check(state, eight, true, kind)) return;
    const double ms1 = 1000.0 * Median(blocks1), ms8 = 1000.0 * Median(blocks8);
    state.counters["ms_1_worker"] = ms1;
    state.counters["ms_8_workers"] = ms8;
    state.counters["ratio_1_to_8"] = ms8 > 0.0 ? ms1 / ms8 : 0.0;
}
BENCHMARK(BM_VideoFrameWorkerRatio)->Arg(0)->Arg(1)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// The extended frame against the plain and mix frames on one device, the three
// alternating frame by frame, as the ratios of their median frame times:
// extended / mix is the cost of the extended frame's clears, target switches
// and locks; extended / plain adds its mesh mix.
void BM_VideoFrameExtendedRatios(benchmark::State& state) {
    OurFrame frame(int(state.range(0)));
    const FrameKind kinds[3] = {FrameKind::Plain, FrameKind::Mix, FrameKind::Extended};
    for (FrameKind kind : kinds) {
        frame.Render(true, kind);
        if (!Check(state, frame, true, kind)) return;
    }
    std::vector<double> seconds[3];
    for (auto _ : state) {
        for (int k = 0; k < 3; ++k) seconds[k].push_back(Seconds(frame, true, kinds[k]));
    }
    if (!Check(state, frame, true, FrameKind::Extended)) return;
    const double plain = Median(seconds[0]), mix = Median(seconds[1]), extended = Median(seconds[2]);
    state.counters["ms_plain"] = 1000.0 * plain;
    state.counters["ms_mix"] = 1000.0 * mix;
    state.counters["ms_extended"] = 1000.0 * extended;
    state.counters["ratio_extended_to_plain"] = plain > 0.0 ? extended / plain : 0.0;
    state.counters["ratio_extended_to_mix"] = mix > 0.0 ? extended / mix : 0.0;
}
BENCHMARK(BM_VideoFrameExtendedRatios)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
