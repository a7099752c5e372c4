/*
 * Moves streamed cinematics through two slots: one plays from the current slot while the next is
 * loaded for the other. PlayStreamedCinematic turns a request into the map's current configuration
 * or its queued id. UpdateCinematicChange then carries it forward one step per call: it tears down
 * the old object, takes the queue, starts the load and hands the result to BeginStreamedCinematic,
 * which switches slots. Progress is kept in the map's flags, the background loader's counters and
 * the slots, so a step can return early and be taken up again on a later call.
 */
#include "game/flow/gcCinematicSeams.h"

#include "cCore/cObject.h"
#include "game/data/gcGameSettings.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/script/gcScriptGlobals.h"

namespace {

// A queued streamed cinematic whose file cannot be loaded is given up after
// this many failed loads of its id.
constexpr int32_t kMaxFailedLoads = 3;
// A loaded cinematic starts no sooner than this many steps after its request.
constexpr int32_t kStartSteps = 30;
// Counts failed loads in a row of failedId; a failure of another id or a successful load starts it
// again from 0.
int32_t failedLoads = 0;
cGUID failedId;

// The mask keeps any slot number within the two slots.
gcStreamedCinematic* SlotObject(int32_t slot) {
    return gcStreamedCinematic::Cast(CinematicSlots[slot & 1]);
}
gcStreamedCinematic* CurrentSlotObject() {
    return SlotObject(CurrentCinematicSlot);
}

gcStreamedCinematicConfig* CurrentConfig(const gcMap& map) {
    return gcStreamedCinematicConfig::Cast(map.currentStreamedCinematic);
}

gcStreamedCinematicConfig* FindConfig(const cGUID& id) {
    return gcStreamedCinematicConfig::Cast(FindStreamedCinematicConfig(id));
}

// Scripts receive locality as their float argument: 1.0 for local, 0.0 otherwise.
float LocalArgument(const gcStreamedCinematicConfig& config) {
    return config.local ? 1.0f : 0.0f;
}

// The owner chain of object (its owner, its owner's owner, ...) reaches owner
// within kMaxOwnerChain steps.
constexpr int32_t kMaxOwnerChain = 64;
// The walk begins at the object's owner, so an object does not count as its own owner. The step
// limit ends the walk even if the chain were to loop.
bool OwnerChainReaches(const cBase* object, const cBase* owner) {
    const cBase* at = object != nullptr ? object->owner : nullptr;
    for (int32_t steps = 0; at != nullptr && steps < kMaxOwnerChain; at = at->owner, ++steps) {
        if (at == owner) return true;
    }
    return false;
}

// The id and its local flag describe one request and are cleared together, so that the flag cannot
// pass to the next id.
void TakeQueue(gcMap& map) {
    map.queuedStreamedCinematic = cGUID{};
    map.SetFlags(gcMap::kQueuedCinematicLocal, false);
}

// The request of the current configuration ends: no change waits for it.
void DropCurrentRequest(gcMap& map) {
    map.SetFlags(gcMap::kCinematicChange | gcMap::kStreamedCinematicWanted |
                     gcMap::kStreamedCinematicStartPending | gcMap::kStreamedCinematicRuns |
                     gcMap::kStreamedCinematicState,
                 false);
    map.currentStreamedCinematic = nullptr;
}

// Takes a finished slot object down: its entities one frame, its memory the
// next. True when it deleted the object this call.
bool TeardownCinematicSlot(gcMap& map) {
    gcStreamedCinematic* current = CurrentSlotObject();
    if (current == nullptr) return false;
    cMemPool* pool = cMemPool::FindOwner(current);
    // This call only destroys the entities; with the flag now 0, a later call gets past here to
    // the memory.
    if (current->purgeEntities != 0) {
        current->purgeEntities = 0;
        map.DestroyEntities(pool);
        return false;
    }
    if (current->releaseMemory == 0) return false;
    map.ClearReferences(pool, 0);
    // Dropping the references can run code that empties the slot.
    current = CurrentSlotObject();
    if (current != nullptr) {
        // The instance is stopped while its cinematic still exists, since its ended event reads
        // from it.
        if (current->instance != nullptr) current->instance->Stop(true);
        delete current;
    }
    // Also true when clearing the references had already emptied the slot, so the caller goes on
    // to the next cinematic either way.
    return true;
}

void UpdateStreamedCinematicQueue(gcMap& map) {
    // The queue waits as long as the map has a current configuration.
    if (map.currentStreamedCinematic != nullptr || map.queuedStreamedCinematic.IsNull()) return;
    gcStreamedCinematicConfig* queued = FindConfig(map.queuedStreamedCinematic);
    if (queued == nullptr) {
        TakeQueue(map);
        return;
    }
    if (const gcStreamedCinematic* current = CurrentSlotObject(); current != nullptr) {
        const bool local = (map.mapFlags & gcMap::kCinematicLocal) != 0;
        const bool queuedLocal = (map.mapFlags & gcMap::kQueuedCinematicLocal) != 0;
        // While an object holds the current slot, the queued one may load beside it only if both
        // use the cinematic pools and both are local or both are not. Otherwise it waits until the
        // slot is empty.
        if (!(current->usesCinematicPools && queued->usesCinematicPools && queuedLocal == local)) return;
    } else if ((map.mapFlags & gcMap::kStreamedCinematicRuns) == 0) {
        // The id is copied and the queue emptied first, because PlayStreamedCinematic ignores an
        // id that equals the queued one.
        const cGUID id = map.queuedStreamedCinematic;
        TakeQueue(map);
        PlayStreamedCinematic(&map, id);
        return;
    }
    // The queued request moves up without passing through PlayStreamedCinematic again, which had
    // already asked OnStreamedCinematicCanPlay when it queued the id.
    // kStreamedCinematicStartPending is not set here, and CanChainStreamedCinematic depends on
    // that for a seamless change.
    TakeQueue(map);
    map.currentStreamedCinematic = queued;
    map.SetFlags(gcMap::kStreamedCinematicWanted, true);
}

// The authority tells the peers to clear their spawn confirmations, sends
// the game state of a local cinematic, then the streamed cinematic to play.
void SendStreamedCinematicStart(const gcStreamedCinematicConfig& config) {
    // Without a running session this machine decides for itself; in a session only the host does,
    // and others return without sending.
    const bool authority =
        (NetworkSessionFlags & NetworkSessionRunning) == 0 || (NetworkSessionFlags & NetworkSessionHost) != 0;
    if (!authority) return;
    const gcNetworkServices& network = FlowServices().network;
    gcPlayCinematicFields fields;
    // The fields still have their defaults, so this first message has kind 0, which only clears
    // confirmations at the receiver.
    Call(network.broadcastPlayCinematic, fields);
    if (config.local) Call(network.sendGameStateToPeers, true);
    fields.kind = 1;
    fields.streamedId = config.cinematicId;
    fields.subject = config.object;
    fields.reset = config.local;
    fields.streamed = true;
    Call(network.broadcastPlayCinematic, fields);
}

// A failed load: after kMaxFailedLoads of one id the cinematic is given up
// (else the change flag would stay set and every wait for loading hang).
void LoadFailed(gcMap& map) {
    const gcStreamedCinematicConfig* config = CurrentConfig(map);
    const cGUID id = config != nullptr ? config->cinematicId : cGUID{};
    if (id != failedId) failedLoads = 0;
    failedId = id;
    // The first and second failure return with the request still in place, so
    // UpdateCinematicChange tries again; the third gives it up.
    if (++failedLoads < kMaxFailedLoads) return;
    FlowLog("streamed cinematic %08X%08X given up after %d failed loads", id.word0, id.word1, failedLoads);
    failedLoads = 0;
    failedId = cGUID{};
    DropCurrentRequest(map);
    // With the request dropped, a queued cinematic can be taken up in the same call.
    UpdateStreamedCinematicQueue(map);
}

// The loaded object in the other slot is handed over.
void HandOverLoaded(gcMap& map, gcBackgroundLoader& loader) {
    // From here on this flag tells UpdateCinematicChange that the load is done: once the old
    // object is torn down it begins the new one and does not wait for loading.
    map.SetFlags(gcMap::kStreamedCinematicWanted, false);
    const gcStreamedCinematic* loaded = gcStreamedCinematic::Cast(loader.loadedStreamedCinematic);
    // A newer request overtakes a loaded but interruptible cinematic. The queue, the running flag
    // and the current configuration are cleared first, otherwise PlayStreamedCinematic would
    // ignore the id or queue it again. With kCinematicChange clear as well, its call to
    // StopStreamedCinematics can delete the loaded object.
    if (!map.queuedStreamedCinematic.IsNull() && loaded != nullptr && loaded->cinematic.interruptible) {
        const cGUID id = map.queuedStreamedCinematic;
        map.queuedStreamedCinematic = cGUID{};
        map.SetFlags(gcMap::kCinematicChange | gcMap::kStreamedCinematicRuns |
                         gcMap::kStreamedCinematicState | gcMap::kLocalCinematicStarted |
                         gcMap::kQueuedCinematicLocal,
                     false);
        map.currentStreamedCinematic = nullptr;
        PlayStreamedCinematic(&map, id);
    } else if (CurrentSlotObject() == nullptr) {
        BeginStreamedCinematic(&map);
    }
    // The loader's counters go back to 0, so the next load gets its one-frame pause again.
    loader.loadedStreamedCinematic = nullptr;
    loader.stepCounter = 0;
    loader.cinematicByte = 0;
    map.SetFlags(gcMap::kCinematicChange, false);
}

}  // namespace

