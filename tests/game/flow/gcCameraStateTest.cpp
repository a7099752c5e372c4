/*
 * Checks how a camera state turns goals and a stack of timed modes into one view, from single
 * smoothed values up to whole saved records. UpdateModes advances the stack and blends it into
 * posePosition and poseAngles; Update runs that step, carries the pose into the camera and clears
 * the snap flag. Fog and projection are stepped by their own methods, the bit tests pass a state
 * from a writer to a reader, and the free camera moves the view directly from gamepad input. Most
 * frames are 20 ticks long, so expected values can be worked out by hand.
 */
#include "game/flow/gcCameraState.h"

#include "cCore/cBitStream.h"
#include "cCore/cGUID.h"
#include "cCore/cRandom.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomEnvironment.h"
#include "game/flow/gcMap.h"
#include "tests/game/flow/CameraTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float kTolerance = 1e-4f;
// One frame: at 600 ticks a second, 20 ticks are a thirtieth of a second.
constexpr int32_t kTicks = 20;

float Dt() { return kTicks * kSecondsPerTick; }
// The steps take the frame time and its inverse as separate arguments, so the two have to belong
// together.
float Inv() { return 1.0f / Dt(); }

// ---- Smoothed values ----

TEST(Smoothing, AFloatMovesByItsGainAndStopsOnItsGoalWithFullFactors) {
    struct Case {
        float a, b, expected;
    };
    // The second factor is the share of the remaining distance covered in one step: 75 - 0.85 * 30
    // = 49.5, and a share of 1 lands on 45. The speed limit of 100000 is far above the 765 and 900
    // units a second needed here.
    for (const Case& c : {Case{0.5f, 0.85f, 49.5f}, Case{1.0f, 1.0f, 45.0f}}) {
        cSmoothedFloat value;
        value.Settle(75.0f);
        value.goal = 45.0f;
        value.SetFactors(c.a, c.b, 100000.0f);
        value.Step(Dt(), Inv());
        EXPECT_NEAR(value.current, c.expected, kTolerance) << c.a;
    }
}

TEST(Smoothing, SlowingDownIsNeverLimitedButSpeedingUpIs) {
    cSmoothedFloat fast;
    fast.current = 0.0f;
    fast.goal = 10.0f;
    // Covering 10 units in one frame would take 300 a second, which the limit cuts to 100. Coming
    // down from 1000 to 100 is braking, so the tiny first factor doesn't hold it back.
    fast.velocity = 1000.0f;
    fast.SetFactors(0.001f, 1.0f, 100.0f);
    fast.Step(Dt(), Inv());
    EXPECT_NEAR(fast.velocity, 100.0f, kTolerance);  // the wanted speed at once

    // The copy keeps the goal and the factors, so the starting velocity is what makes the
    // difference.
    cSmoothedFloat slow = fast;
    slow.current = 0.0f;
    slow.velocity = 0.0f;
    slow.Step(Dt(), Inv());
    // The first factor times the maximum speed bounds the gain: 0.001 * 100 = 0.1, since the frame
    // time and its inverse cancel out.
    EXPECT_NEAR(slow.velocity, 0.001f * 100.0f * Inv() * Dt(), kTolerance);  // the acceleration limit
}

TEST(Smoothing, AVectorRestingOnItsGoalStaysFinite) {
    cSmoothedVector value;
    value.Settle(V(1, 2, 3));
    // On its goal the vector has a distance of zero and so no direction; dividing by that length
    // would give NaN, which later steps would carry on.
    for (int i = 0; i < 3; ++i) value.Step(Dt(), Inv());
    EXPECT_TRUE(value.IsFinite());
    EXPECT_VEC_NEAR(value.current, 1, 2, 3, kTolerance);
    EXPECT_VEC_NEAR(value.velocity, 0, 0, 0, kTolerance);
}

TEST(Smoothing, AnglesTakeTheShortWayThroughTheTurnAndPitchStopsShortOfVertical) {
    cSmoothedVector angles;
    angles.Settle(V(170, 80, 0));
    // From 170 to -170 the short way is +20, and 0.85 of it is 17: 187 wraps to -173. Pitch
    // doesn't wrap: 0.85 of 40 would bring it to 114, and it is held at 89.9.
    angles.goal = V(-170, 120, 0);
    angles.SetFactors(0.5f, 0.85f, 100000.0f);
    angles.StepAngles(Dt(), Inv());
    EXPECT_NEAR(angles.current.x, -173.0f, kTolerance);  // 170 + 17, wrapped
    EXPECT_FLOAT_EQ(angles.current.y, 89.9f);            // 80 + 34 held
    angles.Settle(V(0, -80, 0));
    // Settle has set the goal as well, so just the pitch moves, now against the lower limit.
    angles.goal.y = -120.0f;
    angles.StepAngles(Dt(), Inv());
    EXPECT_FLOAT_EQ(angles.current.y, -89.9f);
}

