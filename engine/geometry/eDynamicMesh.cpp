/*
 * Loads, checks, stores, copies and frees the data of a skinned mesh. Read takes the blocks in
 * stream order and keeps the first failure as a reason text; later blocks run only while there is
 * none, and a single exit at the end discards a failed mesh. Validate runs once all blocks are in,
 * because it compares them with each other, and device buffers are created only after it passes.
 * Copies share the geometry record through its reference count, while a shadow hull belongs to one
 * mesh alone.
 */
#include "engine/geometry/eDynamicMesh.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/physics/eShape.h"

#include <cstring>

namespace {

// Each element is value-initialised, so pointers in a new record start as null and the release
// functions can run on a half-filled one. Null is returned for a count of 0 as well as for a
// failed allocation, so callers must test the count together with the pointer.
template <class T>
T* AllocArray(uint32_t count, cMemPool* pool) {
    if (count == 0) {
        return nullptr;
    }
    void* memory = PoolAllocAligned(sizeof(T) * count, alignof(T), pool);
    if (memory == nullptr) {
        return nullptr;
    }
    T* first = static_cast<T*>(memory);
    for (uint32_t i = 0; i < count; ++i) {
        ::new (first + i) T{};
    }
    return first;
}

void ReadMatrixRows(cChunkReader& chunk, cMatrix4& m) {
    // Stored as the translation, then rows 0, 1 and 2.
    cTransform x;
    // Twelve floats, 48 bytes. The matrix's fourth column is not in the stream.
    x.Read(chunk);
    m.SetFromTransform(x);
}

void WriteMatrixRows(cChunkWriter& chunk, const cMatrix4& m) {
    // Row 3 holds the translation and goes first to match ReadMatrixRows. Four rows of three
    // floats make the 48 bytes that Read counts per matrix.
    for (int r : {3, 0, 1, 2}) {
        chunk.WriteFloat(m.m[r][0]);
        chunk.WriteFloat(m.m[r][1]);
        chunk.WriteFloat(m.m[r][2]);
    }
}

// A source vertex's last four bytes: in the first vertex of a one-bone run, the run length.
uint32_t RunLength(const uint8_t* vertex) {
    uint32_t length = 0;
    // Copied bytewise because a byte pointer gives no promise of alignment for a 32-bit read.
    std::memcpy(&length, vertex + 12, 4);
    return length;
}

}  // namespace

// Gives up one reference and frees the record with the last one. The caller's pointer becomes null
// either way, even when other meshes still hold the record.
void ReleaseSkinnedGeometry(eSkinnedGeometry*& record) {
    if (record == nullptr) {
        return;
    }
    if (--record->refs == 0) {
        ReleaseMeshBuffers(&record->vertexBuffer, &record->indexBuffer);
        for (eSkinnedPart& part : record->parts) {
            MemFree(part.skinned);
            MemFree(part.rigid);
            // morphCount is set before the array is allocated, so after a failed read it can be
            // above 0 while morphs is null.
            for (uint32_t m = 0; m < part.morphCount && part.morphs != nullptr; ++m) {
                MemFree(part.morphs[m].deltas);
            }
            MemFree(part.morphs);
        }
        MemFree(record->sourceVertices);
        MemFree(record->texCoords);
        MemFree(record->vertices);
        MemFree(record->indices);
        MemFree(record);
    }
    record = nullptr;
}

// There is no reference count here: the hull is freed at once, so two meshes must never point to
// the same one.
void ReleaseShadowHull(eShadowHull*& hull) {
    if (hull == nullptr) {
        return;
    }
    MemFree(hull->vertices);
    MemFree(hull->edges);
    MemFree(hull->triangles);
    MemFree(hull);
    hull = nullptr;
}

BRZ_IMPLEMENT_CLASS(eDynamicMesh, eMesh, TypeId::eDynamicMesh);

eDynamicMesh::~eDynamicMesh() { ReleaseData(); }

// Leaves both pointers null, so it may run repeatedly: Read calls it before loading and again on
// failure, and the destructor calls it last.
void eDynamicMesh::ReleaseData() {
    ReleaseSkinnedGeometry(geometry);
    ReleaseShadowHull(shadowHull);
}

