/*
 * Stores, loads and copies the dimensions and two fluid values of a fluid box template, and names
 * the type of its instances. Write nests the base template's chunk ahead of its own five floats,
 * and Read must take them back in the same order.
 */
#include "engine/geometry/eDynamicFluidTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cType.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eLightingChunks_Local.h"

BRZ_IMPLEMENT_CLASS(eDynamicFluidTemplate, eDynamicGeomTemplate, TypeId::eDynamicFluidTemplate);

void eDynamicFluidTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    eDynamicGeomTemplate::Write(stream);
    chunk.WriteFloat(sizeX);
    chunk.WriteFloat(sizeZ);
    chunk.WriteFloat(sizeY);
    chunk.WriteFloat(fluidParameter1);
    chunk.WriteFloat(fluidParameter2);
    chunk.End();
}

bool eDynamicFluidTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eDynamicFluidTemplate", stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kVersion, kVersion, "eDynamicFluidTemplate")) return false;
    // The base part comes first in the chunk. If it fails, the rest is skipped and the sizes keep
    // their former values.
    if (!eDynamicGeomTemplate::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    sizeX = chunk.ReadFloat();
    sizeZ = chunk.ReadFloat();
    sizeY = chunk.ReadFloat();
    fluidParameter1 = chunk.ReadFloat();
    fluidParameter2 = chunk.ReadFloat();
    return chunk.End();
}

void eDynamicFluidTemplate::CopyFrom(const cBase* other) {
    const eDynamicFluidTemplate* source = Cast(other);
    // An object of another class, or this one itself, leaves everything unchanged.
    if (source == nullptr || source == this) return;
    eDynamicGeomTemplate::CopyFrom(source);
    sizeX = source->sizeX;
    sizeY = source->sizeY;
    sizeZ = source->sizeZ;
    fluidParameter1 = source->fluidParameter1;
    fluidParameter2 = source->fluidParameter2;
}

// Looked up by id on each call, so a class registered later is found.
cType* eDynamicFluidTemplate::GetInstanceType() const { return cType::Find(TypeId::eDynamicFluid); }
