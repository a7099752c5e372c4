/*
 * Answers collision, ray, mass and support queries for a cylinder from two descriptions kept side
 * by side: the radius and halfHeight, and a hull derived from them. Code that changes the sizes
 * must go through RebuildHull, as Read and CopyFrom do, or the hull queries go on using the old
 * shape. A shape that has never been rebuilt has a null hull, and the queries that forward to it
 * then report no hit. The collision methods mostly pick a shared convex routine and pass this
 * shape as the convex side.
 */
#include "engine/physics/eCylinderShape.h"

#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eSupportFeature.h"
#include "engine/physics/eTriangleShape.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eCylinderShape, eShape, TypeId::eCylinderShape);

namespace {

// For a unit direction this is an angle of about 0.01 radian (0.57 degrees) from the axis, since 1
// - cos(0.01) is 5e-5.
constexpr float kAxialTolerance = 5e-5f;
// Also about 0.57 degrees, but measured from the plane at right angles to the axis.
constexpr float kSideTolerance = 0.01f;

// The ring directions, three decimals, used as they stand.
constexpr float kRingC[10] = {0.309f, 0.809f, 1.0f, 0.809f, 0.309f, -0.309f, -0.809f, -1.0f, -0.809f, -0.309f};
// Entry i stands at 72 - 36 * i degrees, so the ring runs clockwise seen from +Z. The face
// windings in BuildHull depend on that order.
constexpr float kRingS[10] = {0.951f, 0.588f, 0.0f, -0.588f, -0.951f, -0.951f, -0.588f, 0.0f, 0.588f, 0.951f};

// d without its part along the axis, normalised (zero stays zero).
cVector3 Radial(const cVector3& d, const cVector3& axis, float s) {
    cVector3 p;
    // s must be d . axis and axis of unit length, otherwise part of d along the axis is left over.
    p.SetAddScaled(d, axis, -s);
    p.Normalise();
    return p;
}

}  // namespace

// Defined here because the header only forward-declares the hull class and delete needs the full
// type. A null hull is fine to delete.
eCylinderShape::~eCylinderShape() { delete hull; }

// Vertices 0 to 9 are the top ring and 10 to 19 the bottom ring, so vertex i stands right above 10
// + i. The ring points lie on the circle, which puts the middle of each flat side at r * cos(18
// degrees), about 0.95 r: the hull lies inside the round cylinder.
bool eCylinderShape::BuildHull(eConvexHullShape* hull, float r, float h) {
    cVector3 vertices[20];
    for (int32_t i = 0; i < 10; ++i) {
        vertices[i] = {kRingC[i] * r, kRingS[i] * r, h, 0.0f};
        vertices[10 + i] = {kRingC[i] * r, kRingS[i] * r, -h, 0.0f};
    }
    // Thirty index pairs in three runs of ten: top ring, bottom ring, uprights.
    uint8_t edges[60];
    for (int32_t i = 0; i < 10; ++i) {
        const uint8_t next = uint8_t((i + 1) % 10);
        edges[2 * i] = uint8_t(i);
        edges[2 * i + 1] = next;
        edges[20 + 2 * i] = uint8_t(10 + i);
        edges[20 + 2 * i + 1] = uint8_t(10 + next);
        edges[40 + 2 * i] = uint8_t(i);
        edges[40 + 2 * i + 1] = uint8_t(10 + i);
    }
    uint8_t indices[60];
    uint8_t sizes[12];
    for (int32_t i = 0; i < 10; ++i) {
        const uint8_t next = uint8_t((i + 1) % 10);
        // Counter-clockwise seen from outside; for i = 0 the face is 0, 1, 11, 10.
        indices[4 * i] = uint8_t(i);
        indices[4 * i + 1] = next;
        indices[4 * i + 2] = uint8_t(10 + next);
        indices[4 * i + 3] = uint8_t(10 + i);
        // The ring is clockwise from above, so the top cap takes it backwards and the bottom cap
        // forwards. Both caps then face outwards like the sides.
        indices[40 + i] = uint8_t(9 - i);   // top cap
        indices[50 + i] = uint8_t(10 + i);  // bottom cap
        sizes[i] = 4;
    }
    // The sizes follow the order of the index runs: ten sides of 4, then two caps of 10, which
    // adds up to the 60 indices.
    sizes[10] = sizes[11] = 10;
    return hull->SetPolyhedron(20, 30, 60, 12, vertices, edges, indices, sizes);
}

// Reads radius and halfHeight from the object, so callers set them first.
bool eCylinderShape::RebuildHull(cMemPool* pool) {
    auto* fresh = static_cast<eConvexHullShape*>(CreateInPool<eConvexHullShape>(pool, this));
    if (fresh == nullptr) return false;
    if (!BuildHull(fresh, radius, halfHeight)) {
        delete fresh;
        return false;
    }
    delete hull;
    hull = fresh;
    // The bound is taken from the new hull so that it matches the sizes just built.
    boundingRadius = hull->boundingRadius;
    UpdateClearance();
    return true;
}

