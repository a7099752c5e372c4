/*
 * Tests the motor and the body-to-world constraint that act on one part of a rigid body
 * controller. A test usually adds a ball to the scene, has Remake rebuild its controller from
 * configurations, changes the body's pose or spin, and then calls Update by hand or runs a whole
 * substep. The list an object is built from matters: those in the motor list are linked into the
 * world's rings and run by Substep, while those in the constraint list run only when a test calls
 * Update. Other tests check the stored bytes of configurations and objects, including versions
 * that must be skipped. The fixture collects log lines so that refusals can be counted.
 */
#include "cCore/cMemoryStream.h"
#include "engine/physics/eBodyWorldConstraint.h"
#include "engine/physics/ePhysicsLog.h"
#include "engine/physics/eSimpleMotor.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using Config = eSimulatedControllerConfig;
// One substep at 60 per second; many expected values below are a distance or speed scaled by this.
constexpr float kDt = 1.0f / 60.0f;

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }
eCollisionBody& BodyOf(eDynamicModel* model) { return kit::PhysicsScene::Body(model); }

cNameKey Name(const char* text) {
    cNameKey key;
    key.SetText(text);
    // The hash derives from the text, so it is computed after the text is set.
    key.ComputeHash();
    return key;
}

// The model's controller remade with the configurations in its template's
// motor and constraint lists, then put back into the world.
eRigidBodyController* Remake(eDynamicModel* model, const std::vector<cBase*>& motors,
                             const std::vector<cBase*>& constraints = {}) {
    // Fetched before the model lets go of it; the same controller object is kept through the whole
    // rebuild.
    eRigidBodyController* c = kit::PhysicsScene::Controller(model);
    // The controller leaves the world before its lists change, so no ring still links to objects
    // that Initialise is about to replace.
    EXPECT_TRUE(model->SetActiveController(nullptr));
    // The controller sees its template as const; the test edits it in place so that Initialise
    // builds from the new lists.
    auto* t = const_cast<ePhysicsControllerTemplate*>(c->controllerTemplate);
    EXPECT_TRUE(t->motorList.Resize(uint32_t(motors.size())));
    for (size_t i = 0; i < motors.size(); ++i) t->motorList.SetElement(uint32_t(i), motors[i]);
    // With the default empty argument this shrinks the list to nothing, so the rebuilt controller
    // has no constraints.
    EXPECT_TRUE(t->constraintList.Resize(uint32_t(constraints.size())));
    for (size_t i = 0; i < constraints.size(); ++i) t->constraintList.SetElement(uint32_t(i), constraints[i]);
    // Builds the motors and constraints from the lists. Constraints take their anchors from the
    // pose the body has now, so tests move the body only after Remake.
    c->Initialise(nullptr, 1);
    EXPECT_TRUE(model->SetActiveController(eRigidBodyController::GetStaticType()));
    return c;
}

class StepObjects : public testing::Test {
protected:
    void SetUp() override {
        SetPhysicsLogSink([this](const std::string& line) { log.push_back(line); });
    }
    // The sink captures this fixture, so it is replaced before the fixture is destroyed.
    void TearDown() override { SetPhysicsLogSink({}); }

    // A floating sphere that never sleeps and feels no gravity.
    eDynamicModel* Ball(float radius = 0.5f, const cTransform& pose = kit::Placed(0, 0, 10)) {
        eDynamicModel* ball = scene.AddSphere(radius, pose, {Config::kNeverSleeps});
        kit::PhysicsScene::Controller(ball)->noGravity = 1;
        return ball;
    }

    kit::PhysicsScene scene;
    // Lines logged since SetUp; a test that counts the lines of one call clears this first.
    std::vector<std::string> log;
};

