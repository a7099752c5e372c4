/*
 * Replaces the engine calls and the flow's service tables with functions that write one line per
 * call to a shared recorder and answer from values a test sets there. InstallRecordingFlow clears
 * the recorder and puts the tables in place; RemoveRecordingFlow ends the background loader and
 * brings the real engine calls back. The recorder's query methods then search the lines in the
 * order they were made. FlowWorld supplies the registered classes, configuration and game pool
 * that flow objects need, and WriteFlowData saves the data files a test starts from.
 */
#include "tests/kit/kitFlow.h"

#include "cCore/cApplication.h"
#include "cCore/cObject.h"
#include "cCore/cTransform.h"
#include "game/data/gcConfig.h"
#include "game/data/gcConfiguration.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcRegisterDataClasses.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegisterFlowClasses.h"
#include "game/flow/gcServices.h"
#include "game/script/gcRegisterScriptClasses.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitClasses.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace kit {

namespace {

// The table functions capture nothing, so they reach the test's settings through this one object.
// The lock covers only the list of calls; the answers are read without it, so set them before
// loader jobs run.
FlowRecorder recorder;
std::mutex recordLock;  // the loader's jobs record from its thread

// Both words are padded to eight digits, so an id always gives 16 characters: words 0x1A and 2
// become "0000001A00000002". With the terminator that is 17 of the 20 bytes.
std::string Hex(const cGUID& id) {
    char text[20];
    std::snprintf(text, sizeof text, "%08X%08X", id.word0, id.word1);
    return text;
}

// An object without a name is logged by its id, and null as "null", so the line still tells which
// case occurred.
std::string Name(const cObject* object) {
    if (object == nullptr) return "null";
    return object->name.length != 0 ? object->name.text : Hex(object->id);
}

void R(const std::string& call) {
    recorder.Record(call);
}
// Gives the common form of a timed call: "updateSession" with 16 ticks is logged as "updateSession
// 16".
std::string Ticks(const char* name, int32_t ticks) {
    return std::string(name) + " " + std::to_string(ticks);
}

// The entries are matched to the members of gcEngineCalls by position alone. Many share the
// signature void(), so two swapped entries would still compile and log the wrong names.
const gcEngineCalls kRecordingEngine = {
    [] {
        R("pumpMessages");
        // The hook runs before the answer is worked out, so a restart request or a new pumpPasses
        // set in it counts for this same pass. The lock is already released here, so the hook may
        // record calls itself.
        if (recorder.onPump) recorder.onPump();
        if (GetRestartRequest() != 0) return false;  // as the core's pump answers
        // A negative count pumps without end. Otherwise it is the number of passes still answered
        // with true: 2 gives true, true, then false. A restart request answers false earlier and
        // uses up no pass.
        if (recorder.pumpPasses < 0) return true;
        if (recorder.pumpPasses == 0) return false;
        --recorder.pumpPasses;
        return true;
    },
    [] { R("yieldThread"); },
    [] { return recorder.diskStatus; },
    [](int32_t ticks, bool active, bool countIdle) {
        R(Ticks("inputUpdate", ticks) + (active ? " active" : "") + (countIdle ? " idle" : ""));
    },
    [] { R("inputMarkDevicesPresent"); },
    [] {
        R("inputSuspend");
        // Kept so that the query further down answers according to the last suspend or resume.
        recorder.inputSuspended = true;
    },
    [] {
        R("inputResume");
        recorder.inputSuspended = false;
    },
    [] { return recorder.inputSuspended; },
    [] { return recorder.firstGamepad; },
    [](int32_t ticks, int32_t listeners, const cTransform*, eSoundList* sounds) {
        // The transforms are not logged, only the listener count and whether a sound list was
        // given, as in "updateSoundSystem 16 1 sounds".
        R(Ticks("updateSoundSystem", ticks) + " " + std::to_string(listeners) + (sounds != nullptr ? " sounds" : ""));
    },
    [] { R("stopAllSoundChannels"); },
    [] { R("resetSoundCategoryFaders"); },
    [] { R("pauseAllSounds"); },
    [] { R("resumeAllSounds"); },
    [] { R("pauseMovie"); },
    [] { R("resumeMovie"); },
    [] { R("videoBeginScene"); },
    [] { R("videoClearFrame"); },
    [] { R("videoEndScene"); },
    [] { R("videoPresent"); },
    [] { R("videoClearScreen"); },
    [] { R("rebuildBroadPhase"); },
    [](cMemPool*) { R("stopSoundsInPool"); },
};

// Starts from a default table and replaces entries by name, so an entry not assigned here keeps
// its default. The other table builders work the same way.
gcMapServices MapTable() {
    gcMapServices t;
    t.findOrLoadMap = [](gcGame*, const cGUID& id, bool) -> gcMap* {
        R("findOrLoadMap " + Hex(id));
        // Without a hook each lookup yields null, after the request has been logged.
        return recorder.findOrLoadMap ? recorder.findOrLoadMap(id) : nullptr;
    };
    t.loadLoadingScreen = [](gcGame*, const cGUID& id) { R("loadLoadingScreen " + Hex(id)); };
    t.loadRegions = [](gcBackgroundLoader&) {
        R("loadRegions");
        return recorder.regionJobResult;
    };
    t.loadBatch = [](int32_t count, gcBatchEntry*) {
        R("loadBatch " + std::to_string(count));
        return recorder.batchJobResult;
    };
    return t;
}

gcEntityFlowServices EntityTable() {
    gcEntityFlowServices t;
    t.dispatchQueuedMessages = [] { R("dispatchQueuedMessages"); };
    t.updateEntityWorld = [](int32_t ticks) { R(Ticks("updateEntityWorld", ticks)); };
    t.pruneInactiveEntities = [] { R("pruneInactiveEntities"); };
    t.setPlayer = [](cObject*, int32_t player) { R("setPlayer " + std::to_string(player)); };
    t.flags = [](cObject*) { return recorder.entityFlags; };
    t.entityTemplate = [](cObject*) { return cObjectHandle{recorder.entityTemplate}; };
    t.owner = [](cObject*) { return recorder.entityOwner; };
    t.assignControl = [](cObject*, int32_t owner) { R("assignControl " + std::to_string(owner)); };
    t.applyTemplateState = [](cObject* entity, eScene*) { R("applyTemplateState " + Name(entity)); };
    t.destroyEntity = [](cObject* entity) { R("destroyEntity " + Name(entity)); };
    t.removeDestroyedEntities = [] { R("removeDestroyedEntities"); };
    t.activeEntities = [](cObject** out, int32_t capacity) {
        // Returns the number copied, not the number held: with five entities and room for three,
        // three are written and 3 is returned.
        const int32_t count = std::min<int32_t>(capacity, static_cast<int32_t>(recorder.activeEntities.size()));
        std::copy_n(recorder.activeEntities.begin(), count, out);
        return count;
    };
    t.clearReferences = [](cObject* entity, cMemPool*, uint32_t) { R("clearEntityReferences " + Name(entity)); };
    t.syncState = [](cObject* entity, gcSyncContext&) {
        R("syncEntityState " + Name(entity));
        return 0;
    };
    t.resetSyncRecords = [](int32_t player) { R("resetEntitySyncRecords " + std::to_string(player)); };
    t.spawn = [](cObject*, const cGUID& id) -> cObject* {
        // The request is logged but nothing is made, so callers always take their path for a null
        // entity.
        R("spawnEntity " + Hex(id));
        return nullptr;
    };
    t.relinkToRegion = [](cObject* trigger) { R("relinkToRegion " + Name(trigger)); };
    t.sendInternalEvent = [](cObject* entity, int32_t entry, cObject* object, float argument, uint8_t) {
        // The argument is cut to a whole number, so 2.75 appears as 2. The final byte parameter is
        // left out of the line.
        R("sendInternalEvent " + Name(entity) + " " + std::to_string(entry) + " " + Name(object) + " " +
          std::to_string(static_cast<int32_t>(argument)));
    };
    t.templateFlags = [](cObject*) { return 0u; };
    t.isLocalPlayers = [](cObject*) { return true; };
    return t;
}

gcInterfaceFlowServices InterfaceTable() {
    gcInterfaceFlowServices t;
    t.showDialog = [](cObjectHandle) {
        R("showDialog");
        return recorder.shownDialog;
    };
    t.hideDialog = [](cBase*) { R("hideDialog"); };
    t.drawDialogStandalone = [](cBase*) { R("drawDialogStandalone"); };
    t.updateDialog = [](cBase*, int32_t ticks) { R(Ticks("updateDialog", ticks)); };
    t.updateAllInterfaces = [](int32_t ticks) { R(Ticks("updateAllInterfaces", ticks)); };
    t.fullScreenTopInputDialog = [] { return recorder.topInputDialog; };
    t.fullScreenModalCount = [] { return recorder.modalCount; };
    // The range check keeps an index outside 0 to 5 from reading past the array; such an index
    // answers false.
    t.isInterfaceBusy = [](int32_t index) { return index >= 0 && index < 6 && recorder.interfaceBusy[index]; };
    // The full-screen interface, which the viewports reset, update and draw.
    t.fullScreenInterface = []() -> cBase* {
        // Made on the first call and kept until the process exits, so callers get the same pointer
        // each time, even across a new install.
        static PlainObject fullScreen;
        return &fullScreen;
    };
    t.resetFades = [](cBase*) { R("resetFades"); };
    t.updateInterface = [](cBase*, int32_t ticks) { R(Ticks("updateInterface", ticks)); };
    t.drawInterface = [](cBase*, eCamera*) { R("drawInterface"); };
    return t;
}

gcNetworkServices NetworkTable() {
    gcNetworkServices t;
    t.initialise = [] {
        R("nwInitialise");
        return true;
    };
    t.shutdown = [] { R("nwShutdown"); };
    t.startFromOptions = [] { R("startFromOptions"); };
    t.updateSession = [](int32_t ticks) { R(Ticks("updateSession", ticks)); };
    t.endSession = [] { R("endSession"); };
    t.hasNetwork = [] { return recorder.hasNetwork; };
    t.flushAll = [] { R("flushAll"); };
    t.setConnectionFilterBits = [](uint32_t set, uint32_t clear) {
        // Both masks are written in decimal, so setting bit 0x10 and clearing none reads
        // "setConnectionFilterBits 16 0".
        R("setConnectionFilterBits " + std::to_string(set) + " " + std::to_string(clear));
    };
    t.updateNetworkPlayers = [](int32_t ticks) { R(Ticks("updateNetworkPlayers", ticks)); };
    t.sendGameStateToPeers = [](bool full) { R(std::string("sendGameStateToPeers") + (full ? " full" : "")); };
    t.beginMapSession = [](gcMap*) { R("beginMapSession"); };
    t.updatePause = [](gcMap*) { R("updatePause"); };
    t.hideAndDeleteAllDialogs = [] { R("hideAndDeleteAllDialogs"); };
    t.broadcastNextMap = [](gcMap*) { R("broadcastNextMap"); };
    t.isConnectedToServer = [] { return recorder.connected; };
    t.connectionExists = [](uint32_t connection) {
        const auto& live = recorder.liveConnections;
        // Connection 0 never exists, even when a test lists it among the live ones.
        return connection != 0 && std::find(live.begin(), live.end(), connection) != live.end();
    };
    t.connectionFilter = [](uint32_t) { return recorder.connectionFilter; };
    t.liveConnections = [](uint32_t* out, int32_t capacity) {
        const int32_t count = std::min<int32_t>(capacity, static_cast<int32_t>(recorder.liveConnections.size()));
        std::copy_n(recorder.liveConnections.begin(), count, out);
        return count;
    };
    t.requestPlayerId = [](int32_t controller, const char* name, float, uint32_t serial) {
        // The name is appended as a C string and must not be null. The float is not logged; a line
        // reads like "requestPlayerId 0 'Ann' 7".
        R("requestPlayerId " + std::to_string(controller) + " '" + name + "' " + std::to_string(serial));
    };
    t.queuePlayerState = [](uint32_t connection, int32_t player, bool) {
        R("queuePlayerState " + std::to_string(connection) + " " + std::to_string(player));
    };
    t.queuePlayerStateAck = [](uint32_t connection, int32_t player) {
        R("queuePlayerStateAck " + std::to_string(connection) + " " + std::to_string(player));
    };
    t.spawnFromNetwork = [](cObjectHandle, uint32_t netId, uint32_t) {
        R("spawnFromNetwork " + std::to_string(netId));
        return recorder.spawned;
    };
    t.lobbyPlayerName = [] { return recorder.lobbyName; };
    t.sendLoadedState = [] { R("sendLoadedState"); };
    t.sendRegionStateUpdate = [](uint32_t connection, const cGUID& region, uint8_t value, uint32_t filter) {
        // The byte value is widened by to_string and so appears as a number, not as a character.
        R("sendRegionStateUpdate " + std::to_string(connection) + " " + Hex(region) + " " + std::to_string(value) +
          " " + std::to_string(filter));
    };
    t.destroyFlaggedEntities = [] { R("destroyFlaggedEntities"); };
    t.destroyReleasedEntities = [] { R("destroyReleasedEntities"); };
    return t;
}

gcSaveServices SaveTable() {
    gcSaveServices t;
    t.runSaveOperation = [](int32_t ticks) { R(Ticks("runSaveOperation", ticks)); };
    t.runRestore = [](int32_t ticks) { R(Ticks("runRestore", ticks)); };
    t.scanSaveGames = [](cBase* settings) {
        R("scanSaveGames");
        // Stands in for the result of a scan by writing it straight into the settings. The cast is
        // unchecked, so the object passed must be a gcGameSettings.
        static_cast<gcGameSettings*>(settings)->newestSave = recorder.newestSaveFound;
    };
    t.loadProfileFromSlot = [](cBase*, int32_t slot) { R("loadProfileFromSlot " + std::to_string(slot)); };
    return t;
}

gcCinematicServices CinematicTable() {
    gcCinematicServices t;
    t.updateCinematics = [](int32_t ticks) { R(Ticks("updateCinematics", ticks)); };
    t.updateCinematicChange = [](gcMap*) { R("updateCinematicChange"); };
    t.fastForwardSkippedCinematic = [](gcMap*) { R("fastForwardSkippedCinematic"); };
    t.endCurrentStreamedCinematic = [] { R("endCurrentStreamedCinematic"); };
    t.loadStreamedCinematic = [](gcBackgroundLoader&) {
        R("loadStreamedCinematic");
        return recorder.cinematicJobResult;
    };
    t.stopCinematicSlots = [](cBase*) { R("stopCinematicSlots"); };
    return t;
}

}  // namespace

