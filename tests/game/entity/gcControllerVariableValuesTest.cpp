// The controller variable values: the movement state through the current
// controller, the biped, flying and rigid-body controllers, and the
// partial-body and look-at controllers; who may read and write them.
#include "game/entity/gcControllerVariableValues.h"

#include "engine/geometry/eDynamicModelLookAtTemplate.h"
#include "engine/geometry/eDynamicModelTemplate.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/eCollisionBody.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "game/entity/gcBipedController.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcFlyingController.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitNav.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

// An entity "e" with a test controller, the initiator of the running frame.
class ControllerValues : public EntityStatementTest {
protected:
    // The controller template has to be in place before the entity is made, because the entity
    // gets its controller from its template; an entity of a template without any has none. The
    // tests read and write through the context's initiator, so a test that wants another entity
    // only has to change that pointer.
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        ASSERT_TRUE(red->controllerTemplates.Resize(1));
        red->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        entity = Active(red, "e");
        ASSERT_NE(entity->GetCurrentController(), nullptr);
        state = entity->movementState;
        ASSERT_NE(state, nullptr);
        context.initiator = entity;
    }
    // The session flags are global, so a test that called OwnedElsewhere would otherwise leave a
    // running session behind for the next one.
    void TearDown() override {
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }
    // This machine no longer controls the entity.
    void OwnedElsewhere() {
        // Both parts matter: a session is running, and the owner is set to another machine's
        // number. This acts on the fixture's `entity`, so a test about another entity must point
        // `entity` at it first. A failed ASSERT here leaves only this helper, not the calling
        // test.
        NetworkSessionFlags = NetworkSessionRunning;
        entity->networkOwner = 3;
        ASSERT_FALSE(entity->IsLocallyControlled());
    }

    gcEntity* entity = nullptr;
    gcMovementState* state = nullptr;
};

// ---- The movement state ----

TEST_F(ControllerValues, EntityControllerVariablesMapOntoTheMovementState) {
    // Each row writes one number and reads it back. Yaw-like angles wrap into half a turn either
    // way (200 - 360 = -160, -190 + 360 = 170), while pitch is clamped to 89.9 on both sides.
    // Variable 7 is clamped to 0..1 and 13 to 0..2; 10 and 14 come back as written.
    struct Case {
        uint32_t variable;
        float written, stored;
        float gcMovementState::*field;  // null: a read of the stored value only
    } cases[] = {
        {0, 200.0f, -160.0f, nullptr}, {1, 95.0f, 89.9f, nullptr},   {2, -190.0f, 170.0f, nullptr},
        {3, 200.0f, -160.0f, &gcMovementState::steeringYaw},         {4, -95.0f, -89.9f, &gcMovementState::steeringPitch},
        {7, 1.5f, 1.0f, nullptr},    {7, -0.5f, 0.0f, nullptr},
        {10, 3.25f, 3.25f, &gcMovementState::speedScale},            {13, 5.0f, 2.0f, &gcMovementState::timeScale},
        {13, -1.0f, 0.0f, &gcMovementState::timeScale},              {14, 0.5f, 0.5f, &gcMovementState::pathSpeedFactor},
    };
    gcValEntityControllerVariable value;
    for (const Case& c : cases) {
        value.variable = c.variable;
        value.Assign(c.written);
        EXPECT_NEAR(value.Evaluate(), c.stored, 1e-4f) << c.variable << " " << c.written;
        if (c.field != nullptr) EXPECT_NEAR(state->*c.field, c.stored, 1e-4f) << c.variable;
    }
    // Variables 0, 1 and 2 have no field pointer in the table, so their storage is checked here.
    // Each is written once in the loop, so the three components still hold those results.
    EXPECT_NEAR(state->targetAngles.x, -160.0f, 1e-4f);
    EXPECT_NEAR(state->targetAngles.y, 89.9f, 1e-4f);
    EXPECT_NEAR(state->targetAngles.z, 170.0f, 1e-4f);
    // The last write to variable 7 was -0.5, which clamps to 0.
    EXPECT_EQ(state->facingFactors[0], 0.0f);

    value.variable = 12;
    value.Assign(1.0f);
    // Comparing the whole flag word, not just one bit, also shows that no other flag is touched.
    // The read then gives 1 or 0 from that bit.
    EXPECT_EQ(state->moveFlags, gcMovementState::kScriptFlag);
    EXPECT_EQ(value.Evaluate(), 1.0f);
    value.Assign(0.0f);
    EXPECT_EQ(state->moveFlags, 0u);
    EXPECT_EQ(value.Evaluate(), 0.0f);
}

