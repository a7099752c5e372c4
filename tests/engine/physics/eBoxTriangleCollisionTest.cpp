#include "engine/physics/eBoxTriangleCollision.h"

#include "engine/physics/eBoxShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSpherePairCollision.h"
#include "engine/physics/eTriangleShape.h"
#include "tests/engine/physics/TerrainFixtures.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

const cVector3 kUp = {0.0f, 0.0f, 1.0f, 0.0f};
// One triangle in z = 0 whose edge 0 runs along +y at x = 0 (the triangle on -x).
const cVector3 kCorners[3] = {{0.0f, -2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f, 0.0f}};

class BoxTriangles : public testing::Test {
protected:
    void SetUp() override { InitFeaturePairTable(); }
};

// The pass over kCorners with the box at pose; true when nothing separates.
bool Pass(const eBoxShape& box, const cTransform& pose, uint32_t flags, float* depth, cVector3* axis) {
    float lo[3], hi[3];
    for (int32_t j = 0; j < 3; ++j) box.ProjectOntoAxis(pose.rotation.Row(j), pose, &lo[j], &hi[j]);
    cVector3 edges[3];
    eContactSet set;
    set.Clear();
    *depth = kNoDepth;
    return CollideBoxTriangleAxes(kCorners, edges, flags, kUp, box, pose, lo, hi, depth, axis, &set);
}

TEST_F(BoxTriangles, AClearEdgeNeverGivesAnEdgeNormal) {
    const auto box = kit::MakeBox(0.5f, 0.3f, 0.4f);
    std::mt19937 random(5132);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f), angle(-180.0f, 180.0f);
    int32_t edgeWins = 0;
    for (int32_t trial = 0; trial < 3000; ++trial) {
        // Near edge 0, just above the plane, turned at random.
        const cTransform pose = kit::Placed(0.6f * unit(random), 2.0f * unit(random) - 1.0f, 0.5f * unit(random),
                                            angle(random), angle(random) * 0.5f, angle(random));
        float standingDepth, clearDepth;
        cVector3 standing, clear;
        const bool overlaps = Pass(*box, pose, 0x3F, &standingDepth, &standing);
        ASSERT_EQ(Pass(*box, pose, 0x3E, &clearDepth, &clear), overlaps) << trial;  // a clear edge still separates
        if (!overlaps) continue;
        EXPECT_EQ(clearDepth, standingDepth) << trial;
        const cVector3 down = {0.0f, 0.0f, -1.0f, 0.0f};
        if (!clear.IsNearlyEqual(standing, 0.0f)) {
            // Only an axis of edge 0 (no y part, as edge 0 runs along y)
            // turns into -N once the edge is clear.
            ++edgeWins;
            EXPECT_TRUE(clear.IsNearlyEqual(down, 0.0f)) << trial;
            EXPECT_EQ(standing.y, 0.0f) << trial;
            EXPECT_LT(std::fabs(standing.z), 1.0f) << trial;
        }
        // With the edge clear the normal is the face's or a box axis.
        bool faceOrBox = std::fabs(clear.z) == 1.0f;
        for (int32_t j = 0; j < 3; ++j) faceOrBox = faceOrBox || std::fabs(std::fabs(clear.Dot(pose.rotation.Row(j))) - 1.0f) < 1e-6f;
        if (clear.y == 0.0f) EXPECT_TRUE(faceOrBox) << trial;
    }
    EXPECT_GT(edgeWins, 50);
}

TEST_F(BoxTriangles, AnAxisParallelToAnEdgeSkipsThatCrossAxis) {
    // Lying flat, its y axis along edge 0: y x E0 is exactly zero.
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    float depth;
    cVector3 axis;
    ASSERT_TRUE(Pass(*box, kit::Placed(-1.0f, 0.0f, 0.4f), 0x3F, &depth, &axis));
    EXPECT_NEAR(depth, 0.1f, 1e-6f);
    EXPECT_TRUE(axis.IsNearlyEqual({0.0f, 0.0f, -1.0f, 0.0f}, 0.0f));
}

