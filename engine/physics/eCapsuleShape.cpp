/*
 * Answers the physics queries of a capsule held as a radius and a half length along local Z. Ray
 * and sphere queries build a cCapsule in the shape's own space and leave the geometry to it. Pair
 * tests either hand over to a routine for that kind of pair or run separating axes, where the
 * first axis with a gap ends the test and otherwise the kept depth and axis shape the contacts.
 * Against meshes and heightmaps a walker calls back with triangles, whose contacts gather in a
 * local set before they join the result. The projection, segment and support methods supply the
 * geometry these tests read.
 */
#include "engine/physics/eCapsuleShape.h"

#include "cCore/cCapsule.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCollisionHandler.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eRoundShapes.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eSpherePairs.h"
#include "engine/physics/eSupportFeature.h"
#include "engine/physics/eTriangleShape.h"

#include <cmath>

BRZ_IMPLEMENT_CLASS(eCapsuleShape, eShape, TypeId::eCapsuleShape);

namespace {

// No transform is applied, so the rays, sweeps and spheres tested against this capsule must
// already be in the shape's local space.
cCapsule LocalCapsule(const eCapsuleShape& shape) {
    return cCapsule{{0.0f, 0.0f, -shape.halfLength, 0.0f}, {0.0f, 0.0f, shape.halfLength, 0.0f}, shape.radius};
}

// The cast is unchecked: the caller must already know that the shape is a capsule.
const eCapsuleShape& AsCapsule(const eShape* shape) { return *static_cast<const eCapsuleShape*>(shape); }

// The point of the segment from start along unit direction over length
// nearest to p, the parameter clamped to [0, length].
cVector3 ClosestOnSegment(const cVector3& start, const cVector3& direction, float length, const cVector3& p) {
    cVector3 offset, out;
    offset.SetSubtract(p, start);
    // With a unit direction this is the distance along the segment. From start (0,0,1) along
    // (0,0,-1) over length 2, the point (3,0,5) gives -4, which clamps to 0 and returns start. A
    // length of 0 returns start too.
    float t = offset.Dot(direction);
    if (t <= 0.0f) t = 0.0f;
    if (t >= length) t = length;
    out.SetAddScaled(start, direction, t);
    return out;
}

// One triangle in the capsule's pass: the axes, then the features' contacts
// in a temporary set moved into world space by frame and tagged.
struct eCapsuleTriangleVisit {
    const eCapsuleShape* shape;
    // The mesh's or heightmap's own placement. Contacts are found in that space, and this
    // transform takes them out of it.
    const cTransform* frame;
    // The cluster or patch index, the same for each triangle of one walk.
    int32_t primitive;
    eContactSet* result;

    // Static with an untyped context so that it can be passed to the walkers as a plain function
    // pointer; the context must point to an eCapsuleTriangleVisit. The rel transform places the
    // capsule in the frame of the corners.
    static void Visit(void* context, const cTransform& rel, const cVector3 corners[3], const cVector3& normal,
                      uint32_t flags, int32_t triangle);
};

void eCapsuleTriangleVisit::Visit(void* context, const cTransform& rel, const cVector3 corners[3],
                                  const cVector3& normal, uint32_t flags, int32_t triangle) {
    const eCapsuleTriangleVisit& v = *static_cast<const eCapsuleTriangleVisit*>(context);
    const eCapsuleShape& capsule = *v.shape;
    cVector3 upper, lower, edges[3], axis;
    capsule.GetSegment(rel, &upper, &lower);
    float depth = kNoDepth;
    // The shared result is not touched until the last step, so a triangle rejected at either early
    // return adds nothing to it.
    eContactSet temporary;
    temporary.Clear();
    if (!CollideCapsuleTriangleAxes(corners, edges, flags, normal, capsule, rel, upper, lower, &depth, &axis,
                                    &temporary)) {
        return;
    }
    eSupportFeature capsuleFeature, triangleFeature;
    for (eSupportFeature* feature : {&capsuleFeature, &triangleFeature}) {
        feature->Reset();
        // The zero count is what makes the later check work: if GetTriangleFeature finds nothing
        // to write, the count is still 0 and the triangle is dropped.
        feature->vertexCount = 0;
    }
    cVector3 reversed;
    // GetSupportFeature returns the side facing against its direction, while axis points from the
    // capsule. Reversing it picks the side towards the triangle: for axis (0,0,-1) the reversed
    // (0,0,1) selects the lower end, moved down by the radius.
    reversed.SetNegated(axis);
    capsule.GetSupportFeature(reversed, rel, &capsuleFeature);
    GetTriangleFeature(corners, edges, normal, flags, axis, &triangleFeature);
    if (triangleFeature.vertexCount == 0) return;
    AddFeatureContacts(capsuleFeature, triangleFeature, &temporary, axis, depth);
    // The move to world space must come before the append, because the result may already hold
    // world-space contacts from other triangles.
    TransformResult(&temporary, *v.frame);
    AppendTagged(temporary, triangle, v.primitive, v.result);
}

}  // namespace