// Velocity mode 1 sets the spin outright and 0 drives it with torque. The default speed of 45
// gives an expected spin of 45 / 60 = 0.75 at kDt. The raw pointer goes into a template list
// through Remake, and the tests do not delete it.
eSimpleMotorConfig* MotorConfig(uint8_t velocityMode, float speed = 45.0f) {
    auto* config = new eSimpleMotorConfig;
    config->name = Name("spin");
    config->velocityMode = velocityMode;
    config->speed = speed;
    return config;
}

// ---- Motors

TEST_F(StepObjects, VelocityModeSetsTheSpinToSpeedTimesDt) {
    eDynamicModel* ball = Ball();
    eRigidBodyController* c = Remake(ball, {MotorConfig(1)});
    auto* motor = eSimpleMotor::Cast(c->motors.GetElement(0));
    ASSERT_NE(motor, nullptr);
    // The starts cover spin across the axis, spin against it and a small mixed spin; the result
    // must not depend on them.
    for (const cVector3& start : {V(1, 2, 3), V(0, 0, -4), V(0.3f, 0, 0.1f)}) {
        BodyOf(ball).angularVelocity = start;
        EXPECT_TRUE(motor->Update(kDt));
        const cVector3& spin = BodyOf(ball).angularVelocity;
        EXPECT_FLOAT_EQ(spin.z, 0.75f);
        // EXPECT_FLOAT_EQ allows only a few units in the last place, which near zero is almost
        // nothing. Adding 1 lets a rounding residue of about 1e-7 pass.
        EXPECT_FLOAT_EQ(spin.x + 1.0f, 1.0f);
        EXPECT_FLOAT_EQ(spin.y + 1.0f, 1.0f);
        EXPECT_EQ(BodyOf(ball).linearVelocity.Length(), 0.0f);
    }
    // In the world's ring: every substep ends at the same spin.
    for (int32_t i = 0; i < 3; ++i) {
        kit::PhysicsScene::Substep(kDt);
        EXPECT_FLOAT_EQ(BodyOf(ball).angularVelocity.z, 0.75f);
    }
}

TEST_F(StepObjects, AMotorDisabledAtStartWaitsForItsEnabledByte) {
    eDynamicModel* ball = Ball();
    eSimpleMotorConfig* config = MotorConfig(1);
    config->enabledAtStart = 0;
    eRigidBodyController* c = Remake(ball, {config});
    for (int32_t i = 0; i < 3; ++i) kit::PhysicsScene::Substep(kDt);
    EXPECT_EQ(BodyOf(ball).angularVelocity.Length(), 0.0f);
    const int32_t index = c->FindIndexByName(Name("spin"));
    // The motor is found by the name given in MotorConfig, at its place in the motor list.
    ASSERT_EQ(index, 0);
    auto* motor = eSimpleMotor::Cast(c->motors.GetElement(uint32_t(index)));
    // The flag is read on each step, so setting it is enough and no new Initialise is needed.
    motor->enabled = 1;
    kit::PhysicsScene::Substep(kDt);
    EXPECT_FLOAT_EQ(BodyOf(ball).angularVelocity.z, 0.75f);
}

TEST_F(StepObjects, TorqueModeDrivesTheSpinAboutTheAxisAndDampsItAcross) {
    eDynamicModel* ball = Ball();
    Remake(ball, {MotorConfig(0)});
    BodyOf(ball).angularVelocity = V(2, -1, 0);
    // Runs 1200 substeps, 20 seconds, because torque approaches the target speed gradually instead
    // of setting it at once.
    for (int32_t i = 0; i < 20 * 60; ++i) kit::PhysicsScene::Substep(kDt);
    const cVector3& spin = BodyOf(ball).angularVelocity;
    EXPECT_NEAR(spin.z, 0.75f, 0.05f * 0.75f);
    // The starting spin of (2, -1, 0) lies wholly across the motor's axis, so nearly all of its
    // 2.24 must be gone.
    EXPECT_LT(std::hypot(spin.x, spin.y), 1e-3f);
}

