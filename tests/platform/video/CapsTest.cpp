/*
 * Checks what the video layer reports about itself and the test switch that can falsify it. A
 * table of start-up checks is run against the reported caps, first as they are and then with one
 * field spoiled at a time. Further tests cover the accepted formats, failures injected into chosen
 * calls, and guard bytes that reveal writes past a surface's pixels. The last test compares the
 * named constants with literal numbers, among them the masks that the table uses, so the two ways
 * of writing them can't drift apart.
 */
#include "platform/video/Caps.h"
#include "platform/video/DefaultStates.h"
#include "tests/platform/video/VideoTestSupport.h"
#include <functional>

using namespace platform;
using videotest::TestDevice;

namespace {

// The start-up checks in their order: each with a change of the caps that fails it.
struct CapsCheck {
    // Only used in the failure message, to tell which entry went wrong.
    const char* name;
    std::function<bool(const DeviceCaps&)> passes;
    // Must spoil this check and none before it in the list, since the search stops at the first
    // failure.
    std::function<void(DeviceCaps&)> breakIt;
};

const std::vector<CapsCheck>& StartUpChecks() {
    // Built once and kept, so an index found by FirstFailing names the same entry in every caller.
    // Most checks want all bits of a mask, and their change clears a single one: 0xDE without 0x40
    // is 0x9E, which no longer equals the mask. "square only" and "pow2" work the other way round
    // and are spoiled by setting a bit; for "pow2" that holds only while bit 0x100 is clear.
    // Limits are set just below what is needed, as in 65534 for 65535, or well below it.
    static const std::vector<CapsCheck> checks = {
        {"interval immediate", [](auto& c) { return (c.presentationIntervals & 0x80000000u) != 0; },
         [](auto& c) { c.presentationIntervals &= ~0x80000000u; }},
        {"interval one", [](auto& c) { return (c.presentationIntervals & 1) != 0; }, [](auto& c) { c.presentationIntervals &= ~1u; }},
        {"colour write", [](auto& c) { return (c.primitiveMiscCaps & 0x80) != 0; }, [](auto& c) { c.primitiveMiscCaps &= ~0x80u; }},
        {"blend op", [](auto& c) { return (c.primitiveMiscCaps & 0x800) != 0; }, [](auto& c) { c.primitiveMiscCaps &= ~0x800u; }},
        {"scissor", [](auto& c) { return (c.rasterCaps & 0x1000000) != 0; }, [](auto& c) { c.rasterCaps &= ~0x1000000u; }},
        {"z compare", [](auto& c) { return (c.zCmpCaps & 0xDE) == 0xDE; }, [](auto& c) { c.zCmpCaps &= ~0x40u; }},
        {"src blend", [](auto& c) { return (c.srcBlendCaps & 0x3FF) == 0x3FF; }, [](auto& c) { c.srcBlendCaps &= ~0x200u; }},
        {"dest blend", [](auto& c) { return (c.destBlendCaps & 0x3FF) == 0x3FF; }, [](auto& c) { c.destBlendCaps &= ~1u; }},
        {"alpha compare", [](auto& c) { return (c.alphaCmpCaps & 0xDE) == 0xDE; }, [](auto& c) { c.alphaCmpCaps &= ~2u; }},
        {"texture ops", [](auto& c) { return (c.textureCaps & 0x4405) == 0x4405; }, [](auto& c) { c.textureCaps &= ~0x4000u; }},
        {"square only", [](auto& c) { return (c.textureCaps & 0x20) == 0; }, [](auto& c) { c.textureCaps |= 0x20; }},
        {"pow2", [](auto& c) { return (c.textureCaps & 2) == 0 || (c.textureCaps & 0x100) != 0; }, [](auto& c) { c.textureCaps |= 2; }},
        {"filters", [](auto& c) { return (c.textureFilterCaps & 0x3030300) == 0x3030300; },
         [](auto& c) { c.textureFilterCaps &= ~0x20000u; }},
        {"address", [](auto& c) { return (c.textureAddressCaps & 0x15) == 0x15; }, [](auto& c) { c.textureAddressCaps &= ~0x10u; }},
        {"256 textures", [](auto& c) { return c.maxTextureWidth >= 256 && c.maxTextureHeight >= 256; },
         [](auto& c) { c.maxTextureHeight = 128; }},
        {"stage ops", [](auto& c) { return (c.textureOpCaps & 0x125F) == 0x125F; }, [](auto& c) { c.textureOpCaps &= ~0x1000u; }},
        {"blend stages", [](auto& c) { return c.maxTextureBlendStages >= 2; }, [](auto& c) { c.maxTextureBlendStages = 1; }},
        {"simultaneous textures", [](auto& c) { return c.maxSimultaneousTextures >= 2; }, [](auto& c) { c.maxSimultaneousTextures = 1; }},
        {"fixed function", [](auto& c) { return (c.vertexProcessingCaps & 0x19) == 0x19; },
         [](auto& c) { c.vertexProcessingCaps &= ~0x10u; }},
        {"lights", [](auto& c) { return c.maxActiveLights >= 1; }, [](auto& c) { c.maxActiveLights = 0; }},
        {"primitives", [](auto& c) { return c.maxPrimitiveCount >= 65535; }, [](auto& c) { c.maxPrimitiveCount = 65534; }},
        {"indices", [](auto& c) { return c.maxVertexIndex >= 65535; }, [](auto& c) { c.maxVertexIndex = 0xFFFF - 1; }},
        {"streams", [](auto& c) { return c.maxStreams >= 2; }, [](auto& c) { c.maxStreams = 1; }},
    };
    return checks;
}

// Returns the index of the first check that fails, or -1 if all pass. A result of 3 thus also says
// that checks 0 to 2 passed, while later ones were not tried.
int FirstFailing(const DeviceCaps& caps) {
    const auto& checks = StartUpChecks();
    for (size_t i = 0; i < checks.size(); ++i) {
        if (!checks[i].passes(caps)) return int(i);
    }
    return -1;
}

}  // namespace

