/*
 * Moves planes between spaces, mirrors and intersects them, and stores them as four floats. The
 * reflection relies on a unit normal. Arrays go through the same Read and Write as a single plane,
 * so both share one layout.
 */
#include "cCore/cPlane.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"

#include <cmath>

void cPlane::SetTransformed(const cPlane& plane, const cTransform& xf) {
    cVector3 n;
    n.SetRotated(plane.Normal(), xf.rotation);
    // A moved point gains translation.n along the new normal, so d does too: normal (0, 1, 0) with
    // d = 5, moved by (0, 2, 0), gives 7.
    float nd = plane.d + xf.translation.Dot(n);
    SetNormal(n);
    d = nd;
}

void cPlane::SetInverseTransformed(const cPlane& plane, const cTransform& xf) {
    cVector3 n0 = plane.Normal();
    cVector3 n;
    n.SetInverseRotated(n0, xf.rotation);
    // The translation is in parent space, so it is dotted with the unrotated normal n0.
    float nd = plane.d - xf.translation.Dot(n0);
    SetNormal(n);
    d = nd;
}

void cPlane::GetReflection(cTransform& out) const {
    // Rows of I - 2nn^T. For normal (0, 1, 0) and d = 3, y = 5 maps to -5 + 6 = 1.
    out.rotation.row0 = {1.0f - 2.0f * x * x, -2.0f * x * y, -2.0f * x * z, 0.0f};
    out.rotation.row1 = {-2.0f * x * y, 1.0f - 2.0f * y * y, -2.0f * y * z, 0.0f};
    out.rotation.row2 = {-2.0f * x * z, -2.0f * y * z, 1.0f - 2.0f * z * z, 0.0f};
    out.translation = {2.0f * d * x, 2.0f * d * y, 2.0f * d * z, 0.0f};
}

bool IntersectThreePlanes(const cPlane& pa, const cPlane& pb, const cPlane& pc, cVector3& out) {
    cVector3 na = pa.Normal();
    cVector3 nb = pb.Normal();
    cVector3 nc = pc.Normal();
    cVector3 bc, ca, ab;
    bc.SetCross(nb, nc);
    ca.SetCross(nc, na);
    ab.SetCross(na, nb);
    float det = na.Dot(bc);
    if (std::fabs(det) <= 1e-5f) {
        return false;
    }
    cVector3 sum;
    // Cramer's rule: each distance weights the cross product of the other two normals, and det
    // divides the sum.
    sum.SetWeightedSum(bc, pa.d, ca, pb.d, ab, pc.d);
    out.Store(_mm_div_ps(sum.Load(), _mm_set1_ps(det)));
    return true;
}

void cPlane::Read(cChunkReader& reader) {
    x = reader.ReadFloat();
    y = reader.ReadFloat();
    z = reader.ReadFloat();
    d = reader.ReadFloat();
}

void cPlane::Write(cChunkWriter& writer) const {
    writer.WriteFloat(x);
    writer.WriteFloat(y);
    writer.WriteFloat(z);
    writer.WriteFloat(d);
}

bool cArrayElement<cPlane>::ReadElements(cChunkReader& reader, int32_t count, cPlane* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Read(reader);
    }
    return reader.IsOk();
}

void cArrayElement<cPlane>::WriteElements(cChunkWriter& writer, int32_t count, const cPlane* first) {
    for (int32_t i = 0; i < count; ++i) {
        first[i].Write(writer);
    }
}
