/*
 * Drives UpdateEntityWorld, the pass that advances the active entities by a number of ticks, and
 * checks what happens in which order. Logic runs first, then movement and post-simulation for
 * entities that do not wait for the physics, then the physics, then the entities that do.
 * Recording controllers and a hook in the physics step write to one shared log, from which the
 * order is read. Other tests look at ages, flags, sounds, fades and the list of active entities,
 * which the pass also prunes.
 */
#include "game/entity/gcEntityPass.h"

#include "engine/audio_input/eSound.h"
#include "engine/audio_input/eSoundData.h"
#include "engine/physics/ePhysicsWorld.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityConfigs.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "tests/game/script/CountingAllocator.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;

// A template with one recording controller; after physics when asked.
gcEntityTemplate* DrivenTemplate(kit::EntityWorld& world, const char* name, bool afterPhysics) {
    gcEntityTemplate* t = world.MakeTemplate(name);
    EXPECT_TRUE(t->controllerTemplates.Resize(1));
    auto* controller = new kit::TestControllerTemplate;
    controller->afterPhysics = afterPhysics ? 1 : 0;
    t->controllerTemplates.SetElement(0, controller);
    return t;
}

// Post-simulation shows in the log through the path step.
void ShowPostSimulation(gcEntity* entity) {
    entity->movementState->moveFlags |= gcMovementState::kFollowsPath;
}

// The hook writes a "physics" line with its ticks, which marks where the physics step falls among
// the entities' lines. It is set globally, so TearDown takes it out again.
class EntityPass : public testing::Test {
protected:
    void SetUp() override {
        SetBipedStep([](ePhysicsWorld&, int32_t ticks, float) { EntityLog().push_back("physics " + std::to_string(ticks)); });
    }
    void TearDown() override { SetBipedStep(nullptr); }

    kit::EntityWorld world;
    kit::PhysicsWorldFixture physics;
};

TEST_F(EntityPass, RunsLogicMovementPhysicsAndAfterPhysicsInOrder) {
    gcEntity* a = world.Place(DrivenTemplate(world, "plain", false), "a");
    gcEntity* b = world.Place(DrivenTemplate(world, "rigid", true), "b");
    gcEntity* c = world.Place(DrivenTemplate(world, "held", false), "c");
    for (gcEntity* e : {a, b, c}) ShowPostSimulation(e);
    // Half speed shortens a's logic step only: 20 * 0.5 gives "update a 10", while its movement
    // and post-simulation still get 20 ticks. The child c keeps its own scale and is updated with
    // 20.
    a->movementState->timeScale = 0.5f;
    a->SetActive(true);
    b->SetActive(true);
    // c is not activated itself. Being attached to the active a is enough to bring the count to 3.
    c->AttachTo(a, -1, true);
    ASSERT_EQ(ActiveEntities().count, 3);
    EntityLog().clear();

    // A pass of zero or negative ticks does nothing at all: no step is logged and the entities are
    // not even started.
    UpdateEntityWorld(0);
    UpdateEntityWorld(-20);
    EXPECT_TRUE(EntityLog().empty());
    EXPECT_FALSE(a->HasStarted());

    UpdateEntityWorld(20);
    EXPECT_EQ(EntityLog(), (Lines{
                               "update a 10", "update c 20", "update b 20",   // logic: the child through its root
                               "move a 20", "move c 20", "post a 20", "post c 20",  // a's movement and post-simulation
                               "move b 20",                                   // b waits for the physics
                               "physics 20",
                               "after-physics b 20", "post b 20",
                           }));
    // Age counts the ticks of the pass, not the scaled ones, so it is 20 although a's logic got
    // only 10.
    EXPECT_EQ(a->age, 20);
    EXPECT_EQ(a->model.flags & (geomflags::Active | geomflags::Collidable), geomflags::Active | geomflags::Collidable);
    // Post-simulation through its root cleared the flag, so the last loop does not simulate c a
    // second time.
    EXPECT_EQ(c->entityFlags & entityflags::NeedsPostSimulate, 0u);
    EXPECT_FALSE(IsEntityPassBusy());
}

