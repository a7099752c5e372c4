#pragma once
// The abstract base of every collision shape: the common fields, the base
// chunk, and the virtual operations in their fixed slot order with the
// defaults kinds that do not override them get. Shapes are owned objects,
// allocated 16-byte aligned; a shape answers queries in its own frame and is
// placed by the transform its caller gives.
#include "cCore/cBase.h"
#include "cCore/cBox.h"
#include "cCore/cNameKey.h"
#include "cCore/cPlane.h"
#include "cCore/cRay.h"
#include "cCore/cSphere.h"
#include "cCore/cTransform.h"

#include <cstdint>

class cChunkReader;
class cChunkWriter;
class eShape;
struct eContactSet;
struct eBuoyancyAccumulator;
struct eSupportFeature;
class eCollisionHandler;

// The body reference passed to the sphere-list queries: which geometry and
// shape a hit belongs to.
struct eShapePrimitiveRef {
    cBase* geom = nullptr;  // carries the shape; its surface slot maps the surface key
    eShape* shape = nullptr;
    uint16_t primitiveIndex = 0;
    uint16_t partIndex = 0;
    uint32_t surfaceKey = 0;
};

// The moving sphere's path: start, end, unit direction, length.
struct alignas(16) eSweepRecord {
    cVector3 start;
    cVector3 end;
    cVector3 direction;
    float length = 0.0f;
};

class eShape : public cBase {
public:
    static constexpr uint32_t kBaseVersion = 1;

    cTransform localTransform;
    uint8_t flagByte = 0;
    cNameKey name;
    uint32_t surfaceIndex = 0;
    uint32_t secondWord = 0;  // the skeleton bone the shape hangs from
    float boundingRadius = -1.0f;
    float clearance = 0.0f;

    explicit eShape(cBase* owner = nullptr) : cBase(owner) { localTransform.SetIdentity(); }

    BRZ_DECLARE_CLASS(eShape);

    void CopyFrom(const cBase* other) override = 0;                                               // 12
    virtual int32_t GetPartCount() const;                                                         // 13
    virtual eShape* GetPart(int32_t index);                                                       // 14
    virtual uint8_t GetFlags() const;                                                             // 15
    virtual uint32_t GetSurfaceIndex() const;                                                     // 16
    virtual bool HasSphereHandlers() const;                                                       // 17
    virtual bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                              float* outDistance) const;                                          // 18
    virtual bool SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                             cVector3* outNormal, float* outDistance) const;                      // 19
    virtual bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                              const eShapePrimitiveRef& reference, eCollisionHandler* handler) const;  // 20
    virtual bool OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                eCollisionHandler* handler) const;                                // 21
    virtual eCollisionHandler* GetEmbedHandler(const cVector3& position) const;                   // 22
    virtual eCollisionHandler* GetSweptHandler(const cVector3& position) const;                   // 23
    virtual void GetBoundingBox(cBox* outBox, const cTransform& transform) const;                 // 24
    virtual bool CollideHeightmap(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                  const cTransform& otherTransform, eContactSet* result) const;   // 25
    virtual bool CollideMesh(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                             const cTransform& otherTransform, eContactSet* result) const;        // 26
    virtual bool CollideCompound(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const;    // 27
    virtual bool CollideConvexHull(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                   const cTransform& otherTransform, eContactSet* result) const;  // 28
    virtual bool CollideCylinder(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const;    // 29
    virtual bool CollideCapsule(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                const cTransform& otherTransform, eContactSet* result) const;     // 30
    virtual bool CollideMultiSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                    const cTransform& otherTransform, eContactSet* result) const; // 31
    virtual bool CollideSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                               const cTransform& otherTransform, eContactSet* result) const;      // 32
    virtual bool CollideBox(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                            const cTransform& otherTransform, eContactSet* result) const;         // 33
    virtual bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const;            // 34
    virtual float* GetInertia(float mass, float* outInertia) const;                               // 35
    virtual float GetVolume() const;                                                              // 36
    virtual void GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane, const cTransform& transform,
                                    float* outVolume, cVector3* outCentre) const;                 // 37
    virtual void ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                 float* outMax) const;                                            // 38
    virtual void GetSupportFeature(const cVector3& direction, const cTransform& transform,
                                   eSupportFeature* outFeature) const;                            // 39
    virtual void GetSupportPoint(const cVector3& direction, const cTransform& transform, cVector3* outPoint) const;  // 40
    virtual bool GetRadius(float* outRadius) const;                                               // 41

    using PairSlot = bool (eShape::*)(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                      const cTransform& otherTransform, eContactSet* result) const;

    uint32_t GetBoneIndex() const { return secondWord; }
    // The base chunk: name, surface index, second word, transform.
    void WriteBase(cChunkWriter& writer) const;
    [[nodiscard]] bool ReadBase(cChunkReader& reader);
    void CopyBase(const eShape& source);
    // 0.49 times the smallest extent of the local bounds; 0 for empty bounds.
    void UpdateClearance();

    // The world bounds from ProjectOntoAxis along the world X, Y and Z axes.
    void GetProjectedBounds(cBox* outBox, const cTransform& transform) const;

    // A kind's chunk of version 1: the base chunk, then its sizes as floats
    // (the capsule chunk, shared with the multi-sphere and the cylinder, is
    // the radius and the half length).
    void WriteWithSizes(cObjectStream& stream, const float* sizes, int32_t count) const;
    // Reads that chunk. A size that is not finite or is negative, another
    // version or a damaged chunk fails with one log line naming kindName, the
    // chunk skipped and the shape unchanged.
    [[nodiscard]] bool ReadWithSizes(cObjectStream& stream, float* sizes, int32_t count, const char* kindName);

protected:
    // The double dispatch of a kind's Collide: the other shape's slot for
    // this kind with shapes, parts and transforms exchanged, then only the
    // normals negated, so that they point from this shape toward the other.
    bool CollideThrough(PairSlot slot, const eShape* other, int32_t part, int32_t otherPart,
                        const cTransform& transform, const cTransform& otherTransform, eContactSet* result) const;
};
