/*
 * Answers the physics layer's questions about a capsule that is approximated by a short row of
 * spheres. Rays, sphere sweeps and overlaps run over the row in the shape's own frame, while
 * inertia, volume, projection and buoyancy come from capsule formulas fed with radius and
 * halfLength. The pair tests hand both shapes to shared routines, and where such a routine takes
 * the other shape first, the contacts it added are turned round afterwards. Read must have built
 * the row, or Assign copied it, before a query can hit anything.
 */
#include "engine/physics/eMultiSphereShape.h"

#include "cCore/cTypeTable.h"
#include "engine/physics/eBoxShape.h"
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

BRZ_IMPLEMENT_CLASS(eMultiSphereShape, eShape, TypeId::eMultiSphereShape);

// Of the shape's own fields only the two sizes go out, radius first. Read takes them back in that
// order and derives the row and the bounding radius from them.
void eMultiSphereShape::Write(cObjectStream& stream) const {
    const float sizes[2] = {radius, halfLength};
    WriteWithSizes(stream, sizes, 2);
}

bool eMultiSphereShape::Read(cObjectStream& stream, cMemPool*) {
    float sizes[2] = {};
    // On failure the sizes and the row keep the values they had.
    if (!ReadWithSizes(stream, sizes, 2, "eMultiSphereShape")) return false;
    radius = sizes[0];
    halfLength = sizes[1];
    // The farthest point is the tip of an end cap: with radius 1 and halfLength 2 it lies 3 from
    // the centre.
    boundingRadius = radius + halfLength;
    UpdateClearance();
    // The segment joins the centres of the two end caps, so the row lies on local Z; kSphereLimit
    // keeps the builder within the array.
    sphereCount = BuildSpheresAlongSegment({0.0f, 0.0f, -halfLength, 0.0f}, {0.0f, 0.0f, halfLength, 0.0f}, radius,
                                           spheres, kSphereLimit);
    return true;
}

void eMultiSphereShape::CopyFrom(const cBase* other) {
    // A source that Cast refuses leaves this shape unchanged.
    if (const eMultiSphereShape* source = Cast(other)) Assign(*source);
}

void eMultiSphereShape::Assign(const eMultiSphereShape& source) {
    CopyBase(source);
    radius = source.radius;
    halfLength = source.halfLength;
    sphereCount = source.sphereCount;
    // The whole array is copied, slots past sphereCount included; the queries stop at sphereCount
    // and do not read those.
    for (int32_t i = 0; i < kSphereLimit; ++i) spheres[i] = source.spheres[i];
}

bool eMultiSphereShape::HasSphereHandlers() const { return true; }

bool eMultiSphereShape::IntersectRay(const cRay& ray, uint32_t, cVector3* outPoint, cVector3* outNormal,
                                     float* outDistance) const {
    // Keeps the nearest hit over the row. The strict comparison lets the earlier sphere win a tie:
    // hits at 5, 3 and 3 settle on the second sphere.
    float best = kFloatMax;
    bool found = false;
    for (int32_t i = 0; i < sphereCount; ++i) {
        cRayHit hit;
        uint8_t startedInside = 0;
        // The distance is looked at only after a reported hit. The outputs are written past this
        // test alone, so a miss leaves the caller's values as they were.
        if (!ray.IntersectSphere(spheres[i], hit, startedInside) || !(hit.distance < best)) continue;
        best = hit.distance;
        *outPoint = hit.point;
        *outNormal = hit.normal;
        *outDistance = hit.distance;
        found = true;
    }
    return found;
}

bool eMultiSphereShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t, cVector3* outCentre,
                                    cVector3* outNormal, float* outDistance) const {
    // The path is used as given, with no transform, so it has to be in the same frame as the row.
    const cSweep motion{sweep.start, sweep.end, sweep.direction, sweep.length};
    float best = kFloatMax;
    bool found = false;
    for (int32_t i = 0; i < sphereCount; ++i) {
        cShapeContact contact;
        // The contact's depth serves as the distance travelled, so the smallest one belongs to the
        // sphere that is reached first.
        if (!sphere.SweepSphere(motion, spheres[i], contact) || !(contact.depth < best)) continue;
        best = contact.depth;
        *outCentre = contact.point0;
        *outNormal = contact.normal;
        *outDistance = contact.depth;
        found = true;
    }
    return found;
}

bool eMultiSphereShape::SweepSpheres(int32_t count, const cSphere* list, const eSweepRecord* sweeps,
                                     const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    // The argument is called list here because the declaration's name for it, spheres, would hide
    // the member row that is passed along.
    return SweepSpheresAgainstRow(count, list, sweeps, spheres, sphereCount, reference, handler);
}

bool eMultiSphereShape::OverlapSpheres(int32_t count, const cSphere* list, const eShapePrimitiveRef& reference,
                                       eCollisionHandler* handler) const {
    return OverlapSpheresAgainstRow(count, list, spheres, sphereCount, reference, handler);
}

