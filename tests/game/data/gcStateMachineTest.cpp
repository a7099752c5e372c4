/*
 * Tests state machines that hold states, handlers and functions and can extend a base machine,
 * covering saving and loading, state tables, reference lookup, display names, cloning and looping
 * chains. The fixture builds a small base B and a derived D, which the tests then alter, write to
 * bytes, read back or copy. Log output is routed into a vector, so a test can count the messages
 * that a failure leaves. Tables of the fixture machines are built by hand, base first, while
 * reading and cloning are expected to produce them without a separate call.
 */
#include "game/data/gcStateMachine.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcStateHandler.h"
#include "tests/game/data/StateMachineKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// GoogleTest constructs a new fixture for every test, so a test may break parents, bases or flags
// without affecting the next one.
struct StateMachines : testing::Test {
    kit::MachineKit kit;
    std::vector<std::string> lines;
    // B: Idle (0), Walk (1), empty slot 2, Run (3). D over B: Walk2 overrides
    // Walk, Fly (1) is new.
    gcStateMachine* b = nullptr;
    gcStateMachine* d = nullptr;
    gcState* idle = nullptr;
    gcState* walk = nullptr;
    gcState* run = nullptr;
    gcState* walk2 = nullptr;
    gcState* fly = nullptr;

    void SetUp() override {
        // The sink captures this fixture, so it must not outlive it; TearDown replaces it with an
        // empty one.
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
        b = kit.Machine("B");
        idle = kit.State(b, "Idle", 0);
        walk = kit.State(b, "Walk", 1);
        run = kit.State(b, "Run", 3);
        b->startState = idle->GetRef();
        d = kit.Machine("D", b);
        // The parent reference is what makes Walk2 an override of Walk; Fly has none and so counts
        // as a new state.
        walk2 = kit.State(d, "Walk2", 0, walk->GetRef());
        fly = kit.State(d, "Fly", 1);
        // The start state deliberately names B's Walk, not Walk2. The Initialise test needs it to
        // move to the override, and the copy test needs a start state that lies in the base.
        d->startState = walk->GetRef();
        // B goes first because D's table begins with B's entries.
        b->BuildStateTable();
        d->BuildStateTable();
    }
    void TearDown() override { SetDataLogSink({}); }

    static std::string Text(const gcStateRef& ref, bool allowAny = false, bool withMachine = true) {
        // The text starts non-empty so that a ToString which appends, or returns without writing,
        // fails the comparison.
        std::string text = "old";
        ref.ToString(text, allowAny, withMachine);
        return text;
    }
    static std::string Name(const cBase& object) {
        char buffer[64] = {};
        object.GetDisplayName(buffer);
        return buffer;
    }
    // A fresh machine in the group, read from bytes.
    gcStateMachine* ReadBack(const std::vector<uint8_t>& bytes, bool* ok) {
        gcStateMachine* read = kit.Machine("Before");
        cMemoryStream stream(bytes);
        *ok = read->Read(stream, &kit.data.pool);
        // Checked for failed reads as well: the stream must be used up whatever the result.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        return read;
    }

    // Every handler kind, a function, and default handlers with lists.
    void Furnish() {
        // The order of creation matters. Tests fetch Fly's handlers by index (0 calls the
        // function, 1 runs the script, 2 changes state) and the default handlers likewise (1 is
        // the one with two excluded states).
        kit::ScriptKit& s = kit.script;
        kit.Function(d, "Shout", 0, {s.Set(s.Temp(1), s.Number(7))});
        gcStateHandler* call = kit.Handler(fly, 3, gcStateHandlerBase::kCallFunction);
        call->function = gcStateRef{d->GetHandle(), 0x00F00000u};
        gcStateHandler* inline_ = kit.Handler(fly, 4, gcStateHandlerBase::kRunScript);
        kit.Script(inline_, {s.Set(s.Temp(2), s.Number(1))});
        gcStateHandler* change = kit.Handler(fly, 5, gcStateHandlerBase::kChangeState);
        change->target = walk2->GetRef();
        change->timer.Set(s.Number(2.5f));
        kit.Handler(walk2, 5, gcStateHandlerBase::kForceChangeState)->target = fly->GetRef();
        kit.Handler(walk2, 6, gcStateHandlerBase::kConsume);
        kit.Default(d, 2, gcStateHandlerBase::kConsume, {walk->GetRef()}, {});
        kit.Default(d, 7, gcStateHandlerBase::kConsume, {}, {fly->GetRef(), idle->GetRef()});
    }
};

