// Presenting the software device's frames: the back buffer through the gamma
// ramp into the front buffer, handed to the frame sink and optionally dumped;
// and the readers tests use.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/PngWriter.h"
#include "platform/video/SoftwareDevice_Local.h"
#include <cstdio>
#include <filesystem>

namespace platform {

// Turns the back buffer into a presented frame in two stages. Under the device mutex it finishes
// queued work and copies each pixel through the gamma ramp into the front buffer; then, holding
// only the front mutex, it dumps the frame if a folder is set and calls the sink. SetGammaRamp
// affects later frames only. The front readers take just the front mutex, while ReadSurface locks
// the device that owns the surface and finishes its work before copying.
VideoResult SoftwareDevice::Present(const VideoRect* sourceRect, const VideoRect* destRect, uint64_t) {
    PresentedFrame frame;
    // Declared outside the block so that it outlives the device mutex. Where both are held, the
    // device mutex is taken first.
    std::unique_lock<std::mutex> frontHold(frontMutex, std::defer_lock);
    {
        Hold hold(core->mutex);
        if (sourceRect || destRect) return Refuse("Present", "only whole frames are presented");
        if (inScene) return Refuse("Present", "inside a scene");
        if (lost) return VideoResult::DeviceLost;
        if (!backBuffer) return Refuse("Present", "no back buffer");
        CompleteWork();
        // Taken only after the queued work is done, so readers of the previous frame don't wait
        // for it.
        frontHold.lock();
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(backBuffer->colour.Data());
        const size_t count = size_t(backBuffer->width) * backBuffer->height;
        front.resize(count);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = pixels[i];
            // Alpha passes through unchanged, and each colour byte indexes its own ramp, whose
            // entry gives its high byte. For p = 0xFF804020 the indices are red 0x80, green 0x40
            // and blue 0x20; a red entry of 0x9000 contributes 0x90.
            front[i] = (p & 0xFF000000u) | uint32_t(gamma.red[p >> 16 & 0xFF] >> 8) << 16 |
                       uint32_t(gamma.green[p >> 8 & 0xFF] >> 8) << 8 | uint32_t(gamma.blue[p & 0xFF] >> 8);
        }
        frontWidth = backBuffer->width;
        frontHeight = backBuffer->height;
        // Counted before use, so the first frame is number 1 and a count of 0 tells the readers
        // that there is no frame.
        frame.number = ++presentedFrames;
        frame.interval = params.presentationInterval;
        frame.fullScreen = !params.windowed;
    }
    // Calls out run without the device mutex, still holding the front buffer.
    frame.pixels = front.data();
    frame.width = frontWidth;
    frame.height = frontHeight;
    if (!dumpFolder.empty()) {
        // The error_code overload reports failure without throwing. A failed dump doesn't change
        // the result of Present.
        std::error_code error;
        std::filesystem::create_directories(dumpFolder, error);
        // The longest name, with a ten-digit frame number, takes 22 bytes including the
        // terminator.
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06u.png", frame.number);
        WritePng(dumpFolder + name, front.data(), frontWidth, frontHeight, frontWidth, false);
    }
    // The front mutex is still held and isn't recursive, so a sink must not call ReadFrontBuffer,
    // WriteFramePng or PresentedFrames from inside ShowFrame on this thread.
    if (sink) sink->ShowFrame(frame);
    return VideoResult::Ok;
}

void SoftwareDevice::SetGammaRamp(uint32_t swapChain, uint32_t, const VideoGammaRamp* ramp) {
    Hold hold(core->mutex);
    if (swapChain != 0 || !ramp) {
        VideoLog("SetGammaRamp: swap chain %u or ramp refused", swapChain);
        return;
    }
    gamma = *ramp;
}

void SoftwareDevice::GetGammaRamp(uint32_t swapChain, VideoGammaRamp* outRamp) {
    Hold hold(core->mutex);
    if (swapChain == 0 && outRamp) *outRamp = gamma;
}

// Test readers.

bool SoftwareDevice::ReadSurface(VideoSurface* surface, SurfaceImage* outImage) {
    *outImage = {};
    SurfaceView view;
    if (!surface || !ViewOfSurface(surface, &view)) return false;
    // The lock comes from the surface's own core, which need not be this device's.
    std::lock_guard<std::recursive_mutex> hold(view.core->mutex);
    view.core->CompleteWork();
    const size_t count = size_t(view.width) * view.height;
    outImage->width = view.width;
    outImage->height = view.height;
    outImage->format = view.format;
    if (view.colour) outImage->colour.assign(view.colour, view.colour + count);
    if (view.depth) {
        const uint32_t mask = DepthMaximum(view.format);
        outImage->depth.resize(count);
        for (size_t i = 0; i < count; ++i) outImage->depth[i] = view.depth[i] & mask;
        if (view.format == VideoFormat::D24S8) {
            outImage->stencil.resize(count);
            // Stencil is the top byte of the packed word: 0x12345678 gives stencil 0x12.
            for (size_t i = 0; i < count; ++i) outImage->stencil[i] = uint8_t(view.depth[i] >> 24);
        }
    }
    return view.colour || view.depth;
}

bool SoftwareDevice::ReadFrontBuffer(std::vector<uint32_t>* outPixels, uint32_t* outWidth, uint32_t* outHeight) {
    std::lock_guard<std::mutex> frontHold(frontMutex);
    if (presentedFrames == 0) return false;
    *outPixels = front;
    *outWidth = frontWidth;
    *outHeight = frontHeight;
    return true;
}

bool SoftwareDevice::WriteFramePng(const std::string& path) {
    std::lock_guard<std::mutex> frontHold(frontMutex);
    if (presentedFrames == 0) {
        VideoLog("%s: no frame presented yet", path.c_str());
        return false;
    }
    return WritePng(path, front.data(), frontWidth, frontHeight, frontWidth, false);
}

bool SoftwareDevice::WriteSurfacePng(VideoSurface* surface, const std::string& path, bool withAlpha) {
    SurfaceImage image;
    // A depth surface reads successfully but has no colour, so it is refused here.
    if (!ReadSurface(surface, &image) || image.colour.empty()) return false;
    return WritePng(path, image.colour.data(), image.width, image.height, image.width, withAlpha);
}

uint32_t SoftwareDevice::PresentedFrames() {
    std::lock_guard<std::mutex> frontHold(frontMutex);
    return presentedFrames;
}

}  // namespace platform
