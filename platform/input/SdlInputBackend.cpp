/*
 * Keeps keyboard and mouse state up to date from SDL events and hands out copies on request, while
 * pads are polled at the moment they are read. Start takes a snapshot of the current state and
 * then listens to the event pump, so later events only have to apply changes. Reads are gated by
 * acquisition, and losing the focus drops the keyboard's and mouse's acquisition but not the
 * pads'. Pads live in a fixed set of slots, and a call on an empty slot fails or does nothing.
 */
#include "platform/input/SdlInputBackend.h"

#include "platform/input/KeyCodes.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

SDL_Joystick* Joystick(void* joystick) {
    return static_cast<SDL_Joystick*>(joystick);
}

SDL_GameController* Controller(void* controller) {
    return static_cast<SDL_GameController*>(controller);
}

int32_t SaturatingAdd(int32_t a, int32_t b) {
    // Summed in 64 bits so that the addition cannot overflow; motion left unread for long stops at
    // the 32-bit limit instead of wrapping round.
    const int64_t sum = int64_t(a) + b;
    return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

LockToggles TogglesFromModifiers(uint32_t modifiers) {
    LockToggles toggles;
    toggles.numLock = (modifiers & KMOD_NUM) != 0;
    toggles.capsLock = (modifiers & KMOD_CAPS) != 0;
    toggles.scrollLock = (modifiers & KMOD_SCROLL) != 0;
    return toggles;
}

// SDL numbers the buttons left 1, middle 2, right 3, then the side buttons.
int MouseButtonIndex(uint8_t button) {
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

// SDL's hat is a set of direction bits. Opposite directions together, such as up with down, match
// no case and read as centred.
uint32_t HatHundredths(uint8_t hat) {
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return kHatCentred;
    }
}

int32_t AxisFromSdl(int16_t value) {
    // Shifts the signed range to start at 0: -32768 gives 0, rest at 0 gives 32768, and 32767
    // gives 65535.
    return int32_t(value) + 32768;
}

// Both triggers share axis 3: the left one raises it from 32767 towards
// 65407, the right one lowers it towards 127.
int32_t SharedTriggerAxis(int16_t left, int16_t right) {
    // Negative trigger values count as released.
    const int32_t l = std::clamp<int32_t>(left, 0, 32767);
    const int32_t r = std::clamp<int32_t>(right, 0, 32767);
    // Left fully pressed gives 32767 + 32640 = 65407, right fully pressed gives 127, and both
    // together cancel out to 32767. The largest product, 32767 x 32640, still fits in 32 bits.
    return 32767 + (l - r) * 32640 / 32767;
}

// The position in this table is the button number the caller sees, so moving an entry renumbers
// the buttons.
constexpr SDL_GameControllerButton kControllerButtons[] = {
    SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE,
};

// Fills axes 0 to 4, buttons 0 to 10 and the hat; the remaining entries keep what ReadPad reset
// them to.
void ReadController(SDL_GameController* controller, PadRecord& out) {
    out.axes[0] = AxisFromSdl(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
    out.axes[1] = AxisFromSdl(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    out.axes[2] = SharedTriggerAxis(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                                    SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    out.axes[3] = AxisFromSdl(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTX));
    out.axes[4] = AxisFromSdl(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_RIGHTY));
    for (size_t i = 0; i < std::size(kControllerButtons); ++i) {
        out.buttons[i] = SDL_GameControllerGetButton(controller, kControllerButtons[i]) ? kKeyDown : 0;
    }
    // The direction pad arrives as four buttons. Their bits are joined into a hat value first, so
    // up and right together give 4500 like a real hat.
    uint8_t hat = SDL_HAT_CENTERED;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    out.hat = HatHundredths(hat);
}

// Axes beyond eight, hats beyond the first and buttons beyond 128 are not read.
void ReadJoystick(SDL_Joystick* joystick, PadRecord& out) {
    // A pad with fewer axes, buttons or no hat leaves the other entries at their reset values.
    const int axes = std::min(SDL_JoystickNumAxes(joystick), int(kPadAxisCount));
    for (int i = 0; i < axes; ++i) out.axes[i] = AxisFromSdl(SDL_JoystickGetAxis(joystick, i));
    if (SDL_JoystickNumHats(joystick) > 0) out.hat = HatHundredths(SDL_JoystickGetHat(joystick, 0));
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), int(kPadButtonCount));
    for (int i = 0; i < buttons; ++i) out.buttons[i] = SDL_JoystickGetButton(joystick, i) ? kKeyDown : 0;
}

}  // namespace

