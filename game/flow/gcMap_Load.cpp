// The loading sequence of the current map: region requests, the blocking
// load behind the loading dialog, the streaming of one region, the waits,
// the batch loads with their purges, and the pending batch table the
// object-load statement fills. Main thread; BatchLoadObjects and the
// loader's region job run on the loader thread.
#include "cCore/cBitStream.h"
#include "cCore/cFileStream.h"
#include "cCore/cLocalisation.h"
#include "cCore/cMemPool.h"
#include "cCore/cSort.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"

#include <algorithm>

// Requests wait here until UpdateBatchLoad hands them to the loader and empties the table. The
// loaded objects are later read from the loader's own batch, not from here.
gcBatchEntry PendingBatch[gcBackgroundLoader::kBatchCapacity];
// Only entries below this count are valid.
int32_t PendingBatchCount = 0;
// The selector belongs to the purge in progress; a negative one stands for both reference marks.
int32_t PurgeSelector = -1;

namespace {

constexpr uint32_t kBatchMaskBase = 0x200;
constexpr uint32_t kPurgeAll = 0x600;
constexpr int32_t kEntryObjectLoaded = 44;
constexpr int32_t kEntryPurgeDone = 7;

uint32_t PurgeMask() {
    // Selector 0 gives 0x200 and selector 1 gives 0x400; a negative one gives 0x600, which is both
    // bits together.
    return PurgeSelector < 0 ? kPurgeAll : kBatchMaskBase << PurgeSelector;
}

gcBackgroundLoader& Loader() {
    return gcBackgroundLoader::GetInstance();
}

void RunWhenItHolds(gcEvent* event, cBase* initiator) {
    if (event != nullptr && !event->list.IsEmpty()) RunFlowEvent(*event, initiator);
}

// Holds statements: kept, else forgotten.
gcEvent* WithStatements(gcEvent* event) {
    return event != nullptr && !event->list.IsEmpty() ? event : nullptr;
}

// Marks the object and what it references with the mask's reference bit.
void Mark(cObject* object, uint32_t mask) {
    if (object == nullptr) return;
    // Only the reference mark bits reach the flags, so other bits of a mask, for example one read
    // from a stream, cannot change the object's state.
    object->flags |= static_cast<uint16_t>(mask & cObject::kReferenceMarks);
    object->VisitReferences(mask, nullptr, nullptr, nullptr, reinterpret_cast<void*>(uintptr_t{1}));
}

// Sets or clears the allocator's locked mode under its own lock.
void SetLocking(cMemPool* pool, bool on) {
    if (pool != nullptr && pool->allocator != nullptr) pool->allocator->SetLocking(on);
}

bool IsLoadableClass(const cType* type) {
    // The factory is needed to make the object, and the result is kept as a cObject, so other
    // classes are refused before they enter the table.
    return type != nullptr && type->factory != nullptr && type->IsDerivedFrom(cObject::GetStaticType());
}

}  // namespace

// ---- the pending batch table and the object-load statement

bool BeginObjectLoadBatch(const cObjectHandle& requester) {
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return false;
    // An open batch keeps its requester and its queued requests.
    if ((map->mapFlags & gcMap::kBatchRequested) != 0) return true;
    map->batchRequester = requester;
    // Resetting the count is enough here, because AddObjectLoadEntry clears an entry before it
    // fills it.
    PendingBatchCount = 0;
    map->mapFlags |= gcMap::kBatchRequested;
    return true;
}

bool AddObjectLoadEntry(cType* type, const cGUID& objectId, int32_t selector) {
    // The capacity is checked before the index moves, so a refused request leaves the table and
    // the count unchanged.
    if (PendingBatchCount >= gcBackgroundLoader::kBatchCapacity || selector > 1 || selector < 0) return false;
    if (!IsLoadableClass(type)) return false;
    gcBatchEntry& entry = PendingBatch[PendingBatchCount++];
    entry = gcBatchEntry{};
    entry.type = type;
    entry.id = objectId;
    entry.mask = kBatchMaskBase << selector;
    return true;
}

