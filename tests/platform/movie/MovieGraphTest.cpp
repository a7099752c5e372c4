/*
 * Plays small generated movies through a Rig and checks what its allocator was shown, what its
 * clock reads and how the graph reports states and failures. A test renders a file, runs the graph
 * and waits on conditions, because pictures arrive from another thread. With a sound device the
 * clock follows the samples mixed, so the test moves time itself by calling Mix; without one it
 * follows real time. Sound tests wrap the mixer in a recording device, whose lines show what the
 * presenter did to the stream buffer. Clock times are in units of 100 ns.
 */
#include "tests/platform/movie/MovieTestRig.h"

#include "platform/audio/SoundMixer.h"
#include "tests/kit/RecordingSoundDevice.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace platform;
using namespace movietest;
using namespace std::chrono_literals;

namespace {

// What the presenter thread did to the movie's stream buffer (buffer 1 of the recording): it reads the play
// position at least once each time round its loop, and locks the bytes it writes ahead of the cursor.
struct BufferTrace {
    size_t positionReads = 0;
    uint64_t writtenBytes = 0;
};

// Counts from the start of the recording on each call, so the totals only grow and callers compare
// them with an earlier value or a threshold. The bytes come from the second argument of the
// recorded Lock calls.
BufferTrace Trace(kit::RecordingSoundDevice& recording) {
    BufferTrace trace;
    for (const std::string& line : recording.BufferLines(1)) {
        unsigned offset = 0, bytes = 0;
        if (line.rfind("GetCurrentPosition()", 0) == 0) ++trace.positionReads;
        if (std::sscanf(line.c_str(), "Lock(%u, %u,", &offset, &bytes) == 2) trace.writtenBytes += bytes;
    }
    return trace;
}

// A tenth of a second at 44100 frames a second, with 4 bytes for a 16-bit stereo frame.
constexpr uint64_t kSoundBytesPerTenth = 4410 * 4;

// Once the presenter has gone round its loop a few more times, whatever it would do next without a
// change of the clock it has had the chance to do.
bool PresenterLoops(kit::RecordingSoundDevice& recording) {
    // Ten more reads of the position are the sign of progress. This is what gives a later check
    // that nothing happened its meaning, without relying on a fixed sleep.
    const size_t before = Trace(recording).positionReads;
    return kit::WaitUntil([&] { return Trace(recording).positionReads >= before + 10; });
}

}  // namespace

TEST(MovieGraph, PresentsEveryPictureInOrderAtItsTimeAndCompletes) {
    kit::TempFolder folder;
    MovieTestSpec spec;
    spec.sound = false;
    const std::string path = Movie(folder, "plain.wmv", spec);
    Rig rig;
    ASSERT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), MovieResult::Ok);
    // Not a value a successful call is expected to leave, so an unwritten state shows.
    int32_t state = -1;
    EXPECT_EQ(rig.control->GetState(0, &state), MovieResult::Ok);
    EXPECT_EQ(state, kMovieStateStopped);
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.control->Run(), MovieResult::Ok);
    EXPECT_EQ(rig.control->GetState(0, &state), MovieResult::Ok);
    EXPECT_EQ(state, kMovieStateRunning);
    ASSERT_TRUE(rig.Completes());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    // The thirtieth picture is due at 29/30 = 0.967 s, so a run that waits for it cannot end
    // before 0.9 s.
    EXPECT_GE(seconds, 0.9) << "pictures wait for their time";
    ASSERT_EQ(rig.allocator.Presented(), 30u);
    for (size_t i = 0; i < 30; ++i) {
        // Picture i is due at i/30 s; the tolerance of 1e5 units is 10 ms, well below the 33 ms
        // between pictures, so a picture out of place cannot pass.
        EXPECT_NEAR(double(rig.allocator.starts[i]), double(i) * 1e7 / 30.0, 1e5) << i;
        uint32_t top = 0, bottom = 0;
        MovieTestColours(uint32_t(i), &top, &bottom);
        EXPECT_PRED3(NearColour, rig.allocator.topPixels[i], top, 12) << i;
    }
    int64_t time = 0;
    ASSERT_EQ(rig.clock->GetTime(&time), MovieResult::Ok);
    // 0.9 s in clock units, the same bound as for the measured time.
    EXPECT_GE(time, int64_t(9e6));
    EXPECT_EQ(rig.control->Stop(), MovieResult::Ok);
    EXPECT_EQ(rig.control->GetState(0, &state), MovieResult::Ok);
    EXPECT_EQ(state, kMovieStateStopped);
}

