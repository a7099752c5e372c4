#pragma once
// State machines: the states of an entity's behaviour, each a list of
// handlers answering messages (entries of an enumeration), the machine's
// default handlers and its named state functions. A machine may derive from
// a base machine; its states may override the base's states, so that a
// message a derived state leaves goes on to the state it overrides and a
// change aimed at a base state enters the most derived override. Keys hold
// the slot in bits 0-15. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cEntryRef.h"
#include "cCore/cGroup.h"
#include "cCore/cNamed.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "game/script/gcEvent.h"

#include <cstdint>
#include <string>

class gcState;
class gcStateFunction;
class gcStateMachine;

// Chains of bases and parents are followed at most this far; a cycle ends them earlier.
inline constexpr int32_t kMaxStateChainSteps = 64;

// A state (or state function) named by its machine's handle and its key.
class gcStateRef : public cEntryRef {
public:
    gcStateRef() = default;
    gcStateRef(const cObjectHandle& machine, uint32_t key) : cEntryRef{machine, key} {}
    explicit gcStateRef(const cEntryRef& other) : cEntryRef(other) {}

    bool operator==(const gcStateRef& other) const { return container == other.container && key == other.key; }
    bool IsNone() const { return container == cObjectHandle{} && key == 0; }
    gcStateMachine* GetMachine() const;
    gcState* GetState() const;
    gcStateFunction* GetFunction() const;
    // This state is other, or reaches it through its parents.
    bool IsOrDerivesFrom(const gcStateRef& other) const;
    // Replaces text with the reference's text: the machine part ("<none>",
    // "[???]", its name or "( Unnamed )") and "." when asked, then the
    // state's display name, "<any>"/"<none>" for key 0, "<%i>" for a state
    // that cannot be fetched, "???" for a key the machine lacks.
    void ToString(std::string& text, bool allowAny, bool withMachine) const;
    // The same for a state function reference.
    void FunctionToString(std::string& text, bool allowAny, bool withMachine) const;
};

static_assert(sizeof(gcStateRef) == 8);

class gcState final : public cNamed {
public:
    static constexpr uint32_t kVersion = 1;

    uint32_t key = 0;
    gcStateRef parent;               // the base machine's state this one overrides
    cObjectArray handlers{this};     // gcStateHandler

    // The parent names the owner's base when the owner is a machine whose base resolves.
    explicit gcState(cBase* owner = nullptr);
    BRZ_DECLARE_CLASS(gcState);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The name of the topmost state reached through parents.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    gcStateMachine* GetMachine() const;
    gcStateRef GetRef() const;
    // The state's parent when it resolves, else null.
    gcState* GetParentState() const;
};

class gcStateFunction final : public cNamed {
public:
    static constexpr uint32_t kVersion = 1;

    gcEvent body{this};
    uint32_t key = 0;

    explicit gcStateFunction(cBase* owner = nullptr) : cNamed(owner) {}
    BRZ_DECLARE_CLASS(gcStateFunction);
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7: the name
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
};

// One entry of a machine's state table: the machine holding the state and its slot.
struct gcStateTableEntry {
    gcStateMachine* machine = nullptr;  // null: empty
    int32_t slot = -1;
};

class gcStateMachine final : public cObject {
public:
    static constexpr uint32_t kVersion = 4;
    // Keys address 16 bits of slots.
    static constexpr uint32_t kMaxStates = 0x10000;

    cObjectHandle base;
    gcStateRef startState;
    cObjectArray states{this};           // gcState; slot i holds the key with low bits i
    cObjectArray functions{this};        // gcStateFunction
    cObjectArray defaultHandlers{this};  // gcStateDefaultHandler, searched in order
    cArray<gcStateTableEntry> stateTable;  // built after reading; inherited states first

    explicit gcStateMachine(cBase* owner = nullptr) : cObject(owner) {}
    BRZ_DECLARE_CLASS(gcStateMachine);
    // Version 4: the object part, the state prefixes, base, start state and the three arrays.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 3 and 4, then the state table is built.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Re-links the start state and the states' parents into the chain.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    gcState* FindState(uint32_t key, int32_t offset) const;
    bool HasState(uint32_t key, int32_t offset) const { return FindState(key, offset) != nullptr; }
    gcStateFunction* FindStateFunction(uint32_t key, int32_t offset) const;
    gcStateMachine* GetBase() const { return Cast(base.Get()); }
    gcStateRef StateRef(int32_t slot) const;
    // Puts state into the slot of its key (growing the array); the machine takes it.
    void SetState(gcState* state);
    void SetFunction(gcStateFunction* function);

    // The machine's table, inherited states first; a base not yet loaded, or
    // a chain of bases that does not end, leaves it empty (one log line for
    // the chain). Built at the end of every read.
    void BuildStateTable();
    // This machine is machine or derives from it through its bases.
    bool IsOrDerivesFrom(const gcStateMachine* machine) const;
    // The most derived state of the machine's chain that is or overrides ref; (0, 0) for none.
    static gcStateRef ResolveOverride(const gcStateMachine* machine, const gcStateRef& ref);
    // The table index of a state of ref's machine in this machine's table,
    // and the entry there as a reference; (0, 0) when ref is not in the chain
    // or the entry is empty.
    gcStateRef ResolveVirtualState(const gcStateRef& ref) const;

private:
    bool BuildStateTable(int32_t depth);
};

class gcStateMachineGroup final : public cGroupOf<gcStateMachine> {
public:
    explicit gcStateMachineGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(gcStateMachineGroup);
};

// The nearest machine on object's owner chain, or null.
gcStateMachine* FindOwningMachine(const cBase* object);
// A reference into the machine holding source is pointed into the machine
// holding copy, or at none when no machine holds the copy; the key stays.
void RepointIntoCopy(gcStateRef& ref, const cBase* source, const cBase* copy);

// The look-ups the core's entry references ask for states and state functions.
void InstallStateMachineLookUps();
