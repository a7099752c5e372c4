// The camera statements and values over the viewports' camera states.
#include "game/flow/gcCameraStatements.h"
#include "game/flow/gcPlayerStatements.h"

#include "cCore/cTypeTable.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcCameraLookStatements.h"
#include "game/flow/gcRegisterFlowClasses.h"
#include "game/flow/gcViewportConfigStatement.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/flow/CameraStatementsTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <string>

namespace {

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
    auto* op = Op(gcDoCameraOp::kStartEffect, 3.0f, 0.5f);
    op->override = 1;
    op->mask = 0x9;
    op->colour = 0x00FF8000;
    op->listener.objectSelector.kind = gcObjectSelector::kPlayer1;
    cBase* nodes[] = {follow, valid, variable, op, script.Make<gcValCameraValue>(),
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
    return kit::CameraVariable(script, gcDesiredCamera::kViewport2, index, override);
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

constexpr float kNone = std::numeric_limits<float>::quiet_NaN();

TEST_F(CameraStatements, TimedOperationsSetGoalsAtOnceOrAtTheRateOfTheDistance) {
    gcCameraState& state = State(1);
    // Fog colour: the tint goal, each channel / 255, the rate from the RGB distance.
    auto* colour = Op(gcDoCameraOp::kSetFogColor, kNone, 0.5f);
    colour->colour = 0x00FF8000;
    EXPECT_EQ(colour->Evaluate(), 1.0f);
    EXPECT_VEC_NEAR(state.tintColour.goal, 1.0f, 128.0f / 255.0f, 0.0f, 1e-6f);
    const float distance = std::sqrt(1.0f + (128.0f / 255.0f) * (128.0f / 255.0f));
    EXPECT_NEAR(state.tintColour.maxSpeed, distance / 0.5f, 1e-3f);
    colour->time.SetChild(nullptr);
    EXPECT_EQ(colour->Evaluate(), 1.0f);
    EXPECT_VEC_NEAR(state.tintColour.current, 1.0f, 128.0f / 255.0f, 0.0f, 1e-6f);

    // Field of view over 0.5 s: M = |goal - current| / 0.5.
    state.fieldOfView.Settle(60.0f);
    EXPECT_EQ(Op(gcDoCameraOp::kSetFieldOfView, 90.0f, 0.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.fieldOfView.goal, 90.0f);
    EXPECT_NEAR(state.fieldOfView.maxSpeed, 60.0f, 1e-3f);
    EXPECT_EQ(state.fieldOfView.current, 60.0f);
    EXPECT_EQ(Op(gcDoCameraOp::kSetFieldOfView, 45.0f, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(state.fieldOfView.current, 45.0f);

    // Orthographic size: the mark and the projection, then back to perspective.
    EXPECT_EQ(Op(gcDoCameraOp::kSetOrthographicSize, 8.0f, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(state.orthoSize.current, 8.0f);
    EXPECT_EQ(state.orthographic, 1);
    EXPECT_TRUE(state.camera.IsOrthographic());
    EXPECT_EQ(Op(gcDoCameraOp::kSetFieldOfView, 50.0f, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(state.orthographic, 0);
    EXPECT_FALSE(state.camera.IsOrthographic());
    EXPECT_NEAR(state.NearDistance(), 0.05f, 1e-6f) << "no configuration";
    EXPECT_NEAR(state.FarDistance(), 600.0f, 1e-3f);

    // Values that would break the camera change nothing and still answer 1.0.
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        int32_t operation;
        float value, seconds;
    } refused[] = {{gcDoCameraOp::kSetFieldOfView, 0.0f, 0.0f},   {gcDoCameraOp::kSetFieldOfView, 180.0f, 0.0f},
                   {gcDoCameraOp::kSetFieldOfView, 60.0f, inf},   {gcDoCameraOp::kSetOrthographicSize, -1.0f, 0.0f},
                   {gcDoCameraOp::kSetOrthographicSize, inf, 0.0f}, {gcDoCameraOp::kSetFarDistance, 0.0f, kNone},
                   {gcDoCameraOp::kSetNearDistance, -inf, kNone}, {gcDoCameraOp::kSetDrawDistance, inf, kNone}};
    for (const auto& r : refused) {
        EXPECT_EQ(Op(r.operation, r.value, r.seconds)->Evaluate(), 1.0f) << r.operation;
        EXPECT_EQ(state.fieldOfView.current, 50.0f) << r.operation;
        EXPECT_EQ(state.orthoSize.goal, 8.0f) << r.operation;
        EXPECT_NEAR(state.FarDistance(), 600.0f, 1e-3f) << r.operation;
        EXPECT_EQ(state.camera.deviceFarDistance, 2048.0f) << r.operation;
    }
}

TEST_F(CameraStatements, DistancesTakeTheValueOrTheConfiguredDefault) {
    gcCameraState& state = State(1);
    EXPECT_EQ(Op(gcDoCameraOp::kSetFarDistance, 300.0f, kNone)->Evaluate(), 1.0f);
    EXPECT_NEAR(state.FarDistance(), 300.0f, 1e-2f);
    EXPECT_EQ(Op(gcDoCameraOp::kSetNearDistance, 0.5f, kNone)->Evaluate(), 1.0f);
    EXPECT_NEAR(state.NearDistance(), 0.5f, 1e-5f);
    EXPECT_NEAR(state.FarDistance(), 300.0f, 1e-2f) << "near keeps far";
    EXPECT_EQ(Op(gcDoCameraOp::kSetDrawDistance, 900.0f, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(state.camera.deviceFarDistance, 900.0f);
    // Without values and without a configuration: 600, 0.05 and 2048.
    for (int32_t operation : {gcDoCameraOp::kSetFarDistance, gcDoCameraOp::kSetNearDistance,
                              gcDoCameraOp::kSetDrawDistance})
        EXPECT_EQ(Op(operation, kNone, kNone)->Evaluate(), 1.0f);
    EXPECT_NEAR(state.FarDistance(), 600.0f, 1e-2f);
    EXPECT_NEAR(state.NearDistance(), 0.05f, 1e-6f);
    EXPECT_EQ(state.camera.deviceFarDistance, 2048.0f);
    // With an engine configuration its distances stand in.
    eConfigBase config;
    ASSERT_EQ(GetEngineConfiguration(), &config);
    EXPECT_EQ(config.cameraDistance, 1024.0f) << "the configuration's own default";
    config.farPlane = 450.0f;
    config.nearPlane = 0.2f;
    for (int32_t operation : {gcDoCameraOp::kSetFarDistance, gcDoCameraOp::kSetNearDistance,
                              gcDoCameraOp::kSetDrawDistance})
        EXPECT_EQ(Op(operation, kNone, kNone)->Evaluate(), 1.0f);
    EXPECT_NEAR(state.FarDistance(), 450.0f, 1e-2f);
    EXPECT_NEAR(state.NearDistance(), 0.2f, 1e-5f);
    EXPECT_EQ(state.camera.deviceFarDistance, 1024.0f);
    // Leaving orthographic takes the configured near and far.
    EXPECT_EQ(Op(gcDoCameraOp::kSetOrthographicSize, 4.0f, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(Op(gcDoCameraOp::kSetFieldOfView, 60.0f, kNone)->Evaluate(), 1.0f);
    EXPECT_FALSE(state.camera.IsOrthographic());
    EXPECT_NEAR(state.FarDistance(), 450.0f, 1e-2f);
    EXPECT_NEAR(state.NearDistance(), 0.2f, 1e-5f);
}

TEST_F(CameraStatements, SettingOperationsAndTheirOverride) {
    gcCameraState& state = State(1);
    auto* mask = Op(gcDoCameraOp::kSetCollisionMask, kNone, kNone);
    mask->mask = 0x9;
    EXPECT_EQ(mask->Evaluate(), 1.0f);
    EXPECT_EQ(state.castMask, 0x9);
    mask->operation = gcDoCameraOp::kSetSecondaryCollisionMask;
    mask->mask = 0x4;
    EXPECT_EQ(mask->Evaluate(), 1.0f);
    EXPECT_EQ(state.eyeCastMask, 0x4);
    EXPECT_EQ(Op(gcDoCameraOp::kSetMaterialSetIndex, 3.7f, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(state.camera.spareWord, 3);
    EXPECT_EQ(Op(gcDoCameraOp::kSetViewFlag, kNone, kNone)->Evaluate(), 1.0f);
    EXPECT_NE(state.camera.flags & eCamera::kFlagNearFade, 0u);
    EXPECT_EQ(Op(gcDoCameraOp::kClearViewFlag, kNone, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(state.camera.flags & eCamera::kFlagNearFade, 0u);
    auto* listener = Op(gcDoCameraOp::kSetListenerEntity, kNone, kNone);
    listener->listener.objectSelector.kind = gcObjectSelector::kExplicit;
    listener->listener.objectSelector.object = target.GetHandle();
    EXPECT_EQ(listener->Evaluate(), 1.0f);
    EXPECT_EQ(state.ownerEntity, target.GetHandle());
    listener->listener.objectSelector.object = {};
    EXPECT_EQ(listener->Evaluate(), 1.0f);
    EXPECT_EQ(state.ownerEntity, cObjectHandle{});
    EXPECT_EQ(Op(16, 1.0f, 1.0f)->Evaluate(), 1.0f) << "past the table: nothing";

    // Begin override: plain operations stop acting until it ends.
    EXPECT_EQ(Op(gcDoCameraOp::kBeginOverride, kNone, kNone)->Evaluate(), 1.0f);
    EXPECT_EQ(state.noTargetEvent, 1);
    EXPECT_EQ(Op(gcDoCameraOp::kSetMaterialSetIndex, 9.0f, kNone)->Evaluate(), 0.0f);
    EXPECT_EQ(state.camera.spareWord, 3);
    auto* end = Op(gcDoCameraOp::kEndOverride, kNone, kNone);
    end->override = 1;
    EXPECT_EQ(end->Evaluate(), 1.0f);
    EXPECT_EQ(state.noTargetEvent, 0);
}

TEST_F(CameraStatements, EffectSlotsOutsideZeroToSevenAreRefused) {
    gcCameraState& state = State(1);
    const cObjectHandle effect{0x1234};
    auto slotOp = [&](int32_t operation, float slot) {
        auto* op = Op(operation, kNone, kNone);
        op->value.SetChild(script.Number(slot));
        op->effect = effect;
        return op->Evaluate();
    };
    for (float slot : {0.0f, 7.0f}) {
        const uint32_t at = uint32_t(slot);
        EXPECT_EQ(slotOp(gcDoCameraOp::kStartEffect, slot), 1.0f);
        EXPECT_EQ(state.camera.effects.slots[at].active, 1) << slot;
        EXPECT_EQ(state.camera.effects.slots[at].effect, effect) << slot;
        EXPECT_EQ(slotOp(gcDoCameraOp::kStopEffect, slot), 1.0f);
        EXPECT_EQ(state.camera.effects.slots[at].active, 0) << slot;
    }
    const eCamera before = state.camera;
    for (float slot : {8.0f, -1.0f, kNone}) {
        EXPECT_EQ(slotOp(gcDoCameraOp::kStartEffect, slot), 1.0f) << slot;
    }
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(state.camera.effects.slots[i].active, before.effects.slots[i].active) << i;
}

TEST_F(CameraStatements, OperationTextsShowTheirOperands) {
    auto* colour = Op(gcDoCameraOp::kSetFogColor, kNone, 0.5f);
    colour->colour = 0x00FF8000;
    auto* mask = Op(gcDoCameraOp::kSetCollisionMask, kNone, kNone);
    mask->mask = 0x9;
    auto* none = Op(gcDoCameraOp::kSetSecondaryCollisionMask, kNone, kNone);
    const struct {
        gcDoCameraOp* op;
        const char* text;
    } cases[] = {
        {colour, "???.Camera.???( 0x00ff8000, 0.500 )"},
        {Op(gcDoCameraOp::kSetFarDistance, kNone, kNone), "???.Camera.???( Reset )"},
        {mask, "???.Camera.???( 1, 4 )"},
        {none, "???.Camera.???( <none> )"},
        {Op(gcDoCameraOp::kStartEffect, 2.0f, kNone), "???.Camera.???( 2.000, 0, none )"},
        {Op(gcDoCameraOp::kBeginOverride, kNone, kNone), "???.Camera.???(  )"},
    };
    for (const auto& c : cases) EXPECT_EQ(kit::Text(*c.op), c.text);
}

TEST_F(CameraStatements, OlderVersionsReadWithoutTheirLaterFieldsAndOthersAreSkipped) {
    auto* follow = Follow(gcDesiredCamera::kViewport2, gcDoCameraFollowEntity::kFollow, 1);
    follow->target.objectSelector = {};
    bool ok = false;
    EXPECT_EQ(ReadAsVersion(*follow, 1, &ok)->variant, gcDoCameraFollowEntity::kChase);
    EXPECT_TRUE(ok);
    auto* op = Op(gcDoCameraOp::kSetCollisionMask, kNone, kNone);
    op->mask = 0x30;
    op->listener.objectSelector.kind = gcObjectSelector::kPlayer1;
    auto older = ReadAsVersion(*op, 1, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(older->mask, 0x30u);
    EXPECT_EQ(older->listener.objectSelector.kind, gcObjectSelector::kInitiator) << "no listener in version 1";
    for (uint32_t version : {0u, 3u}) {
        auto skipped = ReadAsVersion(*follow, version, &ok);
        EXPECT_FALSE(ok) << version;
        EXPECT_EQ(skipped->variant, gcDoCameraFollowEntity::kFollow) << version;
        EXPECT_EQ(skipped->override, 0) << version;
    }
    EXPECT_FALSE((ReadAsVersion(*op, 3, &ok), ok));
}

TEST_F(CameraStatements, PlayerStatementsRoundTripAndPrint) {
    auto* setEntity = script.Make<gcDoPlayerSetEntity>();
    setEntity->entity.objectSelector.kind = gcObjectSelector::kPlayer1;
    auto* setViewport = script.Make<gcDoPlayerSetViewport>();
    setViewport->player.SetChild(script.Number(1.0f));
    setViewport->viewport.SetChild(script.Number(2.0f));
    cBase* nodes[] = {setEntity, setViewport, script.Make<gcDoPlayerWarp>()};
    for (cBase* node : nodes) {
        SCOPED_TRACE(node->GetType()->name);
        EXPECT_TRUE(kit::RoundTrip(*node));
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node));
    }
    EXPECT_EQ(kit::Text(*setEntity).rfind("Player[0].SetEntity( ", 0), 0u) << kit::Text(*setEntity);
    EXPECT_EQ(kit::Text(*setViewport), "Player[1.000].SetViewport( 2.000 )");
    EXPECT_EQ(kit::Text(*script.Make<gcDoPlayerWarp>()), "PlayerWarp( )");
    EXPECT_EQ(script.Make<gcDoPlayerWarp>()->Evaluate(), 1.0f);
}

TEST_F(CameraStatements, SetViewportTakesPlayersZeroToSevenAndViewportsZeroToFour) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float player, viewport;
        int32_t changed;  // the player whose viewport becomes the index; -1 none
    } cases[] = {{0.0f, 4.0f, 0}, {7.9f, 1.0f, 7}, {-1.0f, 2.0f, -1}, {8.0f, 2.0f, -1},
                 {3.0f, 5.0f, -1}, {3.0f, -1.0f, -1}, {nan, 1.0f, -1}, {3.0f, nan, -1}};
    for (const auto& c : cases) {
        for (int32_t i = 0; i < kPlayerCount; ++i) GetPlayer(i).viewport = -1;
        auto* statement = script.Make<gcDoPlayerSetViewport>();
        statement->player.SetChild(script.Number(c.player));
        statement->viewport.SetChild(script.Number(c.viewport));
        EXPECT_EQ(statement->Evaluate(), 0.0f) << "0.0 even when it acted";
        for (int32_t i = 0; i < kPlayerCount; ++i)
            EXPECT_EQ(GetPlayer(i).viewport, i == c.changed ? int32_t(c.viewport) : -1) << c.player << " " << i;
    }
}

TEST_F(CameraStatements, SetEntityGivesThePlayerTheEntityExceptOnAClient) {
    auto* statement = script.Make<gcDoPlayerSetEntity>();
    statement->player.SetChild(script.Number(2.0f));
    statement->entity.objectSelector.kind = gcObjectSelector::kExplicit;
    statement->entity.objectSelector.object = target.GetHandle();
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    EXPECT_EQ(statement->Evaluate(), 0.0f);
    EXPECT_EQ(GetPlayer(2).entity, cObjectHandle{});
    NetworkSessionFlags = 0;
    EXPECT_EQ(statement->Evaluate(), 1.0f);
    EXPECT_EQ(GetPlayer(2).entity, target.GetHandle());
    for (float outside : {-1.0f, 8.0f}) {
        statement->player.SetChild(script.Number(outside));
        EXPECT_EQ(statement->Evaluate(), 0.0f) << outside;
    }
    EXPECT_EQ(GetPlayer(2).entity, target.GetHandle());
}

TEST(CameraStatementClasses, RegisterUnderTheirParentsWithFactoriesButTheAbstractBase) {
    RegisterFlowClasses();
    const struct {
        uint32_t id, parent;
        bool factory;
    } rows[] = {{TypeId::gcDoCameraMode, TypeId::gcAction, false},
                {TypeId::gcDoCameraFollowEntity, TypeId::gcDoCameraMode, true},
                {TypeId::gcDoCameraLookFromEntityNode, TypeId::gcDoCameraMode, true},
                {TypeId::gcDoCameraLookFromPoint, TypeId::gcDoCameraMode, true},
                {TypeId::gcDoCameraOp, TypeId::gcAction, true},
                {TypeId::gcValCameraVariable, TypeId::gcLValue, true},
                {TypeId::gcValCameraIsValid, TypeId::gcValue, true},
                {TypeId::gcValCameraValue, TypeId::gcValue, true},
                {TypeId::gcValCameraFollowEntity3rdVariable, TypeId::gcLValue, true},
                {TypeId::gcDoPlayerSetEntity, TypeId::gcAction, true},
                {TypeId::gcDoPlayerSetViewport, TypeId::gcAction, true},
                {TypeId::gcDoPlayerWarp, TypeId::gcAction, true},
                {TypeId::gcDoPlayerAssignController, TypeId::gcAction, true},
                {TypeId::gcDoViewportSetConfig, TypeId::gcAction, true}};
    for (const auto& row : rows) {
        const cType* type = cType::Find(row.id);
        ASSERT_NE(type, nullptr) << row.id;
        ASSERT_NE(type->parent, nullptr) << row.id;
        EXPECT_EQ(type->parent->id, row.parent) << row.id;
        EXPECT_EQ(type->factory != nullptr, row.factory) << row.id;
    }
}

}  // namespace
