// The arena's scenery in the program's frames: the sky wherever nothing else
// is drawn, the hut seen through its door, and the stone blocks of the
// second region once the fighters have walked into the trigger between them;
// the rain, the same on every run.
#include "tests/gGame/ArenaView.h"
#include "tests/gGame/DemoSet.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/MatchData.h"
#include "tools/demodata/SceneryData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace demodata;

// Frames into the arena: a few, while both fighters still stand near their
// starts, outside the trigger (neither steps more than kStepLength a frame);
// and well after they have met and traded strikes, before the match ends.
constexpr int kEarlyFrames = 5, kMetFrames = 80;
static_assert(kFighterStart[1][0] - kEarlyFrames * kStepLength[1] > kMeetingCentre[0] + kMeetingHalf[0]);
static_assert(kFighterStart[0][0] + kEarlyFrames * kStepLength[0] < kMeetingCentre[0] - kMeetingHalf[0]);

class SceneryRun : public testing::Test {
protected:
    // The picture of the run's last frame.
    kit::PngImage Frame(int frames) {
        int status = -1;
        std::string bytes;
        const std::string errors = arena::Run(work.Path(), frames, &status, &bytes);
        EXPECT_EQ(status, 0) << errors;
        kit::PngImage image;
        EXPECT_TRUE(kit::ReadPng(work / "frame.png", &image));
        return image;
    }
    kit::TempFolder work;
};

TEST_F(SceneryRun, TheSkyTheHutAndThenTheStreamedBlocksShow) {
    PrepareDemoProgram(work.Path());
    if (HasFatalFailure()) return;
    const float hutMiddle = kHutSide * 0.5f;
    // The hut's back wall, seen through the door, about its middle.
    const arena::Pixel hut = arena::Project(kHutMin[0] + hutMiddle, kHutMin[1] + kHutSide, hutMiddle);
    auto blockFront = [](uint32_t i) {
        return arena::Project(kBlockRow[i][0], kBlockRow[i][1] - kBlockHalf, kBlockHalf);
    };
    struct Case {
        const char* when;
        int frames;
        bool blocks;
    } const kCases[] = {
        {"before the fighters meet", arena::kAttractFrames + kEarlyFrames, false},
        {"once they have met", arena::kAttractFrames + kMetFrames, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.when);
        const kit::PngImage image = Frame(c.frames);
        ASSERT_EQ(image.width, 640u);
        // The top corners and the middle of the top row: nothing but sky.
        for (uint32_t x : {0u, 320u, 639u}) EXPECT_EQ(image.At(x, 0), kSkyTexel) << x;
        EXPECT_EQ(image.At(uint32_t(hut.x), uint32_t(hut.y)), kHutTexel);
        for (uint32_t i = 0; i < kBlockCount; ++i) {
            const arena::Pixel at = blockFront(i);
            ASSERT_TRUE(at.x >= 0 && at.x < 640 && at.y >= 0 && at.y < 480) << "block " << i << " off the screen";
            EXPECT_EQ(image.At(uint32_t(at.x), uint32_t(at.y)), c.blocks ? kBlockTexel : kSkyTexel) << "block " << i;
        }
    }
}

// The rain shows in its own colour in the sky between the HUD's rows at the
// top and everything the arena holds (the hut's top is the highest point in
// view), and a second run draws the same picture byte for byte.
TEST_F(SceneryRun, TheRainFallsInTheSkyTheSameOnEveryRun) {
    PrepareDemoProgram(work.Path());
    if (HasFatalFailure()) return;
    const int frames = arena::kAttractFrames + 30;
    const kit::PngImage image = Frame(frames);
    ASSERT_EQ(image.width, 640u);
    const int skyRows = arena::Project(0.0f, kHutMin[1], kHutMin[2] + kHutSide).y - 20;
    const int hudRows = 48;
    ASSERT_GT(skyRows, hudRows + 40);
    size_t rain = 0, other = 0;
    for (uint32_t y = hudRows; y < uint32_t(skyRows); ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint32_t colour = image.At(x, y);
            rain += colour == kRainTexel;
            other += colour != kRainTexel && colour != kSkyTexel;
        }
    }
    EXPECT_GT(rain, 8u);
    // Drops are drawn whole, unfaded: nothing but sky and rain up there.
    EXPECT_EQ(other, 0u);
    const std::string first = arena::ReadBytes(work / "frame.png");
    int status = -1;
    std::string second;
    (void)arena::Run(work.Path(), frames, &status, &second);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(second == first) << "the second run's picture differs";
}

}  // namespace