// Variable 5 is the steering yaw relative to the entity's own yaw. Writing 30 on an entity facing
// 170 stores 170 + 30 = 200, wrapped to -160. Reading goes the other way: -160 - 170 = -330,
// wrapped to 30. With a steering yaw of 100 it gives 100 - 170 = -70.
TEST_F(ControllerValues, TheRelativeAimTurnsWithTheEntityAndKeepsThePitch) {
    entity->SetTransform(kit::Placed(0.0f, 0.0f, 0.0f, 170.0f), true);
    state->steeringPitch = 12.0f;
    gcValEntityControllerVariable value;
    value.variable = 5;
    value.Assign(30.0f);
    EXPECT_NEAR(state->steeringYaw, -160.0f, 1e-3f);
    EXPECT_EQ(state->steeringPitch, 12.0f);
    EXPECT_NEAR(value.Evaluate(), 30.0f, 1e-3f);
    state->steeringYaw = 100.0f;
    EXPECT_NEAR(value.Evaluate(), -70.0f, 1e-3f);
}

TEST_F(ControllerValues, UnlistedNumbersReadZeroAndTakeNoWrite) {
    // The state is filled with nonzero values first, so that a stray write of zero would show up
    // in the byte comparison as well as a write of 7.
    state->velocity = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
    state->targetAngles = cVector3{4.0f, 5.0f, 6.0f, 0.0f};
    state->moveFlags = 0x5;
    gcMovementState before = *state;
    gcValEntityControllerVariable value;
    // 6, 8, 9 and 15 are gaps in or just past the listed numbers. The two large ones would be
    // negative as signed integers, so they also catch a range check that only tests a signed upper
    // bound.
    for (uint32_t variable : {6u, 8u, 9u, 15u, 0x80000000u, 0xFFFFFFFFu}) {
        value.variable = variable;
        EXPECT_EQ(value.Evaluate(), 0.0f) << variable;
        value.Assign(7.0f);
        EXPECT_EQ(std::memcmp(&before, state, sizeof before), 0) << variable;
    }
}

TEST_F(ControllerValues, TrackingIsClearedBothWaysAndPlacedOnlyWhenTurnedOn) {
    // The mesh must be registered and the entity standing on it before the write, because turning
    // tracking on looks up the navigation location at once rather than on a later update.
    kit::NavMeshSet meshes;
    kit::AddNavGrid(meshes);
    meshes.RegisterAll();
    entity->SetTransform(kit::Placed(1.5f, 1.25f, 0.0f), true);
    gcValEntityControllerVariable value;
    value.variable = 11;
    state->moveFlags = gcMovementState::kMovedSinceNavigation;
    // A fraction such as 0.5 is enough to turn tracking on. The write sets kNavigates and also
    // drops kMovedSinceNavigation, which is why that flag is set beforehand.
    value.Assign(0.5f);
    EXPECT_EQ(state->moveFlags, gcMovementState::kNavigates);
    EXPECT_TRUE(state->navLocation.IsValid()) << "placed at once";
    EXPECT_EQ(value.Evaluate(), 1.0f);
    // The read is more than the kNavigates bit: while a path is being followed it gives 1 only if
    // the path's target has been located too.
    state->moveFlags |= gcMovementState::kFollowsPath;
    EXPECT_EQ(value.Evaluate(), 0.0f) << "following a path to an unlocated target";
    state->moveFlags |= gcMovementState::kNavigationTargetLocated;
    EXPECT_EQ(value.Evaluate(), 1.0f);

    // Turning tracking off clears the same two flags and also forgets the location: the mesh
    // handle becomes empty and the triangle becomes 255, the value that goes with no location.
    state->moveFlags = gcMovementState::kNavigates | gcMovementState::kMovedSinceNavigation;
    value.Assign(0.0f);
    EXPECT_EQ(state->moveFlags, 0u);
    EXPECT_EQ(state->navLocation.mesh, cObjectHandle{});
    EXPECT_EQ(state->navLocation.triangle, 255u);
    EXPECT_EQ(value.Evaluate(), 0.0f);
}

