/*
 * Checks how presenting paces frames, keeps the frame state and brings a lost device back, all
 * against a fake clock and a software device. A test sets the start of a period and the clock,
 * calls VideoPresent, then compares the clock, its recorded sleeps and yields, and the state from
 * GetVideoFrameState. The reset tests also read the recorded device calls, since the order of
 * release, reset, recreation and restore matters there. Tests on VideoTest itself start without a
 * device; Pacing and Reset open a windowed one first.
 */
#include "engine/video/eVideoPresent.h"

#include "engine/video/eVideoRegisterInit.h"
#include "engine/world/eConfigBase.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"

#include <gmock/gmock.h>

#include <climits>
#include <filesystem>

using namespace platform;
using namespace videokit;

namespace {

// Nanoseconds in one frame at frame mode 0, about 33.37 ms. The tests compare for equality with
// it, so it has to match the engine's period to the nanosecond.
constexpr int64_t kPeriod = 33366700;

}  // namespace

// Fixture with a windowed device already open. It moves the pacing state by hand so that each test
// can pick how much of the period has gone.
class Pacing : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        StartWindowed();
    }
    void TearDown() override {
        // The frame mode outlives a single test, and one test here switches it to 1; without this
        // the next one would pace at the shorter period.
        SetFrameMode(0);
        VideoTest::TearDown();
    }
    void StartPeriodAt(uint64_t reference) {
        // Marking the reference as taken makes the next present continue a running period. Without
        // the mark it would start a period from the current time, as FirstPresentWaitsOnePeriod
        // shows.
        GetVideoFrameState().referenceTaken = true;
        GetVideoFrameState().pacingReference = int64_t(reference);
    }
    void ExpectNoSleepPastMargin(uint64_t deadline) {
        // Each sleep must end at least the margin before the deadline, leaving the rest of the
        // wait to yields. An empty list passes, so a test that expects sleeping has to check that
        // separately.
        for (size_t i = 0; i < clock.sleeps.size(); ++i) {
            EXPECT_LE(clock.sleepStarts[i] + clock.sleeps[i], deadline - kPacingSleepMarginNs) << "sleep " << i;
        }
    }
};

TEST_F(Pacing, OnTimeFrameWaitsAndAdvancesReferenceByOnePeriod) {
    const uint64_t reference = 5000000000;
    StartPeriodAt(reference);
    clock.now = reference + 20000000;  // a 0.02 s frame
    VideoPresent();
    EXPECT_GE(clock.now, reference + kPeriod);
    // The reference moves by exactly one period and not to the time the wait ended. A wait that
    // ends slightly late is thus made up in the next frame and doesn't add up as drift.
    EXPECT_EQ(GetVideoFrameState().pacingReference, int64_t(reference + kPeriod));
    EXPECT_FALSE(clock.sleeps.empty());
    ExpectNoSleepPastMargin(reference + kPeriod);
}

TEST_F(Pacing, LateFrameYieldsOnceAndRestartsFromNow) {
    const uint64_t reference = 5000000000;
    StartPeriodAt(reference);
    // 50 ms exceed the 33.37 ms period, so nothing is left to wait for. Adding one period to the
    // reference would leave it in the past, so pacing restarts from the clock.
    clock.now = reference + 50000000;
    VideoPresent();
    EXPECT_EQ(clock.yields, 1u);
    EXPECT_TRUE(clock.sleeps.empty());
    EXPECT_EQ(GetVideoFrameState().pacingReference, int64_t(clock.now));
    EXPECT_EQ(GetVideoFrameState().frameTimestamps[0], int64_t(clock.now));
}

TEST_F(Pacing, FirstPresentWaitsOnePeriod) {
    clock.now = 777;
    // No reference is set here: the present takes 777 as the start of the period and waits it out
    // in full.
    VideoPresent();
    EXPECT_GE(clock.now, 777u + kPeriod);
    EXPECT_EQ(GetVideoFrameState().pacingReference, int64_t(777 + kPeriod));
}

