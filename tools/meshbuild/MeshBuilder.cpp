/*
 * Turns mesh descriptions into nested chunks on an object stream. WriteStaticMesh and
 * WriteDynamicMesh open the mesh chunk, store the descriptive data in the layout the version asks
 * for, then hand the still open chunk to a geometry writer if geometry was given. The geometry
 * writers open a chunk of their own inside it and finish with the vertices in two forms and the
 * indices. The order of the write calls is the stored format, so moving, adding or dropping one
 * changes what a reader must expect.
 */
#include "tools/meshbuild/MeshBuilder.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObjectStream.h"

#include <cstring>

namespace meshbuild {

namespace {

// Stores one vertex count, then the same vertices twice in the same order, because the index list
// written afterwards is shared by both forms. The packed form depends on positionScale; the second
// holds eight plain floats per vertex and ignores the scale.
void WriteVertexForms(cChunkWriter& chunk, const std::vector<Vertex>& vertices, float positionScale) {
    chunk.WriteUInt32(uint32_t(vertices.size()));
    cChunkWriter shaderForm;
    // Nested chunks share the outer chunk's stream, so each must be ended before the next begins
    // or the outer one is written again.
    shaderForm.Begin(*chunk.stream, 1);
    for (const Vertex& v : vertices) {
        uint8_t packed[kShaderVertexSize];
        PackShaderVertex(v.position, v.normal, v.uv, positionScale, packed);
        shaderForm.WriteBytes(sizeof packed, packed);
    }
    shaderForm.End();
    cChunkWriter fixedForm;
    fixedForm.Begin(*chunk.stream, 1);
    for (const Vertex& v : vertices) {
        for (float f : v.position) fixedForm.WriteFloat(f);
        for (float f : v.normal) fixedForm.WriteFloat(f);
        for (float f : v.uv) fixedForm.WriteFloat(f);
    }
    fixedForm.End();
}

void WriteIndices(cChunkWriter& chunk, const std::vector<uint16_t>& indices) {
    chunk.WriteUInt32(uint32_t(indices.size()));
    chunk.WriteUInt16Array(indices.size(), indices.data());
}

// The chunk carries g.version, which is separate from the version of the mesh around it. Batches
// go out as given: nothing here checks their ranges against the vertices or indices, so the caller
// must keep them in step.
void WriteStaticGeometry(cChunkWriter& outer, const StaticGeometry& g, float positionScale) {
    cChunkWriter chunk;
    chunk.Begin(*outer.stream, g.version);
    chunk.WriteUInt8(1);
    chunk.WriteUInt8(g.strip ? 1 : 0);
    chunk.WriteUInt32(uint32_t(g.batches.size()));
    for (const eMeshBatch& b : g.batches) {
        chunk.WriteUInt32(b.baseVertex);
        chunk.WriteUInt32(b.startIndex);
        chunk.WriteUInt16(b.vertexCount);
        chunk.WriteUInt16(b.count);
        chunk.WriteUInt16(b.materialSlot);
    }
    WriteVertexForms(chunk, g.vertices, positionScale);
    WriteIndices(chunk, g.indices);
    chunk.End();
}

void WriteSkinnedGeometry(cChunkWriter& outer, const SkinnedGeometry& g, float positionScale) {
    cChunkWriter chunk;
    chunk.Begin(*outer.stream, g.version);
    chunk.WriteUInt8(1);
    // There is no part count in front: all kMeshPartSlots slots are written, and an empty slot
    // still costs its three zero counts. Each count is a single byte, so a slot may hold up to 255
    // pieces or morphs of one sort.
    for (const SkinnedPart& part : g.parts) {
        chunk.WriteUInt8(uint8_t(part.skinned.size()));
        for (const eSkinnedPiece& p : part.skinned) {
            chunk.WriteUInt16(p.firstSourceVertex);
            chunk.WriteUInt16(p.vertexCount);
            chunk.WriteUInt32(p.startIndex);
            chunk.WriteUInt16(p.count);
            chunk.WriteUInt16(p.unused);
            for (uint16_t c : p.boneCounts) chunk.WriteUInt16(c);
        }
        chunk.WriteUInt8(uint8_t(part.rigid.size()));
        for (const eRigidPiece& p : part.rigid) {
            chunk.WriteUInt16(p.baseVertex);
            chunk.WriteUInt16(p.vertexCount);
            chunk.WriteUInt32(p.startIndex);
            chunk.WriteUInt16(p.count);
            chunk.WriteUInt16(p.bone);
        }
        chunk.WriteUInt8(uint8_t(part.morphs.size()));
        for (const MorphTarget& m : part.morphs) {
            chunk.WriteUInt32(uint32_t(m.deltas.size()));
            chunk.WriteFloat(m.factor);
            for (const eMorphDelta& d : m.deltas) {
                for (int16_t v : d.delta) chunk.WriteInt16(v);
                chunk.WriteUInt16(d.vertex);
            }
        }
    }
    chunk.WriteUInt32(uint32_t(g.sources.size()));
    for (const SourceVertex& v : g.sources) {
        uint8_t packed[16];
        PackSourceVertex(v, positionScale, packed);
        chunk.WriteBytes(16, packed);
    }
    // The texture coordinates follow as a second array under the same count, since the 16 packed
    // bytes have no room for them. They are fixed point with 1024 steps to the unit: 0.5 becomes
    // 512, and values must stay within -32 and just under 32 to fit 16 bits.
    for (const SourceVertex& v : g.sources) {
        chunk.WriteInt16(int16_t(FloatToInt32(v.uv[0] * 1024.0f)));
        chunk.WriteInt16(int16_t(FloatToInt32(v.uv[1] * 1024.0f)));
    }
    WriteVertexForms(chunk, g.vertices, positionScale);
    WriteIndices(chunk, g.indices);
    chunk.WriteUInt32(0);
    chunk.WriteUInt8(g.strip ? 1 : 0);
    cNameKey name;
    name.SetText(g.name);
    name.Write(chunk);
    chunk.End();
}

}  // namespace

// Bytes 0 to 5 take the scaled position, 6 and 7 two bones, 8 to 10 the normal, 11 the third bone,
// 12 to 14 the weights and 15 the fourth bone. A scaled coordinate must fit a signed 16-bit
// number: 1.5 at scale 1000 is stored as 1500. A normal component of -1 becomes -64, byte 0xC0,
// and a weight of 0.5 becomes 127.
void PackSourceVertex(const SourceVertex& v, float positionScale, uint8_t out[16]) {
    auto put16 = [&](int at, float value) {
        const int16_t s = int16_t(FloatToInt32(value));
        std::memcpy(out + at, &s, 2);
    };
    put16(0, v.position[0] * positionScale);
    put16(2, v.position[1] * positionScale);
    put16(4, v.position[2] * positionScale);
    out[6] = v.bones[0];
    out[7] = v.bones[1];
    for (int i = 0; i < 3; ++i) out[8 + i] = uint8_t(int8_t(FloatToInt32(v.normal[i] * 64.0f)));
    out[11] = v.bones[2];
    for (int i = 0; i < 3; ++i) out[12 + i] = uint8_t(FloatToInt32(v.weights[i] * 255.0f));
    out[15] = v.bones[3];
    // This has to come last, because the run length replaces the three weights and the fourth bone
    // just written. For such a vertex those inputs are lost.
    if (v.runLength != 0) {
        std::memcpy(out + 12, &v.runLength, 4);
    }
}

void WriteStaticMesh(cObjectStream& stream, const eStaticMesh& mesh, const StaticGeometry* geometry, uint32_t version) {
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    if (version >= 6) {
        mesh.WriteBody(chunk, stream);
    } else {
        // Below version 6 the body is spelled out here instead of coming from WriteBody. The
        // qualified call runs eMesh's own Write even if eStaticMesh overrides it, so only the base
        // part is stored.
        mesh.eMesh::Write(stream);
        chunk.WriteUInt32(uint32_t(mesh.levels.GetCount()));
        for (int32_t i = 0; i < mesh.levels.GetCount(); ++i) {
            const eMeshLevel& level = mesh.levels[i];
            chunk.WriteUInt32(level.levelValue);
            chunk.WriteUInt32(level.batchCount);
            chunk.WriteUInt32(level.firstBatch);
            chunk.WriteUInt32(uint32_t(level.nodes.GetCount()));
            for (int32_t n = 0; n < level.nodes.GetCount(); ++n) {
                chunk.WriteUInt16(level.nodes[n].firstBatch);
                chunk.WriteUInt16(level.nodes[n].childBits);
                // Boxes are stored beside their nodes under the node count alone, so level.boxes
                // needs at least as many entries as level.nodes.
                level.boxes[n].first.Write(chunk);
                level.boxes[n].second.Write(chunk);
            }
        }
        if (version == 5) {
            chunk.WriteObject(mesh.ownedObject);
        }
    }
    if (geometry != nullptr) {
        WriteStaticGeometry(chunk, *geometry, mesh.positionScale);
    }
    chunk.End();
}

// Versions 6 and 7 share one hand-written body and differ only in its last block; other numbers go
// through WriteBody. The geometry chunk comes after either body and has its own version.
void WriteDynamicMesh(cObjectStream& stream, const eDynamicMesh& mesh, const SkinnedGeometry* geometry, uint32_t version) {
    cChunkWriter chunk;
    chunk.Begin(stream, version);
    if (version == 6 || version == 7) {
        // The newest body up to the aim nodes, then the old physics block in place of the shapes.
        mesh.eMesh::Write(stream);
        chunk.WriteUInt16(uint16_t(mesh.firstSkinBone));
        for (uint16_t value : mesh.furtherValues) chunk.WriteUInt16(value);
        chunk.WriteUInt32(uint32_t(mesh.skeleton.GetCount()));
        for (int32_t i = 0; i < mesh.skeleton.GetCount(); ++i) {
            chunk.WriteUInt32(mesh.skeleton[i].parent);
            mesh.skeleton[i].local.Write(chunk);
            mesh.skeleton[i].name.Write(chunk);
        }
        chunk.WriteUInt32(uint32_t(mesh.inverseBinds.GetCount()));
        for (int32_t i = 0; i < mesh.inverseBinds.GetCount(); ++i) {
            // Row 3, the translation, is stored ahead of the three rotation rows, and the fourth
            // column is left out, giving 12 floats per bone.
            for (int r : {3, 0, 1, 2}) {
                for (int c = 0; c < 3; ++c) chunk.WriteFloat(mesh.inverseBinds[i].m[r][c]);
            }
        }
        chunk.WriteUInt32(uint32_t(mesh.aimNodes.GetCount()));
        for (int32_t i = 0; i < mesh.aimNodes.GetCount(); ++i) {
            const eAimNode& node = mesh.aimNodes[i];
            node.name.Write(chunk);
            chunk.WriteUInt32(node.bone);
            node.translation.Write(chunk);
            for (const cVector3& row : node.postRotation) row.Write(chunk);
            for (const cVector3& row : node.preRotation) row.Write(chunk);
        }
        // Version 6 gets a block of fixed values that takes nothing from the mesh, while version 7
        // stores mesh.shapes at this place.
        if (version == 6) {
            chunk.WriteUInt32(1);
            chunk.WriteUInt32(7);
            TransformIdentity().Write(chunk);
            for (int i = 0; i < 3; ++i) chunk.WriteFloat(0.5f);
            chunk.WriteUInt16(3);
            chunk.WriteUInt16(0);
            cChunkWriter extra;
            extra.Begin(stream, 1);
            extra.WriteUInt32(0xDEADBEEF);
            extra.End();
            chunk.WriteUInt32(1);
            for (int i = 0; i < 3; ++i) chunk.WriteFloat(1.0f);
            chunk.WriteUInt32(9);
        } else {
            mesh.shapes.Write(chunk);
        }
    } else {
        mesh.WriteBody(chunk, stream);
    }
    if (geometry != nullptr) {
        WriteSkinnedGeometry(chunk, *geometry, mesh.positionScale);
    }
    chunk.End();
}

}  // namespace meshbuild
