/*
 * Checks triangle, mesh-cluster and heightmap-patch collision against shapes small enough to work
 * out by hand. The first tests call the triangle shape and its free routines on one fixed right
 * triangle, covering support features, projection, rays, copying and reading. The
 * ConvexMeshCluster fixture then collides a box with a one-quad mesh placed off the origin, and
 * HeightmapPatches works on a grid whose patch heights equal their indices. Both fixtures
 * initialise the feature pair table in SetUp. Contacts gather in an eContactSet, which the tests
 * clear, and sometimes then preset, before the call.
 */
#include "engine/physics/eTriangleShape.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cObject.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eSupportFeature.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitShapes.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A right triangle in the plane z = 0, wound so that its normal is +z; the expected values below
// follow from these corners.
const cVector3 kA{0.0f, 0.0f, 0.0f, 0.0f}, kB{2.0f, 0.0f, 0.0f, 0.0f}, kC{0.0f, 2.0f, 0.0f, 0.0f};

// The identity transform keeps d in the triangle's own space. The default flags of 7 set one bit
// for each of the three edges.
eSupportFeature FeatureAlong(const cVector3& d, uint32_t flags = 7) {
    eTriangleShape triangle;
    triangle.Set(kA, kB, kC, flags);
    eSupportFeature feature;
    feature.Reset();
    triangle.GetSupportFeature(d, TransformIdentity(), &feature);
    return feature;
}

TEST(TriangleFeature, FaceWithin5e5OfEitherSideThenEdgeThenLowestVertex) {
    struct Case {
        cVector3 d;
        int32_t kind;
        uint32_t first;  // first index of the record
    };
    // Normal (0, 0, 1); edge directions (1,0,0), (-1,1,0)/sqrt2, (0,-1,0).
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 0.0f}, kFeatureTriangle, 0},
        {{0.0f, 0.0f, -1.0f, 0.0f}, kFeatureTriangle, 0},
        {{0.3f, 0.0f, 1.0f - 4e-5f, 0.0f}, kFeatureTriangle, 0},
        // Past the face tolerance, perpendicular to edge 0 (a-b): the segment b, a.
        {{0.0f, 0.2f, 1.0f - 6e-5f, 0.0f}, kFeatureSegment, 1},
        // Perpendicular to edges 0 and 2 within 0.01: the lower edge wins.
        {{0.005f, 0.005f, 0.5f, 0.0f}, kFeatureSegment, 1},
        // Only edge 2 (c-a) perpendicular: indices a, c.
        {{0.5f, 0.0f, 0.5f, 0.0f}, kFeatureSegment, 0},
        // No edge: the least d.v.
        {{0.3f, 0.6f, 0.2f, 0.0f}, kFeaturePoint, 0},
        {{-0.3f, 0.6f, 0.2f, 0.0f}, kFeaturePoint, 1},
    };
    // The vertex rows can be traced by hand: (0.3, 0.6, 0.2) gives dots 0, 0.6 and 1.2 for a, b
    // and c, so index 0 is least; negating x turns b's dot into -0.6, so index 1 wins.
    for (const Case& c : cases) {
        const eSupportFeature f = FeatureAlong(c.d);
        EXPECT_EQ(f.kind, c.kind) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_EQ(f.indices[0], c.first) << c.d.x << " " << c.d.y << " " << c.d.z;
        EXPECT_EQ(f.vertexCount, 3);
    }
}

