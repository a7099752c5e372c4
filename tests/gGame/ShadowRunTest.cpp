// The fighters' shadows in the program's frames: each fighter's silhouette,
// carried along the light's direction onto the wall below and behind the
// stage, darkens the wall where the light's rays through the fighter's body
// meet it, and nowhere else; a second run draws the same picture.
#include "tests/gGame/ArenaView.h"
#include "tests/gGame/DemoSet.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/MatchData.h"
#include "tools/demodata/SceneryData.h"
#include "tools/demodata/ShadowData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace demodata;

// A few frames into the arena: each fighter has stepped at most
// kSteps x kStepLength from its start, toward the other.
constexpr int kSteps = 2;
// Pixels this close (in wall units) to a computed edge are not judged: the
// rounding of the projection and the target's texels.
constexpr float kMargin = 0.15f;
constexpr float kWallFace = kWallCentre[1] - kWallHalf;

uint32_t Channel(uint32_t colour, int shift) {
    return (colour >> shift) & 0xFFu;
}

// Where on the wall (x, height) a ray of the light through a fighter's body
// box lands, for every place the fighter may stand: the body's x span and
// the heights the rays from its box reach on the wall.
struct Footprint {
    float xLow, xHigh;  // for the fighter anywhere in [startLow, startHigh]
    float zLow, zHigh;
};
Footprint BodyShadow(float startLow, float startHigh, bool sure) {
    const float slope = std::tan(kShadowPitch * 3.14159265f / 180.0f);
    const float depth = kWallFace - kFighterStart[0][1];
    const float zLow = kBodyCentre - kBodyHalf - (depth + kBodyHalf) * slope;
    const float zHigh = kBodyCentre + kBodyHalf - (depth - kBodyHalf) * slope;
    // Sure: covered wherever the fighter stands; else: covered where it may stand.
    if (sure) return {startHigh - kBodyHalf + kMargin, startLow + kBodyHalf - kMargin, zLow + kMargin, zHigh - kMargin};
    const float headTop = kHeadCentre + kHeadHalf - (depth - kHeadHalf) * slope;
    return {startLow - kBodyHalf - kMargin, startHigh + kBodyHalf + kMargin, zLow - kMargin, headTop + kMargin};
}

TEST(ShadowRun, EachFightersShadowDarkensTheWallWhereItsRaysLandTheSameOnEveryRun) {
    kit::TempFolder work;
    PrepareDemoProgram(work.Path());
    if (HasFatalFailure()) return;
    int status = -1;
    std::string first;
    const int frames = arena::kAttractFrames + kSteps;
    const std::string errors = arena::Run(work.Path(), frames, &status, &first);
    ASSERT_EQ(status, 0) << errors;
    kit::PngImage image;
    ASSERT_TRUE(kit::ReadPng(work / "frame.png", &image));
    ASSERT_EQ(image.width, 640u);

    Footprint sure[kFighterCount], maybe[kFighterCount];
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const float start = kFighterStart[f][0], reach = kSteps * kStepLength[f] * (f == 0 ? 1.0f : -1.0f);
        sure[f] = BodyShadow(std::min(start, start + reach), std::max(start, start + reach), true);
        maybe[f] = BodyShadow(std::min(start, start + reach), std::max(start, start + reach), false);
        ASSERT_LT(sure[f].xLow, sure[f].xHigh);
        ASSERT_GT(maybe[f].zLow, kWallCentre[2] - kWallHalf);
    }
    const float wallLeft = kWallCentre[0] - kWallHalf + kMargin, wallRight = kWallCentre[0] + kWallHalf - kMargin;
    const float wallTop = kWallCentre[2] + kWallHalf - kMargin, wallBottom = kWallCentre[2] - kWallHalf + kMargin;
    int shaded = 0, lit = 0, wrong = 0;
    for (float z = wallBottom; z <= wallTop; z += 0.02f) {
        for (float x = wallLeft; x <= wallRight; x += 0.02f) {
            const arena::Pixel at = arena::Project(x, kWallFace, z);
            const uint32_t pixel = image.At(uint32_t(at.x), uint32_t(at.y));
            if (pixel == kRainTexel) continue;  // a drop falling in front of the wall
            bool inSure = false, inMaybe = false;
            for (int32_t f = 0; f < kFighterCount; ++f) {
                inSure = inSure || (x > sure[f].xLow && x < sure[f].xHigh && z > sure[f].zLow && z < sure[f].zHigh);
                inMaybe = inMaybe || (x > maybe[f].xLow && x < maybe[f].xHigh && z > maybe[f].zLow && z < maybe[f].zHigh);
            }
            if (inSure) {
                // Between the wall's colour and the shadow's, in every channel.
                ++shaded;
                bool darker = true;
                for (int shift : {0, 8, 16}) {
                    darker = darker && Channel(pixel, shift) < Channel(kWallTexel, shift) &&
                             Channel(pixel, shift) >= Channel(kShadowTexel, shift);
                }
                if (!darker && wrong++ < 5) ADD_FAILURE() << "not shaded at " << x << ", " << z << std::hex << " " << pixel;
            } else if (!inMaybe) {
                ++lit;
                if (pixel != kWallTexel && wrong++ < 5) ADD_FAILURE() << "shaded at " << x << ", " << z << std::hex << " " << pixel;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(shaded, 200);
    EXPECT_GT(lit, 10000);

    std::string second;
    (void)arena::Run(work.Path(), frames, &status, &second);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(second == first) << "the second run's picture differs";
}

}  // namespace