TEST_F(Pacing, HybridWaitNeverSleepsPastMarginEvenWhenSleepsOvershoot) {
    for (uint64_t overshoot : {uint64_t(0), uint64_t(500000), uint64_t(1900000)}) {
        // The records are cleared each round so that the check sees only the sleeps of the current
        // overshoot.
        clock.sleeps.clear();
        clock.sleepStarts.clear();
        clock.sleepOvershoot = overshoot;
        const uint64_t reference = clock.now;
        StartPeriodAt(reference);
        clock.now = reference + 1000000;
        VideoPresent();
        ExpectNoSleepPastMargin(reference + kPeriod);
        EXPECT_GE(clock.now, reference + kPeriod);
        // The wait may run over by at most one yield step plus the overshoot; the + 1 turns the
        // strict comparison into one that allows exactly that sum.
        EXPECT_LT(clock.now, reference + kPeriod + clock.yieldStep + overshoot + 1) << overshoot;
    }
}

TEST_F(Pacing, CounterWrapKeepsCadence) {
    // The period ends beyond the top of the counter: UINT64_MAX - 10000000 + 33366700 wraps to
    // 23366699. Comparing absolute times would take the deadline for long past, so the elapsed
    // time has to come from a wrapping subtraction.
    const uint64_t reference = UINT64_MAX - 10000000;
    StartPeriodAt(reference);
    clock.now = reference + 5000000;
    VideoPresent();
    EXPECT_EQ(GetVideoFrameState().pacingReference, int64_t(reference + kPeriod));
}

TEST_F(Pacing, TicksComeFromThePeriod) {
    // Both values give 600 ticks per second: 30 frames of 20 or 60 frames of 10.
    EXPECT_EQ(TicksForPeriod(kFramePeriod30), 20);
    EXPECT_EQ(TicksForPeriod(kFramePeriod60), 10);
    VideoPresent();
    EXPECT_EQ(GetVideoFrameState().videoClock, 20u);
    SetFrameMode(1);
    VideoPresent();
    EXPECT_EQ(GetVideoFrameState().videoClock, 30u);
    // The counter starts at 1, so two presents bring it to 3.
    EXPECT_EQ(GetVideoFrameState().frameCounter, 3);
}

TEST_F(Pacing, EndFrameCounterSkipsZeroAndZeroesStatistics) {
    // The step after INT32_MAX must give 1, neither 0 nor a negative number.
    GetVideoFrameState().frameCounter = INT32_MAX;
    FrameStatistics()[3] = 9;
    const uint32_t generation = RenderTargetGeneration();
    VideoEndFrame(20);
    EXPECT_EQ(GetVideoFrameState().frameCounter, 1);
    EXPECT_EQ(FrameStatistics()[3], 0u);
    EXPECT_EQ(RenderTargetGeneration(), generation + 1);
}

TEST_F(Pacing, ClearScreenEndsTwoBlackFrames) {
    const uint32_t presented = Software()->PresentedFrames();
    VideoClearScreen();
    EXPECT_EQ(Software()->PresentedFrames(), presented + 2);
    // Two frames of 20 ticks each.
    EXPECT_EQ(GetVideoFrameState().videoClock, 40u);
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Software()->ReadFrontBuffer(&pixels, &width, &height));
    // The mask drops the alpha byte; only the colour has to be black.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0u);
}

TEST_F(Pacing, TheFrameWaitAddsUpInTheFrameState) {
    const uint64_t reference = 5000000000;
    StartPeriodAt(reference);
    const uint64_t before = GetVideoFrameState().pacingWaitCounts;
    clock.now = reference + 20000000;  // on time: waits to the period's end
    VideoPresent();
    const uint64_t onTime = GetVideoFrameState().pacingWaitCounts - before;
    // The counted wait must equal the whole distance the fake clock moved during the present.
    EXPECT_EQ(onTime, clock.now - (reference + 20000000));
    // At least 33366700 - 20000000 = 13366700 ns remain to be waited.
    EXPECT_GE(onTime, uint64_t(kPeriod - 20000000));
    const uint64_t late = clock.now + 2 * kPeriod;  // late: only the one yield
    clock.now = late;
    VideoPresent();
    // Taking off the earlier total and the on-time part leaves the wait of the late frame alone.
    EXPECT_EQ(GetVideoFrameState().pacingWaitCounts - before - onTime, clock.now - late);
}

