#pragma once
// The one float-to-integer conversion of the engine. In-range values truncate
// towards zero; NaN and values outside the i32 range give 0x80000000, the
// result x86 gives for such values, so no conversion is ever undefined.
#include <cstdint>

inline int32_t FloatToInt32(double value) {
    // The comparisons are false for NaN, which therefore takes the fallback.
    if (value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<int32_t>(value);
    }
    return INT32_MIN;
}

// A float into a narrow field (a byte, a u16): in-range values truncate
// towards zero, values outside [low, high] clamp to it and NaN gives 0.
inline int32_t FloatToClampedInt(double value, int32_t low, int32_t high) {
    if (!(value == value)) return 0;
    if (value <= static_cast<double>(low)) return low;
    if (value >= static_cast<double>(high)) return high;
    return static_cast<int32_t>(value);
}
