#pragma once
// Rays and segments: origin, unit direction and length. A negative length is
// unbounded (the casts stop at 1e6); each cast states how it takes 0.
#include "cCore/cBox.h"
#include "cCore/cCapsule.h"
#include "cCore/cSphere.h"
#include "cCore/cTriangle.h"

struct alignas(16) cRay {
    cVector3 origin;
    cVector3 direction;
    float length;

    // A zero-length pair keeps a zero direction.
    void SetFromPoints(const cVector3& from, const cVector3& to);
    void SetInverseTransformed(const cRay& ray, const cTransform& x);

    // Bounded by the length alone (a negative length misses everything ahead).
    bool IntersectPlane(const cPlane& plane, cRayHit& hit, bool storeNormal, bool acceptBehind) const;
    // Length 0 misses.
    bool TestSphere(const cSphere& s) const;
    bool IntersectSphere(const cSphere& s, cRayHit& hit, uint8_t& startedInside) const;
    // Length 0 counts as unbounded.
    bool TestBox(const cBox& box) const;
    // The normal is that of the face the ray enters through.
    bool IntersectBox(const cBox& box, cRayHit& hit, uint8_t& startedInside) const;
    // Indices must be below vertexCount (the mesh readers check them at load).
    bool IntersectTriangles(const cVector3* vertices, int vertexCount, const uint16_t* indices,
                            int triangleCount, bool twoSided, cRayHit& hit) const;
    bool IntersectTriangleRecords(const cTriangle* triangles, int count, bool twoSided, cRayHit& hit) const;
    // Only a length of exactly -1 is unbounded here; closest receives the axis
    // point nearest the origin.
    bool IntersectCapsule(const cCapsule& capsule, cRayHit& hit, uint8_t& startedInside, cVector3& closest,
                          bool noCaps) const;

    float Limit() const { return length < 0.0f ? 1e6f : length; }
};

static_assert(std::is_trivially_copyable_v<cRay> && alignof(cRay) == 16);