TEST_F(EntityPass, SoundsStartWhenTheAgePassesTheirStartTick) {
    gcEntityTemplate* t = world.MakeTemplate("timed");
    eSoundDataMap data;  // a sound switches on only with live data
    data.id = cGUID{0x50DAu, 1u};
    ASSERT_TRUE(data.RegisterHandle());
    const int32_t starts[] = {0, 20, 40};
    ASSERT_TRUE(t->soundConfigs.Resize(3));
    for (uint32_t i = 0; i < 3; ++i) {
        auto* config = new gcEntitySoundConfig;
        config->start = starts[i];
        config->soundData = data.GetHandle();
        t->soundConfigs.SetElement(i, config);
    }
    gcEntity* entity = world.Place(t, "timed");
    entity->SetActive(true);
    // Started at age 0, then each frame old age <= start < new age.
    const std::vector<bool> playing[] = {{true, false, false}, {true, true, false}, {true, true, true}};
    for (const std::vector<bool>& expected : playing) {
        UpdateEntityWorld(20);
        std::vector<bool> active;
        for (uint32_t i = 0; i < 3; ++i) {
            active.push_back((eSound::Cast(entity->sounds.GetElement(i))->flags & eSound::kActive) != 0);
        }
        EXPECT_EQ(active, expected) << "age " << entity->age;
    }
}

TEST_F(EntityPass, AStragglerIsPostSimulatedInTheLastLoop) {
    gcEntity* root = world.Place(DrivenTemplate(world, "root", false), "root");
    gcEntity* child = world.Place(DrivenTemplate(world, "child", false), "child");
    ShowPostSimulation(child);
    root->SetActive(true);
    child->AttachTo(root, -1, true);
    // A child whose root never starts this frame: updated by hand, missed by its root.
    child->entityFlags |= entityflags::Started | entityflags::NeedsPostSimulate;
    root->entityFlags |= entityflags::Destroyed;
    root->entityFlags &= ~entityflags::Active;
    EntityLog().clear();
    UpdateEntityWorld(20);
    // The root is destroyed and inactive, so it neither updates nor post-simulates its child. The
    // flag set by hand is what lets the last loop, after the physics, pick the child up.
    EXPECT_EQ(EntityLog(), (Lines{"physics 20", "post child 20"}));
}

TEST_F(EntityPass, AnEntitySpawnedDuringTheLogicLoopIsUpdatedInIt) {
    gcEntityTemplate* t = DrivenTemplate(world, "maker", false);
    gcEntity* maker = world.Place(t, "maker");
    maker->SetActive(true);
    // Both entities come from the same template, so the name check keeps the new one from spawning
    // in turn.
    kit::TestController::onUpdate = [t](kit::TestController& controller) {
        if (kit::NameOf(controller.owner) != "maker") return;
        gcEntity* made = t->Spawn(cGUID{1, 2}, -1, 0);
        made->SetName("made");
        made->SetActive(true);
        // Makes the hook fire once. It stands last because clearing the hook drops the running
        // lambda together with its captured t.
        kit::TestController::onUpdate = nullptr;
    };
    EntityLog().clear();
    UpdateEntityWorld(20);
    Lines updates;
    for (const std::string& line : EntityLog()) {
        // Movement lines are left out, as only the place of the updates before the physics matters
        // here.
        if (line.rfind("update", 0) == 0 || line == "physics 20") updates.push_back(line);
    }
    // The new entity joined the active list while the loop was going over it, and the same loop
    // reached it with the full 20 ticks.
    EXPECT_EQ(updates, (Lines{"update maker 20", "update made 20", "physics 20"}));
    EXPECT_EQ(ActiveEntities().count, 2);
}

TEST_F(EntityPass, ThePruneRevisitsTheIndexItFilled) {
    gcEntityTemplate* t = world.MakeTemplate("idle");
    gcEntity* first = world.Place(t, "first");
    gcEntity* second = world.Place(t, "second");
    gcEntity* third = world.Place(t, "third");
    for (gcEntity* e : {first, second, third}) e->SetActive(true);
    // The first and the last entry have to go. If the last one fills the gap at index 0, third
    // lands there and must be looked at again, or it would stay listed and the count would be 2.
    first->SetActive(false);
    third->SetActive(false);
    UpdateEntityWorld(20);
    ASSERT_EQ(ActiveEntities().count, 1);
    EXPECT_EQ(ActiveEntities().entities[0], second);
    EXPECT_EQ(first->entityFlags & entityflags::Listed, 0u);
    // Deactivated, not destroyed: alive and able to come back.
    first->SetActive(true);
    EXPECT_EQ(ActiveEntities().count, 2);
}