TEST_F(StepObjects, TorqueModeWithSpeedZeroAppliesNoTorque) {
    eDynamicModel* ball = Ball();
    eRigidBodyController* c = Remake(ball, {MotorConfig(0, 0.0f)});
    // The ball already spins about the motor's axis: speed 0 means no drive, not a brake that
    // holds the part still.
    BodyOf(ball).angularVelocity = V(0, 0, 1);
    ASSERT_TRUE(c->motors.GetElement(0) != nullptr);
    // Update is called by hand so that the part's torque can be read before any substep runs.
    eSimpleMotor::Cast(c->motors.GetElement(0))->Update(kDt);
    EXPECT_EQ(c->parts[0].torque.Length(), 0.0f);
}

TEST_F(StepObjects, AnObjectBoundToAPartOutsideTheControllerIsInert) {
    eDynamicModel* ball = Ball();
    eSimpleMotorConfig* motorConfig = MotorConfig(1);
    // Index 7 is not a part of the ball's controller, so there is nothing to bind to.
    motorConfig->partIndex = 7;
    auto* constraintConfig = new eBodyWorldConstraintConfig;
    constraintConfig->partIndex = 7;
    eRigidBodyController* c = Remake(ball, {motorConfig, constraintConfig});
    // One line for each of the two objects, logged while the controller is rebuilt.
    EXPECT_EQ(log.size(), 2u);
    // A live constraint would pull this offset back and a live motor would replace the spin, so
    // both staying as set shows that neither acts.
    BodyOf(ball).transform.translation.x = 3.0f;
    BodyOf(ball).angularVelocity = V(1, 0, 0);
    for (uint32_t i = 0; i < 2; ++i) {
        auto* object = ePhysicsStepObject::Cast(c->motors.GetElement(i));
        ASSERT_NE(object, nullptr);
        // An inert object still reports success.
        EXPECT_TRUE(object->Update(kDt));
    }
    EXPECT_EQ(BodyOf(ball).angularVelocity.x, 1.0f);
    EXPECT_EQ(BodyOf(ball).linearVelocity.Length(), 0.0f);
}

