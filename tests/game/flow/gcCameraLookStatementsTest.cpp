// The statements that look from an entity's node or from a point.
#include "game/flow/gcCameraLookStatements.h"

#include "cCore/cMath.h"
#include "engine/world/path/ePoint.h"
#include "tests/game/flow/CameraStatementsTestKit.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

// The target's model and node translations, as the entity entries answer them.
eDynamicModel* targetModel = nullptr;
// Kept at file level because the service entries are lambdas without captures and can't reach the
// fixture. TearDown sets the pointers back to null, so they don't outlive the model and the
// target.
const cObject* targetEntity = nullptr;
cVector3 targetRoot = {0, 0, 0, 0};

class LookStatements : public CameraStatements {
protected:
    void SetUp() override {
        CameraStatements::SetUp();
        // The tests rely on two bones of this model: "root" is node 0 and "tip" is node 1.
        models = kit::MakeModelFixture(3, false);
        model = kit::MakeModel(*models);
        targetModel = model.get();
        targetEntity = &target;
        targetRoot = V(0.0f, 10.0f, 12.0f);
        // A copy of the installed services: the two entries set below are replaced and the others
        // stay as they were when it is installed again.
        gcEntityFlowServices entities = FlowServices().entities;
        entities.model = [](cObject* entity) -> cBase* { return entity == targetEntity ? targetModel : nullptr; };
        // Node n stands n units above the root.
        entities.nodeMatrix = [](cObject* entity, int32_t node, cTransform* out) {
            if (entity != targetEntity) return false;
            out->SetIdentity();
            out->translation = targetRoot;
            // A negative node, which stands for no bone, answers with the root itself. Node 1
            // stands at height 13 and the root at 12.
            out->translation.z += float(node < 0 ? 0 : node);
            return true;
        };
        InstallEntityFlowServices(entities);
        ePoint::GetStaticType();
        place.transform.SetIdentity();
        place.transform.translation = V(10.0f, 0.0f, 2.0f);
        place.transform.rotation.SetFromEuler(30.0f, 10.0f, 0.0f);
        // Statements refer to the point by handle, so it has to be registered before Point can
        // name it; TearDown unregisters it while the member still exists.
        ASSERT_TRUE(place.RegisterHandle());
    }
    void TearDown() override {
        place.UnregisterHandle();
        targetModel = nullptr;
        targetEntity = nullptr;
        CameraStatements::TearDown();
    }

    gcDoCameraLookFromEntityNode* Node(const char* name, float seconds, uint8_t pullBack = 0) {
        // A time of 0 leaves the blend time expression unset instead of passing a number 0.
        auto* statement = kit::LookFromEntityNode(script, gcDesiredCamera::kViewport2, target.GetHandle(), name,
                                                  seconds > 0.0f ? script.Number(seconds) : nullptr);
        statement->pullBack = pullBack;
        return statement;
    }
    // From the point (or none), at the target when atTarget.
    gcDoCameraLookFromPoint* Point(bool withPoint, bool atTarget, float seconds) {
        // An empty handle stands for a reference that isn't given: without a point the eye is the
        // camera's present one, and without a target the statement holds a fixed view.
        return kit::LookFromPoint(script, gcDesiredCamera::kViewport2, withPoint ? place.GetHandle() : cObjectHandle{},
                                  atTarget ? target.GetHandle() : cObjectHandle{},
                                  seconds > 0.0f ? script.Number(seconds) : nullptr);
    }

    std::unique_ptr<kit::ModelFixture> models;
    std::unique_ptr<eDynamicModel> model;
    ePoint place;
};

TEST_F(LookStatements, RoundTripCopyAndOlderVersions) {
    auto* node = Node("tip", 0.5f, 1);
    node->entity.objectSelector = {};
    node->entity.objectSelector.kind = gcObjectSelector::kPlayer1;
    node->nodeIndex.SetChild(script.Number(2.0f));
    node->override = 1;
    auto* point = Point(false, false, 0.25f);
    point->lookAt.objectSelector.kind = gcObjectSelector::kPlayer1;
    for (cBase* statement : {static_cast<cBase*>(node), static_cast<cBase*>(point)}) {
        SCOPED_TRACE(statement->GetType()->name);
        EXPECT_TRUE(kit::RoundTrip(*statement));
        EXPECT_TRUE(kit::ReadsAndCopiesEqual(*statement));
    }
    // Version 1 stops after the name, 2 after the flag; others are skipped.
    const struct {
        uint32_t version;
        bool ok;
        uint8_t pullBack;
        bool index;
    } versions[] = {{1, true, 0, false}, {2, true, 1, false}, {3, true, 1, true}, {4, false, 0, false},
                    {0, false, 0, false}};
    for (const auto& v : versions) {
        bool ok = false;
        // The written statement has pullBack 1 and an index, so a 0 or an unset index after
        // reading means that this version doesn't carry the field. A refused version leaves the
        // name empty as well.
        auto read = ReadAsVersion(*node, v.version, &ok);
        EXPECT_EQ(ok, v.ok) << v.version;
        EXPECT_EQ(read->pullBack, v.pullBack) << v.version;
        EXPECT_EQ(read->nodeIndex.IsSet(), v.index) << v.version;
        EXPECT_EQ(std::string(read->nodeName.text), v.ok ? "tip" : "") << v.version;
    }
    bool ok = true;
    // The comma makes the read run before ok is looked at. It starts as true, so the check fails
    // if the read doesn't report the refusal.
    EXPECT_FALSE((ReadAsVersion(*point, 2, &ok), ok));
}