// Ownership limits only the write. The read still returns the local copy of the state, 45, and the
// write of 10 is dropped without an error.
TEST_F(ControllerValues, AnotherMachinesEntityIsReadButNotWritten) {
    state->targetAngles.x = 45.0f;
    OwnedElsewhere();
    gcValEntityControllerVariable value;
    EXPECT_EQ(value.Evaluate(), 45.0f);
    value.Assign(10.0f);
    EXPECT_EQ(state->targetAngles.x, 45.0f);
}

TEST_F(ControllerValues, NoControllerOrNoEntityReadsZero) {
    state->targetAngles.x = 45.0f;
    // Each step removes one more thing the value depends on: first the controller, then the
    // entity, then the movement state. The reads must give 0 and the writes must be harmless; the
    // final checks on `state` also show that no write fell through to entity "e".
    gcEntity* bare = Active(blue, "bare");  // no controller templates
    context.initiator = bare;
    gcValEntityControllerVariable value;
    EXPECT_EQ(value.Evaluate(), 0.0f);
    value.Assign(10.0f);
    context.initiator = nullptr;
    EXPECT_EQ(value.Evaluate(), 0.0f);
    value.Assign(10.0f);
    EXPECT_EQ(state->targetAngles.x, 45.0f);
    // A controller without a movement state.
    context.initiator = entity;
    entity->movementState = nullptr;
    EXPECT_EQ(value.Evaluate(), 0.0f);
    value.Assign(10.0f);
    // The pointer is put back because the entity was only borrowed in this condition; `state`
    // itself was never released and is checked next.
    entity->movementState = state;
    EXPECT_EQ(state->targetAngles.x, 45.0f);
}

// ---- Flying ----

TEST_F(ControllerValues, TheFlyerReadsItsSignedStateOnlyWhereItIsControlled) {
    gcEntityTemplate* flyer = world.MakeTemplate("flyer");
    ASSERT_TRUE(flyer->controllerTemplates.Resize(1));
    flyer->controllerTemplates.SetElement(0, new gcNPCFlyingControllerTemplate);
    gcEntity* bird = Active(flyer, "bird");
    auto* controller = gcNPCFlyingController::Cast(bird->GetFlyingController());
    ASSERT_NE(controller, nullptr);
    // The word is read as a signed 16-bit number: 0xFFFE is 65534, and 65534 - 65536 = -2. Reading
    // it unsigned would give 65534.
    controller->words[1] = 0xFFFE;
    context.initiator = bird;
    gcValFlyingControllerVariable value;
    EXPECT_EQ(value.Evaluate(), -2.0f);
    // The flying value has no write, even on the machine that controls the entity, so the word
    // keeps its bits.
    value.Assign(5.0f);
    EXPECT_EQ(controller->words[1], 0xFFFE);
    value.variable = 1;
    EXPECT_EQ(value.Evaluate(), 0.0f);
    value.variable = 0;
    // OwnedElsewhere changes the owner of `entity`, so that pointer moves to the bird first.
    // Unlike the movement state values, this one reads 0 once another machine controls the entity,
    // although the word still holds -2.
    entity = bird;
    OwnedElsewhere();
    EXPECT_EQ(value.Evaluate(), 0.0f);
    context.initiator = this->entity;
    EXPECT_EQ(value.Evaluate(), 0.0f) << "not a flyer";
}

