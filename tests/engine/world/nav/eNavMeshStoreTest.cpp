// The stored form, copying, routing and the triangle geometry of navigation meshes.
#include "cCore/cMemoryStream.h"
#include "engine/world/nav/eNavMesh.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Where the triangle array starts: its count followed by the first record.
size_t TriangleCountOffset(const eNavMesh& mesh, const Bytes& bytes) {
    // The count alone could match by chance, so the pattern joins its 4 bytes with the 8 bytes of
    // the first triangle. The mesh must have at least one triangle, since element 0 is read.
    uint8_t pattern[12];
    const int32_t count = mesh.GetTriangleCount();
    std::memcpy(pattern, &count, 4);
    std::memcpy(pattern + 4, &mesh.triangles[0], 8);
    for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
        if (std::memcmp(&bytes[at], pattern, 12) == 0) return at;
    }
    ADD_FAILURE() << "no triangle array";
    return 0;
}

// Each count is asserted before its memcmp, so the compare stays inside both arrays; a failed
// assertion leaves only this helper and the calling test goes on. Element 0 is addressed directly,
// so the arrays must not be empty.
void ExpectSameStoredFields(const eNavMesh& a, const eNavMesh& b) {
    ASSERT_EQ(a.GetTriangleCount(), b.GetTriangleCount());
    EXPECT_EQ(std::memcmp(&a.triangles[0], &b.triangles[0], 8 * size_t(a.GetTriangleCount())), 0);
    ASSERT_EQ(a.vertices.GetCount(), b.vertices.GetCount());
    EXPECT_EQ(std::memcmp(&a.vertices[0], &b.vertices[0], 6 * size_t(a.vertices.GetCount())), 0);
    ASSERT_EQ(a.routes.GetCount(), b.routes.GetCount());
    EXPECT_EQ(std::memcmp(&a.routes[0], &b.routes[0], size_t(a.routes.GetCount())), 0);
    EXPECT_TRUE(a.bounds.min.IsNearlyEqual(b.bounds.min, 0.0f) && a.bounds.max.IsNearlyEqual(b.bounds.max, 0.0f));
    EXPECT_TRUE(a.origin.IsNearlyEqual(b.origin, 0.0f));
    ASSERT_EQ(a.links.GetCount(), b.links.GetCount());
    for (int32_t i = 0; i < a.links.GetCount(); ++i) {
        EXPECT_EQ(a.links[i].mesh, b.links[i].mesh);
        EXPECT_EQ(a.links[i].edge, b.links[i].edge);
        EXPECT_EQ(a.links[i].triangle, b.links[i].triangle);
        EXPECT_EQ(a.links[i].targetTriangle, b.links[i].targetTriangle);
    }
}

// A gap lies between cells (x = 0, 2, 4 ...), so none share a vertex and each brings 4. 65 cells
// give 260 vertices but just 130 triangles, so it is the vertex limit that is hit.
navbuild::Source SeparateCells(int count) {
    std::vector<kit::NavCell> cells;
    for (int i = 0; i < count; ++i) cells.push_back({2 * i, 0});
    return kit::NavCellSource(cells);
}

class NavMeshStore : public testing::Test {
protected:
    kit::WorldLogLines log;
    kit::WorldObjects objects;

    // A grid mesh of the objects' pool with links to two stand-in objects and
    // a byte 7 of its own.
    eNavMesh* LinkedGrid() {
        // 4 x 4 cells give 32 triangles, 25 vertices and a 32 x 32 route matrix of 2 bits an
        // entry, 256 bytes; the damage cases below rest on these numbers. The caller deletes the
        // mesh.
        eNavMesh* mesh = objects.Make<eNavMesh>();
        navbuild::Source source = kit::NavCellSource(kit::NavGridCells(4, 4), 1.0f, {5.0f, -3.0f, 1.5f});
        std::string error;
        EXPECT_TRUE(navbuild::Build(source, *mesh, &error)) << error;
        EXPECT_TRUE(mesh->links.Resize(2));
        // The first link belongs to edge 2 of triangle 6, the second, with edge 0, to triangle 31
        // as a whole. Only an edge link has a flag bit, so triangle 6 gets 0x20 below and triangle
        // 31 nothing.
        mesh->links[0] = {objects.AddObject()->GetHandle(), 2, 6, 1};
        mesh->links[1] = {objects.AddObject()->GetHandle(), 0, 31, 0};
        mesh->triangles[6].flags |= 0x20;
        mesh->triangles[3].extra = 0x5A;
        return mesh;
    }

