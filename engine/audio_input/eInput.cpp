/*
 * Runs the life of the input layer: start, per-frame update, suspension and shutdown. InputStartup
 * opens the pads into slots 0 to 3, and Update advances the clock, renews the pad list if a device
 * change was flagged, then updates the pads, the mouse and the keyboard. The acquire helpers all
 * check the shared suspend count, so nothing is acquired until each Suspend has had its Resume. A
 * released pad needs no explicit call to come back, because ReadGamepadState acquires it when a
 * read fails.
 */
#include "engine/audio_input/eInput.h"

#include "cCore/cApplication.h"
#include "engine/audio_input/eGamepad.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInput_Local.h"

#include <algorithm>
#include <cstdio>

namespace {

// Held without ownership: nothing here deletes it, so it must outlive its use.
platform::InputBackend* installedBackend = nullptr;

// Coalesced: the start-up's own device-added events, or several pads coming
// at once, give one enumeration at the next update.
void OnDeviceChange(void*) {
    GetInputLocal().padsChanged = true;
}

// The back end is told first and the record cleared last. Clearing also drops the attached flag,
// so a second call does nothing, and the map, which learning has already saved.
void ReleasePad(int32_t pad) {
    eGamepad& gamepad = GetGamepad(pad);
    if (!gamepad.attached) return;
    platform::InputBackend& backend = InputBackend();
    backend.StopRumble(uint32_t(pad));
    backend.UnacquirePad(uint32_t(pad));
    backend.ClosePad(uint32_t(pad));
    gamepad = eGamepad{};
}

void ReleaseAllPads() {
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) ReleasePad(pad);
}

// Opens pads in device order into slots 0..3. A pad that cannot be opened or
// acquired is skipped; while suspended its first read after Resume acquires it.
void EnumerateGamepads() {
    platform::InputBackend& backend = InputBackend();
    const int32_t devices = backend.GetPadDeviceCount();
    int32_t count = 0;
    // count is the slot and device the back end's index. The slot advances only on success, so if
    // device 0 fails to open, device 1 lands in slot 0 and no gaps arise.
    for (int32_t device = 0; device < devices && count < kGamepadCount; ++device) {
        platform::PadInfo info;
        if (!backend.OpenPad(device, uint32_t(count), info)) continue;
        if (GetInputLocal().suspendCount == 0 && !backend.AcquirePad(uint32_t(count))) {
            backend.ClosePad(uint32_t(count));
            continue;
        }
        if (info.hasRumble) backend.StopRumble(uint32_t(count));
        // The record is filled before the GUID is asked for, since GetGamepadProductGuid reads the
        // attached flag and the ids from it.
        eGamepad& gamepad = GetGamepad(count);
        gamepad = eGamepad{};
        gamepad.attached = 1;
        gamepad.hasRumble = info.hasRumble;
        gamepad.isGameController = info.isGameController;
        gamepad.vendorId = info.vendorId;
        gamepad.productId = info.productId;
        eProductGuid guid;
        const bool hasGuid = GetGamepadProductGuid(count, guid);
        // The layout goes in first so that a failed load still leaves a usable map. Without ids
        // the default GUID is passed, giving H, or F for a game controller.
        SetGamepadLayout(count, guid);
        if (hasGuid) (void)LoadGamepadMap(guid, gamepad.map);
        ++count;
    }
}

void AcquireEveryDevice() {
    (void)AcquireKeyboard();
    (void)AcquireMouse();
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        if (GetGamepad(pad).attached) (void)AcquireGamepad(pad);
    }
}

void UnacquireEveryDevice() {
    platform::InputBackend& backend = InputBackend();
    backend.UnacquireKeyboard();
    backend.UnacquireMouse();
    eInput::UnacquireGamepads(-1);
}

}  // namespace

eInputLocal& GetInputLocal() {
    static eInputLocal local;
    return local;
}

// Looked up anew on each call, so SetInputBackend takes effect at once; call it before
// InputStartup, as only that starts a back end.
platform::InputBackend& InputBackend() {
    return installedBackend ? *installedBackend : platform::GetSdlInputBackend();
}

