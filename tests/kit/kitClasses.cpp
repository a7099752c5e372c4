#include "tests/kit/kitClasses.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCoreStartUp.h"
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

void RegisterKitClasses() {
    RegisterCoreClasses();
    StandaloneObject::GetStaticType();
    PlainObject::GetStaticType();
    AbstractBase::GetStaticType();
    OtherBase::GetStaticType();
    Holder::GetStaticType();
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
        default: return nullptr;
    }
}

}  // namespace kit
