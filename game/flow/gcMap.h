#pragma once
// The map: the top object of the playable world while it is visited. It owns
// the map-wide asset groups, the script events, the scene record, the
// weather and decal systems, the lighting settings and gravity, the
// region-set catalogue, the two region slots with their pools, the buffer
// that keeps unloaded regions' state and the request fields of region,
// batch and streamed cinematic loads. Exactly one map exists at a time; the
// constructor makes it the current map and the destructor clears that. Main
// thread, except its construction and reading on the background loader's
// thread; while the loader fills the map's pool or a slot pool, their
// allocators run locked.
#include "cCore/cArray.h"
#include "cCore/cMemPool.h"
#include "engine/audio_input/eSound.h"
#include "game/data/gcLightingConfig.h"
#include "game/flow/gcRegionBase.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class eDecalSystem;
class eWeatherSystem;
class gcGame;
class gcRegion;
class gcRegionSet;
class gcRegionSetGroup;
struct gcBatchEntry;

class gcMap : public gcRegionBase {
public:
    static constexpr uint32_t kVersion = 16;
    static constexpr uint32_t kOldestVersion = 12;
    static constexpr uint32_t kGroupCount = 42;
    static constexpr int32_t kSlotCount = 2;
    static constexpr int32_t kMaxRegionIds = 400;
    // Stored bit data: never scaled.
    static constexpr uint32_t kDefaultRegionStateBytes = 98304;
    static constexpr int32_t kStoreStreamBytes = 32768;
    static constexpr uint32_t kReferenceBitOfGame = 2;  // the map's bit is twice the game's

    // The flags word.
    static constexpr uint32_t kRunning = 0x1;
    static constexpr uint32_t kEndRequested = 0x2;
    static constexpr uint32_t kRegionStreaming = 0x4;
    static constexpr uint32_t kCinematicChange = 0x8;
    static constexpr uint32_t kBlockingRegionLoad = 0x10;
    static constexpr uint32_t kQueuedSetForced = 0x20;
    static constexpr uint32_t kPaused = 0x40;
    static constexpr uint32_t kLoadedStateSeen = 0x80;
    static constexpr uint32_t kInitialLoad = 0x100;
    static constexpr uint32_t kStreamedCinematicWanted = 0x200;
    static constexpr uint32_t kStreamedCinematicStartPending = 0x400;
    static constexpr uint32_t kPeersLoaded = 0x800;
    static constexpr uint32_t kStreamedCinematicRuns = 0x1000;
    static constexpr uint32_t kStreamedCinematicState = 0x2000;
    static constexpr uint32_t kCinematicLocal = 0x4000;
    static constexpr uint32_t kLocalCinematicStarted = 0x8000;
    static constexpr uint32_t kSkipNextDraw = 0x10000;
    static constexpr uint32_t kBatchLoading = 0x20000;
    static constexpr uint32_t kBatchRequested = 0x40000;
    static constexpr uint32_t kBatchPurgeFirst = 0x80000;
    static constexpr uint32_t kBatchPurgeSecond = 0x100000;
    static constexpr uint32_t kQueuedCinematicLocal = 0x200000;

    // Event indices, in field order.
    enum Event : uint32_t {
        OnMapStarted,
        OnMapEnded,
        OnObjectLoaded,
        OnPlayerAssigned,
        OnPlayerJoining,
        OnPlayerJoined,
        OnPlayerLeft,
        EventCount
    };
    // The group classes, in slot order.
    static const uint32_t kGroupTypes[kGroupCount];
    static constexpr uint32_t kStaticInstanceGroupSlot = 7;
    static constexpr uint32_t kVariableGroupSlot = 9;
    static constexpr uint32_t kEntityGroupSlot = 16;

