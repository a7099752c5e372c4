#pragma once
// What the game flow asks of the parts of the game built above it or beside
// it: maps and regions, viewports and cameras, entities, the interface, the
// network session, saves, cinematics, timers and movies. Each provider
// installs one table of entries at start-up; an entry not installed gives the
// "nothing there" result its comment names (nothing done, false, 0, -1 or
// null). Call forwards to an entry when it is installed. Main thread only,
// except the map and cinematic jobs, which the background loader runs on its
// own thread.
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>
#include <type_traits>
#include <utility>

class cBase;
class cObject;
struct cTransform;
class gcBackgroundLoader;
class gcGame;
class gcMap;
struct gcBatchEntry;

// Maps, regions, loading screens and their loading steps.
struct gcMapServices {
    void (*streamPendingRegion)(gcMap* map) = nullptr;
    void (*loadPendingRegions)(gcMap* map, int32_t wait) = nullptr;
    void (*updateBatchLoad)(gcMap* map) = nullptr;
    void (*deactivate)(gcMap* map) = nullptr;
    void (*updateWeather)(gcMap* map, int32_t ticks) = nullptr;
    void (*updateDecals)(gcMap* map, int32_t ticks) = nullptr;
    // Waits until the map has nothing left loading.
    void (*waitForLoading)(gcMap* map) = nullptr;
    // Loader thread: the map of the id, found or loaded; null when none.
    gcMap* (*findOrLoadMap)(gcGame* game, const cGUID& id, bool loadRegions) = nullptr;
    // Loader thread: loads the loading screen of the id (it becomes the held one).
    void (*loadLoadingScreen)(gcGame* game, const cGUID& id) = nullptr;
    // Loader thread: the region job and the batch job; false when they failed.
    bool (*loadRegions)(gcBackgroundLoader& loader) = nullptr;
    bool (*loadBatch)(int32_t count, gcBatchEntry* entries) = nullptr;
    // The dialog a loading screen shows while it is held; 0 for none.
    cObjectHandle (*loadingScreenDialog)(cObject* screen) = nullptr;
    // The map's and its region slots' streamed cinematic configuration of the id; null when none.
    cBase* (*findStreamedCinematicConfig)(gcMap* map, const cGUID& id) = nullptr;
    // The replication records of the game, the players, the map and every entity in reset mode.
    void (*resetMapSyncRecords)() = nullptr;
};

// Viewports, their cameras and the frame's drawing.
struct gcViewportServices {
    void (*initViewports)() = nullptr;
    void (*resetViewports)() = nullptr;
    void (*updateViewports)(int32_t ticks) = nullptr;
    void (*drawFrame)(gcMap* map) = nullptr;
    void (*drawViewportInterfaces)() = nullptr;
    // Viewport 0 to 4 uses its free camera; false.
    bool (*isFreeCameraActive)(int32_t viewport) = nullptr;
    // Viewport 0 to 4 is in use and shown: its camera transform into out; false.
    bool (*listenerCamera)(int32_t viewport, cTransform* out) = nullptr;
};

// Entities: their pass, their message queue and the fields players use.
struct gcEntityFlowServices {
    void (*dispatchQueuedMessages)() = nullptr;
    void (*updateEntityWorld)(int32_t ticks) = nullptr;
    void (*pruneInactiveEntities)() = nullptr;
    // The entity's player field (-1 none).
    void (*setPlayer)(cObject* entity, int32_t player) = nullptr;
    // The entity's flags word; 0.
    uint32_t (*flags)(cObject* entity) = nullptr;
    // The entity's template; 0.
    cObjectHandle (*entityTemplate)(cObject* entity) = nullptr;
    // The player id of the machine that simulates the entity; 0.
    int32_t (*owner)(cObject* entity) = nullptr;
    void (*assignControl)(cObject* entity, int32_t owner) = nullptr;
};

// The interface objects of the viewports and the full screen.
struct gcInterfaceFlowServices {
    // The dialog of the handle opened on the full-screen interface; null.
    cBase* (*showDialog)(cObjectHandle dialog) = nullptr;
    void (*hideDialog)(cBase* dialog) = nullptr;
    void (*drawDialogStandalone)(cBase* dialog) = nullptr;
    void (*updateDialog)(cBase* dialog, int32_t ticks) = nullptr;
    void (*updateAllInterfaces)(int32_t ticks) = nullptr;
    // The full-screen interface's top input dialog; null.
    cBase* (*fullScreenTopInputDialog)() = nullptr;
    // The full-screen interface's open modal dialogs; 0.
    int32_t (*fullScreenModalCount)() = nullptr;
    // Interface 0 (full screen) or 1 to 5 (the viewports') has a modal dialog
    // open or a transition running; false.
    bool (*isInterfaceBusy)(int32_t index) = nullptr;
};

