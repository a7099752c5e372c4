#include "game/entity/gcEntity.h"

#include "engine/world/eVolume.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntitySeams.h"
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
        trigger = world.MakeScriptObject("t");
        volume = std::make_unique<eVolume>(trigger);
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
        MoveTo(10.0f);
        entity->SetActive(true);
        EntityLog().clear();
    }
    void TearDown() override { entity->model.scene = nullptr; }
    void MoveTo(float x, gcEntity* which = nullptr) {
        cTransform to = TransformIdentity();
        to.translation = cVector3{x, 0.0f, 0.0f, 0.0f};
        (which != nullptr ? which : entity)->SetTransform(to, false);
    }
    static Lines Triggers() {
        Lines out;
        for (const std::string& line : EntityLog()) {
            if (line.rfind("trigger", 0) == 0) out.push_back(line);
        }
        return out;
    }

    kit::EntityWorld world;
    kit::WorldScene scene;
    kit::FakeScriptObject* trigger = nullptr;
    kit::FakeScriptObject* kinds = nullptr;
    std::unique_ptr<eVolume> volume;
    gcEntity* entity = nullptr;
};

TEST_F(EntityTriggers, PlacingIntoAndOutOfAVolumeRunsEnterAndExit) {
    MoveTo(0.0f);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e with t"}));
    EntityLog().clear();
    trigger->takes = false;  // disabled: exit still runs
    MoveTo(10.0f);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t"}));
    EntityLog().clear();
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
}

TEST_F(EntityTriggers, CategoriesScriptsAndControlFilterTheEvents) {
    trigger->categories = {cEntryRef{kinds->GetHandle(), 0x10002u}};
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
    trigger->categories.push_back(cEntryRef{kinds->GetHandle(), 0x10001u});
    MoveTo(10.0f);  // leaving from inside: the query reports the volume left and stayed in
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t", "trigger t 2 by e with t"}));
    EntityLog().clear();
    ScriptEnableCount = 0;
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
    ScriptEnableCount = 1;
    MoveTo(10.0f);
    EntityLog().clear();
    NetworkSessionFlags = 0x1;
    entity->networkOwner = 5;
    MoveTo(0.0f);
    EXPECT_TRUE(Triggers().empty());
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
    auto elsewhere = std::make_unique<eVolume>(world.MakeScriptObject("x"));
    elsewhere->kind = eVolume::kSphere;
    elsewhere->mask = 0x2;
    elsewhere->SetScene(&scene.scene);
    elsewhere->SetFlags(eVolume::kActive, 0);
    EntityLog().clear();
    // The region unloads: its trigger's volume leaves the scene, then the entities in it leave.
    volume->SetFlags(0, eVolume::kActive);
    RelinkEntitiesToRegion(volume.get(), false);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t", "trigger t 2 by e with t", "trigger t 0 by o with t",
                                 "trigger t 2 by o with t"}));
    EntityLog().clear();
    // Placed again, the first entity's event removes it: the second is not told.
    volume->SetFlags(eVolume::kActive, 0);
    gcEntityScriptCalls calls = EntitySeams().script;
    static eVolume* placed;
    placed = volume.get();
    calls.runTriggerEvent = [](cBase* trigger, int32_t event, gcEventContext& context) {
        EntityLog().push_back("trigger " + kit::NameOf(trigger) + " " + std::to_string(event) + " by " +
                              kit::NameOf(context.initiator));
        placed->SetFlags(0, eVolume::kActive);
    };
    InstallEntityScriptCalls(calls);
    RelinkEntitiesToRegion(volume.get(), true);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e"}));
    elsewhere->SetFlags(0, eVolume::kActive);
    elsewhere->SetScene(nullptr);
    other->model.scene = nullptr;
}

TEST_F(EntityTriggers, TheFlowRelinksAgainstTheTriggersVolumeByItsPlacedBit) {
    InstallEntityServiceEntries();
    MoveTo(0.0f);
    EntityLog().clear();
    Call(FlowServices().entities.relinkToRegion, trigger);  // no volume known: nothing
    EXPECT_TRUE(Triggers().empty());
    trigger->volume = volume.get();
    Call(FlowServices().entities.relinkToRegion, trigger);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 1 by e with t"}));
    EntityLog().clear();
    volume->SetFlags(0, eVolume::kActive);
    Call(FlowServices().entities.relinkToRegion, trigger);
    EXPECT_EQ(Triggers(), (Lines{"trigger t 0 by e with t", "trigger t 2 by e with t"}));
    ResetFlowServices();
}

}  // namespace
