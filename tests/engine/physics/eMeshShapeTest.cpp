/*
 * Tests how a collision mesh is read, written, queried and built. The format cases build a mesh,
 * turn it into bytes, change a byte or a field and read it into a second mesh, while a log sink
 * set by the fixture collects the lines that a refused read leaves. The ray and sweep cases query
 * the built mesh directly. The last two look at what the builder itself produces: edge and corner
 * flags, and a tree that the reader accepts.
 */
#include "engine/physics/eMeshShape.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/ePhysicsLog.h"
#include "tests/kit/kitShapes.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using meshbuild::CollisionMeshBuilder;

constexpr size_t kVersionByte = 8;  // the chunk's marker, end offset, then version

class MeshShapeTest : public testing::Test {
protected:
    // The sink captures the fixture, so TearDown has to replace it; a line logged after the
    // fixture is gone would otherwise go into a dead vector.
    void SetUp() override { SetPhysicsLogSink([this](const std::string& line) { log.push_back(line); }); }
    void TearDown() override { SetPhysicsLogSink({}); }

    static void Build(CollisionMeshBuilder builder, eMeshShape* mesh) {
        std::string error;
        ASSERT_TRUE(builder.Build(mesh, &error)) << error;
    }
    static std::vector<uint8_t> Bytes(const eMeshShape& mesh) { return kit::ShapeBytes(mesh); }
    std::vector<std::string> log;
};

// Triangles given as corner triples, one cluster, in this order.
CollisionMeshBuilder Triangles(std::initializer_list<std::array<cVector3, 3>> corners) {
    CollisionMeshBuilder builder;
    for (const auto& t : corners) {
        const uint16_t a = builder.AddVertex(t[0].x, t[0].y, t[0].z);
        const uint16_t b = builder.AddVertex(t[1].x, t[1].y, t[1].z);
        const uint16_t c = builder.AddVertex(t[2].x, t[2].y, t[2].z);
        builder.AddTriangle(a, b, c);
    }
    return builder;
}

TEST_F(MeshShapeTest, VersionFourRoundTripsByteForByte) {
    eMeshShape mesh;
    Build(meshbuild::MakeGridBuilder(8, 8, 1.0f, [](float x, float y) { return 0.1f * x * y; }, 8), &mesh);
    mesh.storedWord = 0xBEEF;
    mesh.surfaceIndex = 4;
    const std::vector<uint8_t> bytes = Bytes(mesh);
    cMemoryStream stream(bytes);
    eMeshShape read;
    ASSERT_TRUE(read.Read(stream, nullptr));
    EXPECT_EQ(Bytes(read), bytes);
    EXPECT_EQ(read.storedWord, 0xBEEF);
    EXPECT_EQ(read.triangles.GetCount(), 128);
    EXPECT_TRUE(log.empty());
}

// Reads version four bytes relabelled as version three. That path may turn a triangle's corners,
// and then the flags must turn with them. Bits 0 to 2 belong to the edges a-b, b-c and c-a, bits 3
// to 5 to the corners a, b and c. With a turn by one, (a, b, c) becomes (b, c, a) and flags
// 0b001101 become 0b100110.
TEST_F(MeshShapeTest, VersionThreeTrianglesTurnWithTheirFlagsAndWriteAsVersionFour) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    CollisionMeshBuilder builder;
    for (int32_t i = 0; i < 60; ++i) {
        const uint16_t a = builder.AddVertex(coordinate(random), coordinate(random), coordinate(random));
        const uint16_t b = builder.AddVertex(coordinate(random), coordinate(random), coordinate(random));
        const uint16_t c = builder.AddVertex(coordinate(random), coordinate(random), coordinate(random));
        builder.AddTriangle(a, b, c);
    }
    builder.clusterSize = 127;
    eMeshShape mesh;
    Build(builder, &mesh);
    // Spreads mixed patterns over the six flag bits: triangle 7 gets 77 & 63 = 13, which is
    // 0b001101.
    for (int32_t i = 0; i < mesh.triangles.GetCount(); ++i) mesh.triangles[i].flags = uint16_t((i * 11) & 0x3F);
    std::vector<uint8_t> bytes = Bytes(mesh);
    ASSERT_EQ(bytes[kVersionByte], 4);
    bytes[kVersionByte] = 3;
    cMemoryStream stream(bytes);
    eMeshShape read;
    ASSERT_TRUE(read.Read(stream, nullptr));
    // Each edge flag still names the same vertex pair, each corner flag the same vertex.
    int32_t turned = 0;
    for (int32_t i = 0; i < mesh.triangles.GetCount(); ++i) {
        const eMeshTriangle& before = mesh.triangles[i];
        const eMeshTriangle& after = read.triangles[i];
        const uint16_t vb[3] = {before.a, before.b, before.c}, va[3] = {after.a, after.b, after.c};
        // The turn is found by looking up the new first corner among the old ones; a shift of 3
        // means that it is not there at all.
        int32_t shift = 0;
        while (shift < 3 && va[0] != vb[shift]) ++shift;
        ASSERT_LT(shift, 3);
        turned += shift != 0;
        for (int32_t k = 0; k < 3; ++k) {
            const int32_t old = (k + shift) % 3;
            EXPECT_EQ(va[k], vb[old]);
            EXPECT_EQ((after.flags >> k) & 1, (before.flags >> old) & 1) << i;
            EXPECT_EQ((after.flags >> (3 + k)) & 1, (before.flags >> (3 + old)) & 1) << i;
        }
    }
    // Without at least one turned triangle the loop above would prove nothing about turning.
    EXPECT_GT(turned, 0);
    EXPECT_EQ(Bytes(read)[kVersionByte], 4);
}

