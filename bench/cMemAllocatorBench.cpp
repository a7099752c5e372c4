// The dynamic allocator against the C heap on two patterns. A seeded
// sequence: about 10,000 live blocks of 8 to 512 bytes, freed and replaced at
// random. Frees beside small free blocks: 80,000 pairs of 8- and 24-byte
// blocks, the 8-byte ones freed, then the 24-byte ones timed as they are freed
// (each merges with its free neighbours). Frees into a sorted class: 4,000
// blocks of 4,992 and 4,000 of 5,000 bytes, each followed by a used 8-byte
// block, the 4,992-byte ones freed, then the 5,000-byte ones timed as they
// are freed (all share a size segment). Every block is written when
// allocated and checked when freed, so a fast wrong answer fails the run.
#include "bench/BenchRatio.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cMemPool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kLiveBlocks = 10000;
constexpr uint32_t kSteps = 200000;

struct Step {
    uint32_t slot;
    uint32_t size;  // 0: free the slot
};

// Fill the slots, then free a random slot and refill it, then free everything.
const std::vector<Step>& Sequence() {
    static const std::vector<Step> steps = [] {
        std::vector<Step> out;
        std::mt19937 random(20110822);
        std::uniform_int_distribution<uint32_t> size(8, 512);
        std::uniform_int_distribution<uint32_t> slot(0, kLiveBlocks - 1);
        for (uint32_t i = 0; i < kLiveBlocks; ++i) {
            out.push_back({i, size(random)});
        }
        for (uint32_t i = 0; i < kSteps; ++i) {
            uint32_t s = slot(random);
            out.push_back({s, 0});
            out.push_back({s, size(random)});
        }
        for (uint32_t i = 0; i < kLiveBlocks; ++i) {
            out.push_back({i, 0});
        }
        return out;
    }();
    return steps;
}

template <typename AllocFn, typename FreeFn>
bool RunSequence(AllocFn allocate, FreeFn release) {
    static std::vector<uint8_t*> slots(kLiveBlocks);
    static std::vector<uint32_t> sizes(kLiveBlocks);
    bool intact = true;
    for (const Step& step : Sequence()) {
        if (step.size != 0) {
            auto* p = static_cast<uint8_t*>(allocate(step.size));
            if (p == nullptr) {
                return false;
            }
            p[0] = static_cast<uint8_t>(step.slot);
            p[step.size - 1] = static_cast<uint8_t>(step.size);
            slots[step.slot] = p;
            sizes[step.slot] = step.size;
        } else {
            uint8_t* p = slots[step.slot];
            intact &= p[0] == static_cast<uint8_t>(step.slot) &&
                      p[sizes[step.slot] - 1] == static_cast<uint8_t>(sizes[step.slot]);
            release(p);
        }
    }
    return intact;
}

void SetOps(benchmark::State& state) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Sequence().size()));
}

void DynamicAllocator(benchmark::State& state) {
    cDynamicMemAllocator allocator("bench", 16u << 20, 0);
    Sequence();
    for (auto _ : state) {
        bool ok = RunSequence([&](uint32_t size) { return allocator.Alloc(size, 4, nullptr, -1); },
                              [&](void* p) { allocator.Free(p); });
        if (!ok) {
            state.SkipWithError("sequence failed");
            break;
        }
    }
    if (allocator.GetUsedBytes() != 0 || !allocator.CheckHeap()) {
        state.SkipWithError("heap damaged");
    }
    SetOps(state);
}

void DynamicPool(benchmark::State& state) {
    cDynamicMemPool pool("bench", 16u << 20, 0);
    Sequence();
    for (auto _ : state) {
        if (!RunSequence([&](uint32_t size) { return PoolAlloc(size, &pool); }, [](void* p) { MemFree(p); })) {
            state.SkipWithError("sequence failed");
            break;
        }
    }
    SetOps(state);
}

void Malloc(benchmark::State& state) {
    Sequence();
    for (auto _ : state) {
        if (!RunSequence([](uint32_t size) { return std::malloc(size); }, [](void* p) { std::free(p); })) {
            state.SkipWithError("sequence failed");
            break;
        }
    }
    SetOps(state);
}

constexpr uint32_t kPairs = 80000;

// Allocates the pairs and frees their 8-byte halves untimed, then times the
// frees of the 24-byte halves. False when a block was lost or overwritten.
template <typename AllocFn, typename FreeFn>
bool FreeBesideSmallBlocks(benchmark::State& state, AllocFn allocate, FreeFn release) {
    static std::vector<uint8_t*> small(kPairs);
    static std::vector<uint8_t*> large(kPairs);
    state.PauseTiming();
    for (uint32_t i = 0; i < kPairs; ++i) {
        small[i] = static_cast<uint8_t*>(allocate(8));
        large[i] = static_cast<uint8_t*>(allocate(24));
        if (small[i] == nullptr || large[i] == nullptr) {
            state.ResumeTiming();
            return false;
        }
        large[i][0] = static_cast<uint8_t>(i);
        large[i][23] = static_cast<uint8_t>(i >> 8);
    }
    for (uint8_t* p : small) {
        release(p);
    }
    state.ResumeTiming();
    bool intact = true;
    for (uint32_t i = 0; i < kPairs; ++i) {
        intact &= large[i][0] == static_cast<uint8_t>(i) && large[i][23] == static_cast<uint8_t>(i >> 8);
        release(large[i]);
    }
    return intact;
}

