/*
 * Opens the main window, creates the rendering device for it and keeps the device state that
 * drawing code shares. VideoStartUp settles size, gamma and screen mode, opens the window, then
 * calls VideoSetFullScreen or VideoSetWindowed, which get the factory, create the device and make
 * the stencil target. Setters for viewport, scissor, blending and colour writes keep a copy in
 * deviceState, and some skip the device when the copy matches, so a state changed directly on the
 * device must be put back in step. VideoBeginScene takes the device lock and VideoEndScene
 * releases it, so they must be paired on one thread.
 */
#include "engine/video/eVideoDevice.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkReader.h"
#include "cCore/cCommandLine.h"
#include "cCore/cConfigBase.h"
#include "cCore/cRegistryKey.h"
#include "engine/video/eVideoDevice_Local.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "engine/world/eConfigBase.h"
#include "platform/os/FloatControl.h"
#include "platform/video/DefaultStates.h"
#include "platform/video/SoftwareDevice.h"
#include "platform/video/VideoLog.h"
#include "platform/video/WindowFrameSink.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace platform;

namespace {

VideoDeviceState deviceState;
VideoDeviceLock deviceLock;
// When empty, MakeFactoryAndCaps falls back to MakeDefaultFactory.
VideoFactoryMaker factoryMaker;

// Built on first use and then kept, so its address can be compared with other window pointers even
// while no window is open.
Window& MainWindowObject() {
    static Window window;
    return window;
}

// Shows frames in the main window while it is open; made and dropped on the
// main thread, dropped before the window goes.
std::shared_ptr<WindowFrameSink> windowSink;

void DropWindowSink() {
    if (!windowSink) return;
    // Detached before the reference is dropped, because the factory was handed a shared pointer
    // too and may keep the sink alive after the reset.
    windowSink->Detach();
    windowSink.reset();
}

// Replaces the single window object's window rather than adding a second one, so a pointer from an
// earlier call refers to the new window. On failure the old window is already gone and the
// recorded screen size is unchanged.
Window* CreateWindowObject(const char* title, int32_t width, int32_t height, WindowProcedure procedure, bool fullScreen) {
    Window& window = MainWindowObject();
    DropWindowSink();
    window.Destroy();
    WindowSettings settings;
    settings.x = 0;
    settings.y = 0;
    settings.width = uint32_t(width);
    settings.height = uint32_t(height);
    settings.title = title ? title : "";
    settings.fullscreen = fullScreen;
    if (!window.Create(settings)) return nullptr;
    GetEventPump().SetWindowProcedure(procedure, nullptr);
    // VideoSetFullScreen takes its back buffer size from these fields, so they must be set before
    // it runs.
    deviceState.screenWidth = width;
    deviceState.screenHeight = height;
    deviceState.scissor = {0, 0, width, height};
    return &window;
}

// Frames go to the main window only if deviceState.window already points to it and it is open;
// otherwise the headless sink takes them. Callers therefore set deviceState.window first.
VideoFactory* MakeDefaultFactory() {
    static std::shared_ptr<HeadlessFrameSink> headlessSink = std::make_shared<HeadlessFrameSink>();
    SoftwareFactoryOptions options;
    if (deviceState.window == &MainWindowObject() && MainWindowObject().IsOpen()) {
        if (!windowSink) windowSink = std::make_shared<WindowFrameSink>(MainWindowObject(), GetEventPump());
        options.frameSink = windowSink;
    } else {
        options.frameSink = headlessSink;
    }
    return CreateSoftwareFactory(options);
}

uint64_t WindowId(const Window* window) {
    return window ? window->Id() : 0;
}

// Device states and registry values are 32-bit integers, so floats travel as their bit pattern;
// 1.0f becomes 0x3F800000. Copying the bytes avoids the undefined behaviour of a pointer cast.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float FromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Registry "Width"/"Height", or the option of that name, over *inOutValue when in bounds.
void TakeScreenSide(int32_t value, const char* source, const char* name, int32_t* inOutValue) {
    // Both bounds are themselves accepted. A refused value leaves the earlier choice standing, so
    // width and height can end up coming from different sources.
    if (value < kMinScreenSize || value > kMaxScreenSize) {
        VideoLog("video settings: %s %s %d outside %d..%d, %d kept", source, name, value, kMinScreenSize, kMaxScreenSize,
                 *inOutValue);
        return;
    }
    *inOutValue = value;
}

bool MakeFactoryAndCaps() {
    // An existing factory is reused, so a new maker or a new window has no effect on it until
    // VideoReleaseDevice has dropped it. The capabilities are read again on each call.
    if (!deviceState.factory) {
        deviceState.factory = factoryMaker ? factoryMaker() : MakeDefaultFactory();
        if (!deviceState.factory) VideoFatal("Direct3D interface unavailable!");
    }
    // Reset first so that nothing from an earlier read stays behind if this one fails; a failure
    // is logged but does not stop start-up.
    deviceState.caps = DeviceCaps{};
    if (!Succeeded(deviceState.factory->GetDeviceCaps(0, DeviceKind::Hardware, &deviceState.caps))) {
        VideoLog("video: the capabilities of adapter 0 could not be read");
    }
    return true;
}

bool CreateUnderLock(VideoPresentParams* params) {
    // The functions called below open their own VideoLockHold on this same thread, so the lock has
    // to allow nested holds.
    VideoLockHold hold;
    const bool created = VideoCreateDevice(params);
    VideoCreateStencilTarget(deviceState.stencilTargetSize[0], deviceState.stencilTargetSize[1]);
    return created;
}

const char* CreationErrorName(VideoResult result) {
    switch (result) {
        case VideoResult::OutOfVideoMemory: return "Out of video memory";
        case VideoResult::NotAvailable: return "Not Available";
        case VideoResult::InvalidCall: return "Invalid Call";
        default: return "Unknown";
    }
}

// The version sits in the low two bytes, major above minor, and the mask drops whatever is higher.
// 0x0101 gives 1.1 and passes, 0x0100 gives 1.0 and fails, 0x0200 gives 2.0 and passes on its
// major number alone.
bool VersionAtLeast11(uint32_t version) {
    const uint32_t major = (version >> 8) & 0xFF, minor = version & 0xFF;
    return major > 1 || (major == 1 && minor >= 1);
}

// Sets requested and actual stencil sizes alike, so that CreateUnderLock makes the target at
// screen size and the next VideoSetStencilRender finds no difference to act on.
void RecordScreenSize(int32_t width, int32_t height) {
    deviceState.screenWidth = width;
    deviceState.screenHeight = height;
    deviceState.scissor = {0, 0, width, height};
    deviceState.requestedStencilSize[0] = width;
    deviceState.requestedStencilSize[1] = height;
    deviceState.stencilTargetSize[0] = width;
    deviceState.stencilTargetSize[1] = height;
}

}  // namespace