void EndObjectLoadBatch() {
    gcMap* map = GetCurrentMap();
    // With the flag left on, UpdateBatchLoad would run a round for an empty batch and send its
    // requester the closing event.
    if (map != nullptr && PendingBatchCount == 0) map->mapFlags &= ~gcMap::kBatchRequested;
}

int32_t GetPendingBatchCount() {
    return PendingBatchCount;
}

const gcBatchEntry* GetPendingBatch() {
    return PendingBatch;
}

void ClearPendingBatch() {
    PendingBatchCount = 0;
    std::fill(std::begin(PendingBatch), std::end(PendingBatch), gcBatchEntry{});
}

// ---- queries

bool IsCurrentMapReady(bool wanted) {
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    // Only a map load makes the current map unready; with a null map id the loader is busy with
    // regions or a batch, and the map can still be ready.
    if (loader != nullptr && loader->IsBusy() && !loader->mapId.IsNull()) return false;
    const gcMap* map = GetCurrentMap();
    if (map == nullptr || !map->IsLoaded()) return false;
    if (!wanted) return true;
    const gcGame* game = GetCurrentGame();
    // Without a game there is no wanted map to compare with, so the answer is false.
    return game != nullptr && map->id == game->wantedMap;
}

bool IsMapBeingLoaded(bool wanted) {
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    if (loader == nullptr || !loader->IsBusy() || loader->mapId.IsNull()) return false;
    if (!wanted) return true;
    const gcGame* game = GetCurrentGame();
    return game != nullptr && loader->mapId == game->wantedMap;
}

bool IsBatchLoadPending() {
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    // Any work of the loader counts here, a map or region load as much as a batch.
    return PendingBatchCount > 0 || (loader != nullptr && loader->IsBusy());
}

// ---- requests

bool gcMap::RequestRegions(const cGUID& first, const cGUID& second, gcEvent* preLoad, gcEvent* postLoad, bool force,
                           bool reload) {
    // The loader may still be working on the earlier request, so it must come to rest before the
    // ids and slots are overwritten.
    if (pendingLoadCount > 0 || pendingUnloadCount > 0) Loader().WaitUntilIdle();
    pendingLoadCount = pendingUnloadCount = 0;
    pendingRegionIds[0] = pendingRegionIds[1] = {};
    pendingSlots[0] = pendingSlots[1] = -1;
    const cGUID requested[kSlotCount] = {first, second};
    // First the slots that have to change are gathered. With A and B held and B and C requested,
    // slot 0 is listed because A is not wanted, and slot 1 keeps B.
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        const gcRegion* held = regionSlots[slot];
        const bool keep = !reload && held != nullptr && (held->id == first || held->id == second);
        if (!keep) pendingSlots[pendingUnloadCount++] = slot;
    }
    // Then the regions are paired with those slots. In the same example B is skipped as held and C
    // becomes pendingRegionIds[0], which goes with pendingSlots[0], the slot of A.
    for (int32_t k = 0; k < kSlotCount; ++k) {
        const cGUID& wanted = requested[k];
        if (!wanted.IsNull()) {
            // A region that no set names is passed over. Its slot may then be listed without a
            // partner, and the load leaves that slot empty.
            if (!IsRegionInAnySet(wanted)) continue;
            bool heldAlready = false;
            for (const gcRegion* held : regionSlots) heldAlready = heldAlready || (held != nullptr && held->id == wanted);
            if (!reload && heldAlready) continue;
        }
        // A zero id is listed: it empties its slot.
        if (pendingLoadCount < pendingUnloadCount) pendingRegionIds[pendingLoadCount++] = wanted;
    }
    // With nothing to load the held regions stay, the events are not kept and never run, and the
    // loaded state is reported at once.
    if (pendingLoadCount == 0) {
        pendingUnloadCount = 0;
        pendingRegionIds[0] = pendingRegionIds[1] = {};
        Call(FlowServices().network.sendLoadedState);
        return false;
    }
    // Only pointers are kept, so the owner of the events must stay alive until the load has run
    // them.
    preLoadEvent = WithStatements(preLoad);
    postLoadEvent = WithStatements(postLoad);
    // The flag sends the request to LoadPendingRegions. A single region without force is left to
    // StreamPendingRegion, which keeps away while the flag is set.
    if (pendingLoadCount >= 2 || force) mapFlags |= kBlockingRegionLoad;
    return true;
}

