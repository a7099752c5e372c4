/*
 * Compiles a triangle list into a navigation mesh with a precomputed first step between triangles.
 * Build quantises the vertices, pairs shared edges into neighbours, applies links, flags corners
 * and then fills the route table from shortest centre-to-centre distances. Each stage reads what
 * the earlier ones stored, so their order matters. DistancesTo does the search for both Build and
 * CentreDistances.
 */
#include "tools/navbuild/NavBuilder.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <queue>
#include <utility>

namespace navbuild {

namespace {

// Returns false so that a failing check can record its reason and leave in one statement; a null
// error drops the message.
bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

// Dijkstra from target over the neighbours, centre to centre.
std::vector<float> DistancesTo(const eNavMesh& mesh, int32_t target) {
    const int32_t n = mesh.GetTriangleCount();
    // -1 marks a triangle not reached, and it stays in the result for those with no path to the
    // target. Steps cost the same both ways, so searching outwards from the target gives the
    // distances towards it.
    std::vector<float> distance(size_t(n), -1.0f);
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    distance[size_t(target)] = 0.0f;
    open.push({0.0f, target});
    while (!open.empty()) {
        const auto [d, at] = open.top();
        open.pop();
        // A triangle is queued again when a shorter way turns up, and the older entry stays
        // behind. This skips such leftovers.
        if (d > distance[size_t(at)]) continue;
        cVector3 from;
        mesh.GetTriangleCentre(at, from);
        for (int edge = 1; edge <= 3; ++edge) {
            const uint8_t next = mesh.GetNeighbour(at, edge);
            if (next == kNavNone) continue;
            cVector3 to;
            mesh.GetTriangleCentre(next, to);
            const float through = d + from.Distance(to);
            float& known = distance[next];
            if (known < 0.0f || through < known) {
                known = through;
                open.push({through, next});
            }
        }
    }
    return distance;
}

}  // namespace

bool Build(const Source& source, eNavMesh& mesh, std::string* error) {
    const size_t triangleCount = source.triangles.size();
    const size_t vertexCount = source.positions.size();
    if (triangleCount > size_t(eNavMesh::kMaxTriangles)) return Fail(error, "more than 255 triangles");
    if (vertexCount > size_t(eNavMesh::kMaxVertices)) return Fail(error, "more than 256 vertices");
    const int32_t n = int32_t(triangleCount);

    // Everything is assembled in a local mesh and copied over at the end, so a failed check leaves
    // the caller's mesh as it was.
    eNavMesh built;
    // A route entry takes two bits, so four fit a byte, rounded up: 3 triangles have 9 pairs and
    // need 3 bytes. The zero fill matters, as 0 means no route and entries are later ORed in.
    if (!built.vertices.Resize(int32_t(vertexCount)) || !built.triangles.Resize(n) ||
        !built.routes.Resize((n * n + 3) / 4, 0)) {
        return Fail(error, "out of memory");
    }
    built.bounds.Reset();
    for (size_t i = 0; i < vertexCount; ++i) {
        int16_t stored[3];
        for (int axis = 0; axis < 3; ++axis) {
            const float units = std::round(source.positions[i][size_t(axis)] / eNavMesh::kUnit);
            // Written as a negated range test so that a NaN fails too, which must happen before
            // the cast to 16 bits.
            if (!(units >= -32768.0f && units <= 32767.0f)) {
                char message[96];
                std::snprintf(message, sizeof message, "vertex %zu lies outside the stored range", i);
                return Fail(error, message);
            }
            stored[axis] = int16_t(units);
        }
        built.vertices[int32_t(i)] = {stored[0], stored[1], stored[2]};
        // Uses the vertex read back after rounding, so the bounds fit the stored positions and not
        // the exact source ones.
        built.bounds.AddPoint(built.GetVertex(int32_t(i)));
    }
    built.bounds.min.w = built.bounds.max.w = 0.0f;

    // Neighbours: the triangles on either side of each shared edge.
    std::map<std::pair<int, int>, std::pair<int32_t, int>> open;
    for (int32_t t = 0; t < n; ++t) {
        eNavTriangle& record = built.triangles[t];
        for (int k = 0; k < 3; ++k) {
            const int corner = source.triangles[size_t(t)][size_t(k)];
            if (corner < 0 || size_t(corner) >= vertexCount) return Fail(error, "a corner lies outside the positions");
            record.corners[k] = uint8_t(corner);
        }
        for (int k = 0; k < 3; ++k) {
            const int a = record.corners[k];
            const int b = record.corners[(k + 1) % 3];
            // Ordering the two ends makes the key the same whichever way a triangle runs along the
            // edge. For triangles (0, 1, 2) and (2, 1, 3) the key (1, 2) pairs edge index 1 of the
            // first with edge index 0 of the second.
            const std::pair<int, int> key = {std::min(a, b), std::max(a, b)};
            auto found = open.find(key);
            if (found == open.end()) {
                open[key] = {t, k};
                continue;
            }
            const auto [other, otherEdge] = found->second;
            record.neighbours[k] = uint8_t(other);
            built.triangles[other].neighbours[otherEdge] = uint8_t(t);
            // Once paired, the edge is closed, so a third triangle on it starts a new entry
            // instead of replacing a neighbour already set.
            open.erase(found);
        }
    }

    if (!built.links.Resize(int32_t(source.links.size()))) return Fail(error, "out of memory");
    for (size_t i = 0; i < source.links.size(); ++i) {
        const LinkSource& link = source.links[i];
        if (link.triangle >= n || link.edge > 3) return Fail(error, "a link lies outside the mesh");
        built.links[int32_t(i)] = {cObjectHandle::FromObject(link.mesh), link.edge, link.triangle, link.targetTriangle};
        // Link edges count from 1, so edge 2 shifts the first flag by one. Edge 0 is accepted and
        // stores the link without flagging an edge.
        if (link.edge != 0) built.triangles[link.triangle].flags |= uint8_t(eNavTriangle::kLinkEdge1 << (link.edge - 1));
    }

    // Corners: every vertex on an edge that has neither a neighbour nor a link.
    std::vector<bool> corner(vertexCount, false);
    for (int32_t t = 0; t < n; ++t) {
        const eNavTriangle& record = built.triangles[t];
        for (int k = 0; k < 3; ++k) {
            if (record.neighbours[k] != kNavNone || (record.flags & (eNavTriangle::kLinkEdge1 << k)) != 0) continue;
            corner[record.corners[k]] = true;
            corner[record.corners[(k + 1) % 3]] = true;
        }
    }
    // Needs its own pass: a vertex may be marked by an open edge of a later triangle, and each
    // triangle using that vertex must carry the flag.
    for (int32_t t = 0; t < n; ++t) {
        eNavTriangle& record = built.triangles[t];
        for (int k = 0; k < 3; ++k) {
            if (corner[record.corners[k]]) record.flags |= uint8_t(eNavTriangle::kCornerA << k);
        }
    }

    // One search per destination serves all starting triangles. Each then picks the edge whose
    // neighbour gives the shortest total, with the lowest edge number winning a tie. Only
    // neighbours in this mesh are followed, not links.
    for (int32_t to = 0; to < n; ++to) {
        const std::vector<float> distance = DistancesTo(built, to);
        for (int32_t from = 0; from < n; ++from) {
            if (from == to || distance[size_t(from)] < 0.0f) continue;
            cVector3 here;
            built.GetTriangleCentre(from, here);
            int bestEdge = 0;
            float best = 0.0f;
            for (int edge = 1; edge <= 3; ++edge) {
                const uint8_t next = built.GetNeighbour(from, edge);
                if (next == kNavNone || distance[next] < 0.0f) continue;
                cVector3 there;
                built.GetTriangleCentre(next, there);
                const float through = distance[next] + here.Distance(there);
                if (bestEdge == 0 || through < best) {
                    bestEdge = edge;
                    best = through;
                }
            }
            // Entries start on even bits and so never straddle a byte. With 5 triangles, from 2 to
            // 3 is bit 26, which is byte 3 shifted by 2; edge 3 adds 12 there.
            const int32_t bit = 2 * (n * from + to);
            built.routes[bit / 8] = uint8_t(built.routes[bit / 8] | (bestEdge << (bit % 8)));
        }
    }

    built.origin = {source.origin[0], source.origin[1], source.origin[2], 0.0f};
    mesh.triangles = built.triangles;
    mesh.vertices = built.vertices;
    mesh.routes = built.routes;
    mesh.bounds = built.bounds;
    mesh.origin = built.origin;
    mesh.links = built.links;
    return true;
}

// The result is a flat table with a row per start and a column per destination: with 4 triangles,
// from 1 to 2 is at index 6. The diagonal is 0, and pairs without a path hold -1.
std::vector<float> CentreDistances(const eNavMesh& mesh) {
    const int32_t n = mesh.GetTriangleCount();
    std::vector<float> all(size_t(n) * size_t(n), -1.0f);
    for (int32_t to = 0; to < n; ++to) {
        const std::vector<float> distance = DistancesTo(mesh, to);
        for (int32_t from = 0; from < n; ++from) all[size_t(from) * size_t(n) + size_t(to)] = distance[size_t(from)];
    }
    return all;
}

}  // namespace navbuild
