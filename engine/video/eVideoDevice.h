#pragma once
// The one video device and everything that belongs to it as a whole: video
// settings, the main window, device creation with its capability checks, the
// engine's default states and the small state caches drawing shares, the scene
// bracket, the stencil target, gamma and release. VideoDeviceLock guards every
// device call and every cache below, whichever thread makes it; drawing runs on
// the main thread between VideoBeginScene and VideoEndScene, which hold it.
#include "platform/os/RecursiveMutex.h"
#include "platform/os/ThreadId.h"
#include "platform/video/VideoDevice.h"
#include "platform/window/EventPump.h"
#include <atomic>
#include <cstdint>
#include <functional>

namespace platform {
class Window;
}
class eTexture;
class eCamera;
class eMaterial;
struct eVertexFormat;
struct ePixelShader;

struct eScreenRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const eScreenRect&) const = default;
};

inline constexpr int32_t kDefaultScreenWidth = 640;
inline constexpr int32_t kDefaultScreenHeight = 480;
inline constexpr int32_t kMinScreenSize = 4;
inline constexpr int32_t kMaxScreenSize = 4096;  // the device's largest texture side
inline constexpr uint32_t kBoundTextureStages = 4;

namespace shaderflags {
inline constexpr uint32_t Vertex = 0x1;
inline constexpr uint32_t Pixel = 0x2;
}  // namespace shaderflags

struct VideoDeviceState {
    platform::VideoFactory* factory = nullptr;  // null before start-up and after release
    platform::VideoDevice* device = nullptr;
    platform::Window* window = nullptr;          // device window; may be null (no display)
    platform::DeviceCaps caps{};
    int32_t screenWidth = kDefaultScreenWidth, screenHeight = kDefaultScreenHeight;
    uint8_t fullScreen = 0;
    uint32_t shaderFlags = shaderflags::Vertex | shaderflags::Pixel;
    eScreenRect scissor{0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
    eScreenRect viewport{};
    platform::VideoTexture* stencilTarget = nullptr;
    int32_t stencilTargetSize[2] = {kDefaultScreenWidth, kDefaultScreenHeight};
    int32_t requestedStencilSize[2] = {kDefaultScreenWidth, kDefaultScreenHeight};
    int32_t stencilNesting = 0;
    platform::VideoSurface* savedRenderTarget = nullptr;
    platform::VideoViewport savedViewport{};
    float gamma = 0.5f;
    int32_t optionValue = 0;
    eTexture* boundTextures[kBoundTextureStages] = {};
    const eVertexFormat* currentVertexFormat = nullptr;
    const ePixelShader* currentPixelShader = nullptr;
    const eCamera* currentFog = nullptr;
    uint8_t alphaBlend = 0;
    uint8_t colorWriteAlpha = 1;
    eMaterial* currentMaterial = nullptr;
    uintptr_t textureRefreshKey = 0;  // holds a camera pointer
    eScreenRect screenRect{0, 0, kDefaultScreenWidth, kDefaultScreenHeight};
    platform::VideoFormat depthFormat = platform::VideoFormat::D24S8;
};

VideoDeviceState& GetVideoDeviceState();
// bit 0: vertex shaders are used; bit 1: pixel shaders are used.
uint32_t VideoShaderFlags();

// A recursive lock plus the id of the thread that entered it last (a diagnostic).
class VideoDeviceLock {
public:
    void Lock();
    void Unlock();
    [[nodiscard]] bool TryLock();
    platform::ThreadId Holder() const { return holder.load(); }

private:
    platform::RecursiveMutex mutex;
    std::atomic<platform::ThreadId> holder{platform::kNoThreadId};
};
VideoDeviceLock& GetVideoDeviceLock();

class VideoLockHold {
public:
    VideoLockHold() { GetVideoDeviceLock().Lock(); }
    ~VideoLockHold() { GetVideoDeviceLock().Unlock(); }
    VideoLockHold(const VideoLockHold&) = delete;
    VideoLockHold& operator=(const VideoLockHold&) = delete;
};

// Where the device's factory comes from (the software device by default).
using VideoFactoryMaker = std::function<platform::VideoFactory*()>;
void SetVideoFactoryMaker(VideoFactoryMaker maker);  // empty: the default

// ---- Start-up and device ----

// icon: 32 x 32 pixels 0xAARRGGBB or null for the program's own.
[[nodiscard]] bool VideoStartUp(const uint32_t* icon, platform::WindowProcedure procedure);
platform::Window* CreateMainWindow(const char* title, int32_t width, int32_t height, platform::WindowProcedure procedure,
                                   const uint32_t* icon);
void VideoDestroyMainWindow();  // at exit, after VideoReleaseDevice
[[nodiscard]] bool VideoSetFullScreen(platform::Window* window);
[[nodiscard]] bool VideoSetWindowed(platform::Window* window, int32_t width, int32_t height);
// Called with the device lock held.
[[nodiscard]] bool VideoCreateDevice(platform::VideoPresentParams* params);
bool VideoCheckCaps();
void VideoCreateStencilTarget(int32_t width, int32_t height);
void VideoSetStencilRender(bool begin, bool clear);
void VideoSetDefaultStates();
void VideoReleaseDevice();
// The shader flags the capabilities and the option "ffp" give.
uint32_t ShaderFlagsFromCaps(const platform::DeviceCaps& caps, bool fixedFunction);
// The adapter the option value selects among adapterCount.
uint32_t AdapterFromOption(const char* optionValue, uint32_t adapterCount);

// ---- Frame and state caches ----

void VideoBeginScene();
void VideoEndScene();
void VideoClear(bool clearColor, bool clearDepth, uint32_t color, float depth, const eScreenRect* rect);
void VideoGetResolution(int32_t* outWidth, int32_t* outHeight);
void SetDeviceViewport(const eScreenRect* rect);
void GetDeviceViewport(eScreenRect* outRect);
void SetDeviceScissorRect(const eScreenRect* rect);
void GetDeviceScissorRect(eScreenRect* outRect);
void VideoSetColorWriteAlpha(bool withAlpha);
void VideoSetAlphaBlend(bool enable);
// The whole back buffer as the current screen rectangle; its size is the size
// the stencil target is wanted at.
void SetScreenRect(const eScreenRect& rect);
// Unbinds stage 0-3 textures and clears their cache entries.
void VideoUnbindTextures();

void VideoSetGamma(float value);
float VideoGetGamma();
bool VideoIsGammaSupported();
// The ramp VideoSetGamma writes for g (without clamping the stored setting).
void BuildGammaRamp(float g, platform::VideoGammaRamp* outRamp);
void VideoSaveSettings();
bool VideoIsWideScreen();
void VideoSetOptionValue(int32_t value);
void VideoResetOptionValue();