TEST(Smoothing, ANegativeTimeSetsTheValueAtOnceAsZeroDoes) {
    for (int32_t ticks : {0, -600}) {
        cSmoothedFloat value;
        value.Settle(10.0f);
        value.velocity = 3.0f;
        // The leftover velocity of 3 has to go too, or the next step could carry the value past
        // its goal. A negative time can't be used as a divisor, since it would give a negative
        // speed limit.
        value.SetGoal(20.0f, ticks);
        EXPECT_EQ(value.current, 20.0f) << ticks;
        EXPECT_EQ(value.velocity, 0.0f);
        EXPECT_EQ(value.maxSpeed, 100000.0f);
        cSmoothedVector colour;
        colour.SetGoal(V(1, 0, 0), ticks);
        EXPECT_VEC_NEAR(colour.current, 1, 0, 0, 0.0f);
    }
    cSmoothedFloat timed;
    timed.Settle(10.0f);
    timed.SetGoal(20.0f, 600);
    // 600 ticks are one second, so 10 units to go give a limit of 10 a second. The value itself
    // doesn't move until it is stepped.
    EXPECT_NEAR(timed.maxSpeed, 10.0f, kTolerance);
    EXPECT_EQ(timed.current, 10.0f);
}

TEST(Smoothing, BlendAnglesTravelTheShortWayAndTheMemoryFollowsAMovingTarget) {
    cVector3 memory = V(0, 0, 0);
    const cVector3 half = gcCameraMode::BlendAngles(0.5f, V(170, 10, 170), V(-170, 30, -170), memory);
    // Half of the 20 degree turn from 170 lands on the seam, where 180 and -180 are the same
    // angle, so the sign is left out of the check.
    EXPECT_NEAR(std::fabs(half.x), 180.0f, kTolerance);
    EXPECT_NEAR(std::fabs(half.z), 180.0f, kTolerance);
    EXPECT_NEAR(half.y, 20.0f, kTolerance);
    EXPECT_NEAR(memory.x, 20.0f, kTolerance);
    // The target has moved from -170 to -160, so the remembered turn grows from 20 to 30 and the
    // full blend ends on the new target.
    const cVector3 whole = gcCameraMode::BlendAngles(1.0f, V(170, 10, 170), V(-160, 30, -170), memory);
    EXPECT_NEAR(memory.x, 30.0f, kTolerance);  // never -340
    EXPECT_NEAR(whole.x, -160.0f, kTolerance);
}

// ---- The mode stack ----

class Stack : public CameraTest {};

TEST_F(Stack, PushesReplaceStackOrSnapByTheirBlendAndTheStateOfTheTop) {
    gcCameraState& state = State();
    ASSERT_EQ(state.modeCount, 1);
    // Cleared, so that the 1 at the end can come from the push without a blend alone.
    state.snap = 0;
    state.PushMode(2, 100, {});  // the top has not started: replaced
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().kind, 2u);
    state.Top().elapsed = 100;
    // A stacked mode starts at the elapsed ticks of the top less 300, but at most at 0. A negative
    // count means that it waits: here for another 200 ticks.
    EXPECT_EQ(state.PushMode(1, 100, {}).elapsed, -200);  // 100 - 300
    EXPECT_EQ(state.modeCount, 2);
    state.Top().elapsed = 400;
    EXPECT_EQ(state.PushMode(1, 100, {}).elapsed, 0);  // 400 - 300 is not negative
    EXPECT_EQ(state.modeCount, 3);
    EXPECT_EQ(state.snap, 0);
    // A push without a blend drops the whole stack and asks for a snap, since there is nothing to
    // blend from.
    state.PushMode(1, 0, {});
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.snap, 1);
}

TEST_F(Stack, WithSixStackedTheTwoOldestCollapseIntoTheirBlend) {
    gcCameraState& state = State();
    for (int32_t i = 1; i < gcCameraState::kMaxModes; ++i) {
        // A top that hasn't started would be replaced, so it is made to look long running before
        // each push. Five pushes on the first mode give the six that fit.
        state.Top().elapsed = 1000;
        // A pushed mode takes the present pose as its eye, so modes 0 and 1 stand at x 0 and x 1.
        state.posePosition = V(float(i), 0, 0);
        state.PushMode(1, 400, {});
    }
    ASSERT_EQ(state.modeCount, 6);
    state.modes[1].elapsed = 200;  // half-way: smooth step 0.5
    // The push below overwrites these records, so the blend to compare with is worked out
    // beforehand. 200 of 400 ticks is a half, and the smooth step of 0.5 is 0.5, which puts the
    // eye at 0.5.
    gcCameraMode second = state.modes[1];
    const gcCameraMode expected = gcCameraMode::Blend(state.modes[0], second, state.NearDistance());
    state.Top().elapsed = 1000;
    state.PushMode(1, 400, {});
    EXPECT_EQ(state.modeCount, 6);
    EXPECT_VEC_NEAR(state.modes[0].eye, expected.eye.x, 0, 0, kTolerance);
    EXPECT_NEAR(state.modes[0].eye.x, 0.5f, kTolerance);
    // The collapsed record keeps its place: position and base angles follow the blend.
    EXPECT_VEC_NEAR(state.modes[0].position, 0.5f, 0, 0, kTolerance);
    // With the modes above it waiting, the collapsed record alone makes the pose.
    for (int32_t i = 1; i < state.modeCount; ++i) state.modes[i].elapsed = -1000;
    state.UpdateModes(1);
    EXPECT_VEC_NEAR(state.posePosition, 0.5f, 0, 0, kTolerance);  // not the origin
}

