/*
 * Tests the video device module from outside: what size, gamma, mode and adapter start-up chooses,
 * which missing capabilities stop it, and how state changes reach the device. A typical test
 * prepares options, registry values or planned failures, starts the device, calls the module's
 * functions, and then compares up to three views of the result: the device read through
 * Software(), the call lines kept by Recording(), and the module's own caches in
 * GetVideoDeviceState(). Whatever steers creation has to be in place before the start. Fatal paths
 * run as death tests, and one group shows real frames on a virtual X server and reads its screen
 * back.
 */
#include "engine/video/eVideoDevice.h"

#include "cCore/cCommandLine.h"
#include "cCore/cRegistryKey.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/world/eConfigBase.h"
#include "platform/os/FloatControl.h"
#include "platform/video/DefaultStates.h"
#include "platform/video/VideoLog.h"
#include "platform/video/WindowFrameSink.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/VirtualDisplay.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

using namespace platform;
using namespace videokit;

namespace {

// Asks the device itself and not the module's caches, so a test sees what actually arrived there.
// A failed query marks the test as failed but lets it go on with 0.
uint32_t RenderStateOf(RenderState state) {
    uint32_t value = 0;
    EXPECT_TRUE(Succeeded(Software()->GetRenderState(state, &value)));
    return value;
}

// Copies the bytes instead of converting the number, because gamma and the bump map states travel
// as 32-bit integers holding a float's pattern: 0.25f becomes 0x3E800000, where a conversion would
// give 0.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

}  // namespace

// ---- Start-up from configuration, registry and options ----

struct StartUpCase {
    const char* name;
    // When empty, no eConfigBase exists at all during start-up, which is a different case from
    // index 0.
    std::optional<uint32_t> resolutionIndex;  // a configuration with this index
    // An empty optional leaves the value out of the registry, so start-up meets a missing entry
    // and not a zero.
    std::optional<uint32_t> registryWidth, registryHeight;
    std::optional<float> registryGamma;
    // Reaches start-up only together with resolutionIndex, since the test builds a configuration
    // only then. Rows that set the flag therefore give index 0 as well.
    uint8_t configFlag = 0;
    const char* options = "";
    int32_t width, height;
    float gamma;
    bool fullScreen = false;
    // One line is expected for each refused value: widths 2 and 3 and heights 5000 and 4097 in
    // SidesOutOfBoundsKeepDefault make 4. Gamma that is clamped, or that is NaN or infinite in the
    // registry, is expected to log none.
    size_t settingsLines = 0;  // "video settings:" log lines for the refused values
};

// The rows fix an order of precedence: built-in 640 x 480, then the configuration's resolution
// index, then the registry, then the options. A refused value falls back to the layer below for
// that value alone, so in OptionNotANumberIgnored "/width wide" leaves the registry's 800 while
// the height stays 480. For the mode, /fullscreen beats /windowed, and /windowed beats the
// configuration flag.
const StartUpCase kStartUpCases[] = {
    {"NoConfiguration", {}, {}, {}, {}, 0, "", 640, 480, 0.5f},
    {"ResolutionIndex7", 7, {}, {}, {}, 0, "", 1280, 720, 0.5f},
    {"IndexOutOfRange", 11, {}, {}, {}, 0, "", 640, 480, 0.5f, false, 1},
    {"RegistryOverridesDefault", 7, 800, 600, {}, 0, "", 800, 600, 0.5f},
    {"OptionsOverrideRegistry", {}, 800, 600, {}, 0, "/width 1024 /height 768", 1024, 768, 0.5f},
    {"SidesOutOfBoundsKeepDefault", {}, 2, 5000, {}, 0, "/width 3 /height 4097", 640, 480, 0.5f, false, 4},
    {"OptionNotANumberIgnored", {}, 800, {}, {}, 0, "/width wide /gamma dark", 800, 480, 0.5f, false, 2},
    {"OptionParsedInTheCLocale", {}, {}, {}, {}, 0, "/gamma 0,75", 640, 480, 0.5f, false, 1},
    {"GammaOptionClampedHigh", {}, {}, {}, {}, 0, "/gamma 1.7", 640, 480, 1.0f},
    {"GammaOptionClampedLow", {}, {}, {}, {}, 0, "/gamma -2", 640, 480, 0.0f},
    {"RegistryGammaClampedBySetGamma", {}, {}, {}, 1.5f, 0, "", 640, 480, 1.0f},
    {"RegistryGammaNaN", {}, {}, {}, std::nanf(""), 0, "", 640, 480, 0.5f},
    {"RegistryGammaInfinite", {}, {}, {}, INFINITY, 0, "", 640, 480, 0.5f},
    {"FullScreenOption", {}, {}, {}, {}, 0, "/fullscreen", 640, 480, 0.5f, true},
    {"FullScreenBeatsWindowed", {}, {}, {}, {}, 0, "/windowed /fullscreen", 640, 480, 0.5f, true},
    {"WindowedBeatsConfigFlag", 0, {}, {}, {}, 1, "/windowed", 640, 480, 0.5f, false},
    {"ConfigFlagFullScreen", 0, {}, {}, {}, 1, "", 640, 480, 0.5f, true},
};