// A linear search. To find further bones of the same name, pass the last result plus 1; a start
// past the end gives -1.
int32_t eDynamicMesh::FindBone(const cNameKey& name, int32_t start) const {
    if (name.length == 0 || start < 0) {
        return -1;
    }
    for (int32_t i = start; i < skeleton.GetCount(); ++i) {
        if (skeleton[i].name.IsEqual(name)) {
            return i;
        }
    }
    return -1;
}

// Writes into a chunk the caller has already opened and leaves it open, so more data can follow
// before End. The order of the fields must stay in step with Read.
void eDynamicMesh::WriteBody(cChunkWriter& chunk, cObjectStream& stream) const {
    eMesh::Write(stream);
    // The sign survives as a bit pattern: -1 is stored as 65535 and Read casts it back.
    chunk.WriteUInt16(uint16_t(firstSkinBone));
    for (uint16_t value : furtherValues) {
        chunk.WriteUInt16(value);
    }
    chunk.WriteUInt32(uint32_t(skeleton.GetCount()));
    for (int32_t i = 0; i < skeleton.GetCount(); ++i) {
        chunk.WriteUInt32(skeleton[i].parent);
        skeleton[i].local.Write(chunk);
        skeleton[i].name.Write(chunk);
    }
    chunk.WriteUInt32(uint32_t(inverseBinds.GetCount()));
    for (int32_t i = 0; i < inverseBinds.GetCount(); ++i) {
        WriteMatrixRows(chunk, inverseBinds[i]);
    }
    chunk.WriteUInt32(uint32_t(aimNodes.GetCount()));
    for (int32_t i = 0; i < aimNodes.GetCount(); ++i) {
        const eAimNode& node = aimNodes[i];
        node.name.Write(chunk);
        chunk.WriteUInt32(node.bone);
        node.translation.Write(chunk);
        for (const cVector3& row : node.postRotation) row.Write(chunk);
        for (const cVector3& row : node.preRotation) row.Write(chunk);
    }
    shapes.Write(chunk);
    // A presence byte, which Read tests before it calls ReadHull.
    chunk.WriteUInt8(shadowHull != nullptr ? 1 : 0);
    if (shadowHull != nullptr) {
        const eShadowHull& h = *shadowHull;
        // The order matches counts[0] to counts[5] in ReadHull. The last value, part, is not a
        // count.
        for (uint32_t count : {h.rigidCount, h.oneBoneCount, h.twoBoneCount, h.edgeCount, h.triangleCount, h.part}) {
            chunk.WriteUInt32(count);
        }
        // The three kinds of vertices lie one after another in a single array, so its length is
        // their sum.
        const uint32_t vertexCount = h.rigidCount + h.oneBoneCount + h.twoBoneCount;
        for (uint32_t i = 0; i < vertexCount; ++i) {
            for (float f : h.vertices[i].position) chunk.WriteFloat(f);
            chunk.WriteBytes(4, h.vertices[i].bytes);
        }
        chunk.WriteUInt16Array(size_t(h.edgeCount) * 4, h.edges);
        chunk.WriteUInt16Array(size_t(h.triangleCount) * 3, h.triangles);
    }
}

void eDynamicMesh::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteBody(chunk, stream);
    chunk.End();
}

