/*
 * Rounds, compares, converts angles and solves small equations on single floats, without shared
 * state. The inverse sine and cosine clamp their argument first, so a dot product that rounding
 * pushed to 1.0000001 gives an end angle and not NaN. SmallestNonNegativeRoot chooses between the
 * roots SolveQuadratic finds.
 */
#include "cCore/cMath.h"

#include "cCore/cFloatConvert.h"

#include <cmath>

float FloorFloat(float x) {
    return static_cast<float>(std::floor(static_cast<double>(x)));
}
float CeilFloat(float x) {
    return static_cast<float>(std::ceil(static_cast<double>(x)));
}

// 2.5 becomes 3.0 and gives 3, -2.5 becomes -3.0 and gives -3. NaN fails the test and takes the
// second return.
int32_t RoundToInt(float x) {
    // The sum is a float sum, as the rest of the engine computes it.
    if (x >= 0.0f) {
        return FloatToInt32(x + 0.5f);
    }
    return FloatToInt32(x - 0.5f);
}

bool IsNearZero(float x, float tolerance) {
    return std::fabs(x) <= tolerance;
}
bool IsNearlyEqual(float a, float b, float tolerance) {
    // The difference of two equal infinities is NaN, so they do not count as nearly equal.
    return std::fabs(a - b) <= tolerance;
}

namespace {

double ToRadians(float degrees) {
    return static_cast<double>(degrees) * static_cast<double>(kDegreesToRadians);
}

float ToDegrees(double radians) {
    return static_cast<float>(radians * static_cast<double>(kRadiansToDegrees));
}

}  // namespace

float SinDegrees(float degrees) {
    return static_cast<float>(std::sin(ToRadians(degrees)));
}
float CosDegrees(float degrees) {
    return static_cast<float>(std::cos(ToRadians(degrees)));
}
float TanDegrees(float degrees) {
    return static_cast<float>(std::tan(ToRadians(degrees)));
}

float AsinDegrees(float x) {
    return ToDegrees(std::asin(static_cast<double>(ClampToRange(x, -1.0f, 1.0f))));
}

float AcosDegrees(float x) {
    return ToDegrees(std::acos(static_cast<double>(ClampToRange(x, -1.0f, 1.0f))));
}

float AcosClamped(float x) {
    return static_cast<float>(std::acos(static_cast<double>(ClampToRange(x, -1.0f, 1.0f))));
}

float Atan2Degrees(float y, float x) {
    return ToDegrees(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}

float HeadingDegreesFromXY(float x, float y) {
    float heading = Atan2Degrees(-x, y);
    // atan2 gives -180 when -x is negative zero and y is negative: direction (0, -1) yields -180
    // and leaves as 180.
    if (heading <= -180.0f) {
        heading += 360.0f;
    }
    return heading;
}

float WrapAngleDegrees(float x) {
    if (x > 180.0f) return x - 360.0f;
    if (x < -180.0f) return x + 360.0f;
    return x;
}

// From 170 to -170 the plain difference is -340, which becomes 20, the short way round.
float AngleDifferenceDegrees(float a, float b) {
    float d = b - a;
    if (std::fabs(d) <= 180.0f) return d;
    if (d > 180.0f) return d - 360.0f;
    if (d < -180.0f) return d + 360.0f;
    return d;  // NaN
}

float SmoothStep(float x, float e0, float e1) {
    if (x < e0) return 0.0f;
    if (x >= e1) return 1.0f;
    // With e0 equal to e1 a number has already returned 0 or 1, so the division by zero is not
    // reached.
    float t = (x - e0) / (e1 - e0);
    return t * t * (3.0f - 2.0f * t);
}

float SmoothLerp(float t, float from, float to) {
    return from + (to - from) * (t * t * (3.0f - 2.0f * t));
}

bool SolveQuadratic(float a, float b, float c, float& r1, float& r2) {
    // A tiny a would blow up the division, so the equation is then solved as b t + c with both
    // roots equal.
    if (std::fabs(a) > 1e-5f) {
        float disc = b * b - 4.0f * a * c;
        if (disc < 0.0f) {
            r1 = r2 = 0.0f;
            return false;
        }
        float s = std::sqrt(disc);
        // The roots are not sorted: 1, -3, 2 gives r1 = 2 and r2 = 1, while a negative a puts the
        // smaller root in r1.
        r1 = (s - b) / (2.0f * a);
        r2 = (-b - s) / (2.0f * a);
        return true;
    }
    if (std::fabs(b) > 1e-5f) {
        r1 = r2 = -c / b;
        return true;
    }
    r1 = r2 = 0.0f;
    return false;
}

bool SmallestNonNegativeRoot(float a, float b, float c, float& t) {
    float r1 = 0.0f;
    float r2 = 0.0f;
    if (!SolveQuadratic(a, b, c, r1, r2) || (r1 < 0.0f && r2 < 0.0f)) {
        t = 0.0f;
        return false;
    }
    if (r1 >= 0.0f && r2 > 0.0f) {
        t = r1 < r2 ? r1 : r2;
    } else {
        // With one root negative the larger is the one to use: 3 and -1 give 3.
        t = r1 > r2 ? r1 : r2;
    }
    return true;
}
