#include "engine/geometry/eGeomTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/geometry/eGeometryLog.h"

cType* eGeomTemplate::GetStaticType() {
    static cType* type = RegisterTableType(TypeId::eGeomTemplate, cObject::GetStaticType(), nullptr);
    return type;
}

cType* eGeomTemplate::GetType() const { return GetStaticType(); }

void eGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.End();
}

bool eGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion || !cObject::Read(stream, pool)) {
        GeometryLog("eGeomTemplate: version %u unknown or damaged, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eGeomTemplate::CopyFrom(const cBase* other) {
    if (const eGeomTemplate* source = Cast(other)) cObject::CopyFrom(source);
}

namespace {
float TemplateLodDistance(const eGeomTemplate* t) {
    const eDynamicGeomTemplate* dynamic = eDynamicGeomTemplate::Cast(t);
    return dynamic != nullptr ? dynamic->lodDistance : 0.0f;
}
}  // namespace

eDynamicGeomTemplate::eDynamicGeomTemplate(cBase* owner) : eGeomTemplate(owner) {
    eDynamicGeom::templateLodDistance = &TemplateLodDistance;
}

cType* eDynamicGeomTemplate::GetStaticType() {
    static cType* type = RegisterTableType(TypeId::eDynamicGeomTemplate, eGeomTemplate::GetStaticType(), nullptr);
    return type;
}

cType* eDynamicGeomTemplate::GetType() const { return GetStaticType(); }

void eDynamicGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomTemplate::Write(stream);
    chunk.WriteFloat(lodDistance);
    chunk.End();
}

bool eDynamicGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion || !eGeomTemplate::Read(stream, pool)) {
        GeometryLog("eDynamicGeomTemplate: version %u unknown or damaged, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    lodDistance = chunk.ReadFloat();
    return chunk.End();
}

void eDynamicGeomTemplate::CopyFrom(const cBase* other) {
    if (const eDynamicGeomTemplate* source = Cast(other)) {
        eGeomTemplate::CopyFrom(source);
        lodDistance = source->lodDistance;
    }
}
