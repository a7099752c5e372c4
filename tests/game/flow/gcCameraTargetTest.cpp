/*
 * Checks how a camera mode finds its anchor, turns to it, keeps its distance and gives way to
 * obstacles, and how the camera of an entity is looked up. A typical test places an entity, sets
 * up a mode on a camera state, updates it and compares the eye, the angles and the eased goals.
 * Obstacles are scripted answers to sphere queries or, for sliding, a wall in a small world of its
 * own. The queries are recorded, so a test can also check where a cast ended and what it left out.
 */
#include "game/flow/gcCameraMode.h"

#include "cCore/cMath.h"
#include "tests/game/flow/CameraTestKit.h"
#include "tests/kit/kitBiped.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kTolerance = 1e-4f;
// Twenty ticks at 600 a second are one frame of a thirtieth of a second, which is why the direct
// calls of UpdateAnchor pass 600 / 20 = 30 beside the elapsed seconds.
constexpr int32_t kTicks = 20;

// A cast that hits where the sweep has gone the given distance, with the normal back along it.
std::function<bool(eSphereQuery&)> HitAfter(float distance, uint32_t onlyFlags = 0xFFFFFFFF) {
    return [distance, onlyFlags](eSphereQuery& query) {
        // The default lets a query of whatever mode hit. Another value must equal the whole mode,
        // so 0 picks the plain casts and lets slides pass.
        if (onlyFlags != 0xFFFFFFFF && query.mode != onlyFlags) return false;
        // A sweep that just reaches the obstacle still misses: with distance 3 a query of length 3
        // finds nothing and one of length 5 hits.
        if (query.length <= distance) return false;
        query.hit.distance = distance;
        query.hit.point.SetAddScaled(query.start, query.direction, distance);
        query.hit.point.w = 0.0f;
        query.hit.normal.SetScaled(query.direction, -1.0f);
        return true;
    };
}

// The entity belongs to the fixture, so each test starts with a fresh one at the origin. Modes
// refer to it by handle, and moving it with PlaceAt between updates moves what they look at.
class Targets : public CameraTest {
protected:
    gcCameraMode& Push(uint32_t kind, kit::CameraEntity& entity) {
        return State().PushMode(kind, 0, entity.GetHandle());
    }
    kit::CameraEntity entity;
};

TEST_F(Targets, LookAtTurnsTheHeadingTowardsTheAnchor) {
    struct Case {
        cVector3 anchor;
        float heading;
    };
    // Heading 0 looks along +y and grows anticlockwise seen from above, so an anchor on +x needs
    // -90 and one on -x needs +90. The other tests' expected eye positions rest on the same
    // convention.
    for (const Case& c : {Case{V(0, 10, 0), 0.0f}, Case{V(10, 0, 0), -90.0f}, Case{V(-10, 0, 0), 90.0f}}) {
        entity.PlaceAt(c.anchor);
        gcCameraMode& mode = Push(gcCameraMode::kLookAt, entity);
        UpdateCameraModeOfKind(State(), mode, kTicks);
        EXPECT_NEAR(mode.target.viewAngles.goal.x, c.heading, kTolerance);
        EXPECT_NEAR(mode.target.viewAngles.goal.y, 0.0f, kTolerance);
        EXPECT_VEC_NEAR(mode.position, 0, 0, 0, 0.0f);  // the eye stays
    }
    entity.PlaceAt(V(0, 10, 10));
    gcCameraMode& up = Push(gcCameraMode::kLookAt, entity);
    // The anchor takes its z from the eased height and not straight from the entity. Settling it
    // at 10 first keeps the easing from leaving the anchor lower, which would give a smaller
    // pitch.
    up.target.anchorHeight.Settle(10.0f);
    UpdateCameraModeOfKind(State(), up, kTicks);
    // The direction (0, 10, 10) has the length 14.142, so its unit z is 0.7071 and the arc sine is
    // 45 degrees.
    EXPECT_NEAR(up.target.viewAngles.goal.y, 45.0f, 1e-3f);  // the arc sine of the unit direction's z
}

