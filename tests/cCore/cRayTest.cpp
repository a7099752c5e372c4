/*
 * Casts rays at spheres, boxes, planes, triangles and capsules and checks hit or miss, distance,
 * normal and the inside flag. The shapes sit at simple coordinates, so the expected results follow
 * by hand. Much of it concerns the ray length, whose special values 0 and -1 do not mean the same
 * in every query. Where a query has an inside flag, a start inside the shape is reported there and
 * not as a hit.
 */
#include "cCore/cRay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

cRay Ray(cVector3 origin, cVector3 direction, float length) {
    return {origin, direction, length};
}

const cBox kUnitBox = {{0, 0, 0, 0}, {1, 1, 1, 0}};

}  // namespace

TEST(cRay, LengthRules) {
    const cSphere far = {0, 5000, 0, 1};
    const cBox ahead = {{-1, 10, -1, 0}, {1, 12, 1, 0}};
    struct Case {
        float length;
        bool sphereHit;
        bool testSphere;
        bool testBox;
    };
    // The sphere's near side is 4999 away, out of reach for a length of 100, while the box starts
    // at 10. A length of 0 stops the sphere queries but not TestBox.
    const Case cases[] = {
        {-1.0f, true, true, true},  // unbounded: the limit is 1e6
        {100.0f, false, false, true},
        {0.0f, false, false, true},  // the box test counts 0 as unbounded
    };
    for (const Case& c : cases) {
        cRay ray = Ray({0, 0, 0, 0}, {0, 1, 0, 0}, c.length);
        cRayHit hit;
        // Starts at a value that is neither 0 nor 1, so the check shows that the call writes the
        // flag.
        uint8_t inside = 7;
        EXPECT_EQ(ray.IntersectSphere(far, hit, inside), c.sphereHit) << c.length;
        EXPECT_EQ(inside, 0);
        EXPECT_EQ(ray.TestSphere(far), c.testSphere) << c.length;
        EXPECT_EQ(ray.TestBox(ahead), c.testBox) << c.length;
    }
    cRay ray = Ray({0, 0, 0, 0}, {0, 1, 0, 0}, -1);
    cRayHit hit;
    uint8_t inside;
    ASSERT_TRUE(ray.IntersectSphere(far, hit, inside));
    // The centre is 5000 away and the radius is 1. The normal points back towards the ray.
    EXPECT_EQ(hit.distance, 4999.0f);
    EXPECT_TRUE(hit.normal.IsNearlyEqual({0, -1, 0, 0}, 0.0f));
    // The origin is half a unit from the centre, inside the radius of 1.
    EXPECT_FALSE(ray.IntersectSphere({0, 0.5f, 0, 1}, hit, inside));
    EXPECT_EQ(inside, 1);
}

