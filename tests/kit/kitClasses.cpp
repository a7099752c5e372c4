/*
 * Implements the kit's small serialisable classes, look-ups over fake script containers, and the
 * registration and naming of the class ids. The Write methods with fields to store open a version
 * 1 chunk, let the base class write first, then add their own fields; Read must take the same
 * fields in the same order. CopyFrom casts its argument and does nothing when the class does not
 * fit. The look-ups work only after InstallFakeEntryServices has handed them to the entry
 * services.
 */
#include "tests/kit/kitClasses.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cEntryRef.h"
#include "cCore/cTypeTable.h"

namespace kit {

KIT_IMPLEMENT_CLASS(StandaloneObject, cObject, "Tests", "tst", cType::kStandalone);

KIT_IMPLEMENT_CLASS(PlainObject, cObject, nullptr, nullptr, 0);

void PlainObject::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    cObject::Write(stream);
    chunk.WriteUInt32(value);
    chunk.End();
}

bool PlainObject::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, "PlainObject")) {
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        // Once the chunk is open, a failed base read leaves it through Skip instead of End, and
        // value keeps what it had.
        chunk.Skip();
        return false;
    }
    value = chunk.ReadUInt32();
    // The result of End decides success, so a false return can still leave value overwritten.
    return chunk.End();
}

void PlainObject::CopyFrom(const cBase* other) {
    // Referrer::CopyFrom passes a Referrer here through the base call, so this cast has to accept
    // derived classes.
    const PlainObject* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    cObject::CopyFrom(source);
    value = source->value;
}

KIT_IMPLEMENT_CLASS(AbstractBase, cBase, nullptr, nullptr, 0);

KIT_IMPLEMENT_CLASS(OtherBase, cBase, nullptr, nullptr, 0);

KIT_IMPLEMENT_CLASS(Holder, cObject, nullptr, nullptr, 0);

void Holder::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    cObject::Write(stream);
    // Child, items, reference is the stored order; changing it here means changing Read as well.
    child.Write(chunk);
    items.Write(chunk);
    reference.Write(chunk);
    chunk.End();
}

bool Holder::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, "Holder")) {
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = child.Read(chunk, cNamed::GetStaticType());
    // The read stands left of && so that it runs even when an earlier one failed; written as ok &&
    // items.Read(chunk), a bad child would leave the later fields unread. The return line calls
    // End first for the same reason.
    ok = items.Read(chunk) && ok;
    ok = reference.Read(chunk, pool) && ok;
    return chunk.End() && ok;
}

void Holder::CopyFrom(const cBase* other) {
    const Holder* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    cObject::CopyFrom(source);
    child.Assign(source->child);
    items.CopyFrom(source->items);
    // Only the handle is copied, so both holders refer to the same object.
    reference = source->reference;
}

KIT_IMPLEMENT_CLASS(FakeEntry, cBase, nullptr, nullptr, 0);

void FakeEntry::CopyFrom(const cBase* other) {
    if (const FakeEntry* source = Cast(other)) {
        key = source->key;
        functionKey = source->functionKey;
    }
}

KIT_IMPLEMENT_CLASS(FakeStringTable, cObject, nullptr, nullptr, 0);

void FakeStringTable::CopyFrom(const cBase* other) {
    if (const FakeStringTable* source = Cast(other)) {
        cObject::CopyFrom(source);
        strings.CopyFrom(source->strings);
    }
}

KIT_IMPLEMENT_CLASS(FakeStateMachine, cObject, nullptr, nullptr, 0);

void FakeStateMachine::CopyFrom(const cBase* other) {
    if (const FakeStateMachine* source = Cast(other)) {
        cObject::CopyFrom(source);
        // The arrays hold borrowed pointers, so the copy shares its entries with the source, and
        // whoever made them must keep them alive for both.
        states = source->states;
        functions = source->functions;
    }
}