TEST_F(StepObjects, MotorConfigurationReadsEveryVersionWithTheDefaultsOfOlderOnes) {
    // Builds the part shared by the versions: a nested base chunk holding the name, then axis,
    // speed, strength and part index. The outer chunk is left open so that each case can add its
    // own trailing bytes and close it.
    const auto base = [](uint32_t version) {
        kit::Bytes bytes;
        bytes.Open(version).Open(1).Name("fan").Close().F32(1).F32(0).F32(0).F32(9).F32(0.5f).U32(2);
        return bytes;
    };
    struct Case {
        std::vector<uint8_t> bytes;
        uint8_t enabled, velocityMode;
    };
    // Version 2 adds the enabled byte and version 3 the velocity mode. A field that a version
    // lacks must come out as its default, 1 for enabled and 0 for the mode.
    const Case cases[] = {
        {base(1).Close().Get(), 1, 0},
        {base(2).U8(0).Close().Get(), 0, 0},
        {base(3).U8(0).U8(1).Close().Get(), 0, 1},
    };
    for (const Case& test : cases) {
        cMemoryStream in(test.bytes);
        eSimpleMotorConfig config;
        config.enabledAtStart = 7;  // an older version restores the default
        config.velocityMode = 7;
        ASSERT_TRUE(config.Read(in, nullptr));
        // The whole chunk must be consumed, or whatever follows it in a stream would be read from
        // the wrong place.
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        EXPECT_TRUE(config.name.IsEqual(Name("fan")));
        EXPECT_EQ(config.axis.x, 1.0f);
        EXPECT_EQ(config.speed, 9.0f);
        EXPECT_EQ(config.strength, 0.5f);
        EXPECT_EQ(config.partIndex, 2u);
        EXPECT_EQ(config.enabledAtStart, test.enabled);
        EXPECT_EQ(config.velocityMode, test.velocityMode);
    }
    // The writer's version 3 reads back field for field.
    eSimpleMotorConfig source;
    source.name = Name("fan");
    source.axis = V(0, 1, 0);
    source.speed = -3.0f;
    source.enabledAtStart = 0;
    source.velocityMode = 1;
    cMemoryStream out;
    source.Write(out);
    // Strength 0.1 and part 0 are not set on the source, so these bytes also pin their defaults.
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Open(3).Open(1).Name("fan").Close().F32(0).F32(1).F32(0).F32(-3)
                                   .F32(0.1f).U32(0).U8(0).U8(1).Close().Get(),
                               out.Bytes()));
    // Version 4 is skipped and changes nothing.
    cMemoryStream in4(base(4).U8(0).U8(1).Close().Get());
    eSimpleMotorConfig config;
    config.name = Name("kept");
    log.clear();
    EXPECT_FALSE(config.Read(in4, nullptr));
    // Though the read is refused, the stream moves to the chunk's end, so the reader can carry on
    // with what follows.
    EXPECT_EQ(in4.GetPosition(), in4.GetSize());
    EXPECT_TRUE(config.name.IsEqual(Name("kept")));
    EXPECT_EQ(config.speed, 45.0f);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(StepObjects, ConstraintConfigurationRoundTripsAndSkipsOtherVersions) {
    eBodyWorldConstraintConfig source;
    source.name = Name("hinge");
    source.axis = V(1, 0, 0);
    source.localPoint = V(0, 0, 1);
    source.freePlay = V(0.1f, 0.2f, 0.3f);
    source.coneAngle = 30.0f;
    source.partIndex = 1;
    source.positionEnabled = 0;
    source.coneEnabled = 1;
    cMemoryStream out;
    source.Write(out);
    // The stored order differs from the assignments above: the cone angle comes straight after the
    // axis, before the local point and the free play.
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Open(1).Open(1).Name("hinge").Close().F32(1).F32(0).F32(0).F32(30)
                                   .F32(0).F32(0).F32(1).F32(0.1f).F32(0.2f).F32(0.3f).U32(1).U8(0).U8(1).Close().Get(),
                               out.Bytes()));
    cMemoryStream in(out.Bytes());
    eBodyWorldConstraintConfig copy;
    ASSERT_TRUE(copy.Read(in, nullptr));
    EXPECT_TRUE(copy.name.IsEqual(Name("hinge")));
    EXPECT_EQ(copy.localPoint.z, 1.0f);
    EXPECT_EQ(copy.freePlay.y, 0.2f);
    EXPECT_EQ(copy.coneAngle, 30.0f);
    EXPECT_EQ(copy.partIndex, 1u);
    EXPECT_EQ(copy.positionEnabled, 0);
    EXPECT_EQ(copy.coneEnabled, 1);

    // An unfamiliar version in either the outer chunk or the nested base refuses the whole read,
    // and the target keeps its defaults.
    const std::vector<uint8_t> skipped[] = {
        kit::Bytes().Open(2).Open(1).Name("x").Close().Close().Get(),
        kit::Bytes().Open(1).Open(2).Name("x").Close().Close().Get(),  // base of another version
    };
    for (const auto& bytes : skipped) {
        cMemoryStream other(bytes);
        eBodyWorldConstraintConfig unchanged;
        EXPECT_FALSE(unchanged.Read(other, nullptr));
        EXPECT_EQ(other.GetPosition(), other.GetSize());
        EXPECT_EQ(unchanged.coneAngle, 45.0f);
        EXPECT_EQ(unchanged.name.text[0], '\0');
    }
}

