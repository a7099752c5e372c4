#pragma once
// Axis-aligned boxes. A box is empty exactly when max < min on all three axes;
// Reset gives the empty box that any added point replaces. Corner k takes x
// from max when bit 2 of k is set, y when bit 1 is set, z when bit 0 is set.
#include "cCore/cTransform.h"

struct cSphere;

struct alignas(16) cBox {
    cVector3 min, max;

    void Reset();
    bool IsEmpty() const { return max.x < min.x && max.y < min.y && max.z < min.z; }
    bool Contains(const cVector3& p) const {
        return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
    }
    void AddPoint(const cVector3& p) {
        min.SetMin(min, p);
        max.SetMax(max, p);
    }
    // Points of three floats (x, y, z) strideBytes apart; w lanes untouched.
    void AddPoints(int count, const void* points, size_t strideBytes);
    void AddBox(const cBox& b);
    // The box around b's corners taken into x's local space.
    void SetInverseTransformed(const cBox& b, const cTransform& x);
    void GetCorners(cVector3 out[8]) const;
    float GetRadius() const;
    // 2 when the centre lies in or on the box, 1 when the sphere reaches it, else 0.
    int TestSphere(const cSphere& s) const;
    // 0 disjoint, 2 when b lies inside, else 1.
    int TestBox(const cBox& b) const;
    // Stored as min, then max, x, y, z each (24 bytes).
    void Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;
};

static_assert(sizeof(cBox) == 32 && alignof(cBox) == 16);
static_assert(std::is_trivially_copyable_v<cBox>);

// Box corner pairs, in the order the sweeps visit them.
extern const int kBoxEdges[12][2];
