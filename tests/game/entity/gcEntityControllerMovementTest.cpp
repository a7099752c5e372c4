// The controllers' base movement form (positions, angles and velocities as
// clamped fixed point; reading places the entity keeping the velocity) and
// the facing smoothing.
#include "cCore/cBitStream.h"
#include "cCore/cMath.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/script/gcStatementList.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitNav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

// Two entities of one template, each with the kit's test controller in slot 0. The writer is the
// one most tests move; the reader receives its movement or serves as a move target.
class ControllerMovement : public testing::Test {
protected:
    void SetUp() override {
        // The kit classes are registered and the controller slot filled before the entities are
        // placed, since the entities get their controllers from the template.
        kit::RegisterEntityKitClasses();
        entityTemplate = world.MakeTemplate("mover");
        ASSERT_TRUE(entityTemplate->controllerTemplates.Resize(1));
        entityTemplate->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        writer = world.Place(entityTemplate, "writer");
        reader = world.Place(entityTemplate, "reader");
        ASSERT_NE(ControllerOf(writer), nullptr);
        ASSERT_NE(writer->movementState, nullptr);
        ASSERT_NE(reader->movementState, nullptr);
        SetEntityLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // The sink captures this fixture, so it has to go before the fixture does.
    void TearDown() override { SetEntityLogSink({}); }
    static gcEntityController* ControllerOf(gcEntity* entity) {
        return gcEntityController::Cast(entity->controllers.GetElement(0));
    }
    // Passing true stops the entity: its velocity is zeroed and it is marked as moved for this
    // frame. Tests therefore set a velocity after calling this, and clear the Moved flag before a
    // TransformStep that is meant to act.
    void Place(gcEntity* entity, const cVector3& position, const cVector3& angles) {
        cTransform transform;
        transform.rotation.SetFromEulerVector(angles);
        transform.translation = position;
        entity->SetTransform(transform, true);
    }
    // Writes the writer's movement and reads it into the reader.
    void Carry() {
        // Both streams start at the first bit of the same buffer. The log is cleared between
        // writing and reading, so afterwards it holds just what the read caused.
        cBitStream out(buffer, sizeof buffer);
        ControllerOf(writer)->WriteMovement(out, true);
        cBitStream in(buffer, sizeof buffer);
        kit::EntityLog().clear();
        ControllerOf(reader)->ReadMovement(in, false);
    }
    kit::EntityWorld world;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* writer = nullptr;
    gcEntity* reader = nullptr;
    std::vector<std::string> lines;
    uint8_t buffer[64] = {};
};

// The tolerances are one step of each field: 1/2048 for positions and 1/1024 for velocities, with
// a quarter degree allowed for angles. The values are chosen off the steps, so rounding does take
// place.
TEST_F(ControllerMovement, RoundTripsWithinTheFieldStepsAndPlacesTheReaderKeepingTheVelocity) {
    Place(writer, {1234.56789f, -77.0003f, 3.14159f, 0.0f}, {33.3f, -12.6f, 5.1f, 0.0f});
    writer->movementState->velocity = {-3.0007f, 1000.4f, 0.1234f, 0.0f};
    Carry();
    const cTransform& placed = reader->GetTransform();
    EXPECT_NEAR(placed.translation.x, 1234.56789f, 1.0f / 2048);
    EXPECT_NEAR(placed.translation.y, -77.0003f, 1.0f / 2048);
    EXPECT_NEAR(placed.translation.z, 3.14159f, 1.0f / 2048);
    cVector3 angles{};
    placed.rotation.GetEulerVector(angles);
    EXPECT_NEAR(angles.x, 33.3f, 0.25f);
    EXPECT_NEAR(angles.y, -12.6f, 0.25f);
    EXPECT_NEAR(angles.z, 5.1f, 0.25f);
    const cVector3& velocity = reader->movementState->velocity;
    EXPECT_NEAR(velocity.x, -3.0007f, 1.0f / 1024);
    EXPECT_NEAR(velocity.y, 1000.4f, 1.0f / 1024);
    EXPECT_NEAR(velocity.z, 0.1234f, 1.0f / 1024);
    // Placed through SetTransform without stopping: the controller hears it
    // as no teleport, and the velocity read stays.
    const std::vector<std::string>& log = kit::EntityLog();
    EXPECT_NE(std::find(log.begin(), log.end(), "transform-set reader 0"), log.end());
    EXPECT_TRUE(lines.empty());
}

// Positions run from -8192 to one step below 8192, velocities from -2048 to one step below 2048.
// Wrapping would turn x = 8200 into 8200 - 16384 = -8184, on the far side of the world; clamping
// keeps it at the near edge.
TEST_F(ControllerMovement, FieldsBeyondTheirRangeArriveClampedNotWrappedWithOneLinePerEntity) {
    Place(writer, {8200.0f, -9000.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    writer->movementState->velocity = {5000.0f, -3000.0f, 0.0f, 0.0f};
    Carry();
    EXPECT_FLOAT_EQ(reader->GetTransform().translation.x, 8192.0f - 1.0f / 2048);
    EXPECT_FLOAT_EQ(reader->GetTransform().translation.y, -8192.0f);
    EXPECT_FLOAT_EQ(reader->movementState->velocity.x, 2048.0f - 1.0f / 1024);
    EXPECT_FLOAT_EQ(reader->movementState->velocity.y, -2048.0f);
    // Four fields were out of range, yet one line is logged, and the second carry adds none.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("writer"), std::string::npos);
    Carry();
    EXPECT_EQ(lines.size(), 1u);
}

// The positions arrive whole here, but the reader keeps even its old position. The read must
// therefore have the complete block before it changes anything, or an entity could end up with a
// new place and an old velocity.
TEST_F(ControllerMovement, AShortStreamAppliesNothing) {
    Place(reader, {5.0f, 6.0f, 7.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    reader->movementState->velocity = {1.0f, 2.0f, 3.0f, 0.0f};
    Place(writer, {100.0f, 200.0f, 300.0f, 0.0f}, {10.0f, 0.0f, 0.0f, 0.0f});
    writer->movementState->velocity = {9.0f, 9.0f, 9.0f, 0.0f};
    cBitStream out(buffer, sizeof buffer);
    ControllerOf(writer)->WriteMovement(out, true);
    // A position range of 16384 in steps of 1/2048 needs 25 bits, so three coordinates take 75 of
    // these 80 bits and the angles are cut off.
    cBitStream in(buffer, 10);  // the positions only
    ControllerOf(reader)->ReadMovement(in, false);
    EXPECT_FLOAT_EQ(reader->GetTransform().translation.x, 5.0f);
    EXPECT_FLOAT_EQ(reader->movementState->velocity.x, 1.0f);
}

// The factor is the share of the angle gap that remains after a call, so a call covers 1 - factor
// of it. With 0.85 a gap of 180 moves 180 * 0.15 = 27 degrees. A target of -190 is first wrapped
// to 170 and gives 25.5. The tick count does not change the share, so the speed of turning depends
// on how often this is called.
TEST_F(ControllerMovement, SmoothFacingWrapsOnlyBeyond180SnapsAndBlendsOncePerCall) {
    struct Case {
        float targetYaw;
        float factor;
        int32_t ticks;
        float expected;
    };
    const Case cases[] = {
        {180.0f, 0.85f, 20, 27.0f},      // exactly 180: not wrapped
        {-190.0f, 0.85f, 20, 25.5f},     // beyond: taken as 170
        {190.0f, 0.85f, 20, -25.5f},     // taken as -170
        {10.0f, 0.85f, 1, 1.5f},         // 15 % whatever the ticks
        {10.0f, 0.85f, 600, 1.5f},
        {10.0f, 0.0f, 20, 10.0f},
        {10.0f, 1.0f, 20, 0.0f},
        {0.000009f, 0.85f, 20, 0.000009f},  // within 1e-5: the target
    };
    Place(writer, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_NE(writer->GetCurrentController(), nullptr);
    gcMovementState& state = *writer->movementState;
    for (const Case& c : cases) {
        state.targetAngles = {c.targetYaw, 20.0f, 0.0f, 0.0f};
        // Just the yaw factor varies. The pitch keeps its 0.85, which is why y comes out as 20 *
        // 0.15 = 3 in each case.
        state.facingFactors[0] = c.factor;
        cVector3 angles{};
        ControllerOf(writer)->SmoothFacing(angles, c.ticks);
        EXPECT_NEAR(angles.x, c.expected, 1e-4f) << c.targetYaw << " " << c.factor << " " << c.ticks;
        EXPECT_NEAR(angles.y, 20.0f * 0.15f, 1e-4f);
        EXPECT_FLOAT_EQ(angles.z, 0.0f);
    }
}

// Index -1 means no current controller. There is then no smoothing and the target angles are
// handed over whole.
TEST_F(ControllerMovement, SmoothFacingWithoutACurrentControllerGivesTheTargetAngles) {
    writer->currentController = -1;
    writer->movementState->targetAngles = {90.0f, -45.0f, 12.0f, 0.0f};
    cVector3 angles{};
    ControllerOf(writer)->SmoothFacing(angles, 20);
    EXPECT_FLOAT_EQ(angles.x, 90.0f);
    EXPECT_FLOAT_EQ(angles.y, -45.0f);
    EXPECT_FLOAT_EQ(angles.z, 12.0f);
}

}  // namespace

namespace {

cTransform Placed(float x, float yaw) {
    cTransform transform;
    transform.rotation.SetFromEuler(yaw, 0.0f, 0.0f);
    transform.translation = {x, 0.0f, 0.0f, 0.0f};
    return transform;
}

// StepMoveTo works on the transform passed in and leaves placing the entity to its caller. Each
// case arms a fresh move, so the countdown of one does not carry into the next.
TEST_F(ControllerMovement, StepMoveToGoesItsFractionAndLandsExactlyOnTheLastStep) {
    struct Case {
        uint32_t remaining;
        int32_t ticks;
        float expectedX;
        bool ends;
    };
    // The step is taken off the countdown before the fraction is formed. From 100 ticks, 20 leave
    // 80, and 20/80 of 100 units is 25. From 40 they leave 20, so 20/20 covers the whole way. From
    // 30 just 10 are left, fewer than the step, so the transform is set to the target and the move
    // ends.
    const Case cases[] = {
        {100, 20, 25.0f, false},  // 20 of the 80 left
        {40, 20, 100.0f, false},  // 20 of the 20 left
        {30, 20, 100.0f, true},   // fewer left than the step: lands
        {100, 0, 0.0f, false},    // no ticks: nothing
        {100, -5, 0.0f, false},
    };
    for (const Case& c : cases) {
        writer->SetMoveTransform(Placed(100.0f, 0.0f), c.remaining, false);
        cTransform transform = Placed(0.0f, 0.0f);
        writer->StepMoveTo(c.ticks, transform);
        EXPECT_FLOAT_EQ(transform.translation.x, c.expectedX) << c.remaining << " " << c.ticks;
        // Covering the whole distance does not end the move by itself: the 40 tick case reaches
        // 100 with its flag still set. The flag goes when the countdown has fallen below the step.
        EXPECT_EQ((writer->movementState->moveFlags & gcMovementState::kMoveToTransform) == 0, c.ends)
            << c.remaining << " " << c.ticks;
    }
}

TEST_F(ControllerMovement, StepMoveToTurnsTheYawUnlessTheMoveKeepsTheRotation) {
    gcMovementState& state = *writer->movementState;
    for (const bool keeps : {false, true}) {
        // The first pass leaves a target yaw of 80 behind, which would hide that the second pass
        // must not write one.
        state.targetAngles = {0.0f, 0.0f, 0.0f, 0.0f};
        writer->SetMoveTransform(Placed(100.0f, 80.0f), 100, keeps);
        cTransform transform = Placed(0.0f, 0.0f);
        writer->StepMoveTo(20, transform);  // a quarter
        EXPECT_NEAR(transform.rotation.GetHeading(), keeps ? 0.0f : 20.0f, 1e-3f) << keeps;
        // The target yaw jumps to the full 80 at the first step, while the transform has turned
        // just a quarter of it, 20 degrees.
        EXPECT_NEAR(state.targetAngles.x, keeps ? 0.0f : 80.0f, 1e-3f) << keeps;
        // After the first step 80 ticks are left. This one uses them up, leaving 0, so it counts
        // as the last step and clears the move requests.
        writer->StepMoveTo(80, transform);  // the last step
        EXPECT_FLOAT_EQ(transform.translation.x, 100.0f);
        EXPECT_NEAR(transform.rotation.GetHeading(), keeps ? 0.0f : 80.0f, 1e-3f) << keeps;
        EXPECT_EQ(state.moveFlags & gcMovementState::kMoveRequests, 0u);
    }
}

// The target is looked up again on each step, so a move has to cope with its entity disappearing
// halfway. It then gives up its request and leaves the transform where the last step put it.
TEST_F(ControllerMovement, StepMoveToAnEntityFollowsItAndEndsWithoutMovingWhenItIsGone) {
    Place(reader, {60.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    writer->SetMoveTarget(reader, -1, 100, true);
    cTransform transform = Placed(0.0f, 0.0f);
    writer->StepMoveTo(50, transform);
    EXPECT_FLOAT_EQ(transform.translation.x, 60.0f);  // 50 of the 50 left
    writer->movementState->target = cObjectHandle{};  // the target vanished
    writer->StepMoveTo(10, transform);
    EXPECT_FLOAT_EQ(transform.translation.x, 60.0f);
    EXPECT_EQ(writer->movementState->moveFlags & gcMovementState::kMoveRequests, 0u);
}

}  // namespace

namespace {

// Velocity is the distance moved over the time of the step, at 600 ticks a second: 1 unit in 20
// ticks is 1 / (20/600) = 30 units a second.
TEST_F(ControllerMovement, TheTransformStepPlacesTheEntityAndDerivesItsVelocity) {
    struct Case {
        float move;
        int32_t ticks;
        float expectedVelocity;
    };
    // The tiny move still places the entity at its new x; just the velocity is held at zero, where
    // the plain quotient would be 0.0003. Without ticks neither is touched, which also avoids
    // dividing by zero.
    const Case cases[] = {
        {1.0f, 20, 30.0f},       // 1 unit in 1/30 s
        {0.00001f, 20, 0.0f},    // 1e-10 squared: still
        {1.0f, 0, 0.0f},         // no ticks: nothing happens
    };
    for (const Case& c : cases) {
        Place(writer, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
        // Placing marked the entity as moved, and a step skips an entity with that mark, as the
        // next test shows.
        writer->entityFlags &= ~entityflags::Moved;  // a new frame
        writer->movementState->moveFlags |= gcMovementState::kMovedSinceNavigation;
        cTransform transform = Placed(c.move, 0.0f);
        ControllerOf(writer)->TransformStep(c.ticks, transform);
        EXPECT_FLOAT_EQ(writer->movementState->velocity.x, c.expectedVelocity) << c.move << " " << c.ticks;
        EXPECT_FLOAT_EQ(writer->GetTransform().translation.x, c.ticks > 0 ? c.move : 0.0f);
        // The mark set above stays in the two cases that leave the velocity at zero and is gone
        // after the one that moves.
        EXPECT_EQ((writer->movementState->moveFlags & gcMovementState::kMovedSinceNavigation) != 0,
                  c.expectedVelocity == 0.0f);
    }
}

// The Moved flag from the placing is left set on purpose. The step to x = 9 must then be dropped,
// or it would undo the teleport and derive a velocity from the jump.
TEST_F(ControllerMovement, TheTransformStepLeavesAFrameATeleportMovedAlone) {
    Place(writer, {5.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});  // stops the entity
    cTransform transform = Placed(9.0f, 0.0f);
    ControllerOf(writer)->TransformStep(20, transform);
    EXPECT_FLOAT_EQ(writer->GetTransform().translation.x, 5.0f);
    EXPECT_FLOAT_EQ(writer->movementState->velocity.x, 0.0f);
}

// The transform passed in equals the current one, so the distance comes from the armed move: 20 of
// the 80 ticks left give 25 units, and 25 * 30 = 750 units a second. The log is cleared after the
// placing because placing writes a line of its own.
TEST_F(ControllerMovement, TheTransformStepTakesTheMoveTargetStepAndTellsTheController) {
    Place(writer, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    writer->entityFlags &= ~entityflags::Moved;
    writer->SetMoveTransform(Placed(100.0f, 0.0f), 100, true);
    kit::EntityLog().clear();
    cTransform transform = writer->GetTransform();
    ControllerOf(writer)->TransformStep(20, transform);
    EXPECT_FLOAT_EQ(writer->GetTransform().translation.x, 25.0f);
    EXPECT_FLOAT_EQ(writer->movementState->velocity.x, 25.0f * 30.0f);
    EXPECT_EQ(kit::EntityLog(), std::vector<std::string>{"transform-set writer 1"});
}

// No navigation mesh is registered in this test, so a refresh can't succeed. The handler on entry
// 18 makes the failure visible in the log.
TEST_F(ControllerMovement, AFailedNavigationRefreshResetsTheLocationAndSendsEntry18) {
    world.AddHandler(writer, "lost", 18, true);
    Place(writer, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    writer->entityFlags &= ~entityflags::Moved;
    gcMovementState& state = *writer->movementState;
    // Any refresh that fails resets the triangle to 255, which stands for no location. Starting
    // from another number shows whether that has happened.
    state.navLocation.triangle = 3;
    state.moveFlags |= gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation;
    // Following a path whose target is not located: no refresh yet.
    state.moveFlags |= gcMovementState::kFollowsPath;
    kit::EntityLog().clear();
    cTransform transform = Placed(0.0f, 0.0f);
    ControllerOf(writer)->TransformStep(20, transform);
    EXPECT_TRUE(kit::EntityLog().empty());
    EXPECT_EQ(state.navLocation.triangle, 3u);
    // No mesh to stand on: the refresh fails.
    state.moveFlags &= ~gcMovementState::kFollowsPath;
    ControllerOf(writer)->TransformStep(20, transform);
    EXPECT_EQ(state.navLocation.triangle, 255u);
    // Both marks go with the failure, so the entity no longer counts as navigating and the refresh
    // is not tried again for the same movement.
    EXPECT_EQ(state.moveFlags & (gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation), 0u);
    EXPECT_EQ(kit::EntityLog(), std::vector<std::string>{"handler lost 18 by writer"});
}

}  // namespace

namespace {

TEST_F(ControllerMovement, UpdateCountsTheNavigationTicks) {
    gcEntityController& controller = *ControllerOf(writer);
    controller.navigationTicks = 5;
    // The qualified call runs the base class's Update whatever the kit's controller overrides. 5 +
    // 20 gives 25, and the negative step adds nothing.
    controller.gcEntityController::Update(20);
    controller.gcEntityController::Update(-3);  // never backwards
    EXPECT_EQ(controller.navigationTicks, 25u);
}

// The counter tells the two ways apart: resolving afresh sets it to 0, while re-locating from the
// known triangle leaves it alone. 1200 ticks, two seconds, is the last value at which re-locating
// is still used.
TEST_F(ControllerMovement, TheNavigationLocationIsReLocatedWithin1200TicksAndResolvedAfreshAfter) {
    kit::NavMeshSet meshes;
    kit::AddNavGrid(meshes);
    meshes.RegisterAll();
    gcEntityController& controller = *ControllerOf(writer);
    eNavLocation& location = writer->movementState->navLocation;
    Place(writer, {1.5f, 1.25f, 0.25f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    controller.navigationTicks = 50;
    ASSERT_TRUE(controller.UpdateNavLocation());  // no location yet: resolved
    EXPECT_EQ(controller.navigationTicks, 0u);
    ASSERT_TRUE(location.IsValid());
    const uint32_t first = location.triangle;
    // One unit along x is enough to reach another triangle of the grid, so an unchanged location
    // would be noticed.
    Place(writer, {2.5f, 1.25f, 0.25f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    controller.navigationTicks = 1200;
    ASSERT_TRUE(controller.UpdateNavLocation());  // re-located from its triangle
    EXPECT_EQ(controller.navigationTicks, 1200u);
    EXPECT_NE(location.triangle, first);
    EXPECT_FLOAT_EQ(location.position.x, 2.5f);
    EXPECT_FLOAT_EQ(location.position.z, 0.25f);
    controller.navigationTicks = 1201;
    ASSERT_TRUE(controller.UpdateNavLocation());
    EXPECT_EQ(controller.navigationTicks, 0u);
    Place(writer, {50.0f, 50.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});  // off every mesh
    // An old location forces a fresh resolve, and with no mesh under the entity that has nothing
    // to find and returns false.
    controller.navigationTicks = 1201;
    EXPECT_FALSE(controller.UpdateNavLocation());
}

}  // namespace

namespace {

// The writer already follows a straight path of 10 units and has both ways to hear of an arrival:
// a script handler on entry 16 and an arrival action that logs its label.
class ControllerPath : public ControllerMovement {
protected:
    void SetUp() override {
        // The base goes first, as it creates the writer used below. The follower starts from the
        // writer's place, so the entity is put at the path's start before that, and the log is
        // cleared last to drop the line from placing.
        ControllerMovement::SetUp();
        kit::SetTwoNodePath(*path);  // (0,0,0) to (10,0,0)
        ASSERT_TRUE(path->RegisterHandle());
        Place(writer, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
        state().pathFollower.Set(path->GetHandle(), writer->GetTransform().translation, 0.0f, 1.0f, false, false);
        state().moveFlags |= gcMovementState::kFollowsPath;
        auto* statement = new kit::ScriptLogStatement;
        statement->label = "arrival";
        statement->entry = 16;
        arrival.Append(statement);
        state().arrivalAction = &arrival;
        world.AddHandler(writer, "arrived", 16, true);
        kit::EntityLog().clear();
    }
    gcMovementState& state() { return *writer->movementState; }
    // The base's step: the kit controller only records its own.
    void Step() { ControllerOf(writer)->gcEntityController::PathStep(20); }
    std::unique_ptr<ePath> path = std::make_unique<ePath>();
    gcStatementList arrival{nullptr};
};

// The handler runs before the action, and the log fixes that order. The action pointer is cleared
// on arrival, so a second arrival can't run it again. The last step still reports an arrival
// although kFollowsPath is gone, so it is for the caller of PathStep to look at that flag.
TEST_F(ControllerPath, ArrivalSendsEntry16AndRunsTheArrivalActionOnce) {
    state().velocity = {6.0f, 0.0f, 0.0f, 0.0f};  // 0.2 units in 20 ticks
    Step();
    EXPECT_TRUE(kit::EntityLog().empty());
    EXPECT_NE(state().moveFlags & gcMovementState::kFollowsPath, 0u);
    state().velocity = {600.0f, 0.0f, 0.0f, 0.0f};  // 20 units: past the end
    Step();
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"handler arrived 16 by writer", "arrival 16 by writer"}));
    EXPECT_EQ(state().moveFlags & gcMovementState::kFollowsPath, 0u);
    EXPECT_EQ(state().arrivalAction, nullptr);
    kit::EntityLog().clear();
    Step();  // arrived again: the action is gone
    EXPECT_EQ(kit::EntityLog(), std::vector<std::string>{"handler arrived 16 by writer"});
}

// Each step would cover 20 units of a path 10 long, so the follower has run past the end from the
// first step on. The flag keeps both the entry and the action back and the entity goes on
// following.
TEST_F(ControllerPath, APathWithoutArrivalNeverArrives) {
    state().moveFlags |= gcMovementState::kPathWithoutArrival;
    state().velocity = {600.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 3; ++i) Step();
    EXPECT_TRUE(kit::EntityLog().empty());
    EXPECT_NE(state().moveFlags & gcMovementState::kFollowsPath, 0u);
    EXPECT_EQ(state().arrivalAction, &arrival);
}

TEST_F(ControllerPath, ANavigationTargetWithin1IsDroppedOnTheWay) {
    kit::NavMeshSet meshes;
    kit::AddNavGrid(meshes);
    meshes.RegisterAll();
    state().velocity = {6.0f, 0.0f, 0.0f, 0.0f};
    // Placing stops the entity, so the loop sets the velocity again. At 0.2 units a step it stays
    // far from the path's end, and no arrival mixes with the check.
    Place(writer, {1.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});
    // From (1, 1) the target at x = 3.5 is about 2.5 units away and stays. The one at x = 1.5 is
    // about 0.56 away, within 1, and is dropped: its flag is cleared and its triangle goes back to
    // 255.
    for (const auto& [x, dropped] : {std::pair{3.5f, false}, std::pair{1.5f, true}}) {
        state().velocity = {6.0f, 0.0f, 0.0f, 0.0f};
        state().navDestination.position = {x, 1.25f, 0.0f, 0.0f};
        ASSERT_TRUE(state().navDestination.Resolve());
        state().moveFlags |= gcMovementState::kNavigationTargetLocated | gcMovementState::kMovedSinceNavigation;
        Step();
        EXPECT_EQ((state().moveFlags & gcMovementState::kNavigationTargetLocated) == 0, dropped) << x;
        EXPECT_EQ(state().navDestination.triangle == 255, dropped) << x;
    }
}

}  // namespace

namespace {

TEST_F(ControllerPath, FollowPathWithTeleportPlacesTheEntityStoppedAndFacingAlongThePath) {
    // Set beforehand to show that the call clears it: the flags must end as kFollowsPath alone.
    // The eighth argument decides on kPathWithoutArrival, the fifth on the teleport.
    state().moveFlags = gcMovementState::kPathWithoutArrival;
    state().velocity = {3.0f, 0.0f, 0.0f, 0.0f};
    gcStatementList empty{nullptr};
    ControllerOf(writer)->FollowPath(path.get(), 0.5f, 1.0f, false, true, false, false, false, &empty);
    const cTransform& placed = writer->GetTransform();
    // Half of a path of 10 units puts the entity at x = 5.
    EXPECT_NEAR(placed.translation.x, 5.0f, 1e-4f);
    // Facing towards the end, not back towards the start.
    EXPECT_NEAR(placed.rotation.GetHeading(), path->GetOrientationAt(0.5f, false).GetHeading(), 1e-3f);
    // The orientation for the opposite direction must be more than a quarter turn away; otherwise
    // the check above could pass with the entity facing backwards.
    EXPECT_GT(std::fabs(AngleDifferenceDegrees(placed.rotation.GetHeading(),
                                               path->GetOrientationAt(0.5f, true).GetHeading())), 90.0f);
    EXPECT_FLOAT_EQ(state().velocity.x, 0.0f);
    EXPECT_EQ(state().moveFlags, gcMovementState::kFollowsPath);
    EXPECT_EQ(state().arrivalAction, nullptr);  // an empty event is not kept
}

TEST_F(ControllerPath, FollowPathLocatesTheNavigationDestinationWhenAsked) {
    kit::NavMeshSet meshes;
    kit::AddNavGrid(meshes);
    meshes.RegisterAll();
    for (int32_t i = 0; i < 2; ++i) path->nodes[i].position.y = 1.5f;  // over the grid
    for (const bool locate : {false, true}) {
        state().moveFlags = gcMovementState::kNavigates;
        // Cleared in each pass, so a valid destination can come just from this call.
        state().navDestination = eNavLocation{};
        ControllerOf(writer)->FollowPath(path.get(), 0.13f, 1.0f, false, false, false, locate, true, &arrival);
        EXPECT_EQ((state().moveFlags & gcMovementState::kNavigationTargetLocated) != 0, locate) << locate;
        EXPECT_EQ(state().navDestination.IsValid(), locate) << locate;
        EXPECT_NE(state().moveFlags & gcMovementState::kPathWithoutArrival, 0u);
        EXPECT_EQ(state().arrivalAction, &arrival);
    }
    // Without the teleport argument FollowPath sets up the following and leaves moving the entity
    // to the later steps.
    EXPECT_FLOAT_EQ(writer->GetTransform().translation.x, 0.0f);  // not moved
}

TEST_F(ControllerPath, FollowPathOnAPathWithoutNodesDoesNothing) {
    ePath bare;
    // Zeroed first, so any flag set by the call would show. Even with a teleport asked for, a path
    // without nodes has no place to offer, and the call leaves the flags unset.
    state().moveFlags = 0;
    ControllerOf(writer)->FollowPath(&bare, 0.0f, 1.0f, false, true, false, false, false, &arrival);
    EXPECT_EQ(state().moveFlags, 0u);
}

}  // namespace
