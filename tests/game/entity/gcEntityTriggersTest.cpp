#include "game/entity/gcEntity.h"

#include "engine/world/eVolume.h"
#include "game/entity/gcEntityTemplate.h"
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
    void MoveTo(float x) {
        cTransform to = TransformIdentity();
        to.translation = cVector3{x, 0.0f, 0.0f, 0.0f};
        entity->SetTransform(to, false);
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

}  // namespace