TEST(MovieGraph, ClockFollowsThePlayedSamplesWhileThereIsSound) {
    kit::TempFolder folder;
    const std::string path = Movie(folder, "sound.wmv");
    auto* mixer = static_cast<MixerSoundDevice*>(MixerSoundDevice::Create());
    // The recording stands between the graph and the mixer. The test keeps the plain mixer pointer
    // only to drive it, and releases just the recording at the end.
    auto* recording = new kit::RecordingSoundDevice(mixer);
    MovieFactoryOptions options;
    options.soundDevice = [recording] { return recording; };
    {
        // The inner scope ends the rig, and with it the graph's use of the sound device, before
        // the recording is released.
        Rig rig(options);
        ASSERT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), MovieResult::Ok);
        ASSERT_EQ(rig.control->Run(), MovieResult::Ok);
        // The first picture is shown, and the decoder has gone far enough ahead that the sound of
        // the next pictures is in the buffer (they lie before it in the file).
        ASSERT_TRUE(kit::WaitUntil([&] {
            // Without the wait for two tenths of sound, the checks below could pass merely because
            // the decoder had not got far enough.
            return rig.allocator.Presented() >= 1 && Trace(*recording).writtenBytes >= 2 * kSoundBytesPerTenth;
        }));
        ASSERT_TRUE(PresenterLoops(*recording));
        int64_t time = -1;
        ASSERT_EQ(rig.clock->GetTime(&time), MovieResult::Ok);
        EXPECT_EQ(time, 0) << "nothing mixed, nothing played";
        EXPECT_EQ(rig.allocator.Presented(), 1u) << "only the first picture, due at 0, is shown";
        // Half a second, a tenth at a time, each once the pictures due by then are shown.
        std::vector<int16_t> out(2 * 4410);
        int16_t loudest = 0;
        for (size_t i = 1; i <= 5; ++i) {
            // Each call plays 4410 frames, a tenth of a second, and so makes three more pictures
            // due. Waiting for them before the next step keeps the presenter from falling behind.
            mixer->Mix(out.data(), 4410);
            for (int16_t sample : out) loudest = std::max<int16_t>(loudest, sample);
            ASSERT_TRUE(kit::WaitUntil([&] { return rig.allocator.Presented() >= 3 * i; }));
        }
        EXPECT_GT(loudest, 4000) << "the tone reached the output";
        ASSERT_EQ(rig.clock->GetTime(&time), MovieResult::Ok);
        // Five times 4410 frames is 22050, half a second at 44100, or 5000000 units exactly, since
        // the clock counts samples.
        EXPECT_EQ(time, 5000000);
        // The pictures up to half a second, and the decoder past the next one.
        ASSERT_TRUE(kit::WaitUntil([&] {
            // Picture 15 is due at 15/30 = 0.5 s exactly, which makes 16 with picture 0. The sound
            // written past that point shows that the next picture is held back by the clock and
            // not by the decoder.
            return rig.allocator.Presented() >= 16 && Trace(*recording).writtenBytes >= 6 * kSoundBytesPerTenth;
        }));
        ASSERT_TRUE(PresenterLoops(*recording));
        EXPECT_EQ(rig.allocator.Presented(), 16u) << "the pictures up to half a second";
        EXPECT_EQ(rig.control->Pause(), MovieResult::Ok);
        // Mixing goes on after the pause, so the unchanged time below shows that the stream buffer
        // itself has stopped.
        mixer->Mix(out.data(), 4410);
        ASSERT_EQ(rig.clock->GetTime(&time), MovieResult::Ok);
        EXPECT_EQ(time, 5000000) << "a paused graph plays no sound";
    }
    recording->Release();
}

