/*
 * Delivers messages to the handlers of a state machine and carries out the state changes those
 * handlers ask for. Tick goes through HandleMessage, which filters the message, and on to
 * Dispatch, which searches for a handler. A request for a change is only stored, as a target in
 * secondState and a timer in counter. When the outermost Dispatch ends, it calls
 * ApplyPendingStateChange, which sends its own messages through HandleMessage again. SetUp must
 * come first, since without a definition no message is delivered and no state is read or written.
 */
#include "game/data/gcStateMachineInstance.h"

#include "cCore/cBitStream.h"
#include "cCore/cObject.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStatementList.h"

#include <algorithm>

gcStateMachineInstance* DispatchInstance = nullptr;
gcState* DispatchState = nullptr;
cEntryRef DispatchMessage;

cEntryRef GetInternalEventRef(int32_t index) {
    const gcGameGlobals* globals = GetGameGlobals();
    const gcEnumeration* events = globals != nullptr ? gcEnumeration::Cast(globals->eventsEnumeration.Get()) : nullptr;
    if (events == nullptr || index < 0 || index >= events->GetEntryCount()) return cEntryRef{};
    return events->GetEntryRef(index);
}

bool IsInternalEvent(const cEntryRef& entry, int32_t index) {
    // Most messages are of other enumerations: their handle alone tells, without the look-up of the entry.
    const gcGameGlobals* globals = GetGameGlobals();
    if (globals == nullptr || entry.container != globals->eventsEnumeration) return false;
    const cEntryRef internal = GetInternalEventRef(index);
    // Key 0 marks the empty reference that GetInternalEventRef gives for a missing entry, so an
    // empty message does not match a missing one.
    return internal.key != 0 && entry.container == internal.container && entry.key == internal.key;
}

gcStateMachine* gcStateMachineInstance::GetMachine() const {
    return gcStateMachine::Cast(definition);
}

cEntryRef gcStateMachineInstance::StartState() const {
    const gcStateMachine* machine = GetMachine();
    return machine != nullptr ? static_cast<cEntryRef>(machine->startState) : cEntryRef{};
}

bool gcStateMachineInstance::IsStateInMachine(const cEntryRef& state) const {
    const gcStateMachine* machine = GetMachine();
    // The question is put to the definition: a state of one of its base machines belongs here, a
    // state of a machine derived from it does not.
    return machine != nullptr && machine->IsOrDerivesFrom(gcStateRef{state}.GetMachine());
}

bool gcStateMachineInstance::IsKnownState(const cEntryRef& state) const {
    return gcStateRef{state}.GetState() != nullptr && IsStateInMachine(state);
}

bool gcStateMachineInstance::SetUp(const cObjectHandle& definitionHandle, const cEntryRef* savedState) {
    definition = definitionHandle.Get();
    flags = 0;
    timer = -1;
    counter = -1;
    currentState = cEntryRef{};
    secondState = cEntryRef{};
    currentState = savedState != nullptr && IsKnownState(*savedState) ? *savedState : StartState();
    // Only the start state can fail here, since a saved state has already passed this test in
    // IsKnownState.
    if (!IsStateInMachine(currentState)) {
        currentState = cEntryRef{};
        return false;
    }
    return true;
}

float gcStateMachineInstance::HandleMessage(const cEntryRef& entry, gcEventParams& params, gcEventContext& context) {
    if (ScriptEnableCount != 1 || GetMachine() == nullptr) return 0.0f;
    if (!gcEnumerationEntryRef{entry}.IsValid(0)) return 0.0f;
    gcState* state = gcStateRef{currentState}.GetState();
    // A null state alone does not stop the message: while the container resolves, Dispatch can
    // still reach the default handlers.
    if (!IsInternalEvent(entry, kSelectedEntry) && currentState.container.Get() == nullptr) return 0.0f;
    return Dispatch(state, entry, context, params);
}

namespace {

// The first handler of the array for the message (default handlers: that
// apply in the current state) moves one place forward and runs.
bool TryHandlerArray(cObjectArray& handlers, bool defaults, gcStateMachineInstance& instance, const cEntryRef& message,
                     gcEventContext& context, gcEventParams& params, float* result, bool* found) {
    context.eventHandled = 1;
    const uint32_t count = handlers.GetCount();
    for (uint32_t i = 0; i < count; ++i) {
        auto* handler = static_cast<gcStateHandlerBase*>(handlers.GetElement(i));
        if (handler == nullptr || handler->message.container != message.container || handler->message.key != message.key) {
            continue;
        }
        if (defaults && !static_cast<gcStateDefaultHandler*>(handler)->AppliesIn(gcStateRef{instance.currentState})) {
            continue;
        }
        // The handler pointer is already held, so the swap does not affect the call. With handlers
        // A, B, C and repeated messages for C, the order becomes A, C, B and then C, A, B, so
        // handlers in use are found sooner.
        if (i > 0) std::swap(handlers.data[i - 1], handlers.data[i]);
        *found = true;
        // No second match in this array is tried. If the handler returns false, Dispatch goes on
        // to the next array with found already set.
        return handler->Invoke(instance, context, params, result);
    }
    return false;
}

}  // namespace

