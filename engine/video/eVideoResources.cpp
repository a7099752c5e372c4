/*
 * Creates, fills, draws from and releases the renderer's shared device buffers, vertex formats and
 * pixel shaders. Dynamic vertices take one path: a lock reserves a range and returns a write
 * pointer, the caller unlocks, and a draw binds the buffer and counts its triangles in the frame
 * statistics. The end-of-frame functions rewind the write positions, so reserved vertices are good
 * for the current frame. The create functions overwrite resource pointers without releasing them,
 * so a release must come before the next create. Buffer sizes and layouts follow the shader flags,
 * which must not change between creation and use.
 */
#include "engine/video/eVideoResources.h"

#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoPresent.h"
#include "engine/world/eConfigBase.h"
#include "platform/video/VideoLog.h"

#include <cstring>

using namespace platform;

namespace {

eDynamicVertCache caches[kDynamicCacheCount];
// Index into buffers for both caches at once. Locks read it on each call and the end of the frame
// flips it, so nobody should keep it across a frame end.
uint32_t cacheParity = 0;
uint32_t cacheCapacity = kMaxDynamicVertices;
eHeightmapTemplateData heightmapData;
eDynamicVertexBuffer defaultBuffer;
// Successful locks of the default buffer not yet matched by an unlock.
uint32_t defaultBufferLocks = 0;
// The entry SetDynamicStream bound last; -1 means none, as after a release.
int32_t boundEntry = -1;
VideoIndexBuffer* quadIndices = nullptr;
eVertexFormat* vertexFormats = nullptr;
ePixelShader* pixelShaders = nullptr;

VideoDevice* Device() {
    return GetVideoDeviceState().device;
}

bool UsesVertexShaders() {
    return (VideoShaderFlags() & shaderflags::Vertex) != 0;
}

// A configured vertex count, kept within what 16-bit first vertices can address.
uint32_t CheckedCapacity(uint32_t configured, const char* what) {
    // An unusable count becomes the maximum, not the nearest legal value: 0 and 70000 both give
    // 65536. At that size the last first vertex is 65535, which still fits 16 bits.
    if (configured == 0 || configured > kMaxDynamicVertices) {
        VideoLog("video: configured %s capacity %u outside 1..%u, %u used", what, configured, kMaxDynamicVertices,
                 kMaxDynamicVertices);
        return kMaxDynamicVertices;
    }
    return configured;
}

template <class T>
void ReleaseAndClear(T*& resource) {
    if (resource) resource->Release();
    resource = nullptr;
}

}  // namespace

// ---- Dynamic vertex caches ----

eDynamicVertCache& GetDynamicVertCache(uint32_t cache) {
    // An index out of range falls back to cache 0, so the result is a valid reference. The lock
    // functions don't rely on this: they refuse such an index themselves.
    return caches[cache < kDynamicCacheCount ? cache : 0];
}

uint32_t& DynamicVertCacheParity() {
    return cacheParity;
}

uint32_t DynamicVertCacheCapacity() {
    return cacheCapacity;
}

uint32_t DynamicVertCacheVertexSize() {
    // Worked out from the shader flags on each call, not stored with the buffers. Creation, locks
    // and the end of the frame must all see the same flags, or their byte offsets would disagree
    // with the buffer size.
    return UsesVertexShaders() ? 16 : 32;
}

