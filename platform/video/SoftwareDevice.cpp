#include "platform/video/SoftwareDevice.h"
#include "platform/video/DefaultStates.h"
#include "platform/video/PngWriter.h"
#include "platform/video/VertexLayout.h"
#include "platform/video/VideoLog.h"
#include "platform/video/pipeline/Pipeline.h"
#include "platform/video/pipeline/VertexFetch.h"
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace platform {

namespace {

using Hold = std::lock_guard<std::recursive_mutex>;

constexpr uint64_t kMaxResourceBytes = uint64_t(256) << 20;

VideoResult Refuse(const char* call, const char* fault) {
    VideoLog("%s: %s", call, fault);
    return VideoResult::InvalidCall;
}

bool InRange01(float value) { return value >= 0.0f && value <= 1.0f; }  // false for NaN

VideoRect Intersect(const VideoRect& a, const VideoRect& b) {
    VideoRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

bool InsideSurface(const VideoRect& r, uint32_t width, uint32_t height) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && int64_t(r.right) <= int64_t(width) &&
           int64_t(r.bottom) <= int64_t(height);
}

uint32_t FvfSlot(uint32_t fvfBits) {
    if (fvfBits == (fvf::Xyz | fvf::Diffuse | fvf::Tex1)) return 0;
    if (fvfBits == (fvf::Xyz | fvf::Normal | fvf::Tex1)) return 1;
    return 2;
}

class SoftwareFactory final : public VideoFactory {
public:
    explicit SoftwareFactory(const SoftwareFactoryOptions& options)
        : testSwitch(options.testSwitch ? options.testSwitch : std::make_shared<VideoTestSwitch>()),
          sink(options.frameSink) {
        displayMode = {options.displayWidth, options.displayHeight, options.refreshRate, VideoFormat::X8R8G8B8};
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        const uint32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    uint32_t GetAdapterCount() override { return 1; }
    VideoResult GetAdapterDisplayMode(uint32_t adapter, VideoDisplayMode* outMode) override {
        if (adapter != 0 || !outMode) return Refuse("GetAdapterDisplayMode", "adapter or output refused");
        *outMode = displayMode;
        return VideoResult::Ok;
    }
    uint64_t GetAdapterMonitor(uint32_t adapter) override { return adapter == 0 ? 1 : 0; }
    VideoResult GetDeviceCaps(uint32_t adapter, DeviceKind kind, DeviceCaps* outCaps) override {
        if (adapter != 0 || !outCaps) return Refuse("GetDeviceCaps", "adapter or output refused");
        if (kind != DeviceKind::Hardware) return VideoResult::NotAvailable;
        *outCaps = testSwitch->Caps();
        return VideoResult::Ok;
    }
    VideoResult CheckDeviceFormat(uint32_t adapter, DeviceKind kind, VideoFormat adapterFormat, uint32_t usageBits,
                                  ResourceKind resource, VideoFormat format) override {
        if (adapter != 0) return Refuse("CheckDeviceFormat", "adapter out of range");
        if (kind != DeviceKind::Hardware || adapterFormat != VideoFormat::X8R8G8B8) return VideoResult::NotAvailable;
        return testSwitch->FormatAnswer(usageBits, resource, format);
    }
    VideoResult CreateDevice(uint32_t adapter, DeviceKind kind, uint64_t, uint32_t behaviourFlags,
                             VideoPresentParams* params, VideoDevice** outDevice) override {
        if (outDevice) *outDevice = nullptr;
        if (!outDevice || !params) return Refuse("CreateDevice", "no parameters or output");
        if (adapter != 0) return Refuse("CreateDevice", "adapter out of range");
        if (kind != DeviceKind::Hardware) return VideoResult::NotAvailable;
        const uint32_t processing = behaviourFlags & (createflags::SoftwareVertexProcessing |
                                                      createflags::HardwareVertexProcessing |
                                                      createflags::MixedVertexProcessing);
        const uint32_t known = createflags::SoftwareVertexProcessing | createflags::HardwareVertexProcessing |
                               createflags::MixedVertexProcessing | createflags::Multithreaded | createflags::FpuPreserve;
        if ((behaviourFlags & ~known) || (processing != createflags::SoftwareVertexProcessing &&
                                          processing != createflags::HardwareVertexProcessing &&
                                          processing != createflags::MixedVertexProcessing)) {
            VideoLog("CreateDevice: behaviour flags 0x%X refused", behaviourFlags);
            return VideoResult::InvalidCall;
        }
        const VideoResult injected = testSwitch->CountCall("CreateDevice");
        if (!Succeeded(injected)) return injected;
        auto* device = new SoftwareDevice(testSwitch, sink, displayMode);
        const VideoResult result = device->Start(*params);
        if (!Succeeded(result)) {
            device->Release();
            return result;
        }
        *outDevice = device;
        return VideoResult::Ok;
    }

private:
    ~SoftwareFactory() override = default;
    std::atomic<uint32_t> refs{1};
    std::shared_ptr<VideoTestSwitch> testSwitch;
    std::shared_ptr<VideoFrameSink> sink;
    VideoDisplayMode displayMode;
};

}  // namespace

VideoFactory* CreateSoftwareFactory(const SoftwareFactoryOptions& options) { return new SoftwareFactory(options); }

SoftwareDevice::SoftwareDevice(std::shared_ptr<VideoTestSwitch> testSwitch, std::shared_ptr<VideoFrameSink> sink,
                               const VideoDisplayMode& displayMode)
    : core(std::make_shared<DeviceCore>()), testSwitch(std::move(testSwitch)), sink(std::move(sink)),
      displayMode(displayMode) {
    for (uint32_t i = 0; i < 256; ++i) {
        gamma.red[i] = gamma.green[i] = gamma.blue[i] = uint16_t(i * 257);
    }
    const char* folder = std::getenv("BRAZENFALL_DUMP_FRAMES");
    if (folder && *folder) dumpFolder = folder;
    pipeline = std::make_unique<pipeline::Pipeline>();
    pipeline->SetLogSink([](const std::string& line) { VideoLog("%s", line.c_str()); });
    core->completeWork = [this] { CompleteWork(); };
}

SoftwareDevice::~SoftwareDevice() = default;

void SoftwareDevice::CompleteWork() {
    if (pipeline) pipeline->Finish();
}

void SoftwareDevice::SetWorkerCount(int workers) {
    Hold hold(core->mutex);
    pipeline->SetWorkerCount(workers);
}

VideoResult SoftwareDevice::Start(const VideoPresentParams& startParams) {
    Hold hold(core->mutex);
    if (!CheckParams(startParams, "CreateDevice")) return VideoResult::InvalidCall;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        std::vector<VideoVertexElement> elements;
        const uint32_t fvfBits = slot == 0 ? (fvf::Xyz | fvf::Diffuse | fvf::Tex1) : (fvf::Xyz | fvf::Normal | fvf::Tex1);
        FvfElements(fvfBits, &elements);
        fvfLayouts[slot] = new SoftwareLayout(core, std::move(elements), fvfBits, false);
        fvfLayouts[slot]->refs = 0;
        fvfLayouts[slot]->deviceHold = true;
    }
    const VideoResult result = MakeSwapChain(startParams);
    if (!Succeeded(result)) return result;
    ApplyDefaults();
    return VideoResult::Ok;
}

bool SoftwareDevice::CheckParams(const VideoPresentParams& p, const char* call) {
    const char* fault = nullptr;
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0 || p.backBufferWidth > kMaxBackBufferSize ||
        p.backBufferHeight > kMaxBackBufferSize) {
        fault = "back-buffer size out of range";
    } else if (p.backBufferFormat != VideoFormat::A8R8G8B8 && p.backBufferFormat != VideoFormat::X8R8G8B8) {
        fault = "back-buffer format refused";
    } else if (p.backBufferCount > 1 || p.multiSampleType != 0 || p.multiSampleQuality != 0) {
        fault = "one back buffer without multisampling only";
    } else if (p.swapEffect != SwapEffect::Discard && p.swapEffect != SwapEffect::Copy && p.swapEffect != SwapEffect::Flip) {
        fault = "swap effect refused";
    } else if (p.enableAutoDepthStencil && p.autoDepthStencilFormat != VideoFormat::D24S8 &&
               p.autoDepthStencilFormat != VideoFormat::D16 && p.autoDepthStencilFormat != VideoFormat::D24X8) {
        fault = "automatic depth format refused";
    } else if (p.presentationInterval != presentinterval::Immediate && p.presentationInterval != presentinterval::One &&
               p.presentationInterval != presentinterval::Default) {
        fault = "presentation interval refused";
    } else if (p.windowed && p.fullScreenRefreshRateHz != 0) {
        fault = "a window takes no refresh rate";
    }
    if (fault) {
        VideoLog("%s: %s (%u x %u)", call, fault, p.backBufferWidth, p.backBufferHeight);
        return false;
    }
    return true;
}

