/*
 * Checks the scalar, angle, wave and colour helpers, mostly through one table. Each row calls its
 * function while the table is being initialised and stores the result as a double beside the
 * expected value, so a single parameterised test can judge them all. Conversions of NaN and huge
 * numbers, and functions with output parameters, have tests of their own.
 */
#include "cCore/cMath.h"

#include "cCore/cColor.h"
#include "cCore/cWaveForm.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

cColor Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return cColor::FromChannels(a, r, g, b);
}

double Modulated(cColor c, cColor by) {
    c.Modulate(by);
    // A double holds every 32-bit colour value exactly, so colours fit the same table as floats.
    return c.value;
}

double FromFloats(float a, float r, float g, float b) {
    cColor c;
    c.SetFloat(a, r, g, b);
    return c.value;
}

// A wave whose fraction f is phase * frequency at time 0.
float Wave(uint32_t type, float f) {
    // Expected values lie between 8 and 12, that is 10 plus or minus 2: a sawtooth at -0.25 gives
    // 10 - 0.5 = 9.5.
    return cWaveForm{10.0f, 2.0f, f, 1.0f, type}.Evaluate(0.0f);
}

struct Case {
    const char* name;
    double value;
    double expected;  // NaN: the value must be NaN
};

// Half red is 127.5, cut to 0x7F, whereas RoundToInt takes halves away from zero. The difference
// from 170 to -170 is -340, plus 360 is 20. SmoothLerp(2, 0, 1) is 3 x 4 - 2 x 8 = -4, as the
// factor is not clamped.
const Case kCases[] = {
    {"SetFloat ones", FromFloats(1, 1, 1, 1), 0xFFFFFFFFu},
    {"SetFloat half red", FromFloats(1, 0.5f, 0, 0), 0xFF7F0000u},
    {"Modulate", Modulated(Argb(128, 255, 64, 32), Argb(255, 128, 128, 128)),
     double(Argb(128, 128, 32, 16).value)},
    {"RoundToInt 2.5", double(RoundToInt(2.5f)), 3},
    {"RoundToInt -2.5", double(RoundToInt(-2.5f)), -3},
    {"RoundToInt -0.4", double(RoundToInt(-0.4f)), 0},
    {"Wrap 540 one step", WrapAngleDegrees(540), 180},
    {"Wrap -190", WrapAngleDegrees(-190), 170},
    {"Difference 170 to -170", AngleDifferenceDegrees(170, -170), 20},
    {"Difference -170 to 170", AngleDifferenceDegrees(-170, 170), -20},
    {"Difference 0 to 180", AngleDifferenceDegrees(0, 180), 180},
    {"Square at 0.5", Wave(kWaveSquare, 0.5f), 8},
    {"Square at 0.25", Wave(kWaveSquare, 0.25f), 12},
    {"Triangle at 0", Wave(kWaveTriangle, 0.0f), 8},
    {"Triangle at 0.5", Wave(kWaveTriangle, 0.5f), 12},
    {"Sine at 0.25", Wave(kWaveSine, 0.25f), 12},
    {"Sawtooth at -0.25", Wave(kWaveSawtooth, -0.25f), 9.5},
    {"Inverse sawtooth at 0.25", Wave(kWaveInverseSawtooth, 0.25f), 11.5},
    {"Raised", Wave(kWaveRaised, 0.3f), 12},
    {"Unknown type", Wave(99, 0.3f), 10},
    {"Clamp NaN", ClampToRange(NAN, 0, 1), NAN},
    {"Clamp below", ClampToRange(-1, 0, 1), 0},
    {"Clamp to maximum", ClampToMaximum(2, 1), 1},
    {"Clamp to minimum", ClampToMinimum(-2, 1), 1},
    {"Sign NaN", Sign(NAN), 1},
    {"Sign -0", Sign(-0.0f), 1},
    {"Sign -3", Sign(-3), -1},
    {"Asin clamps", AsinDegrees(2), 90},
    {"Acos clamps", AcosDegrees(-2), 180},
    {"Floor", FloorFloat(-1.5f), -2},
    {"Ceil", CeilFloat(-1.5f), -1},
    {"SmoothStep middle", SmoothStep(1.5f, 1, 2), 0.5},
    {"SmoothStep below", SmoothStep(0.5f, 1, 2), 0},
    {"SmoothStep at upper edge", SmoothStep(2, 1, 2), 1},
    {"SmoothLerp middle", SmoothLerp(0.5f, 2, 4), 3},
    {"SmoothLerp unclamped", SmoothLerp(2, 0, 1), -4},
    {"Heading of -x", HeadingDegreesFromXY(-1, 0), 90},
};

