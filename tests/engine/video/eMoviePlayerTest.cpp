/*
 * Tests the movie player and its surface allocator, first against fakes and then with real movie
 * files. Movies swaps in a fake movie factory, a stepped counter and a sleep that returns at once,
 * so order of calls, ticks and pauses can be checked exactly. The allocator tests drive the
 * allocator directly and read what reaches the software device. PlayedMovies puts the real factory
 * back, writes movies to a temporary folder and paces them by the sound the test mixes. Players
 * register themselves in process-wide state, so each must be destroyed before TearDown puts the
 * globals back.
 */
#include "engine/video/eMoviePlayer.h"

#include "cCore/cApplication.h"
#include "cCore/cMemPool.h"
#include "cCore/cTickClock.h"
#include "engine/audio_input/eSoundChannel.h"
#include "engine/video/eTextureFilter.h"
#include "platform/audio/SoundMixer.h"
#include "platform/movie/MovieTestWriter.h"
#include "platform/os/Sleep.h"
#include "platform/video/Yuv.h"
#include "tests/engine/video/VideoTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kitMovie.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using namespace videokit;
using namespace platform;

namespace {

// The time in nanoseconds, moved by hand: adding 500000000 is half a second. It is atomic so that
// another thread may read it while a test moves it.
std::atomic<int64_t> counterNanos{1};
int64_t SteppedCounter() {
    return counterNanos.load();
}

// Lets waits in the engine end at once instead of costing the test real time.
void NoSleep(uint32_t) {}

// Runs the player on a 64x48 device with a factory whose objects write their calls into fakes and
// are counted there while they live.
class Movies : public VideoTest {
protected:
    void SetUp() override {
        VideoTest::SetUp();
        // The screen programs are registered before the device starts and unregistered after it is
        // gone, the reverse order in TearDown.
        RegisterScreenPrograms();
        StartWindowed(64, 48);
        SetMovieFactory(&factory);
        SetSleepFunction(NoSleep);
        SetPerformanceCounterSource(SteppedCounter);
        counterNanos = 1;
        ResetApplicationGlobals();
    }
    void TearDown() override {
        // Undoes each hook of SetUp as well as those that single tests install, such as the pool,
        // the frame callback and the volumes. Otherwise the next test would inherit pointers into
        // this fixture.
        SetMovieFactory(nullptr);
        SetMovieRendererFormat(VideoFormat::A8R8G8B8);
        SetMoviePlayerPool(nullptr);
        SetMovieFrameCallback(nullptr, nullptr);
        SetSleepFunction(nullptr);
        SetPerformanceCounterSource(nullptr);
        ResetApplicationGlobals();
        MovieVolume = 1.0f;
        MasterSoundVolume = 1.0f;
        VideoTest::TearDown();
        UnregisterScreenPrograms();
        // Checked last, when the tests' players and the device are gone, so an object still
        // counted here is a leaked reference.
        EXPECT_EQ(fakes.live, 0) << "every fake given back";
    }
    kit::FakeMovieRecord fakes;
    // Declared after the record it points to, so the record outlives it.
    kit::FakeMovieFactory factory{&fakes};
};

// An allocator advised with a fake notify that makes surfaces on the test device.
struct AllocatorRig {
    kit::FakeMovieRecord record;
    kit::FakeMovieRenderer* notify = nullptr;
    eMovieAllocator* allocator = nullptr;

    AllocatorRig() {
        // The factory may go at the end of the constructor, because the renderer reports to the
        // rig's own record.
        kit::FakeMovieFactory factory(&record);
        MovieRenderer* made = nullptr;
        EXPECT_EQ(factory.CreateRenderer(&made), MovieResult::Ok);
        notify = static_cast<kit::FakeMovieRenderer*>(made);
        allocator = eMovieAllocator::Create();
        EXPECT_EQ(allocator->AdviseNotify(notify), MovieResult::Ok);
    }
    ~AllocatorRig() {
        // The allocator goes first because it was given the notify, then the rig drops its own
        // reference. A count above 0 afterwards means that a reference was not given back.
        allocator->Release();
        notify->Release();
        EXPECT_EQ(record.live, 0);
    }
};

}  // namespace