// ---- Shared helpers ----

bool HasOption(const char* name) {
    return GetCommandLineOption(name, nullptr);
}

namespace {

// The whole option value as a T; false (with a log line when it is no number) otherwise.
template <typename T>
bool ReadNumberOption(const char* name, T* outValue) {
    char value[kCommandLineValueSize];
    if (!GetCommandLineOption(name, value)) return false;
    T parsed{};
    const char* end = value + std::strlen(value);
    const auto [stop, error] = std::from_chars(value, end, parsed);
    // The number must fill the whole value: "640x" stops early and is refused, as are an empty
    // value and one too large for T. The caller's variable is written only on success, so its
    // default survives.
    if (error != std::errc() || stop != end || stop == value) {
        VideoLog("video settings: option \"%s\" value \"%s\" is not a number, ignored", name, value);
        return false;
    }
    *outValue = parsed;
    return true;
}

}  // namespace

bool ReadIntOption(const char* name, int32_t* outValue) {
    return ReadNumberOption(name, outValue);
}

bool ReadFloatOption(const char* name, float* outValue) {
    return ReadNumberOption(name, outValue);
}

void VideoFatal(const char* text) {
    FatalError(text);
}

// Fills a local copy and assigns it whole, so nothing the caller had in outParams remains. Full
// screen waits for the vertical refresh, while a window presents at once.
void BuildPresentParams(bool fullScreen, bool startUp, int32_t width, int32_t height, VideoPresentParams* outParams) {
    VideoPresentParams p;
    p.backBufferWidth = uint32_t(width);
    p.backBufferHeight = uint32_t(height);
    p.backBufferFormat = VideoFormat::A8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = SwapEffect::Discard;
    p.deviceWindow = WindowId(deviceState.window);
    p.windowed = !fullScreen;
    p.enableAutoDepthStencil = true;
    // VideoCreateDevice records this format, and VideoClear reads it there to decide whether a
    // stencil part exists; with D16 there is none.
    p.autoDepthStencilFormat = HasOption("z16") ? VideoFormat::D16 : VideoFormat::D24S8;
    // A fixed rate is asked for only in full screen at start-up; 0 leaves the rate to the device,
    // which windowed mode requires.
    p.fullScreenRefreshRateHz = fullScreen && startUp ? 60 : 0;
    p.presentationInterval = fullScreen ? presentinterval::One : presentinterval::Immediate;
    *outParams = p;
}

