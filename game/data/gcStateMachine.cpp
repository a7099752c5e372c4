/*
 * Implements the states, functions and machines of a behaviour: how they are stored, copied, named
 * and resolved along chains of bases and parents. A reference holds a handle and a key, so it is
 * looked up anew at each use and may resolve to nothing. Reading a machine ends by building its
 * state table, which lists the inherited states before its own. Initialise then has parents and
 * start state point at the most derived overrides. ResolveVirtualState turns a reference to a base
 * state into the override by indexing that table, while ResolveOverride finds one by searching the
 * chain.
 */
#include "game/data/gcStateMachine.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcStateHandler.h"

#include <cstring>

// ReadStatePrefixes looks up the gcState type by this id and creates missing states through its
// factory, so the id here and the one there must agree.
BRZ_IMPLEMENT_CLASS(gcState, cNamed, TypeId::gcState);
BRZ_IMPLEMENT_CLASS(gcStateFunction, cNamed, TypeId::gcStateFunction);
BRZ_IMPLEMENT_CLASS(gcStateMachine, cObject, TypeId::gcStateMachine);
BRZ_IMPLEMENT_CLASS(gcStateMachineGroup, cGroup, TypeId::gcStateMachineGroup);

namespace {

uint32_t StateKey(const gcState& state) {
    return state.key;
}

uint32_t FunctionKey(const gcStateFunction& function) {
    return function.key;
}

// Walks a chain of at most kMaxStateChainSteps links, stopping at a link met
// before. Next gives the link after one, or null.
template <class T, class Next, class Visit>
void WalkChain(T* first, Next next, Visit visit) {
    T* passed[kMaxStateChainSteps];
    int32_t count = 0;
    for (T* link = first; link != nullptr && count < kMaxStateChainSteps; link = next(link)) {
        for (int32_t i = 0; i < count; ++i) {
            if (passed[i] == link) return;
        }
        passed[count++] = link;
        if (!visit(link)) return;
    }
}

}  // namespace

// ---- References ----

gcStateMachine* gcStateRef::GetMachine() const {
    return gcStateMachine::Cast(container.Get());
}

// Resolves in two steps, handle to machine and then key to state, and gives null when either
// fails.
gcState* gcStateRef::GetState() const {
    const gcStateMachine* machine = GetMachine();
    return machine != nullptr ? machine->FindState(key, 0) : nullptr;
}

gcStateFunction* gcStateRef::GetFunction() const {
    const gcStateMachine* machine = GetMachine();
    return machine != nullptr ? machine->FindStateFunction(key, 0) : nullptr;
}

// The direct comparison comes first so that equal references match even when neither resolves.
// After that the walk starts at this state and compares each state's own reference, so found is
// true only when the walk stopped on a match.
bool gcStateRef::IsOrDerivesFrom(const gcStateRef& other) const {
    if (*this == other) return true;
    bool found = false;
    WalkChain(
        GetState(), [](gcState* state) { return state->GetParentState(); },
        [&](gcState* state) {
            found = state->GetRef() == other;
            return !found;
        });
    return found;
}

namespace {

void AppendMachinePart(std::string& text, const cObjectHandle& handle, bool withMachine) {
    const gcStateMachine* machine = gcStateMachine::Cast(handle.Get());
    if (!withMachine) {
        if (machine == nullptr) text += "<none>";
        return;
    }
    if (handle == cObjectHandle{}) {
        text += "<none>";
    } else if (machine == nullptr) {
        text += "[???]";
    } else {
        text += machine->name.text[0] != '\0' ? machine->name.text : "( Unnamed )";
    }
}

}  // namespace

void gcStateRef::ToString(std::string& text, bool allowAny, bool withMachine) const {
    text.clear();
    AppendMachinePart(text, container, withMachine);
    const gcStateMachine* machine = GetMachine();
    if (machine == nullptr) return;
    if (withMachine) text += ".";
    // Both the index and the fetched state are passed, so a key that is found but whose state
    // cannot be fetched can be worded differently from a key the machine lacks.
    AppendEntryRefText(text, container, key, allowAny, false, FindStateIndex(0), machine->FindState(key, 0));
}

