// The mouse's frame: buttons and wheel, motion from the cursor over the
// shown frame or, while captured, from the device, the cursor in 2-D units,
// the system cursor, idle time and the drag rectangle's end.
#include "engine/audio_input/eInput.h"

#include "cCore/cMath.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInput_Local.h"
#include "engine/video/eVideoDevice.h"
#include "engine/world/eRenderSize2D.h"
#include "platform/video/WindowFrameSink.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kAnyButton = 0, kFirstButton = 1, kWheel = 4;

// Widening to 64 bits keeps the negation from overflowing: -2147483648 becomes 2147483648, which
// the clamp brings back to 2147483647.
int32_t Negated(int32_t value) {
    return int32_t(std::clamp<int64_t>(-int64_t(value), INT32_MIN, INT32_MAX));
}

// The 64-bit sum cannot overflow. A negative half counts as 0, which pins the result to 0;
// otherwise 310 + 20 with half 320 gives 320.
int32_t ClampedSum(int32_t a, int32_t b, int32_t half) {
    const int64_t bound = std::max(half, 0);
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, -bound, bound));
}

void ReadMouse(eMouseState& state) {
    eInputLocal& local = GetInputLocal();
    platform::InputBackend& backend = InputBackend();
    platform::MouseRecord device;
    // On a failed read the controls keep the resting values UpdateMouse set beforehand, and the
    // movement stays 0. The mouse is acquired again for a later frame.
    if (!backend.ReadMouse(device)) {
        (void)AcquireMouse();
        local.cursorReset = true;
        return;
    }
    eInputControl* c = state.controls;
    bool any = false;
    for (int32_t i = 0; i < 3; ++i) {
        const bool down = (device.buttons[i] & platform::kKeyDown) != 0;
        c[kFirstButton + i].raw = down ? kRawDown : 0;
        any = any || down;
    }
    c[kAnyButton].raw = any ? kRawDown : 0;
    // The wheel is one control with three levels: kRawDown for a positive turn, 0 for a negative
    // one and kStickRest for none. Zero is therefore not its idle value.
    c[kWheel].raw = device.wheel > 0 ? kRawDown : device.wheel < 0 ? 0 : kStickRest;

    const bool exclusive = GetInputGlobals().exclusiveMouse != 0 || state.captureCount > 0;
    // A change of mode takes effect by releasing the device and acquiring it again. The cursor
    // reset stops the distance travelled under the old mode from showing up as one big jump.
    if (exclusive != local.mouseExclusive) {
        backend.UnacquireMouse();
        (void)AcquireMouse();
        local.cursorReset = true;
    }
    // This tests the recorded mode, not the one wanted above, so the motion source follows what
    // local.mouseExclusive holds after the attempt to acquire.
    if (local.mouseExclusive) {
        state.moveX = device.x;
        state.moveY = Negated(device.y);
    } else if (backend.IsCursorInWindow()) {
        int32_t x = 0, y = 0;
        if (GetCursorPosition2D(&x, &y)) {
            // After a reset the first position only becomes the new base and gives no movement.
            // From then on a cursor going from 100 to 112 gives moveX 12.
            if (!local.cursorReset) {
                state.moveX = x - local.lastCursorX;
                state.moveY = y - local.lastCursorY;
            }
            local.lastCursorX = x;
            local.lastCursorY = y;
            local.cursorReset = false;
        }
    }
    const bool hidden = (state.cursorSprite.Get() != nullptr && backend.IsCursorInWindow()) || state.captureCount > 0;
    backend.ShowSystemCursor(!hidden);
}

}  // namespace

void InputScreenSize2D(int32_t* outWidth, int32_t* outHeight) {
    Get2DRenderSize(outWidth, outHeight);
}