    // Reads bytes into a corridor mesh: false and the corridor kept, the
    // stream after the chunk, one line.
    void ExpectRefused(const Bytes& bytes, const char* what) {
        SCOPED_TRACE(what);
        kit::NavMeshSet set;
        kit::AddNavCorridor(set);
        // The target starts out filled, so a reader that stores some arrays before it finds the
        // damage in a later one shows up in the byte comparison below.
        eNavMesh& target = set[0];
        const Bytes before = kit::Written(target);
        const size_t lines = log.lines.size();
        cMemoryStream in(bytes);
        EXPECT_FALSE(target.Read(in, objects.Pool()));
        // Checked after a refusal too: what follows the chunk in a stream can only be read if the
        // reader has moved past the damaged one.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        EXPECT_EQ(target.GetTriangleCount(), 10);
        EXPECT_TRUE(kit::SameBytes(before, kit::Written(target)));
        EXPECT_EQ(log.lines.size(), lines + 1);
    }
};

TEST_F(NavMeshStore, ChunkRoundTripsByteExactAndOtherVersionsAreSkipped) {
    eNavMesh* mesh = LinkedGrid();
    const Bytes bytes = kit::Written(*mesh);
    eNavMesh* again = objects.Make<eNavMesh>();
    cMemoryStream in(bytes);
    ASSERT_TRUE(again->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*again)));
    ExpectSameStoredFields(*mesh, *again);
    EXPECT_EQ(again->triangles[3].extra, 0x5A);

    for (uint8_t version : {2, 4}) {
        Bytes other = bytes;
        // The rest of the chunk stays valid, so the version alone must bring the refusal.
        other[8] = version;  // the chunk's version word
        kit::NavMeshSet set;
        kit::AddNavCorridor(set);
        cMemoryStream otherIn(other);
        EXPECT_FALSE(set[0].Read(otherIn, objects.Pool()));
        EXPECT_EQ(otherIn.GetPosition(), otherIn.GetSize());
        EXPECT_EQ(set[0].GetTriangleCount(), 10);
    }
    delete again;
    delete mesh;
}

TEST_F(NavMeshStore, DamagedArraysAreRefusedWholeBeforeAnythingIsKept) {
    eNavMesh* mesh = LinkedGrid();
    const Bytes bytes = kit::Written(*mesh);
    const size_t at = TriangleCountOffset(*mesh, bytes);
    // The last count times the 8-byte record is 17179869056, which cut to 32 bits is -128, so a
    // size check done in 32-bit arithmetic would let it pass.
    const struct {
        const char* what;
        int32_t count;
    } counts[] = {{"256 triangles", 256}, {"negative count", -1}, {"count beyond the bytes", 0x7FFFFFF0}};
    for (const auto& c : counts) {
        Bytes damaged = bytes;
        std::memcpy(&damaged[at], &c.count, 4);
        ExpectRefused(damaged, c.what);
    }
    // The vertex array follows the triangles: 4 bytes of count and 32 records of 8 put its own
    // count 260 bytes after the triangle count. Four 0xFF bytes there read as -1.
    const size_t vertexCountAt = at + 4 + 8 * 32;
    Bytes negativeVertices = bytes;
    std::memset(&negativeVertices[vertexCountAt], 0xFF, 4);
    ExpectRefused(negativeVertices, "negative vertex count");

    // Here a copy of the grid is damaged and then written, so one value is wrong in an otherwise
    // well-formed chunk. Each is the first one out of range: 255 route bytes where 32 * 32 * 2 / 8
    // = 256 are needed, vertex 25 of 0 to 24, triangle 32 of 0 to 31, edge 4 of 0 to 3.
    const struct {
        const char* what;
        std::function<void(eNavMesh&)> damage;
    } fields[] = {
        {"routes short of the matrix", [](eNavMesh& m) { ASSERT_TRUE(m.routes.Resize(255)); }},
        {"vertex index beyond the vertices", [](eNavMesh& m) { m.triangles[4].corners[1] = 25; }},
        {"neighbour beyond the triangles", [](eNavMesh& m) { m.triangles[4].neighbours[2] = 32; }},
        {"link edge above 3", [](eNavMesh& m) { m.links[0].edge = 4; }},
        {"link triangle beyond the triangles", [](eNavMesh& m) { m.links[1].triangle = 32; }},
    };
    for (const auto& f : fields) {
        eNavMesh* damaged = objects.Make<eNavMesh>();
        damaged->CopyFrom(mesh);
        f.damage(*damaged);
        ExpectRefused(kit::Written(*damaged), f.what);
        delete damaged;
    }
    delete mesh;
}

