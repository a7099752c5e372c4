// Finding the mesh and triangle under a point, and the link towards another mesh.
#include "engine/world/nav/eNavMesh.h"

#include <cmath>

namespace {

// Answers which navigation triangle a world point stands over and which link leads from one mesh
// towards another. Points are moved into mesh space by subtracting origin, and a triangle holds a
// point when the segment from its centre to the point crosses no edge. FindNavMeshAtPoint asks
// FindTriangleBelow of each active mesh and keeps the smallest drop. FindLinkTowards tries direct
// links first, then recurses through linked meshes, measuring with GetLinkPoint.
constexpr float kHighest = 10000.0f;  // how far above a mesh a point still finds it

}  // namespace

bool eNavMesh::IsPointOverTriangle(const cVector3& point, int32_t triangle) const {
    if (triangle < 0 || triangle >= GetTriangleCount()) return false;
    cVector3 local;
    local.SetSubtract(point, origin);
    cVector3 corners[3];
    GetTriangleVertices(triangle, corners);
    // Only a point below all three corners is refused, so over a sloped triangle one slightly
    // under the surface still counts.
    if (local.z < corners[0].z - 1e-5f && local.z < corners[1].z - 1e-5f && local.z < corners[2].z - 1e-5f) {
        return false;
    }
    cVector3 centre;
    GetTriangleCentre(triangle, centre);
    if (SegmentCrossesEdge(triangle, centre, local, nullptr, nullptr, kNavNone) == 0) return true;
    // A point straight above the centre leaves no flat segment to test, so matching x and y accept
    // it whatever the edge test gave.
    return std::fabs(local.x - centre.x) <= 1e-5f && std::fabs(local.y - centre.y) <= 1e-5f;
}

bool eNavMesh::FindTriangleBelow(const cVector3& point, float& distance, uint8_t& triangle, bool boxOnly) const {
    cVector3 local;
    local.SetSubtract(point, origin);
    // Comparisons written so that a non-finite point lies outside.
    if (!(local.x >= bounds.min.x && local.x <= bounds.max.x && local.y >= bounds.min.y &&
          local.y <= bounds.max.y && local.z >= bounds.min.z - 1e-5f && local.z <= kHighest)) {
        return false;
    }
    // The box answer leaves triangle as the caller had it.
    if (boxOnly) {
        distance = 0.0f;
        return true;
    }
    distance = -1.0f;
    triangle = kNavNone;
    for (int32_t i = 0; i < GetTriangleCount(); ++i) {
        cVector3 centre;
        GetTriangleCentre(i, centre);
        if (SegmentCrossesEdge(i, centre, local, nullptr, nullptr, kNavNone) != 0) continue;
        cVector3 surface = local;
        ProjectOntoSurface(i, surface);
        const float d = local.z - surface.z;
        // Surfaces above the point give a negative d and are passed over. With surfaces 2 and 5
        // below the point, the one at 2 wins.
        if (d >= 0.0f && (triangle == kNavNone || d < distance)) {
            triangle = uint8_t(i);
            distance = d;
        }
    }
    return triangle != kNavNone;
}

eNavMesh* FindNavMeshAtPoint(const cVector3& point, uint8_t& triangle) {
    const ActiveNavMeshTable& table = GetActiveNavMeshTable();
    if (table.count <= 0) return nullptr;
    eNavMesh* kept = nullptr;
    float best = kHighest;
    for (eNavMesh* mesh : table.slots) {
        if (mesh == nullptr) continue;
        float distance = 0.0f;
        uint8_t below = kNavNone;
        // The caller's triangle is written only together with a hit, so a null result leaves it
        // unchanged.
        if (mesh->FindTriangleBelow(point, distance, below, false) && distance < best) {
            best = distance;
            kept = mesh;
            triangle = below;
        }
    }
    return kept;
}

cVector3 eNavMesh::GetLinkPoint(const eNavLink& link) const {
    cVector3 local;
    // Edge code 0 means the link belongs to the whole triangle, so its centre stands in for an
    // edge midpoint.
    if (link.edge != 0) {
        local = GetEdgeMidpoint(link.triangle, link.edge);
    } else if (!GetTriangleCentre(link.triangle, local)) {
        local = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    local.Add(origin);
    local.w = 0.0f;
    return local;
}

const eNavLink* eNavMesh::FindLinkTowards(const cVector3& reference, const eNavMesh* target, int32_t depth,
                                          float& cost, uint8_t excludedTriangle) const {
    const eNavLink* kept = nullptr;
    float keptCost = 0.0f;
    for (int32_t i = 0; i < links.GetCount(); ++i) {
        const eNavLink& link = links[i];
        if (target == nullptr || !link.mesh.RefersTo(target)) continue;
        const float d = GetLinkPoint(link).DistanceSquared(reference);
        if (kept == nullptr || d < keptCost) {
            kept = &link;
            keptCost = d;
        }
    }
    if (kept != nullptr) {
        cost = keptCost;
        return kept;
    }
    // Linked meshes can lead back to each other, so depth is what ends the recursion.
    if (depth <= 0) return nullptr;
    for (int32_t i = 0; i < links.GetCount(); ++i) {
        const eNavLink& link = links[i];
        const eNavMesh* next = ResolveLink(link);
        if (next == nullptr || link.targetTriangle == excludedTriangle) continue;
        float further = 0.0f;
        if (next->FindLinkTowards(reference, target, depth - 1, further, link.triangle) == nullptr) continue;
        // Every hop is measured from the same reference, in squared units: a link 3 away followed
        // by one 5 away costs 9 + 25 = 34. It ranks routes and is no path length.
        const float d = further + GetLinkPoint(link).DistanceSquared(reference);
        if (kept == nullptr || d < keptCost) {
            kept = &link;
            keptCost = d;
        }
    }
    if (kept != nullptr) cost = keptCost;
    return kept;
}
