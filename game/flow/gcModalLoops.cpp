/*
 * Keeps frames, input and network going while the main flow waits, for instance for the background
 * loader, the disk or a lobby. Each wait hands a condition to one shared loop, which steps a
 * reduced frame, asks the condition and draws, until the condition ends or the message pump
 * reports a quit. A HeldDialogRef carries the dialog to show and the datum the condition reads.
 * The game and map loads build on this: a loading screen is loaded first, then shown during the
 * real load.
 */
#include "game/flow/gcModalLoops.h"

#include "game/flow/gcLoadingScreen.h"

#include "engine/world/eConfigBase.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"

namespace {

constexpr uint32_t kDiskReadsWork = 5;
constexpr int32_t kInterfaceCount = 6;  // the full screen's, then the five viewports'

// Set for the whole of DiskErrorLoop, so a call made from inside its own wait returns at once.
bool diskErrorLoopRunning = false;

// The reduced frame every condition runs first. While the loader reads the
// game or a map (which becomes current on the loader's thread) the game's
// events wait: their lists, or what they reach, are being filled.
void ModalFrameStep(HeldDialogRef& record, int32_t ticks) {
    const gcServiceTables& services = FlowServices();
    Engine().inputUpdate(ticks, true, true);
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    if (loader != nullptr && loader->ReadsGameOrMap()) {
        gcGame::HoldControllerEvents();
    } else if (gcGame* game = GetCurrentGame()) {
        game->DispatchControllerEvents(ticks);
    }
    if (Call(services.network.hasNetwork, false)) Call(services.network.flushAll);
    Call(services.network.updateSession, ticks);
    if (record.dialog != nullptr) {
        Call(services.interface.updateDialog, record.dialog, ticks);
    } else {
        Call(services.interface.updateAllInterfaces, ticks);
    }
    Engine().updateSoundSystem(ticks, 0, nullptr, nullptr);
}

void DrawModalFrame(const HeldDialogRef& record) {
    const gcEngineCalls& engine = Engine();
    engine.videoBeginScene();
    engine.videoClearFrame();
    if (record.dialog != nullptr) {
        Call(FlowServices().interface.drawDialogStandalone, record.dialog);
    } else {
        DrawViewportInterfaces();
    }
    engine.videoEndScene();
    engine.videoPresent();
}

using Condition = bool (*)(HeldDialogRef& record);

// The condition is asked after the step, so it sees this frame's input and network changes, and
// the frame on which it ends isn't drawn. One step runs even if there is nothing to wait for,
// unless the message pump stops first. The final clear runs on both ways out.
void RunModalLoop(HeldDialogRef& record, Condition goesOn) {
    const int32_t ticks = GetTicksPerFrame();
    Engine().inputMarkDevicesPresent();
    while (Engine().pumpMessages()) {
        ModalFrameStep(record, ticks);
        if (!goesOn(record)) break;
        DrawModalFrame(record);
    }
    Engine().videoClearScreen();
}

// The datum must be the loader itself: the cast isn't checked, so a record built from a dialog,
// whose datum is the record, can't be used here.
bool LoaderWorks(HeldDialogRef& record) {
    const auto* loader = static_cast<const gcBackgroundLoader*>(record.datum);
    return loader != nullptr && (loader->IsBusy() || IsAnyInterfaceBusy());
}

// The datum points to a saved count of full screen modals. Input is resumed once the current count
// is back at or below it: with 1 saved, a count of 2 keeps waiting and 1 resumes.
bool InputStaysSuspended(HeldDialogRef& record) {
    const auto* savedCount = static_cast<const int32_t*>(record.datum);
    if (savedCount == nullptr) return false;
    if (Call(FlowServices().interface.fullScreenModalCount, 0) <= *savedCount) Engine().inputResume();
    return Engine().inputSuspended();
}

bool DiskStillFails(HeldDialogRef& record) {
    return record.datum != nullptr && Engine().diskStatus() != kDiskReadsWork;
}

bool FullScreenInterfaceWaits(HeldDialogRef& record) {
    return record.datum != nullptr && Call(FlowServices().interface.fullScreenTopInputDialog, nullptr) != nullptr;
}

// A busy interface keeps the wait alive even when the map is ending. Otherwise only a client of a
// running session that isn't connected yet waits, so a host leaves once no interface is busy.
bool LobbyWaits(HeldDialogRef& record) {
    if (record.datum == nullptr) return false;
    if (IsAnyInterfaceBusy()) return true;
    const gcMap* map = GetCurrentMap();
    const bool mapEnds = map != nullptr && (map->mapFlags & gcMap::kEndRequested) != 0;
    const bool client = (NetworkSessionFlags & NetworkSessionRunning) != 0 && (NetworkSessionFlags & NetworkSessionHost) == 0;
    return !mapEnds && client && !Call(FlowServices().network.isConnectedToServer, false);
}

bool RegionsLoad(HeldDialogRef& record) {
    return record.datum != nullptr && !IsLoaderIdle();
}

// Opens the held loading screen's dialog into the loader's dialog slot, or clears the slot.
void ShowLoadingScreenDialog(gcBackgroundLoader& loader) {
    // Cleared first, so no earlier dialog stays in the slot when there is nothing to show.
    loader.shownDialog = nullptr;
    if (HeldLoadingScreen == nullptr) return;
    const cObjectHandle dialog = GetLoadingScreenDialog(HeldLoadingScreen);
    if (dialog.Get() != nullptr) loader.shownDialog = Call(FlowServices().interface.showDialog, nullptr, dialog);
}

void ReleaseLoadingScreen(gcBackgroundLoader& loader) {
    if (gcGame* game = GetCurrentGame()) game->ReleaseLoadingPools();
    loader.shownDialog = nullptr;
}

// Without a game or in cinematic mode no screen is used, not even a given one. Otherwise the given
// id wins, then the map's own, then the default. A null result makes RequestMapLoad skip the
// screen.
cGUID ChooseLoadingScreen(const cGUID& mapId, const cGUID& given) {
    const gcGame* game = GetCurrentGame();
    if (game == nullptr || game->IsCinematicMode()) return {};
    if (!given.IsNull()) return given;
    cGUID chosen;
    // The two lists are matched by index, so with unequal counts the default is taken.
    if (game->maps.GetCount() == game->mapLoadingScreens.GetCount()) {
        const int32_t index = game->FindMapIndex(mapId);
        if (index >= 0) chosen = game->mapLoadingScreens[index];
    }
    return chosen.IsNull() ? game->defaultLoadingScreen : chosen;
}

}  // namespace

