// The rigid-body controller on the kit's box room: switching the model's
// physics on and off, driving the body toward root motion, the touched
// surfaces' events, and the movement form that carries the bodies.
#include "cCore/cBitStream.h"
#include "engine/geometry/eAnimation.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAnimationConfig.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcRigidBodyController.h"
#include "game/flow/gcSurface.h"
#include "tests/kit/kitAnimations.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Two entities of one template, writer and reader, stand 20 units apart so that state carried from
// one to the other shows up as a changed position. Most form tests write through one cBitStream
// over buffer and read through a second one that starts again at its first bit. lines collects
// what the entity log reports during the test body.
class RigidBody : public testing::Test {
protected:
    void SetUp() override {
        entityTemplate = world.MakeTemplate("crate");
        ASSERT_TRUE(entityTemplate->controllerTemplates.Resize(1));
        entityTemplate->controllerTemplates.SetElement(0, new gcRigidBodyControllerTemplate);
        writer = Make("writer", 10.0f);
        reader = Make("reader", -10.0f);
        // Installed after both entities are made, so lines holds nothing from their making and a
        // test can assert an exact count.
        SetEntityLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        // The installed sink captures this, so it must be gone before the fixture is.
        SetEntityLogSink({});
        for (gcEntity* entity : {writer, reader}) {
            // The fixture's members are destroyed only after TearDown, so the models are taken off
            // their controllers while the scene still exists.
            entity->model.SetActiveController(nullptr);
            entity->model.SetFlags(0, geomflags::Collidable | geomflags::Active);
        }
    }
    // An entity whose model is a free unit box of the scene, high in the room.
    gcEntity* Make(const char* name, float x) {
        gcEntity* entity = world.Place(entityTemplate, name);
        cTransform pose = TransformIdentity();
        pose.translation = cVector3{x, 0.0f, 50.0f, 0.0f};
        kit::BodyOptions options;
        options.configFlags = 0;
        std::vector<std::unique_ptr<eShape>> shapes;
        // The arguments are half extents: 0.5 on each side of the centre gives the unit box.
        shapes.push_back(kit::MakeBox(0.5f, 0.5f, 0.5f));
        scene.AddParts(std::move(shapes), 0, pose, options, &entity->model);
        // Adding the parts may leave a controller active on the model. Clearing it makes each test
        // start with physics off, so GetSimulated gives null until OnActivated or OnSelected.
        entity->model.SetActiveController(nullptr);
        // The entity gets the same pose as the box, so entity and body agree before anything
        // moves.
        entity->SetTransform(pose, true);
        EXPECT_TRUE(entity->model.layers.Resize(4));
        return entity;
    }
    gcRigidBodyController* Of(gcEntity* entity) const {
        return gcRigidBodyController::Cast(entity->controllers.GetElement(0));
    }
    // The kit animation's root: one unit along x per 10 ticks, no turn.
    void PlayRootMotion(gcEntity* entity, uint32_t flags) {
        animation = kit::MakeRootMotionAnimation(false);
        ASSERT_NE(animation, nullptr);
        config.animation = animation->GetHandle();
        config.configFlags = flags;
        // A plain pointer into the fixture, set directly instead of by selecting a configuration.
        // Move then works with exactly the flags the test passed in.
        Of(entity)->currentConfig = &config;
        int32_t length = 0;
        entity->model.PlayAnimation(&length, animation->GetHandle(), 0);
    }

    // Members are destroyed in reverse order, so world goes before the config, the animation and
    // the scene that its entities were pointed at.
    kit::PhysicsScene scene;
    std::unique_ptr<eAnimation> animation;
    gcEntityAnimationConfig config;
    kit::EntityWorld world;
    gcEntityTemplate* entityTemplate = nullptr;
    gcEntity* writer = nullptr;
    gcEntity* reader = nullptr;
    std::vector<std::string> lines;
    uint8_t buffer[512] = {};
};

TEST_F(RigidBody, ActivationSwitchesTheBodyOnWithTheAfterPhysicsFlagAndOff) {
    gcRigidBodyController* controller = Of(writer);
    EXPECT_EQ(controller->GetSimulated(), nullptr);
    controller->OnActivated();
    EXPECT_TRUE(controller->RunsAfterPhysics());
    EXPECT_NE(eRigidBodyController::Cast(writer->model.GetActiveController()), nullptr);
    controller->OnDeactivated();
    EXPECT_FALSE(controller->RunsAfterPhysics());
    EXPECT_EQ(writer->model.GetActiveController(), nullptr);
    // The second route to the same state: with the entity's Active flag already set, selection
    // alone turns physics on and deselection turns it off, with no call to OnActivated.
    writer->entityFlags |= entityflags::Active;  // selected while active: physics on
    controller->OnSelected();
    EXPECT_TRUE(controller->RunsAfterPhysics());
    controller->OnDeselected();
    EXPECT_FALSE(controller->RunsAfterPhysics());
}