void gcStateRef::FunctionToString(std::string& text, bool allowAny, bool withMachine) const {
    text.clear();
    AppendMachinePart(text, container, withMachine);
    const gcStateMachine* machine = GetMachine();
    if (machine == nullptr) return;
    if (withMachine) text += ".";
    AppendEntryRefText(text, container, key, allowAny, false, FindStateFunctionIndex(0),
                       machine->FindStateFunction(key, 0));
}

// ---- States ----

gcState::gcState(cBase* owner) : cNamed(owner) {
    // The key stays 0, so a new state in a derived machine knows which machine its parent belongs
    // to but does not yet name a state there. In a machine without a resolving base the parent
    // stays empty.
    if (const gcStateMachine* machine = gcStateMachine::Cast(owner); machine != nullptr && machine->GetBase() != nullptr) {
        parent = gcStateRef{machine->base, 0};
    }
}

gcStateMachine* gcState::GetMachine() const {
    return gcStateMachine::Cast(owner);
}

// A state outside a machine gives an empty handle with its key, so the result does not resolve.
gcStateRef gcState::GetRef() const {
    const gcStateMachine* machine = GetMachine();
    return gcStateRef{machine != nullptr ? machine->GetHandle() : cObjectHandle{}, key};
}

gcState* gcState::GetParentState() const {
    return parent.GetState();
}

// The order of the fields is the stored format and must match Read. The key and parent are also
// written in the machine's state prefixes.
void gcState::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cNamed::Write(stream);
    chunk.WriteUInt32(key);
    parent.Write(chunk);
    handlers.Write(chunk);
    chunk.End();
}

bool gcState::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcState")) return false;
    bool ok = cNamed::Read(stream, pool);
    key = chunk.ReadUInt32();
    // The read stands left of && so that it runs even when an earlier part failed; the failure is
    // still kept in ok.
    ok = parent.Read(chunk) && ok;
    ok = handlers.Read(chunk, gcStateHandlerBase::GetStaticType()) && ok;
    return chunk.End() && ok;
}

// An overriding state shows the name of the state it overrides at the top of the chain, not its
// own. The buffer must hold cNameKey::kTextSize bytes, since that many are copied whatever the
// length of the name.
void gcState::GetDisplayName(char* buffer) const {
    const gcState* top = this;
    WalkChain(
        GetParentState(), [](gcState* state) { return state->GetParentState(); },
        [&](gcState* state) {
            // The walk begins at the parent, so this state is not among the passed links. If a
            // cycle leads back here, top becomes this state again and the walk stops, giving its
            // own name.
            top = state;
            return state != this;
        });
    std::memcpy(buffer, top->name.text, cNameKey::kTextSize);
}

// The parent argument is left unnamed, as naming it would hide the field parent used below.
// Handlers are visited with this state as their parent object.
void gcState::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context, void* context2) {
    VisitHandle(parent.container, mask, this, callback, context, context2);
    for (uint32_t i = 0, n = handlers.GetCount(); i < n; ++i) {
        if (cBase* handler = handlers.GetElement(i)) handler->VisitReferences(mask, this, callback, context, context2);
    }
}

void gcState::CopyFrom(const cBase* other) {
    const gcState* source = Cast(other);
    if (source == nullptr || source == this) return;
    cNamed::CopyFrom(source);
    key = source->key;
    // The parent is copied unchanged, unlike a machine's start state, which is pointed into the
    // copy when it named the source machine.
    parent = source->parent;
    handlers.CopyFrom(source->handlers);
}

// ---- State functions ----

void gcStateFunction::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cNamed::Write(stream);
    chunk.WriteUInt32(key);
    body.Write(stream);
    chunk.End();
}

bool gcStateFunction::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcStateFunction")) return false;
    bool ok = cNamed::Read(stream, pool);
    key = chunk.ReadUInt32();
    // The body takes the pool found for this function, not the pool argument that the name part is
    // read with.
    ok = body.Read(stream, cMemPool::FindOwner(this)) && ok;
    return chunk.End() && ok;
}

void gcStateFunction::GetDisplayName(char* buffer) const {
    std::memcpy(buffer, name.text, cNameKey::kTextSize);
}

void gcStateFunction::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context, void* context2) {
    body.VisitReferences(mask, this, callback, context, context2);
}

