/*
 * Runs rigid bodies through single substeps and whole steps and checks what is left in the body,
 * its controller and the world, then reads, writes and copies configurations and templates without
 * a scene. A physics test adds shapes to a scene, sets velocities or forces on the body or through
 * its controller, steps, and compares the result with numbers worked out by hand. Bodies added
 * without the kNeverSleeps flag start asleep, so they must be woken before they move. Tests that
 * edit a template keep to one order: deactivate the controller, change the lists, initialise it
 * again, then reactivate it.
 */
#include "engine/physics/eSimulatedController.h"

#include "cCore/cMemoryStream.h"
#include "engine/physics/eKeyframedController.h"
#include "engine/physics/eSimulatedConstraint.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Config = eSimulatedControllerConfig;
cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }
eCollisionBody& BodyOf(eDynamicModel* model) { return kit::PhysicsScene::Body(model); }
eRigidBodyController* ControllerOf(eDynamicModel* model) { return kit::PhysicsScene::Controller(model); }

// The text has to be in place before ComputeHash, since the hash is taken from it; a key made here
// can then be compared with the names stored in configurations, shapes and motors.
cNameKey Name(const char* text) {
    cNameKey key;
    key.SetText(text);
    key.ComputeHash();
    return key;
}

// ---- Integration

TEST(eSimulatedController, SpeedIsCappedAtTheClearancePerSubstep) {
    // Both ways of moving a body meet the same limit. At 100 per second the sphere would travel
    // 100 / 60 = 1.67 in the substep; it is held to 0.49, which is 0.49 * 60 = 29.4 per second.
    for (const bool pseudo : {false, true}) {
        kit::PhysicsScene scene;
        // The flag also spares the test a wake call: a sphere added without it starts asleep and
        // the substep would not move it.
        eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 50), {Config::kNeverSleeps});
        // Without this, gravity would add a z component and the speed below would no longer be the
        // capped x velocity alone.
        ControllerOf(ball)->noGravity = 1;
        eCollisionBody& body = BodyOf(ball);
        (pseudo ? body.pseudoVelocity : body.linearVelocity) = V(100, 0, 0);
        kit::PhysicsScene::Substep(1.0f / 60.0f);
        EXPECT_NEAR(body.transform.translation.x, 0.49f, 1e-5f);  // 29.4 per second
        // Pseudo velocity moves the body for one substep and is then cleared, so none of it may
        // turn up in the linear velocity; real velocity stays on at its capped value.
        EXPECT_NEAR(body.linearVelocity.Length(), pseudo ? 0.0f : 29.4f, 1e-3f);
        EXPECT_EQ(body.pseudoVelocity.x, 0.0f);
    }
}

TEST(eSimulatedController, SpinIsCappedAtSevenAndAHalfPerSubstep) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 50), {Config::kNeverSleeps});
    ControllerOf(ball)->noGravity = 1;
    // The length of (0, 60, 80) is 100, and the substep cuts it to 15, which is a turn of 15 / 60
    // = 0.25 in that substep. Using two axes shows that the length is limited, not each component.
    BodyOf(ball).angularVelocity = V(0, 60, 80);
    kit::PhysicsScene::Substep(1.0f / 60.0f);
    EXPECT_NEAR(BodyOf(ball).angularVelocity.Length(), 15.0f, 1e-4f);
}

TEST(eSimulatedController, AnImmovablePartFeelsNoForceButStillDamps) {
    kit::PhysicsScene scene;
    // The two flags are independent: immovable takes away the response to forces, while
    // kNeverSleeps keeps the part awake so that the substep still integrates it.
    eDynamicModel* block = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 50), {Config::kImmovable | Config::kNeverSleeps});
    // GetLivePart hands out the configuration as const; the cast lets the test change the damping
    // in place, with no new template and no second initialisation.
    auto* config = const_cast<Config*>(ControllerOf(block)->GetLivePart(0)->config);
    config->airLinearDamping = 0.5f;
    BodyOf(block).linearVelocity = V(0, 0, 2);
    ControllerOf(block)->AddForce(0, V(100, 0, 0), V(0, 0, 0));
    kit::PhysicsScene::Substep(1.0f / 60.0f);
    // The force of 100 leaves no trace in x. In z the damping factor multiplies the velocity once
    // per substep, 2 * 0.5 = 1; the exact result also shows that gravity added nothing, although
    // noGravity is not set here.
    EXPECT_EQ(BodyOf(block).linearVelocity.x, 0.0f);
    EXPECT_EQ(BodyOf(block).linearVelocity.z, 1.0f);
}

TEST(eSimulatedController, WithoutGravityOnlyForcesMoveAPart) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 50), {Config::kNeverSleeps});
    ControllerOf(ball)->noGravity = 1;
    // This substep is the control: with gravity off and no force added, the velocity has to stay
    // exactly zero, so the later 0.1 can come from the force alone.
    kit::PhysicsScene::Substep(1.0f / 60.0f);
    EXPECT_EQ(BodyOf(ball).linearVelocity.z, 0.0f);
    ControllerOf(ball)->AddForce(0, V(0, 0, 6), V(0, 0, 0));
    kit::PhysicsScene::Substep(1.0f / 60.0f);
    // Force times time over mass: 6 * 1/60 = 0.1, which holds for a mass of 1 and an air damping
    // that takes nothing away.
    EXPECT_FLOAT_EQ(BodyOf(ball).linearVelocity.z, 0.1f);
}