TEST_F(MeshShapeTest, AnUnknownVersionIsSkippedAndTheStreamStandsAfterIt) {
    eMeshShape mesh;
    Build(meshbuild::MakeGridBuilder(1, 1, 1.0f, nullptr, 4), &mesh);
    std::vector<uint8_t> bytes = Bytes(mesh);
    bytes[kVersionByte] = 5;
    const size_t end = bytes.size();
    // Stands for whatever follows the chunk: a reader that ran on past the refused mesh would
    // leave the position beyond end.
    bytes.insert(bytes.end(), {0x78, 0x56, 0x34, 0x12});
    cMemoryStream stream(bytes);
    eMeshShape read;
    EXPECT_FALSE(read.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), end);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(read.boundingRadius, -1.0f);
}

// A mesh of one leaf whose box is given.
std::unique_ptr<eMeshShape> OneBox(const cBox& box) {
    auto mesh = std::make_unique<eMeshShape>();
    EXPECT_TRUE(mesh->boxes.Resize(1, box));
    EXPECT_TRUE(mesh->nodes.Resize(1, eTriangleTreeNode{0, 0}));
    // The count byte carries the last mark with a count of zero, so the leaf's list ends at once
    // and the mesh can be read without triangles, planes or vertices.
    EXPECT_TRUE(mesh->clusters.Resize(1, eTriangleCluster{eTriangleCluster::kLast, 0, 0, 0}));
    return mesh;
}

TEST_F(MeshShapeTest, RadiusAndBoundsComeFromTheRootBox) {
    const auto mesh = OneBox({{-1.0f, -2.0f, -2.0f, 0.0f}, {1.0f, 2.0f, 2.0f, 0.0f}});
    cMemoryStream stream(Bytes(*mesh));
    eMeshShape read;
    ASSERT_TRUE(read.Read(stream, nullptr));
    // The farthest corner of the box is (1, 2, 2), at sqrt(1 + 4 + 4) = 3 from the mesh's origin.
    EXPECT_EQ(read.boundingRadius, 3.0f);

    cBox box;
    // Turning by 45 degrees about z widens the box to a half-width of 0.7071 x 3 = 2.12 in both x
    // and y and leaves z at 2; the translation puts the centre at x = 5.
    read.GetBoundingBox(&box, kit::Placed(5.0f, 0.0f, 0.0f, 45.0f));
    const float half = std::sqrt(0.5f) * 3.0f;  // |cos 45| 1 + |sin 45| 2
    EXPECT_NEAR(box.max.x - box.min.x, 2.0f * half, 1e-5f);
    EXPECT_NEAR(box.max.y - box.min.y, 2.0f * half, 1e-5f);
    EXPECT_NEAR(box.max.z, 2.0f, 1e-6f);
    EXPECT_NEAR(0.5f * (box.max.x + box.min.x), 5.0f, 1e-5f);
}

const cVector3 P(float x, float y, float z) { return {x, y, z, 0.0f}; }