TEST_F(NavMeshStore, CopyTakesEveryStoredFieldButKeepsItsOwnRegistration) {
    eNavMesh* mesh = LinkedGrid();
    eNavMesh* copy = objects.Make<eNavMesh>();
    copy->CopyFrom(mesh);
    ExpectSameStoredFields(*mesh, *copy);
    EXPECT_EQ(copy->triangles[3].extra, 0x5A);

    // Copying from a registered mesh: the copy registers in a slot of its own.
    mesh->SetRegistered(true);
    eNavMesh* second = objects.Make<eNavMesh>();
    second->CopyFrom(mesh);
    // Had the copy taken over the registered state without owning a slot, the SetRegistered(true)
    // that follows would take it for registered already and do nothing.
    EXPECT_EQ(second->registered, 0);
    second->SetRegistered(true);
    const ActiveNavMeshTable& table = GetActiveNavMeshTable();
    int found = 0;
    for (eNavMesh* slot : table.slots) found += (slot == mesh) + (slot == second);
    EXPECT_EQ(found, 2);
    uint8_t triangle = 0;
    cVector3 above = {5.3f, -2.6f, 2.0f, 0.0f};
    EXPECT_EQ(FindNavMeshAtPoint(above, triangle), mesh);  // the earlier slot of two equal surfaces
    mesh->SetRegistered(false);
    EXPECT_EQ(FindNavMeshAtPoint(above, triangle), second);
    // A registered mesh copying another keeps its slot.
    second->CopyFrom(copy);
    EXPECT_EQ(second->registered, 1);
    // This mesh is still registered; its destructor frees the slot, so the shared table keeps no
    // pointer to it for later tests.
    delete second;
    delete copy;
    delete mesh;
}

TEST(NavMeshRoutes, EntriesSitAtTwoBitsPerOrderedPair) {
    eNavMesh mesh;
    ASSERT_TRUE(mesh.triangles.Resize(3));
    // Three triangles make 9 ordered pairs of 2 bits, 18 bits in 3 bytes. The entry of (from, to)
    // starts at bit 2 * (from * 3 + to): (1, 2) gives 10, which is bits 2 and 3 of byte 1, hence
    // 0x0C.
    ASSERT_TRUE(mesh.routes.Resize(3, 0));
    mesh.routes[1] = 0x0C;  // bit 10: (1, 2)
    for (int from = 0; from < 3; ++from) {
        for (int to = 0; to < 3; ++to) EXPECT_EQ(mesh.GetNextHop(from, to), from == 1 && to == 2 ? 3 : 0);
    }
    // With these bytes set, a missing range check shows: (3, 0) would land on bit 18 and (0, 3) on
    // bit 6, both inside the array and now non-zero.
    mesh.routes[0] = 0xFF;
    mesh.routes[2] = 0xFF;
    for (int i : {3, 255, -1}) {
        EXPECT_EQ(mesh.GetNextHop(i, 0), 0);
        EXPECT_EQ(mesh.GetNextHop(0, i), 0);
    }
}

TEST(NavMeshRoutes, BuiltRoutesReachEveryTargetAlongTheShortestWay) {
    kit::NavMeshSet set;
    kit::AddNavCorridor(set);
    kit::AddNavGrid(set);
    for (size_t m = 0; m < set.Size(); ++m) {
        const eNavMesh& mesh = set[m];
        const int32_t n = mesh.GetTriangleCount();
        const std::vector<float> shortest = navbuild::CentreDistances(mesh);
        for (int32_t from = 0; from < n; ++from) {
            EXPECT_EQ(mesh.GetNextHop(from, from), 0);
            for (int32_t to = 0; to < n; ++to) {
                if (from == to) continue;
                int32_t at = from;
                float cost = 0.0f;
                // A route entry gives just the next edge, so the way is walked triangle by
                // triangle. The step limit ends the walk if entries lead in a circle; a shortest
                // way enters no triangle twice and needs n - 1 steps at most.
                for (int steps = 0; at != to && steps < n; ++steps) {
                    const uint8_t next = mesh.GetNeighbour(at, mesh.GetNextHop(at, to));
                    ASSERT_NE(next, kNavNone) << from << " to " << to;
                    cVector3 a, b;
                    mesh.GetTriangleCentre(at, a);
                    mesh.GetTriangleCentre(next, b);
                    cost += a.Distance(b);
                    at = next;
                }
                EXPECT_EQ(at, to);
                // Lengths are compared, not the triangles passed, so either of two equally short
                // ways is right.
                EXPECT_NEAR(cost, shortest[size_t(from * n + to)], 1e-4f);
            }
        }
    }
}

