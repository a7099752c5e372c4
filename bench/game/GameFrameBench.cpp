// The game's frame on the demo data set: the set packed into a program folder
// of its own, the game's start-up chain and the game object loaded, then the
// maps loaded, started and ended through the flow's own routines (SDL's dummy
// drivers, a pacing clock that never waits). One case per worker count
// measures, alternately in the same run, the arena's frame ("Watch": both
// fighters under the computer's controllers, whole rounds from the map's
// start), the start map's frame (the still red cube) and the baseline that
// follows each of them on the same device: begin scene, clear of colour and
// depth, end scene, present. Every frame is timed alone; the case reports
// medians and 95th percentiles. A map that ends (the menu's attract timer,
// the arena's round) is ended and loaded again outside the timing.
//
// Options besides the benchmark's own: "--frames=N", the least count of arena
// frames (and as many cube frames) each case measures, 300 unless given;
// "--size=WxH", the screen, 640x480 unless given.
//
// A fast wrong frame fails: the start map's picture centre must be the cube's
// red with the warm-up frame's hash, and in every arena round the frame after
// the fighters' approach must show both fighters' colours with the first
// round's hash.
#include "bench/BenchRatio.h"
#include "cCore/cApplication.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cRandom.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/world/eConfigBase.h"
#include "gGame/gcGameMain.h"
#include "gGame/gcRegisterAllClasses.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcModalLoops.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcResource.h"
#include "platform/os/ProgramFile.h"
#include "platform/video/SoftwareDevice.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/DemoData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpFrames = 5;
constexpr uint32_t kRed = 0xFF0000u;
// Pixels of each fighter's colour the checked arena frame must hold.
constexpr size_t kFighterPixels = 50;

int arenaFrames = 300;
// Each case's line, printed after the benchmark's table.
std::string summary;
int screenWidth = 640, screenHeight = 480;

// Every reading a whole second past the last: the frame wait never waits.
class NeverWaitingClock final : public VideoPacingClock {
public:
    uint64_t Counter() override { return now += kSecond; }
    double SecondsPerCount() override { return 1e-9; }
    void Sleep(uint64_t counts) override { now += counts; }
    void Yield() override {}

private:
    static constexpr uint64_t kSecond = 1000000000u;
    uint64_t now = 0;
};

// The back buffer's colour hashed (FNV-1a), its centre pixel (0x00RRGGBB)
// and the count of pixels in each fighter's colour.
struct Frame {
    bool read = false;
    uint64_t hash = 0;
    uint32_t centre = 0;
    size_t fighters[demodata::kFighterCount] = {};
};

Frame ReadFrame() {
    Frame frame;
    VideoLockHold hold;
    platform::VideoDevice* device = GetVideoDeviceState().device;
    platform::VideoSurface* back = nullptr;
    platform::SurfaceImage image;
    if (device == nullptr || device->GetBackBuffer(0, 0, &back) != platform::VideoResult::Ok || back == nullptr) {
        return frame;
    }
    frame.read = platform::SoftwareDevice::ReadSurface(back, &image) && !image.colour.empty();
    back->Release();
    if (!frame.read) return frame;
    uint64_t hash = 1469598103934665603u;
    for (uint32_t pixel : image.colour) {
        hash = (hash ^ (pixel & 0xFFFFFFu)) * 1099511628211u;
        for (int32_t f = 0; f < demodata::kFighterCount; ++f) {
            frame.fighters[f] += (pixel & 0xFFFFFFu) == (demodata::kFighterTexels[f] & 0xFFFFFFu);
        }
    }
    frame.hash = hash;
    frame.centre = image.colour[size_t(image.height / 2) * image.width + image.width / 2] & 0xFFFFFFu;
    return frame;
}

// The game, started once for every case, and the map it runs.
struct RunningGame {
    std::string error;  // empty while the maps run
    gcGame* game = nullptr;
    gcMap* map = nullptr;
    int32_t frames = 0;  // of the map's run
    int32_t ticks = 0;
    uint64_t cubeHash = 0;   // of the start map's warm-up frame
    uint64_t arenaHash = 0;  // of the first round's checked frame, 0 until one was
};

// Ends the running map, if any, and loads and starts the map id as the
// session does; false, with the error set, when it does not load.
bool Switch(RunningGame& run, const cGUID& id) {
    if (run.map != nullptr) {
        EndMapRun(run.map, run.frames);
        delete run.map;
        run.map = nullptr;
    }
    run.game->wantedMap = id;
    run.map = LoadWantedMap(id, cGUID{}, run.game->loadSerial);
    if (run.map == nullptr) {
        run.error = "a map did not load";
        return false;
    }
    StartMapRun(run.map);
    Engine().inputMarkDevicesPresent();
    run.frames = 0;
    return true;
}

