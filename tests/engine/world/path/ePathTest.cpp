// Paths and points: stored forms, positions, distances, orientations and
// parameter searches.
#include "engine/world/path/ePath.h"

#include "cCore/cMemoryStream.h"
#include "engine/world/eAssetGroups.h"
#include "engine/world/path/ePoint.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The fourth component is set to 0, so the expected vectors differ only in x, y and z.
cVector3 At(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

// Matrices are compared instead of angles because different Euler triples can give one rotation,
// such as yaw 180 and yaw -180. Each row may differ by 1e-5.
testing::AssertionResult SameRotation(const cMatrix3& a, const cMatrix3& b) {
    if (a.row0.IsNearlyEqual(b.row0, 1e-5f) && a.row1.IsNearlyEqual(b.row1, 1e-5f) &&
        a.row2.IsNearlyEqual(b.row2, 1e-5f)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "rotations differ";
}

cMatrix3 Euler(float yaw, float pitch, float roll) {
    cMatrix3 m;
    m.SetFromEuler(yaw, pitch, roll);
    return m;
}

// GoogleTest builds a new fixture for each test, so a test may change the nodes of five without
// affecting the next one.
class Paths : public testing::Test {
protected:
    kit::WorldLogLines log;
    // The expectations below imply that five has nodes at (0,0,0), (0,10,0), (10,10,0), (10,10,10)
    // and (20,10,10), 10 units apart, with rolls 0, 170, -170, 180 and 10. A parameter is a node
    // index plus the fraction of the way to the next node.
    ePath two, five;
    Paths() {
        kit::SetTwoNodePath(two);
        kit::SetFiveNodePath(five);
    }

    // Reads bytes into a fresh path; the stream must end after the chunk.
    bool ReadInto(ePath& path, const Bytes& bytes) {
        cMemoryStream in(bytes);
        const bool read = path.Read(in, nullptr);
        // This also holds for a read that fails: a rejected chunk must still be consumed to its
        // end.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        return read;
    }
};

TEST_F(Paths, ChunksRoundTripAndRollsOutsideTheHalfTurnReadAsZero) {
    const Bytes bytes = kit::Written(five);
    ePath again;
    ASSERT_TRUE(ReadInto(again, bytes));
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(again)));
    EXPECT_FLOAT_EQ(again.length, 40.0f);

    // Both values lie just outside or well outside -180 .. 180 and must read as 0, while node 3's
    // roll of exactly 180 is kept, so the limit itself is valid.
    five.nodes[1].roll = 270.0f;
    five.nodes[2].roll = -180.5f;
    ePath rolled;
    ASSERT_TRUE(ReadInto(rolled, kit::Written(five)));
    EXPECT_EQ(rolled.nodes[1].roll, 0.0f);
    EXPECT_EQ(rolled.nodes[2].roll, 0.0f);
    EXPECT_EQ(rolled.nodes[3].roll, 180.0f);

    // Other versions and a damaged count leave the path as it was.
    for (int damage = 0; damage < 3; ++damage) {
        Bytes damaged = bytes;
        if (damage < 2) damaged[8] = damage == 0 ? 0 : 2;  // the version word
        // The count is found from the back of the chunk: five nodes of 20 bytes, the length, the
        // end marker and the count itself put it 4 + 4 + 100 + 4 = 112 bytes before the end. A
        // change to the node layout must be matched here.
        const size_t countAt = damaged.size() - 4 /* end marker */ - 4 /* length */ - 5 * 20 - 4;
        // Four bytes of 0x7F make the count 0x7F7F7F7F, positive even as a signed number, so a
        // check for negative counts alone would not catch it.
        if (damage == 2) std::memset(&damaged[countAt], 0x7F, 4);
        ePath kept;
        kit::SetTwoNodePath(kept);
        EXPECT_FALSE(ReadInto(kept, damaged)) << damage;
        EXPECT_EQ(kept.nodes.GetCount(), 2);
    }

    // A path written without nodes reads back with one node at the origin, so its last index is 0.
    // A path that was never read has no node and gives -1.
    ePath empty;
    ASSERT_TRUE(ReadInto(empty, kit::Written(ePath{})));
    ASSERT_EQ(empty.nodes.GetCount(), 1);
    EXPECT_TRUE(empty.nodes[0].position.IsNearlyEqual(At(0, 0, 0), 0.0f));
    EXPECT_EQ(empty.nodes[0].roll, 0.0f);
    EXPECT_EQ(empty.GetLastIndex(), 0.0f);
    EXPECT_EQ(ePath{}.GetLastIndex(), -1.0f);

    ePath copy;
    // At this point five still holds the rolls 270 and -180.5, so the copy is compared with
    // out-of-range values in its source.
    copy.CopyFrom(&five);
    EXPECT_TRUE(kit::SameBytes(kit::Written(five), kit::Written(copy)));
}