void UpdateMouse(int32_t ticks, bool active, bool countIdle) {
    eInputRecords& records = GetInputRecords();
    eMouseState& state = records.mouse;
    eMouseState& previous = records.previousMouse;
    // The copy must come before the raw values are cleared, because the control updates and the
    // idle count below compare this frame with it.
    if (!GetInputLocal().renewed) previous.Assign(state);
    eInputControl* c = state.controls;
    for (eInputControl& control : state.controls) control.raw = 0;
    if (active) {
        state.present = 1;
        state.presenceChanged = state.present != previous.present;
    }
    // The loop above left the wheel at 0, which would read as a negative turn, so it is put at
    // rest separately.
    c[kWheel].raw = kStickRest;
    state.moveX = state.moveY = 0;
    if (active) {
        ReadMouse(state);
    } else {
        for (eInputControl& control : state.controls) control.pressTime = GetInputGlobals().clock;
    }
    for (int32_t i = kAnyButton; i < kWheel; ++i) {
        UpdateInputControl(c[i], previous.controls[i], false, false, 0);
        // The any-button entry comes first, so a particular button pressed in the same frame
        // overwrites it. Of several buttons the highest index stays.
        if (c[i].pressed) state.lastPressed = i;
    }
    UpdateInputControl(c[kWheel], previous.controls[kWheel], false, true, 0);

    int32_t width = 0, height = 0;
    InputScreenSize2D(&width, &height);
    // The cursor is a running sum of movements around the screen's centre. With a width of 640 it
    // stays within -320 and 320.
    state.cursorX = ClampedSum(state.cursorX, state.moveX, width / 2);
    state.cursorY = ClampedSum(state.cursorY, state.moveY, height / 2);
    state.cursorMoved = state.moveX != 0 || state.moveY != 0;
    UpdateIdleTicks(state.idleTicks, state.controls, previous.controls, kMouseControlCount, ticks, countIdle);

    // The rectangle stays readable for the frame of the release.
    if (c[kFirstButton].released) {
        state.dragEndMark = 1;
    } else if (state.dragEndMark != 0) {
        // Reached at the first update after the release that brings no new release, so the drag
        // stays shown for one whole frame in between.
        EndMouseDrag();
    }
}

// Both corners start at the same point, so IsMouseClick holds until UpdateMouseDrag moves the end
// more than one unit away.
void BeginMouseDrag(float x, float y, uint32_t colour, cObjectHandle handle) {
    eMouseState& state = GetInputRecords().mouse;
    state.dragStartX = state.dragEndX = x;
    state.dragStartY = state.dragEndY = y;
    state.dragColour = colour;
    state.dragSprite = handle;
    state.dragShown = 1;
}

void UpdateMouseDrag(float x, float y) {
    eMouseState& state = GetInputRecords().mouse;
    state.dragEndX = x;
    state.dragEndY = y;
}

// The drag may run in any direction: from (50, 20) to (30, 60) gives x 30, y 20, width 20 and
// height 40.
void GetMouseDragRect(float* outX, float* outY, float* outWidth, float* outHeight) {
    const eMouseState& state = GetInputRecords().mouse;
    *outX = std::min(state.dragStartX, state.dragEndX);
    *outY = std::min(state.dragStartY, state.dragEndY);
    *outWidth = std::fabs(state.dragEndX - state.dragStartX);
    *outHeight = std::fabs(state.dragEndY - state.dragStartY);
}

bool IsMouseClick() {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    GetMouseDragRect(&x, &y, &width, &height);
    return width <= 1.0f && height <= 1.0f;
}

// The corner coordinates are kept, so GetMouseDragRect still returns the last rectangle
// afterwards.
void EndMouseDrag() {
    eMouseState& state = GetInputRecords().mouse;
    state.dragShown = 0;
    state.dragSprite = cObjectHandle{};
    state.dragEndMark = 0;
}

bool IsCursorInWindow() {
    return GetInputLocal().started && InputBackend().IsCursorInWindow();
}

// Maps the cursor from window pixels to 2-D units with the origin in the centre and y upwards. For
// a 1280x720 frame shown at (0, 0) and a 640x360 screen, the cursor at (960, 180) gives (160, 90).
// On false the outputs are untouched.
bool GetCursorPosition2D(int32_t* outX, int32_t* outY) {
    platform::InputBackend& backend = InputBackend();
    uint32_t clientWidth = 0, clientHeight = 0;
    backend.GetClientSize(clientWidth, clientHeight);
    int32_t frameWidth = 0, frameHeight = 0;
    VideoGetResolution(&frameWidth, &frameHeight);
    if (frameWidth <= 0 || frameHeight <= 0) return false;
    // Where the frame is shown in the window, bars left out.
    const platform::VideoRect frame =
        platform::FitFrame(uint32_t(frameWidth), uint32_t(frameHeight), clientWidth, clientHeight);
    const int64_t shownWidth = frame.right - frame.left, shownHeight = frame.bottom - frame.top;
    // A window with no visible frame would otherwise cause a division by zero below.
    if (shownWidth <= 0 || shownHeight <= 0) return false;
    int32_t width = 0, height = 0;
    InputScreenSize2D(&width, &height);
    int32_t cursorX = 0, cursorY = 0;
    backend.GetCursorPosition(cursorX, cursorY);
    // Multiplying before dividing keeps the precision of the integer scaling. A cursor over the
    // bars gives a value beyond half the screen, which is not clamped to it here.
    const int64_t x = (int64_t(cursorX) - frame.left) * width / shownWidth - width / 2;
    const int64_t y = height / 2 - (int64_t(cursorY) - frame.top) * height / shownHeight;
    *outX = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    *outY = int32_t(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    return true;
}