// True means the chunk is open and the caller reads its contents. False means there is nothing to
// read: either Begin failed, or the version lay outside oldest..newest and the chunk was skipped
// so that reading can go on behind it.
bool OpenVideoChunk(cChunkReader& chunk, cObjectStream& stream, uint32_t oldest, uint32_t newest, const char* what) {
    if (!chunk.Begin(stream, newest, 0)) return false;
    if (chunk.version < oldest || chunk.version > newest) {
        VideoLog("%s: chunk version %u unknown, skipped", what, chunk.version);
        chunk.Skip();
        return false;
    }
    return true;
}

// ---- State and lock ----

VideoDeviceState& GetVideoDeviceState() {
    return deviceState;
}

uint32_t VideoShaderFlags() {
    return deviceState.shaderFlags;
}

void VideoDeviceLock::Lock() {
    mutex.Lock();
    // Stored only once the mutex is held, so a waiting thread can't overwrite the id of the thread
    // that has it.
    holder.store(CurrentThreadId());
}

void VideoDeviceLock::Unlock() {
    // Cleared before the mutex is released. In the other order, another thread could take the
    // mutex in between and have its freshly stored id wiped.
    holder.store(kNoThreadId);
    mutex.Unlock();
}

bool VideoDeviceLock::TryLock() {
    if (!mutex.TryLock()) return false;
    holder.store(CurrentThreadId());
    return true;
}

VideoDeviceLock& GetVideoDeviceLock() {
    return deviceLock;
}

WindowFrameSink* VideoWindowFrameSink() {
    return windowSink.get();
}

// Has to be called before the first VideoSetFullScreen or VideoSetWindowed, as the maker is
// consulted only while there is no factory.
void SetVideoFactoryMaker(VideoFactoryMaker maker) {
    factoryMaker = std::move(maker);
}

// ---- Start-up ----

bool VideoStartUp(const uint32_t* icon, WindowProcedure procedure) {
    (void)icon;  // the window always carries the program's own icon
    VideoRegisterResourceHolders();
    // Descriptors are linked before the device exists, which creates their programs.
    RegisterPixelShader(&GeomHelperPixelShader());
    // Size sources run from weakest to strongest: built-in default, configuration index, registry,
    // command line. Each later one overwrites the earlier if it is in bounds, and each side is
    // judged separately.
    int32_t width = kDefaultScreenWidth, height = kDefaultScreenHeight;
    if (const eConfigBase* config = GetEngineConfiguration()) {
        if (config->resolutionIndex < kResolutionCount) {
            width = kResolutionWidths[config->resolutionIndex];
            height = kResolutionHeights[config->resolutionIndex];
        } else {
            VideoLog("video settings: resolution index %u outside 0..%u, 640 x 480 used", config->resolutionIndex,
                     kResolutionCount - 1);
        }
    }
    {
        cRegistryKey key("Video");
        uint32_t value = 0;
        if (key.ReadDword("Width", &value)) TakeScreenSide(int32_t(value), "registry", "Width", &width);
        if (key.ReadDword("Height", &value)) TakeScreenSide(int32_t(value), "registry", "Height", &height);
        key.Close();
    }
    float gamma = 0.5f;
    {
        cRegistryKey key("Video");
        uint32_t bits = 0;
        // Taken as stored, without a check here; VideoSetGamma below replaces a non-finite value
        // and clamps the rest to 0..1.
        if (key.ReadDword("Gamma", &bits)) gamma = FromBits(bits);
        key.Close();
    }
    float optionGamma = 0.0f;
    if (ReadFloatOption("gamma", &optionGamma)) gamma = !std::isfinite(optionGamma) ? 0.5f : std::clamp(optionGamma, 0.0f, 1.0f);
    int32_t optionSide = 0;
    if (ReadIntOption("width", &optionSide)) TakeScreenSide(optionSide, "option", "width", &width);
    if (ReadIntOption("height", &optionSide)) TakeScreenSide(optionSide, "option", "height", &height);

    const cConfigBase* product = GetConfiguration();
    char title[2 * kConfigNameSize + 2];
    std::snprintf(title, sizeof title, "%s: %s", product ? product->maker : kDefaultMaker,
                  product ? product->product : kDefaultProduct);
    bool fullScreen = false;
    // The "fullscreen" option wins over "windowed" when both are given, and either one wins over
    // the configuration.
    if (HasOption("fullscreen")) {
        fullScreen = true;
    } else if (HasOption("windowed")) {
        fullScreen = false;
    } else if (const eConfigBase* config = GetEngineConfiguration()) {
        fullScreen = config->flag != 0;
    }
    // A full-screen window is made at the desktop's size at once.
    Window* window = CreateWindowObject(title, width, height, procedure, fullScreen);
    if (!window) return false;
    SetMainWindow(window);

    const bool ready = fullScreen ? VideoSetFullScreen(window) : VideoSetWindowed(window, width, height);
    if (!ready) return false;
    // Comes after device creation because VideoSetGamma needs both the capabilities and the device
    // to send a ramp.
    VideoSetGamma(gamma);
    return true;
}

