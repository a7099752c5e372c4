// Switching partial controllers on and off: what their machines are told and
// in which order, and the statement that does it for the controllers an
// entry names.
#include "game/entity/gcDoEntityActivatePartialController.h"

#include "cCore/cMemoryStream.h"
#include "tests/game/entity/PartialControllerKit.h"
#include "tests/kit/kitScript.h"

#include <memory>

namespace TestTypeId = kit::TestTypeId;
KIT_IMPLEMENT_CLASS(HookPartialController, gcPartialEntityController, nullptr, nullptr, 0);
KIT_IMPLEMENT_CLASS(HookPartialTemplate, gcPartialEntityControllerTemplate, nullptr, nullptr, 0);

namespace {

using kit::EntityLog;
using PartialActivation = PartialControllers;
using Lines = std::vector<std::string>;

// The steps are one sequence, not separate cases: each starts from the state the step before left.
// Switching on sends its messages before the hook runs; switching off runs the hook before message
// 11.
TEST_F(PartialActivation, TheStartMessageComesOnceAndTheHooksSitBetweenTheMessages) {
    gcPartialEntityController* upper = Partial(0);
    ASSERT_NE(upper, nullptr);
    // Both low bits are set before first use. Bit 0 goes with being off: it clears on activation
    // and returns on deactivation. Bit 1 falls at the first activation, the one step that logs
    // message 4, and stays clear.
    EXPECT_EQ(upper->partialFlags, 3);
    struct Step {
        bool active;
        uint16_t flags;
        Lines log;
    } steps[] = {
        {true, 0, {"machine upper 4 by e", "machine upper 10 by e", "hook upper on"}},
        {true, 0, {}},
        {false, 1, {"hook upper off", "machine upper 11 by e"}},
        {false, 1, {}},
        {true, 0, {"machine upper 10 by e", "hook upper on"}},
    };
    for (const Step& step : steps) {
        EntityLog().clear();
        upper->SetActive(step.active);
        EXPECT_EQ(upper->partialFlags, step.flags) << step.active;
        EXPECT_EQ(EntityLog(), step.log) << step.active;
    }
}

TEST_F(PartialActivation, EachMessageHasAFreshContextAndBlock) {
    std::vector<float> seen;
    kit::ScriptLogStatement::onRun = [&](gcEventContext& context, const gcEventParams& block) {
        // A first activation sends messages 4 and 10, so this runs twice. A result or handled mark
        // kept from the first would make the second sum differ from 1.
        seen.push_back(block.param[0] + block.param[3] + block.result + float(context.eventHandled));
        context.participant1 = entity;  // must not reach the next message
        EXPECT_EQ(context.participant2, nullptr);
    };
    Partial(0)->SetActive(true);
    // The callback is static and refers to the local vector, so it must be cleared before the test
    // returns.
    kit::ScriptLogStatement::onRun = nullptr;
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 1.0f}));
}

TEST_F(PartialActivation, AnotherMachinesEntityChangesStateButHearsNothing) {
    MakeRemote();
    gcPartialEntityController* upper = Partial(0);
    upper->SetActive(true);
    // The flags reach 0 as they do for a local entity, so the start bit is used up although
    // message 4 was not sent.
    EXPECT_EQ(upper->partialFlags, 0);
    EXPECT_EQ(EntityLog(), (Lines{"hook upper on"}));
    gcEventContext fresh;
    gcEventParams block;
    EXPECT_EQ(upper->SendMessage(GetInternalEventRef(20), fresh, block), 0.0f);
    // An undelivered message answers 0 and leaves the caller's context as it was. Once the session
    // flags are cleared, the same call fills in the initiator.
    EXPECT_EQ(fresh.initiator, nullptr);
    NetworkSessionFlags = 0;
    EXPECT_EQ(upper->SendMessage(GetInternalEventRef(20), fresh, block), 21.0f);
    EXPECT_EQ(fresh.initiator, entity);
}

TEST_F(PartialActivation, TheStatementReachesEveryControllerTheEntryNames) {
    gcDoEntityActivatePartialController statement;
    struct Case {
        cEntryRef entry;
        int32_t op;
        Lines log;
    } cases[] = {
        {cEntryRef{parts->GetHandle(), 0},
         0,
         {"machine upper 4 by e", "machine upper 10 by e", "hook upper on", "machine lower 4 by e",
          "machine lower 10 by e", "hook lower on"}},
        {lowerEntry, 7, {"hook lower off", "machine lower 11 by e"}},
        {eyesEntry, 0, {"machine eyes 4 by e", "machine eyes 10 by e", "hook eyes on"}},
        {cEntryRef{}, 1, {}},
    };
    // The cases run in order: lower can log its switching off in the second because the first
    // switched it on. Key 0 of the parts reaches upper and then lower, but not eyes.
    for (const Case& c : cases) {
        EntityLog().clear();
        statement.controller.entry = gcEnumerationEntryRef{c.entry};
        statement.op = c.op;
        // The empty entry gives 1.0 too, so the answer does not tell whether a controller matched.
        EXPECT_EQ(statement.Evaluate(), 1.0f);
        EXPECT_EQ(EntityLog(), c.log) << c.entry.key;
    }
    context.initiator = nullptr;
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "no entity";
    context.initiator = entity;
    MakeRemote();
    EXPECT_EQ(statement.Evaluate(), 0.0f) << "another machine's";
}

TEST_F(PartialActivation, TextAndChunk) {
    gcDoEntityActivatePartialController statement;
    statement.op = 1;
    statement.controller.entry = gcEnumerationEntryRef{cEntryRef{parts->GetHandle(), 0}};
    std::string any;
    statement.controller.AppendText(any, true);
    EXPECT_NE(any.find("<any>"), std::string::npos);
    EXPECT_EQ(kit::Text(statement), "<Initiator>.\?\?\?PartialController( " + any + " )");
    statement.controller.entry = gcEnumerationEntryRef{cObjectHandle{}, 0x10003u};  // a stored reference
    EXPECT_TRUE(kit::RoundTrip(statement));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(statement));
    std::vector<uint8_t> bytes = kit::Written(statement);
    // Changing the version word makes Read refuse the chunk, yet the stream still ends up behind
    // it, so a caller could go on with what follows.
    bytes[8] += 1;
    cMemoryStream stream(bytes);
    gcDoEntityActivatePartialController later;
    EXPECT_FALSE(later.Read(stream, nullptr));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
}

}  // namespace