TEST_F(Paths, PositionsDistancesAndRollsBetweenNodes) {
    const struct {
        const ePath& path;
        float t;
        cVector3 position;
        float distance;
        // The stored rolls are mixed linearly here, without wrapping: at 2.5 between -170 and 180
        // the result is 5. The orientation test below takes the short way for the same pair.
        float roll;
    } cases[] = {
        {five, 4.0f, At(20, 10, 10), 40.0f, 10.0f},
        {five, 2.5f, At(10, 10, 5), 25.0f, 5.0f},
        {five, 0.25f, At(0, 2.5f, 0), 2.5f, 42.5f},
        {two, 0.5f, At(5, 0, 0), 5.0f, 20.0f},
        // Parameters from outside 0 .. last are clamped.
        {five, -5.0f, At(0, 0, 0), 0.0f, 0.0f},
        {five, 7.0f, At(20, 10, 10), 40.0f, 10.0f},
        {five, std::nanf(""), At(0, 0, 0), 0.0f, 0.0f},
        {five, INFINITY, At(20, 10, 10), 40.0f, 10.0f},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.path.GetPositionAt(c.t).IsNearlyEqual(c.position, 1e-5f)) << c.t;
        EXPECT_FLOAT_EQ(c.path.GetDistanceAt(c.t), c.distance) << c.t;
        EXPECT_FLOAT_EQ(c.path.GetNodeValueAt(c.t), c.roll) << c.t;
    }
}

TEST_F(Paths, OrientationsFaceAlongTheSegmentAndBankTheShortWay) {
    const struct {
        float t;
        bool reverse;
        cMatrix3 expected;
    } cases[] = {
        // Node 1 to 2 runs along +x: yaw atan2(x, y) = 90. Rolls 170 to -170
        // turn through 180.
        {1.5f, false, Euler(90, 0, 180)},
        {1.25f, false, Euler(90, 0, 175)},
        // Reversed: from node 2 back to 1, 1 - f of the way, negated.
        {1.25f, true, Euler(-90, 0, -175)},
        // Node 2 to 3 rises straight up; -170 to 180 is a step of -10.
        {2.5f, false, Euler(0, 90, -175)},
        // Node 3 (180) to 4 (10): a step of -170.
        {3.5f, false, Euler(90, 0, 95)},
        {0.0f, false, Euler(0, 0, 0)},
        {-3.0f, false, Euler(0, 0, 0)},
    };
    for (const auto& c : cases) {
        // In reverse at 1.25 the turn starts from node 2's roll of -170 and goes 0.75 of the -20
        // step to -185, which negated is 185, the same as -175.
        EXPECT_TRUE(SameRotation(five.GetOrientationAt(c.t, c.reverse), c.expected)) << c.t << " " << c.reverse;
    }
    // Backwards along -y (node 1 to 0): yaw 180 either way it is written.
    EXPECT_TRUE(SameRotation(five.GetOrientationAt(0.5f, true), Euler(180, 0, -85)));
}