bool CreateDynamicVertCaches() {
    const eConfigBase* config = GetEngineConfiguration();
    // Without a configuration the maximum is used. At 65536 vertices each buffer takes 1 MiB with
    // 16-byte vertices and 2 MiB with 32-byte ones.
    cacheCapacity = config ? CheckedCapacity(config->dynamicVertexCount, "dynamic vertex cache") : kMaxDynamicVertices;
    const bool shaders = UsesVertexShaders();
    const uint32_t bytes = cacheCapacity * DynamicVertCacheVertexSize();
    const uint32_t fvfBits = shaders ? 0 : (fvf::Xyz | fvf::Normal | fvf::Tex1);
    for (uint32_t cache = 0; cache < kDynamicCacheCount; ++cache) {
        caches[cache].used = 0;
        caches[cache].locked = 0;
        // With vertex shaders cache 1 gets no buffers. Its pointers stay null, so locking it
        // returns null and callers must be ready for that.
        if (cache == 1 && shaders) continue;
        // Without vertex shaders cache 0 lives in system memory and is not write-only, unlike the
        // other buffers made here. Both choices test the same condition and must stay in step.
        const uint32_t usageBits = cache == 0 && !shaders ? usage::Dynamic : usage::Dynamic | usage::WriteOnly;
        const VideoPool pool = cache == 0 && !shaders ? VideoPool::SystemMem : VideoPool::Default;
        for (VideoVertexBuffer*& buffer : caches[cache].buffers) {
            // A missing device is treated like a failed creation. A null buffer after a successful
            // call counts as a failure too.
            if (!Device() || !Succeeded(Device()->CreateVertexBuffer(bytes, usageBits, fvfBits, pool, &buffer)) || !buffer) {
                VideoFatal("Failed to create vertex buffer!");
            }
        }
    }
    return true;
}

void ReleaseDynamicVertCaches() {
    for (eDynamicVertCache& cache : caches) {
        for (VideoVertexBuffer*& buffer : cache.buffers) ReleaseAndClear(buffer);
        cache.used = 0;
        cache.locked = 0;
    }
}

void EndFrameDynamicVertCaches() {
    const uint32_t vertexSize = DynamicVertCacheVertexSize();
    for (eDynamicVertCache& cache : caches) {
        // The buffer written during this frame is discarded over its used part. The used counts
        // must still be intact here because they give the size of the lock, so they are cleared in
        // a second loop.
        VideoVertexBuffer* buffer = cache.buffers[cacheParity];
        void* data = nullptr;
        if (cache.used > 0 && buffer &&
            Succeeded(buffer->Lock(0, uint32_t(cache.used) * vertexSize, &data, lockflags::Discard))) {
            (void)buffer->Unlock();
        }
    }
    for (eDynamicVertCache& cache : caches) cache.used = 0;
    // Switches both caches to their other buffer: 0 becomes 1, then 0 again. The next frame thus
    // writes to a buffer that this frame's draws do not read.
    cacheParity ^= 1;
}

void* DynamicVertCacheLock(uint32_t cache, uint32_t count, uint32_t* outHandle) {
    if (outHandle) *outHandle = 0;
    if (cache >= kDynamicCacheCount || count == 0) return nullptr;
    eDynamicVertCache& entry = caches[cache];
    VideoVertexBuffer* buffer = entry.buffers[cacheParity];
    // The sum is taken in 64 bits so that a huge count cannot wrap round and pass the test. As
    // count is at least 1, the first vertex stays below the capacity and fits the low half of the
    // handle.
    if (!buffer || uint64_t(entry.used) + count > cacheCapacity) return nullptr;
    const uint32_t vertexSize = DynamicVertCacheVertexSize();
    void* data = nullptr;
    // Vertices are only appended within a frame. NoOverwrite promises the device that the ranges
    // handed out earlier stay untouched, so pending draws need not finish first.
    if (!Succeeded(buffer->Lock(uint32_t(entry.used) * vertexSize, count * vertexSize, &data, lockflags::NoOverwrite))) {
        return nullptr;
    }
    // In frame 3 with 100 vertices used the handle is 3 << 16 | 100 = 196708. The shift drops the
    // upper bits of the frame counter, so frame 65537 gives the same handles as frame 1. A failed
    // lock never gets this far and leaves used as it was.
    if (outHandle) *outHandle = uint32_t(GetVideoFrameState().frameCounter) << 16 | uint32_t(entry.used);
    entry.used += int32_t(count);
    entry.locked = 1;
    return data;
}

void* DynamicVertCacheLockRange(uint32_t cache, uint32_t first, uint32_t count) {
    // The range is checked against the capacity, not against what has been written, and used does
    // not move. It refers to the buffer of the current parity: after the frame end the same first
    // vertex would address the other buffer.
    if (cache >= kDynamicCacheCount || count == 0 || uint64_t(first) + count > cacheCapacity) return nullptr;
    eDynamicVertCache& entry = caches[cache];
    VideoVertexBuffer* buffer = entry.buffers[cacheParity];
    if (!buffer) return nullptr;
    const uint32_t vertexSize = DynamicVertCacheVertexSize();
    void* data = nullptr;
    if (!Succeeded(buffer->Lock(first * vertexSize, count * vertexSize, &data, lockflags::NoOverwrite | lockflags::ReadOnly))) {
        return nullptr;
    }
    entry.locked = 1;
    return data;
}