void gcStateFunction::CopyFrom(const cBase* other) {
    const gcStateFunction* source = Cast(other);
    if (source == nullptr || source == this) return;
    cNamed::CopyFrom(source);
    body.CopyFrom(&source->body);
    key = source->key;
}

// ---- Machines ----

gcState* gcStateMachine::FindState(uint32_t key, int32_t offset) const {
    const int32_t index = FindEntryIndex(states, key, offset, [](const cBase& e) { return StateKey(static_cast<const gcState&>(e)); });
    return index >= 0 ? static_cast<gcState*>(states.GetElement(static_cast<uint32_t>(index))) : nullptr;
}

gcStateFunction* gcStateMachine::FindStateFunction(uint32_t key, int32_t offset) const {
    const int32_t index =
        FindEntryIndex(functions, key, offset, [](const cBase& e) { return FunctionKey(static_cast<const gcStateFunction&>(e)); });
    return index >= 0 ? static_cast<gcStateFunction*>(functions.GetElement(static_cast<uint32_t>(index))) : nullptr;
}

// The negative test must come before the cast, since -1 as unsigned would be a huge index. The
// reference carries the state's full key, which may have bits above the slot, so it equals the one
// from GetRef.
gcStateRef gcStateMachine::StateRef(int32_t slot) const {
    const gcState* state = slot >= 0 && static_cast<uint32_t>(slot) < states.GetCount()
                               ? static_cast<const gcState*>(states.GetElement(static_cast<uint32_t>(slot)))
                               : nullptr;
    return state != nullptr ? gcStateRef{GetHandle(), state->key} : gcStateRef{};
}

namespace {

template <class T>
void PutInSlot(cObjectArray& array, T* object) {
    // The low 16 bits choose the slot: key 0x00030005 goes to slot 5, and an array of 2 first
    // grows to 6. The object must not be null and must have its key set before this call. An
    // object already in the slot is replaced.
    const uint32_t slot = object->key & 0xFFFFu;
    if (slot >= array.GetCount() && !array.Resize(slot + 1)) return;
    array.SetElement(slot, object);
}

}  // namespace

void gcStateMachine::SetState(gcState* state) {
    PutInSlot(states, state);
}

void gcStateMachine::SetFunction(gcStateFunction* function) {
    PutInSlot(functions, function);
}

void gcStateMachine::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    const uint32_t count = states.GetCount();
    chunk.WriteUInt32(count);
    // Empty slots are written as a single 0 byte, so the position of a prefix is the slot of its
    // state. The keys and parents go ahead of the array so that a reader has the states in place
    // with their keys before any handler is read.
    for (uint32_t i = 0; i < count; ++i) {
        const gcState* state = static_cast<const gcState*>(states.GetElement(i));
        chunk.WriteUInt8(state != nullptr ? 1 : 0);
        if (state == nullptr) continue;
        chunk.WriteUInt32(state->key);
        state->parent.Write(chunk);
    }
    base.Write(chunk);
    startState.Write(chunk);
    states.Write(chunk);
    functions.Write(chunk);
    defaultHandlers.Write(chunk);
    chunk.End();
}

namespace {

// The version-4 state prefixes: the states array sized and its slots made
// to match before the array itself is read.
bool ReadStatePrefixes(cChunkReader& chunk, gcStateMachine& machine, cMemPool* pool) {
    const uint32_t count = chunk.ReadUInt32();
    if (!chunk.IsOk()) return false;
    // Each prefix takes at least its presence byte.
    if (count > gcStateMachine::kMaxStates || count > chunk.stream->BytesLeft()) {
        DataLog("gcStateMachine \"%s\": %u states do not fit, skipped", machine.name.text, count);
        chunk.stream->Fail();
        return false;
    }
    if (!machine.states.Resize(count)) {
        chunk.stream->Fail();
        return false;
    }
    bool ok = true;
    for (uint32_t i = 0; i < count && chunk.IsOk(); ++i) {
        const bool present = chunk.ReadUInt8() != 0;
        if (!present) {
            machine.states.SetElement(i, nullptr);
            continue;
        }
        // A state already in the slot is reused, so reading over a loaded machine keeps the state
        // objects and pointers to them; only empty slots get a new one, owned by the machine.
        gcState* state = static_cast<gcState*>(machine.states.GetElement(i));
        if (state == nullptr) {
            state = static_cast<gcState*>(cType::Find(TypeId::gcState)->factory(pool, &machine));
            if (state == nullptr) return false;
            machine.states.SetElement(i, state);
        }
        state->key = chunk.ReadUInt32();
        ok = state->parent.Read(chunk) && ok;
    }
    return ok && chunk.IsOk();
}

}  // namespace

