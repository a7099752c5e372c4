#pragma once
// The shared description of one square piece of terrain: a window of at most
// 65 x 65 height samples of a raw height file, cut into patches of 5 x 5
// vertices, with the patch table, the vertices of every patch in one vertex
// buffer and the collision shape. Read on the main thread or the background
// loader; every vertex-buffer create, lock, fill and unlock holds the device
// lock. Read-only for its instances once Read has returned.
#include "cCore/cArray.h"
#include "cCore/cNameKey.h"
#include "cCore/cObject.h"
#include "cCore/cObjectHandle.h"
#include "engine/geometry/eGeomTemplate.h"
#include <cstdint>

class eHeightmapShape;
namespace platform {
class VideoVertexBuffer;
}

struct eHeightmapPatch {
    float minHeight = 0.0f;
    float maxHeight = 0.0f;
    cObjectHandle material;  // an eHeightmapMtl
    cObjectHandle surface;   // the patch's eSurface
    uint32_t flags = 0;      // bits 0-2: texture orientation code
};
static_assert(sizeof(eHeightmapPatch) == 20);

inline constexpr uint32_t kHeightmapShaderVertexSize = 8;   // normal x, y, z x 16384, height x 128 (i16 each)
inline constexpr uint32_t kHeightmapFixedVertexSize = 48;   // position, normal, texture coordinate, 16 zero bytes
inline constexpr uint32_t kHeightmapFixedFvf = 0x112;

// The vertices of all patches: the shader-path copy, the fixed-function copy
// and the device buffer filled from the copy the device path uses.
struct eVertexBuffer {
    uint32_t vertexCount = 0;
    uint8_t* shaderCopy = nullptr;  // vertexCount x 8 bytes
    uint8_t* fixedCopy = nullptr;   // vertexCount x 48 bytes
    platform::VideoVertexBuffer* buffer = nullptr;
};

// The unit normal at buffer position (gx, gy) of an S x S sample grid stored
// top row first; (0, 0, 1) outside the grid.
void ComputeHeightmapNormal(float cellSize, int32_t side, int32_t gx, int32_t gy, const float* samples, float out[3]);

// A raw name that may become a path: no "/", "\", ":" or "..".
bool IsPlainRawName(const char* name);

class eHeightmapTemplate final : public eStaticGeomTemplate {
public:
    static constexpr uint32_t kVersion = 6;
    static constexpr uint32_t kVertexDataVersion = 2;

    cNameKey rawName;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t rawSize = 0;
    int32_t size = 65;
    int32_t patchesPerSide = 16;
    float cellSize = 4.0f;
    float maxHeight = 0.0f;
    float minHeight = 0.0f;
    cArray<eHeightmapPatch> patches;
    eVertexBuffer* vertexData = nullptr;  // owned
    eHeightmapShape* shape = nullptr;     // owned
    cObjectHandle texture;

    explicit eHeightmapTemplate(cBase* owner = nullptr) : eStaticGeomTemplate(owner) {}
    BRZ_DECLARE_CLASS(eHeightmapTemplate);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    ~eHeightmapTemplate() override;
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;
    void CopyFrom(const cBase* other) override;
    cType* GetInstanceType() const override;  // eHeightmap

    // "Heightmaps/<raw name>.raw"; empty for an empty or refused name.
    void GetFilePath(void* ignored, char* out, size_t capacity) const;  // 16
    bool HasFile() const;                                               // 17
    // The program folder in front of GetFilePath; false without a file.
    bool GetRawFilePath(char* out, size_t capacity) const;
    float GetBoundingRadius() const;

    // Loading steps; pool is the template's loading pool.
    void LoadRawHeights(cMemPool* pool);
    void BuildPatches(const float* samples, int32_t side, cMemPool* pool);
    void BuildPatchVertices(int32_t x, int32_t y, const float* samples, int32_t side);
    [[nodiscard]] bool ReadVertexData(cObjectStream& stream, cMemPool* pool);
    void CreateDefaultShape(cMemPool* pool);
    void ReleaseVertexData();
    // The stored-form invariants: P in {1, 2, 4, 8, 16}, size 4P + 1, origins not negative.
    bool HasValidLayout() const;
    // The vertex-data chunk with both stored forms of the current vertices (vertices present 1).
    void WriteVertexData(cObjectStream& stream) const;

private:
    // Creates the device buffer from the copy the device path uses (under the device lock).
    bool UploadVertexData();
    void AttachShape(cMemPool* pool);
};

void RegisterHeightmapClasses();