TEST_F(LookStatements, TextsShowTheNodeAndTheAtEntityForm) {
    auto* node = Node("Head", 0.0f);
    node->entity.objectSelector = {};
    node->entity.objectSelector.kind = gcObjectSelector::kPlayer1;
    std::string entityText;
    // The entity's text is taken from the reference itself, so this test fixes just the
    // statement's own words around it.
    node->entity.AppendTargetText(entityText);
    EXPECT_EQ(kit::Text(*node), "???.Camera.LookFromEntityNode( " + entityText + ", 'Head' )");
    node->nodeIndex.SetChild(script.Number(2.0f));
    // The index is printed with three decimals directly behind the name, inside the same quotes.
    EXPECT_EQ(kit::Text(*node), "???.Camera.LookFromEntityNode( " + entityText + ", 'Head2.000' )");

    auto* point = Point(false, false, 0.0f);
    std::string pointText;
    point->point.AppendTargetText(pointText);
    EXPECT_EQ(kit::Text(*point), "???.Camera.LookFromPoint( " + pointText + " )");
    // Setting the look-at entity is enough to change both the printed statement name and its
    // argument list.
    point->lookAt.objectSelector.kind = gcObjectSelector::kPlayer1;
    EXPECT_EQ(kit::Text(*point), "???.Camera.LookFromPointAtEntity( " + pointText + ", " + entityText + " )");
}