TEST_F(Paths, ParametersAtDistancesForwardsBackwardsAndClamped) {
    const struct {
        float distance, from, to, expected;
    } cases[] = {
        {25.0f, 0.0f, 4.0f, 2.5f},
        {25.0f, 4.0f, 0.0f, 2.5f},
        {25.0f, 3.0f, 1.0f, 2.5f},
        {-5.0f, 0.0f, 4.0f, 0.0f},
        {100.0f, 0.0f, 4.0f, 4.0f},
        {0.0f, 4.0f, 0.0f, 0.0f},   // no node lies below 0: to, rounded down
        {35.0f, 0.0f, 1.5f, 2.0f},  // beyond the search: to, rounded up
        {5.0f, -4.0f, 9.0f, 0.5f},
    };
    for (const auto& c : cases) {
        // The order of from and to gives the direction of the search. For distance 25 the
        // neighbours are node 2 at 20 and node 3 at 30, so the parameter is 2 + 5 / 10 = 2.5
        // either way.
        EXPECT_FLOAT_EQ(five.ParameterAtDistance(c.distance, c.from, c.to), c.expected)
            << c.distance << " from " << c.from << " to " << c.to;
    }
    // Two nodes in one place: no division by their zero length.
    ePath still;
    kit::SetTwoNodePath(still);
    still.nodes[1].position = still.nodes[0].position;
    still.nodes[1].distance = 0.0f;
    still.length = 0.0f;
    EXPECT_EQ(still.ParameterAtDistance(0.0f, 0.0f, 1.0f), 1.0f);
    float squared = 0.0f;
    // With both nodes at the origin the start of the search is returned, and the squared distance
    // to (1,1,1) is 1 + 1 + 1 = 3.
    EXPECT_EQ(still.NearestParameter(At(1, 1, 1), 0.0f, 1.0f, true, 10.0f, squared), 0.0f);
    EXPECT_FLOAT_EQ(squared, 3.0f);
}

TEST_F(Paths, NearestParametersWalkTowardsTheEndWithinTheTravel) {
    float squared = 0.0f;
    // The flag false leaves height out. The nearest point is (5,10,0), so the squared distance is
    // 2 x 2 = 4; with the flag true below, the height of 3 adds 9 and gives 13.
    EXPECT_FLOAT_EQ(five.NearestParameter(At(5, 12, 3), 0.0f, 4.0f, false, 100.0f, squared), 1.5f);
    EXPECT_FLOAT_EQ(squared, 4.0f);
    EXPECT_FLOAT_EQ(five.NearestParameter(At(5, 12, 3), 0.0f, 4.0f, true, 100.0f, squared), 1.5f);
    EXPECT_FLOAT_EQ(squared, 13.0f);
    // The first segment alone covers a travel of 5.
    EXPECT_FLOAT_EQ(five.NearestParameter(At(5, 12, 0), 0.0f, 4.0f, false, 5.0f, squared), 1.0f);
    // The search stops at node 1, (0,10,0), giving 5 x 5 + 2 x 2 = 29, although the next segment
    // comes closer.
    EXPECT_FLOAT_EQ(squared, 29.0f);
    // Backwards from 3.5: segments 3, 2, 1.
    EXPECT_FLOAT_EQ(five.NearestParameter(At(5, 12, 0), 3.5f, 0.0f, false, 100.0f, squared), 1.5f);
    // Seen flat, segment 2 to 3 is the single point (10,10), as far away as node 3, where the
    // segment walked first ends. A later equal distance must not replace the first.
    EXPECT_FLOAT_EQ(five.NearestParameter(At(5, 12, 0), 3.5f, 2.0f, false, 100.0f, squared), 3.0f);
    EXPECT_FLOAT_EQ(squared, 29.0f);  // the first of equals
    // With from equal to to there is no segment to walk: the start comes back, and squared holds
    // kNothingExamined, which callers can test for.
    EXPECT_EQ(five.NearestParameter(At(5, 12, 0), 4.0f, 4.0f, false, 100.0f, squared), 4.0f);
    EXPECT_EQ(squared, ePath::kNothingExamined);
    five.nodes[2].position.x = std::nanf("");
    EXPECT_TRUE(std::isnan(five.GetPositionAt(1.5f).x));
    // Node 2 now has a NaN coordinate. The result is not checked; the call just has to return.
    five.NearestParameter(At(5, 12, 0), 0.0f, 4.0f, false, 100.0f, squared);
}

