/*
 * Saves, loads, copies and visits one surface. Write produces the current chunk layout, while Read
 * also accepts older ones and lets a field that a version lacks keep its present value. Both must
 * go through the fields in the same order, because nothing in the chunk names them. Read gathers
 * the plain values in locals and commits them only once the chunk has proved long enough.
 */
#include "engine/world/eSurface.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eWorldLog.h"

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eSurface, cObject, TypeId::eSurface);

// relativeHeading is not written; a value loaded from a version-13 chunk survives a save only
// through the kRelativeHeading bit in flags.
void eSurface::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    chunk.WriteUInt32(collisionMask);
    chunk.WriteUInt32(flags);
    chunk.WriteUInt32(colour);
    property.Write(chunk);
    for (float value : {gravityFactor, minimumFallSpeed, conveyorHeading, conveyorSpeed}) chunk.WriteFloat(value);
    chunk.End();
}

bool eSurface::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    const uint32_t version = chunk.version;
    if (version < kOldestVersion || version > kVersion) {
        WorldLog("eSurface: version %u unknown, skipped", version);
        chunk.Skip();
        return false;
    }
    if (!cObject::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    const uint32_t readMask = chunk.ReadUInt32();
    uint32_t readFlags = chunk.ReadUInt32();
    uint8_t dropped[16];
    // Version 6 has 16 bytes between flags and colour, versions 10 and 11 have 12 bytes after the
    // colour. They are read only to bring the next field into position, so dropped must hold the
    // larger block.
    if (version == 6) chunk.ReadBytes(16, dropped);
    const uint32_t readColour = chunk.ReadUInt32();
    if (version == 10 || version == 11) chunk.ReadBytes(12, dropped);
    // Read in place: the reference resolves in the pool that holds it.
    const cEntryRef kept = property;
    if (version >= 12 && !property.Read(chunk)) {
        WorldLog("eSurface: property damaged");
        property = kept;
        chunk.Skip();
        return false;
    }
    // Preloaded with the current values: a version-9 chunk skips the loop, and the commit below
    // then writes the four floats back unchanged.
    float values[4] = {gravityFactor, minimumFallSpeed, conveyorHeading, conveyorSpeed};
    if (version >= 11) {
        for (float& value : values) value = chunk.ReadFloat();
    }
    uint8_t readRelative = relativeHeading;
    if (version == 13) {
        readRelative = chunk.ReadBool() ? 1 : 0;
        // Stored flags of 0x8 with a true value here become 0x28.
        if (readRelative != 0) readFlags |= kRelativeHeading;
    }
    if (!chunk.IsOk()) {
        WorldLog("eSurface: chunk short (version %u), skipped", version);
        // property is the one field of this class already overwritten by now, so it is put back by
        // hand.
        property = kept;
        chunk.Skip();
        return false;
    }
    collisionMask = readMask;
    flags = readFlags;
    colour = readColour;
    gravityFactor = values[0];
    minimumFallSpeed = values[1];
    conveyorHeading = values[2];
    conveyorSpeed = values[3];
    relativeHeading = readRelative;
    return chunk.End();
}

void eSurface::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(property.container, mask, this, callback, context, context2);
}

void eSurface::CopyFrom(const cBase* other) {
    const eSurface* source = Cast(other);
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    collisionMask = source->collisionMask;
    flags = source->flags;
    property = source->property;
    gravityFactor = source->gravityFactor;
    minimumFallSpeed = source->minimumFallSpeed;
    relativeHeading = source->relativeHeading;
    conveyorHeading = source->conveyorHeading;
    conveyorSpeed = source->conveyorSpeed;
    colour = source->colour;
}