TEST(Caps, PassEveryStartUpCheckAndEachFakedFieldFailsExactlyItsCheck) {
    TestDevice t;
    DeviceCaps caps;
    ASSERT_EQ(t.factory->GetDeviceCaps(0, DeviceKind::Hardware, &caps), VideoResult::Ok);
    // The unaltered caps must pass everything; otherwise the loop below could meet a failure that
    // it didn't cause.
    EXPECT_EQ(FirstFailing(caps), -1);
    EXPECT_EQ(caps.stencilCaps, 0u);
    EXPECT_EQ(caps.textureCaps & (texturecaps::SquareOnly | texturecaps::Pow2), 0u);
    EXPECT_EQ(caps.maxVertexShaderConst, 96u);
    EXPECT_NE(caps.caps2 & caps2::FullScreenGamma, 0u);
    const auto& checks = StartUpChecks();
    for (size_t i = 0; i < checks.size(); ++i) {
        // Each round starts from fresh caps, so the changes don't pile up and only one field is
        // wrong at a time.
        DeviceCaps fake = SoftwareDeviceCaps();
        checks[i].breakIt(fake);
        t.testSwitch->FakeCaps(fake);
        DeviceCaps reported;
        // The device existed before the caps were faked, so it must look them up on each request
        // and not keep those from its creation.
        EXPECT_EQ(t.device->GetDeviceCaps(&reported), VideoResult::Ok);
        EXPECT_EQ(FirstFailing(reported), int(i)) << checks[i].name;
    }
    // Power of two with the conditional exception passes; shader versions are reported as faked.
    DeviceCaps fake = SoftwareDeviceCaps();
    // The "pow2" check lets the power-of-two limit pass when the conditional bit is set as well,
    // so these two together must not fail it.
    fake.textureCaps |= texturecaps::Pow2 | texturecaps::NonPow2Conditional;
    fake.vertexShaderVersion = ShaderVersion(false, 2, 0);
    fake.pixelShaderVersion = ShaderVersion(true, 1, 0);
    t.testSwitch->FakeCaps(fake);
    EXPECT_EQ(t.factory->GetDeviceCaps(0, DeviceKind::Hardware, &caps), VideoResult::Ok);
    EXPECT_EQ(FirstFailing(caps), -1);
    // The upper half tells vertex (FFFE) from pixel (FFFF) shaders; below it come one byte for the
    // major and one for the minor version, so 2.0 ends in 0200.
    EXPECT_EQ(caps.vertexShaderVersion, 0xFFFE0200u);
    EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0100u);
}