Window* CreateMainWindow(const char* title, int32_t width, int32_t height, WindowProcedure procedure, const uint32_t*) {
    return CreateWindowObject(title, width, height, procedure, false);
}

void VideoDestroyMainWindow() {
    // The pointers are cleared before the window is destroyed, and only where they refer to this
    // window, so that another window set by the program stays in place.
    if (GetMainWindow() == &MainWindowObject()) SetMainWindow(nullptr);
    if (deviceState.window == &MainWindowObject()) deviceState.window = nullptr;
    DropWindowSink();
    MainWindowObject().Destroy();
}

bool VideoSetFullScreen(Window* window) {
    deviceState.window = window;  // before the factory: it shows frames in this window
    MakeFactoryAndCaps();
    if (window) window->SetFullscreen(true);
    deviceState.fullScreen = 1;
    // The back buffer keeps the recorded size; the device scales it to the desktop.
    RecordScreenSize(deviceState.screenWidth, deviceState.screenHeight);
    VideoPresentParams params;
    BuildPresentParams(true, true, deviceState.screenWidth, deviceState.screenHeight, &params);
    return CreateUnderLock(&params);
}

bool VideoSetWindowed(Window* window, int32_t width, int32_t height) {
    RecordScreenSize(width, height);
    deviceState.window = window;  // before the factory: it shows frames in this window
    MakeFactoryAndCaps();
    VideoDisplayMode mode;
    // The call serves as a test that the adapter answers. A failure is fatal when there is no
    // device yet; with a device present the function just returns false.
    if (!Succeeded(deviceState.factory->GetAdapterDisplayMode(0, &mode))) {
        if (!deviceState.device) VideoFatal("Unable to retrive current display mode!");
        return false;
    }
    deviceState.fullScreen = 0;
    VideoPresentParams params;
    BuildPresentParams(false, true, width, height, &params);
    return CreateUnderLock(&params);
}

uint32_t AdapterFromOption(const char* optionValue, uint32_t adapterCount) {
    if (!optionValue) return 0;
    int64_t n = 0;
    const char* end = optionValue + std::strlen(optionValue);
    const auto [stop, error] = std::from_chars(optionValue, end, n);
    if (error != std::errc() || stop != end || stop == optionValue) {
        VideoLog("video settings: option \"adapter\" value \"%s\" is not a number, adapter 0 used", optionValue);
        return 0;
    }
    // The option counts adapters from 1, the device interface from 0. With three adapters "2"
    // gives index 1, while "0" and "4" fall outside and give 0.
    return n - 1 >= 0 && n - 1 < int64_t(adapterCount) ? uint32_t(n - 1) : 0;
}

// Pixel programs are reported only together with vertex programs, so the result is none, vertex
// alone or both. The "ffp" option forces none, whatever the hardware offers.
uint32_t ShaderFlagsFromCaps(const DeviceCaps& caps, bool fixedFunction) {
    uint32_t flags = 0;
    if (VersionAtLeast11(caps.vertexShaderVersion)) {
        flags |= shaderflags::Vertex;
        if (VersionAtLeast11(caps.pixelShaderVersion)) flags |= shaderflags::Pixel;
    }
    return fixedFunction ? 0 : flags;
}

