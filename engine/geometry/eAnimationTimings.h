#pragma once
// Animation timing derived from the game's 600 ticks a second, set at
// start-up (SetAnimationTimings).
#include <cstdint>

extern int32_t eTicksPerAnimationFrame;  // 600 / 30 = 20
extern int32_t eDefaultBlendTicks;       // four animation frames: 80
extern float eBlendRatePerTick;          // 1 / (20 + 80) = 0.01

void SetAnimationTimings();
