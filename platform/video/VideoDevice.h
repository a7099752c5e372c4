/*
 * Defines the calls through which a program draws, without tying it to one implementation. A
 * factory creates a device, the device creates resources, and its Set calls choose the resources
 * and state that later draw calls work with. Plain structs carry descriptions and settings across
 * these calls, with defaults for fields a caller leaves alone. Resource contents are reached by
 * locking, writing through the returned pointer and unlocking again.
 */
#pragma once
// The abstract video device: factory, device and reference-counted resources.
// Every call returns a VideoResult; objects handed out through an out pointer
// carry one reference that the caller gives back with Release. A device may be
// called from any thread; it serialises calls on its own mutex.
#include "platform/video/Caps.h"
#include "platform/video/VideoTypes.h"
#include <cstdint>

namespace platform::pipeline {
// Declared by name alone: this header passes pointers to programs and needs nothing of their
// contents.
class VertexProgram;
class PixelProgram;
}  // namespace platform::pipeline

namespace platform {

// Needed ahead of its definition because surfaces and textures name each other: GetContainer leads
// from a level to its texture, GetSurfaceLevel the other way.
class VideoTexture;

// With outside right and bottom edges, the size is a plain difference: left 2 and right 5 cover
// columns 2, 3 and 4, which is 3 pixels. Equal edges describe an empty rectangle.
struct VideoRect {  // corners: left and top inside, right and bottom outside
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The depth range starts out full, but width and height start at 0, so a default viewport covers
// no pixels.
struct VideoViewport {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct VideoColor {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

struct VideoVector {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// Starts as the identity. A point is multiplied from the left, so a translation sits in the last
// row: x becomes x*m[0][0] + y*m[1][0] + z*m[2][0] + m[3][0]. Products apply from left to right,
// the first factor first; swapping them changes the result.
struct VideoMatrix {  // rows of four, row-vector convention
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

struct VideoMaterial {
    VideoColor diffuse, ambient, specular, emissive;
    float power = 0.0f;
};

// A default light points along +z but has black colours, and its range and attenuation are 0. Fill
// in the colours, and for a light with a position also the range and attenuation, before using it.
struct VideoLight {
    LightKind kind = LightKind::Directional;
    VideoColor diffuse, specular, ambient;
    VideoVector position, direction{0.0f, 0.0f, 1.0f};
    float range = 0.0f, falloff = 0.0f, attenuation0 = 0.0f, attenuation1 = 0.0f, attenuation2 = 0.0f;
    float theta = 0.0f, phi = 0.0f;
};

// Unlike the other structs here this one has no initialisers: a plain local ramp holds
// indeterminate values, so write all 768 entries before handing it to SetGammaRamp.
struct VideoGammaRamp {
    uint16_t red[256], green[256], blue[256];
};

struct VideoDisplayMode {
    uint32_t width = 0, height = 0, refreshRate = 0;
    VideoFormat format = VideoFormat::X8R8G8B8;
};

struct VideoSurfaceDesc {
    VideoFormat format = VideoFormat::Unknown;
    ResourceKind kind = ResourceKind::Surface;
    uint32_t usage = 0;
    VideoPool pool = VideoPool::Default;
    uint32_t width = 0, height = 0;
};

struct VideoBufferDesc {
    VideoFormat format = VideoFormat::Unknown;  // Index16 for index buffers
    ResourceKind kind = ResourceKind::VertexBuffer;
    uint32_t usage = 0;
    VideoPool pool = VideoPool::Default;
    uint32_t length = 0;
    uint32_t fvf = 0;
};

// Step between rows by pitch, not by width times pixel size, and convert bits to a byte pointer
// first. With a pitch of 256, pixel row 10 starts at byte 2560; in a block format it lies in block
// row 10 / 4 = 2, at byte 512.
struct VideoLockedRect {
    int32_t pitch = 0;  // bytes from one row (of pixels, or of 4 x 4 blocks) to the next
    void* bits = nullptr;
};

// Offset counts bytes from the start of the vertex within its stream. Usage and usageIndex
// together identify an element, and CheckVertexElements refuses a second one with the same pair.
struct VideoVertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    DeclType type = DeclType::Float3;
    DeclMethod method = DeclMethod::Default;
    DeclUsage usage = DeclUsage::Position;
    uint8_t usageIndex = 0;
};
// CheckVertexElements recognises the end by stream and type together; the end stream with another
// type is refused. The remaining fields are not looked at.
constexpr VideoVertexElement kVertexElementEnd{kDeclEndStream, 0, DeclType::Unused, DeclMethod::Default, DeclUsage::Position, 0};

// CreateDevice and Reset take this through a non-const pointer, so read the values again after the
// call rather than assume they are unchanged. The defaults ask for a windowed device with one back
// buffer and a D24S8 depth surface, but leave the back buffer size at 0.
struct VideoPresentParams {
    uint32_t backBufferWidth = 0, backBufferHeight = 0;
    VideoFormat backBufferFormat = VideoFormat::A8R8G8B8;
    uint32_t backBufferCount = 1;
    uint32_t multiSampleType = 0, multiSampleQuality = 0;
    SwapEffect swapEffect = SwapEffect::Discard;
    uint64_t deviceWindow = 0;
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    VideoFormat autoDepthStencilFormat = VideoFormat::D24S8;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRateHz = 0;
    uint32_t presentationInterval = presentinterval::Immediate;
};

class VideoResource {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual ResourceKind GetKind() const = 0;
    // Number given at creation by the device (1, 2, ...): logs name resources by it.
    virtual uint32_t GetCreationNumber() const = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and Release remains the
    // way to give an object up.
    virtual ~VideoResource() = default;
};

// Covers both stand-alone surfaces and single levels of a texture; GetContainer tells them apart.
class VideoSurface : public VideoResource {
public:
    virtual VideoResult GetDesc(VideoSurfaceDesc* outDesc) = 0;
    virtual VideoResult LockRect(VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) = 0;
    virtual VideoResult UnlockRect() = 0;
    virtual VideoResult GetContainer(VideoTexture** outTexture) = 0;  // NotFound for stand-alone surfaces
};

class VideoTexture : public VideoResource {
public:
    virtual uint32_t GetLevelCount() = 0;
    virtual VideoResult GetLevelDesc(uint32_t level, VideoSurfaceDesc* outDesc) = 0;
    // In the software texture, the level surface belongs to the texture and shares its reference
    // count. Holding the surface thus keeps the whole texture alive, and a forgotten Release leaks
    // all its levels.
    virtual VideoResult GetSurfaceLevel(uint32_t level, VideoSurface** outSurface) = 0;
    // Lock state is kept per level in the software texture, so UnlockRect must name the same
    // level.
    virtual VideoResult LockRect(uint32_t level, VideoLockedRect* outLocked, const VideoRect* rect, uint32_t flags) = 0;
    virtual VideoResult UnlockRect(uint32_t level) = 0;
};

class VideoBuffer : public VideoResource {
public:
    // Offset and size are in bytes. Pair each Lock with its own Unlock: the software buffer keeps
    // a lock count, where its surfaces and texture levels keep a flag.
    virtual VideoResult Lock(uint32_t offset, uint32_t size, void** outData, uint32_t flags) = 0;
    virtual VideoResult Unlock() = 0;
    virtual VideoResult GetDesc(VideoBufferDesc* outDesc) = 0;
};
// Vertex and index buffers add no calls but are distinct types, so passing one to SetStreamSource
// or SetIndices in place of the other fails to compile.
class VideoVertexBuffer : public VideoBuffer {};
class VideoIndexBuffer : public VideoBuffer {};

// Room must include the end marker: a layout of 3 elements needs an array of 4.
class VideoVertexLayout : public VideoResource {
public:
    // Copies the elements and the end marker; count in: room, out: elements + 1.
    virtual VideoResult GetElements(VideoVertexElement* outElements, uint32_t* inOutCount) = 0;
};

// A vertex or pixel program bound through the device. The program object it is
// made from is native code owned by the caller and must outlive it.
class VideoVertexShader : public VideoResource {};
class VideoPixelShader : public VideoResource {};

class VideoDevice {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