VideoResult SoftwareDevice::MakeSwapChain(const VideoPresentParams& p) {
    uint64_t bytes = SoftwareSurface::BytesFor(p.backBufferFormat, p.backBufferWidth, p.backBufferHeight);
    if (p.enableAutoDepthStencil) {
        bytes += SoftwareSurface::BytesFor(p.autoDepthStencilFormat, p.backBufferWidth, p.backBufferHeight);
    }
    if (core->bytesInUse + bytes > kVideoMemoryBytes) {
        VideoLog("back buffer %u x %u: out of video memory", p.backBufferWidth, p.backBufferHeight);
        return VideoResult::OutOfVideoMemory;
    }
    auto* colour = new SoftwareSurface(core, p.backBufferFormat, usage::RenderTarget, p.backBufferWidth, p.backBufferHeight);
    SoftwareSurface* depth = nullptr;
    bool allocated = colour->AllocatePixels();
    if (allocated && p.enableAutoDepthStencil) {
        depth = new SoftwareSurface(core, p.autoDepthStencilFormat, usage::DepthStencil, p.backBufferWidth,
                                    p.backBufferHeight);
        allocated = depth->AllocatePixels();
    }
    if (!allocated) {
        colour->Release();
        if (depth) depth->Release();
        VideoLog("back buffer %u x %u: out of video memory", p.backBufferWidth, p.backBufferHeight);
        return VideoResult::OutOfVideoMemory;
    }
    for (SoftwareSurface* surface : {colour, depth}) {
        if (!surface) continue;
        surface->refs = 0;
        surface->deviceHold = true;
    }
    params = p;
    if (params.presentationInterval == presentinterval::Default) params.presentationInterval = presentinterval::One;
    backBuffer = colour;
    autoDepth = depth;
    Rebind(renderTarget, static_cast<VideoSurface*>(backBuffer));
    Rebind(depthSurface, static_cast<VideoSurface*>(autoDepth));
    return VideoResult::Ok;
}

template <class T>
void SoftwareDevice::Rebind(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->AddRef();
    T* old = slot;
    slot = value;
    if (old) old->Release();
}

template <class T>
bool SoftwareDevice::Own(T* object) const {
    if (!object) return true;
    auto* resource = dynamic_cast<SoftwareResourceBase*>(object);
    if (resource) return resource->core == core;
    if (auto* level = dynamic_cast<SoftwareLevelSurface*>(object)) return level->texture->core == core;
    return false;
}

void SoftwareDevice::DropBindings() {
    Rebind(renderTarget, static_cast<VideoSurface*>(nullptr));
    Rebind(depthSurface, static_cast<VideoSurface*>(nullptr));
    for (VideoTexture*& texture : textures) Rebind(texture, static_cast<VideoTexture*>(nullptr));
    Rebind(layout, static_cast<VideoVertexLayout*>(nullptr));
    currentFvf = 0;
    for (Stream& stream : streams) {
        Rebind(stream.buffer, static_cast<VideoVertexBuffer*>(nullptr));
        stream.offset = stream.stride = 0;
    }
    Rebind(indices, static_cast<VideoIndexBuffer*>(nullptr));
    Rebind(vertexShader, static_cast<VideoVertexShader*>(nullptr));
    Rebind(pixelShader, static_cast<VideoPixelShader*>(nullptr));
}

void SoftwareDevice::ApplyDefaults() {
    state = State{};
    for (const RenderStateDefault& entry : RenderStateDefaults()) state.render[uint32_t(entry.state)] = entry.value;
    state.render[uint32_t(RenderState::ZEnable)] = params.enableAutoDepthStencil ? 1 : 0;
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        for (const SamplerStateDefault& entry : SamplerStateDefaults()) state.sampler[stage][uint32_t(entry.state)] = entry.value;
        for (const StageStateDefault& entry : StageStateDefaults()) {
            state.stage[stage][uint32_t(entry.state)] = StageStateStartValue(entry, stage);
        }
    }
    ResetTargetRects();
}

void SoftwareDevice::ResetTargetRects() {
    SurfaceView view;
    if (renderTarget) ViewOfSurface(renderTarget, &view);
    state.viewport = {0, 0, view.width, view.height, 0.0f, 1.0f};
    state.scissor = {0, 0, int32_t(view.width), int32_t(view.height)};
}

VideoResult SoftwareDevice::CheckCreation(const char* call, uint64_t bytes) {
    const VideoResult injected = testSwitch->CountCall(call);
    if (!Succeeded(injected)) {
        VideoLog("%s: failed by the test switch with %s", call, VideoResultName(injected));
        return injected;
    }
    if (bytes > kMaxResourceBytes || core->bytesInUse + bytes > kVideoMemoryBytes) {
        VideoLog("%s: %llu bytes: out of video memory", call, static_cast<unsigned long long>(bytes));
        return VideoResult::OutOfVideoMemory;
    }
    return VideoResult::Ok;
}

uint32_t SoftwareDevice::AddRef() {
    Hold hold(core->mutex);
    return ++refs;
}

uint32_t SoftwareDevice::Release() {
    std::shared_ptr<DeviceCore> keep = core;
    Hold hold(keep->mutex);
    const uint32_t left = --refs;
    if (left != 0) return left;
    CompleteWork();  // gives back the references queued draws held
    keep->completeWork = nullptr;
    DropBindings();
    if (backBuffer) backBuffer->ReleaseDeviceHold();
    if (autoDepth) autoDepth->ReleaseDeviceHold();
    for (SoftwareLayout*& fixed : fvfLayouts) {
        if (fixed) fixed->ReleaseDeviceHold();
    }
    for (SoftwareResourceBase* resource : keep->live) {
        char name[128];
        resource->Describe(name, sizeof name);
        VideoLog("Release: device released while %s still has %u reference(s)", name, resource->References());
    }
    delete this;
    return 0;
}

VideoResult SoftwareDevice::TestCooperativeLevel() {
    Hold hold(core->mutex);
    if (!lost) return VideoResult::Ok;
    if (lostAnswersLeft > 0) {
        --lostAnswersLeft;
        return VideoResult::DeviceLost;
    }
    return VideoResult::DeviceNotReset;
}

void SoftwareDevice::InjectLoss(uint32_t lostAnswers) {
    Hold hold(core->mutex);
    lost = true;
    lostAnswersLeft = lostAnswers;
}

