#include "network/nwMapSession.h"

#include "cCore/cCommandLine.h"
#include "cCore/cLogChannel.h"
#include "game/data/gcGameSettings.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"

namespace {
bool cinematicLogged = false;
}  // namespace

void RunObjectLoadedEvents(gcMap* map) {
    RunFlowEvent(map->events[gcMap::OnObjectLoaded], map);
}

bool StartCinematicFromOption(gcGame* game) {
    if (game == nullptr || !game->IsCinematicMode()) return false;
    game->gameFlags &= static_cast<uint8_t>(~gcGame::kCinematicMode);
    char value[kCommandLineValueSize] = {};
    const cGUID cinematic = GetCommandLineOption("cinematic", value) ? ParseRegionId(value) : cGUID{};
    if (GetCurrentMap() != nullptr && !cinematicLogged) {
        cinematicLogged = true;
        CoreLog("streamed cinematic %08X%08X not played: cinematics are not built yet (cinematic-1)", cinematic.word0,
                cinematic.word1);
    }
    return true;
}

void BeginMapSession(gcMap* map) {
    gcGame* game = GetCurrentGame();
    gcGameSettings* settings = game != nullptr ? &game->settings : nullptr;
    const bool restoring = settings != nullptr && (settings->requestWord & gcGameSettings::kRestoreWaitsForMap) != 0;
    ResetPlayers();
    static_cast<void>(map->Activate());
    if ((map->mapFlags & gcMap::kEndRequested) != 0) return;
    RunObjectLoadedEvents(map);
    if (game != nullptr) RunFlowEvent(game->GetEvent(gcGame::OnMapStarted), game, restoring ? 1.0f : 0.0f);
    if (!restoring && !StartCinematicFromOption(game) && (map->mapFlags & gcMap::kPeersLoaded) == 0) {
        RunFlowEvent(map->events[gcMap::OnMapStarted], map);
    }
    AssignPendingControllers(!restoring);
}

void ResetMapSessionSeams() {
    cinematicLogged = false;
}