// The downward ray starts at z = 5, so it meets the triangle at z = 2 after 3 units, and that one
// wins over z = 1 in either order. Where two triangles are met at the same distance of 5, the
// later in the mesh replaces the earlier, which the normal reveals.
TEST_F(MeshShapeTest, RaysKeepTheNearerHitTheLaterOfEqualOnesAndMissBackFaces) {
    const std::array<cVector3, 3> low = {P(-1, -1, 1), P(1, -1, 1), P(0, 1, 1)};
    const std::array<cVector3, 3> high = {P(-1, -1, 2), P(1, -1, 2), P(0, 1, 2)};
    // Two triangles crossing through the origin: flat and tilted.
    const std::array<cVector3, 3> flat = {P(-1, -1, 0), P(1, -1, 0), P(0, 1, 0)};
    // Its edges (2, 0, 1) and (1, 2, 0.5) give the normal (-2, 0, 4) before scaling, so x becomes
    // -0.447, the -0.5 / sqrt(1.25) expected below.
    const std::array<cVector3, 3> tilted = {P(-1, -1, -0.5f), P(1, -1, 0.5f), P(0, 1, 0)};
    const cRay down{P(0, 0, 5), P(0, 0, -1), 10.0f};
    struct Case {
        std::vector<std::array<cVector3, 3>> triangles;
        float distance, normalX;
    };
    const Case cases[] = {
        {{high, low}, 3.0f, 0.0f},
        {{low, high}, 3.0f, 0.0f},
        {{flat, tilted}, 5.0f, -0.5f / std::sqrt(1.25f)},
        {{tilted, flat}, 5.0f, 0.0f},
    };
    for (const Case& c : cases) {
        CollisionMeshBuilder builder;
        for (const auto& t : c.triangles) {
            builder.AddTriangle(builder.AddVertex(t[0].x, t[0].y, t[0].z), builder.AddVertex(t[1].x, t[1].y, t[1].z),
                                builder.AddVertex(t[2].x, t[2].y, t[2].z));
        }
        eMeshShape mesh;
        Build(builder, &mesh);
        cVector3 point, normal;
        float distance = 0.0f;
        ASSERT_TRUE(mesh.IntersectRay(down, 0, &point, &normal, &distance));
        EXPECT_EQ(distance, c.distance);
        EXPECT_NEAR(normal.x, c.normalX, 1e-6f);
        // From below the same triangles show their backs. The range of 20 reaches beyond them all,
        // so the miss comes from the facing and not from the length.
        const cRay up{P(0, 0, -5), P(0, 0, 1), 20.0f};
        EXPECT_FALSE(mesh.IntersectRay(up, 0, &point, &normal, &distance));
    }
}

// Sweeps settle a tie the other way from rays: the first triangle stays. The sphere touches both
// 45 degree slopes when its centre is 0.5 x sqrt(2) = 0.707 above the crease, after falling about
// 4.29. Building the valley in both orders must give one distance but opposite normals.
TEST_F(MeshShapeTest, SweepsKeepTheFirstOfEquallyEarlyHits) {
    // A symmetric valley: the falling sphere meets both faces at once.
    const std::array<cVector3, 3> left = {P(-2, -2, 2), P(0, -2, 0), P(0, 2, 0)};
    const std::array<cVector3, 3> right = {P(0, -2, 0), P(2, -2, 2), P(0, 2, 0)};
    const cSphere sphere{0.0f, 0.0f, 5.0f, 0.5f};
    const eSweepRecord sweep{P(0, 0, 5), P(0, 0, -5), P(0, 0, -1), 10.0f};
    float distances[2] = {};
    float normals[2] = {};
    int32_t k = 0;
    for (const auto& order : {std::vector{left, right}, std::vector{right, left}}) {
        CollisionMeshBuilder builder;
        for (const auto& t : order) {
            builder.AddTriangle(builder.AddVertex(t[0].x, t[0].y, t[0].z), builder.AddVertex(t[1].x, t[1].y, t[1].z),
                                builder.AddVertex(t[2].x, t[2].y, t[2].z));
        }
        eMeshShape mesh;
        Build(builder, &mesh);
        cVector3 centre, normal;
        ASSERT_TRUE(mesh.SweepSphere(sphere, sweep, 0, &centre, &normal, &distances[k]));
        normals[k++] = normal.x;
    }
    EXPECT_EQ(distances[0], distances[1]);
    EXPECT_GT(normals[0], 0.5f);  // the left face's normal leans toward +x
    EXPECT_LT(normals[1], -0.5f);
}

