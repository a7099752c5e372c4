#pragma once
// What the software device can do, reported as capability words, and its
// answers to format checks. VideoTestSwitch lets tests replace those reports,
// make named calls fail with a chosen result and guard lockable pixels with
// canary bytes; it never changes what the device actually does.
#include "platform/video/VideoTypes.h"
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

namespace caps2 {
constexpr uint32_t FullScreenGamma = 0x20000;
}
namespace primitivemisc {
constexpr uint32_t MaskZ = 0x2, CullNone = 0x10, CullCw = 0x20, CullCcw = 0x40, ColorWriteEnable = 0x80, BlendOp = 0x800;
}
namespace rastercaps {
constexpr uint32_t ZTest = 0x10, FogVertex = 0x80, FogTable = 0x100, MipMapLodBias = 0x2000, Anisotropy = 0x20000,
                   ScissorTest = 0x1000000;
}
namespace comparecaps {
constexpr uint32_t Never = 0x1, Less = 0x2, Equal = 0x4, LessEqual = 0x8, Greater = 0x10, NotEqual = 0x20,
                   GreaterEqual = 0x40, Always = 0x80, All = 0xFF;
}
namespace blendcaps {
constexpr uint32_t ZeroThroughInvDestColor = 0x3FF;  // the ten factors Zero .. InvDestColor
}
namespace texturecaps {
constexpr uint32_t Perspective = 0x1, Pow2 = 0x2, Alpha = 0x4, SquareOnly = 0x20, NonPow2Conditional = 0x100,
                   Projected = 0x400, MipMap = 0x4000;
}
namespace filtercaps {
constexpr uint32_t MinPoint = 0x100, MinLinear = 0x200, MinAnisotropic = 0x400, MipPoint = 0x10000, MipLinear = 0x20000,
                   MagPoint = 0x1000000, MagLinear = 0x2000000, MagAnisotropic = 0x4000000;
}
namespace addresscaps {
constexpr uint32_t Wrap = 0x1, Mirror = 0x2, Clamp = 0x4, Border = 0x8, IndependentUv = 0x10;
}
namespace vertexcaps {
constexpr uint32_t TexGen = 0x1, MaterialSource7 = 0x2, DirectionalLights = 0x8, PositionalLights = 0x10, LocalViewer = 0x20;
}
constexpr uint32_t ShaderVersion(bool pixel, uint32_t major, uint32_t minor) {
    return (pixel ? 0xFFFF0000u : 0xFFFE0000u) | major << 8 | minor;
}

struct DeviceCaps {
    DeviceKind deviceKind = DeviceKind::Hardware;
    uint32_t adapter = 0;
    uint32_t caps2 = 0;
    uint32_t presentationIntervals = 0;
    uint32_t primitiveMiscCaps = 0;
    uint32_t rasterCaps = 0;
    uint32_t zCmpCaps = 0;
    uint32_t srcBlendCaps = 0;
    uint32_t destBlendCaps = 0;
    uint32_t alphaCmpCaps = 0;
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t textureAddressCaps = 0;
    uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
    uint32_t maxAnisotropy = 0;
    uint32_t stencilCaps = 0;
    uint32_t textureOpCaps = 0;
    uint32_t maxTextureBlendStages = 0;
    uint32_t maxSimultaneousTextures = 0;
    uint32_t vertexProcessingCaps = 0;
    uint32_t maxActiveLights = 0;
    uint32_t maxPrimitiveCount = 0;
    uint32_t maxVertexIndex = 0;
    uint32_t maxStreams = 0;
    uint32_t maxStreamStride = 0;
    uint32_t vertexShaderVersion = 0;
    uint32_t maxVertexShaderConst = 0;
    uint32_t pixelShaderVersion = 0;
};

// Limits the device enforces (and reports).
constexpr uint32_t kMaxTextureSize = 4096;
constexpr uint32_t kMaxBackBufferSize = 8192;
constexpr uint32_t kTextureStages = 4;
constexpr uint32_t kStreams = 2;
constexpr uint32_t kMaxStreamStride = 255;
constexpr uint32_t kVertexConstants = 96;
constexpr uint32_t kPixelConstants = 8;
constexpr uint32_t kMaxPrimitiveCount = 65535;
constexpr uint32_t kMaxVertexIndex = 65535;
constexpr uint64_t kVideoMemoryBytes = uint64_t(1) << 31;  // budget of all resources of one device

DeviceCaps SoftwareDeviceCaps();
// The device's own answer to a format check for adapter format X8R8G8B8.
VideoResult SoftwareFormatAnswer(uint32_t usage, ResourceKind resource, VideoFormat format);

class VideoTestSwitch {
public:
    // Reports: a replaced caps record and format answers.
    void FakeCaps(const DeviceCaps& caps);
    void FakeFormat(uint32_t usage, VideoFormat format, VideoResult answer);
    // The nth call (1-based; 0: every call) named `call` fails with `result`. Names are the
    // call names ("CreateDevice", "Reset", "CreateTexture", ...); "Creation" counts every
    // resource creation of a device together.
    void FailCall(const std::string& call, uint32_t nth, VideoResult result);
    // Fakes and failures end; the surface guard stays as it is.
    void Clear();
    // Canary bytes after the pixels of every lockable surface and texture level
    // made from now on, checked at each unlock and at release. A broken canary
    // logs one line, is counted and is written anew (each break counts once).
    void GuardSurfaces(bool on);
    bool GuardsSurfaces();
    uint32_t BrokenGuards();
    void CountBrokenGuard();

    DeviceCaps Caps();
    VideoResult FormatAnswer(uint32_t usage, ResourceKind resource, VideoFormat format);
    // Counts the call and gives the injected result, or Ok.
    VideoResult CountCall(const std::string& call);

private:
    struct FormatFake { uint32_t usage; VideoFormat format; VideoResult answer; };
    struct Failure { std::string call; uint32_t nth; VideoResult result; uint32_t seen; };
    std::mutex mutex;
    std::optional<DeviceCaps> caps;
    std::vector<FormatFake> formats;
    std::vector<Failure> failures;
    bool guardSurfaces = false;
    uint32_t brokenGuards = 0;
};

}  // namespace platform
