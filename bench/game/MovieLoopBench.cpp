// The movie loop: the 300-frame 640 x 480 movie of the test writer played by
// PlayMovie on the headless software device with an accompanying cinematic
// whose line is on screen from the first frame, so the presenter draws the
// overlay (a box standing for the line's dialog) over every frame it can; the
// movie unpaced (each frame presented as soon as decoded). Against the codec
// libraries alone decoding the same file, in the same run (movie_frame's
// OurPath gives the player without the loop). The player's 29 ms poll is
// shortened to 1 ms, as movie_frame's is. Checks: result 1, 300 frames
// presented, and the box over the right movie colours on the last frame.
#include "bench/BenchRatio.h"
#include "bench/video/MovieBenchKit.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eVideoDevice.h"
#include "game/data/gcStringTable.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMoviePlayback.h"
#include "game/flow/gcServices.h"
#include "platform/movie/MovieFactory.h"
#include "platform/video/SoftwareDevice.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitFlow.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace {

using namespace moviebench;

constexpr uint32_t kBoxColour = 0xFF20C040;
const eScreenRect kBox{16, 400, 200, 48};  // in the bottom half

kit::PlainObject widget, dialog;
uint32_t framesBefore = 0;
std::atomic<uint32_t> overlaid{0};
std::atomic<uint32_t> lastIndex{0}, lastBox{0}, lastTop{0};

platform::SoftwareDevice* Software() {
    return static_cast<platform::SoftwareDevice*>(GetVideoDeviceState().device);
}

// The line's dialog: a solid box. On the movie's last frame the back buffer is read once.
void DrawBox(cBase* shown) {
    if (shown != &dialog) return;
    VideoClear(true, false, kBoxColour, 1.0f, &kBox);
    ++overlaid;
    const uint32_t index = Software()->PresentedFrames() - framesBefore;
    if (index + 1 != kFrames) return;
    platform::VideoSurface* back = nullptr;
    platform::SurfaceImage image;
    if (platform::Succeeded(Software()->GetBackBuffer(0, 0, &back))) {
        if (platform::SoftwareDevice::ReadSurface(back, &image) && !image.colour.empty()) {
            lastIndex = index;
            lastBox = image.colour[size_t(image.width) * 420 + 100];
            lastTop = image.colour[size_t(image.width) * 10 + image.width / 2];
        }
        back->Release();
    }
}

// A game and the cinematic of one line at tick 0, its dialog the box.
struct Loop {
    kit::FlowWorld world;
    kit::DataKit data;
    gcGame* game = nullptr;
    gcCinematic cinematic;

    Loop() {
        kit::RegisterKitClasses();
        game = CreateGame();
        gcInterfaceFlowServices ui;
        ui.fullScreenInterface = []() -> cBase* { return &dialog; };
        ui.showTextWidget = [](cBase*, const cEntryRef&, cObject*) -> cBase* { return &widget; };
        ui.widgetDialog = [](cBase* shown) -> cBase* { return shown == &widget ? &dialog : nullptr; };
        ui.drawDialogStandalone = DrawBox;
        InstallInterfaceFlowServices(ui);
        cinematic.id = {0xC1, 1};
        cinematic.flags |= cObject::kLoaded;
        (void)cinematic.RegisterHandle();
        (void)cinematic.events.Resize(2);
        auto* line = new gcCinematicEvent(&cinematic);
        gcStringTable* strings = data.Table("Lines", {u"hello"});
        line->text = cEntryRef{strings->GetHandle(), gcString::Cast(strings->strings.GetElement(0))->key};
        cinematic.events.SetElement(0, line);
        auto* last = new gcCinematicEvent(&cinematic);
        last->time = 600000;
        cinematic.events.SetElement(1, last);
    }
    ~Loop() {
        while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
        while (FinishedCinematicInstances != nullptr) delete FinishedCinematicInstances;
        delete GetCurrentGame();
        ResetFlowServices();
    }
};

void MovieLoop(benchmark::State& state) {
    std::unique_ptr<platform::MovieFactory> factory = StartMovieDevice(state);
    if (!factory) return;
    bool right = true;
    {
        Loop loop;
        for (auto _ : state) {
            framesBefore = Software()->PresentedFrames();
            overlaid = 0;
            lastIndex = 0;
            const int32_t result = PlayMovie(loop.game, "bench", false, &loop.cinematic, cGUID{}, {}, 0.0f, 0, {});
            state.PauseTiming();
            const uint32_t presented = Software()->PresentedFrames() - framesBefore;
            // The open and the stop clear the screen: no movie frames.
            right = right && result == kMoviePlayedToEnd && presented >= kFrames && presented <= kFrames + 3 &&
                    overlaid >= kFrames * 9 / 10;
            state.ResumeTiming();
        }
    }
    const bool lastDrawn = lastIndex + 1 == kFrames;
    if (!right) {
        state.SkipWithError("wrong result or frames");
    } else if (lastDrawn && !(NearColour(lastBox, kBoxColour & 0xFFFFFF) && NearColour(lastTop, LastTop()))) {
        state.SkipWithError("the last frame lacks the box or the movie");
    }
    state.counters["ms_per_frame"] = benchmark::Counter(double(kFrames) / 1e3, kPerFrame);
    state.counters["overlaid"] = double(overlaid.load());
    StopMovieDevice();
}

}  // namespace

BENCHMARK(CodecsAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(MovieLoop)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"MovieLoop/1", "CodecsAlone"}, {"MovieLoop/8", "CodecsAlone"}},
                                true);
}
