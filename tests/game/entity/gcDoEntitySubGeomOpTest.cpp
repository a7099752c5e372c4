// The sub-geometry, curve and look-at statements on an entity of the kit's
// two-bone model carrying a particle system, a dynamic model and a curve
// controller (and an empty slot), and look-at controllers on two slots.
#include "game/entity/gcDoEntitySubGeomOp.h"

#include "engine/world/path/ePoint.h"
#include "game/entity/gcGeomCurveController.h"
#include "game/entity/gcLookAtController.h"
#include "game/entity/gcPartialBodyController.h"
#include "game/entity/gcSubGeomController.h"
#include "cCore/cRandom.h"
#include "game/flow/gcFrameLoop.h"
#include "game/script/gcValRandomNumber.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/entity/EffectStatementKit.h"
#include "tests/game/entity/EntityStatementKit.h"
#include "tests/kit/kitModels.h"

#include <limits>
#include <memory>
#include <vector>

namespace {

using kit::Select;
using kit::SetNumber;

// Slots 0 to 2 hold three different controller classes, so an operation aimed at the wrong slot
// shows whether the statement checks the class before it writes. The tests share this setup and
// move a statement between the slots.
class EntitySubGeoms : public EntityStatementTest {
protected:
    // The values are the list indices SetUp uses. The list has four elements and kEmpty is the
    // last of them, so 3 is inside the range but has no controller, which is a different case from
    // an index past the end.
    enum Slot : int32_t { kParticles = 0, kModel = 1, kCurve = 2, kEmpty = 3 };

    // The order matters: the template gets its geometry before the two entities are made from it,
    // and both entities share that template, so a node name found in one model is found at the
    // same index in the other.
    void SetUp() override {
        EntityStatementTest::SetUp();
        kit::RegisterEntityKitClasses();
        fixture = kit::MakeModelFixture();
        extra = kit::MakeModel(*fixture);
        modelled = world.MakeTemplate("modelled");
        modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
        owner = Active(modelled, "owner");
        other = Active(modelled, "other");
        ASSERT_TRUE(owner->subGeomControllers.Resize(4));
        owner->subGeomControllers.SetElement(kParticles, new gcParticleSystemController);
        auto* model = new gcDynamicModelController;
        // The controller gets a raw pointer while the fixture's unique_ptr stays the owner, so a
        // test can set the pointer to null without losing the model.
        model->geometry = extra.get();
        owner->subGeomControllers.SetElement(kModel, model);
        owner->subGeomControllers.SetElement(kCurve, new gcGeomCurveController);
        ePoint::GetStaticType();  // point references find their class by id
        point = world.MakeObject<ePoint>("mark");
        // The fade rates below rest on this frame length: at 600 ticks a second a frame of 20
        // ticks makes 30 frames a second.
        ASSERT_EQ(GetScaledTicks(), 20);
    }
    // The session flags are a global that outlives the test. Left set, they would make entities of
    // later tests look as if another machine owned them.
    void TearDown() override {
        NetworkSessionFlags = 0;
        EntityStatementTest::TearDown();
    }
    // The cast is not checked, so T must be the class that SetUp put in the slot or one of its
    // bases. Tests that need only the fade or placement fields ask for gcSubGeomController.
    template <class T>
    T* At(int32_t slot) const {
        return static_cast<T*>(owner->subGeomControllers.GetElement(uint32_t(slot)));
    }
    // The index operand is a number expression, so the slot goes in as a float. Tests that want an
    // index that is no slot at all overwrite it afterwards.
    void Prepare(gcDoEntitySubGeomOp& statement, int32_t op, int32_t slot) const {
        statement.op = op;
        Select(statement.entity, owner);
        SetNumber(statement.index, float(slot));
    }