bool IsLocalCinematicActive() {
    const gcMap* map = GetCurrentMap();
    constexpr uint32_t kBoth = gcMap::kCinematicLocal | gcMap::kLocalCinematicStarted;
    // Both bits are required: the local flag alone is already set by the request, before the
    // cinematic has started.
    return map != nullptr && (map->mapFlags & kBoth) == kBoth;
}

// Advances the change by one step per call. The order is teardown, queue, then loading, and a call
// that tore an object down does nothing further with the queue. The map must not be null.
void UpdateCinematicChange(gcMap* map) {
    if (TeardownCinematicSlot(*map)) {
        if (map->currentStreamedCinematic == nullptr) return;
        // If the flag is still set, the next cinematic has not been handed over yet and the map
        // waits for its loading. If it is clear, the loaded object is ready in the other slot and
        // begins now.
        if ((map->mapFlags & gcMap::kStreamedCinematicWanted) != 0) {
            map->WaitForLoading();
        } else {
            BeginStreamedCinematic(map);
        }
        return;
    }
    UpdateStreamedCinematicQueue(*map);
    constexpr uint32_t kLoadsRunning =
        gcMap::kRegionStreaming | gcMap::kBatchLoading | gcMap::kBatchPurgeFirst | gcMap::kBatchPurgeSecond;
    // Other loading of the map goes first; the request stays and is looked at again on the next
    // call.
    if ((map->mapFlags & kLoadsRunning) != 0) return;
    const gcStreamedCinematicConfig* config = CurrentConfig(*map);
    if (config == nullptr || (map->mapFlags & gcMap::kStreamedCinematicWanted) == 0) return;
    map->SetFlags(gcMap::kCinematicChange, true);
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    if (loader.IsBusy()) {
        constexpr uint32_t kLocalStart = gcMap::kCinematicLocal | gcMap::kStreamedCinematicRuns;
        // Polling gives way to a blocking wait once the counter reaches 30, but only with the
        // local flag set and kStreamedCinematicRuns clear.
        if (++loader.stepCounter >= kStartSteps && (map->mapFlags & kLocalStart) == gcMap::kCinematicLocal) {
            loader.WaitUntilIdle();
        }
        return;
    }
    CollectStreamedCinematicLoad(loader);
    if (loader.loadedStreamedCinematic == nullptr) {
        if (loader.failed != 0) {
            // Cleared so that the next call can start a new attempt, unless LoadFailed gives the
            // id up.
            loader.failed = 0;
            LoadFailed(*map);
            return;
        }
        if (loader.stepCounter == 0) {
            loader.stepCounter = 1;  // one frame's pause
            return;
        }
        // The load does not start until the peers have loaded; until then each call returns here
        // with the request unchanged.
        if (!Call(FlowServices().network.areAllPeersLoaded, true)) return;
        loader.StartStreamedCinematicLoad(config->cinematicId);
        SendStreamedCinematicStart(*config);
        map->SetFlags(gcMap::kStreamedCinematicState, true);
        return;
    }
    // Holds a loaded cinematic back until 30 steps are counted, unless another load is queued. If
    // loading ends at step 12, the next 18 calls raise the counter to 30 and the one after hands
    // over. Steps counted while the loader was busy are included, so a long load is not delayed
    // further.
    if (loader.anotherQueued == 0 && loader.stepCounter < kStartSteps) {
        loader.cinematicByte = 1;
        ++loader.stepCounter;
        return;
    }
    failedLoads = 0;
    HandOverLoaded(*map, loader);
}

