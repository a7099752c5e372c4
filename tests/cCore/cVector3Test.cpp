/*
 * Checks the vector arithmetic, with special care for what happens to the fourth lane, w, which
 * some operations carry along, some keep and some clear. Headings, conversion from shorts,
 * transforms and spline sums follow, and a short test of the two-lane vector ends it. Inputs are
 * mostly small whole numbers, so that results can be compared exactly.
 */
#include "cCore/cVector3.h"

#include "cCore/cMatrix3.h"
#include "cCore/cTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

cVector3 V(float x, float y, float z, float w = 0.0f) {
    return {x, y, z, w};
}

// Compares exactly, without a tolerance, so a change in the order of the arithmetic can show up
// here. A NaN lane fails, since NaN equals nothing.
void ExpectLanes(const cVector3& v, float x, float y, float z, float w) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.w, w);
}

}  // namespace

// A vector of length zero returns 0 and is left as it was, w included. For (3, 4, 0, 10) the
// length is 5 because w takes no part in it, yet w is scaled too and becomes 2.
TEST(cVector3, NormaliseMeasuresXyzAndScalesAllLanes) {
    cVector3 zero = V(0, 0, 0, 5);
    EXPECT_EQ(zero.Normalise(), 0.0f);
    ExpectLanes(zero, 0, 0, 0, 5);

    cVector3 v = V(3, 4, 0, 10);
    EXPECT_EQ(v.Normalise(), 5.0f);
    // Every lane is multiplied by the float 1/5, not divided by 5.
    ExpectLanes(v, 3.0f * 0.2f, 4.0f * 0.2f, 0.0f, 10.0f * 0.2f);
    EXPECT_NEAR(v.w, 2.0f, 1e-6f);

    // A NaN length is not handled like zero: it is returned and spreads into the lanes.
    cVector3 nan = V(NAN, 0, 0, 1);
    EXPECT_TRUE(std::isnan(nan.Normalise()));
    EXPECT_TRUE(std::isnan(nan.x));
}

// Negation copies w, the cross product clears it, and lerp and weighted sum treat it like any
// other lane: 2 * 4 + 13 - 4 = 17. Dot product, length and distance leave it out.
TEST(cVector3, WLaneRules) {
    cVector3 a = V(1, 2, 3, 4);
    cVector3 b = V(5, 7, 11, 13);
    cVector3 r;
    r.SetNegated(a);
    ExpectLanes(r, -1, -2, -3, 4);
    r.SetCross(a, b);
    ExpectLanes(r, 2 * 11 - 3 * 7, 3 * 5 - 1 * 11, 1 * 7 - 2 * 5, 0);
    r.SetLerp(a, b, 0.5f);
    ExpectLanes(r, 3, 4.5f, 7, 8.5f);
    r.SetWeightedSum(a, 2, b, 1, a, -1);
    ExpectLanes(r, 6, 9, 14, 17);
    EXPECT_EQ(a.Dot(b), (5.0f + 14.0f) + 33.0f);
    EXPECT_EQ(a.LengthSquared(), 14.0f);
    EXPECT_EQ(a.DistanceSquared(b), 16.0f + 25.0f + 64.0f);

    cMatrix3 m;
    m.row0 = V(1, 0, 0, 1);
    m.row1 = V(0, 1, 0, 2);
    m.row2 = V(0, 0, 1, 3);
    r.SetRotated(a, m);  // row combination carries w: 1*1 + 2*2 + 3*3
    ExpectLanes(r, 1, 2, 3, 14);
    r.SetInverseRotated(a, m);
    ExpectLanes(r, 1, 2, 3, 0);
}

TEST(cVector3, IsNearlyEqualIgnoresW) {
    EXPECT_TRUE(V(1, 2, 3, 0).IsNearlyEqual(V(1.05f, 1.95f, 3, 100), 0.1f));
    EXPECT_FALSE(V(1, 2, 3).IsNearlyEqual(V(1, 2, 3.2f), 0.1f));
    // A comparison with NaN is false, so a vector holding one is near to nothing.
    EXPECT_FALSE(V(NAN, 2, 3).IsNearlyEqual(V(1, 2, 3), 0.1f));
}

