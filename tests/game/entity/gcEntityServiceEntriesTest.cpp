/*
 * Exercises the entity entries in the table that FlowServices() returns and, in the last test, the
 * static functions of gcEntityServices. The fixture installs the entries before a test and resets
 * the flow and data services after it. The tests build templates and entities in a
 * kit::EntityWorld, go through an entry with Call, then compare the answer or the entity's own
 * fields. Where handlers and state machines take part, kit::EntityLog() and the hook
 * kit::ScriptLogStatement::onRun record what ran and in which order.
 */
#include "game/entity/gcEntityServiceEntries.h"

#include "game/data/gcDataServices.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityPass.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptFrame.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitModels.h"

#include <gtest/gtest.h>

namespace {

class EntityServiceEntries : public testing::Test {
protected:
    void SetUp() override { InstallEntityServiceEntries(); }
    void TearDown() override {
        ResetFlowServices();
        ResetDataServices();
    }
    // As a member, the world is destroyed only after TearDown: its entities still exist while the
    // services are reset, and its destructor runs with the tables already reset.
    kit::EntityWorld world;
};

TEST_F(EntityServiceEntries, TheFlowReachesThePassAndTheEntitysFields) {
    const gcEntityFlowServices& flow = FlowServices().entities;
    gcEntityTemplate* t = world.MakeTemplate("served");
    gcEntity* entity = world.Place(t, "served");
    entity->SetActive(true);
    Call(flow.updateEntityWorld, 20);
    EXPECT_EQ(entity->age, 20);
    Call(flow.setPlayer, entity, 3);
    EXPECT_EQ(entity->player, 3);
    EXPECT_EQ(Call(flow.flags, 0u, entity), entity->entityFlags);
    EXPECT_EQ(Call(flow.entityTemplate, cObjectHandle{}, entity), t->GetHandle());
    Call(flow.assignControl, entity, 2);
    EXPECT_EQ(Call(flow.owner, 0, entity), 2);
    // Objects of other classes answer nothing.
    EXPECT_EQ(Call(flow.flags, 7u, t), 0u);
    // The count is read only after the prune call, so nothing is pinned about it between
    // deactivation and pruning.
    entity->SetActive(false);
    Call(flow.pruneInactiveEntities);
    EXPECT_EQ(ActiveEntities().count, 0);
}

TEST_F(EntityServiceEntries, TheMapReachesSpawnDestructionListsAndMessages) {
    const gcEntityFlowServices& flow = FlowServices().entities;
    gcEntityTemplate* t = world.MakeTemplate("mapped");
    t->templateFlags = gcEntityTemplate::kNotInSpawnedList;
    EXPECT_EQ(Call(flow.templateFlags, 0u, t), 0x2u);
    cObject* made = Call(flow.spawn, nullptr, t, cGUID{4, 5});
    gcEntity* entity = gcEntity::Cast(made);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->id, (cGUID{4, 5}));
    // No control was assigned: a freshly spawned entity already counts as the local player's.
    EXPECT_TRUE(Call(flow.isLocalPlayers, false, made));
    entity->SetActive(true);
    cObject* listed[4] = {};
    // The last argument is the room in the caller's array and caps the answer: with room for 4 the
    // one active entity is written, with room for 0 the answer is 0 although the entity is still
    // active.
    EXPECT_EQ(Call(flow.activeEntities, 0, listed, 4), 1);
    EXPECT_EQ(listed[0], made);
    EXPECT_EQ(Call(flow.activeEntities, 0, listed, 0), 0);
    // The two marks sit in different records and different slots. Resetting 1 clears slot 1 and
    // leaves slot 0 alone, so the argument picks a slot, not a record; -1 then clears slot 0 as
    // well.
    entity->syncRecords[2].slots[1].checksum = 9;
    entity->syncRecords[3].slots[0].stamp = 4;
    Call(flow.resetSyncRecords, 1);
    EXPECT_EQ(entity->syncRecords[2].slots[1].checksum, 0);
    EXPECT_EQ(entity->syncRecords[3].slots[0].stamp, 4);
    Call(flow.resetSyncRecords, -1);
    EXPECT_EQ(entity->syncRecords[3].slots[0].stamp, 0);
    world.AddHandler(entity, "h", 45, true);
    // Emptied after the setup, so that the comparison sees nothing but the lines of this one
    // message.
    kit::EntityLog().clear();
    Call(flow.sendInternalEvent, made, 45, t, 2.0f, uint8_t{1});
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"handler h 45 by " + std::string(entity->name.text)}));
    // Destruction has two steps: this call only marks the entity, which can still be read on the
    // next line. Once removeDestroyedEntities has run the pointer dangles, so the checks after it
    // look at the lists alone.
    Call(flow.destroyEntity, made);
    EXPECT_TRUE(entity->IsDestroyed());
    Call(flow.removeDestroyedEntities);  // deletes the spawned entity
    EXPECT_EQ(ActiveEntities().count, 0);
    EXPECT_EQ(GetEntityRingHead(), nullptr);
}