void eCylinderShape::Write(cObjectStream& stream) const {
    // Only the sizes go to the stream, in the order Read expects; the hull is rebuilt from them.
    const float sizes[2] = {radius, halfHeight};
    WriteWithSizes(stream, sizes, 2);
}

bool eCylinderShape::Read(cObjectStream& stream, cMemPool* pool) {
    float sizes[2] = {};
    if (!ReadWithSizes(stream, sizes, 2, "eCylinderShape")) return false;
    // RebuildHull keeps the old hull when it fails, so the old sizes are put back to match it.
    const float oldRadius = radius, oldHalfHeight = halfHeight;
    radius = sizes[0];
    halfHeight = sizes[1];
    // Without a pool from the caller, the hull comes from the pool that holds this shape.
    if (!RebuildHull(pool != nullptr ? pool : cMemPool::FindOwner(this))) {
        radius = oldRadius;
        halfHeight = oldHalfHeight;
        return false;
    }
    return true;
}

void eCylinderShape::CopyFrom(const cBase* other) {
    const eCylinderShape* source = Cast(other);
    if (source == nullptr || source == this) return;
    CopyBase(*source);
    radius = source->radius;
    halfHeight = source->halfHeight;
    // The hull is built anew, not shared: each shape deletes its own, and a shared pointer would
    // be deleted twice.
    static_cast<void>(RebuildHull(cMemPool::FindOwner(this)));
}

// Hits are on the flat sides of the hull, so they can lie up to about 5 percent of the radius
// inside the true round surface. Without a hull the outputs are left unwritten.
bool eCylinderShape::IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                                  float* outDistance) const {
    return hull != nullptr && hull->IntersectRay(ray, word, outPoint, outNormal, outDistance);
}

bool eCylinderShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                                 cVector3* outNormal, float* outDistance) const {
    return hull != nullptr && hull->SweepSphere(sphere, sweep, word, outCentre, outNormal, outDistance);
}

bool eCylinderShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                                  const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    return hull != nullptr && hull->SweepSpheres(count, spheres, sweeps, reference, handler);
}

bool eCylinderShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                    eCollisionHandler* handler) const {
    return hull != nullptr && hull->OverlapSpheres(count, spheres, reference, handler);
}

void eCylinderShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    GetProjectedBounds(outBox, transform);
}

bool eCylinderShape::CollideHeightmap(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                      const cTransform& otherTransform, eContactSet* result) const {
    // The count is read before the call because C++ does not fix the order in which arguments are
    // evaluated. Read inside the argument list, it could already include the contacts this call
    // adds.
    const int32_t first = result->count;
    return FlipIfProduced(first,
                          CollideConvexHeightmapPatch(this, static_cast<const eHeightmapShape*>(other), otherPart,
                                                      transform, otherTransform, result),
                          result);
}

// The cast is unchecked, so other must really be a mesh. The cylinder's own part number is
// ignored, since it is a single convex piece.
bool eCylinderShape::CollideMesh(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const {
    return CollideConvexMeshCluster(this, static_cast<const eMeshShape*>(other), otherPart, transform, otherTransform,
                                    result);
}

// These overrides differ only in name: the generic convex routine works on whole shapes, so both
// part numbers are dropped.
#define BRZ_CYLINDER_GENERIC(Name)                                                                             \
    bool eCylinderShape::Name(const eShape* other, int32_t, int32_t, const cTransform& transform,              \
                              const cTransform& otherTransform, eContactSet* result) const {                   \
        return CollideConvexGeneric(this, other, transform, otherTransform, result);                           \
    }
BRZ_CYLINDER_GENERIC(CollideConvexHull)
BRZ_CYLINDER_GENERIC(CollideCylinder)
BRZ_CYLINDER_GENERIC(CollideCapsule)
BRZ_CYLINDER_GENERIC(CollideSphere)
BRZ_CYLINDER_GENERIC(CollideBox)
#undef BRZ_CYLINDER_GENERIC

bool eCylinderShape::CollideMultiSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                        const cTransform& otherTransform, eContactSet* result) const {
    return CollideShapeMultiSphereAlt(this, other, transform, otherTransform, result);
}

bool eCylinderShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                             const cTransform& otherTransform, eContactSet* result) const {
    // The member pointer names this shape's type, not other's. Being virtual, it resolves to the
    // override of whichever object it is called on, so the type of other need not be known here.
    return CollideThrough(&eShape::CollideCylinder, other, part, otherPart, transform, otherTransform, result);
}

// Diagonal moments about the centre, with Z as the cylinder axis: m(H^2 + 3r^2)/12 across it and m
// r^2/2 along it. For mass 12, radius 1 and halfHeight 1, H is 2 and the result is 7, 7, 6.
// outInertia needs room for three floats.
float* eCylinderShape::GetInertia(float mass, float* outInertia) const {
    const float height = 2.0f * halfHeight;
    outInertia[0] = outInertia[1] = mass * (height * height + 3.0f * radius * radius) * 0.0833333358168602f;
    outInertia[2] = 0.5f * mass * radius * radius;
    return outInertia;
}

