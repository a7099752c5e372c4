// QuickSort against std::sort on the same 4096 seeded 32-byte records, keyed
// on their first two words. Each run sorts a fresh copy and checks that the
// result is ascending and keeps every record, so a fast wrong answer fails.
#include "cCore/cSort.h"
#include "tests/kit/kitRecords.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Times two sorts of the same records under one ordering, so that only the algorithm differs.
// Input builds the records once and keeps them unsorted; each iteration copies them into a work
// buffer with the clock paused, then sorts that buffer. Check runs once after the loop, on what
// the last iteration left behind.
constexpr int kRecords = 4096;

// Three-way order: negative, zero or positive. The second word decides only when the first words
// tie.
int Compare(const kit::Record32& a, const kit::Record32& b) {
    if (a.words[0] != b.words[0]) {
        return a.words[0] < b.words[0] ? -1 : 1;
    }
    if (a.words[1] != b.words[1]) {
        return a.words[1] < b.words[1] ? -1 : 1;
    }
    return 0;
}

const std::vector<kit::Record32>& Input() {
    static const std::vector<kit::Record32> records = kit::SeededRecords(20110822, kRecords, 0xFFFFFFFFu);
    return records;
}

// Fails the run through SkipWithError, so callers can ignore the result. The third words are
// expected to sum to 4096 * 4095 / 2 = 8386560, the sum of tags 0 to 4095.
bool Check(benchmark::State& state, const std::vector<kit::Record32>& sorted) {
    uint64_t tagSum = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        tagSum += sorted[i].words[2];
        if (i > 0 && Compare(sorted[i - 1], sorted[i]) > 0) {
            state.SkipWithError("not ascending");
            return false;
        }
    }
    if (tagSum != static_cast<uint64_t>(kRecords) * (kRecords - 1) / 2) {
        state.SkipWithError("records lost");
        return false;
    }
    return true;
}

void BM_QuickSort(benchmark::State& state) {
    std::vector<kit::Record32> work;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this copy, iterations after the first would sort data already in order.
        work = Input();
        state.ResumeTiming();
        QuickSort(work.data(), kRecords, Compare);
        benchmark::DoNotOptimize(work.data());
    }
    Check(state, work);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_StdSort(benchmark::State& state) {
    std::vector<kit::Record32> work;
    for (auto _ : state) {
        state.PauseTiming();
        work = Input();
        state.ResumeTiming();
        // std::sort wants a strict less-than, so equal records must give false.
        std::sort(work.begin(), work.end(), [](const kit::Record32& a, const kit::Record32& b) { return Compare(a, b) < 0; });
        benchmark::DoNotOptimize(work.data());
    }
    Check(state, work);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(BM_StdSort)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSort)->Unit(benchmark::kMicrosecond);