TEST(MoviePlayerArithmetic, VolumeOfTheSettingAndTheMasterFactor) {
    struct Case {
        float movie, master;
        int32_t volume;
    };
    // The two factors act alike: 0.5 in either place gives -669. Zero, negative and NaN inputs end
    // at the floor of -10000, and a factor above 1 counts as 1. NaN needs its own cases because
    // comparisons with it are false, so a simple clamp could let it through.
    const Case cases[] = {{0.5f, 1.0f, -669}, {1.0f, 1.0f, 0},   {0.0f, 1.0f, -10000}, {1.0f, 0.5f, -669},
                          {-1.0f, 1.0f, -10000}, {2.0f, 1.0f, 0}, {NAN, 1.0f, -10000}, {1.0f, NAN, -10000}};
    for (const Case& c : cases) EXPECT_EQ(MovieVolumeHundredthsDb(c.movie, c.master), c.volume) << c.movie << " " << c.master;
}

TEST(MoviePlayerArithmetic, TicksRoundTheSecondsToSinglePrecisionFirst) {
    // Times are in units of 100 ns and a second has 600 ticks. 10100000 is 1.01 s, which single
    // precision stores as slightly less, about 1.00999999. Times 600 that is 605.99999, cut to
    // 605. The product must not be rounded to single precision as well, or it would become 606
    // again.
    EXPECT_EQ(MovieTicksAfter(10000000), 600u);
    EXPECT_EQ(MovieTicksAfter(10100000), 605u) << "not 606";
    EXPECT_EQ(MovieTicksAfter(9999), 0u) << "whole milliseconds";
}

TEST_F(Movies, OpenRunsTheStepsInOrderAndDestructionGivesEverythingBack) {
    ASSERT_TRUE(SetDataFolder("/data"));
    MovieVolume = 0.5f;
    {
        MoviePlayer player;
        EXPECT_EQ(CurrentMoviePlayer, &player);
        ASSERT_TRUE(player.Open("intro"));
        // The whole list is compared, so an added or moved call fails just like a missing one. The
        // allocator and the video device are set before the file is rendered, and the volume after
        // the movie runs.
        EXPECT_EQ(fakes.Calls(),
                  (std::vector<std::string>{"SetRenderingMode(4)", "SetNumberOfStreams(2)",
                                            "AdviseSurfaceAllocator(" + std::to_string(kMovieAllocatorId) + ")",
                                            "SetVideoDevice", "AddFilter", "RenderFile", "Run", "SetVolume(-669)"}));
        EXPECT_EQ(player.graph->playing, 1);
        EXPECT_NE(player.graph->referenceClock, nullptr);
        EXPECT_EQ(GetVideoDeviceState().device != nullptr, true);
    }
    // Nobody stopped the movie in the block, so the Stop comes from the player's destructor, which
    // also clears the current player.
    EXPECT_TRUE(fakes.Called("Stop"));
    EXPECT_EQ(CurrentMoviePlayer, nullptr);
    EXPECT_EQ(MoviePauseCount, 0);
    ASSERT_TRUE(SetDataFolder(""));
}

TEST_F(Movies, FailedStepsReturnFalseAndDestructionReleasesWhatWasMade) {
    struct Case {
        const char* name;
        uint32_t failCreation;
        MovieResult renderFile;
    };
    // The number selects which creation fails, counted from 1, and 0 lets them succeed. The last
    // case gets as far as the file and fails there, when the graph and renderer already exist.
    const Case cases[] = {{"graph", 1, MovieResult::Ok}, {"renderer", 2, MovieResult::Ok},
                          {"file", 0, MovieResult::Fail}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FakeMovieRecord failing;
        failing.failCreation = c.failCreation;
        failing.renderFileResult = c.renderFile;
        kit::FakeMovieFactory failingFactory(&failing);
        SetMovieFactory(&failingFactory);
        {
            MoviePlayer player;
            EXPECT_FALSE(player.Open("intro"));
            // A value other than 0, to show that Update writes the ticks even when it returns
            // false.
            uint32_t ticks = 7;
            EXPECT_FALSE(player.Update(&ticks));
            EXPECT_EQ(ticks, 0u);
            EXPECT_FALSE(failing.Called("Run"));
        }
        // The player is gone by now, so whatever was made before the failure must have been
        // released.
        EXPECT_EQ(failing.live, 0);
        EXPECT_EQ(CurrentMoviePlayer, nullptr);
        // Back to the fixture's factory before failingFactory goes out of scope at the end of the
        // pass.
        SetMovieFactory(&factory);
    }
}

