#pragma once
// Rotations as quaternions (x, y, z vector part, w scalar part), used by
// animation. Products follow the row-vector convention of the matrices: the
// vector part's cross term of SetProduct(a, b) is b x a.
#include "cCore/cMatrix3.h"

struct alignas(16) cQuaternion {
    float x, y, z, w;

    __m128 Load() const { return _mm_load_ps(&x); }
    void Store(__m128 v) { _mm_store_ps(&x, v); }
    float Get(int i) const { return i == 0 ? x : i == 1 ? y : i == 2 ? z : w; }
    void Set(int i, float value) {
        if (i == 0)
            x = value;
        else if (i == 1)
            y = value;
        else if (i == 2)
            z = value;
        else
            w = value;
    }

    // Scales all four components to unit length and returns the old length;
    // a zero quaternion stays zero.
    float Normalise();
    void SetProduct(const cQuaternion& a, const cQuaternion& b);
    void SetFromMatrix(const cMatrix3& m);
    // Axis (0, 0, 1) and angle 0 when the rotation has no usable axis.
    void GetAxisAngle(cVector3& axis, float& angle) const;
    // Heading, pitch and roll into x, y, z.
    void GetEuler(cVector3& angles) const;
    // Not normalised afterwards; equal inputs give a bit for bit.
    void Slerp(const cQuaternion& a, const cQuaternion& b, float t);
};

static_assert(sizeof(cQuaternion) == 16 && alignof(cQuaternion) == 16);
static_assert(std::is_trivially_copyable_v<cQuaternion>);