bool VideoCreateDevice(VideoPresentParams* params) {
    char adapterValue[kCommandLineValueSize];
    const bool hasAdapter = GetCommandLineOption("adapter", adapterValue);
    const uint32_t adapter = AdapterFromOption(hasAdapter ? adapterValue : nullptr, deviceState.factory->GetAdapterCount());
    VideoCheckCaps();
    const uint64_t windowId = WindowId(deviceState.window);
    VideoDevice* device = nullptr;
    const VideoResult hardware = deviceState.factory->CreateDevice(
        adapter, DeviceKind::Hardware, windowId, createflags::HardwareVertexProcessing | createflags::Multithreaded, params,
        &device);
    VideoResult software = VideoResult::Ok;
    // The second attempt changes two things: it goes to adapter 0 instead of the chosen one and
    // has vertices processed in software. The device pointer, not the result code, decides whether
    // an attempt worked.
    if (!device) {
        software = deviceState.factory->CreateDevice(
            0, DeviceKind::Hardware, windowId, createflags::SoftwareVertexProcessing | createflags::Multithreaded, params,
            &device);
    }
    if (!device) {
        char text[160];
        std::snprintf(text, sizeof text, "Direct3D device creation failed! HWERR = %s, SWERR = %s",
                      CreationErrorName(hardware), CreationErrorName(software));
        VideoFatal(text);
    }
    // Must be stored before the calls below, since VideoSetDefaultStates returns at once when
    // deviceState has no device.
    deviceState.device = device;
    deviceState.depthFormat = params->autoDepthStencilFormat;
    deviceState.shaderFlags = ShaderFlagsFromCaps(deviceState.caps, HasOption("ffp"));
    VideoSetDefaultStates();
    if (!VideoCreateResources()) VideoFatal("Unable to initialize rendering system!");
    return true;
}

// ---- Default states ----

void VideoSetDefaultStates() {
    VideoLockHold hold;
    VideoDevice* device = deviceState.device;
    if (!device) return;
    // Walks the table of defaults and replaces a few entries with the engine's own. With reference
    // 63 and Greater, the alpha test lets alpha 64 through and rejects 63.
    for (const RenderStateDefault& entry : RenderStateDefaults()) {
        if (entry.flags & stateflags::DebugMonitorToken) continue;
        uint32_t value = entry.value;
        if (entry.flags & stateflags::FollowsAutoDepth) value = 1;  // the device always has its depth surface
        switch (entry.state) {
            case RenderState::CullMode: value = uint32_t(CullMode::Cw); break;
            case RenderState::AlphaRef: value = 63; break;
            case RenderState::AlphaFunc: value = uint32_t(CompareFunc::Greater); break;
            case RenderState::AmbientMaterialSource: value = uint32_t(MaterialSource::Color2); break;
            case RenderState::ColorWriteEnable: value = 0xFFFFFFFFu; break;
            default: break;
        }
        (void)device->SetRenderState(entry.state, value);
    }
    for (uint32_t stage = 0; stage < kBoundTextureStages; ++stage) {
        const uint32_t wrap = uint32_t(TextureAddress::Wrap), linear = uint32_t(TextureFilter::Linear);
        (void)device->SetSamplerState(stage, SamplerState::AddressU, wrap);
        (void)device->SetSamplerState(stage, SamplerState::AddressV, wrap);
        (void)device->SetSamplerState(stage, SamplerState::AddressW, wrap);
        (void)device->SetSamplerState(stage, SamplerState::BorderColor, 0);
        (void)device->SetSamplerState(stage, SamplerState::MagFilter, linear);
        (void)device->SetSamplerState(stage, SamplerState::MinFilter, linear);
        (void)device->SetSamplerState(stage, SamplerState::MipFilter, linear);
        (void)device->SetSamplerState(stage, SamplerState::MipMapLodBias, 0);
        (void)device->SetSamplerState(stage, SamplerState::MaxMipLevel, 0);
        (void)device->SetSamplerState(stage, SamplerState::MaxAnisotropy, 8);
        (void)device->SetSamplerState(stage, SamplerState::SrgbTexture, 0);
        (void)device->SetSamplerState(stage, SamplerState::ElementIndex, 0);
        (void)device->SetSamplerState(stage, SamplerState::DisplacementMapOffset, 256);
    }
    // Stage states take integers, so these floats go in as bits. The four matrix values form the
    // identity, which leaves bump offsets unrotated and unscaled.
    for (uint32_t stage = 0; stage < kBoundTextureStages; ++stage) {
        (void)device->SetTextureStageState(stage, StageState::BumpEnvMat00, Bits(1.0f));
        (void)device->SetTextureStageState(stage, StageState::BumpEnvMat01, Bits(0.0f));
        (void)device->SetTextureStageState(stage, StageState::BumpEnvMat10, Bits(0.0f));
        (void)device->SetTextureStageState(stage, StageState::BumpEnvMat11, Bits(1.0f));
        (void)device->SetTextureStageState(stage, StageState::BumpEnvLScale, Bits(2.0f));
        (void)device->SetTextureStageState(stage, StageState::BumpEnvLOffset, Bits(0.0f));
    }
    VideoUnbindTextures();
    // These two copies must agree with the device states just set, or VideoSetAlphaBlend and
    // VideoSetColorWriteAlpha would wrongly skip a change.
    deviceState.alphaBlend = 0;
    deviceState.colorWriteAlpha = 1;
    // The device is back at its defaults: forget what the caches say is on it.
    deviceState.currentFog = nullptr;
    // An empty rectangle differs from a real viewport, so the next SetDeviceViewport gets past its
    // comparison and reaches the device.
    deviceState.viewport = {};
}