// One frame of the running map, timed; false when its update ended the map.
bool MapFrame(RunningGame& run, std::chrono::steady_clock::duration* took) {
    const auto start = std::chrono::steady_clock::now();
    const bool ran = RunMapFrame(run.map, run.ticks);
    *took = std::chrono::steady_clock::now() - start;
    if (!ran) {
        Engine().videoClearScreen();
        if (run.frames == 0) run.error = "a map ended on its first frame";
        return false;
    }
    ++run.frames;
    return true;
}

RunningGame Start() {
    RunningGame run;
    const fs::path folder = fs::temp_directory_path() / ("game_frame_" + std::to_string(getpid()));
    const fs::path set = folder / "set", program = folder / "program";
    std::error_code code;
    fs::remove_all(folder, code);
    fs::create_directories(program, code);
    fs::create_directories(folder / "config", code);
    std::string error;
    if (!demodata::WriteDemoData(set.c_str(), &error) || !tools::BuildPack(set, program / "data.pak", 2048).ok) {
        run.error = "the demo set was not written: " + error;
        return run;
    }
    // Height files and music tracks are read loose, beside the program.
    for (const char* loose : {"Heightmaps", "Sounds"}) {
        fs::copy(set / loose, program / loose, fs::copy_options::recursive, code);
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    static NeverWaitingClock clock;
    SetVideoPacingClock(&clock);
    platform::SetProgramFilePath((program / "brazenfall").c_str());
    static std::string options;
    options = "/width " + std::to_string(screenWidth) + " /height " + std::to_string(screenHeight);
    if (!CoreStartUp() || !RegisterAllClasses() || !StartUpGame(options.c_str())) {
        run.error = "the game did not start";
        return run;
    }
    // The session's first steps, then the start map as the session loads and starts it.
    (void)InitViewports();
    run.game = CreateGame();
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    if (run.game != nullptr) LoadGameObject(loader);
    if (run.game == nullptr || loader.failed != 0 || (run.game->flags & cObject::kLoaded) == 0) {
        run.error = "the game object did not load";
        return run;
    }
    run.game->loadSerial = NewUniqueWord() | 1u;
    ResetViewports();
    if (!Switch(run, run.game->startMap)) return run;
    run.ticks = GetTicksPerFrame();
    std::chrono::steady_clock::duration took;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (!MapFrame(run, &took)) {
            run.error = "the start map ended during the warm-up";
            return run;
        }
    }
    const Frame frame = ReadFrame();
    if (!frame.read || frame.centre != kRed) {
        run.error = "the warm-up's frame does not show the red cube";
        return run;
    }
    run.cubeHash = frame.hash;
    return run;
}

RunningGame* started = nullptr;

RunningGame& Game() {
    static RunningGame run = Start();
    started = &run;
    return run;
}

bool SetWorkers(int workers) {
    auto* device = static_cast<platform::SoftwareDevice*>(GetVideoDeviceState().device);
    if (device == nullptr) return false;
    device->SetWorkerCount(workers);
    return true;
}

double Microseconds(std::chrono::steady_clock::duration took) {
    return std::chrono::duration<double, std::micro>(took).count();
}

void ClearFrame(std::vector<double>* times) {
    const auto start = std::chrono::steady_clock::now();
    VideoBeginScene();
    VideoClear(true, true, 0x00000000, 1.0f, nullptr);
    VideoEndScene();
    VideoPresent();
    times->push_back(Microseconds(std::chrono::steady_clock::now() - start));
}

// The value below which the share q of times lie (nearest rank).
double Quantile(std::vector<double> times, double q) {
    if (times.empty()) return 0.0;
    const size_t rank = std::min(times.size() - 1, size_t(q * double(times.size())));
    std::nth_element(times.begin(), times.begin() + ptrdiff_t(rank), times.end());
    return times[rank];
}

// The arena's frame checked once a round, after the fighters' approach: both
// fighters in view, the same picture every round.
bool CheckArenaFrame(RunningGame& run) {
    const Frame frame = ReadFrame();
    if (!frame.read || frame.fighters[0] < kFighterPixels || frame.fighters[1] < kFighterPixels) {
        run.error = "the arena's frame does not show both fighters";
        return false;
    }
    if (run.arenaHash == 0) {
        run.arenaHash = frame.hash;
        char line[96];
        std::snprintf(line, sizeof line, "arena frame %d at %dx%d: hash %016llX\n", run.frames, screenWidth,
                      screenHeight, static_cast<unsigned long long>(frame.hash));
        summary += line;
    } else if (frame.hash != run.arenaHash) {
        run.error = "the arena's frame changed between rounds";
        return false;
    }
    return true;
}