TEST_F(StepObjects, ObjectsStoreANestedEmptyChunk) {
    // Objects save no state of their own, only a version 1 chunk with an empty version 1 base
    // chunk inside it.
    const std::vector<uint8_t> empty = kit::Bytes().Open(1).Open(1).Close().Close().Get();
    eBodyWorldConstraint constraint;
    eSimpleMotor motor;
    for (cBase* object : std::initializer_list<cBase*>{&constraint, &motor}) {
        cMemoryStream out;
        object->Write(out);
        EXPECT_TRUE(kit::SameBytes(empty, out.Bytes()));
        cMemoryStream in(empty);
        EXPECT_TRUE(object->Read(in, nullptr));
        for (const auto& bytes : {kit::Bytes().Open(2).Open(1).Close().Close().Get(),
                                  kit::Bytes().Open(1).Open(2).Close().Close().Get()}) {
            cMemoryStream other(bytes);
            EXPECT_FALSE(object->Read(other, nullptr));
            EXPECT_EQ(other.GetPosition(), other.GetSize());
        }
    }
}

// ---- Constraints

eBodyWorldConstraintConfig* ConstraintConfig(const cVector3& localPoint = V(0, 0, 0)) {
    // Sets only the attached point, in the part's own space. Tests rely on position correction
    // being on by default and turn it off to look at the cone alone.
    auto* config = new eBodyWorldConstraintConfig;
    config->localPoint = localPoint;
    return config;
}

TEST_F(StepObjects, ACopyTakesTheBindingButIsInNoRing) {
    eDynamicModel* ball = Ball();
    eRigidBodyController* c = Remake(ball, {MotorConfig(1), ConstraintConfig()});
    auto* motor = eSimpleMotor::Cast(c->motors.GetElement(0));
    auto* constraint = eBodyWorldConstraint::Cast(c->motors.GetElement(1));
    // The original is linked because it came from the motor list, which makes the empty link of
    // the copy below meaningful.
    ASSERT_NE(motor->ringNext, nullptr);
    eSimpleMotor motorCopy;
    motorCopy.CopyFrom(motor);
    EXPECT_EQ(motorCopy.config, motor->config);
    EXPECT_EQ(motorCopy.controller, c);
    EXPECT_EQ(motorCopy.part, 0);
    EXPECT_EQ(motorCopy.enabled, 1);
    // A copied link would point into the ring although the ring does not hold the copy.
    EXPECT_EQ(motorCopy.ringNext, nullptr);
    eBodyWorldConstraint constraintCopy;
    constraintCopy.CopyFrom(constraint);
    EXPECT_TRUE(constraintCopy.anchor.IsNearlyEqual(constraint->anchor, 0.0f));
    EXPECT_EQ(constraintCopy.ringNext, nullptr);
    constraintCopy.CopyFrom(motor);  // another class: nothing
    EXPECT_EQ(constraintCopy.controller, c);
}

TEST_F(StepObjects, FreePlayLeavesSmallErrorsAndCorrectsTheRestInOneSubstep) {
    eDynamicModel* ball = Ball();
    eBodyWorldConstraintConfig* config = ConstraintConfig();
    config->freePlay = V(0.1f, 0.1f, 0.1f);
    eRigidBodyController* c = Remake(ball, {}, {config});
    auto* constraint = eBodyWorldConstraint::Cast(c->constraints.GetElement(0));
    ASSERT_NE(constraint, nullptr);
    // The anchor is the attached point's world position at Initialise, here the ball's centre at z
    // = 10.
    EXPECT_EQ(constraint->anchor.z, 10.0f);
    eCollisionBody& body = BodyOf(ball);
    // An error of 0.05 is inside the free play of 0.1, so no impulse is given.
    body.transform.translation.x = 0.05f;
    constraint->Update(kDt);
    EXPECT_EQ(body.linearVelocity.Length(), 0.0f);

    body.transform.translation.x = 0.3f;
    constraint->Update(kDt);
    // Only the part beyond the free play is corrected: 0.3 - 0.1 = 0.2, to be covered in one
    // substep, which takes a velocity of -12.
    EXPECT_NEAR(body.linearVelocity.x * kDt, -0.2f, 1e-5f);
    EXPECT_NEAR(body.linearVelocity.y, 0.0f, 1e-5f);
    EXPECT_NEAR(body.linearVelocity.z, 0.0f, 1e-5f);
    kit::PhysicsScene::Substep(kDt);  // constraint-list objects are not stepped
    // Moving by -0.2 leaves the ball at the edge of the free play, not at the anchor.
    EXPECT_NEAR(body.transform.translation.x, 0.1f, 1e-5f);
}

