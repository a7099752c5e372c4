/*
 * Loads, checks, copies and saves a mesh whose batches, vertices and indices sit in a
 * reference-counted record that copies share, while each mesh has its own levels and owned object.
 * Read goes through the mesh data, the levels, the owned object and an optional inner geometry
 * chunk in that order. Validate must accept the batch ranges and node trees before ReadGeometry
 * creates the buffers, and Read runs it once more at the end. A failure after the chunk is opened
 * leaves no geometry, levels or owned object behind.
 */
#include "engine/geometry/eStaticMesh.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"

// Drops one reference and clears the caller's pointer, so a repeated call on the same pointer does
// nothing. The buffers and arrays go only with the last reference, as other meshes may still draw
// from them.
void ReleaseStaticGeometry(eStaticGeometry*& record) {
    if (record == nullptr) {
        return;
    }
    if (--record->refs == 0) {
        ReleaseMeshBuffers(&record->vertexBuffer, &record->indexBuffer);
        MemFree(record->batches);
        MemFree(record->vertices);
        MemFree(record->indices);
        MemFree(record);
    }
    record = nullptr;
}

BRZ_IMPLEMENT_CLASS(eStaticMesh, eMesh, TypeId::eStaticMesh);

eStaticMesh::~eStaticMesh() { ReleaseData(); }

// Leaves the levels alone; Read clears them itself wherever it calls this.
void eStaticMesh::ReleaseData() {
    ReleaseStaticGeometry(geometry);
    delete ownedObject;
    ownedObject = nullptr;
}

// The order here must match ReadLevels. Nodes and boxes are written as two lists with a count
// each, the layout that ReadLevels expects from version 6 on.
void eStaticMesh::WriteBody(cChunkWriter& chunk, cObjectStream& stream) const {
    eMesh::Write(stream);
    chunk.WriteUInt32(uint32_t(levels.GetCount()));
    for (int32_t i = 0; i < levels.GetCount(); ++i) {
        const eMeshLevel& level = levels[i];
        chunk.WriteUInt32(level.levelValue);
        chunk.WriteUInt32(level.batchCount);
        chunk.WriteUInt32(level.firstBatch);
        chunk.WriteUInt32(uint32_t(level.nodes.GetCount()));
        for (int32_t n = 0; n < level.nodes.GetCount(); ++n) {
            chunk.WriteUInt16(level.nodes[n].firstBatch);
            chunk.WriteUInt16(level.nodes[n].childBits);
        }
        chunk.WriteUInt32(uint32_t(level.boxes.GetCount()));
        for (int32_t n = 0; n < level.boxes.GetCount(); ++n) {
            level.boxes[n].first.Write(chunk);
            level.boxes[n].second.Write(chunk);
        }
    }
    chunk.WriteObject(ownedObject);
}

void eStaticMesh::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    WriteBody(chunk, stream);
    chunk.End();
}

// Runs as a chain that stops at the first failure, so the logged reason names the earliest problem
// found.
bool eStaticMesh::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eStaticMesh", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // From here the old contents are gone whatever the outcome; only a chunk that cannot be opened
    // leaves the mesh as it was.
    ReleaseData();
    levels.Clear();
    const char* reason = nullptr;
    if (chunk.version < 4 || chunk.version > kVersion) {
        reason = "version unknown";
    } else if (!eMesh::Read(stream, pool)) {
        reason = "mesh data damaged";
    } else if (partCount > kMaxParts) {
        reason = "part count above 65536";
    } else if (!ReadLevels(chunk, chunk.version)) {
        reason = "levels damaged";
    } else if (chunk.version >= 5) {
        cBase* object = chunk.CreateObject(pool, this, &ownedObject);
        // A null object does not count as damage. One that was created must also read its own
        // content.
        if (object != nullptr && !chunk.ReadExistingObject(object)) {
            reason = "collision shape damaged";
        }
    }
    // With three bytes or fewer left there is no geometry chunk to try, and the mesh loads without
    // geometry.
    if (reason == nullptr && stream.BytesLeft() > 3 && !ReadGeometry(chunk, pool)) {
        reason = "geometry damaged";
    }
    if (reason == nullptr && !chunk.IsOk()) {
        reason = "chunk cut short";
    }
    if (reason == nullptr) {
        // This also covers a mesh without geometry, whose node trees have not been checked yet.
        reason = Validate();
    }
    if (reason != nullptr) {
        GeometryLog("eStaticMesh: %s (chunk version %u), skipped", reason, chunk.version);
        ReleaseData();
        levels.Clear();
        partCount = 0;
        chunk.Skip();
        return false;
    }
    return chunk.End();
}

