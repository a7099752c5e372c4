#include "engine/geometry/eGeomTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeometryLog.h"

namespace {
// Opens a chunk of exactly version; any other is skipped and logged.
bool BeginVersion(cChunkReader& chunk, cObjectStream& stream, uint32_t version, const char* className) {
    if (!chunk.Begin(stream, version, 0)) return false;
    if (chunk.version != version) {
        GeometryLog("%s: chunk version %u unknown, skipped", className, chunk.version);
        chunk.Skip();
        return false;
    }
    return true;
}
}  // namespace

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
    if (!BeginVersion(chunk, stream, kVersion, "eGeomTemplate")) return false;
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eGeomTemplate::CopyFrom(const cBase* other) { cObject::CopyFrom(other); }

cType* eStaticGeomTemplate::GetStaticType() {
    static cType* type = RegisterTableType(TypeId::eStaticGeomTemplate, eGeomTemplate::GetStaticType(), nullptr);
    return type;
}

cType* eStaticGeomTemplate::GetType() const { return GetStaticType(); }

void eStaticGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomTemplate::Write(stream);
    chunk.End();
}

bool eStaticGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!BeginVersion(chunk, stream, kVersion, "eStaticGeomTemplate")) return false;
    if (!eGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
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
    if (!BeginVersion(chunk, stream, kVersion, "eDynamicGeomTemplate")) return false;
    if (!eGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    lodDistance = chunk.ReadFloat();
    return chunk.End();
}

void eDynamicGeomTemplate::CopyFrom(const cBase* other) {
    eGeomTemplate::CopyFrom(other);
    if (const eDynamicGeomTemplate* source = Cast(other)) lodDistance = source->lodDistance;
}

cType* eGeomTemplateGroup::GetStaticType() {
    static cType* type =
        RegisterTableType(TypeId::eGeomTemplateGroup, cGroup::GetStaticType(), FactoryOf<eGeomTemplateGroup>());
    return type;
}

cType* eGeomTemplateGroup::GetType() const { return GetStaticType(); }

void UpdateGeomFromTemplate(cMemPool* pool, cBase* owner, eGeomTemplate* geomTemplate, eGeom** slot) {
    if (slot == nullptr) return;
    if (*slot != nullptr && (geomTemplate == nullptr || (*slot)->geomTemplate != geomTemplate)) {
        delete *slot;
        *slot = nullptr;
    }
    if (geomTemplate == nullptr) return;
    if (*slot == nullptr) {
        cType* type = geomTemplate->GetInstanceType();
        cBase* made = (type != nullptr && type->factory != nullptr) ? type->factory(pool, owner) : nullptr;
        eGeom* geom = CheckedCast<eGeom>(made);
        if (geom == nullptr) {
            delete made;  // not a geometry: nothing is kept
            return;
        }
        geom->geomTemplate = geomTemplate;
        *slot = geom;
    }
    (*slot)->Initialise(pool, 1);
}

void RegisterGeomTemplateClasses() {
    eGeomTemplate::GetStaticType();
    eStaticGeomTemplate::GetStaticType();
    eDynamicGeomTemplate::GetStaticType();
    eGeomTemplateGroup::GetStaticType();
}