bool gcMap::LoadRegionSet(int32_t group, int32_t set, gcEvent* preLoad, gcEvent* postLoad, bool force, bool reload) {
    const gcRegionSet* found = GetRegionSetEntry(group, set);
    if (found == nullptr) return false;
    // A load under way is not disturbed. There is room for one waiting set, so a newer request
    // takes the place of an older one.
    if (pendingLoadCount > 0 || pendingUnloadCount > 0) {
        queuedSetGroup = group;
        queuedSetIndex = set;
        queuedPreLoadEvent = WithStatements(preLoad);
        queuedPostLoadEvent = WithStatements(postLoad);
        SetFlags(kQueuedSetForced, force);
        Loader().anotherQueued = 1;
        return true;
    }
    return RequestRegions(found->regionIds[0], found->regionIds[1], preLoad, postLoad, force, reload);
}

void gcMap::RunQueuedRegionSet() {
    if (queuedSetGroup < 0 && queuedSetIndex < 0) return;
    const int32_t group = queuedSetGroup, set = queuedSetIndex;
    gcEvent* preLoad = queuedPreLoadEvent;
    gcEvent* postLoad = queuedPostLoadEvent;
    const bool force = (mapFlags & kQueuedSetForced) != 0;
    // The queue is emptied before the call because LoadRegionSet may fill it again, when an event
    // that ran just before has already started another load.
    queuedSetGroup = queuedSetIndex = -1;
    queuedPreLoadEvent = queuedPostLoadEvent = nullptr;
    mapFlags &= ~kQueuedSetForced;
    static_cast<void>(LoadRegionSet(group, set, preLoad, postLoad, force, false));
}

// ---- the blocking load