TEST_F(StepObjects, AnOffsetPointIsCorrectedToFirstOrder) {
    eDynamicModel* ball = Ball();
    // Placed in the motor list, so Substep itself runs the constraint.
    eRigidBodyController* c = Remake(ball, {ConstraintConfig(V(0, 0, 1))});
    eCollisionBody& body = BodyOf(ball);
    body.transform.translation.x = 0.1f;
    kit::PhysicsScene::Substep(kDt);
    // The attached point ends near its anchor: linear and turning motion share the correction.
    auto* constraint = eBodyWorldConstraint::Cast(c->motors.GetElement(0));
    cVector3 point;
    point.SetTransformed(V(0, 0, 1), body.transform);
    // The correction treats the turn as a straight movement. With an arm of 1 and an error of 0.1
    // the turn stays within about 0.1 radian, and half its square, 0.005, bounds what is left
    // over.
    EXPECT_LT(point.Distance(constraint->anchor), 0.01f);
    // The point lies off the centre, so part of the correction has to be spin.
    EXPECT_NE(body.angularVelocity.Length(), 0.0f);
}

TEST_F(StepObjects, TheConeOnlyStopsMotionThatCarriesTheAxisFurtherOut) {
    // The default cone is 45, so one tilt is inside it and one outside; each is tried moving
    // outwards and back. Of the four cases only 50 with sense 1 may change the motion.
    for (const float degrees : {30.0f, 50.0f}) {
        for (const float sense : {1.0f, -1.0f}) {
            kit::PhysicsScene local;
            // This ball keeps its gravity, which has no effect here because only the constraint's
            // Update runs.
            eDynamicModel* ball = local.AddSphere(0.5f, kit::Placed(0, 0, 10), {Config::kNeverSleeps});
            eBodyWorldConstraintConfig* config = ConstraintConfig();
            // Position correction is off, so a change in velocity can come only from the cone.
            config->positionEnabled = 0;
            config->coneEnabled = 1;
            eRigidBodyController* c = Remake(ball, {}, {config});
            auto* constraint = eBodyWorldConstraint::Cast(c->constraints.GetElement(0));
            eCollisionBody& body = BodyOf(ball);
            // Tilted after Remake, so the upright pose remains the rest direction the cone is
            // measured from.
            body.transform = kit::Placed(0, 0, 10, 0, degrees);
            // Spin about the axis that tilts the part's axis away from its rest direction (sense 1).
            cVector3 axis, rest = V(0, 0, 1), away;
            axis.SetRotated(rest, body.transform);
            // Turning about rest x axis carries the rest direction towards the tilted axis, so
            // more of the same turn opens the angle further.
            away.SetCross(rest, axis);
            away.Normalise();
            // The body stores its spin in its own space, so the world direction is rotated back
            // before it is assigned.
            body.angularVelocity.SetInverseRotated(V(away.x * sense, away.y * sense, away.z * sense), body.transform);
            const cVector3 before = body.angularVelocity;
            constraint->Update(kDt);
            const bool acts = degrees > 45.0f && sense > 0.0f;
            if (!acts) {
                EXPECT_TRUE(body.angularVelocity.IsNearlyEqual(before, 0.0f)) << degrees << " " << sense;
                EXPECT_EQ(body.linearVelocity.Length(), 0.0f);
                continue;
            }
            // The lever point no longer moves along the axis.
            cVector3 d, q, v, across;
            across.SetCross(axis, rest);
            // The double cross product leaves the part of the rest direction that is perpendicular
            // to the axis, pointing from the axis back towards rest.
            d.SetCross(across, axis);
            d.Normalise();
            // The lever of 100 magnifies any spin that is left: 1e-5 would already show as a
            // velocity of 1e-3 at this point.
            q.SetAddScaled(body.transform.translation, d, 100.0f);
            c->GetPointVelocity(0, q, &v);
            EXPECT_NEAR(v.Dot(axis), 0.0f, 1e-3f) << degrees;
            EXPECT_LT(body.angularVelocity.Length(), before.Length());
        }
    }
}

