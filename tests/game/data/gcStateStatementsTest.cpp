/*
 * Drives the state machine statements through real message dispatches and checks what reaches the
 * instance, the event parameters and the stored bytes. The fixture builds two machines, one
 * deriving from the other, and starts an instance on the derived one. A test hangs statements on
 * message 5, sends that message, and then reads the instance's fields or the static log of the
 * spies. The order matters: states and start states come first, then the state tables, then the
 * instance, and the message handlers last. Statements evaluated without a dispatch have no
 * instance to work on, and the tests expect them to yield 0.
 */
#include "game/data/gcStateStatements.h"

#include "cCore/cMemoryStream.h"
#include "game/data/gcDesiredEventParams.h"
#include "tests/game/data/StateMachineKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using kit::DispatchSpy;
using Lines = std::vector<std::string>;

// M: Idle (0) and Walk (1); N over M: Walk2 overrides Walk. The instance
// runs N in Idle; message 5 of "Msgs" runs the statements under test in Idle
// (and in Walk2, which hands it on to Walk).
struct StateStatements : testing::Test {
    kit::MachineKit kit;
    gcStateMachine* m = nullptr;
    gcStateMachine* n = nullptr;
    gcState* idle = nullptr;
    gcState* walk = nullptr;
    gcState* walk2 = nullptr;
    gcStateMachineInstance instance;
    gcEventContext context;
    gcEventParams params{7, 8, 9, 10};

    // Runs before each test, and the case loops below call it again so that a case starts with new
    // machines and an instance back in Idle. It leaves the spy log alone.
    void SetUp() override {
        m = kit.Machine("M");
        idle = kit.State(m, "Idle", 0);
        walk = kit.State(m, "Walk", 1);
        m->startState = idle->GetRef();
        n = kit.Machine("N", m);
        walk2 = kit.State(n, "Walk2", 0, walk->GetRef());
        n->startState = idle->GetRef();
        for (gcState* state : {idle, walk, walk2}) {
            // The spy on event 0 becomes element 0 of the state's handlers, so a state entry shows
            // up in the log as "enter" and the state's name.
            kit.SpyHandler(state, kit::MachineKit::Event(0), (std::string("enter ") + state->name.text).c_str());
        }
        // Both tables are built once the states, the override and the start states exist, and
        // before the instance is set up on N. Handlers that OnFive adds later are found without a
        // rebuild.
        m->BuildStateTable();
        n->BuildStateTable();
        ASSERT_TRUE(instance.SetUp(n->GetHandle(), nullptr));
    }
    // Message 5 of the state runs the statements.
    void OnFive(gcState* state, kit::Statements statements) {
        gcStateHandler* handler = kit.Handler(state, kit.Message(5), gcStateHandlerBase::kRunScript);
        kit.Script(handler, statements);
    }
    // Passes the script's return value on, which lets a test read a value computed during the
    // dispatch. The handler runs with parameters 7, 8, 9 and 10.
    float Send() { return instance.HandleMessage(kit.Message(5), params, context); }
    gcDoChangeState* Change(gcState* target, gcExpression* timer = nullptr, bool force = false) {
        auto* change = kit.data.Make<gcDoChangeState>();
        change->target = target->GetRef();
        // An absent timer leaves nextTimer unset, which is a different case from a timer that
        // evaluates to 0.
        if (timer != nullptr) change->nextTimer.Set(timer);
        change->force = force;
        return change;
    }
    gcValNumber* Number(float value) { return kit.script.Number(value); }
    // A spy that records the parameters it is run with.
    DispatchSpy* Spy(const char* tag, std::function<void()> action = {}) { return kit.Spy(tag, std::move(action)); }
    static std::string Text(const gcExpression& node) { return kit::Text(node); }
};

