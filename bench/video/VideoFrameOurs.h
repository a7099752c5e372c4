#pragma once
// The benchmark frame (VideoFrameScene.h) through the software video device:
// vertex and pixel programs, or the fixed-function path for the plain frame,
// ending in a headless Present.
#include "bench/video/VideoFrameScene.h"
#include "platform/video/SoftwareDevice.h"

#include <memory>
#include <string>

namespace videobench {

// The presented frame's hash, pinned: programs or the fixed-function path, plain or extended.
constexpr uint64_t PinnedHash(bool programs, bool extended) {
    return extended ? 0x886b5824ff54137full : (programs ? 0x56e3ce5fe224b34aull : 0x9078614b35362446ull);
}

class OurFrame {
public:
    explicit OurFrame(int workers);
    ~OurFrame();
    OurFrame(const OurFrame&) = delete;
    OurFrame& operator=(const OurFrame&) = delete;

    void Render(bool programs, bool extended);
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
    void RenderTarget();
    void RewriteStreamedTextures();
    void UsePacked(bool programs);
    void UseLit(int texture);

    platform::VideoFactory* factory = nullptr;
    platform::SoftwareDevice* device = nullptr;
    std::unique_ptr<Resources> r;
    std::string failure;
};

}  // namespace videobench
