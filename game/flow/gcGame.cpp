/*
 * Builds, stores, restores and tears down the object that holds a session's game-wide content.
 * CreateGame empties the "Game" pool and constructs the game there. The constructor sizes the
 * pools from the configuration, makes the game current and creates its groups, and Read then fills
 * it from a versioned stream whose field order Write defines. Map requests are only recorded as
 * wanted ids with a serial. The loading pools and the two cinematic halves laid over them share
 * the same memory, so ReleaseLoadingPools and GetNextCinematicPool decide which view is valid at a
 * given moment. SyncState carries the time scale and the variables between sync peers or states.
 */
#include "game/flow/gcGame.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcConfig.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcGroupSlots.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcServices.h"
#include "game/script/gcResource.h"

#include <algorithm>
#include <cmath>

// Objects in both slots and the held loading screen are deleted by ReleaseLoadingPools, so a
// pointer copied from here does not outlive that call.
cObject* CinematicSlots[2] = {};
int32_t CurrentCinematicSlot = 0;
cObject* HeldLoadingScreen = nullptr;

// Entry i names events[i], so the order must stay that of the Event enumeration. The order in a
// stored game is separate and comes from kStoredEvents.
const char* const gcGame::kEventNames[kEventCount] = {
    "OnGameStarted", "OnMapStarted", "OnMapEnded", "OnUIShown", "OnUIHidden", "OnUIFocusedChanged", "OnUIConfirm",
    "OnUIBack", "OnGamePaused", "OnGameUnpaused", "OnControllerChanged", "OnControllerBatteryLow", "OnPlayerAssigned",
    "OnGameCanSave", "OnGameSaved", "OnGameRestored", "OnProfileReset", "OnConsoleUserChanged", "OnConsoleUI",
    "OnStreamedCinematicCanPlay", "OnStreamedCinematicPlayed", "OnStreamedCinematicStarted",
    "OnStreamedCinematicEnding", "OnStreamedCinematicEnded", "OnStreamedCinematicChained", "OnCinematicStarted",
    "OnCinematicEnding", "OnCinematicEnded", "OnCinematicChained", "OnCinematicVOStarted", "OnCinematicVOEnded",
    "OnInGameLobbyStarted", "OnConnectionError", "OnLobbyNotification", "OnNetworkError",
    "OnNetworkConnectionEstablished", "OnPlayerJoining", "OnPlayerJoined", "OnPlayerLeft", "OnCoinDrop",
};

// The position is the slot in groups. SyncState reaches the variables through slots 6 and 14, so
// moving an entry also means changing kVariableGroupSlot or kExternalVariableGroupSlot.
const uint32_t gcGame::kGroupTypes[kGroupCount] = {
    TypeId::eTextureGroup,          TypeId::eMaterialGroup,
    TypeId::eSoundDataGroup,        TypeId::eMaterialSetGroup,
    TypeId::eMeshGroup,             TypeId::gcFunctionGroup,
    TypeId::gcVariableGroup,        TypeId::gcConstantGroup,
    TypeId::gcUIDialogGroup,        TypeId::eSpriteGroup,
    TypeId::gcEnumerationGroup,     TypeId::gcStateMachineGroup,
    TypeId::gcStringTableGroup,     TypeId::eFontGroup,
    TypeId::gcExternalVariableGroup, TypeId::eCameraEffectGroup,
    TypeId::gcTableTemplateGroup,   TypeId::gcExternalCinematicGroup,
    TypeId::eAnimationGroup,        TypeId::gcEntityCustomAnimationGroup,
    TypeId::eSurfaceGroup,          TypeId::eSurfaceSetGroup,
    TypeId::eSkinGroup,             TypeId::eGeomTemplateGroup,
    TypeId::gcEntityTemplateGroup,  TypeId::eLensFlareGroup,
    TypeId::gcEntityCustomAttackGroup, TypeId::eSurfacePropertyTableGroup,
};

