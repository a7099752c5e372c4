/*
 * Implements a single triangle as a shape, and the walks that collide a convex shape with the
 * triangles of a mesh cluster or heightmap patch. A walk brings the convex shape into the other
 * shape's frame, drops triangles that its bounds miss or that face away from it, and calls a
 * visitor for the rest. The generic visitor wraps each one in a temporary eTriangleShape, runs the
 * generic convex test in that local frame, moves the contacts to world space and appends them with
 * triangle and cluster or patch numbers. The remaining helpers project triangles, choose their
 * support feature and keep the earliest sweep hit.
 */
#include "engine/physics/eTriangleShape.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMath.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eSupportFeature.h"

#include <cmath>
#include <new>

BRZ_IMPLEMENT_CLASS_WITH_FACTORY(eTriangleShape, eShape, TypeId::eTriangleShape, &Create);

namespace {

// For unit vectors both tolerances amount to about 0.01 radians, or 0.57 degrees: a cosine within
// 5e-5 of 1 for the face, and a cosine of at most 0.01 for an edge at right angles to the
// direction.
constexpr float kFaceTolerance = 5e-5f;
constexpr float kEdgeTolerance = 0.01f;

// Appends the contacts of one triangle's result with their identification
// bytes while the caller's result has room.
}  // namespace

void AppendTagged(const eContactSet& temporary, int32_t triangle, int32_t primitive, eContactSet* result) {
    for (int32_t i = 0; i < temporary.count; ++i) {
        // The contact is copied before tagging, as the temporary set is read-only here. Each
        // number gets a single byte, so values stay distinct only up to 255.
        eContact contact = temporary.contacts[i];
        contact.id.partBytes[0] = 0;
        contact.id.partBytes[1] = uint8_t(triangle);
        contact.id.partBytes[2] = 0;
        contact.id.partBytes[3] = uint8_t(primitive);
        result->Append(contact);
    }
}

// The convex shape's pose in the other shape's frame and its bounds there.
void RelativeBounds(const eShape* convex, const cTransform& ta, const cTransform& tb, cTransform* rel, cBox* bounds) {
    cTransform inverse;
    TransformSetRigidInverse(inverse, tb);
    // The product applies ta first and then the inverse of tb, taking a point from the convex
    // shape's space through the world into the other shape's space. The rigid inverse requires tb
    // to be free of scale.
    rel->SetProduct(ta, inverse);
    convex->GetBoundingBox(bounds, *rel);
}

cBase* eTriangleShape::Create(cMemPool* pool, cBase* owner) {
    // Builds the object in memory aligned to 16 bytes, taken through the given pool. A failed
    // allocation gives null, and no constructor runs.
    void* memory = PoolAllocAligned(sizeof(eTriangleShape), 16, pool);
    return memory != nullptr ? ::new (memory) eTriangleShape(owner) : nullptr;
}

// Replaces the corners and edge flags only; boundingRadius, which GetInertia uses, keeps its
// value.
void eTriangleShape::Set(const cVector3& pa, const cVector3& pb, const cVector3& pc, uint32_t flags) {
    a = pa;
    b = pb;
    c = pc;
    edgeFlags = flags;
}

void eTriangleShape::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteBase(chunk);
    chunk.End();
}

