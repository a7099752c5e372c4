// One interface frame of a dialog whose root is a 10 x 20 grid of 200
// buttons, each an 8 x 8 state sprite under a six-letter label in a font of
// 3 x 5 glyph cells, the text measure cached: on the software device beside
// (a) the same sprites and labels drawn through eSprite::Draw and a text
// layout from placements and text records built once from the first frame,
// and (b) the peer immediate-mode library laying out 200 buttons with the
// same labels in a 20-column table. Text needs the device's vertex buffer,
// so our side always rasterises while the peer only builds its draw lists.
// Before timing, our frame and (a) must give the same pixels, with sprites
// and every glyph cell showing.
#include "bench/ui/ImGuiPeer.h"
#include "bench/ui/WidgetBenchKit.h"
#include "cCore/cTransform.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/geometry/eTextLayout.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/materials/eStandardMtl.h"
#include "game/script/gcScriptGlobals.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIDialog.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace widgetbench {

namespace {

constexpr uint32_t kSpriteColour = 0xFF4060C0u, kGlyphColour = 0xFFFFFFFFu;
constexpr int32_t kGlyphs = 26;

// The six-letter label of button i: "KEY" and three letters counting i.
template <typename Char>
std::basic_string<Char> Label(int32_t i) {
    std::basic_string<Char> label{Char('K'), Char('E'), Char('Y')};
    for (int32_t n = i, d = 0; d < 3; ++d, n /= 26) label += Char('A' + n % 26);
    return label;
}

// A button that notes what its last draw gave its text, so that the
// baseline can draw the same label.
class NotingButton final : public gcUIButton {
public:
    using gcUIButton::gcUIButton;
    void DrawContent(eCamera* camera, const cTransform& parentTransform, const float contentPosition[2],
                     const float contentSize[2], float opacity, float scale, float angle,
                     uint32_t layoutFlags) override {
        gcUIButton::DrawContent(camera, parentTransform, contentPosition, contentSize, opacity, scale, angle,
                                layoutFlags);
        noted = {parentTransform, {contentPosition[0], contentPosition[1]}, {contentSize[0], contentSize[1]},
                 layoutFlags};
    }
    struct Noted {
        cTransform parent;
        cVector2 position, size;
        uint32_t layoutFlags;
    } noted{};
};

// The dialog of buttons on an interface of its own, and the baseline's
// records of its first frame, in drawing order.
struct ButtonGrid {
    const eSprite& sprite;
    const eFont& font;
    gcUIDialog dialog;
    gcUI ui;
    std::vector<NotingButton*> buttons;
    std::vector<std::u16string> labels;
    std::vector<cTransform> placements;
    std::vector<eTextParams> texts;
    eTextLayout layout;
    const cVector2 box{8.0f, 8.0f};

    ButtonGrid(const eSprite& buttonSprite, const eFont& labelFont) : sprite(buttonSprite), font(labelFont) {
        ScriptEnableCount = 1;
        dialog.flags = gcUIDialog::kNoMargins;
        if (!dialog.root.ResizeGrid(kRows, kColumns)) std::exit(1);
        for (int32_t i = 0; i < kWidgets; ++i) labels.push_back(Label<char16_t>(i));
        for (int32_t i = 0; i < kWidgets; ++i) {
            auto* button = new NotingButton(&dialog.root);
            button->sprites[0] = sprite.GetHandle();
            button->font = font.GetHandle();
            if (!button->text.Resize(8)) std::exit(1);
            button->SetText(labels[size_t(i)].c_str(), -1);
            dialog.root.InsertIntoCell(i, button, nullptr);
            if (dialog.RegisterWidget(button) == 0) std::exit(1);
            buttons.push_back(button);
        }
        ui.ShowDialog(&dialog, nullptr, {}, {}, nullptr);
    }
    ~ButtonGrid() { ui.HideAllDialogs(); }

    // The group draws the last row first.
    void Record() {
        for (int32_t r = kRows - 1; r >= 0; --r) {
            for (int32_t c = 0; c < kColumns; ++c) {
                const NotingButton& button = *buttons[size_t(r * kColumns + c)];
                const NotingButton::Noted& noted = button.noted;
                cTransform local;
                BuildSpriteTransform(noted.position, noted.size, 0.0f, 1.0f, nullptr, &local);
                placements.emplace_back().SetProduct(local, noted.parent);
                eTextParams& text = texts.emplace_back();
                text.flags = button.GetFormatFlags();
                text.text = labels[size_t(r * kColumns + c)].c_str();
                text.anchor = uint32_t(button.alignment);
                text.colour = button.GetTextColour(noted.layoutFlags);
                text.shadowColour = button.shadowColour;
                text.wrapWidth = float(button.wrapWidth);
                text.scale = {font.scale, font.scale};
                const float textBox[2] = {std::max(button.defaultSize[0], button.textSize[0]),
                                          std::max(button.defaultSize[1], button.textSize[1])};
                text.rect = {-textBox[0] / 2.0f, -textBox[1] / 2.0f, textBox[0], textBox[1]};
                text.placement = placements.back();
                text.boxSize = {button.textSize[0], button.textSize[1]};
                for (int32_t i = 0; i < 4; ++i) text.pageGlyphCounts[i] = button.layoutResults[i];
                text.shadowOffset = 2.0f;
            }
        }
    }
    void DrawBaseline(eCamera* camera) {
        for (size_t i = 0; i < placements.size(); ++i) {
            sprite.Draw(camera, placements[i], &box, nullptr, 1.0f);
            layout.Draw(camera, &font, &texts[i]);
        }
    }
};

// The grid on the software device: a solid sprite and a font whose page is
// solid white, so every glyph cell shows as a white rectangle.
struct DeviceButtons {
    std::unique_ptr<eTextureMap> texture = SolidTexture(kSpriteColour);
    std::unique_ptr<eTextureMap> page = SolidTexture(kGlyphColour, 128, 8);
    eStandardSpriteMtl material, pageMaterial;
    eSprite sprite;
    eFont font;
    eCamera camera;
    std::unique_ptr<ButtonGrid> grid;

