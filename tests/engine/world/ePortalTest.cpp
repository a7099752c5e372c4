#include "engine/world/ePortal.h"

#include "cCore/cMemoryStream.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The square x, z in [-1, 1] in the plane y = 5, its front (the plane's
// normal -y) towards y < 5.
class Portals : public testing::Test {
protected:
    void SetUp() override {
        RegisterWorldClasses();
        portal = objects.AddPortal();
        kit::SetFacePortal(*portal, 1, 5.0f, {-1, 0, -1, 0}, {1, 0, 1, 0});
    }

    kit::WorldLogLines log;
    kit::WorldObjects objects;
    ePortal* portal = nullptr;
};

// A 90-degree view from eye along +y, or -y looking down the axis.
cFrustum Frustum(const cVector3& eye, bool lookingDown) {
    return kit::ViewFrustum(eye, 0, lookingDown ? -1.0f : 1.0f);
}

void ExpectPlane(const cPlane& actual, const cPlane& expected, int index) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << "plane " << index;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << "plane " << index;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << "plane " << index;
    EXPECT_NEAR(actual.d, expected.d, 1e-5f) << "plane " << index;
}

TEST_F(Portals, TheEyeOnThePlaneIsInFrontOnlyWithoutReversed) {
    struct Case {
        cVector3 point;
        bool reversed, inFront;
    };
    const Case cases[] = {
        {{0, 5, 0, 0}, false, true}, {{0, 5, 0, 0}, true, false},   // on the plane
        {{0, 4, 0, 0}, false, true}, {{0, 4, 0, 0}, true, false},   // front side
        {{0, 6, 0, 0}, false, false}, {{0, 6, 0, 0}, true, true},   // back side
    };
    for (const Case& c : cases) {
        EXPECT_EQ(portal->IsPointInFront(c.point, c.reversed), c.inFront) << c.point.y << " " << c.reversed;
    }
}

TEST(ClipPolygonToPlane, KeepsThePositiveSideAndPointsOnThePlane) {
    const cVector3 square[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}};
    struct Case {
        float at;  // the plane x >= at
        int32_t count;
        std::vector<float> xs;
    };
    const Case cases[] = {
        {-0.5f, 4, {0, 1, 1, 0}},
        {0.5f, 4, {0.5f, 1, 1, 0.5f}},  // two crossings
        {0.0f, 4, {0, 1, 1, 0}},        // the edge on the plane stays
        {1.0f, 2, {1, 1}},              // only the edge on the plane: too few points
        {1.5f, 0, {}},
    };
    for (const Case& c : cases) {
        cVector3 out[kClipPolygonPoints];
        int32_t count = -1;
        const cPlane plane{1, 0, 0, c.at};
        EXPECT_EQ(ClipPolygonToPlane(square, 4, plane, out, &count), c.count >= 3) << c.at;
        ASSERT_EQ(count, c.count) << c.at;
        for (int32_t i = 0; i < count; ++i) EXPECT_FLOAT_EQ(out[i].x, c.xs[size_t(i)]) << c.at << " " << i;
    }
}

TEST_F(Portals, ClipFrustumBuildsTheSidesThroughTheEyeFromEitherSide) {
    const float k = 1.0f / std::sqrt(26.0f);
    struct Case {
        cVector3 eye;
        bool reversed;
        cPlane sides[4];  // planes 2, 3, 4, 5
    };
    // Worked out by hand: the rectangle P0 P1 P2 P3 is the square seen from
    // the eye's side, each side plane normalise((Pa - eye) x (Pb - Pa)).
    const Case cases[] = {
        {{0, 0, 0, 0}, false, {{0, k, 5 * k, 0}, {0, k, -5 * k, 0}, {5 * k, k, 0, 0}, {-5 * k, k, 0, 0}}},
        {{0, 10, 0, 0},
         true,
         {{0, -k, 5 * k, -10 * k}, {0, -k, -5 * k, -10 * k}, {-5 * k, -k, 0, -10 * k}, {5 * k, -k, 0, -10 * k}}},
    };
    for (const Case& c : cases) {
        const cFrustum view = Frustum(c.eye, c.reversed);
        cFrustum through;
        ASSERT_TRUE(portal->ClipFrustum(c.eye, view, c.reversed, &through));
        ExpectPlane(through.planes[kFrustumNear], view.planes[kFrustumNear], 0);
        ExpectPlane(through.planes[kFrustumFar], view.planes[kFrustumFar], 1);
        for (int p = 0; p < 4; ++p) ExpectPlane(through.planes[2 + p], c.sides[p], 2 + p);
        EXPECT_TRUE(kit::IsInside(through, {0, 5, 0, 0}));
        EXPECT_TRUE(kit::IsInside(through, {0.99f, 5, 0.99f, 0}));
        EXPECT_FALSE(kit::IsInside(through, {1.01f, 5, 0, 0}));
    }
}

