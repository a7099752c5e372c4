/*
 * Sets up a software factory and device for a test and collects the video log lines written
 * meanwhile. TestDevice creates both in its constructor from the parameters Windowed fills in, and
 * gives them back in its destructor. Tests draw on the device and pass a surface, such as its back
 * buffer, to Read to get the pixels. LogCapture works apart from that, through the platform's log
 * sink.
 */
#pragma once
// Shared set-up of the video tests: a headless factory and device, and a log capture.
#include "platform/video/SoftwareDevice.h"
#include "platform/video/VideoLog.h"
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace videotest {

inline platform::VideoPresentParams Windowed(uint32_t width, uint32_t height, bool autoDepth = true,
                                             platform::VideoFormat depth = platform::VideoFormat::D24S8) {
    platform::VideoPresentParams p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.enableAutoDepthStencil = autoDepth;
    p.autoDepthStencilFormat = depth;
    return p;
}

struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture() {
        // The sink keeps a pointer to this object, so the destructor has to take it out again
        // before the lines and the mutex go. The lock lets lines arrive from other threads while a
        // test looks through them.
        platform::SetVideoLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> hold(mutex);
            lines.push_back(line);
        });
    }
    ~LogCapture() { platform::SetVideoLogSink({}); }
    bool Has(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex);
        for (const std::string& line : lines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }
    size_t Count() {
        std::lock_guard<std::mutex> hold(mutex);
        return lines.size();
    }
};

struct TestDevice {
    std::shared_ptr<platform::VideoTestSwitch> testSwitch = std::make_shared<platform::VideoTestSwitch>();
    platform::VideoFactory* factory = nullptr;
    platform::SoftwareDevice* device = nullptr;

    explicit TestDevice(platform::VideoPresentParams params = Windowed(16, 16)) {
        platform::SoftwareFactoryOptions options;
        options.testSwitch = testSwitch;
        factory = platform::CreateSoftwareFactory(options);
        platform::VideoDevice* made = nullptr;
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failure is recorded
        // here and the constructor runs on. The destructor copes with a null device.
        EXPECT_EQ(factory->CreateDevice(0, platform::DeviceKind::Hardware, 1,
                                        platform::createflags::HardwareVertexProcessing | platform::createflags::Multithreaded,
                                        &params, &made),
                  platform::VideoResult::Ok);
        device = static_cast<platform::SoftwareDevice*>(made);
    }
    ~TestDevice() {
        // The device goes before the factory that made it.
        if (device) device->Release();
        factory->Release();
    }
    platform::VideoSurface* BackBuffer() {  // borrowed: the reference is given back at once
        platform::VideoSurface* surface = nullptr;
        EXPECT_EQ(device->GetBackBuffer(0, 0, &surface), platform::VideoResult::Ok);
        surface->Release();
        return surface;
    }
};

inline platform::SurfaceImage Read(platform::VideoSurface* surface) {
    platform::SurfaceImage image;
    EXPECT_TRUE(platform::SoftwareDevice::ReadSurface(surface, &image));
    return image;
}

}  // namespace videotest
