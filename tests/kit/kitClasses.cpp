#include "tests/kit/kitClasses.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cEntryRef.h"
#include "cCore/cTypeTable.h"

namespace kit {

cType* StandaloneObject::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::StandaloneObject, cObject::GetStaticType(),
                                         FactoryOf<StandaloneObject>(), "Tests", "tst", cType::kStandalone);
    return type;
}

cType* PlainObject::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::PlainObject, cObject::GetStaticType(),
                                         FactoryOf<PlainObject>(), nullptr, nullptr, 0);
    return type;
}

void PlainObject::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    cObject::Write(stream);
    chunk.WriteUInt32(value);
    chunk.End();
}

bool PlainObject::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, 1, 0)) {
        return false;
    }
    if (chunk.version != 1 || !cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    value = chunk.ReadUInt32();
    return chunk.End();
}

void PlainObject::CopyFrom(const cBase* other) {
    const PlainObject* source = Cast(other);
    if (source == nullptr) {
        return;
    }
    cObject::CopyFrom(source);
    value = source->value;
}

cType* AbstractBase::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::AbstractBase, cBase::GetStaticType(),
                                         FactoryOf<AbstractBase>(), nullptr, nullptr, 0);
    return type;
}

cType* OtherBase::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::OtherBase, cBase::GetStaticType(),
                                         FactoryOf<OtherBase>(), nullptr, nullptr, 0);
    return type;
}

cType* Holder::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::Holder, cObject::GetStaticType(),
                                         FactoryOf<Holder>(), nullptr, nullptr, 0);
    return type;
}

void Holder::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, 1);
    cObject::Write(stream);
    child.Write(chunk);
    items.Write(chunk);
    reference.Write(chunk);
    chunk.End();
}

bool Holder::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, 1, 0)) {
        return false;
    }
    if (chunk.version != 1 || !cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = child.Read(chunk, cNamed::GetStaticType());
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
    reference = source->reference;
}

cType* FakeEntry::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::FakeEntry, cBase::GetStaticType(),
                                         FactoryOf<FakeEntry>(), nullptr, nullptr, 0);
    return type;
}

void FakeEntry::CopyFrom(const cBase* other) {
    if (const FakeEntry* source = Cast(other)) {
        key = source->key;
        functionKey = source->functionKey;
    }
}

cType* FakeStringTable::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::FakeStringTable, cObject::GetStaticType(),
                                         FactoryOf<FakeStringTable>(), nullptr, nullptr, 0);
    return type;
}

void FakeStringTable::CopyFrom(const cBase* other) {
    if (const FakeStringTable* source = Cast(other)) {
        cObject::CopyFrom(source);
        strings.CopyFrom(source->strings);
    }
}

cType* FakeStateMachine::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, TestTypeId::FakeStateMachine, cObject::GetStaticType(),
                                         FactoryOf<FakeStateMachine>(), nullptr, nullptr, 0);
    return type;
}

void FakeStateMachine::CopyFrom(const cBase* other) {
    if (const FakeStateMachine* source = Cast(other)) {
        cObject::CopyFrom(source);
        states = source->states;
        functions = source->functions;
    }
}

namespace {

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
    int32_t index = table != nullptr ? FindEntryIndex(table->strings, key, offset, EntryKey) : -1;
    return index >= 0 ? table->strings.GetElement(static_cast<uint32_t>(index)) : nullptr;
}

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
    InstallStateMachineServices(FindState, HasState, FindStateFunction, HasStateFunction);
}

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
}

const char* ClassName(uint32_t id) {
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
        default: return nullptr;
    }
}

}  // namespace kit