void eCapsuleShape::Write(cObjectStream& stream) const {
    // Radius first, then half length: Read takes them back by the same positions, so the two must
    // change together.
    const float sizes[2] = {radius, halfLength};
    WriteWithSizes(stream, sizes, 2);
}

bool eCapsuleShape::Read(cObjectStream& stream, cMemPool*) {
    float sizes[2] = {};
    // A failed read returns before radius and halfLength are assigned, so both keep their earlier
    // values.
    if (!ReadWithSizes(stream, sizes, 2, "eCapsuleShape")) return false;
    radius = sizes[0];
    halfLength = sizes[1];
    // The farthest points are the tips of the round ends, since halfLength covers the core segment
    // alone. Radius 0.5 and half length 1 give 1.5.
    boundingRadius = radius + halfLength;
    UpdateClearance();
    return true;
}

void eCapsuleShape::CopyFrom(const cBase* other) {
    const eCapsuleShape* source = Cast(other);
    // An object that Cast does not accept as a capsule leaves this shape unchanged.
    if (source == nullptr) return;
    CopyBase(*source);
    radius = source->radius;
    halfLength = source->halfLength;
}

bool eCapsuleShape::HasSphereHandlers() const { return true; }

bool eCapsuleShape::IntersectRay(const cRay& ray, uint32_t, cVector3* outPoint, cVector3* outNormal,
                                 float* outDistance) const {
    cRayHit hit;
    uint8_t startedInside = 0;
    cVector3 closest;
    // A miss returns before the outputs are written, so callers may read them only after true. The
    // inside flag and the closest point are required by the call but dropped here.
    if (!ray.IntersectCapsule(LocalCapsule(*this), hit, startedInside, closest, false)) return false;
    *outPoint = hit.point;
    *outNormal = hit.normal;
    *outDistance = hit.distance;
    return true;
}

bool eCapsuleShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t, cVector3* outCentre,
                                cVector3* outNormal, float* outDistance) const {
    const cSweep motion{sweep.start, sweep.end, sweep.direction, sweep.length};
    cShapeContact contact;
    // The contact's depth field carries the distance along the sweep here, not a penetration. As
    // with rays, the outputs stay unwritten on a miss.
    if (!LocalCapsule(*this).SweepSphere(motion, sphere, contact)) return false;
    *outCentre = contact.point0;
    *outNormal = contact.normal;
    *outDistance = contact.depth;
    return true;
}

bool eCapsuleShape::SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                                 const eShapePrimitiveRef& reference, eCollisionHandler* handler) const {
    const cCapsule capsule = LocalCapsule(*this);
    eSphereListReport report(handler, reference, 0);
    // A hit does not end the loop: each sphere is tested and reported on its own, and the return
    // value only tells whether there was a hit.
    for (int32_t i = 0; i < count; ++i) {
        cShapeContact contact;
        if (capsule.SweepSphere(SweepOf(sweeps[i]), spheres[i], contact)) {
            report.Hit(contact.point1, contact.normal, contact.depth);
        }
    }
    return report.Any();
}

bool eCapsuleShape::OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                                   eCollisionHandler* handler) const {
    const cCapsule capsule = LocalCapsule(*this);
    eSphereListReport report(handler, reference, 1);
    for (int32_t i = 0; i < count; ++i) {
        cShapeContact contact;
        if (!spheres[i].CollideCapsule(capsule, contact)) continue;
        // The capsule's surface point, the depth short of the sphere's.
        cVector3 point;
        // A radius of 0.5 and a depth of 0.2 scale the normal by -0.3, so the point steps 0.3 back
        // against it. Once the depth exceeds the radius the step runs along the normal instead.
        point.SetAddScaled(contact.point0, contact.normal, contact.depth - spheres[i].radius);
        report.Hit(point, contact.normal, contact.depth);
    }
    return report.Any();
}