TEST_F(MeshShapeTest, AnEmptyOrMissingClusterAnswersFalse) {
    eMeshShape mesh;
    Build(meshbuild::MakeGridBuilder(1, 1, 4.0f, nullptr, 4), &mesh);
    const cRay down{P(0.5f, 0.5f, 5), P(0, 0, -1), 10.0f};
    cVector3 point, normal;
    float distance = 0.0f;
    ASSERT_TRUE(mesh.IntersectRay(down, 0, &point, &normal, &distance));
    // The second argument picks the cluster. The grid's two triangles fit in one cluster of up to
    // 4, so index 1 is past the end.
    EXPECT_FALSE(mesh.IntersectRay(down, 1, &point, &normal, &distance));
    const cSphere sphere{0.5f, 0.5f, 5.0f, 0.5f};
    const eSweepRecord sweep{P(0.5f, 0.5f, 5), P(0.5f, 0.5f, -5), P(0, 0, -1), 10.0f};
    // Keeps the mark that ends the list but drops the count to zero: the cluster exists and has
    // nothing to hit.
    mesh.clusters[0].countByte = eTriangleCluster::kLast;
    EXPECT_FALSE(mesh.IntersectRay(down, 0, &point, &normal, &distance));
    EXPECT_FALSE(mesh.SweepSphere(sphere, sweep, 0, &point, &normal, &distance));
}

// A chain of nodes, each the single child of the one before, above one leaf.
std::unique_ptr<eMeshShape> Chain(int32_t inner) {
    auto mesh = OneBox({{-1, -1, -1, 0}, {1, 1, 1, 0}});
    EXPECT_TRUE(mesh->nodes.Resize(inner + 1, eTriangleTreeNode{0, 0}));
    // The top bit marks a node with children and the low bits hold the index of the first. Node i
    // points to i + 1, while the last node keeps kind 0 and is the leaf.
    for (int32_t i = 0; i < inner; ++i) mesh->nodes[i].kind = uint16_t(0x8000 | (i + 1));
    return mesh;
}

// Each case damages a copy of a valid mesh and writes it out, which the writer does not refuse.
// The read must fail, log one line and leave the target's earlier contents whole, so nothing may
// be changed in the mesh before all checks have passed.
TEST_F(MeshShapeTest, DamagedMeshesFailWithOneLineAndLeaveTheMeshAsItWas) {
    struct Case {
        const char* name;
        std::function<void(eMeshShape&)> damage;
    };
    // The vertex, plane and cluster box cases use the count itself, the first value outside: n
    // entries have indices 0 to n - 1. A child's index must be greater than its parent's, which
    // rules out loops in the tree. Without a last mark, a walk along a leaf's clusters would not
    // find its end.
    const Case cases[] = {
        {"vertex index", [](eMeshShape& m) { m.triangles[3].b = uint16_t(m.vertices.GetCount()); }},
        {"plane index", [](eMeshShape& m) { m.triangles[0].plane = uint16_t(m.planes.GetCount()); }},
        {"cluster box", [](eMeshShape& m) { m.clusters[1].box = uint16_t(m.boxes.GetCount()); }},
        {"node box", [](eMeshShape& m) { m.nodes[2].box = uint16_t(m.boxes.GetCount() + 7); }},
        {"cluster past the triangles",
         [](eMeshShape& m) { m.clusters[m.clusters.GetCount() - 1].first = uint16_t(m.triangles.GetCount() - 1); }},
        {"leaf list unmarked",
         [](eMeshShape& m) {
             for (int32_t i = 0; i < m.clusters.GetCount(); ++i) m.clusters[i].countByte &= eTriangleCluster::kCountMask;
         }},
        {"child outside", [](eMeshShape& m) { m.nodes[0].kind = uint16_t(0xE000 | (m.nodes.GetCount() - 2)); }},
        {"child before its parent", [](eMeshShape& m) { m.nodes[1].kind = uint16_t(0xC000 | 0); }},
        {"child is its parent", [](eMeshShape& m) { m.nodes[0].kind = uint16_t(0x8000 | 0); }},
        {"too deep", [](eMeshShape& m) { m.CopyFrom(Chain(16).get()); }},
        {"too many nodes", [](eMeshShape& m) { ASSERT_TRUE(m.nodes.Resize(8193, eTriangleTreeNode{0, 0})); }},
    };
    eMeshShape valid;
    Build(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 8), &valid);
    ASSERT_GT(valid.nodes.GetCount(), 4);
    eMeshShape other;
    Build(meshbuild::MakeGridBuilder(2, 1, 1.0f, nullptr, 4), &other);
    const std::vector<uint8_t> otherBytes = Bytes(other);
    for (const Case& c : cases) {
        eMeshShape damaged;
        damaged.CopyFrom(&valid);
        c.damage(damaged);
        cMemoryStream stream(Bytes(damaged));
        eMeshShape target;
        cMemoryStream first(otherBytes);
        // The target holds another mesh first, so a partly applied read would show in its bytes.
        // The log is cleared after this good read to count the damaged one alone.
        ASSERT_TRUE(target.Read(first, nullptr));
        log.clear();
        EXPECT_FALSE(target.Read(stream, nullptr)) << c.name;
        EXPECT_EQ(log.size(), 1u) << c.name;
        EXPECT_EQ(Bytes(target), otherBytes) << c.name;
    }
    // Cut short anywhere: refused, never read past the end.
    const std::vector<uint8_t> whole = Bytes(valid);
    for (size_t cut : {size_t(40), whole.size() / 3, whole.size() / 2, whole.size() - 12}) {
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        cMemoryStream stream(bytes);
        eMeshShape target;
        EXPECT_FALSE(target.Read(stream, nullptr)) << cut;
        EXPECT_EQ(target.vertices.GetCount(), 0);
    }
    // Fifteen levels below the root is the deepest that reads.
    cMemoryStream deepest(Bytes(*Chain(15)));
    eMeshShape chain;
    EXPECT_TRUE(chain.Read(deepest, nullptr));
}

