/*
 * Keeps the drawing state of a video device and turns draw calls into queued pipeline work. The
 * Set calls fill State and the binding pointers; Draw then has FetchInputs, ProgramsOf, StagesOf
 * and TargetsOf copy what a draw needs into one DrawCall, which goes to the pipeline. Because that
 * work may finish after the call returns, it carries its own copies and references, and code that
 * touches pixels directly has to go through CompleteWork first. A device is constructed, then
 * given its buffers by Start, before it can be used.
 */
#pragma once
// The software video device and its factory. One adapter; the device keeps its
// states as 32-bit words, its resources in memory, and presents the back buffer
// through the gamma table into a front buffer handed to a frame sink. Every call
// takes the device's own mutex (a recursive one, never held across a call out).
// Frames are also written as PNG files into the folder BRAZENFALL_DUMP_FRAMES names.
#include "platform/video/Caps.h"
#include "platform/video/FrameSink.h"
#include "platform/video/SoftwareResources.h"
#include "platform/video/VideoDevice.h"
#include <memory>
#include <string>
#include <vector>

namespace platform::pipeline {
// Named without a definition, which is enough for pointers and for the unique_ptr member below.
// The constructor and destructor of the device must therefore be defined where Pipeline is a
// complete type.
class Pipeline;
struct DrawCall;
}

namespace platform {

struct SoftwareFactoryOptions {
    uint32_t displayWidth = 640, displayHeight = 480, refreshRate = 60;
    // Both pointers are shared, so a caller that keeps its own copy still reaches the same object
    // after handing the options over.
    std::shared_ptr<VideoTestSwitch> testSwitch;  // made by the factory when null
    std::shared_ptr<VideoFrameSink> frameSink;    // frames are only kept when null
};

// The factory with one reference.
VideoFactory* CreateSoftwareFactory(const SoftwareFactoryOptions& options);

// Contents of a surface for tests: colour pixels, or depth values and stencil bytes.
struct SurfaceImage {
    uint32_t width = 0, height = 0;
    VideoFormat format = VideoFormat::Unknown;
    std::vector<uint32_t> colour;
    std::vector<uint32_t> depth;  // at the format's precision: 0 .. DepthMaximum(format)
    std::vector<uint8_t> stencil;
};

// Lifetime goes by reference count: refs starts at 1 and the destructor is private, so a device
// has to live on the heap and cannot be deleted from outside; callers give it up through Release.
class SoftwareDevice final : public VideoDevice {
public:
    // Holds values only. Resource pointers are kept apart, in the binding members at the end of
    // the class, because replacing one of those must also move a reference, which a plain
    // assignment of State would not do.
    struct State {
        // Indexed by the number of the RenderState enumerator. A float state is kept as its bit
        // pattern, so a FogStart of 1.0 is the word 0x3F800000; an on/off state counts as on for
        // any nonzero word.
        uint32_t render[kRenderStateSlots] = {};
        // The first index of this array and the next is the stage, the second the number of the
        // state's enumerator.
        uint32_t sampler[kTextureStages][kSamplerStateSlots] = {};
        uint32_t stage[kTextureStages][kStageStateSlots] = {};
        VideoMatrix world, view, projection, texture[kTextureStages];
        VideoMaterial material;
        // The single light the device keeps; each draw copies it, together with lightEnabled, into
        // light0 of the fixed-function state.
        VideoLight light;
        bool lightEnabled = false;
        // Copied into a draw only while a vertex shader is bound; the pixel constants follow the
        // same rule with the pixel shader.
        float vertexConstants[kVertexConstants][4] = {};
        float pixelConstants[kPixelConstants][4] = {};
        // Bounds Clear as well as draws. The scissor below narrows both only while the
        // ScissorTestEnable word is nonzero.
        VideoViewport viewport;
        VideoRect scissor;
    };
    // A null buffer marks an unbound stream, which a draw skips. The offset is in bytes and moves
    // the start of what the draw sees, so a 1000-byte buffer with offset 200 offers 800 bytes.
    struct Stream {
        VideoVertexBuffer* buffer = nullptr;
        uint32_t offset = 0, stride = 0;
    };

