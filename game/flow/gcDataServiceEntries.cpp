#include "game/flow/gcDataServiceEntries.h"

#include "cCore/cObject.h"
#include "game/data/gcDataServices.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"

namespace {

cBase* PlayerEntity(int32_t player) {
    return player >= 0 && player < kPlayerCount ? GetPlayer(player).entity.Get() : nullptr;
}

cBase* CurrentMapEntity() {
    const gcMap* map = GetCurrentMap();
    return map != nullptr ? map->mapEntity.Get() : nullptr;
}

}  // namespace

void InstallFlowDataServices() {
    gcFlowServices services;
    services.playerEntity = PlayerEntity;
    services.setTimeScale = SetTimeScale;
    services.currentMapEntity = CurrentMapEntity;
    InstallFlowServices(services);
}