TEST_F(StateStatements, ChangeStateAsksTheDispatchingInstance) {
    const struct {
        const char* name;
        float timer;  // NaN: no timer
        bool force;
        int32_t ticks;  // the state timer afterwards
    } cases[] = {
        {"no timer", std::numeric_limits<float>::quiet_NaN(), false, -1},
        {"a timer of 0 stays 0: off", 0.0f, false, 0},
        {"1.5 seconds", 1.5f, true, 900},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // NaN becomes a null timer and the instance ends at -1 ticks, while 0 is a real timer and
        // stays 0. At 600 ticks a second, 1.5 seconds give 900.
        OnFive(idle, {Change(walk, std::isnan(c.timer) ? nullptr : Number(c.timer), c.force)});
        // The log is static and still holds the entry of the case before.
        DispatchSpy::log.clear();
        Send();
        // The statement names M's Walk, but the instance runs N, where Walk2 overrides it, so the
        // change lands in Walk2 and runs that state's enter handler.
        EXPECT_EQ(gcStateRef{instance.currentState}, walk2->GetRef());
        EXPECT_EQ(instance.timer, c.ticks);
        EXPECT_EQ(DispatchSpy::log, (Lines{"enter Walk2"}));
    }
    // Outside a dispatch: 0 and nothing asked.
    gcDoChangeState* alone = Change(walk);
    EXPECT_EQ(alone->Evaluate(), 0.0f);
    // No request was left on the instance of the last case.
    EXPECT_TRUE(gcStateRef{instance.secondState}.IsNone());
    delete alone;
}

TEST_F(StateStatements, TheStateTimerReadsAndSetsSecondsOfTheDispatchingInstance) {
    // Assigned seconds are multiplied by 600, so 2.5 gives 1500 and -1 gives -600. Both 0.0001
    // (0.06 ticks) and 0 end as 1 tick: an assignment does not produce the 0 that means off,
    // unlike the timer of a state change.
    const struct {
        float assigned;
        int32_t ticks;
    } cases[] = {{0.0001f, 1}, {2.5f, 1500}, {0.0f, 1}, {-1.0f, -600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assigned);
        SetUp();
        auto* timer = kit.data.Make<gcValStateTimer>();
        OnFive(idle, {kit.script.Set(timer, Number(c.assigned))});
        Send();
        EXPECT_EQ(instance.timer, c.ticks);
    }
    // Read in a dispatch: 600 ticks are one second.
    SetUp();
    instance.timer = 600;
    auto* read = kit.data.Make<gcValStateTimer>();
    // The value goes through temporary 1 into the return value, so Send hands back what the timer
    // read inside the dispatch.
    OnFive(idle, {kit.script.Set(kit.script.Temp(1), read), kit.script.Return(kit.script.Temp(1))});
    EXPECT_FLOAT_EQ(Send(), 1.0f);
    // Outside: 0, and an assignment changes nothing.
    gcValStateTimer outside;
    EXPECT_EQ(outside.Evaluate(), 0.0f);
    outside.Assign(3.0f);
    EXPECT_EQ(instance.timer, 600);
    EXPECT_EQ(Text(outside), "[StateTimer]");
}

TEST_F(StateStatements, StateFunctionsRunWithFreshParametersAndNeedNoDispatch) {
    gcStateFunction* function = kit.Function(m, "Shout", 0, {Spy("shout")});
    auto* call = kit.data.Make<gcDoStateFunction>();
    call->function = gcStateRef{m->GetHandle(), function->key};
    call->SetChild(1, Number(2.0f));  // only Param2
    // Holder runs with parameters 5 to 8. The function it calls must not inherit them, so its
    // Param1, which the call leaves out, is 0 and not 5.
    gcStateFunction* holder = kit.Function(m, "Holder", 1, {call});
    kit::Run(holder->body, 5, 6, 7, 8);
    ASSERT_EQ(DispatchSpy::log, (Lines{"shout"}));
    EXPECT_EQ(DispatchSpy::last.params.param[0], 0.0f) << "Param1 not given is 0";
    EXPECT_EQ(DispatchSpy::last.params.param[1], 2.0f);
    EXPECT_EQ(Text(*call), "M.Shout( , 2.000 )");

    // A deleted machine: 0 and nothing runs.
    gcStateMachine* gone = kit.Machine("Gone");
    gcStateFunction* lost = kit.Function(gone, "Lost", 0, {Spy("lost")});
    auto* stale = kit.data.Make<gcDoStateFunction>();
    stale->function = gcStateRef{gone->GetHandle(), lost->key};
    // The statement keeps the handle and key of a machine that is now gone. Evaluating it must
    // fail to resolve the handle and run nothing.
    delete gone;
    DispatchSpy::log.clear();
    EXPECT_EQ(stale->Evaluate(), 0.0f);
    EXPECT_TRUE(DispatchSpy::log.empty());
    delete stale;
}

