/*
 * Runs the video code on a software device and records what it does, so that tests can check
 * calls, log lines and pixels. InstallTestFactory replaces the factory maker; the factory it makes
 * wraps the software one and hands out devices inside a RecordingDevice. Recording and Software
 * reach the two layers through the global device state, so they need a device started that way.
 * VideoTest installs the log sink, factory and clock before each test, and afterwards releases the
 * device and resets the global state.
 */
#include "tests/engine/video/VideoTestKit.h"

#include "cCore/cCommandLine.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eGeomHelperMtl.h"
#include "platform/video/VideoLog.h"
#include "tests/platform/video/GoldenImage.h"

#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace videokit {

namespace {

// Forwards to the software factory except for the adapter count, which comes from the record, and
// device creation, which is logged and wrapped. The private destructor leaves Release as the way
// to destroy it.
class TestFactory final : public VideoFactory {
public:
    // The record is borrowed and must outlive the factory. The switch and sink are read once here,
    // whereas adapterCount is read at each call and can change later.
    TestFactory(FactoryRecord* record) : record(record) {
        SoftwareFactoryOptions options;
        options.testSwitch = record->testSwitch;
        options.frameSink = record->sink;
        inner = CreateSoftwareFactory(options);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        // The count is kept in a local because refs no longer exists after delete this.
        const uint32_t left = --refs;
        if (left == 0) {
            inner->Release();
            delete this;
        }
        return left;
    }
    uint32_t GetAdapterCount() override { return record->adapterCount; }
    VideoResult GetAdapterDisplayMode(uint32_t adapter, VideoDisplayMode* outMode) override {
        return inner->GetAdapterDisplayMode(adapter, outMode);
    }
    uint64_t GetAdapterMonitor(uint32_t adapter) override { return inner->GetAdapterMonitor(adapter); }
    VideoResult GetDeviceCaps(uint32_t adapter, DeviceKind kind, DeviceCaps* outCaps) override {
        return inner->GetDeviceCaps(adapter, kind, outCaps);
    }
    VideoResult CheckDeviceFormat(uint32_t adapter, DeviceKind kind, VideoFormat adapterFormat, uint32_t usage,
                                  ResourceKind resource, VideoFormat format) override {
        return inner->CheckDeviceFormat(adapter, kind, adapterFormat, usage, resource, format);
    }
    VideoResult CreateDevice(uint32_t adapter, DeviceKind kind, uint64_t window, uint32_t flags, VideoPresentParams* params,
                             VideoDevice** outDevice) override {
        // Noted before the attempt, so failed creations are listed too.
        record->createAdapters.push_back(adapter);
        VideoDevice* device = nullptr;
        // The software device has one adapter: every fake adapter is it.
        const VideoResult result = inner->CreateDevice(0, kind, window, flags, params, &device);
        *outDevice = device ? new kit::RecordingDevice(device) : nullptr;
        return result;
    }

private:
    ~TestFactory() override = default;
    FactoryRecord* record;
    VideoFactory* inner;
    uint32_t refs = 1;
};

}  // namespace

void InstallTestFactory(FactoryRecord* record) {
    // The lambda keeps the pointer, so makeNoFactory takes effect even when a test sets it after
    // installation.
    SetVideoFactoryMaker([record]() -> VideoFactory* {
        if (record->makeNoFactory) return nullptr;
        return new TestFactory(record);
    });
}

kit::RecordingDevice* Recording() {
    return static_cast<kit::RecordingDevice*>(GetVideoDeviceState().device);
}

SoftwareDevice* Software() {
    return static_cast<SoftwareDevice*>(Recording()->Inner());
}

std::vector<std::string> LinesFrom(size_t first) {
    std::vector<std::string> lines = Recording()->Lines();
    // A start at or past the end gives an empty list, which also keeps the iterator below within
    // range.
    if (first >= lines.size()) return {};
    return {lines.begin() + long(first), lines.end()};
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

int FindLine(const std::vector<std::string>& lines, const std::string& prefix, size_t from) {
    for (size_t i = from; i < lines.size(); ++i) {
        // compare shortens its range on lines shorter than the prefix, so those simply do not
        // match. The index returned counts from the start of the list, not from the given offset.
        if (lines[i].compare(0, prefix.size(), prefix) == 0) return int(i);
    }
    return -1;
}

std::string ResourceName(VideoResource* resource) {
    if (resource == nullptr) return "null";
    // The longest result is # with ten digits and the terminator, 12 characters, so 16 are enough.
    char name[16];
    std::snprintf(name, sizeof name, "#%u", resource->GetCreationNumber());
    return name;
}

uint32_t NullWindowProc(WindowMessage, uint32_t, void*) {
    return 0;
}

void ExpectFrameMatchesGolden(const std::string& writtenPath, const std::string& goldenName) {
    ASSERT_TRUE(Software()->WriteFramePng(writtenPath));
    videogolden::Image frame;
    ASSERT_TRUE(videogolden::ReadPng(writtenPath, &frame)) << writtenPath;
    EXPECT_TRUE(videogolden::MatchesGolden(goldenName, frame));
}

std::vector<uint32_t> ReadSurfacePixels(VideoSurface* surface) {
    SurfaceImage image;
    if (surface == nullptr || !SoftwareDevice::ReadSurface(surface, &image)) return {};
    return image.colour;
}

std::vector<uint32_t> ReadBackBuffer() {
    VideoSurface* back = nullptr;
    if (!Succeeded(Software()->GetBackBuffer(0, 0, &back))) return {};
    std::vector<uint32_t> pixels = ReadSurfacePixels(back);
    back->Release();
    return pixels;
}

std::vector<std::string> VideoTest::LogLines() {
    // The copy is made under the lock, so callers can walk the result while the sink goes on
    // adding lines.
    std::lock_guard<std::mutex> hold(logMutex);
    return logLines;
}

size_t VideoTest::CountLog(const std::string& text) {
    size_t count = 0;
    // Counts lines that contain the text; a line with it twice still counts once.
    for (const std::string& line : LogLines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

void VideoTest::SetUp() {
    // Installed first so that messages from the remaining steps are captured. The sink holds this
    // fixture's pointer, so TearDown has to remove it.
    SetVideoLogSink([this](const std::string& line) {
        std::lock_guard<std::mutex> hold(logMutex);
        logLines.push_back(line);
    });
    SetCommandLine("");
    InstallTestFactory(&record);
    SetVideoPacingClock(&clock);
    VideoRegisterResourceHolders();
}

void VideoTest::TearDown() {
    // The device goes first, while its factory maker, clock and log sink are still in place. The
    // global device state is overwritten only after that, since it holds the device pointer.
    VideoReleaseDevice();
    VideoDestroyMainWindow();
    SetVideoFactoryMaker({});
    SetVideoPacingClock(nullptr);
    SetRenderTargetWalks({});
    GetVideoDeviceState() = VideoDeviceState{};
    GetVideoFrameState() = VideoFrameState{};
    DynamicVertCacheParity() = 0;  // a global of the caches that outlives their device, flipped by each frame's end
    UnregisterPixelShader(&GeomHelperPixelShader());  // linked by the start-up
    SetCommandLine(nullptr);
    SetVideoLogSink({});
}

void VideoTest::SetOptions(const char* commandLine) {
    SetCommandLine(commandLine);
}

void VideoTest::StartWindowed(int32_t width, int32_t height) {
    // A failed assertion returns from this helper alone; the calling test continues unless it
    // checks for a fatal failure.
    ASSERT_TRUE(VideoSetWindowed(nullptr, width, height));
}

}  // namespace videokit
