#pragma once
// The frame log (BRAZENFALL_FRAME_LOG, read with the run limit): after each
// presented frame one line "frame F ms T image I state S map M": the
// frame's number, the monotonic clock in milliseconds (the same clock in
// every process of the machine), the CRC-32 of the back buffer and the
// replicated entities' state hash, both in hexadecimal (image 0 without a
// back buffer), and the id of the map the frame showed (16 hexadecimal
// digits, 0 without a map), so a map's last frame can be found. Lines go
// straight to the file, so a killed process leaves every frame it finished.
// Main thread only.
#include <cstdint>

// Opens (empties) the log and makes it follow the presented frames; false,
// with one line, when the file cannot be made.
bool StartFrameLog(const char* path);
// Closes it; the frames are no longer followed.
void StopFrameLog();
// The line of the frame; nothing while no log is open.
void LogPresentedFrame(int32_t frame);
