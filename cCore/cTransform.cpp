/*
 * Builds, combines, inverts and stores placements made of rotation rows and a translation. Points
 * are row vectors, so scales act on rows and the left factor of a product applies first. Results
 * that depend on an input are held in locals until that input has been read, which lets the output
 * be one of the inputs.
 */
#include "cCore/cTransform.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"

#include <cmath>

// Built once, on first use from any thread.
cTransform TransformIdentity() {
    static const cTransform identity = [] {
        cTransform built;
        built.rotation = Matrix3Identity();
        built.translation = {0.0f, 0.0f, 0.0f, 0.0f};
        return built;
    }();
    return identity;
}

void cTransform::SetIdentity() {
    *this = TransformIdentity();
}

void cTransform::SetProduct(const cTransform& a, const cTransform& b) {
    cVector3 t;
    // Needs b's rotation as it was, so it comes before the rotation is written: this object may be
    // b.
    t.SetTransformed(a.translation, b);
    rotation.SetProduct(a.rotation, b.rotation);
    translation = t;
}

void cTransform::SetFromEulerScaleTranslation(const cVector3& angles, const cVector3& scale,
                                              const cVector3& newTranslation) {
    cVector3 t = newTranslation;
    float sx = scale.x;
    float sy = scale.y;
    float sz = scale.z;
    rotation.SetFromEulerVector(angles);
    // Scaling the rows applies the scale before the rotation: sx = 2 on row 0 acts like doubling
    // v.x first.
    rotation.row0.Scale(sx);
    rotation.row1.Scale(sy);
    rotation.row2.Scale(sz);
    translation = t;
}

void cTransform::SetScaled(const cTransform& x, float sx, float sy, float sz) {
    rotation.row0.SetScaled(x.rotation.row0, sx);
    rotation.row1.SetScaled(x.rotation.row1, sy);
    rotation.row2.SetScaled(x.rotation.row2, sz);
    translation = x.translation;
}

void cTransform::SetInverse(const cTransform& x) {
    const cMatrix3& r = x.rotation;
    float det = r.GetDeterminant();
    cVector3 negT;
    negT.SetNegated(x.translation);
    // A uniform scale of 0.02 has determinant 0.000008 and takes this branch; 0.03 gives 0.000027
    // and is inverted.
    if (std::fabs(det) <= 1e-5f) {
        rotation.SetIdentity();
        translation = negT;
        return;
    }
    // Column j of the inverse is the cross product of the other two rows.
    cVector3 c0, c1, c2;
    c0.SetCross(r.row1, r.row2);
    c1.SetCross(r.row2, r.row0);
    c2.SetCross(r.row0, r.row1);
    __m128 d = _mm_set1_ps(det);
    cMatrix3 inverse;
    // _mm_set_ps takes the highest lane first, so c0.x lands in x and the 0 in w.
    inverse.row0.Store(_mm_div_ps(_mm_set_ps(0.0f, c2.x, c1.x, c0.x), d));
    inverse.row1.Store(_mm_div_ps(_mm_set_ps(0.0f, c2.y, c1.y, c0.y), d));
    inverse.row2.Store(_mm_div_ps(_mm_set_ps(0.0f, c2.z, c1.z, c0.z), d));
    rotation = inverse;
    // From p = v * R + T follows v = (p - T) * R^-1, so the new translation is -T turned by the
    // inverse.
    translation.SetRotated(negT, inverse);
}

bool TransformDiffers(const cTransform& a, const cTransform& b) {
    if (a.translation.x != b.translation.x || a.translation.y != b.translation.y ||
        a.translation.z != b.translation.z) {
        return true;
    }
    return !a.rotation.Equals(b.rotation);
}

// Holds only without scale: for a row scaled by 2 the transpose keeps the 2, where SetInverse
// gives 0.5.
void TransformSetRigidInverse(cTransform& out, const cTransform& x) {
    cMatrix3 transposed;
    transposed.SetTranspose(x.rotation);
    cVector3 negT;
    negT.SetNegated(x.translation);
    out.rotation = transposed;
    out.translation.SetRotated(negT, transposed);
}

// The order must match Write, translation first, although it is the last field.
void cTransform::Read(cChunkReader& reader) {
    translation.Read(reader);
    rotation.row0.Read(reader);
    rotation.row1.Read(reader);
    rotation.row2.Read(reader);
}

void cTransform::Write(cChunkWriter& writer) const {
    translation.Write(writer);
    rotation.row0.Write(writer);
    rotation.row1.Write(writer);
    rotation.row2.Write(writer);
}