TEST(TriangleFeature, VertexTiesKeepTheLowerIndexAndUnflaggedEdgesCarryNoFlag) {
    // Two vertices tie only when d is perpendicular to their edge, so the
    // edges of a separating-axis pass stand in: none is perpendicular to d.
    const cVector3 corners[3] = {kA, kB, kC};
    const cVector3 edges[3] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
    eSupportFeature tie;
    GetTriangleFeature(corners, edges, {0, 0, 1, 0}, 7, {-1.0f, -1.0f, 0.3f, 0.0f}, &tie);
    EXPECT_EQ(tie.kind, kFeaturePoint);
    EXPECT_EQ(tie.indices[0], 1u);  // b and c tie at -2
    // The same direction with the triangle's real edges: its dot with (-1, 1, 0)/sqrt2 is 0, so
    // the tie between b and c becomes a segment.
    const eSupportFeature bc = FeatureAlong({-1.0f, -1.0f, 0.3f, 0.0f});
    EXPECT_EQ(bc.kind, kFeatureSegment);  // perpendicular to edge 1 (b-c)
    EXPECT_EQ(bc.indices[0], 2u);
    EXPECT_EQ(bc.indices[1], 1u);
    // The segment is edge 1, whose flag is bit 1. 0b101 leaves that bit clear and gives 0, while
    // 0b010 sets it and the bit keeps its place in the result. The face case shows that bits above
    // the three edges are dropped.
    EXPECT_EQ(FeatureAlong({-1.0f, -1.0f, 0.3f, 0.0f}, 0b101).edgeFlags, 0u);
    EXPECT_EQ(FeatureAlong({-1.0f, -1.0f, 0.3f, 0.0f}, 0b010).edgeFlags, 0b010u);
    EXPECT_EQ(FeatureAlong({0.0f, 0.0f, 1.0f, 0.0f}, 0xFF).edgeFlags, 7u);

    eTriangleShape triangle;
    // Along +x the corners give 0, 2 and 2, and b and c differ in y, so p.y tells which of the two
    // was kept.
    triangle.Set(kA, kB, {2.0f, 1.0f, 0.0f, 0.0f}, 7);
    cVector3 p;
    triangle.GetSupportPoint({1.0f, 0.0f, 0.0f, 0.0f}, TransformIdentity(), &p);
    EXPECT_EQ(p.y, 0.0f);  // b and c tie along x: b stays
}

TEST(TriangleRoutines, BehindPlaneProjectionAndBounds) {
    const cVector3 corners[3] = {kA, kB, kC};
    cPlane plane;
    EXPECT_FALSE(TriangleBehindPlaneTest(corners, kit::Placed(0.5f, 0.5f, 0.0f), &plane));  // on the plane
    EXPECT_TRUE(TriangleBehindPlaneTest(corners, kit::Placed(0.5f, 0.5f, -1e-4f), &plane));
    EXPECT_EQ(plane.z, 1.0f);
    // Collinear corners have no normal, so there is no side to be behind: the answer is false both
    // below and above.
    const cVector3 degenerate[3] = {kA, kB, {4.0f, 0.0f, 0.0f, 0.0f}};
    EXPECT_FALSE(TriangleBehindPlaneTest(degenerate, kit::Placed(0.0f, 0.0f, -5.0f), &plane));
    EXPECT_FALSE(TriangleBehindPlaneTest(degenerate, kit::Placed(0.0f, 0.0f, 5.0f), &plane));

    float lo, hi;
    // The axis is not normalised: a gives 0 while b and c both give 2, so the interval is 0 to 2
    // in units of the axis length.
    ProjectTriangle(corners, {1.0f, 1.0f, 0.0f, 0.0f}, &lo, &hi);
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 2.0f);
    // The triangle's bounds end at (2, 2, 0), exactly the box's minimum corner. The triangle
    // itself stops at x + y = 2 and never reaches that point, so a true result shows that bounds
    // are compared, with touching counted as overlap.
    cBox box{{2.0f, 2.0f, 0.0f, 0.0f}, {3.0f, 3.0f, 1.0f, 0.0f}};
    EXPECT_TRUE(TriangleOverlapsBox(corners, box));  // bounds touch at a corner
    box.min.x = 2.001f;
    EXPECT_FALSE(TriangleOverlapsBox(corners, box));

    eTriangleShape triangle;
    triangle.Set(kA, kB, kC, 7);
    const cTransform moved = kit::Placed(10.0f, 0.0f, 0.0f);
    triangle.GetBoundingBox(&box, moved);
    EXPECT_EQ(box.min.x, 10.0f);  // moves with the transform
    EXPECT_EQ(box.max.x, 12.0f);
    // With the transform applied the upper end would be 12; the result stays at 2, so a caller has
    // to account for the placement itself.
    triangle.ProjectOntoAxis({1.0f, 0.0f, 0.0f, 0.0f}, moved, &lo, &hi);
    EXPECT_EQ(hi, 2.0f);  // projection ignores it
}

