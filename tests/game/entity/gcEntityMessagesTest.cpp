/*
 * Checks how an entity passes an internal event entry to its message handlers and to the two state
 * machines of its controller. SendInternalEvent does so at once and returns a result, while
 * QueueMessage holds the message until DispatchQueuedEntityMessages runs. Machines and handlers
 * append a line to one shared log, and most tests compare that log, so it has to be cleared
 * between steps.
 */
#include "game/entity/gcEntityMessages.h"

#include "cCore/cBitStream.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;

// One entity whose controller runs machines m0 and m1. The machines answer with 10 and 11 and an
// added handler with 7, so a returned number tells who gave it.
class EntityMessages : public testing::Test {
protected:
    void SetUp() override {
        machines[0] = world.MakeMachine("m0", {0x10001u}, 0x10001u, 10.0f);
        machines[1] = world.MakeMachine("m1", {0x10002u}, 0x10002u, 11.0f);
        gcEntityTemplate* t = world.MakeTemplate("talker");
        EXPECT_TRUE(t->controllerTemplates.Resize(1));
        auto* controller = new kit::TestControllerTemplate;
        controller->stateMachines[0] = machines[0]->GetHandle();
        controller->stateMachines[1] = machines[1]->GetHandle();
        t->controllerTemplates.SetElement(0, controller);
        entity = world.Place(t, "e");
        // Drops whatever building and placing the entity logged, so that a test sees only its own
        // lines.
        EntityLog().clear();
    }
    // A handler of the entity answering entry.
    gcMessageHandler* AddHandler(const char* name, int32_t entry, bool takes) {
        return world.AddHandler(entity, name, entry, takes, 7.0f);
    }
    float Send(bool handlersFirst, int32_t mode, int32_t entry) {
        gcEventContext context;
        gcEventParams params(0, 0, 0, 0);
        return entity->SendInternalEvent(handlersFirst, mode, entry, context, params);
    }

    kit::EntityWorld world;
    gcStateMachine* machines[2] = {};
    gcEntity* entity = nullptr;
};

TEST_F(EntityMessages, PuttingIntoTheWorldSelectsTheControllerAndSendsEntrySix) {
    // No handler has been added here, so the lines come from the machines alone, m0 before m1.
    entity->ApplyTemplateState(nullptr, nullptr);
    EXPECT_EQ(EntityLog(), (Lines{"machine m0 6 by e", "machine m1 6 by e"}));
}

TEST_F(EntityMessages, OnlyTheFirstMatchingHandlerRunsAndADecliningOneLetsTheMachinesSeeIt) {
    AddHandler("declines", 20, false);
    AddHandler("never", 20, true);
    // Both handlers match entry 20, but only the one added first is asked. It declines, so the
    // message goes on to both machines without trying the second handler, and mode 2 gives 0.
    EXPECT_EQ(Send(true, 2, 20), 0.0f);
    EXPECT_EQ(EntityLog(), (Lines{"handler declines 20 by e", "machine m0 20 by e", "machine m1 20 by e"}));
    EntityLog().clear();
    // This handler answers entry 21, so the two handlers for 20 do not stand in its way. It takes
    // the message, its 7 becomes the result, and the machines see nothing.
    AddHandler("takes", 21, true);
    EXPECT_EQ(Send(true, 2, 21), 7.0f);
    EXPECT_EQ(EntityLog(), (Lines{"handler takes 21 by e"}));
    EntityLog().clear();
    EXPECT_EQ(Send(false, 2, 21), 0.0f);  // handlers not asked
    EXPECT_EQ(EntityLog(), (Lines{"machine m0 21 by e", "machine m1 21 by e"}));
}

