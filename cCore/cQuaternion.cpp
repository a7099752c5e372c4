/*
 * Builds, multiplies, blends and unpacks rotation quaternions. Conversions to and from angles and
 * matrices expect unit length, and only Normalise restores it here. Results are worked out before
 * the members are written, so an input may be the object itself.
 */
#include "cCore/cQuaternion.h"

#include <cmath>

float cQuaternion::Normalise() {
    float len = std::sqrt(((x * x + y * y) + z * z) + w * w);
    float factor = 0.0f;
    if (len != 0.0f) {
        // Correctly rounded reciprocal, then one Newton step: the same bits on
        // every processor, unlike the hardware estimate.
        float r = 1.0f / len;
        factor = 2.0f * r - r * len * r;
    }
    Store(_mm_mul_ps(Load(), _mm_set1_ps(factor)));
    return len;
}

void cQuaternion::SetProduct(const cQuaternion& a, const cQuaternion& b) {
    float rx = a.x * b.w + b.x * a.w + a.z * b.y - a.y * b.z;
    float ry = a.y * b.w + b.y * a.w + a.x * b.z - a.z * b.x;
    float rz = a.z * b.w + b.z * a.w + a.y * b.x - a.x * b.y;
    float rw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    x = rx;
    y = ry;
    z = rz;
    w = rw;
}

void cQuaternion::SetFromMatrix(const cMatrix3& m) {
    float t = m.Get(0, 0) + m.Get(1, 1) + m.Get(2, 2);
    if (t > 0.0f) {
        // With a positive trace, s is 2w, so w is large enough to divide by. The identity has t =
        // 3, s = 2 and w = 1, and its vector part is 0.
        float s = std::sqrt(t + 1.0f);
        float f = 0.5f / s;
        float qx = (m.Get(2, 1) - m.Get(1, 2)) * f;
        float qy = (m.Get(0, 2) - m.Get(2, 0)) * f;
        float qz = (m.Get(1, 0) - m.Get(0, 1)) * f;
        x = qx;
        y = qy;
        z = qz;
        w = s / 2.0f;
        return;
    }
    // Largest diagonal element; strict comparisons keep the lower index on a tie.
    int i = 0;
    if (m.Get(1, 1) > m.Get(0, 0)) i = 1;
    if (m.Get(2, 2) > m.Get(i, i)) i = 2;
    // j and k follow i cyclically, which keeps the sign of the w term right. For a half turn about
    // x, with diagonal (1, -1, -1), i = 0, s = 2, qi = 1 and w = 0.
    int j = (i + 1) % 3;
    int k = (i + 2) % 3;
    float s = std::sqrt(m.Get(i, i) - (m.Get(j, j) + m.Get(k, k)) + 1.0f);
    // For a true rotation that gets here s is at least 1; the zero factor avoids dividing by
    // almost nothing with other matrices.
    float f = std::fabs(s) <= 1e-5f ? 0.0f : 0.5f / s;
    float qi = s / 2.0f;
    float qw = (m.Get(k, j) - m.Get(j, k)) * f;
    float qj = (m.Get(j, i) + m.Get(i, j)) * f;
    float qk = (m.Get(k, i) + m.Get(i, k)) * f;
    Set(i, qi);
    Set(j, qj);
    Set(k, qk);
    w = qw;
}

void cQuaternion::GetAxisAngle(cVector3& axis, float& angle) const {
    float sinSquared = 1.0f - w * w;
    if (sinSquared >= 1e-5f) {
        float f = 1.0f / std::sqrt(sinSquared);
        // This stores four lanes, so the axis's w lane receives the scaled w; the fallback below
        // leaves that lane alone.
        axis.Store(_mm_mul_ps(Load(), _mm_set1_ps(f)));
        // The angle is zero or negative about the stored axis: w = 0.5 gives 60 * -2 = -120
        // degrees.
        angle = AcosDegrees(w) * -2.0f;
        return;
    }
    axis.x = 0.0f;
    axis.y = 0.0f;
    axis.z = 1.0f;
    angle = 0.0f;
}

void cQuaternion::GetEuler(cVector3& angles) const {
    cMatrix3 m;
    m.SetFromQuaternion(*this);
    m.GetEuler(angles.x, angles.y, angles.z);
}

void cQuaternion::Slerp(const cQuaternion& a, const cQuaternion& b, float t) {
    if (a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w) {
        *this = a;
        return;
    }
    __m128 vb = b.Load();
    float d = ((a.x * b.x + a.y * b.y) + a.z * b.z) + a.w * b.w;
    // q and -q are the same rotation, so b is negated to blend along the shorter arc; d must
    // change sign with it.
    if (d < 0.0f) {
        vb = _mm_xor_ps(vb, _mm_set1_ps(-0.0f));
        d = -d;
    }
    float wa;
    float wb;
    // Nearly equal inputs would divide by a sine close to 0, so they are blended linearly. At d =
    // 0 and t = 0.5 the other branch gives both weights about 0.707.
    if (1.0f - d <= 1e-4f) {
        wa = 1.0f - t;
        wb = t;
    } else {
        float theta = AcosClamped(d);
        float sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
        wa = static_cast<float>(std::sin(static_cast<double>((1.0f - t) * theta))) / sinTheta;
        wb = static_cast<float>(std::sin(static_cast<double>(t * theta))) / sinTheta;
    }
    Store(_mm_add_ps(_mm_mul_ps(a.Load(), _mm_set1_ps(wa)), _mm_mul_ps(vb, _mm_set1_ps(wb))));
}
