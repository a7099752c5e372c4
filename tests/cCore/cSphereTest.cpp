/*
 * Checks contact queries between spheres, a capsule, a box and triangles, both at rest and along a
 * straight motion. Each test builds its shapes with the small helpers below, runs one query that
 * fills a cShapeContact, and compares it with values worked out by hand. Triangle queries also
 * report which feature was nearest or hit, and flag bits on the triangle decide whether its edges
 * and corners may answer.
 */
#include "cCore/cSphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

const cBox kUnitBox = {{0, 0, 0, 0}, {1, 1, 1, 0}};
// Axis from z = 0 to z = 4 with radius 1, so at z = 2 the side is met well away from the round
// ends.
const cCapsule kPole = {{0, 0, 0, 0}, {0, 0, 4, 0}, 1};

cSweep Motion(cVector3 from, cVector3 to) {
    cSweep m;
    m.Set(from, to);
    return m;
}

cSphere At(cVector3 c, float r) {
    return {c.x, c.y, c.z, r};
}

// The corners run counterclockwise seen from +z, so the front side and the normal face +z. Flag 1
// allows edge a-b and flag 4 edge c-a; with 0 only the face can answer.
cTriangle Floor(uint32_t flags) {
    cTriangle t;
    t.SetCorners({-1, -1, 0, 0}, {2, -1, 0, 0}, {-1, 2, 0, 0}, flags);
    return t;
}

// The depth has two meanings: for contacts at rest it is how far the shapes overlap, for sweeps
// the distance travelled before touching. A sweep that starts in overlap gives depth 0 and flag 1.
void ExpectContact(const cShapeContact& c, cVector3 point0, cVector3 point1, cVector3 normal, float depth,
                   uint8_t flag, float tolerance = 1e-5f) {
    EXPECT_TRUE(c.point0.IsNearlyEqual(point0, tolerance))
        << c.point0.x << " " << c.point0.y << " " << c.point0.z;
    EXPECT_TRUE(c.point1.IsNearlyEqual(point1, tolerance))
        << c.point1.x << " " << c.point1.y << " " << c.point1.z;
    EXPECT_TRUE(c.normal.IsNearlyEqual(normal, tolerance))
        << c.normal.x << " " << c.normal.y << " " << c.normal.z;
    EXPECT_NEAR(c.depth, depth, tolerance);
    EXPECT_EQ(c.startedOverlapping, flag);
}

}  // namespace

TEST(cSphere, ContainmentTests) {
    const cSphere big = {0, 0, 0, 2};
    // The results are 2 for inside, 1 for crossing the surface and 0 for outside. A radius 1
    // sphere centred at 2.5 spans 1.5 to 3.5, which crosses 2, hence 1 below.
    EXPECT_EQ(big.TestPoint({0, 2, 0, 0}), 2);
    EXPECT_EQ(big.TestPoint({0, 2.1f, 0, 0}), 0);
    EXPECT_EQ(big.TestSphere({0, 0, 0, 0}), 0);  // no radius
    EXPECT_EQ(big.TestSphere({0, 1, 0, 1}), 2);  // inside, touching
    EXPECT_EQ(big.TestSphere({0, 2.5f, 0, 1}), 1);
    EXPECT_EQ(big.TestSphere({0, 3.5f, 0, 1}), 0);
    EXPECT_EQ(big.TestSphere({0, 0, 0, 3}), 1);  // larger than this one
}

