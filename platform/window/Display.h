#pragma once
// Starting and stopping SDL's video part, which the window and the event
// pump need. Without a display (no SDL_VIDEODRIVER, DISPLAY or
// WAYLAND_DISPLAY) SDL's offscreen driver is chosen so that headless runs
// work. With a real display, fatal errors also show a message box.
// Main thread only.

namespace platform {

// Starts SDL's video and event parts; calls nest. False when SDL cannot
// start (its reason on stderr).
[[nodiscard]] bool StartDisplay();
// Undoes one StartDisplay; the last one stops SDL's video part.
void StopDisplay();
// Whether the running video driver shows windows to a user (not offscreen
// or dummy). False while the display is not started.
bool HasRealDisplay();

// The driver to force for a headless run, given the variables' values
// (null or empty counts as unset): "offscreen" when all three are unset,
// else null (SDL's own choice).
const char* HeadlessVideoDriver(const char* sdlVideoDriver, const char* display, const char* waylandDisplay);

}  // namespace platform
