// Putting locations on a mesh and walking them over it.
#include "engine/world/nav/eNavLocation.h"
#include "engine/world/nav/eNavMesh.h"

#include <cmath>

namespace {

// Puts a location on a triangle of the mesh and moves it in a straight line from triangle to
// triangle. LocatePoint tries the remembered triangle and its neighbours, then scans the mesh,
// falling back to the nearest boundary when no triangle holds the point. MoveLocation needs a
// valid triangle in the location, so a location is normally put on the mesh first. It crosses one
// edge per pass and ends at the target, at a boundary or just beyond a link edge. Positions are
// world coordinates outside and relative to origin while being worked on.
constexpr int32_t kMaxCrossings = 50;  // edges one walk over a mesh crosses at most
constexpr float kLift = 0.01f;         // how far a snapped walk stays above the surface
constexpr float kLinkStep = 0.01f;     // how far a link hop lands inside the linked mesh

bool SameXY(const cVector3& a, const cVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-5f && std::fabs(a.y - b.y) <= 1e-5f;
}

}  // namespace

bool eNavMesh::LocatePoint(eNavLocation& location, bool project, bool& inside) const {
    if (!NavIsFinite(location.position)) return false;
    location.mesh = GetHandle();
    cVector3 local;
    local.SetSubtract(location.position, origin);
    local.w = 0.0f;

    // Its own triangle or a neighbour: one test while an entity walks on. A
    // point further away takes the scan.
    if (location.triangle < uint32_t(GetTriangleCount())) {
        inside = true;
        if (IsPointOverTriangle(location.position, int32_t(location.triangle))) return true;
        for (uint8_t neighbour : triangles[int32_t(location.triangle)].neighbours) {
            if (neighbour != kNavNone && IsPointOverTriangle(location.position, neighbour)) {
                location.triangle = neighbour;
                return true;
            }
        }
    }

    inside = false;
    float best = -1.0f;
    bool foundInside = false;
    int32_t bestEdge = 0;
    int32_t bestTriangle = kNavNone;
    cVector3 bestPoint = local;
    for (int32_t i = 0; i < GetTriangleCount(); ++i) {
        cVector3 corners[3];
        GetTriangleVertices(i, corners);
        // Triangles lying wholly above the point are skipped, the same height rule as in
        // IsPointOverTriangle.
        if (corners[0].z > local.z + 1e-5f && corners[1].z > local.z + 1e-5f && corners[2].z > local.z + 1e-5f) {
            continue;
        }
        cVector3 centre;
        GetTriangleCentre(i, centre);
        uint8_t neighbour = kNavNone;
        const int32_t edge = SegmentCrossesEdge(i, centre, local, &neighbour, nullptr, kNavNone);
        cVector3 candidate = local;
        float d = 0.0f;
        if (edge == 0) {
            if (!project) {
                location.triangle = uint32_t(i);
                inside = true;
                return true;
            }
            ProjectOntoSurface(i, candidate);
            d = candidate.DistanceSquared(local);
            // The first triangle that holds the point throws away whatever boundary candidate was
            // best so far, however near. From then on only holding triangles compete, by distance
            // to their surface.
            if (!foundInside) {
                foundInside = true;
                best = -1.0f;
            }
        } else {
            // Only a boundary edge faces a point outside the mesh.
            if (foundInside || neighbour != kNavNone) continue;
            // Boundary triangles are ranked by the flat distance to their centres, not to their
            // edges; the chosen one's edge is worked out once, after the scan.
            candidate = {centre.x, centre.y, local.z, 0.0f};
            const float dx = centre.x - local.x, dy = centre.y - local.y;
            d = dx * dx + dy * dy;
        }
        if (d >= 0.0f && (best < 0.0f || d < best)) {
            best = d;
            bestTriangle = i;
            bestPoint = candidate;
            bestEdge = edge;
        }
    }
    if (best < 0.0f) return false;
    location.triangle = uint32_t(bestTriangle);
    inside = foundInside;
    cVector3 onEdge;
    // If MoveOntoEdge fails, the point ends at the triangle's centre with its own height. An
    // outside point is moved even when project is false, and inside tells the caller so.
    if (!foundInside && bestEdge != 0 && MoveOntoEdge(bestTriangle, bestEdge, local, onEdge)) bestPoint = onEdge;
    location.position.SetAdd(bestPoint, origin);
    location.position.w = 0.0f;
    return true;
}

// Returns the link when the walk hopped to another mesh and null otherwise, so null covers a
// finished walk, a blocked one and refused input. Refused input leaves the location as it was.
const eNavLink* eNavMesh::MoveLocation(eNavLocation& location, const cVector3& target, bool snap) const {
    if (!NavIsFinite(target) || !NavIsFinite(location.position) || location.triangle >= uint32_t(GetTriangleCount())) {
        return nullptr;
    }
    int32_t triangle = int32_t(location.triangle);
    // Captures triangle by reference, so after the walk it measures against the triangle reached,
    // not the starting one. It only raises: over a surface at 2.0, a height of 1.5 becomes 2.01
    // and 3.0 stays.
    auto lift = [&](cVector3& local) {
        if (!snap) return;
        cVector3 surface = local;
        ProjectOntoSurface(triangle, surface);
        local.z = std::fmax(local.z, surface.z + kLift);
    };
    // A target over the same triangle is taken as given, height included, without the lift.
    if (IsPointOverTriangle(target, triangle)) {
        location.position = target;
        return nullptr;
    }
    cVector3 current, goal;
    current.SetSubtract(location.position, origin);
    goal.SetSubtract(target, origin);
    current.w = goal.w = 0.0f;
    if (SameXY(target, location.position)) {
        lift(current);
        location.position.SetAdd(current, origin);
        return nullptr;
    }
    uint8_t excluded = kNavNone;
    for (int32_t crossing = 0; crossing < kMaxCrossings; ++crossing) {
        uint8_t neighbour = kNavNone;
        bool linkEdge = false;
        float fraction = 0.0f;
        const int32_t edge = SegmentCrossesEdge(triangle, current, goal, &neighbour, &linkEdge, excluded, &fraction);
        if (edge == 0) {
            current = goal;
            break;
        }
        cVector3 crossed;
        crossed.SetLerp(current, goal, fraction);
        current = crossed;
        if (neighbour != kNavNone) {
            // The walk now stands on the shared edge, so the triangle just left is handed to the
            // next SegmentCrossesEdge as the excluded one.
            excluded = uint8_t(triangle);
            triangle = neighbour;
        }
        if (linkEdge) {
            const eNavLink* link = FindLinkAtTriangle(triangle, edge);
            if (link != nullptr && ResolveLink(*link) != nullptr) {
                cVector3 ahead;
                ahead.SetSubtract(goal, crossed);
                ahead.w = 0.0f;
                ahead.Normalise();
                // The location changes mesh here and stops just past the crossing. The rest of the
                // way to the target is not walked; the caller continues from the new mesh.
                location.triangle = link->targetTriangle;
                location.mesh = link->mesh;
                location.position.SetAddScaled(crossed, ahead, kLinkStep);
                location.position.Add(origin);
                location.position.w = 0.0f;
                return link;
            }
        }
        // No triangle lies beyond this edge, so the walk ends at the crossing point.
        if (neighbour == kNavNone) break;
    }
    lift(current);
    location.triangle = uint32_t(triangle);
    location.position.SetAdd(current, origin);
    location.position.w = 0.0f;
    return nullptr;
}
