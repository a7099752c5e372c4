// The statements that fill the running event's temporary objects and
// enumeration parameters, and calls that carry event parameters.
#include "cCore/cMemoryStream.h"
#include "game/data/gcDesiredEventParams.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/data/gcDoSetEventEnumParam.h"
#include "game/data/gcDoSetEventObject.h"
#include "game/data/gcRegisterDataClasses.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Fixture for the statement tests below. The two enumerations double as plain objects to store and
// find: moves has Jab at index 0 and Hook at index 1, while other has no entries, so a reference
// to its entry 0 carries key 0.
struct EventStatements : testing::Test {
    kit::DataKit kit;       // first: the script's functions hold nodes made in its pool
    kit::ScriptKit script;  // its set-up clears the script's data seam: connected again below
    gcEnumeration* moves = nullptr;
    gcEnumeration* other = nullptr;

    void SetUp() override {
        ConnectGameData();
        moves = kit.Enumeration("Moves", {"Jab", "Hook"});
        other = kit.Enumeration("Other", {});
    }

    // Builds a reference that names its target by handle and leaves the selector's kind at its
    // default. A null target is allowed; Calls uses one where just the relationship matters.
    gcDesiredEnumeration* Explicit(cObject* target) {
        auto* reference = kit.Make<gcDesiredEnumeration>();
        reference->selector.object = cObjectHandle::FromObject(target);
        return reference;
    }
    gcValNumber* Number(float value) {
        auto* number = kit.Make<gcValNumber>();
        number->value = value;
        return number;
    }
    // Runs the statement in a function body of its own; the block it left.
    kit::RunResult RunAlone(gcAction* statement) {
        // The statement joins the function's body list, so tests that pass one here do not delete
        // it afterwards, unlike those that evaluate their statement directly under a ScopedFrame.
        gcFunction* holder = script.Function("Holder");
        holder->body.list.Append(statement);
        return kit::Run(holder->body);
    }
};

TEST_F(EventStatements, SetEventObjectStoresWhatTheReferenceFindsNow) {
    // Each slot gets a statement and a run of its own. The runs start with null temporary objects,
    // so a store into the wrong slot shows up as a second non-null entry or a missing one.
    for (uint32_t slot = 0; slot < 5; ++slot) {
        auto* statement = kit.Make<gcDoSetEventObject>();
        statement->slot = slot;
        statement->object.Set(Explicit(moves));
        const kit::RunResult run = RunAlone(statement);
        // The body has no return statement, so the run answers 0.0 whatever the statement itself
        // evaluates to.
        EXPECT_EQ(run.result, 0.0f);
        for (uint32_t i = 0; i < 5; ++i) {
            EXPECT_EQ(run.params.tempObject[i], i == slot ? moves : nullptr) << slot;
        }
    }
    // Slots outside 0 to 4 store nothing; the statement still answers 1.0.
    for (uint32_t slot : {5u, 0xFFFFFFFFu}) {
        auto* statement = kit.Make<gcDoSetEventObject>();
        statement->slot = slot;
        statement->object.Set(Explicit(moves));
        EXPECT_EQ(statement->Evaluate(), 1.0f);
        // Slot 4 is the one a clamp would hit: both 5 and 0xFFFFFFFF would end there if the index
        // were forced into range instead of being refused.
        EXPECT_EQ(RunAlone(statement).params.tempObject[4], nullptr);
    }
}

TEST_F(EventStatements, ANothingFoundOrNoReferenceStoresNull) {
    // With this frame open, Evaluate can be called directly and its effect read from frame.params.
    // The slot is filled with other before each call, so a null afterwards proves that null was
    // stored and not that the slot was left alone.
    kit::ScopedFrame frame;
    frame.params.tempObject[1] = other;
    auto* statement = kit.Make<gcDoSetEventObject>();
    statement->slot = 1;
    EXPECT_EQ(statement->Evaluate(), 1.0f);
    EXPECT_EQ(frame.params.tempObject[1], nullptr);
    frame.params.tempObject[1] = other;
    gcDesiredEnumeration* reference = Explicit(moves);
    // The kind decides where the reference looks. The selector still holds the handle of moves,
    // but with this kind the frame's third participant is asked for, and it is null.
    reference->selector.kind = gcDesiredObjectHelper::kParticipant3;  // nothing there
    statement->object.Set(reference);
    EXPECT_EQ(statement->Evaluate(), 1.0f);
    EXPECT_EQ(frame.params.tempObject[1], nullptr);
    delete statement;
}

