#pragma once
// The modal loops: while the background loader loads the game object, a map
// or regions, or while the program waits for the front end, a disk or the
// network, the main thread runs a reduced frame (input, controller events,
// network, interface, sound) and draws one dialog or the viewports'
// interfaces, until the loop's condition says the wait is over or the
// message pump stops. Also the routines that hand loading requests to the
// loader and wait for them, and the disk-error loop. Main thread only.
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class cBase;
class gcBackgroundLoader;
class gcMap;

// A wait's datum (the loader, a saved count, or any marker; null ends the
// wait at once) and the dialog shown for it on the full-screen interface.
struct HeldDialogRef {
    const void* datum = nullptr;
    cBase* dialog = nullptr;

    explicit HeldDialogRef(const void* waitDatum) : datum(waitDatum) {}
    // The record itself as datum, with the handle's dialog opened on the
    // full-screen interface (none when it does not resolve).
    explicit HeldDialogRef(cObjectHandle shown);
    HeldDialogRef(const HeldDialogRef&) = delete;
    HeldDialogRef& operator=(const HeldDialogRef&) = delete;
};

// Hides the record's dialog when there is one.
void HideHeldDialog(HeldDialogRef& record);

// A system dialog shown on the full-screen interface while a loop runs; with
// the clear flag it is presented at once on both swap-chain buffers, and the
// screen is cleared when it goes.
class HeldDialog {
public:
    HeldDialog(cObjectHandle dialog, bool clear);
    ~HeldDialog();
    HeldDialog(const HeldDialog&) = delete;
    HeldDialog& operator=(const HeldDialog&) = delete;

    // A frame of its own: begin the scene, clear, the dialog, end, present.
    void Present() const;

    HeldDialogRef record;
    bool clearScreen;
};

// The loops; each returns when its condition fails or the pump stops.
void WaitForLoader(HeldDialogRef& record);
// The datum is a pointer to a saved modal-dialog count (int32_t).
void WaitForInputResume(HeldDialogRef& record);
void WaitForDiskRecovery(HeldDialogRef& record);
void WaitForFullScreenInterface(HeldDialogRef& record);
void WaitForInGameLobby(HeldDialogRef& record);
void WaitForRegionLoad(HeldDialogRef& record);

// Some interface (full screen or a viewport's) has a modal dialog open or a
// transition running.
bool IsAnyInterfaceBusy();
// The loader is idle and no interface is busy.
bool IsLoaderIdle();

// Loads the game object through the loader while its loading screen shows.
void LoadGameObject(gcBackgroundLoader& loader);
// Loads the map behind its loading screen (none in cinematic mode).
void RequestMapLoad(gcBackgroundLoader& loader, const cGUID& mapId, const cGUID& loadingScreenId);
// Null for id 0; otherwise the loaded map, taken from the loader, with the
// initial-load flag cleared and the serial set; null when the load failed.
gcMap* LoadWantedMap(const cGUID& mapId, const cGUID& loadingScreenId, uint32_t loadSerial);

// The pump's idle callback while a disk read fails: pauses sound, movie and
// input, shows the game's disk error dialog (or a black screen) until reads
// work again or the pump stops, then resumes them. Never nests.
void DiskErrorLoop();
// The same with the pump's status argument.
void DiskErrorIdle(uint32_t status);