// Heading 0 looks along +y and 90 along -x, so angles grow counterclockwise in the xy plane. Pitch
// 90 points along +z.
TEST(cVector3, HeadingConventions) {
    cVector3 v = V(0, 0, 0, 7);
    v.SetFromHeading(90.0f);
    EXPECT_NEAR(v.x, -1.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    EXPECT_EQ(v.w, 7.0f);
    v.SetFromHeadingPitch(0.0f, 90.0f);
    EXPECT_NEAR(v.z, 1.0f, 1e-6f);

    struct Case {
        cVector3 d;
        float heading;
    };
    // Straight back must come out as +180 and not -180, even when x is a negative zero or a tiny
    // positive number.
    const Case cases[] = {
        {V(0, 1, 0), 0.0f},    {V(-1, 0, 0), 90.0f},      {V(1, 0, 0), -90.0f},
        {V(0, -1, 0), 180.0f}, {V(-0.0f, -1, 0), 180.0f}, {V(1e-30f, -1, 0), -180.0f + 360.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Vec3HeadingDegrees(c.d), c.heading) << c.d.x << " " << c.d.y;
        float h, p;
        Vec3YawPitchDegrees(c.d, h, p);
        EXPECT_EQ(h, c.heading);
    }
    EXPECT_EQ(Vec3PitchDegrees(V(0, 0, 2)), 90.0f);  // clamped, not normalised
}

TEST(cVector3, SetFromShortsAndTransform) {
    const int16_t s[3] = {128, -64, 32767};
    cVector3 v = V(0, 0, 0, 9);
    // Shorts are fixed point with 128 as one, so -64 gives -0.5; w is not touched.
    v.SetFromShorts(s);
    ExpectLanes(v, 1.0f, -0.5f, 32767.0f / 128.0f, 9);

    cTransform x;
    x.rotation.SetFromEuler(30, 20, 10);
    x.translation = V(1, 2, 3, 0);
    cVector3 p = V(4, -5, 6, 1);
    cVector3 world, local;
    world.SetTransformed(p, x);
    local.SetInverseTransformed(world, x);
    EXPECT_TRUE(local.IsNearlyEqual(p, 1e-5f));
}

TEST(cVector3, SplineWeightsAndClampedIndices) {
    float w[4];
    GetBSplineWeights(0.0f, w);
    EXPECT_FLOAT_EQ(w[0], 1.0f / 6.0f);
    EXPECT_FLOAT_EQ(w[1], 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(w[2], 1.0f / 6.0f);
    EXPECT_EQ(w[3], 0.0f);

    // Points 0..3 carry x = 1, 10, 100, 1000 so the sum shows which were read.
    const float points[4][3] = {{1, 0, 0}, {10, 0, 0}, {100, 0, 0}, {1000, 0, 0}};
    const float ones[4] = {1, 1, 1, 1};
    cVector3 out = V(0, 0, 0, 3);
    EvaluateSplineWeights(0, ones, points, 4, sizeof points[0], out);
    EXPECT_EQ(out.x, 1 + 1 + 1 + 10);  // indices -2, -1, 0, 1 read 0, 0, 0, 1
    EvaluateSplineWeights(4, ones, points, 4, sizeof points[0], out);
    EXPECT_EQ(out.x, 100 + 1000 + 1000 + 1000);  // indices 2..5 read 2, 3, 3, 3
    EXPECT_EQ(out.w, 3.0f);

    out = V(9, 9, 9, 9);
    // Without points the sum is zero in x, y and z, and w keeps its 9.
    EvaluateSplineWeights(1, ones, nullptr, 0, 12, out);  // nothing to read
    ExpectLanes(out, 0, 0, 0, 9);

    // Segment 2 reads points 0 to 3, and at 0 the weights are 1/6, 4/6, 1/6 and 0, so the result
    // is 141 / 6 = 23.5.
    EvaluateBSpline(2, 0.0f, points, 4, sizeof points[0], out);
    EXPECT_FLOAT_EQ(out.x, (1 + 4 * 10 + 100) / 6.0f);
}

TEST(cVector2, Normalise) {
    cVector2 zero = {0, 0};
    EXPECT_EQ(zero.Normalise(), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    cVector2 v = {3, 4};
    EXPECT_EQ(v.Normalise(), 5.0f);
    EXPECT_NEAR(v.x, 0.6f, 1e-7f);
    v.SetMax({1, 0});
    EXPECT_EQ(v.x, 1.0f);
}
