// One frame of the game on the demo data set: the set packed into a program
// folder of its own, the game's start-up chain, the game object and the start
// map loaded and started through the flow's own routines (SDL's dummy
// drivers, a pacing clock that never waits), then case A, one RunMapFrame
// (update, draw, present, end of frame), against case B, the baseline on the
// same device: begin scene, clear of colour and depth, end scene, present. At
// 1 and 8 device workers. After the warm-up and after the loop the picture's
// centre is the cube's red and the frame's hash the warm-up's: a fast wrong
// frame fails.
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
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"
#include "platform/os/ProgramFile.h"
#include "platform/video/SoftwareDevice.h"
#include "tools/bfpack/PackBuilder.h"
#include "tools/demodata/DemoData.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kWarmUpFrames = 5;
constexpr uint32_t kRed = 0xFF0000u;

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

// The back buffer's colour hashed (FNV-1a) and its centre pixel, 0x00RRGGBB.
struct Frame {
    bool read = false;
    uint64_t hash = 0;
    uint32_t centre = 0;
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
    for (uint32_t pixel : image.colour) hash = (hash ^ (pixel & 0xFFFFFFu)) * 1099511628211u;
    frame.hash = hash;
    frame.centre = image.colour[size_t(image.height / 2) * image.width + image.width / 2] & 0xFFFFFFu;
    return frame;
}

// The game, started once for every case.
struct RunningGame {
    std::string error;  // empty once the map runs
    gcGame* game = nullptr;
    gcMap* map = nullptr;
    int32_t ticks = 0;
    uint64_t hash = 0;  // of the warm-up's last frame
};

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
    fs::copy(set / "Heightmaps", program / "Heightmaps", fs::copy_options::recursive, code);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    static NeverWaitingClock clock;
    SetVideoPacingClock(&clock);
    platform::SetProgramFilePath((program / "brazenfall").c_str());
    if (!CoreStartUp() || !RegisterAllClasses() || !StartUpGame("")) {
        run.error = "the game did not start";
        return run;
    }
    // The session's first steps, then the start map as the session loads and starts it.
    const gcServiceTables& services = FlowServices();
    (void)InitViewports();
    run.game = CreateGame();
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    if (run.game != nullptr) LoadGameObject(loader);
    if (run.game == nullptr || loader.failed != 0 || (run.game->flags & cObject::kLoaded) == 0) {
        run.error = "the game object did not load";
        return run;
    }
    run.game->wantedMap = run.game->startMap;
    run.game->loadSerial = NewUniqueWord() | 1u;
    ResetViewports();
    run.map = LoadWantedMap(run.game->startMap, cGUID{}, run.game->loadSerial);
    if (run.map == nullptr) {
        run.error = "the start map did not load";
        return run;
    }
    Call(services.network.beginMapSession, run.map);
    run.map->SetFlags(gcMap::kRunning, true);
    Engine().inputMarkDevicesPresent();
    run.ticks = GetTicksPerFrame();
    for (int i = 0; i < kWarmUpFrames; ++i) {
        if (!RunMapFrame(run.map, run.ticks)) {
            run.error = "the map ended during the warm-up";
            return run;
        }
    }
    const Frame frame = ReadFrame();
    if (!frame.read || frame.centre != kRed) {
        run.error = "the warm-up's frame does not show the red cube";
        return run;
    }
    run.hash = frame.hash;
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

void BM_GameFrame(benchmark::State& state) {
    RunningGame& run = Game();
    if (!run.error.empty() || !SetWorkers(int(state.range(0)))) {
        state.SkipWithError(run.error.empty() ? "no device" : run.error.c_str());
        return;
    }
    for (auto _ : state) {
        if (!RunMapFrame(run.map, run.ticks)) {
            state.SkipWithError("the map ended");
            return;
        }
    }
    const Frame frame = ReadFrame();
    if (!frame.read || frame.centre != kRed || frame.hash != run.hash) state.SkipWithError("the frame changed");
}

void BM_ClearFrame(benchmark::State& state) {
    RunningGame& run = Game();
    if (!run.error.empty() || !SetWorkers(int(state.range(0)))) {
        state.SkipWithError(run.error.empty() ? "no device" : run.error.c_str());
        return;
    }
    for (auto _ : state) {
        VideoBeginScene();
        VideoClear(true, true, 0x00000000, 1.0f, nullptr);
        VideoEndScene();
        VideoPresent();
    }
    const Frame frame = ReadFrame();
    if (!frame.read || frame.centre != 0) state.SkipWithError("the cleared frame is not black");
}

}  // namespace

BENCHMARK(BM_GameFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ClearFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv) {
    const int status = bench::RunWithRatios(
        argc, argv, {{"BM_GameFrame/1", "BM_ClearFrame/1"}, {"BM_GameFrame/8", "BM_ClearFrame/8"}}, true);
    if (started == nullptr) return status;
    if (started->map != nullptr) {
        started->map->SetFlags(gcMap::kRunning, false);
        gcBackgroundLoader::GetInstance().WaitAndRelease();
        delete started->map;
    }
    delete started->game;
    ShutDownGame();
    UnregisterAllClasses();
    CoreShutDown();
    return status;
}