    SoftwareDevice(std::shared_ptr<VideoTestSwitch> testSwitch, std::shared_ptr<VideoFrameSink> sink,
                   const VideoDisplayMode& displayMode);
    // Makes the buffers of the presentation; false leaves the device unusable.
    VideoResult Start(const VideoPresentParams& params);

    uint32_t AddRef() override;
    uint32_t Release() override;
    VideoResult TestCooperativeLevel() override;
    VideoResult Reset(VideoPresentParams* params) override;
    VideoResult Present(const VideoRect* sourceRect, const VideoRect* destRect, uint64_t destWindow) override;
    VideoResult GetDeviceCaps(DeviceCaps* outCaps) override;
    VideoResult GetDisplayMode(uint32_t swapChain, VideoDisplayMode* outMode) override;
    void SetGammaRamp(uint32_t swapChain, uint32_t flags, const VideoGammaRamp* ramp) override;
    void GetGammaRamp(uint32_t swapChain, VideoGammaRamp* outRamp) override;
    VideoResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, VideoFormat format,
                              VideoPool pool, VideoTexture** outTexture) override;
    VideoResult CreateDepthStencilSurface(uint32_t width, uint32_t height, VideoFormat format, uint32_t multiSample,
                                          uint32_t multiSampleQuality, bool discard, VideoSurface** outSurface) override;
    VideoResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, VideoFormat format, VideoPool pool,
                                            VideoSurface** outSurface) override;
    VideoResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, VideoPool pool,
                                   VideoVertexBuffer** outBuffer) override;
    VideoResult CreateIndexBuffer(uint32_t length, uint32_t usage, VideoFormat format, VideoPool pool,
                                  VideoIndexBuffer** outBuffer) override;
    VideoResult CreateVertexDeclaration(const VideoVertexElement* elements, VideoVertexLayout** outLayout) override;
    VideoResult GetBackBuffer(uint32_t swapChain, uint32_t index, VideoSurface** outSurface) override;
    VideoResult SetRenderTarget(uint32_t index, VideoSurface* surface) override;
    VideoResult GetRenderTarget(uint32_t index, VideoSurface** outSurface) override;
    VideoResult SetDepthStencilSurface(VideoSurface* surface) override;
    VideoResult GetDepthStencilSurface(VideoSurface** outSurface) override;
    VideoResult BeginScene() override;
    VideoResult EndScene() override;
    VideoResult Clear(uint32_t rectCount, const VideoRect* rects, uint32_t flags, uint32_t color, float z,
                      uint32_t stencil) override;
    VideoResult StretchRect(VideoSurface* source, const VideoRect* sourceRect, VideoSurface* dest, const VideoRect* destRect,
                            TextureFilter filter) override;
    VideoResult SetViewport(const VideoViewport* viewport) override;
    VideoResult GetViewport(VideoViewport* outViewport) override;
    VideoResult SetScissorRect(const VideoRect* rect) override;
    VideoResult GetScissorRect(VideoRect* outRect) override;
    VideoResult SetRenderState(RenderState state, uint32_t value) override;
    VideoResult GetRenderState(RenderState state, uint32_t* outValue) override;
    VideoResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) override;
    VideoResult GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* outValue) override;
    VideoResult SetTextureStageState(uint32_t stage, StageState state, uint32_t value) override;
    VideoResult GetTextureStageState(uint32_t stage, StageState state, uint32_t* outValue) override;
    VideoResult SetTransform(TransformKind kind, const VideoMatrix* matrix) override;
    VideoResult GetTransform(TransformKind kind, VideoMatrix* outMatrix) override;
    VideoResult SetMaterial(const VideoMaterial* material) override;
    VideoResult GetMaterial(VideoMaterial* outMaterial) override;
    VideoResult SetLight(uint32_t index, const VideoLight* light) override;
    VideoResult GetLight(uint32_t index, VideoLight* outLight) override;
    VideoResult LightEnable(uint32_t index, bool enable) override;
    VideoResult GetLightEnable(uint32_t index, bool* outEnable) override;
    VideoResult SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    VideoResult GetVertexShaderConstantF(uint32_t start, float* outData, uint32_t count) override;
    VideoResult SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override;
    VideoResult GetPixelShaderConstantF(uint32_t start, float* outData, uint32_t count) override;
    VideoResult SetTexture(uint32_t stage, VideoTexture* texture) override;
    VideoResult GetTexture(uint32_t stage, VideoTexture** outTexture) override;
    VideoResult SetVertexDeclaration(VideoVertexLayout* layout) override;
    VideoResult GetVertexDeclaration(VideoVertexLayout** outLayout) override;
    VideoResult SetFVF(uint32_t fvf) override;
    VideoResult GetFVF(uint32_t* outFvf) override;
    VideoResult SetStreamSource(uint32_t stream, VideoVertexBuffer* buffer, uint32_t offset, uint32_t stride) override;
    VideoResult GetStreamSource(uint32_t stream, VideoVertexBuffer** outBuffer, uint32_t* outOffset,
                                uint32_t* outStride) override;
    VideoResult SetIndices(VideoIndexBuffer* buffer) override;
    VideoResult GetIndices(VideoIndexBuffer** outBuffer) override;
    VideoResult CreateVertexShader(const pipeline::VertexProgram* program, VideoVertexShader** outShader) override;
    VideoResult CreatePixelShader(const pipeline::PixelProgram* program, VideoPixelShader** outShader) override;
    VideoResult SetVertexShader(VideoVertexShader* shader) override;
    VideoResult GetVertexShader(VideoVertexShader** outShader) override;
    VideoResult SetPixelShader(VideoPixelShader* shader) override;
    VideoResult GetPixelShader(VideoPixelShader** outShader) override;
    VideoResult DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) override;
    VideoResult DrawIndexedPrimitive(PrimitiveKind kind, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                     uint32_t startIndex, uint32_t primitiveCount) override;

    // Test controls and readers.
    // The next Present answers DEVICELOST; TestCooperativeLevel answers DEVICELOST lostAnswers
    // times, then DEVICENOTRESET until a Reset.
    void InjectLoss(uint32_t lostAnswers);
    static bool ReadSurface(VideoSurface* surface, SurfaceImage* outImage);
    bool ReadFrontBuffer(std::vector<uint32_t>* outPixels, uint32_t* outWidth, uint32_t* outHeight);
    bool WriteFramePng(const std::string& path);  // the last presented frame, RGB
    static bool WriteSurfacePng(VideoSurface* surface, const std::string& path, bool withAlpha);
    uint32_t PresentedFrames();
    // Completes queued drawing, then draws with this many workers (1 to 16).
    void SetWorkerCount(int workers);
    // How often a call has waited for queued drawing to complete.
    uint64_t WorkWaits();