    virtual VideoResult TestCooperativeLevel() = 0;
    virtual VideoResult Reset(VideoPresentParams* params) = 0;
    virtual VideoResult Present(const VideoRect* sourceRect, const VideoRect* destRect, uint64_t destWindow) = 0;
    virtual VideoResult GetDeviceCaps(DeviceCaps* outCaps) = 0;
    virtual VideoResult GetDisplayMode(uint32_t swapChain, VideoDisplayMode* outMode) = 0;
    // Returns nothing, so a caller cannot learn from this call whether the ramp took effect.
    virtual void SetGammaRamp(uint32_t swapChain, uint32_t flags, const VideoGammaRamp* ramp) = 0;
    virtual void GetGammaRamp(uint32_t swapChain, VideoGammaRamp* outRamp) = 0;

    virtual VideoResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, VideoFormat format,
                                      VideoPool pool, VideoTexture** outTexture) = 0;
    virtual VideoResult CreateDepthStencilSurface(uint32_t width, uint32_t height, VideoFormat format, uint32_t multiSample,
                                                  uint32_t multiSampleQuality, bool discard, VideoSurface** outSurface) = 0;
    // A lockable colour surface (A8R8G8B8, X8R8G8B8 or YUY2) that StretchRect copies from.
    virtual VideoResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, VideoFormat format, VideoPool pool,
                                                    VideoSurface** outSurface) = 0;
    virtual VideoResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, VideoPool pool,
                                           VideoVertexBuffer** outBuffer) = 0;
    virtual VideoResult CreateIndexBuffer(uint32_t length, uint32_t usage, VideoFormat format, VideoPool pool,
                                          VideoIndexBuffer** outBuffer) = 0;
    virtual VideoResult CreateVertexDeclaration(const VideoVertexElement* elements, VideoVertexLayout** outLayout) = 0;

