/*
 * Runs one frame of a map and keeps the time scale. UpdateFrame takes input first, then raises
 * controller events, advances loading, steps the simulation, updates the viewports and ends with
 * network and sound. The simulation gets scaled ticks; input, viewports and sound get the frame's
 * own. Controller conditions seen while no dispatch can run are held in two flags until the next
 * one. Other modules are reached through the service tables.
 */
#include "game/flow/gcFrameLoop.h"

#include "cCore/cMath.h"
#include "cCore/cTransform.h"
#include "cCore/cUserSlots.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcTimer.h"

uint8_t DebugModeEnabled = 0;

namespace {

float timeScale = 1.0f;
// Worked out in SetTimeScale only, so a change in ticks per frame shows up here after the next
// call to it.
int32_t scaledTicks = 20;

// Controller conditions seen by modal frames while the loader read the game
// or a map, run by the next dispatch.
bool heldControllerChange = false;
bool heldBatteryLow = false;

// The user-slot masks the frame clears: console users changed, and their companion.

// The debug step gate: with debug mode on and viewport 0's free camera the
// simulation runs only while a pad holds control 12 or presses control 13.
bool DebugGateOpen() {
    if (DebugModeEnabled == 0 || !IsFreeCameraActive(0)) return true;
    float held = 0.0f;
    int32_t pressed = 0;
    // Adds up all pads, so holding on one pad or pressing on another opens the gate equally.
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        held += GetInputControlState(pad, kDebugHoldControl).value;
        pressed += GetInputControlState(pad, kDebugStepControl).pressed;
    }
    return held > 0.0f || pressed > 0;
}

void RunSimulation(gcMap* map, int32_t ticks) {
    const gcServiceTables& services = FlowServices();
    if (const gcGameSettings* settings = GetGameSettings()) {
        // A save request goes before a restore: with both bits set only the save runs in this
        // step. Both stand inside the simulation, so neither runs while the map is paused.
        if ((settings->requestWord & gcGameSettings::kSaveRequested) != 0) {
            Call(services.saves.runSaveOperation, ticks);
        } else if ((settings->requestWord & gcGameSettings::kRestoreRequested) != 0) {
            Call(services.saves.runRestore, ticks);
        }
    }
    map->UpdateWeather(ticks);
    map->UpdateDecals(ticks);
    UpdateTimers(ticks);
    Call(services.cinematics.updateCinematics, ticks);
    Call(services.entities.updateEntityWorld, ticks);
    Call(services.network.updateNetworkPlayers, ticks);
}

}  // namespace

bool DispatchCoinDrop() {
    if (GetInputRecords().keyboard.controls[kCoinKeyControl].pressed == 0) return false;
    gcGame* game = GetCurrentGame();
    if (game == nullptr) return false;
    RunFlowEvent(game->GetEvent(gcGame::OnCoinDrop), game);
    return true;
}

void SetTimeScale(float scale) {
    // With 20 ticks a frame a scale of 0.5 gives 10.
    timeScale = scale;
    scaledTicks = RoundToInt(scale * static_cast<float>(GetTicksPerFrame()));
}

float GetTimeScale() {
    return timeScale;
}

int32_t GetScaledTicks() {
    return scaledTicks;
}

int32_t GetSimulationTicks() {
    // A negative scale leaves negative ticks in GetScaledTicks, but the simulation gets 0 and
    // never runs backwards.
    return scaledTicks > 0 ? scaledTicks : 0;
}

int32_t GatherListenerCameras(cTransform* out) {
    int32_t count = 0;
    for (int32_t viewport = 0; viewport < kMaxListeners; ++viewport) {
        // The next free place is written each time, so a viewport without a listener leaves no
        // gap. The caller's array needs room for kMaxListeners.
        if (GetListenerCamera(viewport, &out[count])) ++count;
    }
    return count;
}

void gcGame::HoldControllerEvents() {
    // The user-changed bits stay set in the user slots until a dispatch.
    const eInputRecords& input = GetInputRecords();
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        // Only ever switched on here, so a later quiet frame cannot wipe out a change already
        // seen.
        heldControllerChange = heldControllerChange || input.gamepads[pad].presenceChanged != 0;
        heldBatteryLow = heldBatteryLow || IsBatteryLowPulse(pad);
    }
}

void gcGame::DispatchControllerEvents(int32_t) {
    // Leaves before the held flags are cleared, so they wait until scripts run again.
    if (ScriptEnableCount != 1) return;
    const eInputRecords& input = GetInputRecords();
    bool changed = heldControllerChange;
    bool batteryLow = heldBatteryLow;
    // Cleared before the events run, so a condition held again during one of them is kept for the
    // next dispatch.
    heldControllerChange = heldBatteryLow = false;
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        changed = changed || input.gamepads[pad].presenceChanged != 0;
        batteryLow = batteryLow || IsBatteryLowPulse(pad);
    }
    // One event however many pads changed.
    if (changed) RunFlowEvent(GetEvent(OnControllerChanged), this);
    if (batteryLow) RunFlowEvent(GetEvent(OnControllerBatteryLow), this);
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        const uint16_t bit = static_cast<uint16_t>(1u << pad);
        if ((UserSlots.statusMasks[kUserStatusChanged] & bit) == 0) continue;
        // The script gets the pad's number: pad 2 has bit 4 and passes 2.0. The bit is still set
        // while the event runs and is cleared in both masks afterwards, so one change raises one
        // event.
        RunFlowEvent(GetEvent(OnConsoleUserChanged), this, static_cast<float>(pad));
        SetUserSlotBit(static_cast<uint8_t>(pad), false, UserSlots.statusMasks[kUserStatusChanged]);
        SetUserSlotBit(static_cast<uint8_t>(pad), false, UserSlots.statusMasks[kUserStatusChangedPair]);
    }
}

bool gcMap::UpdateFrame(int32_t ticks) {
    const gcServiceTables& services = FlowServices();
    Call(services.entities.dispatchQueuedMessages);
    // Has to come before the controller events, which read the input records. Idle time is not
    // counted while a cinematic plays.
    Engine().inputUpdate(ticks, true, !IsCinematicPlaying());
    if (gcGame* game = GetCurrentGame()) game->DispatchControllerEvents(ticks);
    Call(services.network.updateSession, ticks);
    StreamPendingRegion();
    LoadPendingRegions(false);
    UpdateBatchLoad();
    Call(services.cinematics.updateCinematicChange, this);
    Call(services.network.updatePause, this);
    // A scale of 0 still runs the step with 0 ticks, whereas a pause or a closed debug gate skips
    // it whole.
    if ((mapFlags & kPaused) == 0 && DebugGateOpen()) RunSimulation(this, GetSimulationTicks());
    UpdateViewports(ticks);
    Call(services.entities.pruneInactiveEntities);
    if ((NetworkSessionFlags & NetworkSessionConfigured) != 0) {
        if (Call(services.network.hasNetwork, false)) Call(services.network.flushAll);
    } else {
        Call(services.network.sendGameStateToPeers, false);
    }
    cTransform listeners[kMaxListeners];
    // Taken after UpdateViewports, so sound is placed by this frame's cameras.
    const int32_t listenerCount = GatherListenerCameras(listeners);
    Engine().updateSoundSystem(ticks, listenerCount, listeners, &sounds);
    DispatchCoinDrop();
    Call(services.network.updatePause, this);
    // False ends the map's loop. An end request made during a pause waits: with both bits set the
    // result is true until the pause is over.
    return (mapFlags & kEndRequested) == 0 || (mapFlags & kPaused) != 0;
}