// The calls follow the order of a frame: Move imposes the motion on the body, the scene steps, and
// PostPhysics brings the result back to the entity. The same 10 ticks are passed to each of the
// three.
TEST_F(RigidBody, RootMotionInTheModelsAxesDrivesAFreeBodyToItsTarget) {
    gcRigidBodyController* controller = Of(writer);
    controller->OnActivated();
    eSimulatedController* simulated = controller->GetSimulated();
    ASSERT_NE(simulated, nullptr);
    simulated->WakePart(0);
    PlayRootMotion(writer, gcEntityAnimationConfig::kOwnVerticalMotion | gcEntityAnimationConfig::kModelAxes);
    // A copy, since the entity's transform changes before the comparison.
    const cVector3 start = writer->GetTransform().translation;
    // The animation moves 1 unit in 10 ticks, so a scale of 0.25 over the 10 ticks of Move gives
    // the 0.25 expected along x.
    controller->speedScale = 0.25f;  // slow enough for the world's clearance clamp
    controller->Move(10);
    EXPECT_EQ(simulated->noGravity, 1);
    scene.Step(1, 10);
    writer->entityFlags &= ~entityflags::Moved;
    controller->PostPhysics(10);
    const cVector3& at = writer->GetTransform().translation;
    EXPECT_NEAR(at.x, start.x + 0.25f, 1e-3f);
    EXPECT_NEAR(at.y, start.y, 1e-3f);
    // With gravity off for the body, the step must leave the height where it was.
    EXPECT_NEAR(at.z, start.z, 1e-3f);
}

TEST_F(RigidBody, WithoutModelAxesOrRootRotationNothingIsImposedAndGravityStays) {
    gcRigidBodyController* controller = Of(writer);
    controller->OnActivated();
    eSimulatedController* simulated = controller->GetSimulated();
    ASSERT_NE(simulated, nullptr);
    simulated->WakePart(0);
    // The same animation as in the test above, but with no flags. The flags alone make the
    // difference between a driven body and one left to physics.
    PlayRootMotion(writer, 0);
    controller->Move(10);
    EXPECT_EQ(simulated->noGravity, 0);
    cVector3 linear{}, angular{};
    simulated->GetVelocities(0, &linear, &angular);
    // Compared exactly, without a tolerance: Move must not impose even a tiny velocity.
    EXPECT_EQ(linear.x, 0.0f);
    EXPECT_EQ(linear.y, 0.0f);
    EXPECT_EQ(linear.z, 0.0f);
}

TEST_F(RigidBody, EachContactRunsItsSurfacesEventWithTheTwoFloatsWhereTheEntityIsControlledHere) {
    gcRigidBodyController* controller = Of(writer);
    controller->OnActivated();
    eSimulatedController* simulated = controller->GetSimulated();
    ASSERT_NE(simulated, nullptr);
    gcSurface surface;
    auto* statement = new kit::ScriptLogStatement;
    statement->label = "touched";
    statement->entry = 0;
    statement->showParticipant = true;
    surface.events[gcSurface::OnTouchedRigidBody].list.Append(statement);
    // Contact reports name their surface by handle, so the surface has to be registered before one
    // can lead to its event.
    ASSERT_TRUE(surface.RegisterHandle());
    kit::FakeScriptObject* others[3] = {world.MakeScriptObject("a"), world.MakeScriptObject("b"),
                                        world.MakeScriptObject("c")};
    std::vector<std::string> params;
    // Records what the log line leaves out: the contact's speed and ratio as the first two
    // parameters, the third parameter, and " at" when the event has a location.
    kit::ScriptLogStatement::onRun = [&params](gcEventContext& context, const gcEventParams& p) {
        params.push_back(std::to_string(p.param[0]) + " " + std::to_string(p.param[1]) + " " +
                         std::to_string(p.param[2]) + (context.eventLocation != nullptr ? " at" : ""));
    };
    // reportCount is read before the call adds to it, so the first report takes "a", the second
    // "b" and the third "c". The count must therefore start at 0, and at most three reports may be
    // added between resets.
    auto report = [&](float speed, float ratio) {
        simulated->AddContactReport(cVector3{1, 2, 3, 0}, cVector3{0, 0, 1, 0}, others[simulated->reportCount],
                                    surface.GetHandle(), -1, speed, ratio);
    };
    simulated->reportCount = 0;
    report(2.5f, 0.5f);
    report(4.0f, 1.0f);
    simulated->reports[1].surface = cObjectHandle{};  // no surface: nothing runs
    report(6.0f, 0.25f);
    controller->PostPhysics(20);
    // The report with "b" lost its surface, so its neighbours run and keep their order, and the
    // gap does not end the pass.
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"touched 0 by writer with a", "touched 0 by writer with c"}));
    EXPECT_EQ(params, (std::vector<std::string>{"2.500000 0.500000 0.000000 at", "6.000000 0.250000 0.000000 at"}));

    kit::EntityLog().clear();
    NetworkSessionFlags = 0x1;  // a session runs and another machine controls the entity
    writer->networkOwner = 3;
    // Back to 0 so that report picks "a" again and the index stays within others.
    simulated->reportCount = 0;
    report(1.0f, 1.0f);
    controller->PostPhysics(20);
    // A global, put back at once so that no later test runs as if in a session.
    NetworkSessionFlags = 0;
    EXPECT_TRUE(kit::EntityLog().empty());
}