namespace {
// One handler of each kind serves all capsules. Each getter call reloads it, so a returned pointer
// describes this capsule only until the next call of the same getter, and the caller does not own
// it.
eEmbedMultiSphereCollisionHandler gEmbedHandler;
eSweptMultiSphereCollisionHandler gSweptHandler;
}  // namespace

// The row stands vertical in the world whatever the capsule's rotation.
eCollisionHandler* eCapsuleShape::GetEmbedHandler(const cVector3& position) const {
    gEmbedHandler.Load(position, radius, halfLength);
    return &gEmbedHandler;
}

eCollisionHandler* eCapsuleShape::GetSweptHandler(const cVector3& position) const {
    gSweptHandler.Load(position, radius, halfLength);
    return &gSweptHandler;
}

void eCapsuleShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    GetProjectedBounds(outBox, transform);
}

// A capsule is a single piece, so its own part index is ignored here and in the pair methods
// below; otherPart selects the patch, or the cluster in CollideMesh.
bool eCapsuleShape::CollideHeightmap(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                     const cTransform& otherTransform, eContactSet* result) const {
    return CollideCapsuleHeightmapPatch(this, static_cast<const eHeightmapShape*>(other), otherPart, transform,
                                        otherTransform, result);
}

bool eCapsuleShape::CollideMesh(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                const cTransform& otherTransform, eContactSet* result) const {
    return CollideCapsuleMeshLeaf(this, static_cast<const eMeshShape*>(other), otherPart, transform, otherTransform,
                                  result);
}

bool eCapsuleShape::CollideCylinder(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                    const cTransform& otherTransform, eContactSet* result) const {
    return CollideConvexGeneric(this, other, transform, otherTransform, result);
}

bool eCapsuleShape::CollideCapsule(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                   const cTransform& otherTransform, eContactSet* result) const {
    // Marks where this call's contacts begin, so that those already in the set can be told apart
    // from them. It is read beforehand because C++ does not fix the order in which arguments are
    // evaluated, and the pair routine changes the count.
    const int32_t first = result->count;
    // The other shape goes in as A, together with its transform, so the contacts come out from its
    // side and need flipping to this capsule's. The multi-sphere, sphere and box versions follow
    // the same pattern.
    return FlipIfProduced(first, CollideCapsuleCapsule(other, this, otherTransform, transform, result), result);
}

bool eCapsuleShape::CollideMultiSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                       const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideMultiSphereCapsule(other, this, otherTransform, transform, result), result);
}

bool eCapsuleShape::CollideSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                  const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideSphereCapsule(other, this, otherTransform, transform, result), result);
}

bool eCapsuleShape::CollideBox(const eShape* other, int32_t, int32_t, const cTransform& transform,
                               const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first, CollideBoxCapsule(other, this, otherTransform, transform, result), result);
}

bool eCapsuleShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                            const cTransform& otherTransform, eContactSet* result) const {
    // By this point the shape is known to be a capsule, so the call is directed at the other
    // shape's CollideCapsule, which then settles the pair by its own kind.
    return CollideThrough(&eShape::CollideCapsule, other, part, otherPart, transform, otherTransform, result);
}

float* eCapsuleShape::GetInertia(float mass, float* outInertia) const {
    return CapsuleInertia(mass, radius, halfLength, outInertia);
}

float eCapsuleShape::GetVolume() const { return CapsuleVolume(radius, halfLength); }

void eCapsuleShape::GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane,
                                       const cTransform& transform, float* outVolume, cVector3* outCentre) const {
    // A box around the whole capsule stands in for it, rounded ends included: radius 1 and half
    // length 1 give half extents 1, 1 and 2. The volume and centre returned are therefore the
    // box's.
    eBoxShape box;
    box.halfExtents = {radius, radius, halfLength + radius, 0.0f};
    box.GetSubmergedVolume(accumulator, plane, transform, outVolume, outCentre);
}

void eCapsuleShape::ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                                    float* outMax) const {
    CapsuleProjectOntoAxis(radius, halfLength, axis, transform, outMin, outMax);
}

void eCapsuleShape::GetSegment(const cTransform& transform, cVector3* outUpper, cVector3* outLower) const {
    // Row 2 of the rotation is the capsule's axis in the target frame. At translation (0,0,5),
    // unrotated with half length 2, the ends are (0,0,7) and (0,0,3). The radius is not included,
    // so callers add it themselves.
    outUpper->SetAddScaled(transform.translation, transform.rotation.row2, halfLength);
    outLower->SetAddScaled(transform.translation, transform.rotation.row2, -halfLength);
}

