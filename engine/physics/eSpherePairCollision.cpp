/*
 * Finds contacts between spheres, or rows of spheres, and other shapes. A single sphere meets a
 * heightmap patch or mesh cluster through a walker that calls back per triangle; the callback runs
 * the axis test and, if nothing separates the two, appends contacts. A row is handled by one
 * shared loop that places a temporary sphere, runs a single-sphere routine on an empty scratch
 * set, labels what it produced and merges it into the result. Labelling and any turning of normals
 * happen in scratch, before the merge, so contacts already in the result are not altered.
 */
#include "engine/physics/eSpherePairCollision.h"

#include "engine/physics/eBoxTriangleCollision.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSpherePairs.h"
#include "engine/physics/eSphereShape.h"
#include "engine/physics/eTriangleShape.h"

namespace {

// One facing triangle in the sphere's pass.
struct eSphereTriangleVisit {
    const eShape* sphere;
    // World placement of the heightmap or mesh, used to bring the triangle's contacts out of its
    // own frame.
    const cTransform* frame;
    // The patch or cluster number, which ends up in the contacts' identification.
    int32_t primitive;
    eContactSet* result;

    static void Visit(void* context, const cTransform& rel, const cVector3 corners[3], const cVector3& normal,
                      uint32_t flags, int32_t triangle) {
        const eSphereTriangleVisit& v = *static_cast<const eSphereTriangleVisit*>(context);
        cVector3 edges[3], axis;
        // Depth starts afresh for each triangle, so the best axis of one cannot influence the
        // next. The contacts, in contrast, gather in the shared result.
        float depth = kNoDepth;
        if (!CollideSphereTriangleAxes(corners, edges, flags, normal, *v.sphere, rel, &depth, &axis, v.result)) return;
        AppendTriangleContacts(*v.sphere, rel, corners, edges, normal, flags, axis, depth, *v.frame, triangle,
                               v.primitive, v.result);
    }
};

// Runs collide(sphere, its transform, scratch) for each sphere k of the row on
// a cleared scratch set, then mark(k, scratch) and appends the scratch
// contacts. True when any sphere produced a contact.
template <class Collide, class Mark>
bool EachSphere(const eShape* shape, const cTransform& transform, eContactSet* result, Collide collide, Mark mark) {
    // A shape that is not a multi-sphere yields false and leaves the result alone.
    const eMultiSphereShape* multi = eMultiSphereShape::Cast(shape);
    if (multi == nullptr) return false;
    eSphereShape sphere;
    cTransform placed = transform;
    eContactSet scratch;
    bool produced = false;
    for (int32_t k = 0; k < multi->sphereCount; ++k) {
        sphere.boundingRadius = multi->spheres[k].radius;
        // Only the translation differs between spheres. With the shape at (1, 0, 0), a Z row of
        // (0, 1, 0) and z = 2, the sphere sits at (1, 2, 0).
        placed.translation.SetAddScaled(transform.translation, transform.rotation.row2, multi->spheres[k].z);
        scratch.Clear();
        if (!collide(&sphere, placed, &scratch) || scratch.count == 0) continue;
        produced = true;
        mark(k, &scratch);
        // Just the contacts are carried over; a separating axis that a routine leaves in scratch
        // does not reach the result.
        for (int32_t i = 0; i < scratch.count; ++i) result->Append(scratch.contacts[i]);
    }
    return produced;
}

void MarkSphere(int32_t k, eContactSet* scratch) {
    // Overwrites the first byte and keeps the rest, so a triangle or cluster number set earlier
    // survives. One byte tells apart sphere numbers 0 to 255.
    for (int32_t i = 0; i < scratch->count; ++i) scratch->contacts[i].id.partBytes[0] = uint8_t(k);
}

}  // namespace