    DeviceButtons() {
        material.textures[0] = texture->GetHandle();
        pageMaterial.textures[0] = page->GetHandle();
        material.SetUp();
        pageMaterial.SetUp();
        sprite.size = {8.0f, 8.0f};
        if (!material.RegisterHandle() || !pageMaterial.RegisterHandle() || !sprite.RegisterHandle()) std::exit(1);
        sprite.material = material.GetHandle();
        const std::vector<eFontGlyph> glyphs = kit::MonospaceGlyphs(u'A', u'A' + kGlyphs - 1, 4, 3, 5);
        if (!font.pages.Resize(1) || !font.glyphs.Resize(kGlyphs)) std::exit(1);
        font.pages[0] = pageMaterial.GetHandle();
        for (int32_t k = 0; k < kGlyphs; ++k) font.glyphs[k] = glyphs[size_t(k)];
        font.lineHeight = 6.0f;
        font.Initialise(nullptr, 0);
        if (!font.RegisterHandle()) std::exit(1);
        camera.SetViewport(nullptr, true);
        camera.Setup2D(nullptr);
        grid = std::make_unique<ButtonGrid>(sprite, font);
    }
    void Frame() {
        static_cast<void>(grid->ui.Update(gcUI::kFrameTicks));
        BeginScene(camera);
        grid->ui.Draw(&camera);
        EndScene();
    }
    void Baseline() {
        BeginScene(camera);
        grid->DrawBaseline(&camera);
        EndScene();
    }
};

DeviceButtons& OnDevice() {
    static DeviceButtons* scene = nullptr;
    if (scene != nullptr) return *scene;
    StartDevice();
    scene = new DeviceButtons();
    BeginScene(scene->camera);
    EndScene();
    const uint64_t empty = HashFrame();
    scene->Frame();
    std::vector<uint32_t> pixels;
    const uint64_t ours = HashFrame(&pixels);
    scene->grid->Record();
    scene->Baseline();
    const uint64_t baseline = HashFrame();
    const auto sprite = std::count(pixels.begin(), pixels.end(), kSpriteColour);
    const auto glyph = std::count(pixels.begin(), pixels.end(), kGlyphColour);
    // Every label's six 3 x 5 cells show; the labels cover part of the sprites.
    if (ours != baseline || ours == empty || sprite == 0 || glyph != kWidgets * 6 * 15) {
        Fail("button frame", kWidgets, ours, baseline);
    }
    std::printf("button frame hash %016llx (ours and the baseline), %ld sprite and %ld glyph pixels\n",
                static_cast<unsigned long long>(ours), long(sprite), long(glyph));
    return *scene;
}

void PeerButtons() {
    static std::vector<std::string> labels;
    if (labels.empty()) {
        for (int32_t i = 0; i < kWidgets; ++i) labels.push_back(Label<char>(i));
    }
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(640.0f, 480.0f));
    ImGui::Begin("buttons", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration);
    if (ImGui::BeginTable("cells", kColumns, ImGuiTableFlags_SizingFixedFit)) {
        for (int32_t i = 0; i < kWidgets; ++i) {
            ImGui::TableNextColumn();
            benchmark::DoNotOptimize(ImGui::Button(labels[size_t(i)].c_str()));
        }
        ImGui::EndTable();
    }
    ImGui::End();
    ImGui::Render();
}

template <void (DeviceButtons::*Step)()>
void Run(benchmark::State& state) {
    DeviceButtons& scene = OnDevice();
    for (auto _ : state) {
        (scene.*Step)();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

void BM_ButtonFrame(benchmark::State& state) { Run<&DeviceButtons::Frame>(state); }
void BM_ButtonBaseline(benchmark::State& state) { Run<&DeviceButtons::Baseline>(state); }

void BM_PeerButtons(benchmark::State& state) {
    bench::StartImGuiPeer(PeerButtons);
    for (auto _ : state) {
        PeerButtons();
        benchmark::DoNotOptimize(ImGui::GetDrawData());
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace widgetbench