TEST_F(Portals, ClipFrustumNarrowsToThePartInView) {
    // A view whose left side passes x = 0 at the portal: the narrowed
    // frustum holds only the portal's right half.
    cFrustum view = Frustum({0, 0, 0, 0}, false);
    view.planes[kFrustumLeft] = {1, 0, 0, 0};
    cFrustum through;
    ASSERT_TRUE(portal->ClipFrustum({0, 0, 0, 0}, view, false, &through));
    EXPECT_TRUE(kit::IsInside(through, {0.5f, 5, 0, 0}));
    EXPECT_FALSE(kit::IsInside(through, {-0.5f, 5, 0, 0}));
    // An edge on a side plane, the portal inside: all of it is seen through,
    // as when the view came through a portal sharing that edge.
    view.planes[kFrustumLeft] = {1, 0, 0, -1};
    ASSERT_TRUE(portal->ClipFrustum({0, 0, 0, 0}, view, false, &through));
    EXPECT_TRUE(kit::IsInside(through, {-0.99f, 5, 0, 0}));
    EXPECT_TRUE(kit::IsInside(through, {0.99f, 5, 0, 0}));
    // Only that edge left inside: nothing is seen through the portal.
    view.planes[kFrustumLeft] = {-1, 0, 0, 1};
    EXPECT_FALSE(portal->ClipFrustum({0, 0, 0, 0}, view, false, &through));
}

TEST_F(Portals, ClipFrustumRefusesAPortalWithoutAreaSeenFromTheEye) {
    cFrustum through;
    // Edge-on: the eye in the portal's plane, the portal in the view.
    const cVector3 side{-3, 5, 0, 0};
    EXPECT_FALSE(portal->ClipFrustum(side, kit::ViewFrustum(side, 1, 0), false, &through));
    // Corners on one line, and corners that are not numbers.
    const float nan = std::nanf("");
    for (const cVector3& spoiled : {cVector3{0, 5, -1, 0}, cVector3{nan, 5, 1, 0}}) {
        ePortal flat;
        flat.plane = portal->plane;
        flat.localFrame = portal->localFrame;
        for (int i = 0; i < 4; ++i) flat.corners[i] = portal->corners[i];
        flat.corners[1] = flat.corners[2] = spoiled;
        flat.corners[0] = cVector3{-1, 5, -1, 0};
        flat.corners[3] = cVector3{1, 5, -1, 0};
        EXPECT_FALSE(flat.ClipFrustum({0, 0, 0, 0}, Frustum({0, 0, 0, 0}, false), false, &through)) << spoiled.x;
    }
}

TEST_F(Portals, SegmentsHitTheFacingSideOnly) {
    struct Case {
        const char* name;
        float x, fromY;  // a ray along y through (x, _, 0), from fromY towards the plane
        float radius;
        bool flipped, hits;
    };
    const Case cases[] = {
        {"FrontAtRadius0", 0.5f, 0, 0, false, true},
        {"BackAtRadius0", 0.5f, 10, 0, false, false},
        {"BackAtRadius0Flipped", 0.5f, 10, 0, true, true},
        {"FrontAtRadius0Flipped", 0.5f, 0, 0, true, false},
        {"OutsideAtRadius0", 1.3f, 0, 0, false, false},
        {"InsideTheGrownRectangle", 1.3f, 0, 0.5f, false, true},
        {"OutsideTheGrownRectangle", 1.6f, 0, 0.5f, false, false},
        {"GrownFromTheBack", 1.3f, 10, 0.5f, false, false},
        {"GrownFromTheBackFlipped", 1.3f, 10, 0.5f, true, true},
    };
    for (const Case& c : cases) {
        cRay ray;
        ray.SetFromPoints({c.x, c.fromY, 0, 0}, {c.x, 10 - c.fromY, 0, 0});
        EXPECT_EQ(portal->IntersectsSegment(ray, c.radius, c.flipped), c.hits) << c.name;
    }
    cRay shortRay;
    shortRay.SetFromPoints({0, 0, 0, 0}, {0, 4.9f, 0, 0});
    EXPECT_FALSE(portal->IntersectsSegment(shortRay, 0, false)) << "ends before the plane";
}

