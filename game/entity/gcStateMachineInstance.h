#pragma once
// One running script state machine of a controller: its definition, the
// current state, a second state and a counter kept for the state-machine
// code, and a timer. Ticks deliver the "timer ran out" and "tick" entries of
// the game's "Events"; messages reach the current state's handlers through
// the script's calls (gcEntitySeams.h). Main thread only.
#include "cCore/cEntryRef.h"

#include <cstdint>

class cBase;
class cBitStream;
struct gcEventContext;
struct gcEventParams;

class gcStateMachineInstance {
public:
    static constexpr uint8_t kSuspended = 0x1;
    // Entries of "Events" an instance sends.
    static constexpr int32_t kTickEntry = 2;
    static constexpr int32_t kTimerEntry = 3;
    static constexpr int32_t kSelectedEntry = 4;  // handled even without a current state
    // Base chains are followed at most this far; a cycle ends them earlier.
    static constexpr int32_t kMaxBaseSteps = 64;

    cBase* definition = nullptr;  // null: inert
    uint8_t flags = 0;
    uint8_t runDepth = 0;  // statements running; an immediate controller switch waits while not 0
    cEntryRef currentState;
    cEntryRef secondState;
    int32_t timer = -1;    // ticks left; -1 none
    int32_t counter = -1;  // -1 none

    // The definition of the handle; the saved state when its machine has the
    // key and belongs to the definition's chain, else the start state. False,
    // with no current state, when that state is not in the chain.
    bool SetUp(const cObjectHandle& definitionHandle, const cEntryRef* savedState);
    float Tick(int32_t ticks, gcEventParams& params, gcEventContext& context);
    // Delivers a message while scripts run and the instance has a definition;
    // an entry that does not exist is ignored, and every entry but 4 needs a
    // current state.
    float HandleMessage(const cEntryRef& entry, gcEventParams& params, gcEventContext& context);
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

// The reference of entry index of the game globals' "Events"; (0, 0) when there is none.
cEntryRef GetInternalEventRef(int32_t index);
