// Steering along the stored routes: a window of clear directions is opened at
// the first exit edge with a corner and narrowed by the exit edges that
// follow; the straight direction is clamped into it.
#include "engine/world/nav/eNavLocation.h"
#include "engine/world/nav/eNavMesh.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns a start and a goal location into a flat direction to walk in. GetDirection follows the
// next-hop table one triangle at a time, opening a window with OpenWindow, tightening it with
// NarrowWindow and clamping the straight direction after each step that succeeds. A window is two
// unit side directions, their middle and the cosine between the middle and a side, so a larger
// cosine means a narrower window. NavGetPathDirection sits on top and, when the goal is on another
// mesh, steers for the link that leads there.
constexpr float kNarrowest = 0.99619f;  // cosine of a window's half-angle that ends the walk
constexpr float kLinkEdgeReach = 0.01f;

cVector3 FlatDirection(const cVector3& from, const cVector3& to) {
    cVector3 d = {to.x - from.x, to.y - from.y, 0.0f, 0.0f};
    d.Normalise();
    return d;
}

// Must run after either side changes, since the inside tests compare against middle and cosine.
// Sides (1, 0) and (0, 1) give a middle of about (0.71, 0.71) and a cosine of 0.71, a half-angle
// of 45 degrees.
void SetMiddle(eNavWindow& window) {
    window.middle.SetAdd(window.first, window.second);
    window.middle.Normalise();
    window.cosine = window.middle.Dot(window.first);
}

}  // namespace

bool eNavMesh::OpenWindow(int32_t triangle, int32_t edge, const cVector3& from, float clearance,
                          eNavWindow& window) const {
    bool corner[2];
    cVector3 ends[2];
    if (!GetCornerEdge(triangle, edge, from, clearance, corner, ends)) return false;
    const cVector3 a = {from.x, from.y, 0.0f, 0.0f};
    eNavWindow opened;
    if (corner[0]) opened.first = FlatDirection(a, ends[0]);
    if (corner[1]) opened.second = FlatDirection(a, ends[1]);
    // With one corner the free side starts as the opposite direction, a half plane. Two opposite
    // sides would add up to zero and leave no middle, so second is pulled towards the edge's
    // midpoint. With first (1, 0) and the midpoint at (0, 5) from the start, second goes from (-1,
    // 0) to about (-0.89, 0.45), and the middle points towards the edge.
    if (!corner[0] || !corner[1]) {
        if (!corner[1]) opened.second.SetNegated(opened.first);
        if (!corner[0]) opened.first.SetNegated(opened.second);
        cVector3 mid = GetEdgeMidpoint(triangle, edge);
        cVector3 towards = {mid.x - a.x, mid.y - a.y, 0.0f, 0.0f};
        opened.second.AddScaled(towards, 0.1f);
        opened.second.w = 0.0f;
        opened.second.Normalise();
    }
    SetMiddle(opened);
    window = opened;
    return true;
}

bool eNavMesh::NarrowWindow(int32_t triangle, int32_t edge, const cVector3& from, float clearance,
                            eNavWindow& window) const {
    bool corner[2];
    cVector3 ends[2];
    if (!GetCornerEdge(triangle, edge, from, clearance, corner, ends)) return false;
    const cVector3 a = {from.x, from.y, 0.0f, 0.0f};
    cVector3 directions[2];
    // An end that is no corner keeps -2, below any cosine, so it can never count as inside the
    // window.
    float cosines[2] = {-2.0f, -2.0f};
    for (int k = 0; k < 2; ++k) {
        directions[k] = FlatDirection(a, ends[k]);
        if (corner[k]) cosines[k] = directions[k].Dot(window.middle);
    }
    eNavWindow narrowed = window;
    if (cosines[0] >= window.cosine && cosines[1] >= window.cosine) {
        narrowed.first = directions[0];
        narrowed.second = directions[1];
    } else {
        const cVector3 mid = FlatDirection(a, GetEdgeMidpoint(triangle, edge));
        // An edge whose middle is outside the window cannot tighten it; the caller's window stays
        // as it was.
        if (!(mid.Dot(window.middle) > window.cosine)) return false;
        int chosen = -1;
        for (int k = 0; k < 2 && chosen < 0; ++k) {
            // At most one end can pass here, because two inside ends were handled above.
            if (cosines[k] > 0.0f && cosines[k] > window.cosine) chosen = k;
        }
        if (chosen < 0) return false;
        cVector3 offCandidate, offFirst;
        offCandidate.SetSubtract(directions[chosen], mid);
        offFirst.SetSubtract(window.first, mid);
        // The inside end replaces the side lying on its own side of the edge's middle. In a window
        // from -45 (second) to 45 (first) degrees, with ends at 20 and 60 and the middle at 40,
        // the end at 20 lies away from first, so it replaces second and leaves 20 to 45.
        if (offCandidate.Dot(offFirst) > 0.0f) {
            narrowed.first = directions[chosen];
        } else {
            narrowed.second = directions[chosen];
        }
    }
    SetMiddle(narrowed);
    window = narrowed;
    return true;
}