namespace {

// Set by the constructor and cleared by the destructor of the same game, so code that runs inside
// the constructor after that point already sees the new game.
gcGame* current = nullptr;
cMemPool* gamePool = nullptr;

// The order the stored events come in, each with the first version that holds it.
struct StoredEvent {
    // Index into gcGame::events, not the position in the stream.
    uint32_t index;
    uint32_t since;
};
// The stream order departs from the enumeration in two places: 24 follows 27, and 38 precedes 37.
// Reordering rows would load event lists into the wrong events. A version 36 stream, for example,
// holds neither 8 and 9 (since 37) nor 39 (since 39), so 37 events are read from it.
constexpr StoredEvent kStoredEvents[gcGame::kEventCount] = {
    {0, 30},  {1, 30},  {2, 30},  {3, 35},  {4, 35},  {5, 30},  {6, 30},  {7, 30},  {8, 37},  {9, 37},
    {10, 30}, {11, 32}, {12, 30}, {13, 30}, {14, 30}, {15, 30}, {16, 30}, {17, 33}, {18, 33}, {19, 30},
    {20, 30}, {21, 30}, {22, 30}, {23, 30}, {25, 30}, {26, 30}, {27, 30}, {24, 30}, {28, 30}, {29, 30},
    {30, 30}, {31, 30}, {32, 30}, {33, 30}, {34, 30}, {35, 34}, {36, 30}, {38, 30}, {37, 30}, {39, 39},
};

// Game configuration fields of the pool sizes.
constexpr uint32_t kGamePoolField = 1;
constexpr uint32_t kVideoField = 2;
constexpr uint32_t kAudioField = 4;
constexpr uint32_t kLoadingField = 5;
constexpr uint32_t kLoadingVideoField = 6;
constexpr uint32_t kLoadingAudioField = 8;
constexpr uint32_t kDynamicInstancesField = 25;

constexpr uint32_t kVideoPoolFlags = 2;
constexpr uint32_t kAudioPoolFlags = 4;

// A configured size times the memory scale; 0 without a configuration.
uint32_t ConfiguredBytes(uint32_t field) {
    const gcConfig* config = GetGameConfig();
    if (config == nullptr) return 0;
    // The product is formed in 64 bits and then capped at the largest 32-bit value, so a large
    // configured size cannot wrap round to a small pool.
    const uint64_t bytes = uint64_t(config->GetField(field)) * kMemoryScale;
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

// Half of a pool's region, rounded to the allocators' granule.
uint32_t HalfBytes(const cStaticMemPool& pool) {
    // Rounding goes down to a multiple of 256, so two halves never exceed the region. A capacity
    // of 1000 gives 500 and then 256, which leaves the last 488 bytes to neither half.
    return (pool.fastAllocator.capacity / 2) & ~255u;
}
uint8_t* HalfStart(cStaticMemPool& pool, int half) {
    // Half 0 starts at the base and half 1 directly after it at HalfBytes. A pool without a region
    // yields null instead of an offset from null.
    return pool.fastAllocator.base != nullptr ? pool.fastAllocator.base + half * HalfBytes(pool) : nullptr;
}

// Names the pools for render and sound data as properties of the given pool. Null sub-pools are
// stored as zero, which is how the destructor can put back a pool that had none.
void SetSubPools(cMemPool* pool, cMemPool* video, cMemPool* audio) {
    if (pool == nullptr) return;
    static_cast<void>(pool->SetProperty(kRenderDataPoolProperty, reinterpret_cast<uintptr_t>(video)));
    static_cast<void>(pool->SetProperty(kSoundDataPoolProperty, reinterpret_cast<uintptr_t>(audio)));
}

void ResetAllocator(cMemPool& pool) {
    if (pool.allocator != nullptr) pool.allocator->Reset();
}

void Discard(cMemPool& pool) {
    // Only sets a flag. The allocator's contents are not destroyed here, so objects living in the
    // pool must be deleted beforehand.
    if (pool.allocator != nullptr) pool.allocator->flags |= kAllocatorDiscarded;
}

void DeleteAndClear(cObject*& object) {
    delete object;
    object = nullptr;
}

// Both variable classes share the number base, so callers can treat them alike. Any other member
// gives null and is passed over.
gcNumberResource* AsNumber(cObject* member) {
    if (gcVariable* variable = gcVariable::Cast(member)) return variable;
    return gcExternalVariable::Cast(member);
}

// Visits each variable of group in ring order.
template <class Visit>
void ForEachNumber(cGroup* group, Visit visit) {
    if (group == nullptr || group->firstMember == nullptr) return;
    cObject* member = group->firstMember;
    // The member list may close on itself or end in null, and both stop the walk. The next link is
    // read after the visit, so a visitor must not delete or unlink the member it is given.
    do {
        if (gcNumberResource* number = AsNumber(member)) visit(*number);
        member = member->groupNext;
    } while (member != nullptr && member != group->firstMember);
}

}  // namespace

BRZ_IMPLEMENT_CLASS(gcGame, cFactory, TypeId::gcGame);

// The block holds bare values without a count or names. Writer and reader therefore have to walk
// the same variables in the same order, or values land in the wrong ones.
void SyncVariables(gcSyncContext& context, gcSyncRecord& record, cGroup* group) {
    // Eleven fraction bits make steps of 1/2048, so 0.5 is 1024 steps and finer differences are
    // lost. Both directions must use the same widths.
    constexpr int32_t kIntegerBits = 17, kFractionBits = 11;
    if (context.IsWriting()) {
        if (cBitStream* out = context.BeginWriteBlock(record, 30)) {
            ForEachNumber(group, [&](gcNumberResource& number) {
                out->WriteFixed(number.value, kIntegerBits, kFractionBits, true);
            });
            context.EndWriteBlock();
        }
    } else if (context.IsReading()) {
        cBitStream* in = context.BeginReadBlock(record);
        if (in == nullptr) return;
        // Remembered so that the second pass can read the same bits again.
        const int32_t start = in->position;
        bool whole = true;
        // Trial pass into a local value. One failed read makes the block count as incomplete, and
        // then no variable is changed, rather than leaving the group half updated.
        ForEachNumber(group, [&](gcNumberResource&) {
            float value = 0.0f;
            whole = in->ReadFixed(&value, kIntegerBits, kFractionBits, true) && whole;
        });
        if (whole) {
            // The trial pass has shown that a value is there for each variable, so the block is
            // rewound and this pass stores them.
            in->position = start;
            ForEachNumber(group, [&](gcNumberResource& number) {
                static_cast<void>(in->ReadFixed(&number.value, kIntegerBits, kFractionBits, true));
            });
        }
        context.record = nullptr;
    }
}


// Members are built in the order the class declares them, not the order written here. The loading
// pools must stay declared before the cinematic pools, because HalfBytes and HalfStart read their
// regions to place the halves.
gcGame::gcGame(cBase* gameOwner)
    : cFactory(gameOwner),
      videoPool("Game Video", ConfiguredBytes(kVideoField), kVideoPoolFlags),
      audioPool("Game Audio", ConfiguredBytes(kAudioField), kAudioPoolFlags),
      loadingPool("Loading/Cinematic", ConfiguredBytes(kLoadingField), 0),
      loadingVideoPool("Loading/Cinematic Video", ConfiguredBytes(kLoadingVideoField), kVideoPoolFlags),
      loadingAudioPool("Loading/Cinematic Audio", ConfiguredBytes(kLoadingAudioField), kAudioPoolFlags),
      cinematicPools{{"Cinematic[0]", HalfBytes(loadingPool), 0, HalfStart(loadingPool, 0), HalfBytes(loadingPool)},
                     {"Cinematic[1]", HalfBytes(loadingPool), 0, HalfStart(loadingPool, 1), HalfBytes(loadingPool)}},
      cinematicVideoPools{{"CinematicVideo[0]", HalfBytes(loadingVideoPool), 0, HalfStart(loadingVideoPool, 0),
                           HalfBytes(loadingVideoPool)},
                          {"CinematicVideo[1]", HalfBytes(loadingVideoPool), 0, HalfStart(loadingVideoPool, 1),
                           HalfBytes(loadingVideoPool)}},
      cinematicAudioPools{{"CinematicAudio[0]", HalfBytes(loadingAudioPool), 0, HalfStart(loadingAudioPool, 0),
                           HalfBytes(loadingAudioPool)},
                          {"CinematicAudio[1]", HalfBytes(loadingAudioPool), 0, HalfStart(loadingAudioPool, 1),
                           HalfBytes(loadingAudioPool)}},
      mapPool("Map", 0, 0),
      mapAudioPool("Map Audio", 0, kAudioPoolFlags),
      mapVideoPool("Map Video", 0, kVideoPoolFlags),
      dynamicInstancesPool("Dynamic Instances", ConfiguredBytes(kDynamicInstancesField), 0) {
    // Events are tied to the game and named by index before anything is read into them.
    for (uint32_t i = 0; i < kEventCount; ++i) {
        events[i].owner = this;
        events[i].name = kEventNames[i];
    }
    current = this;
    SetSharedFactory(cSharedFactory::Game, this);  // its maps' objects find what it lists
    SetName("Game");
    id = kGameId;
    factoryFlags &= ~1u;
    // Finds the pool this game was built in. A game made elsewhere may have none, and then there
    // are no sub-pools to save or restore.
    cMemPool* own = cMemPool::FindOwner(this);
    if (own != nullptr) {
        ownPool = own;
        // The previous sub-pools are saved before SetSubPools overwrites them, since the
        // destructor needs the old values.
        static_cast<void>(own->GetProperty(kRenderDataPoolProperty, &ownPoolVideo));
        static_cast<void>(own->GetProperty(kSoundDataPoolProperty, &ownPoolAudio));
    }
    // From here on the game's own pool, the loading pool and each cinematic half name their
    // matching video and audio pools. This precedes the group creation below, which is handed the
    // game's pool.
    SetSubPools(own, &videoPool, &audioPool);
    SetSubPools(&loadingPool, &loadingVideoPool, &loadingAudioPool);
    for (int i = 0; i < 2; ++i) SetSubPools(&cinematicPools[i], &cinematicVideoPools[i], &cinematicAudioPools[i]);
    videoPool.ownerFactory = this;
    audioPool.ownerFactory = this;
    dynamicInstancesPool.ownerFactory = this;
    CreateGroupsByClass(kGroupTypes, groups, kGroupCount, own, this);
    // The slot is null when the class is not registered, hence the test.
    if (cGroup* externals = groups[kExternalVariableGroupSlot]) externals->listsAll = 1;
}

gcGame::~gcGame() {
    // The map goes first, while the game is still current and still the shared factory, so that
    // the map's teardown can still look things up in it.
    delete GetCurrentMap();
    ReleaseLoadingPools();
    // Cleared only when it still points here, so a game that has since taken the place is not
    // unregistered. The test on current below serves the same purpose.
    if (GetSharedFactory(cSharedFactory::Game) == this) SetSharedFactory(cSharedFactory::Game, nullptr);
    DeleteGroups();
    if (current == this) current = nullptr;
    streamedCinematicConfigs.Clear();
    for (uint32_t i = kEventCount; i-- > 0;) events[i].list.Clear();
    uintptr_t video = 0;
    // The saved sub-pools are put back only if the pool still names this game's video pool. If
    // something else has since been named there, that newer setting stays.
    if (ownPool != nullptr && ownPool->GetProperty(kRenderDataPoolProperty, &video) &&
        video == reinterpret_cast<uintptr_t>(&videoPool)) {
        SetSubPools(ownPool, reinterpret_cast<cMemPool*>(ownPoolVideo), reinterpret_cast<cMemPool*>(ownPoolAudio));
    }
}

// The sequence of fields is the file format, and Read must follow it step for step. Since the
// current version is always written, all forty events go out without a version test.
void gcGame::Write(cObjectStream& stream) const {
    gcGame& self = const_cast<gcGame&>(*this);  // the group list is reached through the factory's slot
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cFactory::Write(stream);
    self.WriteGroups(stream);
    maps.Write(chunk);
    startMap.Write(chunk);
    reservedId.Write(chunk);
    defaultLoadingScreen.Write(chunk);
    mapLoadingScreens.Write(chunk);
    voiceOverTextWidget.Write(chunk);
    cinematicVoiceOverTextWidget.Write(chunk);
    streamedCinematicConfigs.Write(chunk);
    for (const cObjectHandle* handle : {&diskErrorDialog, &regionLoadingDialog, &spareHandle, &stateRestoredDialog,
                                        &defaultCursor}) {
        handle->Write(chunk);
    }
    settings.Write(stream);
    for (const StoredEvent& stored : kStoredEvents) events[stored.index].Write(stream);
    viewportDialogs.Write(chunk);
    chunk.End();
}

bool gcGame::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    const uint32_t version = chunk.version;
    // Versions 30 to 39 are accepted; others are handed to the chunk reader to skip.
    if (version < kOldestVersion || version > kVersion) return chunk.SkipUnknownVersion("gcGame");
    if (!cFactory::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Reading a game directly first frees the current map and the cinematic objects. While the
    // background loader reads the game, this is left out and both stay untouched.
    if (!gcBackgroundLoader::IsReadingGame()) {
        delete GetCurrentMap();
        ReleaseLoadingPools();
    }
    // Here and below the read stands before "&& ok", so it runs even after an earlier failure.
    // Swapping the operands would skip fields and put the rest of the stream out of step.
    bool ok = ReadGroupsByClass(kGroupTypes, groups, kGroupCount, stream, pool, "gcGame");
    ok = maps.Read(chunk) && ok;
    startMap.Read(chunk);
    // A version 30 stream has no such field, and the member keeps the value it had.
    if (version >= 31) reservedId.Read(chunk);
    defaultLoadingScreen.Read(chunk);
    ok = mapLoadingScreens.Read(chunk) && ok;
    // Streams before version 36 hold two more handles at this place. They are read and dropped
    // only to reach the next field.
    if (version < 36) {
        for (int i = 0; i < 2; ++i) {
            cObjectHandle dropped;
            ok = dropped.Read(chunk, pool) && ok;
        }
    }
    ok = voiceOverTextWidget.Read(chunk) && ok;
    ok = cinematicVoiceOverTextWidget.Read(chunk) && ok;
    if (version >= 38) {
        // Elements of classes not built are skipped.
        static_cast<void>(streamedCinematicConfigs.Read(chunk, cType::Find(TypeId::gcStreamedCinematicConfigGroup)));
        // The result of the read above is not used, so a skipped element does not fail the game.
        // Only a broken chunk does.
        ok = chunk.IsOk() && ok;
    }
    for (cObjectHandle* handle : {&diskErrorDialog, &regionLoadingDialog, &spareHandle, &stateRestoredDialog,
                                  &defaultCursor}) {
        *handle = {};
        ok = handle->Read(chunk, pool) && ok;
    }
    ok = settings.Read(stream, pool) && ok;
    for (const StoredEvent& stored : kStoredEvents) {
        // Events newer than the stream are left as they were, without an error.
        if (version >= stored.since) ok = events[stored.index].Read(stream, pool) && ok;
    }
    ok = viewportDialogs.Read(chunk) && ok;
    // End comes first in the expression, so the chunk is closed even when a field failed.
    ok = chunk.End() && ok && !stream.IsFailed();
    // Initialise runs only after a complete read. On failure the game may be partly filled, and
    // the caller must not use it as loaded.
    if (ok) Initialise(pool, 0);
    return ok;
}

void gcGame::Initialise(cMemPool* pool, uint32_t) {
    settings.Initialise(pool, 0);
}

// A handle added to the class must be added here too, or reference walks will miss it. The default
// cursor is visited after the settings, apart from the other dialog handles.
void gcGame::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                             void* context2) {
    cFactory::VisitReferences(mask, parent, callback, context, context2);
    for (gcEvent& event : events) event.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(voiceOverTextWidget.container, mask, this, callback, context, context2);
    VisitHandle(cinematicVoiceOverTextWidget.container, mask, this, callback, context, context2);
    for (const cObjectHandle* handle : {&diskErrorDialog, &regionLoadingDialog, &spareHandle, &stateRestoredDialog}) {
        VisitHandle(*handle, mask, this, callback, context, context2);
    }
    settings.VisitReferences(mask, this, callback, context, context2);
    VisitHandle(defaultCursor, mask, this, callback, context, context2);
    VisitHandles(viewportDialogs.data, viewportDialogs.GetCount(), mask, this, callback, context, context2);
    for (uint32_t i = 0; i < streamedCinematicConfigs.GetCount(); ++i) {
        if (cBase* config = streamedCinematicConfigs.GetElement(i)) {
            config->VisitReferences(mask, this, callback, context, context2);
        }
    }
}

