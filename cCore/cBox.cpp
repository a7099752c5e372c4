/*
 * Grows axis-aligned boxes from points, other boxes and transformed corners, and tests them
 * against spheres and boxes. Growing starts from the inverted bounds of Reset, which give way to
 * the first point added. TestSphere and TestBox compare the bounds as they stand, without asking
 * IsEmpty.
 */
#include "cCore/cBox.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cSphere.h"

#include <cstring>

const int kBoxEdges[12][2] = {{0, 2}, {2, 6}, {6, 4}, {4, 0}, {0, 1}, {1, 5},
                              {5, 7}, {7, 3}, {3, 1}, {3, 2}, {7, 6}, {5, 4}};

void cBox::Reset() {
    min = {kFloatMax, kFloatMax, kFloatMax, kFloatMax};
    max = {-kFloatMax, -kFloatMax, -kFloatMax, -kFloatMax};
}

void cBox::AddPoints(int count, const void* points, size_t strideBytes) {
    const auto* p = static_cast<const unsigned char*>(points);
    // The points may lie at any alignment, hence the memcpy. A NaN coordinate fails both
    // comparisons and leaves the bounds as they were.
    for (int i = 0; i < count; ++i, p += strideBytes) {
        float v[3];
        std::memcpy(v, p, sizeof v);
        for (int axis = 0; axis < 3; ++axis) {
            float lo = min.Get(axis);
            float hi = max.Get(axis);
            min.Set(axis, v[axis] < lo ? v[axis] : lo);
            max.Set(axis, v[axis] > hi ? v[axis] : hi);
        }
    }
}

void cBox::AddBox(const cBox& b) {
    // An empty box need not hold the Reset bounds: merging one with min 5 and max 3 into 0..1
    // would stretch the result to 3.
    if (b.IsEmpty()) {
        return;
    }
    if (IsEmpty()) {
        *this = b;
        return;
    }
    min.SetMin(min, b.min);
    max.SetMax(max, b.max);
}

void cBox::SetInverseTransformed(const cBox& b, const cTransform& x) {
    if (b.IsEmpty()) {
        Reset();
        return;
    }
    cVector3 corners[8];
    // The corners are copied out before Reset, so b may be this very box.
    b.GetCorners(corners);
    Reset();
    for (cVector3& corner : corners) {
        cVector3 local;
        local.SetInverseTransformed(corner, x);
        AddPoint(local);
    }
}

void cBox::GetCorners(cVector3 out[8]) const {
    out[0] = min;
    for (int k = 1; k < 7; ++k) {
        out[k].x = (k & 4) ? max.x : min.x;
        out[k].y = (k & 2) ? max.y : min.y;
        out[k].z = (k & 1) ? max.z : min.z;
    }
    out[7] = max;
}

float cBox::GetRadius() const {
    cVector3 size;
    size.SetSubtract(max, min);
    return size.Length() * 0.5f;
}

int cBox::TestSphere(const cSphere& s) const {
    float centre[3] = {s.x, s.y, s.z};
    float e2 = 0.0f;
    // Sums the squared distance from centre to box. For a box 0..1 and a centre at (4, 5, 0.5)
    // that is 9 + 16 = 25, so a radius of 5 just reaches it.
    for (int axis = 0; axis < 3; ++axis) {
        float c = centre[axis];
        if (c > max.Get(axis)) {
            float d = c - max.Get(axis);
            e2 += d * d;
        } else if (c < min.Get(axis)) {
            float d = c - min.Get(axis);
            e2 += d * d;
        }
    }
    if (e2 == 0.0f) return 2;
    return s.radius * s.radius >= e2 ? 1 : 0;
}

int cBox::TestBox(const cBox& b) const {
    // Strict comparisons: boxes that only share a face are not disjoint.
    if (b.max.x < min.x || b.max.y < min.y || b.max.z < min.z || max.x < b.min.x || max.y < b.min.y ||
        max.z < b.min.z) {
        return 0;
    }
    if (b.max.x <= max.x && b.max.y <= max.y && b.max.z <= max.z && min.x <= b.min.x && min.y <= b.min.y &&
        min.z <= b.min.z) {
        return 2;
    }
    return 1;
}

void cBox::Read(cChunkReader& reader) {
    min.Read(reader);
    max.Read(reader);
}

void cBox::Write(cChunkWriter& writer) const {
    min.Write(writer);
    max.Write(writer);
}
