/*
 * Moves a running game into and out of one in-memory game-state block. Saving builds the whole
 * record in a static buffer through a bit stream and copies it to the block only when nothing
 * overflowed; restoring reads the same parts back in the same order, so a change to one side needs
 * the same change to the other. Both find their block and their pending request in the settings. A
 * restore for another map stops after asking for that map and has to run again once it is current.
 * Blank save files are written here too.
 */
#include "game/flow/gcSaveOperations.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSaveStorage.h"
#include "engine/physics/ePhysicsWorld.h"
#include "game/data/gcGameSettings.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBatchLoadedFlag = 0x40;
constexpr uint32_t kBatchMaskBits = 0x600;

// The state record's header, in its byte order.
struct SaveHeader {
    // The fields are streamed as raw bytes, so their order and sizes are the record format. With
    // two region slots they add up to 4 + 8 + 4 + 8 + 16 + 16 = 56 bytes.
    uint32_t zero = 0;
    cGUID map;
    uint32_t savedWord = 0;
    cGUID loadingScreen;
    cGUID loaded[gcMap::kSlotCount];
    cGUID wanted[gcMap::kSlotCount];
};
static_assert(sizeof(SaveHeader) == kSaveHeaderSize);

// The state record is built here and copied once: no allocation per save.
uint8_t recordBuffer[kSaveRecordCapacity];

// Calls visit for each batch-loaded template of the map, up to the limit, in group order.
template <class Visit>
void ForEachLoadedTemplate(const gcMap& map, Visit visit) {
    // A template counts when it has the loaded flag and at least one mask bit. The member list may
    // end in null or lead back to its first member, and the loop stops at either.
    const cGroup* group = const_cast<gcMap&>(map).FindGroupOf(TypeId::gcEntityTemplate);
    if (group == nullptr || group->firstMember == nullptr) return;
    int32_t count = 0;
    const cObject* member = group->firstMember;
    do {
        if ((member->flags & kBatchLoadedFlag) != 0 && (member->flags & kBatchMaskBits) != 0) {
            visit(*member);
            if (++count == kSavedTemplateLimit) return;
        }
        member = member->groupNext;
    } while (member != nullptr && member != group->firstMember);
}

bool IsInPendingBatch(const cGUID& id) {
    const gcBatchEntry* entries = GetPendingBatch();
    for (int32_t i = 0; entries != nullptr && i < GetPendingBatchCount(); ++i) {
        if (entries[i].id == id) return true;
    }
    return false;
}

void RebuildBroadPhase() {
    if (ePhysicsWorld* world = GetPhysicsWorld()) world->broadPhase.Rebuild();
}

bool IsHost() {
    return (NetworkSessionFlags & NetworkSessionRunning) != 0 && (NetworkSessionFlags & NetworkSessionHost) != 0;
}

void BroadcastLoadRegions(const cGUID (&ids)[gcMap::kSlotCount], bool reload) {
    if (IsHost()) Call(FlowServices().network.broadcastLoadRegions, ids[0], ids[1], reload);
}

void WaitForLoaderIdle() {
    if (gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance()) loader->WaitUntilIdle();
}

// The map may not be saved while its regions or a batch change under the loader.
bool IsMapChanging(const gcMap& map) {
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    // The streaming flag alone does not block a save: it counts only without a loader or while the
    // loader's step counter is at most 1. A batch load blocks in every case.
    const bool streaming = (map.mapFlags & gcMap::kRegionStreaming) != 0 && (loader == nullptr || loader->stepCounter <= 1);
    return streaming || (map.mapFlags & gcMap::kBatchLoading) != 0;
}

bool HasUsableSlotSize(const gcGameSettings& settings) {
    // The flag count serves as the byte size of a block. The upper limit, 0x48000 or 294912 bytes,
    // is the size of the static buffer, which the save clears and fills without checking again.
    const int32_t size = settings.GetFlagCount();
    if (size > 0 && size <= kSaveRecordCapacity) return true;
    FlowLog("saving: a game-state block of %d bytes is outside 1 to %d; nothing is saved", size, kSaveRecordCapacity);
    return false;
}

}  // namespace

void WriteLoadedTemplateBatch(const gcMap& map, cBitStream& stream) {
    // The count goes ahead of the entries, so the templates are walked twice. Both walks share the
    // filter and the limit: with 130 matching templates the count is 100 and 100 entries follow.
    int32_t count = 0;
    ForEachLoadedTemplate(map, [&](const cObject&) { ++count; });
    WriteCompactUInt32(stream, static_cast<uint32_t>(count));
    ForEachLoadedTemplate(map, [&](const cObject& entityTemplate) {
        WriteCompactUInt32(stream, entityTemplate.GetType()->id);
        entityTemplate.id.WriteBits(stream);
        WriteCompactUInt32(stream, entityTemplate.flags & kBatchMaskBits);
    });
}