class StartUp : public VideoTest, public testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUp, TakesSizeGammaAndMode) {
    const StartUpCase& c = GetParam();
    kit::TempFolder folder;
    kit::ScopedEnvironment environment;
    // Must come before the first cRegistryKey is opened, so that the values written here and those
    // start-up reads both live under this case's folder and do not carry over from one row to the
    // next.
    environment.Set("XDG_CONFIG_HOME", folder.Path().c_str());
    {
        // The enclosing block ends the key's life before VideoStartUp reads the same values.
        cRegistryKey key("Video");
        if (c.registryWidth) {
            ASSERT_TRUE(key.WriteDword("Width", *c.registryWidth));
        }
        if (c.registryHeight) {
            ASSERT_TRUE(key.WriteDword("Height", *c.registryHeight));
        }
        if (c.registryGamma) {
            // The registry holds gamma as a DWORD with the float's bits, 1.5f as 0x3FC00000.
            // Writing the pattern also lets NaN and infinity reach start-up unchanged.
            ASSERT_TRUE(key.WriteDword("Gamma", Bits(*c.registryGamma)));
        }
    }
    // Never handed to VideoStartUp, so start-up can only learn of it through what constructing the
    // object does. It is declared at function scope to stay alive through that call.
    std::optional<eConfigBase> config;
    if (c.resolutionIndex) {
        config.emplace();
        config->resolutionIndex = *c.resolutionIndex;
        config->flag = c.configFlag;
    }
    SetOptions(c.options);
    std::vector<std::string> logged;
    // The sink refers to the local vector, so it must not outlive this test. The rfind from
    // position 0 is a prefix test, which keeps other log lines out of the count.
    SetVideoLogSink([&](const std::string& line) {
        if (line.rfind("video settings:", 0) == 0) logged.push_back(line);
    });
    // The result is kept and not asserted at once: a failing ASSERT returns from the test, and the
    // sink has to be replaced before that can happen.
    const bool started = VideoStartUp(nullptr, NullWindowProc);
    SetVideoLogSink([](const std::string&) {});
    ASSERT_TRUE(started);
    EXPECT_EQ(logged.size(), c.settingsLines) << testing::PrintToString(logged);
    int32_t width = 0, height = 0;
    VideoGetResolution(&width, &height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    // Exact comparison works because the expected values 0, 0.5 and 1 have exact float forms.
    EXPECT_EQ(VideoGetGamma(), c.gamma);
    EXPECT_EQ(GetVideoDeviceState().fullScreen, c.fullScreen ? 1 : 0);
    // The back buffer keeps the size in both modes.
    VideoSurface* back = nullptr;
    ASSERT_TRUE(Succeeded(Software()->GetBackBuffer(0, 0, &back)));
    VideoSurfaceDesc desc;
    EXPECT_EQ(back->GetDesc(&desc), VideoResult::Ok);
    // The description was copied out above, so the reference from GetBackBuffer can go before the
    // sizes are compared.
    back->Release();
    EXPECT_EQ(desc.width, uint32_t(c.width));
    EXPECT_EQ(desc.height, uint32_t(c.height));
}

// The row's name becomes part of the test's name, so names in the table must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(VideoStartUp, StartUp, testing::ValuesIn(kStartUpCases),
                         [](const testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });

// The option counts adapters from 1 while the device takes an index from 0, so "/adapter 2" picks
// index 1. With two adapters, 0, -1, 3 and a word all fall back to index 0.
TEST_F(VideoTest, AdapterOption) {
    struct Case { const char* options; uint32_t adapters; uint32_t chosen; };
    for (const Case& c : {Case{"/adapter 0", 2, 0}, Case{"/adapter -1", 2, 0}, Case{"/adapter 3", 2, 0},
                          Case{"/adapter 2", 2, 1}, Case{"/adapter 1", 2, 0}, Case{"/adapter two", 2, 0}}) {
        record.adapterCount = c.adapters;
        // Emptied on each pass so that the single expected entry belongs to this case's start. The
        // release at the end of the pass likewise lets the next case create its own device.
        record.createAdapters.clear();
        SetOptions(c.options);
        StartWindowed();
        ASSERT_EQ(record.createAdapters.size(), 1u) << c.options;
        EXPECT_EQ(record.createAdapters[0], c.chosen) << c.options;
        VideoReleaseDevice();
    }
}

// ---- Start-up in a window ----

struct WindowModeCase {
    const char* name;
    const char* options;
    uint32_t windowWidth, windowHeight;  // the window as the program sees it
    uint32_t seenWidth, seenHeight;      // the part of the 160 x 120 screen checked, from the top left
    // A half-open range: frameLeft is part of the frame, frameRight is not. Full screen, the 40 x
    // 40 frame grows to 120 x 120 on a 160 x 120 desktop, which leaves (160 - 120) / 2 = 20
    // columns on each side, so the frame starts at column 20.
    uint32_t frameLeft, frameRight;      // columns of the frame there; the rest must be black bars
};

// Windowed, the window is the back buffer's size at the top left. Full
// screen, the window takes the desktop and a square frame gets side bars of
// 20 columns. With no window manager the server keeps the window's area at
// the size it was made with, so only its top left 40 x 40 reaches the screen:
// the left bar and the frame's first 20 columns.
const WindowModeCase kWindowModes[] = {
    {"Windowed", "/windowed /width 40 /height 30", 40, 30, 40, 30, 0, 40},
    {"FullScreen", "/fullscreen /width 40 /height 40", 160, 120, 40, 40, 20, 40},
};

class WindowedStartUp : public VideoTest, public testing::WithParamInterface<WindowModeCase> {};