TEST_F(EntityMessages, ModesChooseTheMachinesAndTheResult) {
    struct Case {
        int32_t mode;
        float result;
        Lines log;
    };
    // Modes 0 and 1 reach one machine and return its answer. Modes 2 and 3 reach both, in opposite
    // orders, and return 0. A mode outside 0 to 3 reaches no machine and also returns 0.
    const Case cases[] = {
        {0, 10.0f, {"machine m0 30 by e"}},
        {1, 11.0f, {"machine m1 30 by e"}},
        {2, 0.0f, {"machine m0 30 by e", "machine m1 30 by e"}},
        {3, 0.0f, {"machine m1 30 by e", "machine m0 30 by e"}},
        {4, 0.0f, {}},
        {-1, 0.0f, {}},
    };
    for (const Case& c : cases) {
        EntityLog().clear();
        EXPECT_EQ(Send(true, c.mode, 30), c.result) << c.mode;
        EXPECT_EQ(EntityLog(), c.log) << c.mode;
    }
    // Without a current controller there are no machines to reach, so even mode 2 logs nothing and
    // returns 0.
    entity->currentController = -1;
    EntityLog().clear();
    EXPECT_EQ(Send(true, 2, 30), 0.0f);
    EXPECT_TRUE(EntityLog().empty());
}

TEST_F(EntityMessages, ANonLocalEntityInASessionGetsNothing) {
    AddHandler("h", 20, true);
    NetworkSessionFlags = 0x1;
    world.localPlayer = 1;
    // The owner, 4, is not the local player, 1, so not even the handler is asked. Once the owner
    // becomes 1 below, the same call returns the handler's 7.
    entity->networkOwner = 4;
    EXPECT_EQ(Send(true, 2, 20), 0.0f);
    EXPECT_TRUE(EntityLog().empty());
    entity->networkOwner = 1;
    EXPECT_EQ(Send(true, 2, 20), 7.0f);
}

TEST_F(EntityMessages, QueuedMessagesArriveNextFrameAndThoseQueuedMeanwhileTheFrameAfter) {
    // Runs inside the handler's script, after the handler has logged its line, and adds the
    // message's first parameter to that line. A parameter below 2 queues a follow-up with the next
    // number to the same entity, so 1 queues 2 and 2 ends the chain.
    kit::ScriptLogStatement::onRun = [](gcEventContext& context, const gcEventParams& params) {
        EntityLog().back() += " p " + std::to_string(int(params.param[0]));
        gcEntity* target = gcEntity::Cast(context.initiator);
        if (params.param[0] < 2.0f) {
            gcEventParams next(params.param[0] + 1.0f, 0, 0, 0);
            target->QueueMessage(true, 2, GetInternalEventRef(20), context, next);
        }
    };
    AddHandler("h", 20, true);
    gcEventContext context;
    entity->QueueMessage(true, 2, GetInternalEventRef(20), context, gcEventParams(1, 0, 0, 0));
    EXPECT_EQ(QueuedEntityMessageCount(), 1);
    EXPECT_TRUE(EntityLog().empty());
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog(), (Lines{"handler h 20 by e p 1"}));
    // The dispatch ran only what was waiting when it began. The message queued by the handler is
    // still there, which keeps an entity that answers itself from looping within one frame.
    EXPECT_EQ(QueuedEntityMessageCount(), 1);
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog(), (Lines{"handler h 20 by e p 1", "handler h 20 by e p 2"}));
    // Parameter 2 queued nothing more, so this dispatch finds no message and the log stays at two
    // lines.
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog().size(), 2u);
}

TEST_F(EntityMessages, AFullQueueTakesTheMessageBack) {
    gcEventContext context;
    gcEventParams params(1, 2, 3, 4);
    int32_t queued = 0;
    // The queue's capacity is found by filling it, not assumed. The limit of 2000 only makes sure
    // that the loop ends.
    for (int32_t i = 0; i < 2000; ++i) {
        entity->QueueMessage(true, 2, GetInternalEventRef(20), context, params);
        // An unchanged count means that the last message was refused, so queued now holds the
        // number of messages a full queue keeps.
        if (QueuedEntityMessageCount() == queued) break;
        queued = QueuedEntityMessageCount();
    }
    ASSERT_GT(queued, 100);
    entity->QueueMessage(true, 2, GetInternalEventRef(20), context, params);
    EXPECT_EQ(QueuedEntityMessageCount(), queued);
    // The handler is added after the messages were queued and still gets them, because handlers
    // are looked up at dispatch. One log line for each kept message shows that the refused ones
    // left nothing behind.
    AddHandler("h", 20, true);
    DispatchQueuedEntityMessages();
    EXPECT_EQ(static_cast<int32_t>(EntityLog().size()), queued);
}

