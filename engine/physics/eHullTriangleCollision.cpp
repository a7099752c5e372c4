// Hulls against the triangles of a mesh cluster or a heightmap patch: a
// separating-axis pass per facing triangle on the triangle's normal, the
// hull's normals and the crosses of the hull's edge directions with the
// triangle's edges, all in the triangle shape's frame. Hulls with too many
// axes take the generic per-triangle routes.
#include "engine/physics/eBoxTriangleCollision.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eTriangleShape.h"

namespace {

bool TakesTriangleAxes(const eConvexHullShape& hull) {
    return 3 * hull.edgeDirections.GetCount() + 1 + hull.normals.GetCount() < eConvexHullShape::kAxisLimit;
}

// One facing triangle in the hull's pass; the hull's axes are turned into the
// triangle shape's frame at the first one.
struct eHullTriangleVisit {
    const eConvexHullShape* hull;
    const cTransform* frame;
    int32_t primitive;
    eContactSet* result;
    bool turned = false;
    eHullAxes axes;

    static void Visit(void* context, const cTransform& rel, const cVector3 corners[3], const cVector3& normal,
                      uint32_t flags, int32_t triangle) {
        eHullTriangleVisit& v = *static_cast<eHullTriangleVisit*>(context);
        if (!v.turned) {
            v.axes.Set(*v.hull, rel);
            v.turned = true;
        }
        cVector3 edges[3], axis;
        float depth = kNoDepth;
        if (!CollideHullTriangle(*v.hull, v.axes, rel, corners, normal, flags, edges, &depth, &axis, v.result)) return;
        AppendTriangleContacts(*v.hull, rel, corners, edges, normal, flags, axis, depth, *v.frame, triangle,
                               v.primitive, v.result);
    }
};

}  // namespace

void eHullAxes::Set(const eConvexHullShape& hull, const cTransform& transform) {
    normalCount = hull.normals.GetCount() < kCapacity ? hull.normals.GetCount() : kCapacity;
    edgeCount = hull.edgeDirections.GetCount() < kCapacity ? hull.edgeDirections.GetCount() : kCapacity;
    for (int32_t i = 0; i < normalCount; ++i) normals[i].SetRotated(hull.normals[i], transform);
    for (int32_t i = 0; i < edgeCount; ++i) edges[i].SetRotated(hull.edgeDirections[i], transform);
}

bool CollideHullTriangle(const eConvexHullShape& hull, const eHullAxes& axes, const cTransform& transform,
                         const cVector3 corners[3], const cVector3& normal, uint32_t flags, cVector3 outEdges[3],
                         float* bestDepth, cVector3* bestAxis, eContactSet* result) {
    // The hull's interval on a frame axis: its local vertices on the axis
    // turned back, moved by the hull's position.
    auto hullInterval = [&](const cVector3& axis, float* outMin, float* outMax) {
        cVector3 local;
        local.SetInverseRotated(axis, transform);
        hull.ProjectVertices(local, outMin, outMax);
        const float offset = transform.translation.Dot(axis);
        *outMin += offset;
        *outMax += offset;
    };
    cVector3 away;
    away.SetNegated(normal);
    float minA, maxA, minB, maxB;
    hullInterval(normal, &minA, &maxA);
    const float face = normal.Dot(corners[0]);
    if (!TestSeparatingAxis(minA, maxA, face, face, normal, bestDepth, bestAxis, result, 1, normal)) return false;
    for (int32_t i = 0; i < axes.normalCount; ++i) {
        const cVector3& axis = axes.normals[i];
        hullInterval(axis, &minA, &maxA);
        ProjectTriangle(corners, axis, &minB, &maxB);
        if (!TestSeparatingAxis(minA, maxA, minB, maxB, axis, bestDepth, bestAxis, result, 1, axis)) return false;
    }
    for (int32_t e = 0; e < 3; ++e) {
        outEdges[e].SetSubtract(corners[e], corners[(e + 1) % 3]);
        outEdges[e].Normalise();
    }
    for (int32_t k = 0; k < axes.edgeCount; ++k) {
        for (int32_t e = 0; e < 3; ++e) {
            cVector3 axis;
            axis.SetCross(axes.edges[k], outEdges[e]);
            if (axis.Normalise() == 0.0f) continue;
            hullInterval(axis, &minA, &maxA);
            ProjectTriangle(corners, axis, &minB, &maxB);
            const uint8_t use = uint8_t((flags >> e) & 1u);
            if (!TestSeparatingAxis(minA, maxA, minB, maxB, axis, bestDepth, bestAxis, result, use, away)) {
                return false;
            }
        }
    }
    return true;
}

bool CollideHullMesh(const eConvexHullShape* hull, const eMeshShape* mesh, int32_t cluster, const cTransform& ta,
                     const cTransform& tb, eContactSet* result) {
    if (!TakesTriangleAxes(*hull)) return CollideConvexMeshCluster(hull, mesh, cluster, ta, tb, result);
    eHullTriangleVisit visit{hull, &tb, cluster, result, false, {}};
    if (!WalkClusterTriangles(hull, mesh, cluster, ta, tb, &eHullTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}

bool CollideHullHeightmap(const eConvexHullShape* hull, const eHeightmapShape* heightmap, int32_t patch,
                          const cTransform& ta, const cTransform& tb, eContactSet* result) {
    if (!TakesTriangleAxes(*hull)) {
        // The generic patch route puts the heightmap first: turned back here.
        const int32_t first = result->count;
        return FlipIfProduced(first, CollideConvexHeightmapPatch(hull, heightmap, patch, ta, tb, result), result);
    }
    eHullTriangleVisit visit{hull, &tb, patch, result, false, {}};
    if (!WalkPatchTriangles(hull, heightmap, patch, ta, tb, &eHullTriangleVisit::Visit, &visit)) return false;
    return result->count > 0;
}
