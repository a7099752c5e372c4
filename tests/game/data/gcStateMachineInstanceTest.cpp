/*
 * Checks how a state machine instance finds the handler for a message and when a requested state
 * change takes effect. HandleMessage searches from the current state outwards until a handler
 * answers; a change requested by that handler's script is only recorded and is carried out when
 * the outermost dispatch ends, by sending leave and enter messages whose handlers may redirect it.
 * Tick supplies the timer and update messages, while WriteState and ReadState carry the state
 * through a bit stream. Spy handlers append their tags to the shared DispatchSpy::log, so most
 * tests compare its lines. States are added and the tables built before an instance is set up on a
 * machine.
 */
#include "game/data/gcStateMachineInstance.h"

#include "cCore/cBitStream.h"
#include "game/data/gcDataLog.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/data/StateMachineKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using kit::DispatchSpy;
using Lines = std::vector<std::string>;

// B: Idle (0), Walk (1), Run (2). D over B: Walk2 (0) overrides Walk, Fly (1).
// Every state records "enter NAME" and "leave NAME". The instance runs D.
struct Dispatches : testing::Test {
    kit::MachineKit kit;
    gcStateMachine* b = nullptr;
    gcStateMachine* d = nullptr;
    gcState* idle = nullptr;
    gcState* walk = nullptr;
    gcState* run = nullptr;
    gcState* walk2 = nullptr;
    gcState* fly = nullptr;
    gcStateMachineInstance instance;
    gcEventContext context;
    gcEventParams params;

    // Builds both machines and starts the instance in Idle. The table tests call it again for each
    // case, which makes fresh machines and points the members at them, so handlers added for one
    // case do not reach the next.
    void SetUp() override {
        b = kit.Machine("B");
        idle = kit.State(b, "Idle", 0);
        walk = kit.State(b, "Walk", 1);
        run = kit.State(b, "Run", 2);
        b->startState = idle->GetRef();
        d = kit.Machine("D", b);
        // The reference to Walk as parent is what makes Walk2 an override; its own number 0 in D
        // has nothing to do with Walk's 1 in B.
        walk2 = kit.State(d, "Walk2", 0, walk->GetRef());
        fly = kit.State(d, "Fly", 1);
        // The start state belongs to the base machine, which is allowed because B is in D's chain.
        d->startState = idle->GetRef();
        for (gcState* state : {idle, walk, run, walk2, fly}) {
            // The numbered events used in these tests are 0 for entering, 1 for leaving, 2 for the
            // update, 3 for the timer running out and 4 for the start.
            kit.SpyHandler(state, kit::MachineKit::Event(0), Tag("enter", state).c_str());
            kit.SpyHandler(state, kit::MachineKit::Event(1), Tag("leave", state).c_str());
        }
        b->BuildStateTable();
        d->BuildStateTable();
        ASSERT_TRUE(instance.SetUp(d->GetHandle(), nullptr));
        // The log is shared by all tests, so lines from before this point are dropped.
        DispatchSpy::log.clear();
    }
    static std::string Tag(const char* what, const gcState* state) { return std::string(what) + " " + state->name.text; }
    float Send(const cEntryRef& message) { return instance.HandleMessage(message, params, context); }
    // The default of -1 ticks is also the timer value of an instance fresh from SetUp.
    void Request(const gcState* state, bool force = false, int32_t ticks = -1) {
        instance.RequestStateChange(state->GetRef(), &context, params, ticks, force);
    }
    gcStateRef Current() const { return gcStateRef{instance.currentState}; }
    // A handler of message 5 in Idle whose script runs action.
    void OnFive(std::function<void()> action) { kit.SpyHandler(idle, kit.Message(5), "five", std::move(action)); }
    // An extra handler on a state's own message with a spy, appended after the enter and leave spies.
    void OnEvent(gcState* state, int32_t event, const char* tag, std::function<void()> action) {
        kit.SpyHandler(state, kit::MachineKit::Event(event), tag, std::move(action));
        // Moved to the front so it answers before the recording spy.
        cObjectArray& handlers = state->handlers;
        // Swapping neighbours from the end moves the new handler to the front and keeps the others
        // in order: enter, leave, ask becomes enter, ask, leave and then ask, enter, leave.
        const uint32_t last = handlers.GetCount() - 1;
        for (uint32_t i = last; i > 0; --i) std::swap(handlers.data[i], handlers.data[i - 1]);
    }
};

