#pragma once
// Triangle records of collision meshes, the results of ray casts and sphere
// contacts, and closest points on triangles, segments and lines.
//
// Feature codes: 1 face, 2 edge a-b, 4 edge b-c, 8 edge c-a, 16 vertex a,
// 32 vertex b, 64 vertex c, 255 degenerate triangle. The feature flags of a
// record allow edges (bits 0-2) and vertices (bits 3-5); a code is allowed
// when code & (flags * 2 + 1) is not 0, so the face is always allowed.
#include "cCore/cPlane.h"

enum : uint32_t {
    kFeatureFace = 1,
    kFeatureEdgeAB = 2,
    kFeatureEdgeBC = 4,
    kFeatureEdgeCA = 8,
    kFeatureVertexA = 16,
    kFeatureVertexB = 32,
    kFeatureVertexC = 64,
    kFeatureDegenerate = 255,
};

struct alignas(16) cRayHit {
    cVector3 point;
    cVector3 normal;
    float distance;    // along the ray
    float u, v;        // barycentric weights of the second and third corner
    int32_t triangle;  // first index of the hit triangle in the index list
};

struct alignas(16) cShapeContact {
    cVector3 point0;  // centre of the moving or first sphere
    cVector3 point1;  // on the surface the query names
    cVector3 normal;  // from the other shape towards the sphere
    float depth;      // penetration depth, or distance travelled for sweeps
    uint8_t startedOverlapping;
};

struct alignas(16) cTriangle {
    cVector3 a, b, c;
    cPlane plane;           // front normal and distance
    uint32_t featureFlags;  // edges and vertices that may produce contacts

    // Builds the plane from the corners (front normal (b - a) x (c - b)).
    void SetCorners(const cVector3& pa, const cVector3& pb, const cVector3& pc, uint32_t flags);
    // Weights of p against a, b, c; false (all 0) for a degenerate triangle.
    bool GetBarycentric(const cVector3& p, float& wa, float& wb, float& wc) const;
    // Closest point to p given q, p's projection onto the plane; returns the
    // feature code and sets degenerate.
    uint32_t ClosestPoint(const cVector3& p, const cVector3& q, cVector3& out, uint8_t& degenerate) const;
    bool AllowsFeature(uint32_t code) const { return (code & (featureFlags * 2u + 1u)) != 0; }
};

static_assert(std::is_trivially_copyable_v<cTriangle> && alignof(cTriangle) == 16);
static_assert(std::is_trivially_copyable_v<cRayHit> && std::is_trivially_copyable_v<cShapeContact>);

// Closest point to p on the segment a-b; true when it lies strictly inside.
bool ClosestPointOnSegment(const cVector3& a, const cVector3& b, const cVector3& p, cVector3& out);
// Closest point to p on the line through a and b (not clamped).
void ClosestPointOnLine(const cVector3& a, const cVector3& b, const cVector3& p, cVector3& out);
