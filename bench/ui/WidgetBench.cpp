// One interface frame of a dialog whose root is a 10 x 20 grid of 200 kit
// sprite widgets (8 x 8 each, one sprite over one texture) on an interface:
// its Update of 20 ticks and its Draw, with the layout cached and with every
// leaf marked dirty each frame. Drawn on the headless software device
// (640 x 480, a 2-D camera) beside (a) the same 200 sprites drawn with
// eSprite::Draw at the placements the layout produced, recorded once; and,
// as the peer builds draw lists without rasterising, also through the kit's
// recording sprite material beside (a) recorded the same way and (b) the
// peer immediate-mode library laying out the same grid of 8 x 8 images in
// one window with a table. Items are frames; the ratios are printed after
// the table. Before timing, our frames and (a) must give the same pixels and
// the same recorded draws. The grid of 200 labelled buttons is in
// ButtonBench.cpp.
#include "bench/BenchRatio.h"
#include "bench/ui/ImGuiPeer.h"
#include "bench/ui/WidgetBenchKit.h"
#include "cCore/cCommandLine.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eSprite.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIDialog.h"
#include "platform/video/SoftwareDevice.h"
#include "tests/kit/PixelChunk.h"
#include "tests/kit/kitSprites.h"
#include "tests/kit/kitUI.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>
#include <type_traits>
#include <vector>

namespace widgetbench {

namespace {

constexpr int32_t kScreenWidth = 640, kScreenHeight = 480;

}  // namespace

uint64_t Fnv(uint64_t hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// The presented frame's pixels and their hash; 0 without a frame.
uint64_t HashFrame(std::vector<uint32_t>* kept) {
    VideoPresent();
    auto* device = static_cast<platform::SoftwareDevice*>(GetVideoDeviceState().device);
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (device == nullptr || !device->ReadFrontBuffer(&pixels, &width, &height)) return 0;
    const uint64_t hash = Fnv(kFnvStart, pixels.data(), pixels.size() * sizeof(uint32_t));
    if (kept != nullptr) *kept = std::move(pixels);
    return hash;
}

// The recorded draws' matrices, colours and opacities.
uint64_t HashDraws(const std::vector<kit::SpriteDrawRecorder::DrawCall>& draws, uint64_t hash) {
    for (const auto& draw : draws) {
        hash = Fnv(hash, &draw.world, sizeof draw.world);
        hash = Fnv(hash, &draw.colour, sizeof draw.colour);
        hash = Fnv(hash, &draw.opacity, sizeof draw.opacity);
    }
    return hash;
}

// A registered texture of one colour.
std::unique_ptr<eTextureMap> SolidTexture(uint32_t argb, int16_t width, int16_t height) {
    eTextureMap source;
    source.format = 2;
    source.width = width;
    source.height = height;
    source.mipMapped = false;
    source.filter = 0;
    cMemoryStream written;
    source.Write(written);
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < int32_t(width) * height; ++i) {
        for (int shift : {0, 8, 16, 24}) bytes.push_back(uint8_t(argb >> shift));
    }
    cMemoryStream in(kit::PixelChunk(written.Bytes(), 1, 1, {bytes}).Get());
    auto texture = std::make_unique<eTextureMap>();
    if (!texture->Read(in, nullptr) || !texture->RegisterHandle()) std::exit(1);
    return texture;
}

void Fail(const char* what, int32_t drawn, uint64_t ours, uint64_t baseline) {
    std::fprintf(stderr, "%s: %d widgets drawn, hash %016llx, the baseline's %016llx\n", what, drawn,
                 static_cast<unsigned long long>(ours), static_cast<unsigned long long>(baseline));
    std::exit(1);
}

void RegisterClasses() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    SetCommandLine("");
    RegisterCoreClasses();
    RegisterTextureClasses();
    RegisterMaterialClasses();
    RegisterModelMaterialClasses();
    RegisterMaterialFamilyClasses();
    RegisterModelPrograms();
    RegisterMaterialFamilyPrograms();
    RegisterInterfaceClasses();
    VideoRegisterResourceHolders();
}

void BeginScene(eCamera& camera) {
    VideoBeginScene();
    VideoClear(true, true, 0xFF000000u, 1.0f, nullptr);
    camera.ApplyToDevice();
}

