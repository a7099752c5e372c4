#pragma once
// The feature of a placed shape that faces a direction (a point, a segment, a
// triangle, a polygon or a disc), in world space, and the point pairs the
// feature pair functions make of two such features. Both live on the
// caller's stack for one pair test.
#include "engine/physics/eContactSet.h"
#include "cCore/cTransform.h"

#include <cstdint>

enum : int32_t {
    kFeaturePoint = 0,
    kFeatureSegment = 1,
    kFeatureTriangle = 2,
    kFeaturePolygon = 3,
    kFeatureDisc = 4,
    kFeatureKindCount = 5,
};

struct alignas(16) eSupportFeature {
    static constexpr int32_t kCapacity = 64;

    cVector3 vertices[kCapacity];
    uint32_t indices[kCapacity];
    cTransform discFrame;  // disc: rows 0 and 1 span its plane, row 2 is its axis, the translation its centre
    float discRadius = 0.0f;
    int32_t faceIndex = 0;
    int32_t kind = kFeaturePoint;
    int32_t indexCount = 0;
    int32_t vertexCount = 0;
    uint32_t edgeFlags = 0xFFFFFFFF;  // segment: non-zero when it may make contacts; triangle: bit per edge

    // The preset every caller gives a record before asking a shape for its feature.
    void Reset() {
        kind = kFeaturePoint;
        indexCount = 0;
        edgeFlags = 0xFFFFFFFF;
    }
    // The vertex at position i of the index list.
    const cVector3& Vertex(int32_t i) const { return vertices[indices[i]]; }

    void SetPoint(const cVector3& point);
    // Kind 1 over vertices 0 and 1 of the points given.
    void SetSegment(const cVector3& a, const cVector3& b, uint32_t flags);
    // Kind 3 over the stored vertices, face face, its vertex numbers from a byte list.
    void SetPolygon(int32_t face, const uint8_t* faceVertices, int32_t count);
};

// One point pair of a feature pair function.
struct alignas(16) eFeatureContact {
    cVector3 pointA;
    cVector3 pointB;
    eContactIdentity id;   // the two codes; the identification bytes stay 0
    uint8_t scratch[8];    // byte 0: the clipping's exclusion flag
};
static_assert(sizeof(eFeatureContact) == 48);
