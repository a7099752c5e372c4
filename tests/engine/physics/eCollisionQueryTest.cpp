/*
 * Takes a ray query from set-up to cast: InitRay resets the record and derives direction and
 * length, AddExclusion names objects to skip, and CastRay passes the ray to whichever hook is
 * installed. ScriptedHit is that hook here; it logs its arguments in the shared casts vector and
 * writes a fixed hit. The fixture empties the vector before a test and removes the hook
 * afterwards, so tests do not see one another's calls.
 */
#include "engine/physics/eCollisionQuery.h"

#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RecordedCast {
    eScene* scene;
    eRoom* room;
    uint32_t flags;
    float length;
};

std::vector<RecordedCast> casts;

bool ScriptedHit(eCollisionQuery& query, eScene* scene, eRoom* room, uint32_t flags) {
    casts.push_back({scene, room, flags, query.length});
    query.hit.distance = 2.0f;
    query.hit.point = {1.0f, 2.0f, 0.0f, 0.0f};
    return true;
}

class CollisionQueryTest : public testing::Test {
protected:
    void SetUp() override { casts.clear(); }
    void TearDown() override { SetRayCastHook(nullptr); }
};

TEST_F(CollisionQueryTest, InitRayFillsTheRecord) {
    eCollisionQuery query;
    query.AddExclusion(reinterpret_cast<cBase*>(&query));
    query.hit.distance = 1.0f;
    query.skipSensors = 0;
    query.secondByte = 7;
    // The offset from start to end is (0, 3, 4), so the length is 5 and the direction (0, 0.6,
    // 0.8). The fields dirtied above must all come back to their defaults.
    query.InitRay({1.0f, 2.0f, 3.0f, 0.0f}, {1.0f, 5.0f, 7.0f, 0.0f}, 0x30u, true);
    EXPECT_EQ(query.mask, 0x30u);
    EXPECT_EQ(query.exclusionCount, 0);
    EXPECT_EQ(query.skipSensors, 1);
    EXPECT_EQ(query.secondByte, 0);
    EXPECT_EQ(query.hit.distance, 3.4028235e38f);
    EXPECT_EQ(query.hit.point.x, 0.0f);
    EXPECT_EQ(query.hit.normal.z, 1.0f);
    EXPECT_EQ(query.hit.primitiveIndex, -1);
    EXPECT_EQ(query.hit.bodyPartIndex, -1);
    EXPECT_EQ(query.hit.geom, nullptr);
    EXPECT_EQ(query.hit.surfaceHandle, 0u);
    EXPECT_EQ(query.start.y, 2.0f);
    EXPECT_FLOAT_EQ(query.direction.y, 0.6f);
    EXPECT_FLOAT_EQ(query.direction.z, 0.8f);
    EXPECT_EQ(query.direction.x, 0.0f);
    EXPECT_FLOAT_EQ(query.length, 5.0f);
    EXPECT_EQ(query.firstHit, 1);
}

TEST_F(CollisionQueryTest, AFifthExclusionIsIgnored) {
    kit::PlainObject objects[5];
    eCollisionQuery query;
    query.InitRay({0, 0, 0, 0}, {1, 0, 0, 0}, 1u, false);
    for (kit::PlainObject& object : objects) query.AddExclusion(&object);
    EXPECT_EQ(query.exclusionCount, 4);
    // Index 3 is the last object that found room; the one after it is dropped and the count stays
    // at 4.
    EXPECT_TRUE(query.IsExcluded(&objects[3]));
    EXPECT_FALSE(query.IsExcluded(&objects[4]));
}

TEST_F(CollisionQueryTest, ZeroLengthIsFalseWithoutAskingTheWalk) {
    // The hook would answer true, so a false result with no recorded cast shows that CastRay
    // returned before calling it.
    SetRayCastHook(ScriptedHit);
    eCollisionQuery query;
    query.InitRay({1, 1, 1, 0}, {1, 1, 1, 0}, 1u, false);
    EXPECT_FALSE(query.CastRay(nullptr, nullptr));
    EXPECT_TRUE(casts.empty());
}

TEST_F(CollisionQueryTest, WithoutTheWalkNothingIsHit) {
    eCollisionQuery query;
    query.InitRay({0, 0, 0, 0}, {0, 0, 10, 0}, 1u, false);
    EXPECT_FALSE(query.CastRay(nullptr, nullptr));
    EXPECT_EQ(query.hit.distance, eQueryHit::kNoHitDistance);
}

TEST_F(CollisionQueryTest, TheWalkGetsSceneRoomAndFlagsFromTheTwoBytes) {
    SetRayCastHook(ScriptedHit);
    auto* scene = reinterpret_cast<eScene*>(0x1000);
    auto* room = reinterpret_cast<eRoom*>(0x2000);
    struct Case {
        uint8_t skip;
        bool firstHit;
        uint32_t flags;
    };
    // Skipping sensors contributes 0x4 and stopping at the first hit 0x8, so both together give
    // 0xC.
    const Case cases[] = {{1, false, 0x4u}, {1, true, 0xCu}, {0, true, 0x8u}, {0, false, 0x0u}};
    for (const Case& c : cases) {
        casts.clear();
        eCollisionQuery query;
        query.InitRay({0, 0, 0, 0}, {0, 0, 10, 0}, 1u, c.firstHit);
        // Must follow InitRay, which sets this byte back to 1.
        query.skipSensors = c.skip;
        EXPECT_TRUE(query.CastRay(scene, room));
        ASSERT_EQ(casts.size(), 1u);
        EXPECT_EQ(casts[0].scene, scene);
        EXPECT_EQ(casts[0].room, room);
        EXPECT_EQ(casts[0].flags, c.flags) << int(c.skip) << c.firstHit;
        EXPECT_EQ(query.hit.distance, 2.0f);
    }
}

}  // namespace
