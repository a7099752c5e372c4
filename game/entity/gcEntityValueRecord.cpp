/*
 * Stores, copies and hands out the floats keyed by one enumeration. Write and Read use the same
 * order, key first and then values. CopyValuesTo is where the key is checked, so a record can be
 * loaded before its enumeration resolves.
 */
#include "game/entity/gcEntityValueRecord.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cType.h"
#include "game/data/gcEnumeration.h"
#include "game/entity/gcEntityLog.h"

cType* gcEntityValueRecord::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, kTypeId, cBase::GetStaticType(),
                                         FactoryOf<gcEntityValueRecord>(), nullptr, nullptr, 0);
    return type;
}

void gcEntityValueRecord::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    enumeration.Write(chunk);
    values.Write(chunk);
    chunk.End();
}

bool gcEntityValueRecord::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcEntityValueRecord")) return false;
    bool ok = enumeration.Read(chunk, pool);
    ok = values.Read(chunk) && ok;
    // A failure in either part drops the floats, so no values are left under a key that was not
    // read properly.
    if (!ok) values.Clear();
    return chunk.End() && ok;
}

void gcEntityValueRecord::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context,
                                          void* context2) {
    VisitHandle(enumeration, mask, this, callback, context, context2);
}

void gcEntityValueRecord::CopyFrom(const cBase* other) {
    const gcEntityValueRecord* source = Cast(other);
    // Null or another type leaves the record as it is, unlike gcEntityTemplate::CopyFrom, which
    // resets.
    if (source == nullptr || source == this) return;
    enumeration = source->enumeration;
    values.Assign(source->values);
}

void gcEntityValueRecord::CopyValuesTo(cArray<float>& out) const {
    if (!out.Resize(values.GetCount(), 0.0f)) return;
    cObject* key = enumeration.Get();
    const bool isEnumeration = key != nullptr && gcEnumeration::Cast(key) != nullptr;
    for (int32_t i = 0; i < out.GetCount(); ++i) out[i] = isEnumeration ? values[i] : 0.0f;
    // A key that does not resolve gives zeros silently; one that resolves to the wrong type is
    // logged once, which is why keyReported is mutable.
    if (key != nullptr && !isEnumeration && !keyReported) {
        keyReported = true;
        EntityLog("entity value record: key %08X%08X is no enumeration; its values are 0", key->id.word0,
                  key->id.word1);
    }
}
