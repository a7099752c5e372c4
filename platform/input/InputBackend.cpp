/*
 * Rumble arithmetic: limits a magnitude to its range and scales it to a motor level.
 */
#include "platform/input/InputBackend.h"

namespace platform {

int32_t ClampRumbleMagnitude(int32_t magnitude, int32_t& outMagnitude) {
    if (magnitude < 0) {
        outMagnitude = 0;
        return 1;
    }
    if (magnitude > kRumbleMagnitudeMax) {
        outMagnitude = kRumbleMagnitudeMax;
        return 1;
    }
    outMagnitude = magnitude;
    return 0;
}

uint16_t RumbleMotorLevel(int32_t magnitude) {
    int32_t clamped = 0;
    ClampRumbleMagnitude(magnitude, clamped);
    // The division rounds down: 5000 gives 32767, and 10000 gives the full 65535.
    return uint16_t(int64_t(clamped) * 65535 / kRumbleMagnitudeMax);
}

}  // namespace platform
