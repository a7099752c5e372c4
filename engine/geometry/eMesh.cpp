/*
 * Packs mesh vertices into one of two layouts, fills device buffers with them and streams the
 * fields meshes share. The vertex shader flag selects the layout: ReadMeshVertexForms keeps the
 * stored form that matches MeshVertexStride, and CreateMeshBuffers picks the buffer format by the
 * same flag. The flag has to stay the same from reading a mesh to creating its buffers, since no
 * step here converts one form into the other.
 */
#include "engine/geometry/eMesh.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObjectStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/materials/eMaterial.h"

#include <cstring>

using namespace platform;

namespace {
// The cast to 16 bits wraps instead of clamping: 40000 becomes -25536, so the scaled value has to
// lie within -32768 to 32767.
void PutInt16(uint8_t* out, float value) { StoreInt16(out, static_cast<int16_t>(FloatToInt32(value))); }
}  // namespace

void PackShaderVertex(const float position[3], const float normal[3], const float uv[2], float positionScale,
                      uint8_t out[kShaderVertexSize]) {
    PutInt16(out + 0, position[0] * positionScale);
    PutInt16(out + 2, position[1] * positionScale);
    PutInt16(out + 4, position[2] * positionScale);
    // u takes the fourth 16-bit slot after the position and v the one after the normal, which
    // gives two groups of four. A u of 0.5 is stored as 512, and coordinates can reach from -32 to
    // just under 32.
    PutInt16(out + 6, uv[0] * 1024.0f);
    PutInt16(out + 8, normal[0] * 16384.0f);
    PutInt16(out + 10, normal[1] * 16384.0f);
    PutInt16(out + 12, normal[2] * 16384.0f);
    PutInt16(out + 14, uv[1] * 1024.0f);
}

void PackFixedVertex(const float position[3], const float normal[3], const float uv[2], uint8_t out[kFixedVertexSize]) {
    std::memcpy(out, position, 12);
    std::memcpy(out + 12, normal, 12);
    std::memcpy(out + 24, uv, 8);
}

eModelMtl* ModelMaterialForCamera(eModelMtl* material, const eCamera* camera) {
    // With 3 alternatives the indices 0 to 2 pick one; a negative or larger index, or a null
    // camera, keeps the material given.
    if (material == nullptr || camera == nullptr || camera->spareWord < 0 ||
        camera->spareWord >= material->alternatives.GetCount()) {
        return material;
    }
    eModelMtl* alternative = eModelMtl::Cast(material->alternatives[camera->spareWord].Get());
    return alternative != nullptr ? alternative : material;
}

uint32_t MeshVertexStride() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0 ? kShaderVertexSize : kFixedVertexSize;
}

cMemPool* RenderDataPoolOf(cMemPool* loadingPool) {
    uintptr_t value = 0;
    if (loadingPool != nullptr && loadingPool->GetProperty(kRenderDataPoolProperty, &value) && value != 0) {
        return reinterpret_cast<cMemPool*>(value);
    }
    return loadingPool;
}

// Both out pointers must be null or hold a buffer on entry, because the failure paths release
// whatever the two hold. Without a device they stay untouched, and on success so does the one
// whose size is zero.
bool CreateMeshBuffers(const uint8_t* vertices, uint32_t vertexBytes, const uint16_t* indices, uint32_t indexCount,
                       VideoVertexBuffer** outVertices, VideoIndexBuffer** outIndices) {
    VideoLockHold hold;
    VideoDevice* device = GetVideoDeviceState().device;
    if (device == nullptr) {
        return true;
    }
    const bool shaderPath = (VideoShaderFlags() & shaderflags::Vertex) != 0;
    if (vertexBytes > 0) {
        const uint32_t format = shaderPath ? 0u : (fvf::Xyz | fvf::Normal | fvf::Tex1);
        void* data = nullptr;
        if (!Succeeded(device->CreateVertexBuffer(vertexBytes, usage::WriteOnly, format, VideoPool::Managed, outVertices)) ||
            *outVertices == nullptr || !Succeeded((*outVertices)->Lock(0, 0, &data, 0))) {
            ReleaseMeshBuffers(outVertices, outIndices);
            return false;
        }
        std::memcpy(data, vertices, vertexBytes);
        (void)(*outVertices)->Unlock();
    }
    if (indexCount > 0) {
        void* data = nullptr;
        if (!Succeeded(device->CreateIndexBuffer(indexCount * 2, usage::WriteOnly, VideoFormat::Index16, VideoPool::Managed,
                                                 outIndices)) ||
            *outIndices == nullptr || !Succeeded((*outIndices)->Lock(0, 0, &data, 0))) {
            // A failure here gives up the finished vertex buffer too, so no half pair is left. The
            // call takes the device lock again while it is held, so VideoLockHold has to nest.
            ReleaseMeshBuffers(outVertices, outIndices);
            return false;
        }
        std::memcpy(data, indices, size_t(indexCount) * 2);
        (void)(*outIndices)->Unlock();
    }
    return true;
}

