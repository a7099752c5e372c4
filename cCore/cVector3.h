#pragma once
// Points and directions: four-float rows (x, y, z and a spare lane w), 16-byte
// aligned and combined as packed SSE2 values. Lane-wise operations carry w;
// geometric measures use x, y and z only. Sums run in one fixed order on every
// machine: dot products (x*x' + y*y') + z*z', row combinations row 0, then
// row 1, then row 2, then the translation. A default-constructed value is
// uninitialised.
#include "cCore/cMath.h"

#include <emmintrin.h>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class cChunkReader;
class cChunkWriter;
struct cMatrix3;
struct cTransform;

struct cVector2 {
    float x, y;

    void SetMax(const cVector2& v) {
        x = v.x > x ? v.x : x;
        y = v.y > y ? v.y : y;
    }
    // Returns the old length; a zero vector stays unchanged and gives 0.
    float Normalise();
};

struct alignas(16) cVector3 {
    float x, y, z, w;
    // Stored as x, y, z (12 bytes); w is neither stored nor read.
    void Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;

    // Aligned packed access: a misaligned vector traps here.
    __m128 Load() const { return _mm_load_ps(&x); }
    void Store(__m128 v) { _mm_store_ps(&x, v); }

    float Get(int axis) const { return axis == 0 ? x : axis == 1 ? y : axis == 2 ? z : w; }
    void Set(int axis, float value) {
        if (axis == 0)
            x = value;
        else if (axis == 1)
            y = value;
        else if (axis == 2)
            z = value;
        else
            w = value;
    }

    void SetAdd(const cVector3& a, const cVector3& b) { Store(_mm_add_ps(a.Load(), b.Load())); }
    void SetSubtract(const cVector3& a, const cVector3& b) { Store(_mm_sub_ps(a.Load(), b.Load())); }
    void Add(const cVector3& v) { SetAdd(*this, v); }
    void Subtract(const cVector3& v) { SetSubtract(*this, v); }
    void SetScaled(const cVector3& v, float s) { Store(_mm_mul_ps(v.Load(), _mm_set1_ps(s))); }
    void Scale(float s) { SetScaled(*this, s); }
    void AddScaled(const cVector3& v, float s) {
        Store(_mm_add_ps(Load(), _mm_mul_ps(v.Load(), _mm_set1_ps(s))));
    }
    void SetAddScaled(const cVector3& a, const cVector3& b, float s) {
        Store(_mm_add_ps(a.Load(), _mm_mul_ps(b.Load(), _mm_set1_ps(s))));
    }
    void SetWeightedSum(const cVector3& a, float s1, const cVector3& b, float s2) {
        Store(_mm_add_ps(_mm_mul_ps(a.Load(), _mm_set1_ps(s1)), _mm_mul_ps(b.Load(), _mm_set1_ps(s2))));
    }
    void SetWeightedSum(const cVector3& a, float s1, const cVector3& b, float s2, const cVector3& c,
                        float s3) {
        __m128 sum = _mm_add_ps(_mm_mul_ps(a.Load(), _mm_set1_ps(s1)), _mm_mul_ps(b.Load(), _mm_set1_ps(s2)));
        Store(_mm_add_ps(sum, _mm_mul_ps(c.Load(), _mm_set1_ps(s3))));
    }
    // Negates x, y and z; w is copied.
    void SetNegated(const cVector3& v) {
        Store(_mm_xor_ps(v.Load(), _mm_castsi128_ps(_mm_set_epi32(0, INT32_MIN, INT32_MIN, INT32_MIN))));
    }
    // a + (b - a) * t on four lanes; t is not clamped.
    void SetLerp(const cVector3& a, const cVector3& b, float t) {
        __m128 va = a.Load();
        Store(_mm_add_ps(va, _mm_mul_ps(_mm_sub_ps(b.Load(), va), _mm_set1_ps(t))));
    }
    void SetMin(const cVector3& a, const cVector3& b) { Store(_mm_min_ps(a.Load(), b.Load())); }
    void SetMax(const cVector3& a, const cVector3& b) { Store(_mm_max_ps(a.Load(), b.Load())); }