TEST_F(Stack, ThePushTellsTheOwnerOrElseTheTargetWhileTheStateIsTheUpdatingOne) {
    gcCameraState& state = State();
    kit::CameraEntity owner, target;
    char ownerName[24], targetName[24];
    // The recorder names entities by their address, so the expected text is built with the same %p
    // format.
    std::snprintf(ownerName, sizeof ownerName, "%p", static_cast<void*>(&owner));
    std::snprintf(targetName, sizeof targetName, "%p", static_cast<void*>(&target));
    state.PushMode(5, 0, target.GetHandle());
    // The last number of the message is 1.0 for a push without a blend and 0.0 for one that
    // blends, as the owner's message below shows.
    EXPECT_EQ(Cameras().calls.back(), std::string("message 45 ") + targetName + " 1.0");
    // The updating state is set just for the time of the send, so that the receiver can find this
    // camera, and is null again afterwards.
    EXPECT_EQ(Cameras().updatingAtSend, &state);
    EXPECT_EQ(UpdatingCameraState, nullptr);
    state.ownerEntity = owner.GetHandle();
    state.PushMode(5, 30, target.GetHandle());
    EXPECT_EQ(Cameras().calls.back(), std::string("message 45 ") + ownerName + " 0.0");
    const size_t before = Cameras().calls.size();
    state.ownerEntity = {};
    state.PushMode(1, 30, {});
    EXPECT_EQ(Cameras().calls.size(), before);  // nobody to tell
}

// ---- Mode updates ----

class Modes : public CameraTest {};

TEST_F(Modes, AWaitingModeHoldsItselfAndThoseAbove) {
    gcCameraState& state = State();
    // The stack is built by hand, because PushMode would replace a top that hasn't started.
    state.modeCount = 3;
    state.modes[0].position = V(1, 0, 0);
    state.modes[1] = state.modes[2] = gcCameraMode{};
    state.modes[1].kind = state.modes[2].kind = gcCameraMode::kFixed;
    state.modes[1].position = V(9, 0, 0);
    state.modes[1].elapsed = -300;
    state.modes[2].blendTicks = state.modes[1].blendTicks = 100;
    state.UpdateModes(kTicks);
    EXPECT_VEC_NEAR(state.posePosition, 1, 0, 0, kTolerance);
    // One frame of 20 ticks brings -300 to -280. The update stops at this mode, so neither it nor
    // the one above adds to the pose.
    EXPECT_EQ(state.modes[1].elapsed, -280);
    EXPECT_EQ(state.modes[2].elapsed, 0);  // never reached
}

TEST_F(Modes, AZeroTickBlendSnapsThatFrame) {
    gcCameraState& state = State();
    state.Update(kTicks);
    state.posePosition = V(0, 0, 0);
    // PushMode returns the new top, so its position can be set before the update reads it.
    state.PushMode(1, 0, {}).position = V(4, 5, 6);
    state.Update(kTicks);
    EXPECT_VEC_NEAR(state.posePosition, 4, 5, 6, kTolerance);
    EXPECT_VEC_NEAR(state.camera.view.translation, 4, 5, 6, kTolerance);
    EXPECT_EQ(state.snap, 0);  // cleared after the update
}

TEST_F(Modes, AfterACompletedBlendEachModeAdvancesOnce) {
    gcCameraState& state = State();
    state.Top().elapsed = 1000;
    state.PushMode(1, 10, {}).position = V(2, 0, 0);
    // The push on the next lines would start its mode at 5 - 300 = -295, so that mode's elapsed
    // ticks are set to 0 by hand to let it run in this frame.
    state.modes[1].elapsed = 5;
    state.PushMode(1, 100, {}).position = V(4, 0, 0);
    state.modes[2].elapsed = 0;
    state.UpdateModes(kTicks);
    // Mode 1 reaches 25 ticks with a blend of 10, so it is complete and the mode below it goes.
    // The records move down by one; going over the moved record again would bring it to 45 instead
    // of 25.
    ASSERT_EQ(state.modeCount, 2);
    EXPECT_EQ(state.modes[0].elapsed, 25);
    EXPECT_EQ(state.modes[1].elapsed, 20);
    // The pose: the completed mode blended towards the top by smooth step 0.2.
    EXPECT_NEAR(state.posePosition.x, 2.0f + 2.0f * 0.2f * 0.2f * (3.0f - 0.4f), kTolerance);
}

