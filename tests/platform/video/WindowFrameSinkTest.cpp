#include "platform/video/WindowFrameSink.h"

#include "platform/video/SoftwareDevice.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/VirtualDisplay.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using namespace platform;

TEST(FitFrame, KeepsTheAspectWithCentredBars) {
    struct Case { uint32_t frameW, frameH, outW, outH; VideoRect expected; };
    const Case cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {640, 480, 1920, 1080, {240, 0, 1680, 1080}},  // bars left and right
        {640, 480, 800, 1000, {0, 200, 800, 800}},     // bars above and below
        {640, 480, 320, 240, {0, 0, 320, 240}},        // shrinks
        {3, 1, 4, 4, {0, 1, 4, 2}},                    // 4/3 rounds to 1 row
        {40, 40, 81, 40, {20, 0, 60, 40}},             // odd bar split: the extra column right
        {640, 480, 0, 480, {}},
        {0, 480, 640, 480, {}},
    };
    for (const Case& c : cases) {
        const VideoRect r = FitFrame(c.frameW, c.frameH, c.outW, c.outH);
        EXPECT_EQ(r.left, c.expected.left) << c.frameW << "x" << c.frameH << " in " << c.outW << "x" << c.outH;
        EXPECT_EQ(r.top, c.expected.top) << c.frameW << "x" << c.frameH << " in " << c.outW << "x" << c.outH;
        EXPECT_EQ(r.right, c.expected.right) << c.frameW << "x" << c.frameH << " in " << c.outW << "x" << c.outH;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.frameW << "x" << c.frameH << " in " << c.outW << "x" << c.outH;
    }
}

// A window, a pump and a device presenting into the window's sink.
struct WindowedDevice {
    Window window;
    EventPump pump;
    std::shared_ptr<WindowFrameSink> sink;
    VideoFactory* factory = nullptr;
    VideoDevice* device = nullptr;

    bool Open(const WindowSettings& settings, const VideoPresentParams& params) {
        if (!window.Create(settings)) return false;
        sink = std::make_shared<WindowFrameSink>(window, pump);
        SoftwareFactoryOptions options;
        options.frameSink = sink;
        factory = CreateSoftwareFactory(options);
        VideoPresentParams p = params;
        return factory->CreateDevice(0, DeviceKind::Hardware, 1, createflags::HardwareVertexProcessing, &p, &device) ==
               VideoResult::Ok;
    }
    bool ClearAndPresent(uint32_t colour) {
        return device->Clear(0, nullptr, clearflags::Target, colour, 1.0f, 0) == VideoResult::Ok &&
               device->Present(nullptr, nullptr, 0) == VideoResult::Ok;
    }
    ~WindowedDevice() {
        if (device) device->Release();
        if (factory) factory->Release();
        sink.reset();  // the device and factory held it; its renderer goes before the window
        window.Destroy();
    }
};

TEST(WindowFrameSink, FramesFromAnotherThreadWaitForThePump) {
    kit::ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");
    WindowedDevice w;
    ASSERT_TRUE(w.Open(WindowSettings{}, videotest::Windowed(8, 8)));

    std::thread presenter([&] {
        EXPECT_TRUE(w.ClearAndPresent(0x40112233));
        EXPECT_TRUE(w.ClearAndPresent(0x80445566));
    });
    presenter.join();
    EXPECT_EQ(w.sink->ShownFrames(), 0u) << "shown only by the window's thread";

    (void)w.pump.DispatchPending();
    EXPECT_EQ(w.sink->ShownFrames(), 1u) << "one show for the newest frame";
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0, number = 0;
    ASSERT_TRUE(w.sink->CopyShownFrame(&pixels, &width, &height, &number));
    EXPECT_EQ(number, 2u);
    ASSERT_EQ(width * height, 64u);
    EXPECT_EQ(pixels, std::vector<uint32_t>(64, 0x80445566));
    EXPECT_TRUE(w.sink->IsDrawing()) << "the headless driver draws through SDL's software renderer";

    (void)w.pump.DispatchPending();
    EXPECT_EQ(w.sink->ShownFrames(), 1u) << "nothing new to show";

    EXPECT_TRUE(w.ClearAndPresent(0xFF0000FF));
    EXPECT_EQ(w.sink->ShownFrames(), 2u) << "the window's thread shows at once";
    ASSERT_TRUE(w.sink->CopyShownFrame(&pixels, &width, &height, &number));
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(pixels[0], 0xFF0000FFu);
}

TEST(WindowFrameSink, AFullScreenDeviceTakesTheDesktop) {
    kit::ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");
    WindowedDevice w;
    VideoPresentParams params = videotest::Windowed(8, 8);
    params.windowed = false;
    ASSERT_TRUE(w.Open(WindowSettings{}, params));
    EXPECT_FALSE(w.window.IsFullscreen());
    EXPECT_TRUE(w.ClearAndPresent(0xFF000000));
    EXPECT_TRUE(w.window.IsFullscreen());
}

TEST(WindowFrameSink, WorkPostedForAGoneSinkDoesNothing) {
    kit::ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");
    Window window;
    ASSERT_TRUE(window.Create(WindowSettings{}));
    EventPump pump;
    const uint32_t pixels[4] = {1, 2, 3, 4};
    {
        WindowFrameSink sink(window, pump);
        std::thread([&] { sink.ShowFrame(PresentedFrame{pixels, 2, 2, 0, false, 1}); }).join();
    }
    (void)pump.DispatchPending();  // under AddressSanitizer a stale sink would show here
    window.Destroy();
}

using kit::FindProgram;
using kit::ReadScreenFile;
using kit::ScreenImage;
using kit::VirtualServer;

TEST(WindowFrameSink, ShowsTheFrameInAnXWindow) {
    if (!FindProgram("Xvfb")) GTEST_SKIP() << "Xvfb not installed: window present not tested";
    kit::TempFolder folder;  // goes after the server has stopped
    VirtualServer server(folder.Path(), folder / "server.log");
    ASSERT_FALSE(server.Display().empty()) << folder.ReadFile("server.log");

    kit::ScopedEnvironment environment;
    kit::UseVirtualDisplay(server, &environment);

    // A square frame in a window twice as wide: a 20-pixel black bar each side.
    WindowSettings settings;
    settings.x = 0;
    settings.y = 0;
    settings.width = 80;
    settings.height = 40;
    VideoPresentParams params = videotest::Windowed(40, 40);
    params.presentationInterval = presentinterval::One;
    WindowedDevice w;
    ASSERT_TRUE(w.Open(settings, params));

    // Alpha below 255 must not blend the frame into the bars' black.
    const uint32_t colour = 0x40C08020, rgb = colour & 0xFFFFFF;
    ScreenImage screen;
    bool found = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!found && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(w.ClearAndPresent(colour));
        (void)w.pump.DispatchPending();
        found = ReadScreenFile(folder / "Xvfb_screen0", &screen) && screen.width >= 80 && screen.height >= 40 &&
                screen.At(40, 20) == rgb;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(found) << "colour not on the screen; centre is " << std::hex
                       << (screen.rgb.empty() ? 0u : screen.At(40, 20));
    EXPECT_TRUE(w.sink->IsDrawing());
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < 80; ++x) {
            const uint32_t expected = x >= 20 && x < 60 ? rgb : 0;
            ASSERT_EQ(screen.At(x, y), expected) << "at " << x << "," << y;
        }
    }
}

}  // namespace