    gcEvent events[EventCount] = {
        gcEvent{this, "OnMapStarted"},   gcEvent{this, "OnMapEnded"},     gcEvent{this, "OnObjectLoaded"},
        gcEvent{this, "OnPlayerAssigned"}, gcEvent{this, "onPlayerJoining"}, gcEvent{this, "onPlayerJoined"},
        gcEvent{this, "OnPlayerLeft"},
    };
    int32_t kind = 0;
    uint32_t mapFlags = kInitialLoad;
    cGroup* groups[kGroupCount] = {};  // owned; null for a class that is not registered
    cObjectHandle mapEntity;
    eWeatherSystem* weather = nullptr;  // owned; null only when the map's pool had no room for it
    cObjectHandle sunGlare;
    eDecalSystem* decals = nullptr;     // owned; null only when the map's pool had no room for it
    cArray<int32_t> regionStateOffsets;  // per region index: its block's start, or -1
    cArray<uint8_t> regionStateBuffer;   // fixed capacity, stored bit data
    int32_t regionStateLength = 0;
    uint32_t defaultRegionSetKey = 0;
    gcRegion* regionSlots[kSlotCount] = {};
    cStaticMemPool regionPools[kSlotCount];
    cObjectArray regionSetGroups{this};  // gcRegionSetGroup
    int32_t pendingLoadCount = 0;
    cGUID pendingRegionIds[kSlotCount];
    int32_t pendingUnloadCount = 0;
    int32_t pendingSlots[kSlotCount] = {-1, -1};
    gcEvent* preLoadEvent = nullptr;
    gcEvent* postLoadEvent = nullptr;
    int32_t queuedSetGroup = -1;
    int32_t queuedSetIndex = -1;
    gcEvent* queuedPreLoadEvent = nullptr;
    gcEvent* queuedPostLoadEvent = nullptr;
    cBase* currentStreamedCinematic = nullptr;  // gcStreamedCinematicConfig
    cGUID queuedStreamedCinematic;
    cObjectHandle batchRequester;
    cObjectHandle batchNotifyTarget;
    gcLightingConfig lighting{this};
    gcSyncRecord mapSyncRecords[2];
    float gravity[3] = {0.0f, 0.0f, -9.8f};
    eSoundList sounds;        // the sounds of the map's entities, for the sound update
    uint32_t loadSerial = 0;  // the session's serial of the load that brought the map

    // Becomes the current map; scene, weather, decals and groups come from
    // the map's pool; kind 1 reserves both region pools.
    explicit gcMap(cBase* owner = nullptr, int32_t kind = 0);
    ~gcMap() override;

    BRZ_DECLARE_CLASS(gcMap);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 12 to 16; any other skips the chunk and fails.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The region-state buffer and offsets sized, every state cleared.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void ClearReferences(cMemPool* pool, uint32_t mask) override;             // 10
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12: copies nothing
    uint32_t GetInfoTag() const override;                                      // 18: the kind
    cGroup** GetGroups(uint32_t* count) override;                              // 20
    cFactory** GetChildFactories(uint32_t* count) override;                    // 21: the region slots
    bool Activate() override;                                                  // 23
    bool Deactivate() override;                                                // 24
    int32_t SyncState(gcSyncContext& context) override;                        // 25
    // The whole replicated state of a running map.
    virtual int32_t SyncFullState(gcSyncContext& context);                     // 26

    int32_t GetKind() const { return kind; }
    // One fixed step of the whole game with the frame's ticks; false once the
    // map's end was requested and it is not paused.
    bool UpdateFrame(int32_t ticks);
    // The weather's and the decals' steps.
    void UpdateWeather(int32_t ticks);
    void UpdateDecals(int32_t ticks);
    // Sets or clears the given bits of the flags word.
    void SetFlags(uint32_t bits, bool on);
    // Flags 0x4000 and 0x1000 both set, or 0x200000.
    bool IsCinematicPlaying() const;
    bool IsLoaded() const { return (flags & kLoaded) != 0; }
    cMemPool* GetRegionPool(int32_t slot) { return &regionPools[slot]; }
    uint32_t GetRegionReferenceBit(int32_t slot) const { return referenceMask << (slot + 1); }

    // Replication parts (the full-state walk).
    void SyncFlags(gcSyncContext& context);
    void SyncDynamicEntities(gcSyncContext& context);
    void PrepareFullStateSync(gcSyncContext& context);

