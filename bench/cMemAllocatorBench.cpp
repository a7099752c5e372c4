// The dynamic allocator against the C heap on one seeded sequence: about
// 10,000 live blocks of 8 to 512 bytes, freed and replaced at random. Every
// block is written when allocated and checked when freed, so a fast wrong
// answer fails the run.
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

}  // namespace

BENCHMARK(Malloc)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicAllocator)->Unit(benchmark::kMillisecond);
BENCHMARK(DynamicPool)->Unit(benchmark::kMillisecond);
