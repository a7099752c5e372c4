#pragma once
// An input back end for tests: the test sets keys, lock toggles, mouse
// motion and buttons, the focus, the cursor and the window size, and pads
// with their ids and states; it reads what the input layer acquired, the
// system cursor calls and every rumble call.
#include "platform/input/InputBackend.h"

#include <vector>

namespace kit {

class FakeInputBackend final : public platform::InputBackend {
public:
    struct Device {
        platform::PadInfo info;
        platform::PadRecord state;
        bool opens = true;
    };
    struct Slot {
        int32_t device = -1;  // -1: nothing open
        bool acquired = false;
        int32_t magnitude = 0;
    };
    enum class RumbleKind { Set, Start, Stop };
    struct RumbleCall {
        uint32_t slot;
        RumbleKind kind;
        int32_t value;  // Set: the magnitude asked for; Start: the motor level; Stop: 0
    };

    // Set by the test.
    bool startSucceeds = true;
    bool focus = true;
    bool cursorInWindow = true;
    platform::KeyboardRecord keys;
    platform::LockToggles toggles;
    platform::MouseRecord mouse;  // the next read returns it; motion and wheel then clear
    int32_t cursorX = 0, cursorY = 0;
    uint32_t clientWidth = 640, clientHeight = 480;
    std::vector<Device> devices;  // by device index

    // Read by the test.
    bool started = false;
    bool keyboardAcquired = false;
    bool mouseAcquired = false;
    bool mouseExclusive = false;
    bool cursorShown = true;
    Slot slots[platform::kPadSlotCount];
    int32_t padOpens = 0;
    std::vector<RumbleCall> rumble;

    void SetKey(uint8_t code, bool down) { keys.keys[code] = down ? platform::kKeyDown : 0; }
    Device& AddPad(uint16_t vendorId, uint16_t productId, bool isGameController = false, bool hasRumble = true);
    // The state of the device open in slot; the slot must hold one.
    platform::PadRecord& SlotState(uint32_t slot);

    bool Start(platform::Window* window) override;
    void Stop() override;
    bool AcquireKeyboard() override;
    void UnacquireKeyboard() override { keyboardAcquired = false; }
    bool ReadKeyboard(platform::KeyboardRecord& out) override;
    platform::LockToggles GetLockToggles() override { return toggles; }
    bool AcquireMouse(bool exclusive) override;
    void UnacquireMouse() override { mouseAcquired = false; }
    bool ReadMouse(platform::MouseRecord& out) override;
    void ShowSystemCursor(bool shown) override { cursorShown = shown; }
    bool IsCursorInWindow() override { return focus && cursorInWindow; }
    void GetCursorPosition(int32_t& outX, int32_t& outY) override;
    void GetClientSize(uint32_t& outWidth, uint32_t& outHeight) override;
    int32_t GetPadDeviceCount() override { return int32_t(devices.size()); }
    bool OpenPad(int32_t deviceIndex, uint32_t slot, platform::PadInfo& outInfo) override;
    void ClosePad(uint32_t slot) override;
    bool AcquirePad(uint32_t slot) override;
    void UnacquirePad(uint32_t slot) override;
    bool ReadPad(uint32_t slot, platform::PadRecord& out) override;
    int32_t SetRumbleMagnitude(uint32_t slot, int32_t magnitude) override;
    bool StartRumble(uint32_t slot) override;
    void StopRumble(uint32_t slot) override;

private:
    Slot* OpenSlot(uint32_t slot);
};

}  // namespace kit