void gcMap::LoadPendingRegions(bool force) {
    if (pendingLoadCount == 0 && pendingUnloadCount == 0) return;
    const bool busyElsewhere = (mapFlags & (kCinematicChange | kBatchLoading | kBatchPurgeFirst | kBatchPurgeSecond)) != 0;
    // Unforced and unflagged, the load goes ahead only for two regions with no cinematic, batch or
    // purge in progress; one region is left for streaming.
    if (!force && (mapFlags & kBlockingRegionLoad) == 0 && !(pendingLoadCount >= 2 && !busyElsewhere)) return;
    gcBackgroundLoader& loader = Loader();
    loader.WaitUntilIdle();
    if (gcEvent* event = preLoadEvent) {
        // The pointer is dropped before the event runs, so the event cannot run twice if its
        // statements lead back to this load.
        preLoadEvent = nullptr;
        RunFlowEvent(*event, this);
    }
    Engine().videoClearScreen();
    // All outgoing regions are deactivated before the first one is destroyed.
    for (int32_t i = 0; i < pendingUnloadCount; ++i) {
        if (gcRegion* region = regionSlots[pendingSlots[i]]) static_cast<void>(region->Deactivate());
    }
    for (int32_t i = 0; i < pendingUnloadCount; ++i) {
        const int32_t slot = pendingSlots[i];
        if (gcRegion* region = regionSlots[slot]) {
            // This has to precede DestroyRegion, because the mask is read from the region itself.
            ClearReferences(&regionPools[slot], region->referenceMask);
            DestroyRegion(slot);
        }
    }
    // Waiting batch requests use the same loader, so they are finished before Reset and before the
    // region ids are put in.
    RunBatchLoad();
    loader.Reset();
    for (int32_t i = 0; i < pendingLoadCount; ++i) {
        loader.regionIds[i] = pendingRegionIds[i];
        loader.regionSlots[i] = pendingSlots[i];
    }
    loader.RunRegionRound();
    bool anyLoads = false;
    // A request made only of zero ids just empties slots, so it needs no dialog and no modal wait.
    for (int32_t i = 0; i < pendingLoadCount; ++i) anyLoads = anyLoads || !pendingRegionIds[i].IsNull();
    if (anyLoads) {
        // The count is exactly 1 during the wait, whatever it was before, and the saved value
        // returns afterwards.
        const int32_t savedCount = ScriptEnableCount;
        ScriptEnableCount = 1;
        gcGame* game = GetCurrentGame();
        HeldDialogRef dialog(game != nullptr ? game->regionLoadingDialog : cObjectHandle{});
        WaitForRegionLoad(dialog);
        loader.WaitUntilIdle();  // a quit ends the loop before the loader does
        HideHeldDialog(dialog);
        ScriptEnableCount = savedCount;
    } else {
        loader.WaitUntilIdle();
    }
    // The loader is idle by now, so a region that was prepared but could not be read can be
    // discarded.
    CollectRegionLoad(loader);
    gcRegion* activated[kSlotCount] = {};
    int32_t activatedCount = 0;
    for (int32_t i = 0; i < pendingLoadCount; ++i) {
        auto* region = static_cast<gcRegion*>(loader.loadedRegions[i]);
        // A region that failed to load is skipped; its slot was emptied above and stays empty.
        if (pendingRegionIds[i].IsNull() || region == nullptr) continue;
        loader.loadedRegions[i] = nullptr;
        InstallRegion(region, pendingSlots[i]);
        activated[activatedCount++] = region;
    }
    if (activatedCount > 0) Engine().rebuildBroadPhase();
    // The pending state is cleared before the events run, so a load they ask for starts as a new
    // request and is not queued behind this finished one.
    pendingLoadCount = pendingUnloadCount = 0;
    loader.loadedRegions[0] = loader.loadedRegions[1] = nullptr;
    loader.stepCounter = 0;
    mapFlags &= ~kBlockingRegionLoad;
    // Both regions are in their slots before the first event runs, so the statements of one can
    // count on the other.
    for (int32_t i = 0; i < activatedCount; ++i) RunWhenItHolds(&activated[i]->onRegionLoaded, activated[i]);
    if (gcEvent* event = postLoadEvent) {
        postLoadEvent = nullptr;
        RunFlowEvent(*event, this);
    }
    Call(FlowServices().network.sendLoadedState);
    RunQueuedRegionSet();
}

// ---- streaming one region

void gcMap::FinishStreaming(gcRegion* loaded) {
    gcBackgroundLoader& loader = Loader();
    // Null stands for a zero id or for a region that was given up; the slot stays empty and the
    // bookkeeping below is the same.
    if (loaded != nullptr) {
        InstallRegion(loaded, pendingSlots[0]);
        Engine().rebuildBroadPhase();
    }
    Call(FlowServices().network.sendLoadedState);
    // As in the blocking load, the counts go to zero before the event and the queue, or
    // LoadRegionSet would only queue the next set again.
    pendingLoadCount = pendingUnloadCount = 0;
    loader.loadedRegions[0] = loader.loadedRegions[1] = nullptr;
    loader.stepCounter = 0;
    streamingFailures = 0;
    mapFlags &= ~kRegionStreaming;
    if (loaded != nullptr) RunWhenItHolds(&loaded->onRegionLoaded, loaded);
    RunQueuedRegionSet();
}

