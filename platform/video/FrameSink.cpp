/*
 * Keeps a copy of the newest presented frame under a mutex, so another thread can fetch pixels,
 * size and number that belong together.
 */
#include "platform/video/FrameSink.h"

namespace platform {

void HeadlessFrameSink::ShowFrame(const PresentedFrame& frame) {
    std::lock_guard<std::mutex> hold(mutex);
    // Copied because the caller's pixels expire when the call returns.
    pixels.assign(frame.pixels, frame.pixels + size_t(frame.width) * frame.height);
    width = frame.width;
    height = frame.height;
    number = frame.number;
}

bool HeadlessFrameSink::CopyFrame(std::vector<uint32_t>* outPixels, uint32_t* outWidth, uint32_t* outHeight,
                                  uint32_t* outNumber) {
    std::lock_guard<std::mutex> hold(mutex);
    // Frame numbers start at 1, so 0 means empty; the outputs stay untouched.
    if (number == 0) return false;
    *outPixels = pixels;
    *outWidth = width;
    *outHeight = height;
    *outNumber = number;
    return true;
}

}  // namespace platform