TEST_F(Movies, WithoutItsGraphRecordAPlayerOpensNothing) {
    cStaticMemPool full("full", 64, 0);
    // One block of 64 bytes uses up the pool, so the player's graph record cannot be allocated.
    void* filler = PoolAlloc(64, &full);  // the pool has no room left
    SetMoviePlayerPool(&full);
    {
        MoviePlayer player;
        EXPECT_EQ(player.graph, nullptr);
        // Even without a graph the player is the current one, and pausing it counts without
        // touching the missing graph. Its destructor sets the count back to 0.
        EXPECT_EQ(CurrentMoviePlayer, &player);
        EXPECT_FALSE(player.Open("intro"));
        uint32_t ticks = 0;
        EXPECT_FALSE(player.Update(&ticks));
        PauseMovie();
        EXPECT_EQ(MoviePauseCount, 1);
    }
    EXPECT_TRUE(fakes.Calls().empty());
    EXPECT_EQ(CurrentMoviePlayer, nullptr);
    EXPECT_EQ(MoviePauseCount, 0);
    MemFree(filler);
}

TEST_F(Movies, NamesThatLeaveTheMoviesFolderAreRefused) {
    // Separators of both kinds, a drive letter, two dots at either end and an empty name. Each is
    // refused with one log line, and the empty call list after the loop shows that this happens
    // before any part of the graph is made.
    for (const char* name : {"../intro", "cut/intro", "cut\\intro", "c:intro", "intro..", ""}) {
        SCOPED_TRACE(name);
        const size_t before = LogLines().size();
        MoviePlayer player;
        EXPECT_FALSE(player.Open(name));
        EXPECT_EQ(LogLines().size(), before + 1);
    }
    EXPECT_TRUE(fakes.Calls().empty());
}

TEST_F(Movies, TicksComeFromTheReferenceClockElseFromTheTickClock) {
    fakes.clockTime = 50000000;
    {
        MoviePlayer player;
        ASSERT_TRUE(player.Open("intro"));
        // The start time is taken from the clock at Open, so a clock already at 5 s does not count
        // as movie time.
        EXPECT_EQ(player.graph->startTime, 50000000);
        uint32_t ticks = 0;
        fakes.clockTime = 60000000;
        ASSERT_TRUE(player.Update(&ticks));
        EXPECT_EQ(ticks, 600u);
        fakes.clockTime = 60100000;
        ASSERT_TRUE(player.Update(&ticks));
        // Update works out the total since the start and returns what was not handed out before:
        // 1.01 s is 605 ticks, less the 600 already given. Rounding therefore does not add up over
        // many frames.
        EXPECT_EQ(ticks, 5u) << "605 in all";
    }
    // Set before Open, because the player asks for its clock there. Without one it falls back to
    // the tick clock, which reads counterNanos.
    fakes.giveClock = false;
    MoviePlayer player;
    ASSERT_TRUE(player.Open("intro"));
    uint32_t ticks = 0;
    // The first update comes before the counter moves, so the next one measures just the half
    // second: 300 ticks.
    ASSERT_TRUE(player.Update(&ticks));
    counterNanos += 500000000;
    ASSERT_TRUE(player.Update(&ticks));
    EXPECT_EQ(ticks, 300u);
    fakes.complete = true;
    EXPECT_FALSE(player.Update(&ticks)) << "a completed movie ends";
}

