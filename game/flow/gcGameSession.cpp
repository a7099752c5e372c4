/*
 * Runs the program as three nested loops: RunGameSessions creates, loads and deletes a game object
 * per session, RunGame loads and runs one wanted map after another, and RunMapFrames updates and
 * draws until the map or the message pump stops. The loops are joined by game->wantedMap: the
 * start-up options fill it first, and its value after a map's run decides what is loaded next, a
 * null id meaning wait. StartMapRun and EndMapRun enclose the frames, and the map must still exist
 * through EndMapRun, because its events and variables are used there; RunGame deletes it
 * afterwards.
 */
#include "game/flow/gcGameSession.h"

#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "cCore/cFileStream.h"
#include "cCore/cString.h"
#include "engine/audio_input/eInputState.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRunLimit.h"
#include "game/script/gcResource.h"
#include "game/script/gcScriptGlobals.h"

#include <cstdio>
#include <string>

cGUID StartUpRegionIds[2];
int32_t StartUpRegionSetGroup = -1;
int32_t StartUpRegionSet = -1;
gcNetworkCallback NetworkErrorCallback = nullptr;
gcNetworkCallback NetworkConnectionEstablishedCallback = nullptr;

namespace {

constexpr uint32_t kClearedConnectionFilters = 0xFFFF;
// The map's start line counts the active entities up to this many.
constexpr int32_t kLoggedActiveEntities = 1024;

// "map ID variables: name value, ..." for the map's script variables as the
// map ended (what its scripts kept for the run's summary); nothing without any.
void LogMapVariables(gcMap& map) {
    std::string line;
    // Each variable adds a space, its name and its value, with a comma before all but the first:
    // score 3 and lives 2 give "variables: score 3, lives 2".
    ForEachMember(map.groups[gcMap::kVariableGroupSlot], [&](cObject* member) {
        const gcVariable* variable = gcVariable::Cast(member);
        if (variable == nullptr) return;
        char value[32];
        std::snprintf(value, sizeof value, " %g", double(variable->value));
        line += line.empty() ? "" : ",";
        line += std::string(" ") + variable->name.text + value;
    });
    if (!line.empty()) FlowLog("map %08X%08X variables:%s", map.id.word0, map.id.word1, line.c_str());
}

bool HasOption(const char* name, char* value = nullptr) {
    return GetCommandLineOption(name, value);
}

// The start map, or the map list's entry that "map" (or "connect" alone) picks.
cGUID ChooseMap(const gcGame& game) {
    char value[kCommandLineValueSize] = {};
    if (!HasOption("map", value) && !HasOption("connect")) return game.startMap;
    const int32_t entry = StrToInt(value);
    // An entry outside the list falls back to the start map: with three maps listed, 2 picks the
    // last one and 3 gives the start map.
    return entry >= 0 && entry < game.maps.GetCount() ? game.maps[entry] : game.startMap;
}

// A map picked directly: the first pad plays, and the newest save's profile is loaded.
void PrepareDirectStart(gcGame& game) {
    const int32_t pad = Engine().inputFindFirstGamepad();
    // A negative answer means no pad was found, and control then goes to pad 0.
    PrimaryController = pad < 0 ? 0 : pad;
    const gcSaveServices& saves = FlowServices().saves;
    // The scan is handed the settings, and the profile and newestSave are read from them only
    // afterwards. A negative newestSave or a missing profile skips the load.
    Call(saves.scanSaveGames, &game.settings);
    cBase* profile = game.settings.GetCurrentProfile();
    if (game.settings.newestSave >= 0 && profile != nullptr) {
        Call(saves.loadProfileFromSlot, profile, game.settings.newestSave);
    }
}

void ReadRegionOptions(gcGame& game, const cGUID& chosen) {
    cGUID regions[2];
    for (int32_t i = 0; i < 2; ++i) {
        char name[16];
        StrFormat(name, "region%i", i);
        char value[kCommandLineValueSize] = {};
        if (HasOption(name, value)) regions[i] = ParseRegionId(value);
    }
    int32_t group = -1;
    char value[kCommandLineValueSize] = {};
    if (HasOption("regionSetGroup", value)) group = StrToInt(value);
    // The buffer still holds the text of the group option; it is emptied so that this number
    // cannot be parsed as the set.
    value[0] = '\0';
    const bool setGiven = HasOption("regionSet", value);
    const int32_t set = StrToInt(value);
    game.wantedMap = chosen;
    game.wantedLoadingScreen = {};
    // A region set wins over single regions: with regionSet 2 and region0 both given, the two ids
    // are cleared and the set alone remains. A negative set counts as not given.
    if (setGiven && set >= 0) {
        StartUpRegionIds[0] = StartUpRegionIds[1] = {};
        StartUpRegionSetGroup = group;
        StartUpRegionSet = set;
    } else {
        StartUpRegionIds[0] = regions[0];
        StartUpRegionIds[1] = regions[1];
    }
}

void RunFrontEnd(gcGame& game) {
    RunFlowEvent(game.GetEvent(gcGame::OnGameStarted), &game);
    // Being static, the marker has one address for the whole run of the program, and the wait and
    // the hide below share the one reference made from it.
    static const char marker = 0;
    HeldDialogRef wait(&marker);
    WaitForFullScreenInterface(wait);
    HideHeldDialog(wait);
}

// The digit's value from 0 to 15, so 'c' gives 12, or -1 for other characters, which ParseRegionId
// must test before shifting the digit in.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

cGUID ParseRegionId(const char* text) {
    constexpr int32_t kWordDigits = 8;
    cGUID id;
    const int32_t length = text != nullptr ? StrLen(text) : 0;
    if (length == 0 || length > 2 * kWordDigits) return id;
    // Each digit moves its word four bits left, so short text fills a word from the low end: "1A2"
    // gives word 0 the value 0x1A2, and "123456789" gives 0x12345678 and 0x9.
    for (int32_t i = 0; i < length; ++i) {
        const int digit = HexDigit(text[i]);
        // A fresh id is returned here so that the digits already gathered are dropped.
        if (digit < 0) return cGUID{};
        uint32_t& word = i < kWordDigits ? id.word0 : id.word1;
        word = (word << 4) | static_cast<uint32_t>(digit);
    }
    return id;
}

void gcGame::RunOnMapEnded() {
    RunFlowEvent(GetEvent(OnMapEnded), this);
    // Cleared after the event has run, so that neither a save nor a restore request is carried
    // over into the next map.
    settings.requestWord &= ~(gcGameSettings::kSaveRequested | gcGameSettings::kRestoreRequested);
}

void RunOnNetworkError() {
    if (gcGame* game = GetCurrentGame()) RunFlowEvent(game->GetEvent(gcGame::OnNetworkError), game);
}

void RunOnNetworkConnectionEstablished() {
    if (gcGame* game = GetCurrentGame()) RunFlowEvent(game->GetEvent(gcGame::OnNetworkConnectionEstablished), game);
}

bool RunGameSessions() {
    static_cast<void>(InitViewports());
    for (;;) {
        // Cleared at the top of each pass, so only a request made during this session can start
        // another one.
        SetRestartRequest(0);
        gcGame* game = CreateGame();
        if (game == nullptr) return false;
        gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
        LoadGameObject(loader);
        // Both signs are needed: the loader must not have failed and the object itself must carry
        // the loaded flag.
        if (loader.failed != 0 || (game->flags & cObject::kLoaded) == 0) {
            // Preset so that the log line has text even when no path is filled in.
            char path[kObjectPathSize] = "(no path)";
            static_cast<void>(game->GetObjectFilePath(path));
            FlowLog("game object %08X%08X failed to load from %s", game->id.word0, game->id.word1, path);
            delete game;
            return false;
        }
        FlowLog("game %08X%08X loaded", game->id.word0, game->id.word1);
        const bool ran = RunGame(game);
        delete game;
        // Handed on here because the next pass clears the request before it creates its game
        // object.
        SetRestarted(GetRestartRequest());
        // A failed session ends the program even if a restart was requested during it.
        if (!ran) return false;
        if (GetRestartRequest() == 0) return true;
    }
}

bool RunGame(gcGame* game) {
    const gcServiceTables& services = FlowServices();
    SetIdleCallback(DiskErrorIdle);
    NetworkErrorCallback = RunOnNetworkError;
    NetworkConnectionEstablishedCallback = RunOnNetworkConnectionEstablished;

    const cGUID chosen = ChooseMap(*game);
    if (chosen != game->startMap) PrepareDirectStart(*game);
    ReadRegionOptions(*game, chosen);
    // Setting the lowest bit keeps the serial from being 0: a word of 0 becomes 1, and 6 becomes
    // 7.
    game->loadSerial = NewUniqueWord() | 1u;
    if (HasOption("cinematic")) game->gameFlags |= gcGame::kCinematicMode;
    ResetViewports();
    GetInputRecords().mouse.cursorSprite = game->defaultCursor;
    // The front end belongs to the start map; a map picked by option goes straight to the load.
    if (game->wantedMap == game->startMap) RunFrontEnd(*game);
    Call(services.network.startFromOptions);

    bool result = true;
    int32_t failedLoads = 0;  // of the wanted map, in a row
    while (Engine().pumpMessages()) {
        if (game->wantedMap.IsNull()) {
            // Waiting for a map (a client before the host names one): each pass
            // is a frame of a bounded run.
            BeginCountedFrames();
            Call(services.network.updateSession, GetTicksPerFrame());
            if (Call(services.network.hasNetwork, false)) Call(services.network.flushAll);
            Engine().videoClearScreen();
            CountPresentedFrame();
            continue;
        }
        // Copied because wantedMap can change during the load; the tests below need the id that
        // was asked for.
        const cGUID wanted = game->wantedMap;
        if (gcMap* map = LoadWantedMap(wanted, game->wantedLoadingScreen, game->loadSerial)) {
            // A map that is no longer the wanted one when its load ends is deleted without being
            // run, and the next pass loads the new choice.
            if (map->id == game->wantedMap) {
                FlowLog("map %08X%08X loaded", map->id.word0, map->id.word1);
                RunMap(map);
            }
            delete map;
            failedLoads = 0;
            continue;
        }
        if (!Engine().pumpMessages()) break;  // a quit during the load: an orderly end
        if (wanted == game->startMap) {
            FlowLog("start map %08X%08X failed to load", wanted.word0, wanted.word1);
            result = false;
            break;
        }
        // Another map is tried as often as a region is, then the start map
        // takes its place, whose own failure ends the session.
        if (++failedLoads >= gcMap::kStreamingAttempts) {
            FlowLog("map %08X%08X failed to load; the start map is loaded instead", wanted.word0, wanted.word1);
            game->wantedMap = game->startMap;
            failedLoads = 0;
        }
    }

    Call(services.network.endSession);
    // The caller deletes the game object right after this function, so the loader has to be
    // finished with it first.
    gcBackgroundLoader::GetInstance().WaitAndRelease();
    SetIdleCallback(nullptr);
    NetworkErrorCallback = nullptr;
    return result;
}

void RunMap(gcMap* map) {
    StartMapRun(map);
    EndMapRun(map, RunMapFrames(map));
}

void StartMapRun(gcMap* map) {
    const gcServiceTables& services = FlowServices();
    Call(services.network.beginMapSession, map);
    cObject* activeList[kLoggedActiveEntities];
    const int32_t active = Call(services.entities.activeEntities, 0, activeList, kLoggedActiveEntities);
    FlowLog("map %08X%08X started: %d active %s", map->id.word0, map->id.word1, active,
            active == 1 ? "entity" : "entities");
    map->SetFlags(gcMap::kRunning, true);
}

// The order matters: the loader is waited for before the loading pools are released, and the map's
// own end event runs before the game's, both while the map is still active. Deactivation follows,
// and the sync records are reset last.
void EndMapRun(gcMap* map, int32_t frames) {
    const gcServiceTables& services = FlowServices();
    // A stopped pump means the program is quitting, so the network session ends now and not with
    // the next map.
    if (!Engine().pumpMessages()) Call(services.network.endSession);
    map->SetFlags(gcMap::kRunning | gcMap::kPeersLoaded, false);
    gcBackgroundLoader::GetInstance().WaitAndRelease();
    Call(services.cinematics.endCurrentStreamedCinematic);
    gcGame* game = GetCurrentGame();
    if (game != nullptr) game->ReleaseLoadingPools();
    Call(services.network.hideAndDeleteAllDialogs);
    RunFlowEvent(map->events[gcMap::OnMapEnded], map);
    if (game != nullptr) game->RunOnMapEnded();
    // Skipped for a client inside a running session, which has the running bit but not the host
    // bit. A host and a game without a session both pass.
    if ((NetworkSessionFlags & NetworkSessionRunning) == 0 || (NetworkSessionFlags & NetworkSessionHost) != 0) {
        Call(services.network.broadcastNextMap, map);
    }
    Call(services.network.setConnectionFilterBits, 0u, kClearedConnectionFilters);
    // Lowered around the deactivation and raised again straight after; the two steps must stay
    // paired or the count drifts with each map.
    --ScriptEnableCount;
    static_cast<void>(map->Deactivate());
    ++ScriptEnableCount;
    ResetViewports();
    Engine().stopAllSoundChannels();
    Engine().resetSoundCategoryFaders();
    ResetMapSyncRecords();
    FlowLog("map %08X%08X ended after %d frames", map->id.word0, map->id.word1, frames);
    LogMapVariables(*map);
}

bool RunMapFrame(gcMap* map, int32_t ticks) {
    const gcServiceTables& services = FlowServices();
    if (!map->UpdateFrame(ticks)) return false;
    Call(services.cinematics.fastForwardSkippedCinematic, map);
    DrawFrame(map);
    Engine().videoPresent();
    return true;
}

int32_t RunMapFrames(gcMap* map) {
    const int32_t ticks = GetTicksPerFrame();
    Engine().inputMarkDevicesPresent();
    BeginCountedFrames();
    int32_t frames = 0;
    while (Engine().pumpMessages()) {
        if (!RunMapFrame(map, ticks)) break;
        // The frame whose update ends the map is not counted: if the fourth update returns false,
        // the result is 3.
        ++frames;
        CountPresentedFrame();
    }
    // Clears the last drawn frame so that it does not stay on the screen after the map.
    Engine().videoClearScreen();
    return frames;
}
