#pragma once
// What the game flow asks of the parts of the game built above it or beside
// it: maps and regions, entities, the interface, the network session, saves
// and cinematics. Each provider installs one table of entries at start-up; an
// entry not installed gives the "nothing there" result its
// comment names (nothing done, false, 0, -1 or null). Call forwards to an
// entry when it is installed. Main thread only, except the map and cinematic
// jobs, which the background loader runs on its own thread.
#include "cCore/cEntryRef.h"
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>
#include <type_traits>
#include <utility>

class cBase;
class cMemPool;
class cBitStream;
class cObject;
class eCamera;
struct cTransform;
class eScene;
class gcSyncContext;
class gcBackgroundLoader;
class gcGame;
struct gcPlayCinematicFields;
class gcMap;
struct gcBatchEntry;

// The background loader's jobs. They stand in for the direct calls only
// where a test installs them; not installed, the loader calls the game's and
// the map's own jobs.
struct gcMapServices {
    // Loader thread: the map of the id, found or loaded; null when none.
    gcMap* (*findOrLoadMap)(gcGame* game, const cGUID& id, bool loadRegions) = nullptr;
    // Loader thread: loads the loading screen of the id (it becomes the held one).
    void (*loadLoadingScreen)(gcGame* game, const cGUID& id) = nullptr;
    // Loader thread: the region job and the batch job; false when they failed.
    bool (*loadRegions)(gcBackgroundLoader& loader) = nullptr;
    bool (*loadBatch)(int32_t count, gcBatchEntry* entries) = nullptr;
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
    // The template's state applied in the scene (a region activated without a stored state).
    void (*applyTemplateState)(cObject* entity, eScene* scene) = nullptr;
    void (*destroyEntity)(cObject* entity) = nullptr;
    // Every entity of the queue of destroyed entities whose flag bit 0 is
    // clear leaves the world.
    void (*removeDestroyedEntities)() = nullptr;
    // Up to capacity entities of the active list into out; their count, 0.
    int32_t (*activeEntities)(cObject** out, int32_t capacity) = nullptr;
    void (*clearReferences)(cObject* entity, cMemPool* pool, uint32_t mask) = nullptr;
    // The entity's own state sync with the context; 0.
    int32_t (*syncState)(cObject* entity, gcSyncContext& context) = nullptr;
    // Every entity's sync records reset for the player (-1: every player).
    void (*resetSyncRecords)(int32_t player) = nullptr;
    // A new entity from the template with the id; null.
    cObject* (*spawn)(cObject* entityTemplate, const cGUID& id) = nullptr;
    // The active entities re-linked against the trigger's region.
    void (*relinkToRegion)(cObject* trigger) = nullptr;
    // The internal message of the "Events" entry, with the object, the first
    // argument and the event context's EventHandled byte (1 in a fresh context).
    void (*sendInternalEvent)(cObject* entity, int32_t entry, cObject* object, float argument,
                              uint8_t eventHandled) = nullptr;
    // The template's flags byte; 0.
    uint32_t (*templateFlags)(cObject* entityTemplate) = nullptr;
    // The entity belongs to this machine's player; false.
    bool (*isLocalPlayers)(cObject* entity) = nullptr;
    // The object when it is an entity; null.
    cObject* (*cast)(cObject* object) = nullptr;
    // The entity's model, its geometry in the scene; null.
    cBase* (*model)(cObject* entity) = nullptr;
    // The matrix of node n (-1 the root) of the entity's model; false.
    bool (*nodeMatrix)(cObject* entity, int32_t node, cTransform* out) = nullptr;
    // The nodes of the entity's model; 0.
    int32_t (*nodeCount)(cObject* entity) = nullptr;
    // The entity it is attached to; null.
    cObject* (*attachmentParent)(cObject* entity) = nullptr;
    // The entity's player field; -1.
    int32_t (*player)(cObject* entity) = nullptr;
    void (*setTransform)(cObject* entity, const cTransform& transform) = nullptr;
    // The entry as a message to the entity, handlers first, with the entity as
    // initiator and param1 as the first parameter.
    void (*sendMessage)(cObject* entity, int32_t entry, float param1) = nullptr;
    // Plays the sound data on the entity's sound slot at volume and pitch.
    void (*playSound)(cObject* entity, int32_t slot, cObjectHandle sound, float volume, float pitch) = nullptr;
    void (*stopSound)(cObject* entity, int32_t slot) = nullptr;
    // The entity related to the entity by the relationship entry; null.
    cObject* (*relatedEntity)(cObject* entity, const cEntryRef& relation) = nullptr;
    // The end of a local cinematic in a session: the entities spawned during
    // it are kept or destroyed by who controls them; nothing.
    void (*resolveCinematicEntities)() = nullptr;
    // The entity wants to be active or not (it joins or leaves the world's pass).
    void (*setWanted)(cObject* entity, bool wanted) = nullptr;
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
    // A viewport's interface object with its owner; null. Destroyed by destroyInterface.
    cBase* (*createInterface)(cBase* owner) = nullptr;
    void (*destroyInterface)(cBase* ui) = nullptr;
    // The full-screen interface; null.
    cBase* (*fullScreenInterface)() = nullptr;
    void (*updateInterface)(cBase* ui, int32_t ticks) = nullptr;
    // Draws through the screen-space camera, clipped to its screen rectangle.
    void (*drawInterface)(cBase* ui, eCamera* camera) = nullptr;
    // Both fade records idle with a duration of 600 ticks.
    void (*resetFades)(cBase* ui) = nullptr;
    void (*clearReferences)(cBase* ui) = nullptr;
    void (*copyInterface)(cBase* ui, const cBase* from) = nullptr;
    // The open dialogs through the sync context.
    void (*saveState)(cBase* ui, gcSyncContext& context) = nullptr;
    void (*writeStateBits)(const cBase* ui, cBitStream& stream) = nullptr;
    // false: the stream failed.
    bool (*readStateBits)(cBase* ui, cBitStream& stream) = nullptr;
    // The interface's top input dialog and its flags word into flags; null.
    cBase* (*topInputDialog)(cBase* ui, uint32_t* flags) = nullptr;
    void (*hideDialogOn)(cBase* ui, cObjectHandle dialog) = nullptr;
    // The widget of the (dialog, widget key) reference, its dialog shown on
    // the interface with the owner when not already on its stack; null.
    cBase* (*showTextWidget)(cBase* ui, const cEntryRef& widget, cObject* owner) = nullptr;
    // The widget's dialog closes, with its closing transition when asked and it has one.
    void (*closeTextWidgetDialog)(cBase* widget, bool withTransition) = nullptr;
    // The widget's text becomes the string of the reference (second: its
    // second text); an empty reference empties it.
    void (*setTextFromStringRef)(cBase* widget, const cEntryRef& text, bool second) = nullptr;
    // The controller of the current dialog; -1 without one.
    int32_t (*topDialogController)() = nullptr;
    // The dialog holding the widget; null.
    cBase* (*widgetDialog)(cBase* widget) = nullptr;
    // The full-screen interface's transition fade starts: active, rising as
    // given, held for one update when falling, pausing, with the texture, no
    // bars and no completion, over ticks with the length given; its level stays.
    void (*startTransitionFade)(bool rising, int32_t ticks, int32_t length, cObjectHandle texture) = nullptr;
    // The transition fade's update; whether it still holds the screen, false.
    bool (*updateTransitionFade)(int32_t ticks) = nullptr;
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
    // The loaded-state message to the server connection on channel 2, when one exists.
    void (*sendLoadedState)() = nullptr;
    // The region-state message (the region's id and the byte) to the connection on channel 2.
    void (*sendRegionStateUpdate)(uint32_t connection, const cGUID& region, uint8_t value, uint32_t filter) = nullptr;
    // Entities flagged for removal are destroyed.
    void (*destroyFlaggedEntities)() = nullptr;
    // Entities whose references fell into released memory are destroyed.
    void (*destroyReleasedEntities)() = nullptr;
    // The host tells every peer to load the two regions (reload: load them
    // again even when held); without a session nothing is sent.
    void (*broadcastLoadRegions)(const cGUID& first, const cGUID& second, bool reload) = nullptr;
    // Client: every spawned entity's confirmation mark is cleared.
    void (*clearSpawnConfirmations)() = nullptr;
    // Client: the spawned entities not confirmed since are destroyed.
    void (*destroyUnconfirmedSpawns)() = nullptr;
    // The bits of the connection's filter mask are cleared.
    void (*clearConnectionFilterBits)(uint32_t connection, uint32_t bits) = nullptr;
    // Every peer has loaded what this machine has; true.
    bool (*areAllPeersLoaded)() = nullptr;
    // The play-cinematic message to the peers with filter 1 on channel 2; nothing.
    void (*broadcastPlayCinematic)(const gcPlayCinematicFields& fields) = nullptr;
    // The end of a local cinematic to every peer on channel 2; nothing.
    void (*broadcastCinematicEnded)() = nullptr;
    // Unless this machine is a client, the play-movie message with the stored
    // name and the skippable flag to the peers (channel 2, filter 1), then
    // the network flushed; nothing.
    void (*broadcastPlayMovie)(const char* name, bool skippable) = nullptr;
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
    // Main thread, before the streamed cinematic round: what it reads into is
    // made (pools released or reset there, not on the loader); false when the
    // result is ready without a round; true.
    bool (*prepareStreamedCinematicLoad)(gcBackgroundLoader& loader) = nullptr;
    // Loader thread: the streamed cinematic job; false when it failed.
    bool (*loadStreamedCinematic)(gcBackgroundLoader& loader) = nullptr;
    // Main thread, the loader idle: the loaded streamed cinematic takes its
    // slot, a failed one is deleted; nothing.
    void (*collectStreamedCinematicLoad)(gcBackgroundLoader& loader) = nullptr;
    // The configuration of the id in a configuration group; null.
    cBase* (*findConfigInGroup)(cBase* group, const cGUID& id) = nullptr;
    // The streamed cinematic lives in the loading pools; false.
    bool (*usesLoadingPools)(cObject* cinematic) = nullptr;
    // The streamed cinematics whose owner chain reaches the owner stop and go.
    void (*stopCinematicSlots)(cBase* owner) = nullptr;
    // The running cinematic instances through the sync context.
    void (*syncCinematicInstances)(gcSyncContext& context) = nullptr;
};

struct gcServiceTables {
    gcMapServices map;
    gcEntityFlowServices entities;
    gcInterfaceFlowServices interface;
    gcNetworkServices network;
    gcSaveServices saves;
    gcCinematicServices cinematics;
};

const gcServiceTables& FlowServices();
void InstallMapServices(const gcMapServices& table);
void InstallEntityFlowServices(const gcEntityFlowServices& table);
void InstallInterfaceFlowServices(const gcInterfaceFlowServices& table);
void InstallNetworkServices(const gcNetworkServices& table);
void InstallSaveServices(const gcSaveServices& table);
void InstallCinematicServices(const gcCinematicServices& table);
// Every table back to empty and not installed.
void ResetFlowServices();
// One line naming the tables not installed, when there are any; once per process.
// The map table is left out: it stays empty, the flow calling its jobs directly.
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