// The datum points to the record itself just to be non-null: conditions that only test it, such as
// DiskStillFails, would end at once on null.
HeldDialogRef::HeldDialogRef(cObjectHandle shown) : datum(this) {
    if (shown.Get() != nullptr) dialog = Call(FlowServices().interface.showDialog, nullptr, shown);
}

// Clearing the pointer makes a second call do nothing and sends later frames of the same record to
// the viewport interfaces.
void HideHeldDialog(HeldDialogRef& record) {
    if (record.dialog == nullptr) return;
    Call(FlowServices().interface.hideDialog, record.dialog);
    record.dialog = nullptr;
}

HeldDialog::HeldDialog(cObjectHandle dialog, bool clear) : record(dialog), clearScreen(clear) {
    if (!clear) return;
    Present();
    Present();
}

HeldDialog::~HeldDialog() {
    HideHeldDialog(record);
    if (clearScreen) Engine().videoClearScreen();
}

void HeldDialog::Present() const {
    DrawModalFrame(record);
}

void WaitForLoader(HeldDialogRef& record) { RunModalLoop(record, LoaderWorks); }
void WaitForInputResume(HeldDialogRef& record) { RunModalLoop(record, InputStaysSuspended); }
void WaitForDiskRecovery(HeldDialogRef& record) { RunModalLoop(record, DiskStillFails); }
void WaitForFullScreenInterface(HeldDialogRef& record) { RunModalLoop(record, FullScreenInterfaceWaits); }
void WaitForInGameLobby(HeldDialogRef& record) { RunModalLoop(record, LobbyWaits); }
void WaitForRegionLoad(HeldDialogRef& record) { RunModalLoop(record, RegionsLoad); }

