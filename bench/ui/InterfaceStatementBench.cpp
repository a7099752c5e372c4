// 1000 items of a fixed mix of widget statements and interface values on a
// dialog of 200 text controls (a 10 x 20 grid): set the text from a string
// value, set the enabled state, start an effect, read enabled, visible and
// whether the control can take focus. Beside it the same operations called
// directly on the widgets. Items are statements; the ratio (statements over
// direct calls) is printed after the table; run with repetitions and random
// interleaving for medians of alternated runs. Before timing, both sides run
// the mix once on dialogs of their own and must leave every widget alike.
#include "bench/BenchRatio.h"
#include "cCore/cCoreStartUp.h"
#include "game/data/gcDataServices.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcDoUIEffect.h"
#include "game/ui/gcDoUISetState.h"
#include "game/ui/gcDoUISetText.h"
#include "game/ui/gcInterfaceServiceEntries.h"
#include "game/ui/gcUIDialog.h"
#include "game/ui/gcUITextControl.h"
#include "game/ui/gcValUIVar.h"
#include "game/ui/gcValUIWidget.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitUI.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kRows = 10, kColumns = 20, kWidgets = kRows * kColumns;
constexpr int32_t kItems = 1000;
constexpr int32_t kKinds = 6;

struct Bench {
    kit::ScriptKit script;
    gcEvent event;
    gcEventContext context;
    gcEventParams params;
    gcScriptFrame frame;
    kit::TestStringValue* text = nullptr;

    Bench() {
        RegisterInterfaceClasses();
        ScriptEnableCount = 1;
        InstallInterfaceServices(InterfaceDataEntries());
        gcScriptFrame::Push(frame, &context, &params, &event);
        text = new kit::TestStringValue();
        text->SetText(u"Bench");
    }
    ~Bench() {
        gcScriptFrame::Pop(frame);
        InstallInterfaceServices({});
        delete text;
    }
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

// A registered dialog of 200 text controls with their buffers.
struct Grid {
    std::unique_ptr<gcUIDialog> dialog = std::make_unique<gcUIDialog>();
    std::vector<gcUITextControl*> controls;

    Grid() {
        dialog->id.Generate();
        if (!dialog->RegisterHandle()) std::abort();
        kit::ShowRoot(*dialog, kRows, kColumns);
        for (int32_t i = 0; i < kWidgets; ++i) {
            auto* control = kit::AddWidget<gcUITextControl>(dialog->root, i / kColumns, i % kColumns);
            if (!control->text.Resize(16)) std::abort();
            control->flags |= gcUIWidget::kCanFocus;
            controls.push_back(control);
        }
    }
};

// The mix as nodes: six per control, each aimed at it.
struct Nodes {
    std::vector<std::unique_ptr<gcExpression>> nodes;

    explicit Nodes(const Grid& grid) {
        Bench& b = Shared();
        for (gcUITextControl* control : grid.controls) {
            auto* setText = kit::UINode<gcDoUISetText>(b.script, control);
            setText->source = gcDoUISetText::kStringValue;
            auto* value = new kit::TestStringValue();
            value->SetText(u"Bench");
            setText->stringValue.Set(value);
            auto* enable = kit::UINode<gcDoUISetState>(b.script, control);
            enable->mask = gcDoUISetState::kEnabled;
            enable->values[6].Set(b.script.Number(1.0f));
            auto* effect = kit::UINode<gcDoUIEffect>(b.script, control);
            effect->effect = gcUIWidget::kPulse;
            auto* canFocus = kit::UINode<gcValUIVar>(b.script, control);
            canFocus->variable = gcValUIVar::kCanFocus;
            gcExpression* mix[kKinds] = {setText, enable, effect, kit::UINode<gcValUIEnabled>(b.script, control),
                                         kit::UINode<gcValUIVisible>(b.script, control), canFocus};
            for (gcExpression* node : mix) nodes.emplace_back(node);
        }
    }
    float Run(int32_t item) const {
        const int32_t widget = item % kWidgets;
        return nodes[size_t(widget * kKinds + item % kKinds)]->Evaluate();
    }
};

float Direct(const Grid& grid, int32_t item) {
    gcUITextControl* control = grid.controls[size_t(item % kWidgets)];
    switch (item % kKinds) {
        case 0: control->AssignFromString(Shared().text, -1); return 1.0f;
        case 1: control->SetEnabled(true); return 1.0f;
        case 2: control->StartEffect(gcUIWidget::kPulse); return 1.0f;
        case 3: return (control->flags & gcUIWidget::kEffectivelyEnabled) != 0 ? 1.0f : 0.0f;
        case 4: return (control->flags & gcUIWidget::kEffectivelyVisible) != 0 ? 1.0f : 0.0f;
        default: return (control->flags & gcUIWidget::kCanFocus) != 0 ? 1.0f : 0.0f;
    }
}

void BM_Statements(benchmark::State& state) {
    static Grid grid;
    static Nodes nodes(grid);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t item = 0; item < kItems; ++item) sum += nodes.Run(item);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Statements);

void BM_Direct(benchmark::State& state) {
    static Grid grid;
    for (auto _ : state) {
        float sum = 0.0f;
        for (int32_t item = 0; item < kItems; ++item) sum += Direct(grid, item);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(BM_Direct);

// Both sides once on fresh dialogs (every control disabled first, so that
// the enabling statement acts): the same flags, effects and texts.
bool SidesAgree() {
    Grid ours, theirs;
    for (Grid* grid : {&ours, &theirs}) {
        for (gcUITextControl* control : grid->controls) control->SetEnabled(false);
    }
    const Nodes nodes(ours);
    float a = 0.0f, b = 0.0f;
    for (int32_t item = 0; item < kItems; ++item) {
        a += nodes.Run(item);
        b += Direct(theirs, item);
    }
    if (a != b) return false;
    for (int32_t i = 0; i < kWidgets; ++i) {
        const gcUITextControl& x = *ours.controls[size_t(i)];
        const gcUITextControl& y = *theirs.controls[size_t(i)];
        if (x.flags != y.flags || x.effectMode != y.effectMode) return false;
        if (std::memcmp(x.text.data, y.text.data, sizeof(char16_t) * 16) != 0) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!SidesAgree()) {
        std::fprintf(stderr, "ERROR OCCURRED: the statements and the direct calls left the widgets differently\n");
        return 1;
    }
    return bench::RunWithRatios(argc, argv, {{"BM_Statements", "BM_Direct"}});
}
