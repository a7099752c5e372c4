// The camera statements and values over the viewports' camera states.
#include "game/flow/gcCameraStatements.h"

#include "game/data/gcDataServices.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptFrame.h"
#include "tests/game/flow/CameraTestKit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CameraStatements : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        InstallFlowDataServices();
        // The statements find entities through the data layer, which takes
        // only entities; the camera state then reaches them through the
        // entity entries.
        gcEntity::GetStaticType();
        gcEntityFlowServices entities = FlowServices().entities;
        entities.cast = [](cObject* object) -> cObject* { return gcEntity::Cast(object); };
        InstallEntityFlowServices(entities);
        target.id = cGUID{0x8C, 1};
        ASSERT_TRUE(target.RegisterHandle());
        gcScriptFrame::Push(frame, &context, &params, nullptr);
    }
    void TearDown() override {
        gcScriptFrame::Pop(frame);
        target.UnregisterHandle();
        InstallFlowServices(gcFlowServices{});
        CameraTest::TearDown();
    }
    gcDoCameraFollowEntity* Follow(uint32_t cameraMode, int32_t variant, uint8_t override) {
        auto* statement = script.Make<gcDoCameraFollowEntity>();
        statement->camera.mode = cameraMode;
        statement->variant = variant;
        statement->override = override;
        statement->target.objectSelector.kind = gcObjectSelector::kExplicit;
        statement->target.objectSelector.object = target.GetHandle();
        return statement;
    }

    kit::ScriptKit script;
    gcScriptFrame frame;
    gcEventContext context;
    gcEventParams params;
    gcEntity target;
};

TEST_F(CameraStatements, EveryClassRoundTripsAndCopiesToEqualBytes) {
    auto* follow = Follow(gcDesiredCamera::kViewport2, 0, 1);
    // An explicit handle reads back only with its object in the stream.
    follow->target.objectSelector = {};
    follow->target.objectSelector.kind = gcObjectSelector::kPlayer1;
    follow->blendTime.SetChild(script.Number(0.5f));
    auto* valid = script.Make<gcValCameraIsValid>();
    valid->camera.mode = gcDesiredCamera::kViewport4;
    auto* variable = script.Make<gcValCameraVariable>();
    variable->camera.mode = gcDesiredCamera::kViewport3;
    variable->override = 1;
    variable->index = 31;
    cBase* nodes[] = {follow, valid, variable, script.Make<gcValCameraValue>(),
                      script.Make<gcValCameraFollowEntity3rdVariable>()};
    for (cBase* node : nodes) {
        SCOPED_TRACE(node->GetType()->name);
        EXPECT_TRUE(kit::RoundTrip(*node));
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node));
    }
}