// A state change asked by a queued message applies when the queue is
// dispatched, the next frame, at the end of that outermost dispatch.
TEST_F(EntityMessages, AQueuedMessagesStateChangeAppliesNextFrame) {
    gcState* start = machines[0]->FindState(0x10001u, 0);
    // Gives m0 a second state to change to. It is put into the machine and the state table is
    // rebuilt before a handler names it as its target.
    auto* next = new gcState(machines[0]);
    next->key = 0x10003u;
    machines[0]->SetState(next);
    machines[0]->BuildStateTable();
    auto* change = new gcStateHandler(start);
    // Answers the same entry, 20, that the queued message below carries.
    change->message = gcEnumerationEntryRef{GetInternalEventRef(20)};
    change->kind = gcStateHandlerBase::kChangeState;
    change->target = next->GetRef();
    ASSERT_TRUE(start->handlers.Resize(1));
    start->handlers.SetElement(0, change);
    gcStateMachineInstance& instance = entity->GetCurrentController()->stateMachines[0];
    ASSERT_EQ(gcStateRef{instance.currentState}, start->GetRef());
    gcEventContext context;
    // Mode 0 sends to the first machine only, which is the one that holds the state-changing
    // handler.
    entity->QueueMessage(true, 0, GetInternalEventRef(20), context, gcEventParams(0, 0, 0, 0));
    EXPECT_EQ(gcStateRef{instance.currentState}, start->GetRef()) << "not before the queue runs";
    DispatchQueuedEntityMessages();
    EXPECT_EQ(gcStateRef{instance.currentState}, next->GetRef());
    EXPECT_TRUE(gcStateRef{instance.secondState}.IsNone());
}

TEST_F(EntityMessages, AGoneEntityOrAnObjectOfAnotherClassUnderItsIdIsDropped) {
    AddHandler("h", 20, true);
    kit::FakeScriptObject* impostor = world.MakeScriptObject("impostor");
    gcEntity* late = world.Place(entity->GetTemplate(), "late");
    const cGUID impostorId = impostor->id;
    // The impostor takes the entity's network id and comes first among the objects under it.
    late->UnregisterHandle();
    // The handle is taken off while the id changes and registered again under the new id. late was
    // taken off as well, so that the impostor can be registered before it.
    impostor->UnregisterHandle();
    // The two ids differ, but the exclusive or of their words is equal, which gives them the same
    // network id. With words 1 and 2 for late, the impostor gets 1 ^ 2 ^ 9 = 10 and 9, and 10 ^ 9
    // is 3, just as 1 ^ 2 is.
    impostor->id = cGUID{late->id.word0 ^ late->id.word1 ^ 9u, 9u};
    ASSERT_TRUE(impostor->RegisterHandle());
    ASSERT_TRUE(late->RegisterHandle());
    // Which of two objects under one network id is found first is not taken for granted. If it is
    // late, registering the impostor again changes the order, and the assertion below confirms it.
    if (FindObjectByNetId(late->id.NetId()) != impostor) {
        impostor->UnregisterHandle();
        ASSERT_TRUE(impostor->RegisterHandle());
    }
    ASSERT_EQ(FindObjectByNetId(late->id.NetId()), impostor);
    gcEventContext context;
    // At dispatch this message's network id leads to the impostor, which is no gcEntity, so the
    // message is dropped. late shares the template, so its machines would have logged the entry
    // had it arrived. The second message shows that the rest of the queue still runs.
    late->QueueMessage(true, 2, GetInternalEventRef(20), context, gcEventParams(0, 0, 0, 0));
    entity->QueueMessage(true, 2, GetInternalEventRef(20), context, gcEventParams(0, 0, 0, 0));
    EntityLog().clear();
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog(), (Lines{"handler h 20 by e"}));
    // Gives the impostor its own id back, again with the handle off while the id changes.
    impostor->UnregisterHandle();
    impostor->id = impostorId;
    EXPECT_TRUE(impostor->RegisterHandle());
}

}  // namespace