TEST_F(StateStatements, TheParentHandlerHandsTheMessageToTheOverriddenState) {
    // Setting the field directly puts the instance in Walk2 without a state change, so no enter
    // handler adds to the log.
    instance.currentState = walk2->GetRef();
    auto* parent = kit.data.Make<gcDoStateParentHandler>();
    parent->SetChild(1, Number(2.0f));
    OnFive(walk2, {Spy("walk2"), parent});
    // Walk's handler asks for a change while it runs nested inside Walk2's. The log shows the
    // order: both message handlers, then the entry into Idle.
    OnFive(walk, {Spy("walk", [this] { instance.RequestStateChange(idle->GetRef(), &context, params, -1, false); })});
    Send();
    EXPECT_EQ(DispatchSpy::log, (Lines{"walk2", "walk", "enter Idle"}));
    // The nested dispatch ran Walk's handler with the running Param1 and the given Param2.
    ASSERT_EQ(DispatchSpy::log.size(), 3u);
    EXPECT_EQ(Text(*parent), "ParentHandler( , 2.000 )");

    // In a state without a parent, or outside a dispatch: 0.
    auto* orphan = kit.data.Make<gcDoStateParentHandler>();
    // Idle overrides no state, so the parent call does nothing and the script carries on to its
    // return of 3.
    OnFive(idle, {orphan, kit.script.Return(Number(3.0f))});
    instance.currentState = idle->GetRef();
    EXPECT_EQ(Send(), 3.0f);
    EXPECT_EQ(orphan->Evaluate(), 0.0f);
}

TEST_F(StateStatements, TheParentHandlerKeepsTheRunningParameters) {
    instance.currentState = walk2->GetRef();
    auto* parent = kit.data.Make<gcDoStateParentHandler>();
    // Just the second parameter is given. The nested handler therefore sees 7 from the running
    // dispatch and 2 in place of 8, whereas a state function call would turn the omitted one into
    // 0.
    parent->SetChild(1, Number(2.0f));
    OnFive(walk2, {parent});
    OnFive(walk, {Spy("walk")});
    Send();
    ASSERT_EQ(DispatchSpy::log, (Lines{"walk"}));
    EXPECT_EQ(DispatchSpy::last.params.param[0], 7.0f) << "kept";
    EXPECT_EQ(DispatchSpy::last.params.param[1], 2.0f) << "replaced";
    EXPECT_EQ(DispatchSpy::last.state, walk);
}

// The change keeps the event text of the function's own frame: that buffer
// is gone when the state-entered handler reads it.
TEST_F(StateStatements, AStateFunctionsEventStringOutlivesItsFrame) {
    gcStateFunction* function = kit.Function(m, "Go", 0, {Change(walk)});
    auto* call = kit.data.Make<gcDoStateFunction>();
    call->function = gcStateRef{m->GetHandle(), function->key};
    auto* desired = kit.data.Make<gcDesiredEventParams>();
    auto* string = kit.script.Make<kit::TestStringValue>();
    string->SetText(u"Ready");
    desired->string.Set(string);
    // The text is given to the function call and not to the state change inside the function, so
    // the change has to pick it up from the function's frame.
    call->eventParams.Set(desired);
    OnFive(idle, {call});
    Send();
    ASSERT_EQ(gcStateRef{instance.currentState}, walk2->GetRef());
    // The last spy to run is Walk2's enter handler, so its record shows the text that arrived
    // there.
    EXPECT_EQ(DispatchSpy::last.eventString, u"Ready");
}