// Clears the record of bound textures along with the device's stages, so no pointer to a texture
// that is later released lingers. The record is cleared even without a device.
void VideoUnbindTextures() {
    VideoLockHold hold;
    for (uint32_t stage = 0; stage < kBoundTextureStages; ++stage) {
        if (deviceState.device) (void)deviceState.device->SetTexture(stage, nullptr);
        deviceState.boundTextures[stage] = nullptr;
    }
}

// ---- Release ----

void VideoReleaseDevice() {
    VideoLockHold hold;
    if (deviceState.stencilTarget) {
        deviceState.stencilTarget->Release();
        deviceState.stencilTarget = nullptr;
    }
    VideoReleaseResources();
    // Run while the device still exists, because it also unbinds the textures from all stages and
    // resets the cached states. The device then goes before the factory that created it.
    VideoSetDefaultStates();
    if (deviceState.device) {
        deviceState.device->Release();
        deviceState.device = nullptr;
    }
    if (deviceState.factory) {
        deviceState.factory->Release();
        deviceState.factory = nullptr;
    }
}

// ---- Scene bracket ----

void VideoBeginScene() {
    // The lock stays held after this function returns, until VideoEndScene; other threads that
    // need the device wait for the whole scene.
    GetVideoDeviceLock().Lock();
    VideoDevice* device = deviceState.device;
    if (device) {
        (void)device->BeginScene();
        (void)device->SetRenderState(RenderState::FillMode, uint32_t(FillMode::Solid));
    }
    // Forgets the material of the previous scene, so the first one drawn isn't taken as already
    // current.
    deviceState.currentMaterial = nullptr;
    deviceState.textureRefreshKey = 0;
    if (device && (deviceState.shaderFlags & shaderflags::Vertex)) {
        const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        (void)device->SetVertexShaderConstantF(22, zero, 1);
    }
}

void VideoEndScene() {
    if (deviceState.device) (void)deviceState.device->EndScene();
    // Done before the unlock, while no other thread can bind textures of its own.
    VideoUnbindTextures();
    GetVideoDeviceLock().Unlock();
    // Floating-point control belongs to the thread, so this affects the thread that ended the
    // scene.
    SetFlushToZero(true);
    if (HasOption("fpx")) UnmaskFloatExceptions();
}

// ---- Clear, resolution, viewport, scissor, caches ----

void VideoClear(bool clearColor, bool clearDepth, uint32_t color, float depth, const eScreenRect* rect) {
    uint32_t flags = 0;
    if (clearColor) flags |= clearflags::Target;
    if (clearDepth) {
        flags |= clearflags::ZBuffer;
        // Direct3D refuses to clear stencil on a depth buffer without it, so the flag depends on
        // the format in use.
        if (deviceState.depthFormat == VideoFormat::D24S8) flags |= clearflags::Stencil;
    }
    VideoLockHold hold;
    if (!flags || !deviceState.device) return;
    VideoRect corners;
    // The device wants corners rather than sizes: x 10, y 20, width 100, height 50 become 10, 20,
    // 110, 70.
    if (rect) corners = {rect->x, rect->y, rect->x + rect->width, rect->y + rect->height};
    (void)deviceState.device->Clear(rect ? 1 : 0, rect ? &corners : nullptr, flags, color, depth, 0);
}

void VideoGetResolution(int32_t* outWidth, int32_t* outHeight) {
    if (outWidth) *outWidth = deviceState.screenWidth;
    if (outHeight) *outHeight = deviceState.screenHeight;
}