class ScalarCase : public testing::TestWithParam<Case> {};

TEST_P(ScalarCase, GivesExpectedValue) {
    const Case& c = GetParam();
    // NaN equals nothing, not even itself, so it needs its own branch.
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(c.value));
    } else {
        // The tolerance is absolute up to 1 and relative above: 180 may be off by 0.0018.
        EXPECT_NEAR(c.value, c.expected, 1e-5 * std::max(1.0, std::fabs(c.expected)));
    }
}

// GoogleTest accepts only letters, digits and underscores, and names must be unique. Spelling out
// the minus keeps "RoundToInt 2.5" and "RoundToInt -2.5" apart as RoundToInt25 and
// RoundToIntMinus25.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        if (*p == '-') name += "Minus";
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(cMath, ScalarCase, testing::ValuesIn(kCases), CaseName);

}  // namespace

TEST(cMath, ConversionsOfNanAndOutOfRangeAreDefined) {
    EXPECT_EQ(RoundToInt(NAN), INT32_MIN);
    EXPECT_EQ(RoundToInt(1e10f), INT32_MIN);
    EXPECT_EQ(double(RoundToInt(-1.0f)), -1);

    cColor c;
    c.SetFloat(NAN, 1e10f, -1.0f, 0.5f);  // 0x80000000 keeps 0; -255 keeps 0x01
    EXPECT_EQ(c.value, Argb(0, 0, 1, 127).value);

    struct Alpha {
        float factor;
        uint32_t alpha;
    };
    // ScaleAlpha converts as SetFloat does: 0.5 x 255 is cut to 127, and the other three channels
    // stay as they were.
    const Alpha alphas[] = {{NAN, 0}, {1e10f, 0}, {-1.0f, 1}, {0.5f, 127}};
    for (const Alpha& a : alphas) {
        cColor scaled = Argb(255, 1, 2, 3);
        scaled.ScaleAlpha(a.factor);
        EXPECT_EQ(scaled.value, Argb(a.alpha, 1, 2, 3).value) << a.factor;
    }
}

TEST(cMath, QuadraticRoots) {
    float r1 = 9, r2 = 9, t = 9;
    // With a = 0 the equation is linear, 2x - 4 = 0, and its one root fills both outputs.
    EXPECT_TRUE(SolveQuadratic(0, 2, -4, r1, r2));
    EXPECT_EQ(r1, 2.0f);
    EXPECT_EQ(r2, 2.0f);
    EXPECT_FALSE(SolveQuadratic(1, 0, 1, r1, r2));
    // A failed solve clears the root instead of leaving the earlier 2.
    EXPECT_EQ(r1, 0.0f);
    EXPECT_FALSE(SolveQuadratic(0, 0, 1, r1, r2));

    struct Root {
        float a, b, c;
        bool found;
        float t;
    };
    const Root roots[] = {
        {1, -2, -3, true, 3},  // roots -1 and 3
        {-1, 2, 0, true, 0},   // roots 0 and 2
        {1, -5, 6, true, 2},   // roots 2 and 3
        {1, 5, 6, false, 0},   // both negative
        {1, 0, 1, false, 0},   // none
    };
    for (const Root& r : roots) {
        EXPECT_EQ(SmallestNonNegativeRoot(r.a, r.b, r.c, t), r.found) << r.a << " " << r.b << " " << r.c;
        // t is shared by all rows, so the 0 after a failure shows that it was written: the row
        // before left 2.
        EXPECT_EQ(t, r.t);
    }
}