TEST(Points, AreIdentityWhenMadeAndRoundTrip) {
    ePoint made;
    cTransform identity;
    identity.SetIdentity();
    // The bytes are compared, so every component must match exactly, without a tolerance.
    EXPECT_EQ(std::memcmp(&made.transform, &identity, sizeof identity), 0);
    EXPECT_EQ(made.value, 0x00FF4000u);

    ePoint point;
    kit::SetPoint(point);
    const Bytes bytes = kit::Written(point);
    ePoint again;
    cMemoryStream in(bytes);
    ASSERT_TRUE(again.Read(in, nullptr));
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(again)));
    EXPECT_EQ(again.value, 0x1234u);
    // The values on either side of 2 are refused. The chunk is still consumed, and the point keeps
    // the value it was made with.
    for (uint8_t version : {1, 3}) {
        Bytes other = bytes;
        other[8] = version;
        ePoint kept;
        cMemoryStream otherIn(other);
        EXPECT_FALSE(kept.Read(otherIn, nullptr));
        EXPECT_EQ(otherIn.GetPosition(), otherIn.GetSize());
        EXPECT_EQ(kept.value, 0x00FF4000u);
    }
    ePoint copy;
    copy.CopyFrom(&point);
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(copy)));
}

TEST(PathGroups, HoldAndCopyRealPathsAndPoints) {
    ePathGroup paths;
    ePointGroup points;
    const cGUID pathId{0x50, 1}, pointId{0x50, 2};
    ePath* path = ePath::Cast(paths.CreateItem(ePath::GetStaticType(), &pathId, nullptr, false, false));
    ePoint* point = ePoint::Cast(points.CreateItem(ePoint::GetStaticType(), &pointId, nullptr, false, false));
    ASSERT_NE(path, nullptr);
    ASSERT_NE(point, nullptr);
    kit::SetFiveNodePath(*path);
    kit::SetPoint(*point);
    // The clone goes into the group that already holds its source, so both exist there side by
    // side.
    ePath* pathCopy = ePath::Cast(path->CloneInto(&paths));
    ePoint* pointCopy = ePoint::Cast(point->CloneInto(&points));
    ASSERT_NE(pathCopy, nullptr);
    ASSERT_NE(pointCopy, nullptr);
    EXPECT_EQ(pathCopy->nodes.GetCount(), 5);
    // Halfway between 170 and -170 the linear mix is 0, which shows that the rolls were cloned
    // along with the node count.
    EXPECT_FLOAT_EQ(pathCopy->GetNodeValueAt(1.5f), 0.0f);
    EXPECT_EQ(pointCopy->value, 0x1234u);
    // The items are removed through their groups; none of the four pointers may be used
    // afterwards.
    paths.DeleteAllItems();
    points.DeleteAllItems();
}

TEST(PathTypes, RegisterTheirRecordsWithAlignedFactories) {
    const struct {
        const cType* type;
        uint32_t id;
        const char* folder;
        const char* extension;
    } rows[] = {{ePath::GetStaticType(), 24, "Paths", "pth"}, {ePoint::GetStaticType(), 67, "Points", "pnt"}};
    for (const auto& row : rows) {
        // The fatal checks come before each pointer is used, since a failed EXPECT would carry on
        // into a null dereference.
        ASSERT_NE(row.type, nullptr);
        EXPECT_EQ(row.type->id, row.id);
        EXPECT_EQ(row.type->parent, cObject::GetStaticType());
        EXPECT_STREQ(row.type->folder, row.folder);
        EXPECT_STREQ(row.type->extension, row.extension);
        EXPECT_EQ(row.type->flags, 0u);
        ASSERT_NE(row.type->factory, nullptr);
        cBase* made = row.type->factory(nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        // The factory has to return memory on a 16-byte boundary.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(made) % 16, 0u);
        EXPECT_EQ(made->GetType(), row.type);
        // No group took this object, so the test deletes it itself.
        delete made;
    }
}

}  // namespace
