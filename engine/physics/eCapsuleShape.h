#pragma once
// A capsule: every point within the radius of a core segment that runs along
// the local Z axis through the origin, from (0, 0, -h) to (0, 0, h). Its
// queries are exact; its pairs with capsules, spheres and boxes are
// separating-axis tests on the segment; other convex kinds go through GJK.
#include "engine/physics/eShape.h"

class eCapsuleShape final : public eShape {
public:
    float radius = 1.0f;
    float halfLength = 1.0f;

    explicit eCapsuleShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eCapsuleShape);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    bool HasSphereHandlers() const override;                                  // 17
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
    bool SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                     cVector3* outNormal, float* outDistance) const override;  // 19
    bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                      const eShapePrimitiveRef& reference, eCollisionHandler* handler) const override;  // 20
    bool OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                        eCollisionHandler* handler) const override;  // 21
    eCollisionHandler* GetEmbedHandler(const cVector3& position) const override;  // 22
    eCollisionHandler* GetSweptHandler(const cVector3& position) const override;  // 23
    void GetBoundingBox(cBox* outBox, const cTransform& transform) const override;  // 24
    bool CollideHeightmap(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const override;  // 25
    bool CollideMesh(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                     const cTransform& otherTransform, eContactSet* result) const override;  // 26
    bool CollideCompound(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const override;  // 27
    bool CollideConvexHull(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const override;  // 28
    bool CollideCylinder(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const override;  // 29
    bool CollideCapsule(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                        const cTransform& otherTransform, eContactSet* result) const override;  // 30
    bool CollideMultiSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                            const cTransform& otherTransform, eContactSet* result) const override;  // 31
    bool CollideSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                       const cTransform& otherTransform, eContactSet* result) const override;  // 32
    bool CollideBox(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                    const cTransform& otherTransform, eContactSet* result) const override;  // 33
    bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                 const cTransform& otherTransform, eContactSet* result) const override;  // 34
    float* GetInertia(float mass, float* outInertia) const override;                    // 35
    float GetVolume() const override;                                                   // 36
    void GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane, const cTransform& transform,
                            float* outVolume, cVector3* outCentre) const override;      // 37
    void ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                         float* outMax) const override;                                 // 38
    void GetSupportFeature(const cVector3& direction, const cTransform& transform,
                           eSupportFeature* outFeature) const override;                 // 39
    void GetSupportPoint(const cVector3& direction, const cTransform& transform,
                         cVector3* outPoint) const override;                            // 40
    bool GetRadius(float* outRadius) const override;                                    // 41

    // The core segment's ends under the transform: P + hZ, then P - hZ.
    void GetSegment(const cTransform& transform, cVector3* outUpper, cVector3* outLower) const;
};

// Capsule A against capsule B: the cross axis of the two segments (skipped
// when parallel), then the shortest of the four end-to-segment vectors. When
// the segments meet, that vector is zero and A's X row stands in for it, so
// the contact always has a normal.
bool CollideCapsuleCapsule(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                           eContactSet* result);

// The separating-axis pass of a capsule placed by transform (segment ends
// upper and lower) against one triangle in the same frame with unit normal:
// the face, the lines from the segment to each corner, the edges' planes
// through each end, and the edges crossed with the axis. A corner or edge
// whose flag bit (corners 3 to 5, edges 0 to 2) is clear answers with -normal.
// The edge directions t(i) - t(i+1) go to outEdges. True when no axis
// separates; the best depth and normal (from the capsule) are kept.
bool CollideCapsuleTriangleAxes(const cVector3 vertices[3], cVector3 outEdges[3], uint32_t flags,
                                const cVector3& normal, const eCapsuleShape& capsule, const cTransform& transform,
                                const cVector3& upper, const cVector3& lower, float* bestDepth, cVector3* bestAxis,
                                eContactSet* result);

class eMeshShape;
class eHeightmapShape;
// The capsule against one cluster of a mesh, or one patch of a heightmap
// (all flags set), one-sided: no contact from a triangle whose plane the
// capsule's centre lies behind. Normals from the capsule, contacts in world
// space tagged (0, triangle, 0, cluster or patch).
bool CollideCapsuleMeshLeaf(const eCapsuleShape* capsule, const eMeshShape* mesh, int32_t cluster,
                            const cTransform& tc, const cTransform& tm, eContactSet* result);
bool CollideCapsuleHeightmapPatch(const eCapsuleShape* capsule, const eHeightmapShape* heightmap, int32_t patch,
                                  const cTransform& tc, const cTransform& th, eContactSet* result);