TEST_F(EventStatements, SetEventObjectTextAndStoredForm) {
    auto* statement = kit.Make<gcDoSetEventObject>();
    EXPECT_EQ(kit::Text(*statement), "??? = <empty>");
    statement->slot = 3;
    statement->object.Set(Explicit(moves));
    EXPECT_EQ(kit::Text(*statement), "??? = gcEnumeration( Moves )");
    statement->SetDisabled(true);
    EXPECT_EQ(kit::Text(*statement), "// ??? = gcEnumeration( Moves )");
    // Byte 8 of the written form carries the version this class writes, here 4.
    EXPECT_EQ(kit::Written(*statement)[8], 4);
    // The checks that follow read the same statement, so slot, reference and disabled flag must
    // all have come through the round trip unchanged.
    EXPECT_TRUE(kit::RoundTrip(*statement));
    EXPECT_EQ(statement->slot, 3u);
    ASSERT_NE(statement->GetReference(), nullptr);
    EXPECT_EQ(statement->GetReference()->selector.object, moves->GetHandle());
    EXPECT_TRUE(statement->IsDisabled());
    auto* copy = kit.Make<gcDoSetEventObject>();
    copy->CopyFrom(statement);
    // Comparing the written bytes covers whatever the class stores, including the disabled flag
    // set above, without naming each field.
    EXPECT_TRUE(kit::SameBytes(kit::Written(*statement), kit::Written(*copy)));
    delete copy;
    delete statement;
}

// The index is cut to a whole number before it picks an element. An index inside the array stores
// what that element finds, null included, and answers 1.0; one outside stores nothing and answers
// 0.0.
TEST_F(EventStatements, AnObjectArrayTakesTheReferenceItsIndexPicks) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float index;  // NaN: no index expression
        float result;
        cBase* stored;  // into TempObject3, which starts as other
    } cases[] = {
        {2.9f, 1.0f, nullptr}, {0.5f, 1.0f, nullptr}, {1.0f, 1.0f, nullptr}, {3.0f, 0.0f, nullptr},
        {-1.0f, 0.0f, nullptr}, {1e10f, 0.0f, nullptr}, {nan, 1.0f, nullptr},
    };
    gcEnumeration* third = kit.Enumeration("Third", {});
    // Matches the cases by position, so the two tables must be changed together. 2.9 becomes 2 and
    // finds third; 0.5 becomes 0 and finds moves; 1.0 picks the empty element and stores null;
    // 3.0, -1.0 and 1e10 lie outside the three elements and leave other in place; no index
    // expression counts as 0 and finds moves.
    cBase* const expected[] = {third, moves, nullptr, other, other, other, moves};
    for (size_t i = 0; i < std::size(cases); ++i) {
        kit::ScopedFrame frame;
        // Starting from other lets the test tell a stored null (index 1.0) from a slot that was
        // not touched (index 3.0).
        frame.params.tempObject[2] = other;
        auto* statement = kit.Make<gcDoSetEventObjectArray>();
        statement->slot = 2;
        ASSERT_TRUE(statement->references.Resize(3));
        statement->references.SetElement(0, Explicit(moves));  // element 1 stays empty
        statement->references.SetElement(2, Explicit(third));
        if (!std::isnan(cases[i].index)) {
            statement->index.SetChild(Number(cases[i].index));
        }
        EXPECT_EQ(statement->Evaluate(), cases[i].result) << cases[i].index;
        EXPECT_EQ(frame.params.tempObject[2], expected[i]) << cases[i].index;
        delete statement;
    }
}

TEST_F(EventStatements, ObjectArrayTextAndStoredForm) {
    auto* statement = kit.Make<gcDoSetEventObjectArray>();
    // Without an index expression the text shows 0, the element that evaluation picks in that case
    // too.
    EXPECT_EQ(kit::Text(*statement), "??? = ObjectArray[0]");
    statement->index.SetChild(Number(2.0f));
    EXPECT_EQ(kit::Text(*statement), "??? = ObjectArray[2.000]");
    statement->slot = 4;
    ASSERT_TRUE(statement->references.Resize(2));
    // Element 0 is left empty on purpose: the stored form has to keep the gap, so that moves comes
    // back at index 1 with the count still 2.
    statement->references.SetElement(1, Explicit(moves));
    EXPECT_EQ(kit::Written(*statement)[8], 1);
    EXPECT_TRUE(kit::RoundTrip(*statement));
    EXPECT_EQ(statement->references.GetCount(), 2u);
    EXPECT_EQ(statement->references.GetElement(0), nullptr);
    EXPECT_EQ(statement->slot, 4u);
    delete statement;
}

