/*
 * Stores, restores and copies the limits and smoothing that shape how a bone turns towards its aim
 * target. Write and Read share one fixed field order inside a versioned chunk, so a change to one
 * needs the same change in the other and a new kVersion. nodeName stays out of the chunk; the
 * owning template fills it in from the mesh in Initialise.
 */
#include "engine/geometry/eDynamicModelLookAtTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"

#include <cstring>

BRZ_IMPLEMENT_CLASS(eDynamicModelLookAtTemplate, cBase, TypeId::eDynamicModelLookAtTemplate);

void eDynamicModelLookAtTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt8(limitsEnabled);
    chunk.WriteFloat(headingMin);
    chunk.WriteFloat(headingMax);
    chunk.WriteFloat(pitchMin);
    chunk.WriteFloat(pitchMax);
    chunk.WriteFloat(smoothing);
    chunk.End();
}

bool eDynamicModelLookAtTemplate::Read(cObjectStream& stream, cMemPool*) {
    eGeomReadScope scope("eDynamicModelLookAtTemplate", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // No older layout is converted: a chunk of another version is skipped and the fields keep the
    // values they had.
    if (chunk.version != kVersion) {
        GeometryLog("eDynamicModelLookAtTemplate: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    // Any non-zero byte becomes 1.
    limitsEnabled = chunk.ReadUInt8() != 0 ? 1 : 0;
    headingMin = chunk.ReadFloat();
    headingMax = chunk.ReadFloat();
    pitchMin = chunk.ReadFloat();
    pitchMax = chunk.ReadFloat();
    smoothing = chunk.ReadFloat();
    return chunk.End();
}

void eDynamicModelLookAtTemplate::GetDisplayName(char* buffer) const {
    // Copies a fixed kTextSize bytes whatever the name's length, so the buffer must hold at least
    // that many.
    std::memcpy(buffer, nodeName.text, cNameKey::kTextSize);
}

void eDynamicModelLookAtTemplate::CopyFrom(const cBase* other) {
    if (const eDynamicModelLookAtTemplate* source = Cast(other)) {
        limitsEnabled = source->limitsEnabled;
        headingMin = source->headingMin;
        headingMax = source->headingMax;
        pitchMin = source->pitchMin;
        pitchMax = source->pitchMax;
        smoothing = source->smoothing;
        nodeName = source->nodeName;
    }
}