void ReleaseMeshBuffers(VideoVertexBuffer** vertices, VideoIndexBuffer** indices) {
    VideoLockHold hold;
    if (*vertices != nullptr) {
        (*vertices)->Release();
        *vertices = nullptr;
    }
    if (*indices != nullptr) {
        (*indices)->Release();
        *indices = nullptr;
    }
}

// The product is taken in 64 bits: 0x55555556 items of 12 bytes would wrap to 8 in 32 bits and
// seem to fit.
bool CountFits(cChunkReader& reader, uint32_t count, uint32_t leastBytes) {
    return reader.IsOk() && uint64_t(count) * leastBytes <= reader.stream->BytesLeft();
}

bool ReadMeshVertexForms(cChunkReader& reader, uint32_t count, cMemPool* pool, uint8_t** outVertices) {
    const uint32_t keptStride = MeshVertexStride();
    *outVertices = nullptr;
    // The forms are stored in this order, 16 bytes a vertex and then 32, so 3 vertices need 48 and
    // then 96 bytes. The form that is not kept is still opened, measured and ended, to bring the
    // stream past it.
    for (uint32_t stride : {kShaderVertexSize, kFixedVertexSize}) {
        cChunkReader form;
        if (!form.Begin(*reader.stream, 1, 0)) {
            return false;
        }
        const uint64_t bytes = uint64_t(count) * stride;
        if (form.stream->BytesLeft() < bytes) {
            form.Skip();
            return false;
        }
        if (stride == keptStride && count > 0) {
            *outVertices = static_cast<uint8_t*>(PoolAlloc(size_t(bytes), pool));
            if (*outVertices == nullptr || !form.ReadBytes(size_t(bytes), *outVertices)) {
                form.Skip();
                return false;
            }
        }
        if (!form.End()) {
            return false;
        }
    }
    return true;
}

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(eMesh, cObject, TypeId::eMesh);

void eMesh::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    // The base object goes inside this chunk ahead of the fields, and Read takes it from the same
    // place.
    cObject::Write(stream);
    chunk.WriteUInt32(partCount);
    chunk.WriteFloat(radius);
    chunk.WriteFloat(positionScale);
    chunk.WriteFloat(inversePositionScale);
    chunk.WriteUInt8(perInstanceColours);
    chunk.WriteUInt32(reservedValue);
    chunk.End();
}

bool eMesh::Read(cObjectStream& stream, cMemPool* pool) {
    eGeomReadScope scope("eMesh", stream);
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    // Version 3 ends after the two scales, 4 adds the instance colours byte and 5 the reserved
    // value; a field the version lacks keeps the value it had. The base is read only once the
    // version is accepted.
    if (chunk.version < 3 || chunk.version > kVersion || !cObject::Read(stream, pool)) {
        GeometryLog("eMesh: chunk version %u unknown or damaged, skipped", chunk.version);
        chunk.Skip();
        return false;
    }
    partCount = chunk.ReadUInt32();
    radius = chunk.ReadFloat();
    positionScale = chunk.ReadFloat();
    inversePositionScale = chunk.ReadFloat();
    if (chunk.version >= 4) {
        perInstanceColours = chunk.ReadUInt8();
    }
    if (chunk.version >= 5) {
        reservedValue = chunk.ReadUInt32();
    }
    return chunk.End();
}

void eMesh::CopyFrom(const cBase* other) {
    const eMesh* source = Cast(other);
    if (source != nullptr) {
        CopyMeshFields(*source);
    }
}

// Copies the base and the plain fields; no vertex or index data is among them.
void eMesh::CopyMeshFields(const eMesh& source) {
    cObject::CopyFrom(&source);
    partCount = source.partCount;
    reservedValue = source.reservedValue;
    radius = source.radius;
    positionScale = source.positionScale;
    inversePositionScale = source.inversePositionScale;
    perInstanceColours = source.perInstanceColours;
}

BRZ_IMPLEMENT_CLASS(eMeshGroup, cGroup, TypeId::eMeshGroup);

