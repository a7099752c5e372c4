#pragma once
// Our input devices: the keyboard as 256 key bytes by PC key code (0x80
// down), the mouse as motion since the last read, and pads opened into four
// slots, read as eight axes, one hat and 128 buttons, with rumble. Keyboard
// and mouse read only while acquired and the window has the focus; a pad
// reads only while acquired. A back end keeps its state from the events the
// program's pump shows it and never pumps by itself. Main thread only.
#include <cstdint>

namespace platform {

class Window;

inline constexpr uint32_t kKeyCount = 256;
inline constexpr uint8_t kKeyDown = 0x80;
inline constexpr uint32_t kMouseButtonCount = 4;
inline constexpr uint32_t kPadSlotCount = 4;
inline constexpr uint32_t kPadAxisCount = 8;
inline constexpr uint32_t kPadButtonCount = 128;
inline constexpr uint32_t kHatCentred = 0xFFFFFFFFu;
inline constexpr int32_t kRumbleMagnitudeMax = 10000;
inline constexpr uint32_t kRumbleDurationMs = 250;

struct KeyboardRecord {
    uint8_t keys[kKeyCount] = {};
};

// The lock keys' toggle states.
struct LockToggles {
    bool numLock = false;
    bool capsLock = false;
    bool scrollLock = false;
};

struct MouseRecord {
    int32_t x = 0, y = 0;  // motion since the last read, window pixels, y down
    int32_t wheel = 0;     // wheel turn since the last read, positive away from the user
    uint8_t buttons[kMouseButtonCount] = {};  // 0 left, 1 right, 2 middle, 3 the first side button
};

struct PadRecord {
    int32_t axes[kPadAxisCount] = {};  // 0..65535: x, y, z, x, y and z turns, two sliders
    uint32_t hat = kHatCentred;        // hundredths of a degree clockwise from up
    uint8_t buttons[kPadButtonCount] = {};
};

struct PadInfo {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    // Read in one fixed numbering: sticks on axes 1, 2 and 4, 5, both
    // triggers on axis 3, buttons A, B, X, Y, the shoulders, back, start, the
    // stick clicks and guide as 0 to 10, the direction pad as the hat.
    bool isGameController = false;
    bool hasRumble = false;
};

class InputBackend {
public:
    virtual ~InputBackend() = default;

    // False when keyboard and mouse cannot be had (no display started).
    // Pads that cannot be had leave none and one log line.
    [[nodiscard]] virtual bool Start(Window* window) = 0;
    virtual void Stop() = 0;

    [[nodiscard]] virtual bool AcquireKeyboard() = 0;  // false without the focus
    virtual void UnacquireKeyboard() = 0;
    [[nodiscard]] virtual bool ReadKeyboard(KeyboardRecord& out) = 0;
    virtual LockToggles GetLockToggles() = 0;

    // Exclusive: the cursor is held and only motion counts.
    [[nodiscard]] virtual bool AcquireMouse(bool exclusive) = 0;  // false without the focus
    virtual void UnacquireMouse() = 0;
    [[nodiscard]] virtual bool ReadMouse(MouseRecord& out) = 0;
    virtual void ShowSystemCursor(bool shown) = 0;
    // The window has the focus and the cursor lies over it.
    virtual bool IsCursorInWindow() = 0;
    // The cursor in window pixels, and the window's inner size.
    virtual void GetCursorPosition(int32_t& outX, int32_t& outY) = 0;
    virtual void GetClientSize(uint32_t& outWidth, uint32_t& outHeight) = 0;

    // Pads by device index, in the system's order.
    virtual int32_t GetPadDeviceCount() = 0;
    [[nodiscard]] virtual bool OpenPad(int32_t deviceIndex, uint32_t slot, PadInfo& outInfo) = 0;
    virtual void ClosePad(uint32_t slot) = 0;
    [[nodiscard]] virtual bool AcquirePad(uint32_t slot) = 0;
    virtual void UnacquirePad(uint32_t slot) = 0;
    // Polls the pad first; false while unacquired or gone.
    [[nodiscard]] virtual bool ReadPad(uint32_t slot, PadRecord& out) = 0;
    // The rumble's magnitude for the next start: 0, or 1 when it was clamped
    // to 0..10000; -1 without rumble.
    virtual int32_t SetRumbleMagnitude(uint32_t slot, int32_t magnitude) = 0;
    // Both motors at the magnitude for 250 ms; each start renews it.
    [[nodiscard]] virtual bool StartRumble(uint32_t slot) = 0;
    virtual void StopRumble(uint32_t slot) = 0;
};

// The magnitude clamped to 0..10000 into outMagnitude: 1 when it was clamped, else 0.
int32_t ClampRumbleMagnitude(int32_t magnitude, int32_t& outMagnitude);
// A motor level 0..65535 from a magnitude 0..10000.
uint16_t RumbleMotorLevel(int32_t magnitude);

// The back end on SDL's keyboard, mouse, joysticks and game controllers.
InputBackend& GetSdlInputBackend();

}  // namespace platform