TEST_F(StateStatements, TextsRoundTripsAndCopies) {
    auto* change = Change(walk2, Number(1.0f), true);
    // A reference to Walk2 is shown under the name of the state it overrides, as N.Walk. The force
    // flag changes the leading word, and a set child 0 is listed after the timer.
    EXPECT_EQ(Text(*change), "ForceChangeState( N.Walk, nextTimer=1.000 )");
    change->force = false;
    change->SetChild(0, Number(4.0f));
    EXPECT_EQ(Text(*change), "ChangeState( N.Walk, nextTimer=1.000, 4.000 )");
    auto* call = kit.data.Make<gcDoStateFunction>();
    call->function = gcStateRef{n->GetHandle(), kit.Function(n, "Call", 0)->key};
    auto* parent = kit.data.Make<gcDoStateParentHandler>();
    auto* timer = kit.data.Make<gcValStateTimer>();
    for (gcExpression* node : std::initializer_list<gcExpression*>{change, call, parent, timer}) {
        SCOPED_TRACE(Text(*node));
        const std::vector<uint8_t> written = kit::Written(*node);
        // The reading object is created through the type registry from the node's type id, so the
        // test also depends on each class having a working factory.
        cBase* read = cType::Find(node->GetType()->id)->factory(&kit.data.pool, nullptr);
        cMemoryStream in(written);
        ASSERT_TRUE(read->Read(in, &kit.data.pool));
        EXPECT_TRUE(kit::SameBytes(written, kit::Written(*read)));
        EXPECT_EQ(static_cast<gcExpression*>(read)->GetChildCount(), node->GetChildCount());
        std::vector<uint8_t> other = written;
        // Byte 8 is the low byte of the version word, after the begin marker and the end offset.
        // Flipping its low three bits always gives a different version.
        other[8] ^= 0x7;  // another version
        cMemoryStream wrong(other);
        EXPECT_FALSE(read->Read(wrong, &kit.data.pool));
        delete read;
    }
    // A parameter array of two is four long once read.
    auto* shortArray = kit.data.Make<gcDoStateParentHandler>();
    shortArray->params.Resize(2);
    shortArray->params.SetElement(1, Number(6.0f));
    cMemoryStream in(kit::Written(*shortArray));
    auto* read = kit.data.Make<gcDoStateParentHandler>();
    ASSERT_TRUE(read->Read(in, &kit.data.pool));
    EXPECT_EQ(read->params.GetCount(), 4u);
    EXPECT_NE(read->GetChild(1), nullptr);
    // Copies held in a machine point into it.
    OnFive(walk2, {kit.data.Make<gcDoChangeState>()});
    // Element 0 is the enter spy from SetUp, so the script with the copied statement is element 1.
    auto* held = gcDoChangeState::Cast(gcStateHandler::Cast(walk2->handlers.GetElement(1))->GetScript()->list.head);
    held->target = walk2->GetRef();
    auto* copy = gcStateMachine::Cast(n->CloneInto(kit.Machines()));
    const auto* copied = gcDoChangeState::Cast(
        gcStateHandler::Cast(copy->FindState(walk2->key, 0)->handlers.GetElement(1))->GetScript()->list.head);
    ASSERT_NE(copied, nullptr);
    // The target pointed into the machine that was cloned, so the clone's statement must name the
    // clone and not the source.
    EXPECT_EQ(copied->target.container, copy->GetHandle());
    // These nodes were never attached to a script, so the test deletes them. The statement behind
    // held belongs to its machine.
    for (cBase* node : std::initializer_list<cBase*>{change, call, parent, timer, shortArray, read}) delete node;
}

}  // namespace
