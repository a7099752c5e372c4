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
    cBase* nodes[] = {follow, valid, script.Make<gcValCameraValue>(),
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

}  // namespace