// What the state machines of the last message saw of its context and parameters.
struct SeenContext {
    // The defaults differ from what the test expects (1, the entity, 3.0), so a machine that never
    // runs fails the checks instead of passing on leftovers.
    uint8_t eventHandled = 0xFF;
    const cBase* participant = nullptr;
    float argument = -1.0f;
};
// Lives outside the test because the hook's lambda captures nothing and needs somewhere to write.
SeenContext seen;

TEST_F(EntityServiceEntries, AnInternalEventReachesTheMachinesWithItsParticipantAndArgument) {
    kit::ScriptLogStatement::onRun = [](const gcEventContext& context, const gcEventParams& params) {
        seen = {context.eventHandled, context.participant1, params.param[0]};
    };
    gcStateMachine* machine = world.MakeMachine("machine", {0x10001u}, 0x10001u);
    gcEntityTemplate* t = world.MakeTemplate("watched");
    // The template receives its controller and machine before world.Place makes the entity from
    // it.
    ASSERT_TRUE(t->controllerTemplates.Resize(1));
    auto* controller = new kit::TestControllerTemplate;
    controller->stateMachines[0] = machine->GetHandle();
    t->controllerTemplates.SetElement(0, controller);
    gcEntity* entity = world.Place(t, "watched");
    // A handler that declines: its search sets the byte, and puts the caller's back.
    world.AddHandler(entity, "declines", 46, false);
    const gcEntityFlowServices& flow = FlowServices().entities;
    // Both values of the caller's byte must end in the same 1 at the machine, which shows that the
    // machine sees the search's own setting and not the byte passed in.
    for (const uint8_t byte : {uint8_t{1}, uint8_t{0}}) {
        seen = SeenContext{};
        Call(flow.sendInternalEvent, entity, 46, entity, 3.0f, byte);
        EXPECT_EQ(seen.eventHandled, 1) << "the machine's handler search sets it before the handler runs";
        EXPECT_EQ(seen.participant, entity);
        EXPECT_EQ(seen.argument, 3.0f);
    }
    // The hook is static and outlives the test; left set, machines run by later tests would still
    // write to seen.
    kit::ScriptLogStatement::onRun = nullptr;
}

TEST_F(EntityServiceEntries, TheCameraReachesTheModelItsNodesTheParentAndMessages) {
    const gcEntityFlowServices& flow = FlowServices().entities;
    std::unique_ptr<kit::ModelFixture> fixture = kit::MakeModelFixture();
    // Two machines are needed to show that a camera message goes to one: if it reached both, the
    // log would gain an m1 line.
    gcStateMachine* machines[2] = {world.MakeMachine("m0", {0x10001u}, 0x10001u),
                                   world.MakeMachine("m1", {0x10002u}, 0x10002u)};
    gcEntityTemplate* t = world.MakeTemplate("followed");
    t->geometryTemplate = fixture->modelTemplate->GetHandle();
    ASSERT_TRUE(t->controllerTemplates.Resize(1));
    auto* controllerTemplate = new kit::TestControllerTemplate;
    for (int i = 0; i < 2; ++i) {
        controllerTemplate->stateMachines[i] = machines[i]->GetHandle();
    }
    t->controllerTemplates.SetElement(0, controllerTemplate);
    gcEntity* parent = world.Place(t, "parent");
    gcEntity* entity = world.Place(t, "child");
    entity->AttachTo(parent, -1, false);
    entity->player = 2;
    cTransform at = TransformIdentity();
    at.translation = cVector3{4.0f, 5.0f, 6.0f, 0.0f};
    // Given a value first, so that the zero expected after setTransform proves a reset.
    parent->movementState->velocity = cVector3{1.0f, 0.0f, 0.0f, 0.0f};
    Call(flow.setTransform, parent, at);
    EXPECT_EQ(parent->GetTransform().translation.y, 5.0f);
    EXPECT_EQ(parent->movementState->velocity.x, 0.0f) << "placed from outside, it stops";

    struct Case {
        cObject* object;
        bool isEntity;
        cObject* parentOf;
        int32_t player;
    };
    // The second row shows that -1 is also the player of an entity that was given none; the third
    // is a template, which must be turned down by each entry without being taken for an entity.
    const Case cases[] = {{entity, true, parent, 2}, {parent, true, nullptr, -1}, {t, false, nullptr, -1}};
    for (const Case& c : cases) {
        // The unchecked cast is guarded by the table's own flag. Using flow.cast here would test
        // that entry against itself.
        gcEntity* asEntity = c.isEntity ? static_cast<gcEntity*>(c.object) : nullptr;
        EXPECT_EQ(Call(flow.cast, nullptr, c.object), asEntity);
        EXPECT_EQ(Call(flow.model, nullptr, c.object), asEntity != nullptr ? &asEntity->model : nullptr);
        EXPECT_EQ(Call(flow.attachmentParent, nullptr, c.object), c.parentOf);
        // The -9 matches no expected player or node count, so it cannot be mistaken for the
        // entry's answer.
        EXPECT_EQ(Call(flow.player, -9, c.object), c.player);
        EXPECT_EQ(Call(flow.nodeCount, -9, c.object), c.isEntity ? 2 : 0);
        cTransform node = TransformIdentity();
        // Passes the opposite of the expected result, so the check holds only if the entry itself
        // answers.
        EXPECT_EQ(Call(flow.nodeMatrix, !c.isEntity, c.object, -1, &node), c.isEntity);
    }
    // The root is the entity's placement; bone 1 of the mesh stands one unit up from bone 0.
    cTransform node = TransformIdentity();
    ASSERT_TRUE(Call(flow.nodeMatrix, false, parent, -1, &node));
    EXPECT_EQ(node.translation.x, 4.0f);
    EXPECT_EQ(node.translation.z, 6.0f);
    cTransform bones[2];
    // Index -1 above meant the root; from 0 on the index names a bone. Both calls must succeed
    // before the difference means anything.
    ASSERT_TRUE(Call(flow.nodeMatrix, false, parent, 0, &bones[0]));
    ASSERT_TRUE(Call(flow.nodeMatrix, false, parent, 1, &bones[1]));
    EXPECT_FLOAT_EQ(bones[1].translation.z - bones[0].translation.z, 1.0f);

    // The camera's message goes to machine 0 alone, handlers first, with its first parameter.
    kit::ScriptLogStatement::onRun = [](const gcEventContext&, const gcEventParams& params) {
        kit::EntityLog().push_back("with " + std::to_string(params.param[0]));
    };
    kit::EntityLog().clear();
    Call(flow.sendMessage, entity, 45, 1.0f);
    kit::ScriptLogStatement::onRun = nullptr;
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"machine m0 45 by child", "with 1.000000"}));
    // This handler accepts the event, so the search ends with it and machine 0 no longer gets a
    // line, unlike in the first message.
    world.AddHandler(entity, "h", 45, true);
    kit::EntityLog().clear();
    Call(flow.sendMessage, entity, 45, 0.0f);
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"handler h 45 by child"}));
}