TEST_F(EventStatements, SetEnumParamSetsOneOfTheTwoParameters) {
    // Parameters 0 and 1 exist and 2 does not. For 2 both comparisons below fall to the other
    // branch, so neither parameter may change, although the statement still answers 1.0.
    for (uint32_t parameter : {0u, 1u, 2u}) {
        kit::ScopedFrame frame;
        frame.params.enumParam[0] = other->GetEntryRef(0);
        frame.params.enumParam[1] = other->GetEntryRef(0);
        auto* statement = kit.Make<gcDoSetEventEnumParam>();
        statement->parameter = parameter;
        statement->entry.entry = moves->GetEntryRef(0);
        // The index is added to the position of the named entry: Jab is at 0, plus 1.0 gives 1, so
        // the parameter receives Hook. The text keeps the two parts apart as Jab + 1.000.
        statement->entry.index.SetChild(Number(1.0f));
        EXPECT_EQ(statement->Evaluate(), 1.0f);
        for (uint32_t i = 0; i < 2; ++i) {
            const cEntryRef& seen = frame.params.enumParam[i];
            EXPECT_EQ(seen.container, i == parameter ? moves->GetHandle() : other->GetHandle()) << parameter;
            EXPECT_EQ(seen.key, i == parameter ? moves->GetEntryRef(1).key : 0u) << parameter;
        }
        EXPECT_EQ(kit::Text(*statement), "??? = Moves.Jab + 1.000");
        delete statement;
    }
    auto* outside = kit.Make<gcDoSetEventEnumParam>();
    EXPECT_EQ(outside->Evaluate(), 1.0f);  // no run: nothing to set
    delete outside;
}

TEST_F(EventStatements, SetEnumParamVersions) {
    auto* statement = kit.Make<gcDoSetEventEnumParam>();
    statement->parameter = 1;
    statement->entry.entry = moves->GetEntryRef(1);
    EXPECT_EQ(kit::Written(*statement)[8], 2);
    EXPECT_TRUE(kit::RoundTrip(*statement));
    EXPECT_EQ(statement->parameter, 1u);
    EXPECT_EQ(statement->entry.entry.key, moves->GetEntryRef(1).key);

    // Version 1 has no parameter word.
    cMemoryStream stream;
    {
        // Writes the older form by hand. End has to come before the bytes are taken below, since
        // it completes the chunk.
        cChunkWriter chunk;
        chunk.Begin(stream, 1);
        // The qualified call writes just the base class's part. A plain Write would produce the
        // current form with its own chunk and the parameter.
        statement->gcAction::Write(stream);
        statement->entry.Write(stream);
        chunk.End();
    }
    auto* old = kit.Make<gcDoSetEventEnumParam>();
    cMemoryStream in(stream.Bytes());
    ASSERT_TRUE(old->Read(in, &kit.pool));
    // The reader must use up the stream exactly; looking for a parameter word here would run into
    // the end of the chunk.
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // The statement that supplied the data has parameter 1, but the older form cannot carry it, so
    // the result is 0.
    EXPECT_EQ(old->parameter, 0u);
    EXPECT_EQ(old->entry.entry.key, moves->GetEntryRef(1).key);
    delete old;
    delete statement;
}

// A call with event parameters: the callee sees them, the caller gets
// EventHandled back.
struct Calls : EventStatements {
    kit::FakeRelationship* probe = nullptr;
    gcFunction* callee = nullptr;
    gcDoFunction* call = nullptr;

