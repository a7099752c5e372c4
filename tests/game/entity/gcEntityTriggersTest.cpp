/*
 * Checks when entities run a trigger's script events as they move and as its volume switches on or
 * off. The fixture places one entity ten units from a sphere of radius 1 around x = 0; the tests
 * then move it or toggle something and compare the trigger lines written to the shared EntityLog.
 * In a line such as "trigger t 1 by e with t" the number is the event: 1 for entering, 0 for
 * leaving, 2 for staying inside. The log grows until a test clears it, so an expectation covers
 * everything since the last clear.
 */
#include "game/entity/gcEntity.h"

#include "engine/world/eVolume.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityServiceEntries.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;

class EntityTriggers : public testing::Test {
protected:
    void SetUp() override {
        trigger = world.MakeTrigger("t");
        volume = &trigger->volume;
        volume->kind = eVolume::kSphere;
        volume->radius = 1.0f;
        volume->mask = 0x2;
        volume->SetScene(&scene.scene);
        volume->SetFlags(eVolume::kActive, 0);
        kinds = world.MakeScriptObject("kinds");
        gcEntityTemplate* t = world.MakeTemplate("walker");
        EXPECT_TRUE(t->controllerTemplates.Resize(1));
        auto* controller = new kit::TestControllerTemplate;
        controller->templateFlags = gcEntityControllerTemplate::kSweepsTriggers;
        t->controllerTemplates.SetElement(0, controller);
        EXPECT_TRUE(t->categories.Resize(1));
        t->categories[0] = cEntryRef{kinds->GetHandle(), 0x10001u};
        entity = world.Place(t, "e");
        entity->model.scene = &scene.scene;
        // The entity goes outside the sphere before it is activated, and the log is cleared last,
        // so each test begins with no stay in the volume and no line.
        MoveTo(10.0f);
        entity->SetActive(true);
        EntityLog().clear();
    }
    void TearDown() override {
        // Members are destroyed in reverse order, scene before world, so the entity and the volume
        // must let go of the scene here or they would keep a pointer to a destroyed one. The
        // volume is switched off before it leaves.
        entity->model.scene = nullptr;
        volume->SetFlags(0, eVolume::kActive);
        volume->SetScene(nullptr);
    }
    void MoveTo(float x, gcEntity* which = nullptr) {
        cTransform to = TransformIdentity();
        to.translation = cVector3{x, 0.0f, 0.0f, 0.0f};
        (which != nullptr ? which : entity)->SetTransform(to, false);
    }
    static Lines Triggers() {
        Lines out;
        for (const std::string& line : EntityLog()) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            if (line.rfind("trigger", 0) == 0) out.push_back(line);
        }
        return out;
    }

    kit::EntityWorld world;
    kit::WorldScene scene;
    gcTrigger* trigger = nullptr;
    kit::FakeScriptObject* kinds = nullptr;
    eVolume* volume = nullptr;
    gcEntity* entity = nullptr;
};

TEST_F(EntityTriggers, PlacingIntoAndOutOfAVolumeRunsEnterAndExit) {
    MoveTo(0.0f);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e with t"}));
    EntityLog().clear();
    // Switched off while the entity stands inside: its re-test runs OnExit alone.
    InstallEntityServiceEntries();
    trigger->SetActive(false);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t"}));
    EntityLog().clear();
    MoveTo(10.0f);
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
    // Switched on with the entity inside: OnEnter now, mask 4 from its mode.
    volume->mask = 0x2;
    trigger->mode = 7;  // keeps the mask the entity asks with
    trigger->SetActive(true);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e with t"}));
    trigger->SetActive(true);  // already on: nothing more
    EXPECT_EQ(Triggers().size(), 1u);
    ResetFlowServices();
}