TEST_F(CameraStatements, TextsNameTheReceiverAndTheOldValues) {
    auto* follow = Follow(gcDesiredCamera::kViewport1, 0, 0);
    const std::string text = kit::Text(*follow);
    EXPECT_EQ(text.rfind("???.Camera.FollowEntity???( ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), " )");
    auto* valid = script.Make<gcValCameraIsValid>();
    valid->camera.mode = gcDesiredCamera::kViewport2;
    EXPECT_EQ(kit::Text(*valid), "???.Camera.IsValid( )");
    EXPECT_EQ(kit::Text(*script.Make<gcValCameraValue>()), "CameraValue(Old)");
    EXPECT_EQ(kit::Text(*script.Make<gcValCameraFollowEntity3rdVariable>()), "FollowEntity3rd(Old)");
}

TEST_F(CameraStatements, IsValidAnswersWhetherTheReferenceNamesAState) {
    auto* valid = script.Make<gcValCameraIsValid>();
    const struct {
        uint32_t mode;
        float expected;
    } cases[] = {{gcDesiredCamera::kViewport1, 1.0f}, {gcDesiredCamera::kViewport5, 1.0f},
                 {gcDesiredCamera::kUpdatingCamera, 0.0f}, {8, 0.0f}, {0xFFFFFFFF, 0.0f}};
    for (const auto& c : cases) {
        valid->camera.mode = c.mode;
        EXPECT_EQ(valid->Evaluate(), c.expected) << c.mode;
    }
    EXPECT_EQ(script.Make<gcValCameraValue>()->Evaluate(), 0.0f);
}

TEST_F(CameraStatements, FollowPushesTheSetUpsOnlyWhileTheOverrideMatches) {
    // Variant 0 is the follow set-up (kind 5), 1 the chase (kind 6), others nothing.
    const struct {
        int32_t variant;
        uint32_t kind;
    } cases[] = {{0, gcCameraMode::kFollow}, {1, gcCameraMode::kChase}};
    for (const auto& c : cases) {
        State(1).Reset();
        EXPECT_EQ(Follow(gcDesiredCamera::kViewport2, c.variant, 0)->Evaluate(), 1.0f);
        EXPECT_EQ(State(1).modeCount, 1) << "no blend: the stack restarts";
        EXPECT_EQ(State(1).Top().kind, c.kind);
        EXPECT_EQ(State(1).Top().target.entity, target.GetHandle());
    }
    State(1).Reset();
    const int32_t before = State(1).modeCount;
    EXPECT_EQ(Follow(gcDesiredCamera::kViewport2, 2, 0)->Evaluate(), 1.0f);
    EXPECT_EQ(State(1).modeCount, before);
    State(1).noTargetEvent = 1;
    EXPECT_EQ(Follow(gcDesiredCamera::kViewport2, 0, 0)->Evaluate(), 0.0f);
    EXPECT_EQ(State(1).modeCount, before);
    EXPECT_EQ(Follow(gcDesiredCamera::kViewport2, 0, 1)->Evaluate(), 1.0f);
    EXPECT_EQ(Follow(gcDesiredCamera::kUpdatingCamera, 0, 1)->Evaluate(), 0.0f) << "no camera";
    target.UnregisterHandle();
    EXPECT_EQ(Follow(gcDesiredCamera::kViewport2, 0, 1)->Evaluate(), 0.0f) << "a dead handle";
}

gcValCameraVariable* Variable(kit::ScriptKit& script, int32_t index, uint8_t override = 0) {
    auto* variable = script.Make<gcValCameraVariable>();
    variable->camera.mode = gcDesiredCamera::kViewport2;
    variable->index = index;
    variable->override = override;
    return variable;
}

TEST_F(CameraStatements, VariablesReadTheFollowDefaultsAndWriteTheirFields) {
    ASSERT_EQ(Follow(gcDesiredCamera::kViewport2, 0, 0)->Evaluate(), 1.0f);
    const struct {
        int32_t index;
        float expected;
    } defaults[] = {{12, 5.0f},    {17, 15.0f}, {18, 30.0f},     {19, 10.0f}, {20, 5.0f}, {23, 0.1f},
                    {24, 0.1f},    {30, 100000.0f}, {31, 1.0f}, {32, 1.0f}, {8, 0.0f}, {16, 0.0f},
                    {-1, 0.0f},    {33, 0.0f},  {40, 0.0f}};
    for (const auto& d : defaults) EXPECT_FLOAT_EQ(Variable(script, d.index)->Evaluate(), d.expected) << d.index;
    State(1).poseAngles = V(10.0f, -20.0f, 3.0f);
    EXPECT_EQ(Variable(script, 1)->Evaluate(), -20.0f) << "the present view angles";

    gcCameraMode& top = State(1).Top();
    // Each writable index lands in its own field; read-only ones keep theirs.
    for (int32_t index = 3; index <= 32; ++index) {
        const gcCameraVariableField field = CameraVariableField(top, uint32_t(index));
        const float before = field.value != nullptr ? *field.value : float(*field.flag);
        Variable(script, index)->Assign(0.5f);
        const float expected = field.readOnly ? before : field.flag != nullptr ? 1.0f : 0.5f;
        EXPECT_EQ(Variable(script, index)->Evaluate(), expected) << index;
    }
    EXPECT_EQ(top.target.desiredDistance, 0.5f);
    EXPECT_EQ(top.target.headingGoalOn, 1);
    EXPECT_EQ(top.target.orbitOffset.gain, 0.5f);
    Variable(script, 8)->Assign(0.0f);
    EXPECT_EQ(top.target.headingGoalOn, 0);
    // Negative and past-the-end indices write nothing.
    Variable(script, -1)->Assign(7.0f);
    Variable(script, 33)->Assign(7.0f);
    for (int32_t index = 3; index <= 32; ++index) EXPECT_NE(Variable(script, index)->Evaluate(), 7.0f) << index;

    // With the override set, plain writes do nothing while reads still work.
    State(1).noTargetEvent = 1;
    Variable(script, 12)->Assign(9.0f);
    EXPECT_EQ(Variable(script, 12)->Evaluate(), 0.5f);
    Variable(script, 12, 1)->Assign(9.0f);
    EXPECT_EQ(Variable(script, 12)->Evaluate(), 9.0f);
}

}  // namespace