TEST(cRay, BoxCasts) {
    struct Case {
        const char* name;
        cVector3 origin, direction;
        float distance;
        cVector3 normal;
    };
    // In the last case the ray passes the plane z = 1 at 0.2 / 0.6, about 0.33, while x is still
    // below 0. It enters at x = 0 after 1 / 0.8 = 1.25, where z is 0.45, so the later crossing
    // gives the distance and the normal.
    const Case cases[] = {
        {"up into the bottom", {0.5f, 0.5f, -2, 0}, {0, 0, 1, 0}, 2.0f, {0, 0, -1, 0}},
        {"down onto the top", {0.5f, 0.5f, 3, 0}, {0, 0, -1, 0}, 2.0f, {0, 0, 1, 0}},
        {"enters through x min", {-1, 0.5f, 1.2f, 0}, {0.8f, 0, -0.6f, 0}, 1.25f, {-1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        cRay ray = Ray(c.origin, c.direction, 100);
        cRayHit hit;
        uint8_t inside = 7;
        ASSERT_TRUE(ray.IntersectBox(kUnitBox, hit, inside)) << c.name;
        EXPECT_EQ(inside, 0);
        EXPECT_NEAR(hit.distance, c.distance, 1e-6f) << c.name;
        EXPECT_TRUE(hit.normal.IsNearlyEqual(c.normal, 0.0f)) << c.name;
        EXPECT_TRUE(ray.TestBox(kUnitBox)) << c.name;
    }
    cRayHit hit;
    uint8_t inside;
    EXPECT_FALSE(Ray({0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 10).IntersectBox(kUnitBox, hit, inside));
    EXPECT_EQ(inside, 1);
    // TestBox counts a start inside as touching the box, unlike IntersectBox above.
    EXPECT_TRUE(Ray({0.5f, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 10).TestBox(kUnitBox));
    EXPECT_FALSE(Ray({2, 0.5f, -2, 0}, {0, 0, 1, 0}, 100).IntersectBox(kUnitBox, hit, inside));  // beside it
    EXPECT_FALSE(Ray({0.5f, 0.5f, -2, 0}, {0, 0, -1, 0}, 100).TestBox(kUnitBox));                // away
    // The bottom is 2 away, beyond the length of 1.5.
    EXPECT_FALSE(Ray({0.5f, 0.5f, -2, 0}, {0, 0, 1, 0}, 1.5f).IntersectBox(kUnitBox, hit, inside));
}

TEST(cRay, PlaneCast) {
    const cPlane floor = {0, 0, 1, 0};
    cRayHit hit;
    // These values must survive the first cast: the normal is written only when the third argument
    // is true.
    hit.normal = {9, 9, 9, 9};
    cRay down = Ray({1, 2, 5, 0}, {0, 0, -1, 0}, 10);
    ASSERT_TRUE(down.IntersectPlane(floor, hit, false, false));
    EXPECT_EQ(hit.distance, 5.0f);
    EXPECT_EQ(hit.normal.x, 9.0f);
    EXPECT_TRUE(hit.point.IsNearlyEqual({1, 2, 0, 0}, 0.0f));
    cRay up = Ray({1, 2, 5, 0}, {0, 0, 1, 0}, 10);
    EXPECT_FALSE(up.IntersectPlane(floor, hit, true, false));
    // The fourth argument admits a plane behind the origin, which gives a negative distance.
    EXPECT_TRUE(up.IntersectPlane(floor, hit, true, true));
    EXPECT_EQ(hit.distance, -5.0f);
    EXPECT_EQ(hit.normal.z, 1.0f);
    // A ray parallel to the plane never meets it, whatever the flags.
    EXPECT_FALSE(Ray({0, 0, 5, 0}, {1, 0, 0, 0}, 10).IntersectPlane(floor, hit, true, true));
    EXPECT_FALSE(Ray({0, 0, 5, 0}, {0, 0, -1, 0}, 4).IntersectPlane(floor, hit, true, true));
}

TEST(cRay, TriangleCasts) {
    // Two-triangle quad in z = 0, front face up (+z).
    const cVector3 quad[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    cRayHit hit;
    cRay down = Ray({0.25f, 0.75f, 2, 0}, {0, 0, -1, 0}, 10);
    // At x 0.25 and y 0.75 the ray passes through the second triangle, made of corners 0, 2 and 3.
    ASSERT_TRUE(down.IntersectTriangles(quad, 4, indices, 2, false, hit));
    EXPECT_EQ(hit.distance, 2.0f);
    // This is the position of the triangle's first index, not its number: triangle 1 starts at
    // index 3.
    EXPECT_EQ(hit.triangle, 3);
    EXPECT_TRUE(hit.normal.IsNearlyEqual({0, 0, 1, 0}, 0.0f));
    // 0.25 * (1, 1) + 0.5 * (0, 1) gives the hit point (0.25, 0.75); corner 0 has the remaining
    // 0.25.
    EXPECT_FLOAT_EQ(hit.u, 0.25f);  // weights of corners 2 and 3
    EXPECT_FLOAT_EQ(hit.v, 0.5f);

    cRay up = Ray({0.25f, 0.75f, -2, 0}, {0, 0, 1, 0}, 10);
    EXPECT_FALSE(up.IntersectTriangles(quad, 4, indices, 2, false, hit));
    ASSERT_TRUE(up.IntersectTriangles(quad, 4, indices, 2, true, hit));
    EXPECT_TRUE(hit.normal.IsNearlyEqual({0, 0, 1, 0}, 0.0f));  // the front normal for a back hit

    // On the shared diagonal both triangles hit at the same distance: the later wins.
    cRay diagonal = Ray({0.5f, 0.5f, 1, 0}, {0, 0, -1, 0}, -1);
    ASSERT_TRUE(diagonal.IntersectTriangles(quad, 4, indices, 2, false, hit));
    EXPECT_EQ(hit.triangle, 3);
    EXPECT_FALSE(
        Ray({0.25f, 0.75f, 2, 0}, {0, 0, -1, 0}, 1.5f).IntersectTriangles(quad, 4, indices, 2, false, hit));
    // Even on a miss the distance is written: it holds the ray's length.
    EXPECT_EQ(hit.distance, 1.5f);
    // A length of 0 finds nothing here, whereas TestBox takes it as unbounded.
    EXPECT_FALSE(
        Ray({0.25f, 0.75f, 2, 0}, {0, 0, -1, 0}, 0).IntersectTriangles(quad, 4, indices, 2, false, hit));

    cTriangle records[2];
    records[0].SetCorners(quad[0], quad[1], quad[2], 0);
    records[1].SetCorners(quad[0], quad[2], quad[3], 0);
    ASSERT_TRUE(down.IntersectTriangleRecords(records, 2, false, hit));
    // The point lies in the second record, yet 0 is expected, so do not read this field as a
    // record number after this call.
    EXPECT_EQ(hit.triangle, 0);
    EXPECT_EQ(hit.distance, 2.0f);
    EXPECT_FALSE(up.IntersectTriangleRecords(records, 2, false, hit));
}

TEST(cRay, CapsuleCast) {
    const cCapsule pole = {{0, 0, 0, 0}, {0, 0, 4, 0}, 1};
    cRayHit hit;
    uint8_t inside = 7;
    cVector3 closest;
    cRay side = Ray({-5, 0, 2, 0}, {1, 0, 0, 0}, -1);
    // The axis runs along z from 0 to 4. From x = -5 the surface is 5 - 1 = 4 away, and closest is
    // the point on the axis, not on the surface.
    ASSERT_TRUE(side.IntersectCapsule(pole, hit, inside, closest, false));
    EXPECT_EQ(inside, 0);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-6f);
    EXPECT_TRUE(hit.normal.IsNearlyEqual({-1, 0, 0, 0}, 1e-6f));
    EXPECT_TRUE(closest.IsNearlyEqual({0, 0, 2, 0}, 0.0f));

    cRay above = Ray({0, 0, 10, 0}, {0, 0, -1, 0}, 20);  // along the axis: only the cap
    // The upper cap reaches z = 4 + 1 = 5, which is 5 below the origin.
    ASSERT_TRUE(above.IntersectCapsule(pole, hit, inside, closest, false));
    EXPECT_NEAR(hit.distance, 5.0f, 1e-6f);
    EXPECT_TRUE(hit.normal.IsNearlyEqual({0, 0, 1, 0}, 1e-6f));
    // With the last argument true the caps do not count, and a ray along the axis cannot meet the
    // side.
    EXPECT_FALSE(above.IntersectCapsule(pole, hit, inside, closest, true));

    // Only -1 is seen to mean unbounded for capsules; -2 finds nothing.
    EXPECT_FALSE(Ray({-5, 0, 2, 0}, {1, 0, 0, 0}, -2).IntersectCapsule(pole, hit, inside, closest, false));
    EXPECT_FALSE(Ray({-5, 0, 2, 0}, {1, 0, 0, 0}, 3).IntersectCapsule(pole, hit, inside, closest, false));
    // Starts 0.5 from the axis, inside the radius of 1.
    EXPECT_FALSE(Ray({0.5f, 0, 2, 0}, {1, 0, 0, 0}, 10).IntersectCapsule(pole, hit, inside, closest, false));
    EXPECT_EQ(inside, 1);
    const cCapsule point = {{0, 0, 0, 0}, {0, 0, 0, 0}, 1};
    // With both ends equal there is no axis direction, and the cast reports no hit.
    EXPECT_FALSE(side.IntersectCapsule(point, hit, inside, closest, false));
}

TEST(cRay, FromPointsAndInverse) {
    cRay ray;
    // Equal points give a zero direction, as there is no length to divide by.
    ray.SetFromPoints({1, 1, 1, 0}, {1, 1, 1, 0});
    EXPECT_EQ(ray.length, 0.0f);
    EXPECT_TRUE(ray.direction.IsNearlyEqual({0, 0, 0, 0}, 0.0f));
    ray.SetFromPoints({0, 0, 0, 0}, {0, 3, 4, 0});
    EXPECT_EQ(ray.length, 5.0f);
    cTransform x;
    x.rotation.SetFromHeading(90);
    x.translation = {0, 0, 10, 0};
    cRay local;
    local.SetInverseTransformed(ray, x);
    EXPECT_EQ(local.length, 5.0f);
    EXPECT_TRUE(local.origin.IsNearlyEqual({0, 0, -10, 0}, 1e-6f));
    // The direction (0, 0.6, 0.8) turns back by the heading of 90, which moves y onto x.
    // Translation affects the origin alone.
    EXPECT_TRUE(local.direction.IsNearlyEqual({0.6f, 0, 0.8f, 0}, 1e-6f));
}