TEST_F(BoxTriangles, OnlyTrianglesWhosePlaneHasTheCentreInFrontCount) {
    terrain::Heightmap heightmap(2, 1.0f);
    eMeshShape mesh;
    terrain::BuildMesh(meshbuild::MakeGridBuilder(4, 4, 1.0f, nullptr, 32), &mesh);
    ASSERT_EQ(mesh.clusters.GetCount(), 1);
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    struct Case {
        float z;
        bool touches;
        float depth;
    };
    // Through the ground with the centre behind it; exactly on it; resting 0.1 deep.
    for (const Case& c : {Case{-0.01f, false, 0.0f}, Case{0.0f, true, 0.5f}, Case{0.4f, true, 0.1f}}) {
        const cTransform at = kit::Placed(-1.3f, -1.4f, c.z, 10.0f);
        eContactSet patch, cluster;
        patch.Clear();
        cluster.Clear();
        EXPECT_EQ(CollideBoxHeightmapPatch(box.get(), &heightmap.shape, 0, at, TransformIdentity(), &patch), c.touches)
            << c.z;
        EXPECT_EQ(CollideBoxMeshCluster(box.get(), &mesh, 0, at, TransformIdentity(), &cluster), c.touches) << c.z;
        for (const eContactSet* set : {&patch, &cluster}) {
            if (!c.touches) {
                EXPECT_EQ(set->count, 0);
                continue;
            }
            ASSERT_GE(set->count, 4) << c.z;
            EXPECT_NEAR(terrain::Deepest(*set)->depth, c.depth, 1e-5f);
            EXPECT_LT(terrain::Deepest(*set)->normal.z, -1.0f + 1e-5f);  // from the box toward the ground
        }
    }
}

float Bumps(float x, float y) { return 0.02f * std::sin(7.0f * x) * std::cos(5.0f * y); }
float Valley(float x, float) { return 0.36397023f * std::fabs(x); }  // 20 degree slopes

TEST_F(BoxTriangles, EveryTouchedTriangleKeepsItsOwnNormalAndDepthUpTo32) {
    eMeshShape mesh;
    terrain::BuildMesh(meshbuild::MakeGridBuilder(4, 4, 1.0f, &Valley, 32), &mesh);
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    eContactSet set;
    set.Clear();
    // Upright in the valley's fold, off centre so the slopes' depths differ.
    ASSERT_TRUE(CollideBoxMeshCluster(box.get(), &mesh, 0, kit::Placed(0.1f, 0.2f, 0.55f), TransformIdentity(), &set));
    float left = 0.0f, right = 0.0f;
    for (int32_t i = 0; i < set.count; ++i) {
        const eContact& contact = set.contacts[i];
        const eMeshTriangle& triangle = mesh.triangles[mesh.clusters[0].first + contact.id.partBytes[1]];
        const cVector3 n = mesh.planes[triangle.plane].Normal();
        if (contact.normal.Dot(n) < -1.0f + 1e-5f) {
            (n.x > 0.0f ? right : left) = contact.depth;
        }
    }
    ASSERT_GT(left, 0.0f);
    ASSERT_GT(right, 0.0f);
    EXPECT_GT(left, right + 0.05f);  // nearer the right slope's foot, the box sinks deeper into the left one
    // A fine bumpy grid (every edge standing) under a large box gives more
    // contacts than a set holds.
    eMeshShape fine;
    terrain::BuildMesh(meshbuild::MakeGridBuilder(10, 10, 0.2f, &Bumps, 127), &fine);
    const auto large = kit::MakeBox(0.8f, 0.8f, 0.5f);
    set.Clear();
    ASSERT_TRUE(CollideBoxMeshCluster(large.get(), &fine, 0, kit::Placed(0.0f, 0.0f, 0.45f, 7.0f), TransformIdentity(),
                                      &set));
    EXPECT_EQ(set.count, eContactSet::kCapacity);
}

