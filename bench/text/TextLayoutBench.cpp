// Text layout on the headless software device: a paragraph of about 2,000
// characters with colour and number markup, wrapped in a 300-unit box, in a
// font of 96 glyphs, drawn through a 2-D camera with the standard sprite
// material, so that both sides of the draw pair rasterise. Each pair is timed
// iteration by iteration in the same run: the measure against a walk of the
// same text that finds each glyph and sums the advances, the draw against
// drawing the same quads from a precomputed vertex array in one batch. Before
// and after timing the measured box must hold the expected lines, the draw
// must write one quad per visible character of the expanded text, and the
// vertices must hash to the same value every time, or the program exits 1.
#include "cCore/cCommandLine.h"
#include "cCore/cCoreStartUp.h"
#include "cCore/cCrc32.h"
#include "engine/geometry/eFont.h"
#include "engine/geometry/eSprite.h"
#include "engine/geometry/eTextLayout.h"
#include "engine/video/eCamera.h"
#include "engine/video/eTexture.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "engine/video/eVideoRegisterInit.h"
#include "engine/video/eVideoResources.h"
#include "engine/video/materials/eMaterial.h"
#include "engine/video/materials/eMaterialFamilies.h"
#include "engine/video/materials/eModelMtl.h"
#include "engine/video/materials/eStandardMtl.h"
#include "engine/video/materials/eTwoPassModelMtl.h"
#include "platform/video/SoftwareDevice.h"
#include "tests/engine/video/materials/MaterialTestKit.h"
#include "tests/kit/kitSprites.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kBoxWidth = 300.0f;
constexpr size_t kTextLength = 2000;

// 96 glyphs (codes 32 to 127) of varying widths, some with a bearing or a trail.
std::vector<eFontGlyph> BenchGlyphs() {
    std::vector<eFontGlyph> glyphs = kit::MonospaceGlyphs(u' ', char16_t(127), 8, 8, 16);
    for (eFontGlyph& g : glyphs) {
        g.advance = uint8_t(5 + g.code % 5);
        g.cellWidth = g.advance;
        g.bearing = int8_t(g.code % 7 == 0 ? 1 : 0);
        g.trail = int8_t(g.code % 11 == 0 ? -1 : 0);
    }
    return glyphs;
}

// Words, every seventh in colour, every eleventh a number with two decimals.
std::u16string BenchText() {
    static const char* const kWords[] = {"the",   "quick", "brown",  "fox",     "jumps", "over",  "lazy",
                                         "dog",   "while", "sixteen", "wizards", "box",   "tiny",  "gnomes",
                                         "under", "a",     "pale",   "moon",    "and",   "sing"};
    std::u16string text;
    for (size_t i = 0; text.size() < kTextLength; ++i) {
        if (i != 0) text += u' ';
        if (i % 11 == 10) {
            text += u"{number:" + std::u16string(1, char16_t(u'0' + i % 4)) + u":2}";
            continue;
        }
        const std::string word = kWords[i % std::size(kWords)];
        if (i % 7 == 3) text += u"{color:rgb(200,40,40)}";
        text += std::u16string(word.begin(), word.end());
        if (i % 7 == 3) text += u"{color}";
    }
    return text;
}

void Fail(const char* what) {
    std::fprintf(stderr, "text_layout: %s\n", what);
    std::exit(1);
}

struct Scene {
    kit::TestFont font{BenchGlyphs(), 1, 1024, 16};
    // The font's page: a point-sampled texture of white cells, drawn by the
    // standard sprite material in place of the kit's recording one.
    std::unique_ptr<eTextureMap> pageTexture =
        materialkit::MakeTexture(1024, 16, std::vector<uint32_t>(1024 * 16, 0xFFFFFFFFu));
    eStandardSpriteMtl page;
    std::u16string text = BenchText();
    cArray<float> numbers;
    eTextParams params;
    eCamera camera;
    std::unique_ptr<eTextLayout> layout = std::make_unique<eTextLayout>();
    std::vector<kit::DynamicVertex> drawn;  // the quads of the first draw
    uint32_t drawnHash = 0;
    cVector2 box{0.0f, 0.0f};

    Scene() {
        if (pageTexture->deviceData == nullptr) Fail("the page texture has no device texture");
        page.textures[0] = pageTexture->GetHandle();
        page.SetUp();
        if (!page.RegisterHandle()) Fail("the page material cannot be registered");
        font.font->pages[0] = page.GetHandle();
        (void)numbers.Resize(4);
        numbers[0] = 3.14159f, numbers[1] = 42.0f, numbers[2] = 0.5f, numbers[3] = 1234.5678f;
        params.text = text.c_str();
        params.flags = eTextParams::kWrap;
        params.wrapWidth = kBoxWidth;
        params.numbers = &numbers;
        params.anchor = 1;
        params.rect = {-320.0f, -240.0f, 640.0f, 480.0f};
        camera.SetViewport(nullptr, true);
        camera.Setup2D(nullptr);
    }
};

Scene& GetScene() {
    static std::unique_ptr<Scene> scene;
    if (scene == nullptr) {
        SetCommandLine("");
        RegisterCoreClasses();
        RegisterTextureClasses();
        RegisterMaterialClasses();
        RegisterModelMaterialClasses();
        RegisterMaterialFamilyClasses();
        RegisterModelPrograms();
        RegisterMaterialFamilyPrograms();
        VideoRegisterResourceHolders();
        if (!VideoSetWindowed(nullptr, 640, 480)) Fail("no device");
        scene = std::make_unique<Scene>();
    }
    return *scene;
}

