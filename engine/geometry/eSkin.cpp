/*
 * Saves, loads, copies and walks a skin's two handle lists. Write and Read share one versioned
 * chunk and must keep the same order: the cObject part, then variants, then partSets.
 */
#include "engine/geometry/eSkin.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"

BRZ_IMPLEMENT_CLASS(eSkin, cObject, TypeId::eSkin);

void eSkin::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    variants.Write(chunk);
    partSets.Write(chunk);
    chunk.End();
}

bool eSkin::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eSkin", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Decided before the lists are touched, so a chunk of another version leaves the skin's
    // handles as they were.
    if (chunk.version != kVersion) {
        GeometryLog("eSkin: version %u unknown, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    if (!cObject::Read(stream, pool) || !variants.Read(chunk) || !partSets.Read(chunk)) {
        GeometryLog("eSkin: lists damaged");
        // variants may already hold new handles when partSets fails, so both are emptied rather
        // than left mismatched.
        variants.Clear();
        partSets.Clear();
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eSkin::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context, void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandles(variants.data, variants.GetCount(), mask, this, callback, context, context2);
    VisitHandles(partSets.data, partSets.GetCount(), mask, this, callback, context, context2);
}

void eSkin::CopyFrom(const cBase* other) {
    // A source of another type fails the cast and changes nothing.
    if (const eSkin* source = Cast(other)) {
        cObject::CopyFrom(source);
        variants = source->variants;
        partSets = source->partSets;
    }
}

BRZ_IMPLEMENT_CLASS(eSkinGroup, cGroup, TypeId::eSkinGroup);