void gcGame::CopyFrom(const cBase*) {}

cGroup** gcGame::GetGroups(uint32_t* count) {
    if (count != nullptr) *count = kGroupCount;
    return groups;
}

int32_t gcGame::SyncState(gcSyncContext& context) {
    if (context.IsWriting()) {
        if (cBitStream* out = context.BeginWriteBlock(syncRecords[0], 1)) {
            // Written only in the full modes, though the block itself is opened in either case.
            // The reader tests the same mode bits, so both sides must run with the same mode.
            if ((context.mode & gcSyncContext::kFullModes) != 0) out->WriteFloat(GetTimeScale(), true);
            context.EndWriteBlock();
        }
    } else if (context.IsReading()) {
        if (cBitStream* in = context.BeginReadBlock(syncRecords[0])) {
            float scale = 0.0f;
            if ((context.mode & gcSyncContext::kFullModes) != 0 && in->ReadFloat(&scale, true)) {
                // An infinite or NaN scale would flow into the scaled ticks, where it has no valid
                // integer value. The old scale stays in force instead.
                if (std::isfinite(scale)) {
                    SetTimeScale(scale);
                } else {
                    FlowLog("gcGame: a time scale that is not a number was ignored");
                }
            }
            context.record = nullptr;
        }
    }
    // The variables follow in blocks of their own, so each block is checked and applied
    // independently of the others.
    SyncVariables(context, syncRecords[1], groups[kVariableGroupSlot]);
    SyncVariables(context, syncRecords[2], groups[kExternalVariableGroupSlot]);
    return 0;
}