// ---- Heightmap shared buffers ----

eHeightmapTemplateData& GetHeightmapTemplateData() {
    return heightmapData;
}

bool CreateHeightmapTemplateData() {
    VideoDevice* device = Device();
    // This function returns true in every case: a missing device is skipped quietly and a failed
    // buffer is only logged. Users of the shared data must therefore test both pointers for null.
    if (!device) return true;
    if (Succeeded(device->CreateIndexBuffer(kHeightmapStripIndices * 2, usage::WriteOnly, VideoFormat::Index16,
                                            VideoPool::Managed, &heightmapData.strip)) &&
        heightmapData.strip) {
        uint16_t indices[kHeightmapStripIndices];
        uint32_t n = 0;
        // Builds one triangle strip over four rows of a 5 x 5 vertex grid: 4 rows of 10 indices
        // plus 3 joins of 2 make the 46.
        for (uint16_t r = 0; r < 4; ++r) {
            if (r > 0) {
                // Joins two rows by repeating the last index of the old row and the first of the
                // new one. Row 0 ends 9, 4 and row 1 starts 10, 5, so the strip runs 9, 4, 4, 10,
                // 10, 5. The triangles in between have no area and draw nothing.
                indices[n++] = uint16_t(5 * (r - 1) + 4);
                indices[n++] = uint16_t(5 * (r + 1));
            }
            for (uint16_t c = 0; c < 5; ++c) {
                // The lower vertex comes before the upper one: row 0 gives 5, 0, 6, 1 up to 9, 4.
                // Swapping the two would turn the winding of the whole strip.
                indices[n++] = uint16_t(5 * (r + 1) + c);
                indices[n++] = uint16_t(5 * r + c);
            }
        }
        void* data = nullptr;
        if (Succeeded(heightmapData.strip->Lock(0, 0, &data, 0))) {
            std::memcpy(data, indices, sizeof indices);
            (void)heightmapData.strip->Unlock();
        }
    } else {
        heightmapData.strip = nullptr;
        VideoLog("video: the heightmap strip could not be created");
    }
    if (Succeeded(device->CreateVertexBuffer(kHeightmapColorCount * 4, usage::WriteOnly, 0, VideoPool::Managed,
                                             &heightmapData.colorStream)) &&
        heightmapData.colorStream) {
        void* data = nullptr;
        if (Succeeded(heightmapData.colorStream->Lock(0, 0, &data, 0))) {
            auto* colours = static_cast<uint8_t*>(data);
            for (uint32_t i = 0; i < kHeightmapColorCount; ++i) {
                // The shift binds tighter than the or, so the index lands in the top byte above
                // white. Entry 24 gives 0x18FFFFFF; entry 25 starts the next patch at 0x00FFFFFF.
                // The 6400 entries cover 256 patches of 25 vertices.
                const uint32_t colour = (i % 25) << 24 | 0xFFFFFFu;
                std::memcpy(colours + 4 * i, &colour, 4);
            }
            (void)heightmapData.colorStream->Unlock();
        }
    } else {
        heightmapData.colorStream = nullptr;
        VideoLog("video: the heightmap colour stream could not be created");
    }
    return true;
}

void ReleaseHeightmapTemplateData() {
    ReleaseAndClear(heightmapData.colorStream);
    ReleaseAndClear(heightmapData.strip);
}

// ---- Default dynamic vertex buffer ----

eDynamicVertexBuffer& GetDynamicVertexBuffer(uint32_t) {
    return defaultBuffer;
}

uint32_t& DynamicVertexBufferLockCount(uint32_t) {
    return defaultBufferLocks;
}

int32_t DynamicVertexBufferBoundEntry() {
    return boundEntry;
}

VideoIndexBuffer*& QuadIndexBuffer() {
    return quadIndices;
}