bool SdlInputBackend::Start(Window* newWindow) {
    // A second Start keeps the first window; Stop has to come before a change of window.
    if (started) return true;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        std::fprintf(stderr, "input: no display started; keyboard and mouse cannot be read\n");
        return false;
    }
    window = newWindow;
    // Set before the joysticks start, so that pads go on reporting without the focus, as their
    // reads depend on acquisition alone.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // A failure here costs the pads but not the keyboard and mouse, so Start still succeeds.
    padsStarted = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!padsStarted) std::fprintf(stderr, "input: joysticks cannot be read (%s); no pads\n", SDL_GetError());
    // Events report changes only. Without this snapshot, a key already held down would read as up.
    TakeCurrentState();
    GetEventPump().AddListener(this);
    started = true;
    return true;
}

void SdlInputBackend::Stop() {
    if (!started) return;
    // Listening ends first, so no event can alter the state while it is taken down.
    GetEventPump().RemoveListener(this);
    for (uint32_t slot = 0; slot < kPadSlotCount; ++slot) {
        // The rumble is stopped while the slot still holds its joystick, and the pads are closed
        // before their subsystem quits below.
        StopRumble(slot);
        ClosePad(slot);
    }
    if (padsStarted) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    padsStarted = false;
    UnacquireMouse();
    UnacquireKeyboard();
    ShowSystemCursor(true);
    window = nullptr;
    started = false;
}

// Rebuilds focus, keys, lock toggles, cursor and buttons from what SDL knows now, and discards
// unread motion.
void SdlInputBackend::TakeCurrentState() {
    SDL_Window* sdlWindow = window ? static_cast<SDL_Window*>(window->NativeHandle()) : nullptr;
    SDL_Window* keyboardFocus = SDL_GetKeyboardFocus();
    SDL_Window* mouseFocus = SDL_GetMouseFocus();
    // Without a native window to compare with, the focus on any of the program's windows counts.
    focus = keyboardFocus != nullptr && (sdlWindow == nullptr || keyboardFocus == sdlWindow);
    cursorInside = mouseFocus != nullptr && (sdlWindow == nullptr || mouseFocus == sdlWindow);

    keys = KeyboardRecord{};
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    for (int scancode = 0; state && scancode < count; ++scancode) {
        const uint8_t code = KeyCodeFromScancode(uint32_t(scancode));
        // Positions without a key code give 0 and are skipped, so keys[0] stays clear.
        if (code != 0 && state[scancode]) keys.keys[code] = kKeyDown;
    }
    toggles = TogglesFromModifiers(SDL_GetModState());

    int x = 0, y = 0;
    const uint32_t buttons = SDL_GetMouseState(&x, &y);
    cursorX = x;
    cursorY = y;
    const uint8_t sdlButtons[kMouseButtonCount] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE, SDL_BUTTON_X1};
    for (uint32_t i = 0; i < kMouseButtonCount; ++i) {
        // SDL_BUTTON turns a button number into its bit in the mask; the array above lists SDL's
        // numbers in our button order.
        mouseButtons[i] = (buttons & SDL_BUTTON(sdlButtons[i])) != 0 ? kKeyDown : 0;
    }
    motionX = motionY = wheel = 0;
}

void SdlInputBackend::OnEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const uint8_t code = KeyCodeFromScancode(uint32_t(event.key.keysym.scancode));
        // Key repeats arrive as further key-down events and merely set the same byte again.
        if (code != 0) keys.keys[code] = event.type == SDL_KEYDOWN ? kKeyDown : 0;
        toggles = TogglesFromModifiers(event.key.keysym.mod);
        break;
    }
    case SDL_MOUSEMOTION:
        cursorX = event.motion.x;
        cursorY = event.motion.y;
        // Relative steps are added up until the next read, so several motion events between two
        // reads all count.
        motionX = SaturatingAdd(motionX, event.motion.xrel);
        motionY = SaturatingAdd(motionY, event.motion.yrel);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const int index = MouseButtonIndex(event.button.button);
        // Buttons without a place in the record give -1 and are ignored.
        if (index >= 0) mouseButtons[index] = event.type == SDL_MOUSEBUTTONDOWN ? kKeyDown : 0;
        break;
    }
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports its turn with the opposite sign; negating it keeps positive as
        // away from the user.
        const int32_t turn = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        wheel = SaturatingAdd(wheel, turn);
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: focus = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: LoseFocus(); break;
        case SDL_WINDOWEVENT_ENTER: cursorInside = true; break;
        case SDL_WINDOWEVENT_LEAVE: cursorInside = false; break;
        default: break;
        }
        break;
    default: break;
    }
}