    void SetUp() override {
        EventStatements::SetUp();
        // The callee records its frame through a relationship, clears
        // EventHandled and returns 5.
        auto* record = kit.Make<gcDoSetEventObject>();
        // The reference has no target of its own. Resolving it leads to the probe set as its
        // relationship, which notes the context and parameters it sees at that moment.
        gcDesiredEnumeration* watched = Explicit(nullptr);
        probe = kit.Make<kit::FakeRelationship>();
        watched->relationship.Set(probe);
        record->object.Set(watched);
        // The order matters: the recording statement runs before EventHandled is cleared, so the
        // probe still sees the value the callee started with, and the return comes last because it
        // ends the body.
        callee = script.Function("Fn", {record, script.Set(script.Handled(), script.Number(0.0f)),
                                        script.Return(script.Number(5.0f))});
        call = script.Call(callee, {script.Number(1.0f)});
        // Object 0 arrives as the callee's initiator, entries 0 and 1 as its two enumeration
        // parameters. The entries are given in the reverse of their order in moves, Hook first and
        // Jab second, so a mix-up of parameter number and entry position would fail the tests.
        auto* parameters = kit.Make<gcDesiredEventParams>();
        parameters->objects.SetElement(0, Explicit(moves));
        auto* first = kit.Make<gcDesiredEnumerationEntry>();
        first->entry = moves->GetEntryRef(1);
        parameters->entries.SetElement(0, first);
        auto* second = kit.Make<gcDesiredEnumerationEntry>();
        second->entry = moves->GetEntryRef(0);
        parameters->entries.SetElement(1, second);
        auto* string = kit.Make<kit::TestStringValue>();
        string->SetText(u"Ready");
        parameters->string.Set(string);
        call->eventParams.Set(parameters);
    }
};

TEST_F(Calls, TheCalleeSeesItsEventParametersAndHandsEventHandledBack) {
    gcFunction* caller = script.Function("Caller", {call});
    gcEventContext context;
    // The call supplies its own initiator but no second participant, so one test covers both a
    // replaced and an inherited field.
    context.initiator = other;
    context.participant2 = other;
    const kit::RunResult run = kit::Run(caller->body, context);
    // The caller's body returns nothing, so the callee's 5 is dropped here. The direct Evaluate at
    // the end of the test shows that the call does deliver it.
    EXPECT_EQ(run.result, 0.0f);
    // Stops the test if the callee never reached the probe, since the fields read below would then
    // mean nothing.
    ASSERT_TRUE(probe->sawFrame);
    EXPECT_EQ(probe->seenContext.initiator, moves);   // replaced
    EXPECT_EQ(probe->seenContext.participant2, other);  // copied from the caller
    EXPECT_EQ(probe->seenEventString, u"Ready");
    EXPECT_EQ(probe->seenEnumParams[0].key, moves->GetEntryRef(1).key);
    EXPECT_EQ(probe->seenEnumParams[1].key, moves->GetEntryRef(0).key);
    EXPECT_EQ(run.context.eventHandled, 0);  // the callee's EventHandled came back
    EXPECT_EQ(context.initiator, other);     // the caller's own context is otherwise kept
    EXPECT_EQ(call->Evaluate(), 5.0f);
}

TEST_F(Calls, WithoutARunningContextTheCallStartsAFreshOne) {
    EXPECT_EQ(call->Evaluate(), 5.0f);
    ASSERT_TRUE(probe->sawFrame);
    EXPECT_EQ(probe->seenContext.initiator, nullptr);  // outside a run no reference resolves
    EXPECT_EQ(probe->seenEventString, u"Ready");
    EXPECT_EQ(probe->seenEnumParams[0].key, moves->GetEntryRef(1).key);  // explicit entries need no frame
    // A fresh context starts with EventHandled at 1. The callee clears it too, but after the probe
    // has looked.
    EXPECT_EQ(probe->seenContext.eventHandled, 1);
}

TEST_F(Calls, TheCallsText) {
    // The parts come in a fixed order: objects, enumeration entries, string, then the ordinary
    // arguments. The string value appears as TestString, not as the text Ready it holds.
    EXPECT_EQ(kit::Text(*call), "Fn( ???" "=Moves, Enum=Moves.Hook, Enum=Moves.Jab, String=TestString, 1.000 )");
    // Parameters that are not set vanish from the text together with their label and comma,
    // instead of being shown as empty. The cast is needed because eventParams hands back a less
    // specific type.
    static_cast<gcDesiredEventParams*>(call->eventParams.Get())->string.Clear();
    static_cast<gcDesiredEventParams*>(call->eventParams.Get())->objects.SetElement(0, nullptr);
    EXPECT_EQ(kit::Text(*call), "Fn( Enum=Moves.Hook, Enum=Moves.Jab, 1.000 )");
}

}  // namespace