void gcMap::StreamPendingRegion() {
    // One region is exchanged over several calls, so that no single call does all the work. With
    // an idle loader the first call deactivates the old region, the second runs the pre-load event
    // and destroys it, and the third starts the loader. Later calls wait until the result is there
    // and then finish.
    if ((mapFlags & (kCinematicChange | kBlockingRegionLoad | kBatchLoading | kBatchPurgeFirst | kBatchPurgeSecond)) !=
            0 ||
        pendingLoadCount != 1) {
        return;
    }
    mapFlags |= kRegionStreaming;
    gcBackgroundLoader& loader = Loader();
    if (loader.IsBusy()) {
        ++loader.stepCounter;
        return;
    }
    CollectRegionLoad(loader);
    auto* loaded = static_cast<gcRegion*>(loader.loadedRegions[0]);
    if (loaded == nullptr) {
        if (loader.failed != 0) {
            // The failure is consumed here. The counter is past the unload steps by now, so the
            // next call starts the load again without repeating them.
            loader.failed = 0;
            // A region that cannot be read is given up after a bounded number of tries.
            if (++streamingFailures >= kStreamingAttempts) {
                FlowLog("gcMap: region %08X%08X could not be streamed in; the slot stays empty",
                        pendingRegionIds[0].word0, pendingRegionIds[0].word1);
                FinishStreaming(nullptr);
            }
            return;
        }
        // Returning after each step leaves the next one to the following call.
        if (loader.stepCounter == 0) {
            for (int32_t i = 0; i < pendingUnloadCount; ++i) {
                if (gcRegion* region = regionSlots[pendingSlots[i]]) static_cast<void>(region->Deactivate());
            }
            ++loader.stepCounter;
            return;
        }
        if (loader.stepCounter == 1) {
            if (gcEvent* event = preLoadEvent) {
                preLoadEvent = nullptr;
                RunFlowEvent(*event, this);
            }
            for (int32_t i = 0; i < pendingUnloadCount; ++i) {
                const int32_t slot = pendingSlots[i];
                if (gcRegion* region = regionSlots[slot]) {
                    ClearReferences(&regionPools[slot], region->referenceMask);
                    DestroyRegion(slot);
                }
            }
            ++loader.stepCounter;
            return;
        }
        // A zero id has nothing to read and falls through to the end with a null region, which
        // leaves the slot empty.
        if (!pendingRegionIds[0].IsNull()) {
            loader.StartRegionLoad(pendingRegionIds[0], pendingSlots[0]);
            return;
        }
    }
    loader.loadedRegions[0] = nullptr;
    FinishStreaming(loaded);
}

void gcMap::WaitForLoading() {
    const gcServiceTables& services = FlowServices();
    // The stages are driven from here because the caller is held until they are done. Messages are
    // pumped in each pass so that the platform still gets its answers.
    while ((mapFlags & (kRegionStreaming | kCinematicChange | kBatchLoading)) != 0) {
        if ((mapFlags & kCinematicChange) != 0) Call(services.cinematics.updateCinematicChange, this);
        if ((mapFlags & kRegionStreaming) != 0) {
            StreamPendingRegion();
            // Streaming may just have ended and started a queued set of two regions; that set is
            // loaded here at once.
            LoadPendingRegions(false);
        }
        if ((mapFlags & (kBatchLoading | kBatchPurgeFirst | kBatchPurgeSecond)) != 0) UpdateBatchLoad();
        static_cast<void>(Engine().pumpMessages());
        Engine().yieldThread();
    }
}

// ---- batches and purges

void gcMap::PurgeBatchStep() {
    if ((mapFlags & kBatchLoading) != 0) return;
    const gcServiceTables& services = FlowServices();
    // A purge takes two calls: the first destroys released entities, and the second does so again
    // before it clears the references and purges the objects under the mask.
    if ((mapFlags & kBatchPurgeFirst) != 0) {
        Call(services.network.destroyReleasedEntities);
        mapFlags = (mapFlags & ~kBatchPurgeFirst) | kBatchPurgeSecond;
        return;
    }
    if ((mapFlags & kBatchPurgeSecond) != 0) {
        Call(services.network.destroyReleasedEntities);
        const uint32_t mask = PurgeMask();
        ClearReferences(nullptr, mask);
        static_cast<void>(PurgeUnreferenced(mask, false));
        mapFlags &= ~kBatchPurgeSecond;
        if (cObject* target = batchNotifyTarget.Get()) {
            // The second flag and the handle are cleared before the event, so a new purge
            // requested by the target is accepted and keeps its own target.
            batchNotifyTarget = {};
            Call(services.entities.sendInternalEvent, target, kEntryPurgeDone, nullptr, 0.0f, uint8_t{1});
        }
    }
}