TEST_F(Movies, PausesNestAndPausedTimeGivesNoTicks) {
    fakes.giveClock = false;
    MoviePlayer player;
    ASSERT_TRUE(player.Open("intro"));
    uint32_t ticks = 0;
    ASSERT_TRUE(player.Update(&ticks));
    PauseMovie();
    PauseMovie();
    ResumeMovie();
    EXPECT_EQ(MoviePauseCount, 1);
    EXPECT_FALSE(player.Update(&ticks)) << "still paused";
    // This time passes while the movie is paused. If it counted, the update below would return
    // over 6000 ticks instead of the 60 of its tenth of a second.
    counterNanos += 10000000000;  // ten seconds paused
    ResumeMovie();
    ResumeMovie();  // one too many: the count stays at 0
    EXPECT_EQ(MoviePauseCount, 0);
    counterNanos += 100000000;
    ASSERT_TRUE(player.Update(&ticks));
    EXPECT_EQ(ticks, 60u);
    std::vector<std::string> controls;
    for (const std::string& call : fakes.Calls()) {
        if (call == "Pause" || call == "Run") controls.push_back(call);
    }
    // Of the nested calls, just the first pause and the resume that brings the count to 0 reach
    // the graph.
    EXPECT_EQ(controls, (std::vector<std::string>{"Run", "Pause", "Run"}));
}

TEST_F(Movies, DeactivationStopsTheMovie) {
    MoviePlayer player;
    ASSERT_TRUE(player.Open("intro"));
    // The argument 0 means the window lost activation, which stops the movie for good: activating
    // it again does not bring it back.
    MainWindowProc(WindowMessage::Activate, 0, nullptr);
    EXPECT_TRUE(fakes.Called("Stop"));
    uint32_t ticks = 0;
    EXPECT_FALSE(player.Update(&ticks));
    MainWindowProc(WindowMessage::Activate, 1, nullptr);
    EXPECT_FALSE(player.Update(&ticks)) << "not resumed";
}

// ---- Allocator ----

TEST_F(Movies, PowerOfTwoDevicesGetRoundedSurfacesAndScales) {
    for (bool powerOfTwo : {true, false}) {
        SCOPED_TRACE(powerOfTwo);
        DeviceCaps caps = SoftwareDeviceCaps();
        if (powerOfTwo) caps.textureCaps |= texturecaps::Pow2;
        // The capabilities are faked before InitializeDevice, which reads them to choose the
        // surface size.
        VideoTest::record.testSwitch->FakeCaps(caps);
        AllocatorRig rig;
        MovieAllocationInfo info;
        info.width = 640;
        info.height = 480;
        info.format = VideoFormat::A8R8G8B8;
        uint32_t count = 3;
        ASSERT_EQ(rig.allocator->InitializeDevice(kMovieAllocatorId, &info, &count), MovieResult::Ok);
        // The info goes both ways: it holds the movie's size on entry and the surface's size
        // afterwards. On a power-of-two device 640x480 grows to 1024x512, and the scales say which
        // part of the texture the picture fills: 640 / 1024 = 0.625 and 480 / 512 = 0.9375.
        EXPECT_EQ(info.width, powerOfTwo ? 1024u : 640u);
        EXPECT_EQ(info.height, powerOfTwo ? 512u : 480u);
        EXPECT_EQ(rig.allocator->uScale, powerOfTwo ? 0.625f : 1.0f);
        EXPECT_EQ(rig.allocator->vScale, powerOfTwo ? 0.9375f : 1.0f);
        EXPECT_EQ(rig.allocator->surfaceCount, 3u);
        VideoSurfaceDesc desc;
        ASSERT_EQ(rig.allocator->surfaces[2]->GetDesc(&desc), VideoResult::Ok);
        EXPECT_EQ(desc.width, info.width);
        VideoSurface* surface = nullptr;
        // Valid indices end at count - 1, so 3 is the first one refused.
        EXPECT_EQ(rig.allocator->GetSurface(0, 3, 0, &surface), MovieResult::Fail) << "index = count";
        EXPECT_EQ(rig.allocator->GetSurface(0, 0, 0, nullptr), MovieResult::Pointer);
        EXPECT_EQ(rig.allocator->TerminateDevice(0), MovieResult::Ok);
        EXPECT_EQ(rig.allocator->surfaceCount, 0u);
    }
}

