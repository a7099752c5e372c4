/*
 * Takes a loaded map from its first frame to play, and answers for the session while it runs.
 * BeginMapSession activates the map, waits for the peers when a session is running, and then fires
 * the start events, restores a save or starts a cinematic. The wait exchanges the loaded-state
 * messages, whose receivers set the filter masks and map flags that are read here afterwards.
 * Dialogs and pausing work on all interfaces at once, the viewports' and the full-screen one.
 */
#include "network/nwMapSession.h"

#include "cCore/cCommandLine.h"
#include "cCore/cObject.h"
#include "cCore/cRandom.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/video/eScene.h"
#include "game/data/gcGameSettings.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcUI.h"
#include "network/nwConnection.h"
#include "network/nwMapMessages.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"

#include <cmath>

namespace {

// Shadows, projectors and dynamic lights: on without a session.
constexpr uint32_t kSessionlessFeatures = 0x8 | 0x10 | 0x20;
// The sound categories a pause holds.
constexpr int32_t kPausedCategories[] = {1, 3};


// The five viewports' interfaces, then the full-screen one.
template <class Action>
void ForEachInterface(Action&& action) {
    for (int32_t i = 0; i < kViewportCount; ++i) {
        const gcCameraState* state = GetViewportCameraState(i);
        // A viewport without a camera state, or whose interface is not a gcUI, is skipped.
        if (gcUI* ui = state != nullptr ? gcUI::Cast(state->interface) : nullptr) action(*ui);
    }
    action(FullScreenUI());
}

// A map starting in a session: the loaded-state exchange, then the in-game
// lobby wait (flag 0x80 meanwhile); the host then tells every peer what it holds.
void WaitForPeers(gcMap& map, gcGame* game) {
    const bool client = (NetworkSessionFlags & NetworkSessionClient) != 0;
    if (client) {
        // The reply bit is set, so a host with another load serial answers with the map to load,
        // and one whose map runs answers with its regions.
        gcMsgLoadedState state = LoadedStateFromMap(true);
        SendToServer(kGameChannel, state, 0);
    } else {
        gcMsgRequestLoadedState request;
        BroadcastGameMessage(kGameChannel, request, 0, 0);
    }
    // Must be set before the wait: it lets a client answer state requests although its map is not
    // running yet.
    map.mapFlags |= gcMap::kLoadedStateSeen;
    if (game != nullptr) RunFlowEvent(game->GetEvent(gcGame::OnInGameLobbyStarted), game);
    HeldDialogRef wait(&map);
    WaitForInGameLobby(wait);
    map.mapFlags &= ~gcMap::kLoadedStateSeen;
    if (!client) {
        // Sent when the wait is over, to the peers whose map bit is set.
        gcMsgLoadedState state = LoadedStateFromMap(false);
        BroadcastGameMessage(kGameChannel, state, 1, 0);
    }
}

// The saved map is loaded: the restore is asked for again from slot 0, when
// that slot holds a saved state, and the next frame's save step runs it.
void ContinueRestore(gcGameSettings& settings) {
    // The counts are checked before blockFlags[0] is read. The requested block must be in range
    // too, even though it is replaced by 0 below.
    if (settings.saveSlots.GetCount() < 1 || settings.blocks.GetCount() < 1 || settings.blockFlags[0] == 0 ||
        settings.requestedBlock < 0 || settings.requestedBlock >= settings.blocks.GetCount()) {
        return;
    }
    HideAllInterfaceDialogs();
    settings.requestWord |= gcGameSettings::kRestoreRequested;
    settings.requestedBlock = 0;
}

}  // namespace

// Runs the event once per loaded object with its batch index, then once for the map itself.
// Skipped entries still count: with the second of three not loaded, the arguments are 0 and 2. An
// empty batch still gives the map its event.
void RunObjectLoadedEvents(gcMap* map) {
    gcEvent& event = map->events[gcMap::OnObjectLoaded];
    const gcBatchEntry* entries = GetPendingBatch();
    const int32_t count = GetPendingBatchCount();
    for (int32_t i = 0; entries != nullptr && i < count; ++i) {
        cObject* object = entries[i].object;
        if (object != nullptr && (object->flags & cObject::kLoaded) != 0) {
            RunFlowEvent(event, object, static_cast<float>(i));
        }
    }
    RunFlowEvent(event, map);
    // Cleared last, since the loop reads the entries in place.
    ClearPendingBatch();
}

bool StartCinematicFromOption(gcGame* game) {
    if (game == nullptr || !game->IsCinematicMode()) return false;
    // Cleared before the option is read, so a second call returns false and the cinematic is not
    // started again on the next map.
    game->gameFlags &= static_cast<uint8_t>(~gcGame::kCinematicMode);
    char value[kCommandLineValueSize] = {};
    const cGUID cinematic = GetCommandLineOption("cinematic", value) ? ParseRegionId(value) : cGUID{};
    // Without an id there is nothing to play: the map starts as it would without the option.
    if (cinematic.IsNull()) return false;
    if (gcMap* map = GetCurrentMap()) PlayStreamedCinematic(map, cinematic);
    // True makes BeginMapSession leave out the start events of the map and its regions.
    return true;
}

