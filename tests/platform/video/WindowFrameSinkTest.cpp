/*
 * Checks how presented frames reach a window: first the fitting arithmetic alone, then the sink on
 * SDL's dummy driver, then real pixels on a virtual X server. WindowedDevice joins a window, an
 * event pump, a sink and a software device, so that ClearAndPresent sends one flat frame down the
 * whole path. A frame presented off the window's thread is shown when the pump next dispatches;
 * one presented on that thread is shown at once. For the last test VirtualServer runs Xvfb, which
 * keeps its screen in a file, and ReadScreenFile turns that file into colours to compare.
 */
#include "platform/video/WindowFrameSink.h"

#include "platform/video/SoftwareDevice.h"
#include "platform/window/EventPump.h"
#include "platform/window/Window.h"
#include "tests/kit/TempFolder.h"
#include "tests/platform/video/VideoTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// POSIX leaves it to the program to declare this. VirtualServer hands it to the spawned server as
// its environment.
extern char** environ;

// SDL's X11 start-up asks the session message bus for screen-saver control;
// without a bus the message library keeps its error text for good.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer's run-time calls this hook and drops leaks whose stack matches a "leak:" line
    // by function, source file or module name.
    return "leak:libdbus-1.so\n";
}

namespace {

using namespace platform;

// The largest scale at which both sides still fit wins. For 640x480 in 1920x1080 the height
// limits: 1080 x 4/3 = 1440 columns, which leaves 480, so 240 on each side. In 800x1000 the width
// limits: 800 x 3/4 = 600 rows, with 200 above and 200 below. A zero frame or output width must
// give the default rectangle.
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

    // Builds the chain in order of need: the sink takes the window and the pump, the factory takes
    // the sink, and the device comes from the factory. If the window fails, the pointers stay
    // null, which the destructor checks for.
    bool Open(const WindowSettings& settings, const VideoPresentParams& params) {
        if (!window.Create(settings)) return false;
        sink = std::make_shared<WindowFrameSink>(window, pump);
        SoftwareFactoryOptions options;
        options.frameSink = sink;
        factory = CreateSoftwareFactory(options);
        // CreateDevice takes a pointer to parameters it may change, so it gets a copy and the
        // caller's stay as they were.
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
    // Declared before the window objects and so destroyed after them: the driver choice holds for
    // their whole life.
    kit::ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "dummy");
    WindowedDevice w;
    ASSERT_TRUE(w.Open(WindowSettings{}, videotest::Windowed(8, 8)));

    // The window was made on the test's own thread, so this one is foreign to it. Both presents
    // are over once join returns, so the zero checked next does not depend on timing.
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
    // The second frame replaced the first before either was drawn, so the one show carries number
    // 2 and the second colour, its alpha of 0x80 included.
    EXPECT_EQ(number, 2u);
    ASSERT_EQ(width * height, 64u);
    EXPECT_EQ(pixels, std::vector<uint32_t>(64, 0x80445566));
    EXPECT_TRUE(w.sink->IsDrawing()) << "the headless driver draws through SDL's software renderer";

    (void)w.pump.DispatchPending();
    EXPECT_EQ(w.sink->ShownFrames(), 1u) << "nothing new to show";

    EXPECT_TRUE(w.ClearAndPresent(0xFF0000FF));
    EXPECT_EQ(w.sink->ShownFrames(), 2u) << "the window's thread shows at once";
    ASSERT_TRUE(w.sink->CopyShownFrame(&pixels, &width, &height, &number));
    // The number counts presented frames, while ShownFrames counts shows: after three presents and
    // two shows they read 3 and 2.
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
    // Creating the device leaves the window alone; the switch to full screen comes with the first
    // present.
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
        // ShowFrame runs on another thread, so its work is left for the pump. The join ends that
        // thread before the sink is destroyed at the closing brace, and the dispatch then meets
        // work whose sink is gone. The pixels are declared outside the block and outlive both.
        std::thread([&] { sink.ShowFrame(PresentedFrame{pixels, 2, 2, 0, false, 1}); }).join();
    }
    (void)pump.DispatchPending();  // under AddressSanitizer a stale sink would show here
    window.Destroy();
}

