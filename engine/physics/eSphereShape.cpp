/*
 * Implements the shape interface for a sphere centred on its own origin, with boundingRadius as
 * its only dimension. Ray, sweep and overlap queries work in the shape's local frame and so test a
 * sphere at the origin, while projections and support functions place it by the transform's
 * translation, since rotation cannot change a sphere. The pair slots hand over to free routines.
 * Where such a routine wants the other shape first, the slot swaps the arguments and flips the
 * contacts it added, so that normals still run from this shape toward the other.
 */
#include "engine/physics/eSphereShape.h"

#include "cCore/cMath.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eRoundShapes.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eSpherePairs.h"
#include "engine/physics/eSupportFeature.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eSphereShape, eShape, TypeId::eSphereShape);

void eSphereShape::Write(cObjectStream& stream) const { WriteWithSizes(stream, &boundingRadius, 1); }

bool eSphereShape::Read(cObjectStream& stream, cMemPool*) {
    // The radius is read into a local and stored only on success, and the clearance is updated
    // after the new radius is in place.
    float radius = 0.0f;
    if (!ReadWithSizes(stream, &radius, 1, "eSphereShape")) return false;
    boundingRadius = radius;
    UpdateClearance();
    return true;
}

void eSphereShape::CopyFrom(const cBase* other) {
    // A source that Cast refuses, giving null, leaves this shape unchanged.
    if (const eSphereShape* source = Cast(other)) CopyBase(*source);
}

bool eSphereShape::HasSphereHandlers() const { return true; }

bool eSphereShape::IntersectRay(const cRay& ray, uint32_t, cVector3* outPoint, cVector3* outNormal,
                                float* outDistance) const {
    cRayHit hit;
    uint8_t startedInside = 0;
    // The outputs are written only on a hit, so on false the caller's values stay as they were.
    if (!ray.IntersectSphere(cSphere{0.0f, 0.0f, 0.0f, boundingRadius}, hit, startedInside)) return false;
    *outPoint = hit.point;
    *outNormal = hit.normal;
    *outDistance = hit.distance;
    return true;
}

bool eSphereShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t, cVector3* outCentre,
                               cVector3* outNormal, float* outDistance) const {
    const cSweep motion{sweep.start, sweep.end, sweep.direction, sweep.length};
    cShapeContact contact;
    // The contact record is reused for the sweep: point0 is the moving sphere's centre at the hit
    // and depth is the distance, not a penetration.
    if (!sphere.SweepSphere(motion, cSphere{0.0f, 0.0f, 0.0f, boundingRadius}, contact)) return false;
    *outCentre = contact.point0;
    *outNormal = contact.normal;
    *outDistance = contact.depth;
    return true;
}

bool eSphereShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                                const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    const cSphere self{0.0f, 0.0f, 0.0f, boundingRadius};
    // The sphere is passed as a row of one, so the shared row routine does the testing and
    // reporting to the handler.
    return SweepSpheresAgainstRow(count, spheres, sweeps, &self, 1, reference, handler);
}

bool eSphereShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                  eCollisionHandler* handler) const {
    const cSphere self{0.0f, 0.0f, 0.0f, boundingRadius};
    return OverlapSpheresAgainstRow(count, spheres, &self, 1, reference, handler);
}

namespace {
// One handler of each kind serves all spheres. A later call to the same getter reloads it with
// another position and radius, so a caller must finish with the returned pointer before asking
// again, and must not free it.
eEmbedSphereCollisionHandler gEmbedHandler;
eSweptSphereCollisionHandler gSweptHandler;
}  // namespace

eCollisionHandler* eSphereShape::GetEmbedHandler(const cVector3& position) const {
    gEmbedHandler.Load(position, boundingRadius);
    return &gEmbedHandler;
}

eCollisionHandler* eSphereShape::GetSweptHandler(const cVector3& position) const {
    gSweptHandler.Load(position, boundingRadius);
    return &gSweptHandler;
}

void eSphereShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    GetProjectedBounds(outBox, transform);
}

bool eSphereShape::CollideHeightmap(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                    const cTransform& otherTransform, eContactSet* result) const {
    return CollideSphereHeightmapPatch(this, static_cast<const eHeightmapShape*>(other), otherPart, transform,
                                       otherTransform, result);
}

bool eSphereShape::CollideMesh(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                               const cTransform& otherTransform, eContactSet* result) const {
    return CollideSphereMeshCluster(this, static_cast<const eMeshShape*>(other), otherPart, transform, otherTransform,
                                    result);
}

bool eSphereShape::CollideCapsule(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                  const cTransform& otherTransform, eContactSet* result) const {
    return CollideSphereCapsule(this, other, transform, otherTransform, result);
}

bool eSphereShape::CollideMultiSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                      const cTransform& otherTransform, eContactSet* result) const {
    return CollideShapeMultiSphere(this, other, transform, otherTransform, result);
}

bool eSphereShape::CollideSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const {
    // Remembers where this call's contacts begin, so that flipping leaves out those already in the
    // result. It has to be read before the pair routine appends.
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideSphereSphere(other, this, otherTransform, transform, result), result);
}

