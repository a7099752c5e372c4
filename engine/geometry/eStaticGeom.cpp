/*
 * Writes and reads a version 1 chunk that wraps the eGeom chunk and holds no data of its own;
 * reading fails, with the chunk skipped, on another version or on damaged inner data.
 */
#include "engine/geometry/eStaticGeom.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eStaticGeom, eGeom, TypeId::eStaticGeom);

void eStaticGeom::WriteStaticGeom(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eGeom::Write(stream);
    chunk.End();
}

bool eStaticGeom::ReadStaticGeom(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticGeom", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion) {
        GeometryLog("eStaticGeom: chunk version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!eGeom::Read(stream, pool)) {
        // The inner read may stop midway, so the rest of this chunk is passed over before failing.
        chunk.Skip();
        return false;
    }
    return chunk.End();
}
