#pragma once
// A virtual X server for tests that show frames in a real window: started on
// a display number it picks itself, writing its screen to a file, stopped
// with the object in every path. Tests skip when the server is not installed.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kit {

// Whether a program of this name is on PATH.
bool FindProgram(const char* name);

// The server's screen file: 32-bit pixels as 0x00RRGGBB.
struct ScreenImage {
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(uint32_t x, uint32_t y) const { return rgb[size_t(y) * width + x]; }
};
// False for a file that is missing, damaged or not 32-bit.
bool ReadScreenFile(const std::string& path, ScreenImage* out);

class VirtualServer {
public:
    // screen: "WxHxD"; the screen file is screenFolder + "/Xvfb_screen0".
    VirtualServer(const std::string& screenFolder, const std::string& logPath, const char* screen = "160x120x24");
    ~VirtualServer();
    VirtualServer(const VirtualServer&) = delete;
    VirtualServer& operator=(const VirtualServer&) = delete;

    const std::string& Display() const { return display; }  // empty when it did not start

private:
    pid_t pid = -1;
    std::string display;
};

// Points SDL at the server with its software renderer (the same frames
// without the machine's GL stack) and leaves the user's screen saver alone.
class ScopedEnvironment;
void UseVirtualDisplay(const VirtualServer& server, ScopedEnvironment* environment);

}  // namespace kit