bool eStaticMesh::ReadLevels(cChunkReader& chunk, uint32_t version) {
    const uint32_t levelCount = chunk.ReadUInt32();
    // A level takes at least three words, 12 bytes. Testing each count against the chunk before
    // Resize keeps a damaged count from asking for a huge array.
    if (!CountFits(chunk, levelCount, 12) || !levels.Resize(int32_t(levelCount))) {
        return false;
    }
    for (uint32_t i = 0; i < levelCount; ++i) {
        eMeshLevel& level = levels[int32_t(i)];
        level.levelValue = chunk.ReadUInt32();
        level.batchCount = chunk.ReadUInt32();
        level.firstBatch = chunk.ReadUInt32();
        if (version >= 6) {
            const uint32_t nodeCount = chunk.ReadUInt32();
            if (!CountFits(chunk, nodeCount, 4) || !level.nodes.Resize(int32_t(nodeCount))) {
                return false;
            }
            for (uint32_t n = 0; n < nodeCount; ++n) {
                level.nodes[int32_t(n)].firstBatch = chunk.ReadUInt16();
                level.nodes[int32_t(n)].childBits = chunk.ReadUInt16();
            }
            const uint32_t boxCount = chunk.ReadUInt32();
            if (!CountFits(chunk, boxCount, 24) || !level.boxes.Resize(int32_t(boxCount))) {
                return false;
            }
            for (uint32_t n = 0; n < boxCount; ++n) {
                level.boxes[int32_t(n)].first.Read(chunk);
                level.boxes[int32_t(n)].second.Read(chunk);
            }
        } else {
            // Before version 6 a single count served both lists, with each box directly after its
            // node: 4 bytes of node and 24 of box make the 28 tested here.
            const uint32_t nodeCount = chunk.ReadUInt32();
            if (!CountFits(chunk, nodeCount, 28) || !level.nodes.Resize(int32_t(nodeCount)) ||
                !level.boxes.Resize(int32_t(nodeCount))) {
                return false;
            }
            for (uint32_t n = 0; n < nodeCount; ++n) {
                level.nodes[int32_t(n)].firstBatch = chunk.ReadUInt16();
                level.nodes[int32_t(n)].childBits = chunk.ReadUInt16();
                level.boxes[int32_t(n)].first.Read(chunk);
                level.boxes[int32_t(n)].second.Read(chunk);
            }
        }
    }
    return chunk.IsOk();
}

bool eStaticMesh::ReadGeometry(cChunkReader& outer, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(*outer.stream, 3, 0)) {
        return false;
    }
    // The flag byte is read only when the version is recent enough, because the version test comes
    // first.
    if (chunk.version < kLeastGeometryVersion || chunk.ReadUInt8() == 0) {
        return chunk.End();  // an old or empty geometry chunk leaves the mesh without geometry
    }
    cMemPool* renderPool = RenderDataPoolOf(pool);
    auto* record = static_cast<eStaticGeometry*>(
        PoolAllocAligned(sizeof(eStaticGeometry), alignof(eStaticGeometry), renderPool));
    if (record == nullptr) {
        chunk.Skip();
        return false;
    }
    // The record is attached to the mesh before it is filled, so on any later failure the
    // ReleaseData in Read frees whatever has been loaded.
    geometry = ::new (record) eStaticGeometry{};
    record->strip = chunk.ReadUInt8();
    record->batchCount = chunk.ReadUInt32();
    // A stored batch is two 32-bit and three 16-bit values, 14 bytes.
    if (!CountFits(chunk, record->batchCount, 14)) {
        chunk.Skip();
        return false;
    }
    if (record->batchCount > 0) {
        record->batches = static_cast<eMeshBatch*>(PoolAlloc(sizeof(eMeshBatch) * record->batchCount, renderPool));
        if (record->batches == nullptr) {
            chunk.Skip();
            return false;
        }
        for (uint32_t i = 0; i < record->batchCount; ++i) {
            eMeshBatch& batch = record->batches[i];
            batch.baseVertex = chunk.ReadUInt32();
            batch.startIndex = chunk.ReadUInt32();
            batch.vertexCount = chunk.ReadUInt16();
            batch.count = chunk.ReadUInt16();
            batch.materialSlot = chunk.ReadUInt16();
        }
    }
    record->vertexCount = chunk.ReadUInt32();
    record->vertexStride = MeshVertexStride();
    // Both forms follow: 48 bytes per vertex at the least.
    if (!CountFits(chunk, record->vertexCount, kShaderVertexSize + kFixedVertexSize) ||
        !ReadMeshVertexForms(chunk, record->vertexCount, renderPool, &record->vertices)) {
        chunk.Skip();
        return false;
    }
    record->indexCount = chunk.ReadUInt32();
    if (!CountFits(chunk, record->indexCount, 2)) {
        chunk.Skip();
        return false;
    }
    if (record->indexCount > 0) {
        record->indices = static_cast<uint16_t*>(PoolAlloc(size_t(record->indexCount) * 2, renderPool));
        if (record->indices == nullptr || !chunk.ReadUInt16Array(record->indexCount, record->indices)) {
            chunk.Skip();
            return false;
        }
    }
    if (!chunk.IsOk() || !chunk.End()) {
        return false;
    }
    // Buffers only for data that has passed the checks.
    if (Validate() != nullptr) {
        // Returning false here would make Read log the general "geometry damaged" in place of the
        // exact reason.
        return true;  // the caller reports the reason
    }
    return CreateMeshBuffers(record->vertices, record->vertexCount * record->vertexStride, record->indices,
                             record->indexCount, &record->vertexBuffer, &record->indexBuffer);
}