TEST_F(BoxTriangles, APatchIndexOver255IsStoredModulo256) {
    terrain::Heightmap heightmap(18, 1.0f);
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    eContactSet set;
    set.Clear();
    // Patch 300 is (12, 16), its origin (12, 28).
    ASSERT_TRUE(CollideBoxHeightmapPatch(box.get(), &heightmap.shape, 300, kit::Placed(14.2f, 30.3f, 0.4f),
                                         TransformIdentity(), &set));
    for (int32_t i = 0; i < set.count; ++i) {
        EXPECT_EQ(set.contacts[i].id.partBytes[3], 44);
        EXPECT_LT(set.contacts[i].id.partBytes[1], 32);
    }
    set.Clear();
    EXPECT_FALSE(CollideBoxHeightmapPatch(box.get(), &heightmap.shape, 18 * 18, kit::Placed(14.2f, 30.3f, 0.4f),
                                          TransformIdentity(), &set));
}

cVector3 Surface(terrain::HeightFunction height, float x, float y) {
    return {x, y, height != nullptr ? height(x, y) : 0.0f, 0.0f};
}

// The ground's normal at (x, y) by central differences.
cVector3 SurfaceNormal(terrain::HeightFunction height, float x, float y) {
    if (height == nullptr) return kUp;
    constexpr float e = 1e-3f;
    cVector3 n = {-(height(x + e, y) - height(x - e, y)) / (2.0f * e), -(height(x, y + e) - height(x, y - e)) / (2.0f * e),
                  1.0f, 0.0f};
    n.Normalise();
    return n;
}

TEST_F(BoxTriangles, TheBoxRouteAgreesWithTheGenericConvexRoute) {
    const std::vector<terrain::Ground> grounds = terrain::ComparisonGrounds();
    std::mt19937 random(1320);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const terrain::Ground& ground : grounds) {
        SCOPED_TRACE(ground.name);
        eMeshShape mesh;
        terrain::BuildMesh(ground.builder, &mesh);
        int32_t compared = 0, genericMissed = 0;
        for (int32_t trial = 0; trial < 1500; ++trial) {
            const float hx = 0.2f + 0.6f * unit(random), hy = 0.2f + 0.6f * unit(random), hz = 0.2f + 0.6f * unit(random);
            const auto box = kit::MakeBox(hx, hy, hz);
            const float x = -3.0f + 6.0f * unit(random), y = -3.0f + 6.0f * unit(random);
            // Turned at random, its lowest point within 0.05 of the ground's
            // tangent plane at (x, y).
            cTransform at = kit::RandomPose(random, 1.0f);
            const cVector3 ground0 = Surface(ground.height, x, y);
            const cVector3 n = SurfaceNormal(ground.height, x, y);
            const float reach = hx * std::fabs(at.rotation.row0.Dot(n)) + hy * std::fabs(at.rotation.row1.Dot(n)) +
                                hz * std::fabs(at.rotation.row2.Dot(n));
            const float offset = 0.1f * (unit(random) - 0.5f);
            at.translation.SetAddScaled(ground0, n, reach + offset);
            eContactSet ours, generic;
            ours.Clear();
            generic.Clear();
            for (int32_t k = 0; k < mesh.clusters.GetCount(); ++k) {
                CollideBoxMeshCluster(box.get(), &mesh, k, at, TransformIdentity(), &ours);
                CollideConvexMeshCluster(box.get(), &mesh, k, at, TransformIdentity(), &generic);
            }
            const eContact* a = terrain::Deepest(ours);
            const eContact* b = terrain::Deepest(generic);
            // How far the box crosses the ground's plane (exact where it is planar).
            const float crossing = -offset;
            if (a == nullptr || b == nullptr) {
                const eContact* only = a != nullptr ? a : b;
                if (only == nullptr || only->depth < 1e-4f) continue;
                ASSERT_NE(a, nullptr) << trial << " generic only";
                // The generic route missed a crossing our route found; ours
                // never claims more than the box crosses.
                ++genericMissed;
                if (ground.height != &terrain::Hill) {
                    EXPECT_GT(crossing, 0.0f) << trial;  // the box does cross the ground
                    EXPECT_LE(a->depth, crossing + 1e-4f) << trial;
                }
                continue;
            }
            if (b->depth < 1e-4f) continue;
            if (std::fabs(a->depth - b->depth) > 1e-3f || a->normal.Dot(b->normal) <= 0.99f) {
                // The generic route missed the deepest triangle: ours is
                // deeper, within the crossing.
                ++genericMissed;
                EXPECT_GT(a->depth, b->depth) << trial;
                if (ground.height != &terrain::Hill) {
                    EXPECT_GT(crossing, 0.0f) << trial;  // the box does cross the ground
                    EXPECT_LE(a->depth, crossing + 1e-4f) << trial;
                }
                continue;
            }
            ++compared;
        }
        EXPECT_GT(compared, 200);
        EXPECT_LT(genericMissed, 75);
        RecordProperty(std::string(ground.name) + "_compared", compared);
        RecordProperty(std::string(ground.name) + "_generic_missed", genericMissed);
    }
}