TEST_F(RigidBody, WithoutASimulatedControllerTheFormIsOneZeroBit) {
    cBitStream out(buffer, sizeof buffer);
    Of(writer)->WriteMovement(out, true);
    // The position counts bits: without a simulated controller the form is a single 0, and the
    // reader stops after it.
    EXPECT_EQ(out.position, 1);
    cBitStream in(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in, true);
    EXPECT_EQ(in.position, 1);
}

TEST_F(RigidBody, ExactFormsCarryTheBodiesBitForBitAndTheirSleep) {
    Of(writer)->OnActivated();
    Of(reader)->OnActivated();
    eSimulatedController* from = Of(writer)->GetSimulated();
    eSimulatedController* to = Of(reader)->GetSimulated();
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    from->WakePart(0);
    eCollisionBody& body = *from->GetLivePart(0)->body;
    // Values with long fractions and one as small as 3.0e-7, which a rounded form would be likely
    // to change.
    body.linearVelocity = cVector3{0.123456f, -7.654321f, 3.0e-7f, 0.0f};
    body.angularVelocity = cVector3{1.1f, 2.2f, -3.3f, 0.0f};
    // The reader starts asleep, so being awake afterwards can only come from the form.
    to->PutPartToSleep(0);
    cBitStream out(buffer, sizeof buffer);
    Of(writer)->WriteMovement(out, true);
    cBitStream in(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in, true);
    // Equal positions show that the reader took exactly the bits the writer put in. Any difference
    // would shift whatever follows the form in the stream.
    EXPECT_EQ(in.position, out.position);
    const eCollisionBody& got = *to->GetLivePart(0)->body;
    // 12 bytes are the three floats x, y and z; the fourth component is not compared.
    EXPECT_EQ(std::memcmp(&got.transform.translation, &body.transform.translation, 12), 0);
    EXPECT_EQ(std::memcmp(&got.transform.rotation.row1, &body.transform.rotation.row1, 12), 0);
    cVector3 linear{}, angular{};
    to->GetVelocities(0, &linear, &angular);
    EXPECT_EQ(linear.x, 0.123456f);
    EXPECT_EQ(linear.y, -7.654321f);
    EXPECT_EQ(got.flags & eCollisionBody::kAsleep, 0);  // woken: it was awake on the writer
    EXPECT_EQ(reader->GetTransform().translation.x, writer->GetTransform().translation.x);

    // Asleep on the writer: put to sleep, velocities cleared.
    from->PutPartToSleep(0);
    // The opposite start to the first half: awake here, so the sleep must come from the form.
    // Passing false also sends the state through the fixed form this time.
    to->WakePart(0);
    cBitStream out2(buffer, sizeof buffer);
    Of(writer)->WriteMovement(out2, false);
    cBitStream in2(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in2, false);
    EXPECT_EQ(in2.position, out2.position);
    EXPECT_NE(got.flags & eCollisionBody::kAsleep, 0);
    EXPECT_EQ(got.linearVelocity.x, 0.0f);
}