TEST(MovieGraph, WithoutSoundTheClockRunsFromRunAndStandsWhilePaused) {
    using Units = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // Takes the difference of two steady-clock readings in the movie clock's unit of 100 ns.
    auto unitsBetween = [](auto from, auto to) { return std::chrono::duration_cast<Units>(to - from).count(); };
    kit::TempFolder folder;
    const std::string path = Movie(folder, "quiet.wmv");
    Rig rig;  // no sound device
    ASSERT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), MovieResult::Ok);
    int64_t before = -1, running = -1, paused = -1, later = -1;
    ASSERT_EQ(rig.clock->GetTime(&before), MovieResult::Ok);
    std::this_thread::sleep_for(30ms);  // not counted: the graph does not run yet
    // Readings on both sides of Run and of GetTime bracket the true running time. The clock must
    // lie between the inner and the outer span, so a slow machine widens the range and does not
    // fail the test.
    const auto beforeRun = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.control->Run(), MovieResult::Ok);
    const auto afterRun = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(100ms);
    const auto beforeRead = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.clock->GetTime(&running), MovieResult::Ok);
    const auto afterRead = std::chrono::steady_clock::now();
    ASSERT_EQ(rig.control->Pause(), MovieResult::Ok);
    ASSERT_EQ(rig.clock->GetTime(&paused), MovieResult::Ok);
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(rig.clock->GetTime(&later), MovieResult::Ok);
    EXPECT_EQ(before, 0);
    // The 100 ms sleep is a minimum, so at least 1000000 units have passed.
    EXPECT_GE(running, 1000000);
    EXPECT_GE(running, unitsBetween(afterRun, beforeRead));
    EXPECT_LE(running, unitsBetween(beforeRun, afterRead)) << "counted from Run";
    EXPECT_EQ(paused, later);
    // Pause came after the running reading, so the time it froze cannot be earlier.
    EXPECT_GE(paused, running);
}

TEST(MovieGraph, VolumeReachesTheStreamBuffer) {
    kit::TempFolder folder;
    const std::string path = Movie(folder, "volume.wmv");
    SoundDevice* mixer = MixerSoundDevice::Create();
    auto* recording = new kit::RecordingSoundDevice(mixer);
    MovieFactoryOptions options;
    options.soundDevice = [recording] { return recording; };
    {
        Rig rig(options);
        auto* audio = Query<MovieBasicAudio>(rig.graph, MovieInterface::BasicAudio);
        // Set before RenderFile, when there is no stream buffer yet: the graph has to keep the
        // value and apply it once the buffer exists, which the search in the recorded lines
        // checks.
        EXPECT_EQ(audio->SetVolume(-669), MovieResult::Ok);
        // The accepted range is -10000 to 0; one step outside either end is refused.
        EXPECT_EQ(audio->SetVolume(1), MovieResult::InvalidArgument);
        EXPECT_EQ(audio->SetVolume(-10001), MovieResult::InvalidArgument);
        ASSERT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), MovieResult::Ok);
        EXPECT_EQ(audio->SetVolume(-10000), MovieResult::Ok);
        int32_t volume = 0;
        EXPECT_EQ(audio->GetVolume(&volume), MovieResult::Ok);
        EXPECT_EQ(volume, -10000);
        audio->Release();
        const std::vector<std::string> lines = recording->BufferLines(1);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "SetVolume(-669) = Ok"), lines.end());
        // The last line shows that a change after rendering reaches the existing buffer at once.
        EXPECT_EQ(lines.back(), "SetVolume(-10000) = Ok");
    }
    recording->Release();
}

TEST(MovieGraph, FilesThatCannotPlayFailRenderFile) {
    kit::TempFolder folder;
    const std::string good = Movie(folder, "good.wmv");
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(folder.WriteFile("half.wmv", bytes.substr(0, bytes.size() / 2)));
    ASSERT_TRUE(folder.WriteFile("noise.wmv", std::string(4096, '\x5A')));
    MovieTestSpec wide;
    // Only the width is extreme here; the height, the length and the missing sound keep the file
    // small.
    wide.width = 4112;
    wide.height = 16;
    wide.frames = 2;
    wide.sound = false;
    const std::string oversized = Movie(folder, "wide.wmv", wide);
    for (const std::string& path : {folder / "missing.wmv", folder / "half.wmv", folder / "noise.wmv", oversized}) {
        SCOPED_TRACE(path);
        // Made anew for each path, so the count below belongs to one file alone.
        videotest::LogCapture log;
        Rig rig;
        EXPECT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), MovieResult::Fail);
        EXPECT_EQ(log.Count(), 1u);
        EXPECT_EQ(rig.allocator.count, 0u) << "no surfaces made";
        // A graph whose file failed to render must refuse to run.
        EXPECT_EQ(rig.control->Run(), MovieResult::Fail);
    }
}

