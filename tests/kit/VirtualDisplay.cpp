/*
 * Runs an Xvfb process for a test and decodes the window dump holding its screen. The
 * VirtualServer constructor spawns the process and waits on a pipe for the display number.
 * UseVirtualDisplay then passes that number to SDL through the environment, which has to happen
 * before SDL starts its video. ReadScreenFile works on the file alone and needs no server object.
 * The destructor stops the process and reaps it.
 */
#include "tests/kit/VirtualDisplay.h"

#include "tests/kit/TempFolder.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

// SDL's X11 start-up asks the session message bus for screen-saver control;
// without a bus the message library keeps its error text for good.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace kit {

namespace {

// The caller must know that b holds at + 4 bytes; the 100-byte minimum in ReadScreenFile covers
// its header reads, the last of which ends at byte 80.
uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// The zero test comes first because __builtin_ctz(0) is undefined. Pixel 0x123456 with mask
// 0x00FF00 gives 0x3400, shifted by 8 to 0x34.
uint32_t Channel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    return (pixel & mask) >> __builtin_ctz(mask) & 0xFF;
}

}  // namespace

bool FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= folders.size()) {
        size_t end = folders.find(':', begin);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(begin, end - begin) + "/" + name;
        // An empty entry, as in "a::b" or after a trailing colon, has end equal to begin and is
        // skipped.
        if (end > begin && access(candidate.c_str(), X_OK) == 0) return true;
        begin = end + 1;
    }
    return false;
}

// The window dump format: a header of big-endian 32-bit words, the colour
// map (12 bytes an entry), then the rows. Only 32-bit Z pixmaps are read.
bool ReadScreenFile(const std::string& path, ScreenImage* out) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (b.size() < 100) return false;
    const uint32_t headerSize = Big32(b, 0), version = Big32(b, 4), format = Big32(b, 8);
    const uint32_t width = Big32(b, 16), height = Big32(b, 20), byteOrder = Big32(b, 28);
    const uint32_t bitsPerPixel = Big32(b, 44), bytesPerLine = Big32(b, 48);
    const uint32_t redMask = Big32(b, 56), greenMask = Big32(b, 60), blueMask = Big32(b, 64);
    const uint32_t colours = Big32(b, 76);
    if (version != 7 || format != 2 || bitsPerPixel != 32 || headerSize < 100 || width == 0 || height == 0 ||
        width > 16384 || height > 16384 || colours > 65536 || bytesPerLine < width * 4) {
        return false;
    }
    // Summed in 64 bits so large header values cannot wrap. A 160x120 dump with a 100-byte header,
    // 256 colours and 640-byte rows needs 100 + 3072 + 76800 = 79972 bytes. This check keeps every
    // pixel read below inside b, and out is not touched until it passes.
    const uint64_t start = uint64_t(headerSize) + uint64_t(colours) * 12;
    if (start + uint64_t(bytesPerLine) * height > b.size()) return false;
    out->width = width;
    out->height = height;
    out->rgb.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &b[start + size_t(y) * bytesPerLine + x * 4];
            const uint32_t pixel = byteOrder == 0 ? uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24
                                                  : uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
            out->rgb[size_t(y) * width + x] =
                Channel(pixel, redMask) << 16 | Channel(pixel, greenMask) << 8 | Channel(pixel, blueMask);
        }
    }
    return true;
}

VirtualServer::VirtualServer(const std::string& screenFolder, const std::string& logPath, const char* screen) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child drops the read end but inherits the write end, whose number it gets after
    // -displayfd.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open of descriptor 1, so that standard error joins standard output in the
    // log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-fbdir", screenFolder.c_str(), "-screen", "0",
                          screen, "-nolisten", "tcp", "-noreset", nullptr};
    // A failed spawn may leave pid unspecified; -1 is what the wait loop and the destructor test
    // for.
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held this end open, read would never report end of file if the server died
    // early.
    close(fds[1]);
    // The server writes its display number when it accepts clients.
    std::string text;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The number can arrive in pieces, so text grows until the newline. Polling in 100 ms slices
    // lets the 20 second limit take effect even when nothing is written.
    while (pid > 0 && text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd wait{fds[0], POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        char chunk[16];
        const ssize_t got = read(fds[0], chunk, sizeof chunk);
        if (got <= 0) break;  // the server ended
        text.append(chunk, size_t(got));
    }
    close(fds[0]);
    const size_t end = text.find('\n');
    // "99\n" becomes ":99"; without a newline display stays empty, which tells callers the start
    // failed.
    if (end != std::string::npos) display.assign(1, ':').append(text, 0, end);
}

VirtualServer::~VirtualServer() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Allows about 2 seconds (200 waits of 10 ms) for an orderly end before SIGKILL. Either way
    // waitpid collects the child, so no zombie remains.
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

void UseVirtualDisplay(const VirtualServer& server, ScopedEnvironment* environment) {
    environment->Set("SDL_VIDEODRIVER", "x11");
    environment->Set("DISPLAY", server.Display().c_str());
    environment->Set("WAYLAND_DISPLAY", nullptr);
    // The machine's GL stack unloads its just-in-time libraries with leaks nothing can name.
    environment->Set("SDL_RENDER_DRIVER", "software");
    environment->Set("SDL_FRAMEBUFFER_ACCELERATION", "0");
    environment->Set("SDL_VIDEO_ALLOW_SCREENSAVER", "1");
}

}  // namespace kit