bool eDynamicMesh::ReadHull(cChunkReader& chunk, cMemPool* pool) {
    uint32_t counts[6];
    for (uint32_t& count : counts) count = chunk.ReadUInt32();
    // Summed in 64 bits, as 32 bits could wrap: 0xFFFFFFFF + 1 would come out as 0 and pass the
    // size test.
    const uint64_t vertexCount = uint64_t(counts[0]) + counts[1] + counts[2];
    // Stored sizes are 16 bytes per vertex, 8 per edge and 6 per triangle: 100 vertices, 150 edges
    // and 50 triangles need 1600 + 1200 + 300 = 3100 bytes. Testing this before allocating keeps a
    // damaged count from asking for huge arrays.
    const uint64_t least = vertexCount * 16 + uint64_t(counts[3]) * 8 + uint64_t(counts[4]) * 6;
    if (!chunk.IsOk() || least > chunk.stream->BytesLeft()) {
        return false;
    }
    cMemPool* renderPool = RenderDataPoolOf(pool);
    // Stored in the member straight away, so that a failure further down leaves the partial hull
    // where Read's ReleaseData frees it.
    shadowHull = AllocArray<eShadowHull>(1, renderPool);
    if (shadowHull == nullptr) {
        return false;
    }
    eShadowHull& h = *shadowHull;
    h.rigidCount = counts[0], h.oneBoneCount = counts[1], h.twoBoneCount = counts[2];
    h.edgeCount = counts[3], h.triangleCount = counts[4], h.part = counts[5];
    h.vertices = AllocArray<eHullVertex>(uint32_t(vertexCount), renderPool);
    h.edges = AllocArray<uint16_t>(h.edgeCount * 4, renderPool);
    h.triangles = AllocArray<uint16_t>(h.triangleCount * 3, renderPool);
    // A null array is an error only when its count is above 0.
    if ((vertexCount > 0 && h.vertices == nullptr) || (h.edgeCount > 0 && h.edges == nullptr) ||
        (h.triangleCount > 0 && h.triangles == nullptr)) {
        return false;
    }
    for (uint64_t i = 0; i < vertexCount; ++i) {
        for (float& f : h.vertices[i].position) f = chunk.ReadFloat();
        chunk.ReadBytes(4, h.vertices[i].bytes);
    }
    chunk.ReadUInt16Array(size_t(h.edgeCount) * 4, h.edges);
    chunk.ReadUInt16Array(size_t(h.triangleCount) * 3, h.triangles);
    return chunk.IsOk();
}

