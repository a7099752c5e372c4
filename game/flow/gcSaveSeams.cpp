/*
 * Provides save services that turn requests down: a save or restore request has its bit cleared
 * and changes no game data, and a scan does nothing. Each kind of refusal is logged once until the
 * reset.
 */
#include "game/flow/gcSaveSeams.h"

#include "game/data/gcGameSettings.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"

namespace {

bool saveLogged = false;
bool restoreLogged = false;

void Refuse(uint32_t requestBit, bool& logged, const char* what) {
    gcGame* game = GetCurrentGame();
    if (game == nullptr) return;
    // Cleared on every call, not just the logged one, so a refused request does not stay pending.
    game->settings.requestWord &= ~requestBit;
    if (!logged) {
        logged = true;
        FlowLog("%s is not built yet (save-1)", what);
    }
}

void RunSaveOperation(int32_t) {
    Refuse(gcGameSettings::kSaveRequested, saveLogged, "saving the game");
}

void RunRestore(int32_t) {
    Refuse(gcGameSettings::kRestoreRequested, restoreLogged, "restoring a saved game");
}

void ScanSaveGames(cBase*) {}

}  // namespace

gcSaveServices SaveSeamServices() {
    gcSaveServices table;
    table.runSaveOperation = RunSaveOperation;
    table.runRestore = RunRestore;
    table.scanSaveGames = ScanSaveGames;
    return table;
}

void ResetSaveSeams() {
    saveLogged = restoreLogged = false;
}
