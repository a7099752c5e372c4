/*
 * Evaluates the unary, binary, trinary and random-number nodes and checks their results, which
 * operands they evaluate and how far they advance the random generator. Tables of operands and
 * expected values drive parameterized tests: the kit builds a row into an expression, which a
 * function returns when it is run. The arithmetic rows run both as built and after a round trip
 * and are compared bit by bit. Operands that count their own calls show which ones a node skips.
 * The generator's state is shared, so the random tests seed it before they draw.
 */
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValRandomNumber.h"
#include "game/script/gcValTrinaryOp.h"
#include "game/script/gcValUnaryOp.h"

#include "cCore/cMath.h"
#include "cCore/cRandom.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

using kit::ScriptKit;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMissing = 1234.5f;  // stands for an operand left empty

// Equal bits, or both NaN.
testing::AssertionResult SameFloat(float expected, float actual) {
    // Plain equality would accept -0 for 0 and reject NaN for NaN. Comparing bits keeps the sign
    // of zero apart, which the negation of 0 relies on, while the sign and payload of a NaN are
    // ignored.
    if ((std::isnan(expected) && std::isnan(actual)) || std::bit_cast<uint32_t>(expected) == std::bit_cast<uint32_t>(actual)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Null leaves the node's operand empty, so a row cannot use 1234.5 as an ordinary number. NaN is
// unequal to everything and therefore reaches the node as a number.
gcExpression* Operand(ScriptKit& kit, float value) {
    return value == kMissing ? nullptr : kit.Number(value);
}

// Returns expression from a function, run as built and after a round trip.
void ExpectResult(ScriptKit& kit, gcExpression* expression, float expected) {
    gcFunction* f = kit.Function("f", {kit.Return(expression)});
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        EXPECT_TRUE(SameFloat(expected, run.result));
    }
}

// One row for any of the three node kinds. Operands a kind does not take are written as 0 and
// ignored, and only the trinary test passes rangeFlags on.
struct Operation {
    int32_t code;
    float a, b, c;
    float result;
    uint32_t rangeFlags = 0;
};

// GoogleTest allows no minus sign in a test name, so a negative code is spelled out. The row index
// keeps names unique where several rows share a code.
std::string OperationName(const testing::TestParamInfo<Operation>& info) {
    return "Case" + std::to_string(info.index) + "Code" + (info.param.code < 0 ? "Minus" : "") +
           std::to_string(std::abs(info.param.code));
}

// A missing operand counts as 0 in code 0, while NaN counts as true. Code 11 brings an angle into
// -180 to 180 and keeps both ends: 190 - 360 = -170. Codes 12 to 14 split seconds: 3725 = 1 * 3600
// + 2 * 60 + 5. Code 15 truncates and then tests for an even number, so -2.7 becomes -2 and gives
// 1, while -3 gives 0. Codes outside the list give 0.
const Operation kUnary[] = {
    {0, 0, 0, 0, 1}, {0, -0.0f, 0, 0, 1}, {0, kNaN, 0, 0, 0}, {0, kMissing, 0, 0, 1},
    {1, -2, 0, 0, 2}, {2, -1.5f, 0, 0, -2}, {3, -1.5f, 0, 0, -1},
    // Halves away from zero, exact at the float edges: the largest float below
    // one half, an odd whole number past 2^23, values past the i32 range.
    {4, 2.5f, 0, 0, 3}, {4, -2.5f, 0, 0, -3}, {4, 0.5f, 0, 0, 1}, {4, -0.5f, 0, 0, -1}, {4, -0.4f, 0, 0, 0},
    {4, 0x1.fffffep-2f, 0, 0, 0}, {4, -0x1.fffffep-2f, 0, 0, 0}, {4, 12345679, 0, 0, 12345679},
    {4, 0x1p31f, 0, 0, 0x1p31f}, {4, -0x1p31f, 0, 0, -0x1p31f}, {4, 1e30f, 0, 0, 1e30f}, {4, -1e30f, 0, 0, -1e30f},
    {4, kInf, 0, 0, -2147483648.0f}, {4, -kInf, 0, 0, -2147483648.0f}, {4, kNaN, 0, 0, -2147483648.0f},
    {5, 9, 0, 0, 3}, {5, -1, 0, 0, kNaN}, {6, 90, 0, 0, 1}, {7, 180, 0, 0, -1},
    {8, 1, 0, 0, 2}, {9, 1, 0, 0, 0}, {10, 0, 0, 0, -0.0f},
    {11, 180, 0, 0, 180}, {11, -180, 0, 0, -180}, {11, 190, 0, 0, -170}, {11, -190, 0, 0, 170},
    {12, 3725, 0, 0, 1}, {13, 3725, 0, 0, 2}, {14, 3725, 0, 0, 5},
    {15, -3, 0, 0, 0}, {15, -2.7f, 0, 0, 1}, {15, kNaN, 0, 0, 1}, {15, kInf, 0, 0, 1},
    {16, 2, 0, 0, 90}, {17, -2, 0, 0, 180}, {18, -3, 0, 0, 9}, {19, -2, 0, 0, -8},
    {20, -1, 0, 0, -1}, {20, -0.0f, 0, 0, 1}, {20, kNaN, 0, 0, 1},
    {21, 5, 0, 0, 0}, {-1, 5, 0, 0, 0},
};

// NaN counts as true in codes 0 and 1. Dividing by zero of either sign, or by a missing operand,
// gives 0, and so does the remainder by -0. The remainder takes the sign of the first operand: -7
// by 3 leaves -1. Code 16 is the shortest turn from the first angle to the second: -170 - 170 =
// -340, and 360 more makes 20. Codes outside the list give 0.
const Operation kBinary[] = {
    {0, 0, 1, 0, 0}, {0, 2, kNaN, 0, 1}, {0, kNaN, 0, 0, 0}, {1, 0, 0, 0, 0}, {1, 0, 3, 0, 1}, {1, kNaN, 0, 0, 1},
    {2, 1, 2, 0, 1}, {2, kNaN, 1, 0, 0}, {3, 2, 2, 0, 1}, {4, 2, 2, 0, 1}, {4, kNaN, kNaN, 0, 0},
    {5, 1, 2, 0, 0}, {6, 3, 2, 0, 1}, {6, 1, kNaN, 0, 0}, {7, 1, kNaN, 0, 1}, {7, 2, 2, 0, 0},
    {8, 2, 3, 0, 5}, {9, 2, 5, 0, -3}, {10, 2, -3, 0, -6},
    {11, 6, 3, 0, 2}, {11, 1, 0, 0, 0}, {11, 1, -0.0f, 0, 0}, {11, 1, kMissing, 0, 0},
    {12, 3, 2, 0, 2}, {12, 1, kNaN, 0, kNaN}, {13, 3, 2, 0, 3}, {13, 1, kNaN, 0, kNaN},
    {14, 2, 10, 0, 1024}, {14, -1, 0.5f, 0, kNaN},
    {15, 7, -3, 0, 1}, {15, -7, 3, 0, -1}, {15, 5, -0.0f, 0, 0},
    {16, 170, -170, 0, 20}, {16, -170, 170, 0, -20}, {16, 10, 30, 0, 20},
    {17, 1, 1, 0, 0}, {-1, 1, 1, 0, 0},
};

// Code 1 does not limit its weight, but code 5 does, and there a weight of 1 selects the second
// operand: 0.25 * 4 + 0.75 * 8 = 7. Code 2 includes both ends unless the flags are 3, which
// exclude them. Code 4 wraps around: 6 in 1 to 5 becomes 1. In code 6 equal bounds give 1 above, 0
// below and NaN on them. Code 10 weighs by 3t² - 2t³ without limits, so t = 2 gives 12 - 16 = -4.
const Operation kTrinary[] = {
    {0, 5, 0, 3, 3}, {0, -1, 0, 3, 0}, {0, kNaN, 0, 1, kNaN},
    {1, 0.5f, 2, 4, 3}, {1, 2, 0, 1, 2},
    {2, 0, 0, 10, 1}, {2, 10, 0, 10, 1}, {2, kNaN, 0, 10, 0}, {2, -1, 0, 10, 0},
    {2, 0, 0, 10, 0, 3}, {2, 10, 0, 10, 0, 3}, {2, 5, 0, 10, 1, 3},
    {3, 170, -170, 20, 1}, {3, 0, 30, 20, 0},
    {4, 0, 1, 5, 5}, {4, 6, 1, 5, 1}, {4, 3, 1, 5, 3},
    {5, 0.25f, 4, 8, 7}, {5, 2, 4, 8, 4}, {5, kNaN, 4, 8, kNaN},
    {6, 5, 0, 10, 0.5f}, {6, 3, 2, 2, 1}, {6, 1, 2, 2, 0}, {6, 2, 2, 2, kNaN}, {6, kNaN, 0, 1, kNaN},
    {7, 0, 170, -170, -170}, {7, 1, 10, 50, 10}, {7, kNaN, 0, 10, kNaN},
    {8, 1, 2, 3, 2}, {8, 0, 2, 3, 3}, {8, kNaN, 2, 3, 2},
    {9, 1.5f, 1, 2, 0.5f}, {9, 0, 1, 2, 0}, {10, 0.5f, 2, 4, 3}, {10, 2, 0, 1, -4},
    {11, 1, 2, 3, 0}, {-1, 1, 2, 3, 0},
};

// Separate suites, because each is instantiated with its own table and a row's code means
// something different for each node kind.
class Unary : public testing::TestWithParam<Operation> {};
class Binary : public testing::TestWithParam<Operation> {};
class Trinary : public testing::TestWithParam<Operation> {};

TEST_P(Unary, GivesItsResult) {
    ScriptKit kit;
    const Operation& op = GetParam();
    ExpectResult(kit, kit.Unary(op.code, Operand(kit, op.a)), op.result);
}

TEST_P(Binary, GivesItsResult) {
    ScriptKit kit;
    const Operation& op = GetParam();
    ExpectResult(kit, kit.Binary(op.code, Operand(kit, op.a), Operand(kit, op.b)), op.result);
}

TEST_P(Trinary, GivesItsResult) {
    ScriptKit kit;
    const Operation& op = GetParam();
    ExpectResult(kit, kit.Trinary(op.code, Operand(kit, op.a), Operand(kit, op.b), Operand(kit, op.c), op.rangeFlags),
                 op.result);
}

// The remainder gives std::fmod's bits: listed cases at the edges (signed
// zeros, subnormals, quotients at the 2^20 bound, infinities, NaNs), then
// random bit patterns and whole multiples of random divisors give or take an ulp.
TEST(gcValBinaryOp, RemainderIsTheLibrarysToTheBit) {
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kTiny = std::numeric_limits<float>::denorm_min();
    // The pairs near 2^20 lie on both sides of the bound: 2^20 - 1 by 1 is just below it, 2^20 by
    // 1 is on it, and 3 * 2^20 - 1 by 3 has the whole quotient 1048575 and leaves 2.
    const std::pair<float, float> kCases[] = {
        {7, 3}, {-7, 3}, {7, -3}, {-7, -3}, {6, 3}, {-6, 3}, {0, 5}, {-0.0f, 5}, {2, 5}, {-2, 5},
        {69993, 1000}, {5.5f, 0.1f}, {0.1f, 5.5f}, {1e-3f, 1e-7f}, {kMax, 1}, {kMax, kMax}, {1, kMax},
        {3 * kTiny, 2 * kTiny}, {1e-40f, 3 * kTiny}, {1, kTiny}, {0x1p20f, 1}, {0x1p20f - 1, 1},
        {0x1p20f * 3 - 1, 3}, {0x1p21f + 1, 3}, {1e30f, 3}, {5, kInf}, {-5, kInf}, {kInf, 5},
        {kNaN, 1}, {1, kNaN}, {kTiny, kInf},
    };
    for (const auto& [a, b] : kCases) {
        EXPECT_TRUE(SameFloat(std::fmod(a, b), FloatRemainder(a, b))) << a << " % " << b;
    }
    // A xorshift generator with a fixed start, so a failing pair turns up again on the next run.
    // The state must not be 0, since shifts and exclusive ors would keep it there.
    uint32_t state = 0x9E3779B9u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int mismatches = 0;
    for (int i = 0; i < 200000; ++i) {
        // Raw bit patterns reach all exponents, including subnormals, infinities and NaNs, but
        // seldom a pair that divides almost evenly; the values below are made for that.
        const float a = std::bit_cast<float>(next());
        const float b = std::bit_cast<float>(next());
        // A divisor from 2^-30 up to just under 2^30: twelve random fraction bits scaled by an
        // exponent of -30 to 29.
        const float divisor = std::ldexp(1.0f + static_cast<float>(next() % 4096) / 4096, static_cast<int>(next() % 60) - 30);
        // Quotients run up to 2^21 - 1, so they fall on both sides of the 2^20 bound. The product
        // is rounded to a float and may itself be slightly off a whole multiple.
        const float multiple = static_cast<float>(next() % (1u << 21)) * divisor;
        // One float above or below the multiple, the remainder jumps between almost nothing and
        // almost the whole divisor, so a quotient wrong by one shows here.
        const float near = std::nextafter(multiple, (next() & 1) != 0 ? kInf : -kInf);
        for (const auto& [x, y] : {std::pair{a, b}, std::pair{multiple, divisor}, std::pair{near, -divisor}}) {
            if (!SameFloat(std::fmod(x, y), FloatRemainder(x, y))) {
                ADD_FAILURE() << x << " % " << y;
                // Returns at the eleventh mismatch, so that a broken remainder does not flood the
                // log.
                if (++mismatches > 10) {
                    return;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(gcValUnaryOp, Unary, testing::ValuesIn(kUnary), OperationName);
INSTANTIATE_TEST_SUITE_P(gcValBinaryOp, Binary, testing::ValuesIn(kBinary), OperationName);
INSTANTIATE_TEST_SUITE_P(gcValTrinaryOp, Trinary, testing::ValuesIn(kTrinary), OperationName);

// Operands that count their evaluations in a variable: a call of a function
// that adds 1 to it and returns 1.
struct Counted {
    ScriptKit& kit;
    // Has to be declared before counter: members are initialized in declaration order, and the
    // function's body refers to this variable.
    gcVariable* calls;
    gcFunction* counter;

    explicit Counted(ScriptKit& owner)
        : kit(owner), calls(owner.Variable("calls")),
          counter(owner.Function("counter", {owner.Set(owner.Var(calls), owner.Number(1), gcDoSetValue::kAdd),
                                             owner.Return(owner.Number(1))})) {}
    // Builds a new call node each time, but all of them run the same function, so the operands of
    // one expression add to one total.
    gcExpression* Operand() { return kit.Call(counter); }
};

// The table exists before any kit does, so a row stores a function that builds the expression
// later. Lambdas without captures convert to this pointer type.
struct Order {
    const char* name;
    gcExpression* (*build)(ScriptKit& kit, Counted& counted);
    float calls;
};

// Codes outside the list differ: a binary node still evaluates its first operand, a trinary node
// none. NaN stops the second case because it counts as true, and -1 is already below the low bound
// of 0, so the high bound is not needed.
const Order kOrders[] = {
    {"AndStopsAtZero", [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Binary(0, k.Number(0), c.Operand()); }, 0},
    {"AndGoesOn", [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Binary(0, k.Number(1), c.Operand()); }, 1},
    {"OrStopsAtTrue", [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Binary(1, k.Number(kNaN), c.Operand()); }, 0},
    {"UnlistedBinaryOnlyFirst", [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Binary(40, c.Operand(), c.Operand()); }, 1},
    {"RangeTestStopsBelowLow",
     [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Trinary(2, k.Number(-1), k.Number(0), c.Operand()); }, 0},
    {"ChoiceTakesOnlyTheChosen",
     [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Trinary(8, k.Number(0), c.Operand(), k.Number(2)); }, 0},
    {"UnlistedTrinaryNothing",
     [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Trinary(40, c.Operand(), c.Operand(), c.Operand()); }, 0},
    {"ClampTakesAll",
     [](ScriptKit& k, Counted& c) -> gcExpression* { return k.Trinary(0, c.Operand(), c.Operand(), c.Operand()); }, 3},
};

class EvaluationOrder : public testing::TestWithParam<Order> {};

TEST_P(EvaluationOrder, EvaluatesOnlyWhatItNeeds) {
    ScriptKit kit;
    Counted counted(kit);
    gcFunction* f = kit.Function("f", {kit.Return(GetParam().build(kit, counted))});
    kit::Run(f->body);
    EXPECT_EQ(counted.calls->value, GetParam().calls);
    EXPECT_TRUE(kit::RoundTrip(*f));
    // Without this reset the second run would add to the first, and the clamp case would count 6
    // instead of 3.
    counted.calls->value = 0;
    kit::Run(f->body);
    EXPECT_EQ(counted.calls->value, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(gcValArithmetic, EvaluationOrder, testing::ValuesIn(kOrders), kit::CaseName());

TEST(gcValRandomNumber, WholeRangeFollowsTheSeededGenerator) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Return(kit.Random(1, kit.Number(0), kit.Number(9), true))});
    for (int pass = 0; pass < 2; ++pass) {
        // Seeding again in each pass makes the function give the same four numbers after its round
        // trip. The 9 among them shows that the upper bound itself can be drawn.
        SeedRandom(0, 0);
        std::vector<float> drawn;
        for (int i = 0; i < 4; ++i) {
            drawn.push_back(kit::Run(f->body).result);
        }
        EXPECT_EQ(drawn, (std::vector<float>{3, 9, 5, 8}));
        EXPECT_TRUE(kit::RoundTrip(*f));
    }
}

// In mode 1, a and b are the lower and upper bounds; in mode 2, a is the centre and b the
// tolerance, so 10 and 1 allow 9 to 11.
struct Draw {
    const char* name;
    int32_t mode;
    float a, b;
    bool integer;
    float low, high;   // the result's bounds
    uint32_t draws;    // values taken from the generator
};

// A draw is taken even when the result is already fixed, as with equal bounds or a tolerance of 0,
// so such a node still advances the generator. Bounds in the wrong order give the upper one, here
// 2. Any other mode gives 0 and draws nothing.
const Draw kDraws[] = {
    {"EqualBounds", 1, 2, 2, true, 2, 2, 1},
    {"LowAboveHigh", 1, 5, 2, true, 2, 2, 1},
    {"ToleranceZero", 2, 7, 0, true, 7, 7, 1},
    {"ToleranceZeroFloat", 2, 7, 0, false, 7, 7, 1},
    {"WideBounds", 1, -2e9f, 2e9f, true, -2e9f, 2e9f, 1},
    {"WideTolerance", 2, 0, 2e9f, true, -2e9f, 2e9f, 1},
    {"FloatRange", 1, 1, 3, false, 1, 3, 1},
    {"FloatTolerance", 2, 10, 1, false, 9, 11, 1},
    {"NaNBounds", 1, kNaN, kNaN, true, -2147483648.0f, -2147483648.0f, 1},
    {"OtherMode", 3, 1, 3, true, 0, 0, 0},
};

class RandomDraw : public testing::TestWithParam<Draw> {};

TEST_P(RandomDraw, StaysInItsBoundsAndDrawsOnce) {
    ScriptKit kit;
    const Draw& draw = GetParam();
    gcFunction* f = kit.Function("f", {kit.Return(kit.Random(draw.mode, kit.Number(draw.a), kit.Number(draw.b),
                                                             draw.integer))});
    SeedRandom(17, 0);
    for (int i = 0; i < 200; ++i) {
        uint32_t seed = 0, before = 0, after = 0;
        GetRandomState(seed, before);
        const float value = kit::Run(f->body).result;
        GetRandomState(seed, after);
        // The second value of the state counts the numbers drawn. Unsigned subtraction gives the
        // right difference even if the count wraps.
        EXPECT_EQ(after - before, draw.draws);
        EXPECT_GE(value, draw.low);
        EXPECT_LE(value, draw.high);
        if (draw.integer) {
            EXPECT_EQ(value, std::trunc(value));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(gcValRandomNumber, RandomDraw, testing::ValuesIn(kDraws), kit::CaseName());

TEST(gcValRandomNumber, FloatDrawsFollowTheirFormulas) {
    ScriptKit kit;
    gcFunction* range = kit.Function("range", {kit.Return(kit.Random(1, kit.Number(2), kit.Number(6), false))});
    gcFunction* tolerance = kit.Function("tolerance", {kit.Return(kit.Random(2, kit.Number(2), kit.Number(6), false))});
    SeedRandom(5, 9);
    // Takes the two numbers the nodes will use, then seeds again so the nodes draw the same ones.
    // The order matters: the range node must run first to get u, and the tolerance node second to
    // get s.
    const float u = RandomUnit();
    const float s = RandomFloatSigned();
    SeedRandom(5, 9);
    EXPECT_EQ(kit::Run(range->body).result, 2.0f + 4.0f * u);
    EXPECT_EQ(kit::Run(tolerance->body).result, 2.0f + 6.0f * s);
    EXPECT_EQ(ScriptRandomIntInRange(3, 1), 1);
}

}  // namespace