TEST_F(StepObjects, AConstraintWaitsWhileItsBodySleeps) {
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 10));
    eRigidBodyController* c = Remake(ball, {}, {ConstraintConfig()});
    auto* constraint = eBodyWorldConstraint::Cast(c->constraints.GetElement(0));
    eCollisionBody& body = BodyOf(ball);
    // This ball is added without the never-sleeps flag, and the test only means something if it
    // really is asleep here.
    ASSERT_TRUE(body.IsAsleep());
    body.transform.translation.x = 1.0f;
    constraint->Update(kDt);
    EXPECT_EQ(body.linearVelocity.Length(), 0.0f);
    // An offset of 1 from the anchor neither moves the body nor wakes it.
    EXPECT_TRUE(body.IsAsleep());
    c->SetAsleep(false);
    constraint->Update(kDt);
    // Once awake, the same offset of 1 is corrected within one substep: -1 divided by 1/60 is -60.
    EXPECT_NEAR(body.linearVelocity.x, -60.0f, 1e-3f);
}

TEST_F(StepObjects, AnImmovablePartOrAZeroSubstepGetsNoImpulse) {
    eDynamicModel* ball = Ball();
    eRigidBodyController* c = Remake(ball, {}, {ConstraintConfig(V(0, 0, 1))});
    auto* constraint = eBodyWorldConstraint::Cast(c->constraints.GetElement(0));
    eCollisionBody& body = BodyOf(ball);
    body.transform.translation.x = 0.3f;
    // A substep of zero length has no velocity that could close the error, so the constraint must
    // leave the body alone, not divide by it.
    constraint->Update(0.0f);
    EXPECT_EQ(body.linearVelocity.Length(), 0.0f);
    // The constraint works from its own inverse mass and inertia, so zeroing them makes the part
    // immovable for it without touching the body.
    constraint->inverseMass = 0.0f;
    constraint->inverseInertia = V(0, 0, 0);
    constraint->Update(kDt);
    EXPECT_EQ(body.linearVelocity.Length(), 0.0f);
    EXPECT_EQ(body.angularVelocity.Length(), 0.0f);
}

TEST_F(StepObjects, ResetConstraintsReanchorsConstraintsAndSkipsAMotorInTheirList) {
    eDynamicModel* ball = Ball();
    eRigidBodyController* c = Remake(ball, {}, {ConstraintConfig(V(0, 0, 1)), MotorConfig(1)});
    auto* constraint = eBodyWorldConstraint::Cast(c->constraints.GetElement(0));
    ASSERT_NE(constraint, nullptr);
    ASSERT_NE(eSimpleMotor::Cast(c->constraints.GetElement(1)), nullptr);
    BodyOf(ball).transform = kit::Placed(2, 3, 4, 90);
    // The result matches the length of the list, with the motor counted although it has no anchor
    // to reset.
    EXPECT_EQ(c->ResetConstraints(), 2);
    // The turn of 90 leaves the attached point directly above the centre, so the new anchor is (2,
    // 3, 4) plus 1 in z.
    EXPECT_TRUE(constraint->anchor.IsNearlyEqual(V(2, 3, 5), 1e-5f));
    EXPECT_EQ(GetPhysicsWorld()->constraintRing, nullptr);  // constraint-list objects are not linked
}

