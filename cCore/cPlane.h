#pragma once
// Planes: a unit normal and a distance d in the w lane. A point p lies on the
// positive side (the inside) when n.p >= d.
#include "cCore/cTransform.h"

struct alignas(16) cPlane {
    float x, y, z, d;
    // Stored as the normal's x, y, z, then the distance.
    void Read(cChunkReader& reader);
    void Write(cChunkWriter& writer) const;

    cVector3 Normal() const { return {x, y, z, 0.0f}; }
    void SetNormal(const cVector3& n) {
        x = n.x;
        y = n.y;
        z = n.z;
    }
    float Dot(const cVector3& p) const { return (x * p.x + y * p.y) + z * p.z; }

    // 2 when p is inside (n.p >= d), else 0.
    int TestPoint(const cVector3& p) const { return Dot(p) >= d ? 2 : 0; }
    // From x's local space into its parent.
    void SetTransformed(const cPlane& plane, const cTransform& x);
    // Into x's local space; exact for rigid transforms.
    void SetInverseTransformed(const cPlane& plane, const cTransform& x);
    // The mirror transform of this plane.
    void GetReflection(cTransform& out) const;
};

static_assert(sizeof(cPlane) == 16 && alignof(cPlane) == 16);
static_assert(std::is_trivially_copyable_v<cPlane>);

template <>
struct cArrayElement<cPlane> {
    static constexpr uint32_t kLeastStoredBytes = 16;
    static bool ReadElements(cChunkReader& reader, int32_t count, cPlane* first);
    static void WriteElements(cChunkWriter& writer, int32_t count, const cPlane* first);
};

// The common point of three planes; nearly parallel planes leave out unchanged
// and give false.
bool IntersectThreePlanes(const cPlane& pa, const cPlane& pb, const cPlane& pc, cVector3& out);