// The presented frame stays in the back buffer: written as an RGB PNG, read back pixel for pixel.
TEST_F(Pacing, ThePresentedBackBufferIsWrittenAsAnRgbPng) {
    const VideoRect left = {0, 0, 320, 480};
    ASSERT_TRUE(Succeeded(Software()->Clear(0, nullptr, clearflags::Target, 0xFF102030u, 1.0f, 0)));
    // Right and bottom edges are exclusive, so this covers x 0..319. Its alpha of 0x80 must not
    // reach the file: the pixels read back below have 0xFF.
    ASSERT_TRUE(Succeeded(Software()->Clear(1, &left, clearflags::Target, 0x80C0D0E0u, 1.0f, 0)));
    VideoPresent();
    kit::TempFolder folder;
    VideoBackBufferPicture picture;
    ASSERT_TRUE(VideoWriteBackBufferPng((folder / "frame.png").c_str(), &picture)) << testing::PrintToString(LogLines());
    EXPECT_EQ(picture.width, 640u);
    EXPECT_EQ(picture.height, 480u);
    EXPECT_EQ(picture.centre, 0x102030u);  // (320, 240) lies right of the left half
    kit::PngImage image;
    ASSERT_TRUE(kit::ReadPng(folder / "frame.png", &image));
    EXPECT_FALSE(image.storedAlpha);
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 480u);
    EXPECT_EQ(image.At(0, 0), 0xFFC0D0E0u);
    EXPECT_EQ(image.At(319, 479), 0xFFC0D0E0u);
    EXPECT_EQ(image.At(320, 0), 0xFF102030u);
    EXPECT_EQ(image.At(639, 479), 0xFF102030u);

    // A missing folder is not created; the write just reports failure.
    EXPECT_FALSE(VideoWriteBackBufferPng((folder / "no/such/folder/frame.png").c_str()));
}

TEST_F(VideoTest, WithoutADeviceNoPictureIsWritten) {
    kit::TempFolder folder;
    EXPECT_FALSE(VideoWriteBackBufferPng((folder / "frame.png").c_str()));
    EXPECT_EQ(CountLog("no back buffer"), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder / "frame.png"));
}

// ---- Lost device and reset ----

class Reset : public Pacing {
protected:
    // Hooks into both render target walks and notes how many device calls had been recorded when
    // each ran. Those counts serve as positions in the recorded lines, to be compared with the
    // place of the Reset call.
    void SetUp() override {
        Pacing::SetUp();
        SetRenderTargetWalks({[this] {
                                  releaseAt = Recording()->Lines().size();
                                  stencilGoneAtRelease = GetVideoDeviceState().stencilTarget == nullptr;
                              },
                              [this] { restoreAt = Recording()->Lines().size(); }});
    }
    // SIZE_MAX stands for a walk that has not run.
    size_t releaseAt = SIZE_MAX, restoreAt = SIZE_MAX;
    bool stencilGoneAtRelease = false;
};

TEST_F(Reset, LostDeviceResetsInOrderOnceItCanBeReset) {
    // The loss lasts for two presents; the third finds a device that can be reset.
    Software()->InjectLoss(2);
    Recording()->ClearLines();
    VideoPresent();  // lost
    VideoPresent();  // still lost
    EXPECT_EQ(releaseAt, SIZE_MAX) << "no reset while the device is still lost";
    // Lost frames still count: two of them add 2 * 20 ticks and two steps of the frame counter, so
    // game time goes on while nothing is shown.
    EXPECT_EQ(GetVideoFrameState().videoClock, 40u);
    EXPECT_EQ(GetVideoFrameState().frameCounter, 3);
    VideoPresent();  // not reset: reset now
    const std::vector<std::string> lines = Recording()->Lines();
    const int reset = FindLine(lines, "Reset(");
    ASSERT_GE(reset, 0);
    EXPECT_TRUE(stencilGoneAtRelease);
    EXPECT_LT(releaseAt, size_t(reset));
    // Searching from the reset onwards skips creations that came before it. The expected order is
    // release walk, Reset, vertex buffers, default render states, restore walk, stencil target.
    const int recreate = FindLine(lines, "CreateVertexBuffer(", size_t(reset));
    const int defaults = FindLine(lines, "SetRenderState(CullMode", size_t(reset));
    ASSERT_GE(recreate, 0);
    ASSERT_GE(defaults, recreate);
    EXPECT_GT(restoreAt, size_t(defaults));
    const int stencil = FindLine(lines, "CreateTexture(640, 480", restoreAt);
    EXPECT_GE(stencil, 0) << "stencil target at the screen size after the walk";
    EXPECT_EQ(GetVideoFrameState().videoClock, 60u);
}