TEST(TriangleShape, RaysHitBothFacesAndItNeverStartsAPair) {
    eTriangleShape triangle;
    triangle.Set(kA, kB, kC, 7);
    cVector3 point, normal;
    float distance = 0.0f;
    // The ray starts 3 units above and then 3 units below the face, and each time travels toward
    // it, so both runs expect a distance of 3 and a hit at z = 0.
    for (float side : {1.0f, -1.0f}) {
        const cRay ray{{0.5f, 0.5f, 3.0f * side, 0.0f}, {0.0f, 0.0f, -side, 0.0f}, 10.0f};
        ASSERT_TRUE(triangle.IntersectRay(ray, 0, &point, &normal, &distance)) << side;
        EXPECT_FLOAT_EQ(distance, 3.0f);
        EXPECT_EQ(point.z, 0.0f);
    }
    const cRay away{{0.5f, 0.5f, 3.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 10.0f};
    EXPECT_FALSE(triangle.IntersectRay(away, 0, &point, &normal, &distance));

    // The box sits at the origin and overlaps the triangle, so the false result does not come from
    // the shapes being apart.
    const auto box = kit::MakeBox(1.0f, 1.0f, 1.0f);
    eContactSet result;
    result.Clear();
    EXPECT_FALSE(triangle.Collide(box.get(), 0, 0, TransformIdentity(), TransformIdentity(), &result));
    EXPECT_EQ(result.count, 0);
}

TEST(TriangleShape, CopyAndChunkCarryWhatTheyShould) {
    eTriangleShape source;
    source.Set(kA, kB, kC, 5);
    // Set does not take the surface index, so it is assigned separately; 3 differs from the other
    // values so that a mix-up would show.
    source.surfaceIndex = 3;
    eTriangleShape copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.b.x, 2.0f);
    EXPECT_EQ(copy.edgeFlags, 5u);
    EXPECT_EQ(copy.surfaceIndex, 3u);
    cMemoryStream stream(kit::ShapeBytes(source));
    // A fresh shape is read, so a corner value of 0 in b.x, where the source had 2, shows that the
    // stream carried no corners.
    eTriangleShape read;
    ASSERT_TRUE(read.Read(stream, nullptr));
    EXPECT_EQ(read.surfaceIndex, 3u);
    EXPECT_EQ(read.b.x, 0.0f);  // corners are filled by code, never stored
}

class ConvexMeshCluster : public testing::Test {
protected:
    void SetUp() override {
        InitFeaturePairTable();
        meshbuild::CollisionMeshBuilder quad = meshbuild::MakeGridBuilder(1, 1, 4.0f, nullptr, 16);
        ASSERT_TRUE(quad.Build(&mesh));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on
        // cluster 0 being valid and index 1 being one past the end.
        ASSERT_EQ(mesh.clusters.GetCount(), 1);
    }
    eMeshShape mesh;
    // The mesh is moved 10 units along x so that contacts left in mesh space would be told apart
    // from world-space ones.
    const cTransform meshAt = kit::Placed(10.0f, 0.0f, 0.0f);
};

TEST_F(ConvexMeshCluster, ABoxOnAQuadGivesWorldContactsTaggedWithTriangleAndCluster) {
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    eContactSet result;
    result.Clear();
    // The box reaches 0.5 from its centre, so at z = 0.45 its underside is at -0.05: that is the
    // depth of 0.05 expected below. In x it spans 9.5 to 10.5, hence the 0.51 allowance around 10.
    ASSERT_TRUE(CollideConvexMeshCluster(box.get(), &mesh, 0, kit::Placed(10.0f, 0.0f, 0.45f), meshAt, &result));
    ASSERT_GT(result.count, 0);
    for (int32_t i = 0; i < result.count; ++i) {
        const eContact& c = result.contacts[i];
        EXPECT_NEAR(c.normal.z, -1.0f, 1e-4f);  // from the box toward the mesh
        EXPECT_NEAR(c.pointA.x, 10.0f, 0.51f);  // world space
        EXPECT_NEAR(c.depth, 0.05f, 1e-3f);
        EXPECT_EQ(c.id.partBytes[0], 0);
        // Byte 1 of the id is the triangle index, below 2 because a quad has two triangles.
        EXPECT_LT(c.id.partBytes[1], 2);
        EXPECT_EQ(c.id.partBytes[2], 0);
        EXPECT_EQ(c.id.partBytes[3], 0);
    }
    // The cluster index past the clusters answers false.
    result.Clear();
    EXPECT_FALSE(CollideConvexMeshCluster(box.get(), &mesh, 1, kit::Placed(10.0f, 0.0f, 0.45f), meshAt, &result));
}