TEST_F(Movies, MoreBuffersThanSlotsFailBeforeAnyIsMade) {
    AllocatorRig rig;
    MovieAllocationInfo info;
    info.width = info.height = 16;
    info.format = VideoFormat::A8R8G8B8;
    // One more than fits. The count has to be checked before the helper is asked for surfaces,
    // since they would be written past the allocator's array.
    uint32_t count = 5;
    Recording()->ClearLines();
    EXPECT_EQ(rig.allocator->InitializeDevice(0, &info, &count), MovieResult::Fail);
    EXPECT_FALSE(rig.record.Called("AllocateSurfaceHelper(5)"));
    EXPECT_TRUE(Recording()->Lines("CreateTexture").empty());
}

TEST_F(Movies, QueryInterfaceTable) {
    eMovieAllocator* allocator = eMovieAllocator::Create();
    void* out = nullptr;
    EXPECT_EQ(allocator->QueryInterface(MovieInterface::SurfaceAllocator, nullptr), MovieResult::Pointer);
    ASSERT_EQ(allocator->QueryInterface(MovieInterface::SurfaceAllocator, &out), MovieResult::Ok);
    // The object has two interface bases at different addresses. Comparing with each cast shows
    // that a query returns the matching base and not simply the object's address.
    EXPECT_EQ(out, static_cast<MovieSurfaceAllocator*>(allocator));
    ASSERT_EQ(allocator->QueryInterface(MovieInterface::Unknown, &out), MovieResult::Ok);
    EXPECT_EQ(out, static_cast<MovieSurfaceAllocator*>(allocator));
    ASSERT_EQ(allocator->QueryInterface(MovieInterface::ImagePresenter, &out), MovieResult::Ok);
    EXPECT_EQ(out, static_cast<MovieImagePresenter*>(allocator));
    EXPECT_EQ(allocator->QueryInterface(MovieInterface::MediaControl, &out), MovieResult::NoInterface);
    // A refused query clears the pointer, which still held the presenter from the call before.
    EXPECT_EQ(out, nullptr);
    // One reference from Create and one from each of the three successful queries. The null and
    // the unsupported query add none.
    EXPECT_EQ(allocator->referenceCount.load(), 4);
    // The presenter side counts on the same object.
    MovieImagePresenter* presenter = allocator;
    EXPECT_EQ(presenter->Release(), 3u);
    EXPECT_EQ(allocator->Release(), 2u);
    EXPECT_EQ(allocator->Release(), 1u);
    EXPECT_EQ(allocator->Release(), 0u);
}

TEST_F(Movies, FramesDrawUprightOverTheBackBufferAndALossAtPresentIsSuccess) {
    AllocatorRig rig;
    MovieAllocationInfo info;
    info.width = 16;
    info.height = 16;
    info.format = VideoFormat::A8R8G8B8;
    uint32_t count = 1;
    ASSERT_EQ(rig.allocator->InitializeDevice(0, &info, &count), MovieResult::Ok);
    VideoLockedRect locked;
    VideoSurface* surface = rig.allocator->surfaces[0];
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), VideoResult::Ok);
    for (uint32_t y = 0; y < 16; ++y) {
        // Rows are pitch bytes apart, which may be more than the width needs. The upper half is
        // red and the lower blue, so an upside-down picture would show.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch));
        for (uint32_t x = 0; x < 16; ++x) row[x] = y < 8 ? 0xFFFF0000u : 0xFF0000FFu;
    }
    ASSERT_EQ(surface->UnlockRect(), VideoResult::Ok);
    static int callbacks = 0;
    // The static outlives the test, so a repeated run has to start from 0 again.
    callbacks = 0;
    SetMovieFrameCallback([](void*) { ++callbacks; }, nullptr);

    Recording()->ClearLines();
    MoviePresentationInfo none;
    // A frame without a surface is refused like a null frame, before any device call.
    EXPECT_EQ(rig.allocator->PresentImage(0, &none), MovieResult::Pointer);
    EXPECT_EQ(rig.allocator->PresentImage(0, nullptr), MovieResult::Pointer);
    EXPECT_TRUE(Recording()->Lines().empty()) << "nothing drawn";

    MoviePresentationInfo frame;
    frame.surface = surface;
    ASSERT_EQ(rig.allocator->PresentImage(0, &frame), MovieResult::Ok);
    EXPECT_EQ(callbacks, 1);
    std::vector<uint32_t> front;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Software()->ReadFrontBuffer(&front, &width, &height));
    ASSERT_EQ(width, 64u);
    // The 16x16 picture is stretched over the 64x48 screen, so row 8 lies in its upper half and
    // row 40 in its lower. The mask leaves alpha out.
    EXPECT_EQ(front[size_t(8) * 64 + 32] & 0xFFFFFF, 0xFF0000u) << "the picture's top at the top";
    EXPECT_EQ(front[size_t(40) * 64 + 32] & 0xFFFFFF, 0x0000FFu);

    // The device is lost at the next present. PresentImage still reports success, and asks for the
    // cooperative level once.
    Software()->InjectLoss(1);
    EXPECT_EQ(rig.allocator->PresentImage(0, &frame), MovieResult::Ok);
    EXPECT_EQ(Recording()->Lines("TestCooperativeLevel").size(), 1u);
}

