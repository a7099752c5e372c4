/*
 * Keeps terrain as bare heights and turns them into triangles one patch at a time, when a query
 * asks. Streams carry only the base and the heights; the grid layout arrives through Attach, and
 * without it no patch yields triangles. The ray and sweep queries go through
 * HeightmapPatchTriangles, which has GetPatchVertices fill 25 vertices on the caller's stack and
 * pairs them with one index table shared by all patches.
 */
#include "engine/physics/eHeightmapShape.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObject.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/physics/eTriangleShape.h"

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
    // Reads the base before the heights, the order Write uses. Only the exact version is accepted.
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
    // Takes over the layout with the heights, so the copy can answer patch queries without an
    // Attach from the template.
    Attach(source->heightmapTemplate, source->patchesPerSide, source->quadSize);
}

namespace {

struct PatchTable {
    uint16_t indices[96];
    constexpr PatchTable() : indices() {
        for (int32_t k = 0; k < 16; ++k) {
            // The quad's corner (c, r) among 5 vertices per row. For k = 6, a = 5 * 1 + 2 = 7,
            // giving (7, 13, 12) and (13, 7, 8); both wind counter-clockwise seen from +z, so a
            // ray test on front faces sees one consistent side.
            const uint16_t a = uint16_t(5 * (k / 4) + k % 4);
            const uint16_t triangles[6] = {a, uint16_t(a + 6), uint16_t(a + 5), uint16_t(a + 6), a, uint16_t(a + 1)};
            for (int32_t i = 0; i < 6; ++i) indices[6 * k + i] = triangles[i];
        }
    }
};
constexpr PatchTable kPatchTable;

}  // namespace

const uint16_t* const kHeightmapPatchTriangles = kPatchTable.indices;

bool eHeightmapShape::GetPatchVertices(cVector3* outVertices, int32_t x, int32_t y) const {
    const int32_t n = patchesPerSide;
    if (heightmapTemplate.Get() == nullptr || n <= 0 || x < 0 || y < 0 || x >= n || y >= n) return false;
    // Widened before multiplying, so a large grid fails the count test instead of wrapping. With n
    // = 4, patch (1, 2) starts at (2 * 4 + 1) * 25 = 225 and needs 250 heights.
    const int64_t first = (int64_t(y) * n + x) * 25;
    if (first + 25 > heights.GetCount()) return false;
    // A patch has 5 vertices across 4 quads, so neighbours each store their common border, and
    // those heights must agree or a gap opens. n / 2 is a whole number: n = 4 runs from -8 to +8
    // quads, n = 5 from -8 to +12.
    const float ox = float((x - n / 2) * 4) * quadSize, oy = float((y - n / 2) * 4) * quadSize;
    for (int32_t r = 0; r < 5; ++r) {
        for (int32_t c = 0; c < 5; ++c) {
            cVector3& v = outVertices[r * 5 + c];
            v.x = ox + float(c) * quadSize;
            v.y = oy + float(r) * quadSize;
            v.z = heights[int32_t(first) + r * 5 + c];
        }
    }
    return true;
}

int32_t HeightmapPatchTriangles(const eHeightmapShape* heightmap, int32_t patch, cVector3* outVertices,
                                const uint16_t** outTable) {
    const int32_t n = heightmap->patchesPerSide;
    // Refusing n <= 0 here also protects the modulo and division below, which split the index:
    // with n = 4, patch 9 is x = 1, y = 2.
    if (n <= 0 || patch < 0 || patch >= n * n) return 0;
    if (!heightmap->GetPatchVertices(outVertices, patch % n, patch / n)) return 0;
    *outTable = kHeightmapPatchTriangles;
    return 32;
}

bool eHeightmapShape::IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                                   float* outDistance) const {
    alignas(16) cVector3 vertices[25];
    const uint16_t* table = nullptr;
    const int32_t count = HeightmapPatchTriangles(this, int32_t(word), vertices, &table);
    cRayHit hit;
    // The count is tested first because table is still null when the patch has no vertices.
    if (count == 0 || !ray.IntersectTriangles(vertices, 25, table, count, false, hit)) return false;
    *outPoint = hit.point;
    *outNormal = hit.normal;
    *outDistance = hit.distance;
    return true;
}

bool eHeightmapShape::SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word,
                                  cVector3* outCentre, cVector3* outNormal, float* outDistance) const {
    alignas(16) cVector3 vertices[25];
    const uint16_t* table = nullptr;
    const int32_t count = HeightmapPatchTriangles(this, int32_t(word), vertices, &table);
    eEarliestSweep earliest(sphere, sweep);
    for (int32_t t = 0; t < count; ++t) {
        cTriangle record;
        record.SetCorners(vertices[table[3 * t]], vertices[table[3 * t + 1]], vertices[table[3 * t + 2]], 255u);
        earliest.Test(record);
    }
    return earliest.Answer(outCentre, outNormal, outDistance);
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