    // The catalogue.
    gcRegionSetGroup* GetRegionSetGroup(int32_t index) const;
    gcRegionSet* GetRegionSetEntry(int32_t group, int32_t set) const;
    bool FindRegionSetByKey(uint32_t key, int32_t* outGroup, int32_t* outSet) const;
    // "???" when no set has the key, else "%s: %s" (group name, set display name); out holds 256.
    void GetRegionSetText(uint32_t key, char* out) const;
    int32_t CollectRegionIds(cGUID* list, int32_t limit) const;
    int32_t FindLoadedObjectIndex(const cGUID& id) const;
    bool IsRegionInAnySet(const cGUID& id) const;
    // Set `set` of region-set group `group` holds the region id.
    bool ContainsRegion(int32_t group, int32_t set, const cGUID& id) const;

    // The region-state buffer.
    [[nodiscard]] bool StoreRegionState(gcRegionBase* region);
    bool RestoreRegionState(gcRegionBase* region);
    void DropRegionState(const cGUID& id);
    void StoreActiveRegionStates();
    void RestoreActiveRegionStates();
    void ClearRegionStates();
    // The block's size of the region index: to the next higher offset or the used length; -1 without a block.
    int32_t GetRegionStateSize(int32_t index) const;
    uint32_t GetRegionStateCapacity() const { return static_cast<uint32_t>(regionStateBuffer.GetCount()); }

    // The loading sequence (the map's own file, its regions, batches, purges).
    [[nodiscard]] bool Load(bool loadRegions);
    void LoadRegionPair(const cGUID& first, const cGUID& second);
    gcRegion* LoadRegion(const cGUID& id, int32_t slot, bool store);
    // LoadRegion in its steps. Begin: null for a zero id, a bad slot or an id
    // in no region set (logged); the region a slot holds with the id (held
    // set); else a new one from CreateRegion. Read: its file (false, logged,
    // for no region file or a failed read). Discard: a region whose read
    // failed goes, with the slot when it was stored, else with the slot
    // pool's memory.
    gcRegion* BeginRegionLoad(const cGUID& id, int32_t slot, bool store, bool* held);
    static bool ReadRegion(gcRegion* region);
    void DiscardRegion(gcRegion* region, int32_t slot);
    gcRegion* CreateRegion(const cGUID& id, int32_t slot, bool store);
    void DestroyRegion(int32_t slot);
    void DestroyRegions();
    bool RequestRegions(const cGUID& first, const cGUID& second, gcEvent* preLoad, gcEvent* postLoad, bool force,
                        bool reload);
    bool LoadRegionSet(int32_t group, int32_t set, gcEvent* preLoad, gcEvent* postLoad, bool force, bool reload);
    void RunQueuedRegionSet();
    void LoadPendingRegions(bool force);
    void StreamPendingRegion();
    void WaitForLoading();
    void RunBatchLoad();
    void UpdateBatchLoad();
    void PurgeBatchStep();
    void RequestPurge(int32_t selector, const cObjectHandle& notifyTarget);
    void WriteBatchRequests(cBitStream& stream) const;
    bool ReadBatchRequests(cBitStream& stream);
    // The ids of both slots' regions (zero for an empty slot).
    void GetLoadedRegionIds(cGUID out[kSlotCount]) const;

    // How many streaming starts of one region may fail before it is given up.
    static constexpr int32_t kStreamingAttempts = 3;
    int32_t streamingFailures = 0;

private:
    void StopRegionLoadRequest();
    void FinishStreaming(gcRegion* loaded);
    void InstallRegion(gcRegion* region, int32_t slot);
};

// The map that exists, or null.
gcMap* GetCurrentMap();

// The object's state sync (slot 25) in reset mode for the player, then every
// entity's sync records for that player.
void ResetObjectSyncRecords(cBase* object, int32_t player);
// In reset mode: the game's, every player's and the map's state sync, then
// every entity's sync records.
void ResetMapSyncRecords();

// The kind the map file of the id carries; 0 when it cannot be read or
// holds another class.
int32_t ReadMapKind(const cGUID& id);

// The objects of a batch: found in the map, read from a localisation file
// or loaded from their files, and marked with their masks. Loader thread.
bool BatchLoadObjects(int32_t count, gcBatchEntry* entries);
