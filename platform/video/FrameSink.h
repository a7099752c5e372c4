#pragma once
// Where a presented frame goes. The device calls ShowFrame after every Present,
// on the presenting thread, outside its own mutex; the pixels (bytes B, G, R, A,
// gamma applied) are valid only during the call. HeadlessFrameSink keeps a copy.
#include <cstdint>
#include <mutex>
#include <vector>

namespace platform {

struct PresentedFrame {
    const uint32_t* pixels = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t interval = 0;  // presentation interval of the device
    bool fullScreen = false;
    uint32_t number = 0;    // 1 for the first frame the device presents
};

class VideoFrameSink {
public:
    virtual ~VideoFrameSink() = default;
    virtual void ShowFrame(const PresentedFrame& frame) = 0;
};

class HeadlessFrameSink final : public VideoFrameSink {
public:
    void ShowFrame(const PresentedFrame& frame) override;
    // The newest frame kept; false before the first one.
    bool CopyFrame(std::vector<uint32_t>* outPixels, uint32_t* outWidth, uint32_t* outHeight, uint32_t* outNumber);

private:
    std::mutex mutex;
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0, number = 0;
};

}  // namespace platform
