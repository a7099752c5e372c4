/*
 * Collides single spheres and rows of spheres with triangles, terrain patches, mesh clusters,
 * capsules and each other, and checks depth, normal, points and ids of the contacts. Each routine
 * adds to a contact set that the caller clears first, so one set can gather the contacts of many
 * clusters. Normals run from the first shape to the second, and the bytes of a contact's id tell
 * which sphere, triangle or cluster it came from. The last test compares the sphere routine with
 * the generic convex one over random placements.
 */
#include "engine/physics/eSpherePairCollision.h"

#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eMultiSphereShape.h"
#include "engine/physics/eSeparatingAxis.h"
#include "engine/physics/eSpherePairs.h"
#include "engine/physics/eSphereShape.h"
#include "engine/physics/eTriangleShape.h"
#include "tests/engine/physics/TerrainFixtures.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>

namespace {

const cVector3 kUp = {0.0f, 0.0f, 1.0f, 0.0f};

class SpherePairs : public testing::Test {
protected:
    // Fills the table before each test, so that no test depends on another having run first.
    void SetUp() override { InitFeaturePairTable(); }
};

// A multi-sphere whose row is the given centres' z, every sphere of radius r.
std::unique_ptr<eMultiSphereShape> Row(float r, std::initializer_list<float> zs) {
    // The kit's own spheres are discarded by setting the count to zero and writing over them. The
    // entries are not checked against the array's size, so the list must fit it.
    auto multi = kit::MakeMultiSphere(r, 1.0f);
    multi->sphereCount = 0;
    for (float z : zs) multi->spheres[multi->sphereCount++] = cSphere{0.0f, 0.0f, z, r};
    return multi;
}

TEST_F(SpherePairs, AClearEdgeSeparatesButAnswersWithTheFaceNormal) {
    // One triangle in z = 0; the sphere's centre lies 0.3 beyond edge 0 (x = 0)
    // and 0.2 above, so the edge's axis overlaps least (0.5 - 0.36).
    const cVector3 corners[3] = {{0.0f, -2.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 0.0f, 0.0f}};
    const auto sphere = kit::MakeSphere(0.5f);
    // The distance is sqrt(0.13) = 0.361, so the edge overlaps by 0.139, less than the 0.3 of the
    // face, and therefore wins.
    const float gap = std::sqrt(0.3f * 0.3f + 0.2f * 0.2f);
    struct Case {
        uint32_t flags;
        cVector3 axis;
    };
    const Case cases[] = {
        {0x3F, {-0.3f / gap, 0.0f, -0.2f / gap, 0.0f}},  // the edge stands: toward the edge
        {0x00, {0.0f, 0.0f, -1.0f, 0.0f}},               // inside a surface: the negated face normal
        {0x3E, {0.0f, 0.0f, -1.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        cVector3 edges[3], axis;
        // The depth goes in as well as out: it holds the least overlap so far and has to start at
        // kNoDepth for every call.
        float depth = kNoDepth;
        eContactSet set;
        set.Clear();
        ASSERT_TRUE(CollideSphereTriangleAxes(corners, edges, c.flags, kUp, *sphere, kit::Placed(0.3f, 0.0f, 0.2f),
                                              &depth, &axis, &set))
            << c.flags;
        // Depth stays that of the edge in all three cases. Clearing the edge's flag, bit 0,
        // changes the direction of the answer but not its amount.
        EXPECT_NEAR(depth, 0.5f - gap, 1e-5f) << c.flags;
        EXPECT_NEAR(axis.Dot(c.axis), 1.0f, 1e-5f) << c.flags;
        // The edge directions are filled in by the call; edge 0 is a unit vector from corner 1 to
        // corner 0.
        EXPECT_TRUE(edges[0].IsNearlyEqual({0.0f, -1.0f, 0.0f, 0.0f}, 1e-6f));
        // Further out the same edge separates whatever its flag.
        depth = kNoDepth;
        // At x = 0.5 the sphere's radius just reaches the edge within the plane. The axis reported
        // is that in-plane perpendicular: the line from the edge to the centre would have an x of
        // only 0.5 / 0.539 = 0.93.
        EXPECT_FALSE(CollideSphereTriangleAxes(corners, edges, c.flags, kUp, *sphere, kit::Placed(0.5f, 0.0f, 0.2f),
                                               &depth, &axis, &set));
        EXPECT_EQ(set.separated, 1u);
        EXPECT_GT(std::fabs(set.separatingAxis.x), 0.99f);
    }
    // A corner beyond both its edges: its own axis, or -n when the corner is clear.
    for (uint32_t flags : {0x3Fu, 0x2Fu}) {  // corner 1 standing, then clear
        cVector3 edges[3], axis;
        float depth = kNoDepth;
        eContactSet set;
        set.Clear();
        ASSERT_TRUE(CollideSphereTriangleAxes(corners, edges, flags, kUp, *sphere, kit::Placed(0.2f, 2.2f, 0.1f),
                                              &depth, &axis, &set));
        // The centre is (0.2, 0.2, 0.1) away from corner 1, a distance of 0.3, which leaves a
        // depth of 0.2. 0x2F clears bit 4, the flag of that corner, and the normal then takes over
        // as it did for the edge.
        const float corner = std::sqrt(0.04f + 0.04f + 0.01f);
        EXPECT_NEAR(depth, 0.5f - corner, 1e-5f);
        EXPECT_NEAR(axis.Dot(flags == 0x3F ? cVector3{-0.2f / corner, -0.2f / corner, -0.1f / corner, 0.0f} : cVector3{0.0f, 0.0f, -1.0f, 0.0f}),
                    1.0f, 1e-5f)
            << flags;
    }
}

TEST_F(SpherePairs, ASphereUnderAPatchOrBehindAMeshTakesNoContact) {
    terrain::Heightmap heightmap(2, 1.0f);
    eMeshShape mesh;
    terrain::BuildMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 16), &mesh);
    const auto sphere = kit::MakeSphere(0.5f);
    // At -0.3 and -0.01 the sphere still cuts the surface, but its centre is below it, and that
    // alone rules out a contact.
    for (float z : {-0.3f, -0.01f, 0.3f}) {
        eContactSet patch, cluster;
        patch.Clear();
        cluster.Clear();
        const cTransform at = kit::Placed(-2.3f, -1.6f, z);
        const bool onPatch = CollideSphereHeightmapPatch(sphere.get(), &heightmap.shape, 0, at, TransformIdentity(),
                                                          &patch);
        bool onMesh = false;
        for (int32_t k = 0; k < mesh.clusters.GetCount(); ++k) {
            // The call stands before the ||, so every cluster is tested; the other way round, the
            // first hit would skip the rest and their contacts.
            onMesh = CollideSphereMeshCluster(sphere.get(), &mesh, k, at, TransformIdentity(), &cluster) || onMesh;
        }
        EXPECT_EQ(onPatch, z > 0.0f) << z;
        EXPECT_EQ(onMesh, z > 0.0f) << z;
        // From the sphere toward the ground; the mesh's inner edges are clear,
        // the patch's all stand, so only its deepest contact is the face's.
        for (const eContactSet* set : {&patch, &cluster}) {
            ASSERT_EQ(set->count > 0, z > 0.0f);
            if (set->count == 0) continue;
            const eContact* deepest = terrain::Deepest(*set);
            EXPECT_LT(deepest->normal.z, -1.0f + 1e-5f);
            // The depth is 0.5 - 0.3 = 0.2, and the sphere's lowest point lies at 0.3 - 0.5 =
            // -0.2.
            EXPECT_NEAR(deepest->depth, 0.2f, 1e-5f);
            EXPECT_NEAR(deepest->pointA.z, -0.2f, 1e-5f);
            for (int32_t i = 0; i < set->count; ++i) {
                // The mesh's contacts must all point straight down, while on the patch an edge may
                // tilt the normal as long as it still points downward.
                EXPECT_LT(set->contacts[i].normal.z, set == &cluster ? -1.0f + 1e-5f : 0.0f);
            }
        }
    }
}

TEST_F(SpherePairs, ASphereOverAClearInternalEdgeIsPushedStraightUp) {
    eMeshShape mesh;
    terrain::BuildMesh(meshbuild::MakeGridBuilder(8, 8, 1.0f, nullptr, 16), &mesh);
    const auto sphere = kit::MakeSphere(0.5f);
    // The centre 0.3 from a grid line at height 0.2: the triangles beyond the
    // line overlap least along its edge axis.
    eContactSet set;
    set.Clear();
    for (int32_t k = 0; k < mesh.clusters.GetCount(); ++k) {
        CollideSphereMeshCluster(sphere.get(), &mesh, k, kit::Placed(0.3f, 0.5f, 0.2f), TransformIdentity(), &set);
    }
    ASSERT_GE(set.count, 2);
    bool shallow = false;
    for (int32_t i = 0; i < set.count; ++i) {
        EXPECT_LT(set.contacts[i].normal.z, -1.0f + 1e-5f) << i;
        // The face under the centre overlaps by 0.5 - 0.2 = 0.3 and the edge by 0.5 - 0.361 =
        // 0.139, so a depth below 0.2 gives away a contact won by an edge.
        shallow = shallow || set.contacts[i].depth < 0.2f;
    }
    EXPECT_TRUE(shallow);  // an edge axis did win, answered with -n
}

TEST_F(SpherePairs, TwoTrianglesOfOneClusterGiveOneSetEach) {
    eMeshShape mesh;
    // Clusters of two: each quad is a cluster of its two triangles.
    terrain::BuildMesh(meshbuild::MakeGridBuilder(4, 4, 1.0f, nullptr, 2), &mesh);
    const auto sphere = kit::MakeSphere(0.3f);
    // The sphere reaches sqrt(0.3 * 0.3 - 0.25 * 0.25) = 0.17 across the plane, well short of the
    // quad's sides 0.5 away, so just the two triangles at the diagonal are touched.
    const cTransform onDiagonal = kit::Placed(0.5f, 0.5f, 0.25f);  // the middle of quad (2, 2)'s diagonal
    int32_t hitCluster = -1;
    for (int32_t k = 0; k < mesh.clusters.GetCount(); ++k) {
        eContactSet set;
        set.Clear();
        if (!CollideSphereMeshCluster(sphere.get(), &mesh, k, onDiagonal, TransformIdentity(), &set)) continue;
        ASSERT_EQ(hitCluster, -1) << "a second cluster " << k;
        hitCluster = k;
        // A cluster other than the first is needed for the id check below: with cluster 0 an id
        // byte left at zero would pass as well.
        ASSERT_GT(k, 0);
        std::set<int> triangles;
        for (int32_t i = 0; i < set.count; ++i) {
            // Byte 1 holds the triangle's number within its cluster and byte 3 the cluster; bytes
            // 0 and 2 stay zero for a single sphere.
            const uint8_t* bytes = set.contacts[i].id.partBytes;
            EXPECT_EQ(bytes[0], 0);
            EXPECT_EQ(bytes[2], 0);
            EXPECT_EQ(bytes[3], k);
            triangles.insert(bytes[1]);
            EXPECT_NEAR(set.contacts[i].depth, 0.05f, 1e-5f);
        }
        EXPECT_EQ(triangles, (std::set<int>{0, 1}));
    }
    EXPECT_GE(hitCluster, 0);
    eContactSet set;
    set.Clear();
    // An index equal to the cluster count is one past the end and must be answered with false.
    EXPECT_FALSE(CollideSphereMeshCluster(sphere.get(), &mesh, mesh.clusters.GetCount(), onDiagonal,
                                          TransformIdentity(), &set));
}

TEST_F(SpherePairs, MultiSpheresAgainstACapsuleAndEachOtherNumberTheirSpheres) {
    const auto three = Row(0.5f, {-1.0f, 0.0f, 1.0f});
    const auto capsule = kit::MakeCapsule(0.5f, 1.5f);
    // Upright side by side, 0.9 apart: every sphere touches the capsule's side.
    eContactSet set;
    set.Clear();
    ASSERT_TRUE(CollideMultiSphereCapsule(three.get(), capsule.get(), kit::Placed(0.0f, 0.0f, 0.0f),
                                          kit::Placed(0.9f, 0.0f, 0.0f), &set));
    std::set<int> spheres;
    for (int32_t i = 0; i < set.count; ++i) {
        const eContact& contact = set.contacts[i];
        spheres.insert(contact.id.partBytes[0]);
        EXPECT_GT(contact.normal.x, 1.0f - 1e-5f);
        EXPECT_NEAR(contact.depth, 0.1f, 1e-5f);
        // The spheres sit at z = -1, 0 and 1, so the height of the contact point has to match the
        // sphere number in byte 0. The depth is 0.5 + 0.5 - 0.9 = 0.1.
        EXPECT_NEAR(contact.pointA.z, -1.0f + float(contact.id.partBytes[0]), 1e-5f);
    }
    EXPECT_EQ(spheres, (std::set<int>{0, 1, 2}));
    // The capsule's slot turns them toward the multi-sphere.
    eContactSet flipped;
    flipped.Clear();
    // The transforms are swapped along with the shapes, so the geometry is unchanged and the same
    // number of contacts comes back with the normals reversed.
    ASSERT_TRUE(capsule->CollideMultiSphere(three.get(), 0, 0, kit::Placed(0.9f, 0.0f, 0.0f),
                                            kit::Placed(0.0f, 0.0f, 0.0f), &flipped));
    ASSERT_EQ(flipped.count, set.count);
    for (int32_t i = 0; i < set.count; ++i) EXPECT_LT(flipped.contacts[i].normal.x, -1.0f + 1e-5f);

    // Two rows of four close enough that all 16 sphere pairs touch.
    const auto a = Row(1.0f, {-0.3f, -0.1f, 0.1f, 0.3f});
    const auto b = Row(1.0f, {-0.3f, -0.1f, 0.1f, 0.3f});
    const cTransform ta = kit::Placed(0.0f, 0.0f, 0.0f), tb = kit::Placed(1.0f, 0.0f, 0.0f);
    set.Clear();
    ASSERT_TRUE(CollideMultiSphereMultiSphere(a.get(), b.get(), ta, tb, &set));
    // The farthest pair is 0.6 apart in z, a distance of sqrt(1.36) = 1.17, still less than the
    // two radii together.
    ASSERT_EQ(set.count, 16);
    std::set<std::pair<int, int>> pairs;
    for (int32_t i = 0; i < set.count; ++i) {
        const eContact& contact = set.contacts[i];
        const int si = contact.id.partBytes[0], sj = contact.id.partBytes[1];
        pairs.insert({si, sj});
        // From A's sphere i toward B's sphere j.
        cVector3 line = {1.0f, 0.0f, b->spheres[sj].z - a->spheres[si].z, 0.0f};
        const float length = line.Normalise();
        EXPECT_NEAR(contact.normal.Dot(line), 1.0f, 1e-5f) << si << " " << sj;
        EXPECT_NEAR(contact.depth, 2.0f - length, 1e-5f);
    }
    // A count of 16 could hide repeats; the set of pairs shows that each combination has its own
    // id.
    EXPECT_EQ(pairs.size(), 16u);
    // The multi-sphere's own slot answers from itself toward the other.
    eContactSet slot;
    slot.Clear();
    ASSERT_TRUE(a->CollideMultiSphere(b.get(), 0, 0, ta, tb, &slot));
    ASSERT_EQ(slot.count, 16);
    for (int32_t i = 0; i < 16; ++i) EXPECT_GT(slot.contacts[i].normal.x, 0.0f);
}

TEST_F(SpherePairs, MergedSetsStopAt32) {
    eMeshShape mesh;
    // 8 * 7 quads make 112 triangles, which fit into one cluster of up to 127, so all contacts
    // come from a single call.
    terrain::BuildMesh(meshbuild::MakeGridBuilder(8, 7, 0.1f, nullptr, 127), &mesh);
    ASSERT_EQ(mesh.clusters.GetCount(), 1);
    const auto four = Row(0.3f, {-0.3f, -0.1f, 0.1f, 0.3f});
    // Lying along x, 0.1 deep: each sphere meets more than eight triangles.
    const cTransform lying = kit::Placed(0.0f, 0.0f, 0.2f, 0.0f, 90.0f);
    ASSERT_NEAR(lying.rotation.row2.z, 0.0f, 1e-5f);
    eContactSet set;
    set.Clear();
    ASSERT_TRUE(CollideMultiSphereMeshCluster(four.get(), &mesh, 0, lying, TransformIdentity(), &set));
    // Contacts beyond the capacity are dropped, and those kept must still have proper ids and
    // normals.
    EXPECT_EQ(set.count, eContactSet::kCapacity);
    std::set<int> spheres;
    for (int32_t i = 0; i < set.count; ++i) {
        spheres.insert(set.contacts[i].id.partBytes[0]);
        EXPECT_EQ(set.contacts[i].id.partBytes[3], 0);
        EXPECT_LT(set.contacts[i].normal.z, -1.0f + 1e-5f);
    }
    EXPECT_GE(spheres.size(), 2u);  // the first spheres' contacts fill the set
}

TEST_F(SpherePairs, TheTrianglesMultiSphereSlotIsTheShapesSphereSlotPerSphere) {
    eTriangleShape triangle;
    triangle.Set({-2.0f, -2.0f, 0.0f, 0.0f}, {2.0f, -2.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f, 0.0f}, 7);
    const auto two = Row(0.5f, {-0.5f, 0.5f});
    const cTransform lying = kit::Placed(0.0f, 0.0f, 0.4f, 0.0f, 90.0f);
    eContactSet alt, plain;
    alt.Clear();
    plain.Clear();
    // The triangle is the first shape here, so the normals point up from it, and the sphere's
    // number moves from byte 0 to byte 1.
    ASSERT_TRUE(triangle.CollideMultiSphere(two.get(), 0, 0, TransformIdentity(), lying, &alt));
    ASSERT_TRUE(CollideShapeMultiSphere(&triangle, two.get(), TransformIdentity(), lying, &plain));
    ASSERT_EQ(alt.count, plain.count);
    std::set<int> spheres;
    for (int32_t i = 0; i < alt.count; ++i) {
        // With a tolerance of zero the two routes must give identical normals in the same order,
        // not merely similar ones.
        EXPECT_TRUE(alt.contacts[i].normal.IsNearlyEqual(plain.contacts[i].normal, 0.0f));
        EXPECT_GT(alt.contacts[i].normal.z, 0.99f);  // from the triangle toward the spheres
        spheres.insert(alt.contacts[i].id.partBytes[1]);
    }
    EXPECT_EQ(spheres, (std::set<int>{0, 1}));
}

// The sphere against every cluster by its own routine or by the generic
// convex route, gathered into one set each.
void CollideEveryCluster(const eShape& sphere, const eMeshShape& mesh, const cTransform& at, bool generic,
                         eContactSet* out) {
    // Cleared once before the loop, so the contacts of all clusters end up in the same set.
    out->Clear();
    for (int32_t k = 0; k < mesh.clusters.GetCount(); ++k) {
        if (generic) {
            CollideConvexMeshCluster(&sphere, &mesh, k, at, TransformIdentity(), out);
        } else {
            CollideSphereMeshCluster(&sphere, &mesh, k, at, TransformIdentity(), out);
        }
    }
}

TEST_F(SpherePairs, TheSphereRouteAgreesWithTheGenericConvexRoute) {
    const std::vector<terrain::Ground> grounds = terrain::ComparisonGrounds();
    // The fixed seed repeats the same sequence of numbers in every run, so a failing trial can be
    // found again by its number.
    std::mt19937 random(5124);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (const terrain::Ground& ground : grounds) {
        SCOPED_TRACE(ground.name);
        eMeshShape mesh;
        terrain::BuildMesh(ground.builder, &mesh);
        int32_t compared = 0, agreed = 0;
        for (int32_t trial = 0; trial < 1500; ++trial) {
            const float r = 0.2f + 0.8f * unit(random);
            const float x = -3.0f + 6.0f * unit(random), y = -3.0f + 6.0f * unit(random);
            // A ground without a height function is flat at zero.
            const float surface = ground.height != nullptr ? ground.height(x, y) : 0.0f;
            const auto sphere = kit::MakeSphere(r);
            // The centre lies between 0.6 r below the surface and 1.6 r above it, which covers
            // buried, touching and clear spheres.
            const cTransform at = kit::Placed(x, y, surface + r * (2.2f * unit(random) - 0.6f), 0.0f, 0.0f, 0.0f);
            eContactSet ours, generic;
            CollideEveryCluster(*sphere, mesh, at, false, &ours);
            CollideEveryCluster(*sphere, mesh, at, true, &generic);
            const eContact* a = terrain::Deepest(ours);
            const eContact* b = terrain::Deepest(generic);
            // A verdict may differ only within the touching band.
            if ((a == nullptr) != (b == nullptr)) {
                const eContact* only = a != nullptr ? a : b;
                EXPECT_LT(only->depth, 1e-4f) << trial << (a != nullptr ? " ours only" : " generic only");
                continue;
            }
            // Compared while the centre stands clear of the surface, where the
            // generic route's depth is exact.
            if (a == nullptr || b->depth < 1e-4f || b->depth > 0.5f * r) continue;
            ++compared;
            EXPECT_NEAR(a->depth, b->depth, 1e-3f) << trial;
            EXPECT_GT(a->normal.Dot(b->normal), 0.99f) << trial;
            // Counted for the report alone; the two expectations above decide whether the test
            // passes.
            agreed += a->normal.Dot(b->normal) > 0.99f && std::fabs(a->depth - b->depth) <= 1e-3f;
        }
        // Guards against a filter that lets too little through: more than 300 of the 1500 trials
        // must really have been compared on each ground.
        EXPECT_GT(compared, 300);
        RecordProperty(std::string(ground.name) + "_compared", compared);
        RecordProperty(std::string(ground.name) + "_agreed", agreed);
    }
}

}  // namespace