TEST(Caps, FormatChecksAcceptTheListedFormatsOnly) {
    TestDevice t;
    struct Case { uint32_t usage; VideoFormat format; VideoResult expected; };
    // Whether a format is accepted depends on its usage: X8R8G8B8 is fine as a render target but
    // not as a plain texture, and Dxt1 the other way round. Of the depth formats tried here, D24X8
    // is accepted and D16 is not.
    const Case cases[] = {
        {0, VideoFormat::Dxt1, VideoResult::Ok},
        {0, VideoFormat::Dxt5, VideoResult::Ok},
        {0, VideoFormat::A8R8G8B8, VideoResult::Ok},
        {usage::RenderTarget, VideoFormat::A8R8G8B8, VideoResult::Ok},
        {usage::DepthStencil, VideoFormat::D24X8, VideoResult::Ok},
        {usage::RenderTarget, VideoFormat::X8R8G8B8, VideoResult::Ok},
        {0, VideoFormat::X8R8G8B8, VideoResult::NotAvailable},
        {0, VideoFormat(FourCharacterCode('D', 'X', 'T', '3')), VideoResult::NotAvailable},
        {0, VideoFormat(FourCharacterCode('Y', 'U', 'Y', '2')), VideoResult::NotAvailable},
        {usage::DepthStencil, VideoFormat::D16, VideoResult::NotAvailable},
        {usage::RenderTarget, VideoFormat::Dxt1, VideoResult::NotAvailable},
    };
    for (const Case& c : cases) {
        // The display format and the resource kind stay the same throughout; only usage and tested
        // format vary.
        EXPECT_EQ(t.factory->CheckDeviceFormat(0, DeviceKind::Hardware, VideoFormat::X8R8G8B8, c.usage, ResourceKind::Texture,
                                               c.format),
                  c.expected)
            << VideoFormatName(c.format) << " usage " << c.usage;
    }
    // Fakes the answer for one pair of usage and format. Dxt1 with the same usage must still be
    // accepted, which shows that the fake doesn't spread to other formats.
    t.testSwitch->FakeFormat(0, VideoFormat::Dxt5, VideoResult::NotAvailable);
    EXPECT_EQ(t.factory->CheckDeviceFormat(0, DeviceKind::Hardware, VideoFormat::X8R8G8B8, 0, ResourceKind::Texture,
                                           VideoFormat::Dxt5),
              VideoResult::NotAvailable);
    EXPECT_EQ(t.factory->CheckDeviceFormat(0, DeviceKind::Hardware, VideoFormat::X8R8G8B8, 0, ResourceKind::Texture,
                                           VideoFormat::Dxt1),
              VideoResult::Ok);
}

TEST(Caps, InjectedFailuresReturnTheirCodes) {
    TestDevice t;
    videotest::LogCapture log;
    auto params = videotest::Windowed(16, 16);
    VideoDevice* device = nullptr;
    // The numbers pick the first and the second CreateDevice call below, each with a code of its
    // own. The third call has no failure planned and must succeed, so a planned failure is spent
    // once it has happened.
    t.testSwitch->FailCall("CreateDevice", 1, VideoResult::OutOfVideoMemory);
    t.testSwitch->FailCall("CreateDevice", 2, VideoResult::NotAvailable);
    // The calls below ask for hardware vertex processing first and then for software, so each of
    // the two attempts meets its own error.
    const uint32_t hardware = createflags::HardwareVertexProcessing | createflags::Multithreaded;
    const uint32_t software = createflags::SoftwareVertexProcessing | createflags::Multithreaded;
    EXPECT_EQ(t.factory->CreateDevice(0, DeviceKind::Hardware, 1, hardware, &params, &device), VideoResult::OutOfVideoMemory);
    EXPECT_EQ(t.factory->CreateDevice(0, DeviceKind::Hardware, 1, software, &params, &device), VideoResult::NotAvailable);
    // A failed creation must not leave a pointer behind that a caller might release.
    EXPECT_EQ(device, nullptr);
    ASSERT_EQ(t.factory->CreateDevice(0, DeviceKind::Hardware, 1, software, &params, &device), VideoResult::Ok);
    device->Release();

    // "Creation" counts textures and buffers together: the first texture is number 1, so the
    // vertex buffer is number 2 and fails, and the next texture succeeds again.
    t.testSwitch->FailCall("Creation", 2, VideoResult::OutOfVideoMemory);
    VideoTexture* first = nullptr;
    VideoVertexBuffer* second = reinterpret_cast<VideoVertexBuffer*>(&params);  // must come back null
    VideoTexture* third = nullptr;
    EXPECT_EQ(t.device->CreateTexture(4, 4, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Managed, &first), VideoResult::Ok);
    EXPECT_EQ(t.device->CreateVertexBuffer(64, 0, 0, VideoPool::Managed, &second), VideoResult::OutOfVideoMemory);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(t.device->CreateTexture(4, 4, 1, 0, VideoFormat::A8R8G8B8, VideoPool::Managed, &third), VideoResult::Ok);
    first->Release();
    third->Release();

    t.testSwitch->FailCall("Reset", 1, VideoResult::InvalidCall);
    EXPECT_EQ(t.device->Reset(&params), VideoResult::InvalidCall);
    // The same parameters work on the second try, so the failed reset has not made the device
    // unusable.
    EXPECT_EQ(t.device->Reset(&params), VideoResult::Ok);
}