TEST_F(Modes, ATargetBlendTurnsPlainWhenItsEntityDies) {
    gcCameraMode a, b;
    b.blendTicks = 100;
    b.elapsed = 50;
    b.orbitBlend = 1;
    a.eye = V(0, 0, 0);
    b.eye = V(10, 0, 0);
    {
        // The entity lives in this block alone. After it the handle in b no longer resolves, and
        // the same two modes blend as plain fixed ones, half-way between 0 and 10.
        kit::CameraEntity followed;
        b.target.entity = followed.GetHandle();
        EXPECT_EQ(gcCameraMode::Blend(a, b, 0.05f).kind, gcCameraMode::kOrbit);
    }
    const gcCameraMode plain = gcCameraMode::Blend(a, b, 0.05f);
    EXPECT_EQ(plain.kind, gcCameraMode::kFixed);
    EXPECT_NEAR(plain.eye.x, 5.0f, kTolerance);
    // A blend of zero ticks has no fraction to work out, as that would divide by zero; the upper
    // mode counts fully instead.
    b.blendTicks = 0;  // counts as complete
    EXPECT_NEAR(gcCameraMode::Blend(a, b, 0.05f).eye.x, 10.0f, kTolerance);
}

TEST_F(Modes, TheFrameEventGoesToTheOwnerOrTheTopTargetUnlessSwitchedOff) {
    gcCameraState& state = State();
    kit::CameraEntity owner, target;
    char ownerName[24], targetName[24];
    std::snprintf(ownerName, sizeof ownerName, "%p", static_cast<void*>(&owner));
    std::snprintf(targetName, sizeof targetName, "%p", static_cast<void*>(&target));
    state.PushMode(2, 0, target.GetHandle());
    // The push has sent a message of its own, which is removed so that the list holds just the
    // frame event.
    Cameras().calls.clear();
    state.UpdateModes(kTicks);
    // The context names the receiver, with its EventHandled byte set.
    const std::string toTarget = std::string("event 46 ") + targetName + " with " + targetName + " handled 1";
    EXPECT_EQ(Cameras().calls, (std::vector<std::string>{toTarget}));
    EXPECT_EQ(Cameras().updatingAtSend, &state);
    state.ownerEntity = owner.GetHandle();
    state.UpdateModes(kTicks);
    EXPECT_EQ(Cameras().calls.back(), std::string("event 46 ") + ownerName + " with " + ownerName + " handled 1");
    // The owner is still set here, so the switch silences the event for an owner too and not just
    // for a target.
    state.noTargetEvent = 1;
    Cameras().calls.clear();
    state.UpdateModes(kTicks);
    EXPECT_TRUE(Cameras().calls.empty());
}

TEST_F(Modes, AFrameEventWhoseScriptsCutTheStackEndsTheUpdateThere) {
    gcCameraState& state = State();
    kit::CameraEntity target;
    state.Top().elapsed = 1000;
    state.PushMode(gcCameraMode::kFixed, 100, target.GetHandle());
    state.Top().position = V(10, 0, 0);
    ASSERT_EQ(state.modeCount, 2);
    // The receiver's scripts cut to a fresh mode while the top is being updated.
    Cameras().onEvent = [&state] { state.PushMode(gcCameraMode::kFixed, 0, {}); };
    state.UpdateModes(kTicks);
    Cameras().onEvent = nullptr;
    EXPECT_EQ(Cameras().Matching({"event"}).size(), 1u);
    ASSERT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().target.entity.value, 0u);
    // The record the event left behind is not blended in.
    EXPECT_VEC_NEAR(state.posePosition, 0, 0, 0, kTolerance);
}

TEST_F(Modes, ShakeMovesEachAngleAtMostTwoDegreesForOneFrame) {
    gcCameraState& state = State();
    state.modes[0].baseAngles = V(10, 20, 30);
    uint32_t seed0 = 0, counter0 = 0, seed1 = 0, counter1 = 0;
    GetRandomState(seed0, counter0);
    bool moved = false;
    // One seed could give a shift too small to notice, so 39 are tried and at least one has to
    // move the heading by more than 0.01.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        SeedUniqueWord(seed);
        state.AddShake(0.5f);
        state.UpdateModes(kTicks);
        EXPECT_EQ(state.shake, 0.0f);
        EXPECT_LE(std::fabs(state.poseAngles.x - 10.0f), 2.0f + kTolerance);
        EXPECT_LE(std::fabs(state.poseAngles.y - 20.0f), 2.0f + kTolerance);
        EXPECT_LE(std::fabs(state.poseAngles.z - 30.0f), 2.0f + kTolerance);
        moved = moved || std::fabs(state.poseAngles.x - 10.0f) > 0.01f;
        // The second update has no shake left and gives the base angles again, so the shift was
        // never stored in them.
        state.UpdateModes(kTicks);
        EXPECT_VEC_NEAR(state.poseAngles, 10, 20, 30, kTolerance);
    }
    EXPECT_TRUE(moved);
    GetRandomState(seed1, counter1);  // the random sequence peers share never moves
    EXPECT_EQ(seed1, seed0);
    EXPECT_EQ(counter1, counter0);
    // 0.7 and 0.7 would add up to 1.4; the shake is held at 1.
    state.AddShake(0.7f);
    state.AddShake(0.7f);
    EXPECT_EQ(state.shake, 1.0f);
}

