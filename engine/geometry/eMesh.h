#pragma once
// Meshes: the loadable geometry of models. eMesh holds what both kinds share;
// the vertex and index data live in records from the render-data pool, their
// device buffers created and filled under the video device lock (loader thread
// included). A stored mesh carries its buffer vertices in both forms; only the
// form of the device's vertex path is kept.
#include "cCore/cGroup.h"
#include "cCore/cObject.h"

#include <cstdint>

class cChunkReader;
class cChunkWriter;
class eCamera;
class eModelMtl;
namespace platform {
class VideoVertexBuffer;
class VideoIndexBuffer;
}  // namespace platform

inline constexpr uint32_t kShaderVertexSize = 16;
inline constexpr uint32_t kFixedVertexSize = 32;
inline constexpr uint32_t kMeshBatchLastInRun = 0x80000000u;

// Little-endian 16-bit values inside packed vertices.
inline void StoreInt16(uint8_t* out, int16_t value) {
    out[0] = uint8_t(uint16_t(value));
    out[1] = uint8_t(uint16_t(value) >> 8);
}
inline int16_t LoadInt16(const uint8_t* in) { return int16_t(uint16_t(in[0] | (in[1] << 8))); }

// Buffer vertex of the shader path from floats: i16 position x, y, z times the
// position scale, u x 1024, normal x, y, z x 16384, v x 1024, each truncated.
void PackShaderVertex(const float position[3], const float normal[3], const float uv[2], float positionScale,
                      uint8_t out[kShaderVertexSize]);
// Buffer vertex of the fixed-function path: three f32 position, normal, uv.
void PackFixedVertex(const float position[3], const float normal[3], const float uv[2], uint8_t out[kFixedVertexSize]);

// The kept vertex stride: 16 when vertex shaders are used, else 32.
uint32_t MeshVertexStride();
// The pool mesh records come from: the render-data property of the loading
// pool, else the loading pool itself.
cMemPool* RenderDataPoolOf(cMemPool* loadingPool);

// Device buffers of a record, made and filled under the device lock; nothing
// (and true) without a device.
bool CreateMeshBuffers(const uint8_t* vertices, uint32_t vertexBytes, const uint16_t* indices, uint32_t indexCount,
                       platform::VideoVertexBuffer** outVertices, platform::VideoIndexBuffer** outIndices);
void ReleaseMeshBuffers(platform::VideoVertexBuffer** vertices, platform::VideoIndexBuffer** indices);

// True when count items of at least leastBytes each fit in the bytes left of
// the innermost open chunk; the stream is left as it is either way.
bool CountFits(cChunkReader& reader, uint32_t count, uint32_t leastBytes);

// Reads the two inner vertex chunks of count vertices and keeps the one of the
// device's path in a block of the pool; false (block freed) when either is short.
bool ReadMeshVertexForms(cChunkReader& reader, uint32_t count, cMemPool* pool, uint8_t** outVertices);

// The material the camera's material-set index (its spare word) puts in place of
// material in the models' draws: the material's alternative at that index when
// it is a model material, else material itself.
eModelMtl* ModelMaterialForCamera(eModelMtl* material, const eCamera* camera);

class eMesh : public cObject {
public:
    static constexpr uint32_t kVersion = 5;

    uint32_t partCount = 0;
    uint32_t reservedValue = 0xFFFFFFFFu;
    float radius = 0.0f;
    float positionScale;
    float inversePositionScale;
    uint8_t perInstanceColours = 0;

    eMesh(cBase* owner, float positionScale, float inversePositionScale)
        : cObject(owner), positionScale(positionScale), inversePositionScale(inversePositionScale) {}

    BRZ_DECLARE_CLASS(eMesh);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12

protected:
    void CopyMeshFields(const eMesh& source);
};

class eMeshGroup final : public cGroupOf<eMesh> {
public:
    explicit eMeshGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(eMeshGroup);
};