TEST_F(EntityServiceEntries, TheDataReachesRelationsTemplatesAndCategories) {
    gcEntityTemplate* t = world.MakeTemplate("related");
    gcEntityTemplate* friendly = world.MakeTemplate("friend");
    const cObjectHandle events = GetGameGlobals()->eventsEnumeration;
    t->templateFlags = gcEntityTemplate::kHasRelationships;
    ASSERT_TRUE(t->relationEnumerations.Resize(1));
    t->relationEnumerations[0] = events;
    // The flag and the enumeration list are filled in before Initialise, and the relationship
    // table is written only after it. Row 0 belongs to relationEnumerations[0], column 5 to entry
    // 5 of that enumeration.
    t->Initialise(nullptr, 0);
    t->relationshipTable[0][5] = friendly->GetHandle();
    ASSERT_TRUE(t->categories.Resize(1));
    t->categories[0] = cEntryRef{events, 0x10002u};
    gcEntity* parent = world.Place(t, "parent");
    gcEntity* entity = world.Place(t, "child");
    entity->AttachTo(parent, -1, false);
    const cEntryRef fifth = gcEnumeration::Cast(events.Get())->GetEntryRef(5);
    EXPECT_EQ(gcEntityServices::GetRelationship(entity, fifth), friendly);  // the template's default
    // The entity's slot was still empty for the check above, which therefore fell back to the
    // template. Once filled, it takes precedence.
    entity->relations[0][5] = parent->GetHandle();
    EXPECT_EQ(gcEntityServices::GetRelationship(entity, fifth), parent);  // its own
    // Here 1 yields the attachment parent and 0 the entity itself, while 2 finds nothing.
    EXPECT_EQ(gcEntityServices::ResolveRelation(1, entity), parent);
    EXPECT_EQ(gcEntityServices::ResolveRelation(2, entity), nullptr);
    EXPECT_EQ(gcEntityServices::ResolveRelation(0, entity), entity);
    EXPECT_EQ(gcEntityServices::GetTemplate(entity), t);
    EXPECT_EQ(gcEntityServices::FindRelationIndex(t, events), 0);
    EXPECT_TRUE(gcEntityServices::HasCategory(t, cEntryRef{events, 0x10002u}));
    EXPECT_FALSE(gcEntityServices::HasCategory(t, cEntryRef{events, 0x10003u}));
    // Still the friend: the entity's own relation, set above, did not change the template's table.
    EXPECT_EQ(gcEntityServices::GetTemplateRelationship(t, 0, 5), friendly);
    const cObjectHandle* handles = nullptr;
    // Returns the length of the row and points handles at it. Slot 5 holds the parent, so the row
    // is the entity's own and not the template's.
    EXPECT_EQ(gcEntityServices::GetRelatedHandles(entity, 0, &handles), gcGameGlobals::kEventCount);
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles[5], parent->GetHandle());
    EXPECT_TRUE(gcEntityServices::IsLocallyControlled(entity));
}

}  // namespace