TEST_F(Movies, DecoderFormatsTheDeviceCannotTextureAreCopiedIntoAPrivateTexture) {
    AllocatorRig rig;
    // The renderer delivers YUY2, which the allocator takes as off-screen surfaces. Each frame is
    // then copied into a render target texture that can be drawn.
    rig.notify->ownFormat = VideoFormat::Yuy2;
    MovieAllocationInfo info;
    info.width = 8;
    info.height = 4;
    info.format = VideoFormat::Yuy2;
    uint32_t count = 2;
    ASSERT_EQ(rig.allocator->InitializeDevice(0, &info, &count), MovieResult::Ok);
    ASSERT_NE(rig.allocator->privateTexture, nullptr);
    VideoSurfaceDesc desc;
    ASSERT_EQ(rig.allocator->privateTexture->GetLevelDesc(0, &desc), VideoResult::Ok);
    EXPECT_EQ(desc.format, VideoFormat::X8R8G8B8) << "the display mode's format";
    EXPECT_EQ(desc.usage, usage::RenderTarget);
    EXPECT_EQ(info.format, VideoFormat::Unknown);
    EXPECT_NE(info.flags & movieallocation::OffscreenSurface, 0u);
    ASSERT_EQ(rig.allocator->surfaces[1]->GetDesc(&desc), VideoResult::Ok);
    EXPECT_EQ(desc.format, VideoFormat::Yuy2);
    // A grey picture arrives grey.
    VideoLockedRect locked;
    VideoSurface* surface = rig.allocator->surfaces[1];
    ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), VideoResult::Ok);
    for (uint32_t y = 0; y < 4; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch));
        // One 32-bit value holds two YUY2 pixels: luma, shared U, luma, shared V, from the lowest
        // byte up. Four values therefore fill a row of 8 pixels. Chroma 128 is neutral, which
        // makes the picture grey.
        for (uint32_t x = 0; x < 4; ++x) row[x] = 126u | 128u << 8 | 126u << 16 | 128u << 24;
    }
    ASSERT_EQ(surface->UnlockRect(), VideoResult::Ok);
    MoviePresentationInfo frame;
    frame.surface = surface;
    ASSERT_EQ(rig.allocator->PresentImage(0, &frame), MovieResult::Ok);
    std::vector<uint32_t> front;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(Software()->ReadFrontBuffer(&front, &width, &height));
    EXPECT_EQ(front[size_t(24) * 64 + 32] & 0xFFFFFF, YuvToArgb(126, 128, 128) & 0xFFFFFF);
}