TEST_F(Modes, AfterResetTheCameraSitsAtTheOriginLookingAlongY) {
    gcCameraState& state = State();
    // A position away from the origin, so that the check shows Reset clearing it.
    state.modes[0].position = V(3, 4, 5);
    state.Reset();
    state.Update(kTicks);
    EXPECT_VEC_NEAR(state.camera.view.translation, 0, 0, 0, 0.0f);
    cVector3 forward;
    // Turning the +y axis by the view's rotation gives the direction in which the camera looks.
    forward.SetRotated(V(0, 1, 0), state.camera.view.rotation);
    EXPECT_VEC_NEAR(forward, 0, 1, 0, kTolerance);
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.modes[0].kind, gcCameraMode::kFixed);
    EXPECT_FALSE(state.ownerEntity.value != 0);
}

// ---- Fog, projection, pause ----

class Fog : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        // The camera names its room and the room its environment by handle, so both need to be
        // registered before the fog can find them.
        ASSERT_TRUE(room.RegisterHandle());
        ASSERT_TRUE(environment.RegisterHandle());
        room.environment = environment.GetHandle();
        environment.fogOn = 1;
        environment.fogStart = 50.0f;
        environment.fogEnd = 400.0f;
        // Red is the high byte and blue the low one: 255, 128 and 64.
        environment.fogColour = 0xFF8040;
        environment.blendTime = 600;
    }
    // The camera enters the room (or no room) this frame.
    void Enter(gcCameraState& state, eRoom* into) {
        state.camera.room = into != nullptr ? into->GetHandle() : cObjectHandle{};
        // A snap would set the fog at once and hide the blending that most of these tests look at.
        state.snap = 0;
        state.UpdateFog(kTicks, true);
    }
    eRoom room;
    eRoomEnvironment environment;
};

TEST_F(Fog, AFoggedRoomBlendsItsDistancesAndTakesItsColourAtOnceWhileFogWasOff) {
    gcCameraState& state = State();
    const float start = state.fogStart.current;
    Enter(state, &room);
    // While there is no fog to be seen there is no colour to blend from, so the new one is taken
    // whole.
    EXPECT_VEC_NEAR(state.fogColour.current, 1.0f, 128.0f / 255.0f, 64.0f / 255.0f, kTolerance);
    EXPECT_LT(state.fogStart.current, start);
    EXPECT_GT(state.fogStart.current, 50.0f);
    EXPECT_EQ(state.fogStart.goal, 50.0f);
    // The blend time of 600 ticks is one second, so the limit is the full distance to the goal per
    // second.
    EXPECT_NEAR(state.fogStart.maxSpeed, start - 50.0f, 1e-1f);  // over the 600 ticks
    // 60 frames of 20 ticks are 1200, twice the blend time, which leaves the smoothing room to
    // settle.
    for (int frame = 0; frame < 60; ++frame) state.UpdateFog(kTicks, false);
    EXPECT_NEAR(state.fogStart.current, 50.0f, 1.0f);
    EXPECT_NE(state.camera.flags & eCamera::kFlagFog, 0u);
    // With the fog on, another colour blends.
    environment.fogColour = 0x0000FF;
    Enter(state, &room);
    EXPECT_GT(state.fogColour.current.x, 0.5f);
    EXPECT_LT(state.fogColour.current.x, 1.0f);
}

TEST_F(Fog, WithoutAnEnvironmentTheFogGoesAtOnceAndSnapReseeds) {
    gcCameraState& state = State();
    const float far = state.FarDistance();
    Enter(state, &room);
    // Leaving for no room doesn't use a blend time: the distances go straight to the far distance
    // and the amount to 0.
    Enter(state, nullptr);
    EXPECT_EQ(state.fogStart.current, far);
    EXPECT_EQ(state.fogEnd.current, far);
    EXPECT_EQ(state.fogAmount.current, 0.0f);
    EXPECT_EQ(state.camera.flags & eCamera::kFlagFog, 0u);
    environment.secondSwitch = 1;
    state.camera.room = room.GetHandle();
    state.snap = 1;
    // The last argument says that no room was entered; the snap alone makes the fog take the
    // environment's values.
    state.UpdateFog(kTicks, false);
    EXPECT_EQ(state.fogStart.current, 50.0f);
    EXPECT_EQ(state.fogEnd.current, 400.0f);
    EXPECT_EQ(state.fogAmount.current, 1.0f);
    EXPECT_EQ(state.camera.weatherFactor, 1.0f);
}

TEST_F(Fog, TheFogIsOnOnlyBelowTheFarDistanceLessAThousandth) {
    gcCameraState& state = State();
    const float far = state.FarDistance();
    // The two distances lie half a thousandth and two thousandths below the far distance, on
    // either side of the limit.
    for (auto [start, on] : {std::pair{far - 0.0005f, false}, std::pair{far - 0.002f, true}}) {
        // Settle moves the goal along with the value, so the step leaves it where the test put it.
        state.fogStart.Settle(start);
        state.snap = 0;
        state.UpdateFog(kTicks, false);
        EXPECT_EQ((state.camera.flags & eCamera::kFlagFog) != 0, on) << start;
    }
}

