#pragma once
// The input layer: keyboard, mouse and up to four gamepads on the platform's
// input back end, read once a frame into the state records (eInputState.h).
// Devices come and go with the window's device-change message; a change
// re-enumerates the pads at the next update, in index order. Main thread
// only.
#include "cCore/cObjectHandle.h"
#include "engine/audio_input/eInputControl.h"

#include <cstdint>

namespace platform {
class InputBackend;
}
class eCamera;

// The back end InputStartup uses; null gives SDL's.
void SetInputBackend(platform::InputBackend* backend);

// Starts the back end, enumerates the pads, registers the device-change
// callback, makes keyboard and mouse, clears the capture count, the second
// counter and the cursor object and resets every record. False only when
// keyboard and mouse cannot be had.
[[nodiscard]] bool InputStartup();
// Unregisters the callback, releases every pad and clears its record, stops the back end.
void InputShutdown();

namespace eInput {

// Advances the input clock, then updates the gamepads, the mouse and the
// keyboard. Inactive: no device is read, raws stay at rest and every press
// time becomes the clock; the previous records keep the last read state, so
// a control held through inactive updates is not pressed again at the next
// read (the press that opened a modal dialog does not act in it). Idle ticks
// count only with countIdle.
void Update(int32_t ticks, bool active, bool countIdle);
// The pads' records constructed and their devices released, both mouse
// records reset and both keyboard records cleared.
void Reset();
void ResetGamepadStates();
void ResetKeyboardStates();
// Counted: the first Suspend releases every device, the last Resume
// acquires them again; while suspended nothing can be acquired.
void Suspend();
void Resume();
// Whether a Suspend is still waiting for its Resume.
bool IsSuspended();
// Pad n, or all four for a negative n; a released pad is acquired again by its next read.
void UnacquireGamepads(int32_t pad);
// The pad's rumble setting; clearing it stops the pad's rumble and releases it.
void SetRumbleEnabled(int32_t pad, bool enabled);

// The values of controls 83 and 84, (0, 0) for a pad outside 0..3.
void GetPadCursorPosition(int32_t pad, float* outX, float* outY);
// A pad's idle ticks; for a negative pad the least of the four; 0 for a pad above 3.
int32_t GetPadIdleTicks(int32_t pad);

// One stick's turn accumulator after this frame: row is the stick's
// controls x, y, magnitude, angle, first and second spin control. A full
// 270 degrees sets the second spin control's raw (the first one the other
// way) and starts again at 0; a stick at rest returns 0.
float UpdateStickSpin(float accumulator, eInputControl* current, const eInputControl* previous, const int32_t row[6]);
void UpdateKeyboard(int32_t ticks, bool active, bool countIdle);

}  // namespace eInput

// A gamepad control's record; zeroed while input is not enabled or for a
// device outside 0..3 or a control outside 0..85.
eInputControl GetInputControlState(int32_t device, int32_t control);
// The lowest index with an attached pad; -1 for none or while input is not enabled.
int32_t InputFindFirstGamepad();
void InputResetIdleTimes();
void InputMarkDevicesPresent();

// ---- Mouse drag rectangle and cursor ----

// handle: a sprite, or a sprite material for the edges alone.
void BeginMouseDrag(float x, float y, uint32_t colour, cObjectHandle handle);
void UpdateMouseDrag(float x, float y);
// The smaller corner and the absolute size.
void GetMouseDragRect(float* outX, float* outY, float* outWidth, float* outHeight);
// Both sides at most 1.0.
bool IsMouseClick();
void EndMouseDrag();
// While the rectangle is shown, its edges one unit wide in the drag colour:
// for a sprite handle the sprite at the cursor first and the edges in its
// material; for a sprite material's handle the edges in that material with
// the drag colour; nothing for another class.
void DrawMouseDrag(eCamera* camera);
// The mouse's cursor sprite at its position while the mouse is present and
// the hide (capture) count is below 1.
void DrawMouseCursor(eCamera* camera);
// Pad 0..3's cursor sprite at its cursor position while the pad is present
// and its cursor shown.
void DrawPadCursor(int32_t pad, eCamera* camera);
void DrawPadCursors(eCamera* camera);
// The mouse cursor, then the drag rectangle.
void DrawPointerOverlay(eCamera* camera);

// The window has the focus and the cursor lies over it.
bool IsCursorInWindow();
// The cursor over the shown frame in 2-D units, (0, 0) at the centre, y up;
// false (outputs untouched) while the window or the frame has no area.
[[nodiscard]] bool GetCursorPosition2D(int32_t* outX, int32_t* outY);
