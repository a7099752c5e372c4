/*
 * Builds state machines piece by piece in the data kit's pool and records what a handler's script
 * sees while it runs. A test makes a machine, adds states and handlers to it, gives them spies as
 * scripts, and after a dispatch reads the spies' log and last record. Both are static and shared
 * by all spies, so one kit at a time should be in use. Machines are created through the group in
 * factory slot 1, which the constructor must fill first.
 */
#include "tests/game/data/StateMachineKit.h"

#include "game/data/gcGameGlobals.h"
#include "game/data/gcRegisterDataClasses.h"
#include "game/script/gcEvent.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kitClasses.h"

namespace kit {

KIT_IMPLEMENT_CLASS(DispatchSpy, gcAction, nullptr, nullptr, 0);

// An object of another class casts to null and leaves this spy unchanged. A copy logs the same tag
// and runs its own copy of the action.
void DispatchSpy::CopyFrom(const cBase* other) {
    if (const DispatchSpy* source = Cast(other)) {
        CopyActionFlags(*source);
        tag = source->tag;
        action = source->action;
    }
}

// Recording comes before the action, so nested dispatches log in order from outer to inner. If spy
// "a" has an action that triggers spy "b", the log reads a, b, and last describes b.
float DispatchSpy::Evaluate() {
    log.push_back(tag);
    // Starting from an empty record keeps an earlier spy's context or parameters from showing when
    // this run has none.
    last = DispatchSeen{};
    last.instance = DispatchInstance;
    last.state = DispatchState;
    last.message = DispatchMessage;
    if (const gcEventContext* context = gcScriptFrame::GetContext()) {
        last.context = *context;
        // The text is copied so a test can read it after the dispatch without relying on the
        // context's pointer.
        if (context->eventString != nullptr) last.eventString = context->eventString;
    }
    if (const gcEventParams* params = gcScriptFrame::GetParams()) last.params = *params;
    if (action) action();
    return 0.0f;
}

MachineKit::MachineKit() {
    DispatchSpy::GetStaticType();
    // The globals are created once and reused by later kits; the destructor leaves them in place.
    if (GetGameGlobals() == nullptr) CreateGameGlobals();
    ScriptEnableCount = 1;
    DispatchSpy::log.clear();
    ConnectGameData();
    // Machines() returns this slot and Machine creates items through it, so it needs a state
    // machine group in place of the one already there.
    delete data.factory->groups[1];
    data.factory->groups[1] = static_cast<cGroup*>(CreateInPool<gcStateMachineGroup>(&data.pool, data.factory));
    messages = data.Enumeration("Msgs", {"M0", "M1", "M2", "M3", "M4", "M5", "M6", "M7"});
}

MachineKit::~MachineKit() {
    DispatchSpy::log.clear();
    // The record holds raw pointers to an instance and a state, and being static it would outlast
    // them.
    DispatchSpy::last = DispatchSeen{};
}

// The spy is made with no owner, so it can be put into any script body.
DispatchSpy* MachineKit::Spy(const char* tag, std::function<void()> action) {
    auto* spy = static_cast<DispatchSpy*>(CreateInPool<DispatchSpy>(&data.pool, nullptr));
    spy->tag = tag;
    spy->action = std::move(action);
    return spy;
}

gcStateHandler* MachineKit::SpyHandler(gcState* state, const cEntryRef& message, const char* tag,
                                       std::function<void()> action) {
    gcStateHandler* handler = Handler(state, message, gcStateHandlerBase::kRunScript);
    Script(handler, {Spy(tag, std::move(action))});
    return handler;
}

// No data is read for this machine, so the loaded flag is set by hand. The base is kept as a
// handle, not a pointer.
gcStateMachine* MachineKit::Machine(const char* name, gcStateMachine* base) {
    const cGUID id = data.NextId();
    auto* machine =
        gcStateMachine::Cast(Machines()->CreateItem(gcStateMachine::GetStaticType(), &id, &data.pool, false, false));
    machine->SetName(name);
    machine->flags |= cObject::kLoaded;
    if (base != nullptr) machine->base = base->GetHandle();
    return machine;
}

gcState* MachineKit::State(gcStateMachine* machine, const char* name, uint32_t slot, gcStateRef parent) {
    auto* state = static_cast<gcState*>(CreateInPool<gcState>(&data.pool, machine));
    state->SetName(name);
    // Slot 3 gives key 0x00A00003. SetState receives no slot, so the key must be set before that
    // call, and slot must not overlap the prefix bits.
    state->key = 0x00A00000u | slot;
    state->parent = parent;
    machine->SetState(state);
    return state;
}

gcStateFunction* MachineKit::Function(gcStateMachine* machine, const char* name, uint32_t slot, Statements body) {
    auto* function = static_cast<gcStateFunction*>(CreateInPool<gcStateFunction>(&data.pool, machine));
    function->SetName(name);
    // The prefix differs from that of states, so a function and a state in slot 3 have different
    // keys, 0x00F00003 and 0x00A00003.
    function->key = 0x00F00000u | slot;
    ScriptKit::Append(function->body.list, body);
    machine->SetFunction(function);
    return function;
}

// Handlers keep the order of the calls, and a second one for the same message is added beside the
// first. The script stays unset until Script is called.
gcStateHandler* MachineKit::Handler(gcState* state, const cEntryRef& message, int32_t kind) {
    auto* handler = static_cast<gcStateHandler*>(CreateInPool<gcStateHandler>(&data.pool, state));
    handler->message = gcEnumerationEntryRef{message};
    handler->kind = kind;
    const uint32_t count = state->handlers.GetCount();
    EXPECT_TRUE(state->handlers.Resize(count + 1));
    state->handlers.SetElement(count, handler);
    return handler;
}

gcStateDefaultHandler* MachineKit::Default(gcStateMachine* machine, const cEntryRef& message, int32_t kind,
                                           std::initializer_list<gcStateRef> include,
                                           std::initializer_list<gcStateRef> exclude) {
    auto* handler = static_cast<gcStateDefaultHandler*>(CreateInPool<gcStateDefaultHandler>(&data.pool, machine));
    handler->message = gcEnumerationEntryRef{message};
    handler->kind = kind;
    // One loop fills both lists; an omitted argument is an empty list and sizes its target to 0.
    for (auto [list, refs] : {std::pair{&handler->includeStates, include}, std::pair{&handler->excludeStates, exclude}}) {
        EXPECT_TRUE(list->Resize(static_cast<int32_t>(refs.size())));
        int32_t i = 0;
        for (const gcStateRef& ref : refs) list->data[i++] = ref;
    }
    const uint32_t count = machine->defaultHandlers.GetCount();
    EXPECT_TRUE(machine->defaultHandlers.Resize(count + 1));
    machine->defaultHandlers.SetElement(count, handler);
    return handler;
}

// The event is created with the handler as its owner and filled before the handler receives it.
void MachineKit::Script(gcStateHandlerBase* handler, Statements body) {
    auto* event = static_cast<gcEvent*>(CreateInPool<gcEvent>(&data.pool, handler));
    ScriptKit::Append(event->list, body);
    handler->script.Set(event);
}

}  // namespace kit
