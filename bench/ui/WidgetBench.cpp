// One interface frame of a dialog whose root is a 10 x 20 grid of 200 kit
// sprite widgets (8 x 8 each, one sprite over one texture) on the
// full-screen interface: its Update of 20 ticks and its Draw, with the
// layout cached and with every leaf marked dirty each frame. Beside it:
// (a) the same 200 sprites drawn with eSprite::Draw at the placements the
// layout produced, recorded once; (b) the peer immediate-mode library laying
// out the same grid of 8 x 8 images in one window with a table and rendering
// its draw lists. Sprites go to a recording sprite material. Items are
// frames; the ratios are printed after the table. Before timing, our frame
// and (a) must record the same draws (their hashes are compared).
#include "bench/BenchRatio.h"
#include "bench/ui/ImGuiPeer.h"
#include "cCore/cCoreStartUp.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "tests/kit/kitSprites.h"
#include "tests/kit/kitUI.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kRows = 10, kColumns = 20;
constexpr int32_t kWidgets = kRows * kColumns;

// FNV-1a over the recorded draws' matrices, colours and opacities.
uint64_t HashDraws(const std::vector<kit::SpriteDrawRecorder::DrawCall>& draws) {
    uint64_t hash = 1469598103934665603ull;
    const auto mix = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (const auto& draw : draws) {
        mix(&draw.world, sizeof draw.world);
        mix(&draw.colour, sizeof draw.colour);
        mix(&draw.opacity, sizeof draw.opacity);
    }
    return hash;
}

struct OurScene {
    kit::SpriteFixture sprites{8, 8};
    gcUIDialog dialog;
    gcUI ui;
    std::vector<kit::SpriteWidget*> widgets;
    const float area[4] = {-320.0f, -240.0f, 640.0f, 480.0f};
    cTransform identity;
    // The baseline: the placements the layout produced.
    std::vector<cTransform> placements;
    std::vector<cVector2> boxes;

    OurScene() {
        identity.SetIdentity();
        ScriptEnableCount = 1;
        dialog.flags = gcUIDialog::kNoMargins;
        if (!dialog.root.ResizeGrid(kRows, kColumns)) std::exit(1);
        for (int32_t i = 0; i < kWidgets; ++i) {
            widgets.push_back(kit::AddSpriteWidget(dialog.root, i / kColumns, i % kColumns, 8.0f, 8.0f,
                                                   sprites.sprite->GetHandle()));
        }
        // As a stored dialog reads: hidden until shown, the handler caches
        // stale until the first frame rebuilds them.
        dialog.root.flags &= ~gcUIWidget::kVisible;
        dialog.root.flags |= gcUIWidget::kTickStale | gcUIWidget::kFocusedTickStale;
        for (kit::SpriteWidget* widget : widgets) widget->flags |= gcUIWidget::kTickStale | gcUIWidget::kFocusedTickStale;
        ui.ShowDialog(&dialog, nullptr, {}, {}, nullptr);
    }
    ~OurScene() { ui.HideAllDialogs(); }

    void Frame(bool relayout) {
        sprites.material->draws.clear();
        if (relayout) {
            for (kit::SpriteWidget* widget : widgets) widget->MarkLayoutDirty();
        }
        static_cast<void>(ui.Update(gcUI::kFrameTicks));
        ui.Draw(nullptr, identity, area);
    }

    // In the group's drawing order: the last row first.
    void Record() {
        placements.clear();
        boxes.clear();
        for (int32_t r = kRows - 1; r >= 0; --r) {
            for (int32_t c = 0; c < kColumns; ++c) {
                const kit::SpriteWidget* widget = widgets[size_t(r * kColumns + c)];
                placements.push_back(widget->placement);
                boxes.push_back(widget->box);
            }
        }
    }

    void Baseline() {
        sprites.material->draws.clear();
        for (size_t i = 0; i < placements.size(); ++i) {
            sprites.sprite->Draw(nullptr, placements[i], &boxes[i], nullptr, 1.0f);
        }
    }
};

OurScene& Ours() {
    static OurScene* scene = nullptr;
    if (scene == nullptr) {
        RegisterCoreClasses();
        RegisterInterfaceClasses();
        scene = new OurScene();
        scene->Frame(false);
        const size_t drawn = scene->sprites.material->draws.size();
        const uint64_t ours = HashDraws(scene->sprites.material->draws);
        scene->Record();
        scene->Baseline();
        const uint64_t baseline = HashDraws(scene->sprites.material->draws);
        if (drawn != size_t(kWidgets) || ours != baseline) {
            std::fprintf(stderr, "widget frame recorded %zu sprites (hash %016llx), the baseline hash %016llx\n", drawn,
                         static_cast<unsigned long long>(ours), static_cast<unsigned long long>(baseline));
            std::exit(1);
        }
        std::printf("frame hash %016llx (ours and the baseline)\n", static_cast<unsigned long long>(ours));
    }
    return *scene;
}

void PeerFrame() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(640.0f, 480.0f));
    ImGui::Begin("grid", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 0.0f));
    if (ImGui::BeginTable("cells", kColumns, ImGuiTableFlags_SizingFixedFit)) {
        for (int32_t i = 0; i < kWidgets; ++i) {
            ImGui::TableNextColumn();
            ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)), ImVec2(8.0f, 8.0f));
        }
        ImGui::EndTable();
    }
    ImGui::PopStyleVar(2);
    ImGui::End();
    ImGui::Render();
}

void BM_WidgetFrame(benchmark::State& state) {
    OurScene& scene = Ours();
    for (auto _ : state) {
        scene.Frame(false);
        benchmark::DoNotOptimize(scene.sprites.material->draws.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WidgetRelayout(benchmark::State& state) {
    OurScene& scene = Ours();
    for (auto _ : state) {
        scene.Frame(true);
        benchmark::DoNotOptimize(scene.sprites.material->draws.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SpriteBaseline(benchmark::State& state) {
    OurScene& scene = Ours();
    for (auto _ : state) {
        scene.Baseline();
        benchmark::DoNotOptimize(scene.sprites.material->draws.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PeerTable(benchmark::State& state) {
    bench::StartImGuiPeer(PeerFrame);
    for (auto _ : state) {
        PeerFrame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_WidgetFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WidgetRelayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerTable)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv,
                                {{"BM_WidgetFrame", "BM_SpriteBaseline"},
                                 {"BM_WidgetFrame", "BM_PeerTable"},
                                 {"BM_WidgetRelayout", "BM_SpriteBaseline"},
                                 {"BM_WidgetRelayout", "BM_PeerTable"}});
}
