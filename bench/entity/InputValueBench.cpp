// Keyboard, mouse and controller-state values against the same reads done
// directly. BM_InputValues evaluates a fixed mix of 1000 value nodes per
// iteration over the fake back end's input state; BM_InputDirect, the
// baseline, reads the same records through the device-value functions and
// the record fields. Before timing, both sums must agree (the program exits
// 1 otherwise). Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true to alternate the two.
#include "bench/BenchRatio.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputDeviceValues.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInputTimings.h"
#include "game/entity/gcValControllerState.h"
#include "game/entity/gcValInputState.h"
#include "game/flow/gcPlayer.h"
#include "tests/kit/FakeInputBackend.h"
#include "tests/kit/TempFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kEvaluations = 1000;
// Turns held ticks into seconds at 1/600 of a second each, so 60 ticks read as 0.1.
constexpr float kSecondsPerTick = 0.0016666667f;

// One read of the mix: which device kind, its component or query, control and source.
struct Read {
    enum Kind { kKeyboard, kMouse, kController } kind;
    int32_t component;
    int32_t control;
    int32_t source;  // controller reads: 0 the primary controller, 3 all
};

// Both sides walk this table by i % kMixSize, so 1000 evaluations are 100 passes over its 10 rows
// in the same order. A row added here also needs a matching branch in Direct.
const Read kMix[] = {
    {Read::kKeyboard, 0, 72, 0},    {Read::kKeyboard, 1, 24, 0},   {Read::kKeyboard, 5, 72, 0},
    {Read::kMouse, 1, 1, 0},        {Read::kMouse, 9, 1, 0},       {Read::kMouse, 5, 2, 0},
    {Read::kController, 0, 14, 0},  {Read::kController, 1, 2, 3},  {Read::kController, 6, 14, 0},
    {Read::kController, 7, 14, 3},
};
constexpr int32_t kMixSize = int32_t(sizeof kMix / sizeof kMix[0]);

// Any nonzero byte counts as 1, so the raw value of the byte never reaches the sum.
float Flag(uint8_t byte) {
    return byte != 0 ? 1.0f : 0.0f;
}

// What each value node answers, read straight from the records.
float Direct(const Read& read) {
    const eInputRecords& records = GetInputRecords();
    switch (read.kind) {
        case Read::kKeyboard:
        case Read::kMouse: {
            const eInputControl& state = read.kind == Read::kKeyboard ? records.keyboard.controls[read.control]
                                                                      : records.mouse.controls[read.control];
            // The cursor position belongs to the mouse and not to one control, so the row's
            // control is ignored. This has to come before the switch, whose default would read
            // component 9 as a held time.
            if (read.kind == Read::kMouse && read.component == 9) return float(records.mouse.cursorX);
            switch (read.component) {
                case 0: return Flag(state.pressed);
                case 1: return state.value;
                // Component 5 is the only one in the mix that lands here; another number would
                // also be read as held time.
                default: return float(state.held) * kSecondsPerTick;
            }
        }
        case Read::kController:
            // Source 0 reads the primary controller, which Scene sets to 1. Other sources pass -1,
            // used here for the rows that ask for all controllers.
            return GetControllerInputValue(read.component, read.control, read.source == 0 ? PrimaryController : -1);
    }
    return 0.0f;
}

// Owns the fake back end and one node per evaluation. The input state is set up once in the
// constructor and then left alone, so repeated passes over the nodes read the same records.
struct Scene {
    kit::TempFolder settings;
    kit::ScopedEnvironment environment;
    kit::FakeInputBackend backend;
    std::vector<std::unique_ptr<gcValue>> nodes;

    Scene() {
        SetInputTimings();
        // Set before InputStartup, so that settings looked up under the XDG configuration folder
        // come from the temporary folder and not from the user's own.
        environment.Set("XDG_CONFIG_HOME", settings.Path().c_str());
        for (uint16_t pad = 0; pad < 4; ++pad) backend.AddPad(0x1234, uint16_t(0x5670 + pad));
        // The back end has its four pads and is installed before InputStartup runs.
        SetInputBackend(&backend);
        if (!InputStartup()) std::fprintf(stderr, "input did not start\n");
        backend.SetKey(0x39, true);  // Space
        backend.SetKey(0x1E, true);  // A
        backend.mouse.buttons[0] = platform::kKeyDown;
        backend.cursorX = 400;
        // Slot n holds down button n, so the four pads differ and a read of the wrong slot can
        // change the sum.
        for (uint32_t slot = 0; slot < 4; ++slot) backend.SlotState(slot).buttons[slot] = platform::kKeyDown;
        // The keys and buttons above were set on the back end only; the updates carry them into
        // the records that both sides read. No update follows these three, which keeps the check
        // and the timing on the same state.
        for (int32_t frame = 0; frame < 3; ++frame) eInput::Update(20, true, true);
        PrimaryController = 1;
        // The results are dropped: whatever work a first call does is over before the nodes are
        // made and timed.
        gcValKeyboardState::GetStaticType();
        gcValMouseState::GetStaticType();
        gcValControllerState::GetStaticType();
        for (int32_t i = 0; i < kEvaluations; ++i) nodes.push_back(Make(kMix[i % kMixSize]));
    }
    ~Scene() {
        // Input is shut down while the back end is still installed, and the pointer is cleared
        // before the backend member is destroyed.
        InputShutdown();
        SetInputBackend(nullptr);
    }

    // Builds the node that should answer like Direct for the same row. A controller node takes
    // component as its query and has a source; keyboard and mouse nodes share the fields of
    // gcValInputState and ignore the row's source.
    static std::unique_ptr<gcValue> Make(const Read& read) {
        if (read.kind == Read::kController) {
            auto node = std::make_unique<gcValControllerState>();
            node->source = read.source;
            node->query = read.component;
            node->control = read.control;
            return node;
        }
        std::unique_ptr<gcValInputState> node;
        if (read.kind == Read::kKeyboard) {
            node = std::make_unique<gcValKeyboardState>();
        } else {
            node = std::make_unique<gcValMouseState>();
        }
        node->component = read.component;
        node->control = read.control;
        return node;
    }

    // Adds in the same order as ByDirectReads. Float addition depends on order, so this is what
    // lets main compare the two sums exactly.
    float ByValues() {
        float sum = 0.0f;
        for (const std::unique_ptr<gcValue>& node : nodes) sum += node->Evaluate();
        return sum;
    }
    float ByDirectReads() {
        float sum = 0.0f;
        for (int32_t i = 0; i < kEvaluations; ++i) sum += Direct(kMix[i % kMixSize]);
        return sum;
    }
};

Scene* scene = nullptr;

void BM_InputValues(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scene->ByValues());
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

void BM_InputDirect(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(scene->ByDirectReads());
    state.SetItemsProcessed(state.iterations() * kEvaluations);
}

}  // namespace

BENCHMARK(BM_InputValues)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_InputDirect)->Unit(benchmark::kNanosecond);

int main(int argc, char** argv) {
    Scene built;
    scene = &built;
    const float values = built.ByValues();
    const float direct = built.ByDirectReads();
    // A zero sum is refused as well, since two sides that both read idle input would agree without
    // showing anything.
    if (values != direct || values == 0.0f) {
        std::fprintf(stderr, "the values and the direct reads differ: %g against %g\n", double(values), double(direct));
        return 1;
    }
    std::printf("sum of one pass: %g\n", double(values));
    return bench::RunWithRatios(argc, argv, {{"BM_InputValues", "BM_InputDirect"}});
}
