#pragma once
// What the particle simulation and drawing share: vector lengths inline in
// their per-particle loops. The float square root of a float is the
// correctly rounded one, as the double root rounded once is, so these give
// exactly cVector3::Length and cVector3::Normalise.
#include "cCore/cVector3.h"

#include <cmath>

inline float ParticleLength(const cVector3& v) { return std::sqrt(v.Dot(v)); }

// Scales x, y, z and w by 1 / length; a zero vector stays and gives 0.
inline float ParticleNormalise(cVector3& v) {
    const float s = v.Dot(v);
    if (s == 0.0f) return 0.0f;
    const float length = std::sqrt(s);
    v.Scale(1.0f / length);
    return length;
}
