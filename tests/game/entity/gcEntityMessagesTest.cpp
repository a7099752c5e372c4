#include "game/entity/gcEntityMessages.h"

#include "cCore/cBitStream.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntitySeams.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcStateMachineInstance.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;

class EntityMessages : public testing::Test {
protected:
    void SetUp() override {
        machines[0] = world.MakeScriptObject("m0");
        machines[1] = world.MakeScriptObject("m1");
        for (int i = 0; i < 2; ++i) {
            machines[i]->startKey = 0x10001u + i;
            machines[i]->stateKeys = {0x10001u + i};
            machines[i]->result = 10.0f + i;
        }
        gcEntityTemplate* t = world.MakeTemplate("talker");
        EXPECT_TRUE(t->controllerTemplates.Resize(1));
        auto* controller = new kit::TestControllerTemplate;
        controller->stateMachines[0] = machines[0]->GetHandle();
        controller->stateMachines[1] = machines[1]->GetHandle();
        t->controllerTemplates.SetElement(0, controller);
        entity = world.Place(t, "e");
        EntityLog().clear();
    }
    // A handler of the entity answering entry.
    kit::FakeScriptObject* AddHandler(const char* name, int32_t entry, bool takes) {
        kit::FakeScriptObject* handler = new kit::FakeScriptObject;
        handler->SetName(name);
        handler->answers = GetInternalEventRef(entry);
        handler->takes = takes;
        handler->result = 7.0f;
        const uint32_t at = entity->messageHandlers.GetCount();
        EXPECT_TRUE(entity->messageHandlers.Resize(at + 1));
        entity->messageHandlers.SetElement(at, handler);
        return handler;
    }
    float Send(bool handlersFirst, int32_t mode, int32_t entry) {
        gcEventContext context;
        gcEventParams params(0, 0, 0, 0);
        return entity->SendInternalEvent(handlersFirst, mode, entry, context, params);
    }

    kit::EntityWorld world;
    kit::FakeScriptObject* machines[2] = {};
    gcEntity* entity = nullptr;
};

TEST_F(EntityMessages, PuttingIntoTheWorldSelectsTheControllerAndSendsEntrySix) {
    entity->ApplyTemplateState(nullptr, nullptr);
    EXPECT_EQ(EntityLog(), (Lines{"machine m0 6 by e", "machine m1 6 by e"}));
}

TEST_F(EntityMessages, OnlyTheFirstMatchingHandlerRunsAndADecliningOneLetsTheMachinesSeeIt) {
    AddHandler("declines", 20, false);
    AddHandler("never", 20, true);
    EXPECT_EQ(Send(true, 2, 20), 0.0f);
    EXPECT_EQ(EntityLog(), (Lines{"handler declines 20 by e", "machine m0 20 by e", "machine m1 20 by e"}));
    EntityLog().clear();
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
    entity->currentController = -1;
    EntityLog().clear();
    EXPECT_EQ(Send(true, 2, 30), 0.0f);
    EXPECT_TRUE(EntityLog().empty());
}

TEST_F(EntityMessages, ANonLocalEntityInASessionGetsNothing) {
    AddHandler("h", 20, true);
    NetworkSessionFlags = 0x1;
    world.localPlayer = 1;
    entity->networkOwner = 4;
    EXPECT_EQ(Send(true, 2, 20), 0.0f);
    EXPECT_TRUE(EntityLog().empty());
    entity->networkOwner = 1;
    EXPECT_EQ(Send(true, 2, 20), 7.0f);
}

TEST_F(EntityMessages, QueuedMessagesArriveNextFrameAndThoseQueuedMeanwhileTheFrameAfter) {
    gcEntityScriptCalls calls = EntitySeams().script;
    calls.invokeHandler = [](cBase* handler, gcEventContext& context, gcEventParams& params, bool* handled) {
        EntityLog().push_back("handler " + kit::NameOf(handler) + " p " + std::to_string(int(params.param[0])));
        gcEntity* target = gcEntity::Cast(context.initiator);
        if (params.param[0] < 2.0f) {
            gcEventParams next(params.param[0] + 1.0f, 0, 0, 0);
            target->QueueMessage(true, 2, GetInternalEventRef(20), context, next);
        }
        *handled = true;
        return 0.0f;
    };
    InstallEntityScriptCalls(calls);
    AddHandler("h", 20, true);
    gcEventContext context;
    entity->QueueMessage(true, 2, GetInternalEventRef(20), context, gcEventParams(1, 0, 0, 0));
    EXPECT_EQ(QueuedEntityMessageCount(), 1);
    EXPECT_TRUE(EntityLog().empty());
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog(), (Lines{"handler h p 1"}));
    EXPECT_EQ(QueuedEntityMessageCount(), 1);
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog(), (Lines{"handler h p 1", "handler h p 2"}));
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog().size(), 2u);
}