// A sphere hung from a point one unit above its centre, released at ten degrees.
TEST_F(StepObjects, APendulumSwingsWithItsPeriodAndKeepsItsEnergy) {
    const float radius = 0.1f, length = 1.0f, g = GetPhysicsWorld()->gravity;
    // Added directly and not through Ball, because the pendulum needs gravity. The tilted pose
    // puts the attached point up and to one side, so the bob starts displaced from below its
    // anchor.
    eDynamicModel* bob = scene.AddSphere(radius, kit::Placed(0, 0, 10, 0, 10), {Config::kNeverSleeps});
    eRigidBodyController* c = Remake(bob, {ConstraintConfig(V(0, 0, length))});
    auto* constraint = eBodyWorldConstraint::Cast(c->motors.GetElement(0));
    ASSERT_NE(constraint, nullptr);
    const cVector3 anchor = constraint->anchor;
    eCollisionBody& body = BodyOf(bob);
    const float inertia = 0.4f * radius * radius;  // unit mass
    // Adds the energy of movement, of spin and of height above the lowest point of the swing; with
    // unit mass no mass factor appears.
    const auto energy = [&] {
        const float lowest = anchor.z - length;
        return 0.5f * body.linearVelocity.LengthSquared() + 0.5f * inertia * body.angularVelocity.LengthSquared() +
               g * (body.transform.translation.z - lowest);
    };
    const float start = energy();
    // At ten degrees the bob starts 1 - cos(10) = 0.015 above its lowest point, worth about 0.15;
    // this rejects a start with no swing.
    ASSERT_GT(start, 0.1f);
    float highest = start, widest = 0.0f;
    std::vector<float> crossings;  // times the bob passes under the anchor in one sense
    // Projects onto the x and y diagonal, so a swing along either horizontal axis gives a signed
    // offset.
    float lastOffset = body.transform.translation.Dot(V(1, 1, 0)) - anchor.Dot(V(1, 1, 0));
    const int32_t substeps = 60 * 60;
    for (int32_t i = 1; i <= substeps; ++i) {
        kit::PhysicsScene::Substep(kDt);
        highest = std::max(highest, energy());
        cVector3 point;
        point.SetTransformed(V(0, 0, length), body.transform);
        widest = std::max(widest, point.Distance(anchor));
        const float offset = body.transform.translation.Dot(V(1, 1, 0)) - anchor.Dot(V(1, 1, 0));
        // Only passes from negative to positive count, which gives one crossing per full period
        // instead of two.
        if (lastOffset < 0.0f && offset >= 0.0f) {
            // Steps back from the substep's end by the share travelled since the crossing: going
            // from -0.01 to 0.03 gives 0.75, so the time is i - 0.75 substeps.
            crossings.push_back((float(i) - offset / (offset - lastOffset)) * kDt);
        }
        lastOffset = offset;
    }
    // Sixty seconds hold almost thirty periods of about 2 seconds, so twenty leaves a wide margin
    // and also keeps the division below valid.
    ASSERT_GE(crossings.size(), 20u);
    const float period = (crossings.back() - crossings.front()) / float(crossings.size() - 1);
    // The period of a rigid pendulum for small swings; the bob's own inertia of 0.004 lengthens it
    // slightly compared with a point mass.
    const float expected = 2.0f * std::numbers::pi_v<float> * std::sqrt((inertia + length * length) / (g * length));
    EXPECT_NEAR(expected, 2.0111f, 1e-3f);
    // A ten degree swing is only about 0.2 percent slower than the small-swing formula, so most of
    // the 2 percent is left for the stepping.
    EXPECT_NEAR(period, expected, 0.02f * expected);
    // Energy may fall but may rise by no more than half a percent, which would catch a constraint
    // that feeds the swing.
    EXPECT_LE(highest, start * 1.005f);
    EXPECT_LT(widest, 0.01f);  // the attached point stays at its anchor
    // The measured values go into the test report, so drift can be seen even while the checks
    // pass.
    RecordProperty("period", std::to_string(period));
    RecordProperty("energyRise", std::to_string(highest / start - 1.0f));
    RecordProperty("widest", std::to_string(widest));
}

}  // namespace