TEST(cSphere, StaticContacts) {
    cShapeContact c;
    ASSERT_TRUE(At({0, 0, 1.5f, 0}, 1).CollideSphere({0, 0, 0, 1}, c));
    ExpectContact(c, {0, 0, 1.5f, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, 0.5f, 1);
    // The centre distance 2 equals the sum of the radii: bare touching is no contact at rest.
    EXPECT_FALSE(At({0, 0, 2, 0}, 1).CollideSphere({0, 0, 0, 1}, c));

    ASSERT_TRUE(At({1.5f, 0, 2, 0}, 1).CollideCapsule(kPole, c));
    ExpectContact(c, {1.5f, 0, 2, 0}, {0.5f, 0, 2, 0}, {1, 0, 0, 0}, 0.5f, 1);  // point1 on this sphere
    EXPECT_FALSE(At({2, 0, 2, 0}, 1).CollideCapsule(kPole, c));

    ASSERT_TRUE(At({1.5f, 0.5f, 0.5f, 0}, 1).CollideBox(kUnitBox, c));
    ExpectContact(c, {1.5f, 0.5f, 0.5f, 0}, {1, 0.5f, 0.5f, 0}, {1, 0, 0, 0}, 0.5f, 1);
    ASSERT_TRUE(At({1.5f, 1.5f, 0.5f, 0}, 1).CollideBox(kUnitBox, c));
    // The nearest box point is on the edge at (1, 1, 0.5), 0.7071 from the centre, so the normal
    // is diagonal and the depth is 1 - 0.7071.
    ExpectContact(c, {1.5f, 1.5f, 0.5f, 0}, {1, 1, 0.5f, 0}, {0.70710678f, 0.70710678f, 0, 0},
                  1 - 0.70710678f, 1);
    EXPECT_FALSE(At({0.5f, 0.5f, 0.5f, 0}, 0.2f).CollideBox(kUnitBox, c));  // centre inside
    // The contact is reused from the hit above, which had set this to 1, so the failed query must
    // have cleared it.
    EXPECT_EQ(c.startedOverlapping, 0);

    uint32_t feature = 0;
    ASSERT_TRUE(At({0.25f, 0.25f, 0.5f, 0}, 1).IntersectTriangle(Floor(0), c, feature));
    EXPECT_EQ(feature, kFeatureFace);
    ExpectContact(c, {0.25f, 0.25f, 0.5f, 0}, {0.25f, 0.25f, 0, 0}, {0, 0, 1, 0}, 0.5f, 1);
    // Beyond edge c-a: only when the record allows that edge.
    EXPECT_FALSE(At({-1.3f, 0.5f, 0.2f, 0}, 1).IntersectTriangle(Floor(0), c, feature));
    // The nearest feature is reported even when its flag is clear and the query returns false.
    EXPECT_EQ(feature, kFeatureEdgeCA);
    ASSERT_TRUE(At({-1.3f, 0.5f, 0.2f, 0}, 1).IntersectTriangle(Floor(4), c, feature));
    EXPECT_TRUE(c.point1.IsNearlyEqual({-1, 0.5f, 0, 0}, 1e-6f));
    EXPECT_FALSE(At({0.25f, 0.25f, -0.5f, 0}, 1).IntersectTriangle(Floor(0x3F), c, feature));  // behind
    cTriangle line;
    // Three corners on one line span no area and give no normal, so the triangle is refused
    // although the sphere reaches it and every flag is set.
    line.SetCorners({0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, 0x3F);
    EXPECT_FALSE(At({1, 0, 0.1f, 0}, 1).IntersectTriangle(line, c, feature));
    EXPECT_EQ(feature, kFeatureDegenerate);
}

TEST(cSphere, SweepSphere) {
    cShapeContact c;
    const cSphere other = {0, 0, 0, 1};
    ASSERT_TRUE(At({0, 0, 5, 0}, 1).SweepSphere(Motion({0, 0, 5, 0}, {0, 0, -5, 0}), other, c));
    // The spheres touch when their centres are 1 + 1 = 2 apart, so the centre goes from z = 5 to z
    // = 2 and the depth is 3.
    ExpectContact(c, {0, 0, 2, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, 3.0f, 0);
    ASSERT_TRUE(At({0, 0, 1.5f, 0}, 1).SweepSphere(Motion({0, 0, 1.5f, 0}, {0, 0, -5, 0}), other, c));
    ExpectContact(c, {0, 0, 1.5f, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, 0.0f, 1);
    // Moving apart gives nothing, even while overlapping.
    EXPECT_FALSE(At({0, 0, 1, 0}, 1).SweepSphere(Motion({0, 0, 1, 0}, {0, 0, 5, 0}), other, c));
    EXPECT_FALSE(
        At({0, 0, 5, 0}, 1).SweepSphere(Motion({0, 0, 5, 0}, {0, 0, 3, 0}), other, c));  // stops short
    EXPECT_FALSE(
        At({3, 0, 5, 0}, 1).SweepSphere(Motion({3, 0, 5, 0}, {3, 0, -5, 0}), other, c));  // passes by
}

TEST(cSphere, SweepBoxFaceEdgeAndCorner) {
    cShapeContact c;
    ASSERT_TRUE(
        At({0.5f, 0.5f, 3, 0}, 0.5f).SweepBox(Motion({0.5f, 0.5f, 3, 0}, {0.5f, 0.5f, -3, 0}), kUnitBox, c));
    ExpectContact(c, {0.5f, 0.5f, 1.5f, 0}, {0.5f, 0.5f, 1, 0}, {0, 0, 1, 0}, 1.5f, 0);

    // The centre moves equally on x and z, and at contact lies 0.5 from the edge, or 0.3536 on
    // each axis. So k = 0.6464 is the travel per axis: the centre stops at 2 - k = 1.3536 after a
    // path of k * 1.4142 = 0.9142.
    const float k = 1.0f - 0.5f / 1.41421356f;  // centre offset from the edge at contact
    ASSERT_TRUE(At({2, 0.5f, 2, 0}, 0.5f).SweepBox(Motion({2, 0.5f, 2, 0}, {0, 0.5f, 0, 0}), kUnitBox, c));
    ExpectContact(c, {2 - k, 0.5f, 2 - k, 0}, {1, 0.5f, 1, 0}, {0.70710678f, 0, 0.70710678f, 0},
                  k * 1.41421356f, 0);

    // From (2, 2, 2) the corner is 1.7321 away, less the radius gives a path of 1.2321, or 0.7113
    // on each axis.
    const float along = 1.7320508f - 0.5f;
    const float step = along / 1.7320508f;
    ASSERT_TRUE(At({2, 2, 2, 0}, 0.5f).SweepBox(Motion({2, 2, 2, 0}, {0, 0, 0, 0}), kUnitBox, c));
    ExpectContact(c, {2 - step, 2 - step, 2 - step, 0}, {1, 1, 1, 0},
                  {0.57735027f, 0.57735027f, 0.57735027f, 0}, along, 0);

    // Touching a face at the start: an overlap.
    ASSERT_TRUE(At({0.5f, 0.5f, 1.4f, 0}, 0.5f)
                    .SweepBox(Motion({0.5f, 0.5f, 1.4f, 0}, {0.5f, 0.5f, 5, 0}), kUnitBox, c));
    // The motion leads away from the box, yet the overlap is still reported, unlike the sphere
    // against sphere case, where moving apart gives nothing.
    ExpectContact(c, {0.5f, 0.5f, 1.4f, 0}, {0.5f, 0.5f, 1, 0}, {0, 0, 1, 0}, 0.0f, 1);
    EXPECT_FALSE(At({3, 3, 3, 0}, 0.5f).SweepBox(Motion({3, 3, 3, 0}, {3, 3, 9, 0}), kUnitBox, c));
}

TEST(cSphere, SweepTriangleFaceAndEdgeFlags) {
    cShapeContact c;
    uint32_t feature = 0;
    ASSERT_TRUE(
        At({0, 0, 3, 0}, 0.5f).SweepTriangle(Motion({0, 0, 3, 0}, {0, 0, -1, 0}), Floor(0), c, feature));
    EXPECT_EQ(feature, kFeatureFace);
    ExpectContact(c, {0, 0, 0.5f, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, 2.5f, 0);

    // Beside edge a-b (y = -1), outside the face.
    const cSweep down = Motion({0.5f, -1.3f, 2, 0}, {0.5f, -1.3f, -2, 0});
    const cSphere beside = At(down.start, 0.5f);
    EXPECT_FALSE(beside.SweepTriangle(down, Floor(0), c, feature));
    ASSERT_TRUE(beside.SweepTriangle(down, Floor(1), c, feature));
    EXPECT_EQ(feature, kFeatureEdgeAB);
    // The centre passes 0.3 beside the edge, so with radius 0.5 it touches at height 0.4 (a 3-4-5
    // triangle). The normal is (0, -0.3, 0.4) / 0.5 and the path 2 - 0.4 = 1.6.
    ExpectContact(c, {0.5f, -1.3f, 0.4f, 0}, {0.5f, -1, 0, 0}, {0, -0.6f, 0.8f, 0}, 1.6f, 0);
    EXPECT_FALSE(beside.SweepTriangle(Motion(down.end, down.start), Floor(1), c, feature));  // from behind
}

// A centre right over a clear corner: the face answers, else a sphere resting
// on a flat grid's vertex would meet none of the triangles around it.
TEST(cSphere, ARestingSphereOverAClearCornerTouchesTheFace) {
    cShapeContact c;
    uint32_t feature = 0;
    const cSphere sphere = At({-1, -1, 0.5f, 0}, 0.5f);
    ASSERT_TRUE(sphere.SweepTriangle(Motion(sphere.Centre(), {0, -1, 0, 0}), Floor(0), c, feature));
    EXPECT_EQ(feature, kFeatureFace);
    ExpectContact(c, {-1, -1, 0.5f, 0}, {-1, -1, 0, 0}, {0, 0, 1, 0}, 0.0f, 1);
    ASSERT_TRUE(At({-1, -1, 0.3f, 0}, 0.5f).IntersectTriangle(Floor(0), c, feature));
    EXPECT_EQ(feature, kFeatureFace);
    EXPECT_NEAR(c.depth, 0.2f, 1e-6f);
    // Off the corner, outside the face, the clear corner still gives nothing.
    EXPECT_FALSE(At({-1.2f, -1.2f, 0.3f, 0}, 0.5f).IntersectTriangle(Floor(0), c, feature));
}

TEST(cCapsule, SweepSphere) {
    cShapeContact c;
    // Here the argument is the shape that moves, not the capsule the method is called on, and the
    // normal points from the capsule to that sphere. Touching at 1 + 0.5 from the axis stops the
    // centre at x = -1.5.
    ASSERT_TRUE(kPole.SweepSphere(Motion({-5, 0, 2, 0}, {5, 0, 2, 0}), At({-5, 0, 2, 0}, 0.5f), c));
    ExpectContact(c, {-1.5f, 0, 2, 0}, {-1, 0, 2, 0}, {-1, 0, 0, 0}, 3.5f, 0);
    ASSERT_TRUE(kPole.SweepSphere(Motion({1.2f, 0, 2, 0}, {5, 0, 2, 0}), At({1.2f, 0, 2, 0}, 0.5f), c));
    // For a start in overlap, point1 lies on the moving sphere, 1.2 - 0.5 = 0.7, not on the
    // capsule's side at x = 1.
    ExpectContact(c, {1.2f, 0, 2, 0}, {0.7f, 0, 2, 0}, {1, 0, 0, 0}, 0.0f, 1);
    // At 0.5 from the axis the centre is already inside the capsule, and no contact is given.
    EXPECT_FALSE(kPole.SweepSphere(Motion({0.5f, 0, 2, 0}, {5, 0, 2, 0}), At({0.5f, 0, 2, 0}, 0.5f), c));
}

// The earliest allowed edge or corner wins, whichever kind it is: a grazing
// sweep reaches corner c before edge c-a, and a long sweep must not lose the
// corner to the edge it reaches later.
TEST(cSphere, SweepTriangleTakesTheEarliestOfEdgesAndCorners) {
    cTriangle triangle;
    triangle.SetCorners({5, 7, -0.175366819f, 0}, {6, 7, -0.435726225f, 0}, {6, 8, -0.265112162f, 0}, 0x3F);
    const cVector3 start{7.08364487f, 8.91032028f, -0.223202944f, 0};
    const cVector3 direction{-0.812194347f, -0.583374023f, -0.00389979593f, 0};
    const cSphere sphere = At(start, 0.25f);
    // Returns the distance travelled, or -1 for a miss, which no real distance can equal. The
    // direction has unit length, so depths from sweeps of different length can be compared.
    auto sweep = [&](uint32_t flags, float length, uint32_t* feature) {
        cTriangle t = triangle;
        t.featureFlags = flags;
        cVector3 to;
        to.SetAddScaled(start, direction, length);
        cShapeContact c;
        return sphere.SweepTriangle(Motion(start, to), t, c, *feature) ? c.depth : -1.0f;
    };
    uint32_t feature = 0;
    const float shortSweep = sweep(0x3F, 2.5f, &feature);
    ASSERT_GT(shortSweep, 0.0f);
    // 0x38 clears the low bits that allow edges, so this is the distance to the corner alone.
    const float corner = sweep(0x38, 200.0f, &feature);
    EXPECT_FLOAT_EQ(sweep(0x3F, 200.0f, &feature), corner);  // was the later edge contact
    // The feature is overwritten by each call, so this checks the sweep with every flag set, just
    // above.
    EXPECT_EQ(feature, kFeatureVertexC);
    EXPECT_NEAR(corner, shortSweep, 1e-5f);
}