    virtual VideoResult GetBackBuffer(uint32_t swapChain, uint32_t index, VideoSurface** outSurface) = 0;
    virtual VideoResult SetRenderTarget(uint32_t index, VideoSurface* surface) = 0;
    // To swap targets for a while, get the current one, set the new one, set the old one back,
    // then Release the pointer obtained here; without that last step the old target's reference
    // leaks.
    virtual VideoResult GetRenderTarget(uint32_t index, VideoSurface** outSurface) = 0;
    virtual VideoResult SetDepthStencilSurface(VideoSurface* surface) = 0;
    virtual VideoResult GetDepthStencilSurface(VideoSurface** outSurface) = 0;

    virtual VideoResult BeginScene() = 0;
    virtual VideoResult EndScene() = 0;
    // The colour is one packed 32-bit word, not a VideoColor. Stencil has meaning for D24S8 alone,
    // as the other depth formats store none.
    virtual VideoResult Clear(uint32_t rectCount, const VideoRect* rects, uint32_t flags, uint32_t color, float z,
                              uint32_t stencil) = 0;
    virtual VideoResult StretchRect(VideoSurface* source, const VideoRect* sourceRect, VideoSurface* dest,
                                    const VideoRect* destRect, TextureFilter filter) = 0;

    virtual VideoResult SetViewport(const VideoViewport* viewport) = 0;
    virtual VideoResult GetViewport(VideoViewport* outViewport) = 0;
    virtual VideoResult SetScissorRect(const VideoRect* rect) = 0;
    virtual VideoResult GetScissorRect(VideoRect* outRect) = 0;

