#pragma once
// Scalar functions of the engine: signs, rounding, clamps, tolerant compares,
// degree-based trigonometry, angle wrapping and small equation solvers.
// Angles are degrees at every interface. The degree factors are floats widened
// to double; trigonometry runs in double and each result is rounded to float
// once, so that every machine computes the same bits.
#include <cstdint>

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kFloatMax = 3.4028235e38f;

// 1 for x >= 0 and for NaN, else -1.
inline float Sign(float x) {
    return x < 0.0f ? -1.0f : 1.0f;
}

float FloorFloat(float x);
float CeilFloat(float x);

// Halves away from zero; NaN and values beyond the i32 range give INT32_MIN.
int32_t RoundToInt(float x);

inline float ClampToMaximum(float x, float high) {
    return x < high ? x : high;
}
inline float ClampToMinimum(float x, float low) {
    return x > low ? x : low;
}
// A NaN x passes through unchanged.
inline float ClampToRange(float x, float low, float high) {
    if (low >= x) return low;
    if (high <= x) return high;
    return x;
}

bool IsNearZero(float x, float tolerance);
bool IsNearlyEqual(float a, float b, float tolerance);

float SinDegrees(float degrees);
float CosDegrees(float degrees);
float TanDegrees(float degrees);
float AsinDegrees(float x);  // x clamped to [-1, 1]
float AcosDegrees(float x);  // x clamped to [-1, 1]
float AcosClamped(float x);  // radians, x clamped to [-1, 1]
// atan2(y, x) in degrees, rounded once.
float Atan2Degrees(float y, float x);

// Heading in degrees of a direction's x and y: atan2(-x, y), in (-180, 180].
// A positive heading turns +y towards -x.
float HeadingDegreesFromXY(float x, float y);

// One step of wrapping: x - 360 above 180, x + 360 below -180.
float WrapAngleDegrees(float x);
// b - a, brought once into [-180, 180].
float AngleDifferenceDegrees(float a, float b);

// 0 below e0, 1 at or above e1, else t*t*(3 - 2t) with t = (x - e0) / (e1 - e0).
float SmoothStep(float x, float e0, float e1);
// from + (to - from) * t*t*(3 - 2t), t not clamped.
float SmoothLerp(float t, float from, float to);

// Roots of a t^2 + b t + c; false (roots 0) when there is none.
bool SolveQuadratic(float a, float b, float c, float& r1, float& r2);
// The root a sweep should use; false (t = 0) when none is non-negative.
bool SmallestNonNegativeRoot(float a, float b, float c, float& t);