TEST_P(WindowedStartUp, ShowsFramesInTheWindow) {
    const WindowModeCase& c = GetParam();
    if (!kit::FindProgram("Xvfb")) GTEST_SKIP() << "Xvfb not installed: start-up in a window not tested";
    kit::TempFolder folder;  // goes after the server has stopped
    kit::VirtualServer server(folder.Path(), folder / "server.log");
    ASSERT_FALSE(server.Display().empty()) << folder.ReadFile("server.log");
    kit::ScopedEnvironment environment;
    kit::UseVirtualDisplay(server, &environment);
    environment.Set("XDG_CONFIG_HOME", folder.Path().c_str());
    // The device and the window go while their display still runs.
    struct Release {
        // Being a destructor, this also runs when an ASSERT leaves the test early. The object is
        // declared after the server and the environment and is therefore destroyed before them.
        // The device goes first because it shows its frames in the window.
        ~Release() {
            VideoReleaseDevice();
            VideoDestroyMainWindow();
        }
    } release;

    SetVideoFactoryMaker({});  // the program's own factory, which shows frames in the window
    SetOptions(c.options);
    ASSERT_TRUE(VideoStartUp(nullptr, NullWindowProc));
    ASSERT_NE(VideoWindowFrameSink(), nullptr);
    // The mask drops the alpha byte, since the screen image is compared as 24-bit colour:
    // 0xFF30A050 is looked for as 0x30A050.
    const uint32_t colour = 0xFF30A050, rgb = colour & 0xFFFFFF;
    kit::ScreenImage screen;
    // Tells whether the screen now matches the row pixel by pixel. An unreadable file or an
    // unexpected size counts as "not yet" and not as a failure, so the loop below simply tries
    // again.
    auto shown = [&] {
        if (!kit::ReadScreenFile(folder / "Xvfb_screen0", &screen) || screen.width != 160 || screen.height != 120) {
            return false;
        }
        for (uint32_t y = 0; y < c.seenHeight; ++y) {
            for (uint32_t x = 0; x < c.seenWidth; ++x) {
                // Columns outside the frame must be black, which is what proves the side bars. In
                // the windowed row the range 0 to 40 covers the whole checked width, so no bar is
                // expected.
                if (screen.At(x, y) != (x >= c.frameLeft && x < c.frameRight ? rgb : 0u)) return false;
            }
        }
        return true;
    };
    bool found = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The server shows the window and its contents in its own time, so one frame may not be
    // enough. Each pass draws a full frame, handles waiting window events and looks again, for at
    // most 10 seconds. The steady clock keeps that limit independent of changes to the system
    // time.
    while (!found && std::chrono::steady_clock::now() < until) {
        VideoBeginScene();
        VideoClear(true, true, colour, 1.0f, nullptr);
        VideoEndScene();
        VideoPresent();
        (void)GetEventPump().DispatchPending();
        found = shown();
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The point (30, 10) lies inside the frame in both rows, so its colour is a useful hint on
    // failure. The check for an empty image covers the case where no screen could ever be read.
    EXPECT_TRUE(found) << "frame not on the screen; at (30, 10) " << std::hex
                       << (screen.rgb.empty() ? 0u : screen.At(30, 10));
    EXPECT_TRUE(VideoWindowFrameSink()->IsDrawing());
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(GetVideoDeviceState().window->GetSize(width, height));
    EXPECT_EQ(width, c.windowWidth);
    EXPECT_EQ(height, c.windowHeight);
    // Compares the window with the module's own flag, so one line serves the windowed and the
    // full-screen row.
    EXPECT_EQ(GetVideoDeviceState().window->IsFullscreen(), GetVideoDeviceState().fullScreen != 0);
}

INSTANTIATE_TEST_SUITE_P(VideoStartUp, WindowedStartUp, testing::ValuesIn(kWindowModes),
                         [](const testing::TestParamInfo<WindowModeCase>& info) { return std::string(info.param.name); });

// ---- Capability checks ----

struct CapsRow {
    const char* message;
    // Spoils exactly one thing, either a field of the capabilities or the answer to one format
    // query, so that the row's message is the one that ends start-up.
    std::function<void(DeviceCaps&, VideoTestSwitch&)> breakIt;
};

// Numeric limits are set just below the accepted value, such as 255 for 256 textures or 65534 for
// a 64K count. SquareOnly and Pow2 are restrictions, so those rows set the bit where the others
// clear one.
const CapsRow kCapsRows[] = {
    {"Presentation interval immediate is not supported.", [](DeviceCaps& c, VideoTestSwitch&) { c.presentationIntervals &= ~presentinterval::Immediate; }},
    {"Presentation interval one is not supported.", [](DeviceCaps& c, VideoTestSwitch&) { c.presentationIntervals &= ~presentinterval::One; }},
    {"Color write masks are not supported", [](DeviceCaps& c, VideoTestSwitch&) { c.primitiveMiscCaps &= ~primitivemisc::ColorWriteEnable; }},
    {"Blendop is not supported", [](DeviceCaps& c, VideoTestSwitch&) { c.primitiveMiscCaps &= ~primitivemisc::BlendOp; }},
    {"Scissor test is not available", [](DeviceCaps& c, VideoTestSwitch&) { c.rasterCaps &= ~rastercaps::ScissorTest; }},
    {"Z Compare functions are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.zCmpCaps &= ~comparecaps::GreaterEqual; }},
    {"SrcFunc functions are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.srcBlendCaps &= ~0x200u; }},
    {"DstFunc functions are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.destBlendCaps &= ~0x1u; }},
    {"Alpha Compare are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.alphaCmpCaps &= ~comparecaps::Always; }},
    {"Texture ops are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.textureCaps &= ~texturecaps::Projected; }},
    {"Non square textures are not supported", [](DeviceCaps& c, VideoTestSwitch&) { c.textureCaps |= texturecaps::SquareOnly; }},
    {"Non power 2 render targets are not available", [](DeviceCaps& c, VideoTestSwitch&) { c.textureCaps |= texturecaps::Pow2; }},
    {"Texture Filters are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.textureFilterCaps &= ~filtercaps::MipPoint; }},
    {"Texture address modes are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.textureAddressCaps &= ~addresscaps::IndependentUv; }},
    {"256 textures are not supported", [](DeviceCaps& c, VideoTestSwitch&) { c.maxTextureHeight = 255; }},
    {"Texture stage ops are not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.textureOpCaps &= ~0x200u; }},
    {"Not enough blend stages", [](DeviceCaps& c, VideoTestSwitch&) { c.maxTextureBlendStages = 1; }},
    {"Not enough simultaneous textures", [](DeviceCaps& c, VideoTestSwitch&) { c.maxSimultaneousTextures = 1; }},
    {"Fixed function pipeline not fully supported", [](DeviceCaps& c, VideoTestSwitch&) { c.vertexProcessingCaps &= ~vertexcaps::TexGen; }},
    {"Not enough hardware lights", [](DeviceCaps& c, VideoTestSwitch&) { c.maxActiveLights = 0; }},
    {"Prim count < 64K", [](DeviceCaps& c, VideoTestSwitch&) { c.maxPrimitiveCount = 65534; }},
    {"Index count < 64K", [](DeviceCaps& c, VideoTestSwitch&) { c.maxVertexIndex = 65534; }},
    {"Not enough vertex streams", [](DeviceCaps& c, VideoTestSwitch&) { c.maxStreams = 1; }},
    {"Texture format DXT1 not supported", [](DeviceCaps&, VideoTestSwitch& s) { s.FakeFormat(0, VideoFormat::Dxt1, VideoResult::NotAvailable); }},
    {"Texture format DXT5 not supported", [](DeviceCaps&, VideoTestSwitch& s) { s.FakeFormat(0, VideoFormat::Dxt5, VideoResult::NotAvailable); }},
    {"Texture format A8R8G8B8 not supported", [](DeviceCaps&, VideoTestSwitch& s) { s.FakeFormat(0, VideoFormat::A8R8G8B8, VideoResult::NotAvailable); }},
    {"Render target format A8R8G8B8 not supported", [](DeviceCaps&, VideoTestSwitch& s) { s.FakeFormat(usage::RenderTarget, VideoFormat::A8R8G8B8, VideoResult::NotAvailable); }},
    {"Depth texture not supported", [](DeviceCaps&, VideoTestSwitch& s) { s.FakeFormat(usage::DepthStencil, VideoFormat::D24X8, VideoResult::NotAvailable); }},
};

// The parameter is an index into kCapsRows, and the range is taken from the table's size, so a new
// row is run without further changes here. The count of 28 in the test below does have to follow.
class CapsCheck : public VideoTest, public testing::WithParamInterface<size_t> {};

TEST_P(CapsCheck, OneFailingRowEndsWithItsMessage) {
    const CapsRow& row = kCapsRows[GetParam()];
    // Starts from the software device's full capabilities, so nothing but the broken entry differs
    // from a device that passes.
    DeviceCaps caps = SoftwareDeviceCaps();
    row.breakIt(caps, *record.testSwitch);
    record.testSwitch->FakeCaps(caps);
    const std::string expected = std::string("Cannot Initialize video: ") + row.message;
    // The statement runs in a child process, which leaves this process without a device. HasSubstr
    // matches the text literally, so the dots in the messages are not taken as pattern characters.
    EXPECT_DEATH((void)VideoSetWindowed(nullptr, 640, 480), testing::HasSubstr(expected));
}

INSTANTIATE_TEST_SUITE_P(VideoCheckCaps, CapsCheck, testing::Range(size_t(0), std::size(kCapsRows)));

TEST_F(VideoTest, FullCapsPassAllTwentyEightRows) {
    EXPECT_EQ(std::size(kCapsRows), 28u);
    StartWindowed();
    EXPECT_TRUE(VideoCheckCaps());
}

TEST_F(VideoTest, ShaderFlagsFromVersions) {
    struct Case { uint32_t vsMajor, vsMinor, psMajor, psMinor; bool ffp; uint32_t flags; };
    // Bit 0 stands for vertex shaders and bit 1 for pixel shaders, each from version 1.1 on.
    // Vertex 2.0 with pixel 1.0 gives 1, while vertex 1.0 with pixel 2.0 gives 0, so pixel shaders
    // alone earn nothing. Asking for the fixed pipeline gives 0 whatever the versions are.
    for (const Case& c : {Case{1, 1, 1, 1, false, 3}, Case{2, 0, 1, 0, false, 1}, Case{1, 0, 2, 0, false, 0},
                          Case{1, 1, 1, 1, true, 0}}) {
        DeviceCaps caps = SoftwareDeviceCaps();
        // The first argument selects the kind of version word: false for vertex shaders, true for
        // pixel shaders.
        caps.vertexShaderVersion = ShaderVersion(false, c.vsMajor, c.vsMinor);
        caps.pixelShaderVersion = ShaderVersion(true, c.psMajor, c.psMinor);
        EXPECT_EQ(ShaderFlagsFromCaps(caps, c.ffp), c.flags) << c.vsMajor << "." << c.vsMinor << " " << c.psMajor;
    }
    SetOptions("/ffp");
    StartWindowed();
    EXPECT_EQ(VideoShaderFlags(), 0u);
}

TEST_F(VideoTest, BothCreationAttemptsFailing) {
    struct Case { VideoResult hardware, software; const char* message; };
    const Case cases[] = {
        {VideoResult::OutOfVideoMemory, VideoResult::InvalidCall, "HWERR = Out of video memory, SWERR = Invalid Call"},
        {VideoResult::NotAvailable, VideoResult::DeviceLost, "HWERR = Not Available, SWERR = Unknown"},
    };
    for (const Case& c : cases) {
        // The death test spends its planned failures in a child process, so here they would still
        // be pending when the next case adds its own.
        record.testSwitch->Clear();
        // The number picks the call that fails: 1 is the attempt with hardware processing, 2 the
        // one with software processing. Both codes must appear in the message, and DeviceLost
        // shows the text for a code without a name of its own, "Unknown".
        record.testSwitch->FailCall("CreateDevice", 1, c.hardware);
        record.testSwitch->FailCall("CreateDevice", 2, c.software);
        EXPECT_DEATH((void)VideoSetWindowed(nullptr, 640, 480),
                     testing::HasSubstr(std::string("Direct3D device creation failed! ") + c.message));
    }
}

TEST_F(VideoTest, SecondAttemptUsesSoftwareProcessingOnAdapterZero) {
    record.adapterCount = 2;
    SetOptions("/adapter 2");
    record.testSwitch->FailCall("CreateDevice", 1, VideoResult::NotAvailable);
    StartWindowed();
    // The failed attempt is recorded too: first index 1 as the option asked, then index 0, so the
    // second attempt does not keep the chosen adapter.
    EXPECT_EQ(record.createAdapters, (std::vector<uint32_t>{1, 0}));
}

TEST_F(VideoTest, MissingFactoryIsFatal) {
    record.makeNoFactory = true;
    EXPECT_DEATH((void)VideoSetWindowed(nullptr, 640, 480), testing::HasSubstr("Direct3D interface unavailable!"));
}

// ---- Default states ----

TEST_F(VideoTest, SetDefaultStatesAfterScrambling) {
    StartWindowed();
    VideoDevice* device = Software();
    // Gives each listed state a value that is not its default, so any state the reset leaves alone
    // shows up in the comparison below.
    for (const RenderStateDefault& entry : RenderStateDefaults()) {
        EXPECT_EQ(device->SetRenderState(entry.state, 0x5A5A5A5A), VideoResult::Ok);
    }
    for (uint32_t stage = 0; stage < 4; ++stage) {
        EXPECT_EQ(device->SetSamplerState(stage, SamplerState::AddressU, 3), VideoResult::Ok);
        EXPECT_EQ(device->SetSamplerState(stage, SamplerState::MaxAnisotropy, 1), VideoResult::Ok);
        // Set to a value other than the reset's business on purpose: the reset must leave texture
        // operations as they are, which the end of the stage loop checks.
        EXPECT_EQ(device->SetTextureStageState(stage, StageState::ColorOp, uint32_t(TextureOp::Add)),
                  VideoResult::Ok);
        EXPECT_EQ(device->SetTextureStageState(stage, StageState::BumpEnvLScale, 7), VideoResult::Ok);
    }
    // Both caches start at the opposite of what is expected afterwards, 0 for alphaBlend and 1 for
    // colorWriteAlpha, so an untouched cache fails the test.
    GetVideoDeviceState().alphaBlend = 1;
    GetVideoDeviceState().colorWriteAlpha = 0;
    VideoSetDefaultStates();

    for (const RenderStateDefault& entry : RenderStateDefaults()) {
        // The table's value is the expectation unless the switch names the state. The cases are
        // the places where the module departs from the table, so a new departure needs a case
        // here.
        uint32_t expected = entry.value;
        switch (entry.state) {
            case RenderState::CullMode: expected = uint32_t(CullMode::Cw); break;
            case RenderState::AlphaRef: expected = 63; break;
            case RenderState::AlphaFunc: expected = uint32_t(CompareFunc::Greater); break;
            case RenderState::AmbientMaterialSource: expected = uint32_t(MaterialSource::Color2); break;
            case RenderState::ColorWriteEnable: expected = 0xFFFFFFFF; break;
            case RenderState::DebugMonitorToken: expected = 0x5A5A5A5A; break;  // never written
            default: break;
        }
        EXPECT_EQ(RenderStateOf(entry.state), expected) << entry.name;
    }
    for (uint32_t stage = 0; stage < 4; ++stage) {
        struct SamplerCase { SamplerState state; uint32_t value; };
        for (const SamplerCase& s : {SamplerCase{SamplerState::AddressU, 1}, {SamplerState::AddressV, 1},
                                     {SamplerState::AddressW, 1}, {SamplerState::BorderColor, 0}, {SamplerState::MagFilter, 2},
                                     {SamplerState::MinFilter, 2}, {SamplerState::MipFilter, 2}, {SamplerState::MipMapLodBias, 0},
                                     {SamplerState::MaxMipLevel, 0}, {SamplerState::MaxAnisotropy, 8},
                                     {SamplerState::SrgbTexture, 0}, {SamplerState::ElementIndex, 0},
                                     {SamplerState::DisplacementMapOffset, 256}}) {
            uint32_t value = 0;
            EXPECT_EQ(device->GetSamplerState(stage, s.state, &value), VideoResult::Ok);
            EXPECT_EQ(value, s.value) << "stage " << stage << " sampler " << uint32_t(s.state);
        }
        // These states hold float bits, so 1.0f is compared as 0x3F800000. The four matrix entries
        // form the identity, and the scale must replace the raw 7 written above.
        struct StageCase { StageState state; float value; };
        for (const StageCase& s : {StageCase{StageState::BumpEnvMat00, 1.0f}, {StageState::BumpEnvMat01, 0.0f},
                                   {StageState::BumpEnvMat10, 0.0f}, {StageState::BumpEnvMat11, 1.0f},
                                   {StageState::BumpEnvLScale, 2.0f}, {StageState::BumpEnvLOffset, 0.0f}}) {
            uint32_t value = 0;
            EXPECT_EQ(device->GetTextureStageState(stage, s.state, &value), VideoResult::Ok);
            EXPECT_EQ(value, Bits(s.value)) << "stage " << stage << " state " << uint32_t(s.state);
        }
        uint32_t op = 0;
        EXPECT_EQ(device->GetTextureStageState(stage, StageState::ColorOp, &op), VideoResult::Ok);
        EXPECT_EQ(op, uint32_t(TextureOp::Add)) << "stage operations survive";
    }
    EXPECT_EQ(GetVideoDeviceState().alphaBlend, 0);
    EXPECT_EQ(GetVideoDeviceState().colorWriteAlpha, 1);
}

TEST_F(VideoTest, SetDefaultStatesForgetsFogViewportAndTextures) {
    StartWindowed();
    VideoDeviceState& state = GetVideoDeviceState();
    // The address only serves as a non-null marker. It does not point to a camera or a texture, so
    // nothing may read through it before the reset clears it.
    state.currentFog = reinterpret_cast<const eCamera*>(&state);
    state.boundTextures[2] = reinterpret_cast<eTexture*>(&state);
    const eScreenRect full{0, 0, 640, 480};
    SetDeviceViewport(&full);
    VideoSetDefaultStates();
    EXPECT_EQ(state.currentFog, nullptr);
    EXPECT_EQ(state.boundTextures[2], nullptr);
    // Counted after the reset, so that the reset's own viewport calls are left out. The rectangle
    // equals the one set before the reset, and an equal rectangle normally makes no device call;
    // the extra call therefore proves that the cached viewport was forgotten.
    const size_t before = Recording()->Lines("SetViewport").size();
    SetDeviceViewport(&full);
    EXPECT_EQ(Recording()->Lines("SetViewport").size(), before + 1);
}

// ---- Scene bracket ----

TEST_F(VideoTest, SceneBracket) {
    StartWindowed();
    VideoDeviceState& state = GetVideoDeviceState();
    state.currentMaterial = reinterpret_cast<eMaterial*>(&state);
    state.textureRefreshKey = 77;
    // Written straight to the device, behind the module's back, so that only VideoBeginScene
    // itself can bring the fill mode back to solid.
    EXPECT_EQ(Software()->SetRenderState(RenderState::FillMode, uint32_t(FillMode::Wireframe)),
              VideoResult::Ok);
    float c22[4] = {1, 2, 3, 4};
    EXPECT_EQ(Software()->SetVertexShaderConstantF(22, c22, 1), VideoResult::Ok);
    state.boundTextures[1] = reinterpret_cast<eTexture*>(&state);

    // Clears bit 15 of the SSE control register, the flush-to-zero bit, so that the check after
    // the scene shows the bracket turned it on.
    WriteSseControl(ReadSseControl() & ~0x8000u);
    VideoBeginScene();
    EXPECT_EQ(GetVideoDeviceLock().Holder(), CurrentThreadId());
    bool otherGotLock = true;
    // The attempt has to come from another thread, because one by the holder would not show that
    // others are kept out. The flag starts as true, so a thread that never wrote its result could
    // not pass the check.
    std::thread([&] { otherGotLock = GetVideoDeviceLock().TryLock(); }).join();
    EXPECT_FALSE(otherGotLock);
    EXPECT_EQ(RenderStateOf(RenderState::FillMode), uint32_t(FillMode::Solid));
    EXPECT_EQ(state.currentMaterial, nullptr);
    EXPECT_EQ(state.textureRefreshKey, 0u);
    // Reads into the same array that held 1 to 4, so the zeros can only have come from the device.
    EXPECT_EQ(Software()->GetVertexShaderConstantF(22, c22, 1), VideoResult::Ok);
    EXPECT_EQ(c22[0], 0.0f);
    EXPECT_EQ(c22[3], 0.0f);
    VideoEndScene();
    EXPECT_EQ(GetVideoDeviceLock().Holder(), kNoThreadId);
    EXPECT_EQ(state.boundTextures[1], nullptr);
    EXPECT_EQ(Recording()->Lines("SetTexture").size() >= 4, true);
    EXPECT_TRUE(IsFlushToZeroOn());
    std::thread([&] {
        otherGotLock = GetVideoDeviceLock().TryLock();
        // The thread that took the lock gives it back itself; otherwise the lock would stay held
        // by a thread that has ended.
        if (otherGotLock) GetVideoDeviceLock().Unlock();
    }).join();
    EXPECT_TRUE(otherGotLock);
}

// ---- Gamma ----

TEST_F(VideoTest, GammaRamp) {
    VideoGammaRamp ramp;
    BuildGammaRamp(0.5f, &ramp);
    // The middle setting is a straight line over the full 16-bit range, since 257 * 255 = 65535.
    for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(ramp.red[i], 257 * i) << i;
    BuildGammaRamp(0.0f, &ramp);
    // The expected numbers fit 65535 * (i / 255) ^ (1.8 - 1.6 * gamma). At gamma 0 the exponent is
    // 1.8, giving 18953 for entry 128; at 0.5 it is 1, the straight line; at 1 it is 0.2, giving
    // 57096. A higher setting thus makes the picture brighter.
    EXPECT_EQ(ramp.green[1], 3);
    EXPECT_EQ(ramp.green[128], 18953);
    BuildGammaRamp(1.0f, &ramp);
    EXPECT_EQ(ramp.blue[1], 21635);
    EXPECT_EQ(ramp.blue[128], 57096);

    StartWindowed();
    VideoSetGamma(1.0f);
    VideoGammaRamp onDevice;
    Software()->GetGammaRamp(0, &onDevice);
    EXPECT_EQ(onDevice.red[128], 57096);
    EXPECT_TRUE(VideoIsGammaSupported());
}

TEST_F(VideoTest, SaveSettingsWritesSizeAndGammaBits) {
    kit::TempFolder folder;
    kit::ScopedEnvironment environment;
    environment.Set("XDG_CONFIG_HOME", folder.Path().c_str());
    StartWindowed(800, 600);
    VideoSetGamma(0.25f);
    VideoSaveSettings();
    cRegistryKey key("Video");
    uint32_t width = 0, height = 0, gamma = 0;
    ASSERT_TRUE(key.ReadDword("Width", &width));
    ASSERT_TRUE(key.ReadDword("Height", &height));
    ASSERT_TRUE(key.ReadDword("Gamma", &gamma));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    // Saved as the float's bits, the same form in which start-up reads the value back.
    EXPECT_EQ(gamma, Bits(0.25f));
}

// ---- Scissor, viewport, wide screen ----

TEST_F(VideoTest, ScissorWholeScreenDisablesTest) {
    StartWindowed();
    // One column short of the 640 x 480 screen, the smallest difference in width that must still
    // turn the test on.
    const eScreenRect smaller{0, 0, 639, 480};
    SetDeviceScissorRect(&smaller);
    EXPECT_EQ(RenderStateOf(RenderState::ScissorTestEnable), 1u);
    VideoRect rect;
    EXPECT_EQ(Software()->GetScissorRect(&rect), VideoResult::Ok);
    // The device takes edges where the module takes a size, so right is 0 + 639.
    EXPECT_EQ(rect.right, 639);
    const eScreenRect whole{0, 0, 640, 480};
    SetDeviceScissorRect(&whole);
    EXPECT_EQ(RenderStateOf(RenderState::ScissorTestEnable), 0u);
    // Turns the test on again first, so that the null rectangle has something to switch off. Null
    // is then stored as the whole screen and not as an empty rectangle.
    SetDeviceScissorRect(&smaller);
    SetDeviceScissorRect(nullptr);
    EXPECT_EQ(RenderStateOf(RenderState::ScissorTestEnable), 0u);
    eScreenRect stored;
    GetDeviceScissorRect(&stored);
    EXPECT_EQ(stored, whole);
}

TEST_F(VideoTest, EqualViewportMakesNoDeviceCall) {
    StartWindowed();
    const eScreenRect part{10, 20, 100, 50};
    SetDeviceViewport(&part);
    const size_t calls = Recording()->Lines("SetViewport").size();
    SetDeviceViewport(&part);
    EXPECT_EQ(Recording()->Lines("SetViewport").size(), calls);
    VideoViewport viewport;
    EXPECT_EQ(Software()->GetViewport(&viewport), VideoResult::Ok);
    EXPECT_EQ(viewport.x, 10u);
    EXPECT_EQ(viewport.height, 50u);
    // Null stands for the whole screen here too, and the cache holds the resolved rectangle.
    SetDeviceViewport(nullptr);
    eScreenRect cached;
    GetDeviceViewport(&cached);
    EXPECT_EQ(cached, (eScreenRect{0, 0, 640, 480}));
}

TEST_F(VideoTest, WideScreenIsStrictlyAboveOnePointFour) {
    // No device is started, because the answer depends only on the two size fields. 1400 / 1000
    // lies exactly on the limit and is not wide, while 1280 / 720 is about 1.78 and is.
    VideoDeviceState& state = GetVideoDeviceState();
    state.screenWidth = 1400;
    state.screenHeight = 1000;
    EXPECT_FALSE(VideoIsWideScreen());
    state.screenWidth = 1280;
    state.screenHeight = 720;
    EXPECT_TRUE(VideoIsWideScreen());
}

TEST_F(VideoTest, ColourWriteAndAlphaBlendCaches) {
    StartWindowed();
    const size_t before = Recording()->Lines("SetRenderState").size();
    VideoSetColorWriteAlpha(true);  // cache already 1
    VideoSetAlphaBlend(false);      // cache already 0
    EXPECT_EQ(Recording()->Lines("SetRenderState").size(), before);
    VideoSetColorWriteAlpha(false);
    // 7 is red, green and blue (1 + 2 + 4) without the alpha bit 8.
    EXPECT_EQ(RenderStateOf(RenderState::ColorWriteEnable), 7u);
    VideoSetAlphaBlend(true);
    EXPECT_EQ(RenderStateOf(RenderState::AlphaBlendEnable), 1u);
    // Two changes cost two device calls, one each; the two requests that matched the caches added
    // none.
    EXPECT_EQ(Recording()->Lines("SetRenderState").size(), before + 2);
}

// ---- Clear ----

TEST_F(VideoTest, ClearPassesStencilOnlyWithStencilDepth) {
    struct Case { const char* options; const char* flags; };
    // The trailing comma matters: without it the /z16 text would also match a line that goes on
    // with STENCIL. A 16-bit depth buffer has no stencil bits, so that flag must be missing there.
    for (const Case& c : {Case{"", "TARGET|ZBUFFER|STENCIL,"}, Case{"/z16", "TARGET|ZBUFFER,"}}) {
        SetOptions(c.options);
        StartWindowed();
        Recording()->ClearLines();
        VideoClear(true, true, 0xFF00FF00, 1.0f, nullptr);
        const std::vector<std::string> lines = Recording()->Lines("Clear");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(Contains(lines, c.flags)) << lines[0];
        SurfaceImage image;
        VideoSurface* back = nullptr;
        EXPECT_EQ(Software()->GetBackBuffer(0, 0, &back), VideoResult::Ok);
        SoftwareDevice::ReadSurface(back, &image);
        back->Release();
        EXPECT_EQ(image.colour[0], 0xFF00FF00u);
        // The depth format is fixed when the device is made, so the next case needs a new one.
        VideoReleaseDevice();
    }
}

TEST_F(VideoTest, ClearRectangleUsesCorners) {
    StartWindowed();
    Recording()->ClearLines();
    // Given as position and size, while the device wants corners: 2 + 10 = 12 and 3 + 20 = 23.
    const eScreenRect rect{2, 3, 10, 20};
    VideoClear(true, false, 0, 1.0f, &rect);
    VideoClear(false, false, 0, 1.0f, &rect);  // nothing asked: no call
    const std::vector<std::string> lines = Recording()->Lines("Clear");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(Contains(lines, "(2, 3, 12, 23)")) << lines[0];
}

// ---- Stencil target ----

TEST_F(VideoTest, StencilRenderBracket) {
    StartWindowed();
    const eScreenRect part{8, 8, 100, 100};
    SetDeviceViewport(&part);
    VideoSurface* back = nullptr;
    // This reference is held until the end of the bracket, so the pointer stays valid for the
    // comparisons before and after it.
    EXPECT_EQ(Software()->GetRenderTarget(0, &back), VideoResult::Ok);
    Recording()->ClearLines();

    VideoSetStencilRender(false, false);  // end without begin
    EXPECT_TRUE(Recording()->Lines().empty());
    VideoSetStencilRender(true, true);
    EXPECT_TRUE(Recording()->Lines("CreateTexture").empty()) << "start-up made it at the screen size";
    VideoSurface* target = nullptr;
    EXPECT_EQ(Software()->GetRenderTarget(0, &target), VideoResult::Ok);
    EXPECT_NE(target, back);
    SurfaceImage image;
    SoftwareDevice::ReadSurface(target, &image);
    target->Release();
    EXPECT_EQ(image.colour[0], 0xFF000000u);
    VideoViewport viewport;
    EXPECT_EQ(Software()->GetViewport(&viewport), VideoResult::Ok);
    // Binding a render target resets the viewport to the whole target, so the begin has to put the
    // 8, 8 rectangle back afterwards.
    EXPECT_EQ(viewport.x, 8u) << "the saved viewport is set again after binding";
    const size_t afterBegin = Recording()->Lines().size();
    // A repeated begin must make no call. If it saved the current target again, the end would
    // return to the stencil target instead of the back buffer.
    VideoSetStencilRender(true, true);  // second begin
    EXPECT_EQ(Recording()->Lines().size(), afterBegin);
    VideoSetStencilRender(false, false);
    EXPECT_EQ(Software()->GetRenderTarget(0, &target), VideoResult::Ok);
    EXPECT_EQ(target, back);
    target->Release();
    EXPECT_EQ(Software()->GetViewport(&viewport), VideoResult::Ok);
    EXPECT_EQ(viewport.width, 100u);
    back->Release();

    // A size change re-creates it at the requested size.
    SetScreenRect({0, 0, 320, 240});
    // Cleared after the new size is set, so the single CreateTexture line must come from the
    // bracket: SetScreenRect only notes the size, and the next begin makes the texture.
    Recording()->ClearLines();
    VideoSetStencilRender(true, false);
    VideoSetStencilRender(false, false);
    const std::vector<std::string> created = Recording()->Lines("CreateTexture");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_TRUE(Contains(created, "320, 240")) << created[0];
    EXPECT_EQ(GetVideoDeviceState().stencilTargetSize[0], 320);
}

TEST_F(VideoTest, StencilTargetCreationFailureIsFatal) {
    StartWindowed();
    // The size has to change first, because a begin at the start-up size reuses the existing
    // texture and would never reach the failing call.
    SetScreenRect({0, 0, 320, 240});
    record.testSwitch->FailCall("CreateTexture", 0, VideoResult::OutOfVideoMemory);
    EXPECT_DEATH(VideoSetStencilRender(true, false), testing::HasSubstr("Unable to create stenciling render target."));
}

TEST_F(VideoTest, ScreenRectOfNoSizeKeepsRequestedSize) {
    StartWindowed();
    // The rectangle itself is stored with its zero width, but the requested target size stays at
    // 640, so no texture with an empty side is asked for.
    SetScreenRect({0, 0, 0, 480});
    EXPECT_EQ(GetVideoDeviceState().requestedStencilSize[0], 640);
    EXPECT_EQ(GetVideoDeviceState().screenRect.width, 0);
}

TEST_F(VideoTest, ReleaseDeviceClearsPointers) {
    StartWindowed();
    VideoReleaseDevice();
    EXPECT_EQ(GetVideoDeviceState().device, nullptr);
    EXPECT_EQ(GetVideoDeviceState().factory, nullptr);
    // The target was made at start-up from this device, so its pointer must not survive the
    // device.
    EXPECT_EQ(GetVideoDeviceState().stencilTarget, nullptr);
}