void SetInputBackend(platform::InputBackend* backend) {
    installedBackend = backend;
}

bool AcquireKeyboard() {
    return GetInputLocal().suspendCount == 0 && InputBackend().AcquireKeyboard();
}

bool AcquireMouse() {
    eInputLocal& local = GetInputLocal();
    const eInputGlobals& globals = GetInputGlobals();
    // The mode is recorded even while suspended, when the acquisition below is refused.
    local.mouseExclusive = globals.exclusiveMouse != 0 || GetInputRecords().mouse.captureCount > 0;
    return local.suspendCount == 0 && InputBackend().AcquireMouse(local.mouseExclusive);
}

bool AcquireGamepad(int32_t pad) {
    return GetInputLocal().suspendCount == 0 && InputBackend().AcquirePad(uint32_t(pad));
}

// Tries the read, then acquires the pad and tries once more. While suspended the acquisition is
// refused, so a failed first read is final.
bool ReadGamepadState(int32_t pad, platform::PadRecord& out) {
    if (pad < 0 || pad >= kGamepadCount || !GetGamepad(pad).attached) return false;
    platform::InputBackend& backend = InputBackend();
    if (backend.ReadPad(uint32_t(pad), out)) return true;
    return AcquireGamepad(pad) && backend.ReadPad(uint32_t(pad), out);
}

// Calling it again while started returns true and changes nothing. After a failure started stays
// unset, so a later call tries again.
bool InputStartup() {
    eInputLocal& local = GetInputLocal();
    if (local.started) return true;
    platform::InputBackend& backend = InputBackend();
    if (!backend.Start(GetMainWindow())) {
        std::fprintf(stderr, "input: keyboard and mouse cannot be read\n");
        return false;
    }
    // Clears a leftover suspend count and change flag before the pads are opened; started has to
    // be set after this, or it would be wiped.
    local = eInputLocal{};
    local.started = true;
    EnumerateGamepads();
    SetDeviceChangeCallback(OnDeviceChange, nullptr);
    (void)AcquireKeyboard();
    backend.UnacquireMouse();
    (void)AcquireMouse();
    eMouseState& mouse = GetInputRecords().mouse;
    mouse.captureCount = 0;
    mouse.secondCounter = 0;
    mouse.cursorSprite = cObjectHandle{};
    eInput::Reset();
    // Set last, so GetInputControlState gives zeroed records until the reset is done.
    GetInputGlobals().enabled = 1;
    return true;
}

void InputShutdown() {
    eInputLocal& local = GetInputLocal();
    if (!local.started) return;
    // The callback goes first, and the pads are released while the back end still runs, because
    // ReleasePad calls into it.
    SetDeviceChangeCallback(nullptr, nullptr);
    ReleaseAllPads();
    InputBackend().Stop();
    GetInputGlobals().enabled = 0;
    local = eInputLocal{};
}

namespace eInput {

void Update(int32_t ticks, bool active, bool countIdle) {
    eInputGlobals& globals = GetInputGlobals();
    // The clock must move before the devices are updated, as press, hold and repeat times are
    // measured against it.
    globals.clock = AddTicks(globals.clock, ticks);
    eInputLocal& local = GetInputLocal();
    if (local.padsChanged && local.started) {
        // All pads are closed and opened again, so a pad may change slot. The Reset that follows
        // keeps one pad's held controls from passing to another.
        local.padsChanged = false;
        ReleaseAllPads();
        EnumerateGamepads();
        Reset();
    }
    UpdateGamepads(ticks, active, countIdle);
    UpdateMouse(ticks, active, countIdle);
    UpdateKeyboard(ticks, active, countIdle);
    // Written after the three updates, so while they run it still holds the value from before this
    // frame.
    local.renewed = !active;
}

void Reset() {
    ResetGamepadStates();
    eInputRecords& records = GetInputRecords();
    records.mouse.Reset();
    records.previousMouse.Reset();
    ResetKeyboardStates();
}

// Fresh records also put each pad's rumble setting and idle ticks back to their defaults.
void ResetGamepadStates() {
    eInputRecords& records = GetInputRecords();
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        records.gamepads[pad] = eGamepadState{};
        records.previousGamepads[pad] = eGamepadState{};
    }
    UnacquireGamepads(-1);
}

