#include "game/entity/gcDoEntitySpawn.h"

#include "cCore/cGUID.h"
#include "cCore/cMath.h"
#include "engine/world/path/ePoint.h"
#include "game/entity/gcEntityPass.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

void Set(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    operand.SetChild(number);
}

cTransform At(float x, float y, float z) {
    cTransform t = TransformIdentity();
    t.translation = cVector3{x, y, z, 0.0f};
    return t;
}

float Draw(uint32_t word) {
    return 1.0f - 2.0f * (float(word) * 2.3283060e-10f);
}

// A source entity at (1, 2, 3) with the two-bone model, a point at
// (11, 4, 3), an event location at (0, 0, 5) and a frame that runs the
// statement with the source as initiator.
class EntitySpawn : public testing::Test {
protected:
    void SetUp() override {
        fixture = kit::MakeModelFixture();
        ePoint::GetStaticType();
        made = world.MakeTemplate("made");
        EXPECT_TRUE(made->controllerTemplates.Resize(1));
        made->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        gcEntityTemplate* modelled = world.MakeTemplate("modelled");
        modelled->geometryTemplate = fixture->modelTemplate->GetHandle();
        EXPECT_TRUE(modelled->controllerTemplates.Resize(1));
        modelled->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        source = world.Place(modelled, "source");
        source->SetTransform(At(1.0f, 2.0f, 3.0f), false);
        source->SetActive(true);
        point.SetName("point");
        point.id = cGUID{0x5D00u, 1};
        point.flags |= cObject::kLoaded;
        EXPECT_TRUE(point.RegisterHandle());
        point.transform = At(11.0f, 4.0f, 3.0f);
        location = At(0.0f, 0.0f, 5.0f);
        context = gcEventContext(source, nullptr, &location);
        gcScriptFrame::Push(frame, &context, &params, nullptr);
        statement.entityTemplate.selector.object = made->GetHandle();
        statement.placementPoint.selector.object = point.GetHandle();
        statement.aimPoint.selector.object = point.GetHandle();
        SeedUniqueWord(77);
    }
    void TearDown() override { gcScriptFrame::Pop(frame); }

    gcEntity* Made() const { return gcEntity::Cast(params.tempObject[0]); }
    // Runs the statement keeping the result in TempObject1 (a marker before).
    float Run() {
        statement.storeResult = true;
        params.tempObject[0] = &point;
        return statement.Evaluate();
    }

    kit::EntityWorld world{true};
    std::unique_ptr<kit::ModelFixture> fixture;
    gcEntityTemplate* made = nullptr;
    gcEntity* source = nullptr;
    ePoint point;
    cTransform location;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    gcDoEntitySpawn statement;
};

TEST_F(EntitySpawn, EachPlacementPutsTheEntityWhereItSays) {
    const cVector3 tip = [&] {
        cTransform m;
        source->model.GetBoneMatrix(source->model.FindBone("tip", 0), m);
        return m.translation;
    }();
    struct Case {
        const char* what;
        uint32_t placement;
        const char* node;
        cVector3 at;
    };
    const Case cases[] = {
        {"event location", gcDoEntitySpawn::kEventLocation, "", {0.0f, 0.0f, 5.0f, 0.0f}},
        {"point", gcDoEntitySpawn::kPoint, "", {11.0f, 4.0f, 3.0f, 0.0f}},
        {"from the source itself", gcDoEntitySpawn::kFromEntityNode, "", {1.0f, 2.0f, 3.0f, 0.0f}},
        {"from the source's bone", gcDoEntitySpawn::kFromEntityNode, "tip", tip},
    };
    for (const Case& c : cases) {
        statement.placement = c.placement;
        statement.placementNode.name.SetText(c.node);
        ASSERT_EQ(Run(), 1.0f) << c.what;
        gcEntity* e = Made();
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_TRUE(e->IsActive()) << c.what;
        const cVector3 at = e->GetTransform().translation;
        EXPECT_FLOAT_EQ(at.x, c.at.x) << c.what;
        EXPECT_FLOAT_EQ(at.y, c.at.y) << c.what;
        EXPECT_FLOAT_EQ(at.z, c.at.z) << c.what;
        const bool fromSource = c.placement == gcDoEntitySpawn::kFromEntityNode;
        EXPECT_EQ(e->sourceEntity.Get(), fromSource ? source : nullptr) << c.what << ": the originator";
    }
    statement.placement = gcDoEntitySpawn::kOnEntity;
    statement.placementNode.name.SetText("tip");
    ASSERT_EQ(Run(), 1.0f);
    EXPECT_EQ(Made()->parent, source);
    EXPECT_EQ(Made()->bone, 1);
    EXPECT_EQ(Made()->sourceEntity.Get(), source);
}

TEST_F(EntitySpawn, AFailedPlacementLeavesNoEntityBehind) {
    struct Case {
        const char* what;
        std::function<void(gcDoEntitySpawn&)> setUp;
    };
    const Case cases[] = {
        {"no event location", [this](gcDoEntitySpawn& s) {
             s.placement = gcDoEntitySpawn::kEventLocation;
             context.eventLocation = nullptr;
         }},
        {"unresolved point", [](gcDoEntitySpawn& s) {
             s.placement = gcDoEntitySpawn::kPoint;
             s.placementPoint.selector.object = cObjectHandle{};
         }},
        {"inactive source", [this](gcDoEntitySpawn&) { source->SetActive(false); }},
        {"a node the source lacks", [](gcDoEntitySpawn& s) { s.placementNode.name.SetText("nose"); }},
        {"aim kind 4", [](gcDoEntitySpawn& s) { s.aim = 4; }},
        {"aim entity unresolved", [](gcDoEntitySpawn& s) { s.aim = gcDoEntitySpawn::kAimEntity; }},
        {"a turn past its limit", [](gcDoEntitySpawn& s) {
             s.aim = gcDoEntitySpawn::kAimPoint;
             s.failOutsideLimits = true;
         }},
        {"a speed that is not finite", [](gcDoEntitySpawn& s) { Set(s.launchSpeed, NAN); }},
        {"a template that does not resolve", [](gcDoEntitySpawn& s) { s.entityTemplate.selector.object = {}; }},
    };
    for (const Case& c : cases) {
        gcDoEntitySpawn s;
        s.CopyFrom(&statement);
        context.eventLocation = &location;
        source->SetActive(true);
        c.setUp(s);
        s.storeResult = true;
        params.tempObject[0] = &point;
        EXPECT_EQ(s.Evaluate(), 0.0f) << c.what;
        EXPECT_EQ(params.tempObject[0], nullptr) << c.what << ": the slot is cleared";
        int32_t ring = 0;
        for (gcEntity* e = GetEntityRingHead(); e != nullptr && ring < 10; e = e->ringNext == GetEntityRingHead() ? nullptr : e->ringNext) {
            ++ring;
        }
        EXPECT_EQ(ring, 1) << c.what << ": only the source stays";
    }
    UpdateEntityWorld(20);
    EXPECT_EQ(ActiveEntities().count, 1);
}

}  // namespace
