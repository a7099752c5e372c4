/*
 * Stores the geometry template classes as nested chunks and turns a template into a live geometry
 * in an owner's slot. Each class opens its own chunk, lets its base write or read inside it, then
 * handles its own values, so Write and Read must keep the same order. UpdateGeomFromTemplate
 * compares the slot's geometry with the wanted template, replaces it if they differ, and
 * initialises whatever is then held.
 */
#include "engine/geometry/eGeomTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeom.h"
#include "engine/geometry/eGeometryLog.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eGeomTemplate, cObject, TypeId::eGeomTemplate);

void eGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.End();
}

bool eGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eGeomTemplate", stream);
    cChunkReader chunk;
    // Lowest and highest accepted version are the same here, so a chunk of another version is
    // refused.
    if (!OpenGeomChunk(chunk, stream, kVersion, kVersion, "eGeomTemplate")) return false;
    if (!cObject::Read(stream, pool)) {
        GeometryLog("eGeomTemplate: object chunk unknown or damaged, skipped");
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eGeomTemplate::CopyFrom(const cBase* other) { cObject::CopyFrom(other); }

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eStaticGeomTemplate, eGeomTemplate, TypeId::eStaticGeomTemplate);

void eStaticGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomTemplate::Write(stream);
    chunk.End();
}

bool eStaticGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticGeomTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, kVersion, kVersion, "eStaticGeomTemplate")) return false;
    if (!eGeomTemplate::Read(stream, pool)) {
        // After a failed base read the position inside this chunk can't be relied on, so the rest
        // is skipped and the failure passed up.
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eDynamicGeomTemplate, eGeomTemplate, TypeId::eDynamicGeomTemplate);

void eDynamicGeomTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeomTemplate::Write(stream);
    chunk.WriteFloat(lodDistance);
    chunk.End();
}

bool eDynamicGeomTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eDynamicGeomTemplate", stream);
    cChunkReader chunk;
    if (!OpenGeomChunk(chunk, stream, kVersion, kVersion, "eDynamicGeomTemplate")) return false;
    if (!eGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    lodDistance = chunk.ReadFloat();
    return chunk.End();
}

void eDynamicGeomTemplate::CopyFrom(const cBase* other) {
    eGeomTemplate::CopyFrom(other);
    // A source of another class leaves lodDistance as it is.
    if (const eDynamicGeomTemplate* source = Cast(other)) lodDistance = source->lodDistance;
}

BRZ_IMPLEMENT_CLASS(eGeomTemplateGroup, cGroup, TypeId::eGeomTemplateGroup);

void UpdateGeomFromTemplate(cMemPool* pool, cBase* owner, eGeomTemplate* geomTemplate, eGeom** slot) {
    if (slot == nullptr) return;
    // A geometry already made from this very template is kept, so calling this again only runs
    // Initialise once more and does not rebuild it.
    if (*slot != nullptr && (geomTemplate == nullptr || (*slot)->geomTemplate != geomTemplate)) {
        delete *slot;
        *slot = nullptr;
    }
    if (geomTemplate == nullptr) return;
    if (*slot == nullptr) {
        cType* type = geomTemplate->GetInstanceType();
        cBase* made = (type != nullptr && type->factory != nullptr) ? type->factory(pool, owner) : nullptr;
        // The factory returns a plain cBase; the cast gives null for an object that is no eGeom,
        // while made still points to it for the delete.
        eGeom* geom = CheckedCast<eGeom>(made);
        if (geom == nullptr) {
            delete made;  // not a geometry: nothing is kept
            return;
        }
        // Set before Initialise runs, because instances such as trails and wakes size their
        // storage from the template there.
        geom->geomTemplate = geomTemplate;
        *slot = geom;
    }
    (*slot)->Initialise(pool, 1);
}

void UpdateGeomFromTemplate(cMemPool* pool, cBase* owner, eGeomTemplate* geomTemplate, cObjectArray& array,
                            uint32_t index) {
    eGeom* geom = eGeom::Cast(array.GetElement(index));
    // Storing null clears out an element that is not a geometry, so the code below starts from an
    // empty slot.
    if (geom == nullptr) array.SetElement(index, nullptr);
    // Out of the array while the slot is updated: it may destroy the geometry.
    array.data[index] = nullptr;
    UpdateGeomFromTemplate(pool, owner, geomTemplate, &geom);
    // Puts back the kept geometry, the new one, or null if none could be made.
    array.SetElement(index, geom);
}

void RegisterGeomTemplateClasses() {
    eGeomTemplate::GetStaticType();
    eStaticGeomTemplate::GetStaticType();
    eDynamicGeomTemplate::GetStaticType();
    eGeomTemplateGroup::GetStaticType();
}
