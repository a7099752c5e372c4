/*
 * Checks plane side tests, transforms, reflection and three-plane intersection, on planes whose
 * points satisfy normal · p = d.
 */
#include "cCore/cPlane.h"

#include <gtest/gtest.h>

TEST(cPlane, TransformsAndReflection) {
    cPlane floor = {0, 0, 1, 2};  // z >= 2 is inside
    EXPECT_EQ(floor.TestPoint({0, 0, 2, 0}), 2);
    EXPECT_EQ(floor.TestPoint({0, 0, 1.9f, 0}), 0);

    cTransform x;
    x.rotation.SetFromEuler(40, 25, -15);
    x.translation = {3, -1, 5, 0};
    cPlane world, local;
    world.SetTransformed(floor, x);
    // Going back through the same transform must return the original plane, within rounding.
    local.SetInverseTransformed(world, x);
    EXPECT_NEAR(local.x, floor.x, 1e-6f);
    EXPECT_NEAR(local.z, floor.z, 1e-6f);
    EXPECT_NEAR(local.d, floor.d, 1e-5f);
    // A point on the local plane lands on the world plane.
    cVector3 p = {1, 1, 2, 0}, q;
    q.SetTransformed(p, x);
    EXPECT_NEAR(world.Dot(q), world.d, 1e-5f);

    cTransform mirror;
    floor.GetReflection(mirror);
    cVector3 above = {1, 2, 5, 0}, image;
    image.SetTransformed(above, mirror);
    // Mirrored at z = 2, a height of 5 becomes 2 * 2 - 5 = -1.
    EXPECT_TRUE(image.IsNearlyEqual({1, 2, -1, 0}, 0.0f));
}

TEST(cPlane, IntersectThreePlanes) {
    cPlane a = {1, 0, 0, 1}, b = {0, 1, 0, 2}, c = {0, 0, 1, 3};
    cVector3 out = {9, 9, 9, 9};
    EXPECT_TRUE(IntersectThreePlanes(a, b, c, out));
    EXPECT_TRUE(out.IsNearlyEqual({1, 2, 3, 0}, 0.0f));

    // Its normal is almost that of a, so the three planes have no stable common point; the call
    // must fail and leave out untouched.
    cPlane nearlyA = {1, 0, 1e-6f, 5};
    out = {9, 9, 9, 9};
    EXPECT_FALSE(IntersectThreePlanes(a, nearlyA, b, out));
    EXPECT_EQ(out.x, 9.0f);
    EXPECT_EQ(out.w, 9.0f);
}
