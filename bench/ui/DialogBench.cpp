// One interface frame of eight open dialogs (each framed, with a 3 x 3 panel)
// on the full-screen interface: its Update of 20 ticks and its Draw, whose
// sprites go to a recording sprite material; beside it the peer immediate-
// mode library building eight windows (position, size, background, title)
// headless with its font atlas built once and a fixed display size. Items
// are frames; the ratio is printed after the table. The dialogs carry no
// title: text widgets are not built yet, so the peer does more per window.
// Before timing, one frame must record 8 x (9 panel + 8 frame) sprites.
#include "bench/BenchRatio.h"
#include "bench/ui/ImGuiPeer.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemPool.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "tests/kit/kitSprites.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kDialogs = 8;
constexpr size_t kSpritesPerFrame = kDialogs * (9 + 8);

struct OurScene {
    kit::SpriteFixture sprites;
    std::vector<std::unique_ptr<gcUIDialog>> dialogs;
    gcUI ui;
    const float area[4] = {-320.0f, -240.0f, 640.0f, 480.0f};
    cTransform identity;

    OurScene() {
        identity.SetIdentity();
        ScriptEnableCount = 1;
        for (int32_t d = 0; d < kDialogs; ++d) {
            auto dialog = std::make_unique<gcUIDialog>();
            dialog->flags = gcUIDialog::kFramed | gcUIDialog::kNoMargins;
            dialog->alignment = 1 + static_cast<uint32_t>(d);
            dialog->root.groupSize[0] = 120.0f;
            dialog->root.groupSize[1] = 80.0f;
            dialog->panelRows = dialog->panelColumns = 3;
            if (!dialog->panelSprites.Resize(9) || !dialog->frameSprites.Resize(9)) std::exit(1);
            for (int32_t k = 0; k < 9; ++k) {
                dialog->panelSprites[k] = sprites.sprite->GetHandle();
                dialog->frameSprites[k] = k == 4 ? cObjectHandle{} : sprites.sprite->GetHandle();
            }
            ui.ShowDialog(dialog.get(), nullptr, {}, {}, nullptr);
            dialogs.push_back(std::move(dialog));
        }
    }
    ~OurScene() { ui.HideAllDialogs(); }

    void Frame() {
        sprites.material->draws.clear();
        static_cast<void>(ui.Update(gcUI::kFrameTicks));
        ui.Draw(nullptr, identity, area);
    }
};

OurScene& Ours() {
    static OurScene* scene = nullptr;
    if (scene == nullptr) {
        RegisterCoreClasses();
        RegisterInterfaceClasses();
        scene = new OurScene();
        scene->Frame();
        if (scene->sprites.material->draws.size() != kSpritesPerFrame) {
            std::fprintf(stderr, "dialog frame recorded %zu sprites, not %zu\n", scene->sprites.material->draws.size(),
                         kSpritesPerFrame);
            std::exit(1);
        }
    }
    return *scene;
}

void PeerFrame() {
    ImGui::NewFrame();
    for (int32_t d = 0; d < kDialogs; ++d) {
        char title[16];
        std::snprintf(title, sizeof title, "Dialog %d", d);
        ImGui::SetNextWindowPos(ImVec2(20.0f + 70.0f * float(d), 20.0f + 40.0f * float(d)));
        ImGui::SetNextWindowSize(ImVec2(124.0f, 84.0f));
        ImGui::SetNextWindowBgAlpha(0.5f);
        ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::End();
    }
    ImGui::Render();
}

void BM_DialogFrame(benchmark::State& state) {
    OurScene& scene = Ours();
    for (auto _ : state) {
        scene.Frame();
        benchmark::DoNotOptimize(scene.sprites.material->draws.data());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PeerFrame(benchmark::State& state) {
    bench::StartImGuiPeer(PeerFrame);
    for (auto _ : state) {
        PeerFrame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_DialogFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, {{"BM_DialogFrame", "BM_PeerFrame"}});
}