// Key and button releases made in another window may not arrive here, so held ones are cleared now
// rather than sticking. Both devices must be acquired again once the focus is back.
void SdlInputBackend::LoseFocus() {
    focus = false;
    keys = KeyboardRecord{};
    std::memset(mouseButtons, 0, sizeof mouseButtons);
    UnacquireKeyboard();
    UnacquireMouse();
}

// ---- Keyboard and mouse ----

bool SdlInputBackend::AcquireKeyboard() {
    if (!started || !focus) return false;
    keyboardAcquired = true;
    return true;
}

void SdlInputBackend::UnacquireKeyboard() {
    keyboardAcquired = false;
}

// Copies the current state without using it up, so repeated reads see the same held keys. When it
// returns false, out is left as it was.
bool SdlInputBackend::ReadKeyboard(KeyboardRecord& out) {
    if (!keyboardAcquired || !focus) return false;
    out = keys;
    return true;
}

bool SdlInputBackend::AcquireMouse(bool exclusive) {
    if (!started || !focus) return false;
    mouseAcquired = true;
    // Drops motion gathered before the acquisition, so the first read does not begin with a jump.
    motionX = motionY = wheel = 0;
    SetExclusive(exclusive);
    return true;
}

void SdlInputBackend::UnacquireMouse() {
    mouseAcquired = false;
    SetExclusive(false);
}

void SdlInputBackend::SetExclusive(bool exclusive) {
    // Calls that change nothing do not reach SDL, so LoseFocus and Stop can release the mouse
    // without checking its state.
    if (exclusive == mouseExclusive) return;
    mouseExclusive = exclusive;
    // A driver without relative mode refuses; the motion events still count.
    SDL_SetRelativeMouseMode(exclusive ? SDL_TRUE : SDL_FALSE);
}

bool SdlInputBackend::ReadMouse(MouseRecord& out) {
    if (!mouseAcquired || !focus) return false;
    out.x = motionX;
    out.y = motionY;
    out.wheel = wheel;
    std::memcpy(out.buttons, mouseButtons, sizeof out.buttons);
    // Motion and wheel start again from 0 after a successful read, whereas buttons stay as they
    // are until an event changes them.
    motionX = motionY = wheel = 0;
    return true;
}

