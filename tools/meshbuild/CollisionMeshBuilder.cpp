/*
 * Bakes a list of triangles into a collision mesh: vertices, one plane per triangle, flags for
 * exposed edges and corners, and a tree of boxes whose leaves point to clusters of triangles of
 * one surface. Callers add vertices, then triangles that refer to them by index, and call Build,
 * which checks the limits, computes the flags, splits the triangles into the tree and copies the
 * result into the mesh. MakeGridBuilder prepares such a builder for a height field. Build leaves
 * the builder unchanged, so it can be called again.
 */
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace meshbuild {

namespace {

// The front is the side from which a, b, c run counterclockwise: (0,0,0), (1,0,0), (1,1,0) gives
// (0,0,1). Swapping two vertices turns the triangle's plane round.
cVector3 FrontNormal(const cVector3& a, const cVector3& b, const cVector3& c) {
    cVector3 ab, ac, n;
    ab.SetSubtract(b, a);
    ac.SetSubtract(c, a);
    n.SetCross(ab, ac);
    n.Normalise();
    return n;
}

// A piece of the tree still to be worked on: the triangles it covers and the node, already
// created, that will stand for it.
struct Range {
    int32_t first, count;  // into the working triangle order
    int32_t node;
    int32_t depth;
};

}  // namespace

// The index is 16 bits wide and wraps after 65536 vertices; Build refuses such a builder, so a
// wrapped index does not get into a mesh.
uint16_t CollisionMeshBuilder::AddVertex(float x, float y, float z) {
    vertices.push_back({x, y, z, 0.0f});
    return uint16_t(vertices.size() - 1);
}

void CollisionMeshBuilder::AddTriangle(uint16_t a, uint16_t b, uint16_t c, uint8_t surface) {
    triangles.push_back({a, b, c, surface});
}

// All limits are checked before the mesh is touched, so refused input leaves it as it was; only
// running out of memory during the final copy can leave it partly filled. error may be null.
bool CollisionMeshBuilder::Build(eMeshShape* mesh, std::string* error) const {
    auto fail = [&](const char* reason) {
        if (error != nullptr) *error = reason;
        return false;
    };
    const int32_t n = int32_t(triangles.size());
    if (vertices.size() > 65536) return fail("more than 65536 vertices");
    if (n > 65536) return fail("more than 65536 triangles");
    // The count shares its byte with the kLast mark set further down, which is why it stops at
    // 127. At least 1 is needed for the cluster loop to advance.
    if (clusterSize < 1 || clusterSize > 127) return fail("cluster size outside 1 to 127");
    for (const CollisionTriangle& t : triangles) {
        if (t.a >= vertices.size() || t.b >= vertices.size() || t.c >= vertices.size()) {
            return fail("a triangle's vertex lies outside");
        }
    }

    std::vector<cVector3> normals(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const CollisionTriangle& t = triangles[size_t(i)];
        normals[size_t(i)] = FrontNormal(vertices[t.a], vertices[t.b], vertices[t.c]);
    }
    // Edges by their vertex pair, corners by vertex: the triangles that share them.
    std::map<std::pair<uint16_t, uint16_t>, std::vector<int32_t>> edgeUsers;
    std::vector<std::vector<int32_t>> cornerUsers(vertices.size());
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t v[3] = {triangles[size_t(i)].a, triangles[size_t(i)].b, triangles[size_t(i)].c};
        for (int32_t e = 0; e < 3; ++e) {
            // minmax orders the pair, so an edge met as 7 to 3 in one triangle and 3 to 7 in its
            // neighbour lands in the same entry.
            edgeUsers[std::minmax(v[e], v[(e + 1) % 3])].push_back(i);
            cornerUsers[v[e]].push_back(i);
        }
    }
    auto coplanar = [&](int32_t i, int32_t j) { return normals[size_t(i)].Dot(normals[size_t(j)]) >= kCoplanarDot; };
    std::vector<uint16_t> flags(size_t(n), 0);
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t v[3] = {triangles[size_t(i)].a, triangles[size_t(i)].b, triangles[size_t(i)].c};
        uint16_t f = 0;
        for (int32_t e = 0; e < 3; ++e) {
            const std::vector<int32_t>& users = edgeUsers[std::minmax(v[e], v[(e + 1) % 3])];
            // A triangle is in its own list, hence j != i. An edge without a neighbour, or with
            // none in the same plane, gets its bit: 0 to 2 for edges, 3 to 5 for corners. For a
            // level square cut into (a, b, c) and (a, c, d) the diagonal stays clear, giving 3 and
            // 6.
            const bool smooth = std::any_of(users.begin(), users.end(), [&](int32_t j) { return j != i && coplanar(i, j); });
            if (!smooth) f |= uint16_t(1u << e);
            const std::vector<int32_t>& around = cornerUsers[v[e]];
            const bool flat = std::all_of(around.begin(), around.end(), [&](int32_t j) { return coplanar(i, j); });
            if (!flat) f |= uint16_t(1u << (3 + e));
        }
        flags[size_t(i)] = f;
    }

    // The tree: ranges of the working order split at the median of their
    // longest centroid axis, breadth first so children follow their parent.
    std::vector<int32_t> order(static_cast<size_t>(n));
    // Only this list of indices is rearranged from here on; triangles, normals, flags and centres
    // keep their original numbering.
    for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
    std::vector<cVector3> centres(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const CollisionTriangle& t = triangles[size_t(i)];
        for (int32_t k = 0; k < 3; ++k) {
            const float s = (vertices[t.a].Get(k) + vertices[t.b].Get(k) + vertices[t.c].Get(k)) / 3.0f;
            centres[size_t(i)].Set(k, s);
        }
    }
    std::vector<eTriangleTreeNode> nodes;
    std::vector<cBox> boxes;
    std::vector<eTriangleCluster> clusters;
    std::vector<int32_t> finalOrder;
    std::vector<Range> queue;
    nodes.push_back({0, 0});
    if (n > 0) queue.push_back({0, n, 0, 0});
    auto boundsOf = [&](int32_t first, int32_t count) {
        cBox box;
        box.Reset();
        for (int32_t k = first; k < first + count; ++k) {
            const CollisionTriangle& t = triangles[size_t(order[size_t(k)])];
            box.AddPoint(vertices[t.a]);
            box.AddPoint(vertices[t.b]);
            box.AddPoint(vertices[t.c]);
        }
        return box;
    };
    for (size_t q = 0; q < queue.size(); ++q) {
        // A copy, not a reference: the push_back calls below may move the queue's storage.
        const Range range = queue[q];
        const cBox box = boundsOf(range.first, range.count);
        nodes[size_t(range.node)].box = uint16_t(boxes.size());
        boxes.push_back(box);
        // At kMaxDepth splitting stops whatever the count, so a leaf can hold more than
        // clusterSize triangles and then gets several clusters.
        if (range.count > clusterSize && range.depth < eMeshShape::kMaxDepth) {
            int32_t axis = 0;
            cVector3 extent;
            // Ties keep the earlier axis: extents 4, 6, 6 choose y.
            extent.SetSubtract(box.max, box.min);
            if (extent.y > extent.Get(axis)) axis = 1;
            if (extent.z > extent.Get(axis)) axis = 2;
            auto begin = order.begin() + range.first, end = begin + range.count, middle = begin + range.count / 2;
            // Puts the lower half before middle without sorting fully. The split goes by count, 5
            // into 2 and 3, so even triangles with equal centres give two non-empty halves.
            std::nth_element(begin, middle, end, [&](int32_t i, int32_t j) {
                return centres[size_t(i)].Get(axis) < centres[size_t(j)].Get(axis);
            });
            const int32_t child = int32_t(nodes.size());
            if (child + 2 > 8192) return fail("more than 8192 nodes");
            // The top two bits mark an inner node, the rest is its first child; the second is the
            // next index, so the two must be pushed together. The root's children 1 and 2 give
            // 0xC001. A leaf stores a cluster index below 8192, which leaves those bits clear.
            nodes[size_t(range.node)].kind = uint16_t(0xC000 | child);
            nodes.push_back({0, 0});
            nodes.push_back({0, 0});
            queue.push_back({range.first, range.count / 2, child, range.depth + 1});
            queue.push_back({range.first + range.count / 2, range.count - range.count / 2, child + 1, range.depth + 1});
            continue;
        }
        // A leaf: its triangles by surface, cut into clusters.
        auto begin = order.begin() + range.first, end = begin + range.count;
        std::stable_sort(begin, end, [&](int32_t i, int32_t j) {
            return triangles[size_t(i)].surface < triangles[size_t(j)].surface;
        });
        if (clusters.size() >= 8192) return fail("more than 8192 cluster lists");
        nodes[size_t(range.node)].kind = uint16_t(clusters.size());
        for (int32_t k = range.first; k < range.first + range.count;) {
            const uint8_t surface = triangles[size_t(order[size_t(k)])].surface;
            int32_t count = 0;
            // A cluster ends at a change of surface or at clusterSize: with size 4, six triangles
            // of surface 1 and one of surface 2 give clusters of 4, 2 and 1.
            while (k + count < range.first + range.count && count < clusterSize &&
                   triangles[size_t(order[size_t(k + count)])].surface == surface) {
                ++count;
            }
            // Both indices are taken before the push_back calls, so they name the entries about to
            // be added.
            eTriangleCluster cluster{uint8_t(count), surface, uint16_t(finalOrder.size()), uint16_t(boxes.size())};
            boxes.push_back(boundsOf(k, count));
            for (int32_t i = 0; i < count; ++i) finalOrder.push_back(order[size_t(k + i)]);
            clusters.push_back(cluster);
            k += count;
        }
        // The leaf stores only its first cluster, so this mark is what ends its list.
        clusters.back().countByte |= eTriangleCluster::kLast;
    }
    if (boxes.size() > 65536 || clusters.size() > 65536) return fail("more than 65536 boxes or clusters");

    auto fill = [](auto& array, const auto& source) {
        if (!array.Resize(int32_t(source.size()))) return false;
        for (size_t i = 0; i < source.size(); ++i) array[int32_t(i)] = source[i];
        return true;
    };
    std::vector<eMeshTriangle> outTriangles;
    std::vector<cPlane> planes;
    // Written in the clusters' order, so that a first index and a count describe each cluster. The
    // stored vertex numbers stay valid because the vertices are not reordered.
    for (int32_t i : finalOrder) {
        const CollisionTriangle& t = triangles[size_t(i)];
        cPlane plane;
        plane.SetNormal(normals[size_t(i)]);
        plane.d = normals[size_t(i)].Dot(vertices[t.a]);
        outTriangles.push_back({t.a, t.b, t.c, uint16_t(planes.size()), flags[size_t(i)]});
        planes.push_back(plane);
    }
    // The root was added before it was known to have triangles; an empty mesh keeps no node.
    if (n == 0) nodes.clear();
    if (!fill(mesh->vertices, vertices) || !fill(mesh->planes, planes) || !fill(mesh->triangles, outTriangles) ||
        !fill(mesh->boxes, boxes) || !fill(mesh->nodes, nodes) || !fill(mesh->clusters, clusters)) {
        return fail("no memory for the mesh");
    }
    mesh->bounds = mesh->RootBox();
    cVector3 corners[8];
    float radius = 0.0f;
    if (!nodes.empty()) {
        mesh->bounds.GetCorners(corners);
        // Measured from the mesh's origin, not from the box's centre: a box from (0,0,0) to
        // (3,4,0) gives 5. An empty mesh gets 0.
        for (const cVector3& corner : corners) radius = std::fmax(radius, corner.Length());
    }
    mesh->boundingRadius = radius;
    return true;
}

