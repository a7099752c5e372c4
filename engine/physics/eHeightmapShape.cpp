#include "engine/physics/eHeightmapShape.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"

#include <new>

BRZ_IMPLEMENT_CLASS_WITH_FACTORY(eHeightmapShape, eShape, TypeId::eHeightmapShape, &Create);

cBase* eHeightmapShape::Create(cMemPool* pool, cBase* owner) {
    void* memory = PoolAllocAligned(sizeof(eHeightmapShape), 16, pool);
    return memory != nullptr ? ::new (memory) eHeightmapShape(owner) : nullptr;
}

void eHeightmapShape::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteBase(chunk);
    heights.Write(chunk);
    chunk.End();
}

bool eHeightmapShape::Read(cObjectStream& stream, cMemPool*) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) return false;
    if (chunk.version != kVersion || !ReadBase(chunk) || !heights.Read(chunk)) {
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

void eHeightmapShape::CopyFrom(const cBase* other) {
    const eHeightmapShape* source = Cast(other);
    if (source == nullptr) return;
    CopyBase(*source);
    heights.Assign(source->heights);
    heightmapTemplate = source->heightmapTemplate;
}

void eHeightmapShape::GetBoundingBox(cBox*, const cTransform&) const {}

bool eHeightmapShape::Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                              const cTransform& otherTransform, eContactSet* result) const {
    return CollideThrough(&eShape::CollideHeightmap, other, part, otherPart, transform, otherTransform, result);
}

bool eHeightmapShape::GetRadius(float* outRadius) const {
    *outRadius = 0.0f;
    return false;
}