TEST_F(Targets, AttachTakesTheNodesTranslationAndAngles) {
    entity.nodes.resize(3);
    // The other nodes stay at identity, so reading the wrong index would give zeros instead of the
    // values set on node 2.
    for (cTransform& node : entity.nodes) node.SetIdentity();
    entity.nodes[2].rotation.SetFromEuler(30.0f, 10.0f, 5.0f);
    entity.nodes[2].translation = {1, 2, 3, 1};
    gcCameraMode& mode = Push(gcCameraMode::kAttach, entity);
    mode.target.node = 2;
    UpdateCameraModeOfKind(State(), mode, kTicks);
    EXPECT_VEC_NEAR(mode.position, 1, 2, 3, kTolerance);
    // The angles go through a rotation matrix and back, which costs precision, hence the wider
    // tolerance than for the translation.
    EXPECT_VEC_NEAR(mode.baseAngles, 30, 10, 5, 1e-3f);
}

TEST_F(Targets, EvaluatePlacesTheEyeBehindTheAimAndAroundItByTheOffset) {
    gcCameraTarget target;
    target.entity = entity.GetHandle();
    target.anchorHeight.Settle(1.0f);
    target.heightOffset.Settle(7.0f);  // not added again
    cVector3 eye, angles, aim;
    target.Evaluate(&eye, &angles, &aim, V(0, 0, 0));
    // The aim is the entity's origin raised by the anchor height of 1. Had the height offset been
    // added too, z would be 8.
    EXPECT_VEC_NEAR(aim, 0, 0, 1, kTolerance);
    EXPECT_VEC_NEAR(eye, 0, -5, 1, kTolerance);
    target.Evaluate(&eye, &angles, nullptr, V(90, 0, 0));
    // An offset of 90 turns the view to look along -x, so an eye 5 behind the aim lands at x = +5.
    // The aim pointer may be null when the caller does not want it.
    EXPECT_VEC_NEAR(eye, 5, 0, 1, kTolerance);
    target.viewAngles.current.y = 95.0f;
    target.Evaluate(&eye, &angles, nullptr, V(0, 0, 0));
    // At 90 degrees the view would be parallel to the vertical and the heading would lose its
    // meaning, so the returned pitch stops just short of it.
    EXPECT_FLOAT_EQ(angles.y, 89.9f);
    EXPECT_EQ(target.viewAngles.current.y, 95.0f);  // the clamp is the output's only
}

TEST_F(Targets, ASupportedRiseLiftsTheAnchorHalfWayOnlyWhenTheWayDownIsBlocked) {
    for (bool blocked : {true, false}) {
        gcCameraTarget target;
        target.entity = entity.GetHandle();
        target.supportedRiseOnly = 1;
        target.anchorHeight.SetFactors(0.1f, 0.7f, 7.5f);
        entity.PlaceAt(V(0, 0, 2));
        Cameras().castScript = blocked ? HitAfter(0.5f) : nullptr;
        cVector3 anchor;
        // The entity stands at z = 2 while the eased height is still 0, a rise of 2. The result
        // tells whether the cast down found support.
        const bool hit = target.UpdateAnchor(State(), kTicks * kSecondsPerTick, 600.0f / kTicks, &anchor);
        EXPECT_EQ(hit, blocked);
        // With support the goal goes half of the rise, from 0 to 1. Without it the goal stays at 0
        // and the rise is ignored.
        EXPECT_NEAR(target.anchorHeight.goal, blocked ? 1.0f : 0.0f, kTolerance);
        ASSERT_FALSE(Cameras().casts.empty());
        EXPECT_VEC_NEAR(Cameras().casts.back().end, 0, 0, 0, kTolerance);  // down to the current height
        // Without this the second pass could satisfy the check for a recorded cast with the one
        // left from the first pass.
        Cameras().casts.clear();
    }
}

TEST_F(Targets, TheAnchorHeightMovesAtMost97AndAHalfUnitsASecond) {
    gcCameraTarget target;
    target.entity = entity.GetHandle();
    target.anchorHeight.SetFactors(0.1f, 0.7f, 7.5f);
    entity.PlaceAt(V(0, 0, 100));
    float largest = 0.0f;
    // At 3.25 units a frame 40 frames cover up to 130 units, enough for the easing to get up to
    // its limit on a rise of 100.
    for (int frame = 0; frame < 40; ++frame) {
        const float before = target.anchorHeight.current;
        cVector3 anchor;
        target.UpdateAnchor(State(), kTicks * kSecondsPerTick, 600.0f / kTicks, &anchor);
        // The easing does not move by the same amount each frame, so the largest step is what has
        // to meet the limit.
        largest = std::fmax(largest, target.anchorHeight.current - before);
        EXPECT_EQ(anchor.z, target.anchorHeight.current);
    }
    // 97.5 units a second over a thirtieth of a second are 3.25 units.
    EXPECT_NEAR(largest, 3.25f, 1e-3f);
}