    virtual VideoResult SetRenderState(RenderState state, uint32_t value) = 0;
    virtual VideoResult GetRenderState(RenderState state, uint32_t* outValue) = 0;
    virtual VideoResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) = 0;
    virtual VideoResult GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* outValue) = 0;
    virtual VideoResult SetTextureStageState(uint32_t stage, StageState state, uint32_t value) = 0;
    virtual VideoResult GetTextureStageState(uint32_t stage, StageState state, uint32_t* outValue) = 0;
    virtual VideoResult SetTransform(TransformKind kind, const VideoMatrix* matrix) = 0;
    virtual VideoResult GetTransform(TransformKind kind, VideoMatrix* outMatrix) = 0;
    virtual VideoResult SetMaterial(const VideoMaterial* material) = 0;
    virtual VideoResult GetMaterial(VideoMaterial* outMaterial) = 0;
    virtual VideoResult SetLight(uint32_t index, const VideoLight* light) = 0;
    virtual VideoResult GetLight(uint32_t index, VideoLight* outLight) = 0;
    // Separate from SetLight, so a light can be switched without describing it again.
    virtual VideoResult LightEnable(uint32_t index, bool enable) = 0;
    virtual VideoResult GetLightEnable(uint32_t index, bool* outEnable) = 0;
    virtual VideoResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual VideoResult GetVertexShaderConstantF(uint32_t start, float* outData, uint32_t count) = 0;
    virtual VideoResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) = 0;
    virtual VideoResult GetPixelShaderConstantF(uint32_t start, float* outData, uint32_t count) = 0;

    virtual VideoResult SetTexture(uint32_t stage, VideoTexture* texture) = 0;
    virtual VideoResult GetTexture(uint32_t stage, VideoTexture** outTexture) = 0;
    virtual VideoResult SetVertexDeclaration(VideoVertexLayout* layout) = 0;
    virtual VideoResult GetVertexDeclaration(VideoVertexLayout** outLayout) = 0;
    // Picks a layout by format bits instead of a declaration object. FvfElements knows two such
    // formats, of 24 and 32 bytes a vertex.
    virtual VideoResult SetFVF(uint32_t fvf) = 0;
    virtual VideoResult GetFVF(uint32_t* outFvf) = 0;
    // Vertex n starts at offset + n * stride: with offset 48 and stride 24, vertex 3 starts at
    // byte 120. The stride should be no less than LayoutStreamBytes gives for the stream, or
    // neighbouring vertices overlap.
    virtual VideoResult SetStreamSource(uint32_t stream, VideoVertexBuffer* buffer, uint32_t offset, uint32_t stride) = 0;
    virtual VideoResult GetStreamSource(uint32_t stream, VideoVertexBuffer** outBuffer, uint32_t* outOffset,
                                        uint32_t* outStride) = 0;
    virtual VideoResult SetIndices(VideoIndexBuffer* buffer) = 0;
    virtual VideoResult GetIndices(VideoIndexBuffer** outBuffer) = 0;

    // The software shader stores the program pointer and makes no copy of the program.
    virtual VideoResult CreateVertexShader(const pipeline::VertexProgram* program, VideoVertexShader** outShader) = 0;
    virtual VideoResult CreatePixelShader(const pipeline::PixelProgram* program, VideoPixelShader** outShader) = 0;
    virtual VideoResult SetVertexShader(VideoVertexShader* shader) = 0;  // null: fixed function
    virtual VideoResult GetVertexShader(VideoVertexShader** outShader) = 0;
    virtual VideoResult SetPixelShader(VideoPixelShader* shader) = 0;  // null: stage combiner
    virtual VideoResult GetPixelShader(VideoPixelShader** outShader) = 0;

    // The count is in primitives, not vertices: 10 triangles in a list read 30 vertices.
    virtual VideoResult DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) = 0;
    // baseVertex is added to each index after it is read, so index 7 with base 100 fetches vertex
    // 107. minIndex and vertexCount give the range of the indices before that addition: 4 and 10
    // mean indices 4 to 13.
    virtual VideoResult DrawIndexedPrimitive(PrimitiveKind kind, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                             uint32_t startIndex, uint32_t primitiveCount) = 0;

protected:
    virtual ~VideoDevice() = default;
};

// Adapters are numbered from 0 up to GetAdapterCount. Formats and caps can be asked for here
// before any device exists.
class VideoFactory {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
    virtual uint32_t GetAdapterCount() = 0;
    virtual VideoResult GetAdapterDisplayMode(uint32_t adapter, VideoDisplayMode* outMode) = 0;
    virtual uint64_t GetAdapterMonitor(uint32_t adapter) = 0;  // 0 for an unknown adapter
    virtual VideoResult GetDeviceCaps(uint32_t adapter, DeviceKind kind, DeviceCaps* outCaps) = 0;
    virtual VideoResult CheckDeviceFormat(uint32_t adapter, DeviceKind kind, VideoFormat adapterFormat, uint32_t usage,
                                          ResourceKind resource, VideoFormat format) = 0;
    // Windows are passed as 64-bit numbers, which keeps window system types out of this interface.
    virtual VideoResult CreateDevice(uint32_t adapter, DeviceKind kind, uint64_t focusWindow, uint32_t behaviourFlags,
                                     VideoPresentParams* params, VideoDevice** outDevice) = 0;

protected:
    virtual ~VideoFactory() = default;
};

}  // namespace platform
