/*
 * Stores, loads and copies a placement. Its chunk holds the base object's data first, then the
 * transform and the value, and Read must take them in the order Write lays them down.
 */
#include "engine/world/path/ePoint.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

BRZ_IMPLEMENT_CLASS(ePoint, cObject, TypeId::ePoint);

ePoint::ePoint(cBase* owner) : cObject(owner) {
    transform.SetIdentity();
}

void ePoint::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    transform.Write(chunk);
    chunk.WriteUInt32(value);
    chunk.End();
}

bool ePoint::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "ePoint")) return false;
    if (!cObject::Read(stream, pool)) {
        WorldLog("ePoint: object part damaged, skipped");
        chunk.Skip();
        return false;
    }
    // Read into locals first, so a short chunk leaves transform and value as they were; the base
    // object's part has already been read by then.
    cTransform read = TransformIdentity();
    read.Read(chunk);
    const uint32_t readValue = chunk.ReadUInt32();
    if (!chunk.IsOk()) {
        WorldLog("ePoint: chunk short, skipped");
        chunk.Skip();
        return false;
    }
    transform = read;
    value = readValue;
    // The members are set before End reports, so a false from here leaves the new values in place.
    return chunk.End();
}

void ePoint::CopyFrom(const cBase* other) {
    const ePoint* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(other);
    transform = source->transform;
    value = source->value;
}
