/*
 * Checks the clipping of a polyhedron below a plane and the collecting of its wetted triangles,
 * using a unit cube whose integrals are easy to work out by hand. ClipPolyhedronBelowPlane fills
 * an ePolyhedronMass with volume, centroid and inertia, and adds the clipped faces to an
 * accumulator if one is given. The accumulator is also tested alone, for how it splits faces and
 * polygons and for its limit of 256 triangles.
 */
#include "engine/physics/eBuoyancy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The unit cube (0..1) with its faces wound counter-clockwise from outside.
struct Cube {
    cVector3 corners[8];
    // Corner indices of six quads laid end to end; sizes tells where one face stops and the next
    // begins.
    const uint8_t faces[24] = {0, 2, 3, 1, 4, 5, 7, 6, 0, 1, 5, 4, 2, 6, 7, 3, 0, 4, 6, 2, 1, 3, 7, 5};
    const uint8_t sizes[6] = {4, 4, 4, 4, 4, 4};
    Cube() {
        // The bits of k are the coordinates: corner 5 is binary 101, so (1, 0, 1).
        for (int k = 0; k < 8; ++k) corners[k] = {float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1), 0.0f};
    }
};

TEST(ePolyhedronMass, CubeClippedAtHalfHeight) {
    Cube cube;
    ePolyhedronMass mass;
    eBuoyancyAccumulator accumulator;
    ASSERT_TRUE(ClipPolyhedronBelowPlane(cPlane{0.0f, 0.0f, 1.0f, 0.5f}, cube.corners, 8, cube.faces, cube.sizes, 6,
                                         &mass, &accumulator));
    EXPECT_NEAR(mass.volume, 0.5f, 1e-6f);
    EXPECT_TRUE(mass.centroid.IsNearlyEqual({0.5f, 0.5f, 0.25f, 0.0f}, 1e-6f));
    // About the origin, mass 1 over [0,1] x [0,1] x [0,0.5]: the cap's winding shows in z.
    EXPECT_NEAR(mass.inertia[0], 2.0f * (1.0f / 6.0f + 1.0f / 24.0f), 1e-5f);
    EXPECT_NEAR(mass.inertia[1], 2.0f * (1.0f / 6.0f + 1.0f / 24.0f), 1e-5f);
    EXPECT_NEAR(mass.inertia[2], 2.0f * (1.0f / 3.0f), 1e-5f);
    // Five clipped faces (four half sides and the bottom), two triangles each; the cap stays out.
    EXPECT_EQ(accumulator.triangleCount, 10);
    for (int32_t t = 0; t < accumulator.triangleCount; ++t) {
        for (const cVector3& p : accumulator.triangles[t]) EXPECT_LE(p.z, 0.5f);
    }
}

// A surface level with the bottom face is a valid call, not a refusal: it returns true with all
// results exactly 0.
TEST(ePolyhedronMass, PlaneThroughAFaceSubmergesNothing) {
    Cube cube;
    ePolyhedronMass mass;
    ASSERT_TRUE(ClipPolyhedronBelowPlane(cPlane{0.0f, 0.0f, 1.0f, 0.0f}, cube.corners, 8, cube.faces, cube.sizes, 6,
                                         &mass, nullptr));
    EXPECT_EQ(mass.volume, 0.0f);
    EXPECT_TRUE(mass.centroid.IsNearlyEqual({0.0f, 0.0f, 0.0f, 0.0f}, 0.0f));
    for (float i : mass.inertia) EXPECT_EQ(i, 0.0f);
}

TEST(ePolyhedronMass, WholeCubeIntegratesToItsMassProperties) {
    Cube cube;
    ePolyhedronMass mass;
    ASSERT_TRUE(ClipPolyhedronBelowPlane(cPlane{0.0f, 0.0f, 1.0f, 2.0f}, cube.corners, 8, cube.faces, cube.sizes, 6,
                                         &mass, nullptr));
    EXPECT_NEAR(mass.volume, 1.0f, 1e-6f);
    EXPECT_TRUE(mass.centroid.IsNearlyEqual({0.5f, 0.5f, 0.5f, 0.0f}, 1e-6f));
    // About the origin, a corner of the cube, and not about the centroid: 1/3 + 1/3 for each axis.
    for (float i : mass.inertia) EXPECT_NEAR(i, 2.0f / 3.0f, 1e-6f);
}

// Face indices are bytes and can address 256 vertices at most, so 257 is the first count to be
// refused. The volume starts at 7 to show that a refusal also resets it.
TEST(ePolyhedronMass, MoreThan256VerticesAreRefused) {
    std::vector<cVector3> points(257, cVector3{0.0f, 0.0f, 0.0f, 0.0f});
    const uint8_t faces[3] = {0, 1, 2};
    const uint8_t sizes[1] = {3};
    ePolyhedronMass mass;
    mass.volume = 7.0f;
    EXPECT_FALSE(ClipPolyhedronBelowPlane(cPlane{0.0f, 0.0f, 1.0f, 1.0f}, points.data(), 257, faces, sizes, 1, &mass,
                                          nullptr));
    EXPECT_EQ(mass.volume, 0.0f);
}

TEST(eBuoyancyAccumulator, FacesAreStrippedAndStopAt256) {
    Cube cube;
    eBuoyancyAccumulator accumulator;
    accumulator.AddFaces(cube.corners, 8, cube.faces, cube.sizes, 6);
    ASSERT_EQ(accumulator.triangleCount, 12);
    // The strip over face 0 (0, 2, 3, 1): (0, 2, 3), then (2, 3, 1).
    EXPECT_TRUE(accumulator.triangles[1][0].IsNearlyEqual(cube.corners[2], 0.0f));
    EXPECT_TRUE(accumulator.triangles[1][2].IsNearlyEqual(cube.corners[1], 0.0f));
    // Leaves room for six of the twelve triangles to come; the rest must be dropped.
    accumulator.triangleCount = 250;
    accumulator.AddFaces(cube.corners, 8, cube.faces, cube.sizes, 6);
    EXPECT_EQ(accumulator.triangleCount, 256);

    eBuoyancyAccumulator fan;
    const cVector3 pentagon[5] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0.5f, 2, 0, 0}, {0, 1, 0, 0}};
    // A polygon is split as a fan from its first point, unlike the faces above: (0, 1, 2), (0, 2,
    // 3), (0, 3, 4). Two points make no triangle and leave the count alone.
    fan.AddPolygon(pentagon, 5);
    ASSERT_EQ(fan.triangleCount, 3);
    EXPECT_TRUE(fan.triangles[2][0].IsNearlyEqual(pentagon[0], 0.0f));
    EXPECT_TRUE(fan.triangles[2][1].IsNearlyEqual(pentagon[3], 0.0f));
    fan.AddPolygon(pentagon, 2);
    EXPECT_EQ(fan.triangleCount, 3);
}

}  // namespace