bool eNavMesh::GetDirection(cVector3& direction, const eNavLocation& from, const eNavLocation& to, int32_t lookahead,
                            float clearance) const {
    if (from.mesh != to.mesh || !NavIsFinite(from.position) || !NavIsFinite(to.position)) return false;
    const int32_t count = GetTriangleCount();
    if (from.triangle >= uint32_t(count) || to.triangle >= uint32_t(count)) return false;
    if (from.triangle == to.triangle) {
        direction = FlatDirection(from.position, to.position);
        return true;
    }
    const int32_t target = int32_t(to.triangle);
    // The hop code is the edge through which the route leaves the triangle; 0 means there is no
    // route.
    int32_t code = GetNextHop(int32_t(from.triangle), target);
    if (code == 0) return false;
    cVector3 a, b;
    a.SetSubtract(from.position, origin);
    b.SetSubtract(to.position, origin);
    // A lookahead from script values: never more passes than triangles, so an
    // inconsistent route table cannot hold the frame.
    const int32_t passes = std::min(std::max(lookahead, 1), count);

    eNavWindow window;
    // When the first exit edge has no corner, open stays false and the loop tries again at each
    // following edge.
    bool open = OpenWindow(int32_t(from.triangle), code, a, clearance, window);
    cVector3 result = FlatDirection(a, b);
    int32_t current = int32_t(from.triangle);
    for (int32_t pass = 0; pass < passes; ++pass) {
        const uint8_t next = GetNeighbour(current, code);
        if (next == kNavNone) break;
        const int32_t nextCode = GetNextHop(next, target);
        bool succeeded = open;
        const bool last = next == target || nextCode == 0;
        if (!last) {
            if (open) {
                // Inside the first triangle a window that cannot narrow still holds.
                succeeded = NarrowWindow(next, nextCode, a, clearance, window) || current == int32_t(from.triangle);
            } else {
                open = OpenWindow(next, nextCode, a, clearance, window);
                succeeded = open;
            }
            current = next;
            code = nextCode;
        }
        // The clamp works on the result so far. A failed narrowing leaves the window unchanged, so
        // the earlier clamp still stands and the walk goes on to the next edge.
        if (succeeded) {
            const float along = result.Dot(window.middle);
            if (!(along >= window.cosine && along >= 0.0f)) {
                // Outside the window the nearer side is taken: a goal at 60 degrees with sides at
                // -45 and 45 gives 45.
                result = result.Dot(window.first) > result.Dot(window.second) ? window.first : window.second;
            }
        }
        // At a half-angle below about 5 degrees, further edges could hardly turn the result.
        if (last || (open && window.cosine > kNarrowest)) break;
    }
    direction = result;
    return true;
}

bool NavGetPathDirection(cVector3& direction, const eNavLocation& from, const eNavLocation& to, int32_t lookahead,
                         float clearance) {
    const eNavMesh* mesh = from.GetMesh();
    const eNavMesh* goalMesh = to.GetMesh();
    if (mesh == nullptr || goalMesh == nullptr) return false;
    if (mesh == goalMesh) return mesh->GetDirection(direction, from, to, lookahead, clearance);

    // The link is chosen from the triangle's centre rather than the exact position, so the choice
    // does not change while the start moves within one triangle.
    cVector3 reference;
    mesh->GetTriangleCentre(int32_t(from.triangle), reference);
    reference.Add(mesh->origin);
    float cost = 0.0f;
    const eNavLink* link = mesh->FindLinkTowards(reference, goalMesh, eNavMesh::kLinkSearchDepth, cost, kNavNone);
    if (link == nullptr) return false;

    eNavLocation goal;
    // The intermediate goal stays on the starting mesh, as GetDirection refuses locations on
    // different meshes.
    goal.mesh = from.mesh;
    goal.triangle = link->triangle;
    if (link->edge != 0) {
        uint8_t indices[2];
        cVector3 ends[2];
        mesh->GetEdge(link->triangle, link->edge, indices, ends);
        cVector3 local;
        local.SetSubtract(from.position, mesh->origin);
        const float reach = kLinkEdgeReach * kLinkEdgeReach;
        // Already in the link's triangle, the direction is the edge's normal instead of the way to
        // its midpoint. Within 0.01 of either end of the edge the midpoint is used after all.
        if (from.triangle == link->triangle && local.DistanceSquared(ends[0]) > reach &&
            local.DistanceSquared(ends[1]) > reach) {
            direction = mesh->GetEdgeNormal(link->triangle, link->edge);
            return true;
        }
    }
    goal.position = mesh->GetLinkPoint(*link);
    return mesh->GetDirection(direction, from, goal, lookahead, clearance);
}