// Frames of the map id, each followed by a clear frame, into times and
// clears: the arena until its round ends or count frames were measured, the
// start map count frames (restarted as often as it ends).
bool MeasureMap(RunningGame& run, const cGUID& id, size_t count, std::vector<double>* times,
                std::vector<double>* clears) {
    const bool arena = id == demodata::IdOf(demodata::kArenaMap);
    if (arena) {
        // "Watch", as the menu starts it: both fighters the computer's.
        const cGUID modeId = demodata::IdOf(demodata::kFightModeVariable);
        gcVariable* mode = gcVariable::Cast(run.game->FindObjectById(gcVariable::GetStaticType(), &modeId, false));
        if (mode == nullptr) {
            run.error = "the game has no fight mode variable";
            return false;
        }
        mode->value = 0.0f;
    }
    if (!Switch(run, id)) return false;
    // Into the round, the fighters met and trading strikes.
    constexpr int32_t checkedFrame = 45;
    for (size_t i = 0; i < count; ++i) {
        std::chrono::steady_clock::duration took;
        if (!MapFrame(run, &took)) {
            if (!run.error.empty()) return false;
            if (arena) return true;  // the round's end
            if (!Switch(run, id)) return false;
            --i;
            continue;
        }
        times->push_back(Microseconds(took));
        if (arena && run.frames == checkedFrame && !CheckArenaFrame(run)) return false;
        if (!arena && run.frames == kWarmUpFrames) {
            const Frame frame = ReadFrame();
            if (!frame.read || frame.centre != kRed || frame.hash != run.cubeHash) {
                run.error = "the cube's frame changed";
                return false;
            }
        }
        ClearFrame(clears);
    }
    return true;
}

void BM_Frames(benchmark::State& state) {
    RunningGame& run = Game();
    if (!run.error.empty() || !SetWorkers(int(state.range(0)))) {
        state.SkipWithError(run.error.empty() ? "no device" : run.error.c_str());
        return;
    }
    std::vector<double> arena, cube, clears;
    for (auto _ : state) {
        // Arena rounds (whole, unless one is longer than the count), each
        // followed by as many cube frames, until both reach the count.
        while (arena.size() < size_t(arenaFrames)) {
            const size_t before = arena.size();
            if (!MeasureMap(run, demodata::IdOf(demodata::kArenaMap), size_t(arenaFrames), &arena, &clears) ||
                !MeasureMap(run, run.game->startMap, arena.size() - before, &cube, &clears)) {
                state.SkipWithError(run.error.c_str());
                return;
            }
        }
    }
    const double clear = Quantile(clears, 0.5), arenaMedian = Quantile(arena, 0.5), arena95 = Quantile(arena, 0.95);
    const double cubeMedian = Quantile(cube, 0.5), cube95 = Quantile(cube, 0.95), clear95 = Quantile(clears, 0.95);
    state.counters["arena_us"] = arenaMedian;
    state.counters["arena_p95_us"] = arena95;
    state.counters["cube_us"] = cubeMedian;
    state.counters["clear_us"] = clear;
    char line[256];
    std::snprintf(line, sizeof line,
                  "frames %dx%d, %d workers: arena median %.0f us, 95th percentile %.0f us (%zu frames); cube %.0f, "
                  "%.0f us; clear %.0f, %.0f us; arena / clear %.2f, arena 95th / clear %.2f, arena / cube %.2f\n",
                  screenWidth, screenHeight, int(state.range(0)), arenaMedian, arena95, arena.size(), cubeMedian, cube95,
                  clear, clear95, arenaMedian / clear, arena95 / clear, arenaMedian / cubeMedian);
    summary += line;
}

// "--name=value" taken out of the arguments: its value, or null without it.
const char* TakeOption(int* argc, char** argv, const char* name) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp(argv[i], name, length) != 0 || argv[i][length] != '=') continue;
        const char* value = argv[i] + length + 1;
        std::copy(argv + i + 1, argv + *argc, argv + i);
        --*argc;
        return value;
    }
    return nullptr;
}

}  // namespace

BENCHMARK(BM_Frames)->Arg(1)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    if (const char* frames = TakeOption(&argc, argv, "--frames")) arenaFrames = std::max(1, std::atoi(frames));
    if (const char* size = TakeOption(&argc, argv, "--size");
        size != nullptr && std::sscanf(size, "%dx%d", &screenWidth, &screenHeight) != 2) {
        std::fprintf(stderr, "--size=%s: width x height expected, as 1280x720\n", size);
        return 1;
    }
    const int status = bench::RunWithRatios(argc, argv, {}, true);
    std::fputs(summary.c_str(), stdout);
    if (started == nullptr) return status;
    if (started->map != nullptr) {
        EndMapRun(started->map, started->frames);
        delete started->map;
    }
    delete started->game;
    ShutDownGame();
    UnregisterAllClasses();
    CoreShutDown();
    return status;
}