namespace {

// An element that is no FakeEntry yields 0, which is also the key of a FakeEntry nobody has set;
// tests should search for non-zero keys.
uint32_t EntryKey(const cBase& entry) {
    const FakeEntry* fake = FakeEntry::Cast(&entry);
    return fake != nullptr ? fake->key : 0;
}

uint32_t FunctionKey(const cBase& entry) {
    const FakeEntry* fake = FakeEntry::Cast(&entry);
    return fake != nullptr ? fake->functionKey : 0;
}

cBase* FindString(cBase* container, uint32_t key, int32_t offset) {
    FakeStringTable* table = FakeStringTable::Cast(container);
    // A container of the wrong class takes the same path as a missing key: the index becomes -1
    // and the null table is not touched.
    int32_t index = table != nullptr ? FindEntryIndex(table->strings, key, offset, EntryKey) : -1;
    return index >= 0 ? table->strings.GetElement(static_cast<uint32_t>(index)) : nullptr;
}

// Asking through FindString keeps the two answers from ever disagreeing.
bool HasString(cBase* container, uint32_t key, int32_t offset) {
    return FindString(container, key, offset) != nullptr;
}

cBase* FindState(cBase* container, uint32_t key, int32_t offset) {
    FakeStateMachine* machine = FakeStateMachine::Cast(container);
    int32_t index = machine != nullptr ? FindEntryIndex(machine->states, key, offset, EntryKey) : -1;
    return index >= 0 ? machine->states[index] : nullptr;
}

bool HasState(cBase* container, uint32_t key, int32_t offset) {
    return FindState(container, key, offset) != nullptr;
}

// Searches the other array by the other key word. An entry with key 5 and functionKey 9 placed in
// both arrays is found as a state under 5 and as a function under 9.
cBase* FindStateFunction(cBase* container, uint32_t key, int32_t offset) {
    FakeStateMachine* machine = FakeStateMachine::Cast(container);
    int32_t index = machine != nullptr ? FindEntryIndex(machine->functions, key, offset, FunctionKey) : -1;
    return index >= 0 ? machine->functions[index] : nullptr;
}

bool HasStateFunction(cBase* container, uint32_t key, int32_t offset) {
    return FindStateFunction(container, key, offset) != nullptr;
}

}  // namespace

void InstallFakeEntryServices() {
    InstallStringTableServices(FindString, HasString);
    // FindState and FindStateFunction share one signature, as do the two Has functions, so
    // swapping them would still compile but search the wrong array.
    InstallStateMachineServices(FindState, HasState, FindStateFunction, HasStateFunction);
}

KIT_IMPLEMENT_CLASS(Referrer, PlainObject, nullptr, nullptr, 0);

void Referrer::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    // The base call opens a PlainObject chunk inside this one, so each level of the class
    // hierarchy checks its own version when read.
    PlainObject::Write(stream);
    target.Write(chunk);
    chunk.End();
}

bool Referrer::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, "Referrer")) {
        return false;
    }
    if (!PlainObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = target.Read(chunk, pool);
    return chunk.End() && ok;
}

void Referrer::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                               void* context2) {
    // The object's own visit comes first, with the caller's parent; the target is then visited
    // with this object as its parent.
    PlainObject::VisitReferences(mask, parent, callback, context, context2);
    cObject* object = target.Get();
    // A target that already carries one of the walk's marks is not entered again, which lets a
    // marking walk end when two Referrers point at each other. If the mask has no bit of
    // kReferenceMarks, the test gives 0 and the target is always visited.
    if (object != nullptr && (object->flags & mask & cObject::kReferenceMarks) == 0) {
        object->VisitReferences(mask, this, callback, context, context2);
    }
}

void Referrer::CopyFrom(const cBase* other) {
    const Referrer* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    PlainObject::CopyFrom(source);
    target = source->target;
}

KIT_IMPLEMENT_CLASS(SilentObject, cObject, "Tests", "tst", cType::kStandalone);

KIT_IMPLEMENT_CLASS(Record, cObject, "Records", "rec", cType::kStandalone);

void Record::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    cObject::Write(stream);
    chunk.WriteUInt32(value);
    child.Write(chunk);
    chunk.End();
}

bool Record::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, "Record")) {
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    value = chunk.ReadUInt32();
    // The child is read as a PlainObject, and its result is kept aside so that End still runs
    // after a failure.
    bool ok = child.Read(chunk, PlainObject::GetStaticType());
    return chunk.End() && ok;
}

void Record::CopyFrom(const cBase* other) {
    const Record* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    cObject::CopyFrom(source);
    value = source->value;
    child.Assign(source->child);
}

// The registered parent is cGroup although the class derives through the cGroupOf template, so the
// template adds no level to the type tree.
KIT_IMPLEMENT_CLASS(StandaloneGroup, cGroup, nullptr, nullptr, 0);

