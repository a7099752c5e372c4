// Finding the mesh under a point and the link towards another mesh.
#include "engine/world/nav/eNavMesh.h"
#include "tests/kit/kitNav.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cVector3 At(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

TEST(NavMeshFind, TheClosestSurfaceBelowWithinTenThousandWins) {
    uint8_t triangle = 0;
    EXPECT_EQ(FindNavMeshAtPoint(At(1.3f, 1.6f, 1.0f), triangle), nullptr);  // none registered

    kit::NavMeshSet set;
    kit::AddNavGrid(set);
    set.Add(kit::NavCellSource(kit::NavGridCells(4, 4), 1.0f, {0.0f, 0.0f, 2.0f}));
    kit::AddNavGrid(set);  // the same surface as the first, in a later slot
    set[1].SetRegistered(true);
    set[0].SetRegistered(true);
    set[2].SetRegistered(true);
    const eNavMesh* low = &set[0];
    const eNavMesh* high = &set[1];
    const uint8_t expected = kit::NavCellTriangle(kit::NavGridCells(4, 4), {1, 1}) + 1;  // (1.3, 1.6) is above the diagonal

    const struct {
        float z;
        const eNavMesh* mesh;
    } cases[] = {
        {3.0f, high},           // 1 above the high surface
        {2.0f, high},           // on it
        {1.99f, low},           // the high surface lies above
        {0.5f, low},            //
        {9999.0f, high},        //
        {10001.0f, high},       // 9999 above the high one, above the low one's box
        {10002.5f, nullptr},    // beyond both boxes
        {-0.5f, nullptr},       // below everything
    };
    for (const auto& c : cases) {
        triangle = 0;
        EXPECT_EQ(FindNavMeshAtPoint(At(1.3f, 1.6f, c.z), triangle), c.mesh) << c.z;
        if (c.mesh != nullptr) {
            EXPECT_EQ(triangle, expected) << c.z;
        }
    }
    set[1].SetRegistered(false);
    EXPECT_EQ(FindNavMeshAtPoint(At(1.3f, 1.6f, 10000.0f), triangle), nullptr);  // 10000 below is too far
    EXPECT_EQ(FindNavMeshAtPoint(At(1.3f, 1.6f, 9999.0f), triangle), low);  // equal surfaces: the earlier slot

    float distance = 0.0f;
    EXPECT_FALSE(set[0].FindTriangleBelow(At(4.5f, 1.0f, 1.0f), distance, triangle, true));
    EXPECT_TRUE(set[0].FindTriangleBelow(At(3.5f, 1.0f, 10000.0f), distance, triangle, true));
    EXPECT_FALSE(set[0].FindTriangleBelow(At(3.5f, 1.0f, 10000.5f), distance, triangle, true));
    EXPECT_FALSE(set[0].FindTriangleBelow(At(std::nanf(""), 1.0f, 1.0f), distance, triangle, false));
}

TEST(NavMeshFind, LinksTowardsAMeshAreSummedOverTheMeshesPassed) {
    kit::NavMeshSet set;
    kit::AddNavChain(set, 3);
    const cVector3 reference = At(0.0f, 0.0f, 0.0f);
    float cost = 0.0f;
    // Direct: the link edge's midpoint (1, 0.5).
    EXPECT_EQ(set[0].FindLinkTowards(reference, &set[1], 5, cost, kNavNone), &set[0].links[0]);
    EXPECT_FLOAT_EQ(cost, 1.25f);
    // Through the middle mesh: (1, 0.5) and then (2, 0.5).
    EXPECT_EQ(set[0].FindLinkTowards(reference, &set[2], 5, cost, kNavNone), &set[0].links[0]);
    EXPECT_FLOAT_EQ(cost, 1.25f + 4.25f);
    EXPECT_EQ(set[0].FindLinkTowards(reference, &set[2], 0, cost, kNavNone), nullptr);
    // Backwards from the last mesh: its left edge (2, 0.5), then (1, 0.5).
    EXPECT_EQ(set[2].FindLinkTowards(reference, &set[0], 5, cost, kNavNone), &set[2].links[0]);
    EXPECT_FLOAT_EQ(cost, 4.25f + 1.25f);
    EXPECT_EQ(set[0].FindLinkTowards(reference, nullptr, 5, cost, kNavNone), nullptr);
}

TEST(NavMeshFind, LinkSearchReachesSixMeshesAwayAndNoFurther) {
    kit::NavMeshSet set;
    kit::AddNavChain(set, 8);
    float cost = 0.0f;
    EXPECT_NE(set[0].FindLinkTowards(At(0, 0, 0), &set[6], eNavMesh::kLinkSearchDepth, cost, kNavNone), nullptr);
    EXPECT_EQ(set[0].FindLinkTowards(At(0, 0, 0), &set[7], eNavMesh::kLinkSearchDepth, cost, kNavNone), nullptr);
    EXPECT_NE(set[7].FindLinkTowards(At(0, 0, 0), &set[1], eNavMesh::kLinkSearchDepth, cost, kNavNone), nullptr);
}

TEST(NavMeshFind, LinksIntoDeadOrTooSmallMeshesAreNotFollowed) {
    kit::NavMeshSet set;
    kit::AddNavChain(set, 3);
    float cost = 0.0f;
    set[0].links[0].targetTriangle = 2;  // the middle mesh has two triangles
    EXPECT_EQ(set[0].FindLinkTowards(At(0, 0, 0), &set[2], 5, cost, kNavNone), nullptr);
    set[1].links[0].targetTriangle = 2;
    EXPECT_EQ(eNavMesh::ResolveLink(set[1].links[0]), nullptr);
    set[1].links[0].targetTriangle = 1;
    EXPECT_EQ(eNavMesh::ResolveLink(set[1].links[0]), &set[2]);
    set[1].links[0].mesh = cObjectHandle{0x12345};
    EXPECT_EQ(eNavMesh::ResolveLink(set[1].links[0]), nullptr);
}

TEST(NavMeshFind, TheLinkSearchNeverGoesStraightBackToWhereItCameFrom) {
    // Four overlapping one-cell meshes whose triangle links all sit at the
    // reference point, so every way costs 0 and the first found would win.
    // The first link leads to a mesh whose only link returns into the
    // triangle it came from; the second leads on to the target.
    kit::NavMeshSet set;
    for (int i = 0; i < 4; ++i) set.Add();
    const navbuild::Source cell = kit::NavCellSource({{0, 0}});
    navbuild::Source start = cell, back = cell, on = cell;
    start.links = {{&set[1], 0, 0, 1}, {&set[2], 0, 0, 1}};
    back.links = {{&set[0], 0, 0, 0}};
    on.links = {{&set[3], 0, 0, 0}};
    ASSERT_TRUE(navbuild::Build(start, set[0], nullptr));
    ASSERT_TRUE(navbuild::Build(back, set[1], nullptr));
    ASSERT_TRUE(navbuild::Build(on, set[2], nullptr));
    ASSERT_TRUE(navbuild::Build(cell, set[3], nullptr));
    float cost = 1.0f;
    EXPECT_EQ(set[0].FindLinkTowards(At(2.0f / 3, 1.0f / 3, 0), &set[3], 5, cost, kNavNone), &set[0].links[1]);
    EXPECT_FLOAT_EQ(cost, 0.0f);
}

}  // namespace