TEST_F(LookStatements, NodeModeTakesTheModelsBoneAndKeepsARunningBlend) {
    gcCameraState& state = State(1);
    // Without a blend the stack restarts with the node mode.
    EXPECT_EQ(Node("tip", 0.0f, 1)->Evaluate(), 1.0f);
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().kind, gcCameraMode::kAttach);
    EXPECT_EQ(state.Top().target.entity, target.GetHandle());
    EXPECT_EQ(state.Top().target.node, 1);
    EXPECT_EQ(state.Top().pullBack, 1);

    // The same node with a blend not shorter than the running one: untouched.
    state.Top().blendTicks = 300;
    // The next blend of 0.5 seconds is 300 ticks at 600 a second, equal to the running one and so
    // not shorter. The mode keeps its 100 elapsed ticks and its pullBack of 1, although the new
    // statement has 0.
    state.Top().elapsed = 100;
    EXPECT_EQ(Node("tip", 0.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().elapsed, 100);
    EXPECT_EQ(state.Top().pullBack, 1) << "not restarted";
    // A shorter blend, or another node, starts again.
    EXPECT_EQ(Node("tip", 0.25f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.modeCount, 2);
    EXPECT_EQ(state.Top().blendTicks, 150);
    EXPECT_EQ(state.Top().pullBack, 0);
    // A NaN blend gives negative ticks: the stack restarts at once.
    auto* notANumber = Node("root", 0.0f);
    notANumber->blendTime.SetChild(script.Number(std::nanf("")));
    EXPECT_EQ(notANumber->Evaluate(), 1.0f);
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_LT(state.Top().blendTicks, 0);
    EXPECT_EQ(Node("root", 0.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.Top().target.node, 0);
    // The index joins the name: "tip0" is no bone of the model.
    auto* indexed = Node("tip", 0.0f);
    // An index of 0 that is set differs from no index: it is still appended to the name.
    indexed->nodeIndex.SetChild(script.Number(0.0f));
    EXPECT_EQ(indexed->Evaluate(), 1.0f);
    // An unknown bone isn't a failure: the mode starts with node -1 and the statement still gives
    // 1.0.
    EXPECT_EQ(state.Top().target.node, -1);

    // No camera, another override or a dead entity: 0.0 and nothing changes.
    const int32_t count = state.modeCount;
    auto* noCamera = Node("tip", 0.0f);
    noCamera->camera.mode = gcDesiredCamera::kUpdatingCamera;
    EXPECT_EQ(noCamera->Evaluate(), 0.0f);
    state.noTargetEvent = 1;
    EXPECT_EQ(Node("tip", 0.0f)->Evaluate(), 0.0f);
    // Switched back, so that the dead handle alone explains the next 0.0.
    state.noTargetEvent = 0;
    target.UnregisterHandle();
    EXPECT_EQ(Node("tip", 0.0f)->Evaluate(), 0.0f);
    EXPECT_EQ(state.modeCount, count);
    EXPECT_EQ(state.Top().target.node, -1);
}

TEST_F(LookStatements, PointAtAnEntityAimsFromThePointAtTheEntity) {
    gcCameraState& state = State(1);
    EXPECT_EQ(Point(true, true, 0.0f)->Evaluate(), 1.0f);
    const gcCameraMode& top = state.Top();
    EXPECT_EQ(top.kind, gcCameraMode::kLookAt);
    EXPECT_EQ(top.target.entity, target.GetHandle());
    EXPECT_VEC_NEAR(top.position, 10.0f, 0.0f, 2.0f, 1e-6f);
    // The height of the target's root, the z of targetRoot.
    EXPECT_EQ(top.target.anchorHeight.current, 12.0f);
    // From (10, 0, 2) to (0, 10, 12): heading 45, pitch asin(1 / sqrt 3).
    EXPECT_VEC_NEAR(top.target.viewAngles.current, 45.0f, 35.2644f, 0.0f, 1e-3f);
    EXPECT_VEC_NEAR(top.target.viewAngles.goal, 45.0f, 35.2644f, 0.0f, 1e-3f);
    const struct {
        int32_t index;
        float expected;
    } variables[] = {{18, 180.0f}, {23, 0.5f}, {24, 0.5f}, {12, 5.0f}};
    for (const auto& v : variables)
        EXPECT_FLOAT_EQ(kit::CameraVariable(script, gcDesiredCamera::kViewport2, v.index)->Evaluate(), v.expected)
            << v.index;

    // Again with the same eye and entity and a blend not shorter: untouched.
    state.Top().elapsed = 40;
    // The running mode has no blend, so 0.5 seconds isn't shorter and the elapsed 40 ticks stay.
    EXPECT_EQ(Point(true, true, 0.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.modeCount, 1);
    EXPECT_EQ(state.Top().elapsed, 40);
    // Another eye starts again; without a point the eye is the present one.
    state.posePosition = V(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(Point(false, true, 0.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.modeCount, 2);
    EXPECT_VEC_NEAR(state.Top().position, 1.0f, 2.0f, 3.0f, 1e-6f);
    // An eye on the aim point keeps the present view angles.
    state.posePosition = targetRoot;
    state.poseAngles = V(-20.0f, 5.0f, 0.0f);
    EXPECT_EQ(Point(false, true, 0.0f)->Evaluate(), 1.0f);
    EXPECT_VEC_NEAR(state.Top().target.viewAngles.current, -20.0f, 5.0f, 0.0f, 1e-6f);
}

TEST_F(LookStatements, PointWithoutALiveEntityHoldsTheFixedEyeAndAngles) {
    gcCameraState& state = State(1);
    EXPECT_EQ(Point(true, false, 0.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.Top().kind, gcCameraMode::kFixed);
    EXPECT_VEC_NEAR(state.Top().position, 10.0f, 0.0f, 2.0f, 1e-6f);
    cVector3 angles;
    // The expected angles are read back from the rotation, as the statement has to do, so the
    // conversion from angles and back doesn't disturb the comparison.
    place.transform.rotation.GetEulerVector(angles);
    EXPECT_VEC_NEAR(state.Top().baseAngles, angles.x, angles.y, angles.z, 1e-6f);
    EXPECT_EQ(state.Top().target.entity, cObjectHandle{});

    state.Top().elapsed = 40;
    EXPECT_EQ(Point(true, false, 0.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.Top().elapsed, 40) << "same eye and angles: untouched";
    // One degree of heading, 30 to 31, is enough to count as another view although the eye is the
    // same.
    place.transform.rotation.SetFromEuler(31.0f, 10.0f, 0.0f);
    EXPECT_EQ(Point(true, false, 0.5f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.modeCount, 2) << "other angles start again";

    // A set look-at entity whose handle is dead also gives the fixed mode;
    // without a point the angles are the present ones.
    target.UnregisterHandle();
    // These differ from the point's 31 and 10, so the check below shows that the angles come from
    // the present pose.
    state.poseAngles = V(7.0f, 8.0f, 0.0f);
    EXPECT_EQ(Point(false, true, 0.0f)->Evaluate(), 1.0f);
    EXPECT_EQ(state.Top().kind, gcCameraMode::kFixed);
    EXPECT_VEC_NEAR(state.Top().baseAngles, 7.0f, 8.0f, 0.0f, 1e-6f);

    // The refused statement names the point, whose angles are 31 and 10; finding 7 and 8 still in
    // place shows that nothing was pushed.
    state.noTargetEvent = 1;
    EXPECT_EQ(Point(true, false, 0.0f)->Evaluate(), 0.0f);
    EXPECT_VEC_NEAR(state.Top().baseAngles, 7.0f, 8.0f, 0.0f, 1e-6f);
}

}  // namespace