// Calls from the main thread and the loader's thread land in one list, in the order they obtain
// the lock.
void FlowRecorder::Record(std::string call) {
    const std::lock_guard<std::mutex> guard(recordLock);
    calls.push_back(std::move(call));
}

// rfind with position 0 tests only the start of a call, so "loadBatch" finds "loadBatch 3". The
// break lists a call once even when several prefixes fit it. The result is a copy, usable after
// the lock is released.
std::vector<std::string> FlowRecorder::Matching(std::initializer_list<const char*> prefixes) const {
    const std::lock_guard<std::mutex> guard(recordLock);
    std::vector<std::string> matching;
    for (const std::string& call : calls) {
        for (const char* prefix : prefixes) {
            if (call.rfind(prefix, 0) == 0) {
                matching.push_back(call);
                break;
            }
        }
    }
    return matching;
}

int32_t FlowRecorder::FramesDrawn() const {
    const std::lock_guard<std::mutex> guard(recordLock);
    int32_t frames = 0;
    // A frame counts only when the present directly follows an interface draw: draw, draw, present
    // is one frame, and any call between the two breaks the pair. Writing i + 1 < size also keeps
    // an empty list from wrapping below zero.
    for (size_t i = 0; i + 1 < calls.size(); ++i)
        if (calls[i] == "drawInterface" && calls[i + 1] == "videoPresent") ++frames;
    return frames;
}