void ResetKeyboardStates() {
    eInputRecords& records = GetInputRecords();
    records.keyboard = eKeyboardState{};
    records.previousKeyboard = eKeyboardState{};
}

// Calls nest: after two Suspends the first Resume only lowers the count and the second acquires
// the devices.
void Suspend() {
    eInputLocal& local = GetInputLocal();
    if (++local.suspendCount == 1) UnacquireEveryDevice();
}

void Resume() {
    eInputLocal& local = GetInputLocal();
    // An extra Resume is ignored, so the count cannot fall below 0 and cancel a later Suspend.
    if (local.suspendCount == 0) return;
    if (--local.suspendCount == 0) AcquireEveryDevice();
}

bool IsSuspended() {
    return GetInputLocal().suspendCount > 0;
}

void UnacquireGamepads(int32_t pad) {
    ForGamepads(pad, [](int32_t each) {
        if (GetGamepad(each).attached) InputBackend().UnacquirePad(uint32_t(each));
    });
}

// The setting is stored even for an empty slot; the device is touched only when rumble is turned
// off on an attached pad.
void SetRumbleEnabled(int32_t pad, bool enabled) {
    if (pad < 0 || pad >= kGamepadCount) return;
    GetInputRecords().gamepads[pad].rumbleEnabled = enabled ? 1 : 0;
    if (enabled || !GetGamepad(pad).attached) return;
    InputBackend().StopRumble(uint32_t(pad));
    UnacquireGamepads(pad);
}

void GetPadCursorPosition(int32_t pad, float* outX, float* outY) {
    float x = 0.0f, y = 0.0f;
    if (pad >= 0 && pad < kGamepadCount) {
        const eGamepadState& state = GetInputRecords().gamepads[pad];
        x = state.controls[83].value;
        y = state.controls[84].value;
    }
    if (outX) *outX = x;
    if (outY) *outY = y;
}

int32_t GetPadIdleTicks(int32_t pad) {
    const eInputRecords& records = GetInputRecords();
    if (pad >= kGamepadCount) return 0;
    if (pad >= 0) return records.gamepads[pad].idleTicks;
    int32_t least = 0x7FFFFFFF;
    // Covers all four records, empty slots included.
    for (const eGamepadState& state : records.gamepads) least = state.idleTicks < least ? state.idleTicks : least;
    return least;
}

}  // namespace eInput

eInputControl GetInputControlState(int32_t device, int32_t control) {
    if (GetInputGlobals().enabled == 0 || device < 0 || device >= kGamepadCount || control < 0 ||
        control >= kGamepadControlCount) {
        return eInputControl{};
    }
    return GetInputRecords().gamepads[device].controls[control];
}

int32_t InputFindFirstGamepad() {
    if (GetInputGlobals().enabled == 0) return -1;
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        if (GetGamepad(pad).attached) return pad;
    }
    return -1;
}

void InputResetIdleTimes() {
    eInputRecords& records = GetInputRecords();
    for (eGamepadState& state : records.gamepads) state.idleTicks = 0;
    records.keyboard.idleTicks = 0;
    records.mouse.idleTicks = 0;
}

void InputMarkDevicesPresent() {
    eInputRecords& records = GetInputRecords();
    for (eGamepadState& state : records.gamepads) state.present = 1;
    records.keyboard.present = 1;
    records.mouse.present = 1;
}

// Compares values, not raw bytes, so movement inside a dead zone does not count as use. A change
// clears the count even when countIdle is false.
void UpdateIdleTicks(int32_t& idleTicks, const eInputControl* current, const eInputControl* previous, int32_t count,
                     int32_t ticks, bool countIdle) {
    for (int32_t i = 0; i < count; ++i) {
        if (current[i].value != previous[i].value) {
            idleTicks = 0;
            return;
        }
    }
    // The sum is made in 64 bits and clamped, so a long idle time stops at INT32_MAX instead of
    // wrapping.
    if (countIdle) idleTicks = int32_t(std::clamp<int64_t>(int64_t(idleTicks) + ticks, 0, INT32_MAX));
}