// Each axis compares the sphere's interval, centre plus and minus radius, with the triangle's, and
// the first gap ends the pass. On false, outEdges may be partly or wholly unwritten, so use it
// only after true.
bool CollideSphereTriangleAxes(const cVector3 vertices[3], cVector3 outEdges[3], uint32_t flags,
                               const cVector3& normal, const eShape& sphere, const cTransform& transform,
                               float* bestDepth, cVector3* bestAxis, eContactSet* result) {
    const cVector3& centre = transform.translation;
    const float radius = sphere.boundingRadius;
    cVector3 away;
    away.SetNegated(normal);
    auto overlaps = [&](const cVector3& axis, uint8_t use) {
        float minB, maxB;
        const float c = centre.Dot(axis);
        ProjectTriangle(vertices, axis, &minB, &maxB);
        // A use of 0 lets the axis still separate the pair but makes it answer with the negated
        // normal. With flags 0x0A, bits 1 and 3 are set, so edge 1 and corner 0 answer with their
        // own axes.
        return TestSeparatingAxis(c - radius, c + radius, minB, maxB, axis, bestDepth, bestAxis, result, use, away);
    };
    const float face = normal.Dot(vertices[0]), c = centre.Dot(normal);
    // All three corners project to the same value on the normal, so the triangle's interval is one
    // point. With the plane at 0 and radius 1, a centre at 0.5 spans -0.5 to 1.5 and overlaps; one
    // at 1.5 spans 0.5 to 2.5 and is separated.
    if (!TestSeparatingAxis(c - radius, c + radius, face, face, normal, bestDepth, bestAxis, result, 1, normal)) {
        return false;
    }
    for (int32_t i = 0; i < 3; ++i) {
        cVector3 axis;
        axis.SetSubtract(vertices[i], centre);
        // No length means that the centre lies on the corner, which gives no direction to test.
        if (axis.Normalise() == 0.0f) continue;
        if (!overlaps(axis, uint8_t((flags >> (3 + i)) & 1u))) return false;
    }
    for (int32_t i = 0; i < 3; ++i) {
        const cVector3& next = vertices[(i + 1) % 3];
        // Stored before the skip below, so that all three edges are filled whenever the function
        // returns true.
        outEdges[i].SetSubtract(vertices[i], next);
        outEdges[i].Normalise();
        cVector3 plane, axis;
        plane.SetTriangleNormal(vertices[i], next, centre);
        // The first cross product is normal to the plane through the edge and the centre; crossing
        // it with the edge gives the direction in that plane square to the edge.
        axis.SetCross(plane, outEdges[i]);
        if (axis.Normalise() == 0.0f) continue;
        if (!overlaps(axis, uint8_t((flags >> i) & 1u))) return false;
    }
    return true;
}

bool CollideSphereHeightmapPatch(const eShape* sphere, const eHeightmapShape* heightmap, int32_t patch,
                                 const cTransform& ts, const cTransform& th, eContactSet* result) {
    eSphereTriangleVisit visit{sphere, &th, patch, result};
    if (!WalkPatchTriangles(sphere, heightmap, patch, ts, th, &eSphereTriangleVisit::Visit, &visit)) return false;
    // Counts everything in the result, including contacts that were there before the call. The row
    // loop passes a cleared set, so there the answer concerns one sphere.
    return result->count > 0;
}