TEST_F(ConvexMeshCluster, AnOriginOnThePlaneIsTestedJustBehindIsSkipped) {
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    eContactSet result;
    result.Clear();
    // Relative to the mesh the box's origin is (0.5, 0.5, 0), on the plane, which does not count
    // as behind it. Lowering it by 0.001 puts it behind, and the triangles are skipped although
    // the box still cuts through them by almost half its height.
    EXPECT_TRUE(CollideConvexMeshCluster(box.get(), &mesh, 0, kit::Placed(10.5f, 0.5f, 0.0f), meshAt, &result));
    result.Clear();
    EXPECT_FALSE(CollideConvexMeshCluster(box.get(), &mesh, 0, kit::Placed(10.5f, 0.5f, -1e-3f), meshAt, &result));
}

TEST_F(ConvexMeshCluster, TheThirtyThirdContactIsDropped) {
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    eContactSet result;
    result.Clear();
    // Starting from 31 leaves one free slot. New contacts are appended to those already counted,
    // and the call still returns true when the set fills up at 32.
    result.count = 31;
    ASSERT_TRUE(CollideConvexMeshCluster(box.get(), &mesh, 0, kit::Placed(10.0f, 0.0f, 0.45f), meshAt, &result));
    EXPECT_EQ(result.count, 32);
}

TEST(ConvexHeightmapPatch, AStaleTemplateLeavesTheResultUntouched) {
    eHeightmapShape heightmap;
    // Twenty-five heights are enough for one patch and the sizes are set by hand, but Attach is
    // never called, so the missing template is what makes the call fail. The preset 3 and 7 would
    // reveal a write to the result.
    ASSERT_TRUE(heightmap.heights.Resize(25, 0.0f));
    heightmap.patchesPerSide = 1;
    heightmap.quadSize = 1.0f;
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    eContactSet result;
    result.Clear();
    result.count = 3;
    result.separated = 7;
    EXPECT_FALSE(CollideConvexHeightmapPatch(box.get(), &heightmap, 0, kit::Placed(0.0f, 0.0f, 0.4f),
                                             TransformIdentity(), &result));
    EXPECT_EQ(result.count, 3);
    EXPECT_EQ(result.separated, 7u);
}

// A 2 x 2 grid of patches, quad size 1, heights of patch p all p; its
// template stands in as any registered object.
class HeightmapPatches : public testing::Test {
protected:
    void SetUp() override {
        InitFeaturePairTable();
        ASSERT_TRUE(owner.RegisterHandle());
        ASSERT_TRUE(heightmap.heights.Resize(100, 0.0f));
        // Integer division gives each run of 25 heights its patch index: entries 0 to 24 are 0,
        // and 75 to 99 are 3.
        for (int32_t i = 0; i < 100; ++i) heightmap.heights[i] = float(i / 25);
        heightmap.Attach(owner.GetHandle(), 2, 1.0f);
    }
    // One test unregisters the owner itself, so this can be the second call and UnregisterHandle
    // has to accept that.
    void TearDown() override { owner.UnregisterHandle(); }
    kit::PlainObject owner;
    eHeightmapShape heightmap;
};

TEST_F(HeightmapPatches, PatchesLieOnTheGridAroundTheOrigin) {
    cVector3 vertices[25];
    const uint16_t* table = nullptr;
    // A patch has 5 x 5 vertices, so 4 x 4 quads of two triangles make 32. The 2 x 2 grid covers
    // -4 to 4 on both axes; patch 3 takes 0 to 4, and its middle vertex 12 has height 3.
    ASSERT_EQ(HeightmapPatchTriangles(&heightmap, 3, vertices, &table), 32);  // x 1, y 1
    EXPECT_EQ(vertices[0].x, 0.0f);
    EXPECT_EQ(vertices[24].x, 4.0f);
    EXPECT_EQ(vertices[24].y, 4.0f);
    EXPECT_EQ(vertices[12].z, 3.0f);
    ASSERT_EQ(HeightmapPatchTriangles(&heightmap, 0, vertices, &table), 32);
    EXPECT_EQ(vertices[0].x, -4.0f);
    EXPECT_EQ(vertices[0].y, -4.0f);
    // Quad (c, r) splits along (c, r)-(c + 1, r + 1); every triangle faces +z.
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 6);
    EXPECT_EQ(table[2], 5);
    for (int32_t t = 0; t < 32; ++t) {
        cVector3 n;
        n.SetTriangleNormal(vertices[table[3 * t]], vertices[table[3 * t + 1]], vertices[table[3 * t + 2]]);
        EXPECT_GT(n.z, 0.99f) << t;
    }
}