void gcMap::UpdateBatchLoad() {
    PurgeBatchStep();
    if ((mapFlags & kBatchPurgeFirst) != 0) return;
    if ((mapFlags & (kRegionStreaming | kCinematicChange)) != 0 || (mapFlags & kBatchRequested) == 0) return;
    mapFlags |= kBatchLoading;
    gcBackgroundLoader& loader = Loader();
    if (loader.IsBusy()) {
        ++loader.stepCounter;
        return;
    }
    if (PendingBatchCount > 0) {
        // The table is emptied right after the handover, and kBatchLoading stays set. A later call
        // that finds the loader idle and the table empty takes the batch as finished.
        loader.StartBatch(PendingBatchCount, PendingBatch);
        ClearPendingBatch();
        return;
    }
    // The flags and the requester are released before the events are sent, so a receiver can open
    // a new batch from inside them.
    mapFlags &= ~(kBatchLoading | kBatchRequested);
    loader.stepCounter = 0;
    cObject* requester = batchRequester.Get();
    batchRequester = {};
    if (requester != nullptr) {
        const gcEntityFlowServices& entities = FlowServices().entities;
        // Each loaded object is reported with its place in the batch, and the requester itself
        // closes the list. Of three entries with the second one failed, the events carry 0 and 2,
        // then the requester with 0.
        for (int32_t i = 0; i < loader.batchCount; ++i) {
            if (loader.batch[i].object != nullptr) {
                Call(entities.sendInternalEvent, requester, kEntryObjectLoaded, loader.batch[i].object, float(i),
                     uint8_t{1});
            }
        }
        Call(entities.sendInternalEvent, requester, kEntryObjectLoaded, requester, 0.0f, uint8_t{1});
    }
    // Clearing the entries also drops the object pointers, so none outlives the report.
    std::fill(std::begin(loader.batch), std::end(loader.batch), gcBatchEntry{});
    loader.batchCount = 0;
    loader.failed = 0;
}

void gcMap::RunBatchLoad() {
    if (PendingBatchCount == 0) return;
    Loader().WaitUntilIdle();
    // Entries can be in the table without an open batch, since the free ReadBatchRequests does not
    // set this flag, and UpdateBatchLoad does nothing without it.
    mapFlags |= kBatchRequested;
    // The first pass hands the table to the loader, the next ones wait for it, and the pass that
    // reports the results clears kBatchLoading and ends the loop.
    do {
        UpdateBatchLoad();
        Engine().yieldThread();
    } while (PendingBatchCount > 0 || (mapFlags & kBatchLoading) != 0);
}

void gcMap::RequestPurge(int32_t selector, const cObjectHandle& notifyTarget) {
    // A purge in progress keeps its selector and target, since its second step still needs them;
    // the new request is dropped.
    if ((mapFlags & (kBatchPurgeFirst | kBatchPurgeSecond)) != 0) return;
    mapFlags |= kBatchPurgeFirst;
    batchNotifyTarget = notifyTarget;
    PurgeSelector = selector;
}

uint32_t GetPurgeMask() {
    return PurgeMask();
}

void gcMap::WriteBatchRequests(cBitStream& stream) const {
    // The order is the requester, the count, then class id, object id and mask for each entry.
    // Both ReadBatchRequests functions depend on it.
    batchRequester.WriteBits(stream);
    WriteCompactUInt32(stream, static_cast<uint32_t>(PendingBatchCount));
    for (int32_t i = 0; i < PendingBatchCount; ++i) {
        const gcBatchEntry& entry = PendingBatch[i];
        WriteCompactUInt32(stream, entry.type != nullptr ? entry.type->id : 0u);
        entry.id.WriteBits(stream);
        WriteCompactUInt32(stream, entry.mask);
    }
}

