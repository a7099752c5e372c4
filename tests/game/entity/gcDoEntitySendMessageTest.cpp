// The entity message statements: the level table, handlers before machines,
// sending now against posting for the next frame, the network send and when
// it happens, the block and context the receiver sees, the partial
// controllers' message, texts and chunks.
#include "game/entity/gcDoEntitySendMessage.h"

#include "cCore/cMemoryStream.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/entity/gcEntityMessages.h"
#include "game/entity/gcEntitySeams.h"
#include "game/script/gcValNumber.h"
#include "tests/game/entity/PartialControllerKit.h"
#include "tests/kit/kitScript.h"

#include <memory>

namespace {

using kit::EntityLog;
using Lines = std::vector<std::string>;

// The new node is given its parent at construction. The old child must be read before SetChild
// replaces it and is deleted here, as the parent no longer holds it.
void Set(gcExpression& node, uint32_t index, float value) {
    auto* number = new gcValNumber(&node);
    number->value = value;
    gcExpression* old = node.GetChild(index);
    node.SetChild(index, number);
    delete old;
}

// Adds one send statement to the partial controller world, with event 20 as its message. Handlers,
// machines and the network hook write to the same log, so the tests can compare the order of all
// three.
class EntityMessageStatements : public PartialControllers {
protected:
    void SetUp() override {
        PartialControllers::SetUp();
        send.message.entry = gcEnumerationEntryRef{GetInternalEventRef(20)};
        // One entry is replaced in a copy of the installed calls and the others stay as they are.
        gcEntityNetworkCalls calls = EntitySeams().network;
        calls.sendEntityMessage = [](gcEntity* receiver, int32_t level, const cEntryRef& message,
                                     const gcEventContext& sent, const gcEventParams& block) {
            // Writes down what the network would carry: receiver, level, message index, the first
            // parameter and the initiator. The leading "net" tells a send from a local delivery.
            EntityLog().push_back("net " + kit::NameOf(receiver) + " level " + std::to_string(level) + " entry " +
                                  std::to_string(kit::EntityWorld::EventIndex(message)) + " p " +
                                  std::to_string(int(block.param[0])) + " by " + kit::NameOf(sent.initiator));
        };
        InstallEntityNetworkCalls(calls);
    }
    void TearDown() override {
        // The callback is static, and tests assign lambdas that refer to their own local
        // variables. Left in place, it would be called later with references to variables that are
        // gone.
        kit::ScriptLogStatement::onRun = nullptr;
        PartialControllers::TearDown();
    }