bool IsAnyInterfaceBusy() {
    for (int32_t index = 0; index < kInterfaceCount; ++index) {
        if (Call(FlowServices().interface.isInterfaceBusy, false, index)) return true;
    }
    return false;
}

// A loader that doesn't exist counts as idle.
bool IsLoaderIdle() {
    const gcBackgroundLoader* loader = gcBackgroundLoader::FindInstance();
    return !IsAnyInterfaceBusy() && (loader == nullptr || !loader->IsBusy());
}

// Runs the loader twice, first for the loading screen, then for the game while that screen shows.
// reloadGame stays 1 until the second run is over.
void LoadGameObject(gcBackgroundLoader& loader) {
    HeldDialogRef wait(&loader);
    loader.StartLoadingScreenLoad(gcGame::kGameId);
    WaitForLoader(wait);
    loader.WaitUntilIdle();  // a quit ends the loop before the loader does
    loader.Reset();
    loader.reloadGame = 1;
    loader.Run();
    ShowLoadingScreenDialog(loader);
    HeldDialogRef second(&loader);
    WaitForLoader(second);
    loader.WaitUntilIdle();
    ReleaseLoadingScreen(loader);
    loader.reloadGame = 0;
    HideHeldDialog(wait);
    HideHeldDialog(second);
}

void RequestMapLoad(gcBackgroundLoader& loader, const cGUID& mapId, const cGUID& loadingScreenId) {
    const cGUID screen = ChooseLoadingScreen(mapId, loadingScreenId);
    HeldDialogRef wait(&loader);
    if (!screen.IsNull()) {
        loader.StartLoadingScreenLoad(screen);
        WaitForLoader(wait);
        loader.WaitUntilIdle();
        // Hiding empties the record, so the second wait updates and draws the interfaces instead
        // of this dialog.
        HideHeldDialog(wait);
    }
    loader.Reset();
    loader.mapId = mapId;
    loader.Run();
    if (!screen.IsNull()) ShowLoadingScreenDialog(loader);
    WaitForLoader(wait);
    // The loop can end early on a quit, and LoadWantedMap reads loadedMap right after this
    // function, so the loader must have finished.
    loader.WaitUntilIdle();
    ReleaseLoadingScreen(loader);
    HideHeldDialog(wait);
}

gcMap* LoadWantedMap(const cGUID& mapId, const cGUID& loadingScreenId, uint32_t loadSerial) {
    if (mapId.IsNull()) return nullptr;
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    RequestMapLoad(loader, mapId, loadingScreenId);
    // The loader gives up its pointer and the caller takes the map; null is passed on when no map
    // was loaded.
    gcMap* map = loader.loadedMap;
    loader.loadedMap = nullptr;
    loader.stepCounter = 0;
    if (map != nullptr) {
        // From here on DestroyRegion purges by region bit instead of running a general collection.
        map->SetFlags(gcMap::kInitialLoad, false);
        map->loadSerial = loadSerial;
    }
    return map;
}

void DiskErrorLoop() {
    if (diskErrorLoopRunning) return;
    diskErrorLoopRunning = true;
    const gcEngineCalls& engine = Engine();
    engine.pauseAllSounds();
    engine.pauseMovie();
    engine.updateSoundSystem(0, 0, nullptr, nullptr);
    engine.updateSoundSystem(0, 0, nullptr, nullptr);
    engine.inputSuspend();
    const gcGame* game = GetCurrentGame();
    if (game != nullptr && game->diskErrorDialog.Get() != nullptr) {
        HeldDialogRef shown(game->diskErrorDialog);
        WaitForDiskRecovery(shown);
        HideHeldDialog(shown);
    } else {
        engine.videoClearScreen();
        // The window keeps answering while it waits, and a quit ends the wait.
        while (engine.diskStatus() != kDiskReadsWork && engine.pumpMessages()) engine.yieldThread();
    }
    // Input, movie and sounds resume in the reverse order of their pauses.
    engine.inputResume();
    engine.resumeMovie();
    engine.resumeAllSounds();
    diskErrorLoopRunning = false;
}

void DiskErrorIdle(uint32_t) {
    DiskErrorLoop();
}