void EndScene() {
    eMaterial::MakeCurrent(nullptr, nullptr, nullptr);
    VideoEndScene();
}

void StartDevice() {
    if (GetVideoDeviceState().device != nullptr) return;
    RegisterClasses();
    if (!VideoSetWindowed(nullptr, kScreenWidth, kScreenHeight)) {
        std::fprintf(stderr, "no software device\n");
        std::exit(1);
    }
    SetScreenRect({0, 0, kScreenWidth, kScreenHeight});
    SetDeviceViewport(nullptr);
}

// The recorded cases run before the device exists: with one, every sprite
// also goes to it.
bool DeviceInTheWay(benchmark::State& state, bool recorded) {
    if (!recorded || GetVideoDeviceState().device == nullptr) return false;
    state.SkipWithError("the device exists: run the recorded cases first or apart");
    return true;
}

}  // namespace widgetbench

namespace {

using namespace widgetbench;

// The dialog of the grid on an interface of its own, and the placements its
// layout produced for the baseline, in drawing order.
struct Grid {
    gcUIDialog dialog;
    gcUI ui;
    std::vector<kit::SpriteWidget*> widgets;
    std::vector<cTransform> placements;
    std::vector<cVector2> boxes;

    explicit Grid(cObjectHandle sprite) {
        ScriptEnableCount = 1;
        dialog.flags = gcUIDialog::kNoMargins;
        if (!dialog.root.ResizeGrid(kRows, kColumns)) std::exit(1);
        for (int32_t i = 0; i < kWidgets; ++i) {
            widgets.push_back(kit::AddSpriteWidget(dialog.root, i / kColumns, i % kColumns, 8.0f, 8.0f, sprite));
        }
        // As a stored dialog reads: hidden until shown, the handler caches
        // stale until the first frame rebuilds them.
        dialog.root.flags &= ~gcUIWidget::kVisible;
        dialog.root.flags |= gcUIWidget::kTickStale | gcUIWidget::kFocusedTickStale;
        for (kit::SpriteWidget* widget : widgets) widget->flags |= gcUIWidget::kTickStale | gcUIWidget::kFocusedTickStale;
        ui.ShowDialog(&dialog, nullptr, {}, {}, nullptr);
    }
    ~Grid() { ui.HideAllDialogs(); }

    void Update(bool relayout) {
        if (relayout) {
            for (kit::SpriteWidget* widget : widgets) widget->MarkLayoutDirty();
        }
        static_cast<void>(ui.Update(gcUI::kFrameTicks));
    }

    // The group draws the last row first.
    void Record() {
        for (int32_t r = kRows - 1; r >= 0; --r) {
            for (int32_t c = 0; c < kColumns; ++c) {
                const kit::SpriteWidget* widget = widgets[size_t(r * kColumns + c)];
                placements.push_back(widget->placement);
                boxes.push_back(widget->box);
            }
        }
    }

    int32_t Drawn() const {
        int32_t drawn = 0;
        for (const kit::SpriteWidget* widget : widgets) drawn += widget->draws;
        return drawn;
    }
};

// The grid drawn on the software device through a 2-D camera.
struct DeviceScene {
    std::unique_ptr<eTextureMap> texture = SolidTexture(0xFF40C080u);
    eStandardSpriteMtl material;
    eSprite sprite;
    eCamera camera;
    std::unique_ptr<Grid> grid;

    DeviceScene() {
        material.textures[0] = texture->GetHandle();
        material.SetUp();
        sprite.size = {8.0f, 8.0f};
        if (!material.RegisterHandle() || !sprite.RegisterHandle()) std::exit(1);
        sprite.material = material.GetHandle();
        camera.SetViewport(nullptr, true);
        camera.Setup2D(nullptr);
        grid = std::make_unique<Grid>(sprite.GetHandle());
    }

    void Frame(bool relayout) {
        grid->Update(relayout);
        BeginScene(camera);
        grid->ui.Draw(&camera);
        EndScene();
    }
    void Baseline() {
        BeginScene(camera);
        for (size_t i = 0; i < grid->placements.size(); ++i) {
            sprite.Draw(&camera, grid->placements[i], &grid->boxes[i], nullptr, 1.0f);
        }
        EndScene();
    }
};

// The grid's sprites recorded by the kit's sprite material: the interface's
// own work, as the peer's side has no rasteriser either.
struct RecordedScene {
    kit::SpriteFixture sprites{8, 8};
    Grid grid{sprites.sprite->GetHandle()};
    const float area[4] = {-320.0f, -240.0f, 640.0f, 480.0f};
    cTransform identity = TransformIdentity();

