#pragma once
// The game object: the one object that stands for the game's content for a
// session. It owns the named memory pools that the game's, the maps' and the
// cinematics' data live in, 28 typed groups of game-wide resources, the 40
// game events, the list of maps with their loading screens and the game
// settings. One current game exists at a time: the constructor makes it
// current and the destructor clears that. The game lives at the start of the
// "Game" pool, which CreateGame empties each time. Main thread, except its
// reading on the background loader's thread.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cFactory.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectArray.h"
#include "game/data/gcGameSettings.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcEvent.h"

#include <cstdint>

class gcMap;

class gcGame final : public cFactory {
public:
    static constexpr uint32_t kVersion = 39;
    static constexpr uint32_t kOldestVersion = 30;
    static constexpr uint32_t kEventCount = 40;
    static constexpr uint32_t kGroupCount = 28;
    static constexpr cGUID kGameId{1, 1};
    static constexpr uint8_t kCinematicMode = 0x1;

    enum Event : uint32_t {
        OnGameStarted, OnMapStarted, OnMapEnded, OnUIShown, OnUIHidden, OnUIFocusedChanged, OnUIConfirm, OnUIBack,
        OnGamePaused, OnGameUnpaused, OnControllerChanged, OnControllerBatteryLow, OnPlayerAssigned, OnGameCanSave,
        OnGameSaved, OnGameRestored, OnProfileReset, OnConsoleUserChanged, OnConsoleUI, OnStreamedCinematicCanPlay,
        OnStreamedCinematicPlayed, OnStreamedCinematicStarted, OnStreamedCinematicEnding, OnStreamedCinematicEnded,
        OnStreamedCinematicChained, OnCinematicStarted, OnCinematicEnding, OnCinematicEnded, OnCinematicChained,
        OnCinematicVOStarted, OnCinematicVOEnded, OnInGameLobbyStarted, OnConnectionError, OnLobbyNotification,
        OnNetworkError, OnNetworkConnectionEstablished, OnPlayerJoining, OnPlayerJoined, OnPlayerLeft, OnCoinDrop,
    };
    static const char* const kEventNames[kEventCount];
    // The group classes, in slot order.
    static const uint32_t kGroupTypes[kGroupCount];
    static constexpr uint32_t kVariableGroupSlot = 6;
    static constexpr uint32_t kExternalVariableGroupSlot = 14;

    gcEvent events[kEventCount];
    cEntryRef voiceOverTextWidget;
    cEntryRef cinematicVoiceOverTextWidget;
    cObjectHandle diskErrorDialog;
    cObjectHandle regionLoadingDialog;
    cObjectHandle spareHandle;
    cObjectHandle stateRestoredDialog;
    cObjectHandle defaultCursor;
    cArray<cObjectHandle> viewportDialogs;
    cArray<cGUID> mapLoadingScreens;
    cGUID reservedId;
    cGUID defaultLoadingScreen;
    uint8_t gameFlags = 0;
    cGroup* groups[kGroupCount] = {};  // owned; null for a class that is not registered
    cArray<cGUID> maps;
    cGUID startMap;
    cStaticMemPool videoPool;
    cStaticMemPool audioPool;
    cStaticMemPool loadingPool;
    cStaticMemPool loadingVideoPool;
    cStaticMemPool loadingAudioPool;
    cStaticMemPool cinematicPools[2];        // halves of the loading pool
    cStaticMemPool cinematicVideoPools[2];   // halves of the loading video pool
    cStaticMemPool cinematicAudioPools[2];   // halves of the loading audio pool
    cDynamicMemPool mapPool;
    cDynamicMemPool mapAudioPool;
    cDynamicMemPool mapVideoPool;
    cDynamicMemPool dynamicInstancesPool;
    uint32_t loadSerial = 0;
    cGUID wantedMap;
    cGUID wantedLoadingScreen;
    gcGameSettings settings{this};
    gcSyncRecord syncRecords[3];
    cObjectArray streamedCinematicConfigs{this};

    // Current from here on; pools sized from the game configuration.
    explicit gcGame(cBase* owner = nullptr);
    ~gcGame() override;