TEST_F(Portals, SpheresAndBoxesTouchTheRectangleOrItsBounds) {
    EXPECT_TRUE(portal->SphereTouches({0, 4.5f, 0, 0.6f}));
    EXPECT_FALSE(portal->SphereTouches({0, 4.5f, 0, 0.4f}));
    EXPECT_TRUE(portal->SphereTouches({1.4f, 5, 1.4f, 0.6f}));   // past the corner, within reach
    EXPECT_FALSE(portal->SphereTouches({1.5f, 5, 1.5f, 0.6f}));
    EXPECT_TRUE(portal->OverlapsBox(kit::Box(1, 5, 1, 2, 6, 2)));  // touching counts
    EXPECT_FALSE(portal->OverlapsBox(kit::Box(0, 5.1f, 0, 1, 6, 1)));
}

TEST_F(Portals, AnInactivePortalStillAnswersEveryTest) {
    portal->SetActive(0);
    cRay ray;
    ray.SetFromPoints({0, 0, 0, 0}, {0, 10, 0, 0});
    cFrustum through;
    EXPECT_TRUE(portal->IsPointInFront({0, 0, 0, 0}, false));
    EXPECT_TRUE(portal->SphereTouches({0, 5, 0, 0.1f}));
    EXPECT_TRUE(portal->OverlapsBox(kit::Box(0, 0, 0, 6, 6, 6)));
    EXPECT_TRUE(portal->IntersectsSegment(ray, 0, false));
    EXPECT_TRUE(portal->ClipFrustum({0, 0, 0, 0}, Frustum({0, 0, 0, 0}, false), false, &through));
}

TEST_F(Portals, ChunkRoundTripsAndOtherVersionsLeaveThePortalAsItWas) {
    portal->SetName("door");
    const std::vector<uint8_t> bytes = kit::Written(*portal);
    cMemoryStream in(bytes);
    ePortal* copy = objects.AddPortal();
    ASSERT_TRUE(copy->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*copy)));
    EXPECT_FLOAT_EQ(copy->corners[2].x, 1.0f);
    EXPECT_FLOAT_EQ(copy->plane.d, -5.0f);
    EXPECT_FLOAT_EQ(copy->localFrame.rotation.row1.y, -1.0f);

    ePortal* untouched = objects.AddPortal();
    const std::vector<uint8_t> before = kit::Written(*untouched);
    std::vector<uint8_t> other = bytes;
    other[8] = 2;  // the version word
    cMemoryStream otherIn(other);
    EXPECT_FALSE(untouched->Read(otherIn, objects.Pool()));
    EXPECT_EQ(otherIn.GetPosition(), otherIn.GetSize());
    EXPECT_TRUE(kit::SameBytes(before, kit::Written(*untouched)));
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(Portals, CopyTakesEveryFieldWithTheRoomSlotsAndTheActiveByte) {
    cObject* room = objects.AddObject();
    portal->frontRoom = room->GetHandle();
    portal->height = 7.0f;
    portal->SetActive(0);
    ePortal copy;
    copy.CopyFrom(portal);
    EXPECT_EQ(copy.frontRoom, room->GetHandle());
    EXPECT_EQ(copy.backRoom, cObjectHandle{});
    EXPECT_EQ(copy.active, 0);
    EXPECT_FLOAT_EQ(copy.height, 7.0f);
    EXPECT_TRUE(kit::SameBytes(kit::Written(*portal), kit::Written(copy)));
}

}  // namespace