TEST(NavMeshBuilder, RefusesWhatTheStoredFormCannotHold) {
    // Coordinates are stored as 16-bit integers in steps of 1/128. A cell of 256 ends at 32768,
    // one above the maximum; -256 would still fit as -32768, so the lower case uses 256.5, which
    // gives -32832.
    const struct {
        const char* what;
        navbuild::Source source;
    } cases[] = {
        {"256 triangles", kit::NavCellSource(kit::NavGridCells(128, 1))},
        {"260 vertices", SeparateCells(65)},
        {"beyond i16", kit::NavCellSource({{0, 0}}, 256.0f)},
        {"below i16", kit::NavCellSource({{-1, 0}}, 256.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::NavMeshSet set;
        kit::AddNavCorridor(set);
        std::string error;
        EXPECT_FALSE(navbuild::Build(c.source, set[0], &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(set[0].GetTriangleCount(), 10);
    }
    kit::NavMeshSet set;
    set.Add(kit::NavCellSource({{-1, 0}}, 255.99f));  // -32766.7 and 32766.7 units fit
}

TEST(NavMeshBuilder, MarksBoundaryVerticesAsCornersAndLinkEdges) {
    kit::NavMeshSet set;
    kit::AddNavLinkedPair(set);
    const eNavMesh& first = set[0];
    // Vertices of the two cells: (0,0) (1,0) (1,1) (0,1) (2,0) (2,1); every one
    // lies on the outline, but (2,0) and (2,1) only on the link edge besides
    // the outline's bottom and top.
    for (int32_t t = 0; t < first.GetTriangleCount(); ++t) EXPECT_EQ(first.triangles[t].flags & 0x07, 0x07) << t;
    // The bits of 0x70 mark link edges, and only edge 2 has one here. No triangle of the same mesh
    // lies across it, hence kNavNone, while edge 3 is the diagonal to the cell's other triangle.
    EXPECT_EQ(first.triangles[2].flags & 0x70, 0x20);
    EXPECT_EQ(first.triangles[2].neighbours[1], kNavNone);
    EXPECT_EQ(first.triangles[2].neighbours[2], 3);
    EXPECT_EQ(first.triangles[2].extra, 255);

    kit::NavMeshSet grid;
    kit::AddNavGrid(grid);
    // Cell (1,1) is interior: its corner A at (1,1) is no corner, nor C at (2,2).
    const uint8_t t = kit::NavCellTriangle(kit::NavGridCells(4, 4), {1, 1});
    EXPECT_EQ(grid[0].triangles[t].flags & 0x07, 0);
    EXPECT_TRUE(grid[0].bounds.max.IsNearlyEqual({4, 4, 0, 0}, 0.0f));
}

TEST(NavMeshGeometry, EdgesNormalsCentresAndSurfaces) {
    eNavMesh mesh;
    ASSERT_TRUE(mesh.vertices.Resize(3));
    mesh.vertices[0] = {0, 0, 0};
    mesh.vertices[1] = {256, 0, 128};  // (2, 0, 1)
    mesh.vertices[2] = {0, 256, 0};    // (0, 2, 0)
    ASSERT_TRUE(mesh.triangles.Resize(1));
    mesh.triangles[0].corners[0] = 0;
    mesh.triangles[0].corners[1] = 1;
    mesh.triangles[0].corners[2] = 2;
    // Code k runs from corner k - 1 to corner k % 3; the out-of-range codes 0 and 7 are answered
    // like 3.
    const struct {
        int code;
        uint8_t first, second;
    } edges[] = {{1, 0, 1}, {2, 1, 2}, {3, 2, 0}, {0, 2, 0}, {7, 2, 0}};
    for (const auto& e : edges) {
        uint8_t indices[2];
        cVector3 ends[2];
        mesh.GetEdge(0, e.code, indices, ends);
        EXPECT_EQ(indices[0], e.first) << e.code;
        EXPECT_EQ(indices[1], e.second) << e.code;
        EXPECT_TRUE(ends[0].IsNearlyEqual(mesh.GetVertex(e.first), 0.0f));
    }
    cVector3 corners[3];
    mesh.GetTriangleVertices(0, corners);
    for (int code = 1; code <= 3; ++code) {
        // The edge begins at corners[code - 1] and corners[(code + 1) % 3] lies opposite: for code
        // 3 these are corners 2 and 1. A negative dot product with the way to the opposite corner
        // means that the normal points out of the triangle.
        const cVector3 normal = mesh.GetEdgeNormal(0, code);
        cVector3 toThird;
        toThird.SetSubtract(corners[(code + 1) % 3], corners[code - 1]);
        EXPECT_NEAR(normal.Length(), 1.0f, 1e-6f);
        EXPECT_LT(normal.Dot(toThird), 0.0f) << code;
        cVector3 along;
        along.SetSubtract(corners[code % 3], corners[code - 1]);
        EXPECT_NEAR(normal.Dot(along), 0.0f, 1e-6f);
    }
    cVector3 centre;
    EXPECT_TRUE(mesh.GetTriangleCentre(0, centre));
    EXPECT_TRUE(centre.IsNearlyEqual({2.0f / 3, 2.0f / 3, 1.0f / 3, 0}, 1e-6f));
    EXPECT_FALSE(mesh.GetTriangleCentre(1, centre));
    cVector3 point = {1.0f, 0.5f, 7.0f, 0.0f};
    mesh.ProjectOntoSurface(0, point);
    EXPECT_NEAR(point.z, 0.5f, 1e-6f);  // height = x / 2
}

TEST(NavMeshGeometry, LinksAtTrianglesAndEdgeCrossings) {
    kit::NavMeshSet set;
    kit::AddNavLinkedPair(set);
    const eNavMesh& first = set[0];
    EXPECT_EQ(first.FindLinkAtTriangle(2, 2), &first.links[0]);
    // Edge code 0 asks for a link on any edge of the triangle.
    EXPECT_EQ(first.FindLinkAtTriangle(2, 0), &first.links[0]);
    EXPECT_EQ(first.FindLinkAtTriangle(2, 1), nullptr);  // the edge's bit is clear
    EXPECT_EQ(first.FindLinkAtTriangle(0, 0), nullptr);  // the triangle link sets no bit
    EXPECT_EQ(first.FindLinkAtTriangle(1, 0), nullptr);

    // Triangle 2 is cell (1,0)'s first: A(1,0) B(2,0) C(2,1), edge 3 towards 3.
    const cVector3 inside = {1.8f, 0.3f, 0.0f, 0.0f};
    uint8_t neighbour = 0;
    bool link = false;
    // This way meets the diagonal y = x - 1 at about (1.47, 0.47), 5/9 along.
    EXPECT_EQ(first.SegmentCrossesEdge(2, inside, {1.2f, 0.6f, 0, 0}, &neighbour, &link, kNavNone), 3);
    EXPECT_EQ(neighbour, 3);
    EXPECT_FALSE(link);
    // The same way reports nothing when the triangle behind edge 3 is named as the one to leave
    // out. Both outputs may be null.
    EXPECT_EQ(first.SegmentCrossesEdge(2, inside, {1.2f, 0.6f, 0, 0}, nullptr, nullptr, 3), 0);
    EXPECT_EQ(first.SegmentCrossesEdge(2, inside, {2.5f, 0.3f, 0, 0}, &neighbour, &link, kNavNone), 2);
    EXPECT_EQ(neighbour, kNavNone);
    EXPECT_TRUE(link);
    float fraction = 0.0f;
    // An end exactly on the edge still counts as a crossing, at fraction 1.
    EXPECT_EQ(first.SegmentCrossesEdge(2, inside, {2.0f, 0.3f, 0, 0}, nullptr, nullptr, kNavNone, &fraction), 2);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    // Along the bottom edge: parallel, not crossed.
    EXPECT_EQ(first.SegmentCrossesEdge(2, {1.2f, 0.0f, 0, 0}, {1.9f, 0.0f, 0, 0}, nullptr, nullptr, kNavNone), 0);
}

}  // namespace