void eCapsuleShape::GetSupportFeature(const cVector3& direction, const cTransform& transform,
                                      eSupportFeature* outFeature) const {
    const float s = direction.Dot(transform.rotation.row2);
    cVector3 upper, lower;
    GetSegment(transform, &upper, &lower);
    // The negative radius puts both points on the surface facing against the direction, the
    // opposite side from GetSupportPoint.
    upper.SetAddScaled(upper, direction, -radius);
    lower.SetAddScaled(lower, direction, -radius);
    // For a unit direction s is a cosine, so 0.01 accepts directions within about 0.6 degrees of
    // perpendicular. The whole side then counts as the feature, which lets a capsule lying flat
    // touch along a line and not at one end.
    if (std::fabs(s) <= 0.01f) {
        outFeature->SetSegment(upper, lower, 0xFFFFFFFF);
    } else {
        outFeature->SetPoint(s > 0.0f ? lower : upper);  // the end facing -direction
    }
}

void eCapsuleShape::GetSupportPoint(const cVector3& direction, const cTransform& transform,
                                    cVector3* outPoint) const {
    cVector3 upper, lower;
    GetSegment(transform, &upper, &lower);
    // The direction must be a unit vector, or the radius is scaled by its length. For +Z,
    // unrotated with radius 1 and half length 2, the result is (0,0,3), where GetSupportFeature
    // would give (0,0,-3).
    outPoint->SetAddScaled(direction.Dot(transform.rotation.row2) > 0.0f ? upper : lower, direction, radius);
}

bool eCapsuleShape::GetRadius(float* outRadius) const {
    *outRadius = radius;
    return true;
}

bool CollideCapsuleCapsule(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                           eContactSet* result) {
    const eCapsuleShape& capsuleA = AsCapsule(a);
    const eCapsuleShape& capsuleB = AsCapsule(b);
    float depth = kNoDepth;
    cVector3 normal = ta.rotation.row0;
    cVector3 cross;
    cross.SetCross(ta.rotation.row2, tb.rotation.row2);
    // Covers segments that pass closest between their ends, a direction none of the four end
    // vectors below can supply. A gap on this axis already proves the capsules apart.
    if (cross.Normalise() != 0.0f && !TestShapesOnAxis(*a, *b, ta, tb, cross, &depth, &normal, result)) return false;

    cVector3 a1, a0, b1, b0, dA, dB;
    capsuleA.GetSegment(ta, &a1, &a0);
    capsuleB.GetSegment(tb, &b1, &b0);
    // Directions run from the upper end to the lower, matching the start point passed to
    // ClosestOnSegment, and Normalise also yields the length that clamps the search.
    dA.SetSubtract(a0, a1);
    const float lengthA = dA.Normalise();
    dB.SetSubtract(b0, b1);
    const float lengthB = dB.Normalise();
    const cVector3 q1 = ClosestOnSegment(a1, dA, lengthA, b1);
    const cVector3 q0 = ClosestOnSegment(a1, dA, lengthA, b0);
    const cVector3 p1 = ClosestOnSegment(b1, dB, lengthB, a1);
    const cVector3 p0 = ClosestOnSegment(b1, dB, lengthB, a0);
    cVector3 candidates[4];
    // The first two vectors point from B's ends to A and the last two from A's ends to B. The
    // mixed signs do not change whether projections overlap. For parallel unit capsules 1.5 apart
    // in X, the first gives (-1,0,0) once normalised and an overlap of 0.5.
    candidates[0].SetSubtract(q1, b1);
    candidates[1].SetSubtract(q0, b0);
    candidates[2].SetSubtract(p1, a1);
    candidates[3].SetSubtract(p0, a0);
    cVector3 axis = candidates[0];
    for (int32_t i = 1; i < 4; ++i) {
        // The strict comparison keeps the earliest candidate on a tie, as happens with parallel
        // capsules side by side.
        if (candidates[i].LengthSquared() < axis.LengthSquared()) axis = candidates[i];
    }
    // Meeting segments leave no direction; a fixed one across A's segment keeps the normal defined.
    if (axis.Normalise() == 0.0f) axis = ta.rotation.row0;
    if (!TestShapesOnAxis(*a, *b, ta, tb, axis, &depth, &normal, result)) return false;
    AddShapeFeatureContacts(*a, *b, ta, tb, normal, depth, result);
    return true;
}

