#pragma once
// The submerged-volume machinery shapes share: the accumulator that gathers
// the cross-section area and the submerged faces for the buoyancy code, the
// clipping of a closed convex polyhedron below a plane, and the integration
// of its volume, centroid and inertia over its surface (seven running sums,
// no product terms). Everything works in fixed arrays; nothing allocates.
#include "cCore/cPlane.h"
#include "cCore/cTransform.h"

#include <cstdint>

struct alignas(16) eBuoyancyAccumulator {
    static constexpr int32_t kCapacity = 256;

    cTransform transform = TransformIdentity();  // the body's: the triangles' frame
    float crossSectionArea = 0.0f;
    int32_t triangleCount = 0;
    cVector3 triangles[kCapacity][3];

    // The area the submerged part shows to the world direction d: the
    // cross-section area plus, for each held triangle, its area times the
    // cosine between its outward normal and d (when positive). d is not
    // normalised, so its length weighs the sum.
    float GetFacingArea(const cVector3& direction) const;

    // Faces in order, each given by its size and the next indices of the
    // list: the strip (i_k, i_k+1, i_k+2) over its indices. Triangles past
    // the capacity are dropped.
    void AddFaces(const cVector3* vertices, int32_t vertexCount, const uint8_t* indices, const uint8_t* faceSizes,
                  int32_t faceCount);
    // The fan (p0, pk, pk+1) of a polygon of at least three points.
    void AddPolygon(const cVector3* points, int32_t count);

private:
    void AddTriangle(const cVector3& a, const cVector3& b, const cVector3& c);
};

struct alignas(16) ePolyhedronMass {
    float volumeSum = 0.0f;
    float firstMoment[3] = {};
    float secondMoment[3] = {};
    // Written by Finish.
    cVector3 centroid = {0.0f, 0.0f, 0.0f, 0.0f};
    float inertia[3] = {};  // diagonal, about the local origin
    float volume = 0.0f;

    void Clear() { *this = ePolyhedronMass{}; }
    // One triangle of a closed surface, wound outward.
    void AddTriangle(const cVector3& a, const cVector3& b, const cVector3& c);
    // Volume, centroid and inertia for the mass. A surface that encloses no
    // volume leaves volume 0 with the centroid at the local origin.
    void Finish(float mass);
};

// The part of a closed convex polyhedron (faces wound counter-clockwise seen
// from outside, in the plane's frame) where n.x < d, into the cleared mass and
// the accumulator when one is given (not the cap, which is the water
// surface). False, with mass left cleared, beyond 256 vertices, 256 points
// in a clipped face or 256 cap segments.
bool ClipPolyhedronBelowPlane(const cPlane& plane, const cVector3* vertices, int32_t vertexCount,
                              const uint8_t* indices, const uint8_t* faceSizes, int32_t faceCount,
                              ePolyhedronMass* mass, eBuoyancyAccumulator* accumulator);
