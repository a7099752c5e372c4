#pragma once
// Placement of an object: rotation rows, then the translation T. A point maps
// as v * R + T; SetProduct(a, b) applies a, then b.
#include "cCore/cMatrix3.h"

struct alignas(16) cTransform {
    cMatrix3 rotation;
    cVector3 translation;

    void SetIdentity();
    // a then b.
    void SetProduct(const cTransform& a, const cTransform& b);
    void SetFromEulerScaleTranslation(const cVector3& angles, const cVector3& scale,
                                      const cVector3& translation);
    void SetScaled(const cTransform& x, float sx, float sy, float sz);
    void TransformPoint(const cVector3& v, cVector3& out) const { out.SetTransformed(v, *this); }
    // General affine inverse; a near-singular rotation gives the identity
    // rotation and the negated translation.
    void SetInverse(const cTransform& x);
    // Stored as the translation, then rows 0, 1 and 2, three floats each
    // (48 bytes); the w lanes are neither stored nor read.
    void Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;
};

static_assert(sizeof(cTransform) == 64 && alignof(cTransform) == 16);
static_assert(std::is_trivially_copyable_v<cTransform> &&
              std::is_trivially_default_constructible_v<cTransform>);

// A copy of the identity.
cTransform TransformIdentity();
// True when the translations differ in x, y or z, or the rotations are not equal.
bool TransformDiffers(const cTransform& a, const cTransform& b);
// Inverse of a rigid transform: transposed rotation (w lanes 0), T' = -T * R^T.
void TransformSetRigidInverse(cTransform& out, const cTransform& x);

inline void cVector3::SetRotated(const cVector3& v, const cTransform& x) {
    SetRotated(v, x.rotation);
}
inline void cVector3::SetInverseRotated(const cVector3& v, const cTransform& x) {
    SetInverseRotated(v, x.rotation);
}

inline void cVector3::SetTransformed(const cVector3& v, const cTransform& x) {
    __m128 rotated =
        CombineRows(v.Load(), x.rotation.row0.Load(), x.rotation.row1.Load(), x.rotation.row2.Load());
    Store(_mm_add_ps(rotated, x.translation.Load()));
}

inline void cVector3::SetInverseTransformed(const cVector3& v, const cTransform& x) {
    cVector3 local;
    local.SetSubtract(v, x.translation);
    SetInverseRotated(local, x.rotation);
}
