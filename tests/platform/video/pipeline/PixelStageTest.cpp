/*
 * Checks the per-pixel colour arithmetic against values worked out by hand, with no surface or
 * rasteriser involved. Raw stage words go through MakeCombiner, which either fills a Combiner or
 * refuses with a reason, and RunCombiner then evaluates that Combiner for one pixel's diffuse,
 * texture and factor colours. Combiner results are compared as bytes, so the tables read in 0..255
 * units, while the fog factor is compared exactly as a float.
 */
#include "platform/video/pipeline/PixelStage.h"

#include "platform/video/pipeline/FloatRules.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

using namespace platform::pipeline;

TEST(Combiner, EveryOperationAndArgument) {
    // Diffuse red 64 alpha 255; texture red 128 alpha 64; texture factor red 192 alpha 32.
    const Float4 diffuse{64 / 255.0f, 0, 0, 1};
    const Float4 texture[kStageCount] = {{128 / 255.0f, 0, 0, 64 / 255.0f}, {128 / 255.0f, 0, 0, 64 / 255.0f}, {}, {}};
    const Float4 factor{192 / 255.0f, 0, 0, 32 / 255.0f};
    // Each row gives colour op, arg1, arg2, then the same three for alpha. Off is an op and C an
    // argument, so both being 1 is no clash.
    constexpr uint32_t D = 0, C = 1, T = 2, F = 3, Off = 1;
    struct Case { const char* name; StageWords s0, s1, s2; uint8_t red, alpha; };
    // BlendTextureAlpha weighs by the texel's alpha, 64/255: red is 192 x 0.251 + 64 x 0.749 = 96.
    const Case cases[] = {
        {"SelectArg1Texture", {2, T, D, 2, T, D}, {Off}, {Off}, 128, 64},
        {"SelectArg2Diffuse", {3, T, D, 3, T, D}, {Off}, {Off}, 64, 255},
        {"SelectTFactor", {2, F, D, 2, F, D}, {Off}, {Off}, 192, 32},
        {"CurrentInStage0IsDiffuse", {2, C, T, 2, C, T}, {Off}, {Off}, 64, 255},
        {"Modulate", {4, T, D, 4, T, D}, {Off}, {Off}, 32, 64},
        {"Modulate2x", {5, T, D, 5, T, D}, {Off}, {Off}, 64, 128},
        {"Add", {7, T, D, 7, T, D}, {Off}, {Off}, 192, 255},
        {"SubtractArg1MinusArg2", {10, T, D, 10, F, T}, {Off}, {Off}, 64, 0},
        {"SubtractSaturatesAtZero", {10, D, T, 10, D, T}, {Off}, {Off}, 0, 191},
        {"BlendTextureAlpha", {13, F, D, 13, F, D}, {Off}, {Off}, 96, 199},
        {"SecondStageReadsCurrent", {4, T, D, 2, T, D}, {7, C, F, 7, C, F}, {Off}, 224, 96},
        {"AlphaDisablePassesCurrent", {4, T, D, 2, T, D}, {7, C, F, 1, F, F}, {Off}, 224, 64},
        {"StagesStopAtFirstDisable", {2, T, D, 2, T, D}, {Off, T, D, 7, F, F}, {7, C, F, 7, C, F}, 128, 64},
    };
    for (const Case& c : cases) {
        const StageWords words[kStageCount] = {c.s0, c.s1, c.s2, {Off}};
        Combiner combiner;
        std::string reason;
        ASSERT_TRUE(MakeCombiner(words, &combiner, &reason)) << c.name << ": " << reason;
        const Float4 out = RunCombiner(combiner, diffuse, texture, factor);
        EXPECT_EQ(UnitToByte(out.x), c.red) << c.name;
        EXPECT_EQ(UnitToByte(out.w), c.alpha) << c.name;
    }
}

TEST(Combiner, ReadsTexturesOnlyOfLiveStagesThatNameThem) {
    // Stages 2 and 3 name the texture too, but stage 2's DISABLE ends the chain, so only stage 0
    // sets a mask bit.
    StageWords words[kStageCount] = {{4, 2, 0, 2, 0, 0}, {7, 1, 3, 2, 1, 0}, {1, 2, 2, 2, 2, 2}, {2, 2, 0, 2, 2, 0}};
    Combiner combiner;
    std::string reason;
    ASSERT_TRUE(MakeCombiner(words, &combiner, &reason));
    EXPECT_EQ(combiner.stageCount, 2);
    EXPECT_EQ(combiner.textureMask, 1u);
    // An unsupported word in a stage past the first DISABLE is never looked at.
    words[3].colourOp = 26;
    EXPECT_TRUE(MakeCombiner(words, &combiner, &reason));
    words[1].colourArg2 = 0x23;  // TFACTOR with ALPHAREPLICATE
    EXPECT_FALSE(MakeCombiner(words, &combiner, &reason));
    EXPECT_NE(reason.find("stage 1"), std::string::npos);
}

TEST(Fog, LinearFactorRules) {
    struct Case { float d, start, end, f; };
    // The plain case is (end - d) / (end - start), clamped. With start equal to end the factor
    // steps from 1 to 0 at that distance, and the reversed range gives 1 where the quotient,
    // -0.17, would clamp to 0.
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 0.5f}, {-1.0f, 0.0f, 1.0f, 1.0f}, {2.0f, 0.0f, 1.0f, 0.0f},
        {0.4f, 0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, 0.5f, 0.0f}, {0.2f, 0.9f, 0.3f, 1.0f},
        {0.5f, 0.0f, 1e-30f, 0.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(LinearFogFactor(c.d, c.start, c.end), c.f) << c.d << " " << c.start;
    EXPECT_EQ(LinearFogFactor(std::nanf(""), 0.0f, 1.0f), 1.0f);
}