    void Frame(bool relayout) {
        sprites.material->draws.clear();
        grid.Update(relayout);
        grid.ui.Draw(nullptr, identity, area);
    }
    void Baseline() {
        sprites.material->draws.clear();
        for (size_t i = 0; i < grid.placements.size(); ++i) {
            sprites.sprite->Draw(nullptr, grid.placements[i], &grid.boxes[i], nullptr, 1.0f);
        }
    }
};

DeviceScene& OnDevice() {
    static DeviceScene* scene = nullptr;
    if (scene != nullptr) return *scene;
    StartDevice();
    scene = new DeviceScene();
    BeginScene(scene->camera);
    EndScene();
    const uint64_t empty = HashFrame();
    scene->Frame(false);
    const uint64_t ours = HashFrame();
    scene->grid->Record();
    scene->Baseline();
    const uint64_t baseline = HashFrame();
    if (scene->grid->Drawn() != kWidgets || ours != baseline || ours == empty) {
        Fail("device frame", scene->grid->Drawn(), ours, baseline);
    }
    std::printf("device frame hash %016llx (ours and the baseline)\n", static_cast<unsigned long long>(ours));
    return *scene;
}

RecordedScene& Recorded() {
    static RecordedScene* scene = nullptr;
    if (scene != nullptr) return *scene;
    RegisterClasses();
    scene = new RecordedScene();
    scene->Frame(false);
    const uint64_t ours = HashDraws(scene->sprites.material->draws);
    const size_t count = scene->sprites.material->draws.size();
    scene->grid.Record();
    scene->Baseline();
    const uint64_t baseline = HashDraws(scene->sprites.material->draws);
    if (count != size_t(kWidgets) || ours != baseline) Fail("recorded frame", int32_t(count), ours, baseline);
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

template <typename Scene, Scene& (*Get)()>
void Frames(benchmark::State& state, bool relayout) {
    if (DeviceInTheWay(state, std::is_same_v<Scene, RecordedScene>)) return;
    Scene& scene = Get();
    for (auto _ : state) {
        scene.Frame(relayout);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Scene, Scene& (*Get)()>
void Baselines(benchmark::State& state) {
    if (DeviceInTheWay(state, std::is_same_v<Scene, RecordedScene>)) return;
    Scene& scene = Get();
    for (auto _ : state) {
        scene.Baseline();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WidgetFrame(benchmark::State& state) { Frames<DeviceScene, OnDevice>(state, false); }
void BM_WidgetRelayout(benchmark::State& state) { Frames<DeviceScene, OnDevice>(state, true); }
void BM_SpriteBaseline(benchmark::State& state) { Baselines<DeviceScene, OnDevice>(state); }
void BM_RecordedFrame(benchmark::State& state) { Frames<RecordedScene, Recorded>(state, false); }
void BM_RecordedRelayout(benchmark::State& state) { Frames<RecordedScene, Recorded>(state, true); }
void BM_RecordedBaseline(benchmark::State& state) { Baselines<RecordedScene, Recorded>(state); }

void BM_PeerTable(benchmark::State& state) {
    bench::StartImGuiPeer(PeerFrame);
    for (auto _ : state) {
        PeerFrame();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RecordedFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RecordedRelayout)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_RecordedBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerTable)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerButtons)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WidgetFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WidgetRelayout)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpriteBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ButtonFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ButtonBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Wall-clock times: the software device rasterises on worker threads.
    return bench::RunWithRatios(argc, argv,
                                {{"BM_WidgetFrame", "BM_SpriteBaseline"},
                                 {"BM_WidgetRelayout", "BM_SpriteBaseline"},
                                 {"BM_RecordedFrame", "BM_RecordedBaseline"},
                                 {"BM_RecordedRelayout", "BM_RecordedBaseline"},
                                 {"BM_RecordedFrame", "BM_PeerTable"},
                                 {"BM_RecordedRelayout", "BM_PeerTable"},
                                 {"BM_ButtonFrame", "BM_ButtonBaseline"},
                                 {"BM_ButtonFrame", "BM_PeerButtons"}},
                                true);
}