TEST_F(RigidBody, TheFixedFormClampsWhatItCannotCarryWithOneLine) {
    Of(writer)->OnActivated();
    Of(reader)->OnActivated();
    cTransform far = TransformIdentity();
    far.translation = cVector3{9000.0f, -8200.0f, 50.0f, 0.0f};
    writer->SetTransform(far, true);
    // Two passes, each with two components out of range (9000 and -8200), must still give one log
    // line in total.
    for (int32_t pass = 0; pass < 2; ++pass) {
        cBitStream out(buffer, sizeof buffer);
        Of(writer)->WriteMovement(out, false);
        cBitStream in(buffer, sizeof buffer);
        Of(reader)->ReadMovement(in, false);
    }
    // In units of 1/2048 the limits are -2^24 and 2^24 - 1, like those of a signed integer. The
    // upper limit is thus one unit short of 8192, while -8192 itself fits.
    EXPECT_FLOAT_EQ(reader->GetTransform().translation.x, 8192.0f - 1.0f / 2048);
    EXPECT_FLOAT_EQ(reader->GetTransform().translation.y, -8192.0f);
    ASSERT_EQ(lines.size(), 1u);
    // The line names the writing entity, because the clamp happens on writing; the reader receives
    // values already in range.
    EXPECT_NE(lines[0].find("writer"), std::string::npos);
}

TEST_F(RigidBody, PartsTheLocalModelLacksAreReadAndDropped) {
    Of(reader)->OnActivated();
    eSimulatedController* to = Of(reader)->GetSimulated();
    ASSERT_NE(to, nullptr);
    const cVector3 before = to->GetLivePart(0)->body->transform.translation;
    cBitStream out(buffer, sizeof buffer);
    out.WriteBit(true);
    // The translation (1, 2, 3) comes first, then the three rows of an unturned rotation. The 2 is
    // the y the entity must end up with.
    const float identity[12] = {1, 2, 3, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    auto writeTransform = [&](const float* values) {
        for (int32_t v = 0; v < 4; ++v) out.WriteBytes(12, values + 3 * v);
    };
    writeTransform(identity);
    // The number of parts, in 8 bits. The reader's model has one part, so parts 1 and 2 have no
    // local counterpart.
    out.WriteInt(3, 8, true);
    out.WriteBit(false);  // part 0 without a body: the local part stays
    for (int32_t part = 1; part < 3; ++part) {
        out.WriteBit(true);
        writeTransform(identity);
        const float zero[6] = {};
        out.WriteBytes(12, zero);
        out.WriteBytes(12, zero + 3);
        out.WriteBit(false);
    }
    // A marker after the form. A reader that stopped one bit early would get the 0 before it, and
    // one that went a bit too far would get the zeroed buffer.
    out.WriteBit(true);
    cBitStream in(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in, true);
    uint8_t next = 0;
    ASSERT_TRUE(in.ReadBit(&next));
    EXPECT_EQ(next, 1);
    EXPECT_EQ(reader->GetTransform().translation.y, 2.0f);
    EXPECT_EQ(to->GetLivePart(0)->body->transform.translation.x, before.x);
}

TEST_F(RigidBody, ValuesThatAreNotNumbersAreReadAndNotAppliedWithOneLine) {
    Of(writer)->OnActivated();
    Of(reader)->OnActivated();
    eSimulatedController* to = Of(reader)->GetSimulated();
    ASSERT_NE(to, nullptr);
    const cVector3 before = to->GetLivePart(0)->body->transform.translation;
    const cVector3 readerAt = reader->GetTransform().translation;
    // A hand-made exact form: the model transform NaN, one part with a NaN velocity.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    cBitStream out(buffer, sizeof buffer);
    out.WriteBit(true);
    const float model[12] = {nan, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int32_t v = 0; v < 4; ++v) out.WriteBytes(12, model + 3 * v);
    out.WriteInt(1, 8, true);
    out.WriteBit(true);
    // The part's transform holds ordinary numbers; only its velocity is bad. The body must still
    // stay where it was, so one bad value drops the whole part.
    const float body[12] = {5, 5, 5, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (int32_t v = 0; v < 4; ++v) out.WriteBytes(12, body + 3 * v);
    const float velocities[6] = {nan, 0, 0, 0, 0, 0};
    out.WriteBytes(12, velocities);
    out.WriteBytes(12, velocities + 3);
    out.WriteBit(false);
    out.WriteBit(true);  // what follows the form reads on
    cBitStream in(buffer, sizeof buffer);
    Of(reader)->ReadMovement(in, true);
    uint8_t next = 0;
    ASSERT_TRUE(in.ReadBit(&next));
    EXPECT_EQ(next, 1);
    // NaN equals nothing, itself included, so this also fails if the bad x had reached the entity.
    EXPECT_EQ(reader->GetTransform().translation.x, readerAt.x);
    EXPECT_EQ(to->GetLivePart(0)->body->transform.translation.x, before.x);
    ASSERT_EQ(lines.size(), 1u);
    // The same bytes read a second time are refused again, without a second line.
    cBitStream again(buffer, sizeof buffer);
    Of(reader)->ReadMovement(again, true);
    EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