bool CreateDynamicVertexBuffer() {
    const eConfigBase* config = GetEngineConfiguration();
    const uint32_t capacity = config ? CheckedCapacity(config->bufferSize, "dynamic vertex buffer") : kMaxDynamicVertices;
    // With vertex shaders the layout comes from a vertex declaration, so no fixed format is given.
    // The value is kept in fvf, where 0 tells SetDynamicStream to leave the declaration alone.
    const uint32_t fvfBits = UsesVertexShaders() ? 0 : kDynamicFvf;
    VideoDevice* device = Device();
    if (!device || !Succeeded(device->CreateVertexBuffer(capacity * kDynamicVertexSize, usage::Dynamic | usage::WriteOnly,
                                                         fvfBits, VideoPool::Default, &defaultBuffer.buffer)) ||
        !defaultBuffer.buffer) {
        VideoFatal("Failed to create vertex buffer!");
    }
    defaultBuffer.fvf = fvfBits;
    defaultBuffer.nextVertex = 0;
    defaultBuffer.vertexSize = kDynamicVertexSize;
    defaultBuffer.capacity = capacity;
    defaultBuffer.dynamic = 1;
    // 12 bytes a quad are six 16-bit indices. The highest index is 4 * 2047 + 3 = 8191, well
    // within 16 bits.
    if (!Succeeded(device->CreateIndexBuffer(kQuadIndexQuads * 12, usage::WriteOnly, VideoFormat::Index16,
                                             VideoPool::Managed, &quadIndices)) ||
        !quadIndices) {
        VideoFatal("Unable to create index buffer!");
    }
    void* data = nullptr;
    if (Succeeded(quadIndices->Lock(0, 0, &data, 0))) {
        auto* indices = static_cast<uint16_t*>(data);
        for (uint32_t q = 0; q < kQuadIndexQuads; ++q) {
            const uint16_t base = uint16_t(4 * q);
            // Two triangles share the edge between corners 1 and 2: quad 1 gets 4, 5, 6 and 7, 6,
            // 5. Corners must therefore be written row by row, not round the outline.
            const uint16_t six[6] = {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 3), uint16_t(base + 2),
                                     uint16_t(base + 1)};
            std::memcpy(indices + 6 * q, six, sizeof six);
        }
        (void)quadIndices->Unlock();
    }
    return true;
}

void ReleaseDynamicVertexBuffer() {
    ReleaseAndClear(defaultBuffer.buffer);
    defaultBuffer.nextVertex = 0;
    defaultBuffer.vertexSize = 0;
    defaultBuffer.capacity = 0;
    ReleaseAndClear(quadIndices);
    // Takes the released buffer off stream 0 so that the device does not go on referring to it.
    // SetDynamicStream must run again after the next creation.
    if (Device()) (void)Device()->SetStreamSource(0, nullptr, 0, 0);
    boundEntry = -1;
}

void EndFrameDynamicVertexBuffer() {
    defaultBuffer.nextVertex = 0;
    void* data = nullptr;
    // Locking a single vertex with Discard is enough to get fresh storage for the whole buffer.
    // The next frame starts at vertex 0 with NoOverwrite, which would otherwise write over
    // vertices that this frame's draws may still be reading.
    if (defaultBuffer.buffer && Succeeded(defaultBuffer.buffer->Lock(0, kDynamicVertexSize, &data, lockflags::Discard))) {
        (void)defaultBuffer.buffer->Unlock();
    }
}

void SetDynamicStream(uint32_t entry) {
    VideoDevice* device = Device();
    if (entry != 0 || !device) return;
    // Stream 1 is emptied further down, so a second stream left by an earlier draw does not feed
    // this one.
    if (defaultBuffer.fvf != 0) {
        (void)device->SetFVF(defaultBuffer.fvf);
        // The fixed layout replaces the declaration: the next format must be set again.
        GetVideoDeviceState().currentVertexFormat = nullptr;
    }
    (void)device->SetStreamSource(0, defaultBuffer.buffer, 0, defaultBuffer.vertexSize);
    (void)device->SetStreamSource(1, nullptr, 0, 0);
    boundEntry = int32_t(entry);
}