TEST_F(Fog, TheOrthographicFlagStepsTheOrthoSizeAndAFieldOfViewLeavesIt) {
    gcCameraState& state = State();
    state.orthographic = 1;
    state.orthoSize.goal = 20.0f;
    state.UpdateProjection(kTicks);
    EXPECT_GT(state.orthoSize.current, 1.0f);
    EXPECT_TRUE(state.camera.IsOrthographic());
    // Setting a field of view also switches back to perspective, and a time of 0 applies the angle
    // at once.
    state.SetFieldOfView(60.0f, 0);
    EXPECT_EQ(state.orthographic, 0);
    EXPECT_FALSE(state.camera.IsOrthographic());
    EXPECT_EQ(state.fieldOfView.current, 60.0f);
}

TEST_F(Fog, AFieldOfViewAgainstTheMotionStopsIt) {
    gcCameraState& state = State();
    state.fieldOfView.velocity = 50.0f;
    // The angle starts at 75 and is growing, so a goal of 90 keeps the velocity. A goal of 60 lies
    // the other way and clears it.
    state.SetFieldOfView(90.0f, 600);
    EXPECT_EQ(state.fieldOfView.velocity, 50.0f);
    state.SetFieldOfView(60.0f, 600);
    EXPECT_EQ(state.fieldOfView.velocity, 0.0f);
    // From 75 to 60 in 600 ticks is 15 degrees in one second.
    EXPECT_NEAR(state.fieldOfView.maxSpeed, 15.0f, kTolerance);
}

TEST_F(Fog, APausedMapSkipsModesAndFogButNotTheSlotsOrTheProjection) {
    gcCameraState& state = State();
    // The map isn't handed to the state, which finds the paused map by itself; it just has to
    // exist during the update.
    gcMap map;
    map.mapFlags |= gcMap::kPaused;
    state.modes[0].position = V(3, 0, 0);
    state.fieldOfView.goal = 100.0f;
    state.camera.SetEffectSlot(0, true, 600, {});
    // Set to 0 so that one frame of the 600 tick fade can be read off: 20 / 600.
    state.camera.effects.slots[0].strength = 0.0f;
    state.camera.effects.slots[0].effect = {};
    state.Update(kTicks);
    EXPECT_VEC_NEAR(state.posePosition, 0, 0, 0, 0.0f);
    EXPECT_EQ(state.modes[0].elapsed, 0);
    EXPECT_GT(state.fieldOfView.current, 75.0f);
    EXPECT_NEAR(state.camera.effects.slots[0].strength, 20.0f / 600.0f, kTolerance);
}

}  // namespace

namespace {

// ---- Bits ----

class Bits : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        buffer.assign(1 << 14, 0);
        Rewind();
    }
    // Sets the stream up again at the start of the same bytes, which aren't cleared. It is needed
    // between writing a record and reading it back.
    void Rewind() { stream.Init(buffer.data(), int32_t(buffer.size()), false); }
    std::vector<uint8_t> buffer;
    cBitStream stream;
};

TEST_F(Bits, AStateReadIntoAFreshOneCarriesItsTopModeAndSettings) {
    kit::CameraEntity followed;
    // A node is kept on reading just when the entity has it, so node 3 needs four nodes.
    followed.nodes.resize(4);
    gcCameraState& writer = State(1);
    writer.castMask = 5;
    writer.fieldOfView.Settle(60.0f);
    writer.camera.SetPerspective(60.0f, 0.05f, 300.0f);
    // Each top is made long running, so that the next push stacks and the writer really holds
    // several modes; the reader below ends up with the top one alone.
    writer.Top().elapsed = 1000;
    writer.PushMode(gcCameraMode::kFixed, 100, {});
    writer.Top().elapsed = 1000;
    gcCameraMode& top = writer.SetUpFollowCamera(100, followed.GetHandle());
    top.target.node = 3;
    top.target.minimumDistance = 2.0f;
    top.blendMemory[0] = V(10, 0, 0);
    top.eye = V(1, 2, 3);
    top.angles = V(20, 5, 0);
    writer.WriteBits(stream);
    Rewind();
    gcCameraState& reader = State(2);
    ASSERT_TRUE(reader.ReadBits(stream));
    EXPECT_EQ(reader.modeCount, 1);
    EXPECT_EQ(reader.modes[0].kind, gcCameraMode::kFollow);
    EXPECT_EQ(reader.modes[0].target.node, 3);
    EXPECT_TRUE(reader.modes[0].target.entity == followed.GetHandle());
    EXPECT_EQ(reader.modes[0].target.minimumDistance, 0.0f);  // not carried
    EXPECT_VEC_NEAR(reader.modes[0].blendMemory[0], 0, 0, 0, 0.0f);
    // The eye and angles of the carried mode become the reader's pose, so the view continues from
    // where the writer stood.
    EXPECT_VEC_NEAR(reader.posePosition, 1, 2, 3, 0.0f);
    EXPECT_VEC_NEAR(reader.poseAngles, 20, 5, 0, 0.0f);
    EXPECT_EQ(reader.snap, 1);
    EXPECT_EQ(reader.castMask, 5);
    EXPECT_EQ(reader.fieldOfView.current, 60.0f);
    EXPECT_NEAR(reader.FarDistance(), 300.0f, 1e-3f);
    EXPECT_NE(reader.camera.flags & eCamera::kFlagCut, 0u);
}