bool eTriangleShape::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        PhysicsLog("eTriangleShape: chunk damaged, not read");
        return false;
    }
    // The version is compared first, so the base is never read from a chunk of another version. On
    // either failure the rest of the chunk is skipped before returning.
    if (chunk.version != kVersion || !ReadBase(chunk)) {
        PhysicsLog("eTriangleShape: chunk version %u or base chunk unreadable, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eTriangleShape::CopyFrom(const cBase* other) {
    const eTriangleShape* source = Cast(other);
    if (source == nullptr) return;
    CopyBase(*source);
    // The corners and edge flags belong to this class, so they are copied in addition to the base.
    Set(source->a, source->b, source->c, source->edgeFlags);
}

bool eTriangleShape::IntersectRay(const cRay& ray, uint32_t, cVector3* outPoint, cVector3* outNormal,
                                  float* outDistance) const {
    cTriangle record;
    record.a = a;
    record.b = b;
    record.c = c;
    cRayHit hit;
    if (!ray.IntersectTriangleRecords(&record, 1, true, hit)) return false;
    *outPoint = hit.point;
    *outNormal = hit.normal;
    *outDistance = hit.distance;
    return true;
}

void eTriangleShape::GetBoundingBox(cBox* outBox, const cTransform& transform) const {
    // The box has to be reset to empty first, because each placed corner then only enlarges it.
    outBox->Reset();
    for (const cVector3* v : {&a, &b, &c}) {
        cVector3 p;
        transform.TransformPoint(*v, p);
        outBox->AddPoint(p);
    }
}

// The patch routine gives normals from the heightmap toward this triangle;
// a pair slot's run from this shape toward the other.
bool eTriangleShape::CollideHeightmap(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                      const cTransform& otherTransform, eContactSet* result) const {
    const int32_t first = result->count;
    return FlipIfProduced(first,
                          CollideConvexHeightmapPatch(this, static_cast<const eHeightmapShape*>(other), otherPart,
                                                      transform, otherTransform, result),
                          result);
}

bool eTriangleShape::CollideMesh(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                                 const cTransform& otherTransform, eContactSet* result) const {
    // No flip here, unlike the heightmap slot: the cluster routine tests the convex shape first,
    // so the normals already run from this triangle toward the mesh.
    return CollideConvexMeshCluster(this, static_cast<const eMeshShape*>(other), otherPart, transform, otherTransform,
                                    result);
}

// These slots differ only in name. Each puts this triangle first in the generic convex test and
// ignores the part numbers.
#define BRZ_TRIANGLE_GENERIC(Name)                                                                             \
    bool eTriangleShape::Name(const eShape* other, int32_t, int32_t, const cTransform& transform,              \
                              const cTransform& otherTransform, eContactSet* result) const {                   \
        return CollideConvexGeneric(this, other, transform, otherTransform, result);                           \
    }
BRZ_TRIANGLE_GENERIC(CollideConvexHull)
BRZ_TRIANGLE_GENERIC(CollideCylinder)
BRZ_TRIANGLE_GENERIC(CollideCapsule)
BRZ_TRIANGLE_GENERIC(CollideSphere)
BRZ_TRIANGLE_GENERIC(CollideBox)
#undef BRZ_TRIANGLE_GENERIC

bool eTriangleShape::CollideMultiSphere(const eShape* other, int32_t, int32_t, const cTransform& transform,
                                        const cTransform& otherTransform, eContactSet* result) const {
    return CollideShapeMultiSphereAlt(this, other, transform, otherTransform, result);
}

bool eTriangleShape::Collide(const eShape*, int32_t, int32_t, const cTransform&, const cTransform&,
                             eContactSet*) const {
    // Ignores its arguments and reports no contact, so a triangle takes part in collisions through
    // the typed slots above or as an argument to the generic test.
    return false;
}

float* eTriangleShape::GetInertia(float mass, float* outInertia) const {
    const float r = boundingRadius;
    // Uses the moment of a solid sphere of the bounding radius, the same about all three axes.
    outInertia[0] = outInertia[1] = outInertia[2] = 0.4f * mass * r * r;
    return outInertia;
}

float eTriangleShape::GetVolume() const { return 0.0f; }

// A triangle encloses no volume. The outputs are not written, so a caller must not read them
// without setting them first.
void eTriangleShape::GetSubmergedVolume(eBuoyancyAccumulator*, const cPlane&, const cTransform&, float*,
                                        cVector3*) const {}

// The transform is ignored here and in the two support functions below: the corners must already
// be in the frame of the axis. The generic visitor meets this by passing the identity for the
// triangle.
void eTriangleShape::ProjectOntoAxis(const cVector3& axis, const cTransform&, float* outMin, float* outMax) const {
    const cVector3 corners[3] = {a, b, c};
    ProjectTriangle(corners, axis, outMin, outMax);
}

void eTriangleShape::GetSupportFeature(const cVector3& direction, const cTransform&,
                                       eSupportFeature* outFeature) const {
    const cVector3 corners[3] = {a, b, c};
    cVector3 edges[3];
    for (int32_t e = 0; e < 3; ++e) {
        // Edge e runs from corner e to the next one, with edge 2 closing the loop from c to a.
        // GetTriangleFeature relies on this numbering to match edges with corners and flag bits.
        edges[e].SetSubtract(corners[(e + 1) % 3], corners[e]);
        edges[e].Normalise();
    }
    cVector3 normal;
    normal.SetTriangleNormal(a, b, c);
    GetTriangleFeature(corners, edges, normal, edgeFlags, direction, outFeature);
}

void eTriangleShape::GetSupportPoint(const cVector3& direction, const cTransform&, cVector3* outPoint) const {
    const cVector3* best = &a;
    float bestDot = direction.Dot(a);
    for (const cVector3* v : {&b, &c}) {
        const float d = direction.Dot(*v);
        // Keeps the corner farthest along the direction. The strict comparison lets the earlier
        // corner win a tie.
        if (d > bestDot) {
            bestDot = d;
            best = v;
        }
    }
    *outPoint = *best;
}

void ProjectTriangle(const cVector3 vertices[3], const cVector3& axis, float* outMin, float* outMax) {
    // Both ends start from the first vertex, so no sentinel values are needed: dots of 2, -1 and 5
    // give the range -1 to 5.
    float lo = axis.Dot(vertices[0]), hi = lo;
    for (int32_t i = 1; i < 3; ++i) {
        const float d = axis.Dot(vertices[i]);
        if (d > hi) hi = d;
        if (d < lo) lo = d;
    }
    *outMin = lo;
    *outMax = hi;
}

// Compares the triangle's own bounding box with the given box. This is a cheap filter that can
// pass a slanted triangle which misses the box, but drops none that touches it.
bool TriangleOverlapsBox(const cVector3 vertices[3], const cBox& box) {
    cBox bounds;
    bounds.min.SetMin(vertices[0], vertices[1]);
    bounds.min.SetMin(bounds.min, vertices[2]);
    bounds.max.SetMax(vertices[0], vertices[1]);
    bounds.max.SetMax(bounds.max, vertices[2]);
    return bounds.TestBox(box) != 0;
}

bool TriangleBehindPlaneTest(const cVector3 vertices[3], const cTransform& transform, cPlane* outPlane) {
    cVector3 ab, ac, n;
    ab.SetSubtract(vertices[1], vertices[0]);
    ac.SetSubtract(vertices[2], vertices[0]);
    n.SetCross(ab, ac);
    n.Normalise();
    outPlane->SetNormal(n);
    outPlane->d = n.Dot(vertices[0]);
    // True when the transform's origin lies strictly behind the plane through the triangle, whose
    // front is set by the winding of the corners. With d = 3, an origin at 2 along the normal
    // gives -1 and true, while one at 3 gives 0 and false. The plane is filled in either way.
    return n.Dot(transform.translation) - outPlane->d < 0.0f;
}

// Moves a result from the local frame of a test into the frame the transform leads to. The
// separating axis and normals are directions and are only rotated, while contact points are also
// translated. Each value goes through a temporary, so no call writes to the vector it is reading.
void TransformResult(eContactSet* result, const cTransform& transform) {
    cVector3 axis;
    axis.SetRotated(result->separatingAxis, transform);
    result->separatingAxis = axis;
    for (int32_t i = 0; i < result->count; ++i) {
        eContact& contact = result->contacts[i];
        cVector3 v;
        v.SetRotated(contact.normal, transform);
        contact.normal = v;
        transform.TransformPoint(contact.pointA, v);
        contact.pointA = v;
        transform.TransformPoint(contact.pointB, v);
        contact.pointB = v;
    }
}

// Stores all three corners with the full index list. GetTriangleFeature starts from this and then
// narrows the index list, leaving the vertices in place.
void SetTriangleFeature(eSupportFeature* out, const cVector3& a, const cVector3& b, const cVector3& c,
                        uint32_t flags) {
    out->vertices[0] = a;
    out->vertices[1] = b;
    out->vertices[2] = c;
    out->vertexCount = 3;
    out->indices[0] = 0;
    out->indices[1] = 1;
    out->indices[2] = 2;
    out->indexCount = 3;
    out->faceIndex = 0;
    out->kind = kFeatureTriangle;
    out->edgeFlags = flags;
}

// Picks the part of the triangle that faces against the direction: the whole face if the direction
// is nearly along the normal on either side, else an edge nearly at right angles to it, else a
// single corner. The direction, edges and normal have to be unit length for the tolerances to
// hold.
void GetTriangleFeature(const cVector3 vertices[3], const cVector3 edges[3], const cVector3& normal, uint32_t flags,
                        const cVector3& direction, eSupportFeature* out) {
    // Only the three edge bits are kept, so the heightmap walk's 255 becomes 7, with all edges
    // enabled.
    SetTriangleFeature(out, vertices[0], vertices[1], vertices[2], flags & 7u);
    if (std::fabs(std::fabs(direction.Dot(normal)) - 1.0f) <= kFaceTolerance) return;
    for (int32_t e = 0; e < 3; ++e) {
        // Edges are tried in order and the first within tolerance is taken.
        if (std::fabs(direction.Dot(edges[e])) <= kEdgeTolerance) {
            out->kind = kFeatureSegment;
            out->indexCount = 2;
            out->indices[0] = uint32_t((e + 1) % 3);
            out->indices[1] = uint32_t(e);
            // Leaves just this edge's bit, which a segment reads as zero or non-zero: for edge 1,
            // flags 5 give 0 and flags 7 give 2.
            out->edgeFlags = flags & (1u << e);
            return;
        }
    }
    int32_t lowest = 0;
    float lowestDot = direction.Dot(vertices[0]);
    for (int32_t i = 1; i < 3; ++i) {
        const float d = direction.Dot(vertices[i]);
        // The corner with the smallest dot faces against the direction, the opposite choice to
        // GetSupportPoint. A tie keeps the lower number.
        if (d < lowestDot) {
            lowestDot = d;
            lowest = i;
        }
    }
    out->kind = kFeaturePoint;
    out->indexCount = 1;
    out->indices[0] = uint32_t(lowest);
}

void eEarliestSweep::Test(const cTriangle& triangle) {
    cShapeContact contact;
    uint32_t feature = 0;
    if (!sphere.SweepTriangle(motion, triangle, contact, feature)) return;
    hit = true;
    // Any touch sets hit, but the record changes only for a strictly smaller distance, so of two
    // equal hits the first one tested stays.
    if (contact.depth < distance) {
        centre = contact.point0;
        normal = contact.normal;
        distance = contact.depth;
    }
}

bool eEarliestSweep::Answer(cVector3* outCentre, cVector3* outNormal, float* outDistance) const {
    *outDistance = distance;
    // The limit is the largest finite float. A distance still at that value means no contact was
    // recorded, so centre and normal are left unwritten.
    if (distance < 3.4028235e38f) {
        *outCentre = centre;
        *outNormal = normal;
    }
    return hit;
}

// Visits the triangles of one cluster that may touch the convex shape, in the mesh's own frame.
// True says that the walk took place, not that a triangle was visited; a missing cluster or a
// cluster box outside the bounds gives false.
bool WalkClusterTriangles(const eShape* convex, const eMeshShape* mesh, int32_t cluster, const cTransform& ta,
                          const cTransform& tb, eFacingTriangleVisitor visit, void* context) {
    const eTriangleCluster* record = mesh->GetCluster(uint32_t(cluster));
    if (record == nullptr) return false;
    cTransform rel;
    cBox bounds;
    RelativeBounds(convex, ta, tb, &rel, &bounds);
    // One test of the cluster's box can save the whole loop over its triangles.
    if (mesh->boxes[record->box].TestBox(bounds) == 0) return false;
    for (int32_t t = 0; t < record->Count(); ++t) {
        const eMeshTriangle& tri = mesh->triangles[record->first + t];
        const cVector3 corners[3] = {mesh->vertices[tri.a], mesh->vertices[tri.b], mesh->vertices[tri.c]};
        if (!TriangleOverlapsBox(corners, bounds)) continue;
        const cPlane& plane = mesh->planes[tri.plane];
        // Skips triangles whose plane has the convex shape's origin behind it, making the mesh
        // one-sided. An origin exactly on the plane is kept.
        if (plane.Dot(rel.translation) - plane.d < 0.0f) continue;
        visit(context, rel, corners, plane.Normal(), tri.flags, t);
    }
    return true;
}

// The same walk for a heightmap patch, whose triangles are built on the stack. The table holds
// three vertex numbers per triangle, so triangle 2 uses entries 6, 7 and 8. No planes are looked
// up, so each is computed from its corners.
bool WalkPatchTriangles(const eShape* convex, const eHeightmapShape* heightmap, int32_t patch, const cTransform& ta,
                        const cTransform& tb, eFacingTriangleVisitor visit, void* context) {
    alignas(16) cVector3 vertices[25];
    const uint16_t* table = nullptr;
    const int32_t count = HeightmapPatchTriangles(heightmap, patch, vertices, &table);
    if (count == 0) return false;
    cTransform rel;
    cBox bounds;
    RelativeBounds(convex, ta, tb, &rel, &bounds);
    for (int32_t t = 0; t < count; ++t) {
        const cVector3 corners[3] = {vertices[table[3 * t]], vertices[table[3 * t + 1]], vertices[table[3 * t + 2]]};
        if (!TriangleOverlapsBox(corners, bounds)) continue;
        cPlane plane;
        if (TriangleBehindPlaneTest(corners, rel, &plane)) continue;
        // A patch has no edge flags of its own here, so every edge is enabled.
        visit(context, rel, corners, plane.Normal(), 255u, t);
    }
    return true;
}

namespace {

// The generic route for one facing triangle: the contacts tagged with the
// cluster or patch into the result.
struct eGenericTriangleVisit {
    const eShape* convex;
    // The pose of the mesh or heightmap, used to bring local contacts back to world space.
    const cTransform* frame;
    int32_t primitive;
    // Sets the argument order, and with it the direction of the normals: true makes them run from
    // the triangle toward the convex shape.
    bool heightmapFirst;
    eContactSet* result;

    static void Visit(void* context, const cTransform& rel, const cVector3 corners[3], const cVector3&,
                      uint32_t flags, int32_t t) {
        const eGenericTriangleVisit& v = *static_cast<const eGenericTriangleVisit*>(context);
        eTriangleShape triangle;
        triangle.Set(corners[0], corners[1], corners[2], flags);
        eContactSet temporary;
        temporary.Clear();
        // The corners are already in the local frame, so the triangle takes the identity and the
        // convex shape its relative pose. The transforms have to swap together with the shapes.
        const bool produced = v.heightmapFirst
                                  ? CollideConvexGeneric(&triangle, v.convex, TransformIdentity(), rel, &temporary)
                                  : CollideConvexGeneric(v.convex, &triangle, rel, TransformIdentity(), &temporary);
        if (!produced || temporary.count == 0) return;
        // The conversion has to come before appending, as the result holds contacts in world
        // space.
        TransformResult(&temporary, *v.frame);
        AppendTagged(temporary, t, v.primitive, v.result);
    }
};

}  // namespace

bool CollideConvexMeshCluster(const eShape* convex, const eMeshShape* mesh, int32_t cluster, const cTransform& ta,
                              const cTransform& tb, eContactSet* result) {
    eGenericTriangleVisit visit{convex, &tb, cluster, false, result};
    // The visitor keeps a pointer to tb and to result, which is valid because the walk ends before
    // this function returns.
    if (!WalkClusterTriangles(convex, mesh, cluster, ta, tb, &eGenericTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}

bool CollideConvexHeightmapPatch(const eShape* convex, const eHeightmapShape* heightmap, int32_t patch,
                                 const cTransform& ta, const cTransform& tb, eContactSet* result) {
    // The triangle is tested first here, so the normals run from the heightmap toward the convex
    // shape. eTriangleShape::CollideHeightmap depends on this order when it flips them.
    eGenericTriangleVisit visit{convex, &tb, patch, true, result};
    if (!WalkPatchTriangles(convex, heightmap, patch, ta, tb, &eGenericTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}

bool eTriangleShape::CollideCompound(const eShape* other, int32_t, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const {
    return CollideConvexCompound(this, static_cast<const eCompoundShape*>(other), otherPart, transform, otherTransform,
                                 result);
}
