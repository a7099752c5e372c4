// An entity's replicated state as a peer or a saved game gives it. The
// input's first byte picks the walk (delta, checksum or full read, with or
// without force); the rest is the bit stream. It is read into a fresh entity
// of the resident template, which then writes its state in full and a second
// entity reads that back, as a copy that goes on being replicated would.
#include "cCore/cBitStream.h"
#include "engine/video/eScene.h"
#include "fuzz/FuzzScene.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSyncContext.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kModes[] = {gcSyncContext::kDeltaRead, gcSyncContext::kChecksumRead, gcSyncContext::kFullRead};
constexpr int32_t kFullStateBytes = 4096;

void Read(gcEntity& entity, uint32_t mode, bool force, std::vector<uint8_t>& bytes) {
    cBitStream stream(bytes.data(), int32_t(bytes.size()));
    gcSyncContext context(mode);
    context.reader = &stream;
    context.force = force ? 1 : 0;
    context.slot = 0;
    entity.SyncState(context);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const bool quiet = [] {
        if (std::getenv("FUZZ_LOG") == nullptr) SetEntityLogSink([](const std::string&) {});
        return true;
    }();
    static_cast<void>(quiet);
    fuzz::Scene& scene = fuzz::Scene::Get();
    static eScene world;
    static const bool settled = [&scene] {
        delete fuzz::NewReplicatedEntity(&world);
        scene.Settle();
        return true;
    }();
    static_cast<void>(settled);
    const uint32_t mode = kModes[(data[0] & 0x0F) % 3];
    const bool force = (data[0] & 0x10) != 0;
    std::vector<uint8_t> payload(data + 1, data + size);
    std::unique_ptr<gcEntity> copy(fuzz::NewReplicatedEntity(&world));
    Read(*copy, mode, force, payload);
    std::vector<uint8_t> full(kFullStateBytes);
    cBitStream out(full.data(), kFullStateBytes);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &out;
    copy->SyncState(writing);
    std::unique_ptr<gcEntity> again(fuzz::NewReplicatedEntity(&world));
    Read(*again, gcSyncContext::kFullRead, true, full);
    again.reset();
    copy.reset();
    scene.Sweep();
    return 0;
}