TEST_F(EntityPass, AFadeOutThatEndsDeactivatesAndThePruneDeletesTheSpawned) {
    gcEntityTemplate* t = world.MakeTemplate("ghost");
    gcEntity* ghost = t->Spawn(cGUID{3, 4}, -1, 0);
    ASSERT_NE(ghost, nullptr);
    ghost->SetActive(true);
    // The fade lasts 30 ticks. After 20 the entity is still active and listed; the second pass
    // brings it to 40, past the end, and both deactivates and prunes it.
    ghost->Destroy(30);
    UpdateEntityWorld(20);
    EXPECT_TRUE(ghost->IsActive());
    EXPECT_EQ(ActiveEntities().count, 1);
    // This pass deletes the entity because it was spawned, so ghost must not be used from here on.
    UpdateEntityWorld(20);
    EXPECT_EQ(ActiveEntities().count, 0);
    EXPECT_EQ(GetEntityRingHead(), nullptr);  // deleted
}

TEST_F(EntityPass, OwnTicksAreTheScaledTicksAndNothingForABadScale) {
    gcEntity* e = world.Place(DrivenTemplate(world, "scaled", false), "scaled");
    struct Case {
        float scale;
        int32_t ticks;
    };
    // The product is cut down to whole ticks: 20 * 0.99 is 19.8 and gives 19. A scale above 1 is
    // allowed, while a negative, infinite or NaN scale gives 0.
    const Case cases[] = {{1.0f, 20}, {0.5f, 10}, {0.99f, 19}, {2.0f, 40}, {-1.0f, 0}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        e->movementState->timeScale = c.scale;
        EXPECT_EQ(e->OwnTicks(20), c.ticks) << c.scale;
    }
}

TEST_F(EntityPass, FadesGiveTheModelItsOpacity) {
    gcEntity* e = world.Place(world.MakeTemplate("faded"), "faded");
    e->SetActive(true);
    e->SetFadeIn(80, false);
    UpdateEntityWorld(20);
    // 20 of the 80 fade ticks have passed, and 20 / 80 is 0.25.
    EXPECT_FLOAT_EQ(e->model.lodScale, 0.25f);
    UpdateEntityWorld(60);
    // 20 + 60 reaches the full 80, so the fade ends with its flag cleared and its counter left at
    // 80.
    EXPECT_EQ(e->entityFlags & entityflags::FadingIn, 0u);
    EXPECT_EQ(e->fade, 80);
    UpdateEntityWorld(20);
    EXPECT_EQ(e->model.lodScale, 1.0f);
}

TEST(EntityPassMemory, ThePassAllocatesNothing) {
    kit::EntityWorld world(true);
    gcEntityTemplate* driven = DrivenTemplate(world, "driven", false);
    gcEntityTemplate* rigid = DrivenTemplate(world, "rigid", true);
    // The four entities take different ways through the pass: a plain one, one that moves after
    // the physics, one that becomes a child and one that is fading in.
    gcEntity* entities[4] = {driven->Spawn(cGUID{1, 1}, -1, 0), rigid->Spawn(cGUID{1, 2}, -1, 0),
                             driven->Spawn(cGUID{1, 3}, -1, 0), driven->Spawn(cGUID{1, 4}, -1, 0)};
    for (gcEntity* e : entities) {
        ASSERT_NE(e, nullptr);
        ShowPostSimulation(e);
        e->SetActive(true);
    }
    entities[2]->AttachTo(entities[0], -1, true);
    entities[3]->SetFadeIn(100, true);
    UpdateEntityWorld(20);  // the first update starts everything
    cMemPool& instances = world.Game()->dynamicInstancesPool;
    const uint32_t used = instances.allocator->GetUsedBytes();
    // Log lines are strings that would allocate and be counted, so recording is off before
    // counting starts.
    kit::TestController::recording = false;
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    for (int32_t frame = 0; frame < 10; ++frame) UpdateEntityWorld(20);
    CountingHeapAllocations() = false;
    EXPECT_EQ(CountedHeapAllocations(), 0);
    // The heap counter is backed by a look at the game's own instance pool, whose used bytes must
    // not have moved either.
    EXPECT_EQ(instances.allocator->GetUsedBytes(), used);
    // One starting pass and ten counted ones, at 20 ticks each, make 220.
    EXPECT_EQ(entities[0]->age, 220);
}

}  // namespace