    gcDoEntitySendMessage send;
};

// Levels 0 and 1 each reach one machine and give back its answer, 10 or 11. Levels 2 and 3 reach
// both in opposite order and answer 0. A level outside the table reaches none.
TEST_F(EntityMessageStatements, TheLevelChoosesTheMachinesAndTheAnswer) {
    struct Case {
        int32_t level;
        float answer;
        Lines log;
    } cases[] = {
        {0, 10.0f, {"machine m0 20 by e"}},
        {1, 11.0f, {"machine m1 20 by e"}},
        {2, 0.0f, {"machine m0 20 by e", "machine m1 20 by e"}},
        {3, 0.0f, {"machine m1 20 by e", "machine m0 20 by e"}},
        {7, 0.0f, {}},
    };
    for (const Case& c : cases) {
        EntityLog().clear();
        send.level = c.level;
        EXPECT_EQ(send.Evaluate(), c.answer) << c.level;
        EXPECT_EQ(EntityLog(), c.log) << c.level;
    }
}

// A handler that declines is logged, but its answer of 5 is dropped and both machines still run.
// One that takes the message gives the answer itself and ends the delivery there.
TEST_F(EntityMessageStatements, AHandlerThatHandlesKeepsTheMachinesFromSeeingIt) {
    world.AddHandler(entity, "declines", 20, false, 5.0f);
    send.level = 2;
    EXPECT_EQ(send.Evaluate(), 0.0f);
    EXPECT_EQ(EntityLog(), (Lines{"handler declines 20 by e", "machine m0 20 by e", "machine m1 20 by e"}));
    EntityLog().clear();
    send.message.entry = gcEnumerationEntryRef{GetInternalEventRef(21)};
    world.AddHandler(entity, "takes", 21, true, 5.0f);
    EXPECT_EQ(send.Evaluate(), 5.0f);
    EXPECT_EQ(EntityLog(), (Lines{"handler takes 21 by e"}));
}

TEST_F(EntityMessageStatements, APostAnswersNothingAndArrivesNextFrame) {
    // Both values post: 1 plainly and 2 with a network send besides. Without a network game they
    // behave the same.
    for (int32_t delivery : {1, 2}) {
        EntityLog().clear();
        send.delivery = delivery;
        EXPECT_EQ(send.Evaluate(), 0.0f);
        EXPECT_TRUE(EntityLog().empty());
        EXPECT_EQ(QueuedEntityMessageCount(), 1);
        // Stands in for the next frame. Until this call the message waits in the queue and the log
        // stays empty.
        DispatchQueuedEntityMessages();
        EXPECT_EQ(EntityLog(), (Lines{"machine m0 20 by e"})) << "no network game: no send";
    }
    // Another machine's entity gets nothing here, sent or posted.
    MakeRemote();
    for (int32_t delivery : {0, 1}) {
        EntityLog().clear();
        send.delivery = delivery;
        EXPECT_EQ(send.Evaluate(), 0.0f);
        // Checks the queue as well as the log, since a message posted for a remote entity would
        // otherwise show up a frame later.
        EXPECT_EQ(QueuedEntityMessageCount(), 0);
        EXPECT_TRUE(EntityLog().empty());
    }
    // The receiver is taken from the running context's initiator by default, so clearing it leaves
    // the statement with nobody to send to.
    context.initiator = nullptr;
    EXPECT_EQ(send.Evaluate(), 0.0f) << "no receiver";
}

// Operands 0 and 3 arrive as parameters 0 and 3, and parameter 1, left unset, arrives as 0, hence
// "304". The object in slot 1 becomes participant 1, while participant 2 is carried over from the
// running context.
TEST_F(EntityMessageStatements, TheReceiverSeesTheOperandsAndACopyOfTheRunningContext) {
    gcEntity* other = world.Place(entityTemplate, "other");
    gcEntity* third = world.Place(entityTemplate, "third");
    context.participant2 = third;
    Set(send, 0, 3.0f);
    Set(send, 3, 4.0f);
    auto* desired = new gcDesiredEventParams(&send);
    auto* participant = new gcDesiredEntity(desired);
    participant->objectSelector.kind = gcObjectSelector::kExplicit;
    participant->objectSelector.object = other->GetHandle();
    desired->objects.SetElement(1, participant);
    send.eventParams.Set(desired);
    std::vector<std::string> seen;
    kit::ScriptLogStatement::onRun = [&](gcEventContext& received, const gcEventParams& block) {
        seen.push_back(kit::NameOf(received.initiator) + " " + kit::NameOf(received.participant1) + " " +
                       kit::NameOf(received.participant2) + " " + std::to_string(int(block.param[0])) +
                       std::to_string(int(block.param[1])) + std::to_string(int(block.param[3])));
        // Writes into the context the receiver was given. The check at the end finds the sender's
        // participant 3 still null, so the receiver worked on a copy.
        received.participant3 = other;
    };
    context.initiator = other;  // the receiver is the initiator's reference: retarget it
    send.entity.objectSelector.kind = gcObjectSelector::kExplicit;
    send.entity.objectSelector.object = entity->GetHandle();
    EXPECT_EQ(send.Evaluate(), 10.0f);
    EXPECT_EQ(seen, (Lines{"e other third 304"}));
    EXPECT_EQ(context.initiator, other) << "the running context is left alone";
    EXPECT_EQ(context.participant3, nullptr);
}

// Whether Delivery 2 sends: session flag 8 with the local-role flag clear,
// or without flag 8 the simulated-role flag or another machine's control.
TEST_F(EntityMessageStatements, TheNetworkSendGoesExactlyWhereTheRulesSay) {
    // The first four flags are the inputs and the last is the expected send. With the session
    // configured, the local role alone forbids it, whatever the simulated role says. Without it,
    // the simulated role or remote control is enough, so the last case sends in spite of its local
    // role.
    struct Case {
        bool configured, simulated, localRole, remote;
        bool sends;
    } cases[] = {
        {true, false, false, false, true},  {true, true, false, false, true},   {true, false, true, false, false},
        {true, true, true, true, false},    {true, false, false, true, true},   {false, false, false, false, false},
        {false, true, false, false, true},  {false, false, true, false, false}, {false, false, false, true, true},
        {false, true, true, true, true},
    };
    send.delivery = 2;
    Set(send, 0, 6.0f);
    for (const Case& c : cases) {
        for (int32_t delivery : {0, 1, 2}) {
            // Every case runs with three deliveries, with and without a running session, 60
            // combinations in all. The send is expected only for delivery 2 in a running session.
            for (bool running : {false, true}) {
                // Posted messages are never dispatched in this test, so they have to be thrown
                // away before the next count.
                ResetEntityMessageQueue();
                EntityLog().clear();
                NetworkSessionFlags = (running ? NetworkSessionRunning | NetworkSessionHost : 0u) |
                                      (c.configured ? NetworkSessionConfigured : 0u);
                entity->networkOwner = c.remote ? 1 : 0;
                // The role bits are cleared together first, since a role from the previous
                // combination would otherwise remain set.
                entity->entityFlags &= ~entityflags::Roles;
                if (c.simulated) entity->entityFlags |= entityflags::RoleSimulated;
                if (c.localRole) entity->entityFlags |= entityflags::RoleLocal;
                // Local control decides the delivery here, separately from the send. It is asked
                // of the entity because it depends on the session as well as on the owner.
                const bool local = entity->IsLocallyControlled();
                send.delivery = delivery;
                send.Evaluate();
                // Searching backwards from position 0 can match only at the very start, so this is
                // a test for the prefix.
                const bool sent = !EntityLog().empty() && EntityLog()[0].rfind("net ", 0) == 0;
                const std::string label = std::to_string(c.configured) + std::to_string(c.simulated) +
                                          std::to_string(c.localRole) + std::to_string(c.remote) + " delivery " +
                                          std::to_string(delivery) + " running " + std::to_string(running);
                EXPECT_EQ(sent, running && delivery == 2 && c.sends) << label;
                if (sent) EXPECT_EQ(EntityLog()[0], "net e level 0 entry 20 p 6 by e") << label;
                // The local delivery follows the send.
                if (delivery == 0) {
                    EXPECT_EQ(!EntityLog().empty() && EntityLog().back() == "machine m0 20 by e", local) << label;
                } else {
                    EXPECT_EQ(QueuedEntityMessageCount(), local ? 1 : 0) << label;
                }
            }
        }
    }
}

// The wire has two bits for the level: one outside the table is not sent at
// all, where it would arrive as level 3 and reach both machines.
TEST_F(EntityMessageStatements, ALevelOutsideTheTableIsNotSent) {
    // With the entity controlled elsewhere nothing is delivered here, so any line in the log must
    // come from the network hook.
    MakeRemote();
    send.delivery = 2;
    // Cut to two bits, -1 and 7 would both become 3 and 4 would become 0, all of them valid levels
    // on the other side.
    for (int32_t level : {-1, 4, 7}) {
        send.level = level;
        EXPECT_EQ(send.Evaluate(), 0.0f);
    }
    EXPECT_TRUE(EntityLog().empty());
    send.level = 3;
    send.Evaluate();
    // The highest level in the table does go out. The parameter is 0 because no operand was set.
    EXPECT_EQ(EntityLog(), (Lines{"net e level 3 entry 20 p 0 by e"}));
}

TEST_F(EntityMessageStatements, AFullStreamDropsTheNextPostAndKeepsTheEarlierOnes) {
    send.delivery = 1;
    int32_t runs = 0;
    kit::ScriptLogStatement::onRun = [&](gcEventContext&, const gcEventParams&) { ++runs; };
    int32_t count = -1;
    // Posts until one leaves the count unchanged, which means it was dropped. Starting from -1
    // gets the loop past its first test, and the upper limit ends it if the queue never fills.
    for (int32_t i = 0; i < 100000 && QueuedEntityMessageCount() != count; ++i) {
        count = QueuedEntityMessageCount();
        send.Evaluate();
    }
    // Shows that the loop ended on a full queue and not on a post that never worked.
    ASSERT_GT(count, 10);
    EXPECT_EQ(QueuedEntityMessageCount(), count);
    send.Evaluate();
    EXPECT_EQ(QueuedEntityMessageCount(), count);
    DispatchQueuedEntityMessages();
    // At the default level a message runs one machine, so the runs equal the messages kept. The
    // dropped ones must not appear among them.
    EXPECT_EQ(runs, count);
    EXPECT_EQ(QueuedEntityMessageCount(), 0);
}

TEST_F(EntityMessageStatements, TextsAndChunks) {
    Set(send, 0, 1.0f);
    std::string target, message;
    send.entity.AppendTargetText(target);
    send.message.AppendText(message, false);
    EXPECT_EQ(kit::Text(send), target + ".SendLowLevelMessage( " + message + ", 1.000 )");
    Set(send, 1, 2.0f);
    // The pointer is saved first, because clearing the slot doesn't delete the node and would
    // leave nothing to free it by.
    gcExpression* first = send.GetChild(0);
    send.SetChild(0, nullptr);
    delete first;
    send.level = 3;
    // An empty operand before a set one keeps its comma, so the 2.000 can still be read as the
    // second parameter.
    EXPECT_EQ(kit::Text(send), target + ".SendHighLowLevelMessage( " + message + " , 2.000 )");
    send.level = 9;
    send.delivery = 2;
    // An unknown level prints as three question marks. They are escaped so that they can't be read
    // as a trigraph.
    EXPECT_EQ(kit::Text(send), target + ".Post\?\?\?NetMessage( " + message + " , 2.000 )");

    send.message.entry = gcEnumerationEntryRef{cObjectHandle{}, 0x10014u};  // stored references
    EXPECT_TRUE(kit::RoundTrip(send));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(send));
    // Version 6 holds a byte for Delivery: set, it reads as Delivery 2.
    send.delivery = 0;
    // Level 3 is kept apart from the delivery byte, so the text further down shows that the level
    // survives the older layout.
    send.level = 3;
    std::vector<uint8_t> bytes = kit::Written(send);
    // Its byte, then the chunk's padding to a whole word.
    bytes[bytes.size() - 8] = 1;  // the word before the end marker
    // Marks the bytes as version 6 without changing their size, since one byte plus padding fills
    // the same word as the present field.
    bytes[8] = 6;
    gcDoEntitySendMessage old;
    cMemoryStream stream(bytes);
    ASSERT_TRUE(old.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(old.delivery, 2);
    EXPECT_NE(kit::Text(old).find(".PostHighLowLevelNetMessage( "), std::string::npos) << kit::Text(old);
    // Version 5 is refused, but the stream still ends up behind the chunk, so reading can go on
    // from there.
    bytes[8] = 5;
    gcDoEntitySendMessage older;
    cMemoryStream refused(bytes);
    EXPECT_FALSE(older.Read(refused, nullptr));
    EXPECT_EQ(refused.GetPosition(), bytes.size());
}

using PartialControllerMessages = EntityMessageStatements;

TEST_F(PartialControllerMessages, TheLastMatchingControllerAnswersEachWithAFreshBlock) {
    // All three are made active, so the controller entry alone decides which of them get the
    // message. The log is cleared afterwards to leave out anything written while activating.
    for (uint32_t i = 0; i < 3; ++i) Partial(i)->SetActive(true);
    EntityLog().clear();
    gcDoEntitySendPartialControllerMessage statement;
    statement.controller.entry = gcEnumerationEntryRef{cEntryRef{parts->GetHandle(), 0}};
    statement.message.entry = gcEnumerationEntryRef{GetInternalEventRef(20)};
    Set(statement, 0, 3.0f);
    Lines seen;
    kit::ScriptLogStatement::onRun = [&](gcEventContext& received, const gcEventParams& block) {
        seen.push_back(std::to_string(int(block.param[0])) + " " + kit::NameOf(received.participant1));
        // Spoils the first parameter in the block it was given. The second controller still sees
        // 3, so it must have received a block of its own.
        const_cast<gcEventParams&>(block).param[0] = 99.0f;
        // The change to the context does reach the second controller: it sees "e" where the first
        // saw no participant.
        received.participant1 = entity;
    };
    // Two controllers share this entry and run in order, upper before lower. The answer is the one
    // from lower, which ran last.
    EXPECT_EQ(statement.Evaluate(), 22.0f);
    EXPECT_EQ(EntityLog(), (Lines{"machine upper 20 by e", "machine lower 20 by e"}));
    EXPECT_EQ(seen, (Lines{"3 ?", "3 e"})) << "one context, a block each";

    EntityLog().clear();
    statement.controller.entry = gcEnumerationEntryRef{};
    // An empty entry matches no controller and answers 1. That is different from the 0 given for
    // an entity controlled elsewhere.
    EXPECT_EQ(statement.Evaluate(), 1.0f) << "none matches";
    statement.controller.entry = gcEnumerationEntryRef{eyesEntry};
    EXPECT_EQ(statement.Evaluate(), 23.0f);
    MakeRemote();
    EntityLog().clear();
    EXPECT_EQ(statement.Evaluate(), 0.0f);
    EXPECT_TRUE(EntityLog().empty());

    std::string target, controllerText, message;
    statement.entity.AppendTargetText(target);
    statement.controller.AppendText(controllerText, true);
    statement.message.AppendText(message, false);
    EXPECT_EQ(kit::Text(statement),
              target + ".SendPartialControllerMessage( " + controllerText + ", " + message + ", 3.000 )");
    statement.controller.entry = gcEnumerationEntryRef{cObjectHandle{}, 0x10003u};
    statement.message.entry = gcEnumerationEntryRef{cObjectHandle{}, 0x10014u};
    EXPECT_TRUE(kit::RoundTrip(statement));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(statement));
}

}  // namespace