// ---- Rigid body ----

// A hand-made two-part rigid body on the entity's model: "Hand" awake and
// force-flagged (value 16), "Foot" asleep; a named motor "Grip".
class RigidBodyValues : public ControllerValues {
protected:
    // Builds the controller by hand instead of from a template, so that each part has known
    // numbers. The parts only point at the fixture's bodies and configs, and the named lookups
    // compare against the config names. Index 0 makes this controller the model's active one,
    // which is where the value looks for it.
    void SetUp() override {
        ControllerValues::SetUp();
        rigid = new eRigidBodyController;
        ASSERT_TRUE(entity->model.controllers.Resize(1));
        entity->model.controllers.SetElement(0, rigid);
        entity->model.activeController = 0;
        const char* names[] = {"Hand", "Foot"};
        const float inverseMasses[] = {0.5f, 0.25f};
        ASSERT_TRUE(rigid->parts.Resize(2));
        for (int32_t i = 0; i < 2; ++i) {
            configs[i].name.SetText(names[i]);
            configs[i].inverseMass = inverseMasses[i];
            rigid->parts[i].body = &bodies[i];
            rigid->parts[i].config = &configs[i];
        }
        bodies[0].flags = eCollisionBody::kInFluid;
        bodies[1].flags = eCollisionBody::kAsleep;
        bodies[0].linearVelocity = cVector3{3.0f, 4.0f, 0.0f, 0.0f};
        bodies[0].angularVelocity = cVector3{0.0f, 0.0f, 2.0f, 0.0f};
        bodies[1].linearVelocity = cVector3{};
        bodies[1].angularVelocity = cVector3{};
        motorConfig.name.SetText("Grip");
        motor = new kit::StepMotor;
        motor->config = &motorConfig;
        ASSERT_TRUE(rigid->motors.Resize(1));
        rigid->motors.SetElement(0, motor);
    }
    void TearDown() override {
        // This must come before the base teardown, while the controller is still there to be
        // emptied.
        rigid->parts.Clear();  // the bodies are the fixture's
        ControllerValues::TearDown();
    }

    eRigidBodyController* rigid = nullptr;
    kit::StepMotor* motor = nullptr;
    eRigidBodyControllerConfig configs[2];
    eCollisionBody bodies[2];
    kit::StepMotorConfig motorConfig;
};

TEST_F(RigidBodyValues, PartsControllerAndNamedListRead) {
    // Variable 1 is the mass, the reciprocal of the inverse mass: 1 / 0.5 = 2 for "Hand" and 1 /
    // 0.25 = 4 for "Foot". 7 is the linear speed, sqrt(9 + 16) = 5, and 8 the angular speed, 2. 0
    // and 2 reduce a part's flags to 1 or 0. 3, 4 and 5 concern the whole controller and need no
    // part name, while 6 looks its name up among the motors, so "Hand" finds nothing there. An
    // unknown name or number reads 0.
    struct Case {
        uint32_t variable;
        const char* part;
        float expected;
    } cases[] = {
        {0, "Hand", 1.0f}, {0, "Foot", 0.0f}, {1, "Hand", 2.0f}, {1, "Foot", 4.0f}, {2, "Hand", 1.0f},
        {2, "Foot", 0.0f}, {7, "Hand", 5.0f}, {8, "Hand", 2.0f}, {7, "Foot", 0.0f}, {3, "", 1.0f},
        {4, "", 1.0f},     {5, "", 1.0f},     {6, "Grip", 0.0f}, {1, "Tail", 0.0f}, {6, "Hand", 0.0f},
        {9, "Hand", 0.0f}, {0xFFFFFFFFu, "Hand", 0.0f},
    };
    gcValRigidBodyControllerVariable value;
    for (const Case& c : cases) {
        value.variable = c.variable;
        value.part.SetText(c.part);
        EXPECT_NEAR(value.Evaluate(), c.expected, 1e-5f) << c.variable << " " << c.part;
    }
    // Assigning the whole word puts "Hand" to sleep and removes kInFluid at the same time, so
    // neither of the controller-wide numbers 3 and 4 has a part left that counts.
    bodies[0].flags = eCollisionBody::kAsleep;
    value.variable = 3;
    EXPECT_EQ(value.Evaluate(), 0.0f) << "every part asleep";
    value.variable = 4;
    EXPECT_EQ(value.Evaluate(), 0.0f);
}