TEST_F(Targets, FollowStopsAtAWallAndEasesBackOutOnceItIsClear) {
    gcCameraMode& mode = State().SetUpFollowCamera(0, entity.GetHandle());
    EXPECT_VEC_NEAR(mode.position, 0, -5, 0, kTolerance);
    Cameras().castScript = HitAfter(3.0f);
    UpdateCameraModeOfKind(State(), mode, kTicks);
    // The sweep runs from the anchor out to the eye, so a hit after 3 of the 5 units puts the eye
    // at y = -3.
    EXPECT_VEC_NEAR(mode.position, 0, -3, 0, kTolerance);
    EXPECT_NEAR(mode.target.distance.current, 3.0f, kTolerance);
    // The wall shortens the current distance at once but leaves the goal alone. That difference is
    // what brings the eye back out over later frames.
    EXPECT_EQ(mode.target.distance.goal, 5.0f);
    Cameras().castScript = nullptr;
    UpdateCameraModeOfKind(State(), mode, kTicks);
    // One clear frame moves the eye outwards without reaching 5, so leaving a wall does not make
    // the view jump.
    EXPECT_GT(mode.target.distance.current, 3.0f);
    EXPECT_LT(mode.target.distance.current, 5.0f);
    EXPECT_NEAR(mode.position.y, -mode.target.distance.current, kTolerance);
}

TEST_F(Targets, ChaseKeepsItsPitchGoalUnderHorizontalMotion) {
    gcCameraMode& mode = State().SetUpChaseCamera(0, entity.GetHandle());
    mode.position = V(0, -5, 3);  // above: the direction to the anchor pitches down
    mode.target.viewAngles.current.y = 10.0f;
    entity.PlaceAt(V(1, 0, 0));
    UpdateCameraModeOfKind(State(), mode, kTicks);
    // The goal is the current pitch of 10. Taken from the direction to the anchor, (1, 5, -3), it
    // would be about -30.5 instead.
    EXPECT_NEAR(mode.target.orbitAngles.goal.y, 10.0f, kTolerance);
    EXPECT_VEC_NEAR(mode.target.previousAnchor, 1, 0, 0, kTolerance);
}

TEST_F(Targets, AChaseWallInsideTheMinimumDistanceKeepsTheMinimum) {
    gcCameraMode& mode = State().SetUpChaseCamera(0, entity.GetHandle());
    mode.target.minimumDistance = 2.0f;
    mode.target.turnRate.current.x = 1.0f;  // turning: the goal follows the obstacle
    mode.target.turnRate.goal.x = 1.0f;
    // Mode 0 limits the hit to plain casts, so the slide that moves the eye is not stopped by the
    // same obstacle.
    Cameras().castScript = HitAfter(1.0f, 0);
    UpdateCameraModeOfKind(State(), mode, kTicks);
    // The wall at 1 would pull the goal to 1, but the minimum of 2 wins.
    EXPECT_NEAR(mode.target.distance.goal, 2.0f, kTolerance);
}

TEST_F(Targets, AChaseMoveClippedShortFarOutJumpsToTheAnchorSide) {
    gcCameraMode& mode = State().SetUpChaseCamera(0, entity.GetHandle());
    mode.target.distance.Settle(10.0f);  // beyond 1.5 x the desired 5
    mode.position = V(20, 0, 0);
    // The slide from x = 20 gets 0.01 units far before it is stopped, while casts of other modes
    // miss.
    Cameras().castScript = HitAfter(0.01f, eSphereQuery::kModeSlide);
    UpdateCameraModeOfKind(State(), mode, kTicks);
    // The entity stands at the origin, so the length of the eye's position is its distance from
    // the anchor.
    const float distance = std::sqrt(mode.position.x * mode.position.x + mode.position.y * mode.position.y +
                                     mode.position.z * mode.position.z);
    EXPECT_LT(distance, 11.0f);  // near the anchor, not where the clipped move stopped
    EXPECT_NEAR(mode.target.distance.current, distance, 1e-3f);
}