// The network session, its messages and the lobby.
struct gcNetworkServices {
    bool (*initialise)() = nullptr;  // true: no network is a working start
    void (*shutdown)() = nullptr;
    void (*startFromOptions)() = nullptr;
    void (*updateSession)(int32_t ticks) = nullptr;
    void (*endSession)() = nullptr;
    // A current network object exists; false.
    bool (*hasNetwork)() = nullptr;
    void (*flushAll)() = nullptr;
    void (*setConnectionFilterBits)(uint32_t set, uint32_t clear) = nullptr;
    void (*updateNetworkPlayers)(int32_t ticks) = nullptr;
    void (*sendGameStateToPeers)(bool full) = nullptr;
    void (*beginMapSession)(gcMap* map) = nullptr;
    void (*updatePause)(gcMap* map) = nullptr;
    void (*hideAndDeleteAllDialogs)() = nullptr;
    // Broadcasts the next-map message of the ended map.
    void (*broadcastNextMap)(gcMap* map) = nullptr;
    // The connection to the server is established; false.
    bool (*isConnectedToServer)() = nullptr;
    // The connection of the handle exists; false.
    bool (*connectionExists)(uint32_t connection) = nullptr;
    // The connection's filter mask; 0.
    uint32_t (*connectionFilter)(uint32_t connection) = nullptr;
    // Up to capacity live connections of the current network; their count, 0.
    int32_t (*liveConnections)(uint32_t* out, int32_t capacity) = nullptr;
    void (*requestPlayerId)(int32_t controller, const char* name, float joinValue, uint32_t loadSerial) = nullptr;
    void (*queuePlayerState)(uint32_t connection, int32_t player, bool full) = nullptr;
    void (*queuePlayerStateAck)(uint32_t connection, int32_t player) = nullptr;
    // The entity of the network id, found or spawned from the template; null.
    cObject* (*spawnFromNetwork)(cObjectHandle entityTemplate, uint32_t netId, uint32_t connection) = nullptr;
    // The lobby's local player name; null without a lobby.
    const char* (*lobbyPlayerName)() = nullptr;
};

// Save operations and profiles.
struct gcSaveServices {
    void (*runSaveOperation)(int32_t ticks) = nullptr;
    void (*runRestore)(int32_t ticks) = nullptr;
    // Reads the save headers into the settings' slot records; finds none.
    void (*scanSaveGames)(cBase* settings) = nullptr;
    void (*loadProfileFromSlot)(cBase* profile, int32_t slot) = nullptr;
};

// Cinematics and streamed cinematics.
struct gcCinematicServices {
    void (*updateCinematics)(int32_t ticks) = nullptr;
    void (*updateCinematicChange)(gcMap* map) = nullptr;
    void (*fastForwardSkippedCinematic)(gcMap* map) = nullptr;
    // The end of a map: the current slot's streamed cinematic, its entities
    // and its playing instance go.
    void (*endCurrentStreamedCinematic)() = nullptr;
    // Loader thread: the streamed cinematic job; false when it failed.
    bool (*loadStreamedCinematic)(gcBackgroundLoader& loader) = nullptr;
    // The configuration of the id in a configuration group; null.
    cBase* (*findConfigInGroup)(cBase* group, const cGUID& id) = nullptr;
    // The streamed cinematic lives in the loading pools; false.
    bool (*usesLoadingPools)(cObject* cinematic) = nullptr;
};

// Timers.
struct gcTimerServices {
    void (*updateTimers)(int32_t ticks) = nullptr;
};

// The movie player's pause and resume, nested.
struct gcMovieServices {
    void (*pauseMovie)() = nullptr;
    void (*resumeMovie)() = nullptr;
};

struct gcServiceTables {
    gcMapServices map;
    gcViewportServices viewports;
    gcEntityFlowServices entities;
    gcInterfaceFlowServices interface;
    gcNetworkServices network;
    gcSaveServices saves;
    gcCinematicServices cinematics;
    gcTimerServices timers;
    gcMovieServices movies;
};

const gcServiceTables& FlowServices();
void InstallMapServices(const gcMapServices& table);
void InstallViewportServices(const gcViewportServices& table);
void InstallEntityFlowServices(const gcEntityFlowServices& table);
void InstallInterfaceFlowServices(const gcInterfaceFlowServices& table);
void InstallNetworkServices(const gcNetworkServices& table);
void InstallSaveServices(const gcSaveServices& table);
void InstallCinematicServices(const gcCinematicServices& table);
void InstallTimerServices(const gcTimerServices& table);
void InstallMovieServices(const gcMovieServices& table);
// Every table back to empty and not installed.
void ResetFlowServices();
// One line naming the tables not installed, when there are any; once per process.
void LogMissingFlowServices();

// The entry's result, or none when it is not installed.
template <class R, class... Parameters, class... Arguments>
R Call(R (*entry)(Parameters...), std::type_identity_t<R> none, Arguments&&... arguments) {
    return entry != nullptr ? entry(std::forward<Arguments>(arguments)...) : none;
}
template <class... Parameters, class... Arguments>
void Call(void (*entry)(Parameters...), Arguments&&... arguments) {
    if (entry != nullptr) entry(std::forward<Arguments>(arguments)...);
}