TEST_F(HeightmapPatches, RaysAndSweepsHitTheNamedPatchFromAbove) {
    cVector3 point, normal;
    float distance = 0.0f;
    const cRay down{{2.5f, 2.5f, 10.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 20.0f};
    // Patch 3 lies at height 3, so a ray from z = 10 travels 7. The caller names the patch, and a
    // ray over another patch misses even though the heightmap is below it.
    ASSERT_TRUE(heightmap.IntersectRay(down, 3, &point, &normal, &distance));
    EXPECT_FLOAT_EQ(distance, 7.0f);
    EXPECT_FALSE(heightmap.IntersectRay(down, 0, &point, &normal, &distance));  // patch 0 lies elsewhere
    const cRay up{{2.5f, 2.5f, -10.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, 20.0f};
    // From below the patch is not hit, unlike the single triangle shape, which takes rays on both
    // faces.
    EXPECT_FALSE(heightmap.IntersectRay(up, 3, &point, &normal, &distance));
    const cSphere sphere{2.5f, 2.5f, 10.0f, 0.5f};
    const eSweepRecord sweep{{2.5f, 2.5f, 10.0f, 0.0f}, {2.5f, 2.5f, -10.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 20.0f};
    cVector3 centre;
    // The sphere's centre stops one radius above the patch, at z = 3.5, so it has travelled 10 -
    // 3.5 = 6.5.
    ASSERT_TRUE(heightmap.SweepSphere(sphere, sweep, 3, &centre, &normal, &distance));
    EXPECT_NEAR(distance, 6.5f, 1e-4f);
    EXPECT_NEAR(normal.z, 1.0f, 1e-5f);
}

TEST_F(HeightmapPatches, MissingHeightsPatchesOutsideOrAGoneTemplateGiveNoTriangles) {
    cVector3 vertices[25];
    const uint16_t* table = nullptr;
    EXPECT_EQ(HeightmapPatchTriangles(&heightmap, 4, vertices, &table), 0);   // p >= n^2
    EXPECT_EQ(HeightmapPatchTriangles(&heightmap, -1, vertices, &table), 0);
    // Patch 3 needs heights 75 to 99, and index 99 is now gone; patch 2 ends at 74 and still
    // works.
    ASSERT_TRUE(heightmap.heights.Resize(99, 0.0f));  // the last patch is one height short
    EXPECT_EQ(HeightmapPatchTriangles(&heightmap, 3, vertices, &table), 0);
    EXPECT_EQ(HeightmapPatchTriangles(&heightmap, 2, vertices, &table), 32);
    owner.UnregisterHandle();
    EXPECT_EQ(HeightmapPatchTriangles(&heightmap, 2, vertices, &table), 0);
    cVector3 point, normal;
    float distance = 0.0f;
    // This ray passes over patch 2, which covers x from -4 to 0 and y from 0 to 4, so the
    // unregistered template is what makes it miss.
    const cRay down{{-2.5f, 2.5f, 10.0f, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}, 20.0f};
    EXPECT_FALSE(heightmap.IntersectRay(down, 2, &point, &normal, &distance));
}

TEST_F(HeightmapPatches, ABoxOnAPatchGetsContactsFromTheHeightmapTowardIt) {
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    eContactSet result;
    result.Clear();
    // The box's underside is at 2.95, 0.05 into patch 3 at height 3. The normal points up here,
    // opposite to the mesh case, and byte 3 of the id carries the patch index.
    ASSERT_TRUE(CollideConvexHeightmapPatch(box.get(), &heightmap, 3, kit::Placed(2.3f, 2.6f, 3.45f),
                                            TransformIdentity(), &result));
    for (int32_t i = 0; i < result.count; ++i) {
        EXPECT_NEAR(result.contacts[i].normal.z, 1.0f, 1e-4f);  // heightmap toward the box
        EXPECT_LT(result.contacts[i].id.partBytes[1], 32);
        EXPECT_EQ(result.contacts[i].id.partBytes[3], 3);
    }
}

}  // namespace
