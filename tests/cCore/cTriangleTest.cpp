/*
 * Checks closest-point queries and barycentric weights on a simple right triangle, then on a
 * degenerate one, and finally the point helpers for segments and lines. Each closest-point query
 * is judged by the feature code it returns, the point it writes and the degenerate flag.
 */
#include "cCore/cTriangle.h"

#include <gtest/gtest.h>

namespace {

cTriangle Corner() {
    cTriangle t;
    // The corners run counter-clockwise seen from +z, which gives the normal (0, 0, 1).
    t.SetCorners({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, 0);
    return t;
}

}  // namespace

TEST(cTriangle, ClosestPointFeatureCodes) {
    const cTriangle tri = Corner();
    EXPECT_TRUE(tri.plane.Normal().IsNearlyEqual({0, 0, 1, 0}, 0.0f));
    struct Case {
        const char* name;
        cVector3 q;
        uint32_t code;
        cVector3 out;
    };
    // The queries lie in the triangle's plane, so expected points can be worked out by hand: (1,
    // 1) lies beyond b-c and drops to its middle, (0.5, 0.5). A point on an edge still counts as
    // the face. Beyond c-a, (-0.5, 1.2) projects past c and so ends at that vertex.
    const Case cases[] = {
        {"inside", {0.25f, 0.25f, 0, 0}, kFeatureFace, {0.25f, 0.25f, 0, 0}},
        {"on edge a-c", {0, 0.5f, 0, 0}, kFeatureFace, {0, 0.5f, 0, 0}},
        {"beyond c-a", {-0.5f, 0.5f, 0, 0}, kFeatureEdgeCA, {0, 0.5f, 0, 0}},
        {"beyond a-b", {0.5f, -0.5f, 0, 0}, kFeatureEdgeAB, {0.5f, 0, 0, 0}},
        {"beyond b-c", {1, 1, 0, 0}, kFeatureEdgeBC, {0.5f, 0.5f, 0, 0}},
        {"past c along c-a", {-0.5f, 1.2f, 0, 0}, kFeatureVertexC, {0, 1, 0, 0}},
        {"vertex a region", {-1, -1, 0, 0}, kFeatureVertexA, {0, 0, 0, 0}},
        {"vertex b region", {2, -0.5f, 0, 0}, kFeatureVertexB, {1, 0, 0, 0}},
        {"vertex c region", {-0.5f, 2, 0, 0}, kFeatureVertexC, {0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        cVector3 out;
        // Starting from 7 proves that the call writes 0 itself.
        uint8_t degenerate = 7;
        EXPECT_EQ(tri.ClosestPoint(c.q, c.q, out, degenerate), c.code) << c.name;
        EXPECT_EQ(degenerate, 0) << c.name;
        EXPECT_TRUE(out.IsNearlyEqual(c.out, 1e-6f)) << c.name;
    }
    cTriangle line;
    // Three corners on one line enclose no area, so there is no usable normal.
    line.SetCorners({0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, 0);
    cVector3 out;
    uint8_t degenerate = 0;
    EXPECT_EQ(line.ClosestPoint({1, 1, 0, 0}, {1, 1, 0, 0}, out, degenerate), kFeatureDegenerate);
    EXPECT_EQ(degenerate, 1);

    float wa, wb, wc;
    // The weights are 0.25 of a, 0.25 of b and 0.5 of c, which add up to (0.25, 0.5).
    ASSERT_TRUE(tri.GetBarycentric({0.25f, 0.5f, 0, 0}, wa, wb, wc));
    EXPECT_FLOAT_EQ(wa, 0.25f);
    EXPECT_FLOAT_EQ(wb, 0.25f);
    EXPECT_FLOAT_EQ(wc, 0.5f);
    EXPECT_FALSE(line.GetBarycentric({0, 0, 0, 0}, wa, wb, wc));
    // The earlier weights summed to 1, so the failed call must have overwritten them.
    EXPECT_EQ(wa + wb + wc, 0.0f);
}

TEST(cTriangle, SegmentAndLinePoints) {
    const cVector3 a = {0, 0, 0, 0}, b = {2, 0, 0, 0};
    cVector3 out;
    EXPECT_TRUE(ClosestPointOnSegment(a, b, {1, 5, 0, 0}, out));
    EXPECT_TRUE(out.IsNearlyEqual({1, 0, 0, 0}, 0.0f));
    // The result is false when the nearest point on the line falls outside the segment; the output
    // is then the nearer end.
    EXPECT_FALSE(ClosestPointOnSegment(a, b, {-1, 5, 0, 0}, out));
    EXPECT_TRUE(out.IsNearlyEqual(a, 0.0f));
    EXPECT_FALSE(ClosestPointOnSegment(a, b, {3, 5, 0, 0}, out));
    EXPECT_TRUE(out.IsNearlyEqual(b, 0.0f));
    ClosestPointOnLine(a, b, {3, 5, 0, 0}, out);  // not clamped
    EXPECT_TRUE(out.IsNearlyEqual({3, 0, 0, 0}, 0.0f));
}