bool eSphereShape::CollideBox(const eShape* other, int32_t, int32_t, const cTransform& transform,
                              const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    // The box routine takes the box first, so its normals run from the box toward this sphere and
    // need turning round.
    return FlipIfProduced(first, CollideBoxSphere(other, this, otherTransform, transform, result), result);
}

bool eSphereShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const {
    // Names the slot for this shape's kind, CollideSphere, so that the other shape's override
    // picks the routine for the pair.
    return CollideThrough(&eShape::CollideSphere, other, part, otherPart, transform, otherTransform, result);
}

float* eSphereShape::GetInertia(float mass, float* outInertia) const {
    const float r = boundingRadius;
    // A solid sphere has the same moment, two fifths of m r squared, about each axis through its
    // centre: mass 10 and radius 0.5 give 1.0.
    outInertia[0] = outInertia[1] = outInertia[2] = 0.4f * mass * r * r;
    return outInertia;
}

float eSphereShape::GetVolume() const {
    const float r = boundingRadius;
    return TimesWidened(kFourThirdsPi, r * r * r);
}

// Works out the part of the sphere below the water plane, its centre, and the area of its upright
// cross-section, which is added to the accumulator. low and high are the heights of the sphere's
// bottom and top along the plane normal, on the same scale as plane.d.
void eSphereShape::GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane,
                                      const cTransform& transform, float* outVolume, cVector3* outCentre) const {
    const float r = boundingRadius;
    const cVector3& position = transform.translation;
    const float low = plane.Dot(position) - r;
    const float high = plane.Dot(position) + r;
    *outCentre = position;
    // Fully above the water, or just touching it: no volume and no area, with the centre left at
    // the sphere's own.
    if (plane.d <= low) {
        *outVolume = 0.0f;
        return;
    }
    if (high <= plane.d) {
        *outVolume = GetVolume();
        // Fully under water, the cross-section is the whole disc, pi r squared.
        accumulator->crossSectionArea += TimesWidened(kShapePi, r * r);
        return;
    }
    // A cap of depth t below the water plane, which is horizontal.
    const float t = plane.d - low;
    *outVolume = TimesWidened(kShapePi, t * t * (3.0f * r - t)) / 3.0f;
    // The cap's centroid lies below the sphere's centre by 3(2r - t)^2 / (4(3r - t)). With r = 1
    // and t = 0.5 the cap volume is about 0.654 and the centre drops by 6.75 / 10 = 0.675. Here t
    // is strictly between 0 and 2r, so the divisor stays above 4r.
    const float spread = 2.0f * r - t;
    outCentre->z -= 3.0f * spread * spread / (4.0f * (3.0f * r - t));
    // theta is half the angle the waterline spans as seen from the centre. The area formula below
    // needs it in radians, while AcosDegrees gives degrees.
    const float theta = TimesWidened(kDegreesToRadians, AcosDegrees((r - t) / r));
    // The area of a circular segment: the sector minus the triangle above it. For r = 1 and t =
    // 0.5 that is 1.047 - 0.433 = 0.614. Past half depth r - t turns negative and the triangle is
    // added instead.
    accumulator->crossSectionArea += r * r * theta - (r - t) * std::sqrt(2.0f * r * t - t * t);
}

void eSphereShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                   float* outMax) const {
    // Assumes a unit axis, as the radius is added without scaling by the axis length.
    const float c = axis.Dot(transform.translation);
    *outMin = c - boundingRadius;
    *outMax = c + boundingRadius;
}

void eSphereShape::GetSupportFeature(const cVector3& direction, const cTransform& transform,
                                     eSupportFeature* outFeature) const {
    cVector3 point;
    // The feature lies on the side facing against the direction, hence the minus sign.
    // GetSupportPoint below goes the other way, along the direction, so the two must not be
    // exchanged.
    point.SetAddScaled(transform.translation, direction, -boundingRadius);
    outFeature->SetPoint(point);
}

void eSphereShape::GetSupportPoint(const cVector3& direction, const cTransform& transform,
                                   cVector3* outPoint) const {
    outPoint->SetAddScaled(transform.translation, direction, boundingRadius);
}

bool eSphereShape::GetRadius(float* outRadius) const {
    *outRadius = boundingRadius;
    return true;
}

bool eSphereShape::CollideConvexHull(const eShape* other, int32_t, int32_t, const cTransform& transform,
                             const cTransform& otherTransform, eContactSet* result) const {
    // The sphere goes first here, so no flip is needed.
    return CollideSphereHull(this, other, transform, otherTransform, result);
}

bool eSphereShape::CollideCylinder(const eShape* other, int32_t, int32_t, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const {
    return CollideConvexGeneric(this, other, transform, otherTransform, result);
}

bool eSphereShape::CollideCompound(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    return CollideConvexCompound(this, static_cast<const eCompoundShape*>(other), otherPart, transform, otherTransform,
                                 result);
}