// Version 3 has no state prefixes and goes straight to the base. The object part uses the pool
// argument, while new states and the base handle use the pool found for the machine itself. Once a
// part has failed the arrays are not read, but the chunk is still ended and the table build still
// runs.
bool gcStateMachine::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != 3 && chunk.version != 4) return chunk.SkipUnknownVersion("gcStateMachine");
    bool ok = cObject::Read(stream, pool);
    cMemPool* own = cMemPool::FindOwner(this);
    if (chunk.version == 4) ok = ok && ReadStatePrefixes(chunk, *this, own);
    if (ok) {
        base = cObjectHandle{};
        ok = base.Read(chunk, own);
        // Read even when the base handle failed, whereas the three arrays below need everything
        // before them to have succeeded.
        ok = startState.Read(chunk) && ok;
        ok = ok && states.Read(chunk, gcState::GetStaticType());
        ok = ok && functions.Read(chunk, gcStateFunction::GetStaticType());
        ok = ok && defaultHandlers.Read(chunk, gcStateDefaultHandler::GetStaticType());
    }
    ok = chunk.End() && ok;
    BuildStateTable();
    return ok;
}

void gcStateMachine::Initialise(cMemPool*, uint32_t) {
    // The search starts at this machine, so a start state inherited from a base becomes this
    // machine's override of it, if there is one.
    if (startState.GetState() != nullptr) startState = ResolveOverride(this, startState);
    const gcStateMachine* baseMachine = GetBase();
    for (uint32_t i = 0, n = states.GetCount(); i < n; ++i) {
        gcState* state = static_cast<gcState*>(states.GetElement(i));
        if (state == nullptr) continue;
        if (baseMachine == nullptr) {
            state->parent = gcStateRef{};
            continue;
        }
        // The search starts at the base, not at this machine: from here it would meet this very
        // state, whose parent is the reference sought, and make the state its own parent.
        if (state->parent.GetMachine() != nullptr) state->parent = ResolveOverride(baseMachine, state->parent);
        // Covers both a parent whose machine did not resolve, which keeps its key, and one for
        // which no state was found, which ResolveOverride has just cleared to key 0.
        if (state->parent.GetMachine() == nullptr) state->parent.container = base;
    }
}

// The machine's own handles and elements are reported with the machine as parent; only the object
// part gets the caller's parent. The raw machine pointers in the state table are not reported.
void gcStateMachine::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(base, mask, this, callback, context, context2);
    VisitHandle(startState.container, mask, this, callback, context, context2);
    for (cObjectArray* array : {&states, &functions, &defaultHandlers}) {
        for (uint32_t i = 0, n = array->GetCount(); i < n; ++i) {
            if (cBase* element = array->GetElement(i)) element->VisitReferences(mask, this, callback, context, context2);
        }
    }
}

void gcStateMachine::CopyFrom(const cBase* other) {
    const gcStateMachine* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    base = source->base;
    startState = source->startState;
    // A start state in the source machine must move to the copy, while one in a base machine is
    // shared by both and stays.
    if (startState.container == source->GetHandle()) startState.container = GetHandle();
    states.CopyFrom(source->states);
    functions.CopyFrom(source->functions);
    defaultHandlers.CopyFrom(source->defaultHandlers);
    stateTable.Assign(source->stateTable);
    // The table is copied rather than rebuilt. Entries for the source's own states and overrides
    // now name this machine with the same slot; inherited entries go on naming the base machines.
    for (int32_t i = 0; i < stateTable.GetCount(); ++i) {
        if (stateTable.data[i].machine == source) stateTable.data[i].machine = this;
    }
}

