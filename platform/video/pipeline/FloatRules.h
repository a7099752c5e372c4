#pragma once
// The pipeline's float rules: one float-to-integer conversion (in-range values
// truncate, NaN and out-of-range give INT32_MIN, the x86 result) and saturation
// that sends NaN to 0, so no later index or byte is ever undefined.
#include <cstdint>

namespace platform::pipeline {

inline int32_t ToInt32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) {  // false for NaN
        return static_cast<int32_t>(value);
    }
    return INT32_MIN;
}

inline float Saturate(float value) {
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// 0..1 to a byte, round to nearest; NaN gives 0.
inline uint8_t UnitToByte(float value) {
    return static_cast<uint8_t>(static_cast<int>(Saturate(value) * 255.0f + 0.5f));
}

inline bool IsFinite(float value) {
    return value - value == 0.0f;  // false for NaN and infinities
}

}  // namespace platform::pipeline