TEST_F(Dispatches, RequestsInOneHandlerApplyAtTheEndOfTheOutermostDispatch) {
    const struct {
        const char* name;
        std::function<void(Dispatches&)> action;
        gcState* Dispatches::*ends;
        Lines log;
    } cases[] = {
        {"the second of two requests wins",
         [](Dispatches& t) {
             // The second request replaces the first outright, so Walk2 is neither entered nor
             // left and does not appear in the log.
             t.Request(t.walk);
             t.Request(t.run);
         },
         &Dispatches::run, {"five", "leave Idle", "enter Run"}},
        {"the current state without force cancels",
         [](Dispatches& t) {
             t.Request(t.walk);
             // Asking for the state that is already current withdraws the earlier request for
             // Walk, so no leave or enter message is sent.
             t.Request(t.idle);
         },
         &Dispatches::idle, {"five"}},
        {"with force it leaves and enters again",
         [](Dispatches& t) { t.Request(t.idle, true); }, &Dispatches::idle, {"five", "leave Idle", "enter Idle"}},
        {"a base state enters the derived override",
         [](Dispatches& t) { t.Request(t.walk); }, &Dispatches::walk2, {"five", "leave Idle", "enter Walk2"}},
        {"a state of another machine changes nothing",
         [](Dispatches& t) {
             // The machine is made inside the handler and is not in D's chain, so its state is no
             // valid target even though its table is built.
             gcStateMachine* other = t.kit.Machine("Other");
             gcState* stray = t.kit.State(other, "Stray", 0);
             other->BuildStateTable();
             t.Request(stray);
         },
         &Dispatches::idle, {"five"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The stored action outlives this statement, so it captures a plain pointer to the fixture
        // and a reference to an element of the cases array, both of which outlive the dispatch.
        Dispatches* self = this;
        OnFive([self, &c] { c.action(*self); });
        DispatchSpy::log.clear();
        EXPECT_EQ(Send(kit.Message(5)), 0.0f);
        EXPECT_EQ(Current(), (this->*c.ends)->GetRef());
        EXPECT_EQ(DispatchSpy::log, c.log);
        // Nothing of the change may linger, whether it was applied, cancelled or refused: no
        // second state, no open dispatch and no pending record.
        EXPECT_TRUE(gcStateRef{instance.secondState}.IsNone());
        EXPECT_EQ(instance.runDepth, 0);
        EXPECT_EQ(instance.pending, nullptr);
    }
}

TEST_F(Dispatches, HandlersOfEnteringAndLeavingRedirectTheChange) {
    // The asking handler stands before the recording spy and answers the message, so "ask" takes
    // the place of that state's own enter or leave line. In the first case Walk2 is current by the
    // time it asks, so it is left properly; in the other two the target Walk2 is never entered.
    const struct {
        const char* name;
        gcState* Dispatches::*state;
        int32_t event;
        gcState* Dispatches::*asks;
        gcState* Dispatches::*ends;  // null: none
        Lines log;
    } cases[] = {
        {"entering asks for another: it is left and the other entered", &Dispatches::walk2, 0, &Dispatches::run,
         &Dispatches::run, {"five", "leave Idle", "ask", "leave Walk2", "enter Run"}},
        {"leaving asks for another: it replaces the target", &Dispatches::idle, 1, &Dispatches::run,
         &Dispatches::run, {"five", "ask", "enter Run"}},
        {"leaving asks for the state left: none is current", &Dispatches::idle, 1, &Dispatches::idle, nullptr,
         {"five", "ask"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        Dispatches* self = this;
        OnEvent(this->*c.state, c.event, "ask", [self, &c] { self->Request(self->*c.asks); });
        // Asks for the base state Walk, which ends up as Walk2; that is why the first case puts
        // its handler on walk2.
        OnFive([self] { self->Request(self->walk); });
        EXPECT_EQ(Send(kit.Message(5)), 0.0f);
        EXPECT_EQ(DispatchSpy::log, c.log);
        if (c.ends != nullptr) {
            EXPECT_EQ(Current(), (this->*c.ends)->GetRef());
        } else {
            EXPECT_TRUE(Current().IsNone());
        }
    }
}

TEST_F(Dispatches, TheSearchGoesStateDefaultsOverriddenStateBaseDefaults) {
    // Set directly, so no enter message is sent and the log holds only what the messages below
    // cause.
    instance.currentState = walk2->GetRef();
    // Message 6 has handlers in Walk and in D's defaults, message 7 in Walk and in B's defaults.
    // The log therefore shows that the overridden state comes after the first and before the
    // second.
    kit.SpyHandler(walk, kit.Message(6), "walk 6");
    kit.SpyHandler(walk, kit.Message(7), "walk 7");
    kit.Script(kit.Default(b, kit.Message(7), gcStateHandlerBase::kRunScript), {kit.Spy("b default 7")});
    gcStateDefaultHandler* six = kit.Default(d, kit.Message(6), gcStateHandlerBase::kRunScript);
    kit.Script(six, {kit.Spy("d default 6")});
    // Included through Walk2's parent; excluded through it too.
    gcStateDefaultHandler* included = kit.Default(d, kit.Message(3), gcStateHandlerBase::kRunScript, {walk->GetRef()});
    kit.Script(included, {kit.Spy("included 3")});
    // The exclusion of Walk rules out Walk2 as well, so message 4 passes over this default and
    // reaches Walk's own handler.
    gcStateDefaultHandler* excluded =
        kit.Default(d, kit.Message(4), gcStateHandlerBase::kRunScript, {}, {walk->GetRef()});
    kit.Script(excluded, {kit.Spy("excluded 4")});
    kit.SpyHandler(walk, kit.Message(4), "walk 4");
    // A script that clears EventHandled passes the message on.
    kit.SpyHandler(walk2, kit.Message(2), "walk2 declines", [] { gcScriptFrame::GetContext()->eventHandled = 0; });
    kit.SpyHandler(walk, kit.Message(2), "walk 2");
    const struct {
        int32_t message;
        Lines log;
    } cases[] = {
        {6, {"d default 6"}}, {7, {"walk 7"}}, {3, {"included 3"}}, {4, {"walk 4"}}, {2, {"walk2 declines", "walk 2"}},
        {1, {}},
    };
    for (const auto& c : cases) {
        DispatchSpy::log.clear();
        Send(kit.Message(c.message));
        EXPECT_EQ(DispatchSpy::log, c.log) << c.message;
    }
    // The spy saw the dispatch: the state whose handler ran and the message; outside, nothing.
    Send(kit.Message(7));
    EXPECT_EQ(DispatchSpy::last.instance, &instance);
    // This is the state that owns the handler, Walk, while the instance itself is still in Walk2.
    EXPECT_EQ(DispatchSpy::last.state, walk);
    EXPECT_EQ(DispatchSpy::last.message.key, kit.Message(7).key);
    // Both globals are set only while a dispatch runs and are null again once it has returned.
    EXPECT_EQ(DispatchInstance, nullptr);
    EXPECT_EQ(DispatchState, nullptr);
}

TEST_F(Dispatches, EnteringAndLeavingSkipDefaultHandlers) {
    // These defaults match the enter and leave messages of every state in the change from Idle to
    // Fly, yet the log must hold the states' own lines alone.
    gcStateDefaultHandler* entered = kit.Default(d, kit::MachineKit::Event(0), gcStateHandlerBase::kRunScript);
    kit.Script(entered, {kit.Spy("default enter")});
    gcStateDefaultHandler* left = kit.Default(d, kit::MachineKit::Event(1), gcStateHandlerBase::kRunScript);
    kit.Script(left, {kit.Spy("default leave")});
    Dispatches* self = this;
    OnFive([self] { self->Request(self->fly); });
    Send(kit.Message(5));
    EXPECT_EQ(DispatchSpy::log, (Lines{"five", "leave Idle", "enter Fly"}));
}

TEST_F(Dispatches, AnUsedHandlerMovesOneForward) {
    // Idle: enter, leave, then 3 and 4.
    kit.SpyHandler(idle, kit.Message(3), "three");
    kit.SpyHandler(idle, kit.Message(4), "four");
    // Spells the handler order as digits, taken from the low 16 bits of each message key.
    const auto order = [this] {
        std::string text;
        for (uint32_t i = 0; i < idle->handlers.GetCount(); ++i) {
            text += std::to_string(gcStateHandlerBase::Cast(idle->handlers.GetElement(i))->message.key & 0xFFFF);
        }
        return text;
    };
    ASSERT_EQ(order(), "0134");
    // One use swaps the handler with the one before it: 0134 becomes 0143. The two later sends
    // give 0413 and 4013, after which it is at the front.
    Send(kit.Message(4));
    EXPECT_EQ(order(), "0143");
    // The order is part of the written form, so handling messages changes the bytes a state writes
    // even though no handler was edited.
    const std::vector<uint8_t> moved = kit::Written(*idle);
    Send(kit.Message(4));
    Send(kit.Message(4));
    EXPECT_EQ(order(), "4013");
    EXPECT_FALSE(kit::SameBytes(moved, kit::Written(*idle))) << "the new order is written";
}

TEST_F(Dispatches, UpdatesStopUntilTheNextChangeWhenUnanswered) {
    kit.SpyHandler(fly, kit::MachineKit::Event(2), "fly update");
    // Idle has no handler for the update, and this first unanswered one sets the suspended flag.
    instance.Tick(1, params, context);
    EXPECT_NE(instance.flags & gcStateMachineInstance::kSuspended, 0);
    DispatchSpy::log.clear();
    instance.Tick(1, params, context);
    EXPECT_TRUE(DispatchSpy::log.empty());
    Dispatches* self = this;
    OnFive([self] { self->Request(self->fly); });
    // The change to Fly clears the flag, so updates are sent again, and as Fly answers them they
    // keep coming.
    Send(kit.Message(5));
    EXPECT_EQ(instance.flags & gcStateMachineInstance::kSuspended, 0);
    DispatchSpy::log.clear();
    instance.Tick(1, params, context);
    instance.Tick(1, params, context);
    EXPECT_EQ(DispatchSpy::log, (Lines{"fly update", "fly update"}));
}

TEST_F(Dispatches, HandlerTimersTurnSecondsIntoTicks) {
    // A second has 600 ticks and fractions are cut off: 2.0 gives 1200 and 1.5 gives 900. A
    // negative time is kept as a negative count, and NaN gives INT32_MIN.
    const struct {
        float seconds;
        int32_t kind;
        int32_t timer;  // after the message
    } cases[] = {
        {0.001f, gcStateHandlerBase::kConsume, 1},  // 0.6 ticks truncate to 0: a handler's timer still runs out
        {-1.0f, gcStateHandlerBase::kConsume, -600},
        {2.0f, gcStateHandlerBase::kRunScript, 1200},
        {0.001f, gcStateHandlerBase::kChangeState, 0},  // a change keeps 0: off
        {1.5f, gcStateHandlerBase::kForceChangeState, 900},
        {std::numeric_limits<float>::quiet_NaN(), gcStateHandlerBase::kConsume, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        SetUp();
        gcStateHandler* handler = kit.Handler(idle, kit.Message(6), c.kind);
        // The target is set for every kind, though only the two changing kinds move to it; with
        // those, the timer read below is the one the new state starts with.
        handler->target = fly->GetRef();
        handler->timer.Set(kit.script.Number(c.seconds));
        Send(kit.Message(6));
        EXPECT_EQ(instance.timer, c.timer);
    }
}

TEST_F(Dispatches, TheStateTimerRunsOutAndItsChangeApplies) {
    gcStateHandler* ranOut = kit.Handler(idle, kit::MachineKit::Event(3), gcStateHandlerBase::kChangeState);
    ranOut->target = run->GetRef();
    // The first tick of 20 leaves 10, so nothing happens; the second passes zero and sends the
    // timer message, whose handler changes to Run.
    instance.timer = 30;
    instance.Tick(20, params, context);
    EXPECT_EQ(Current(), idle->GetRef());
    instance.Tick(20, params, context);
    EXPECT_EQ(Current(), run->GetRef());
    // The change made by a timer goes through the same leave and enter messages as one asked for
    // by a script.
    EXPECT_EQ(DispatchSpy::log, (Lines{"leave Idle", "enter Run"}));
}

TEST_F(Dispatches, StartIsTheOneMessageWithoutACurrentState) {
    gcStateDefaultHandler* start = kit.Default(d, kit::MachineKit::Event(4), gcStateHandlerBase::kRunScript);
    kit.Script(start, {kit.Spy("start")});
    gcStateDefaultHandler* other = kit.Default(d, kit.Message(5), gcStateHandlerBase::kRunScript);
    kit.Script(other, {kit.Spy("other")});
    instance.currentState = cEntryRef{};
    // A matching default exists, but without a current state this message is dropped before the
    // defaults are searched.
    Send(kit.Message(5));
    Send(kit::MachineKit::Event(4));
    EXPECT_EQ(DispatchSpy::log, (Lines{"start"}));
}

TEST_F(Dispatches, NothingRunsWithoutScriptsAMachineOrDepthLeft) {
    OnFive([] {});
    ScriptEnableCount = 2;
    EXPECT_EQ(Send(kit.Message(5)), 0.0f);
    // The count is a global, so it goes back to 1 before the next part, which would otherwise be
    // blocked by the scripts and not by the depth.
    ScriptEnableCount = 1;
    // Pretends that the deepest nesting is already reached; the next send is refused, and the
    // depth is put back by hand since no dispatch is open to lower it.
    instance.runDepth = gcStateMachineInstance::kMaxDepth;
    EXPECT_EQ(Send(kit.Message(5)), 0.0f);
    instance.runDepth = 0;
    // An instance without a definition ignores both messages and requests, even a forced one for a
    // state that exists elsewhere.
    gcStateMachineInstance none;
    EXPECT_EQ(none.HandleMessage(kit.Message(5), params, context), 0.0f);
    none.RequestStateChange(fly->GetRef(), &context, params, 5, true);
    EXPECT_TRUE(gcStateRef{none.secondState}.IsNone());
    // Message 5 has a spy in Idle, so an empty log proves that none of the sends got through.
    EXPECT_TRUE(DispatchSpy::log.empty());
    EXPECT_EQ(Current(), idle->GetRef());
}

TEST_F(Dispatches, ANestedSendWaitsForTheOuterDispatch) {
    Dispatches* self = this;
    kit.SpyHandler(idle, kit.Message(6), "six", [self] { self->Request(self->run); });
    gcStateRef seenInside;
    OnFive([self, &seenInside] {
        gcEventParams inner;
        // Sends on the same instance from inside a handler. The request made by "six" is recorded
        // here but outlives the inner call, and it is applied only after "five" has returned.
        self->instance.HandleMessage(self->kit.Message(6), inner, self->context);
        seenInside = self->Current();
    });
    Send(kit.Message(5));
    EXPECT_EQ(seenInside, idle->GetRef()) << "depth 2 applies nothing";
    EXPECT_EQ(Current(), run->GetRef());
    EXPECT_EQ(DispatchSpy::log, (Lines{"five", "six", "leave Idle", "enter Run"}));
}

// The change keeps the context's text and location by value: the frame that
// asked is gone when the entered handler reads them.
TEST_F(Dispatches, ARequestKeepsItsEventStringAndLocation) {
    Dispatches* self = this;
    OnFive([self] {
        // Both the text and the transform are locals of this handler and are gone before Fly is
        // entered, because the change waits for the end of the dispatch.
        char16_t text[32] = u"from a frame";
        cTransform where;
        where.translation = cVector3{1.0f, 2.0f, 3.0f, 0.0f};
        gcEventContext asked;
        asked.eventString = text;
        asked.eventLocation = &where;
        self->instance.RequestStateChange(self->fly->GetRef(), &asked, gcEventParams(4, 0, 0, 0), -1, false);
        // Written after the request: if only the pointer had been kept, the entered handler would
        // read "Xrom a frame".
        text[0] = u'X';  // the record is a copy
    });
    Send(kit.Message(5));
    ASSERT_EQ(Current(), fly->GetRef());
    EXPECT_EQ(DispatchSpy::last.eventString, u"from a frame");
    ASSERT_NE(DispatchSpy::last.context.eventLocation, nullptr);
    // The parameters given with the request reach the enter message, not those of the message that
    // caused it.
    EXPECT_EQ(DispatchSpy::last.params.param[0], 4.0f);
}

TEST_F(Dispatches, ACycleOfBasesEndsTheSearch) {
    gcStateMachine* self = kit.Machine("Self");
    kit.State(self, "Only", 0);
    // The machine is its own base, so the walk towards the base never reaches an end by itself.
    self->base = self->GetHandle();
    gcStateDefaultHandler* declines = kit.Default(self, kit.Message(5), gcStateHandlerBase::kRunScript);
    // The handler declines each time, which sends the search on to the base, and so back to the
    // same machine.
    kit.Script(declines, {kit.Spy("declines", [] { gcScriptFrame::GetContext()->eventHandled = 0; })});
    gcStateMachineInstance looped;
    // Definition and state are set by hand, without SetUp or a built table.
    looped.definition = self;
    looped.currentState = gcStateRef{self->GetHandle(), 0x00A00000u};
    EXPECT_EQ(looped.HandleMessage(kit.Message(5), params, context), 0.0f);
    // The step limit ends the walk. Every step runs the declining handler once, so the log has
    // exactly as many lines as the limit allows steps.
    EXPECT_EQ(DispatchSpy::log.size(), static_cast<size_t>(kMaxStateChainSteps));
}

// ---- Set-up, ticks and the replicated state ----

struct Instances : testing::Test {
    kit::MachineKit kit;
    gcStateMachine* base = nullptr;
    gcStateMachine* derived = nullptr;
    gcStateMachine* other = nullptr;

    // A state's number is the low part of its key, so "b5" has the key 0x00A00005. The machine
    // derived has base in its chain, while other stands apart and serves as the foreign machine.
    void SetUp() override {
        base = kit.Machine("base");
        kit.State(base, "b5", 5);
        derived = kit.Machine("derived", base);
        kit.State(derived, "d1", 1);
        kit.State(derived, "d2", 2);
        derived->startState = gcStateRef{derived->GetHandle(), 0x00A00001u};
        other = kit.Machine("other");
        kit.State(other, "o9", 9);
        other->startState = gcStateRef{other->GetHandle(), 0x00A00009u};
        for (gcStateMachine* machine : {base, derived, other}) machine->BuildStateTable();
    }
};

TEST_F(Instances, SetUpTakesASavedStateOfTheChainElseTheStartState) {
    gcStateMachineInstance instance;
    const cEntryRef ofBase{base->GetHandle(), 0x00A00005u};
    // The same instance is set up again and again, so each call must also overwrite the state left
    // by the one before.
    EXPECT_TRUE(instance.SetUp(derived->GetHandle(), &ofBase));
    // A saved state may belong to any machine of the chain, and it is taken as it is in place of
    // the start state.
    EXPECT_EQ(instance.currentState.container, base->GetHandle());
    const cEntryRef ofOther{other->GetHandle(), 0x00A00009u};
    EXPECT_TRUE(instance.SetUp(derived->GetHandle(), &ofOther));
    EXPECT_EQ(instance.currentState.container, derived->GetHandle());
    EXPECT_EQ(instance.currentState.key, 0x00A00001u);
    // The right machine, but no state has the number 7, so the start state is used.
    const cEntryRef missingKey{derived->GetHandle(), 0x00A00007u};
    EXPECT_TRUE(instance.SetUp(derived->GetHandle(), &missingKey));
    EXPECT_EQ(instance.currentState.key, 0x00A00001u);
    // With -1 neither the timer nor the counter is running.
    EXPECT_EQ(instance.timer, -1);
    EXPECT_EQ(instance.counter, -1);
    EXPECT_TRUE(DispatchSpy::log.empty());  // no message for the state set up
    // A start state outside the definition's chain gives no state.
    gcStateMachine* stray = kit.Machine("stray", other);
    stray->startState = gcStateRef{derived->GetHandle(), 0x00A00001u};
    EXPECT_FALSE(instance.SetUp(stray->GetHandle(), nullptr));
    // After the failure the instance has no state, not the one left over from the previous set-up.
    EXPECT_EQ(instance.currentState.container.value, 0u);
}

TEST_F(Instances, TicksSendTheTimerEntryOnceAndTheUpdateUnlessSuspended) {
    gcState* d1 = derived->FindState(0x00A00001u, 0);
    kit.SpyHandler(d1, kit::MachineKit::Event(3), "ran out");
    kit.SpyHandler(d1, kit::MachineKit::Event(2), "update");
    gcStateMachineInstance instance;
    ASSERT_TRUE(instance.SetUp(derived->GetHandle(), nullptr));
    // The first tick of 20 passes the 5 remaining, so the timer message and then the update go out
    // in the same tick. The second tick sends the update alone, since a timer that has run out
    // does not fire again.
    instance.timer = 5;
    gcEventContext context;
    gcEventParams params(0, 0, 0, 0);
    instance.Tick(20, params, context);
    instance.Tick(20, params, context);
    EXPECT_EQ(DispatchSpy::log, (Lines{"ran out", "update", "update"}));
    DispatchSpy::log.clear();
    instance.flags |= gcStateMachineInstance::kSuspended;
    instance.Tick(20, params, context);
    EXPECT_TRUE(DispatchSpy::log.empty());
    ScriptEnableCount = 2;  // scripts run only at a count of exactly 1
    // The suspended flag is cleared so that the script count alone can be what holds the update
    // back.
    instance.flags = 0;
    instance.Tick(20, params, context);
    EXPECT_TRUE(DispatchSpy::log.empty());
    ScriptEnableCount = 1;
}

TEST_F(Instances, StateRoundTripsBitExactlyAndEndsSuspension) {
    struct Case {
        uint32_t key;
        int32_t timer, counter;
    };
    // The cases mix -1 with other values in both numbers; 0 is a value of its own and must not
    // come back as -1.
    const Case cases[] = {{0x00A00001u, -1, -1}, {0x00A00002u, 37, -1}, {0x00A00002u, -1, 123456}, {0x00A00001u, 0, 0}};
    for (const Case& c : cases) {
        gcStateMachineInstance written;
        ASSERT_TRUE(written.SetUp(derived->GetHandle(), nullptr));
        written.currentState.key = c.key;
        // The second state is carried as it is, even from a machine outside the chain; only the
        // current state is checked against the chain when read.
        written.secondState = cEntryRef{other->GetHandle(), 0x00A00009u};
        written.timer = c.timer;
        written.counter = c.counter;
        uint8_t buffer[64] = {};
        cBitStream out(buffer, sizeof buffer);
        written.WriteState(out);
        gcStateMachineInstance read;
        ASSERT_TRUE(read.SetUp(derived->GetHandle(), nullptr));
        // The reader starts suspended, to show that receiving a state ends the suspension.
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
        // Writing the received state again has to give the same bits. Both buffers start zeroed,
        // so all 64 bytes can be compared.
        cBitStream rewritten(again, sizeof again);
        read.WriteState(rewritten);
        EXPECT_EQ(std::vector<uint8_t>(again, again + 64), std::vector<uint8_t>(buffer, buffer + 64));
    }
}

TEST_F(Instances, AStateFromAPeerOutsideTheChainGivesTheStartStateAndAShortStreamNothing) {
    gcStateMachineInstance instance;
    ASSERT_TRUE(instance.SetUp(derived->GetHandle(), nullptr));
    instance.currentState = cEntryRef{other->GetHandle(), 0x00A00009u};  // as a peer might send
    uint8_t buffer[64] = {};
    cBitStream out(buffer, sizeof buffer);
    instance.WriteState(out);
    gcStateMachineInstance read;
    ASSERT_TRUE(read.SetUp(derived->GetHandle(), nullptr));
    // Moves the reader off its start state, so that falling back to the start state can be told
    // from leaving the state alone.
    read.currentState.key = 0x00A00002u;
    cBitStream in(buffer, sizeof buffer);
    read.ReadState(in);
    EXPECT_EQ(read.currentState.container, derived->GetHandle());
    EXPECT_EQ(read.currentState.key, 0x00A00001u);
    read.currentState.key = 0x00A00002u;
    read.timer = 4;
    // Two bytes are too few for a state. The read must then change nothing, so the key 2 and the
    // timer 4 set just before both survive.
    cBitStream shortStream(buffer, 2);
    read.ReadState(shortStream);
    EXPECT_EQ(read.currentState.key, 0x00A00002u);
    EXPECT_EQ(read.timer, 4);
}

}  // namespace