// The screen file of a virtual X server: 32-bit pixels as 0x00RRGGBB.
struct ScreenImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(uint32_t x, uint32_t y) const { return rgb[size_t(y) * width + x]; }
};

// Reads four bytes, highest first, without a range check: at + 3 must lie inside b. The 100-byte
// minimum in ReadScreenFile covers its highest offset, 76.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint32_t Channel(uint32_t pixel, uint32_t mask) {
    // Counting the trailing zeros of 0 is undefined, so an empty mask leaves early. Otherwise the
    // masked bits move down to bit 0: pixel 0x00C08020 with mask 0xFF0000 gives 0xC00000 >> 16 =
    // 0xC0.
    if (mask == 0) return 0;
    return (pixel & mask) >> __builtin_ctz(mask) & 0xFF;
}

// The window dump format: a header of big-endian 32-bit words, the colour
// map (12 bytes an entry), then the rows. Only 32-bit Z pixmaps are read.
bool ReadScreenFile(const std::string& path, ScreenImage* out) {
    std::ifstream file(path, std::ios::binary);
    // A missing file gives an empty vector, which the size test below turns away.
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (b.size() < 100) return false;
    const uint32_t headerSize = Big32(b, 0), version = Big32(b, 4), format = Big32(b, 8);
    const uint32_t width = Big32(b, 16), height = Big32(b, 20), byteOrder = Big32(b, 28);
    const uint32_t bitsPerPixel = Big32(b, 44), bytesPerLine = Big32(b, 48);
    const uint32_t redMask = Big32(b, 56), greenMask = Big32(b, 60), blueMask = Big32(b, 64);
    const uint32_t colours = Big32(b, 76);
    // The size limits also keep the 32-bit products from wrapping: the widest row takes 16384 x 4
    // = 65536 bytes. A row may be longer than width x 4, as it can end in padding, but not
    // shorter.
    if (version != 7 || format != 2 || bitsPerPixel != 32 || headerSize < 100 || width == 0 || height == 0 ||
        width > 16384 || height > 16384 || colours > 65536 || bytesPerLine < width * 4) {
        return false;
    }
    // Added up in 64 bits, because the header size and row length come from the file and may be
    // near the 32-bit limit. The pixel loop indexes b unchecked and relies on the comparison
    // below.
    const uint64_t start = uint64_t(headerSize) + uint64_t(colours) * 12;
    if (start + uint64_t(bytesPerLine) * height > b.size()) return false;
    // Nothing is written to out until all the checks have passed, so a failed read leaves the
    // caller's previous picture in place.
    out->width = width;
    out->height = height;
    out->rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &b[start + size_t(y) * bytesPerLine + x * 4];
            // Order 0 has the lowest byte first: 20 80 C0 00 in the file becomes 0x00C08020. The
            // masks then pick out the channels, so the result has red on top whichever way the
            // server arranges them.
            const uint32_t pixel = byteOrder == 0 ? uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24
                                                  : uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
            out->rgb[size_t(y) * width + x] =
                Channel(pixel, redMask) << 16 | Channel(pixel, greenMask) << 8 | Channel(pixel, blueMask);
        }
    }
    return true;
}