bool CollideCapsuleTriangleAxes(const cVector3 vertices[3], cVector3 outEdges[3], uint32_t flags,
                                const cVector3& normal, const eCapsuleShape& capsule, const cTransform& transform,
                                const cVector3& upper, const cVector3& lower, float* bestDepth, cVector3* bestAxis,
                                eContactSet* result) {
    cVector3 away;
    away.SetNegated(normal);
    // Projects the capsule as the first interval and the triangle as the second, and updates
    // bestDepth and bestAxis through the test. The caller must therefore set bestDepth to its
    // starting value beforehand, as Visit does with kNoDepth.
    auto overlaps = [&](const cVector3& axis, uint8_t use) {
        float minA, maxA, minB, maxB;
        capsule.ProjectOntoAxis(axis, transform, &minA, &maxA);
        ProjectTriangle(vertices, axis, &minB, &maxB);
        return TestSeparatingAxis(minA, maxA, minB, maxB, axis, bestDepth, bestAxis, result, use, away);
    };
    if (!overlaps(normal, 1)) return false;
    for (int32_t i = 0; i < 3; ++i) {
        cVector3 nearest, axis;
        ClosestPointOnSegment(upper, lower, vertices[i], nearest);
        axis.SetSubtract(vertices[i], nearest);
        // A corner lying on the core segment gives no direction, so it is skipped and the
        // remaining axes decide.
        if (axis.Normalise() == 0.0f) continue;
        // Corner bits start at 3: flags of 8 pass 1 for corner 0 and 0 for corners 1 and 2.
        if (!overlaps(axis, uint8_t((flags >> (3 + i)) & 1u))) return false;
    }
    for (int32_t i = 0; i < 3; ++i) {
        const cVector3& next = vertices[(i + 1) % 3];
        // Edge i joins corners i and i+1, with edge 2 closing back to corner 0. An early false
        // leaves the later edges unwritten, so callers may use outEdges only after true.
        outEdges[i].SetSubtract(vertices[i], next);
        outEdges[i].Normalise();
        for (const cVector3* end : {&upper, &lower}) {
            cVector3 plane, axis;
            plane.SetTriangleNormal(vertices[i], next, *end);
            // Crossing the plane's normal with the edge gives the direction in that plane square
            // to the edge, the line from the edge towards the segment's end. It vanishes when the
            // end lies on the edge's own line.
            axis.SetCross(plane, outEdges[i]);
            if (axis.Normalise() == 0.0f) continue;
            if (!overlaps(axis, uint8_t((flags >> i) & 1u))) return false;
        }
    }
    for (int32_t i = 0; i < 3; ++i) {
        cVector3 axis;
        axis.SetCross(outEdges[i], transform.rotation.row2);
        // An edge parallel to the capsule's axis has no cross direction to test.
        if (axis.Normalise() == 0.0f) continue;
        if (!overlaps(axis, 1)) return false;
    }
    return true;
}

bool CollideCapsuleMeshLeaf(const eCapsuleShape* capsule, const eMeshShape* mesh, int32_t cluster,
                            const cTransform& tc, const cTransform& tm, eContactSet* result) {
    // The braces fill the fields by position, so reordering eCapsuleTriangleVisit would break this
    // and the heightmap version. The visit lives on the stack and is valid only during the walk.
    eCapsuleTriangleVisit visit{capsule, &tm, cluster, result};
    if (!WalkClusterTriangles(capsule, mesh, cluster, tc, tm, &eCapsuleTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}

bool CollideCapsuleHeightmapPatch(const eCapsuleShape* capsule, const eHeightmapShape* heightmap, int32_t patch,
                                  const cTransform& tc, const cTransform& th, eContactSet* result) {
    eCapsuleTriangleVisit visit{capsule, &th, patch, result};
    if (!WalkPatchTriangles(capsule, heightmap, patch, tc, th, &eCapsuleTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}

bool eCapsuleShape::CollideConvexHull(const eShape* other, int32_t, int32_t, const cTransform& transform,
                             const cTransform& otherTransform, eContactSet* result) const {
    // The capsule goes in first with its own transform, so no flip follows, unlike CollideBox.
    return CollideCapsuleHull(this, other, transform, otherTransform, result);
}

bool eCapsuleShape::CollideCompound(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    return CollideConvexCompound(this, static_cast<const eCompoundShape*>(other), otherPart, transform, otherTransform,
                                 result);
}
