// The program on the demo data set left without input: the menu's attract
// timer ends the start map and loads the arena, where both fighters, under
// their computer controllers, approach each other ("Watch") until the
// round's timer brings the menu back.
#include "tests/gGame/ArenaView.h"
#include "tests/gGame/DemoSet.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/FrontEndData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using arena::kAttractFrames;
using arena::kTicksPerFrame;
using arena::Pixel;
using arena::Project;
constexpr int kApproachFrames = demodata::kApproachTicks / kTicksPerFrame;
constexpr int kRoundFrames = demodata::kRoundTicks / kTicksPerFrame;
constexpr int kFrames = kAttractFrames + kApproachFrames + 15;

class WatchRun : public testing::Test {
protected:
    // One run of frames frames; its stderr, the picture's bytes in picture.
    std::string Run(int frames, int* status, std::string* picture) {
        return arena::Run(work.Path(), frames, status, picture);
    }
    kit::TempFolder work;
};

void ExpectLinesInOrder(const std::string& errors, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = errors.find(line, at);
        EXPECT_NE(found, std::string::npos) << "\"" << line << "\" (in order) missing from:\n" << errors;
        if (found != std::string::npos) at = found;
    }
}

// Where fighter f stands once its approach is over.
float ApproachedX(int32_t f) {
    const float other = demodata::kFighterStart[1 - f][0];
    return other + (demodata::kFighterStart[f][0] < other ? -1.0f : 1.0f) * demodata::kApproachOffset;
}

TEST_F(WatchRun, TheAttractModeStartsTheArenaWhereTheFightersMeet) {
    PrepareDemoProgram(work.Path());
    if (HasFatalFailure()) return;
    int status = -1;
    std::string picture;
    const std::string errors = Run(kFrames, &status, &picture);
    EXPECT_EQ(status, 0) << errors;
    ExpectLinesInOrder(errors, {
        "map 0000DE3000000010 started: 1 active entity\n",
        "map 0000DE3000000010 ended after " + std::to_string(kAttractFrames) + " frames\n",
        "map 0000DE3000000012 loaded\n",
        "map 0000DE3000000012 started: 2 active entities\n",
        "frame " + std::to_string(kFrames) + " written to ",
        "map 0000DE3000000012 ended after " + std::to_string(kFrames - kAttractFrames) + " frames\n",
        "shutdown complete\n",
    });

    kit::PngImage image;
    ASSERT_TRUE(kit::ReadPng(work / "frame.png", &image));
    ASSERT_EQ(image.width, 640u);
    // Each fighter's body and head, where its approach ended, in its colour
    // about each box's front face's projected centre, within half the box's
    // projected half side; the sky between them.
    for (int32_t f = 0; f < demodata::kFighterCount; ++f) {
        const struct {
            float half, height;
        } boxes[] = {{demodata::kBodyHalf, demodata::kBodyCentre}, {demodata::kHeadHalf, demodata::kHeadCentre}};
        for (const auto& box : boxes) {
            const float depth = demodata::kFighterStart[f][1] - box.half;
            const Pixel centre = Project(ApproachedX(f), depth, box.height);
            const int reach = Project(box.half * 0.5f, depth, 0.0f).x - 320;
            for (int dy : {-reach, 0, reach}) {
                for (int dx : {-reach, 0, reach}) {
                    EXPECT_EQ(image.At(uint32_t(centre.x + dx), uint32_t(centre.y + dy)), demodata::kFighterTexels[f])
                        << demodata::kFighterNames[f] << " at " << centre.x + dx << ", " << centre.y + dy;
                }
            }
        }
    }
    const Pixel between = Project(0.0f, demodata::kFighterStart[0][1], demodata::kBodyCentre);
    EXPECT_EQ(image.At(uint32_t(between.x), uint32_t(between.y)), demodata::kSkyTexel);

    // A second run draws the same picture, byte for byte.
    int again = -1;
    std::string second;
    Run(kFrames, &again, &second);
    EXPECT_EQ(again, 0);
    EXPECT_TRUE(second == picture) << "the second run's picture differs";
}

// Without the blue fighter's template the arena still runs: one line names
// the file (a placeholder stands in), red is drawn and nothing blue.
TEST_F(WatchRun, AMissingFighterTemplateLeavesTheOtherAlone) {
    char file[64];
    std::snprintf(file, sizeof file, "EntityTemplates/%08X%08X.et", demodata::kIdWord,
                  uint32_t(demodata::FighterSlot(demodata::kFighterTemplate, 1)));
    PrepareDemoProgram(work.Path(), file);
    if (HasFatalFailure()) return;
    int status = -1;
    std::string picture;
    const std::string errors = Run(kAttractFrames + 10, &status, &picture);
    EXPECT_EQ(status, 0) << errors;
    ExpectLinesInOrder(errors, {
        "map 0000DE3000000010 ended after " + std::to_string(kAttractFrames) + " frames\n",
        std::string(file) + " cannot be opened; a placeholder stands in\n",
        "map 0000DE3000000012 loaded\n",
        "map 0000DE3000000012 started: ",
        "shutdown complete\n",
    });
    size_t count = 0;
    for (size_t at = errors.find(file); at != std::string::npos; at = errors.find(file, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << errors;
    kit::PngImage image;
    ASSERT_TRUE(kit::ReadPng(work / "frame.png", &image));
    size_t red = 0, blue = 0;
    for (uint32_t colour : image.argb) {
        red += colour == demodata::kFighterTexels[0];
        blue += colour == demodata::kFighterTexels[1];
    }
    EXPECT_GT(red, 100u);
    EXPECT_EQ(blue, 0u);
}

// The round's timer ends the arena and the menu's map starts again.
TEST_F(WatchRun, TheRoundEndsBackAtTheMenu) {
    PrepareDemoProgram(work.Path());
    if (HasFatalFailure()) return;
    int status = -1;
    std::string picture;
    const std::string errors = Run(kAttractFrames + kRoundFrames + 10, &status, &picture);
    EXPECT_EQ(status, 0) << errors;
    ExpectLinesInOrder(errors, {
        "map 0000DE3000000012 started: 2 active entities\n",
        "map 0000DE3000000012 ended after " + std::to_string(kRoundFrames) + " frames\n",
        "map 0000DE3000000010 loaded\n",
        "map 0000DE3000000010 started: 1 active entity\n",
        "map 0000DE3000000010 ended after 10 frames\n",
        "shutdown complete\n",
    });
}

}  // namespace