TEST_F(EntityTriggers, CategoriesScriptsAndControlFilterTheEvents) {
    // The entity's template carries key 0x10001. A list with 0x10002 alone shuts it out; adding
    // 0x10001 as the second element lets it through, so one match is enough.
    ASSERT_TRUE(trigger->categories.Resize(1));
    trigger->categories.data[0] = cEntryRef{kinds->GetHandle(), 0x10002u};
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
    ASSERT_TRUE(trigger->categories.Resize(2));
    trigger->categories.data[1] = cEntryRef{kinds->GetHandle(), 0x10001u};
    MoveTo(10.0f);  // leaving from inside: the query reports the volume left and stayed in
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t", "trigger t 2 by e with t"}));
    EntityLog().clear();
    ScriptEnableCount = 0;
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
    // Scripts are back on before the entity leaves, and the log is cleared afterwards, so the next
    // case starts outside with only the network ownership to silence it.
    ScriptEnableCount = 1;
    MoveTo(10.0f);
    EntityLog().clear();
    NetworkSessionFlags = 0x1;
    entity->networkOwner = 5;
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
    // The session flag is cleared first, so only the removed FiresTriggers bit can keep this exit
    // silent.
    NetworkSessionFlags = 0;
    entity->entityFlags &= ~entityflags::FiresTriggers;
    MoveTo(10.0f);
    EXPECT_TRUE(Triggers().empty());
}

TEST_F(EntityTriggers, RelinkingTellsTheEntitiesInTheVolumeAloneThatTheyLeftOrArrived) {
    gcEntity* other = world.Place(entity->GetTemplate(), "o");
    other->model.scene = &scene.scene;
    other->SetActive(true);
    MoveTo(0.0f);
    MoveTo(0.0f, other);  // both stand in the volume, the first listed first
    // An active volume in the same scene with another owner. Relinking names one volume, so this
    // one must add no line.
    auto elsewhere = std::make_unique<eVolume>(world.MakeScriptObject("x"));
    elsewhere->kind = eVolume::kSphere;
    elsewhere->mask = 0x2;
    elsewhere->SetScene(&scene.scene);
    elsewhere->SetFlags(eVolume::kActive, 0);
    EntityLog().clear();
    // The region unloads: its trigger's volume leaves the scene, then the entities in it leave.
    volume->SetFlags(0, eVolume::kActive);
    RelinkEntitiesToRegion(volume, false);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t", "trigger t 0 by o with t"}))
        << "an inactive trigger runs no OnInside";
    EntityLog().clear();
    // Placed again, the first entity's event removes it: the second is not told.
    volume->SetFlags(eVolume::kActive, 0);
    // Static, so the lambda below can reach it without a capture. Switching the volume off from
    // inside the first enter event proves that the relink checks the volume again before it tells
    // the next entity.
    static eVolume* placed;
    placed = volume;
    kit::ScriptLogStatement::onRun = [](gcEventContext&, const gcEventParams&) { placed->SetFlags(0, eVolume::kActive); };
    RelinkEntitiesToRegion(volume, true);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e with t"}));
    elsewhere->SetFlags(0, eVolume::kActive);
    elsewhere->SetScene(nullptr);
    other->model.scene = nullptr;
}

TEST_F(EntityTriggers, TheFlowRelinksAgainstTheTriggersVolumeByItsPlacedBit) {
    InstallEntityServiceEntries();
    MoveTo(0.0f);
    EntityLog().clear();
    Call(FlowServices().entities.relinkToRegion, kinds);  // not a trigger: nothing
    EXPECT_TRUE(Triggers().empty());
    // The call passes no direction. With kActive set on the volume the entity is told it arrived
    // (1); once the bit is cleared the same call reports that it left (0).
    Call(FlowServices().entities.relinkToRegion, trigger);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e with t"}));
    EntityLog().clear();
    volume->SetFlags(0, eVolume::kActive);
    Call(FlowServices().entities.relinkToRegion, trigger);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t"}));
    ResetFlowServices();
}

}  // namespace

namespace {

TEST_F(EntityTriggers, TheTransformStepSweepsTriggersOnlyWhenTheControllerTemplateAsks) {
    auto* controller = gcEntityController::Cast(entity->controllers.GetElement(0));
    ASSERT_NE(controller, nullptr);
    entity->entityFlags &= ~entityflags::Moved;
    cTransform to = TransformIdentity();
    controller->TransformStep(20, to);  // from 10 into the volume at 0
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e with t"}));
    EntityLog().clear();
    controller->controllerTemplate->templateFlags = 0;
    to.translation = cVector3{10.0f, 0.0f, 0.0f, 0.0f};
    controller->TransformStep(20, to);
    EXPECT_TRUE(Triggers().empty());
    // The entity did move from 0 to 10, so the empty log comes from the cleared template flag and
    // not from a step that did nothing.
    EXPECT_FLOAT_EQ(entity->GetTransform().translation.x, 10.0f);
}

}  // namespace
