/*
 * Declares a collision shape that is a capsule in its mass properties and a few spheres in its
 * contacts. The two sizes are the source data; the sphere row and its count are worked out from
 * them and have to change whenever they do. The overrides fall into streaming and copying, queries
 * against the row, one test for each kind of other shape, and the capsule's volume, inertia and
 * projection.
 */
#pragma once
// A capsule along the local Z axis stood in for by a row of two to four
// spheres. Mass, bounds and projection are the capsule's of the same radius
// and half length; collisions and queries run sphere by sphere. The row is
// derived from the sizes when read and copied as it stands.
#include "engine/physics/eShape.h"

// Final, so the overrides below are the last word for this type. The fields are public, and
// nothing rebuilds the row when a size is written directly; Read and Assign are the two members
// that set sizes and row together.
class eMultiSphereShape final : public eShape {
public:
    // Both the size of the array and the cap given to the builder, so raising it here changes the
    // two together.
    static constexpr int32_t kSphereLimit = 4;

    float radius = 1.0f;
    // Half the distance between the centres of the end caps, caps not included: radius 1 and
    // halfLength 2 make a capsule 6 long from tip to tip.
    float halfLength = 1.0f;
    // Zero on a new shape although the sizes already start at 1, so rays and sweeps find nothing
    // until the row has been read or copied.
    int32_t sphereCount = 0;
    cSphere spheres[kSphereLimit] = {};  // centres (0, 0, z)

    explicit eMultiSphereShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eMultiSphereShape);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    bool HasSphereHandlers() const override;                                  // 17
    // The three outputs are set only when the result is true.
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
    bool SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                     cVector3* outNormal, float* outDistance) const override;  // 19
    bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                      const eShapePrimitiveRef& reference, eCollisionHandler* handler) const override;  // 20
    bool OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                        eCollisionHandler* handler) const override;  // 21
    // The handler is shared by all shapes of this class and stays the property of the physics
    // layer: do not delete it, and do not keep it past the next call.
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
    // The general entry when the other shape's type is not known; the tests above expect the
    // caller to have matched the type, since some cast it without a check.
    bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                 const cTransform& otherTransform, eContactSet* result) const override;  // 34
    float* GetInertia(float mass, float* outInertia) const override;                    // 35
    float GetVolume() const override;                                                   // 36
    void GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane, const cTransform& transform,
                            float* outVolume, cVector3* outCentre) const override;      // 37
    void ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                         float* outMax) const override;                                 // 38

    // Base fields, sizes and the sphere row.
    void Assign(const eMultiSphereShape& source);
};
