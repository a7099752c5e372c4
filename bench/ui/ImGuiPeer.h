#pragma once
// The peer immediate-mode library's context for the interface benchmarks:
// a 640 x 480 display at 30 frames a second, no settings file, the font
// atlas built once.
namespace bench {

// Creates the context on the first call; then firstFrame runs once.
void StartImGuiPeer(void (*firstFrame)());

}  // namespace bench