bool IsLoadedTemplateBatchChanged(const gcMap& map) {
    int32_t count = 0;
    bool missing = false;
    ForEachLoadedTemplate(map, [&](const cObject& entityTemplate) {
        ++count;
        missing = missing || !IsInPendingBatch(entityTemplate.id);
    });
    // The walk finds only templates the pending table lacks; the count catches the opposite case.
    // With A and B loaded and A, B and C pending, nothing is missing, but 2 differs from 3, so the
    // batch has changed.
    return missing || count != GetPendingBatchCount();
}

void RunSaveOperation(int32_t) {
    gcGame* game = GetCurrentGame();
    gcMap* map = GetCurrentMap();
    // Returning here leaves the request bit set, so a save asked for during a region or batch load
    // stays requested.
    if (game == nullptr || map == nullptr || IsMapChanging(*map)) return;
    gcGameSettings& settings = game->settings;
    const int32_t slot = settings.requestedBlock;
    gcProfile* profile = settings.GetCurrentProfile();
    if (slot < 0 || slot >= settings.blocks.GetCount() || profile == nullptr) return;
    // From here on the request is used up, even if the script refuses the save or the block has
    // the wrong size.
    settings.requestWord &= ~gcGameSettings::kSaveRequested;
    gcEvent& canSave = game->GetEvent(gcGame::OnGameCanSave);
    // An event with handlers can veto the save by giving 0.0; an empty one does not.
    if (!canSave.list.IsEmpty() && RunFlowEvent(canSave, game) == 0.0f) return;
    RebuildBroadPhase();
    // The final copy writes the full size into the block, so the block must have exactly that many
    // bytes.
    if (!HasUsableSlotSize(settings) || settings.blocks[slot].GetCount() != settings.GetFlagCount()) return;
    const int32_t size = settings.GetFlagCount();
    // Zeroed, so the bytes after the record are defined on disk.
    std::memset(recordBuffer, 0, static_cast<size_t>(size));
    cBitStream stream(recordBuffer, size);
    gcSyncContext context(gcSyncContext::kFullWrite);
    context.writer = &stream;

    SaveHeader header;
    header.map = map->id;
    header.savedWord = GetPlayer(0).savedWord;
    header.loadingScreen = game->wantedLoadingScreen;
    map->GetLoadedRegionIds(header.loaded);
    for (int32_t k = 0; k < gcMap::kSlotCount; ++k) {
        // While a region load is pending, the regions being waited for are saved as wanted;
        // otherwise wanted equals loaded.
        header.wanted[k] = map->pendingLoadCount > 0 ? map->pendingRegionIds[k] : header.loaded[k];
    }
    stream.WriteBytes(kSaveHeaderSize, &header);
    WriteProfileTables(*profile, stream);
    WriteLoadedTemplateBatch(*map, stream);
    SyncGameState(game, context);
    map->WriteBatchRequests(stream);
    // An overflow ends the save before the copy, so the block and its flag keep what they had.
    if (stream.overflow != 0) {
        FlowLog("saving: the state record does not fit the %d bytes of a game-state block", size);
        return;
    }
    std::memcpy(settings.blocks[slot].data, recordBuffer, static_cast<size_t>(size));
    settings.blockFlags[slot] = 1;
    RunFlowEvent(game->GetEvent(gcGame::OnGameSaved), game);
}