TEST(MovieGraph, DamagedPacketsAreSkippedAndTheMovieStillEnds) {
    kit::TempFolder folder;
    MovieTestSpec spec;
    spec.sound = false;
    const std::string good = Movie(folder, "good.wmv", spec);
    std::ifstream in(good, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Overwrites 300 bytes from the middle on, leaving the header and the first half whole. The
    // file therefore still opens, and well over ten of its 30 pictures can be expected.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 300; ++i) bytes[i] = char(i * 37);
    ASSERT_TRUE(folder.WriteFile("damaged.wmv", bytes));
    Rig rig;
    ASSERT_EQ(rig.graph->RenderFile(Wide(folder / "damaged.wmv").c_str(), nullptr), MovieResult::Ok);
    ASSERT_EQ(rig.control->Run(), MovieResult::Ok);
    EXPECT_TRUE(rig.Completes());
    EXPECT_GT(rig.allocator.Presented(), 10u);
}

TEST(MovieFactory, TestSwitchBoundsThePictureBelowTheLegalSide) {
    kit::TempFolder folder;
    MovieTestSpec spec;
    spec.frames = 2;
    spec.sound = false;
    const std::string path = Movie(folder, "small.wmv", spec);  // 64 x 48
    struct Case {
        uint32_t maxSide;
        MovieResult result;
    };
    // The picture's longer side is 64, so the two cases stand on either side of the limit and show
    // that the limit itself is still allowed.
    for (const Case& c : {Case{63, MovieResult::Fail}, Case{64, MovieResult::Ok}}) {
        SCOPED_TRACE(c.maxSide);
        MovieFactoryOptions options;
        options.maxSide = c.maxSide;
        videotest::LogCapture log;
        Rig rig(options);
        EXPECT_EQ(rig.graph->RenderFile(Wide(path).c_str(), nullptr), c.result);
        EXPECT_EQ(log.Count(), c.result == MovieResult::Fail ? 1u : 0u);
    }
}

TEST(MovieFactory, TestSwitchFailsTheNthCreation) {
    MovieFactoryOptions options;
    // Creations are counted across kinds and from 1: the graph is the first, the renderer the
    // second and fails, and the next attempt succeeds, so the switch fires once.
    options.failCreation = 2;
    auto factory = CreateMovieFactory(options);
    MovieGraphBuilder* graph = nullptr;
    MovieRenderer* renderer = nullptr;
    EXPECT_EQ(factory->CreateGraph(&graph), MovieResult::Ok);
    EXPECT_EQ(factory->CreateRenderer(&renderer), MovieResult::Fail);
    EXPECT_EQ(renderer, nullptr);
    EXPECT_EQ(factory->CreateRenderer(&renderer), MovieResult::Ok);
    EXPECT_EQ(factory->CreateGraph(nullptr), MovieResult::Pointer);
    // The renderer keeps what it is told.
    auto* config = Query<MovieRendererConfig>(renderer, MovieInterface::RendererConfig);
    EXPECT_EQ(config->SetRenderingMode(kMovieRenderingRenderless), MovieResult::Ok);
    EXPECT_EQ(config->SetNumberOfStreams(2), MovieResult::Ok);
    void* none = nullptr;
    EXPECT_EQ(renderer->QueryInterface(MovieInterface::MediaControl, &none), MovieResult::NoInterface);
    // A made-up non-null value, never dereferenced, so that the null found afterwards must have
    // been written by the call.
    MovieReferenceClock* clock = reinterpret_cast<MovieReferenceClock*>(1);
    EXPECT_EQ(renderer->GetSyncSource(&clock), MovieResult::Ok);
    EXPECT_EQ(clock, nullptr) << "no clock outside a graph";
    // The queried interface holds a reference of its own and is released apart from the renderer.
    config->Release();
    renderer->Release();
    graph->Release();
}