// A byte written just past a lockable surface's or texture level's pixels is seen at its unlock, and one
// written after the last unlock at release; each break counts once. Made before the switch: not guarded.
TEST(Caps, SurfaceGuardsCountWritesPastThePixels) {
    TestDevice t;
    videotest::LogCapture log;
    // Made before guarding is switched on and released at the very end, where it must not change
    // the count.
    VideoSurface* unguarded = nullptr;
    ASSERT_EQ(t.device->CreateOffscreenPlainSurface(6, 2, VideoFormat::Yuy2, VideoPool::SystemMem, &unguarded),
              VideoResult::Ok);
    t.testSwitch->GuardSurfaces(true);
    VideoSurface* plain = nullptr;
    VideoTexture* texture = nullptr;
    ASSERT_EQ(t.device->CreateOffscreenPlainSurface(6, 2, VideoFormat::Yuy2, VideoPool::SystemMem, &plain), VideoResult::Ok);
    // A level count of 0 asks for the full chain: 8x4, 4x2, 2x1 and 1x1. Level 2 used below is
    // therefore 2x1 and has a single row.
    ASSERT_EQ(t.device->CreateTexture(8, 4, 0, 0, VideoFormat::A8R8G8B8, VideoPool::Managed, &texture), VideoResult::Ok);
    // Writes the byte just past the locked pixels (rows of pitch bytes), or only looks.
    auto touch = [](auto lock, auto unlock, uint32_t rows, bool write) {
        VideoLockedRect locked;
        ASSERT_EQ(lock(&locked), VideoResult::Ok);
        // Pitch times rows is the size of the locked block, so minus 1 gives its last byte. With 2
        // rows and a pitch of 12, for example, byte 23 is inside and byte 24 is the first one past
        // the end.
        static_cast<uint8_t*>(locked.bits)[size_t(locked.pitch) * rows - 1] = 0x11;  // inside: no break
        if (write) static_cast<uint8_t*>(locked.bits)[size_t(locked.pitch) * rows] = 0x11;
        ASSERT_EQ(unlock(), VideoResult::Ok);
    };
    auto plainLock = [&](VideoLockedRect* l) { return plain->LockRect(l, nullptr, 0); };
    auto plainUnlock = [&] { return plain->UnlockRect(); };
    auto levelLock = [&](VideoLockedRect* l) { return texture->LockRect(2, l, nullptr, 0); };
    auto levelUnlock = [&] { return texture->UnlockRect(2); };
    // Writing the last byte that belongs to the pixels must not count, which pins the start of the
    // guard to the exact byte.
    touch(plainLock, plainUnlock, 2, false);
    touch(levelLock, levelUnlock, 1, false);
    EXPECT_EQ(t.testSwitch->BrokenGuards(), 0u);
    touch(plainLock, plainUnlock, 2, true);
    EXPECT_EQ(t.testSwitch->BrokenGuards(), 1u);
    touch(levelLock, levelUnlock, 1, true);
    EXPECT_EQ(t.testSwitch->BrokenGuards(), 2u);
    // Each of the two breaks so far has given one log entry.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.Has("UnlockRect: texture #"));
    // The stray byte was reported at the previous unlock, so another lock and unlock without a new
    // write must leave the count alone.
    touch(plainLock, plainUnlock, 2, false);
    EXPECT_EQ(t.testSwitch->BrokenGuards(), 2u) << "a break counts once";

    VideoLockedRect locked;
    ASSERT_EQ(plain->LockRect(&locked, nullptr, 0), VideoResult::Ok);
    // Worked out while the surface is locked but used after the unlock, to imitate code that holds
    // on to a pointer for too long.
    uint8_t* past = static_cast<uint8_t*>(locked.bits) + size_t(locked.pitch) * 2;
    ASSERT_EQ(plain->UnlockRect(), VideoResult::Ok);
    // No unlock follows this write, so only the check at release can find it. It lands on the
    // eighth byte past the pixels, not on the first one that was hit before, and must count as a
    // new break of the same surface.
    past[7] = 0;  // a late write through a kept pointer
    // The surface must be released before the count is read, because the release does the
    // checking.
    plain->Release();
    EXPECT_EQ(t.testSwitch->BrokenGuards(), 3u);
    EXPECT_TRUE(log.Has("Release: off-screen surface #"));
    // The texture's only break was already counted at its unlock, so its release adds nothing.
    texture->Release();
    unguarded->Release();
    EXPECT_EQ(t.testSwitch->BrokenGuards(), 3u);
}