void RunRestore(int32_t) {
    gcGame* game = GetCurrentGame();
    gcMap* map = GetCurrentMap();
    if (game == nullptr || map == nullptr) return;
    gcGameSettings& settings = game->settings;
    const int32_t slot = settings.requestedBlock;
    gcProfile* profile = settings.GetCurrentProfile();
    settings.requestWord &= ~gcGameSettings::kRestoreRequested;
    // The block flag must be set, as a successful save does, and the block must at least hold a
    // header. A refusal also drops the wait for a map, so no half-finished restore stays marked.
    if (slot < 0 || slot >= settings.blocks.GetCount() || settings.blockFlags[slot] == 0 || profile == nullptr ||
        settings.blocks[slot].GetCount() < kSaveHeaderSize) {
        settings.requestWord &= ~gcGameSettings::kRestoreWaitsForMap;
        FlowLog("restoring: block %d holds no saved game", slot);
        return;
    }
    cArray<uint8_t>& block = settings.blocks[slot];
    settings.requestWord |= gcGameSettings::kRestoreRuns;
    cBitStream stream(block.data, block.GetCount());
    gcSyncContext context(gcSyncContext::kFullRead);
    context.reader = &stream;
    SaveHeader header;
    stream.ReadBytes(kSaveHeaderSize, &header);
    const bool recordRead = ReadProfileTables(*profile, stream) && ReadBatchRequests(stream);

    if (header.map != map->id) {
        // A map the game does not list would never load: the restore is refused.
        if (!recordRead || game->FindMapIndex(header.map) < 0) {
            settings.requestWord &= ~(gcGameSettings::kRestoreWaitsForMap | gcGameSettings::kRestoreRuns);
            FlowLog("restoring: the saved map %08X%08X is not one of the game's maps", header.map.word0,
                    header.map.word1);
            return;
        }
        // The saved map becomes the wanted one and the current map is asked to end. The state is
        // not applied yet; the block stays as it is, so the next run reads it again from the
        // start.
        game->SetWantedMap(header.map, header.loadingScreen, header.loaded, 0);
        map->SetFlags(gcMap::kEndRequested, true);
        settings.requestWord |= gcGameSettings::kRestoreWaitsForMap;
        settings.requestWord &= ~gcGameSettings::kRestoreRuns;
        return;
    }

    // Scripts are held back while regions and state are replaced. No return may come between this
    // and the matching increment, or the count stays one too low.
    --ScriptEnableCount;
    BroadcastLoadRegions(header.loaded, true);
    // The loader must be idle before the batch comparison and the region requests below.
    WaitForLoaderIdle();
    const bool changed = IsLoadedTemplateBatchChanged(*map);
    if (map->GetKind() == 1) {
        // The saved regions must be in place before the state is read into them. For this kind of
        // map, the purge and the load happen only if the region request is accepted.
        if (map->RequestRegions(header.loaded[0], header.loaded[1], nullptr, nullptr, true, changed)) {
            if (changed) map->RequestPurge(-1, cObjectHandle{});
            map->LoadPendingRegions(true);
        }
    } else if (changed) {
        map->RequestPurge(-1, cObjectHandle{});
        map->RunBatchLoad();
    }
    // The stream now stands just behind the template batch, where the save wrote the game state;
    // the map's batch requests come last.
    SyncGameState(game, context);
    static_cast<void>(map->ReadBatchRequests(stream));
    if (stream.overflow != 0) FlowLog("restoring: the saved record of block %d ends early", slot);
    settings.requestWord &= ~gcGameSettings::kRestoreWaitsForMap;
    ++ScriptEnableCount;
    RunFlowEvent(game->GetEvent(gcGame::OnGameRestored), game);

    // Regions still pending at the time of the save are requested only now, after the state is
    // applied, and without a forced reload.
    BroadcastLoadRegions(header.wanted, false);
    static_cast<void>(map->RequestRegions(header.wanted[0], header.wanted[1], nullptr, nullptr, false, false));
    RebuildBroadPhase();
    settings.requestWord &= ~gcGameSettings::kRestoreRuns;
}

void CreateSaveFiles(gcGameSettings& settings, const char* folder, bool overwrite) {
    if (settings.blocks.GetCount() == 0 || !HasUsableSlotSize(settings)) return;
    const int32_t size = settings.GetFlagCount();
    std::vector<uint8_t> blank(static_cast<size_t>(size), 0);
    ClearSaveHeader(blank.data());
    for (int32_t i = settings.saveSlots.GetCount() - 1; i >= 0; --i) {
        char name[kSaveNameSize];
        // File numbers start at 1 while slots start at 0: three slots give files 3, 2 and 1, in
        // that order.
        SaveSlotFileName(name, i + 1);
        if (!overwrite && eSaveStorage::GetFileTime(folder, name)) continue;
        const gcSaveRequest request(gcSaveRequest::Kind::Write);
        eSaveStorage::WriteFile({folder, name, GetBuildNumber(), blank.data(), static_cast<uint32_t>(size), true});
        if (eSaveStorage::status != kSaveStatusOk) return;
    }
}

gcSaveServices SaveServices() {
    gcSaveServices table;
    table.runSaveOperation = RunSaveOperation;
    table.runRestore = RunRestore;
    table.scanSaveGames = [](cBase* settings) {
        // An object of another class casts to null and the call does nothing.
        if (gcGameSettings* owner = gcGameSettings::Cast(settings)) owner->ScanSaveGames();
    };
    table.loadProfileFromSlot = [](cBase* profile, int32_t slot) {
        if (gcProfile* owner = gcProfile::Cast(profile)) owner->LoadFromSlot(slot);
    };
    return table;
}