bool eDynamicMesh::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eDynamicMesh", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Drops what an earlier read left, since ReadHull and ReadGeometry overwrite the pointers
    // without freeing them.
    ReleaseData();
    const char* reason = nullptr;
    // Versions 6 to 8 are accepted. Version 6 still has the old physics block, 7 puts collision
    // shapes in its place and 8 adds the shadow hull.
    if (chunk.version < 6 || chunk.version > kVersion) {
        reason = "version unknown";
    } else if (!eMesh::Read(stream, pool)) {
        reason = "mesh data damaged";
    } else if (partCount > kMeshPartSlots) {
        reason = "part count above 32";
    }
    if (reason == nullptr) {
        firstSkinBone = int16_t(chunk.ReadUInt16());
        for (uint16_t& value : furtherValues) value = chunk.ReadUInt16();
        const uint32_t boneCount = chunk.ReadUInt32();
        // A stored bone takes 80 bytes: parent 4, transform 48, name 28. The count is tested
        // against the data before Resize, so 100 bones must have 8000 bytes behind them.
        if (!CountFits(chunk, boneCount, 4 + 48 + 28) || !skeleton.Resize(int32_t(boneCount))) {
            reason = "bone count damaged";
        } else {
            for (uint32_t i = 0; i < boneCount; ++i) {
                skeleton[int32_t(i)].parent = chunk.ReadUInt32();
                skeleton[int32_t(i)].local.Read(chunk);
                skeleton[int32_t(i)].name.Read(chunk);
            }
        }
    }
    if (reason == nullptr) {
        const uint32_t count = chunk.ReadUInt32();
        if (!CountFits(chunk, count, 48) || !inverseBinds.Resize(int32_t(count))) {
            reason = "inverse bind count damaged";
        } else {
            for (uint32_t i = 0; i < count; ++i) ReadMatrixRows(chunk, inverseBinds[int32_t(i)]);
        }
    }
    if (reason == nullptr) {
        const uint32_t count = chunk.ReadUInt32();
        // An aim node takes 116 bytes: name 28, bone 4, and seven vectors of 12, the translation
        // and two sets of three rows.
        if (!CountFits(chunk, count, 28 + 4 + 7 * 12) || !aimNodes.Resize(int32_t(count))) {
            reason = "aim node count damaged";
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                eAimNode& node = aimNodes[int32_t(i)];
                node.name.Read(chunk);
                node.bone = chunk.ReadUInt32();
                node.translation.Read(chunk);
                for (cVector3& row : node.postRotation) row.Read(chunk);
                for (cVector3& row : node.preRotation) row.Read(chunk);
            }
        }
    }
    if (reason == nullptr && chunk.version < 7) {
        // An older physics block, read and dropped.
        const uint32_t count = chunk.ReadUInt32();
        if (!CountFits(chunk, count, 4 + 48 + 12 + 4)) {
            reason = "old physics block damaged";
        }
        // Each entry has 64 bytes that are passed over, then two 16-bit values. The entries must
        // still be read through, because the blocks after them are found only by position.
        for (uint32_t i = 0; reason == nullptr && i < count && chunk.IsOk(); ++i) {
            uint8_t skipped[4 + 48 + 12];
            chunk.ReadBytes(sizeof skipped, skipped);
            const uint16_t kind = chunk.ReadUInt16();
            chunk.ReadUInt16();
            // An entry of this kind is followed by a nested chunk, which has to be stepped over
            // too or the next entry would be read from the wrong place.
            if (kind == 3) {
                cChunkReader extra;
                extra.SkipNestedChunk(*chunk.stream);
            }
        }
        const uint32_t vectors = chunk.ReadUInt32();
        if (reason == nullptr && !CountFits(chunk, vectors, 16)) {
            reason = "old physics block damaged";
        }
        // Each vector is four 32-bit words, matching the 16 bytes counted above.
        for (uint32_t i = 0; reason == nullptr && i < vectors * 4 && chunk.IsOk(); ++i) chunk.ReadUInt32();
    }
    if (reason == nullptr && chunk.version >= 7) {
        // A shape of a kind not built (or not a shape) stays null; only a damaged stream fails.
        (void)shapes.Read(chunk, eShape::GetStaticType());
        if (!chunk.IsOk()) {
            reason = "collision shapes damaged";
        }
    }
    // The order of the tests matters: the presence byte is consumed only from version 8 on, and
    // the hull is read only when that byte is not 0.
    if (reason == nullptr && chunk.version >= 8 && chunk.ReadUInt8() != 0 && !ReadHull(chunk, pool)) {
        reason = "shadow hull damaged";
    }
    // Geometry is optional. With three bytes or fewer left the mesh is taken to have none, which
    // is not an error.
    if (reason == nullptr && stream.BytesLeft() > 3 && !ReadGeometry(chunk, pool)) {
        reason = "geometry damaged";
    }
    if (reason == nullptr && !chunk.IsOk()) {
        reason = "chunk cut short";
    }
    if (reason == nullptr) {
        reason = Validate();
    }
    if (reason == nullptr && geometry != nullptr &&
        !CreateMeshBuffers(geometry->vertices, geometry->vertexCount * geometry->vertexStride, geometry->indices,
                           geometry->indexCount, &geometry->vertexBuffer, &geometry->indexBuffer)) {
        reason = "device buffers not created";
    }
    // The common exit for failures: everything loaded so far is dropped, so the mesh is left empty
    // rather than half filled.
    if (reason != nullptr) {
        GeometryLog("eDynamicMesh: %s (chunk version %u), skipped", reason, chunk.version);
        ReleaseData();
        skeleton.Clear();
        inverseBinds.Clear();
        aimNodes.Clear();
        shapes.Clear();
        partCount = 0;
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

// Reads the nested geometry chunk into a new record. On failure it does not free that record; Read
// does so through ReleaseData.
bool eDynamicMesh::ReadGeometry(cChunkReader& outer, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(*outer.stream, 6, 0)) {
        return false;
    }
    // An older chunk or a flag byte of 0 means no geometry: the pointer stays null and the read
    // still counts as a success.
    if (chunk.version < kLeastGeometryVersion || chunk.ReadUInt8() == 0) {
        return chunk.End();
    }
    cMemPool* renderPool = RenderDataPoolOf(pool);
    geometry = AllocArray<eSkinnedGeometry>(1, renderPool);
    if (geometry == nullptr) {
        chunk.Skip();
        return false;
    }
    eSkinnedGeometry& g = *geometry;
    bool ok = true;
    // The stream holds an entry for every one of the 32 part slots, whatever partCount says, so
    // all must be read.
    for (eSkinnedPart& part : g.parts) {
        part.skinnedCount = chunk.ReadUInt8();
        // A stored skinned piece takes 20 bytes: 2 + 2 + 4 + 2 + 2, and four bone counts of 2. The
        // stream order differs from the order of the struct's fields.
        if (!CountFits(chunk, part.skinnedCount, 20)) { ok = false; break; }
        part.skinned = AllocArray<eSkinnedPiece>(part.skinnedCount, renderPool);
        for (uint32_t i = 0; i < part.skinnedCount && part.skinned != nullptr; ++i) {
            eSkinnedPiece& piece = part.skinned[i];
            piece.firstSourceVertex = chunk.ReadUInt16();
            piece.vertexCount = chunk.ReadUInt16();
            piece.startIndex = chunk.ReadUInt32();
            piece.count = chunk.ReadUInt16();
            piece.unused = chunk.ReadUInt16();
            for (uint16_t& c : piece.boneCounts) c = chunk.ReadUInt16();
        }
        part.rigidCount = chunk.ReadUInt8();
        if (!CountFits(chunk, part.rigidCount, 12)) { ok = false; break; }
        part.rigid = AllocArray<eRigidPiece>(part.rigidCount, renderPool);
        for (uint32_t i = 0; i < part.rigidCount && part.rigid != nullptr; ++i) {
            eRigidPiece& piece = part.rigid[i];
            piece.baseVertex = chunk.ReadUInt16();
            piece.vertexCount = chunk.ReadUInt16();
            piece.startIndex = chunk.ReadUInt32();
            piece.count = chunk.ReadUInt16();
            piece.bone = chunk.ReadUInt16();
        }
        part.morphCount = chunk.ReadUInt8();
        // 8 bytes is the least a morph target takes, its delta count and factor. The deltas are
        // checked one target at a time below.
        if (!CountFits(chunk, part.morphCount, 8)) { ok = false; break; }
        part.morphs = AllocArray<eMorphTarget>(part.morphCount, renderPool);
        for (uint32_t i = 0; i < part.morphCount && part.morphs != nullptr; ++i) {
            eMorphTarget& target = part.morphs[i];
            const uint32_t deltaCount = chunk.ReadUInt32();
            target.factor = chunk.ReadFloat();
            if (!CountFits(chunk, deltaCount, 8)) { ok = false; break; }
            // Set only after the count has passed the check, so the record never carries a count
            // the stream could not hold.
            target.deltaCount = deltaCount;
            target.deltas = AllocArray<eMorphDelta>(deltaCount, renderPool);
            for (uint32_t d = 0; d < deltaCount && target.deltas != nullptr; ++d) {
                for (int16_t& v : target.deltas[d].delta) v = chunk.ReadInt16();
                target.deltas[d].vertex = chunk.ReadUInt16();
            }
            if (deltaCount > 0 && target.deltas == nullptr) { ok = false; break; }
        }
        // A break in the morph loop leaves only that loop, so ok is tested again here to stop the
        // loop over the parts.
        if (!ok || (part.skinnedCount > 0 && part.skinned == nullptr) || (part.rigidCount > 0 && part.rigid == nullptr) ||
            (part.morphCount > 0 && part.morphs == nullptr)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        g.sourceVertexCount = chunk.ReadUInt32();
        // 20 bytes per source vertex: 16 for the vertex and 4 for its two 16-bit texture
        // coordinates, which are stored as a separate array after the vertices.
        ok = CountFits(chunk, g.sourceVertexCount, 20);
    }
    if (ok && g.sourceVertexCount > 0) {
        g.sourceVertices = AllocArray<uint8_t>(g.sourceVertexCount * 16, renderPool);
        g.texCoords = AllocArray<int16_t>(g.sourceVertexCount * 2, renderPool);
        ok = g.sourceVertices != nullptr && g.texCoords != nullptr &&
             chunk.ReadBytes(size_t(g.sourceVertexCount) * 16, g.sourceVertices) &&
             chunk.ReadInt16Array(size_t(g.sourceVertexCount) * 2, g.texCoords);
    }
    if (ok) {
        g.vertexCount = chunk.ReadUInt32();
        g.vertexStride = MeshVertexStride();
        // The stream carries each vertex in both a shader and a fixed-function form, so the count
        // is checked against the size of the two together.
        ok = CountFits(chunk, g.vertexCount, kShaderVertexSize + kFixedVertexSize) &&
             ReadMeshVertexForms(chunk, g.vertexCount, renderPool, &g.vertices);
    }
    if (ok) {
        g.indexCount = chunk.ReadUInt32();
        ok = CountFits(chunk, g.indexCount, 2);
    }
    if (ok && g.indexCount > 0) {
        g.indices = AllocArray<uint16_t>(g.indexCount, renderPool);
        ok = g.indices != nullptr && chunk.ReadUInt16Array(g.indexCount, g.indices);
    }
    if (ok) {
        g.unusedWord = chunk.ReadUInt32();
        g.strip = chunk.ReadUInt8();
        g.name.Read(chunk);
        ok = chunk.IsOk();
    }
    if (!ok) {
        chunk.Skip();
        return false;
    }
    // Derived from the parts, not stored: the largest morph count of any part. Parts with 0, 4 and
    // 2 targets give 4.
    morphSlotCount = 0;
    for (const eSkinnedPart& part : g.parts) {
        if (part.morphCount > morphSlotCount) morphSlotCount = part.morphCount;
    }
    return chunk.End();
}

// Returns null for a consistent mesh, otherwise the text that Read logs. It changes nothing;
// cleaning up is left to Read.
const char* eDynamicMesh::Validate() const {
    const int32_t boneCount = skeleton.GetCount();
    // Each parent must have a lower index than its child, so one pass from front to back meets
    // parents first. Bone 0 has nothing below it, and its parent value is not checked.
    for (int32_t i = 1; i < boneCount; ++i) {
        if (skeleton[i].parent >= uint32_t(i)) {
            return "bone parent not below the bone";
        }
    }
    const int64_t skinBones = inverseBinds.GetCount();
    // The skin bones are a run of the skeleton, one for each inverse bind matrix. With
    // firstSkinBone 2 and 30 matrices the skeleton needs at least 32 bones.
    if (firstSkinBone < 0 || int64_t(firstSkinBone) + skinBones > boneCount) {
        return "skin bones beyond the skeleton";
    }
    for (int32_t i = 0; i < aimNodes.GetCount(); ++i) {
        if (aimNodes[i].bone >= uint32_t(boneCount)) {
            return "aim node bone beyond the skeleton";
        }
    }
    if (shadowHull != nullptr) {
        const eShadowHull& h = *shadowHull;
        const uint32_t vertexCount = h.rigidCount + h.oneBoneCount + h.twoBoneCount;
        for (uint32_t i = 0; i < h.edgeCount; ++i) {
            if (h.edges[i * 4] >= vertexCount || h.edges[i * 4 + 1] >= vertexCount) return "hull edge beyond the vertices";
        }
        for (uint32_t i = 0; i < h.triangleCount * 3; ++i) {
            if (h.triangles[i] >= vertexCount) return "hull triangle beyond the vertices";
        }
    }
    if (geometry == nullptr) {
        return nullptr;
    }
    const eSkinnedGeometry& g = *geometry;
    // For a strip, count is the number of indices; otherwise it is triangles of three indices.
    // Start 30 and count 10 use indices 30 to 39 as a strip and 30 to 59 as a list. The 64-bit sum
    // cannot wrap.
    auto indexRange = [&](uint32_t start, uint16_t count) {
        const uint64_t used = g.strip ? uint64_t(count) : uint64_t(count) * 3;
        return uint64_t(start) + used <= g.indexCount;
    };
    for (const eSkinnedPart& part : g.parts) {
        uint32_t partFirst = 0, partEnd = 0;
        for (uint32_t p = 0; p < part.skinnedCount; ++p) {
            const eSkinnedPiece& piece = part.skinned[p];
            if (p == 0) {
                // The first piece sets the base that morph deltas count from, so no later piece of
                // the part may begin before it.
                partFirst = piece.firstSourceVertex;
            } else if (piece.firstSourceVertex < partFirst) {
                return "skinned piece before its part's first piece";
            }
            const uint32_t end = uint32_t(piece.firstSourceVertex) + piece.vertexCount;
            if (end > g.sourceVertexCount) return "skinned piece beyond the source vertices";
            if (end > partEnd) partEnd = end;
            const uint32_t counted = uint32_t(piece.boneCounts[0]) + piece.boneCounts[1] + piece.boneCounts[2] + piece.boneCounts[3];
            // Keeps the vertex walk below inside the piece, and by the range check above also
            // inside sourceVertices.
            if (counted > piece.vertexCount) return "skinned piece counts above its vertex count";
            if (!indexRange(piece.startIndex, piece.count)) return "skinned piece index range beyond the indices";
            const uint8_t* vertices = g.sourceVertices + size_t(piece.firstSourceVertex) * 16;
            uint32_t v = 0;
            while (v < piece.boneCounts[0]) {
                const uint32_t run = RunLength(vertices + size_t(v) * 16);
                // A run of 0 would keep v in place and loop forever. With 7 one-bone vertices,
                // runs of 4 and 3 take v from 0 to 4 to 7, and a second run of 4 is refused.
                if (run == 0 || uint64_t(v) + run > piece.boneCounts[0]) return "one-bone run of length 0 or past its piece";
                for (uint32_t k = v; k < v + run; ++k) {
                    if (vertices[k * 16 + 6] >= skinBones) return "source vertex bone beyond the skin bones";
                }
                v += run;
            }
            // Places of the first to fourth bone index within a 16-byte source vertex. A vertex
            // with two bones uses only the first two.
            static constexpr int kBoneBytes[4] = {6, 7, 11, 15};
            for (int bones = 2; bones <= 4; ++bones) {
                // v carries on from the one-bone vertices: after 7 of those, three two-bone
                // vertices are numbers 7 to 9.
                for (uint32_t n = 0; n < piece.boneCounts[bones - 1]; ++n, ++v) {
                    for (int b = 0; b < bones; ++b) {
                        if (vertices[size_t(v) * 16 + kBoneBytes[b]] >= skinBones) return "source vertex bone beyond the skin bones";
                    }
                }
            }
        }
        for (uint32_t p = 0; p < part.rigidCount; ++p) {
            const eRigidPiece& piece = part.rigid[p];
            // Rigid pieces refer to the buffer vertices, not the source vertices, and their bone
            // is an index into the whole skeleton, not into the skin bones.
            if (uint32_t(piece.baseVertex) + piece.vertexCount > g.vertexCount) return "rigid piece beyond the buffer vertices";
            if (piece.bone >= boneCount) return "rigid piece bone beyond the skeleton";
            if (!indexRange(piece.startIndex, piece.count)) return "rigid piece index range beyond the indices";
        }
        for (uint32_t m = 0; m < part.morphCount; ++m) {
            for (uint32_t d = 0; d < part.morphs[m].deltaCount; ++d) {
                // Delta vertices count from the part's first source vertex: with partFirst 100 and
                // partEnd 150, 0 to 49 are valid. A part without skinned pieces has both at 0, so
                // any delta in it is refused.
                if (partFirst + uint32_t(part.morphs[m].deltas[d].vertex) >= partEnd) return "morph delta beyond its part";
            }
        }
    }
    return nullptr;
}

void eDynamicMesh::CopyFrom(const cBase* other) {
    const eDynamicMesh* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    CopyMeshFields(*source);
    firstSkinBone = source->firstSkinBone;
    std::memcpy(furtherValues, source->furtherValues, sizeof furtherValues);
    morphSlotCount = source->morphSlotCount;
    skeleton = source->skeleton;
    inverseBinds = source->inverseBinds;
    aimNodes = source->aimNodes;
    shapes.CopyFrom(source->shapes);
    // Releasing first is fine even if both meshes already share one record: the source keeps its
    // own reference, so the count goes from 2 to 1 and back to 2. The geometry is shared, not
    // duplicated, so a change to it shows in every mesh that holds it.
    ReleaseSkinnedGeometry(geometry);
    geometry = source->geometry;
    if (geometry != nullptr) {
        ++geometry->refs;
    }
    // The hull has no count of sharers; the copy draws without one.
    ReleaseShadowHull(shadowHull);
}