VideoResult SoftwareDevice::Reset(VideoPresentParams* newParams) {
    Hold hold(core->mutex);
    if (!newParams || !CheckParams(*newParams, "Reset")) return VideoResult::InvalidCall;
    if (lost && lostAnswersLeft > 0) return VideoResult::DeviceLost;
    CompleteWork();
    DropBindings();
    inScene = false;
    bool refused = false;
    for (SoftwareResourceBase* resource : core->live) {
        const bool ownBuffer = resource == backBuffer || resource == autoDepth;
        if ((ownBuffer && resource->References() > 0) || (!ownBuffer && resource->pool == VideoPool::Default &&
                                                          resource->kind != ResourceKind::VertexLayout)) {
            char name[128];
            resource->Describe(name, sizeof name);
            VideoLog("Reset: refused while %s is alive", name);
            refused = true;
        }
    }
    if (refused) return VideoResult::InvalidCall;
    const VideoResult injected = testSwitch->CountCall("Reset");
    if (!Succeeded(injected)) return injected;
    SoftwareSurface* oldColour = backBuffer;
    SoftwareSurface* oldDepth = autoDepth;
    backBuffer = autoDepth = nullptr;
    if (oldColour) oldColour->ReleaseDeviceHold();
    if (oldDepth) oldDepth->ReleaseDeviceHold();
    const VideoResult result = MakeSwapChain(*newParams);
    if (!Succeeded(result)) return result;
    ApplyDefaults();
    lost = false;
    lostAnswersLeft = 0;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::Present(const VideoRect* sourceRect, const VideoRect* destRect, uint64_t) {
    PresentedFrame frame;
    std::unique_lock<std::mutex> frontHold(frontMutex, std::defer_lock);
    {
        Hold hold(core->mutex);
        if (sourceRect || destRect) return Refuse("Present", "only whole frames are presented");
        if (inScene) return Refuse("Present", "inside a scene");
        if (lost) return VideoResult::DeviceLost;
        if (!backBuffer) return Refuse("Present", "no back buffer");
        CompleteWork();
        frontHold.lock();
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(backBuffer->colour.Data());
        const size_t count = size_t(backBuffer->width) * backBuffer->height;
        front.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            front[i] = (p & 0xFF000000u) | uint32_t(gamma.red[p >> 16 & 0xFF] >> 8) << 16 |
                       uint32_t(gamma.green[p >> 8 & 0xFF] >> 8) << 8 | uint32_t(gamma.blue[p & 0xFF] >> 8);
        }
        frontWidth = backBuffer->width;
        frontHeight = backBuffer->height;
        frame.number = ++presentedFrames;
        frame.interval = params.presentationInterval;
        frame.fullScreen = !params.windowed;
    }
    // Calls out run without the device mutex, still holding the front buffer.
    frame.pixels = front.data();
    frame.width = frontWidth;
    frame.height = frontHeight;
    if (!dumpFolder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(dumpFolder, error);
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.png", frame.number);
        WritePng(dumpFolder + name, front.data(), frontWidth, frontHeight, frontWidth, false);
    }
    if (sink) sink->ShowFrame(frame);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetDeviceCaps(DeviceCaps* outCaps) {
    if (!outCaps) return Refuse("GetDeviceCaps", "no output");
    *outCaps = testSwitch->Caps();
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetDisplayMode(uint32_t swapChain, VideoDisplayMode* outMode) {
    if (swapChain != 0 || !outMode) return Refuse("GetDisplayMode", "swap chain or output refused");
    *outMode = displayMode;
    return VideoResult::Ok;
}

void SoftwareDevice::SetGammaRamp(uint32_t swapChain, uint32_t, const VideoGammaRamp* ramp) {
    Hold hold(core->mutex);
    if (swapChain != 0 || !ramp) {
        VideoLog("SetGammaRamp: swap chain %u or ramp refused", swapChain);
        return;
    }
    gamma = *ramp;
}

void SoftwareDevice::GetGammaRamp(uint32_t swapChain, VideoGammaRamp* outRamp) {
    Hold hold(core->mutex);
    if (swapChain == 0 && outRamp) *outRamp = gamma;
}

VideoResult SoftwareDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usageBits,
                                          VideoFormat format, VideoPool pool, VideoTexture** outTexture) {
    Hold hold(core->mutex);
    if (outTexture) *outTexture = nullptr;
    const DeviceCaps caps = SoftwareDeviceCaps();
    const uint32_t fullChain = SoftwareTexture::FullChainLevels(width, height);
    const bool target = (usageBits & usage::RenderTarget) != 0;
    const char* fault = nullptr;
    if (!outTexture) {
        fault = "no output";
    } else if (width == 0 || height == 0 || width > caps.maxTextureWidth || height > caps.maxTextureHeight) {
        fault = "size out of range";
    } else if (levels > fullChain) {
        fault = "more levels than the full chain";
    } else if ((usageBits & ~usage::RenderTarget) != 0) {
        fault = "usage refused";
    } else if (pool != VideoPool::Default && pool != VideoPool::Managed && pool != VideoPool::SystemMem) {
        fault = "pool refused";
    } else if (target && (pool != VideoPool::Default || (levels != 1 && !(levels == 0 && fullChain == 1)) ||
                          (format != VideoFormat::A8R8G8B8 && format != VideoFormat::X8R8G8B8))) {
        fault = "render targets are one A8R8G8B8 or X8R8G8B8 level in the default pool";
    } else if (!target && format != VideoFormat::A8R8G8B8 && format != VideoFormat::Dxt1 && format != VideoFormat::Dxt5) {
        fault = "format refused";
    }
    if (fault) {
        VideoLog("CreateTexture: %u x %u, %u levels, usage 0x%X, %s, %s: %s", width, height, levels, usageBits,
                 VideoFormatName(format), VideoPoolName(pool), fault);
        return VideoResult::InvalidCall;
    }
    const uint32_t levelCount = levels == 0 ? fullChain : levels;
    const uint64_t bytes = SoftwareTexture::BytesFor(format, width, height, levelCount);
    const VideoResult allowed = CheckCreation("CreateTexture", bytes);
    if (!Succeeded(allowed)) return allowed;
    auto* texture = new SoftwareTexture(core, width, height, levelCount, usageBits, format, pool, bytes);
    if (!texture->AllocateLevels()) {
        texture->Release();
        VideoLog("CreateTexture: %u x %u: out of video memory", width, height);
        return VideoResult::OutOfVideoMemory;
    }
    *outTexture = texture;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, VideoFormat format,
                                                      uint32_t multiSample, uint32_t multiSampleQuality, bool,
                                                      VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    const char* fault = nullptr;
    if (!outSurface) {
        fault = "no output";
    } else if (width == 0 || height == 0 || width > kMaxTextureSize || height > kMaxTextureSize) {
        fault = "size out of range";
    } else if (!IsDepthFormat(format)) {
        fault = "format refused";
    } else if (multiSample != 0 || multiSampleQuality != 0) {
        fault = "no multisampling";
    }
    if (fault) {
        VideoLog("CreateDepthStencilSurface: %u x %u %s: %s", width, height, VideoFormatName(format), fault);
        return VideoResult::InvalidCall;
    }
    const VideoResult allowed = CheckCreation("CreateDepthStencilSurface", SoftwareSurface::BytesFor(format, width, height));
    if (!Succeeded(allowed)) return allowed;
    auto* surface = new SoftwareSurface(core, format, usage::DepthStencil, width, height);
    if (!surface->AllocatePixels()) {
        surface->Release();
        return VideoResult::OutOfVideoMemory;
    }
    *outSurface = surface;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateVertexBuffer(uint32_t length, uint32_t usageBits, uint32_t fvfBits, VideoPool pool,
                                               VideoVertexBuffer** outBuffer) {
    Hold hold(core->mutex);
    if (outBuffer) *outBuffer = nullptr;
    const uint32_t known = usage::WriteOnly | usage::Dynamic | usage::SoftwareProcessing;
    const char* fault = nullptr;
    if (!outBuffer) {
        fault = "no output";
    } else if (length == 0) {
        fault = "empty buffer";
    } else if (usageBits & ~known) {
        fault = "usage refused";
    } else if (!IsBufferFvf(fvfBits)) {
        fault = "vertex format refused";
    } else if (pool != VideoPool::Default && pool != VideoPool::Managed && pool != VideoPool::SystemMem) {
        fault = "pool refused";
    }
    if (fault) {
        VideoLog("CreateVertexBuffer: %u bytes, usage 0x%X, format 0x%X, %s: %s", length, usageBits, fvfBits,
                 VideoPoolName(pool), fault);
        return VideoResult::InvalidCall;
    }
    const VideoResult allowed = CheckCreation("CreateVertexBuffer", length);
    if (!Succeeded(allowed)) return allowed;
    auto* buffer = new SoftwareVertexBuffer(core, ResourceKind::VertexBuffer, length, usageBits, fvfBits,
                                            VideoFormat::Unknown, pool);
    if (!buffer->AllocateBytes()) {
        buffer->Release();
        return VideoResult::OutOfVideoMemory;
    }
    *outBuffer = buffer;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateIndexBuffer(uint32_t length, uint32_t usageBits, VideoFormat format, VideoPool pool,
                                              VideoIndexBuffer** outBuffer) {
    Hold hold(core->mutex);
    if (outBuffer) *outBuffer = nullptr;
    const uint32_t known = usage::WriteOnly | usage::Dynamic | usage::SoftwareProcessing;
    const char* fault = nullptr;
    if (!outBuffer) {
        fault = "no output";
    } else if (length == 0) {
        fault = "empty buffer";
    } else if (usageBits & ~known) {
        fault = "usage refused";
    } else if (format != VideoFormat::Index16) {
        fault = "16-bit indices only";
    } else if (pool != VideoPool::Default && pool != VideoPool::Managed && pool != VideoPool::SystemMem) {
        fault = "pool refused";
    }
    if (fault) {
        VideoLog("CreateIndexBuffer: %u bytes, usage 0x%X, %s, %s: %s", length, usageBits, VideoFormatName(format),
                 VideoPoolName(pool), fault);
        return VideoResult::InvalidCall;
    }
    const VideoResult allowed = CheckCreation("CreateIndexBuffer", length);
    if (!Succeeded(allowed)) return allowed;
    auto* buffer = new SoftwareIndexBuffer(core, ResourceKind::IndexBuffer, length, usageBits, 0, format, pool);
    if (!buffer->AllocateBytes()) {
        buffer->Release();
        return VideoResult::OutOfVideoMemory;
    }
    *outBuffer = buffer;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreateVertexDeclaration(const VideoVertexElement* elements, VideoVertexLayout** outLayout) {
    Hold hold(core->mutex);
    if (outLayout) *outLayout = nullptr;
    if (!outLayout) return Refuse("CreateVertexDeclaration", "no output");
    std::vector<VideoVertexElement> checked;
    if (!CheckVertexElements(elements, &checked)) return VideoResult::InvalidCall;
    const VideoResult allowed = CheckCreation("CreateVertexDeclaration", 0);
    if (!Succeeded(allowed)) return allowed;
    *outLayout = new SoftwareLayout(core, std::move(checked), 0, true);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetBackBuffer(uint32_t swapChain, uint32_t index, VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    if (!outSurface || swapChain != 0 || index != 0) return Refuse("GetBackBuffer", "swap chain 0, buffer 0 only");
    if (!backBuffer) return Refuse("GetBackBuffer", "no back buffer");
    backBuffer->AddRef();
    *outSurface = backBuffer;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetRenderTarget(uint32_t index, VideoSurface* surface) {
    Hold hold(core->mutex);
    SurfaceView view;
    if (index != 0) return Refuse("SetRenderTarget", "one render target only");
    if (!surface || !Own(surface) || !ViewOfSurface(surface, &view) || !view.colour) {
        return Refuse("SetRenderTarget", "not a render-target surface of this device");
    }
    CompleteWork();  // queued draws may sample the new target
    Rebind(renderTarget, surface);
    ResetTargetRects();
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetRenderTarget(uint32_t index, VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (outSurface) *outSurface = nullptr;
    if (!outSurface || index != 0) return Refuse("GetRenderTarget", "one render target only");
    if (!renderTarget) return VideoResult::NotFound;
    renderTarget->AddRef();
    *outSurface = renderTarget;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetDepthStencilSurface(VideoSurface* surface) {
    Hold hold(core->mutex);
    SurfaceView view;
    if (surface && (!Own(surface) || !ViewOfSurface(surface, &view) || !view.depth)) {
        return Refuse("SetDepthStencilSurface", "not a depth surface of this device");
    }
    Rebind(depthSurface, surface);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetDepthStencilSurface(VideoSurface** outSurface) {
    Hold hold(core->mutex);
    if (!outSurface) return Refuse("GetDepthStencilSurface", "no output");
    *outSurface = depthSurface;
    if (!depthSurface) return VideoResult::NotFound;
    depthSurface->AddRef();
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::BeginScene() {
    Hold hold(core->mutex);
    if (inScene) return Refuse("BeginScene", "already inside a scene");
    inScene = true;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::EndScene() {
    Hold hold(core->mutex);
    if (!inScene) return Refuse("EndScene", "no scene begun");
    inScene = false;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::Clear(uint32_t rectCount, const VideoRect* rects, uint32_t flags, uint32_t color, float z,
                                  uint32_t stencilValue) {
    Hold hold(core->mutex);
    const uint32_t known = clearflags::Target | clearflags::ZBuffer | clearflags::Stencil;
    if (flags == 0 || (flags & ~known)) return Refuse("Clear", "flags refused");
    if ((rectCount == 0) != (rects == nullptr)) return Refuse("Clear", "rectangle count and list disagree");
    if (!InRange01(z)) return Refuse("Clear", "depth outside 0..1");
    if (lost || !renderTarget) return VideoResult::Ok;
    CompleteWork();  // clears write the memory directly, after the queued draws
    SurfaceView target, depth;
    ViewOfSurface(renderTarget, &target);
    if (depthSurface) ViewOfSurface(depthSurface, &depth);
    const VideoViewport& vp = state.viewport;
    VideoRect area{int32_t(vp.x), int32_t(vp.y), int32_t(vp.x + vp.width), int32_t(vp.y + vp.height)};
    if (state.render[uint32_t(RenderState::ScissorTestEnable)]) area = Intersect(area, state.scissor);
    // Flags for buffers that do not exist are ignored: what exists is cleared.
    const bool clearColour = (flags & clearflags::Target) && target.colour;
    const bool clearDepth = (flags & clearflags::ZBuffer) && depth.depth;
    const bool clearStencil = (flags & clearflags::Stencil) && depth.stencil;
    const uint32_t colourValue = target.format == VideoFormat::X8R8G8B8 ? (color | 0xFF000000u) : color;
    const uint32_t maximum = DepthMaximum(depth.format);
    const uint32_t depthValue = uint32_t(double(z) * maximum + 0.5);
    const uint32_t count = rects ? rectCount : 1;
    for (uint32_t i = 0; i < count; ++i) {
        const VideoRect r = rects ? Intersect(area, rects[i]) : area;
        if (clearColour) {
            const VideoRect c = Intersect(r, {0, 0, int32_t(target.width), int32_t(target.height)});
            for (int32_t y = c.top; y < c.bottom; ++y) {
                std::fill_n(target.colour + size_t(y) * target.width + c.left, c.right - c.left, colourValue);
            }
        }
        if (clearDepth || clearStencil) {
            const VideoRect d = Intersect(r, {0, 0, int32_t(depth.width), int32_t(depth.height)});
            for (int32_t y = d.top; y < d.bottom; ++y) {
                const size_t row = size_t(y) * depth.width + d.left;
                if (clearDepth) std::fill_n(depth.depth + row, d.right - d.left, depthValue);
                if (clearStencil) std::fill_n(depth.stencil + row, d.right - d.left, uint8_t(stencilValue));
            }
        }
    }
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::StretchRect(VideoSurface* source, const VideoRect* sourceRect, VideoSurface* dest,
                                        const VideoRect* destRect, TextureFilter filter) {
    Hold hold(core->mutex);
    SurfaceView from, to;
    if (!source || !dest || source == dest) return Refuse("StretchRect", "two different surfaces needed");
    if (!Own(source) || !Own(dest) || !ViewOfSurface(source, &from) || !ViewOfSurface(dest, &to) || !from.colour ||
        !to.colour) {
        return Refuse("StretchRect", "colour render-target surfaces of this device only");
    }
    if (filter != TextureFilter::None && filter != TextureFilter::Point) return Refuse("StretchRect", "filter refused");
    const VideoRect s = sourceRect ? *sourceRect : VideoRect{0, 0, int32_t(from.width), int32_t(from.height)};
    const VideoRect d = destRect ? *destRect : VideoRect{0, 0, int32_t(to.width), int32_t(to.height)};
    if (!InsideSurface(s, from.width, from.height) || !InsideSurface(d, to.width, to.height)) {
        return Refuse("StretchRect", "rectangle outside its surface");
    }
    if (lost) return VideoResult::Ok;
    CompleteWork();
    // Point sampling: each destination pixel takes the source pixel under its centre.
    const uint64_t sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
    const uint32_t alphaFill = to.format == VideoFormat::X8R8G8B8 ? 0xFF000000u : 0;
    for (uint64_t y = 0; y < dh; ++y) {
        const uint64_t sy = s.top + ((2 * y + 1) * sh) / (2 * dh);
        for (uint64_t x = 0; x < dw; ++x) {
            const uint64_t sx = s.left + ((2 * x + 1) * sw) / (2 * dw);
            to.colour[(d.top + y) * to.width + d.left + x] = from.colour[sy * from.width + sx] | alphaFill;
        }
    }
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetViewport(const VideoViewport* viewport) {
    Hold hold(core->mutex);
    SurfaceView target;
    if (!viewport) return Refuse("SetViewport", "no viewport");
    if (renderTarget) ViewOfSurface(renderTarget, &target);
    if (uint64_t(viewport->x) + viewport->width > target.width || uint64_t(viewport->y) + viewport->height > target.height ||
        !InRange01(viewport->minZ) || !InRange01(viewport->maxZ)) {
        VideoLog("SetViewport: (%u, %u, %u x %u, z %g..%g) outside the %u x %u target", viewport->x, viewport->y,
                 viewport->width, viewport->height, viewport->minZ, viewport->maxZ, target.width, target.height);
        return VideoResult::InvalidCall;
    }
    state.viewport = *viewport;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetViewport(VideoViewport* outViewport) {
    Hold hold(core->mutex);
    if (!outViewport) return Refuse("GetViewport", "no output");
    *outViewport = state.viewport;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetScissorRect(const VideoRect* rect) {
    Hold hold(core->mutex);
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return Refuse("SetScissorRect", "rectangle refused");
    SurfaceView target;
    if (renderTarget) ViewOfSurface(renderTarget, &target);
    state.scissor = Intersect(*rect, {0, 0, int32_t(target.width), int32_t(target.height)});
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetScissorRect(VideoRect* outRect) {
    Hold hold(core->mutex);
    if (!outRect) return Refuse("GetScissorRect", "no output");
    *outRect = state.scissor;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetRenderState(RenderState renderState, uint32_t value) {
    Hold hold(core->mutex);
    if (!FindRenderState(uint32_t(renderState))) {
        VideoLog("SetRenderState: state %u unknown", uint32_t(renderState));
        return VideoResult::InvalidCall;
    }
    state.render[uint32_t(renderState)] = value;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetRenderState(RenderState renderState, uint32_t* outValue) {
    Hold hold(core->mutex);
    if (!outValue || !FindRenderState(uint32_t(renderState))) {
        VideoLog("GetRenderState: state %u unknown", uint32_t(renderState));
        return VideoResult::InvalidCall;
    }
    *outValue = state.render[uint32_t(renderState)];
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetSamplerState(uint32_t sampler, SamplerState samplerState, uint32_t value) {
    Hold hold(core->mutex);
    if (sampler >= kTextureStages || !FindSamplerState(uint32_t(samplerState))) {
        VideoLog("SetSamplerState: sampler %u state %u refused", sampler, uint32_t(samplerState));
        return VideoResult::InvalidCall;
    }
    state.sampler[sampler][uint32_t(samplerState)] = value;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetSamplerState(uint32_t sampler, SamplerState samplerState, uint32_t* outValue) {
    Hold hold(core->mutex);
    if (!outValue || sampler >= kTextureStages || !FindSamplerState(uint32_t(samplerState))) {
        VideoLog("GetSamplerState: sampler %u state %u refused", sampler, uint32_t(samplerState));
        return VideoResult::InvalidCall;
    }
    *outValue = state.sampler[sampler][uint32_t(samplerState)];
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetTextureStageState(uint32_t stage, StageState stageState, uint32_t value) {
    Hold hold(core->mutex);
    if (stage >= kTextureStages || !FindStageState(uint32_t(stageState))) {
        VideoLog("SetTextureStageState: stage %u state %u refused", stage, uint32_t(stageState));
        return VideoResult::InvalidCall;
    }
    state.stage[stage][uint32_t(stageState)] = value;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetTextureStageState(uint32_t stage, StageState stageState, uint32_t* outValue) {
    Hold hold(core->mutex);
    if (!outValue || stage >= kTextureStages || !FindStageState(uint32_t(stageState))) {
        VideoLog("GetTextureStageState: stage %u state %u refused", stage, uint32_t(stageState));
        return VideoResult::InvalidCall;
    }
    *outValue = state.stage[stage][uint32_t(stageState)];
    return VideoResult::Ok;
}

namespace {
VideoMatrix* TransformSlot(SoftwareDevice::State& state, TransformKind kind) {
    switch (kind) {
        case TransformKind::World: return &state.world;
        case TransformKind::View: return &state.view;
        case TransformKind::Projection: return &state.projection;
        case TransformKind::Texture0: return &state.texture[0];
        case TransformKind::Texture1: return &state.texture[1];
        case TransformKind::Texture2: return &state.texture[2];
        case TransformKind::Texture3: return &state.texture[3];
    }
    return nullptr;
}
}  // namespace

VideoResult SoftwareDevice::SetTransform(TransformKind kind, const VideoMatrix* matrix) {
    Hold hold(core->mutex);
    VideoMatrix* slot = TransformSlot(state, kind);
    if (!slot || !matrix) {
        VideoLog("SetTransform: transform %u refused", uint32_t(kind));
        return VideoResult::InvalidCall;
    }
    *slot = *matrix;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetTransform(TransformKind kind, VideoMatrix* outMatrix) {
    Hold hold(core->mutex);
    VideoMatrix* slot = TransformSlot(state, kind);
    if (!slot || !outMatrix) {
        VideoLog("GetTransform: transform %u refused", uint32_t(kind));
        return VideoResult::InvalidCall;
    }
    *outMatrix = *slot;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetMaterial(const VideoMaterial* material) {
    Hold hold(core->mutex);
    if (!material) return Refuse("SetMaterial", "no material");
    state.material = *material;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetMaterial(VideoMaterial* outMaterial) {
    Hold hold(core->mutex);
    if (!outMaterial) return Refuse("GetMaterial", "no output");
    *outMaterial = state.material;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetLight(uint32_t index, const VideoLight* light) {
    Hold hold(core->mutex);
    if (index != 0 || !light) return Refuse("SetLight", "light 0 only");
    if (light->kind != LightKind::Point && light->kind != LightKind::Spot && light->kind != LightKind::Directional) {
        return Refuse("SetLight", "light kind refused");
    }
    state.light = *light;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetLight(uint32_t index, VideoLight* outLight) {
    Hold hold(core->mutex);
    if (index != 0 || !outLight) return Refuse("GetLight", "light 0 only");
    *outLight = state.light;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::LightEnable(uint32_t index, bool enable) {
    Hold hold(core->mutex);
    if (index != 0) return Refuse("LightEnable", "light 0 only");
    state.lightEnabled = enable;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetLightEnable(uint32_t index, bool* outEnable) {
    Hold hold(core->mutex);
    if (index != 0 || !outEnable) return Refuse("GetLightEnable", "light 0 only");
    *outEnable = state.lightEnabled;
    return VideoResult::Ok;
}

namespace {
VideoResult ConstantRange(const char* call, uint32_t start, uint32_t count, uint32_t registers, const void* data) {
    if (!data || start > registers || count > registers - start) {
        VideoLog("%s: registers %u + %u outside c0-c%u", call, start, count, registers - 1);
        return VideoResult::InvalidCall;
    }
    return VideoResult::Ok;
}
}  // namespace

VideoResult SoftwareDevice::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    Hold hold(core->mutex);
    const VideoResult range = ConstantRange("SetVertexShaderConstantF", start, count, kVertexConstants, data);
    if (Succeeded(range) && count) std::memcpy(state.vertexConstants[start], data, size_t(count) * 16);
    return range;
}

VideoResult SoftwareDevice::GetVertexShaderConstantF(uint32_t start, float* outData, uint32_t count) {
    Hold hold(core->mutex);
    const VideoResult range = ConstantRange("GetVertexShaderConstantF", start, count, kVertexConstants, outData);
    if (Succeeded(range) && count) std::memcpy(outData, state.vertexConstants[start], size_t(count) * 16);
    return range;
}

VideoResult SoftwareDevice::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    Hold hold(core->mutex);
    const VideoResult range = ConstantRange("SetPixelShaderConstantF", start, count, kPixelConstants, data);
    if (Succeeded(range) && count) std::memcpy(state.pixelConstants[start], data, size_t(count) * 16);
    return range;
}

VideoResult SoftwareDevice::GetPixelShaderConstantF(uint32_t start, float* outData, uint32_t count) {
    Hold hold(core->mutex);
    const VideoResult range = ConstantRange("GetPixelShaderConstantF", start, count, kPixelConstants, outData);
    if (Succeeded(range) && count) std::memcpy(outData, state.pixelConstants[start], size_t(count) * 16);
    return range;
}

VideoResult SoftwareDevice::SetTexture(uint32_t stage, VideoTexture* texture) {
    Hold hold(core->mutex);
    if (stage >= kTextureStages || !Own(texture)) return Refuse("SetTexture", "stage or texture refused");
    Rebind(textures[stage], texture);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetTexture(uint32_t stage, VideoTexture** outTexture) {
    Hold hold(core->mutex);
    if (!outTexture || stage >= kTextureStages) return Refuse("GetTexture", "stage refused");
    *outTexture = textures[stage];
    if (textures[stage]) textures[stage]->AddRef();
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetVertexDeclaration(VideoVertexLayout* newLayout) {
    Hold hold(core->mutex);
    if (!Own(newLayout)) return Refuse("SetVertexDeclaration", "layout of another device");
    Rebind(layout, newLayout);
    currentFvf = 0;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetVertexDeclaration(VideoVertexLayout** outLayout) {
    Hold hold(core->mutex);
    if (!outLayout) return Refuse("GetVertexDeclaration", "no output");
    *outLayout = layout;
    if (layout) layout->AddRef();
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetFVF(uint32_t fvfBits) {
    Hold hold(core->mutex);
    // Zero keeps the bound layout: the shader path sets it before binding its streams.
    if (fvfBits == 0) return VideoResult::Ok;
    const uint32_t slot = FvfSlot(fvfBits);
    if (slot > 1) {
        VideoLog("SetFVF: vertex format 0x%X refused", fvfBits);
        return VideoResult::InvalidCall;
    }
    Rebind(layout, static_cast<VideoVertexLayout*>(fvfLayouts[slot]));
    currentFvf = fvfBits;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetFVF(uint32_t* outFvf) {
    Hold hold(core->mutex);
    if (!outFvf) return Refuse("GetFVF", "no output");
    *outFvf = currentFvf;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetStreamSource(uint32_t stream, VideoVertexBuffer* buffer, uint32_t offset, uint32_t stride) {
    Hold hold(core->mutex);
    if (stream >= kStreams || !Own(buffer) || stride > kMaxStreamStride) {
        VideoLog("SetStreamSource: stream %u stride %u refused", stream, stride);
        return VideoResult::InvalidCall;
    }
    if (buffer && offset >= static_cast<SoftwareVertexBuffer*>(buffer)->length) {
        VideoLog("SetStreamSource: offset %u past the buffer", offset);
        return VideoResult::InvalidCall;
    }
    Rebind(streams[stream].buffer, buffer);
    streams[stream].offset = buffer ? offset : 0;
    streams[stream].stride = buffer ? stride : 0;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetStreamSource(uint32_t stream, VideoVertexBuffer** outBuffer, uint32_t* outOffset,
                                            uint32_t* outStride) {
    Hold hold(core->mutex);
    if (stream >= kStreams || !outBuffer || !outOffset || !outStride) return Refuse("GetStreamSource", "stream refused");
    *outBuffer = streams[stream].buffer;
    if (*outBuffer) (*outBuffer)->AddRef();
    *outOffset = streams[stream].offset;
    *outStride = streams[stream].stride;
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetIndices(VideoIndexBuffer* buffer) {
    Hold hold(core->mutex);
    if (!Own(buffer)) return Refuse("SetIndices", "buffer of another device");
    Rebind(indices, buffer);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetIndices(VideoIndexBuffer** outBuffer) {
    Hold hold(core->mutex);
    if (!outBuffer) return Refuse("GetIndices", "no output");
    *outBuffer = indices;
    if (indices) indices->AddRef();
    return VideoResult::Ok;
}

// Programs.

VideoResult SoftwareDevice::CreateVertexShader(const pipeline::VertexProgram* program, VideoVertexShader** outShader) {
    Hold hold(core->mutex);
    if (outShader) *outShader = nullptr;
    if (!program || !outShader) return Refuse("CreateVertexShader", "no program or output");
    const VideoResult allowed = CheckCreation("CreateVertexShader", 0);
    if (!Succeeded(allowed)) return allowed;
    *outShader = new SoftwareVertexShader(core, ResourceKind::VertexShader, program);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::CreatePixelShader(const pipeline::PixelProgram* program, VideoPixelShader** outShader) {
    Hold hold(core->mutex);
    if (outShader) *outShader = nullptr;
    if (!program || !outShader) return Refuse("CreatePixelShader", "no program or output");
    const VideoResult allowed = CheckCreation("CreatePixelShader", 0);
    if (!Succeeded(allowed)) return allowed;
    *outShader = new SoftwarePixelShader(core, ResourceKind::PixelShader, program);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetVertexShader(VideoVertexShader* shader) {
    Hold hold(core->mutex);
    if (!Own(shader)) return Refuse("SetVertexShader", "program of another device");
    Rebind(vertexShader, shader);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetVertexShader(VideoVertexShader** outShader) {
    Hold hold(core->mutex);
    if (!outShader) return Refuse("GetVertexShader", "no output");
    *outShader = vertexShader;
    if (vertexShader) vertexShader->AddRef();
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::SetPixelShader(VideoPixelShader* shader) {
    Hold hold(core->mutex);
    if (!Own(shader)) return Refuse("SetPixelShader", "program of another device");
    Rebind(pixelShader, shader);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::GetPixelShader(VideoPixelShader** outShader) {
    Hold hold(core->mutex);
    if (!outShader) return Refuse("GetPixelShader", "no output");
    *outShader = pixelShader;
    if (pixelShader) pixelShader->AddRef();
    return VideoResult::Ok;
}

// Draws.

namespace {

namespace pl = platform::pipeline;

static_assert(sizeof(pl::Float4) == 4 * sizeof(float) && sizeof(pl::Matrix4) == sizeof(VideoMatrix));

// A reference that queued work holds until it completes.
std::shared_ptr<const void> HoldFor(VideoResource* resource) {
    resource->AddRef();
    return std::shared_ptr<const void>(resource, [](VideoResource* held) { held->Release(); });
}

pl::Matrix4 ToMatrix(const VideoMatrix& m) {
    pl::Matrix4 out;
    std::memcpy(out.m, m.m, sizeof out.m);
    return out;
}

pl::Float4 ToFloat4(const VideoColor& c) { return {c.r, c.g, c.b, c.a}; }

pl::MaterialSource ToSource(uint32_t word) {
    return word <= 2 ? pl::MaterialSource(word) : pl::MaterialSource::Material;
}

uint64_t VerticesFor(PrimitiveKind kind, uint64_t count) {
    switch (kind) {
        case PrimitiveKind::TriangleList: return count * 3;
        case PrimitiveKind::LineList: return count * 2;
        default: return count + 2;
    }
}

// Layout elements the pipeline reads; other usages (a second colour, normal or position) are not read.
std::vector<pl::VertexElement> ToElements(const std::vector<VideoVertexElement>& elements) {
    std::vector<pl::VertexElement> out;
    for (const VideoVertexElement& e : elements) {
        uint32_t slot;
        if (e.usage == DeclUsage::Position && e.usageIndex == 0) {
            slot = pl::kInputPosition;
        } else if (e.usage == DeclUsage::Normal && e.usageIndex == 0) {
            slot = pl::kInputNormal;
        } else if (e.usage == DeclUsage::Color && e.usageIndex == 0) {
            slot = pl::kInputColour;
        } else if (e.usage == DeclUsage::TexCoord && e.usageIndex < 4) {
            slot = pl::kInputTexCoord0 + e.usageIndex;
        } else {
            continue;
        }
        out.push_back({e.stream, e.offset, pl::ElementType(uint32_t(e.type)), slot});
    }
    return out;
}

bool IsPerspective(const VideoMatrix& p) {
    return !(p.m[0][3] == 0.0f && p.m[1][3] == 0.0f && p.m[2][3] == 0.0f && p.m[3][3] == 1.0f);
}

}  // namespace

VideoResult SoftwareDevice::Draw(const char* call, PrimitiveKind kind, bool indexed, int32_t baseVertex, uint32_t first,
                                 uint32_t primitiveCount) {
    if (kind != PrimitiveKind::TriangleList && kind != PrimitiveKind::TriangleStrip &&
        kind != PrimitiveKind::TriangleFan && kind != PrimitiveKind::LineList) {
        VideoLog("%s: primitive kind %u not drawn", call, uint32_t(kind));
        return VideoResult::InvalidCall;
    }
    if (primitiveCount > kMaxPrimitiveCount) {
        VideoLog("%s: %u primitives, more than %u", call, primitiveCount, kMaxPrimitiveCount);
        return VideoResult::InvalidCall;
    }
    if (lost || primitiveCount == 0) return VideoResult::Ok;
    auto* boundLayout = static_cast<SoftwareLayout*>(layout);
    if (!boundLayout) return Refuse(call, "no vertex layout bound");
    if (!renderTarget) return Refuse(call, "no render target");
    const uint64_t needed = VerticesFor(kind, primitiveCount);

    pl::DrawCall d;
    d.type = pl::PrimitiveType(uint32_t(kind));
    d.primitiveCount = primitiveCount;
    int64_t fetchBase = 0;
    uint32_t fetchFirst = first;
    uint64_t fetchCount = needed;
    if (indexed) {
        auto* buffer = static_cast<SoftwareIndexBuffer*>(indices);
        if (!buffer) return Refuse(call, "no index buffer bound");
        if ((uint64_t(first) + needed) * 2 > buffer->length) {
            VideoLog("%s: indices %u + %llu past the %u-byte index buffer #%u", call, first,
                     static_cast<unsigned long long>(needed), buffer->length, buffer->creationNumber);
            return VideoResult::InvalidCall;
        }
        // Only the range of vertices the indices name is fetched, at most 65536.
        d.indices.resize(needed);
        const uint8_t* bytes = buffer->data.Data() + size_t(first) * 2;
        uint32_t lowest = 0xFFFF, highest = 0;
        for (size_t i = 0; i < needed; ++i) {
            const uint32_t index = uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8;
            d.indices[i] = index;
            lowest = std::min(lowest, index);
            highest = std::max(highest, index);
        }
        for (uint32_t& index : d.indices) index -= lowest;
        fetchBase = baseVertex;
        fetchFirst = lowest;
        fetchCount = uint64_t(highest - lowest) + 1;
    }

    const std::vector<pl::VertexElement> elements = ToElements(boundLayout->elements);
    pl::StreamView views[pl::kStreamCount];
    for (uint32_t i = 0; i < kStreams && i < uint32_t(pl::kStreamCount); ++i) {
        auto* buffer = static_cast<SoftwareVertexBuffer*>(streams[i].buffer);
        if (!buffer) continue;
        views[i] = {buffer->data.Data() + streams[i].offset, buffer->length - streams[i].offset, streams[i].stride};
    }
    if (!pl::FetchVertices(elements.data(), elements.size(), views, fetchBase, nullptr, fetchFirst, size_t(fetchCount),
                           &d.vertices)) {
        VideoLog("%s: vertex bytes outside their streams read as zeros", call);
    }
    d.presentMask = pl::PresentMask(elements.data(), elements.size());

    // Vertex stage.
    const uint32_t* render = state.render;
    pl::FfpVertexState& f = d.ffp;
    f.world = ToMatrix(state.world);
    f.view = ToMatrix(state.view);
    f.projection = ToMatrix(state.projection);
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        f.texture[s] = ToMatrix(state.texture[s]);
        f.texCoordIndex[s] = state.stage[s][uint32_t(StageState::TexCoordIndex)];
        f.textureTransformFlags[s] = state.stage[s][uint32_t(StageState::TextureTransformFlags)];
    }
    f.lighting = render[uint32_t(RenderState::Lighting)] != 0;
    f.colourVertex = render[uint32_t(RenderState::ColorVertex)] != 0;
    f.normalizeNormals = render[uint32_t(RenderState::NormalizeNormals)] != 0;
    f.diffuseSource = ToSource(render[uint32_t(RenderState::DiffuseMaterialSource)]);
    f.ambientSource = ToSource(render[uint32_t(RenderState::AmbientMaterialSource)]);
    f.emissiveSource = ToSource(render[uint32_t(RenderState::EmissiveMaterialSource)]);
    f.ambientWord = render[uint32_t(RenderState::Ambient)];
    f.material.diffuse = ToFloat4(state.material.diffuse);
    f.material.ambient = ToFloat4(state.material.ambient);
    f.material.emissive = ToFloat4(state.material.emissive);
    const VideoLight& light = state.light;
    f.light0.enabled = state.lightEnabled;
    f.light0.type = light.kind == LightKind::Directional ? pl::LightType::Directional : pl::LightType::Point;
    f.light0.diffuse = ToFloat4(light.diffuse);
    f.light0.position = {light.position.x, light.position.y, light.position.z, 1.0f};
    f.light0.direction = {light.direction.x, light.direction.y, light.direction.z, 0.0f};
    f.light0.range = light.range;
    f.light0.attenuation0 = light.attenuation0;
    f.light0.attenuation1 = light.attenuation1;
    f.light0.attenuation2 = light.attenuation2;
    if (vertexShader) {
        auto* shader = static_cast<SoftwareVertexShader*>(vertexShader);
        const std::shared_ptr<const void> held = HoldFor(vertexShader);
        d.vertexProgram = std::shared_ptr<const pl::VertexProgram>(held, shader->program);
        std::memcpy(d.vertexConstants, state.vertexConstants, sizeof d.vertexConstants);
    }

    // Pixel stage.
    if (pixelShader) {
        auto* shader = static_cast<SoftwarePixelShader*>(pixelShader);
        const std::shared_ptr<const void> held = HoldFor(pixelShader);
        d.pixelProgram = std::shared_ptr<const pl::PixelProgram>(held, shader->program);
        std::memcpy(d.pixelConstants, state.pixelConstants, sizeof d.pixelConstants);
    }
    SurfaceView target;
    ViewOfSurface(renderTarget, &target);
    for (uint32_t s = 0; s < kTextureStages; ++s) {
        const uint32_t* words = state.stage[s];
        d.stages[s] = {words[uint32_t(StageState::ColorOp)],  words[uint32_t(StageState::ColorArg1)],
                       words[uint32_t(StageState::ColorArg2)], words[uint32_t(StageState::AlphaOp)],
                       words[uint32_t(StageState::AlphaArg1)], words[uint32_t(StageState::AlphaArg2)]};
        const uint32_t* sampler = state.sampler[s];
        if (!pl::MakeSamplerState(sampler[uint32_t(SamplerState::AddressU)], sampler[uint32_t(SamplerState::AddressV)],
                                  sampler[uint32_t(SamplerState::MagFilter)], sampler[uint32_t(SamplerState::MinFilter)],
                                  sampler[uint32_t(SamplerState::MipFilter)],
                                  sampler[uint32_t(SamplerState::MipMapLodBias)],
                                  sampler[uint32_t(SamplerState::MaxMipLevel)],
                                  sampler[uint32_t(SamplerState::MaxAnisotropy)], &d.samplers[s]) &&
            !samplerFallbackLogged) {
            samplerFallbackLogged = true;
            VideoLog("%s: sampler %u: unsupported address or filter taken as CLAMP or LINEAR", call, s);
        }
        auto* texture = static_cast<SoftwareTexture*>(textures[s]);
        if (!texture) continue;
        if (texture->levels[0].bytes.Data() == reinterpret_cast<const uint8_t*>(target.colour)) {
            VideoLog("%s: stage %u samples the render target: read as unbound", call, s);
            continue;
        }
        pl::TextureView& view = d.textures[s];
        view.levelCount = int32_t(std::min<size_t>(texture->levels.size(), pl::kMaxTextureLevels));
        for (int32_t level = 0; level < view.levelCount; ++level) {
            const SoftwareTexture::Level& l = texture->levels[size_t(level)];
            view.levels[level] = {reinterpret_cast<const uint8_t*>(texture->Texels(uint32_t(level))), int32_t(l.width),
                                  int32_t(l.height), int32_t(l.width * 4)};
        }
        d.keepAlive.push_back(HoldFor(texture));
    }
    d.textureFactor = render[uint32_t(RenderState::TextureFactor)];

    // Per-pixel operations and targets.
    pl::OutputState& o = d.output;
    o.alphaTest = render[uint32_t(RenderState::AlphaTestEnable)] != 0;
    o.alphaFunc = pl::CompareFunc(render[uint32_t(RenderState::AlphaFunc)]);
    o.alphaRef = render[uint32_t(RenderState::AlphaRef)] & 0xFF;
    o.depthTest = render[uint32_t(RenderState::ZEnable)] != 0;
    o.depthFunc = pl::CompareFunc(render[uint32_t(RenderState::ZFunc)]);
    o.depthWrite = render[uint32_t(RenderState::ZWriteEnable)] != 0;
    o.fog = render[uint32_t(RenderState::FogEnable)] != 0;
    o.fogTableMode = pl::FogMode(render[uint32_t(RenderState::FogTableMode)]);
    o.fogStart = std::bit_cast<float>(render[uint32_t(RenderState::FogStart)]);
    o.fogEnd = std::bit_cast<float>(render[uint32_t(RenderState::FogEnd)]);
    o.fogUsesW = IsPerspective(state.projection);
    o.fogColour = render[uint32_t(RenderState::FogColor)];
    o.blend = render[uint32_t(RenderState::AlphaBlendEnable)] != 0;
    o.srcBlend = pl::BlendFactor(render[uint32_t(RenderState::SrcBlend)]);
    o.destBlend = pl::BlendFactor(render[uint32_t(RenderState::DestBlend)]);
    o.blendOp = pl::BlendOp(render[uint32_t(RenderState::BlendOp)]);
    o.colourWriteMask = render[uint32_t(RenderState::ColorWriteEnable)] & 0xF;
    d.cullMode = pl::CullMode(render[uint32_t(RenderState::CullMode)]);
    const VideoViewport& vp = state.viewport;
    d.viewport = {int32_t(vp.x), int32_t(vp.y), int32_t(vp.width), int32_t(vp.height), vp.minZ, vp.maxZ};
    d.scissorTest = render[uint32_t(RenderState::ScissorTestEnable)] != 0;
    d.scissor = {state.scissor.left, state.scissor.top, state.scissor.right, state.scissor.bottom};
    d.colour = {reinterpret_cast<uint8_t*>(target.colour), int32_t(target.width), int32_t(target.height),
                int32_t(target.width * 4)};
    d.keepAlive.push_back(HoldFor(renderTarget));
    SurfaceView depth;
    if (depthSurface && ViewOfSurface(depthSurface, &depth) && depth.depth) {
        d.depth = {depth.depth, depth.format == VideoFormat::D16 ? pl::DepthFormat::D16InWord : pl::DepthFormat::D24,
                   int32_t(depth.width), int32_t(depth.height), int32_t(depth.width * 4)};
        d.keepAlive.push_back(HoldFor(depthSurface));
    }
    // The pipeline logs what it refuses (an unsupported combiner): nothing is drawn.
    pipeline->Draw(d);
    return VideoResult::Ok;
}

VideoResult SoftwareDevice::DrawPrimitive(PrimitiveKind kind, uint32_t startVertex, uint32_t primitiveCount) {
    Hold hold(core->mutex);
    return Draw("DrawPrimitive", kind, false, 0, startVertex, primitiveCount);
}

VideoResult SoftwareDevice::DrawIndexedPrimitive(PrimitiveKind kind, int32_t baseVertex, uint32_t, uint32_t,
                                                 uint32_t startIndex, uint32_t primitiveCount) {
    Hold hold(core->mutex);
    return Draw("DrawIndexedPrimitive", kind, true, baseVertex, startIndex, primitiveCount);
}

// Test readers.

bool SoftwareDevice::ReadSurface(VideoSurface* surface, SurfaceImage* outImage) {
    *outImage = {};
    SurfaceView view;
    if (!surface || !ViewOfSurface(surface, &view)) return false;
    std::lock_guard<std::recursive_mutex> hold(view.core->mutex);
    view.core->CompleteWork();
    const size_t count = size_t(view.width) * view.height;
    outImage->width = view.width;
    outImage->height = view.height;
    outImage->format = view.format;
    if (view.colour) outImage->colour.assign(view.colour, view.colour + count);
    if (view.depth) outImage->depth.assign(view.depth, view.depth + count);
    if (view.stencil) outImage->stencil.assign(view.stencil, view.stencil + count);
    return view.colour || view.depth;
}

bool SoftwareDevice::ReadFrontBuffer(std::vector<uint32_t>* outPixels, uint32_t* outWidth, uint32_t* outHeight) {
    std::lock_guard<std::mutex> frontHold(frontMutex);
    if (presentedFrames == 0) return false;
    *outPixels = front;
    *outWidth = frontWidth;
    *outHeight = frontHeight;
    return true;
}

bool SoftwareDevice::WriteFramePng(const std::string& path) {
    std::lock_guard<std::mutex> frontHold(frontMutex);
    if (presentedFrames == 0) {
        VideoLog("%s: no frame presented yet", path.c_str());
        return false;
    }
    return WritePng(path, front.data(), frontWidth, frontHeight, frontWidth, false);
}

bool SoftwareDevice::WriteSurfacePng(VideoSurface* surface, const std::string& path, bool withAlpha) {
    SurfaceImage image;
    if (!ReadSurface(surface, &image) || image.colour.empty()) return false;
    return WritePng(path, image.colour.data(), image.width, image.height, image.width, withAlpha);
}

uint32_t SoftwareDevice::PresentedFrames() {
    std::lock_guard<std::mutex> frontHold(frontMutex);
    return presentedFrames;
}

}  // namespace platform