void gcGame::SetWantedMap(const cGUID& mapId, const cGUID& loadingScreenId, const cGUID (&regions)[2],
                          uint32_t serial) {
    wantedMap = mapId;
    wantedLoadingScreen = loadingScreenId;
    StartUpRegionIds[0] = regions[0];
    StartUpRegionIds[1] = regions[1];
    // The "| 1u" applies to the fresh word only: 8 becomes 9, and the result can never be 0. A
    // serial passed in is stored unchanged, even or odd.
    loadSerial = serial != 0 ? serial : NewUniqueWord() | 1u;
}

// Only records the request; nothing is loaded here. The start regions are cleared, and the region
// set is given by the group and set instead.
void gcGame::RequestMap(const cGUID& mapId, const cGUID& loadingScreenId, int32_t group, int32_t set) {
    const cGUID noRegions[2] = {};
    SetWantedMap(mapId, loadingScreenId, noRegions, 0);
    StartUpRegionSetGroup = group;
    StartUpRegionSet = set;
}

int32_t gcGame::FindMapIndex(const cGUID& mapId) const {
    // Tested first so that an empty entry in the list cannot match an empty id. With duplicate ids
    // the lowest index is returned.
    if (mapId.IsNull()) return -1;
    for (int32_t i = 0; i < maps.GetCount(); ++i) {
        if (maps[i] == mapId) return i;
    }
    return -1;
}