KIT_IMPLEMENT_CLASS(PlainGroup, cGroup, nullptr, nullptr, 0);

KIT_IMPLEMENT_CLASS(CountedObject, cObject, nullptr, nullptr, 0);

KIT_IMPLEMENT_CLASS(CountedGroup, cGroup, nullptr, nullptr, 0);

TestFactory::TestFactory(cBase* owner) : cFactory(owner) {
    // The groups are made in the pool that holds the factory itself. Their order is fixed, because
    // Standalones() and Plains() cast slots 0 and 1 without a check.
    cMemPool* pool = cMemPool::FindOwner(this);
    groups[0] = static_cast<cGroup*>(CreateInPool<StandaloneGroup>(pool, this));
    groups[1] = static_cast<cGroup*>(CreateInPool<PlainGroup>(pool, this));
}

TestFactory::~TestFactory() {
    // This has to happen here: once the base destructor runs, the groups array is gone and virtual
    // calls no longer reach this class's GetGroups.
    DeleteGroups();
}

KIT_IMPLEMENT_CLASS(TestFactory, cFactory, "Factories", "fct", cType::kStandalone);

void TestFactory::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    cFactory::Write(stream);
    // The groups are written before End, so they lie inside the factory's chunk. The cast is
    // needed because WriteGroups is called on a non-const factory.
    const_cast<TestFactory*>(this)->WriteGroups(stream);
    chunk.End();
}

bool TestFactory::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, 1, "TestFactory")) {
        return false;
    }
    if (!cFactory::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    // Uses the factory's own pool, as the constructor does, not the pool passed in.
    bool ok = ReadGroups(stream, cMemPool::FindOwner(this));
    return chunk.End() && ok;
}

// Hands out the live array, not a copy; count must not be null.
cGroup** TestFactory::GetGroups(uint32_t* count) {
    *count = kGroupCount;
    return groups;
}

// Only the first childCount of the four slots are reported, so a test that fills a slot must raise
// the count too.
cFactory** TestFactory::GetChildFactories(uint32_t* count) {
    *count = childCount;
    return children;
}

// A type is registered on the first call of its GetStaticType, so calling each one makes the ids
// known before a test mentions the class. Further calls return the same type, so running this
// twice does no harm. A new class in this group needs a line here.
void RegisterKitClasses() {
    RegisterCoreClasses();
    StandaloneObject::GetStaticType();
    PlainObject::GetStaticType();
    AbstractBase::GetStaticType();
    OtherBase::GetStaticType();
    Holder::GetStaticType();
    FakeEntry::GetStaticType();
    FakeStringTable::GetStaticType();
    FakeStateMachine::GetStaticType();
    Referrer::GetStaticType();
    SilentObject::GetStaticType();
    Record::GetStaticType();
    StandaloneGroup::GetStaticType();
    PlainGroup::GetStaticType();
    CountedObject::GetStaticType();
    CountedGroup::GetStaticType();
    TestFactory::GetStaticType();
}

const char* ClassName(uint32_t id) {
    // The id table is asked first; the switch serves only ids it does not list.
    if (const cTypeTableRow* row = FindTypeTableRow(id)) {
        return row->className;
    }
    switch (id) {
        case TestTypeId::StandaloneObject: return "StandaloneObject";
        case TestTypeId::PlainObject: return "PlainObject";
        case TestTypeId::AbstractBase: return "AbstractBase";
        case TestTypeId::OtherBase: return "OtherBase";
        case TestTypeId::Holder: return "Holder";
        case TestTypeId::FakeEntry: return "FakeEntry";
        case TestTypeId::FakeStringTable: return "FakeStringTable";
        case TestTypeId::FakeStateMachine: return "FakeStateMachine";
        case TestTypeId::Referrer: return "Referrer";
        case TestTypeId::SilentObject: return "SilentObject";
        case TestTypeId::Record: return "Record";
        case TestTypeId::StandaloneGroup: return "StandaloneGroup";
        case TestTypeId::PlainGroup: return "PlainGroup";
        case TestTypeId::TestFactory: return "TestFactory";
        // This class and the next are defined elsewhere; naming them takes only their ids.
        case TestTypeId::ScriptFactory: return "ScriptFactory";
        case TestTypeId::TestStringValue: return "TestStringValue";
        default: return nullptr;
    }
}

}  // namespace kit
