// The state replication walk over 200 entities of one template (a variable
// enumeration of every game event, one controller each) in the world,
// nothing changing. BM_DeltaWrite: a delta write of all 200 for one
// connection slot, one sync frame on per iteration, once the resends have
// run out; it must allocate nothing and write exactly one bit per block.
// BM_ChecksumWrite: a checksum write of all 200 at a frame where every
// block is due. BM_FullWrite, the baseline: a full write of the same
// entities into a buffer. The program exits 1 when the delta write's size
// or allocations are wrong.
#include "bench/BenchRatio.h"
#include "cCore/cBitStream.h"
#include "engine/video/eScene.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcSyncContext.h"
#include "tests/game/script/CountingAllocator.h"
#include "tests/kit/kitEntity.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kEntities = 200;
constexpr int32_t kSlot = 3;
constexpr int32_t kSettleFrames = 120;  // past the resends and the longest interval
// Variables, relations, main state, geometry, sounds, transform, and the one controller's.
constexpr int32_t kEntityBlocks = 7;

struct Entities {
    eScene scene;
    kit::EntityWorld world;
    std::vector<gcEntity*> entities;
    std::vector<uint8_t> buffer = std::vector<uint8_t>(1 << 20);

    Entities() {
        kit::TestController::recording = false;
        gcEntityTemplate* t = world.MakeTemplate("synced");
        gcEntityValueRecord* record = kit::AddValueRecord(t->variables, GetGameGlobals()->eventsEnumeration, {});
        if (!record->values.Resize(gcGameGlobals::kEventCount, 0.0f)) std::fprintf(stderr, "no variables\n");
        if (!t->controllerTemplates.Resize(1)) std::fprintf(stderr, "no controller template\n");
        t->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        for (int32_t i = 0; i < kEntities; ++i) {
            gcEntity* entity = world.Place(t, "synced");
            entity->model.scene = &scene;
            cTransform at = TransformIdentity();
            at.translation = cVector3{float(i % 20), float(i / 20), 0.0f, 0.0f};
            entity->SetTransform(at, true);
            entity->variables[0][i % 10] = float(i);
            entities.push_back(entity);
        }
    }

    // One walk of every entity; the bits written.
    int32_t Walk(uint32_t mode, int32_t slot) {
        cBitStream stream(buffer.data(), int32_t(buffer.size()));
        gcSyncContext context(mode);
        context.writer = &stream;
        context.slot = slot;
        context.force = 0;
        for (gcEntity* entity : entities) entity->SyncState(context);
        return stream.position;
    }
};

Entities* scene = nullptr;
bool allocated = false;

void BM_DeltaWrite(benchmark::State& state) {
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    for (auto _ : state) {
        ++SyncFrameCounter;
        benchmark::DoNotOptimize(scene->Walk(gcSyncContext::kDeltaWrite, kSlot));
    }
    CountingHeapAllocations() = false;
    if (CountedHeapAllocations() != 0) {
        allocated = true;
        state.SkipWithError("the delta write allocated");
    }
}

void BM_ChecksumWrite(benchmark::State& state) {
    for (auto _ : state) {
        SyncFrameCounter = uint16_t(SyncFrameCounter + 31);
        benchmark::DoNotOptimize(scene->Walk(gcSyncContext::kChecksumWrite, kSlot + 1));
    }
}

void BM_FullWrite(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scene->Walk(gcSyncContext::kFullWrite, -1));
}

}  // namespace

BENCHMARK(BM_DeltaWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChecksumWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullWrite)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    Entities built;
    scene = &built;
    for (int32_t frame = 0; frame < kSettleFrames; ++frame, ++SyncFrameCounter) {
        built.Walk(gcSyncContext::kDeltaWrite, kSlot);
    }
    // In steady state every unchanged entity costs one bit a block, whatever the frame.
    for (int32_t frame = 0; frame < 60; ++frame, ++SyncFrameCounter) {
        const int32_t bits = built.Walk(gcSyncContext::kDeltaWrite, kSlot);
        if (bits != kEntities * kEntityBlocks) {
            std::fprintf(stderr, "a steady delta write took %i bits, not %i\n", bits, kEntities * kEntityBlocks);
            return 1;
        }
    }
    std::printf("steady delta write: %i bits for %i entities (%i blocks each); full write: %i bits\n",
                kEntities * kEntityBlocks, kEntities, kEntityBlocks, built.Walk(gcSyncContext::kFullWrite, -1));
    const int status = bench::RunWithRatios(argc, argv, {{"BM_DeltaWrite", "BM_FullWrite"}, {"BM_ChecksumWrite", "BM_FullWrite"}});
    return allocated ? 1 : status;
}
