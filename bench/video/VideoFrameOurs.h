#pragma once
// The benchmark frame (VideoFrameScene.h) through the software video device:
// vertex and pixel programs, or the fixed-function path for the plain frame,
// ending in a headless Present.
#include "bench/video/VideoFrameScene.h"
#include "platform/video/SoftwareDevice.h"

#include <memory>
#include <string>

namespace videobench {

// The plain and extended frames of VideoFrameScene.h, and the mix frame: the
// extended frame's draws alone, without its clears, target switches and locks
// (its lit draws sample the target and streamed textures as the extended frame
// last left them), so that extended against mix is the cost of those steps.
enum class FrameKind { Plain, Extended, Mix };

// The presented frame's hash, pinned: programs or the fixed-function path (plain only).
constexpr uint64_t PinnedHash(bool programs, FrameKind kind) {
    switch (kind) {
    case FrameKind::Extended: return 0x886b5824ff54137full;
    case FrameKind::Mix: return 0xfd18d63a9c808e78ull;
    default: return programs ? 0x56e3ce5fe224b34aull : 0x9078614b35362446ull;
    }
}

class OurFrame {
public:
    // Draws the extended frame once, so that the target and the streamed
    // textures hold their contents before any mix frame samples them.
    explicit OurFrame(int workers);
    ~OurFrame();
    OurFrame(const OurFrame&) = delete;
    OurFrame& operator=(const OurFrame&) = delete;

    void Render(bool programs, FrameKind kind);
    uint64_t FrameHash();
    // The presented frame, 0xAARRGGBB, top row first.
    std::vector<uint32_t> Pixels();
    // The first call that failed, or empty.
    const std::string& Failure() const { return failure; }
    platform::SoftwareDevice* Device() { return device; }

private:
    struct Resources;
    void Check(platform::VideoResult result, const char* call);
    void MakeResources();
    void RewriteStreamedTextures();
    void UsePacked(bool programs);
    void UseLit(int texture);

    platform::VideoFactory* factory = nullptr;
    platform::SoftwareDevice* device = nullptr;
    std::unique_ptr<Resources> r;
    std::string failure;
};

}  // namespace videobench
