// Following a path: setting out, looking ahead, advancing and the network form.
#include "engine/world/path/ePathLocation.h"

#include "cCore/cBitStream.h"
#include "engine/world/path/ePath.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

cVector3 At(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

// Locations refer to the path by handle, so it must be registered before a test uses it. It is
// held by pointer so that a test can destroy it while a location still refers to it.
class PathFollowing : public testing::Test {
protected:
    kit::WorldLogLines log;
    std::unique_ptr<ePath> five = std::make_unique<ePath>();
    PathFollowing() {
        kit::SetFiveNodePath(*five);
        EXPECT_TRUE(five->RegisterHandle());
    }
};

TEST_F(PathFollowing, SetStartsAtAFractionOrTheNearestPointAndLooksAhead) {
    ePathLocation location;
    // Five nodes make positions 0 to 4, so the fractions are multiplied by 4: 0.25 gives 1 and
    // 0.75 gives 3. The point is not used unless the fifth argument is true, as in the next call.
    location.Set(five->GetHandle(), At(0, 0, 0), 0.25f, 0.75f, false, false);
    EXPECT_FLOAT_EQ(location.current, 1.0f);
    EXPECT_FLOAT_EQ(location.end, 3.0f);
    EXPECT_FLOAT_EQ(location.lookAhead, 2.0f);  // 0.1 on, rounded up

    location.Set(five->GetHandle(), At(5, 12, 0), 0.0f, 1.0f, true, false);
    EXPECT_FLOAT_EQ(location.current, 1.5f);
    EXPECT_FLOAT_EQ(location.lookAhead, 2.0f);

    location.Set(five->GetHandle(), At(5, 12, 0), 0.75f, 0.0f, false, false);
    EXPECT_FLOAT_EQ(location.current, 3.0f);
    EXPECT_FLOAT_EQ(location.lookAhead, 2.0f);  // backwards: 0.1 back, rounded down
}

TEST_F(PathFollowing, LookAheadAimsAtTheCurrentPointWhenFarFromThePath) {
    ePathLocation location;
    location.path = five->GetHandle();
    location.current = 1.5f;
    location.end = 4.0f;
    // With a first argument of 2 the limit is a squared distance of 64, and reaching it already
    // counts as far: the aim stays at 1.5. At 63 it is 1.5 + 0.1, rounded up to 2.
    location.LookAhead(2.0f, 64.0f);  // (4 x 2)^2 = 64
    EXPECT_FLOAT_EQ(location.lookAhead, 1.5f);
    location.LookAhead(2.0f, 63.0f);
    EXPECT_FLOAT_EQ(location.lookAhead, 2.0f);
    location.current = -5.0f;  // clamped
    location.LookAhead(2.0f, 63.0f);
    EXPECT_FLOAT_EQ(location.lookAhead, 1.0f);
}

TEST_F(PathFollowing, AdvanceMovesWithTheSpeedAndReportsTheEnd) {
    ePathLocation location;
    location.Set(five->GetHandle(), At(0, 0, 0), 0.0f, 0.5f, false, true);
    // At this tiny speed the location stays at 0, although the point given is already halfway
    // along the first segment.
    EXPECT_FALSE(location.Advance(600.0f, 1e-5f, At(0, 5, 0), true));
    EXPECT_FLOAT_EQ(location.current, 0.0f);
    // 600 ticks at 3 units a second: a travel of 3 along the first segment.
    EXPECT_FALSE(location.Advance(600.0f, 3.0f, At(0, 5, 0), true));
    // The new position comes from the point, not from the travel: y = 5 on a segment of length 10
    // is 0.5, where a travel of 3 would give 0.3.
    EXPECT_FLOAT_EQ(location.current, 0.5f);
    EXPECT_FLOAT_EQ(location.lookAhead, 1.0f);
    EXPECT_FLOAT_EQ(location.end, 2.0f);
    // The walk examines no more than the travel: the first segment only.
    EXPECT_FALSE(location.Advance(600.0f, 3.0f, At(3, 10.5f, 0), true));
    // The point is nearest to the second segment, at 1.3, but that one is not examined, so the
    // result stops at the end of the first.
    EXPECT_FLOAT_EQ(location.current, 1.0f);
    // 18 along is within 3 of the end at 20.
    EXPECT_TRUE(location.Advance(600.0f, 3.0f, At(8, 10, 0), true));
    EXPECT_FLOAT_EQ(location.current, 1.8f);
}

TEST_F(PathFollowing, AGoneOrEmptyPathDoesNothingAndSucceeds) {
    ePathLocation location;
    location.Set(five->GetHandle(), At(0, 0, 0), 0.0f, 1.0f, false, true);
    const ePathLocation before = location;
    five.reset();
    // True is also what reaching the end returns, so a caller waiting for the end does not wait
    // forever on a path that is gone.
    EXPECT_TRUE(location.Advance(600.0f, 3.0f, At(0, 5, 0), true));
    location.LookAhead(1.0f, 0.0f);
    EXPECT_EQ(location.current, before.current);
    EXPECT_EQ(location.lookAhead, before.lookAhead);
    ePath empty;
    ASSERT_TRUE(empty.RegisterHandle());
    location.Set(empty.GetHandle(), At(0, 0, 0), 0.5f, 1.0f, false, true);
    EXPECT_EQ(location.path, empty.GetHandle());
    // An empty path is taken as the new target, but it has no position to offer, so the old one
    // stays.
    EXPECT_EQ(location.current, before.current);
    EXPECT_TRUE(location.Advance(600.0f, 3.0f, At(0, 5, 0), true));
}

TEST_F(PathFollowing, TheNetworkFormRoundTripsAndClampsWhatItCannotHold) {
    // The id and the loaded flag are changed while the path is unregistered, so that registering
    // again sees both; the handle is read after that.
    five->UnregisterHandle();
    five->id = cGUID{0x50, 0x77};
    five->flags |= cObject::kLoaded;
    ASSERT_TRUE(five->RegisterHandle());
    // The form holds steps of 1/1024 below 512, so 600 arrives as the largest value, 511.999.
    // 1.123 lies between two steps and may come back up to one step off.
    const struct {
        float lookAhead, end, current;
        float expectedEnd;
    } cases[] = {
        {2.0f, 3.25f, 1.123f, 3.25f},
        {2.0f, 600.0f, 0.0f, 512.0f - 1.0f / 1024},
    };
    for (const auto& c : cases) {
        ePathLocation sent;
        sent.path = five->GetHandle();
        sent.lookAhead = c.lookAhead;
        sent.end = c.end;
        sent.current = c.current;
        uint8_t buffer[32] = {};
        cBitStream out(buffer, sizeof buffer);
        sent.WriteBits(out);
        cBitStream in(buffer, sizeof buffer);
        ePathLocation received;
        ASSERT_TRUE(received.ReadBits(in));
        EXPECT_EQ(received.path, five->GetHandle());
        EXPECT_NEAR(received.lookAhead, c.lookAhead, 1.0f / 1024);
        EXPECT_NEAR(received.end, c.expectedEnd, 1.0f / 1024);
        EXPECT_NEAR(received.current, c.current, 1.0f / 1024);
    }
    // Counted over the whole test, so a second message from either round trip fails here.
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