TEST(Caps, QuotedNumbersMatchOurValues) {
    // The left number comes from our constants and the right one is written out by hand, so a
    // changed enumerator shows up here by name. Combined flags are compared as a whole: the six
    // compare flags must give 0xDE, the same mask that the "z compare" and "alpha compare" checks
    // use. Dxt5 holds its four characters with the first in the lowest byte, so 0x35545844 reads
    // 44 58 54 35, or D, X, T, 5. The "stage ops" row is stricter than the start-up check of that
    // name, as it allows no extra bits.
    const struct { const char* name; uint64_t ours; uint64_t quoted; } numbers[] = {
        {"ZENABLE", uint32_t(RenderState::ZEnable), 7},
        {"ZWRITEENABLE", uint32_t(RenderState::ZWriteEnable), 14},
        {"ALPHATESTENABLE", uint32_t(RenderState::AlphaTestEnable), 15},
        {"ZFUNC", uint32_t(RenderState::ZFunc), 23},
        {"SRCBLEND", uint32_t(RenderState::SrcBlend), 19},
        {"DESTBLEND", uint32_t(RenderState::DestBlend), 20},
        {"BLENDOP", uint32_t(RenderState::BlendOp), 171},
        {"SRCALPHA", uint32_t(BlendFactor::SrcAlpha), 5},
        {"INVSRCALPHA", uint32_t(BlendFactor::InvSrcAlpha), 6},
        {"ONE", uint32_t(BlendFactor::One), 2},
        {"ZERO", uint32_t(BlendFactor::Zero), 1},
        {"ADD", uint32_t(BlendOp::Add), 1},
        {"REVSUBTRACT", uint32_t(BlendOp::RevSubtract), 3},
        {"LESSEQUAL", uint32_t(CompareFunc::LessEqual), 4},
        {"CULL NONE", uint32_t(CullMode::None), 1},
        {"CULL CW", uint32_t(CullMode::Cw), 2},
        {"CULL CCW", uint32_t(CullMode::Ccw), 3},
        {"MODULATE", uint32_t(TextureOp::Modulate), 4},
        {"DISABLE", uint32_t(TextureOp::Disable), 1},
        {"DIFFUSE", uint32_t(TextureArg::Diffuse), 0},
        {"CURRENT", uint32_t(TextureArg::Current), 1},
        {"TEXTURE", uint32_t(TextureArg::Texture), 2},
        {"TFACTOR", uint32_t(TextureArg::TFactor), 3},
        {"CAMERASPACENORMAL", kTexCoordCameraSpaceNormal, 0x10000},
        {"DEVICELOST", uint32_t(VideoResult::DeviceLost), 0x88760868},
        {"A8R8G8B8", uint32_t(VideoFormat::A8R8G8B8), 21},
        {"X8R8G8B8", uint32_t(VideoFormat::X8R8G8B8), 22},
        {"D24S8", uint32_t(VideoFormat::D24S8), 75},
        {"D24X8", uint32_t(VideoFormat::D24X8), 77},
        {"D16", uint32_t(VideoFormat::D16), 80},
        {"DXT1 above 0x30303030", uint32_t(VideoFormat::Dxt1) > 0x30303030u, 1},
        {"DXT5", uint32_t(VideoFormat::Dxt5), 0x35545844},
        {"XYZ|DIFFUSE|TEX1", fvf::Xyz | fvf::Diffuse | fvf::Tex1, 322},
        {"XYZ|NORMAL|TEX1", fvf::Xyz | fvf::Normal | fvf::Tex1, 0x112},
        {"compare mask", comparecaps::Less | comparecaps::Equal | comparecaps::LessEqual | comparecaps::Greater |
                             comparecaps::GreaterEqual | comparecaps::Always, 0xDE},
        {"texture mask", texturecaps::Perspective | texturecaps::Alpha | texturecaps::Projected | texturecaps::MipMap, 0x4405},
        {"filter mask", filtercaps::MinPoint | filtercaps::MinLinear | filtercaps::MipPoint | filtercaps::MipLinear |
                            filtercaps::MagPoint | filtercaps::MagLinear, 0x3030300},
        {"address mask", addresscaps::Wrap | addresscaps::Clamp | addresscaps::IndependentUv, 0x15},
        {"vertex mask", vertexcaps::TexGen | vertexcaps::DirectionalLights | vertexcaps::PositionalLights, 0x19},
        {"stage ops", SoftwareDeviceCaps().textureOpCaps, 0x125F},
    };
    for (const auto& n : numbers) EXPECT_EQ(n.ours, n.quoted) << n.name;
}