void HideAllInterfaceDialogs() {
    ForEachInterface([](gcUI& ui) { ui.HideAllDialogs(); });
}

void HideAndDeleteAllDialogs() {
    // Hiding comes first, because the second pass deletes just the dialogs that are closed.
    HideAllInterfaceDialogs();
    ForEachInterface([](gcUI& ui) { ui.DeleteClosedDialogs(); });
}

// Acts when the busy state and the paused flag disagree. Calling it every frame therefore fires
// the events and holds or resumes the sounds once per change.
void UpdatePause(gcMap* map) {
    const bool busy = IsAnyInterfaceBusy();
    const bool paused = (map->mapFlags & gcMap::kPaused) != 0;
    gcGame* game = GetCurrentGame();
    if (busy && !paused) {
        map->SetFlags(gcMap::kPaused, true);
        if (game != nullptr) RunFlowEvent(game->GetEvent(gcGame::OnGamePaused), game);
        for (int32_t category : kPausedCategories) PauseSoundCategory(category, 0);
        Engine().inputUpdate(0, false, true);
    } else if (!busy && paused) {
        map->SetFlags(gcMap::kPaused, false);
        if (game != nullptr) RunFlowEvent(game->GetEvent(gcGame::OnGameUnpaused), game);
        for (int32_t category : kPausedCategories) ResumeSoundCategory(category, 0);
    }
}

bool AreAllPeersLoaded() {
    if ((NetworkSessionFlags & NetworkSessionRunning) == 0 ||
        (NetworkSessionFlags & NetworkSessionClient) != 0) {
        // A client, or a machine without a running session, has nobody to wait for.
        return true;
    }
    if (MaxConnectionsOption == 0) return true;
    const nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    const gcMap* map = GetCurrentMap();
    if (network == nullptr || network->maxConnections <= 0) return true;
    const uint32_t required = map != nullptr ? RequiredFilterBits(*map) : 1u;
    for (int32_t i = 0; i < network->maxConnections; ++i) {
        const nwConnection* connection = network->connections[i];
        // A peer still loading (no map bit) does not count.
        if (connection == nullptr || (connection->filterMask & 1u) == 0) continue;
        // If the required bits were 0x7, a peer with 0x7 passes, one with 0x3 still lacks a region
        // and gives false, and one with 0x0 was skipped above.
        if ((connection->filterMask & required) != required) return false;
    }
    return true;
}

void BroadcastNextMap(gcMap*) {
    if (CurrentNetworkHandle == 0) return;
    gcMsgLoadMap load = LoadMapFromGame();
    // Filter 0, because a peer without the map bit must hear of the next map too.
    BroadcastGameMessage(kGameChannel, load, 0, 0);
}

void BeginMapSession(gcMap* map) {
    // The same seed on each machine with a configured session gives them the same starting point
    // for random numbers.
    if ((NetworkSessionFlags & NetworkSessionConfigured) != 0) SeedRandom(1, 0);
    if (ePhysicsWorld* world = GetPhysicsWorld()) {
        const float* g = map->gravity;
        // The world takes the length of the vector, not its direction: (0, -3, 4) gives 5.
        world->SetGravity(std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]));
    }
    gcGame* game = GetCurrentGame();
    gcGameSettings* settings = game != nullptr ? &game->settings : nullptr;
    // Read once up front, because the events and the wait below run other code before the value is
    // used.
    const bool restoring =
        settings != nullptr && (settings->requestWord & gcGameSettings::kRestoreWaitsForMap) != 0;
    ResetPlayers();
    static_cast<void>(map->Activate());
    if ((NetworkSessionFlags & NetworkSessionRunning) == 0) {
        RenderFeatureMask |= kSessionlessFeatures;
    } else {
        RenderFeatureMask &= ~kSessionlessFeatures;
        WaitForPeers(*map, game);
    }
    // A load message that arrives during the wait can end this map. No start event runs then, and
    // no controllers are assigned.
    if ((map->mapFlags & gcMap::kEndRequested) != 0) return;
    RunObjectLoadedEvents(map);
    if (game != nullptr) RunFlowEvent(game->GetEvent(gcGame::OnMapStarted), game, restoring ? 1.0f : 0.0f);
    if (restoring) {
        ContinueRestore(*settings);
    } else {
        // The cinematic option is tried first, so its mode flag is cleared even when kPeersLoaded
        // suppresses the events.
        if (!StartCinematicFromOption(game) && (map->mapFlags & gcMap::kPeersLoaded) == 0) {
            RunFlowEvent(map->events[gcMap::OnMapStarted], map);
            for (gcRegion* region : map->regionSlots) {
                if (region != nullptr) RunFlowEvent(region->onRegionLoaded, region);
            }
        }
        // Also reached when a cinematic starts or the peers were already running; a restore skips
        // it.
        map->ClearRegionStates();
    }
    AssignPendingControllers(!restoring);
}
