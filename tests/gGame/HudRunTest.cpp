// The arena's health display in the program's own frames: with the health
// variables' stored start values set by the test, each bar is as wide as
// its health says and each health text has the glyph pixels of its number;
// the music track opens beside the program.
#include "tests/gGame/DemoSet.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/demodata/FrontEndData.h"
#include "tools/demodata/HudData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kAttractFrames = demodata::kAttractTicks / 20;  // 20 ticks a frame
// The display's rows lie in the top band of the 640 x 480 frame, red's
// left of the middle, blue's right of it.
constexpr uint32_t kBand = 60, kMiddle = 320;

// Sets the stored start value of each health variable in the arena's map file.
void SetStoredHealth(const std::string& root, const float health[2]) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/Maps/%08X%08X.map", root.c_str(), demodata::kIdWord,
                  uint32_t(demodata::kArenaMap));
    std::string bytes;
    {
        std::ifstream in(name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The variable's chunk: its name, then its value after the object part.
    std::string start(4, '\0');
    std::memcpy(start.data(), &demodata::kStartHealth, 4);
    for (int f = 0; f < 2; ++f) {
        const size_t at = bytes.find(demodata::kHealthNames[f]);
        ASSERT_NE(at, std::string::npos) << demodata::kHealthNames[f];
        const size_t value = bytes.find(start, at);
        ASSERT_LT(value - at, 128u) << demodata::kHealthNames[f] << "'s value";
        std::memcpy(bytes.data() + value, &health[f], 4);
    }
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Glyph pixels of the text in the font's texels.
int32_t TextTexels(const std::u16string& text) {
    int32_t pixels = 0;
    for (char16_t c : text) pixels += demodata::GlyphPixelCount(c);
    return pixels * demodata::kGlyphPixel * demodata::kGlyphPixel;
}

std::u16string HealthText(int f, int health) {
    std::u16string text = f == 0 ? u"Red " : u"Blue ";
    for (char c : std::to_string(health)) text += char16_t(c);
    return text;
}

struct Display {
    uint32_t barRun[2] = {};   // the longest row of each bar's colour
    uint32_t barRows[2] = {};  // rows holding it
    double text[2] = {};       // the white pixels in each half: the text's glyphs
};

Display Measure(const kit::PngImage& image) {
    Display d;
    for (uint32_t y = 0; y < kBand; ++y) {
        uint32_t run[2] = {}, longest[2] = {};
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t c = image.At(x, y);
            for (int f = 0; f < 2; ++f) {
                run[f] = c == demodata::kBarTexels[f] ? run[f] + 1 : 0;
                longest[f] = std::max(longest[f], run[f]);
            }
            if ((c & 0xFFFFFFu) == 0xFFFFFFu) d.text[x < kMiddle ? 0 : 1] += 1.0;
        }
        for (int f = 0; f < 2; ++f) {
            d.barRun[f] = std::max(d.barRun[f], longest[f]);
            d.barRows[f] += longest[f] > 0 ? 1 : 0;
        }
    }
    return d;
}

class HudRun : public testing::Test {
protected:
    // A run of its own set, program and settings.
    kit::PngImage RunWith(const float health[2]) {
        kit::TempFolder work;
        PrepareDemoProgram(work.Path(), {}, [&](const std::string& root) { SetStoredHealth(root, health); });
        kit::PngImage image;
        if (testing::Test::HasFatalFailure()) return image;
        const std::string path = work / "frame.png";
        kit::ChildProgram program("dummy", work / "program/brazenfall",
                                  {"XDG_CONFIG_HOME=" + (work / "config"),
                                   "BRAZENFALL_FRAMES=" + std::to_string(kAttractFrames + 10),
                                   "BRAZENFALL_DUMP_LAST=" + path});
        EXPECT_TRUE(program.Started());
        EXPECT_EQ(program.WaitFor(kRunLimitMs), 0) << program.ErrorOutput();
        // The arena's music track opens beside the program (a missing or
        // unplayable one logs a "music" line).
        EXPECT_EQ(program.ErrorOutput().find("music "), std::string::npos) << program.ErrorOutput();
        EXPECT_TRUE(kit::ReadPng(path, &image));
        return image;
    }
};

// Full health and two lower values: each bar kBarUnitsPerHealth pixels per
// point wide (a design unit is a pixel at 640 x 480) and kBarHeight rows
// high; each text's light is its glyphs' share of the full-health text's.
TEST_F(HudRun, BarsAndTextsShowTheHealthVariables) {
    const float full[2] = {100.0f, 100.0f};
    const Display before = Measure(RunWith(full));
    if (HasFatalFailure()) return;
    const float lowered[2] = {40.0f, 7.0f};
    const Display after = Measure(RunWith(lowered));
    if (HasFatalFailure()) return;
    for (int f = 0; f < 2; ++f) {
        SCOPED_TRACE(demodata::kHealthNames[f]);
        for (const auto& [display, health] : {std::pair{before, full[f]}, std::pair{after, lowered[f]}}) {
            EXPECT_NEAR(double(display.barRun[f]), health * demodata::kBarUnitsPerHealth, 1.0) << health;
            EXPECT_EQ(display.barRows[f], uint32_t(demodata::kBarHeight)) << health;
        }
        // The glyphs' texels are drawn softened at their edges (blended with
        // the page's clear texels over the sky): white inside, so the white
        // pixels are at most the glyphs' pixels and a good share of them.
        const int32_t fullTexels = TextTexels(HealthText(f, 100));
        EXPECT_LE(before.text[f], fullTexels);
        EXPECT_GE(before.text[f], 0.3 * fullTexels);
        const double expected = double(TextTexels(HealthText(f, int(lowered[f])))) / fullTexels;
        EXPECT_NEAR(after.text[f] / before.text[f], expected, 0.1);
    }
}

}  // namespace
