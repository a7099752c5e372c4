#pragma once
// Fixtures of the video tests: a factory over the software device that
// reports a chosen number of adapters and wraps each device in a recording
// device, a fake pacing clock, and a fixture that starts and releases the
// video device around each test.
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "platform/video/SoftwareDevice.h"
#include "platform/window/EventPump.h"
#include "tests/kit/RecordingDevice.h"
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace videokit {

struct FactoryRecord {
    std::shared_ptr<platform::VideoTestSwitch> testSwitch = std::make_shared<platform::VideoTestSwitch>();
    std::shared_ptr<platform::HeadlessFrameSink> sink = std::make_shared<platform::HeadlessFrameSink>();
    uint32_t adapterCount = 1;
    std::vector<uint32_t> createAdapters;  // adapter of every CreateDevice
    bool makeNoFactory = false;
};

// Installs a factory maker that builds test factories reporting into record.
void InstallTestFactory(FactoryRecord* record);

class FakePacingClock final : public VideoPacingClock {
public:
    uint64_t now = 1000;
    uint64_t yieldStep = 100000;  // counts one yield takes
    uint64_t sleepOvershoot = 0;
    std::vector<uint64_t> sleeps;  // requested counts
    std::vector<uint64_t> sleepStarts;
    uint32_t yields = 0;

    uint64_t Counter() override { return now; }
    double SecondsPerCount() override { return 1e-9; }
    void Sleep(uint64_t counts) override {
        sleepStarts.push_back(now);
        sleeps.push_back(counts);
        now += counts + sleepOvershoot;
    }
    void Yield() override {
        ++yields;
        now += yieldStep;
    }
};

// The device as the engine holds it, and the software device inside it.
kit::RecordingDevice* Recording();
platform::SoftwareDevice* Software();
std::vector<std::string> LinesFrom(size_t first);
bool Contains(const std::vector<std::string>& lines, const std::string& text);
// Index of the first line starting with prefix at or after from; -1 when none.
int FindLine(const std::vector<std::string>& lines, const std::string& prefix, size_t from = 0);

// A resource as the recording device names it: "#3", or "null".
std::string ResourceName(platform::VideoResource* resource);

// A window procedure that handles nothing.
uint32_t NullWindowProc(platform::WindowMessage message, uint32_t argument, void* context);
// Writes the software device's frame as a PNG to writtenPath and compares it
// pixel for pixel with tests/golden/goldenName (see GoldenImage.h);
// BRZ_UPDATE_GOLDEN=1 rewrites the golden instead.
void ExpectFrameMatchesGolden(const std::string& writtenPath, const std::string& goldenName);


// The pixels of the back buffer read back (empty when they cannot be).
std::vector<uint32_t> ReadBackBuffer();
// A surface's colour pixels read back (empty when they cannot be).
std::vector<uint32_t> ReadSurfacePixels(platform::VideoSurface* surface);

// Each test starts from fresh video state and a command line of its own.
class VideoTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void SetOptions(const char* commandLine);
    // A windowed device without a window at the given size.
    void StartWindowed(int32_t width = 640, int32_t height = 480);
    // The video log lines so far (any thread may log), and how many hold text.
    std::vector<std::string> LogLines();
    size_t CountLog(const std::string& text);

    FactoryRecord record;
    FakePacingClock clock;

private:
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

}  // namespace videokit