    // The extra model is made from this fixture and is declared after it, so it is destroyed
    // first. Keep that order when adding members.
    std::unique_ptr<kit::ModelFixture> fixture;
    std::unique_ptr<eDynamicModel> extra;  // the dynamic model controller's geometry
    gcEntityTemplate* modelled = nullptr;
    gcEntity* owner = nullptr;
    gcEntity* other = nullptr;
    ePoint* point = nullptr;
};

TEST_F(EntitySubGeoms, TheLevelRampsInEqualStepsPerFrameOrJumpsWithoutATime) {
    auto* particles = At<gcSubGeomController>(kParticles);
    // Starting from 0.0 makes the distance to the target 1.0. One second is 30 frames of 20 ticks,
    // so the rate per frame comes out as 1/30, and Evaluate itself must leave the value at 0.0.
    particles->fadeValue = 0.0f;
    gcDoEntitySubGeomOp level;
    Prepare(level, 0, kParticles);
    SetNumber(level.a, 1.0f);
    SetNumber(level.b, 1.0f);
    EXPECT_EQ(level.Evaluate(), 1.0f);
    EXPECT_EQ(particles->fadeTarget, 1.0f);
    EXPECT_NEAR(particles->fadeRate, 1.0f / 30.0f, 1e-6f);
    EXPECT_EQ(particles->fadeValue, 0.0f);

    // With no time operand the level lands within the call. The rate must drop to 0.0 as well, or
    // the ramp left from the first part would carry the value on.
    level.b.Clear();
    SetNumber(level.a, 0.25f);
    EXPECT_EQ(level.Evaluate(), 1.0f);
    EXPECT_EQ(particles->fadeValue, 0.25f);
    EXPECT_EQ(particles->fadeRate, 0.0f);

    // 0.0016 seconds are no tick: also at once.
    SetNumber(level.b, 0.0016f);
    // At 600 ticks a second the time above is 0.96 of a tick, which truncates to 0. A ramp over
    // zero ticks has no rate, so the statement has to take the same path as with no time.
    SetNumber(level.a, 0.5f);
    EXPECT_EQ(level.Evaluate(), 1.0f);
    EXPECT_EQ(particles->fadeValue, 0.5f);

    // B is evaluated before A: with both drawn, A takes the second draw.
    for (gcOperand* operand : {&level.a, &level.b}) {
        auto* drawn = new gcValRandomNumber;
        SetNumber(drawn->first, 0.0f);
        SetNumber(drawn->second, 1.0f);
        // The old expression is fetched before SetChild, since afterwards the operand leads to the
        // new one and the old could no longer be deleted.
        gcExpression* old = operand->Get();
        operand->SetChild(drawn);
        delete old;
    }
    // The same seed is used twice: once for the statement, once to replay the two draws by hand in
    // the order B, A. The fade target must then equal the second draw.
    SeedRandom(5u, 0);
    level.Evaluate();
    SeedRandom(5u, 0);
    const float first = level.b.Evaluate();
    const float second = level.a.Evaluate();
    // Two equal draws would let either order of evaluation pass, so this guards the check below.
    ASSERT_NE(first, second);
    EXPECT_EQ(particles->fadeTarget, second);
}

// The answer 1.0 says that the slot held a controller on an entity this machine may change, not
// that anything was done. The fields therefore have to be checked along with the answer.
TEST_F(EntitySubGeoms, EachOperationActsOnlyOnItsControllerClassAndStillAnswersOne) {
    auto* particles = At<gcParticleSystemController>(kParticles);
    auto* model = At<gcDynamicModelController>(kModel);
    // Known values before the three misdirected statements, so that a write to the model by any of
    // them would show in the checks that follow.
    extra->flags = 0;
    extra->scale = 1.0f;

    gcDoEntitySubGeomOp toPoint;
    Prepare(toPoint, 1, kModel);
    toPoint.point.selector.object = point->GetHandle();
    EXPECT_EQ(toPoint.Evaluate(), 1.0f);
    gcDoEntitySubGeomOp toNode;
    Prepare(toNode, 2, kModel);
    EXPECT_EQ(toNode.Evaluate(), 1.0f);
    gcDoEntitySubGeomOp scaleOnParticles;
    Prepare(scaleOnParticles, 3, kParticles);
    SetNumber(scaleOnParticles.a, 4.0f);
    EXPECT_EQ(scaleOnParticles.Evaluate(), 1.0f);
    EXPECT_EQ(extra->scale, 1.0f);

    // The statement that did nothing on the model is sent to the particle system with only its
    // index changed, so the controller's class alone accounts for the different outcome.
    SetNumber(toPoint.index, float(kParticles));
    EXPECT_EQ(toPoint.Evaluate(), 1.0f);
    EXPECT_EQ(particles->targetMode, gcParticleSystemController::kPoint);
    EXPECT_EQ(particles->pointTarget, point->GetHandle());
    EXPECT_EQ(particles->entityTarget, cObjectHandle{});

    SetNumber(toNode.index, float(kParticles));
    Select(toNode.targetEntity, other);
    toNode.node.SetText("tip");
    EXPECT_EQ(toNode.Evaluate(), 1.0f);
    EXPECT_EQ(particles->targetMode, gcParticleSystemController::kEntityPoint);
    EXPECT_EQ(particles->entityTarget, other->GetHandle());
    // The node name is turned into an index when the statement runs: \"tip\" is bone 1 of the
    // two-bone model. Without a target entity there is no model to search, and the index below
    // falls to -1 instead of keeping 1.
    EXPECT_EQ(particles->pointIndex, 1);
    Select(toNode.targetEntity, nullptr);
    EXPECT_EQ(toNode.Evaluate(), 1.0f);
    EXPECT_EQ(particles->entityTarget, cObjectHandle{}) << "a target that does not resolve";
    EXPECT_EQ(particles->pointIndex, -1);

    // Operation 3 marks all three bits, 0x20, 0x40 and 0x80, and 4 to 6 mark one each. The rows
    // run on the same model, so 0x20 after 0xE0 shows that the old bits are replaced, not added
    // to. A of -1.0 ends at the small positive floor, and so does a missing A.
    const struct {
        int32_t op;
        bool withA;
        float a;
        uint8_t bits;
        float scale;
    } scales[] = {{3, true, 2.0f, 0xE0, 2.0f},
                  {4, true, 3.0f, 0x20, 3.0f},
                  {5, true, 0.5f, 0x40, 0.5f},
                  {6, true, -1.0f, 0x80, 9.999999747e-06f},
                  {3, false, 0.0f, 0xE0, 9.999999747e-06f}};
    for (const auto& c : scales) {
        // A new statement for each row keeps A empty in the last one; a shared statement would
        // still carry the number from the row before.
        gcDoEntitySubGeomOp scale;
        Prepare(scale, c.op, kModel);
        if (c.withA) SetNumber(scale.a, c.a);
        EXPECT_EQ(scale.Evaluate(), 1.0f);
        EXPECT_EQ(extra->flags & 0xE0, c.bits) << c.op;
        EXPECT_EQ(extra->scale, c.scale) << c.op;
    }
    // With no model behind the controller there is nothing to scale. The statement must notice
    // that before it writes, and still answers 1.0.
    model->geometry = nullptr;
    gcDoEntitySubGeomOp noGeometry;
    Prepare(noGeometry, 3, kModel);
    EXPECT_EQ(noGeometry.Evaluate(), 1.0f);

    // Heading and pitch mark the placement changed; the roll alone does not.
    gcDoEntitySubGeomOp orient;
    Prepare(orient, 7, kCurve);
    SetNumber(orient.a, 30.0f);
    SetNumber(orient.b, -10.0f);
    gcDoEntitySubGeomOp roll;
    Prepare(roll, 8, kCurve);
    SetNumber(roll.a, 45.0f);
    auto* curve = At<gcSubGeomController>(kCurve);
    // The roll runs first, while the placement is still unmarked. After the heading and pitch the
    // mark would already be 1 and the check could not tell who set it.
    EXPECT_EQ(roll.Evaluate(), 1.0f);
    EXPECT_EQ(curve->placementAngles[2], 45.0f);
    EXPECT_EQ(curve->placementChanged, 0);
    EXPECT_EQ(orient.Evaluate(), 1.0f);
    EXPECT_EQ(curve->placementAngles[0], 30.0f);
    EXPECT_EQ(curve->placementAngles[1], -10.0f);
    // The roll of 45 set earlier survives, so operation 7 writes the first two angles and leaves
    // the third alone.
    EXPECT_EQ(curve->placementAngles[2], 45.0f);
    EXPECT_EQ(curve->placementChanged, 1);

    gcDoEntitySubGeomOp unknown;
    Prepare(unknown, 9, kCurve);
    EXPECT_EQ(unknown.Evaluate(), 1.0f);
}

TEST_F(EntitySubGeoms, AnIndexOutsideTheListOrAnEmptySlotOrAnotherMachinesEntityAnswersZero) {
    // -1 and 4 lie just outside the four slots, 3 is inside but empty, and NaN and 1e10 have no
    // int32 value, so the range has to be checked before the float is converted.
    for (float index : {-1.0f, 4.0f, float(kEmpty), std::numeric_limits<float>::quiet_NaN(), 1e10f}) {
        gcDoEntitySubGeomOp orient;
        Prepare(orient, 7, 0);
        SetNumber(orient.index, index);
        EXPECT_EQ(orient.Evaluate(), 0.0f) << index;
        gcDoEntitySetGeomCurveTarget curve;
        Select(curve.entity, owner);
        // This statement holds a plain integer. Converting NaN or 1e10 to int32 is undefined in
        // C++, so both become 1e9, which fits. The first half of the condition is false for NaN
        // alone; 4.0 simply becomes 4.
        curve.index = int32_t(index == index && index < 100.0f ? index : 1e9f);
        EXPECT_EQ(curve.Evaluate(), 0.0f) << index;
    }
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    // Slot 0 is filled and in range, so the 0.0 below can come only from the entity belonging to
    // another player in a running session.
    owner->networkOwner = 1;
    gcDoEntitySubGeomOp orient;
    Prepare(orient, 7, kParticles);
    EXPECT_EQ(orient.Evaluate(), 0.0f);
    EXPECT_EQ(At<gcSubGeomController>(kParticles)->placementChanged, 0);
}

TEST_F(EntitySubGeoms, TheCurveTargetNeedsTheCurveClassItself) {
    gcDoEntitySetGeomCurveTarget curve;
    Select(curve.entity, owner);
    curve.index = kParticles;  // another targeted controller
    curve.target = 1;
    curve.point.selector.object = point->GetHandle();
    EXPECT_EQ(curve.Evaluate(), 0.0f);
    // Target 1 would have switched the mode to kPoint, so finding kEntityPoint here shows that the
    // refused call wrote nothing. Unlike the sub-geometry operations, this statement answers 0.0
    // for the wrong class.
    EXPECT_EQ(At<gcParticleSystemController>(kParticles)->targetMode,
              gcTargetedSubGeomController::kEntityPoint);

    auto* aimed = At<gcGeomCurveController>(kCurve);
    curve.index = kCurve;
    EXPECT_EQ(curve.Evaluate(), 1.0f);
    EXPECT_EQ(aimed->targetMode, gcTargetedSubGeomController::kPoint);
    EXPECT_EQ(aimed->pointTarget, point->GetHandle());

    curve.target = 0;
    Select(curve.targetEntity, other);
    curve.node.SetText("tip");
    EXPECT_EQ(curve.Evaluate(), 1.0f);
    EXPECT_EQ(aimed->targetMode, gcTargetedSubGeomController::kEntityPoint);
    EXPECT_EQ(aimed->entityTarget, other->GetHandle());
    // Switching from the point to an entity's node must empty the old point reference, so that a
    // single target is left.
    EXPECT_EQ(aimed->pointTarget, cObjectHandle{});
    EXPECT_EQ(aimed->pointIndex, 1);

    curve.target = 5;
    EXPECT_EQ(curve.Evaluate(), 1.0f);
    EXPECT_EQ(aimed->entityTarget, other->GetHandle()) << "another target changes nothing";
}

// Look-at controllers of the "Looks" enumeration on the owner: entries 1
// and 2 on slot 0, then entry 3 on slot 1, which the model's one aim node
// lacks, then entry 4 on slot 0; a partial-body controller of entry 1.
class EntityLookAts : public EntitySubGeoms {
protected:
    void SetUp() override {
        EntitySubGeoms::SetUp();
        looks = world.MakeScriptObject("Looks");
        // The setup rests on this count: with one aim node, look-at slot 0 exists in the model and
        // slot 1 does not.
        ASSERT_EQ(fixture->modelTemplate->aimSettings.GetCount(), 1u);
        const struct {
            uint32_t key;
            int8_t slot;
        } rows[] = {{1, 0}, {2, 0}, {3, 1}, {4, 0}};
        ASSERT_TRUE(owner->partialControllers.Resize(5));
        uint32_t i = 0;
        for (const auto& row : rows) {
            auto made = std::make_unique<gcLookAtControllerTemplate>();
            // The key is 0x10000 combined with the row's number, so row 4 is found later as entry
            // 0x10004.
            made->name = cEntryRef{looks->GetHandle(), 0x10000u | row.key};
            made->slotIndex = row.slot;
            auto* controller = new gcLookAtController;
            controller->controllerTemplate = made.get();
            owner->partialControllers.SetElement(i++, controller);
            // The controller already holds the raw pointer. Moving the unique_ptr does not move
            // the template, so the pointer stays good while the list owns it.
            templates.push_back(std::move(made));
        }
        // After the loop i is 4, so this controller takes the last of the five slots. It shares
        // the key 0x10001 with the first look-at but is of another class.
        auto body = std::make_unique<gcPartialBodyControllerTemplate>();
        body->name = cEntryRef{looks->GetHandle(), 0x10001u};
        auto* partial = new gcPartialBodyController;
        partial->controllerTemplate = body.get();
        owner->partialControllers.SetElement(i, partial);
        templates.push_back(std::move(body));
        Select(statement.entity, owner);
        Select(statement.targetEntity, other);
        statement.node.SetText("tip");
    }
    gcLookAtController* Look(uint32_t index) const {
        return gcLookAtController::Cast(owner->partialControllers.GetElement(index));
    }

