#pragma once
// The handlers of states and machines: each answers one message by calling
// a state function, running a script of its own, changing the state (by
// force or not) or consuming it, and may set the state timer. Default
// handlers belong to a machine and apply in every state, or only in the
// states of an include list, or in all but those of an exclude list.
#include "cCore/cArray.h"
#include "cCore/cOwnedPtr.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcStateMachine.h"

#include <cstdint>

struct gcEventContext;
struct gcEventParams;
class gcStateMachineInstance;

class gcStateHandlerBase : public cBase {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kTimerVersion = 1;
    enum Kind : int32_t { kCallFunction = 0, kRunScript = 1, kChangeState = 2, kForceChangeState = 3, kConsume = 4 };

    gcEnumerationEntryRef message;
    int32_t kind = kConsume;
    gcStateRef function;      // machine handle and function key, for kCallFunction
    cOwnedPtr script{this};   // gcEvent, for kRunScript
    gcStateRef target;        // for the state changes
    cOwnedPtr timer{this};    // value expression: seconds for the state timer

    explicit gcStateHandlerBase(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(gcStateHandlerBase);
    // Version 5: message, kind, function, script (an empty one as none),
    // target, then the timer in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The message's text.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // References into the machine holding the source point into the machine
    // holding the copy (none when the copy is in no machine).
    void CopyFrom(const cBase* other) override;                                // 12

    gcEvent* GetScript() const;
    // Runs the handler for the instance: sets the state timer or asks for the
    // change, then calls or runs its script. Whether it took the message,
    // with its value in *result.
    bool Invoke(gcStateMachineInstance& instance, gcEventContext& context, gcEventParams& params, float* result);
    // The nearest machine on the owner chain.
    gcStateMachine* GetMachine() const;
};

class gcStateHandler final : public gcStateHandlerBase {
public:
    static constexpr uint32_t kVersion = 1;

    explicit gcStateHandler(cBase* owner = nullptr) : gcStateHandlerBase(owner) {}
    BRZ_DECLARE_CLASS(gcStateHandler);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void CopyFrom(const cBase* other) override;                                // 12
};

class gcStateDefaultHandler final : public gcStateHandlerBase {
public:
    static constexpr uint32_t kVersion = 2;

    cArray<cEntryRef> includeStates;
    cArray<cEntryRef> excludeStates;

    explicit gcStateDefaultHandler(cBase* owner = nullptr) : gcStateHandlerBase(owner) {}
    BRZ_DECLARE_CLASS(gcStateDefaultHandler);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // The handler applies in the state: it is or derives from an include
    // state, or (no include list) from no exclude state.
    bool AppliesIn(const gcStateRef& state) const;
};