bool ReadBatchRequests(cBitStream& stream) {
    uint32_t count = 0;
    if (!ReadCompactUInt32(stream, &count)) return false;
    if (count > static_cast<uint32_t>(gcBackgroundLoader::kBatchCapacity)) {
        FlowLog("ReadBatchRequests: %u entries refused", count);
        stream.overflow = 1;
        return false;
    }
    // Entries are gathered in a local table first, so a stream that breaks off halfway leaves the
    // pending requests as they were.
    gcBatchEntry read[gcBackgroundLoader::kBatchCapacity];
    int32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t typeId = 0, mask = 0;
        cGUID objectId;
        if (!ReadCompactUInt32(stream, &typeId) || !objectId.ReadBits(stream) || !ReadCompactUInt32(stream, &mask)) {
            return false;
        }
        cType* type = cType::Find(typeId);
        if (!IsLoadableClass(type)) continue;  // not a class that can be made: dropped
        // Kept entries close up: of three with the second dropped, the third lands at index 1 and
        // the count is 2.
        read[kept].type = type;
        read[kept].object = nullptr;
        read[kept].id = objectId;
        read[kept].mask = mask;
        ++kept;
    }
    if (stream.overflow != 0) return false;
    ClearPendingBatch();
    std::copy(read, read + kept, PendingBatch);
    PendingBatchCount = kept;
    return true;
}

bool gcMap::ReadBatchRequests(cBitStream& stream) {
    cObjectHandle requester;
    if (!requester.ReadBits(stream)) return false;
    // The leading colons choose the free function; without them the member would call itself. The
    // requester is stored only after the entries have been read.
    if (!::ReadBatchRequests(stream)) return false;
    batchRequester = requester;
    mapFlags |= kBatchRequested;
    return true;
}

// ---- the loader thread's jobs

bool BatchLoadObjects(int32_t count, gcBatchEntry* entries) {
    gcMap* map = GetCurrentMap();
    count = std::clamp(count, 0, gcBackgroundLoader::kBatchCapacity);
    // Without a map the job succeeds only when nothing was asked for.
    if (map == nullptr) return count == 0;
    struct Sorted {
        gcBatchEntry* entry;
        int32_t index;
    };
    Sorted sorted[gcBackgroundLoader::kBatchCapacity];
    for (int32_t i = 0; i < count; ++i) sorted[i] = {&entries[i], i};
    // Pointers are sorted, not the entries, so the caller's order stays intact for the numbered
    // events. Equal requests end up side by side, and a look at the previous one is enough to find
    // each duplicate.
    std::stable_sort(sorted, sorted + count, [](const Sorted& a, const Sorted& b) {
        const uint32_t ta = a.entry->type != nullptr ? a.entry->type->id : 0u;
        const uint32_t tb = b.entry->type != nullptr ? b.entry->type->id : 0u;
        if (ta != tb) return ta < tb;
        if (a.entry->id.word0 != b.entry->id.word0) return a.entry->id.word0 < b.entry->id.word0;
        return a.entry->id.word1 < b.entry->id.word1;
    });
    const auto sameAsPrevious = [&](int32_t i) {
        return i > 0 && sorted[i].entry->type == sorted[i - 1].entry->type &&
               sorted[i].entry->id == sorted[i - 1].entry->id;
    };
    cMemPool* mapPool = cMemPool::FindOwner(map);
    // The first pass takes objects the map already has, or those its localisation file brings in.
    // Object files are opened only in the second pass, for what is still missing.
    for (int32_t i = 0; i < count; ++i) {
        gcBatchEntry& entry = *sorted[i].entry;
        if (sameAsPrevious(i)) {
            entry.object = sorted[i - 1].entry->object;
            continue;
        }
        entry.object = map->FindObjectById(entry.type, &entry.id, true);
        if (entry.object == nullptr && entry.type != nullptr) {
            char path[kObjectPathSize];
            if (BuildLocalisationPath(entry.type, &entry.id, path)) {
                // The pool is in locked mode only around work that can allocate from it, because
                // the main thread may use it at the same time.
                SetLocking(mapPool, true);
                ReadLocalisationFile(map, path);
                SetLocking(mapPool, false);
                entry.object = map->FindObjectById(entry.type, &entry.id, true);
            }
        }
    }
    bool all = true;
    for (int32_t i = 0; i < count; ++i) {
        gcBatchEntry& entry = *sorted[i].entry;
        if (sameAsPrevious(i)) {
            // The object is copied once more because the first of the equal entries may have been
            // loaded only in this pass.
            entry.object = sorted[i - 1].entry->object;
            // Each duplicate adds its own mask: one object requested with 0x200 and with 0x400
            // carries both marks.
            Mark(entry.object, entry.mask);
            if (entry.object == nullptr) all = false;
            continue;
        }
        if (entry.object == nullptr) {
            char path[kObjectPathSize];
            cObjectInfo info;
            // The path, the file and the object each depend on the one before; a failure at any
            // point leaves the entry without an object.
            if (entry.type != nullptr && BuildObjectFilePath(entry.type, &entry.id, false, false, path) &&
                LoadObjectFile(path, &info)) {
                SetLocking(mapPool, true);
                entry.object = map->CreateObjectFromFile(entry.type, entry.id, info);
                SetLocking(mapPool, false);
            }
        }
        if (entry.object == nullptr) {
            // One failure makes the result false, but the remaining entries are still loaded.
            all = false;
            continue;
        }
        Mark(entry.object, entry.mask);
    }
    return all;
}