void Measure(Scene& s) {
    s.params.flags |= eTextParams::kMeasure;
    s.layout->Draw(nullptr, s.font.font.get(), &s.params);
    s.params.flags &= ~eTextParams::kMeasure;
}

// Waits until the device has drawn everything queued that samples the page,
// so that each timed side pays for rasterising its own quads.
void FinishDrawing(Scene& s) {
    platform::VideoTexture* texture = s.pageTexture->deviceData->texture;
    platform::VideoLockedRect locked;
    if (texture->LockRect(0, &locked, nullptr, platform::lockflags::ReadOnly) != platform::VideoResult::Ok) {
        Fail("the page texture cannot be locked");
    }
    (void)texture->UnlockRect(0);
}

// The characters that draw a quad once the markup is expanded, counted
// without the layout: numbers as the tag text shows them, colour tags as nothing.
size_t VisibleCharacters(const Scene& s) {
    size_t count = 0;
    for (const char16_t* p = s.text.c_str(); *p != 0; ++p) {
        if (*p == u'{') {
            eMarkupTag tag;
            const char16_t* after = ParseMarkupTag(p, &tag);
            if (tag.kind == markupkind::Number) {
                char16_t shown[eMarkupTag::kTextLength];
                FormatMarkupNumber(s.numbers[tag.argument], 2, shown);
                count += std::char_traits<char16_t>::length(shown);
            }
            p = after - 1;
        } else if (*p != u' ') {
            ++count;
        }
    }
    return count;
}

// Draws once and checks the lines, the quads and their hash against the first draw.
void Check(Scene& s) {
    Measure(s);
    const eTextLayout& layout = *s.layout;
    if (layout.lineCount < 10 || s.params.boxSize.x > kBoxWidth || s.params.boxSize.y != 16.0f * layout.lineCount) {
        Fail("the measured box does not hold the wrapped lines");
    }
    VideoBeginScene();
    VideoClear(true, false, 0xFF000000u, 1.0f, nullptr);
    s.layout->Draw(&s.camera, s.font.font.get(), &s.params);
    VideoEndScene();
    VideoPresent();
    if (layout.pageWritten[0] != VisibleCharacters(s)) Fail("not one quad per visible character");
    // The glyphs reached the frame: the white cells cover pixels.
    std::vector<uint32_t> frame;
    uint32_t width = 0, height = 0;
    auto* device = dynamic_cast<platform::SoftwareDevice*>(GetVideoDeviceState().device);
    if (device == nullptr || !device->ReadFrontBuffer(&frame, &width, &height) ||
        std::count(frame.begin(), frame.end(), 0xFFFFFFFFu) == 0) {
        Fail("the glyphs were not drawn");
    }
    const std::vector<kit::DynamicVertex> vertices =
        kit::ReadDynamicVertices(layout.pageBatches[0].first, 4 * layout.pageWritten[0]);
    const uint32_t hash = Crc32(vertices.data(), vertices.size() * sizeof(kit::DynamicVertex), 0);
    if (s.drawn.empty()) {
        s.drawn = vertices;
        s.drawnHash = hash;
        s.box = s.params.boxSize;
    } else if (hash != s.drawnHash || s.params.boxSize.x != s.box.x || s.params.boxSize.y != s.box.y) {
        Fail("the draw changed between runs");
    }
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void Report(benchmark::State& state, double ours, double baseline) {
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["baseline_us"] = baseline / n * 1e6;
    state.counters["ratio"] = baseline > 0.0 ? ours / baseline : 0.0;
}

void BM_Measure(benchmark::State& state) {
    Scene& s = GetScene();
    Check(s);
    const eFont& font = *s.font.font;
    double ours = 0.0, baseline = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        Measure(s);
        const Clock::time_point measured = Clock::now();
        float advances = 0.0f;
        for (const char16_t c : s.text) {
            if (const eFontGlyph* g = font.FindGlyph(c)) advances += float(g->advance);
        }
        const Clock::time_point walked = Clock::now();
        benchmark::DoNotOptimize(advances);
        benchmark::DoNotOptimize(s.params.boxSize);
        ours += Seconds(start, measured);
        baseline += Seconds(measured, walked);
    }
    Check(s);
    Report(state, ours, baseline);
}
BENCHMARK(BM_Measure);

void BM_Draw(benchmark::State& state) {
    Scene& s = GetScene();
    Check(s);
    Measure(s);
    static_assert(sizeof(kit::DynamicVertex) == kDynamicVertexSize);
    const uint32_t count = uint32_t(s.drawn.size());
    double ours = 0.0, baseline = 0.0;
    for (auto _ : state) {
        VideoBeginScene();
        const Clock::time_point start = Clock::now();
        s.layout->Draw(&s.camera, s.font.font.get(), &s.params);
        FinishDrawing(s);
        const Clock::time_point laidOut = Clock::now();
        if (BindSpriteMaterial(s.font.font->pages[0], &s.camera, s.layout->transform, eSprite::kWhite, 1.0f) != nullptr) {
            eDynamicVertBatch batch;
            if (batch.Begin(count)) {
                std::memcpy(batch.position, s.drawn.data(), size_t(count) * kDynamicVertexSize);
                DynamicVertexBufferUnlock(0);
                batch.kind = batchkind::Quads;
                batch.Draw();
            }
        }
        FinishDrawing(s);
        const Clock::time_point copied = Clock::now();
        VideoEndScene();
        ours += Seconds(start, laidOut);
        baseline += Seconds(laidOut, copied);
    }
    Check(s);
    Report(state, ours, baseline);
    state.counters["quads"] = double(count / 4);
}
BENCHMARK(BM_Draw);

}  // namespace