TEST(eSimulatedController, APartAFluidActsOnDampsWithTheFluidsFactors) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 50), {Config::kNeverSleeps});
    ControllerOf(ball)->noGravity = 1;
    auto* config = const_cast<Config*>(ControllerOf(ball)->GetLivePart(0)->config);
    // The two factors differ so that the result tells which one was applied: 2 becomes 1 with the
    // fluid's 0.5 and would stay 2 with the air's 1.0.
    config->airLinearDamping = 1.0f;
    config->fluidLinearDamping = 0.5f;
    // The search callback captures nothing, so its count has to live in a static. The separate
    // assignment zeroes it when the test runs more than once in a process, as the initialiser
    // takes effect a single time.
    static int32_t searches = 0;
    searches = 0;
    // The comma operator counts the call first and then answers whether the part is number 0, so
    // the one sphere part is reported as lying in the fluid.
    SetFluidSearch([](eSimulatedController&, int32_t part, const cVector3&) { return ++searches, part == 0; });
    BodyOf(ball).linearVelocity = V(0, 0, 2);
    kit::PhysicsScene::Substep(1.0f / 60.0f);
    EXPECT_EQ(searches, 1);
    EXPECT_NE(BodyOf(ball).flags & eCollisionBody::kInFluid, 0);
    EXPECT_FLOAT_EQ(BodyOf(ball).linearVelocity.z, 1.0f);
    // The search is set through a free function and belongs to neither the scene nor the
    // controller, so clearing it here also keeps it from reaching later tests.
    SetFluidSearch(nullptr);  // no search: out of the fluid, air damping again
    kit::PhysicsScene::Substep(1.0f / 60.0f);
    EXPECT_EQ(BodyOf(ball).flags & eCollisionBody::kInFluid, 0);
    EXPECT_FLOAT_EQ(BodyOf(ball).linearVelocity.z, 1.0f);
}

TEST(eSimulatedController, AModelInNoRoomKeepsItsBodiesStill) {
    // The scene's box ends at z = 10 and the ball is put at z = 50, which leaves it without a
    // room. Gravity is on and the ball may not sleep, so only the absent room can hold it still.
    kit::PhysicsScene scene(kit::SurfaceValues{}, kit::Box(-10, -10, -10, 10, 10, 10));
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 50), {Config::kNeverSleeps});
    // The rest of the test has no meaning if the ball did get a room, hence an assertion that
    // stops it here.
    ASSERT_EQ(ball->GetRoom(), nullptr);
    scene.Step(5);
    EXPECT_EQ(BodyOf(ball).transform.translation.z, 50.0f);
    EXPECT_EQ(BodyOf(ball).linearVelocity.z, 0.0f);
}

TEST(eSimulatedController, ForcesAndImpulsesAtAPoint) {
    kit::PhysicsScene scene;
    // A solid sphere has inertia 2/5 * m * r * r, here 0.4 * 2 * 1 = 0.8, whose inverse is the
    // 1.25 used below. The turn of 90 degrees makes the body frame differ from the world's.
    eDynamicModel* ball = scene.AddSphere(1.0f, kit::Placed(0, 0, 50, 90), {Config::kNeverSleeps, 2.0f});
    eRigidBodyController* c = ControllerOf(ball);
    eCollisionBody& body = BodyOf(ball);
    // Inverse mass 0.5, inverse inertia 1.25; the body turned 90 degrees about z.
    c->ApplyImpulseAtPoint(0, V(0, 2, 0), V(1, 0, 50));
    // An impulse changes the velocity at once, without a substep: 2 * 0.5 = 1. The point is given
    // in world space, so the lever arm is (1, 0, 50) - (0, 0, 50) = (1, 0, 0).
    EXPECT_FLOAT_EQ(body.linearVelocity.y, 1.0f);
    cVector3 spin;
    // Angular velocity is kept in the body frame, so it is turned into the world frame before it
    // is compared.
    spin.SetRotated(body.angularVelocity, body.transform.rotation);
    EXPECT_NEAR(spin.z, 2.5f, 1e-5f);  // (1, 0, 0) x (0, 2, 0) = (0, 0, 2) through 1.25
    c->AddForceAtPoint(0, V(0, 0, 1), V(0, 1, 50));
    // Held by reference, so the checks after the later calls see the part's current force. Unlike
    // an impulse, a force is gathered here and acts on the velocity in the next substep.
    const eSimulatedControllerPart& part = c->parts[0];
    EXPECT_EQ(part.force.z, 1.0f);
    cVector3 torque;
    torque.SetRotated(part.torque, body.transform.rotation);
    EXPECT_NEAR(torque.x, 1.0f, 1e-6f);  // (0, 1, 0) x (0, 0, 1), kept in the body frame
    // A float can tell 1.000001 from 1, so the exact comparison of the force below would notice if
    // this small amount had been added.
    c->AddForceAtPoint(0, V(0, 0, 0.000001f), V(0, 1, 50));
    c->ApplyImpulseAtPoint(0, V(0, 0.000001f, 0), V(1, 0, 50));
    EXPECT_EQ(part.force.z, 1.0f);  // too small to count
    EXPECT_FLOAT_EQ(body.linearVelocity.y, 1.0f);
}

