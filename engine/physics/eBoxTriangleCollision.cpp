/*
 * Tests a box against the triangles of one mesh cluster or heightmap patch and turns overlaps into
 * tagged world-space contacts. The two entry functions hand a visitor to a walk, which calls it
 * back with one triangle at a time and the box's transform in the triangles' frame. A visit runs
 * the separating-axis pass first, because that pass fills the edge directions, depth and axis from
 * which the contacts are then built. The contacts of all visited triangles append to one shared
 * result, and its count decides the return value.
 */
#include "engine/physics/eBoxTriangleCollision.h"

#include "engine/physics/eBoxShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSupportFeature.h"
#include "engine/physics/eTriangleShape.h"

namespace {

// One facing triangle in the box's pass, with the box's intervals on its own
// axes taken once for the whole cluster or patch.
struct eBoxTriangleVisit {
    const eBoxShape* box;
    const cTransform* frame;
    int32_t primitive;
    eContactSet* result;
    // Set by the first visit. The cached intervals hold for one rel only, so a visit object must
    // serve a single walk.
    bool intervals = false;
    float boxMin[3] = {};
    float boxMax[3] = {};

    static void Visit(void* context, const cTransform& rel, const cVector3 corners[3], const cVector3& normal,
                      uint32_t flags, int32_t triangle) {
        eBoxTriangleVisit& v = *static_cast<eBoxTriangleVisit*>(context);
        if (!v.intervals) {
            for (int32_t j = 0; j < 3; ++j) v.box->ProjectOntoAxis(rel.rotation.Row(j), rel, &v.boxMin[j], &v.boxMax[j]);
            v.intervals = true;
        }
        cVector3 edges[3], axis;
        // Starts over for each triangle, so the depth found for an earlier one cannot carry into
        // this pass.
        float depth = kNoDepth;
        if (!CollideBoxTriangleAxes(corners, edges, flags, normal, *v.box, rel, v.boxMin, v.boxMax, &depth, &axis,
                                    v.result)) {
            return;
        }
        AppendTriangleContacts(*v.box, rel, corners, edges, normal, flags, axis, depth, *v.frame, triangle,
                               v.primitive, v.result);
    }
};

}  // namespace

void AppendTriangleContacts(const eShape& shape, const cTransform& rel, const cVector3 corners[3],
                            const cVector3 edges[3], const cVector3& normal, uint32_t flags, const cVector3& axis,
                            float depth, const cTransform& frame, int32_t triangle, int32_t primitive,
                            eContactSet* result) {
    eSupportFeature shapeFeature, triangleFeature;
    shapeFeature.Reset();
    triangleFeature.Reset();
    cVector3 reversed;
    reversed.SetNegated(axis);
    shape.GetSupportFeature(reversed, rel, &shapeFeature);
    GetTriangleFeature(corners, edges, normal, flags, axis, &triangleFeature);
    // Contacts are built in a set of their own because TransformResult moves a whole set. Run on
    // result, it would move the contacts of earlier triangles, already in world space, a second
    // time.
    eContactSet temporary;
    temporary.Clear();
    AddFeatureContacts(shapeFeature, triangleFeature, &temporary, axis, depth);
    TransformResult(&temporary, frame);
    AppendTagged(temporary, triangle, primitive, result);
}

bool CollideBoxTriangleAxes(const cVector3 vertices[3], cVector3 outEdges[3], uint32_t flags,
                            const cVector3& normal, const eBoxShape& box, const cTransform& transform,
                            const float boxMin[3], const float boxMax[3], float* bestDepth, cVector3* bestAxis,
                            eContactSet* result) {
    cVector3 away;
    away.SetNegated(normal);
    float minA, maxA, minB, maxB;
    box.ProjectOntoAxis(normal, transform, &minA, &maxA);
    // All three vertices lie in the plane, so the triangle projects onto its normal as one value,
    // passed as both ends of its interval.
    const float face = normal.Dot(vertices[0]);
    if (!TestSeparatingAxis(minA, maxA, face, face, normal, bestDepth, bestAxis, result, 1, normal)) return false;
    for (int32_t j = 0; j < 3; ++j) {
        const cVector3& axis = transform.rotation.Row(j);
        ProjectTriangle(vertices, axis, &minB, &maxB);
        if (!TestSeparatingAxis(boxMin[j], boxMax[j], minB, maxB, axis, bestDepth, bestAxis, result, 1, axis)) {
            return false;
        }
    }
    for (int32_t e = 0; e < 3; ++e) {
        // The edges are filled as the loop goes, so outEdges is complete only when the function
        // returns true.
        outEdges[e].SetSubtract(vertices[e], vertices[(e + 1) % 3]);
        outEdges[e].Normalise();
        // Bit e belongs to edge e. With flags 5 (binary 101), edges 0 and 2 answer with their own
        // cross axes, while edge 1 can still separate but answers with away.
        const uint8_t use = uint8_t((flags >> e) & 1u);
        for (int32_t j = 0; j < 3; ++j) {
            cVector3 axis;
            axis.SetCross(transform.rotation.Row(j), outEdges[e]);
            // An edge parallel to the box axis gives a zero cross product, which has no direction
            // to project on.
            if (axis.Normalise() == 0.0f) continue;
            box.ProjectOntoAxis(axis, transform, &minA, &maxA);
            ProjectTriangle(vertices, axis, &minB, &maxB);
            if (!TestSeparatingAxis(minA, maxA, minB, maxB, axis, bestDepth, bestAxis, result, use, away)) {
                return false;
            }
        }
    }
    return true;
}

bool CollideBoxMeshCluster(const eBoxShape* box, const eMeshShape* mesh, int32_t cluster, const cTransform& tb,
                           const cTransform& tm, eContactSet* result) {
    eBoxTriangleVisit visit{box, &tm, cluster, result};
    if (!WalkClusterTriangles(box, mesh, cluster, tb, tm, &eBoxTriangleVisit::Visit, &visit)) return false;
    // Visit returns nothing, so a hit can be read only from the contacts in result.
    return result->count > 0;
}

bool CollideBoxHeightmapPatch(const eBoxShape* box, const eHeightmapShape* heightmap, int32_t patch,
                              const cTransform& tb, const cTransform& th, eContactSet* result) {
    // The frame is th because the triangles, and so the fresh contacts, are in the heightmap's
    // space.
    eBoxTriangleVisit visit{box, &th, patch, result};
    if (!WalkPatchTriangles(box, heightmap, patch, tb, th, &eBoxTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}
