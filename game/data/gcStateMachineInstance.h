#pragma once
// One running state machine of a controller: its machine, the current state,
// the pending state and its timer, the state timer, and the dispatch depth.
// A message goes to the current state's handlers, then to the machine's
// default handlers, then up the chain of overridden states and base
// machines. State changes asked for during a dispatch wait until the
// outermost dispatch on the instance ends; then "state left" runs in the old
// state and "state entered" in the new. Ticks deliver the "timer ran out" and
// "update" entries of the game's "Events". Main thread only.
#include "cCore/cEntryRef.h"
#include "cCore/cTransform.h"
#include "game/script/gcScriptFrame.h"

#include <cstdint>

class cBase;
class cBitStream;
class gcState;
class gcStateMachine;

// What a requested change keeps of its dispatch: the context, the
// parameters, the event location and the event string, each by value, so
// they outlive the frames that asked for it.
struct gcPendingStateChange {
    static constexpr uint32_t kEventStringSize = 256;

    gcEventContext context;
    gcEventParams params;
    cTransform location;
    char16_t eventString[kEventStringSize];  // written before the context points at it: not cleared per dispatch
};

class gcStateMachineInstance {
public:
    static constexpr uint8_t kSuspended = 0x1;  // the state answered no update: no more until it changes
    // Entries of "Events" an instance sends.
    static constexpr int32_t kEnteredEntry = 0;
    static constexpr int32_t kLeftEntry = 1;
    static constexpr int32_t kTickEntry = 2;
    static constexpr int32_t kTimerEntry = 3;
    static constexpr int32_t kSelectedEntry = 4;  // handled even without a current state
    // The depth is a byte: a dispatch this deep runs nothing more.
    static constexpr uint8_t kMaxDepth = 255;

    cBase* definition = nullptr;  // the gcStateMachine; null: inert
    uint8_t flags = 0;
    uint8_t runDepth = 0;    // dispatches running; an immediate controller switch waits while not 0
    cEntryRef currentState;
    cEntryRef secondState;   // the pending state; (0, 0) none
    int32_t timer = -1;      // ticks left; 0 or less: off
    int32_t counter = -1;    // the pending state's timer; -1 none
    gcPendingStateChange* pending = nullptr;  // while a dispatch runs

    // The definition of the handle; the saved state when its machine has the
    // key and belongs to the definition's chain, else the start state. False,
    // with no current state, when that state is not in the chain.
    bool SetUp(const cObjectHandle& definitionHandle, const cEntryRef* savedState);
    float Tick(int32_t ticks, gcEventParams& params, gcEventContext& context);
    // Delivers a message while scripts run and the instance has a definition;
    // an entry that does not exist is ignored, and every entry but 4 needs a
    // current state.
    float HandleMessage(const cEntryRef& entry, gcEventParams& params, gcEventContext& context);
    // The handler search from state (null: none) through the chain.
    float Dispatch(gcState* state, const cEntryRef& message, gcEventContext& context, gcEventParams& params);
    // Records a change to the override of ref in the machine; a request for
    // the current state without force cancels a pending one.
    void RequestStateChange(const cEntryRef& ref, const gcEventContext* context, const gcEventParams& params,
                            int32_t ticks, bool force);
    // Performs the recorded changes, looping while a handler asks for another.
    void ApplyPendingStateChange(gcEventContext& context, gcEventParams& params);
    gcStateMachine* GetMachine() const;
    // The state's machine is the definition or one of its base machines.
    bool IsStateInMachine(const cEntryRef& state) const;
    // Nothing without a definition.
    void WriteState(cBitStream& stream) const;
    // The mirror of WriteState; nothing changes when the stream runs out.
    // A state outside the chain, or a key its machine lacks, gives the start
    // state. The instance is no longer suspended afterwards.
    void ReadState(cBitStream& stream);

private:
    cEntryRef StartState() const;
    bool IsKnownState(const cEntryRef& state) const;
};

// The dispatch now running: its instance and state (null outside one) and its message.
extern gcStateMachineInstance* DispatchInstance;
extern gcState* DispatchState;
extern cEntryRef DispatchMessage;

// The reference of entry index of the game globals' "Events"; (0, 0) when there is none.
cEntryRef GetInternalEventRef(int32_t index);
// The entry is the entry index of "Events".
bool IsInternalEvent(const cEntryRef& entry, int32_t index);
