#pragma once
// State machines built in code for tests: machines in a group of the data
// kit's factory (so their handles read back), states, functions and
// handlers of every kind, and a message enumeration.
#include "game/data/gcStateHandler.h"
#include "game/data/gcStateMachine.h"
#include "game/data/gcStateMachineInstance.h"
#include "game/script/gcAction.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace kit {

// What a spy saw.
struct DispatchSeen {
    gcStateMachineInstance* instance = nullptr;
    gcState* state = nullptr;
    cEntryRef message;
    gcEventContext context;
    std::u16string eventString;
    gcEventParams params;
};

// A statement that appends its tag to the log, records the dispatch it runs
// in (the dispatch globals, the running context and parameters), then runs
// its action.
class DispatchSpy final : public gcAction {
public:
    static inline std::vector<std::string> log;
    static inline DispatchSeen last;

    std::string tag;
    std::function<void()> action;

    explicit DispatchSpy(cBase* owner = nullptr) : gcAction(owner) {}
    BRZ_DECLARE_CLASS(DispatchSpy);
    void CopyFrom(const cBase* other) override;
    float Evaluate() override;
};

class MachineKit {
public:
    ScriptKit script;  // first: machines hold script nodes made in its pool
    DataKit data;      // connects the game data after the script kit's reset
    gcEnumeration* messages = nullptr;  // "Msgs": M0 .. M7

    MachineKit();
    ~MachineKit();
    cGroup* Machines() const { return data.factory->groups[1]; }

    // A loaded machine over base (null: none).
    gcStateMachine* Machine(const char* name, gcStateMachine* base = nullptr);
    // A state in slot, keyed 0x00A0000 + slot, overriding parent.
    gcState* State(gcStateMachine* machine, const char* name, uint32_t slot, gcStateRef parent = {});
    gcStateFunction* Function(gcStateMachine* machine, const char* name, uint32_t slot, Statements body = {});
    // A handler of the message (an index: of "Msgs") appended to the state.
    gcStateHandler* Handler(gcState* state, const cEntryRef& message, int32_t kind);
    gcStateHandler* Handler(gcState* state, int32_t message, int32_t kind) { return Handler(state, Message(message), kind); }
    gcStateDefaultHandler* Default(gcStateMachine* machine, const cEntryRef& message, int32_t kind,
                                   std::initializer_list<gcStateRef> include = {},
                                   std::initializer_list<gcStateRef> exclude = {});
    gcStateDefaultHandler* Default(gcStateMachine* machine, int32_t message, int32_t kind,
                                   std::initializer_list<gcStateRef> include = {},
                                   std::initializer_list<gcStateRef> exclude = {}) {
        return Default(machine, Message(message), kind, include, exclude);
    }
    DispatchSpy* Spy(const char* tag, std::function<void()> action = {});
    // A handler of kind 1 whose script is a spy.
    gcStateHandler* SpyHandler(gcState* state, const cEntryRef& message, const char* tag,
                               std::function<void()> action = {});
    // An inline script (kind 1) of the statements, or the handler's timer expression.
    void Script(gcStateHandlerBase* handler, Statements body);
    gcEnumerationEntryRef Message(int32_t index) const { return messages->GetEntryRef(index); }
    // Entry index of the game globals' "Events".
    static cEntryRef Event(int32_t index) { return GetInternalEventRef(index); }
};

}  // namespace kit