void SetDeviceViewport(const eScreenRect* rect) {
    const eScreenRect wanted = rect ? *rect : eScreenRect{0, 0, deviceState.screenWidth, deviceState.screenHeight};
    VideoLockHold hold;
    // A repeat of the current viewport costs no device call. This relies on the copy being true,
    // so code that changes the device's viewport directly has to restore it, as
    // VideoSetStencilRender does.
    if (wanted == deviceState.viewport) return;
    // Refused before the copy is updated, because the unsigned conversion below would turn a
    // negative number into a huge one.
    if (wanted.x < 0 || wanted.y < 0 || wanted.width < 0 || wanted.height < 0) {
        VideoLog("SetDeviceViewport: rectangle (%d, %d, %d, %d) refused", wanted.x, wanted.y, wanted.width, wanted.height);
        return;
    }
    deviceState.viewport = wanted;
    if (!deviceState.device) return;
    const VideoViewport viewport{uint32_t(wanted.x), uint32_t(wanted.y), uint32_t(wanted.width), uint32_t(wanted.height),
                                 0.0f, 1.0f};
    (void)deviceState.device->SetViewport(&viewport);
}

void GetDeviceViewport(eScreenRect* outRect) {
    VideoLockHold hold;
    if (outRect) *outRect = deviceState.viewport;
}

// Sends the rectangle on each call, with no comparison to the previous one. A null or full-screen
// rectangle also switches the scissor test off.
void SetDeviceScissorRect(const eScreenRect* rect) {
    const eScreenRect whole{0, 0, deviceState.screenWidth, deviceState.screenHeight};
    const eScreenRect wanted = rect ? *rect : whole;
    VideoLockHold hold;
    deviceState.scissor = wanted;
    if (!deviceState.device) return;
    const VideoRect corners{wanted.x, wanted.y, wanted.x + wanted.width, wanted.y + wanted.height};
    (void)deviceState.device->SetScissorRect(&corners);
    (void)deviceState.device->SetRenderState(RenderState::ScissorTestEnable, wanted == whole ? 0 : 1);
}

void GetDeviceScissorRect(eScreenRect* outRect) {
    VideoLockHold hold;
    if (outRect) *outRect = deviceState.scissor;
}

void VideoSetColorWriteAlpha(bool withAlpha) {
    VideoLockHold hold;
    if (deviceState.colorWriteAlpha == uint8_t(withAlpha)) return;
    deviceState.colorWriteAlpha = withAlpha;
    // The mask has one bit per channel: 1 red, 2 green, 4 blue, 8 alpha. So 15 writes all four and
    // 7 leaves alpha untouched.
    if (deviceState.device) {
        (void)deviceState.device->SetRenderState(RenderState::ColorWriteEnable, withAlpha ? 15 : 7);
    }
}

void VideoSetAlphaBlend(bool enable) {
    VideoLockHold hold;
    if (deviceState.alphaBlend == uint8_t(enable)) return;
    deviceState.alphaBlend = enable;
    if (deviceState.device) {
        (void)deviceState.device->SetRenderState(RenderState::AlphaBlendEnable, enable ? 1 : 0);
    }
}

void SetScreenRect(const eScreenRect& rect) {
    VideoLockHold hold;
    // The rectangle is stored even when its size is refused for the stencil target. An accepted
    // size is only noted here; the target is remade at the next outermost VideoSetStencilRender
    // begin.
    deviceState.screenRect = rect;
    if (rect.width < 1 || rect.height < 1 || rect.width > kMaxScreenSize || rect.height > kMaxScreenSize) {
        VideoLog("SetScreenRect: size %d x %d cannot size the stencil target, kept %d x %d", rect.width, rect.height,
                 deviceState.requestedStencilSize[0], deviceState.requestedStencilSize[1]);
        return;
    }
    deviceState.requestedStencilSize[0] = rect.width;
    deviceState.requestedStencilSize[1] = rect.height;
}

// ---- Stencil target ----

void VideoCreateStencilTarget(int32_t width, int32_t height) {
    VideoLockHold hold;
    VideoTexture* texture = nullptr;
    const VideoResult result = deviceState.device
                                   ? deviceState.device->CreateTexture(uint32_t(width), uint32_t(height), 1,
                                                                       usage::RenderTarget, VideoFormat::A8R8G8B8,
                                                                       VideoPool::Default, &texture)
                                   : VideoResult::InvalidCall;
    if (!Succeeded(result) || !texture) VideoFatal("Unable to create stenciling render target.");
    deviceState.stencilTarget = texture;
    deviceState.stencilTargetSize[0] = width;
    deviceState.stencilTargetSize[1] = height;
}