// Of the numbers written here, only the gravity scale (5) and the motor switch (6) take a value.
// The scale is clamped to 0..10, so 15 becomes 10 and -2 becomes 0. The switch stores just on or
// off: 0.5 turns the motor on and reads back as 1, not 0.5.
TEST_F(RigidBodyValues, TheSettingIsClampedAndTheSwitchFollowsTheSign) {
    gcValRigidBodyControllerVariable value;
    value.variable = 5;
    value.Assign(15.0f);
    EXPECT_EQ(rigid->gravityScale, 10.0f);
    value.Assign(-2.0f);
    EXPECT_EQ(rigid->gravityScale, 0.0f);
    value.variable = 6;
    value.part.SetText("Grip");
    value.Assign(0.5f);
    EXPECT_EQ(motor->enabled, 1);
    EXPECT_EQ(value.Evaluate(), 1.0f);
    value.Assign(0.0f);
    EXPECT_EQ(motor->enabled, 0);
    value.variable = 0;
    value.part.SetText("Hand");
    value.Assign(0.0f);
    EXPECT_EQ(bodies[0].flags, eCollisionBody::kInFluid) << "not assignable";
    // Writes go through on every machine.
    OwnedElsewhere();
    value.variable = 5;
    value.Assign(3.0f);
    EXPECT_EQ(rigid->gravityScale, 3.0f);
    EXPECT_EQ(value.Evaluate(), 3.0f);
    // Another class of physics controller counts as missing.
    entity->model.activeController = -1;
    // With index -1 the rigid body is no longer the model's active controller, so the read gives 0
    // although its scale is still 3.
    EXPECT_EQ(value.Evaluate(), 0.0f);
}

// ---- Biped ----

class BipedValues : public ControllerValues {
protected:
    // Only the template is prepared here; each test places its own entities through Make, after
    // the floor exists.
    void SetUp() override {
        ControllerValues::SetUp();
        scene.AddFloor(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, 16);
        biped = world.MakeTemplate("pc");
        ASSERT_TRUE(biped->controllerTemplates.Resize(1));
        biped->controllerTemplates.SetElement(0, new gcPCBipedControllerTemplate);
    }
    // Every placed entity is detached from its physics controller, and its model's Collidable and
    // Active flags are cleared, before the base teardown runs. Make records the entities in
    // `placed` for this purpose, so one created some other way would be missed.
    void TearDown() override {
        for (gcEntity* made : placed) {
            made->model.SetActiveController(nullptr);
            made->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
        }
        ControllerValues::TearDown();
    }
    // Places a biped entity at height z and gives its model a physics body in the scene. The y
    // position comes from the number already placed, 0 for the first and 3 for the second, which
    // keeps them apart. The active controller is removed before OnActivated, so that the game
    // controller sets up its own physics biped, the one the tests fetch with GetPhysicsBiped.
    gcEntity* Make(const char* name, float z) {
        gcEntity* made = world.Place(biped, name);
        const cTransform pose = kit::Placed(0.0f, float(placed.size()) * 3.0f, z);
        scene.AddBiped(kit::MakeCapsule(0.3f, 0.5f), pose, 80.0f, 50.0f, &made->model);
        made->model.SetActiveController(nullptr);
        made->SetTransform(pose, true);
        // EXPECT is used because ASSERT can only appear in functions that return void.
        EXPECT_TRUE(made->model.layers.Resize(4));
        made->GetBipedController()->OnActivated();
        placed.push_back(made);
        return made;
    }

    kit::BipedScene scene;
    gcEntityTemplate* biped = nullptr;
    std::vector<gcEntity*> placed;
};