TEST_F(Movies, SurfacesChangingWhileFramesArePresentedTakeTheLocksInOneOrder) {
    AllocatorRig rig;
    MovieAllocationInfo info;
    info.width = info.height = 8;
    info.format = VideoFormat::A8R8G8B8;
    uint32_t count = 2;
    ASSERT_EQ(rig.allocator->InitializeDevice(0, &info, &count), MovieResult::Ok);
    std::atomic<bool> stop{false};
    // Presents frames while the main thread replaces the surfaces. Both paths need the same locks,
    // and if they took them in opposite orders the threads would block each other and the test
    // would hang.
    std::thread presenter([&] {
        while (!stop) {
            VideoSurface* surface = nullptr;
            if (Succeeded(rig.allocator->GetSurface(0, 0, 0, &surface)) && surface != nullptr) {
                MoviePresentationInfo frame;
                // The result is ignored because the surface may belong to a set that has been
                // replaced in the meantime. The reference from GetSurface keeps it alive until the
                // Release below.
                frame.surface = surface;
                (void)rig.allocator->PresentImage(0, &frame);
                surface->Release();
            }
        }
    });
    for (int i = 0; i < 20; ++i) {
        MovieAllocationInfo again = info;
        uint32_t buffers = 2;
        EXPECT_EQ(rig.allocator->InitializeDevice(0, &again, &buffers), MovieResult::Ok);
    }
    stop = true;
    // The thread uses the rig, so it has to end before the rig is destroyed.
    presenter.join();
}

// ---- Written movies, end to end ----

namespace {

struct Colours {
    uint32_t top, bottom;
};

// Plays real files, once per renderer format. The frame callback collects two colours per present,
// and the mutex guards them because frames may be presented on another thread than the test's.
class PlayedMovies : public Movies, public testing::WithParamInterface<VideoFormat> {
protected:
    void SetUp() override {
        Movies::SetUp();
        // The base has just installed the fake factory and the stepped counter. Both are taken out
        // again here, before any player opens.
        SetMovieFactory(nullptr);
        SetMovieRendererFormat(GetParam());
        SetPerformanceCounterSource(nullptr);
        ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
        // The sound plays into a mixer the test pulls: the movie's clock moves
        // only when the test mixes, whatever the machine's load.
        mixer = MixerSoundDevice::Create();
        GetSoundChannelTable().device = mixer;
        // Each present keeps the back buffer's colours; set before the movie starts.
        SetMovieFrameCallback(
            [](void* argument) {
                auto* self = static_cast<PlayedMovies*>(argument);
                const std::vector<uint32_t> back = ReadBackBuffer();
                std::lock_guard<std::mutex> hold(self->mutex);
                // Takes one pixel from the middle of each half: row 12 of rows 0 to 23 and row 36
                // of rows 24 to 47. The size check covers a read-back that failed and came back
                // empty.
                if (back.size() == 64u * 48u) self->shown.push_back({back[12 * 64 + 32], back[36 * 64 + 32]});
            },
            this);
    }
    void TearDown() override {
        // The table must let go of the mixer before its reference is released, or it would keep a
        // dangling pointer.
        GetSoundChannelTable().device = nullptr;
        mixer->Release();
        ASSERT_TRUE(SetDataFolder(""));
        Movies::TearDown();
    }
    void Write(const std::string& name, const MovieTestSpec& spec) {
        std::string error;
        ASSERT_TRUE(WriteTestMovie(folder / ("Movies/" + name + ".wmv"), spec, &error)) << error;
    }
    size_t ShownCount() {
        std::lock_guard<std::mutex> hold(mutex);
        return shown.size();
    }
    // Plays to the end in steps of 10 ms of sound, each once the pictures due
    // by then are shown; the ticks summed. A movie without sound runs on steady time.
    uint32_t PlayToTheEnd(MoviePlayer& player, uint32_t frames) {
        uint32_t total = 0, ticks = 0;
        std::vector<int16_t> out(2 * 441);
        // The limit ends the loop for a movie that never completes: 2000 steps are 20 seconds of
        // sound.
        for (uint32_t step = 0; step < 2000; ++step) {
            // Pictures come at 30 a second and a step is a hundredth, so step 3 still waits for 1
            // picture and step 4 for 2 (120 / 100 + 1). Waiting before mixing keeps the clock from
            // running past a picture that is not yet shown.
            const size_t due = std::min<size_t>(frames, size_t(step) * 30 / 100 + 1);
            if (!kit::WaitUntil([&] { return ShownCount() >= due; })) {
                ADD_FAILURE() << "picture " << due << " never shown";
                break;
            }
            // Pulls 441 stereo frames, which moves the movie's clock by 10 ms.
            mixer->Mix(out.data(), 441);
            if (!player.Update(&ticks)) break;
            total += ticks;
        }
        return total;
    }
    MixerSoundDevice* mixer = nullptr;
    kit::TempFolder folder;
    std::mutex mutex;
    std::vector<Colours> shown;
};

bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16}) {
        // Up to 12 steps of difference per channel pass, as colours need not come back exactly
        // from the movie. Alpha is not compared.
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 12) return false;
    }
    return true;
}

}  // namespace

