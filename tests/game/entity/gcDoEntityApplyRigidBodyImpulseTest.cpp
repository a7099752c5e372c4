// Attractors and pushes on the kit's two-bone model: where a push lands,
// which slot of the active physics controller it reaches, and what is
// missing for nothing to happen.
#include "game/entity/gcDoEntityApplyRigidBodyImpulse.h"

#include "game/entity/gcEntityPass.h"
#include "game/flow/gcFrameLoop.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/entity/EffectStatementKit.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitModels.h"

#include <cmath>
#include <memory>

namespace {

using kit::RecordingPhysics;
using kit::Select;
using kit::SetNumber;

// Compares with a small tolerance because the pushes come from angles and rotations, where a
// result such as a zero component need not be exact. The fourth component is not compared.
void ExpectNear(const cVector3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

// A pushed entity of the two-bone model ("root" bone 0, "tip" bone 1) standing at
// (10, 0, 0) with a controller and a recording physics controller; an
// event location at (0, 0, 5).
class EntityPushes : public EntityStatementTest {
protected:
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        fixture = kit::MakeModelFixture();
        modelled = world.MakeTemplate("modelled");
        // The geometry and the controller template are set before the entity is made from the
        // template; the entity then has the bones and the current controller that a push needs.
        modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
        ASSERT_TRUE(modelled->controllerTemplates.Resize(1));
        modelled->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        pushed = Active(modelled, "pushed");
        ASSERT_NE(pushed->GetCurrentController(), nullptr);
        cTransform at = TransformIdentity();
        // Ten units along x keeps the model's origin apart from both the world's origin and the
        // event location, so a push at the wrong point cannot pass by chance.
        at.translation = cVector3{10.0f, 0.0f, 0.0f, 0.0f};
        pushed->SetTransform(at, true);
        // This controller notes the slot, part and vectors of each call, which is how the tests
        // see where a push went.
        physics = kit::InstallRecordingPhysics(pushed->model);
        ASSERT_NE(physics, nullptr);
        location = TransformIdentity();
        location.translation = cVector3{0.0f, 0.0f, 5.0f, 0.0f};
        // The context points at the fixture's own transform; one test sets the pointer to null and
        // back.
        context.eventLocation = &location;
        Select(statement.impulseEntity, pushed);
        // The angular test works out its expected impulse from a frame of 20 ticks, so another
        // frame time would make its numbers wrong.
        ASSERT_EQ(GetScaledTicks(), 20);
    }
    void TearDown() override {
        // Clears the global flags even when an ASSERT ended a test before it could do so itself.
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }

    std::unique_ptr<kit::ModelFixture> fixture;
    gcEntityTemplate* modelled = nullptr;
    gcEntity* pushed = nullptr;
    RecordingPhysics* physics = nullptr;
    cTransform location;
    gcDoEntityApplyRigidBodyImpulse statement;
};

TEST_F(EntityPushes, AHelperPushLandsAtItsBoneAboveIndexZeroElseAtTheModelsOrigin) {
    SetNumber(statement.heading, 90.0f);
    SetNumber(statement.magnitude, 2.0f);
    cTransform tip;
    pushed->model.GetBoneMatrix(1, tip);
    const cVector3 origin = pushed->model.GetWorldMatrix().translation;
    // If the tip lay on the model's origin, a push at the bone and the fallback to the origin
    // could not be told apart, and the table below would prove little.
    ASSERT_GT(std::fabs(tip.translation.x - origin.x) + std::fabs(tip.translation.y - origin.y) +
                  std::fabs(tip.translation.z - origin.z),
              0.01f);
    // Kind 0 goes to the impulse slot and kind 1 to the force slot. A helper name counts only if
    // its bone index is above zero, so "root", at index 0, falls back to the model's origin just
    // as an unknown or empty name does. Position 0 takes the event location and ignores the helper
    // name.
    const struct {
        uint32_t kind, at;
        const char* node;
        const char* slot;
        cVector3 point;
    } cases[] = {
        {0, 1, "tip", "impulse at", tip.translation},
        {1, 1, "tip", "force at", tip.translation},
        {0, 1, "missing", "impulse at", origin},
        {0, 1, "root", "impulse at", origin},  // the first node, index 0
        {0, 7, "", "impulse at", origin},      // any value but 0 and 2 is "Helper"
        {0, 0, "tip", "impulse at", location.translation},
        {1, 0, "", "force at", location.translation},
    };
    for (const auto& c : cases) {
        // Each case must find its own call at index 0, so the calls of the case before are
        // dropped.
        physics->calls.clear();
        statement.applyKind = c.kind;
        statement.applyAt = c.at;
        statement.applyNode.SetText(c.node);
        EXPECT_EQ(statement.Evaluate(), 1.0f);
        ASSERT_EQ(physics->calls.size(), 1u) << c.node;
        const RecordingPhysics::Call& call = physics->calls[0];
        EXPECT_EQ(call.slot, c.slot);
        EXPECT_EQ(call.part, 0);
        ExpectNear(call.first, -2.0f, 0.0f, 0.0f);  // heading 90: along -x
        ExpectNear(call.second, c.point.x, c.point.y, c.point.z);
    }
}

TEST_F(EntityPushes, LinearAngularTurnsTheRateIntoAFramesImpulseAndIgnoresTheHeading) {
    // Body 0 turned a quarter about z: its x axis is the world's y.
    ASSERT_TRUE(pushed->model.bodies.Resize(1));
    cTransform body = TransformIdentity();
    body.rotation.row0 = cVector3{0.0f, 1.0f, 0.0f, 0.0f};
    body.rotation.row1 = cVector3{-1.0f, 0.0f, 0.0f, 0.0f};
    pushed->model.bodies[0].transform = body;
    statement.applyAt = 2;
    // Heading, pitch and magnitude are given values only to show that they have no part here: the
    // expected linear vector is just the x and z operands, and 100 appears in no result.
    SetNumber(statement.heading, 45.0f);
    SetNumber(statement.pitch, 30.0f);
    SetNumber(statement.magnitude, 100.0f);
    SetNumber(statement.angularRate, 3.0f);  // about world y (heading 0, pitch 0)
    SetNumber(statement.linearX, 1.0f);
    SetNumber(statement.linearZ, -2.0f);
    // Twice the rate times the frame's length in seconds: 20 ticks at 600 to the second are 1/30
    // s, so 2 * 3 / 30 gives 0.2.
    const float w = 2.0f * 3.0f * 20.0f * 0.0016666667f;
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    statement.applyKind = 1;
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    ASSERT_EQ(physics->calls.size(), 2u);
    EXPECT_EQ(physics->calls[0].slot, "velocity");
    ExpectNear(physics->calls[0].first, 1.0f, 0.0f, -2.0f);
    // The spin is (0, w, 0) in the world. Its dot product with the body's x axis (0, 1, 0) is w
    // and with the y axis (-1, 0, 0) is 0, so it becomes (w, 0, 0).
    ExpectNear(physics->calls[0].second, w, 0.0f, 0.0f);  // in the body's frame
    EXPECT_EQ(physics->calls[1].slot, "force");
    ExpectNear(physics->calls[1].first, 1.0f, 0.0f, -2.0f);
    // The force slot gets the same spin without the turn into the body's frame, so the w stays on
    // y.
    ExpectNear(physics->calls[1].second, 0.0f, w, 0.0f);  // in world axes
}

// Each requirement is taken away alone and put back before the next, so every zero answer has a
// single cause. The check for no calls at the end covers all five.
TEST_F(EntityPushes, WithoutWhatItNeedsAPushAnswersZeroAndReachesNoSlot) {
    statement.applyAt = 0;
    SetNumber(statement.magnitude, 1.0f);
    context.eventLocation = nullptr;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no event location";
    context.eventLocation = &location;

    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    pushed->networkOwner = 1;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "another machine's entity";
    NetworkSessionFlags = 0;

    // Written straight to the index, where -1 means none, so the recording controller stays
    // installed and works again once the index is 0.
    pushed->model.activeController = -1;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no active physics controller";
    pushed->model.activeController = 0;

    pushed->currentController = -1;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no current controller";
    pushed->currentController = 0;

    Select(statement.impulseEntity, nullptr);
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no entity";
    EXPECT_TRUE(physics->calls.empty());

    // A version-4 statement's linear and angular parts are absent: zero pushes.
    Select(statement.impulseEntity, pushed);
    gcDoEntityApplyRigidBodyImpulse bare;
    bare.applyAt = 2;
    Select(bare.impulseEntity, pushed);
    EXPECT_EQ(bare.Evaluate(), 1.0f);
    // A zero push is still sent: the statement does not skip the call when there is nothing to
    // add.
    ASSERT_EQ(physics->calls.size(), 1u);
    ExpectNear(physics->calls[0].first, 0.0f, 0.0f, 0.0f);
    ExpectNear(physics->calls[0].second, 0.0f, 0.0f, 0.0f);
}

TEST_F(EntityPushes, AttractingRecordsTheTargetAndItsNodeAndCancellingClearsThem) {
    gcEntity* target = Active(modelled, "target");
    // The checks below read through this pointer, so the test stops here if it is null.
    ASSERT_NE(pushed->movementState, nullptr);
    gcDoEntitySetAttractor attract;
    Select(attract.attractedEntity, pushed);
    Select(attract.attractor, target);
    // An empty or unknown node name gives point -1 but still records the target, so the attractor
    // works without a node.
    const struct {
        const char* node;
        int16_t point;
    } cases[] = {{"tip", 1}, {"", -1}, {"missing", -1}};
    for (const auto& c : cases) {
        attract.attractorNode.name.SetText(c.node);
        EXPECT_EQ(attract.Evaluate(), 1.0f);
        EXPECT_EQ(pushed->movementState->attractor, target->GetHandle()) << c.node;
        EXPECT_EQ(pushed->movementState->attractorPoint, c.point) << c.node;
    }
    // The node's name and number together name the node ("tip" and 1: "tip1").
    attract.attractorNode.name.SetText("tip");
    // The number stays set on this statement for the rest of the test, so later runs with it look
    // for "tip1" as well.
    SetNumber(attract.attractorNode.number, 1.0f);
    attract.Evaluate();
    EXPECT_EQ(pushed->movementState->attractorPoint, -1);

    // An attractor that does not resolve changes nothing and still answers 1.0.
    Select(attract.attractor, nullptr);
    EXPECT_EQ(attract.Evaluate(), 1.0f);
    EXPECT_EQ(pushed->movementState->attractor, target->GetHandle());

    gcDoEntitySetAttractor cancel;
    cancel.attractMode = gcDoEntitySetAttractor::kCancel;
    Select(cancel.attractedEntity, pushed);
    // The second round cancels when there is no attractor left, which must give the same answer
    // and the same cleared state.
    for (int twice = 0; twice < 2; ++twice) {
        EXPECT_EQ(cancel.Evaluate(), 1.0f);
        EXPECT_EQ(pushed->movementState->attractor, cObjectHandle{});
        EXPECT_EQ(pushed->movementState->attractorPoint, -1);
    }
    cancel.attractMode = 5;
    Select(attract.attractor, target);
    // Sets the attractor again after the cancelling above, so that mode 5 has something it could
    // wrongly clear.
    attract.Evaluate();
    EXPECT_EQ(cancel.Evaluate(), 1.0f);
    EXPECT_EQ(pushed->movementState->attractor, target->GetHandle()) << "another mode changes nothing";

    Select(cancel.attractedEntity, nullptr);
    // A missing attracted entity answers 0.0, unlike a missing attractor, which answers 1.0.
    EXPECT_EQ(cancel.Evaluate(), 0.0f);
}

}  // namespace