float gcStateMachineInstance::Dispatch(gcState* state, const cEntryRef& message, gcEventContext& context,
                                       gcEventParams& params) {
    // Tested before the increment: runDepth is a byte, and 255 + 1 would wrap to 0, after which a
    // nested dispatch would count as the outermost one.
    if (runDepth == kMaxDepth) return 0.0f;
    const bool enterOrLeave = IsInternalEvent(message, kEnteredEntry) || IsInternalEvent(message, kLeftEntry);
    const cEntryRef savedMessage = DispatchMessage;
    DispatchMessage = message;
    const uint8_t savedHandled = context.eventHandled;
    gcPendingStateChange record;
    // The outermost dispatch owns the record and nested ones write into it, so a later request
    // replaces an earlier one.
    const bool ownRecord = pending == nullptr;
    if (ownRecord) {
        record.context.initiator = context.initiator;
        pending = &record;
    }
    gcStateMachineInstance* const savedInstance = DispatchInstance;
    gcState* const savedState = DispatchState;
    DispatchInstance = this;
    ++runDepth;
    float result = 0.0f;
    bool found = false;
    gcStateMachine* machine = GetMachine();
    // Each pass climbs one machine and one overridden state; cyclic data ends at the step limit.
    for (int32_t steps = 0; (state != nullptr || machine != nullptr) && steps < kMaxStateChainSteps; ++steps) {
        DispatchState = state;
        // The state waits until the climb reaches its machine. If definition D derives from B and
        // the current state belongs to B, the first pass tries only D's default handlers; the
        // second tries the state's handlers and then B's default handlers.
        const bool own = state != nullptr && machine != nullptr && state->GetMachine() == machine;
        if (own) {
            const bool handled = TryHandlerArray(state->handlers, false, *this, message, context, params, &result, &found);
            context.eventHandled = handled ? 1 : 0;
            if (handled) break;
        }
        if (!enterOrLeave && machine != nullptr) {
            const bool handled =
                TryHandlerArray(machine->defaultHandlers, true, *this, message, context, params, &result, &found);
            context.eventHandled = handled ? 1 : 0;
            if (handled) break;
        }
        if (own) state = state->GetParentState();
        machine = machine != nullptr ? machine->GetBase() : nullptr;
    }
    // A handler that ran but returned false still keeps the updates coming, because found decides
    // and not the answer. This must precede the pending change, which clears the bit again for the
    // new state.
    if (IsInternalEvent(message, kTickEntry)) {
        flags = found ? static_cast<uint8_t>(flags & ~kSuspended) : static_cast<uint8_t>(flags | kSuspended);
    }
    // runDepth is still 1 here, so the messages of the change run at depth 2 and do not start a
    // second apply; the loop inside picks up the requests they make.
    if (runDepth == 1) {
        if (!gcStateRef{secondState}.IsNone()) ApplyPendingStateChange(context, params);
    }
    // The record lives in this frame, so the pointer must not outlast it. A nested dispatch leaves
    // the outer pointer alone.
    if (ownRecord) pending = nullptr;
    context.eventHandled = savedHandled;
    DispatchInstance = savedInstance;
    DispatchState = savedState;
    DispatchMessage = savedMessage;
    --runDepth;
    return result;
}

void gcStateMachineInstance::RequestStateChange(const cEntryRef& ref, const gcEventContext* context,
                                                const gcEventParams& params, int32_t ticks, bool force) {
    const gcStateMachine* machine = GetMachine();
    if (machine == nullptr) return;
    const gcStateRef target = machine->ResolveVirtualState(gcStateRef{ref});
    if (target.IsNone()) return;
    if (target == gcStateRef{currentState} && !force) {
        secondState = cEntryRef{};
        counter = -1;
        return;
    }
    secondState = target;
    counter = ticks;
    // Outside a dispatch there is no record to fill, but the target and its timer stay set and the
    // next outermost dispatch applies them.
    if (pending == nullptr) return;
    // By value: the frames that asked are gone when the change applies. The
    // copy may come from the record itself (a handler of the change's own
    // messages asking again).
    const gcEventContext source = context != nullptr ? *context : gcEventContext{};
    const char16_t* text = source.eventString;
    // The record's own buffer needs no copy. Otherwise at most 255 characters are taken, which
    // leaves the last of the 256 places for the terminator.
    if (text != pending->eventString) {
        uint32_t length = 0;
        if (text != nullptr) {
            while (length + 1 < gcPendingStateChange::kEventStringSize && text[length] != u'\0') ++length;
            std::copy(text, text + length, pending->eventString);
        }
        pending->eventString[length] = u'\0';
    }
    if (source.eventLocation != nullptr && source.eventLocation != &pending->location) {
        pending->location = *source.eventLocation;
    }
    pending->context = source;
    // The copied context still points at the asker's string and location, so both pointers are
    // turned to the record's copies; null stays null.
    pending->context.eventString = text != nullptr ? pending->eventString : nullptr;
    pending->context.eventLocation = source.eventLocation != nullptr ? &pending->location : nullptr;
    pending->params = params;
}

