/*
 * Answers the game data layer's questions about players, cameras, the current map and the current
 * game through a table of function pointers. InstallFlowDataServices fills the table and hands it
 * over. The map and game entries look up the current one at each call, so they follow a change of
 * map or game, and they answer null, 0 or false while there is none. Camera states cross this
 * border as the viewport that holds them.
 */
#include "game/flow/gcDataServiceEntries.h"

#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataServices.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcViewport.h"

namespace {

cBase* PlayerEntity(int32_t player) {
    // The range test comes before GetPlayer, so a number outside the player table gives null and
    // is never used as an index.
    return player >= 0 && player < kPlayerCount ? GetPlayer(player).entity.Get() : nullptr;
}

eScene* CurrentMapScene() {
    const gcMap* map = GetCurrentMap();
    return map != nullptr ? map->scene : nullptr;
}

cBase* CurrentMapEntity() {
    const gcMap* map = GetCurrentMap();
    return map != nullptr ? map->mapEntity.Get() : nullptr;
}

// The data layer names a camera state by its viewport.
cBase* ViewportOfState(const gcCameraState* state) {
    // The null test is part of the loop condition: without it a null state would match the first
    // viewport that has no state.
    for (int32_t i = 0; i < kViewportCount && state != nullptr; ++i)
        if (GetViewportCameraState(i) == state) return &Viewports[i];
    return nullptr;
}

// Viewports count from 1 on the caller's side, so 1 asks for index 0.
cBase* ViewportCameraState(int32_t viewport) { return ViewportOfState(GetViewportCameraState(viewport - 1)); }
cBase* UpdatingState() { return ViewportOfState(UpdatingCameraState); }
cBase* CameraStateForEntity(cBase* entity) { return ViewportOfState(FindCameraStateForEntity(cObject::Cast(entity))); }

eCamera* StateCamera(cBase* state) {
    // The way back from ViewportOfState: the object must be a viewport, and anything else gives
    // null. The camera is part of the viewport and lives no longer than it.
    gcViewport* viewport = gcViewport::Cast(state);
    return viewport != nullptr ? &viewport->cameraState.camera : nullptr;
}

// The map's entity group, then those of the regions in slots 0 and 1.
int32_t MapEntityGroups(cGroup* groups[3]) {
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return 0;
    // Groups are packed without gaps. If only the region in slot 1 has one, it lands in groups[0]
    // and the result is 1; the places after the count are not written.
    int32_t count = 0;
    if (cGroup* own = map->FindGroupOf(TypeId::gcEntity)) groups[count++] = own;
    for (gcRegion* region : map->regionSlots) {
        cGroup* group = region != nullptr ? region->FindGroupOf(TypeId::gcEntity) : nullptr;
        if (group != nullptr) groups[count++] = group;
    }
    return count;
}

gcGameSettings* CurrentSettings() {
    gcGame* game = GetCurrentGame();
    return game != nullptr ? &game->settings : nullptr;
}

uint32_t* PlayerSavedWord(int32_t player) {
    // Points into the player's own record, so a write through it changes the player directly.
    return player >= 0 && player < kPlayerCount ? &GetPlayer(player).savedWord : nullptr;
}

int32_t PlayerController(int32_t player) {
    return player >= 0 && player < kPlayerCount ? GetPlayer(player).controller : -1;
}

gcEvent* ProfileEvent() {
    gcGame* game = GetCurrentGame();
    return game != nullptr ? &game->GetEvent(gcGame::OnProfileReset) : nullptr;
}

bool ClearMapRegionStates() {
    gcMap* map = GetCurrentMap();
    if (map == nullptr) return false;
    map->ClearRegionStates();
    return true;
}

bool CurrentMapId(cGUID* id) {
    const gcMap* map = GetCurrentMap();
    // Without a map the caller's id is left untouched, so the result has to be tested first.
    if (map == nullptr) return false;
    *id = map->id;
    return true;
}

}  // namespace

void InstallFlowDataServices() {
    gcFlowServices services;
    services.playerEntity = PlayerEntity;
    services.setTimeScale = SetTimeScale;
    services.currentMapEntity = CurrentMapEntity;
    services.currentMapScene = CurrentMapScene;
    services.viewportCameraState = ViewportCameraState;
    services.updatingCameraState = UpdatingState;
    services.cameraStateForEntity = CameraStateForEntity;
    services.stateCamera = StateCamera;
    services.mapEntityGroups = MapEntityGroups;
    services.currentSettings = CurrentSettings;
    services.playerSavedWord = PlayerSavedWord;
    services.playerController = PlayerController;
    services.profileEvent = ProfileEvent;
    services.clearMapRegionStates = ClearMapRegionStates;
    services.currentMapId = CurrentMapId;
    InstallFlowServices(services);
}