bool CollideSphereMeshCluster(const eShape* sphere, const eMeshShape* mesh, int32_t cluster, const cTransform& ts,
                              const cTransform& tm, eContactSet* result) {
    eSphereTriangleVisit visit{sphere, &tm, cluster, result};
    if (!WalkClusterTriangles(sphere, mesh, cluster, ts, tm, &eSphereTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}

bool CollideShapeMultiSphereAlt(const eShape* shape, const eShape* multi, const cTransform& ts,
                                const cTransform& tm, eContactSet* result) {
    return CollideShapeMultiSphere(shape, multi, ts, tm, result);
}

bool CollideMultiSphereCapsule(const eShape* multi, const eShape* capsule, const cTransform& tm,
                               const cTransform& tc, eContactSet* result) {
    return EachSphere(
        multi, tm, result,
        [&](const eShape* sphere, const cTransform& t, eContactSet* scratch) {
            return CollideSphereCapsule(sphere, capsule, t, tc, scratch);
        },
        MarkSphere);
}

bool CollideMultiSphereMultiSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                                   eContactSet* result) {
    return EachSphere(
        a, ta, result,
        [&](const eShape* sphereA, const cTransform& tai, eContactSet* scratch) {
            // The inner loop writes into the outer loop's scratch set, so rows of 4 and 3 spheres
            // make 12 sphere tests.
            return EachSphere(
                b, tb, scratch,
                [&](const eShape* sphereB, const cTransform& tbj, eContactSet* pair) {
                    // The sphere of b goes first, so the normals are turned to point from a toward
                    // b.
                    return FlipIfProduced(0, CollideSphereSphere(sphereB, sphereA, tbj, tai, pair), pair);
                },
                [](int32_t j, eContactSet* pair) { pair->SetPartBytesA(0, uint8_t(j)); });
        },
        MarkSphere);
}

bool CollideMultiSphereHull(const eShape* multiSphere, const eShape* hull, const cTransform& ta,
                            const cTransform& tb, eContactSet* result) {
    return EachSphere(
        multiSphere, ta, result,
        [&](const eShape* sphere, const cTransform& t, eContactSet* scratch) {
            return CollideSphereHull(sphere, hull, t, tb, scratch);
        },
        MarkSphere);
}

// The child's own sphere slot, child first, then turned to point from the row.
bool CollideMultiSphereCompound(const eShape* multiSphere, const eCompoundShape* compound, int32_t part,
                                const cTransform& ta, const cTransform& tb, eContactSet* result) {
    const eShape* child = compound->Child(part);
    if (child == nullptr) return false;
    cTransform childWorld;
    // The child's world placement is the same for each sphere of the row, so it is worked out once
    // before the loop.
    childWorld.SetProduct(child->localTransform, tb);
    return EachSphere(
        multiSphere, ta, result,
        [&](const eShape* sphere, const cTransform& t, eContactSet* scratch) {
            return FlipIfProduced(0, child->CollideSphere(sphere, 0, 0, childWorld, t, scratch), scratch);
        },
        [part](int32_t k, eContactSet* scratch) { scratch->SetPartBytesA(uint8_t(k), uint8_t(part)); });
}

bool CollideMultiSphereMeshCluster(const eShape* multi, const eMeshShape* mesh, int32_t cluster,
                                   const cTransform& tm, const cTransform& tmesh, eContactSet* result) {
    return EachSphere(
        multi, tm, result,
        [&](const eShape* sphere, const cTransform& t, eContactSet* scratch) {
            // The single-sphere routine tags contacts (0, triangle, 0, cluster). Sphere 2 on
            // triangle 7 of cluster 3 thus changes from (0, 7, 0, 3) to (2, 7, 0, 3).
            return CollideSphereMeshCluster(sphere, mesh, cluster, t, tmesh, scratch);
        },
        MarkSphere);
}

bool CollideMultiSphereHeightmapPatch(const eShape* multi, const eHeightmapShape* heightmap, int32_t patch,
                                      const cTransform& tm, const cTransform& th, eContactSet* result) {
    return EachSphere(
        multi, tm, result,
        [&](const eShape* sphere, const cTransform& t, eContactSet* scratch) {
            return CollideSphereHeightmapPatch(sphere, heightmap, patch, t, th, scratch);
        },
        [](int32_t k, eContactSet* scratch) {
            MarkSphere(k, scratch);
            // Turning the normals here affects this sphere's contacts alone. Doing it on the
            // merged result inside the loop would turn those of earlier spheres back again.
            scratch->FlipNormals();
        });
}