TEST_F(EntityMessages, AFullQueueTakesTheMessageBack) {
    gcEventContext context;
    gcEventParams params(1, 2, 3, 4);
    int32_t queued = 0;
    for (int32_t i = 0; i < 2000; ++i) {
        entity->QueueMessage(true, 2, GetInternalEventRef(20), context, params);
        if (QueuedEntityMessageCount() == queued) break;
        queued = QueuedEntityMessageCount();
    }
    ASSERT_GT(queued, 100);
    entity->QueueMessage(true, 2, GetInternalEventRef(20), context, params);
    EXPECT_EQ(QueuedEntityMessageCount(), queued);
    AddHandler("h", 20, true);
    DispatchQueuedEntityMessages();
    EXPECT_EQ(static_cast<int32_t>(EntityLog().size()), queued);
}

TEST_F(EntityMessages, AGoneEntityOrAnObjectOfAnotherClassUnderItsIdIsDropped) {
    AddHandler("h", 20, true);
    kit::FakeScriptObject* impostor = world.MakeScriptObject("impostor");
    gcEntity* late = world.Place(entity->GetTemplate(), "late");
    const cGUID impostorId = impostor->id;
    // The impostor takes the entity's network id and comes first among the objects under it.
    late->UnregisterHandle();
    impostor->UnregisterHandle();
    impostor->id = cGUID{late->id.word0 ^ late->id.word1 ^ 9u, 9u};
    ASSERT_TRUE(impostor->RegisterHandle());
    ASSERT_TRUE(late->RegisterHandle());
    if (FindObjectByNetId(late->id.NetId()) != impostor) {
        impostor->UnregisterHandle();
        ASSERT_TRUE(impostor->RegisterHandle());
    }
    ASSERT_EQ(FindObjectByNetId(late->id.NetId()), impostor);
    gcEventContext context;
    late->QueueMessage(true, 2, GetInternalEventRef(20), context, gcEventParams(0, 0, 0, 0));
    entity->QueueMessage(true, 2, GetInternalEventRef(20), context, gcEventParams(0, 0, 0, 0));
    EntityLog().clear();
    DispatchQueuedEntityMessages();
    EXPECT_EQ(EntityLog(), (Lines{"handler h 20 by e"}));
    impostor->UnregisterHandle();
    impostor->id = impostorId;
    EXPECT_TRUE(impostor->RegisterHandle());
}

// ---- State-machine instances ----

class StateMachines : public testing::Test {
protected:
    void SetUp() override {
        base = world.MakeScriptObject("base");
        base->stateKeys = {0x10005u};
        derived = world.MakeScriptObject("derived");
        derived->base = base->GetHandle();
        derived->stateKeys = {0x10001u, 0x10002u};
        derived->startKey = 0x10001u;
        other = world.MakeScriptObject("other");
        other->stateKeys = {0x10009u};
        other->startKey = 0x10009u;
        EntityLog().clear();
    }
    kit::EntityWorld world;
    kit::FakeScriptObject* base = nullptr;
    kit::FakeScriptObject* derived = nullptr;
    kit::FakeScriptObject* other = nullptr;
};

TEST_F(StateMachines, SetUpTakesASavedStateOfTheChainElseTheStartState) {
    gcStateMachineInstance instance;
    const cEntryRef ofBase{base->GetHandle(), 0x10005u};
    EXPECT_TRUE(instance.SetUp(derived->GetHandle(), &ofBase));
    EXPECT_EQ(instance.currentState.container, base->GetHandle());
    const cEntryRef ofOther{other->GetHandle(), 0x10009u};
    EXPECT_TRUE(instance.SetUp(derived->GetHandle(), &ofOther));
    EXPECT_EQ(instance.currentState.container, derived->GetHandle());
    EXPECT_EQ(instance.currentState.key, 0x10001u);
    const cEntryRef missingKey{derived->GetHandle(), 0x10007u};
    EXPECT_TRUE(instance.SetUp(derived->GetHandle(), &missingKey));
    EXPECT_EQ(instance.currentState.key, 0x10001u);
    EXPECT_EQ(instance.timer, -1);
    EXPECT_EQ(instance.counter, -1);
    EXPECT_TRUE(EntityLog().empty());  // no message for the state set up
    // A start state outside the definition's chain gives no state.
    derived->startKey = 0;
    kit::FakeScriptObject* stray = world.MakeScriptObject("stray");
    stray->base = other->GetHandle();
    EXPECT_TRUE(instance.SetUp(stray->GetHandle(), nullptr) == false);
    EXPECT_EQ(instance.currentState.container.value, 0u);
}