float eCylinderShape::GetVolume() const { return 3.1415927410125732f * radius * radius * (2.0f * halfHeight); }

void eCylinderShape::GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane,
                                        const cTransform& transform, float* outVolume, cVector3* outCentre) const {
    *outVolume = 0.0f;
    *outCentre = transform.translation;
    // The prism's cross-section is about 2.94 r^2 against 3.14 r^2 for the circle, so the hull
    // holds some 6 percent less than GetVolume reports. With no hull the defaults above stand.
    if (hull != nullptr) hull->GetSubmergedVolume(accumulator, plane, transform, outVolume, outCentre);
}

// The half width is the axis part of the height plus the radius times the length of axis across Z.
// With radius 1, halfHeight 2 and a unit axis 60 degrees from Z, s is 0.5 and the half width is 1
// + 0.866.
void eCylinderShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                     float* outMax) const {
    const cVector3& z = transform.rotation.row2;
    const float s = axis.Dot(z);
    cVector3 radial;
    radial.SetAddScaled(axis, z, -s);
    const float extent = radius * radial.Length();
    const float centre = axis.Dot(transform.translation);
    const float reach = std::fabs(s) * halfHeight;
    *outMin = centre - reach - extent;
    *outMax = centre + reach + extent;
}

// Picks the cap on the side of direction, then the rim point furthest that way. direction must be
// of unit length, since s is compared with 1.
void eCylinderShape::GetSupportPoint(const cVector3& direction, const cTransform& transform,
                                     cVector3* outPoint) const {
    const cVector3& z = transform.rotation.row2;
    const float s = direction.Dot(z);
    cVector3 cap;
    cap.SetAddScaled(transform.translation, z, s >= 0.0f ? halfHeight : -halfHeight);
    // Close to the axis the radial part is too short to give a steady direction, and the rim
    // points are almost equally far. A fixed one is used, at a cost of at most about 2 percent of
    // the radius.
    if (std::fabs(std::fabs(s) - 1.0f) <= kAxialTolerance) {
        outPoint->SetAddScaled(cap, transform.rotation.row0, radius);
    } else {
        outPoint->SetAddScaled(cap, Radial(direction, z, s), radius);
    }
}

// Works on the side facing away from direction, the opposite of GetSupportPoint. The angle picks
// the kind: a disc when direction is along the axis, a segment down the side when it is across,
// otherwise a single rim point. direction must be of unit length.
void eCylinderShape::GetSupportFeature(const cVector3& direction, const cTransform& transform,
                                       eSupportFeature* outFeature) const {
    const cVector3& z = transform.rotation.row2;
    const float s = direction.Dot(z);
    cVector3 lowCap, highCap;  // the cap facing -direction, then the other
    lowCap.SetAddScaled(transform.translation, z, s >= 0.0f ? -halfHeight : halfHeight);
    highCap.SetAddScaled(transform.translation, z, s >= 0.0f ? halfHeight : -halfHeight);
    if (std::fabs(std::fabs(s) - 1.0f) <= kAxialTolerance) {
        outFeature->kind = kFeatureDisc;
        // The frame keeps the cylinder's rotation, so the disc axis points to the cylinder's +Z
        // for either cap. faceIndex tells them apart: 1 for the cap at -Z, 0 for the one at +Z.
        outFeature->discFrame = transform;
        outFeature->discFrame.translation = lowCap;
        outFeature->discRadius = radius;
        outFeature->faceIndex = s >= 0.0f ? 1 : 0;
        outFeature->vertexCount = 0;
        outFeature->indexCount = 0;
    } else if (std::fabs(s) <= kSideTolerance) {
        cVector3 top, bottom;
        top.SetAddScaled(transform.translation, z, halfHeight);
        bottom.SetAddScaled(transform.translation, z, -halfHeight);
        // direction is used as the radial direction without correction; its part along the axis is
        // at most 0.01, so the ends shift by no more than 1 percent of the radius.
        top.SetAddScaled(top, direction, -radius);
        bottom.SetAddScaled(bottom, direction, -radius);
        outFeature->SetSegment(top, bottom, 255);
    } else {
        cVector3 point;
        // The radial part cannot vanish here, as near-axial directions were taken by the disc
        // case. Unrotated at the origin with radius 1 and halfHeight 2, direction (0.6, 0, 0.8)
        // gives lowCap (0, 0, -2) and the point (-1, 0, -2).
        point.SetAddScaled(lowCap, Radial(direction, z, s), -radius);
        outFeature->SetPoint(point);
    }
}

bool eCylinderShape::GetRadius(float* outRadius) const {
    *outRadius = radius;
    return true;
}

// otherPart selects what is tested within the compound; other must really be one, as the cast is
// unchecked.
bool eCylinderShape::CollideCompound(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    return CollideConvexCompound(this, static_cast<const eCompoundShape*>(other), otherPart, transform, otherTransform,
                                 result);
}