void gcStateMachineInstance::ApplyPendingStateChange(gcEventContext& context, gcEventParams& params) {
    // Each pass enters one state; handlers asking again and again stop at the script's run limit.
    for (uint32_t passes = 0; !gcStateRef{secondState}.IsNone() && passes < gcStatementList::kMaxRunDepth; ++passes) {
        gcEventContext* useContext = pending != nullptr ? &pending->context : &context;
        if (currentState.container.Get() != nullptr) {
            gcEventParams copy = pending != nullptr ? pending->params : params;
            HandleMessage(GetInternalEventRef(kLeftEntry), copy, *useContext);
        }
        // A "state left" handler that asked for the state being left cleared
        // the pending state: the instance ends with none.
        currentState = secondState;
        // Cleared before "state entered" is sent, so that a request from its handler survives for
        // the next pass. The timer is likewise set first, so that handler can read or replace it.
        secondState = cEntryRef{};
        flags &= static_cast<uint8_t>(~kSuspended);
        timer = counter;
        counter = -1;
        // Fetched again, because a "state left" handler may have asked for another target with
        // other parameters.
        gcEventParams copy = pending != nullptr ? pending->params : params;
        HandleMessage(GetInternalEventRef(kEnteredEntry), copy, *useContext);
    }
}

float gcStateMachineInstance::Tick(int32_t ticks, gcEventParams& params, gcEventContext& context) {
    if (timer > 0) {
        // With 10 ticks left and steps of 4, the timer goes to 6, 2 and -2, and the message is
        // sent on the third step. At 0 or less it stays off until it is set again. A suspended
        // instance still counts down.
        timer -= ticks;
        if (timer < 1) HandleMessage(GetInternalEventRef(kTimerEntry), params, context);
    }
    // Tested after the timer message: a state change made by its handler clears the bit, and the
    // new state then gets its update in this same call.
    if ((flags & kSuspended) != 0) return 0.0f;
    return HandleMessage(GetInternalEventRef(kTickEntry), params, context);
}

void gcStateMachineInstance::WriteState(cBitStream& stream) const {
    if (definition == nullptr) return;
    const cEntryRef start = StartState();
    const bool isStart = currentState.container == start.container && currentState.key == start.key;
    // ReadState takes the fields in exactly this order. The start state costs one bit, and a timer
    // or counter of -1 costs one bit instead of 33.
    stream.WriteBit(isStart);
    if (!isStart) {
        currentState.container.WriteBits(stream);
        stream.WriteInt(static_cast<int32_t>(currentState.key), 32, true);
    }
    secondState.container.WriteBits(stream);
    stream.WriteInt(static_cast<int32_t>(secondState.key), 32, true);
    stream.WriteBit(timer == -1);
    if (timer != -1) stream.WriteInt(timer, 32, true);
    stream.WriteBit(counter == -1);
    if (counter != -1) stream.WriteInt(counter, 32, true);
}

void gcStateMachineInstance::ReadState(cBitStream& stream) {
    if (definition == nullptr) return;
    uint8_t bit = 0;
    cEntryRef current;
    bool ok = stream.ReadBit(&bit);
    if (bit == 0) {
        ok = current.container.ReadBits(stream) && ok;
        ok = stream.ReadUInt(&current.key, 32, true) && ok;
    }
    const bool isStart = bit != 0;
    cEntryRef second;
    ok = second.container.ReadBits(stream) && ok;
    ok = stream.ReadUInt(&second.key, 32, true) && ok;
    int32_t newTimer = -1, newCounter = -1;
    ok = stream.ReadBit(&bit) && ok;
    if (bit == 0) ok = stream.ReadInt(&newTimer, 32, true) && ok;
    ok = stream.ReadBit(&bit) && ok;
    if (bit == 0) ok = stream.ReadInt(&newCounter, 32, true) && ok;
    // Up to here only locals were filled, which lets a failed read return without touching the
    // instance.
    if (!ok || stream.overflow != 0) return;
    currentState = !isStart && IsKnownState(current) ? current : StartState();
    secondState = second;
    timer = newTimer;
    counter = newCounter;
    // The bit is not part of the stream. If the state has no handler for updates, the next one
    // sets it again.
    flags &= static_cast<uint8_t>(~kSuspended);
}
