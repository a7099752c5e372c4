#pragma once
// A group of child shapes, each placed by its own local transform, that
// collides as one body of parts: the narrow phase names the child of every
// pair, and the child's contacts carry the part numbers in identification
// bytes 0 and 1. Bounds, volume, inertia and the submerged part combine the
// children; the projection is that of the local box around them.
#include "cCore/cObjectArray.h"
#include "engine/physics/eShape.h"

class eBoxShape;
class eHeightmapShape;
class eMeshShape;

class eCompoundShape final : public eShape {
public:
    cObjectArray children{this};
    cVector3 boxCentre = {0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 boxHalfExtents = {0.0f, 0.0f, 0.0f, 0.0f};

    explicit eCompoundShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eCompoundShape);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    int32_t GetPartCount() const override;                                    // 13
    eShape* GetPart(int32_t index) override;                                  // 14
    // The ray goes to the child whose part number is word.
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
    // The sweep and the sphere lists likewise go to one child: the word's,
    // the reference's part.
    bool SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                     cVector3* outNormal, float* outDistance) const override;  // 19
    bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                      const eShapePrimitiveRef& reference, eCollisionHandler* handler) const override;  // 20
    bool OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                        eCollisionHandler* handler) const override;  // 21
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

    // Child index, or null when there is none there or it is no shape.
    const eShape* Child(int32_t index) const;
    // The local box as a box shape, and its placement under transform.
    void GetBoxShape(const cTransform& transform, eBoxShape* outBox, cTransform* outPlacement) const;
    // The bounding radius and the local box from the children.
    void DeriveBounds();
};

// Convex shape A against the child of compound B at part: A's Collide with
// the child, tagged (0, part); when nothing touches, the GJK axis between A
// and B's box. Normals from A toward B.
bool CollideConvexCompound(const eShape* a, const eCompoundShape* b, int32_t part, const cTransform& ta,
                           const cTransform& tb, eContactSet* result);
// Child a of A against child b of B, tagged (a, b).
bool CollideCompoundCompound(const eCompoundShape* a, int32_t partA, const eCompoundShape* b, int32_t partB,
                             const cTransform& ta, const cTransform& tb, eContactSet* result);
// Each sphere k of the row against the child at part through the child's
// sphere slot, tagged (k, part); no separating axis. Normals from the row.
bool CollideMultiSphereCompound(const eShape* multiSphere, const eCompoundShape* compound, int32_t part,
                                const cTransform& ta, const cTransform& tb, eContactSet* result);
// The child at part against a heightmap patch or a mesh cluster, tagged
// (part, 0); normals from the compound.
bool CollideCompoundHeightmap(const eCompoundShape* a, int32_t part, const eHeightmapShape* heightmap,
                              int32_t patch, const cTransform& ta, const cTransform& tb, eContactSet* result);
bool CollideCompoundMeshLeaf(const eCompoundShape* a, int32_t part, const eMeshShape* mesh, int32_t cluster,
                             const cTransform& ta, const cTransform& tb, eContactSet* result);