// Random heights make no two neighbouring triangles coplanar, so the builder
// flags every edge of a mesh made of the patch's own 32 triangles.
TEST_F(BoxTriangles, APatchAndAMeshOfItsTrianglesGiveTheSameContacts) {
    terrain::Heightmap heightmap(1, 1.0f);
    std::mt19937 random(32);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int32_t v = 0; v < 25; ++v) heightmap.shape.heights[v] = 1.5f * unit(random);
    cVector3 vertices[25];
    const uint16_t* table = nullptr;
    ASSERT_EQ(HeightmapPatchTriangles(&heightmap.shape, 0, vertices, &table), 32);
    meshbuild::CollisionMeshBuilder builder;
    builder.clusterSize = 32;
    for (const cVector3& v : vertices) builder.AddVertex(v.x, v.y, v.z);
    for (int32_t t = 0; t < 32; ++t) builder.AddTriangle(table[3 * t], table[3 * t + 1], table[3 * t + 2]);
    eMeshShape mesh;
    terrain::BuildMesh(builder, &mesh);
    ASSERT_EQ(mesh.clusters.GetCount(), 1);
    for (int32_t t = 0; t < 32; ++t) ASSERT_EQ(mesh.triangles[t].flags & 7u, 7u) << t;
    const auto box = kit::MakeBox(0.4f, 0.3f, 0.2f);
    const auto sphere = kit::MakeSphere(0.45f);
    int32_t touching = 0;
    for (int32_t trial = 0; trial < 400; ++trial) {
        cTransform at = kit::RandomPose(random, 1.0f);
        at.translation = {-1.8f + 3.6f * unit(random), -1.8f + 3.6f * unit(random), 0.4f + 1.5f * unit(random), 0.0f};
        for (const bool isBox : {true, false}) {
            eContactSet patch, cluster;
            patch.Clear();
            cluster.Clear();
            const bool onPatch =
                isBox ? CollideBoxHeightmapPatch(box.get(), &heightmap.shape, 0, at, TransformIdentity(), &patch)
                      : CollideSphereHeightmapPatch(sphere.get(), &heightmap.shape, 0, at, TransformIdentity(), &patch);
            const bool onMesh =
                isBox ? CollideBoxMeshCluster(box.get(), &mesh, 0, at, TransformIdentity(), &cluster)
                      : CollideSphereMeshCluster(sphere.get(), &mesh, 0, at, TransformIdentity(), &cluster);
            ASSERT_EQ(onPatch, onMesh) << trial << isBox;
            ASSERT_EQ(patch.count, cluster.count) << trial << isBox;
            touching += onPatch;
            for (int32_t i = 0; i < patch.count; ++i) {
                const eContact &p = patch.contacts[i], &m = cluster.contacts[i];
                EXPECT_GT(p.normal.Dot(m.normal), 1.0f - 1e-5f) << trial;
                EXPECT_NEAR(p.depth, m.depth, 1e-5f) << trial;
                EXPECT_LT(p.pointA.Distance(m.pointA), 1e-4f) << trial;
                EXPECT_EQ(p.id.featureA, m.id.featureA);
                EXPECT_EQ(p.id.featureB, m.id.featureB);
            }
        }
    }
    EXPECT_GT(touching, 100);
}

}  // namespace