// Compares whole lines, unlike Matching: counting "updateSession" does not find "updateSession
// 16".
int32_t FlowRecorder::Count(const std::string& call) const {
    const std::lock_guard<std::mutex> guard(recordLock);
    return static_cast<int32_t>(std::count(calls.begin(), calls.end(), call));
}

// The recorder is assigned in place on each install, so a reference kept by a test stays valid,
// though its contents start afresh.
FlowRecorder& Recorder() {
    return recorder;
}

void InstallRecordingFlow() {
    // Replaces the recorder without taking the lock, so no loader job may be recording at this
    // moment.
    recorder = FlowRecorder{};
    // Runs before the installs, as afterwards it would undo them.
    ResetFlowServices();
    InstallMapServices(MapTable());
    InstallEntityFlowServices(EntityTable());
    InstallInterfaceFlowServices(InterfaceTable());
    InstallNetworkServices(NetworkTable());
    InstallSaveServices(SaveTable());
    InstallCinematicServices(CinematicTable());
    SetEngineCalls(kRecordingEngine);
}

// The loader goes first, so its thread no longer calls the tables when they are swapped. The
// recorded calls are not cleared and can still be read until the next install.
void RemoveRecordingFlow() {
    gcBackgroundLoader::DestroyInstance();  // its thread must end before the process's exit handlers run
    ResetFlowServices();
    SetEngineCalls(RealEngineCalls());
}