namespace {
// One handler of each kind serves all shapes of this class. Loading it for one shape overwrites
// what the last one set, so a handler must be used up before the same getter is called again.
eEmbedMultiSphereCollisionHandler gEmbedHandler;
eSweptMultiSphereCollisionHandler gSweptHandler;
}  // namespace

// The row stands vertical in the world whatever the shape's rotation.
eCollisionHandler* eMultiSphereShape::GetEmbedHandler(const cVector3& position) const {
    gEmbedHandler.Load(position, radius, halfLength);
    return &gEmbedHandler;
}

eCollisionHandler* eMultiSphereShape::GetSweptHandler(const cVector3& position) const {
    gSweptHandler.Load(position, radius, halfLength);
    return &gSweptHandler;
}

void eMultiSphereShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    GetProjectedBounds(outBox, transform);
}

// The patch routine gives normals from the heightmap toward the spheres.
bool eMultiSphereShape::CollideHeightmap(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                         const cTransform& otherTransform, eContactSet* result) const {
    // The count before the call marks where this pair's contacts begin, so that earlier ones in
    // the set are not turned. It is read in its own statement because C++ does not fix the order
    // in which arguments are evaluated.
    const int32_t first = result->count;
    return FlipIfProduced(first,
                     CollideMultiSphereHeightmapPatch(this, static_cast<const eHeightmapShape*>(other), otherPart,
                                                      transform, otherTransform, result),
                     result);
}

bool eMultiSphereShape::CollideMesh(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                    const cTransform& otherTransform, eContactSet* result) const {
    // This shape goes in first, so the result is passed on without a turn, as it is for capsules,
    // hulls and compounds.
    return CollideMultiSphereMeshCluster(this, static_cast<const eMeshShape*>(other), otherPart, transform,
                                         otherTransform, result);
}

bool eMultiSphereShape::CollideCapsule(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                       const cTransform& otherTransform, eContactSet* result) const {
    return CollideMultiSphereCapsule(this, other, transform, otherTransform, result);
}

bool eMultiSphereShape::CollideMultiSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                           const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    // Shapes and transforms change places together; swapping only one of the two would pair each
    // shape with the wrong placement.
    return FlipIfProduced(first, CollideMultiSphereMultiSphere(other, this, otherTransform, transform, result), result);
}

bool eMultiSphereShape::CollideSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                      const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideShapeMultiSphere(other, this, otherTransform, transform, result), result);
}

bool eMultiSphereShape::CollideBox(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                   const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideShapeMultiSphere(other, this, otherTransform, transform, result), result);
}

bool eMultiSphereShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                                const cTransform& otherTransform, eContactSet* result) const {
    // The second step of the dispatch: the member pointer says which test of the other shape is
    // meant for this type.
    return CollideThrough(&eShape::CollideMultiSphere, other, part, otherPart, transform, otherTransform, result);
}

float* eMultiSphereShape::GetInertia(float mass, float* outInertia) const {
    return CapsuleInertia(mass, radius, halfLength, outInertia);
}

float eMultiSphereShape::GetVolume() const { return CapsuleVolume(radius, halfLength); }

void eMultiSphereShape::GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane,
                                           const cTransform& transform, float* outVolume,
                                           cVector3* outCentre) const {
    // The capsule's own interval decides nothing or all; between, the
    // capsule's box (r, r, r + h) is clipped and its volume scaled to the capsule's.
    float low, high;
    // The interval runs along the plane's normal, so low and high can be held directly against the
    // plane's distance.
    ProjectOntoAxis(plane.Normal(), transform, &low, &high);
    const cVector3 half = {radius, radius, radius + halfLength, 0.0f};
    // With radius 1 and halfLength 1 the box is 2 by 2 by 4, volume 16, and the capsule about
    // 10.47, so a clipped box volume counts for roughly 0.65 of itself.
    const float boxVolume = ((2.0f * radius) * (2.0f * radius)) * (2.0f * (radius + halfLength));
    SubmergedBoxVolume(half, low, high, GetVolume(), boxVolume, accumulator, plane, transform, outVolume, outCentre);
}

void eMultiSphereShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                        float* outMax) const {
    CapsuleProjectOntoAxis(radius, halfLength, axis, transform, outMin, outMax);
}

bool eMultiSphereShape::CollideConvexHull(const eShape* other, int32_t, int32_t, const cTransform& transform,
                             const cTransform& otherTransform, eContactSet* result) const {
    return CollideMultiSphereHull(this, other, transform, otherTransform, result);
}

bool eMultiSphereShape::CollideCylinder(const eShape* other, int32_t, int32_t, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    // The cylinder goes first, in a routine of its own rather than the one spheres and boxes
    // share, and the new contacts are turned as there.
    return FlipIfProduced(first, CollideShapeMultiSphereAlt(other, this, otherTransform, transform, result), result);
}

bool eMultiSphereShape::CollideCompound(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    return CollideMultiSphereCompound(this, static_cast<const eCompoundShape*>(other), otherPart, transform,
                                      otherTransform, result);
}