namespace {

bool IsRegionRequest(const gcBackgroundLoader& loader, int32_t i) {
    const int32_t slot = loader.regionSlots[i];
    // A zero id only empties a slot, and a slot out of range has no pool to load into, so neither
    // counts as a request.
    return !loader.regionIds[i].IsNull() && slot >= 0 && slot < gcMap::kSlotCount;
}

}  // namespace

void PrepareRegionLoad(gcBackgroundLoader& loader) {
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return;
    for (int32_t i = 0; i < gcMap::kSlotCount; ++i) {
        if (!IsRegionRequest(loader, i)) continue;
        bool held = false;
        // With held set, the region is in its slot already and goes straight to the results, so
        // the loader thread does not read it again.
        gcRegion* region = map->BeginRegionLoad(loader.regionIds[i], loader.regionSlots[i], false, &held);
        (held ? loader.loadedRegions[i] : loader.preparedRegions[i]) = region;
    }
}

bool LoadRegionsJob(gcBackgroundLoader& loader) {
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return false;
    cMemPool* mapPool = cMemPool::FindOwner(map);
    bool ok = true;
    SetLocking(mapPool, true);
    for (int32_t i = 0; i < gcMap::kSlotCount; ++i) {
        if (!IsRegionRequest(loader, i)) continue;
        if (auto* region = static_cast<gcRegion*>(loader.preparedRegions[i])) {
            cMemPool* slotPool = map->GetRegionPool(loader.regionSlots[i]);
            SetLocking(slotPool, true);
            if (gcMap::ReadRegion(region)) {
                // Moving the pointer hands the region over. One that cannot be read stays among
                // the prepared, where CollectRegionLoad finds it.
                loader.loadedRegions[i] = region;
                loader.preparedRegions[i] = nullptr;  // taken
            }
            SetLocking(slotPool, false);
        }
        // Held regions were entered as results beforehand and pass this test; a request without a
        // result makes the job fail while the others keep theirs.
        if (loader.loadedRegions[i] == nullptr) ok = false;
    }
    SetLocking(mapPool, false);
    return ok;
}

void CollectRegionLoad(gcBackgroundLoader& loader) {
    for (int32_t i = 0; i < gcMap::kSlotCount; ++i) {
        auto* region = static_cast<gcRegion*>(loader.preparedRegions[i]);
        // The entry is cleared before the discard, so a repeated call finds nothing left to
        // discard.
        loader.preparedRegions[i] = nullptr;
        if (region == nullptr) continue;
        // The map is taken from the region's owner, so the region goes back to the map it was made
        // for.
        if (gcMap* map = gcMap::Cast(region->owner)) map->DiscardRegion(region, loader.regionSlots[i]);
    }
}
