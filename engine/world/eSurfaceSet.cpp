/*
 * Keeps a list of surface handles addressed by index, with saving, loading, copying and reference
 * visiting. GetSurface is the checked way to an entry and answers an index outside the list with
 * an empty handle.
 */
#include "engine/world/eSurfaceSet.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

BRZ_IMPLEMENT_CLASS(eSurfaceSet, cObject, TypeId::eSurfaceSet);

void eSurfaceSet::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    surfaces.Write(chunk);
    chunk.End();
}

bool eSurfaceSet::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        WorldLog("eSurfaceSet: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // When the object part fails, the list is not read at all. Either failure empties the list,
    // whereas an unknown version returns earlier and leaves the old entries in place.
    if (!cObject::Read(stream, pool) || !surfaces.Read(chunk)) {
        WorldLog("eSurfaceSet: surfaces damaged");
        surfaces.Clear();
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eSurfaceSet::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(surfaces.data, surfaces.GetCount(), mask, this, callback, context, context2);
}

void eSurfaceSet::CopyFrom(const cBase* other) {
    if (const eSurfaceSet* source = Cast(other)) {
        cObject::CopyFrom(source);
        surfaces = source->surfaces;
    }
}

cObjectHandle eSurfaceSet::GetSurface(int32_t index) const {
    // The index is signed, so both ends are tested; in an empty set every index gets the empty
    // handle.
    if (index < 0 || index >= surfaces.GetCount()) {
        return cObjectHandle{};
    }
    return surfaces[index];
}