TEST(eSimulatedController, NonFiniteInputIsIgnoredWithOneLine) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 5));
    eRigidBodyController* c = ControllerOf(ball);
    // Created after the scene and the ball, so the three lines counted below belong to the three
    // calls that follow.
    kit::PhysicsLogLines log;
    c->AddVelocity(0, V(NAN, 0, 0), V(0, 0, 0));
    // One bad argument is enough to reject the whole call: the force is finite here and only the
    // torque is infinite.
    c->AddForce(0, V(0, 0, 0), V(0, INFINITY, 0));
    c->SetPosition(0, V(0, NAN, 0));
    EXPECT_EQ(log.lines.size(), 3u);
    EXPECT_EQ(GetPhysicsCounters().rejectedInputs, 3u);
    // The input is checked before anything is woken; a rejected call leaves the body asleep as
    // well as unmoved.
    EXPECT_TRUE(BodyOf(ball).IsAsleep());
    EXPECT_EQ(BodyOf(ball).linearVelocity.x, 0.0f);
    EXPECT_EQ(BodyOf(ball).transform.translation.y, 0.0f);
}

TEST(eSimulatedController, ZeroVelocityLeavesAPartAsleepAndAnyOtherWakesIt) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 5));
    eRigidBodyController* c = ControllerOf(ball);
    // A zero velocity is valid input with nothing to do, so it must not cost the part its sleep.
    c->AddVelocity(0, V(0, 0, 0), V(0, 0, 0));
    EXPECT_TRUE(BodyOf(ball).IsAsleep());
    EXPECT_EQ(c->filedAsleep, 1);
    // Spin alone is enough to wake the part. Waking also files its controller again: filedAsleep
    // drops to 0 and the controller becomes the head of the world's awake ring.
    c->AddVelocity(0, V(0, 0, 0), V(0, 0.5f, 0));
    EXPECT_FALSE(BodyOf(ball).IsAsleep());
    EXPECT_EQ(c->filedAsleep, 0);
    EXPECT_EQ(GetPhysicsWorld()->awakeRing, c);
}

TEST(eSimulatedController, AFifthReportOrASecondOfTheSameObjectAndSurfaceIsDropped) {
    kit::PhysicsScene scene;
    eRigidBodyController* c = ControllerOf(scene.AddSphere(0.5f, kit::Placed(0, 0, 5)));
    cBase* objects[5];
    // Each entry is given the address of its own array slot, which makes five distinct identities
    // without building five objects. They may be compared but must not be dereferenced as cBase.
    for (cBase*& object : objects) object = reinterpret_cast<cBase*>(&object);
    c->AddContactReport(V(0, 0, 0), V(0, 0, 1), objects[0], cObjectHandle{7}, 1, 1.0f, 1.0f);
    // The object and the handle match the first report, and the changed fifth argument does not
    // make it a new one, so the count stays at 1.
    c->AddContactReport(V(0, 0, 0), V(0, 0, 1), objects[0], cObjectHandle{7}, 2, 1.0f, 1.0f);
    EXPECT_EQ(c->reportCount, 1);
    c->AddContactReport(V(0, 0, 0), V(0, 0, 1), objects[0], cObjectHandle{8}, 1, 1.0f, 1.0f);
    // Object 0 with handle 8 was the second report. Objects 1 and 2 take the last two places and
    // objects 3 and 4 are dropped, which is why the fourth report holds object 2.
    for (int32_t i = 1; i < 5; ++i) c->AddContactReport(V(0, 0, 0), V(0, 0, 1), objects[i], cObjectHandle{7}, 1, 1.0f, 1.0f);
    EXPECT_EQ(c->reportCount, 4);
    EXPECT_EQ(c->reports[3].touched, objects[2]);
}

TEST(eSimulatedController, QueriesByNameAndTheCollisionMask) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 5));
    eRigidBodyController* c = ControllerOf(ball);
    EXPECT_EQ(c->FindPartByName(Name("part0")), 0);
    EXPECT_EQ(c->FindPartByName(Name("elbow")), -1);
    // Parts and motors are looked up apart: FindPartByName searches the parts, while
    // FindIndexByName finds motors, of which this controller has none. Both answer -1 when no name
    // fits.
    EXPECT_EQ(c->FindIndexByName(Name("motor")), -1);
    EXPECT_EQ(c->SetCollisionMask(6), 1);
    EXPECT_EQ(BodyOf(ball).collisionMask, 6u);
    EXPECT_EQ(c->GetCollisionMask(), 6u);
    // The offset is the distance from the body's centre down to its lowest point, for a sphere its
    // radius. The box agrees with it: 5 - 0.5 = 4.5.
    EXPECT_FLOAT_EQ(c->GetGroundOffset(), 0.5f);
    cBox box;
    cVector3 position;
    c->GetBounds(&box, &position);
    EXPECT_EQ(position.z, 5.0f);
    EXPECT_FLOAT_EQ(box.min.z, 4.5f);
    cTransform shapeTransform;
    c->GetShapeTransform(&shapeTransform, shapeTransform);
    EXPECT_EQ(shapeTransform.translation.z, 5.0f);
}