// The classes are registered before any object is made. The world owns the pool, and SetGamePool
// is given only the bare pointer.
FlowWorld::FlowWorld() {
    RegisterScriptClasses();
    RegisterDataClasses();
    RegisterFlowClasses();
    config = std::make_unique<gcConfig>();
    gamePool = std::make_unique<cStaticMemPool>("Game", 0, 0);
    SetGamePool(gamePool.get());
}

FlowWorld::~FlowWorld() {
    // Takes things down in reverse: the game goes while its pool is still set, then the global
    // pointer is cleared before the pool it names is freed. With no current game the delete does
    // nothing.
    delete GetCurrentGame();
    SetGamePool(nullptr);
    gamePool.reset();
    config.reset();
}

// Returns true only if the data folder was accepted and each requested file was saved. The start
// map is stored as given and is not added to the list of maps.
bool WriteFlowData(const std::string& root, const cGUID& startMap, const std::vector<cGUID>& maps,
                   bool withConfiguration, bool withGame) {
    if (!SetDataFolder(root.c_str())) return false;
    std::error_code error;
    // Errors from creating the folders are not looked at here, so an existing folder is no
    // obstacle.
    std::filesystem::create_directories(root + "/Configurations", error);
    std::filesystem::create_directories(root + "/Games", error);
    bool ok = true;
    if (withConfiguration) {
        gcConfiguration configuration;
        // The save stands before && ok so that it runs whatever happened earlier; the other order
        // would skip it after a failure.
        ok = configuration.SaveToFile() && ok;
    }
    if (withGame) {
        gcGame game;
        game.startMap = startMap;
        ok = game.maps.Resize(static_cast<int32_t>(maps.size())) && ok;
        for (size_t i = 0; i < maps.size(); ++i) game.maps[static_cast<int32_t>(i)] = maps[i];
        ok = game.SaveToFile() && ok;
    }
    return ok;
}

}  // namespace kit