// Returns null when all is consistent, otherwise the text to log. Without geometry only the node
// trees can be checked. The range sums are formed in 64 bits so that large stored values cannot
// wrap round and pass.
const char* eStaticMesh::Validate() const {
    const eStaticGeometry* g = geometry;
    if (g != nullptr) {
        for (uint32_t i = 0; i < g->batchCount; ++i) {
            const eMeshBatch& b = g->batches[i];
            // The last-in-run flag shares the baseVertex word and is masked off first. A base of
            // 100 with 50 vertices needs at least 150 in the record.
            if (uint64_t(b.baseVertex & ~kMeshBatchLastInRun) + b.vertexCount > g->vertexCount) {
                return "batch vertex range beyond the vertices";
            }
            // In a strip, count is the number of indices; otherwise it counts triangles, so 10
            // triangles use 30 indices.
            const uint64_t used = g->strip ? uint64_t(b.count) : uint64_t(b.count) * 3;
            if (uint64_t(b.startIndex) + used > g->indexCount) {
                return "batch index range beyond the indices";
            }
        }
    }
    for (int32_t l = 0; l < levels.GetCount(); ++l) {
        const eMeshLevel& level = levels[l];
        if (g != nullptr && uint64_t(level.firstBatch) + level.batchCount > g->batchCount) {
            return "level batch range beyond the batches";
        }
        const int32_t nodeCount = level.nodes.GetCount();
        if (level.boxes.GetCount() < nodeCount) {
            return "node without a box";
        }
        for (int32_t n = 0; n < nodeCount; ++n) {
            const eMeshNode& node = level.nodes[n];
            // The top three bits each stand for one child and the low 13 bits give the index of
            // the first: 0xC005 means two children, nodes 5 and 6.
            const uint32_t children = ((node.childBits >> 15) & 1) + ((node.childBits >> 14) & 1) + ((node.childBits >> 13) & 1);
            const uint32_t first = node.childBits & 0x1FFF;
            // Children must come after their node, so a walk down the tree always moves forward
            // and cannot loop.
            if (children > 0 && (first <= uint32_t(n) || first + children > uint32_t(nodeCount))) {
                return "node children beyond the nodes or not after their node";
            }
            // A firstBatch of 0xFFFF marks a node without batches. Any other value starts a run
            // that ends at the first flagged batch: starting at 3 with the flag on 5, the run is
            // 3, 4 and 5. Without a flag, a walk along the run would pass the end of the array.
            if (node.firstBatch != 0xFFFF && g != nullptr) {
                uint32_t b = node.firstBatch;
                while (b < g->batchCount && (g->batches[b].baseVertex & kMeshBatchLastInRun) == 0) {
                    ++b;
                }
                if (b >= g->batchCount) {
                    return "batch run without a last batch";
                }
            }
        }
    }
    return nullptr;
}

void eStaticMesh::CopyFrom(const cBase* other) {
    const eStaticMesh* source = Cast(other);
    // Copying onto itself has to stop here, since the steps below would delete the very object
    // they are about to clone.
    if (source == nullptr || source == this) {
        return;
    }
    CopyMeshFields(*source);
    levels = source->levels;
    // Releasing first is harmless even if both meshes already share the record, because the source
    // still holds its own reference.
    ReleaseStaticGeometry(geometry);
    geometry = source->geometry;
    if (geometry != nullptr) {
        ++geometry->refs;
    }
    // The owned shape is cloned: an owned object has one owner.
    delete ownedObject;
    ownedObject = source->ownedObject != nullptr ? source->ownedObject->Clone(cMemPool::FindOwner(this), this) : nullptr;
}