    kit::FakeScriptObject* looks = nullptr;
    std::vector<std::unique_ptr<gcPartialEntityControllerTemplate>> templates;
    gcDoEntitySetLookAtTarget statement;
};

TEST_F(EntityLookAts, KeyZeroPointsEveryLookAtUntilOneWhoseSlotTheModelLacks) {
    statement.controller.entry = gcEnumerationEntryRef{looks->GetHandle(), 0};
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    for (uint32_t i : {0u, 1u}) {
        EXPECT_EQ(Look(i)->mode, gcLookAtController::kEntityPoint) << i;
        EXPECT_EQ(Look(i)->entityTarget, other->GetHandle()) << i;
        EXPECT_EQ(Look(i)->pointIndex, 1) << i;
    }
    // Controller 3 sits on slot 0, which the model has, yet it stays untouched, so the missing
    // slot ends the walk instead of being stepped over. The answer is still 1.0, because earlier
    // controllers were set.
    EXPECT_EQ(Look(2)->mode, gcLookAtController::kAngles) << "its slot is past the aim nodes: the walk ends";
    EXPECT_EQ(Look(3)->mode, gcLookAtController::kAngles);

    // One entry: only its controller; the walk goes on from the last match.
    statement.controller.entry = gcEnumerationEntryRef{looks->GetHandle(), 0x10004u};
    // The rows run in turn on controller 3 while the statement keeps its entity, point and node. A
    // false in a column therefore shows that the reference was emptied, as the point is in row 2
    // after row 1 had set it. The last row leaves an entity set for the check after the loop.
    const struct {
        int32_t target;
        uint16_t mode;
        bool entity, pointSet;
        int16_t index;
    } targets[] = {{1, gcLookAtController::kWorldPoint, false, true, -1},
                   {2, gcLookAtController::kAhead, false, false, 1},
                   {0, gcLookAtController::kEntityPoint, true, false, 1}};
    statement.point = point->GetHandle();
    for (const auto& c : targets) {
        statement.target = c.target;
        EXPECT_EQ(statement.Evaluate(), 1.0f);
        EXPECT_EQ(Look(3)->mode, c.mode) << c.target;
        EXPECT_EQ(Look(3)->entityTarget == other->GetHandle(), c.entity) << c.target;
        EXPECT_EQ(Look(3)->pointTarget == point->GetHandle(), c.pointSet) << c.target;
        EXPECT_EQ(Look(3)->pointIndex, c.index) << c.target;
    }
    // A target entity that does not resolve: no entity, node index -1.
    Select(statement.targetEntity, nullptr);
    EXPECT_EQ(statement.Evaluate(), 1.0f);
    EXPECT_EQ(Look(3)->entityTarget, cObjectHandle{});
    EXPECT_EQ(Look(3)->pointIndex, -1);
    EXPECT_EQ(Look(0)->entityTarget, other->GetHandle()) << "the other entries untouched";

    Select(statement.entity, nullptr);
    EXPECT_EQ(statement.Evaluate(), 0.0f);
}

}  // namespace
