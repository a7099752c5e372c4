#pragma once
// What the particle simulation and drawing share: vector lengths inline in
// their per-particle loops, and w cleared without a partial store. The float square root of a float is the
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

// x, y and z kept, w cleared, on the whole vector: a store of w alone after a
// whole store stalls the next whole load.
inline void ParticleClearW(cVector3& v) {
    v.Store(_mm_and_ps(v.Load(), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
}

// a x b with w = 0, as cVector3::SetCross computes each lane (two products,
// then their difference), on the whole vector: the scalar stores of SetCross
// stall the whole load of a normalisation that follows.
inline void ParticleCross(cVector3& out, const cVector3& a, const cVector3& b) {
    const __m128 va = a.Load(), vb = b.Load();
    const __m128 ayzx = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 0, 2, 1)), bzxy = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 azxy = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 1, 0, 2)), byzx = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(3, 0, 2, 1));
    out.Store(_mm_sub_ps(_mm_mul_ps(ayzx, bzxy), _mm_mul_ps(azxy, byzx)));
    ParticleClearW(out);
}