private:
    ~SoftwareDevice() override;
    bool CheckParams(const VideoPresentParams& params, const char* call);
    VideoResult MakeSwapChain(const VideoPresentParams& params);
    void DropBindings();
    void ApplyDefaults();
    void ResetTargetRects();
    VideoResult CheckCreation(const char* call, uint64_t bytes);
    // A checked, allocated stand-alone surface into *outSurface.
    VideoResult MakeSurface(const char* call, VideoFormat format, uint32_t usageBits, uint32_t width, uint32_t height,
                            VideoPool pool, VideoSurface** outSurface);
    template <class Interface>
    VideoResult CreateBuffer(const char* call, ResourceKind kind, uint32_t length, uint32_t usageBits, uint32_t fvfBits,
                             VideoFormat format, VideoPool pool, const char* layoutFault, Interface** outBuffer);
    template <class Interface, class Program>
    VideoResult CreateProgram(const char* call, ResourceKind kind, const Program* program, Interface** outShader);
    template <class T> static void Rebind(T*& slot, T* value);
    // StretchRect relies on this to refuse surfaces of another device: completing this device's
    // queue says nothing about work that another device still has pending on its memory.
    template <class T> bool Own(T* object) const;
    template <class T> VideoResult Bind(const char* call, T*& slot, T* value);
    // The common path of both draw calls. Without indices, first is a vertex number and baseVertex
    // is 0; with indices, first counts entries of the index buffer and baseVertex shifts the
    // vertices they name.
    VideoResult Draw(const char* call, PrimitiveKind kind, bool indexed, int32_t baseVertex, uint32_t first,
                     uint32_t primitiveCount);
    // The parts of a draw's snapshot: vertex inputs, programs, stages and targets.
    VideoResult FetchInputs(const char* call, PrimitiveKind kind, bool indexed, int32_t baseVertex, uint32_t first,
                            uint32_t primitiveCount, pipeline::DrawCall* d);
    // With no shader bound the matching program pointer of d stays empty. The fixed-function state
    // is filled in either case.
    void ProgramsOf(pipeline::DrawCall* d);
    // Needs the target's view to recognise a bound texture whose memory the same draw writes to.
    void StagesOf(const char* call, const SurfaceView& target, pipeline::DrawCall* d);
    // Leaves the depth target of d as constructed when no usable depth surface is bound, so a draw
    // without depth is valid.
    void TargetsOf(const SurfaceView& target, pipeline::DrawCall* d);
    // Has to come before any direct read or write of surface memory, as in StretchRect; otherwise
    // queued draws could still be writing the pixels that are read, or later overwrite those just
    // stored.
    void CompleteWork();

    // Owns the mutex that the calls lock. Being shared, it stays alive for any other holder after
    // the device itself is gone.
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<VideoTestSwitch> testSwitch;
    std::shared_ptr<VideoFrameSink> sink;
    VideoDisplayMode displayMode;
    // The first reference belongs to whoever created the device.
    uint32_t refs = 1;
    VideoPresentParams params;
    State state;
    SoftwareSurface* backBuffer = nullptr;  // held by the device
    SoftwareSurface* autoDepth = nullptr;   // held by the device
    SoftwareLayout* fvfLayouts[2] = {};     // XYZ | DIFFUSE | TEX1, XYZ | NORMAL | TEX1
    VideoSurface* renderTarget = nullptr;   // bindings hold a reference each
    // May be null: Clear then drops its depth and stencil parts, and draws run without a depth
    // target.
    VideoSurface* depthSurface = nullptr;
    VideoTexture* textures[kTextureStages] = {};
    // A draw is refused while this is null, since nothing else says how to read the streams.
    VideoVertexLayout* layout = nullptr;
    uint32_t currentFvf = 0;
    Stream streams[kStreams];
    VideoIndexBuffer* indices = nullptr;
    // Null is a valid binding here and for the pixel shader: the draw then carries no program, but
    // still has the fixed-function state and the stage words.
    VideoVertexShader* vertexShader = nullptr;
    VideoPixelShader* pixelShader = nullptr;
    // Declared after core, so it is destroyed before it, and references dropped by leftover work
    // are released while the device still holds core.
    std::unique_ptr<pipeline::Pipeline> pipeline;  // queued draws hold references to what they use
    // Set with the first logged sampler fallback. While it is set, later draws still apply the
    // fallback but do not log it, which would otherwise repeat for every draw.
    bool samplerFallbackLogged = false;
    VideoGammaRamp gamma;
    // Changed by BeginScene and EndScene to catch unpaired calls. Draw, Clear and StretchRect do
    // not look at it.
    bool inScene = false;
    // While set, Clear, StretchRect and Draw check their basic arguments, then answer Ok without
    // doing any work.
    bool lost = false;
    uint32_t lostAnswersLeft = 0;

    // Code holding this mutex must not go on to lock the device mutex: with another thread taking
    // the two in the stated order, each could wait for the other forever.
    std::mutex frontMutex;  // the front buffer, taken after the device mutex or alone
    std::vector<uint32_t> front;
    uint32_t frontWidth = 0, frontHeight = 0;
    uint32_t presentedFrames = 0;
    std::string dumpFolder;
};

}  // namespace platform
