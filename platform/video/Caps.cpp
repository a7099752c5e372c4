/*
 * Builds the capability record of the software device and answers its format checks, and lets a
 * test switch stand in front of both. Caps and FormatAnswer look for a fake first and fall back to
 * the software answers, while CountCall turns registered failures into results for named calls.
 * Each VideoTestSwitch method takes the same non-recursive mutex, so one of them calling another
 * would deadlock; the shared fallbacks are free functions for that reason.
 */
#include "platform/video/Caps.h"

namespace platform {

// Fields not assigned here keep the zero defaults of DeviceCaps, and deviceKind stays Hardware.
// Limits come from the shared constants, so the report follows when a constant changes.
DeviceCaps SoftwareDeviceCaps() {
    DeviceCaps c;
    c.caps2 = caps2::FullScreenGamma;
    c.presentationIntervals = presentinterval::Immediate | presentinterval::One;
    c.primitiveMiscCaps = primitivemisc::MaskZ | primitivemisc::CullNone | primitivemisc::CullCw | primitivemisc::CullCcw |
                          primitivemisc::ColorWriteEnable | primitivemisc::BlendOp;
    c.rasterCaps = rastercaps::ZTest | rastercaps::FogVertex | rastercaps::FogTable | rastercaps::Anisotropy |
                   rastercaps::ScissorTest;
    c.zCmpCaps = comparecaps::All;
    c.alphaCmpCaps = comparecaps::All;
    c.srcBlendCaps = blendcaps::ZeroThroughInvDestColor;
    c.destBlendCaps = blendcaps::ZeroThroughInvDestColor;
    c.textureCaps = texturecaps::Perspective | texturecaps::Alpha | texturecaps::Projected | texturecaps::MipMap;
    c.textureFilterCaps = filtercaps::MinPoint | filtercaps::MinLinear | filtercaps::MinAnisotropic | filtercaps::MipPoint |
                          filtercaps::MipLinear | filtercaps::MagPoint | filtercaps::MagLinear | filtercaps::MagAnisotropic;
    c.textureAddressCaps = addresscaps::Wrap | addresscaps::Clamp | addresscaps::IndependentUv;
    c.maxTextureWidth = kMaxTextureSize;
    c.maxTextureHeight = kMaxTextureSize;
    c.maxAnisotropy = 16;
    c.stencilCaps = 0;
    // Bit n - 1 stands for operation n; exactly the operations the combiners build.
    for (TextureOp op : {TextureOp::Disable, TextureOp::SelectArg1, TextureOp::SelectArg2, TextureOp::Modulate,
                         TextureOp::Modulate2x, TextureOp::Add, TextureOp::Subtract, TextureOp::BlendTextureAlpha}) {
        // An operation numbered 4 sets 1 << 3 = 0x8. Each listed operation must be numbered 1 to
        // 32, because 0 would wrap the shift count.
        c.textureOpCaps |= 1u << (uint32_t(op) - 1);
    }
    c.maxTextureBlendStages = kTextureStages;
    c.maxSimultaneousTextures = kTextureStages;
    c.vertexProcessingCaps = vertexcaps::TexGen | vertexcaps::MaterialSource7 | vertexcaps::DirectionalLights |
                             vertexcaps::PositionalLights;
    c.maxActiveLights = 1;
    c.maxPrimitiveCount = kMaxPrimitiveCount;
    c.maxVertexIndex = kMaxVertexIndex;
    c.maxStreams = kStreams;
    c.maxStreamStride = kMaxStreamStride;
    // Packs to 0xFFFE0101 for vertex shaders; the pixel version below packs to 0xFFFF0101.
    c.vertexShaderVersion = ShaderVersion(false, 1, 1);
    c.maxVertexShaderConst = kVertexConstants;
    c.pixelShaderVersion = ShaderVersion(true, 1, 1);
    return c;
}

// The usage word is compared as a whole, so a combination such as RenderTarget with DepthStencil
// matches no case and gives NotAvailable.
VideoResult SoftwareFormatAnswer(uint32_t usageBits, ResourceKind resource, VideoFormat format) {
    if (resource != ResourceKind::Texture && resource != ResourceKind::Surface) return VideoResult::NotAvailable;
    switch (usageBits) {
        case 0:
            if (format == VideoFormat::Dxt1 || format == VideoFormat::Dxt5 || format == VideoFormat::A8R8G8B8)
                return VideoResult::Ok;
            break;
        case usage::RenderTarget:
            if (format == VideoFormat::A8R8G8B8 || format == VideoFormat::X8R8G8B8) return VideoResult::Ok;
            break;
        case usage::DepthStencil:
            if (format == VideoFormat::D24X8) return VideoResult::Ok;
            break;
        default:
            break;
    }
    return VideoResult::NotAvailable;
}

void VideoTestSwitch::FakeCaps(const DeviceCaps& fake) {
    std::lock_guard<std::mutex> hold(mutex);
    caps = fake;
}

void VideoTestSwitch::FakeFormat(uint32_t usageBits, VideoFormat format, VideoResult answer) {
    std::lock_guard<std::mutex> hold(mutex);
    // Fakes are appended and FormatAnswer takes the first match, so a second fake for the same
    // usage and format has no effect until Clear.
    formats.push_back({usageBits, format, answer});
}

void VideoTestSwitch::FailCall(const std::string& call, uint32_t nth, VideoResult result) {
    std::lock_guard<std::mutex> hold(mutex);
    // seen starts at 0, so nth counts from this registration and not from the start of the device.
    failures.push_back({call, nth, result, 0});
}

// The counts in seen go away with their entries. The broken-guard count survives, like the guard
// switch.
void VideoTestSwitch::Clear() {
    std::lock_guard<std::mutex> hold(mutex);
    caps.reset();
    formats.clear();
    failures.clear();
}

DeviceCaps VideoTestSwitch::Caps() {
    std::lock_guard<std::mutex> hold(mutex);
    return caps ? *caps : SoftwareDeviceCaps();
}

VideoResult VideoTestSwitch::FormatAnswer(uint32_t usageBits, ResourceKind resource, VideoFormat format) {
    std::lock_guard<std::mutex> hold(mutex);
    for (const FormatFake& fake : formats) {
        // The resource kind is not compared, so a fake also answers for kinds that
        // SoftwareFormatAnswer would refuse.
        if (fake.usage == usageBits && fake.format == format) return fake.answer;
    }
    return SoftwareFormatAnswer(usageBits, resource, format);
}

VideoResult VideoTestSwitch::CountCall(const std::string& call) {
    std::lock_guard<std::mutex> hold(mutex);
    // "CreateTexture" also counts towards "Creation" entries; "CreateDevice" matches only entries
    // of its own name.
    const bool isCreation = call.starts_with("Create") && call != "CreateDevice";
    VideoResult result = VideoResult::Ok;
    for (Failure& failure : failures) {
        if (failure.call != call && !(isCreation && failure.call == "Creation")) continue;
        ++failure.seen;
        // The first matching entry that gives a failure wins, but later ones still advance seen.
        // With "CreateTexture" set to fail at 2 and "Creation" at 3, the second CreateTexture call
        // fails through the first entry and the third through the other.
        if (result == VideoResult::Ok && (failure.nth == 0 || failure.nth == failure.seen)) result = failure.result;
    }
    return result;
}

void VideoTestSwitch::GuardSurfaces(bool on) {
    std::lock_guard<std::mutex> hold(mutex);
    guardSurfaces = on;
}

bool VideoTestSwitch::GuardsSurfaces() {
    std::lock_guard<std::mutex> hold(mutex);
    return guardSurfaces;
}

uint32_t VideoTestSwitch::BrokenGuards() {
    std::lock_guard<std::mutex> hold(mutex);
    return brokenGuards;
}

void VideoTestSwitch::CountBrokenGuard() {
    std::lock_guard<std::mutex> hold(mutex);
    ++brokenGuards;
}

}  // namespace platform