// The grid is centred on the origin in x and y; without a height function it is level at 0. Two
// columns and two rows of quad 1 run from -1 to 1, with 9 vertices and 8 triangles.
CollisionMeshBuilder MakeGridBuilder(int32_t columns, int32_t rows, float quad, float (*height)(float x, float y),
                                     int32_t clusterSize) {
    CollisionMeshBuilder builder;
    builder.clusterSize = clusterSize;
    const float x0 = -0.5f * float(columns) * quad, y0 = -0.5f * float(rows) * quad;
    for (int32_t j = 0; j <= rows; ++j) {
        for (int32_t i = 0; i <= columns; ++i) {
            const float x = x0 + float(i) * quad, y = y0 + float(j) * quad;
            builder.AddVertex(x, y, height != nullptr ? height(x, y) : 0.0f);
        }
    }
    const int32_t stride = columns + 1;
    for (int32_t j = 0; j < rows; ++j) {
        for (int32_t i = 0; i < columns; ++i) {
            // Vertices lie row by row, so the next row is stride further on: in a grid of two
            // columns the first quad is 0, 1, 4, 3. Both triangles run counterclockwise from
            // above, so their fronts face up, and they share the diagonal from a to c.
            const uint16_t a = uint16_t(j * stride + i), b = uint16_t(a + 1), c = uint16_t(a + stride + 1),
                           d = uint16_t(a + stride);
            builder.AddTriangle(a, b, c);
            builder.AddTriangle(a, c, d);
        }
    }
    return builder;
}

}  // namespace meshbuild