void ReapplyEntityTemplates(gcStreamedCinematic& streamed, eScene* scene) {
    const cGroup* entities = streamed.groups[gcStreamedCinematic::kEntityGroupSlot];
    if (entities == nullptr || entities->firstMember == nullptr) return;
    cObject* entity = entities->firstMember;
    // The group's links may close into a ring or end in null; the loop condition ends on either.
    do {
        Call(FlowServices().entities.applyTemplateState, entity, scene);
        entity = entity->groupNext;
    } while (entity != nullptr && entity != entities->firstMember);
}

// Starts the object in the other slot and makes that slot the current one. With that slot empty it
// still switches and clears the request.
void BeginStreamedCinematic(gcMap* map) {
    const int32_t other = (CurrentCinematicSlot & 1) ^ 1;
    gcStreamedCinematic* next = SlotObject(other);
    const gcStreamedCinematicConfig* config = CurrentConfig(*map);
    // A saved game being restored brings the instance with its state.
    const gcGame* game = GetCurrentGame();
    const bool restoring = game != nullptr && (game->settings.requestWord & gcGameSettings::kRestoreRuns) != 0;
    if (next != nullptr) {
        ReapplyEntityTemplates(*next, map->scene);
        // During a restore no instance is made here, so a second one does not appear beside the
        // restored one.
        if (gcCinematicInstance* instance = restoring ? nullptr : CreateCinematicInstance(&next->cinematic);
            instance != nullptr) {
            // Without a configuration the cinematic starts with no subject and the argument 0.0.
            instance->Start(config != nullptr ? cObject::Cast(config->object.Get()) : nullptr,
                            config != nullptr ? LocalArgument(*config) : 0.0f);
        }
    }
    // Cleared only after Start: while it is set CanChainStreamedCinematic answers false, so a
    // fresh request raises the started event and not the chained one.
    map->SetFlags(gcMap::kStreamedCinematicStartPending, false);
    CurrentCinematicSlot = other;
    // Frees the place for the queue, which UpdateStreamedCinematicQueue leaves alone while a
    // configuration is current.
    map->currentStreamedCinematic = nullptr;
}