TEST_F(Targets, TheCollisionSphereReachesTheNearPlanesFarthestCorner) {
    struct Case {
        int32_t width, height;
        float fieldOfView, minimum, radius;
    };
    // At 90 degrees and near distance 0.05 the square case has half sides of 0.05, and the corner
    // lies 0.05 x sqrt(2) = 0.0707 from the plane's centre. For 640 x 480 at 75 degrees across,
    // the half sides 0.0384 and 0.0288 give 0.048, below the expected 0.05, which equals the near
    // distance. The last case shows the caller's minimum winning when it is larger.
    for (const Case& c : {Case{100, 100, 90.0f, 0.0f, 0.0707107f}, Case{640, 480, 75.0f, 0.0f, 0.05f},
                          Case{640, 480, 75.0f, 0.5f, 0.5f}}) {
        gcCameraState& state = State();
        const eScreenRect rect{0, 0, c.width, c.height};
        state.camera.SetViewport(&rect, false);
        state.camera.SetPerspective(c.fieldOfView, 0.05f, 600.0f);
        EXPECT_NEAR(gcViewport::GetNearClipRadius(state, c.minimum), c.radius, kTolerance) << c.width;
    }
}

TEST_F(Targets, CameraSpheresExcludeTheEntityAndItsThreeNearestAncestors) {
    std::vector<std::unique_ptr<kit::CameraEntity>> chain(6);
    for (auto& link : chain) link = std::make_unique<kit::CameraEntity>();
    // Each link is the child of the next, so link 0 has five ancestors, of which links 4 and 5
    // must not be among the exclusions.
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->parent = chain[i + 1].get();
    cVector3 to = V(0, -5, 0);
    cVector3 normal = V(0, 0, 0);
    EXPECT_FALSE(gcViewport::CastCameraSphere(State(), chain[0].get(), 0, V(0, 0, 0), &to, 0.1f, 0, &normal));
    EXPECT_TRUE(Cameras().casts.empty());  // mask 0 casts nothing

    // Slides run in the physics layer; the cast walk records the query.
    EXPECT_FALSE(gcViewport::CastCameraSphere(State(), chain[0].get(), 7, V(0, 0, 0), &to, 0.1f, 0, &normal));
    EXPECT_VEC_NEAR(to, 0, -5, 0, 0.0f);  // a miss leaves it
    ASSERT_EQ(Cameras().casts.size(), 1u);
    const eSphereQuery& query = Cameras().casts[0];
    EXPECT_EQ(query.mask, 7u);
    EXPECT_EQ(query.mode, 0u);
    EXPECT_EQ(query.skipSensors, 1);
    EXPECT_EQ(query.radius, 0.1f);
    EXPECT_NEAR(query.length, 5.0f, kTolerance);
    ASSERT_EQ(query.exclusionCount, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(query.exclusions[i], chain[size_t(i)]->model.get()) << i;

    Cameras().castScript = HitAfter(2.0f);
    cVector3 same = V(0, 0, 0);
    // The script would now report a hit for a walk, so a false result here shows that none took
    // place.
    EXPECT_FALSE(gcViewport::CastCameraSphere(State(), nullptr, -1, V(0, 0, 0), &to, 0.0f, 0, &normal));
    EXPECT_FALSE(gcViewport::CastCameraSphere(State(), nullptr, -1, V(0, 0, 0), &same, 0.1f, 0, &normal));
    EXPECT_EQ(Cameras().casts.size(), 1u);  // no radius or no length: no walk
    EXPECT_TRUE(gcViewport::CastCameraSphere(State(), chain[0].get(), -1, V(0, 0, 0), &to, 0.1f, 0, &normal));
    // The end point is replaced by the sphere's position at the hit, 2 along -y, and the normal
    // points back at the start.
    EXPECT_VEC_NEAR(to, 0, -2, 0, kTolerance);
    EXPECT_VEC_NEAR(normal, 0, 1, 0, kTolerance);
}

TEST_F(Targets, ASlidingCameraSphereSlidesAlongAWall) {
    kit::BipedScene walls;  // a world of its own with the collision queries
    walls.AddWall(V(0, 0, 0), V(1, 0, 0), 8, 4);
    eScene* saved = State().camera.scene;
    State().camera.scene = walls.Scene();
    cVector3 to = V(-2, -2, 1);
    cVector3 normal = V(0, 0, 0);
    // The sphere of radius 0.5 starts touching the wall at x = 0. The motion of -2.5 in x goes
    // into the wall and is dropped, while the -2 in y is kept.
    EXPECT_TRUE(gcViewport::CastCameraSphere(State(), nullptr, 1, V(0.5f, 0, 1), &to, 0.5f, eSphereQuery::kModeSlide,
                                             &normal));
    EXPECT_VEC_NEAR(to, 0.5f, -2, 1, 1e-3f);
    EXPECT_VEC_NEAR(normal, 1, 0, 0, 1e-5f);
    // The camera must not keep pointing at the local world, which dies with this function. The
    // checks above are EXPECT ones, so a failure does not return before this line.
    State().camera.scene = saved;
}

TEST_F(Targets, AnEntityFindsTheCameraOfItsOwnerItsPlayerOrTheViewportFollowingIt) {
    kit::CameraEntity owner, playerEntity, child, followed, unrelated, sixth;
    State(2).ownerEntity = owner.GetHandle();
    playerEntity.player = 1;
    child.parent = &playerEntity;
    GetPlayer(1).viewport = 1;
    sixth.player = 6;
    GetPlayer(6).viewport = 6;
    State(0).SetUpFollowCamera(0, followed.GetHandle());
    struct Case {
        cObject* entity;
        gcCameraState* expected;
    };
    // The child has no player itself and is found through its parent's. The sixth has a player,
    // but viewport 6 leads to no camera state, so the answer is null as for an unrelated entity.
    for (const Case& c : {Case{&owner, &State(2)}, Case{&child, &State(1)}, Case{&followed, &State(0)},
                          Case{&unrelated, nullptr}, Case{&sixth, nullptr}, Case{nullptr, nullptr}}) {
        EXPECT_EQ(FindCameraStateForEntity(c.entity), c.expected);
    }
    gcPlayer* player = nullptr;
    EXPECT_EQ(FindPlayerByViewport(&State(1), &player), 1);
    EXPECT_EQ(player, &GetPlayer(1));
    // When no player matches, the index is kPlayerCount and the pointer is overwritten with null,
    // although it still held player 1 from the call before.
    EXPECT_EQ(FindPlayerByViewport(&State(3), &player), kPlayerCount);
    EXPECT_EQ(player, nullptr);
}

TEST_F(Targets, ATeleportReseatsAFollowCameraAndKeepsOtherModesAsCopied) {
    gcCameraState& state = State();
    state.SetUpFollowCamera(0, entity.GetHandle());
    state.Top().elapsed = 1000;
    state.PushMode(gcCameraMode::kFixed, 100, {});
    state.Top().elapsed = 1000;
    gcCameraMode& top = state.SetUpFollowCamera(100, entity.GetHandle());
    // A shortened distance as after a wall. Reseating must start from the full distance of 5 and
    // not carry this value over.
    top.target.distance.current = 1.0f;
    ASSERT_EQ(state.modeCount, 3);
    entity.PlaceAt(V(10, 0, 0));
    Cameras().castScript = HitAfter(4.0f);
    // Cleared so that the 1 expected below can come from the reseat alone.
    state.snap = 0;
    ReseatFollowingCamera(&entity);
    ASSERT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().kind, gcCameraMode::kFollow);
    EXPECT_EQ(state.snap, 1);
    EXPECT_EQ(state.Top().target.distance.goal, 5.0f);
    // The full distance would put the eye at (10, -5, 0). The scripted hit after 4 stops it at y =
    // -4.
    EXPECT_VEC_NEAR(state.Top().position, 10, -4, 0, kTolerance);  // clipped

    kit::CameraEntity attached;
    state.PushMode(gcCameraMode::kAttach, 0, attached.GetHandle()).position = V(1, 2, 3);
    ReseatFollowingCamera(&attached);  // kind 3 follows nothing
    state.Top().elapsed = 1000;
    state.PushMode(gcCameraMode::kOrbit, 100, attached.GetHandle()).position = V(4, 5, 6);
    ReseatFollowingCamera(&attached);
    ASSERT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().kind, gcCameraMode::kOrbit);
    // The cast script still hits after 4, so the exact match also shows that the copied eye is
    // neither recomputed nor clipped.
    EXPECT_VEC_NEAR(state.Top().position, 4, 5, 6, 0.0f);
}

}  // namespace
