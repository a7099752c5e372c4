#pragma once
// The fixed-step frame of a running map (gcMap::UpdateFrame) and what it
// steps with: the time scale and the scaled ticks the simulation receives,
// the debug mode flag and its step gate, the game's per-frame controller
// events, the listener cameras of the sound update and the coin key.
// Main thread only.
#include "engine/audio_input/eInputDeviceValues.h"

#include <cstdint>

struct cTransform;

// Set by the console operation; with viewport 0's free camera it gates the simulation.
extern uint8_t DebugModeEnabled;

// Keyboard control of the coin key ("5" on the main block).
inline constexpr int32_t kCoinKeyControl = 19;
// The input controls of the debug step gate: an analog hold and a single step.
inline constexpr int32_t kDebugHoldControl = 12;
inline constexpr int32_t kDebugStepControl = 13;
inline constexpr int32_t kMaxListeners = 5;

// With the coin key pressed, the game's "OnCoinDrop" runs: true then.
bool DispatchCoinDrop();
// Stores the scale and recomputes the scaled ticks from the ticks per frame.
void SetTimeScale(float scale);
float GetTimeScale();
// scale x ticks per frame, rounded half away from zero.
int32_t GetScaledTicks();
// What the simulation steps receive: the scaled ticks, never below 0.
int32_t GetSimulationTicks();

// The camera transforms of the viewports in use and shown, in viewport
// order, at most five; their count.
int32_t GatherListenerCameras(cTransform* out);