// Only the first begin and the first end after it act: a second begin while stencilNesting is 1
// does nothing, and one end closes the bracket however many begins were made.
void VideoSetStencilRender(bool begin, bool clear) {
    VideoLockHold hold;
    VideoDevice* device = deviceState.device;
    if (!device) return;
    if (begin && deviceState.stencilNesting == 0) {
        // The old target and viewport are saved before anything is switched. GetRenderTarget adds
        // a reference, which the end branch releases after putting the target back.
        deviceState.savedRenderTarget = nullptr;
        (void)device->GetRenderTarget(0, &deviceState.savedRenderTarget);
        (void)device->GetViewport(&deviceState.savedViewport);
        // If SetScreenRect asked for 800 x 600 while the target is 640 x 480, the old one is
        // released and a new one made here, before it is bound.
        if (deviceState.requestedStencilSize[0] != deviceState.stencilTargetSize[0] ||
            deviceState.requestedStencilSize[1] != deviceState.stencilTargetSize[1]) {
            if (deviceState.stencilTarget) deviceState.stencilTarget->Release();
            deviceState.stencilTarget = nullptr;
            VideoCreateStencilTarget(deviceState.requestedStencilSize[0], deviceState.requestedStencilSize[1]);
        }
        VideoSurface* level = nullptr;
        if (deviceState.stencilTarget && Succeeded(deviceState.stencilTarget->GetSurfaceLevel(0, &level))) {
            (void)device->SetRenderTarget(0, level);
            // The device keeps its own reference to a bound surface, so the one from
            // GetSurfaceLevel can go at once.
            level->Release();
        }
        if (clear) (void)device->Clear(0, nullptr, clearflags::Target, 0xFF000000u, 0.0f, 0);
        // Binding a target resets the device's viewport; the cache would skip this.
        (void)device->SetViewport(&deviceState.savedViewport);
        deviceState.stencilNesting = 1;
    } else if (!begin && deviceState.stencilNesting == 1) {
        (void)device->SetRenderTarget(0, deviceState.savedRenderTarget);
        (void)device->SetViewport(&deviceState.savedViewport);
        if (deviceState.savedRenderTarget) deviceState.savedRenderTarget->Release();
        deviceState.savedRenderTarget = nullptr;
        deviceState.stencilNesting = 0;
    }
}

// ---- Gamma and settings ----

void BuildGammaRamp(float g, VideoGammaRamp* outRamp) {
    // Maps 0..1 to an exponent from 1.8 down to 0.2. For g = 0.5, a is 0.5 and e is 1, a straight
    // line; g = 0 darkens the middle tones and g = 1 brightens them. The ends stay at 0 and 65535.
    const float a = g * 0.8f + 0.1f;
    const float e = 2.0f - 2.0f * a;
    for (uint32_t i = 0; i < 256; ++i) {
        float v = std::pow(float(i) / 255.0f, e);
        v = std::clamp(v, 0.0f, 1.0f);
        const uint16_t entry = uint16_t(v * 65535.0f);
        outRamp->red[i] = outRamp->green[i] = outRamp->blue[i] = entry;
    }
}

void VideoSetGamma(float value) {
    const float g = !std::isfinite(value) ? 0.5f : std::clamp(value, 0.0f, 1.0f);
    // Kept even when the hardware has no gamma ramp, so VideoGetGamma and VideoSaveSettings still
    // give the chosen value.
    deviceState.gamma = g;
    if (!(deviceState.caps.caps2 & caps2::FullScreenGamma)) return;
    VideoGammaRamp ramp;
    BuildGammaRamp(g, &ramp);
    VideoLockHold hold;
    if (deviceState.device) deviceState.device->SetGammaRamp(0, 0, &ramp);
}

float VideoGetGamma() {
    return deviceState.gamma;
}

bool VideoIsGammaSupported() {
    return (deviceState.caps.caps2 & caps2::FullScreenGamma) != 0;
}

void VideoSaveSettings() {
    cRegistryKey key("Video");
    bool written = key.WriteDword("Width", uint32_t(deviceState.screenWidth));
    // The write stands before "&& written" so that it is tried even after an earlier one failed.
    written = key.WriteDword("Height", uint32_t(deviceState.screenHeight)) && written;
    // Stored as float bits, the form VideoStartUp reads back; 0.5 is written as 0x3F000000.
    written = key.WriteDword("Gamma", Bits(deviceState.gamma)) && written;
    if (!written) VideoLog("VideoSaveSettings: the video settings could not be written");
}

bool VideoIsWideScreen() {
    // The limit lies between 4:3 and the wide shapes: 640 x 480 gives 1.33 and is not wide, 1280 x
    // 720 gives 1.78 and is.
    return float(deviceState.screenWidth) / float(deviceState.screenHeight) > 1.4f;
}

void VideoSetOptionValue(int32_t value) {
    deviceState.optionValue = value;
}

void VideoResetOptionValue() {
    deviceState.optionValue = 0;
}