TEST_F(MeshShapeTest, TheBuilderFlagsCreasesAndBoundaryButNotFlatSeams) {
    // A quad folded along its diagonal a-c, and a flat one.
    struct Case {
        float foldHeight;
        // The corner bits stand in front of the edge bits. Flat, 0b000011 marks the boundary edges
        // 0-1 and 1-2 and leaves the diagonal clear. Folded, 0b101111 adds the diagonal and the
        // corners at its two ends, vertices 0 and 2.
        uint16_t expected[2];
    };
    // Triangle (0, 1, 2) has the diagonal as edge 2 (c-a), triangle (0, 2, 3) as
    // edge 0; corners 1 and 3 belong to one triangle each, so they stay clear.
    const Case cases[] = {
        {0.0f, {0b000011, 0b000110}},
        {1.0f, {0b101111, 0b011111}},
    };
    for (const Case& c : cases) {
        CollisionMeshBuilder builder;
        builder.AddVertex(0, 0, 0);
        builder.AddVertex(1, 0, c.foldHeight);
        builder.AddVertex(1, 1, 0);
        builder.AddVertex(0, 1, c.foldHeight);
        builder.AddTriangle(0, 1, 2);
        builder.AddTriangle(0, 2, 3);
        eMeshShape mesh;
        Build(builder, &mesh);
        ASSERT_EQ(mesh.triangles.GetCount(), 2);
        EXPECT_EQ(mesh.triangles[0].flags, c.expected[0]) << c.foldHeight;
        EXPECT_EQ(mesh.triangles[1].flags, c.expected[1]) << c.foldHeight;
    }
}

TEST_F(MeshShapeTest, TheBuilderKeepsTheTreeWithinTheReadersLimits) {
    eMeshShape mesh;
    Build(meshbuild::MakeGridBuilder(100, 100, 1.0f, [](float x, float y) { return std::sin(x) * std::cos(y); }, 16),
          &mesh);
    EXPECT_EQ(mesh.triangles.GetCount(), 20000);
    // Children after their parent, boxes nested, clusters within their size.
    for (int32_t i = 0; i < mesh.nodes.GetCount(); ++i) {
        const eTriangleTreeNode& node = mesh.nodes[i];
        const cBox& box = mesh.boxes[node.box];
        if (node.IsLeaf()) {
            // The loop has no bound of its own and relies on the last mark to stop.
            for (int32_t k = node.Index();; ++k) {
                const eTriangleCluster& cluster = mesh.clusters[k];
                EXPECT_LE(cluster.Count(), 16);
                EXPECT_GT(cluster.Count(), 0);
                // TestBox answers 2 when the second box lies wholly inside the first, so this
                // checks nesting and not mere overlap.
                EXPECT_EQ(box.TestBox(mesh.boxes[cluster.box]), 2);
                if (cluster.IsLast()) break;
            }
            continue;
        }
        EXPECT_GT(node.Index(), i);
        for (int32_t c = 0; c < node.ChildCount(); ++c) {
            EXPECT_EQ(box.TestBox(mesh.boxes[mesh.nodes[node.Index() + c].box]), 2);
        }
    }
    cMemoryStream stream(Bytes(mesh));
    eMeshShape read;
    // Reading the mesh back also covers limits that the loop does not look at, such as the depth
    // of the tree.
    EXPECT_TRUE(read.Read(stream, nullptr));
    EXPECT_TRUE(log.empty());
}

}  // namespace