// ---- Binding

TEST(eSimulatedController, AControllerDrivingModelBody2UsesItsOwnPartZero) {
    kit::PhysicsScene scene;
    scene.AddGround(5, 5, 0.5f);
    std::vector<std::unique_ptr<eShape>> shapes;
    shapes.push_back(kit::MakeSphere(0.25f));
    shapes.push_back(kit::MakeSphere(0.25f));
    shapes.push_back(kit::MakeSphere(0.5f));
    // The 2 picks the model body that the controller drives. That body has the largest sphere, so
    // resting at 0.5 and not at 0.25 also shows that the right shape was used.
    eDynamicModel* model = scene.AddParts(std::move(shapes), 2, kit::Placed(0, 0, 2));
    eCollisionBody& body = BodyOf(model);
    ASSERT_EQ(&body, &model->bodies[2]);
    // A body carries two numbers: its place in the model, here 2, and its place in the
    // controller's own parts, here 0. Mixing them up would index past the controller's single
    // part.
    EXPECT_EQ(body.partIndex, 2);
    EXPECT_EQ(body.controllerPart, 0);
    scene.WakeAll();
    scene.Step(60);
    EXPECT_NEAR(body.transform.translation.z, 0.5f, 2e-3f);  // rests on the ground
    EXPECT_TRUE(body.IsAsleep());
    // The controller call takes the controller's part number, so 0 reaches model body 2. The
    // impulse acts at the centre and pushes the sphere straight up without spin.
    ControllerOf(model)->ApplyImpulseAtPoint(0, V(0, 0, 1), body.transform.translation);
    EXPECT_FALSE(body.IsAsleep());
    scene.Step(60);
    EXPECT_NEAR(body.transform.translation.z, 0.5f, 2e-3f);
}

TEST(eSimulatedController, ATemplateWithoutExactlyOneConfigurationLeavesItsControllerInert) {
    for (const uint32_t count : {0u, 2u}) {
        kit::PhysicsScene scene;
        eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 5));
        eRigidBodyController* c = ControllerOf(ball);
        // The controller is taken out of use before its template changes, so that it does not work
        // from lists that are being resized.
        ASSERT_TRUE(ball->SetActiveController(nullptr));
        ePhysicsControllerTemplate* t = const_cast<ePhysicsControllerTemplate*>(c->controllerTemplate);
        ASSERT_TRUE(t->partList.Resize(count));
        // With two entries both are filled and one bears the name "part0", so it is the count, not
        // an empty entry or an unknown name, that leaves the controller inert.
        if (count == 2) t->partList.SetElement(1, new eRigidBodyControllerConfig);
        if (count == 2) {
            auto* first = new eRigidBodyControllerConfig;
            first->name = Name("part0");
            t->partList.SetElement(0, first);
        }
        c->Initialise(nullptr, 1);
        ASSERT_TRUE(ball->SetActiveController(eRigidBodyController::GetStaticType()));
        // Activation still succeeds, but the body gets no contacts, the controller joins no ring
        // and its bounds are empty.
        EXPECT_EQ(ball->bodies[0].flags & eCollisionBody::kContacts, 0);
        EXPECT_EQ(c->ringNext, nullptr);
        cBox box;
        cVector3 position;
        c->GetBounds(&box, &position);
        EXPECT_TRUE(box.IsEmpty());
    }
}

TEST(eSimulatedController, ItsMotorsStepInTheWorldsRingAndItsConstraintsReanchor) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 5));
    eRigidBodyController* c = ControllerOf(ball);
    ASSERT_TRUE(ball->SetActiveController(nullptr));
    ePhysicsControllerTemplate* t = const_cast<ePhysicsControllerTemplate*>(c->controllerTemplate);
    // The empty entry has to come through initialisation as a null motor at index 1 without
    // disturbing the one at index 0.
    ASSERT_TRUE(t->motorList.Resize(2));  // the second stays empty
    auto* motorConfig = new kit::StepMotorConfig;
    motorConfig->name = Name("spin");
    t->motorList.SetElement(0, motorConfig);
    ASSERT_TRUE(t->constraintList.Resize(1));
    t->constraintList.SetElement(0, new kit::StepConstraintConfig);
    c->Initialise(nullptr, 1);
    auto* motor = kit::StepMotor::Cast(c->motors.GetElement(0));
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(motor->controller, c);
    EXPECT_EQ(c->motors.GetElement(1), nullptr);
    EXPECT_EQ(c->FindIndexByName(Name("spin")), 0);

    ASSERT_TRUE(ball->SetActiveController(eRigidBodyController::GetStaticType()));
    ePhysicsWorld* world = GetPhysicsWorld();
    // Creating the motor in Initialise does not put it in the world's ring; the test looks for it
    // there after activation, and finds the ring empty again once the controller is deactivated.
    EXPECT_EQ(world->constraintRing, motor);
    ASSERT_TRUE(BodyOf(ball).IsAsleep());
    // Starting from a known stamp makes the substeps countable: one step runs two substeps of
    // 1/60, so the stamp goes from 1 to 3 and the motor is updated twice.
    SetStepStamp(1);
    scene.Step(1);  // nothing awake, but a motor in the ring: a full step
    EXPECT_EQ(GetStepStamp(), 3);
    EXPECT_EQ(motor->updates, 2);
    EXPECT_FLOAT_EQ(motor->lastDt, 1.0f / 60.0f);
    // Returns 1 and re-anchors the constraint exactly once.
    EXPECT_EQ(c->ResetConstraints(), 1);
    EXPECT_EQ(kit::StepConstraint::Cast(c->constraints.GetElement(0))->reanchors, 1);
    ASSERT_TRUE(ball->SetActiveController(nullptr));
    EXPECT_EQ(world->constraintRing, nullptr);
}