    float Dot(const cVector3& v) const { return (x * v.x + y * v.y) + z * v.z; }
    // w = 0.
    void SetCross(const cVector3& a, const cVector3& b) {
        float cx = a.y * b.z - a.z * b.y;
        float cy = a.z * b.x - a.x * b.z;
        float cz = a.x * b.y - a.y * b.x;
        // One store: a vector load of the result then forwards from it.
        Store(_mm_set_ps(0.0f, cz, cy, cx));
    }
    float LengthSquared() const { return Dot(*this); }
    float Length() const { return static_cast<float>(std::sqrt(static_cast<double>(LengthSquared()))); }
    float DistanceSquared(const cVector3& p) const;
    float Distance(const cVector3& p) const;
    // Scales all four lanes by the float 1/len and returns len; a vector of
    // length 0 is left as it is and gives 0.
    float Normalise() {
        const float s = LengthSquared();
        if (s == 0.0f) {
            return 0.0f;
        }
        const float len = static_cast<float>(std::sqrt(static_cast<double>(s)));
        Scale(1.0f / len);
        return len;
    }
    // Each of x, y, z within the tolerance.
    bool IsNearlyEqual(const cVector3& v, float tolerance) const {
        __m128 diff = _mm_sub_ps(Load(), v.Load());
        __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), diff);
        return (_mm_movemask_ps(_mm_cmple_ps(magnitude, _mm_set1_ps(tolerance))) & 7) == 7;
    }

    // (-sin h, cos h, 0); w unchanged.
    void SetFromHeading(float headingDegrees);
    // (-sin h cos p, cos h cos p, sin p); w unchanged.
    void SetFromHeadingPitch(float headingDegrees, float pitchDegrees);
    // Three signed 16-bit values in units of 1/128; w unchanged.
    void SetFromShorts(const int16_t s[3]);

    // v.x*row0 + v.y*row1 + v.z*row2 on four lanes.
    void SetRotated(const cVector3& v, const cMatrix3& m);
    void SetRotated(const cVector3& v, const cTransform& x);
    // (v.row0, v.row1, v.row2, 0): v times the transpose.
    void SetInverseRotated(const cVector3& v, const cMatrix3& m);
    void SetInverseRotated(const cVector3& v, const cTransform& x);
    // v * R + T.
    void SetTransformed(const cVector3& v, const cTransform& x);
    // The point in x's local space: exact for rigid transforms.
    void SetInverseTransformed(const cVector3& v, const cTransform& x);
    // normalise((b - a) x (c - b)).
    void SetTriangleNormal(const cVector3& a, const cVector3& b, const cVector3& c);
};

static_assert(sizeof(cVector3) == 16 && alignof(cVector3) == 16);

// v.x*r0 + v.y*r1 + v.z*r2 on four lanes, summed in that order.
inline __m128 CombineRows(__m128 v, __m128 r0, __m128 r1, __m128 r2) {
    __m128 vx = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    __m128 vy = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
    __m128 vz = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(vx, r0), _mm_mul_ps(vy, r1)), _mm_mul_ps(vz, r2));
}
static_assert(std::is_trivially_copyable_v<cVector3> && std::is_trivially_default_constructible_v<cVector3>);
static_assert(sizeof(cVector2) == 8 && std::is_trivially_copyable_v<cVector2>);

// Two vectors, stored as the first's x, y, z and then the second's.
struct cVector3Pair {
    cVector3 first, second;
};
static_assert(sizeof(cVector3Pair) == 32 && alignof(cVector3Pair) == 16);

template <class T>
struct cArrayElement;

template <>
struct cArrayElement<cVector3> {
    static constexpr uint32_t kLeastStoredBytes = 12;
    static bool ReadElements(cChunkReader& reader, int32_t count, cVector3* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const cVector3* first);
};

template <>
struct cArrayElement<cVector3Pair> {
    static constexpr uint32_t kLeastStoredBytes = 24;
    static bool ReadElements(cChunkReader& reader, int32_t count, cVector3Pair* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const cVector3Pair* first);
};

// Arc sine of d.z in degrees; d is not normalised.
float Vec3PitchDegrees(const cVector3& d);
// Heading of d's x and y in degrees, in (-180, 180].
float Vec3HeadingDegrees(const cVector3& d);
void Vec3YawPitchDegrees(const cVector3& d, float& headingDegrees, float& pitchDegrees);

// Uniform cubic B-spline weights of t in [0, 1].
void GetBSplineWeights(float t, float w[4]);
// Sums the four points around a segment (indices clamped into the list) with
// the weights into out's x, y, z. Points lie strideBytes apart; a count of 0
// reads nothing and gives zero. w is unchanged.
void EvaluateSplineWeights(int segment, const float w[4], const void* points, int count, size_t strideBytes,
                           cVector3& out);
void EvaluateBSpline(int segment, float t, const void* points, int count, size_t strideBytes, cVector3& out);
