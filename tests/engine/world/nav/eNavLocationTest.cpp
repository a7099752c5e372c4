// Locations on the navigation meshes: locating, updating, walking, random
// points and the network form.
#include "engine/world/nav/eNavLocation.h"

#include "cCore/cBitStream.h"
#include "cCore/cRandom.h"
#include "engine/world/nav/eNavMesh.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cVector3 At(float x, float y, float z = 0.0f) {
    return {x, y, z, 0.0f};
}

// Fills the fields without checking them, so tests can build broken locations too. Triangle 255
// means that no triangle is known, and such a location is not valid.
eNavLocation On(const eNavMesh& mesh, const cVector3& position, uint32_t triangle = 255) {
    eNavLocation location;
    location.mesh = mesh.GetHandle();
    location.position = position;
    location.triangle = triangle;
    return location;
}

testing::AssertionResult IsAt(const eNavLocation& location, float x, float y, float z) {
    const cVector3& p = location.position;
    if (p.IsNearlyEqual(At(x, y, z), 1e-5f)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "at " << p.x << ", " << p.y << ", " << p.z;
}
// A macro rather than a function, so that a failure is reported at the line of the test that used
// it.
#define EXPECT_AT(location, x, y, z) EXPECT_TRUE(IsAt(location, x, y, z))

// Covers x and y from 0 to 4 with 16 cells of two triangles, so valid triangle indices run from 0
// to 31.
const std::vector<kit::NavCell> kGrid = kit::NavGridCells(4, 4);

// The cell's first triangle lies below its diagonal, the second above.
uint32_t Below(int x, int y) {
    // Adding 1 to the result gives the cell's upper triangle. In cell (1, 1), the point (1.6, 1.3)
    // is below the diagonal as 0.3 < 0.6, and (1.4, 1.7) is above it.
    return kit::NavCellTriangle(kGrid, {x, y});
}

// Walks and random points work on meshes that are merely in the set. Tests register meshes where
// Update or Resolve has to find one by position.
class NavLocations : public testing::Test {
protected:
    kit::WorldLogLines log;
    kit::NavMeshSet set;
};

TEST_F(NavLocations, AWalkingLocationKeepsItsMeshAndFollowsItsTriangles) {
    kit::AddNavGrid(set);
    kit::AddNavGrid(set);
    // The order of registration decides the slot, not the index in the set, so set[1] must come
    // first here.
    set[1].SetRegistered(true);  // the same surface in the earlier slot
    set[0].SetRegistered(true);
    eNavLocation location = On(set[0], At(1.6f, 1.3f), Below(1, 1));
    location.position = At(1.4f, 1.7f);  // onto the cell's other triangle
    ASSERT_TRUE(location.Update());
    // Both meshes cover the point at the same height, so a fresh search would give set[1], as it
    // does for the location without a mesh below.
    EXPECT_EQ(location.mesh, set[0].GetHandle());
    EXPECT_EQ(location.triangle, Below(1, 1) + 1);
    location.position = At(3.6f, 3.2f);  // several triangles on
    ASSERT_TRUE(location.Update());
    EXPECT_EQ(location.mesh, set[0].GetHandle());
    EXPECT_EQ(location.triangle, Below(3, 3));
    EXPECT_AT(location, 3.6f, 3.2f, 0.0f);

    eNavLocation fresh;
    fresh.position = At(3.6f, 3.2f, 0.5f);
    ASSERT_TRUE(fresh.Resolve());
    EXPECT_EQ(fresh.mesh, set[1].GetHandle());
    EXPECT_EQ(fresh.triangle, Below(3, 3));
}

TEST_F(NavLocations, APointOutsideIsPulledOntoTheFacingBoundaryEdge) {
    kit::AddNavGrid(set);
    const struct {
        cVector3 point;
        uint32_t triangle;
        cVector3 expected;
    } cases[] = {
        {At(4.5f, 1.3f), Below(3, 1), At(4.0f, 1.3f)},
        {At(4.3f, -0.5f), Below(3, 0), At(3.98f, 0.0f)},  // beyond the corner: 0.02 from the edge's end
        {At(-1.0f, 2.5f), Below(0, 2) + 1, At(0.0f, 2.5f)},
    };
    for (const auto& c : cases) {
        eNavLocation location = On(set[0], c.point);
        // Starts as the opposite of the expected value, so the check fails if LocatePoint leaves
        // it unwritten.
        bool inside = true;
        // The return value says that a triangle was found, even for a point off the mesh; whether
        // the point was over it comes back separately in inside.
        ASSERT_TRUE(set[0].LocatePoint(location, false, inside));
        EXPECT_FALSE(inside);
        EXPECT_EQ(location.triangle, c.triangle) << c.point.x;
        EXPECT_TRUE(location.position.IsNearlyEqual(c.expected, 1e-5f)) << c.point.x;
    }
    // A NaN coordinate has to be refused, and the triangle must keep its old value.
    eNavLocation broken = On(set[0], At(std::nanf(""), 1.0f));
    bool inside = false;
    EXPECT_FALSE(set[0].LocatePoint(broken, true, inside));
    EXPECT_EQ(broken.triangle, 255u);
}

TEST_F(NavLocations, ProjectionPutsAnInsidePointOnTheSurface) {
    navbuild::Source slope = kit::NavCellSource({{0, 0}}, 2.0f, {10.0f, 0.0f, 0.0f});
    // The heights are set in the source's own coordinates, before the origin at x = 10 applies.
    // World x = 11.5 is local 1.5, so the surface there is at 0.75.
    for (auto& p : slope.positions) p[2] = 0.5f * p[0];
    set.Add(slope);
    eNavLocation location = On(set[0], At(11.5f, 0.5f, 3.0f));
    bool inside = false;
    ASSERT_TRUE(set[0].LocatePoint(location, true, inside));
    EXPECT_TRUE(inside);
    EXPECT_EQ(location.triangle, 0u);
    EXPECT_AT(location, 11.5f, 0.5f, 0.75f);
    // Below every corner by more than 1e-5 the triangle is not over the point.
    EXPECT_FALSE(set[0].IsPointOverTriangle(At(11.5f, 0.5f, -0.1f), 0));
    // 0.1 is under the surface height of 0.75 but above the lowest corner at 0, and that is
    // enough: the check compares with the corners, not with the surface at the point.
    EXPECT_TRUE(set[0].IsPointOverTriangle(At(11.5f, 0.5f, 0.1f), 0));
}

TEST_F(NavLocations, UpdateNeedsARegisteredMeshAndPrefersLandingInsideOne) {
    kit::AddNavGrid(set);
    eNavLocation location = On(set[0], At(4.1f, 1.3f));
    EXPECT_FALSE(location.Update());

    // A cell 3 below the point, and the grid's edge 0.1 away.
    set.Add(kit::NavCellSource({{0, 0}}, 1.0f, {4.05f, 1.0f, -3.0f}));
    set[1].SetRegistered(true);
    set[0].SetRegistered(true);
    ASSERT_TRUE(location.Update());
    // Landing inside a mesh 3 below wins over being pulled 0.1 sideways onto the location's own
    // mesh.
    EXPECT_EQ(location.mesh, set[1].GetHandle());
    EXPECT_AT(location, 4.1f, 1.3f, -3.0f);

    // No mesh lies under this point, so Update falls back to the closest boundary, x = 0.
    eNavLocation outside = On(set[0], At(-0.5f, 1.3f));
    ASSERT_TRUE(outside.Update());
    EXPECT_EQ(outside.mesh, set[0].GetHandle());
    EXPECT_AT(outside, 0.0f, 1.3f, 0.0f);
}

TEST_F(NavLocations, MovesStopAtBoundariesAndHopAcrossLinks) {
    kit::AddNavGrid(set);
    eNavLocation location = On(set[0], At(1.6f, 1.3f), Below(1, 1));
    // False means that the walk reached its target; true means that it ended somewhere else.
    EXPECT_FALSE(location.MoveTo(At(1.7f, 1.2f), false));
    EXPECT_AT(location, 1.7f, 1.2f, 0.0f);
    EXPECT_TRUE(location.MoveTo(At(6.0f, 1.2f), false));
    EXPECT_AT(location, 4.0f, 1.2f, 0.0f);
    EXPECT_EQ(location.triangle, Below(3, 1));
    EXPECT_FALSE(location.MoveTo(At(0.5f, 3.5f), false));
    // (0.5, 3.5) lies exactly on the cell's diagonal. The walk comes from the lower right and
    // still ends in the upper triangle.
    EXPECT_EQ(location.triangle, Below(0, 3) + 1);

    // Snapping lifts a walk that would end under the surface.
    EXPECT_TRUE(location.MoveTo(At(0.4f, 3.3f, -1.0f), true));
    // x and y reach the target here, so the true result stands for the lift, from -1 to 0.01 above
    // the surface.
    EXPECT_AT(location, 0.4f, 3.3f, 0.01f);

    eNavLocation invalid = On(set[0], At(1.0f, 1.0f));
    // Without a valid triangle nothing moves and the result is false as well, so false alone does
    // not prove arrival.
    EXPECT_FALSE(invalid.MoveTo(At(2.0f, 2.0f), false));
    EXPECT_AT(invalid, 1.0f, 1.0f, 0.0f);
}

TEST_F(NavLocations, AWalkAcrossALinkContinuesInsideTheLinkedMesh) {
    kit::AddNavLinkedPair(set);
    eNavLocation location = On(set[0], At(1.5f, 0.2f), 2);
    // MoveLocation stops after one hop and returns the link it took, while MoveTo goes on across
    // it to the target.
    const eNavLink* taken = set[0].MoveLocation(location, At(3.5f, 0.3f), false);
    ASSERT_EQ(taken, &set[0].links[0]);
    EXPECT_EQ(location.mesh, set[1].GetHandle());
    EXPECT_EQ(location.triangle, 1u);
    // The crossing is at x = 2. The location is then pushed 0.01 along the walk's direction, (2,
    // 0.1) or (20, 1) / sqrt(401), so that it lies inside the linked mesh and not on its edge.
    EXPECT_NEAR(location.position.x, 2.0f + 0.01f * 20.0f / std::sqrt(401.0f), 1e-5f);
    EXPECT_TRUE(set[1].IsPointOverTriangle(location.position, 1));

    location = On(set[0], At(1.5f, 0.2f), 2);
    EXPECT_FALSE(location.MoveTo(At(3.5f, 0.3f), false));
    EXPECT_EQ(location.mesh, set[1].GetHandle());
    EXPECT_EQ(location.triangle, 2u);
    EXPECT_AT(location, 3.5f, 0.3f, 0.0f);
}

TEST_F(NavLocations, WalksAreBoundedInCrossingsAndHops) {
    kit::AddNavStrip(set);
    eNavLocation location = On(set[0], At(0.3f, 0.1f), 0);
    // Going east at y = 0.1 crosses two edges per cell, the side at x = k and the diagonal at x =
    // k + 0.1. Crossing 2k is therefore at k + 0.1, which puts the 50th at 25.1.
    EXPECT_TRUE(location.MoveTo(At(29.9f, 0.1f), false));
    EXPECT_AT(location, 25.1f, 0.1f, 0.0f);  // crossing 50: cell 25's diagonal

    kit::NavMeshSet pair;
    kit::AddNavPingPong(pair);
    eNavLocation hopping = On(pair[0], At(0.5f, 0.1f), 0);
    EXPECT_TRUE(hopping.MoveTo(At(69.5f, 0.1f), false));
    // Hop n happens at x = n and ends 0.01 beyond it.
    EXPECT_NEAR(hopping.position.x, 64.01f, 1e-3f);  // 64 hops, one a cell
    // The log covers both walks above, and together they write a single line.
    ASSERT_EQ(log.lines.size(), 1u);
}

TEST_F(NavLocations, LinksIntoDeadOrTooSmallMeshesAreBoundaries) {
    kit::AddNavLinkedPair(set);
    for (int damage = 0; damage < 2; ++damage) {
        if (damage == 0) set[0].links[0].targetTriangle = 4;
        if (damage == 1) set[0].links[0].mesh = cObjectHandle{0x10003};
        eNavLocation location = On(set[0], At(1.5f, 0.2f), 2);
        EXPECT_EQ(set[0].MoveLocation(location, At(3.5f, 0.3f), false), nullptr);
        EXPECT_EQ(location.mesh, set[0].GetHandle());
        EXPECT_EQ(location.triangle, 2u);
        // The walk rises 0.1 over a length of 2, so after 0.5 in x it has gained 0.025 and stands
        // at y = 0.225.
        EXPECT_AT(location, 2.0f, 0.225f, 0.0f);
        location = On(set[0], At(1.5f, 0.2f), 2);
        EXPECT_TRUE(location.MoveTo(At(3.5f, 0.3f), false));
        EXPECT_EQ(location.mesh, set[0].GetHandle());
        // A random point there does not follow it.
        const cVector3 nowhere = At(0.0f, 0.0f);
        // Asked to follow a link that cannot be resolved, the call fails and leaves the location
        // where it was.
        EXPECT_FALSE(location.PickRandomPointNear(0.0f, &nowhere, true));
        EXPECT_AT(location, 2.0f, 0.225f, 0.0f);
    }
}

// The fractions t1 along A-B and t2 from there to C that give point.
void Fractions(const eNavMesh& mesh, uint32_t triangle, const cVector3& point, float& t1, float& t2) {
    // A point is A + t1 (1 - t2) (B - A) + t2 (C - A), solved here in x and y by Cramer's rule.
    // With A (0, 0), B (1, 0), C (0, 1) and the point (0.25, 0.5), alpha is 0.25 and t2 is 0.5, so
    // t1 is 0.5.
    cVector3 c[3];
    mesh.GetTriangleVertices(int32_t(triangle), c);
    const float ux = c[1].x - c[0].x, uy = c[1].y - c[0].y, vx = c[2].x - c[0].x, vy = c[2].y - c[0].y;
    // The triangle's vertices are relative to the mesh's origin, the point is not.
    const float px = point.x - mesh.origin.x - c[0].x, py = point.y - mesh.origin.y - c[0].y;
    const float det = ux * vy - uy * vx;
    const float alpha = (px * vy - py * vx) / det;  // t1 (1 - t2)
    t2 = (ux * py - uy * px) / det;
    // Undefined at corner C, where t2 is 1; the tested points stay near 0.95 at most.
    t1 = alpha / (1.0f - t2);
}

TEST_F(NavLocations, RandomPointsLieWellInsideTheirTriangleAndDrawTheirNumbers) {
    kit::AddNavGrid(set);
    for (uint32_t seed : {1u, 77u, 4242u}) {
        SeedRandom(seed, 0);
        eNavLocation location = On(set[0], At(1.6f, 1.3f), Below(1, 1));
        ASSERT_TRUE(location.PickRandomPointNear(1.0f, nullptr, false));
        uint32_t s = 0, counter = 0;
        GetRandomState(s, counter);
        EXPECT_EQ(counter, 3u);  // the heading and two fractions
        EXPECT_TRUE(set[0].IsPointOverTriangle(location.position, int32_t(location.triangle)));
        // The heading leads at most 1 away, and the point may then be anywhere in the triangle
        // reached there. Its longest side is sqrt(2), about 1.41, hence 1.5.
        EXPECT_LE(location.position.Distance(At(1.6f, 1.3f)), 1.0f + 1.5f);
        float t1 = 0, t2 = 0;
        Fractions(set[0], location.triangle, location.position, t1, t2);
        EXPECT_GE(t1, 0.05f - 1e-4f);
        EXPECT_LE(t1, 0.95f + 1e-4f);
        EXPECT_GE(t2, 0.05f - 1e-4f);
        EXPECT_LE(t2, 0.95f + 1e-4f);

        const cVector3 east = At(1.0f, 0.0f);
        location = On(set[0], At(1.6f, 1.3f), Below(1, 1));
        ASSERT_TRUE(location.PickRandomPointNear(1.0f, &east, false));
        GetRandomState(s, counter);
        // A given direction replaces the random heading, so the count rises from 3 to 5. One unit
        // east of (1.6, 1.3) is (2.6, 1.3), below the diagonal of cell (2, 1).
        EXPECT_EQ(counter, 5u);  // two fractions
        EXPECT_EQ(location.triangle, Below(2, 1));
    }
    eNavLocation invalid = On(set[0], At(1.6f, 1.3f), 200);
    EXPECT_FALSE(invalid.PickRandomPointNear(1.0f, nullptr, false));
    EXPECT_AT(invalid, 1.6f, 1.3f, 0.0f);
    EXPECT_EQ(invalid.triangle, 200u);
}

TEST_F(NavLocations, RandomPointsFollowALinkOntoItsTargetTriangle) {
    kit::AddNavLinkedPair(set);
    const cVector3 none = At(0.0f, 0.0f);
    eNavLocation location = On(set[0], At(1.8f, 0.3f), 2);
    // Radius 0 keeps the search on the starting triangle, so the change of mesh comes from its
    // link alone. With the last argument false the point stays on triangle 2.
    ASSERT_TRUE(location.PickRandomPointNear(0.0f, &none, true));
    EXPECT_EQ(location.mesh, set[1].GetHandle());
    EXPECT_EQ(location.triangle, 1u);
    EXPECT_TRUE(set[1].IsPointOverTriangle(location.position, 1));
    location = On(set[0], At(1.8f, 0.3f), 2);
    ASSERT_TRUE(location.PickRandomPointNear(0.0f, &none, false));
    EXPECT_EQ(location.mesh, set[0].GetHandle());
    EXPECT_EQ(location.triangle, 2u);
}

TEST_F(NavLocations, TheNetworkFormRoundTripsAndRefusesForeignTriangles) {
    eNavMesh& grid = set.Add(kit::NavCellSource(kGrid));
    // The handle has to be released before the id changes and registered again afterwards, so that
    // the receiver can find the mesh under the new id.
    grid.UnregisterHandle();
    grid.id = cGUID{0x4E, 0x2001};
    grid.flags |= cObject::kLoaded;
    ASSERT_TRUE(grid.RegisterHandle());

    const struct {
        eNavLocation sent;
        bool valid;
        cVector3 received;
    } cases[] = {
        {On(grid, At(1.6f, 1.3f, 0.123f), Below(1, 1)), true, At(1.6f, 1.3f, 0.123f)},
        {On(grid, At(9000.0f, -9000.0f, 2.0f), 5), true, At(8192.0f - 1.0f / 1024, -8192.0f, 2.0f)},
        {On(grid, At(1.6f, 1.3f), 255), false, At(0, 0, 0)},
        {On(grid, At(1.6f, 1.3f), 200), false, At(0, 0, 0)},  // not on the mesh: sent as invalid
    };
    for (const auto& c : cases) {
        uint8_t buffer[32] = {};
        cBitStream out(buffer, sizeof buffer);
        // Validity looks at the mesh and the triangle index, not at the position: (9000, -9000) is
        // far off triangle 5 and still counts as valid.
        EXPECT_EQ(c.sent.IsValid(), c.valid);
        c.sent.WriteBits(out);
        cBitStream in(buffer, sizeof buffer);
        // Starts out as a valid location, so an invalid one received must actively reset the
        // triangle to 255.
        eNavLocation received = On(grid, At(5, 5, 5), 3);
        ASSERT_TRUE(received.ReadBits(in));
        EXPECT_EQ(received.IsValid(), c.valid);
        if (!c.valid) {
            EXPECT_EQ(received.triangle, 255u);
            continue;
        }
        EXPECT_EQ(received.mesh, grid.GetHandle());
        EXPECT_EQ(received.triangle, c.sent.triangle);
        // Coordinates travel in steps of 1/1024 with 14 bits before the point, sign included, so
        // they range from -8192 to 8192 - 1/1024. 0.123 falls between two steps and comes back
        // slightly changed.
        EXPECT_TRUE(received.position.IsNearlyEqual(c.received, 1.0f / 1024));
    }
    // Both x and y were out of range, but the line is written once per location.
    EXPECT_EQ(log.lines.size(), 1u);  // the clamped position

    // A peer's triangle beyond the mesh: 200 on a mesh of 32.
    uint8_t buffer[32] = {};
    cBitStream out(buffer, sizeof buffer);
    // Written by hand in the order that ReadBits expects: valid bit, mesh handle, three
    // coordinates, then the triangle in 8 bits. WriteBits cannot produce this, as it sends such a
    // location as invalid.
    out.WriteBit(true);
    grid.GetHandle().WriteBits(out);
    for (int i = 0; i < 3; ++i) out.WriteFixed(1.0f, 14, 10, false);
    out.WriteInt(200, 8, true);
    cBitStream in(buffer, sizeof buffer);
    eNavLocation received;
    // Reading succeeds because the bits are well formed; the bad index shows in the location,
    // which ends up invalid.
    ASSERT_TRUE(received.ReadBits(in));
    EXPECT_EQ(received.triangle, 255u);
    EXPECT_FALSE(received.IsValid());
}

}  // namespace