TEST_F(Reset, RefusedResetIsFatal) {
    record.testSwitch->FailCall("Reset", 0, VideoResult::InvalidCall);
    // The death test runs the statement in a child process, so the fatal exit leaves this test's
    // own device untouched.
    EXPECT_DEATH((void)VideoResetDevice(nullptr, 800, 600, false, true, false),
                 testing::HasSubstr("Unable to reinitialize Direct3D Device!"));
}

TEST_F(Reset, SizesAndShortcuts) {
    Recording()->ClearLines();
    // Same size and no flag set: the call succeeds without touching the device or running the
    // release walk.
    EXPECT_TRUE(VideoResetDevice(nullptr, 640, 480, false, false, false));
    EXPECT_TRUE(Recording()->Lines().empty());
    EXPECT_EQ(releaseAt, SIZE_MAX);
    EXPECT_TRUE(VideoResetDevice(nullptr, 2, 2, false, false, false));
    int32_t width = 0, height = 0;
    VideoGetResolution(&width, &height);
    // A request of 2 x 2 is raised to 4 x 4, and the scissor rectangle follows the size really
    // used.
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(GetVideoDeviceState().scissor, (eScreenRect{0, 0, 4, 4}));
}

TEST_F(Reset, StencilTargetIsNotMadeAgainAfterResetTo800x600) {
    ASSERT_TRUE(VideoResetDevice(nullptr, 800, 600, false, false, false));
    Recording()->ClearLines();
    VideoSetStencilRender(true, false);
    VideoSetStencilRender(false, false);
    EXPECT_TRUE(Recording()->Lines("CreateTexture").empty());
}

TEST_F(Reset, ViewportIsSetAgainAfterReset) {
    const eScreenRect part{0, 0, 320, 240};
    SetDeviceViewport(&part);
    ASSERT_TRUE(VideoResetDevice(nullptr, 640, 480, false, true, false));
    // The same rectangle as before the reset has to reach the device again. If a remembered value
    // survived the reset, this call could be skipped and the viewport would keep its full width.
    SetDeviceViewport(&part);
    VideoViewport viewport;
    EXPECT_EQ(Software()->GetViewport(&viewport), VideoResult::Ok);
    EXPECT_EQ(viewport.width, 320u);
}

TEST_F(VideoTest, NoDeviceResetReturnsTrue) {
    // With no device open there is nothing to reset, and that counts as success.
    EXPECT_TRUE(VideoResetDevice(nullptr, 800, 600, false, true, false));
}

// ---- Headless start-up ----

TEST_F(VideoTest, HeadlessStartUpPacesClearScreenFrames) {
    ASSERT_TRUE(VideoStartUp(nullptr, NullWindowProc));
    const uint64_t start = clock.now;
    for (int i = 0; i < 10; ++i) VideoClearScreen();
    EXPECT_EQ(Software()->PresentedFrames(), 20u);
    EXPECT_EQ(GetVideoFrameState().videoClock, 400u);
    // Each clear presents two frames, so ten give 20 frames, 20 * 20 = 400 ticks and at least 20 *
    // 33366700 = 667334000 ns on the clock.
    EXPECT_GE(clock.now - start, uint64_t(20 * kPeriod));
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0, number = 0;
    ASSERT_TRUE(record.sink->CopyFrame(&pixels, &width, &height, &number));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(number, 20u);
}
