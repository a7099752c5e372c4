#include "game/flow/gcCinematicSeams.h"

#include "cCore/cObject.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"

namespace {

bool logged = false;
bool playLogged = false;

// The change from one streamed cinematic to the next is not built yet.
void NotBuilt() {
    if (logged) return;
    logged = true;
    FlowLog("streamed cinematic changes are not built yet");
}

cObject* CurrentSlotObject() {
    return CinematicSlots[CurrentCinematicSlot & 1];
}

// The owner chain of object (its owner, its owner's owner, ...) reaches owner
// within kMaxOwnerChain steps.
constexpr int32_t kMaxOwnerChain = 64;
bool OwnerChainReaches(const cBase* object, const cBase* owner) {
    const cBase* at = object != nullptr ? object->owner : nullptr;
    for (int32_t steps = 0; at != nullptr && steps < kMaxOwnerChain; at = at->owner, ++steps) {
        if (at == owner) return true;
    }
    return false;
}

// The queue step: a queued id whose configuration cannot be found is dropped.
void UpdateStreamedCinematicQueue(gcMap& map) {
    if (map.currentStreamedCinematic != nullptr || map.queuedStreamedCinematic.IsNull()) return;
    if (FindStreamedCinematicConfig(map.queuedStreamedCinematic) != nullptr) {
        NotBuilt();
        return;
    }
    map.queuedStreamedCinematic = cGUID{};
    map.SetFlags(gcMap::kQueuedCinematicLocal, false);
}

}  // namespace

bool IsLocalCinematicActive() {
    const gcMap* map = GetCurrentMap();
    constexpr uint32_t kBoth = gcMap::kCinematicLocal | gcMap::kLocalCinematicStarted;
    return map != nullptr && (map->mapFlags & kBoth) == kBoth;
}

void UpdateCinematicChange(gcMap* map) {
    // The teardown of a finished slot object comes first; there is none while the slots are empty.
    if (CurrentSlotObject() != nullptr) {
        NotBuilt();
        return;
    }
    UpdateStreamedCinematicQueue(*map);
    constexpr uint32_t kLoadsRunning =
        gcMap::kRegionStreaming | gcMap::kBatchLoading | gcMap::kBatchPurgeFirst | gcMap::kBatchPurgeSecond;
    if ((map->mapFlags & kLoadsRunning) != 0) return;
    if (map->currentStreamedCinematic == nullptr) return;
    if ((map->mapFlags & gcMap::kStreamedCinematicWanted) == 0) return;
    NotBuilt();  // the load of the wanted streamed cinematic
}

void FastForwardSkippedCinematic(gcMap* map) {
    if ((map->mapFlags & (gcMap::kPaused | gcMap::kEndRequested)) != 0) return;
    if (!map->IsCinematicPlaying()) return;
    if (CurrentSlotObject() == nullptr) return;  // no playing instance to skip
    NotBuilt();
}

void StopCinematicSlots(cBase* owner) {
    for (int32_t slot = 0; slot < 2; ++slot) {
        cObject* object = CinematicSlots[slot];
        const bool chosen =
            owner != nullptr ? OwnerChainReaches(object, owner) : slot == (CurrentCinematicSlot & 1);
        if (object == nullptr || !chosen) continue;
        gcStreamedCinematic* streamed = gcStreamedCinematic::Cast(object);
        if (streamed == nullptr) continue;  // only streamed cinematics take slots
        if (streamed->instance != nullptr) streamed->instance->Stop(true);
        delete streamed;  // empties its slot
    }
}

void EndCurrentStreamedCinematic() {
    DeleteCurrentStreamedCinematic(GetCurrentMap(), false);
}

void PlayStreamedCinematic(gcMap* map, const cGUID& id) {
    if (id == map->queuedStreamedCinematic) return;
    if (const cObject* playing = CurrentSlotObject(); playing != nullptr && playing->id == id) return;
    if (map->currentStreamedCinematic != nullptr || CinematicSlots[0] != nullptr ||
        CinematicSlots[1] != nullptr) {
        NotBuilt();  // the current configuration's id and the stop of both slots
        return;
    }
    if (playLogged) return;
    playLogged = true;
    FlowLog("streamed cinematic %08X%08X not played: streamed cinematic changes are not built yet", id.word0,
            id.word1);
}

gcCinematicServices CinematicSeamServices() {
    gcCinematicServices table;
    table.updateCinematics = UpdateCinematics;
    table.updateCinematicChange = UpdateCinematicChange;
    table.fastForwardSkippedCinematic = FastForwardSkippedCinematic;
    table.endCurrentStreamedCinematic = EndCurrentStreamedCinematic;
    table.stopCinematicSlots = StopCinematicSlots;
    table.syncCinematicInstances = SyncCinematicInstances;
    table.loadStreamedCinematic = LoadStreamedCinematicJob;
    table.usesLoadingPools = UsesLoadingPools;
    table.findConfigInGroup = [](cBase* group, const cGUID& id) -> cBase* { return FindConfigInGroup(group, id); };
    return table;
}

void ResetCinematicSeams() {
    logged = playLogged = false;
}
