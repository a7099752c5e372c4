#pragma once
// An oriented box about the shape's local origin, given by its half extents.
// Its pairs with boxes and spheres are separating-axis tests that end in the
// features the two shapes turn toward each other; its submerged part is the
// clipped corner polyhedron. Other kinds borrow the submerged box.
#include "engine/physics/eShape.h"

class eBoxShape final : public eShape {
public:
    cVector3 halfExtents = {0.0f, 0.0f, 0.0f, 0.0f};

    explicit eBoxShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eBoxShape);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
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
};

// Box A against box B: the three axes of each, then the nine cross axes.
bool CollideBoxBox(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb, eContactSet* result);
// Box A against sphere B: one axis, from the region of the box the centre lies in.
bool CollideBoxSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                      eContactSet* result);
// Box A against capsule B: the box's face axes, its axes crossed with the
// capsule's, the region axis of each segment end (the upper first), then the
// line from each box corner to the segment.
bool CollideBoxCapsule(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                       eContactSet* result);

// The part below the world plane of a shape treated as the box of the half
// extents placed by transform. The shape's interval [low, high] along the
// normal decides nothing (volume 0) or all (whole, and the box's faces to the
// accumulator) submerged; between, the clipped box gives the volume (scaled
// by whole / scaleDivisor when that is not 0) and the centre. A plane through a face
// submerges nothing.
void SubmergedBoxVolume(const cVector3& half, float low, float high, float whole, float scaleDivisor,
                        eBuoyancyAccumulator* accumulator, const cPlane& plane, const cTransform& transform,
                        float* outVolume, cVector3* outCentre);