TEST_F(BipedValues, EveryNumberGoesToTheBipedStandingOrFalling) {
    gcEntity* standing = Make("stander", 0.8f);
    gcEntity* falling = Make("faller", 5.0f);
    // The scene is stepped first and the game controllers updated afterwards with the same 20, so
    // that they see the result of the physics step. The two asserts make sure that one entity
    // really stands and the other really falls; otherwise the comparisons below would cover one
    // case twice.
    scene.Step(1, 20);
    for (gcEntity* made : {standing, falling}) made->GetBipedController()->Update(20);
    ASSERT_TRUE(standing->GetBipedController()->GetPhysicsBiped()->IsGrounded());
    ASSERT_FALSE(falling->GetBipedController()->GetPhysicsBiped()->IsGrounded());
    gcValBipedControllerVariable value;
    for (gcEntity* made : {standing, falling}) {
        context.initiator = made;
        const gcBipedController* controller = made->GetBipedController();
        // The value must hand 6 to 13 to the controller's GetVariable unchanged, so the expected
        // numbers come from there instead of being repeated here. 5 and 14 lie just outside the
        // range on either side and read 0.
        for (uint32_t variable = 6; variable <= 13; ++variable) {
            value.variable = variable;
            EXPECT_EQ(value.Evaluate(), controller->GetVariable(int32_t(variable))) << kit::NameOf(made) << " " << variable;
        }
        for (uint32_t variable : {5u, 14u, 0xFFFFFFFFu}) {
            value.variable = variable;
            EXPECT_EQ(value.Evaluate(), 0.0f) << variable;
        }
    }
    // Comparing against GetVariable alone would not notice if both were wrong together, so two
    // numbers are tied to the situation: 11 is 1 on the ground and 0 in the air, and 8 has grown
    // above 0 during the fall.
    context.initiator = standing;
    value.variable = 11;
    EXPECT_EQ(value.Evaluate(), 1.0f);
    context.initiator = falling;
    EXPECT_EQ(value.Evaluate(), 0.0f);
    value.variable = 8;
    EXPECT_GT(value.Evaluate(), 0.0f) << "air time";
}

TEST_F(BipedValues, TwelveAndThirteenAreWrittenOnEveryMachine) {
    gcEntity* made = Make("writer", 0.8f);
    context.initiator = made;
    // OwnedElsewhere works on `entity`, so it must be the biped for the writes below to be tested
    // on a machine that does not control it.
    entity = made;
    OwnedElsewhere();
    gcValBipedControllerVariable value;
    // 12 goes to the physics biped and 13 to the game controller, so each is checked where it is
    // stored as well as through the read.
    value.variable = 12;
    value.Assign(1.0f);
    EXPECT_EQ(made->GetBipedController()->GetPhysicsBiped()->customDown, 1);
    EXPECT_EQ(value.Evaluate(), 1.0f);
    value.variable = 13;
    value.Assign(0.25f);
    EXPECT_EQ(made->GetBipedController()->verticalScale, 0.25f);
    EXPECT_EQ(value.Evaluate(), 0.25f);
    // 9 can be read but not written; the earlier speed is kept for comparison because its value is
    // not fixed by the test.
    value.variable = 9;
    const float before = made->GetBipedController()->verticalSpeed;
    value.Assign(4.0f);
    EXPECT_EQ(made->GetBipedController()->verticalSpeed, before);
}

// The fixture's entity does have a controller, but not a biped one, so this covers the check on
// the controller's class rather than a missing controller.
TEST_F(ControllerValues, TheBipedVariableOfAnotherControllerReadsZero) {
    gcValBipedControllerVariable value;  // number 6
    EXPECT_EQ(value.Evaluate(), 0.0f);
}

// ---- Partial body and look-at ----

