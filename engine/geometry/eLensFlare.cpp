/*
 * Stores, loads and copies a lens flare made of a list of sprite elements, each a sprite handle
 * with its offset, scale, alpha and angle. The flare's Read takes the base object, then the
 * elements through ReadSprites, then its own value, in the order Write puts them. An element that
 * fails to load leaves an empty slot, so code walking the list has to expect null entries.
 * Reference visits go from the flare to each element and on to its sprite handle.
 */
#include "engine/geometry/eLensFlare.h"

#include "cCore/cArray.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cObjectStream.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eLightingChunks_Local.h"

// ---- eLensFlareSprite ----

BRZ_IMPLEMENT_CLASS(eLensFlareSprite, cBase, TypeId::eLensFlareSprite);

void eLensFlareSprite::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    chunk.WriteUInt32(value);
    sprite.Write(chunk);
    chunk.WriteFloat(offset);
    chunk.WriteFloat(scale);
    chunk.WriteFloat(alpha);
    chunk.WriteFloat(angle);
    chunk.End();
}

bool eLensFlareSprite::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eLensFlareSprite", stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kVersion, kVersion, "eLensFlareSprite")) return false;
    value = chunk.ReadUInt32();
    // If the handle fails, value has already been replaced while offset, scale, alpha and angle
    // keep their old contents.
    if (!sprite.Read(chunk, pool)) {
        chunk.Skip();
        return false;
    }
    offset = chunk.ReadFloat();
    scale = chunk.ReadFloat();
    alpha = chunk.ReadFloat();
    angle = chunk.ReadFloat();
    return chunk.End();
}

// buffer must have room for kDisplayTextSize characters. A sprite named glow with offset 0.5,
// scale 1 and alpha 0.75 reads "glow: O= 0.50 S= 1.00 A=0.750".
void eLensFlareSprite::GetDisplayName(char* buffer) const {
    (void)StrFormatN(buffer, kDisplayTextSize, "%s: O=%5.2f S=%5.2f A=%5.3f", sprite.GetName(), double(offset),
                     double(scale), double(alpha));
}

void eLensFlareSprite::VisitReferences(uint32_t mask, cBase*, cVisitCallback callback, void* context, void* context2) {
    // The parent passed in is ignored: the element hands itself on as the parent of its sprite.
    VisitHandle(sprite, mask, this, callback, context, context2);
}

void eLensFlareSprite::CopyFrom(const cBase* other) {
    const eLensFlareSprite* source = Cast(other);
    if (source == nullptr || source == this) return;
    value = source->value;
    sprite = source->sprite;
    offset = source->offset;
    scale = source->scale;
    alpha = source->alpha;
    angle = source->angle;
}

// ---- eLensFlare ----

BRZ_IMPLEMENT_CLASS(eLensFlare, cObject, TypeId::eLensFlare);

void eLensFlare::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    sprites.Write(chunk);
    chunk.WriteUInt32(value);
    chunk.End();
}

namespace {

// The owned array, element by element, so that one bad element is dropped
// and the rest kept: the count bounded by the bytes left before anything is
// allocated, the old elements gone first.
bool ReadSprites(cChunkReader& chunk, cObjectArray& sprites, cMemPool* pool) {
    const uint32_t count = chunk.ReadUInt32();
    // Counts at least 4 bytes for each element, so a count of 1000 needs 4000 bytes left in the
    // chunk.
    if (!chunk.IsOk() || !ArrayCheckStoredCount(chunk, count, 4)) return false;
    sprites.Clear();
    if (!sprites.Resize(count)) {
        chunk.stream->Fail();
        return false;
    }
    // Stops as soon as the chunk itself goes bad, since later elements could not be located; a
    // single bad element does not end the loop.
    for (uint32_t i = 0; i < count && chunk.IsOk(); ++i) {
        if (!chunk.ReadObject(pool, sprites.owner, &sprites.data[i], eLensFlareSprite::GetStaticType())) {
            // Logged just when no object was made. An element that was created but failed to read
            // is dropped without this message.
            if (sprites.GetElement(i) == nullptr) GeometryLog("eLensFlare: element %u is no sprite, dropped", i);
            // The slot stays, as null, so the elements after it keep their positions and the count
            // still includes it.
            sprites.SetElement(i, nullptr);
        }
    }
    return chunk.IsOk();
}

}  // namespace

bool eLensFlare::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eLensFlare", stream);
    cChunkReader chunk;
    if (!OpenLightingChunk(chunk, stream, kVersion, kVersion, "eLensFlare")) return false;
    if (!cObject::Read(stream, pool)) {
        GeometryLog("eLensFlare: object chunk unknown or damaged, skipped");
        chunk.Skip();
        return false;
    }
    // The elements come from the pool that holds the array, not from the pool passed in, so that
    // they live as long as the flare. On failure the list is emptied and no partial one remains.
    if (!ReadSprites(chunk, sprites, cMemPool::FindOwner(&sprites))) {
        sprites.Clear();
        chunk.Skip();
        return false;
    }
    value = chunk.ReadUInt32();
    return chunk.End();
}

void eLensFlare::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                 void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    for (uint32_t i = 0; i < sprites.GetCount(); ++i) {
        // Skips slots emptied by ReadSprites. The flare passes itself as the parent, while the
        // base class call above keeps the caller's.
        if (cBase* element = sprites.GetElement(i)) element->VisitReferences(mask, this, callback, context, context2);
    }
}

void eLensFlare::CopyFrom(const cBase* other) {
    const eLensFlare* source = Cast(other);
    // Copying onto itself stops here, before the sprite list would be copied from itself.
    if (source == nullptr || source == this) return;
    cObject::CopyFrom(source);
    sprites.CopyFrom(source->sprites);
    value = source->value;
}
