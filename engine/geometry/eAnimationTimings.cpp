/*
 * Derives the three shared timing values from the tick rate; they stay zero until
 * SetAnimationTimings runs, so it must precede their first use.
 */
#include "engine/geometry/eAnimationTimings.h"

#include "cCore/cTickClock.h"

int32_t eTicksPerAnimationFrame = 0;
int32_t eDefaultBlendTicks = 0;
float eBlendRatePerTick = 0.0f;

void SetAnimationTimings() {
    eTicksPerAnimationFrame = static_cast<int32_t>(kTicksPerSecond / 30);
    eDefaultBlendTicks = 4 * eTicksPerAnimationFrame;
    eBlendRatePerTick = 1.0f / static_cast<float>(eTicksPerAnimationFrame + eDefaultBlendTicks);
}