// A "looker" entity whose model template has two aim records, with
// partial controllers named by the "Parts" enumeration: a partial-body
// controller (entry 1) and a look-at controller (entry 2) on record 0.
class PartialValues : public ControllerValues {
protected:
    // The model template is registered before its handle is given to the entity template, and both
    // are ready before the entity is placed. The model gets two aim records to match the
    // template's two aim settings. The controllers point at the fixture's templates, so a test can
    // change a template field, such as slotIndex, and the controller sees it at once.
    void SetUp() override {
        ControllerValues::SetUp();
        parts = world.MakeScriptObject("Parts");
        ASSERT_TRUE(modelTemplate.aimSettings.Resize(2));
        modelTemplate.aimSettings.SetElement(0, new eDynamicModelLookAtTemplate);
        modelTemplate.aimSettings.SetElement(1, new eDynamicModelLookAtTemplate);
        ASSERT_TRUE(modelTemplate.RegisterHandle());
        gcEntityTemplate* looker = world.MakeTemplate("looker");
        looker->geometryTemplate = modelTemplate.GetHandle();
        owner = world.Place(looker, "owner");
        ASSERT_TRUE(owner->model.aimRecords.Resize(2));
        bodyTemplate.name = Entry(1);
        lookTemplate.name = Entry(2);
        lookTemplate.slotIndex = 0;
        body = new gcPartialBodyController;
        body->controllerTemplate = &bodyTemplate;
        look = new gcLookAtController;
        look->controllerTemplate = &lookTemplate;
        ASSERT_TRUE(owner->partialControllers.Resize(2));
        owner->partialControllers.SetElement(0, body);
        owner->partialControllers.SetElement(1, look);
        context.initiator = owner;
        entity = owner;
        // This is the same reference that Entry(2) gives to the look-at template's name; the value
        // finds its controller by that match.
        lookValue.controller.entry = gcEnumerationEntryRef{parts->GetHandle(), 0x10002u};
    }
    // The key goes into the low bits, so Entry(1) is 0x10001 and Entry(2) is 0x10002, the numbers
    // the tests write out in full.
    cEntryRef Entry(uint32_t key) const { return cEntryRef{parts->GetHandle(), 0x10000u | key}; }
    eAimRecord& Record(int32_t index = 0) { return owner->model.aimRecords[index]; }

    kit::FakeScriptObject* parts = nullptr;
    eDynamicModelTemplate modelTemplate;
    gcPartialBodyControllerTemplate bodyTemplate;
    gcLookAtControllerTemplate lookTemplate;
    gcEntity* owner = nullptr;
    gcPartialBodyController* body = nullptr;
    gcLookAtController* look = nullptr;
    gcValLookAtControllerVariable lookValue;
};

TEST_F(PartialValues, ThePartialBodyBlendIsVariableZero) {
    gcValEntityPartialControllerVariable value;
    value.controller.entry = gcEnumerationEntryRef{parts->GetHandle(), 0x10001u};
    body->weight = 0.25f;
    EXPECT_EQ(value.Evaluate(), 0.25f);
    value.Assign(0.75f);
    EXPECT_EQ(body->weight, 0.75f);
    // Any number but 0 is checked here through 1: it reads 0, and a write to it must leave the
    // weight at 0.75.
    value.variable = 1;
    EXPECT_EQ(value.Evaluate(), 0.0f);
    value.Assign(0.1f);
    EXPECT_EQ(body->weight, 0.75f);
    value.variable = 0;
    // The name does match a partial controller of the entity, so this read gets past the lookup
    // and must be stopped by the controller's class.
    value.controller.entry = gcEnumerationEntryRef{parts->GetHandle(), 0x10002u};
    EXPECT_EQ(value.Evaluate(), 0.0f) << "a look-at controller is not a partial-body controller";
    value.controller.entry = gcEnumerationEntryRef{parts->GetHandle(), 0x10001u};
    // As with the movement state, another machine's entity can still be read, but the write of 0.5
    // is dropped.
    OwnedElsewhere();
    EXPECT_EQ(value.Evaluate(), 0.75f);
    value.Assign(0.5f);
    EXPECT_EQ(body->weight, 0.75f);
}