    BRZ_DECLARE_CLASS(gcGame);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6: the settings'
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12: copies nothing
    cGroup** GetGroups(uint32_t* count) override;                              // 20
    // The time scale, the game's variables and its external variables, one block each.
    virtual int32_t SyncState(gcSyncContext& context);                         // after the factory's

    // The controller events of the frame or modal loop: a pad connected or
    // gone, a low battery, a console user changed per pad; with those held
    // since the last dispatch.
    void DispatchControllerEvents(int32_t ticks);
    // A modal frame while the loader reads the game or a map: the frame's
    // controller conditions are kept for the next dispatch and no event runs.
    // It touches no game, since the loader may be filling the current one.
    static void HoldControllerEvents();
    // "OnMapEnded", then the pending save and restore requests are dropped.
    void RunOnMapEnded();
    gcEvent& GetEvent(Event which) { return events[which]; }
    bool IsCinematicMode() const { return (gameFlags & kCinematicMode) != 0; }
    // The map the session loads next: its id, its loading screen and its
    // start regions, and the load serial (a fresh odd word for serial 0).
    void SetWantedMap(const cGUID& mapId, const cGUID& loadingScreenId, const cGUID (&regions)[2], uint32_t serial);
    // The index of the id in Maps; -1 for the zero id or when absent.
    int32_t FindMapIndex(const cGUID& id) const;
    // A script's map request: the wanted map and loading screen, no start
    // regions, the start region-set group and set, a fresh odd load serial.
    void RequestMap(const cGUID& mapId, const cGUID& loadingScreenId, int32_t group, int32_t set);
    // Deletes the cinematic slots' objects and the held loading screen,
    // resets the loading pools and marks the six cinematic pools empty.
    cMemPool* ReleaseLoadingPools();
    // The first pool of the set the current cinematic slot does not use, reset.
    cMemPool* GetNextCinematicPool();
    // Deletes the current map, re-reserves the map allocators for the kind
    // and makes a map of the kind in "Map" with the id and twice the game's
    // reference bit; null when there is no room.
    gcMap* CreateMap(const cGUID& mapId, int32_t mapKind);
    // Null for a zero id; the current map when it has the id; else a new map
    // loaded from its file, deleted again (null) when that fails. Loader thread.
    gcMap* FindOrLoadMap(const cGUID& mapId, bool loadRegions);
    // Releases the loading pools and makes a loading screen with the id in
    // "Loading/Cinematic", owned by the game globals.
    cObject* CreateLoadingScreen(const cGUID& screenId);
    // Null for a zero id; the current loading screen when it has the id;
    // else a new one loaded from its file (deleted, null, when that fails).
    cObject* LoadLoadingScreen(const cGUID& screenId);

private:
    // The pool the game lives in and the sub-pools it named before the game
    // named its own: put back when the game goes, so no pool keeps naming
    // the game's destroyed pools.
    cMemPool* ownPool = nullptr;
    uintptr_t ownPoolVideo = 0;
    uintptr_t ownPoolAudio = 0;
};

// The current game, or null.
gcGame* GetCurrentGame();
// The variables block of a group's numbers in 17.11 fixed point (the game's
// and the map's); reading checks the whole block before a value is stored.
void SyncVariables(gcSyncContext& context, gcSyncRecord& record, cGroup* group);
// The settings of the current game, or null.
gcGameSettings* GetGameSettings();

// The streamed cinematics loaded into the two slots and the current slot's
// index, and the loading screen held while it shows.
extern cObject* CinematicSlots[2];
extern int32_t CurrentCinematicSlot;
extern cObject* HeldLoadingScreen;

// The pool "Game" that every game object lives in, handed over at start-up.
void SetGamePool(cMemPool* pool);
cMemPool* GetGamePool();
// Deletes the current game, empties the "Game" pool (reserved again with the
// configured game size) and makes a new game at its start, owned by the game
// globals. Null when there is no pool or no room.
gcGame* CreateGame();

// The configuration of the id in the game's configurations, then the current
// map's and its regions'; null without a game.
cBase* FindStreamedCinematicConfig(const cGUID& id);