// The objects must be deleted before the allocators are reset, since their destructors would
// otherwise run on memory already handed back.
cMemPool* gcGame::ReleaseLoadingPools() {
    DeleteAndClear(CinematicSlots[0]);
    DeleteAndClear(CinematicSlots[1]);
    DeleteAndClear(HeldLoadingScreen);
    for (cMemPool* pool : {static_cast<cMemPool*>(&loadingPool), static_cast<cMemPool*>(&loadingVideoPool),
                           static_cast<cMemPool*>(&loadingAudioPool)}) {
        ResetAllocator(*pool);
    }
    // The halves cover the same memory as the loading pools just reset, so their old contents no
    // longer count.
    for (int i = 0; i < 2; ++i) {
        Discard(cinematicPools[i]);
        Discard(cinematicVideoPools[i]);
        Discard(cinematicAudioPools[i]);
    }
    return &loadingPool;
}

// Leaves CurrentCinematicSlot alone, so calling it again before the slot changes resets and
// returns the same set.
cMemPool* gcGame::GetNextCinematicPool() {
    cObject* playing = CinematicSlots[CurrentCinematicSlot & 1];
    // A held loading screen, or a cinematic that occupies the undivided loading pools, would be
    // overwritten by the new half. In that case everything is released first, including the
    // cinematic that is playing.
    if (HeldLoadingScreen != nullptr ||
        (playing != nullptr && Call(FlowServices().cinematics.usesLoadingPools, false, playing))) {
        ReleaseLoadingPools();
    }
    // The memory is now used through the halves, so the undivided pools are marked as discarded.
    Discard(loadingPool);
    Discard(loadingVideoPool);
    Discard(loadingAudioPool);
    // With slot 0 current, set 1 is reset and returned; otherwise it is set 0. The current slot's
    // half is not reset, so its cinematic can go on while the next one loads.
    const int set = CurrentCinematicSlot == 0 ? 1 : 0;
    ResetAllocator(cinematicPools[set]);
    ResetAllocator(cinematicVideoPools[set]);
    ResetAllocator(cinematicAudioPools[set]);
    return &cinematicPools[set];
}

