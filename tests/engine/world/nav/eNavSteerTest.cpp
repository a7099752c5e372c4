// Steering along the routes, on one mesh and across links.
#include "engine/world/nav/eNavLocation.h"
#include "engine/world/nav/eNavMesh.h"
#include "tests/kit/kitNav.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cVector3 At(float x, float y, float z = 0.0f) {
    return {x, y, z, 0.0f};
}

eNavLocation On(const eNavMesh& mesh, const cVector3& position, uint32_t triangle) {
    eNavLocation location;
    location.mesh = mesh.GetHandle();
    location.position = position;
    location.triangle = triangle;
    return location;
}

cVector3 Toward(const cVector3& from, float x, float y) {
    cVector3 d = At(x - from.x, y - from.y);
    d.Normalise();
    return d;
}

testing::AssertionResult Same(const cVector3& a, const cVector3& b) {
    if (a.IsNearlyEqual(b, 1e-5f)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << a.x << ", " << a.y << ", " << a.z << " against " << b.x << ", " << b.y;
}

// The corridor's triangles: cells (0,0) (1,0) (2,0) (2,1) (2,2) give 0 to 9.
class NavSteering : public testing::Test {
protected:
    kit::NavMeshSet set;
    const eNavMesh& corridor;
    const cVector3 a = At(0.6f, 0.4f);
    NavSteering() : corridor((kit::AddNavCorridor(set), set[0])) {}
};

TEST_F(NavSteering, OnOneTriangleTheWayIsStraightAndFlat) {
    cVector3 d;
    ASSERT_TRUE(corridor.GetDirection(d, On(corridor, a, 0), On(corridor, At(0.9f, 0.25f, 5.0f), 0), 4, 0.25f));
    EXPECT_TRUE(Same(d, Toward(a, 0.9f, 0.25f)));
}

TEST_F(NavSteering, AroundTheCornerTheWayKeepsTheClearanceFromTheInnerCorner) {
    const eNavLocation from = On(corridor, a, 0);
    const eNavLocation to = On(corridor, At(2.5f, 2.6f), 9);
    cVector3 d, one;
    // The exit edges seen from a: x = 1, the diagonal of cell (1,0) up to the
    // inner corner (2,1), x = 2 and the top of cell (2,0).
    ASSERT_TRUE(corridor.GetDirection(d, from, to, 8, 0.0f));
    EXPECT_TRUE(Same(d, Toward(a, 2.0f, 1.0f)));
    ASSERT_TRUE(corridor.GetDirection(d, from, to, 8, 0.25f));
    EXPECT_TRUE(Same(d, Toward(a, 2.0f, 0.75f)));  // the corner moved 0.25 along x = 2
    // One pass narrows only by the diagonal, its end moved 0.25 along it.
    const float along = 0.25f / std::sqrt(2.0f);
    ASSERT_TRUE(corridor.GetDirection(one, from, to, 1, 0.25f));
    EXPECT_TRUE(Same(one, Toward(a, 2.0f - along, 1.0f - along)));
    ASSERT_TRUE(corridor.GetDirection(d, from, to, 0, 0.25f));
    EXPECT_TRUE(Same(d, one));
    // A huge lookahead from a script value makes no more passes than triangles.
    ASSERT_TRUE(corridor.GetDirection(d, from, to, 1 << 30, 0.25f));
    EXPECT_TRUE(Same(d, Toward(a, 2.0f, 0.75f)));
}

TEST_F(NavSteering, AWayBehindTheWindowTakesItsSecondSide) {
    // The goal lies straight behind a, the window ahead is symmetric about
    // +x: both sides are equally far from the way, and the second wins.
    const cVector3 from = At(0.7f, 0.5f);
    cVector3 d;
    ASSERT_TRUE(corridor.GetDirection(d, On(corridor, from, 0), On(corridor, At(-5.0f, 0.5f), 3), 4, 0.0f));
    EXPECT_TRUE(Same(d, Toward(from, 1.0f, 1.0f)));
}

TEST_F(NavSteering, AnEdgeWithOneCornerOpensAWindowTurnedTowardsIt) {
    kit::AddNavGrid(set);
    const eNavMesh& grid = set[1];
    // Triangle 0's edge 2 runs from the boundary vertex (1,0) to the interior (1,1).
    eNavWindow window;
    ASSERT_TRUE(grid.OpenWindow(0, 2, a, 0.0f, window));
    const cVector3 first = Toward(a, 1.0f, 0.0f);
    cVector3 second = At(-first.x + 0.1f * 0.4f, -first.y + 0.1f * 0.1f);
    second.Normalise();
    EXPECT_TRUE(Same(window.first, first));
    EXPECT_TRUE(Same(window.second, second));
    cVector3 middle;
    middle.SetAdd(first, second);
    middle.Normalise();
    EXPECT_TRUE(Same(window.middle, middle));
    EXPECT_NEAR(window.cosine, middle.Dot(first), 1e-6f);
    // Triangle 10's edges are all interior: no window.
    EXPECT_FALSE(grid.OpenWindow(kit::NavCellTriangle(kit::NavGridCells(4, 4), {1, 1}), 2, a, 0.0f, window));
}

TEST_F(NavSteering, NoRouteOrAnotherMeshGivesNoDirection) {
    kit::NavMeshSet other;
    kit::AddNavPingPong(other);  // separate cells
    cVector3 d;
    EXPECT_FALSE(other[0].GetDirection(d, On(other[0], At(0.6f, 0.4f), 0), On(other[0], At(2.6f, 0.4f), 2), 4, 0.0f));
    EXPECT_FALSE(corridor.GetDirection(d, On(corridor, a, 0), On(other[0], At(0.6f, 0.4f), 0), 4, 0.0f));
    EXPECT_FALSE(corridor.GetDirection(d, On(corridor, At(std::nanf(""), 0.4f), 0), On(corridor, a, 2), 4, 0.0f));
    EXPECT_FALSE(NavGetPathDirection(d, On(corridor, a, 0), On(other[0], At(0.6f, 0.4f), 0), 4, 0.0f));  // no link
    EXPECT_TRUE(NavGetPathDirection(d, On(other[0], At(0.6f, 0.4f), 0), On(other[1], At(1.6f, 0.4f), 0), 4, 0.0f));
}

cVector3 a() {
    return At(0.6f, 0.4f);
}

TEST(NavPathDirection, AcrossLinksItSteersForTheNearestLink) {
    kit::NavMeshSet set;
    kit::AddNavLinkedPair(set);
    const eNavMesh& first = set[0];
    const eNavLocation goal = On(set[1], At(3.5f, 0.5f), 2);
    cVector3 d;
    // In the edge link's triangle, clear of its ends: straight across.
    ASSERT_TRUE(NavGetPathDirection(d, On(first, At(1.8f, 0.3f), 2), goal, 4, 0.25f));
    EXPECT_TRUE(Same(d, At(1.0f, 0.0f)));
    // Within 0.01 of an end: for the edge's midpoint.
    const cVector3 nearEnd = At(1.995f, 0.004f);
    ASSERT_TRUE(NavGetPathDirection(d, On(first, nearEnd, 2), goal, 4, 0.25f));
    EXPECT_TRUE(Same(d, Toward(nearEnd, 2.0f, 0.5f)));
    // From the next triangle the edge link is nearer than the triangle link.
    const cVector3 beside = At(1.3f, 0.8f);
    ASSERT_TRUE(NavGetPathDirection(d, On(first, beside, 3), goal, 4, 0.25f));
    EXPECT_TRUE(Same(d, Toward(beside, 2.0f, 0.5f)));
    // From triangle 0 the triangle link there is nearest: for its centre.
    ASSERT_TRUE(NavGetPathDirection(d, On(first, a(), 0), goal, 4, 0.25f));
    EXPECT_TRUE(Same(d, Toward(a(), 2.0f / 3, 1.0f / 3)));
    // Same mesh: its own routes.
    ASSERT_TRUE(NavGetPathDirection(d, On(first, beside, 3), On(first, At(1.8f, 0.3f), 2), 4, 0.0f));
    EXPECT_FALSE(NavGetPathDirection(d, On(first, beside, 7), goal, 4, 0.25f));
    EXPECT_FALSE(NavGetPathDirection(d, On(first, beside, 3), On(set[1], beside, 255), 4, 0.25f));
}

}  // namespace