bool FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    // Ends when begin passes the end of the list: for "/a:/b" it goes 0, 3, 6. An empty entry, as
    // in "/a::/b", is passed over by the end > begin test.
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(begin, end - begin) + "/" + name;
        if (end > begin && access(candidate.c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

// A virtual X server on a display number it picks itself, stopped with the object.
class VirtualServer {
public:
    VirtualServer(const std::string& screenFolder, const std::string& logPath) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child drops the read end, which belongs to this process, and keeps the write end,
        // whose number it gets as an argument. Its output and errors both go to the log file,
        // which the test prints if no display appears.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-fbdir", screenFolder.c_str(), "-screen", "0",
                              "160x120x24", "-nolisten", "tcp", "-noreset", nullptr};
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // This process's copy of the write end must go, or read would not report the end of the
        // pipe when the server exits early.
        close(fds[1]);
        // The server writes its display number when it accepts clients.
        std::string text;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (pid > 0 && text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            pollfd wait{fds[0], POLLIN, 0};
            // Waits at most 100 ms at a time, so that the 20-second limit is looked at again. The
            // number may come in pieces, so text grows until the newline arrives.
            if (poll(&wait, 1, 100) <= 0) continue;
            char chunk[16];
            const ssize_t got = read(fds[0], chunk, sizeof chunk);
            if (got <= 0) break;  // the server ended
            text.append(chunk, size_t(got));
        }
        close(fds[0]);
        const size_t end = text.find('\n');
        // The text "99\n" becomes ":99", the form DISPLAY takes. After a failed spawn, an early
        // exit or a timeout there is no newline and display stays empty.
        if (end != std::string::npos) display.assign(1, ':').append(text, 0, end);
    }
    ~VirtualServer() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        // Allows 200 x 10 ms = 2 seconds for an orderly end, then kills. Both ways reap the
        // process with waitpid; until that happens its pid cannot pass to another process, so the
        // second signal cannot hit a stranger.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // A copy would signal and wait for the same process a second time.
    VirtualServer(const VirtualServer&) = delete;
    VirtualServer& operator=(const VirtualServer&) = delete;

    const std::string& Display() const { return display; }  // empty when it did not start

private:
    pid_t pid = -1;
    std::string display;
};

TEST(WindowFrameSink, ShowsTheFrameInAnXWindow) {
    if (!FindProgram("Xvfb")) GTEST_SKIP() << "Xvfb not installed: window present not tested";
    kit::TempFolder folder;  // goes after the server has stopped
    // Locals are destroyed in reverse order: the window and device go while the server still runs,
    // and the server goes before the folder that holds its screen file and log.
    VirtualServer server(folder.Path(), folder / "server.log");
    ASSERT_FALSE(server.Display().empty()) << folder.ReadFile("server.log");

    kit::ScopedEnvironment environment;
    environment.Set("SDL_VIDEODRIVER", "x11");
    environment.Set("DISPLAY", server.Display().c_str());
    environment.Set("WAYLAND_DISPLAY", nullptr);
    // SDL's software renderer: the same frames without the machine's GL stack,
    // whose just-in-time libraries are unloaded with leaks nothing can name.
    environment.Set("SDL_RENDER_DRIVER", "software");
    environment.Set("SDL_FRAMEBUFFER_ACCELERATION", "0");
    environment.Set("SDL_VIDEO_ALLOW_SCREENSAVER", "1");  // leaves the user's screen saver alone

    // A square frame in a window twice as wide: a 20-pixel black bar each side.
    WindowSettings settings;
    // The window sits at the screen's origin, so its coordinates are also those of the screen
    // file.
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
        // Presents again on each pass, since the window may not be on the screen yet when the
        // first frames arrive.
        ASSERT_TRUE(w.ClearAndPresent(colour));
        (void)w.pump.DispatchPending();
        // The size tests come before At, which has no range check. Pixel (40, 20) is the middle of
        // the window and so of the frame.
        found = ReadScreenFile(folder / "Xvfb_screen0", &screen) && screen.width >= 80 && screen.height >= 40 &&
                screen.At(40, 20) == rgb;
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(found) << "colour not on the screen; centre is " << std::hex
                       << (screen.rgb.empty() ? 0u : screen.At(40, 20));
    EXPECT_TRUE(w.sink->IsDrawing());
    for (uint32_t y = 0; y < 40; ++y) {
        for (uint32_t x = 0; x < 80; ++x) {
            // The frame takes 40 of the 80 columns, 20 to 59. The picture checked here is the one
            // read when the centre matched.
            const uint32_t expected = x >= 20 && x < 60 ? rgb : 0;
            ASSERT_EQ(screen.At(x, y), expected) << "at " << x << "," << y;
        }
    }
}

}  // namespace