void SdlInputBackend::ShowSystemCursor(bool shown) {
    // Only a change from the last requested state is passed on to SDL.
    if (cursorShown == int(shown)) return;
    cursorShown = int(shown);
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlInputBackend::GetCursorPosition(int32_t& outX, int32_t& outY) {
    outX = cursorX;
    outY = cursorY;
}

void SdlInputBackend::GetClientSize(uint32_t& outWidth, uint32_t& outHeight) {
    outWidth = outHeight = 0;
    // Without a window, or when its size cannot be had, both sides are 0; callers dividing by them
    // must check.
    if (window && !window->GetSize(outWidth, outHeight)) outWidth = outHeight = 0;
}

// ---- Pads ----

int32_t SdlInputBackend::GetPadDeviceCount() {
    // SDL reports an error as a negative number, which counts as no pads here.
    return padsStarted ? std::max(SDL_NumJoysticks(), 0) : 0;
}

// The common check of the slot calls: null for a slot number out of range as well as for an empty
// slot.
SdlInputBackend::Pad* SdlInputBackend::OpenSlot(uint32_t slot) {
    if (slot >= kPadSlotCount || pads[slot].joystick == nullptr) return nullptr;
    return &pads[slot];
}

bool SdlInputBackend::OpenPad(int32_t deviceIndex, uint32_t slot, PadInfo& outInfo) {
    // Checked before the slot is closed, so a bad index leaves the pad already there untouched. An
    // open that fails further down leaves the slot empty.
    if (slot >= kPadSlotCount || deviceIndex < 0 || deviceIndex >= GetPadDeviceCount()) return false;
    ClosePad(slot);
    Pad& pad = pads[slot];
    if (SDL_IsGameController(deviceIndex)) {
        SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
        if (!controller) return false;
        pad.controller = controller;
        // This joystick belongs to the controller and is borrowed for the calls that need one,
        // such as rumble and the attached check.
        pad.joystick = SDL_GameControllerGetJoystick(controller);
    } else {
        pad.joystick = SDL_JoystickOpen(deviceIndex);
        if (!pad.joystick) return false;
    }
    SDL_Joystick* joystick = Joystick(pad.joystick);
    pad.hasRumble = SDL_JoystickHasRumble(joystick) == SDL_TRUE;
    outInfo.vendorId = SDL_JoystickGetVendor(joystick);
    outInfo.productId = SDL_JoystickGetProduct(joystick);
    outInfo.isGameController = pad.controller != nullptr;
    outInfo.hasRumble = pad.hasRumble;
    return true;
}

void SdlInputBackend::ClosePad(uint32_t slot) {
    Pad* pad = OpenSlot(slot);
    if (!pad) return;
    // Closing a controller also closes its joystick, so just one of the two is closed.
    if (pad->controller) {
        SDL_GameControllerClose(Controller(pad->controller));
    } else {
        SDL_JoystickClose(Joystick(pad->joystick));
    }
    *pad = Pad{};
}

bool SdlInputBackend::AcquirePad(uint32_t slot) {
    Pad* pad = OpenSlot(slot);
    // A pad pulled out keeps its slot but cannot be acquired.
    if (!pad || !SDL_JoystickGetAttached(Joystick(pad->joystick))) return false;
    pad->acquired = true;
    return true;
}

void SdlInputBackend::UnacquirePad(uint32_t slot) {
    if (Pad* pad = OpenSlot(slot)) pad->acquired = false;
}

bool SdlInputBackend::ReadPad(uint32_t slot, PadRecord& out) {
    Pad* pad = OpenSlot(slot);
    if (!pad || !pad->acquired) return false;
    // Fetches fresh state without waiting for the event pump. It comes before the attached check
    // so that a pad just pulled out is noticed in this read.
    SDL_JoystickUpdate();
    if (!SDL_JoystickGetAttached(Joystick(pad->joystick))) return false;
    // Clears old values so that inputs the pad lacks read as 0 and the hat as centred.
    out = PadRecord{};
    if (pad->controller) {
        ReadController(Controller(pad->controller), out);
    } else {
        ReadJoystick(Joystick(pad->joystick), out);
    }
    return true;
}

int32_t SdlInputBackend::SetRumbleMagnitude(uint32_t slot, int32_t magnitude) {
    Pad* pad = OpenSlot(slot);
    if (!pad || !pad->hasRumble) return -1;
    // The value is only stored: 12000 is kept as 10000 and returns 1. A rumble already running
    // keeps its strength until the next StartRumble.
    return ClampRumbleMagnitude(magnitude, pad->magnitude);
}

bool SdlInputBackend::StartRumble(uint32_t slot) {
    Pad* pad = OpenSlot(slot);
    if (!pad || !pad->hasRumble || !pad->acquired) return false;
    const uint16_t level = RumbleMotorLevel(pad->magnitude);
    // A new start replaces the running rumble and its time, so calls closer together than the
    // duration give an unbroken rumble.
    return SDL_JoystickRumble(Joystick(pad->joystick), level, level, kRumbleDurationMs) == 0;
}

// Needs no acquisition, unlike StartRumble, so a rumble can still be ended after the pad was
// unacquired.
void SdlInputBackend::StopRumble(uint32_t slot) {
    Pad* pad = OpenSlot(slot);
    if (pad && pad->hasRumble) SDL_JoystickRumble(Joystick(pad->joystick), 0, 0, 0);
}

InputBackend& GetSdlInputBackend() {
    // Made on the first call and shared by all callers; it reads nothing until Start has
    // succeeded.
    static SdlInputBackend backend;
    return backend;
}

}  // namespace platform