// ---- Sleeping and waking

TEST(eSimulatedController, AnIslandSleepsAfterFourCalmSubstepsOfEveryPart) {
    kit::PhysicsScene scene;
    eDynamicModel* ground = scene.AddGround(5, 5, 0.5f);
    // The box starts with its underside exactly on the ground, so it is calm from the first
    // substep and the count can be checked against the loop number.
    eDynamicModel* box = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 0.5f));
    scene.WakeAll();
    for (int32_t substep = 1; substep <= 3; ++substep) {
        kit::PhysicsScene::Substep(1.0f / 60.0f);
        // An assertion rather than an expectation, because the calm count below means nothing once
        // the island has gone to sleep.
        ASSERT_FALSE(BodyOf(box).IsAsleep()) << substep;
        EXPECT_EQ(ControllerOf(box)->parts[0].calmCount, substep);
    }
    // The fourth calm substep in a row puts the whole island to sleep: both bodies, their place in
    // the awake ring and their active pairs, with the velocity set to exactly zero.
    kit::PhysicsScene::Substep(1.0f / 60.0f);
    EXPECT_TRUE(BodyOf(box).IsAsleep());
    EXPECT_TRUE(BodyOf(ground).IsAsleep());  // the ground is part of the island
    EXPECT_EQ(GetPhysicsWorld()->awakeRing, nullptr);
    EXPECT_EQ(GetPhysicsWorld()->broadPhase.activePairs, nullptr);
    EXPECT_EQ(BodyOf(box).linearVelocity.Length(), 0.0f);
}

TEST(eSimulatedController, ANeverSleepingPartKeepsItsWholeGroupAwake) {
    kit::PhysicsScene scene;
    scene.AddGround(5, 5, 0.5f);
    eDynamicModel* lower = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 0.5f));
    // This box may not sleep and it rests on the lower one, so the two share an island, and an
    // island sleeps as a whole or not at all.
    scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 1.5f), {Config::kNeverSleeps});
    scene.WakeAll();
    // Thirty steps are 60 substeps, far more than the four calm ones that would otherwise be
    // enough for sleep.
    scene.Step(30);
    EXPECT_FALSE(BodyOf(lower).IsAsleep());
}

TEST(eSimulatedController, SetAsleepStillsAndFilesAndAnImpulseWakesTheTouchingBodies) {
    kit::PhysicsScene scene;
    scene.AddGround(5, 5, 0.5f);
    eDynamicModel* lower = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 0.5f));
    eDynamicModel* upper = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 1.5f));
    scene.WakeAll();
    // The step creates the touching pairs through which waking spreads later. It is two substeps
    // long, short of the four calm ones needed for sleep, so both boxes are still awake when
    // SetAsleep is called.
    scene.Step(1);
    // A velocity is set so that there is something to clear: putting a part to sleep must also
    // stop it, or it would move on when woken.
    BodyOf(upper).linearVelocity = V(0, 0, 1);
    EXPECT_EQ(ControllerOf(upper)->SetAsleep(true), 1);
    ControllerOf(lower)->SetAsleep(true);
    EXPECT_EQ(BodyOf(upper).linearVelocity.z, 0.0f);
    EXPECT_EQ(ControllerOf(upper)->filedAsleep, 1);
    // The impulse goes to the upper box alone; the lower one is woken without any call of its own.
    ControllerOf(upper)->ApplyImpulseAtPoint(0, V(0.1f, 0, 0), BodyOf(upper).transform.translation);
    EXPECT_FALSE(BodyOf(upper).IsAsleep());
    EXPECT_FALSE(BodyOf(lower).IsAsleep());  // through their touching pair
    EXPECT_EQ(ControllerOf(lower)->filedAsleep, 0);
}