TEST_F(Bits, OutOfRangeKindsNodesAndHandlesReadAsTheirSafeForms) {
    kit::CameraEntity followed;
    // Two nodes, so 0 and 1 exist and 2 is the first one out of range.
    followed.nodes.resize(2);
    kit::PlainObject notAnEntity;
    // Registered on purpose: the handle leads to a live object that isn't an entity, which is a
    // different case from a dead handle.
    ASSERT_TRUE(notAnEntity.RegisterHandle());
    struct Case {
        uint32_t kind;
        int32_t node;
        bool entity;
        uint32_t readKind;
        int32_t readNode;
    };
    // Kinds 9 and 0 become 1, while 6 and 4 are kept. Node 2 of two and node -5 become -1. In the
    // last case node 1 is in range, but it falls to -1 because its entity is dropped.
    for (const Case& c : {Case{9, 1, true, 1, 1}, Case{0, 2, true, 1, -1}, Case{6, -5, true, 6, -1},
                          Case{4, 1, false, 4, -1}}) {
        gcCameraState& writer = State(1);
        // The states are shared between the rounds, so what the round before left has to be
        // cleared.
        writer.Reset();
        writer.Top().kind = c.kind;
        writer.Top().target.node = c.node;
        writer.Top().target.entity = c.entity ? followed.GetHandle() : notAnEntity.GetHandle();
        writer.ownerEntity = notAnEntity.GetHandle();
        Rewind();
        writer.WriteBits(stream);
        Rewind();
        gcCameraState& reader = State(2);
        ASSERT_TRUE(reader.ReadBits(stream));
        EXPECT_EQ(reader.modes[0].kind, c.readKind) << c.kind;
        EXPECT_EQ(reader.modes[0].target.node, c.readNode) << c.node;
        EXPECT_EQ(reader.modes[0].target.entity.value != 0, c.entity);
        EXPECT_EQ(reader.ownerEntity.value, 0u);  // not an entity: none
    }
}

TEST_F(Bits, ANonFiniteValueOrAShortStreamLeavesTheCameraAsItWas) {
    gcCameraState& writer = State(1);
    for (int which = 0; which < 3; ++which) {
        writer.Reset();
        writer.castMask = 9;
        if (which == 0) writer.fieldOfView.goal = std::nanf("");
        if (which == 1) writer.Top().target.distance.current = INFINITY;
        Rewind();
        writer.WriteBits(stream);
        // The record itself is whole; the reader is merely given 40 bytes of it.
        if (which == 2) stream.Init(buffer.data(), 40, false);  // cut short
        else Rewind();
        gcCameraState& reader = State(2);
        reader.Reset();
        reader.modes[0].position = V(7, 7, 7);
        EXPECT_FALSE(reader.ReadBits(stream)) << which;
        // The writer's 9 must not show up, so the reader has to have checked the whole record
        // before it changes the state.
        EXPECT_EQ(reader.castMask, -1) << which;
        EXPECT_VEC_NEAR(reader.modes[0].position, 7, 7, 7, 0.0f);
    }
}

// A save restored and saved again writes the same record: the bits a state
// is read from are the bits it writes, for a state just reset (effect slots
// never set) and for one following an entity with slots fading both ways.
TEST_F(Bits, AReadStateWritesTheBitsItWasReadFrom) {
    kit::CameraEntity followed;
    followed.nodes.resize(2);
    for (const bool varied : {false, true}) {
        gcCameraState& writer = State(1);
        writer.Reset();
        if (varied) {
            writer.SetUpFollowCamera(0, followed.GetHandle()).target.node = 1;
            writer.fogStart.SetGoal(40.0f, 60);
            writer.camera.SetEffectSlot(2, true, 300, {});
            writer.camera.SetEffectSlot(5, false, 120, {});
            // One frame is run, so that the fog and the two effect slots are saved in the middle
            // of their changes and not at an end.
            writer.Update(kTicks);
        }
        // The same size as the fixture's buffer, so that the two can be compared whole, including
        // the bytes behind the record.
        std::vector<uint8_t> first(buffer.size(), 0);
        cBitStream out(first.data(), int32_t(first.size()));
        writer.WriteBits(out);
        gcCameraState& reader = State(2);
        reader.Reset();
        cBitStream in(first.data(), int32_t(first.size()));
        ASSERT_TRUE(reader.ReadBits(in)) << varied;
        Rewind();
        reader.WriteBits(stream);
        // An equal position means that the second record has the same number of bits; the next
        // check compares their values.
        EXPECT_EQ(stream.position, out.position) << varied;
        EXPECT_EQ(buffer, first) << varied;
        EXPECT_EQ(reader.camera.effects.slots[0].direction, 0.0f) << "a slot never set keeps its direction";
    }
}

TEST_F(Bits, TheLastHeadingGoalBitOfATargetWins) {
    gcCameraTarget target;
    target.headingGoalOn = 0;
    target.WriteBits(stream);
    // The position is where the next bit would go, so the last one written is one before it.
    const int32_t last = stream.position - 1;
    // Bits count up from the lowest in each byte: bit 19, for example, is bit 3 of byte 2. Setting
    // it makes the last copy of the flag disagree with what was written.
    buffer[size_t(last >> 3)] = uint8_t(buffer[size_t(last >> 3)] | (1u << (last & 7)));
    Rewind();
    gcCameraTarget read;
    ASSERT_TRUE(read.ReadBits(stream));
    EXPECT_EQ(read.headingGoalOn, 1);
    // The read must take exactly as many bits as were written, or whatever follows in the stream
    // would be read out of place.
    EXPECT_EQ(stream.position, last + 1);
}

