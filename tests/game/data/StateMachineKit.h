#pragma once
// State machines built in code for tests: machines in a group of the data
// kit's factory (so their handles read back), states, functions and
// handlers of every kind, and a message enumeration.
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <initializer_list>

namespace kit {

class MachineKit {
public:
    ScriptKit script;  // first: machines hold script nodes made in its pool
    DataKit data;      // connects the game data after the script kit's reset
    gcEnumeration* messages = nullptr;  // "Msgs": M0 .. M7

    MachineKit();
    cGroup* Machines() const { return data.factory->groups[1]; }

    // A loaded machine over base (null: none).
    gcStateMachine* Machine(const char* name, gcStateMachine* base = nullptr);
    // A state in slot, keyed 0x00A0000 + slot, overriding parent.
    gcState* State(gcStateMachine* machine, const char* name, uint32_t slot, gcStateRef parent = {});
    gcStateFunction* Function(gcStateMachine* machine, const char* name, uint32_t slot, Statements body = {});
    // A handler of message index of "Msgs" appended to the state.
    gcStateHandler* Handler(gcState* state, int32_t message, int32_t kind);
    gcStateDefaultHandler* Default(gcStateMachine* machine, int32_t message, int32_t kind,
                                   std::initializer_list<gcStateRef> include = {},
                                   std::initializer_list<gcStateRef> exclude = {});
    // An inline script (kind 1) of the statements, or the handler's timer expression.
    void Script(gcStateHandlerBase* handler, Statements body);
    gcEnumerationEntryRef Message(int32_t index) const { return messages->GetEntryRef(index); }
};

}  // namespace kit