// A machine counts as deriving from itself, and null gives false.
bool gcStateMachine::IsOrDerivesFrom(const gcStateMachine* machine) const {
    bool found = false;
    WalkChain(
        this, [](const gcStateMachine* m) -> const gcStateMachine* { return m->GetBase(); },
        [&](const gcStateMachine* m) {
            found = m == machine;
            return !found;
        });
    return found && machine != nullptr;
}

namespace {

// The machine's chain of bases ends (a resolving base is not met twice
// within the step limit).
bool ChainEnds(const gcStateMachine* machine) {
    int32_t steps = 0;
    const gcStateMachine* last = machine;
    WalkChain(
        machine, [](const gcStateMachine* m) -> const gcStateMachine* { return m->GetBase(); },
        [&](const gcStateMachine* m) {
            ++steps;
            last = m;
            return true;
        });
    // A cycle stops the walk at a machine that still has a base, so the first test fails. The
    // second refuses chains that use up the limit: 63 machines pass, 64 do not.
    return last->GetBase() == nullptr && steps < kMaxStateChainSteps;
}

}  // namespace

// The chain is checked once here, before the recursive overload goes down through the bases and
// builds their tables too.
void gcStateMachine::BuildStateTable() {
    if (!ChainEnds(this)) {
        DataLog("gcStateMachine \"%s\": its chain of base machines does not end, no state table", name.text);
        stateTable.Clear();
        return;
    }
    static_cast<void>(BuildStateTable(0));
}

// Builds the base's table first, because its size gives the position of this machine's own states.
// If the base has 3 entries and this machine 2 states, the table has 5: entries 0 to 2 inherited
// or overridden, 3 and 4 its own.
bool gcStateMachine::BuildStateTable(int32_t depth) {
    gcStateMachine* baseMachine = GetBase();
    int32_t baseCount = 0;
    if (baseMachine != nullptr) {
        if ((baseMachine->flags & kLoaded) == 0 || depth >= kMaxStateChainSteps) return false;
        if (!baseMachine->BuildStateTable(depth + 1)) return false;
        baseCount = baseMachine->stateTable.GetCount();
    }
    const int32_t count = baseCount + static_cast<int32_t>(states.GetCount());
    if (count != stateTable.GetCount()) {
        stateTable.Clear();
        if (!stateTable.Resize(count)) return false;
    }
    // A filled first entry marks a table of the right size as built, and it is kept. When the
    // first entry is empty, as with no state in slot 0, the table is filled again on each call.
    if (count == 0 || stateTable.data[0].machine != nullptr) return true;
    for (int32_t i = 0; i < baseCount; ++i) {
        const gcStateTableEntry& inherited = baseMachine->stateTable.data[i];
        stateTable.data[i] = inherited;
        if (inherited.machine == nullptr) continue;
        // The base's entry may already name an override, so a state here replaces it only if its
        // parent is that most derived state, not an older one beneath it. If base entry 2 is the
        // parent of slot 1 here, entry 2 becomes this machine with slot 1. The first matching slot
        // wins.
        const gcStateRef baseState = inherited.machine->StateRef(inherited.slot);
        for (uint32_t j = 0, n = states.GetCount(); j < n; ++j) {
            const gcState* state = static_cast<const gcState*>(states.GetElement(j));
            if (state != nullptr && state->parent == baseState) {
                stateTable.data[i] = gcStateTableEntry{this, static_cast<int32_t>(j)};
                break;
            }
        }
    }
    // An overriding state appears twice, at the inherited position and again here. Empty slots
    // keep an empty entry so that slot numbers still line up with positions.
    for (uint32_t j = 0, n = states.GetCount(); j < n; ++j) {
        stateTable.data[baseCount + static_cast<int32_t>(j)] =
            states.GetElement(j) != nullptr ? gcStateTableEntry{this, static_cast<int32_t>(j)} : gcStateTableEntry{};
    }
    return true;
}

