/*
 * Plays the input devices from plain fields: a test changes them, and the calls of the input layer
 * read them back under acquire and focus rules. Keyboard and mouse need a successful Start and the
 * focus to be acquired, and the focus again at each read. Pads go through slots: OpenPad ties a
 * device index to a slot, AcquirePad makes it readable, and later calls find the device through
 * OpenSlot. Rumble calls that pass their checks are appended to one list in call order.
 */
#include "tests/kit/FakeInputBackend.h"

#include <cstddef>

namespace kit {

// The new pad gets the next device index. The reference returned points into the vector, so adding
// another pad may invalidate it.
FakeInputBackend::Device& FakeInputBackend::AddPad(uint16_t vendorId, uint16_t productId, bool isGameController,
                                                   bool hasRumble) {
    Device device;
    device.info.vendorId = vendorId;
    device.info.productId = productId;
    device.info.isGameController = isGameController;
    device.info.hasRumble = hasRumble;
    devices.push_back(device);
    return devices.back();
}

platform::PadRecord& FakeInputBackend::SlotState(uint32_t slot) {
    // An empty slot holds -1, which becomes a huge index, so at() throws.
    return devices.at(size_t(slots[slot].device)).state;
}

bool FakeInputBackend::Start(platform::Window*) {
    started = startSucceeds;
    return started;
}

// Pads stay open and acquired; only the keyboard and mouse are let go.
void FakeInputBackend::Stop() {
    started = false;
    keyboardAcquired = mouseAcquired = false;
}

bool FakeInputBackend::AcquireKeyboard() {
    // A failed attempt also clears an earlier acquisition, whereas AcquireMouse leaves its flag as
    // it was.
    keyboardAcquired = started && focus;
    return keyboardAcquired;
}

bool FakeInputBackend::ReadKeyboard(platform::KeyboardRecord& out) {
    if (!keyboardAcquired || !focus) return false;
    out = keys;
    return true;
}

bool FakeInputBackend::AcquireMouse(bool exclusive) {
    if (!started || !focus) return false;
    mouseAcquired = true;
    mouseExclusive = exclusive;
    return true;
}

bool FakeInputBackend::ReadMouse(platform::MouseRecord& out) {
    if (!mouseAcquired || !focus) return false;
    out = mouse;
    // Motion is relative: with x = 5 one read gives 5 and the next 0. The buttons stay as the test
    // set them.
    mouse.x = mouse.y = mouse.wheel = 0;
    return true;
}

void FakeInputBackend::GetCursorPosition(int32_t& outX, int32_t& outY) {
    outX = cursorX;
    outY = cursorY;
}

void FakeInputBackend::GetClientSize(uint32_t& outWidth, uint32_t& outHeight) {
    outWidth = clientWidth;
    outHeight = clientHeight;
}

// The common gate of the pad calls: null for a slot out of range or with nothing open. The range
// is tested first, before the array is indexed.
FakeInputBackend::Slot* FakeInputBackend::OpenSlot(uint32_t slot) {
    if (slot >= platform::kPadSlotCount || slots[slot].device < 0) return nullptr;
    return &slots[slot];
}

bool FakeInputBackend::OpenPad(int32_t deviceIndex, uint32_t slot, platform::PadInfo& outInfo) {
    // Counts failed attempts too.
    ++padOpens;
    if (slot >= platform::kPadSlotCount || deviceIndex < 0 || deviceIndex >= int32_t(devices.size()) ||
        !devices[size_t(deviceIndex)].opens) {
        return false;
    }
    // Opening over a used slot replaces it, so the pad must be acquired again and its magnitude
    // restarts at 0.
    slots[slot] = Slot{deviceIndex, false, 0};
    outInfo = devices[size_t(deviceIndex)].info;
    return true;
}

void FakeInputBackend::ClosePad(uint32_t slot) {
    if (slot < platform::kPadSlotCount) slots[slot] = Slot{};
}

bool FakeInputBackend::AcquirePad(uint32_t slot) {
    Slot* open = OpenSlot(slot);
    if (!open) return false;
    open->acquired = true;
    return true;
}

void FakeInputBackend::UnacquirePad(uint32_t slot) {
    if (Slot* open = OpenSlot(slot)) open->acquired = false;
}

bool FakeInputBackend::ReadPad(uint32_t slot, platform::PadRecord& out) {
    Slot* open = OpenSlot(slot);
    if (!open || !open->acquired) return false;
    out = devices[size_t(open->device)].state;
    return true;
}

int32_t FakeInputBackend::SetRumbleMagnitude(uint32_t slot, int32_t magnitude) {
    Slot* open = OpenSlot(slot);
    if (!open || !devices[size_t(open->device)].info.hasRumble) return -1;
    // Records the magnitude as asked for, before the clamp. A closed slot or a pad without rumble
    // gives -1 and leaves no record.
    rumble.push_back({slot, RumbleKind::Set, magnitude});
    return platform::ClampRumbleMagnitude(magnitude, open->magnitude);
}

bool FakeInputBackend::StartRumble(uint32_t slot) {
    Slot* open = OpenSlot(slot);
    if (!open || !open->acquired) return false;
    // The level comes from the magnitude held in the slot, not from the last recorded Set.
    rumble.push_back({slot, RumbleKind::Start, int32_t(platform::RumbleMotorLevel(open->magnitude))});
    return true;
}

void FakeInputBackend::StopRumble(uint32_t slot) {
    // Unlike StartRumble, this needs an open slot but not an acquired one.
    if (OpenSlot(slot)) rumble.push_back({slot, RumbleKind::Stop, 0});
}

}  // namespace kit