void* DynamicVertexBufferLock(uint32_t entry, uint32_t count, uint32_t* outFirst) {
    if (outFirst) *outFirst = 0;
    eDynamicVertexBuffer& e = defaultBuffer;
    if (entry != 0 || !e.buffer || count == 0) return nullptr;
    if (count > e.capacity) {
        VideoLog("DynamicVertexBufferLock: %u vertices above the capacity of %u, refused", count, e.capacity);
        return nullptr;
    }
    uint32_t flags = 0;
    uint32_t start = e.nextVertex;
    if (e.dynamic) {
        // A range that would exactly reach the end also starts over. With a capacity of 65536 and
        // 65000 vertices used, 535 more are appended at 65000, while 536 discard the buffer and
        // start at 0. A count equal to the capacity thus fits, by way of Discard.
        if (uint64_t(e.nextVertex) + count >= e.capacity) {
            flags = lockflags::Discard;
            start = 0;
        } else {
            flags = lockflags::NoOverwrite;
        }
    }
    void* data = nullptr;
    if (!Succeeded(e.buffer->Lock(start * e.vertexSize, count * e.vertexSize, &data, flags))) return nullptr;
    if (outFirst) *outFirst = start;
    if (e.dynamic) e.nextVertex = start + count;
    // Counted only once the lock has succeeded, so a null return must not be followed by an
    // unlock.
    ++defaultBufferLocks;
    return data;
}

void DynamicVertexBufferUnlock(uint32_t entry) {
    if (entry != 0 || !defaultBuffer.buffer) return;
    (void)defaultBuffer.buffer->Unlock();
    if (defaultBufferLocks > 0) --defaultBufferLocks;
}

// ---- Batches and draws ----