void StopStreamedCinematics(gcMap* map) {
    gcStreamedCinematic* other = SlotObject((CurrentCinematicSlot & 1) ^ 1);
    // An interruptible object waiting in the other slot is discarded together with the queue and
    // the current request, but not while a change is in progress.
    if ((map->mapFlags & gcMap::kCinematicChange) == 0 && other != nullptr &&
        other->cinematic.interruptible) {
        map->ClearReferences(cMemPool::FindOwner(other), 0);
        // The slot is read again because clearing the references can run code that empties it;
        // deleting null does nothing.
        delete SlotObject((CurrentCinematicSlot & 1) ^ 1);
        TakeQueue(*map);
        map->currentStreamedCinematic = nullptr;
    }
    gcStreamedCinematic* current = CurrentSlotObject();
    if (current == nullptr || !current->cinematic.interruptible) return;
    gcCinematicInstance* instance = current->instance;
    if (instance == nullptr || instance->stopping) return;
    // Stopping runs scripts that may queue another cinematic. The queue is dropped only if it
    // still holds the id from before, so a new request from those scripts survives.
    const cGUID queued = map->queuedStreamedCinematic;
    instance->Stop(false);
    if (map->queuedStreamedCinematic == queued) TakeQueue(*map);
}

void StopCinematicSlots(cBase* owner) {
    // The slots are the main thread's. What a loader round reads or deletes
    // is the round's own, made for it, and owns no slot object: the main
    // thread did the stops before the round (the loader's Prepare steps).
    if (gcBackgroundLoader::IsLoaderThread()) return;
    // An object the loader reads into is outside the slots: its read ends
    // first, then it takes its slot and goes like the others.
    if (gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
        loader != nullptr && loader->preparedStreamedCinematic != nullptr) {
        loader->cThread::WaitUntilIdle();
        CollectStreamedCinematicLoad(*loader);
    }
    for (int32_t slot = 0; slot < 2; ++slot) {
        cObject* object = CinematicSlots[slot];
        // With an owner, every slot object below it in the owner chain is chosen; without one,
        // only the object in the current slot.
        const bool chosen =
            owner != nullptr ? OwnerChainReaches(object, owner) : slot == (CurrentCinematicSlot & 1);
        if (object == nullptr || !chosen) continue;
        gcStreamedCinematic* streamed = gcStreamedCinematic::Cast(object);
        if (streamed == nullptr) continue;  // only streamed cinematics take slots
        if (streamed->instance != nullptr) streamed->instance->Stop(true);
        delete streamed;  // empties its slot
    }
}