TEST(eSimulatedController, APartWokenInASubstepIsCollidedInIt) {
    kit::PhysicsScene scene;
    eDynamicModel* ground = scene.AddGround(5, 5, 0.5f);
    eDynamicModel* resting = scene.AddSphere(0.5f, kit::Placed(0, 0, 0.5f));
    // The falling sphere's centre starts at 1.6 and the two touch at 0.5 + 1.0 = 1.5, so there is
    // a gap of 0.1 to fall through and the wake-up happens in a later substep.
    eDynamicModel* falling = scene.AddSphere(0.5f, kit::Placed(0, 0, 1.6f));
    ControllerOf(falling)->SetAsleep(false);
    ASSERT_TRUE(BodyOf(resting).IsAsleep());
    // Stops right after the substep that woke the resting sphere, so the rows read below are those
    // of that very substep. The limit of 60 ends the loop if it is not woken at all.
    for (int32_t substep = 0; substep < 60 && BodyOf(resting).IsAsleep(); ++substep) {
        kit::PhysicsScene::Substep(1.0f / 60.0f);
    }
    ASSERT_FALSE(BodyOf(resting).IsAsleep());
    // The substep that woke it already holds the resting sphere's rows against the ground.
    const eContactRowBuffer& rows = GetPhysicsWorld()->GetLastRows();
    bool groundRow = false;
    for (int32_t i = 0; i < rows.count; ++i) {
        const eCollisionBody* a = rows[i].bodyA;
        const eCollisionBody* b = rows[i].bodyB;
        // Either body of a row may be the sphere, so both orders are accepted.
        groundRow |= (a == &BodyOf(resting) || b == &BodyOf(resting)) && (a == &BodyOf(ground) || b == &BodyOf(ground));
    }
    EXPECT_TRUE(groundRow);
}

// ---- Configurations and templates

TEST(RigidBodyData, ConfigurationsRoundTripTheirNewestChunk) {
    eRigidBodyControllerConfig source;
    source.name = Name("hull");
    source.mass = 3.0f;
    source.fluidAngularDamping = 0.5f;
    source.verticalDrag = 0.75f;
    source.flags = Config::kNeverSleeps | Config::kSplitDrag;
    cMemoryStream out;
    source.Write(out);
    cMemoryStream in(out.Bytes());
    eRigidBodyControllerConfig copy;
    ASSERT_TRUE(copy.Read(in, nullptr));
    // Reading has to end exactly at the end of the stream; bytes left over would mean that writer
    // and reader disagree about the layout.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(copy.name.IsEqual(source.name));
    EXPECT_EQ(copy.mass, 3.0f);
    EXPECT_EQ(copy.fluidAngularDamping, 0.5f);
    EXPECT_EQ(copy.verticalDrag, 0.75f);
    EXPECT_EQ(copy.flags, source.flags);
    char display[cNameKey::kTextSize];
    copy.GetDisplayName(display);
    EXPECT_STREQ(display, "hull");
}

// A configuration chunk of an older version, with its flag bytes or word.
std::vector<uint8_t> OldConfig(uint32_t version, uint32_t legacyMask, const std::vector<uint8_t>& flagBytes) {
    kit::Bytes b;
    // Three chunks lie inside each other: the rigid configuration, the simulated one whose version
    // is the parameter, and the base that holds the name. The last two are closed at the end,
    // after the values.
    b.Open(1).Open(version).Open(1).Name("wheel").Close();
    b.F32(2.0f).F32(0.9f).F32(0.8f);
    // The two fluid damping factors, and the vertical drag further down, are present from version
    // 4 on.
    if (version >= 4) b.F32(0.7f).F32(0.6f);
    b.F32(0.5f);
    if (version >= 4) b.F32(0.4f);
    b.F32(1.5f);
    if (version <= 6) b.U32(legacyMask);
    for (uint8_t byte : flagBytes) b.U8(byte);
    return b.Close().Close().Get();
}

TEST(RigidBodyData, AVersion3ConfigurationTakesItsDefaultsAndGivesItsMaskToADefaultTemplate) {
    // 1 is the template's default mask and gives way to the 12 stored in the configuration; 5 was
    // chosen on purpose, so it stays.
    for (const uint32_t templateMask : {1u, 5u}) {
        eRigidBodyControllerTemplate owner;
        owner.collisionMask = templateMask;
        eRigidBodyControllerConfig config(&owner);
        cMemoryStream in(OldConfig(3, 12, {1, 0, 1}));
        ASSERT_TRUE(config.Read(in, nullptr));
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        EXPECT_EQ(config.mass, 2.0f);
        EXPECT_EQ(config.airAngularDamping, 0.8f);
        // The two fluid factors and the vertical drag are not in a version 3 chunk, so these
        // values are filled in by the reader.
        EXPECT_EQ(config.fluidLinearDamping, 0.98f);
        EXPECT_EQ(config.fluidAngularDamping, 0.96f);
        EXPECT_EQ(config.drag, 0.5f);
        EXPECT_EQ(config.verticalDrag, 0.25f);
        EXPECT_EQ(config.buoyancy, 1.5f);
        // Version 3 has three flag bytes. The set ones, first and third, become kReportsContacts
        // and kNoRotation.
        EXPECT_EQ(config.flags, Config::kReportsContacts | Config::kNoRotation);
        EXPECT_EQ(owner.collisionMask, templateMask == 1 ? 12u : 5u);
    }
}