TEST_F(StateMachines, TicksSendTheTimerEntryOnceAndTheTickEntryUnlessSuspended) {
    gcStateMachineInstance instance;
    ASSERT_TRUE(instance.SetUp(derived->GetHandle(), nullptr));
    instance.timer = 5;
    gcEventContext context;
    gcEventParams params(0, 0, 0, 0);
    instance.Tick(20, params, context);
    instance.Tick(20, params, context);
    EXPECT_EQ(EntityLog(), (Lines{"machine derived 3 by ?", "machine derived 2 by ?", "machine derived 2 by ?"}));
    EntityLog().clear();
    instance.flags |= gcStateMachineInstance::kSuspended;
    instance.Tick(20, params, context);
    EXPECT_TRUE(EntityLog().empty());
    ScriptEnableCount = 2;  // scripts run only at a count of exactly 1
    instance.flags = 0;
    instance.Tick(20, params, context);
    EXPECT_TRUE(EntityLog().empty());
    ScriptEnableCount = 1;
}

TEST_F(StateMachines, StateRoundTripsBitExactlyAndEndsSuspension) {
    struct Case {
        uint32_t key;
        int32_t timer, counter;
    };
    const Case cases[] = {{0x10001u, -1, -1}, {0x10002u, 37, -1}, {0x10002u, -1, 123456}, {0x10001u, 0, 0}};
    for (const Case& c : cases) {
        gcStateMachineInstance written;
        ASSERT_TRUE(written.SetUp(derived->GetHandle(), nullptr));
        written.currentState.key = c.key;
        written.secondState = cEntryRef{other->GetHandle(), 0x10009u};
        written.timer = c.timer;
        written.counter = c.counter;
        uint8_t buffer[64] = {};
        cBitStream out(buffer, sizeof buffer);
        written.WriteState(out);
        gcStateMachineInstance read;
        ASSERT_TRUE(read.SetUp(derived->GetHandle(), nullptr));
        read.flags = gcStateMachineInstance::kSuspended;
        cBitStream in(buffer, sizeof buffer);
        read.ReadState(in);
        EXPECT_EQ(in.position, out.position);
        EXPECT_EQ(read.currentState.key, c.key);
        EXPECT_EQ(read.secondState.container, other->GetHandle());
        EXPECT_EQ(read.timer, c.timer);
        EXPECT_EQ(read.counter, c.counter);
        EXPECT_EQ(read.flags, 0);
        uint8_t again[64] = {};
        cBitStream rewritten(again, sizeof again);
        read.WriteState(rewritten);
        EXPECT_EQ(std::vector<uint8_t>(again, again + 64), std::vector<uint8_t>(buffer, buffer + 64));
    }
}

TEST_F(StateMachines, AStateFromAPeerOutsideTheChainGivesTheStartStateAndAShortStreamNothing) {
    gcStateMachineInstance instance;
    ASSERT_TRUE(instance.SetUp(derived->GetHandle(), nullptr));
    instance.currentState = cEntryRef{other->GetHandle(), 0x10009u};  // as a peer might send
    uint8_t buffer[64] = {};
    cBitStream out(buffer, sizeof buffer);
    instance.WriteState(out);
    gcStateMachineInstance read;
    ASSERT_TRUE(read.SetUp(derived->GetHandle(), nullptr));
    read.currentState.key = 0x10002u;
    cBitStream in(buffer, sizeof buffer);
    read.ReadState(in);
    EXPECT_EQ(read.currentState.container, derived->GetHandle());
    EXPECT_EQ(read.currentState.key, 0x10001u);
    read.currentState.key = 0x10002u;
    read.timer = 4;
    cBitStream shortStream(buffer, 2);
    read.ReadState(shortStream);
    EXPECT_EQ(read.currentState.key, 0x10002u);
    EXPECT_EQ(read.timer, 4);
}

}  // namespace