// Searches from the given machine down to its root base, and by slot within each, so the first hit
// is the most derived. If C derives from B and B from A, and only B overrides A's state S, a
// search for S from C finds nothing in C and returns B's state.
gcStateRef gcStateMachine::ResolveOverride(const gcStateMachine* machine, const gcStateRef& ref) {
    if (ref.GetState() == nullptr) return gcStateRef{};
    gcStateRef result;
    WalkChain(
        machine, [](const gcStateMachine* m) -> const gcStateMachine* { return m->GetBase(); },
        [&](const gcStateMachine* m) {
            for (uint32_t i = 0, n = m->states.GetCount(); i < n; ++i) {
                const gcState* start = static_cast<const gcState*>(m->states.GetElement(i));
                const gcStateRef startRef{m->GetHandle(), start != nullptr ? start->key : 0};
                if (startRef == ref) {
                    result = startRef;
                    return false;
                }
                bool reached = false;
                WalkChain(
                    start, [](const gcState* s) -> const gcState* { return s->GetParentState(); },
                    [&](const gcState* s) {
                        // Compares the parent reference of each link, so an indirect override
                        // counts as well as a direct one. An empty slot has no links and leaves
                        // reached false.
                        reached = s->parent == ref;
                        return !reached;
                    });
                if (reached) {
                    result = startRef;
                    return false;
                }
            }
            return true;
        });
    return result;
}

// Relies on a state keeping the same index in the tables of its machine and of the machines
// derived from it. For slot 1 of an owner whose base has a table of 3 the index is 4, and the
// entry there names the latest override. The tables must have been built; an index past the end
// gives an empty reference.
gcStateRef gcStateMachine::ResolveVirtualState(const gcStateRef& ref) const {
    const gcStateMachine* owner = ref.GetMachine();
    if (owner == nullptr || !IsOrDerivesFrom(owner) || !owner->HasState(ref.key, 0)) return gcStateRef{};
    const gcStateMachine* ownerBase = owner->GetBase();
    const int32_t index = static_cast<int32_t>(ref.key & 0xFFFFu) + (ownerBase != nullptr ? ownerBase->stateTable.GetCount() : 0);
    if (index >= stateTable.GetCount()) return gcStateRef{};
    const gcStateTableEntry& entry = stateTable.data[index];
    return entry.machine != nullptr ? entry.machine->StateRef(entry.slot) : gcStateRef{};
}

// The search begins with the object itself, so a machine is its own owning machine. The step limit
// also ends a cycle of owners.
gcStateMachine* FindOwningMachine(const cBase* object) {
    for (int32_t steps = 0; object != nullptr && steps < kMaxStateChainSteps; ++steps, object = object->owner) {
        if (gcStateMachine* machine = gcStateMachine::Cast(const_cast<cBase*>(object))) return machine;
    }
    return nullptr;
}

void RepointIntoCopy(gcStateRef& ref, const cBase* source, const cBase* copy) {
    const gcStateMachine* from = FindOwningMachine(source);
    // References to other machines, such as a parent in the base, are left alone, as is everything
    // when the source is in no machine.
    if (from == nullptr || ref.GetMachine() != from) return;
    const gcStateMachine* to = FindOwningMachine(copy);
    ref.container = to != nullptr ? to->GetHandle() : cObjectHandle{};
}

// ---- Look-ups for entry references ----

namespace {

cBase* FindMachineState(cBase* container, uint32_t key, int32_t offset) {
    const gcStateMachine* machine = gcStateMachine::Cast(container);
    return machine != nullptr ? machine->FindState(key, offset) : nullptr;
}

// Runs the full search and tests its result, so the two look-ups cannot disagree on whether a
// state is there.
bool HasMachineState(cBase* container, uint32_t key, int32_t offset) {
    return FindMachineState(container, key, offset) != nullptr;
}

cBase* FindMachineFunction(cBase* container, uint32_t key, int32_t offset) {
    const gcStateMachine* machine = gcStateMachine::Cast(container);
    return machine != nullptr ? machine->FindStateFunction(key, offset) : nullptr;
}

bool HasMachineFunction(cBase* container, uint32_t key, int32_t offset) {
    return FindMachineFunction(container, key, offset) != nullptr;
}

}  // namespace

void InstallStateMachineLookUps() {
    // The state pair goes before the function pair. Both finders have the same signature, as do
    // both tests, so swapping the pairs would still compile but would look up the wrong kind of
    // entry.
    InstallStateMachineServices(FindMachineState, HasMachineState, FindMachineFunction, HasMachineFunction);
}