// ---- Free camera ----

// The camera at the origin looking along +y.
void SetPoseForTest(gcCameraState& state) { state.SetPose(V(0, 0, 0), V(0, 0, 0), true); }

class FreeCamera : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        input = &FreshInput();
        DebugModeEnabled = 1;
        GetPlayer(0).viewport = 0;
        // Player 0 uses controller 1, so the helpers below write to gamepad 1.
        GetPlayer(0).controller = 1;
    }
    void Press(int32_t control) { input->gamepads[1].controls[control].pressed = 1; }
    void Hold(int32_t control, float value) { input->gamepads[1].controls[control].value = value; }
    void Release() {
        for (eInputControl& control : input->gamepads[1].controls) control = eInputControl{};
    }
    eInputRecords* input = nullptr;
};

TEST_F(FreeCamera, ItTogglesFliesTurnsHoldsAndPlacesThePlayersEntity) {
    gcCameraState& state = State();
    state.Update(kTicks);
    EXPECT_EQ(state.UpdateFreeCamera(kTicks), false);  // off
    Press(21);
    EXPECT_TRUE(state.UpdateFreeCamera(kTicks));
    EXPECT_EQ(state.freeCamera, 1);
    // The press has to be taken away, or the next update would see it as another toggle and switch
    // the free camera off.
    Release();
    struct Case {
        int32_t control;
        float value;
        bool fast;
        cVector3 move, turn;  // move in camera axes at rest; turn of heading, pitch
    };
    // The values are for one frame of 20 ticks. With control 11 held, moving is ten times as fast,
    // 0.1 to 1.0, while turning just doubles, -2 to -4.
    const Case cases[] = {
        {0, 1.0f, false, V(0.1f, 0, 0), V(0, 0, 0)},   {2, 1.0f, false, V(0, 0.1f, 0), V(0, 0, 0)},
        {2, 1.0f, true, V(0, 1.0f, 0), V(0, 0, 0)},    {1, 1.0f, false, V(0, 0, 0), V(-2, 0, 0)},
        {3, 1.0f, false, V(0, 0, 0), V(0, -1, 0)},     {1, 1.0f, true, V(0, 0, 0), V(-4, 0, 0)},
    };
    for (const Case& c : cases) {
        // The free camera adds to the view it finds, so each case starts again from the origin.
        SetPoseForTest(state);
        Hold(c.control, c.value);
        if (c.fast) Hold(11, 1.0f);
        EXPECT_TRUE(state.UpdateFreeCamera(kTicks));
        SCOPED_TRACE(c.control);
        EXPECT_VEC_NEAR(state.camera.view.translation, c.move.x, c.move.y, c.move.z, kTolerance);
        cVector3 angles;
        state.camera.view.rotation.GetEulerVector(angles);
        EXPECT_VEC_NEAR(angles, c.turn.x, c.turn.y, 0, 1e-3f);
        Release();
    }
    // Up instead of forward while control 14 is held.
    SetPoseForTest(state);
    Hold(2, 1.0f);
    Hold(14, 1.0f);
    state.UpdateFreeCamera(kTicks);
    EXPECT_VEC_NEAR(state.camera.view.translation, 0, 0, 0.1f, kTolerance);
    Release();
    // Hold: the normal update runs.
    Press(10);
    EXPECT_FALSE(state.UpdateFreeCamera(kTicks));
    EXPECT_EQ(FreeCameraHold, 1);
    Release();
    Press(10);
    EXPECT_TRUE(state.UpdateFreeCamera(kTicks));
    Release();
    // Placing player 0's entity: the root of its chain goes where the camera is.
    kit::CameraEntity rider, mount;
    // The rider hangs on the mount, so the mount, as the root, is the one that has to be moved.
    rider.parent = &mount;
    GetPlayer(0).entity = rider.GetHandle();
    SetPoseForTest(state);
    // The camera still moves in this frame before the entity is placed, which is why the expected
    // y is 0.10 and not 0.
    Hold(2, 1.0f);
    Press(8);
    EXPECT_TRUE(state.UpdateFreeCamera(kTicks));
    char expected[96];
    std::snprintf(expected, sizeof expected, "setTransform %p 0.00 0.10 0.00", static_cast<void*>(&mount));
    EXPECT_EQ(Cameras().Matching({"setTransform"}), (std::vector<std::string>{expected}));
    // Placing the entity also ends the free camera.
    EXPECT_EQ(state.freeCamera, 0);
}

TEST_F(FreeCamera, NothingHappensWithoutDebugMode) {
    DebugModeEnabled = 0;
    // The same press that switches the free camera on in the test above, so the missing debug mode
    // is what stops it.
    Press(21);
    EXPECT_FALSE(State().UpdateFreeCamera(kTicks));
    EXPECT_EQ(State().freeCamera, 0);
}

}  // namespace