gcGame* GetCurrentGame() {
    return current;
}

gcGameSettings* GetGameSettings() {
    return current != nullptr ? &current->settings : nullptr;
}

void SetGamePool(cMemPool* pool) {
    gamePool = pool;
}

cMemPool* GetGamePool() {
    return gamePool;
}

gcGame* CreateGame() {
    // The old game lives in the pool that is released below, so it has to be destroyed first. When
    // a later step fails, there is no current game any more.
    delete current;
    current = nullptr;
    if (gamePool == nullptr || gamePool->allocator == nullptr) {
        FlowLog("CreateGame: no \"Game\" pool");
        return nullptr;
    }
    cMemAllocator& allocator = *gamePool->allocator;
    allocator.Release();
    // The reservation is made anew each time, so a changed configured size takes effect with the
    // next game.
    if (!allocator.Reserve(ConfiguredBytes(kGamePoolField), nullptr, 0)) {
        FlowLog("CreateGame: the \"Game\" pool cannot reserve %u bytes", ConfiguredBytes(kGamePoolField));
        return nullptr;
    }
    allocator.Reset();
    // The constructor makes the new game current, so no assignment is needed here.
    auto* game = static_cast<gcGame*>(CreateInPool<gcGame>(gamePool, GetGameGlobals()));
    if (game == nullptr) FlowLog("CreateGame: no room for the game in the \"Game\" pool");
    return game;
}

// The first match wins, so a configuration in the game hides one with the same id in the map, and
// the map's hides those of its regions.
cBase* FindStreamedCinematicConfig(const cGUID& configId) {
    gcGame* game = current;
    if (game == nullptr) return nullptr;
    for (uint32_t i = 0; i < game->streamedCinematicConfigs.GetCount(); ++i) {
        cBase* found = Call(FlowServices().cinematics.findConfigInGroup, nullptr,
                            game->streamedCinematicConfigs.GetElement(i), configId);
        if (found != nullptr) return found;
    }
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return nullptr;
    // The map is searched as a region holder itself, followed by its two region slots, which may
    // be empty.
    const gcRegionBase* holders[] = {map, map->regionSlots[0], map->regionSlots[1]};
    for (const gcRegionBase* holder : holders) {
        if (holder == nullptr) continue;
        for (uint32_t i = 0; i < holder->streamedCinematicConfigs.GetCount(); ++i) {
            cBase* found = Call(FlowServices().cinematics.findConfigInGroup, nullptr,
                                holder->streamedCinematicConfigs.GetElement(i), configId);
            if (found != nullptr) return found;
        }
    }
    return nullptr;
}
