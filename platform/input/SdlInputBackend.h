#pragma once
// The input back end on SDL. It listens on the program's event pump: keys by
// their position, the cursor and its motion, buttons, the wheel, the focus
// (losing it releases every key and button and unacquires keyboard and
// mouse) and the cursor entering and leaving the window. Start takes SDL's
// current state. Pads are SDL's joysticks, opened as game controllers where
// SDL knows them; events reach them in the background too. An exclusive
// mouse is SDL's relative mode (where the driver refuses it, the motion
// still comes from the events).
#include "platform/input/InputBackend.h"
#include "platform/window/EventSource.h"

namespace platform {

class SdlInputBackend final : public InputBackend, public EventListener {
public:
    SdlInputBackend() = default;
    SdlInputBackend(const SdlInputBackend&) = delete;
    SdlInputBackend& operator=(const SdlInputBackend&) = delete;

    bool Start(Window* window) override;
    void Stop() override;

    bool AcquireKeyboard() override;
    void UnacquireKeyboard() override;
    bool ReadKeyboard(KeyboardRecord& out) override;
    LockToggles GetLockToggles() override { return toggles; }

    bool AcquireMouse(bool exclusive) override;
    void UnacquireMouse() override;
    bool ReadMouse(MouseRecord& out) override;
    void ShowSystemCursor(bool shown) override;
    bool IsCursorInWindow() override { return focus && cursorInside; }
    void GetCursorPosition(int32_t& outX, int32_t& outY) override;
    void GetClientSize(uint32_t& outWidth, uint32_t& outHeight) override;

    int32_t GetPadDeviceCount() override;
    bool OpenPad(int32_t deviceIndex, uint32_t slot, PadInfo& outInfo) override;
    void ClosePad(uint32_t slot) override;
    bool AcquirePad(uint32_t slot) override;
    void UnacquirePad(uint32_t slot) override;
    bool ReadPad(uint32_t slot, PadRecord& out) override;
    int32_t SetRumbleMagnitude(uint32_t slot, int32_t magnitude) override;
    bool StartRumble(uint32_t slot) override;
    void StopRumble(uint32_t slot) override;

    void OnEvent(const SDL_Event& event) override;

private:
    struct Pad {
        void* joystick = nullptr;    // SDL_Joystick*
        void* controller = nullptr;  // SDL_GameController*, or null for a raw joystick
        bool acquired = false;
        bool hasRumble = false;
        int32_t magnitude = 0;
    };

    void TakeCurrentState();
    void LoseFocus();
    void SetExclusive(bool exclusive);
    Pad* OpenSlot(uint32_t slot);

    Window* window = nullptr;
    bool started = false;
    bool padsStarted = false;
    KeyboardRecord keys;
    LockToggles toggles;
    uint8_t mouseButtons[kMouseButtonCount] = {};
    int32_t cursorX = 0, cursorY = 0;
    int32_t motionX = 0, motionY = 0, wheel = 0;  // since the last read
    bool focus = false;
    bool cursorInside = false;
    bool keyboardAcquired = false;
    bool mouseAcquired = false;
    bool mouseExclusive = false;
    int cursorShown = -1;  // as last set; -1 never
    Pad pads[kPadSlotCount];
};

}  // namespace platform