bool eDynamicVertBatch::Begin(uint32_t vertexCount) {
    // On success the default buffer stays locked: the caller writes its vertices, calls
    // DynamicVertexBufferUnlock(0) and only then Draw. On false it must not draw, since count
    // already holds the requested number.
    count = vertexCount;
    void* data = DynamicVertexBufferLock(0, vertexCount, &first);
    if (!data) {
        position = nullptr;
        color = nullptr;
        texCoord = nullptr;
        first = 0;
        frameStamp = 0;
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(data);
    // The three pointers walk the same interleaved vertices: 12 bytes of position, 4 of colour, 8
    // of texture coordinate. WriteDynamicVertex uses the same offsets, and the two must change
    // together.
    position = reinterpret_cast<float*>(bytes);
    color = reinterpret_cast<uint32_t*>(bytes + 12);
    texCoord = reinterpret_cast<float*>(bytes + 16);
    frameStamp = uint32_t(GetVideoFrameState().frameCounter) & 0xFFFF;
    return true;
}

void eDynamicVertBatch::SetFromPacked(uint16_t packedKind, uint16_t packedCount, uint16_t packedFirst, uint16_t packedStamp) {
    // A batch rebuilt from packed values is for drawing only. Its vertices were written earlier,
    // so there is nothing to write through and the pointers are null.
    position = nullptr;
    color = nullptr;
    texCoord = nullptr;
    kind = packedKind;
    count = packedCount;
    first = packedFirst;
    frameStamp = packedStamp;
}

namespace {

void DrawFanOrStrip(PrimitiveKind primitive, uint32_t first, uint32_t count) {
    // A fan or strip of n vertices has n - 2 triangles: 4 give 2. The signed 64-bit subtraction
    // makes counts of 0 and 1 negative instead of huge, so they are dropped by the test below.
    const int64_t primitives = int64_t(count) - 2;
    if (primitives <= 0 || !Device()) return;
    (void)Device()->DrawPrimitive(primitive, first, uint32_t(primitives));
    uint32_t* stats = FrameStatistics();
    stats[framestat::DynamicTriangles] += uint32_t(primitives);
    stats[framestat::DynamicVertices] += count;
}

}  // namespace

void eDynamicVertBatch::Draw() {
    // Bound anew on each draw, since other code may have set its own streams since the vertices
    // were written.
    SetDynamicStream(0);
    switch (kind) {
        // The divisions drop incomplete primitives: 10 vertices as quads draw 2 and ignore the
        // last 2.
        case batchkind::Quads: VideoDrawQuads(first, int32_t(count / 4)); break;
        case batchkind::TriangleStrip: DrawFanOrStrip(PrimitiveKind::TriangleStrip, first, count); break;
        case batchkind::TriangleFan: DrawFanOrStrip(PrimitiveKind::TriangleFan, first, count); break;
        case batchkind::TriangleList: VideoDrawTriangles(first, int32_t(count / 3)); break;
        case batchkind::LineList: VideoDrawLines(first, int32_t(count / 2)); break;
        default: break;
    }
}

void VideoDrawTriangles(uint32_t first, int32_t count) {
    if (count <= 0 || !Device()) return;
    (void)Device()->DrawPrimitive(PrimitiveKind::TriangleList, first, uint32_t(count));
    FrameStatistics()[framestat::DynamicTriangles] += uint32_t(count);
    FrameStatistics()[framestat::DynamicVertices] += 3 * uint32_t(count);
}

void VideoDrawQuads(uint32_t baseVertex, int32_t quadCount) {
    // Expects the vertices on stream 0 already, as Draw arranges; only the indices are set here.
    if (quadCount <= 0 || !Device()) return;
    (void)Device()->SetIndices(quadIndices);
    // The index buffer holds kQuadIndexQuads quads: longer lists draw in runs.
    uint32_t left = uint32_t(quadCount);
    uint32_t base = baseVertex;
    while (left > 0) {
        // The indices start at 0 in every run and the base vertex does the shifting. 5000 quads
        // draw as 2048, 2048 and 904, with the base moving on by 8192 after a full run.
        const uint32_t run = left < kQuadIndexQuads ? left : kQuadIndexQuads;
        (void)Device()->DrawIndexedPrimitive(PrimitiveKind::TriangleList, int32_t(base), 0, 4 * run, 0,
                                             2 * run);
        base += 4 * run;
        left -= run;
    }
    FrameStatistics()[framestat::DynamicTriangles] += 2 * uint32_t(quadCount);
    FrameStatistics()[framestat::DynamicVertices] += 4 * uint32_t(quadCount);
}

void VideoDrawLines(uint32_t first, int32_t count) {
    if (count <= 0 || !Device()) return;
    (void)Device()->DrawPrimitive(PrimitiveKind::LineList, first, uint32_t(count));
    FrameStatistics()[framestat::Lines] += uint32_t(count);
    FrameStatistics()[framestat::DynamicVertices] += 2 * uint32_t(count);
}

void DrawDynamicQuad(const eQuadCorner corners[4], uint32_t colour) {
    eDynamicVertBatch batch;
    if (!batch.Begin(4)) return;
    auto* bytes = reinterpret_cast<uint8_t*>(batch.position);
    for (int i = 0; i < 4; ++i) {
        WriteDynamicVertex(bytes, corners[i].x, 0.0f, corners[i].z, colour, corners[i].u, corners[i].v);
        bytes += kDynamicVertexSize;
    }
    // The lock must be closed before the device draws from the buffer.
    DynamicVertexBufferUnlock(0);
    batch.kind = batchkind::Quads;
    batch.Draw();
}

void DrawScreenQuad(float left, float bottom, float right, float top, const float texRect[4], uint32_t colour) {
    // Bottom left, bottom right, top left, top right: the order the quad indices expect. The
    // bottom corners take texRect[3] and the top ones texRect[1].
    const eQuadCorner corners[4] = {{left, bottom, texRect[0], texRect[3]},
                                    {right, bottom, texRect[2], texRect[3]},
                                    {left, top, texRect[0], texRect[1]},
                                    {right, top, texRect[2], texRect[1]}};
    DrawDynamicQuad(corners, colour);
}

// ---- Vertex formats and pixel shaders ----

namespace {

// Puts descriptor at the head of the list through nextDescriptor; false when
// it is on the list already.
template <class Descriptor>
bool PushDescriptor(Descriptor*& head, Descriptor* descriptor) {
    // Pushing a linked descriptor again could make the list point back into itself, and every walk
    // over it would then run forever.
    for (Descriptor* at = head; at; at = at->nextDescriptor) {
        if (at == descriptor) return false;
    }
    descriptor->nextDescriptor = head;
    head = descriptor;
    return true;
}

// Takes descriptor off the list; nothing when it is not on it.
template <class Descriptor>
void RemoveDescriptor(Descriptor*& head, Descriptor* descriptor) {
    // Walks the links rather than the descriptors, so removing the head needs no case of its own.
    for (Descriptor** at = &head; *at; at = &(*at)->nextDescriptor) {
        if (*at == descriptor) {
            *at = descriptor->nextDescriptor;
            descriptor->nextDescriptor = nullptr;
            return;
        }
    }
}

}  // namespace

void RegisterVertexFormat(eVertexFormat* format) {
    if (!PushDescriptor(vertexFormats, format)) return;
    static uint32_t registrations = 0;
    // The number is given once and survives unregistering, so a format that is registered again
    // keeps its place in the order.
    if (format->registrationNumber == 0) format->registrationNumber = ++registrations;
}

void UnregisterVertexFormat(eVertexFormat* format) {
    RemoveDescriptor(vertexFormats, format);
}

eVertexFormat* FirstVertexFormat() {
    return vertexFormats;
}

void RegisterPixelShader(ePixelShader* shader) {
    PushDescriptor(pixelShaders, shader);
}

void UnregisterPixelShader(ePixelShader* shader) {
    RemoveDescriptor(pixelShaders, shader);
}

ePixelShader* FirstPixelShader() {
    return pixelShaders;
}

bool CreateVertexFormats() {
    const bool shaders = UsesVertexShaders();
    for (eVertexFormat* format = vertexFormats; format; format = format->nextDescriptor) {
        if (shaders && format->byteCode) {
            if (!Device() || !Succeeded(Device()->CreateVertexShader(format->byteCode, &format->vertexShader)) ||
                !format->vertexShader) {
                VideoFatal("Failed to create vertex shader!");
            }
        }
        // shaderElements decides whether a format has a declaration at all, even when vertex
        // shaders are off. A format that sets it must therefore have fixedElements too, or
        // creation fails without shaders.
        if (!format->shaderElements) continue;
        const VideoVertexElement* elements = shaders ? format->shaderElements : format->fixedElements;
        if (!elements || !Device() || !Succeeded(Device()->CreateVertexDeclaration(elements, &format->declaration)) ||
            !format->declaration) {
            VideoFatal("Failed to create vertex declaration!");
        }
    }
    return true;
}

void ReleaseVertexFormats() {
    for (eVertexFormat* format = vertexFormats; format; format = format->nextDescriptor) {
        ReleaseAndClear(format->vertexShader);
        ReleaseAndClear(format->declaration);
    }
    // The device keeps no declaration of ours now: the next format is set again.
    GetVideoDeviceState().currentVertexFormat = nullptr;
}

bool CreatePixelShaders() {
    if (!(VideoShaderFlags() & shaderflags::Pixel)) return true;
    for (ePixelShader* shader = pixelShaders; shader; shader = shader->nextDescriptor) {
        if (!Device() || !Succeeded(Device()->CreatePixelShader(shader->byteCode, &shader->shader)) || !shader->shader) {
            VideoFatal("Failed to create pixel shader!");
        }
    }
    return true;
}

void ReleasePixelShaders() {
    for (ePixelShader* shader = pixelShaders; shader; shader = shader->nextDescriptor) ReleaseAndClear(shader->shader);
    // SetPixelShader compares descriptors, not device shaders. Without this reset it would take a
    // recreated shader for the current one and never set it on the device.
    GetVideoDeviceState().currentPixelShader = nullptr;
}

void SetVertexFormat(const eVertexFormat* format) {
    VideoDeviceState& state = GetVideoDeviceState();
    // Null is ignored and leaves the current format in place, whereas SetPixelShader takes null as
    // a request for no shader.
    if (format == state.currentVertexFormat || !format) return;
    if (Device()) {
        (void)Device()->SetVertexDeclaration(format->declaration);
        // A format without byte code has a null shader, which takes the previous format's shader
        // off the device.
        if (UsesVertexShaders()) (void)Device()->SetVertexShader(format->vertexShader);
    }
    state.currentVertexFormat = format;
}

void SetPixelShader(const ePixelShader* shader) {
    VideoDeviceState& state = GetVideoDeviceState();
    if (!(VideoShaderFlags() & shaderflags::Pixel) || shader == state.currentPixelShader) return;
    state.currentPixelShader = shader;
    if (Device()) (void)Device()->SetPixelShader(shader ? shader->shader : nullptr);
}