void ForgetStreamedCinematicConfig(gcStreamedCinematicConfig* config) {
    if (gcBackgroundLoader::IsLoaderThread()) return;  // the round's own configurations are nobody's current one
    // The slot objects owned by the configuration go first, then the map's pointer to it is
    // cleared, so that neither is left naming a configuration that is going away.
    StopCinematicSlots(config);
    gcMap* map = GetCurrentMap();
    if (map != nullptr && map->currentStreamedCinematic == config) DropCurrentRequest(*map);
}

void EndCurrentStreamedCinematic() {
    DeleteCurrentStreamedCinematic(GetCurrentMap(), false);
}

void PlayStreamedCinematic(gcMap* map, const cGUID& id) {
    // A request for what is already queued, current or playing is ignored; this test and the two
    // after it cover those three cases.
    if (id.IsNull() || id == map->queuedStreamedCinematic) return;
    if (const gcStreamedCinematicConfig* current = CurrentConfig(*map);
        current != nullptr && current->cinematicId == id) {
        return;
    }
    if (const cObject* playing = CurrentSlotObject(); playing != nullptr && playing->id == id) return;
    // Stopping an interruptible cinematic can clear kStreamedCinematicRuns through its ended
    // event; the new one is then requested directly further down and not queued.
    StopStreamedCinematics(map);
    gcStreamedCinematicConfig* config = FindConfig(id);
    if (config == nullptr) {
        FlowLog("streamed cinematic %08X%08X not played: no configuration has it", id.word0, id.word1);
        return;
    }
    cBase* object = config->object.Get();
    const float argument = LocalArgument(*config);
    // The list is checked for statements first because an event that runs nothing also yields 0.0,
    // which would otherwise read as a refusal.
    if (const gcGame* game = GetCurrentGame();
        game != nullptr && !game->events[gcGame::OnStreamedCinematicCanPlay].list.IsEmpty() &&
        RunCinematicGameEvent(gcGame::OnStreamedCinematicCanPlay, object, argument) == 0.0f) {
        return;
    }
    if (!map->queuedStreamedCinematic.IsNull()) {
        const gcStreamedCinematicConfig* queued = FindConfig(map->queuedStreamedCinematic);
        // A queued local cinematic keeps its place and the new request is dropped; any other
        // queued one is replaced.
        if (queued != nullptr && queued->local) return;
        TakeQueue(*map);
    }
    const bool local = (map->mapFlags & gcMap::kCinematicLocal) != 0;
    if ((map->mapFlags & gcMap::kStreamedCinematicRuns) != 0) {
        map->queuedStreamedCinematic = id;
        if (config->local) map->SetFlags(gcMap::kQueuedCinematicLocal, true);
        // When the queued cinematic matches the running one in locality, the function ends here
        // without raising OnStreamedCinematicPlayed.
        if (config->local == local) return;
    } else {
        // Nothing runs, so the request becomes current at once; UpdateCinematicChange acts on
        // kStreamedCinematicWanted in a later call.
        map->currentStreamedCinematic = config;
        map->SetFlags(gcMap::kStreamedCinematicRuns | gcMap::kStreamedCinematicStartPending |
                          gcMap::kStreamedCinematicWanted,
                      true);
        // Sets or clears the flag, so a local cinematic played before leaves no trace in a request
        // that is not local.
        map->SetFlags(gcMap::kCinematicLocal, config->local);
    }
    RunCinematicGameEvent(gcGame::OnStreamedCinematicPlayed, object, argument);
}

gcCinematicServices CinematicSeamServices() {
    gcCinematicServices table;
    table.updateCinematics = UpdateCinematics;
    table.updateCinematicChange = UpdateCinematicChange;
    table.fastForwardSkippedCinematic = FastForwardSkippedCinematic;
    table.endCurrentStreamedCinematic = EndCurrentStreamedCinematic;
    table.stopCinematicSlots = StopCinematicSlots;
    table.syncCinematicInstances = SyncCinematicInstances;
    table.prepareStreamedCinematicLoad = PrepareStreamedCinematicLoad;
    table.loadStreamedCinematic = LoadStreamedCinematicJob;
    table.collectStreamedCinematicLoad = CollectStreamedCinematicLoad;
    table.usesLoadingPools = UsesLoadingPools;
    // The lambda captures nothing and serves to return the result of FindConfigInGroup as a cBase
    // pointer.
    table.findConfigInGroup = [](cBase* group, const cGUID& id) -> cBase* {
        return FindConfigInGroup(group, id);
    };
    return table;
}

// Forgets the failure count and its id, so that earlier failed loads do not count against a later
// attempt.
void ResetCinematicSeams() {
    failedLoads = 0;
    failedId = cGUID{};
}