// Reads and writes go to different places. Reading 0 or 1 returns the record's present heading or
// pitch, while writing sets target[0] or target[1]. A value just written is therefore not what the
// next read returns.
TEST_F(PartialValues, LookAtReadsTheCurrentAnglesAndWritesOneTarget) {
    Record().heading = 30.0f;
    Record().pitch = -10.0f;
    EXPECT_EQ(lookValue.Evaluate(), 30.0f);
    lookValue.variable = 1;
    EXPECT_EQ(lookValue.Evaluate(), -10.0f);
    lookValue.variable = 2;
    EXPECT_EQ(lookValue.Evaluate(), 0.0f);

    // The expected targets start from 3 and 7. Writing 45 to variable 0 gives 45 and 7 if the
    // record was already aimed by angles, but 45 and 0 if kPoint was set, since the old targets
    // were then a point and not angles.
    struct Case {
        uint32_t variable;
        bool pointFlag;
        float target0, target1;
    } cases[] = {
        {0, false, 45.0f, 7.0f},  // the other target kept
        {0, true, 45.0f, 0.0f},   // aimed at a point: the other target dropped
        {1, false, 3.0f, 45.0f},
        {1, true, 0.0f, 45.0f},
    };
    for (const Case& c : cases) {
        // The record and the controller are reset for every case, because each write changes them:
        // it zeroes target[2], removes kPoint while keeping kActive, switches the mode to kAngles
        // and lets go of the tracked entity.
        Record().target[0] = 3.0f;
        Record().target[1] = 7.0f;
        Record().target[2] = 9.0f;
        Record().flags = uint16_t(eAimRecord::kActive | (c.pointFlag ? eAimRecord::kPoint : 0));
        look->mode = gcLookAtController::kEntityPoint;
        look->entityTarget = owner->GetHandle();
        lookValue.variable = c.variable;
        lookValue.Assign(45.0f);
        EXPECT_EQ(Record().target[0], c.target0) << c.variable << c.pointFlag;
        EXPECT_EQ(Record().target[1], c.target1) << c.variable << c.pointFlag;
        EXPECT_EQ(Record().target[2], 0.0f);
        EXPECT_EQ(Record().flags, eAimRecord::kActive);
        EXPECT_EQ(look->mode, gcLookAtController::kAngles) << "tracking cleared";
        EXPECT_EQ(look->entityTarget, cObjectHandle{});
    }
    lookValue.variable = 2;
    // The mode is set back to tracking first, so that it would show if an unlisted number still
    // cleared it.
    look->mode = gcLookAtController::kEntityPoint;
    lookValue.Assign(1.0f);
    EXPECT_EQ(look->mode, gcLookAtController::kEntityPoint) << "other numbers write nothing";
}

TEST_F(PartialValues, ALookAtRecordOutsideTheTemplatesRecordsIsMissing) {
    Record(0).heading = 30.0f;
    Record(1).heading = 40.0f;
    // Slot 1 is the last valid one and must read the second record, which shows that the
    // template's slot picks the record.
    lookTemplate.slotIndex = 1;
    EXPECT_EQ(lookValue.Evaluate(), 40.0f);
    // -1 and 2 lie just outside the valid slots 0 and 1. The write has to be rejected before it
    // changes anything: not only do both records keep their zero targets, the controller also goes
    // on tracking its entity.
    for (int8_t slot : {int8_t(-1), int8_t(2)}) {
        lookTemplate.slotIndex = slot;
        look->mode = gcLookAtController::kEntityPoint;
        look->entityTarget = owner->GetHandle();
        EXPECT_EQ(lookValue.Evaluate(), 0.0f) << int(slot);
        lookValue.Assign(5.0f);
        EXPECT_EQ(look->mode, gcLookAtController::kEntityPoint) << int(slot);
        EXPECT_EQ(look->entityTarget, owner->GetHandle());
        EXPECT_EQ(Record(0).target[0], 0.0f);
        EXPECT_EQ(Record(1).target[0], 0.0f);
    }
}

}  // namespace
