// The software device's life: the factory, creation, the swap chain and its
// parameters, references, loss and reset, and the default states.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/DefaultStates.h"
#include "platform/video/SoftwareDevice_Local.h"
#include "platform/video/VertexLayout.h"
#include "platform/video/pipeline/Pipeline.h"
#include <atomic>
#include <cstdlib>

namespace platform {

namespace {

// Reference-counted entry point that reports one adapter, number 0, and creates devices on it. Its
// queries answer through the test switch, and each device it creates shares the same switch and
// frame sink, so a fake or failure set on the switch reaches the factory and its devices alike.
class SoftwareFactory final : public VideoFactory {
public:
    // A private switch is made when the options bring none, so the rest of the code can use
    // testSwitch without a null check.
    explicit SoftwareFactory(const SoftwareFactoryOptions& options)
        : testSwitch(options.testSwitch ? options.testSwitch : std::make_shared<VideoTestSwitch>()),
          sink(options.frameSink) {
        displayMode = {options.displayWidth, options.displayHeight, options.refreshRate, VideoFormat::X8R8G8B8};
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        // The new count is kept in a local because the object may be gone by the return statement.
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
    // Monitor 1 belongs to the only adapter; 0 tells the caller there is none.
    uint64_t GetAdapterMonitor(uint32_t adapter) override { return adapter == 0 ? 1 : 0; }
    VideoResult GetDeviceCaps(uint32_t adapter, DeviceKind kind, DeviceCaps* outCaps) override {
        if (adapter != 0 || !outCaps) return Refuse("GetDeviceCaps", "adapter or output refused");
        // Another device kind is a valid question with a negative answer, so it gets NotAvailable
        // and no refusal is logged.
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
        // Cleared before any check, so each failure path below leaves the caller with a null
        // device.
        if (outDevice) *outDevice = nullptr;
        if (!outDevice || !params) return Refuse("CreateDevice", "no parameters or output");
        if (adapter != 0) return Refuse("CreateDevice", "adapter out of range");
        if (kind != DeviceKind::Hardware) return VideoResult::NotAvailable;
        const uint32_t processing = behaviourFlags & (createflags::SoftwareVertexProcessing |
                                                      createflags::HardwareVertexProcessing |
                                                      createflags::MixedVertexProcessing);
        const uint32_t known = createflags::SoftwareVertexProcessing | createflags::HardwareVertexProcessing |
                               createflags::MixedVertexProcessing | createflags::Multithreaded | createflags::FpuPreserve;
        // Exactly one vertex-processing flag must be set. None, or software together with
        // hardware, equals none of the three single flags and is refused, as is a bit outside the
        // known set.
        if ((behaviourFlags & ~known) || (processing != createflags::SoftwareVertexProcessing &&
                                          processing != createflags::HardwareVertexProcessing &&
                                          processing != createflags::MixedVertexProcessing)) {
            VideoLog("CreateDevice: behaviour flags 0x%X refused", behaviourFlags);
            return VideoResult::InvalidCall;
        }
        // Counted after the argument checks, so refused calls do not use up the nth count of an
        // injected failure.
        const VideoResult injected = testSwitch->CountCall("CreateDevice");
        if (!Succeeded(injected)) return injected;
        auto* device = new SoftwareDevice(testSwitch, sink, displayMode);
        const VideoResult result = device->Start(*params);
        if (!Succeeded(result)) {
            // Release takes the normal teardown path, which copes with a device that Start left
            // half built.
            device->Release();
            return result;
        }
        *outDevice = device;
        return VideoResult::Ok;
    }

private:
    // Private, so the factory can be destroyed only through Release.
    ~SoftwareFactory() override = default;
    std::atomic<uint32_t> refs{1};
    std::shared_ptr<VideoTestSwitch> testSwitch;
    std::shared_ptr<VideoFrameSink> sink;
    VideoDisplayMode displayMode;
};

}  // namespace

VideoFactory* CreateSoftwareFactory(const SoftwareFactoryOptions& options) { return new SoftwareFactory(options); }

// Sets up what does not depend on the presentation parameters. Checks and allocations that can
// fail with a result are left to Start, as a constructor cannot return one.
SoftwareDevice::SoftwareDevice(std::shared_ptr<VideoTestSwitch> testSwitch, std::shared_ptr<VideoFrameSink> sink,
                               const VideoDisplayMode& displayMode)
    : core(std::make_shared<DeviceCore>()), testSwitch(std::move(testSwitch)), sink(std::move(sink)),
      displayMode(displayMode) {
    core->testSwitch = this->testSwitch;
    for (uint32_t i = 0; i < 256; ++i) {
        // Identity ramp: multiplying by 257 repeats the byte in both halves, so 128 gives 0x8080
        // and 255 gives 0xFFFF.
        gamma.red[i] = gamma.green[i] = gamma.blue[i] = uint16_t(i * 257);
    }
    const char* folder = std::getenv("BRAZENFALL_DUMP_FRAMES");
    // An unset or empty variable leaves the dump folder as it was.
    if (folder && *folder) dumpFolder = folder;
    pipeline = std::make_unique<pipeline::Pipeline>();
    pipeline->SetLogSink([](const std::string& line) { VideoLog("%s", line.c_str()); });
    // Resources share the core and may outlive the device, so this callback with its raw device
    // pointer has to be removed in Release.
    core->waitForWork = [this](uint64_t ticket) { pipeline->WaitFor(ticket); };
}

// Defined here, where Pipeline is a complete type, as the destructor of its unique_ptr requires.
SoftwareDevice::~SoftwareDevice() = default;

void SoftwareDevice::CompleteWork() {
    if (pipeline) pipeline->Finish();
}

uint64_t SoftwareDevice::WorkWaits() {
    Hold hold(core->mutex);
    return pipeline->CallerWaits();
}

void SoftwareDevice::SetWorkerCount(int workers) {
    Hold hold(core->mutex);
    pipeline->SetWorkerCount(workers);
}

// Runs once after construction. Order matters: the parameters are checked before anything is made,
// and the defaults come last because they read the stored parameters and the bound render target.
VideoResult SoftwareDevice::Start(const VideoPresentParams& startParams) {
    Hold hold(core->mutex);
    if (!CheckParams(startParams, "CreateDevice")) return VideoResult::InvalidCall;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        std::vector<VideoVertexElement> elements;
        const uint32_t fvfBits = slot == 0 ? (fvf::Xyz | fvf::Diffuse | fvf::Tex1) : (fvf::Xyz | fvf::Normal | fvf::Tex1);
        FvfElements(fvfBits, &elements);
        fvfLayouts[slot] = new SoftwareLayout(core, std::move(elements), fvfBits, false);
        // Swaps the creator's reference for a device hold, so the layout's count covers outside
        // references only. Release gives the hold back.
        fvfLayouts[slot]->refs = 0;
        fvfLayouts[slot]->deviceHold = true;
    }
    const VideoResult result = MakeSwapChain(startParams);
    if (!Succeeded(result)) return result;
    ApplyDefaults();
    return VideoResult::Ok;
}

// Shared by CreateDevice and Reset; call names the caller in the log. The first failing rule is
// the one reported, and nothing is changed either way. A side of 8192 is accepted and 8193 is
// refused.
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

// Makes the back buffer and the optional depth surface. No device member changes until both have
// their pixels, so a failure leaves params and the bindings as they were on entry.
VideoResult SoftwareDevice::MakeSwapChain(const VideoPresentParams& p) {
    uint64_t bytes = SoftwareSurface::BytesFor(p.backBufferWidth, p.backBufferHeight);
    if (p.enableAutoDepthStencil) {
        bytes += SoftwareSurface::BytesFor(p.backBufferWidth, p.backBufferHeight);
    }
    // Checks colour and depth together against the budget, so a pair that does not fit is turned
    // down before either is allocated.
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
    // Reached when memory ran out in spite of the budget check. The surfaces still have their
    // creation reference here, so a plain Release gives them up.
    if (!allocated) {
        colour->Release();
        if (depth) depth->Release();
        VideoLog("back buffer %u x %u: out of video memory", p.backBufferWidth, p.backBufferHeight);
        return VideoResult::OutOfVideoMemory;
    }
    for (SoftwareSurface* surface : {colour, depth}) {
        if (!surface) continue;
        // The device hold replaces the creation reference. Reset relies on this: a count above
        // zero on these surfaces, once the bindings are dropped, means that someone else still
        // holds one.
        surface->refs = 0;
        surface->deviceHold = true;
    }
    params = p;
    // Default is stored as One, so later readers of params meet only Immediate or One.
    if (params.presentationInterval == presentinterval::Default) params.presentationInterval = presentinterval::One;
    backBuffer = colour;
    autoDepth = depth;
    Rebind(renderTarget, static_cast<VideoSurface*>(backBuffer));
    // With no automatic depth surface this binds null, which clears any earlier depth binding.
    Rebind(depthSurface, static_cast<VideoSurface*>(autoDepth));
    return VideoResult::Ok;
}

// Unbinds everything the device refers to. Stream offsets and strides and the fvf code are cleared
// as well, since they describe bindings that no longer exist. Render, sampler and stage values are
// left to ApplyDefaults.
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

// Needs params and renderTarget to be current, so it runs after MakeSwapChain.
void SoftwareDevice::ApplyDefaults() {
    state = State{};
    for (const RenderStateDefault& entry : RenderStateDefaults()) state.render[uint32_t(entry.state)] = entry.value;
    // Overrides the table's True: without an automatic depth surface the depth test starts off.
    state.render[uint32_t(RenderState::ZEnable)] = params.enableAutoDepthStencil ? 1 : 0;
    for (uint32_t stage = 0; stage < kTextureStages; ++stage) {
        for (const SamplerStateDefault& entry : SamplerStateDefaults()) state.sampler[stage][uint32_t(entry.state)] = entry.value;
        for (const StageStateDefault& entry : StageStateDefaults()) {
            state.stage[stage][uint32_t(entry.state)] = StageStateStartValue(entry, stage);
        }
    }
    ResetTargetRects();
}

// Makes viewport and scissor cover the whole bound target with depth range 0 to 1. A 640 x 480
// target gives a scissor of 0, 0, 640, 480.
void SoftwareDevice::ResetTargetRects() {
    SurfaceView view;
    if (renderTarget) ViewOfSurface(renderTarget, &view);
    state.viewport = {0, 0, view.width, view.height, 0.0f, 1.0f};
    state.scissor = {0, 0, int32_t(view.width), int32_t(view.height)};
}

uint32_t SoftwareDevice::AddRef() {
    Hold hold(core->mutex);
    return ++refs;
}

uint32_t SoftwareDevice::Release() {
    // The mutex lives in the core. This copy, declared before the lock, keeps the core alive until
    // the lock is released after the device has been deleted.
    std::shared_ptr<DeviceCore> keep = core;
    Hold hold(keep->mutex);
    const uint32_t left = --refs;
    if (left != 0) return left;
    // Has to precede the final unbinding and the report below, or resources held only by queued
    // draws would be listed as leaks.
    CompleteWork();  // gives back the references queued draws held
    keep->waitForWork = nullptr;
    DropBindings();
    // Null when Start failed before the swap chain was made; the same goes for the layouts.
    if (backBuffer) backBuffer->ReleaseDeviceHold();
    if (autoDepth) autoDepth->ReleaseDeviceHold();
    for (SoftwareLayout*& fixed : fvfLayouts) {
        if (fixed) fixed->ReleaseDeviceHold();
    }
    // What is still in the live list now is held from outside. It is only logged, and it stays
    // usable as an object because it shares the core.
    for (SoftwareResourceBase* resource : keep->live) {
        char name[128];
        resource->Describe(name, sizeof name);
        VideoLog("Release: device released while %s still has %u reference(s)", name, resource->References());
    }
    delete this;
    return 0;
}

// After InjectLoss(2) the answers are DeviceLost, DeviceLost, then DeviceNotReset until a Reset
// succeeds. Each call uses up one lost answer, so polling is what moves the device on.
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

// Rebuilds the swap chain with new parameters and restores the default states. Bad parameters or a
// device still counting down its lost answers are turned away before anything is touched.
VideoResult SoftwareDevice::Reset(VideoPresentParams* newParams) {
    Hold hold(core->mutex);
    if (!newParams || !CheckParams(*newParams, "Reset")) return VideoResult::InvalidCall;
    if (lost && lostAnswersLeft > 0) return VideoResult::DeviceLost;
    // Queued draws hold references, so they must finish before the live resources are examined.
    CompleteWork();
    DropBindings();
    inScene = false;
    bool refused = false;
    for (SoftwareResourceBase* resource : core->live) {
        const bool ownBuffer = resource == backBuffer || resource == autoDepth;
        // The device's own buffers block only if someone else refers to them. Other resources
        // block just by being alive in the default pool, except vertex layouts. The loop runs to
        // the end so that each blocker is logged.
        if ((ownBuffer && resource->References() > 0) || (!ownBuffer && resource->pool == VideoPool::Default &&
                                                          resource->kind != ResourceKind::VertexLayout)) {
            char name[128];
            resource->Describe(name, sizeof name);
            VideoLog("Reset: refused while %s is alive", name);
            refused = true;
        }
    }
    if (refused) return VideoResult::InvalidCall;
    // Counted only once the call would otherwise go ahead, so refused resets do not advance an
    // injected failure.
    const VideoResult injected = testSwitch->CountCall("Reset");
    if (!Succeeded(injected)) return injected;
    SoftwareSurface* oldColour = backBuffer;
    SoftwareSurface* oldDepth = autoDepth;
    // The old buffers are given up before MakeSwapChain does its budget check, so the old and new
    // pairs need not fit side by side.
    backBuffer = autoDepth = nullptr;
    if (oldColour) oldColour->ReleaseDeviceHold();
    if (oldDepth) oldDepth->ReleaseDeviceHold();
    const VideoResult result = MakeSwapChain(*newParams);
    if (!Succeeded(result)) return result;
    ApplyDefaults();
    // Cleared only after success; a lost device whose Reset fails stays lost and can try again.
    lost = false;
    lostAnswersLeft = 0;
    return VideoResult::Ok;
}

// Asks the switch on each call, so a fake set after the device was created still shows. The switch
// has its own mutex, so the core's is not taken.
VideoResult SoftwareDevice::GetDeviceCaps(DeviceCaps* outCaps) {
    if (!outCaps) return Refuse("GetDeviceCaps", "no output");
    *outCaps = testSwitch->Caps();
    return VideoResult::Ok;
}

// Reports the mode the factory passed in at creation; neither Start nor Reset changes it, whatever
// the back-buffer size.
VideoResult SoftwareDevice::GetDisplayMode(uint32_t swapChain, VideoDisplayMode* outMode) {
    if (swapChain != 0 || !outMode) return Refuse("GetDisplayMode", "swap chain or output refused");
    *outMode = displayMode;
    return VideoResult::Ok;
}

}  // namespace platform