TEST_F(StateMachines, MachinesRoundTripToEqualBytesAndVersionThreeReads) {
    Furnish();
    const std::vector<uint8_t> written = kit::Written(*d);
    bool ok = false;
    gcStateMachine* read = ReadBack(written, &ok);
    ASSERT_TRUE(ok);
    // Writing the loaded machine again compares all that is saved at once; the checks below pin
    // down single values.
    EXPECT_TRUE(kit::SameBytes(written, kit::Written(*read)));
    EXPECT_EQ(read->base, b->GetHandle());
    // Nothing here calls BuildStateTable on the loaded machine, so Read has built the table: four
    // entries from B plus D's two.
    EXPECT_EQ(read->stateTable.GetCount(), 6);
    const auto* readFly = read->FindState(fly->key, 0);
    ASSERT_NE(readFly, nullptr);
    ASSERT_EQ(readFly->handlers.GetCount(), 3u);
    const auto* change = gcStateHandler::Cast(readFly->handlers.GetElement(2));
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(change->kind, gcStateHandlerBase::kChangeState);
    EXPECT_NE(change->timer.Get(), nullptr);
    const auto* second = gcStateDefaultHandler::Cast(read->defaultHandlers.GetElement(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->excludeStates.GetCount(), 2);

    // Version 3 has no state prefixes: the states array carries everything.
    cMemoryStream three;
    cChunkWriter chunk;
    chunk.Begin(three, 3);
    // The parts must be written in exactly this order. The object part goes straight to the
    // stream, the rest through the chunk. Saving the machine read from this layout must give the
    // same bytes as saving D.
    d->cObject::Write(three);
    d->base.Write(chunk);
    d->startState.Write(chunk);
    d->states.Write(chunk);
    d->functions.Write(chunk);
    d->defaultHandlers.Write(chunk);
    chunk.End();
    gcStateMachine* old = ReadBack(three.Bytes(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_TRUE(kit::SameBytes(written, kit::Written(*old)));
}

TEST_F(StateMachines, AnEmptyInlineScriptIsWrittenAsNone) {
    gcStateHandler* handler = kit.Handler(fly, 1, gcStateHandlerBase::kRunScript);
    // The handler now has a script without statements; after Clear it has no script, and both must
    // save alike.
    kit.Script(handler, {});
    const std::vector<uint8_t> with = kit::Written(*handler);
    handler->script.Clear();
    EXPECT_TRUE(kit::SameBytes(kit::Written(*handler), with));
}

TEST_F(StateMachines, OtherVersionsAreSkippedAndFailTheRead) {
    struct Case {
        const char* name;
        cBase* object;
        uint32_t version;
    } cases[] = {
        {"handler base 4", kit.data.Make<gcStateHandlerBase>(), 4},
        {"handler base 6", kit.data.Make<gcStateHandlerBase>(), 6},
        {"default handler 1", kit.data.Make<gcStateDefaultHandler>(), 1},
        {"default handler 3", kit.data.Make<gcStateDefaultHandler>(), 3},
        {"machine 2", kit.Machine("Two"), 2},
        {"machine 5", kit.Machine("Five"), 5},
        {"state 2", kit.data.Make<gcState>(), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The chunk holds two words and is followed by 0xABCD outside it. Ending four bytes before
        // the end shows that the reader skipped the whole unknown chunk and left the next data
        // alone.
        cMemoryStream stream(kit::Bytes().Open(c.version).U32(1).U32(2).Close().U32(0xABCD).Get());
        EXPECT_FALSE(c.object->Read(stream, &kit.data.pool));
        EXPECT_EQ(stream.GetPosition(), stream.GetSize() - 4);  // past the chunk
    }
    // Entries 0 to 3 and 6 come from Make and are deleted here; 4 and 5 are machines made by the
    // kit and are not. Reordering the table means changing these indexes.
    for (size_t i = 0; i < 4; ++i) delete cases[i].object;
    delete cases[6].object;
}

TEST_F(StateMachines, StateCountsBeyondTheKeysOrTheBytesFailBeforeAllocating) {
    // 0x10001 is 65537, one more than 16 bits can number. 0x1000 is 4096, which fits that range,
    // but only four bytes follow the count in the chunk.
    for (uint32_t count : {0x10001u, 0x1000u}) {
        SCOPED_TRACE(count);
        lines.clear();
        gcStateMachine* read = kit.Machine("Damaged");
        // The object part, then the absurd count and a few bytes.
        cMemoryStream damaged;
        cChunkWriter chunk;
        chunk.Begin(damaged, 4);
        read->cObject::Write(damaged);
        chunk.WriteUInt32(count);
        chunk.WriteUInt32(0);
        chunk.End();
        cMemoryStream in(damaged.Bytes());
        EXPECT_FALSE(read->Read(in, &kit.data.pool));
        EXPECT_EQ(read->states.GetCount(), 0u);
        // Exactly one message per refused count, which is why the lines are cleared on each pass.
        EXPECT_EQ(lines.size(), 1u);
    }
}

TEST_F(StateMachines, TheDerivedTableHoldsTheBaseAndItsOwnStatesWithOverridesInPlace) {
    ASSERT_EQ(b->stateTable.GetCount(), 4);
    ASSERT_EQ(d->stateTable.GetCount(), 6);
    EXPECT_EQ(d->stateTable.data[0].machine, b);  // Idle stays B's
    // An entry pairs the owning machine with the index in that machine's own states: Walk's
    // position 1 now leads to D's slot 0.
    EXPECT_EQ(d->stateTable.data[1].machine, d);  // Walk is overridden by Walk2
    EXPECT_EQ(d->stateTable.data[1].slot, 0);
    // The gap is kept as an entry without a machine, so Run stays at position 3 as in B. D's own
    // slots start after B's four, which puts Fly, slot 1, at 4 + 1 = 5.
    EXPECT_EQ(d->stateTable.data[2].machine, nullptr);
    EXPECT_EQ(d->stateTable.data[2].slot, -1);
    EXPECT_EQ(d->stateTable.data[3].machine, b);
    EXPECT_EQ(d->stateTable.data[5].machine, d);
    EXPECT_EQ(d->stateTable.data[5].slot, 1);

    EXPECT_EQ(d->ResolveVirtualState(walk->GetRef()), walk2->GetRef());
    EXPECT_EQ(d->ResolveVirtualState(idle->GetRef()), idle->GetRef());
    EXPECT_EQ(d->ResolveVirtualState(fly->GetRef()), fly->GetRef());
    EXPECT_EQ(b->ResolveVirtualState(walk->GetRef()), walk->GetRef());
    EXPECT_TRUE(b->ResolveVirtualState(fly->GetRef()).IsNone()) << "not in B's chain";
    EXPECT_TRUE(d->ResolveVirtualState(gcStateRef{b->GetHandle(), 0x00A00002u}).IsNone()) << "empty slot";

    EXPECT_EQ(gcStateMachine::ResolveOverride(d, walk->GetRef()), walk2->GetRef());
    EXPECT_EQ(gcStateMachine::ResolveOverride(d, run->GetRef()), run->GetRef());
    EXPECT_TRUE(gcStateMachine::ResolveOverride(b, fly->GetRef()).IsNone());
}

TEST_F(StateMachines, ADerivedMachineReadBeforeItsBaseLoadedHasNoTable) {
    // The complement is computed as int, hence the cast back to the 16-bit flags. With B not
    // marked as loaded, reading D still succeeds, but the table stays empty and lookups give none.
    b->flags &= static_cast<uint16_t>(~cObject::kLoaded);
    const std::vector<uint8_t> bytes = kit::Written(*d);
    bool ok = false;
    gcStateMachine* read = ReadBack(bytes, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(read->stateTable.GetCount(), 0);
    EXPECT_TRUE(read->ResolveVirtualState(walk->GetRef()).IsNone());
}

TEST_F(StateMachines, InitialiseRelinksTheStartStateAndParents) {
    // Only the key of the parent survives here; Initialise has to find the machine again through
    // D's base.
    gcState* orphan = kit.State(d, "Orphan", 2, gcStateRef{cObjectHandle{}, walk->key});  // parent machine lost
    d->Initialise(nullptr, 0);
    EXPECT_EQ(d->startState, walk2->GetRef()) << "the start state enters the override";
    EXPECT_EQ(orphan->parent.container, b->GetHandle());
    EXPECT_EQ(orphan->parent.key, walk->key);
    // B has no base, so a parent reference into D cannot stand and is cleared.
    walk->parent = gcStateRef{d->GetHandle(), fly->key};
    b->Initialise(nullptr, 0);
    EXPECT_TRUE(walk->parent.IsNone()) << "without a base no parent";
}

TEST_F(StateMachines, NamesAndReferenceTexts) {
    EXPECT_EQ(Name(*walk2), "Walk") << "an override shows the state it overrides";
    EXPECT_EQ(Name(*fly), "Fly");
    gcStateMachine* unnamed = kit.Machine("");
    kit.State(unnamed, "Solo", 0);
    gcStateMachine* gone = kit.Machine("Gone");
    // The handle is taken before the delete, so it then refers to a machine that no longer exists.
    const cObjectHandle goneHandle = gone->GetHandle();
    delete gone;
    const struct {
        gcStateRef ref;
        bool allowAny, withMachine;
        const char* text;
    } cases[] = {
        {gcStateRef{}, false, true, "<none>"},
        {gcStateRef{goneHandle, 5}, false, true, "[???]"},
        {gcStateRef{goneHandle, 5}, false, false, "<none>"},
        {gcStateRef{unnamed->GetHandle(), 0x00A00000u}, false, true, "( Unnamed ).Solo"},
        {gcStateRef{d->GetHandle(), 0}, true, true, "D.<any>"},
        {gcStateRef{d->GetHandle(), 0}, false, false, "<none>"},
        {walk2->GetRef(), false, true, "D.Walk"},
        {fly->GetRef(), false, false, "Fly"},
        {gcStateRef{d->GetHandle(), 0x00B00001u}, false, true, "D.???"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.ref, c.allowAny, c.withMachine), c.text) << c.text;
    gcStateHandler* handler = kit.Handler(fly, 3, gcStateHandlerBase::kConsume);
    EXPECT_EQ(Name(*handler), "M3");
}

TEST_F(StateMachines, IncludeAndExcludeListsFollowParents) {
    gcStateDefaultHandler* included = kit.Default(d, 1, gcStateHandlerBase::kConsume, {walk->GetRef()});
    gcStateDefaultHandler* excluded = kit.Default(d, 1, gcStateHandlerBase::kConsume, {}, {walk->GetRef()});
    gcStateDefaultHandler* everywhere = kit.Default(d, 1, gcStateHandlerBase::kConsume);
    // Walk2 is not listed itself; it matches through its parent Walk, for exclusion as well.
    // Without lists the handler applies even to an empty reference.
    EXPECT_TRUE(included->AppliesIn(walk2->GetRef()));
    EXPECT_FALSE(included->AppliesIn(fly->GetRef()));
    EXPECT_FALSE(excluded->AppliesIn(walk2->GetRef()));
    EXPECT_TRUE(excluded->AppliesIn(fly->GetRef()));
    EXPECT_TRUE(everywhere->AppliesIn(gcStateRef{}));
}

TEST_F(StateMachines, ChainsWithCyclesEnd) {
    // A over B over A; a machine naming itself; a parent cycle.
    gcStateMachine* a = kit.Machine("A");
    gcStateMachine* c = kit.Machine("C", a);
    // C was made over A, so this closes the loop.
    a->base = c->GetHandle();
    kit.State(a, "SA", 0);
    gcStateMachine* self = kit.Machine("Self");
    self->base = self->GetHandle();
    for (gcStateMachine* machine : {a, self}) {
        lines.clear();
        machine->BuildStateTable();
        // A has a state of its own, yet its table must be empty: a looping base chain gives no
        // table and one log line.
        EXPECT_EQ(machine->stateTable.GetCount(), 0);
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_TRUE(gcStateMachine::ResolveOverride(machine, walk->GetRef()).IsNone());
        EXPECT_FALSE(machine->IsOrDerivesFrom(b));
    }
    // Walk2 -> Walk -> Walk2.
    walk->parent = walk2->GetRef();
    // Idle is outside the loop, so a search without a stop would never finish; Walk is found after
    // one step.
    EXPECT_FALSE(walk2->GetRef().IsOrDerivesFrom(idle->GetRef()));
    EXPECT_TRUE(walk2->GetRef().IsOrDerivesFrom(walk->GetRef()));
    EXPECT_FALSE(Name(*walk2).empty());
    EXPECT_TRUE(gcStateMachine::ResolveOverride(d, idle->GetRef()) == idle->GetRef());
}

TEST_F(StateMachines, CopiesPointIntoThemselves) {
    Furnish();
    auto* copy = gcStateMachine::Cast(d->CloneInto(kit.Machines()));
    ASSERT_NE(copy, nullptr);
    const auto* copyFly = copy->FindState(fly->key, 0);
    ASSERT_NE(copyFly, nullptr);
    const auto* call = gcStateHandler::Cast(copyFly->handlers.GetElement(0));
    const auto* change = gcStateHandler::Cast(copyFly->handlers.GetElement(2));
    // References into the source machine are redirected to the copy, while those into B, like the
    // start state, remain.
    EXPECT_EQ(call->function.container, copy->GetHandle());
    EXPECT_EQ(change->target.container, copy->GetHandle());
    const auto* sourceChange = gcStateHandler::Cast(fly->handlers.GetElement(2));
    ASSERT_NE(change->timer.Get(), nullptr);
    EXPECT_NE(change->timer.Get(), sourceChange->timer.Get()) << "the timer is cloned";
    EXPECT_EQ(copy->startState, d->startState) << "a start state in the base stays";
    EXPECT_EQ(copy->stateTable.data[5].machine, copy);
    EXPECT_EQ(copy->stateTable.data[0].machine, b);
    // A handler copied outside any machine keeps no machine.
    auto* loose = kit.data.Make<gcStateHandler>();
    // The source's function lies in its own machine, and the loose handler has no machine to
    // redirect it to, so the container becomes empty.
    loose->CopyFrom(call);
    EXPECT_EQ(loose->function.container, cObjectHandle{});
    delete loose;
}

TEST_F(StateMachines, TheCoreLooksStatesAndFunctionsUp) {
    Furnish();
    const cEntryRef state{d->GetHandle(), fly->key};
    EXPECT_EQ(state.ResolveState(0), fly);
    // The index counts within D's own states, so Fly is 1 here although it sits at 5 in the table.
    EXPECT_EQ(state.FindStateIndex(0), 1);
    const cEntryRef function{d->GetHandle(), 0x00F00000u};
    EXPECT_NE(function.ResolveStateFunction(0), nullptr);
    EXPECT_EQ((cEntryRef{d->GetHandle(), 0x00B00001u}).ResolveState(0), nullptr);
}

}  // namespace
