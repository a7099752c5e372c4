#pragma once
// The device resources the six holders own: the two dynamic vertex caches,
// the heightmaps' shared strip and colour stream, the default dynamic vertex
// buffer with the quad index buffer and its draw operations, and the vertex
// format and pixel shader descriptors. Main thread only; creation and release
// run with the device lock held.
#include "platform/video/VideoDevice.h"
#include <cstdint>
#include <cstring>

namespace platform::pipeline {
class VertexProgram;
class PixelProgram;
}  // namespace platform::pipeline

// ---- Dynamic vertex caches ----

inline constexpr uint32_t kMaxDynamicVertices = 65536;  // first vertices travel in 16 bits
inline constexpr uint32_t kDynamicCacheCount = 2;

struct eDynamicVertCache {
    int32_t used = 0;
    platform::VideoVertexBuffer* buffers[2] = {};  // by frame parity
    uint8_t locked = 0;                            // the caller unlocks and clears it
};
eDynamicVertCache& GetDynamicVertCache(uint32_t cache);
uint32_t& DynamicVertCacheParity();
uint32_t DynamicVertCacheCapacity();
uint32_t DynamicVertCacheVertexSize();  // 16 with vertex shaders, else 32
bool CreateDynamicVertCaches();
void ReleaseDynamicVertCaches();
void EndFrameDynamicVertCaches();
// Write pointer to count vertices with the handle (frame << 16 | first), or
// null and handle 0 when the cache cannot hold them.
void* DynamicVertCacheLock(uint32_t cache, uint32_t count, uint32_t* outHandle);
// Read pointer, or null for a range past the capacity.
void* DynamicVertCacheLockRange(uint32_t cache, uint32_t first, uint32_t count);

// ---- Heightmap shared buffers ----

inline constexpr uint32_t kHeightmapStripIndices = 46;
inline constexpr uint32_t kHeightmapColorCount = 6400;
struct eHeightmapTemplateData {
    platform::VideoIndexBuffer* strip = nullptr;         // one strip over a 5 x 5 patch
    platform::VideoVertexBuffer* colorStream = nullptr;  // white, alpha = index within the patch
};
eHeightmapTemplateData& GetHeightmapTemplateData();
bool CreateHeightmapTemplateData();
void ReleaseHeightmapTemplateData();

// ---- Default dynamic vertex buffer ----

inline constexpr uint32_t kDynamicVertexSize = 24;  // position, colour, texture coordinate
inline constexpr uint32_t kDynamicFvf = 322;         // XYZ | DIFFUSE | TEX1
inline constexpr uint32_t kQuadIndexQuads = 2048;

struct eDynamicVertexBuffer {
    platform::VideoVertexBuffer* buffer = nullptr;
    uint32_t fvf = 0;
    uint32_t nextVertex = 0;
    uint32_t vertexSize = 0;
    uint32_t capacity = 0;
    uint8_t dynamic = 1;
};
// Only entry 0 exists.
eDynamicVertexBuffer& GetDynamicVertexBuffer(uint32_t entry = 0);
uint32_t& DynamicVertexBufferLockCount(uint32_t entry = 0);
int32_t DynamicVertexBufferBoundEntry();
platform::VideoIndexBuffer*& QuadIndexBuffer();
bool CreateDynamicVertexBuffer();
void ReleaseDynamicVertexBuffer();
void EndFrameDynamicVertexBuffer();
void SetDynamicStream(uint32_t entry);
// Write pointer to count vertices and their first vertex; null for a count of
// 0 or one the buffer cannot hold at all.
void* DynamicVertexBufferLock(uint32_t entry, uint32_t count, uint32_t* outFirst);
// Unlocks and takes the lock back from the count.
void DynamicVertexBufferUnlock(uint32_t entry);

namespace batchkind {
inline constexpr uint32_t Quads = 0, TriangleStrip = 1, TriangleFan = 2, TriangleList = 3, LineList = 4;
}

struct eDynamicVertBatch {
    float* position = nullptr;     // the three advance by 24 bytes a vertex
    uint32_t* color = nullptr;
    float* texCoord = nullptr;
    uint32_t first = 0;
    uint32_t count = 0;
    uint32_t kind = batchkind::Quads;
    uint32_t frameStamp = 0;       // low 16 bits of the frame counter; 0 after a failed Begin

    [[nodiscard]] bool Begin(uint32_t vertexCount);
    void Draw();
    void SetFromPacked(uint16_t packedKind, uint16_t packedCount, uint16_t packedFirst, uint16_t packedStamp);
};

void VideoDrawTriangles(uint32_t first, int32_t count);
void VideoDrawQuads(uint32_t baseVertex, int32_t quadCount);
void VideoDrawLines(uint32_t first, int32_t count);
// Texture rectangle: u left, v top, u right, v bottom.
void DrawScreenQuad(float left, float bottom, float right, float top, const float texRect[4], uint32_t color);
// One vertex of the default dynamic buffer (kDynamicVertexSize bytes at out);
// inline, since particle quads write four per particle.
inline void WriteDynamicVertex(void* out, float x, float y, float z, uint32_t color, float u, float v) {
    auto* bytes = static_cast<uint8_t*>(out);
    const float position[3] = {x, y, z};
    const float uv[2] = {u, v};
    std::memcpy(bytes, position, sizeof position);
    std::memcpy(bytes + 12, &color, 4);
    std::memcpy(bytes + 16, uv, sizeof uv);
}
// A corner in the plane y = 0 with its texture coordinate.
struct eQuadCorner {
    float x, z, u, v;
};
// The four corners as one quad of the default dynamic buffer (triangles 0 1 2
// and 3 2 1); nothing when they cannot be reserved.
void DrawDynamicQuad(const eQuadCorner corners[4], uint32_t color);

// ---- Vertex formats and pixel shaders ----

// A descriptor's shader is null until created, and while shaders are not used.
struct eVertexFormat {
    platform::VideoVertexShader* vertexShader = nullptr;
    const platform::pipeline::VertexProgram* byteCode = nullptr;
    platform::VideoVertexLayout* declaration = nullptr;
    const platform::VideoVertexElement* shaderElements = nullptr;  // with vertex shaders
    const platform::VideoVertexElement* fixedElements = nullptr;   // without them
    eVertexFormat* nextDescriptor = nullptr;
    uint32_t registrationNumber = 0;  // 1, 2, ... in order of registration; orders the render queue
};

struct ePixelShader {
    const platform::pipeline::PixelProgram* byteCode = nullptr;
    platform::VideoPixelShader* shader = nullptr;
    ePixelShader* nextDescriptor = nullptr;
};

// Owners link their descriptors at the front of the list at start-up.
void RegisterVertexFormat(eVertexFormat* format);
void UnregisterVertexFormat(eVertexFormat* format);
eVertexFormat* FirstVertexFormat();
void RegisterPixelShader(ePixelShader* shader);
void UnregisterPixelShader(ePixelShader* shader);
ePixelShader* FirstPixelShader();

bool CreateVertexFormats();
void ReleaseVertexFormats();
bool CreatePixelShaders();
void ReleasePixelShaders();
void SetVertexFormat(const eVertexFormat* format);
void SetPixelShader(const ePixelShader* shader);