TEST_P(PlayedMovies, EveryFrameShowsItsColoursUntilTheEnd) {
    std::filesystem::create_directories(folder / "Movies");
    Write("halves", MovieTestSpec{});
    MoviePlayer player;
    ASSERT_TRUE(player.Open("halves"));
    const uint32_t ticks = PlayToTheEnd(player, 30);
    // The update that reports the end adds no ticks, and sound advances in blocks, hence the
    // tolerance of 20.
    EXPECT_NEAR(double(ticks), 600.0, 20.0) << "one second of movie";
    const bool copied = !Recording()->Lines("CreateOffscreenPlainSurface").empty();
    EXPECT_EQ(copied, GetParam() == VideoFormat::Yuy2) << "YUY2 pictures go through off-screen surfaces";
    // Declared after the player, so the lock is released before the player's destructor runs. A
    // frame callback waiting for the mutex could otherwise hold up the stop.
    std::lock_guard<std::mutex> hold(mutex);
    // An exact count: a picture presented twice fails the test just like a dropped one.
    ASSERT_EQ(shown.size(), 30u);
    for (uint32_t n = 0; n < 30; ++n) {
        uint32_t top = 0, bottom = 0;
        MovieTestColours(n, &top, &bottom);
        EXPECT_TRUE(Near(shown[n].top, top)) << n << std::hex << ": " << shown[n].top << " for " << top;
        EXPECT_TRUE(Near(shown[n].bottom, bottom)) << n << std::hex << ": " << shown[n].bottom << " for " << bottom;
    }
}

INSTANTIATE_TEST_SUITE_P(eMoviePlayer, PlayedMovies, testing::Values(VideoFormat::A8R8G8B8, VideoFormat::Yuy2),
                         [](const testing::TestParamInfo<VideoFormat>& info) {
                             return std::string(VideoFormatName(info.param));
                         });

// A class of its own, so that its test runs with one format instead of both.
class WrittenMovies : public PlayedMovies {};

TEST_P(WrittenMovies, VideoOnlyMoviePlaysAndCutOrMissingOnesDoNotOpen) {
    std::filesystem::create_directories(folder / "Movies");
    MovieTestSpec quiet;
    quiet.sound = false;
    quiet.frames = 6;
    Write("quiet", quiet);
    {
        MoviePlayer player;
        ASSERT_TRUE(player.Open("quiet"));
        // Without sound the mixing does not drive the clock, so the ticks are not checked, just
        // the number of pictures.
        PlayToTheEnd(player, 6);
        EXPECT_EQ(ShownCount(), 6u);
    }
    std::ifstream in(folder / "Movies/quiet.wmv", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The first half of a movie that has just played, so the missing rest is what makes it fail to
    // open.
    ASSERT_TRUE(folder.WriteFile("Movies/cut.wmv", bytes.substr(0, bytes.size() / 2)));
    MovieTestSpec wide;
    wide.width = 4112;
    wide.height = 16;
    wide.frames = 2;
    wide.sound = false;
    Write("wide", wide);
    for (const char* name : {"missing", "cut", "wide"}) {
        SCOPED_TRACE(name);
        Recording()->ClearLines();
        {
            MoviePlayer player;
            EXPECT_FALSE(player.Open(name));
            uint32_t ticks = 0;
            EXPECT_FALSE(player.Update(&ticks));
        }
        // A movie refused for its size must not have caused a texture of that size first, so the
        // creation calls are searched for the width.
        for (const std::string& line : Recording()->Lines("CreateTexture")) {
            EXPECT_EQ(line.find("4112"), std::string::npos) << "nothing oversized: " << line;
        }
        EXPECT_EQ(CurrentMoviePlayer, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(eMoviePlayer, WrittenMovies, testing::Values(VideoFormat::A8R8G8B8),
                         [](const testing::TestParamInfo<VideoFormat>&) { return std::string("Default"); });
