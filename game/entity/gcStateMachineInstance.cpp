/*
 * Runs one script state machine on top of the script calls found in EntitySeams. SetUp must come
 * first, as it stores the definition that the other methods depend on. Tick counts the timer down
 * and turns it and the tick into messages, which pass through HandleMessage to the script.
 * WriteState and ReadState transfer the running state, and a state read back is checked against
 * the definition's chain before it is used.
 */
#include "game/entity/gcStateMachineInstance.h"

#include "cCore/cBitStream.h"
#include "cCore/cObject.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntitySeams.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"

// Missing globals, a missing enumeration and an index out of range all give an empty reference,
// which HandleMessage then ignores.
cEntryRef GetInternalEventRef(int32_t index) {
    const gcGameGlobals* globals = GetGameGlobals();
    const gcEnumeration* events = globals != nullptr ? gcEnumeration::Cast(globals->eventsEnumeration.Get()) : nullptr;
    if (events == nullptr || index < 0 || index >= events->GetEntryCount()) return cEntryRef{};
    return events->GetEntryRef(index);
}

cEntryRef gcStateMachineInstance::StartState() const {
    const gcEntityScriptCalls& script = EntitySeams().script;
    return definition != nullptr && script.startState != nullptr ? script.startState(definition) : cEntryRef{};
}

// Walks from the definition through its base machines until it meets the state's own machine. An
// empty state is never in the chain.
bool gcStateMachineInstance::IsStateInMachine(const cEntryRef& state) const {
    const cObject* machine = state.container.Get();
    if (machine == nullptr || definition == nullptr) return false;
    const gcEntityScriptCalls& script = EntitySeams().script;
    const cBase* passed[kMaxBaseSteps + 1];
    int32_t count = 0;
    cBase* walk = definition;
    // Checks the definition and up to 64 bases, 65 machines in all, which is also the size of the
    // passed array.
    while (walk != nullptr && count <= kMaxBaseSteps) {
        if (walk == machine) return true;
        // Meeting a machine a second time means the chain loops, so the search ends without a
        // match.
        for (int32_t i = 0; i < count; ++i) {
            if (passed[i] == walk) return false;
        }
        passed[count++] = walk;
        walk = script.baseMachine != nullptr ? script.baseMachine(walk).Get() : nullptr;
    }
    return false;
}

bool gcStateMachineInstance::IsKnownState(const cEntryRef& state) const {
    const gcEntityScriptCalls& script = EntitySeams().script;
    cObject* machine = state.container.Get();
    return machine != nullptr && script.findState != nullptr && script.findState(machine, state.key) &&
           IsStateInMachine(state);
}

// The definition is stored before the state is chosen, because both IsKnownState and StartState
// read it.
bool gcStateMachineInstance::SetUp(const cObjectHandle& definitionHandle, const cEntryRef* savedState) {
    definition = definitionHandle.Get();
    flags = 0;
    timer = -1;
    counter = -1;
    currentState = cEntryRef{};
    secondState = cEntryRef{};
    currentState = savedState != nullptr && IsKnownState(*savedState) ? *savedState : StartState();
    if (!IsStateInMachine(currentState)) {
        currentState = cEntryRef{};
        return false;
    }
    return true;
}

float gcStateMachineInstance::HandleMessage(const cEntryRef& entry, gcEventParams& params, gcEventContext& context) {
    const gcEntityScriptCalls& script = EntitySeams().script;
    if (ScriptEnableCount != 1 || definition == nullptr || script.handleMessage == nullptr) return 0.0f;
    const gcEnumerationEntryRef message{entry};
    if (!message.IsValid(0)) return 0.0f;
    const cEntryRef selected = GetInternalEventRef(kSelectedEntry);
    // The key test keeps two empty references from counting as the selected entry.
    const bool isSelected = entry.container == selected.container && entry.key == selected.key && entry.key != 0;
    if (!isSelected && currentState.container.Get() == nullptr) return 0.0f;
    return script.handleMessage(*this, entry, params, context);
}

// The timer runs on while the instance is suspended; only the tick message is held back. The
// result is that of the tick message, not of the timer's.
float gcStateMachineInstance::Tick(int32_t ticks, gcEventParams& params, gcEventContext& context) {
    if (timer > 0) {
        timer -= ticks;
        // Sent on the step that takes the timer below 1: with 5 left and 20 ticks it falls to -15
        // and fires once, since the count needs a timer above 0.
        if (timer < 1) HandleMessage(GetInternalEventRef(kTimerEntry), params, context);
    }
    if ((flags & kSuspended) != 0) return 0.0f;
    return HandleMessage(GetInternalEventRef(kTickEntry), params, context);
}

void gcStateMachineInstance::WriteState(cBitStream& stream) const {
    if (definition == nullptr) return;
    const cEntryRef start = StartState();
    const bool isStart = currentState.container == start.container && currentState.key == start.key;
    // The start state costs a single bit, as the reader can find it from its own definition.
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
    // The order and conditions follow WriteState. Results go into locals first, so a stream that
    // ends early leaves the instance unchanged.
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
    if (!ok || stream.overflow != 0) return;
    // The state is checked against the local definition, which may lack it.
    currentState = !isStart && IsKnownState(current) ? current : StartState();
    secondState = second;
    timer = newTimer;
    counter = newCounter;
    flags &= static_cast<uint8_t>(~kSuspended);
}