TEST(RigidBodyData, Version5ConfigurationFlagBytes) {
    eRigidBodyControllerConfig config;
    // Version 5 has five flag bytes; here the second, fourth and fifth are set, giving
    // kTouchesSensors, kImmovable and kSplitDrag in that order. The configuration has no owning
    // template, so its mask goes nowhere.
    cMemoryStream in(OldConfig(5, 1, {0, 1, 0, 1, 1}));
    ASSERT_TRUE(config.Read(in, nullptr));
    EXPECT_EQ(config.flags, Config::kTouchesSensors | Config::kImmovable | Config::kSplitDrag);
    EXPECT_EQ(config.verticalDrag, 0.4f);
}

TEST(RigidBodyData, OtherVersionsAreSkippedAndChangeNothing) {
    const std::vector<uint8_t> cases[] = {
        kit::Bytes().Open(2).Close().Get(),                        // rigid configuration 2
        kit::Bytes().Open(1).Open(8).U32(0).Close().Close().Get(),  // simulated configuration 8
    };
    for (const auto& bytes : cases) {
        kit::PhysicsLogLines log;
        eRigidBodyControllerConfig config;
        config.mass = 7.0f;
        cMemoryStream in(bytes);
        EXPECT_FALSE(config.Read(in, nullptr));
        EXPECT_EQ(config.mass, 7.0f);
        EXPECT_EQ(log.lines.size(), 1u);
        // Even a refused chunk is passed over to its end, so a caller could go on with whatever
        // follows it in the stream.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
}

TEST(RigidBodyData, TemplatesRoundTripAndVersion1GetsOneConfiguration) {
    eRigidBodyControllerTemplate source;
    ASSERT_TRUE(source.partList.Resize(1));
    auto* config = new eRigidBodyControllerConfig;
    config->name = Name("crate");
    source.partList.SetElement(0, config);
    source.gravityScale = 0.5f;
    source.collisionMask = 3;
    cMemoryStream out;
    source.Write(out);
    cMemoryStream in(out.Bytes());
    eRigidBodyControllerTemplate copy;
    ASSERT_TRUE(copy.Read(in, nullptr));
    EXPECT_EQ(copy.gravityScale, 0.5f);
    EXPECT_EQ(copy.collisionMask, 3u);
    ASSERT_NE(copy.GetConfig(0), nullptr);
    EXPECT_TRUE(copy.GetConfig(0)->name.IsEqual(Name("crate")));
    EXPECT_EQ(copy.GetControllerType(), eRigidBodyController::GetStaticType());

    // Version 1 holds a version-5 simulated chunk over a version-1 base naming its part inline.
    const std::vector<uint8_t> v1 = kit::Bytes()
                                        .Open(1)
                                        .Open(5)
                                        .Open(1)
                                        .Name("barrel")
                                        .Close()
                                        .F32(4.0f)
                                        .F32(0.9f)
                                        .F32(0.8f)
                                        .F32(2.0f)
                                        .F32(0.3f)
                                        .F32(1.1f)
                                        .U32(9)
                                        .Close()
                                        .Close()
                                        .Get();
    cMemoryStream old(v1);
    eRigidBodyControllerTemplate oldest;
    // The values after the name are, in order, mass 4, two damping factors, gravity scale 2, drag
    // 0.3, buoyancy 1.1 and the mask 9. The reader divides them between the template and the
    // single configuration it creates.
    ASSERT_TRUE(oldest.Read(old, nullptr));
    ASSERT_EQ(oldest.partList.GetCount(), 1u);
    const eSimulatedControllerConfig* first = oldest.GetConfig(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->name.IsEqual(Name("barrel")));
    EXPECT_EQ(first->mass, 4.0f);
    EXPECT_EQ(first->drag, 0.3f);
    EXPECT_EQ(first->buoyancy, 1.1f);
    EXPECT_EQ(oldest.gravityScale, 2.0f);
    EXPECT_EQ(oldest.collisionMask, 9u);
}

TEST(RigidBodyData, CopyFromAnotherKindCopiesNothing) {
    eKeyframedControllerConfig keyframed;
    keyframed.name = Name("arm");
    eRigidBodyControllerConfig config;
    config.mass = 5.0f;
    // The types do not match, so nothing is taken over, not even the name that both kinds have.
    config.CopyFrom(&keyframed);
    EXPECT_EQ(config.mass, 5.0f);
    EXPECT_EQ(config.name.length, 0);
    eKeyframedControllerTemplate keyframedTemplate;
    keyframedTemplate.collisionMask = 9;
    eRigidBodyControllerTemplate rigid;
    rigid.CopyFrom(&keyframedTemplate);
    // 1 is the default mask, which shows that the 9 was not copied.
    EXPECT_EQ(rigid.collisionMask, 1u);
}

// The mesh's one sphere of radius 1 under the configuration's name.
class MassProperties : public testing::Test {
protected:
    // The shape and the configuration must bear the same name, because that is how SetMesh finds
    // the shape for a part. Handing over the sphere with release() leaves the mesh holding it, and
    // the handle has to be registered before a test passes it on.
    void SetUp() override {
        InstallPhysicsModelCalls();
        auto sphere = kit::MakeSphere(1.0f);
        sphere->name = Name("ball");
        ASSERT_TRUE(mesh.shapes.Resize(1));
        mesh.shapes.SetElement(0, sphere.release());
        ASSERT_TRUE(mesh.RegisterHandle());
        ASSERT_TRUE(rigid.partList.Resize(1));
        config = new eRigidBodyControllerConfig;
        config->name = Name("ball");
        config->mass = 2.0f;
        rigid.partList.SetElement(0, config);
    }
    eDynamicMesh mesh;
    eRigidBodyControllerTemplate rigid;
    // Points at the entry placed in the template's part list, so tests can change the input and
    // read the computed values directly; the fixture itself does not delete it.
    eRigidBodyControllerConfig* config = nullptr;
};

struct MassCase {
    const char* name;
    float mass;
    uint32_t flags;
    float inverseMass;
    float inertia[3];
    size_t lines;
};
// For mass 2 and radius 1 the inertia is 0.4 * 2 = 0.8 and its inverse 1.25. Flags clear the
// inverse mass or single axes without a log line; a mass that is zero, negative or not a number
// clears everything and logs one line, even for an immovable part.
const MassCase kMasses[] = {
    {"Sphere", 2.0f, 0, 0.5f, {1.25f, 1.25f, 1.25f}, 0},
    {"ImmovableKeepsItsInertia", 2.0f, Config::kImmovable, 0.0f, {1.25f, 1.25f, 1.25f}, 0},
    {"NoRotation", 2.0f, Config::kNoRotation, 0.5f, {0, 0, 0}, 0},
    {"NoRotationAboutXAndZ", 2.0f, Config::kNoRotationX | Config::kNoRotationZ, 0.5f, {0, 1.25f, 0}, 0},
    {"MassZero", 0.0f, 0, 0.0f, {0, 0, 0}, 1},
    {"MassNotANumber", NAN, 0, 0.0f, {0, 0, 0}, 1},
    {"MassNegative", -1.0f, Config::kImmovable, 0.0f, {0, 0, 0}, 1},
};
class Masses : public MassProperties, public testing::WithParamInterface<MassCase> {};

TEST_P(Masses, FollowFromTheShapeAndTheFlags) {
    const MassCase& c = GetParam();
    // Mass and flags must be set before SetMesh, which is where the inverse values are computed.
    config->mass = c.mass;
    config->flags = c.flags;
    kit::PhysicsLogLines log;
    rigid.SetMesh(mesh.GetHandle());
    EXPECT_EQ(config->inverseMass, c.inverseMass);
    EXPECT_FLOAT_EQ(config->inverseInertia.x, c.inertia[0]);
    EXPECT_FLOAT_EQ(config->inverseInertia.y, c.inertia[1]);
    EXPECT_FLOAT_EQ(config->inverseInertia.z, c.inertia[2]);
    EXPECT_EQ(log.lines.size(), c.lines);
}
// The generator names each case after its first field; googletest accepts letters, digits and
// underscores there, so new names may not contain spaces.
INSTANTIATE_TEST_SUITE_P(RigidBodyData, Masses, testing::ValuesIn(kMasses),
                         [](const testing::TestParamInfo<MassCase>& info) { return std::string(info.param.name); });

TEST_F(MassProperties, TheSameHandleTwiceRecomputesNothingAndAMissingMeshGivesZeros) {
    rigid.SetMesh(mesh.GetHandle());
    // The 9 is a marker no computation would give: it survives when the same handle is set again
    // and is overwritten by zero when the handle changes.
    config->inverseMass = 9.0f;
    rigid.SetMesh(mesh.GetHandle());
    EXPECT_EQ(config->inverseMass, 9.0f);
    rigid.SetMesh(cObjectHandle{});
    EXPECT_EQ(config->inverseMass, 0.0f);
    // A mesh flagged as a placeholder counts as no mesh, although its handle is valid and its
    // shape is there.
    mesh.flags |= cObject::kPlaceholder;
    rigid.SetMesh(mesh.GetHandle());
    EXPECT_EQ(config->inverseMass, 0.0f);
    mesh.flags &= ~cObject::kPlaceholder;
    config->name = Name("wheel");  // no shape of that name
    // Setting the same handle again would be skipped, so an empty one goes in between to force a
    // new computation with the changed name.
    rigid.SetMesh(cObjectHandle{});
    rigid.SetMesh(mesh.GetHandle());
    EXPECT_EQ(config->inverseMass, 0.0f);
}

// ---- Controllers' chunks

TEST(eRigidBodyController, StoresNothingButItsNestedChunks) {
    eRigidBodyController controller;
    cMemoryStream out;
    controller.Write(out);
    // The expected bytes are three nested chunks of version 1 without content, so the controller's
    // state is not part of the stream.
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Open(1).Open(1).Open(1).Close().Close().Close().Get(), out.Bytes()));
    cMemoryStream in(out.Bytes());
    EXPECT_TRUE(controller.Read(in, nullptr));
    kit::PhysicsLogLines log;
    // The outer version is accepted and the nested one is not; the failure has to reach the caller
    // and be logged once.
    cMemoryStream wrong(kit::Bytes().Open(1).Open(2).Close().Close().Get());
    EXPECT_FALSE(controller.Read(wrong, nullptr));
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