constexpr uint32_t kSortedBlocks = 4000;

// Allocates the blocks and frees the 4,992-byte ones untimed, then times the
// frees of the 5,000-byte ones. False when a block was lost or overwritten.
template <typename AllocFn, typename FreeFn>
bool FreeIntoSortedClass(benchmark::State& state, AllocFn allocate, FreeFn release) {
    static std::vector<uint8_t*> smaller(kSortedBlocks);
    static std::vector<uint8_t*> larger(kSortedBlocks);
    static std::vector<uint8_t*> separators(2 * kSortedBlocks);
    state.PauseTiming();
    for (uint32_t i = 0; i < 2 * kSortedBlocks; ++i) {
        uint8_t* block = static_cast<uint8_t*>(allocate(i < kSortedBlocks ? 4992 : 5000));
        separators[i] = static_cast<uint8_t*>(allocate(8));
        if (block == nullptr || separators[i] == nullptr) {
            state.ResumeTiming();
            return false;
        }
        (i < kSortedBlocks ? smaller[i] : larger[i - kSortedBlocks]) = block;
        block[0] = static_cast<uint8_t>(i);
        block[4991] = static_cast<uint8_t>(i >> 8);
    }
    for (uint8_t* p : smaller) {
        release(p);
    }
    state.ResumeTiming();
    bool intact = true;
    for (uint32_t i = 0; i < kSortedBlocks; ++i) {
        uint32_t n = i + kSortedBlocks;
        intact &= larger[i][0] == static_cast<uint8_t>(n) && larger[i][4991] == static_cast<uint8_t>(n >> 8);
        release(larger[i]);
    }
    state.PauseTiming();
    for (uint8_t* p : separators) {
        release(p);
    }
    state.ResumeTiming();
    return intact;
}

// A pattern's rounds through the C heap and through the allocator; items:
// the frees each round times.
template <typename Pattern>
void OnMalloc(benchmark::State& state, Pattern pattern, uint32_t items) {
    for (auto _ : state) {
        if (!pattern(state, [](uint32_t size) { return std::malloc(size); }, [](void* p) { std::free(p); })) {
            state.SkipWithError("pattern failed");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}

template <typename Pattern>
void OnDynamic(benchmark::State& state, Pattern pattern, uint32_t items) {
    cDynamicMemAllocator allocator("bench", 64u << 20, 0);
    for (auto _ : state) {
        if (!pattern(state, [&](uint32_t size) { return allocator.Alloc(size, 4, nullptr, -1); },
                     [&](void* p) { allocator.Free(p); })) {
            state.SkipWithError("pattern failed");
            break;
        }
    }
    if (allocator.GetUsedBytes() != 0 || !allocator.CheckHeap()) {
        state.SkipWithError("heap damaged");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}

constexpr auto kBesideSmall = [](benchmark::State& state, auto allocate, auto release) {
    return FreeBesideSmallBlocks(state, allocate, release);
};
constexpr auto kIntoSortedClass = [](benchmark::State& state, auto allocate, auto release) {
    return FreeIntoSortedClass(state, allocate, release);
};

void MallocFreeBesideSmall(benchmark::State& state) {
    OnMalloc(state, kBesideSmall, kPairs);
}

void DynamicFreeBesideSmall(benchmark::State& state) {
    OnDynamic(state, kBesideSmall, kPairs);
}

void MallocFreeIntoSortedClass(benchmark::State& state) {
    OnMalloc(state, kIntoSortedClass, kSortedBlocks);
}

void DynamicFreeIntoSortedClass(benchmark::State& state) {
    OnDynamic(state, kIntoSortedClass, kSortedBlocks);
}

}  // namespace

// First, on a fresh C heap: once the sequence has run, the C heap's frees of
// this pattern cost ten to fifty times as much (measure the pair alone).
BENCHMARK(MallocFreeIntoSortedClass)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicFreeIntoSortedClass)->Unit(benchmark::kMillisecond);
BENCHMARK(Malloc)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicAllocator)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicPool)->Unit(benchmark::kMillisecond);
BENCHMARK(MallocFreeBesideSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicFreeBesideSmall)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"DynamicAllocator", "Malloc"},
                                 {"DynamicPool", "Malloc"},
                                 {"DynamicFreeBesideSmall", "MallocFreeBesideSmall"},
                                 {"DynamicFreeIntoSortedClass", "MallocFreeIntoSortedClass"}});
}
