/*
 * Tests assignment, the event variables that can be assigned to, and the log statement. An
 * assignment combines its target with a value but yields the value, not the target's new content.
 * The event variables reach the params and temps of the running block and the handled flag of its
 * context, and the tests also try them with unknown kinds, indices out of range and no context.
 * Stored indices are checked separately, since reading brings them into range.
 */
#include "game/script/gcDoSetValue.h"

#include "cCore/cMemoryStream.h"
#include "game/script/gcDoLog.h"
#include "game/script/gcValEventVar.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using kit::ScriptKit;

// Marks a row whose value expression is left out, so no row may use this number as a real value.
constexpr float kMissing = 1234.5f;

struct Assignment {
    const char* name;
    int32_t operation;
    float initial, value;
    // What the target holds afterwards, then what the statement yields. For Add, 2 + 3 leaves 5 in
    // the target but yields 3.
    float after, result;
};

// Dividing by either zero leaves the target at 2 and yields the zero itself. An unknown operation
// also leaves the target alone but yields the value, and a missing value yields 0.
const Assignment kAssignments[] = {
    {"Assign", 0, 2, 3, 3, 3},        {"Add", 1, 2, 3, 5, 3},
    {"Subtract", 2, 2, 3, -1, 3},     {"Multiply", 3, 2, 3, 6, 3},
    {"Divide", 4, 6, 3, 2, 3},        {"DivideByZero", 4, 2, 0, 2, 0},
    {"DivideByMinusZero", 4, 2, -0.0f, 2, -0.0f},
    {"UnknownOperation", 7, 2, 3, 2, 3}, {"MissingValue", 1, 2, kMissing, 2, 0},
};

class SetValue : public testing::TestWithParam<Assignment> {};

TEST_P(SetValue, AssignsAndYieldsTheValue) {
    ScriptKit kit;
    const Assignment& a = GetParam();
    gcVariable* v = kit.Variable("v", a.initial);
    gcFunction* f = kit.Function("f", {kit.Return(kit.Set(kit.Var(v), a.value == kMissing ? nullptr : kit.Number(a.value),
                                                          a.operation))});
    for (int pass = 0; pass < 2; ++pass) {
        v->value = a.initial;
        const kit::RunResult run = kit::Run(f->body);
        EXPECT_EQ(v->value, a.after);
        EXPECT_EQ(run.result, a.result);
        // The comparison above takes 0.0f and -0.0f as equal, so the sign is checked separately
        // for the division by minus zero.
        EXPECT_EQ(std::signbit(run.result), std::signbit(a.result));
        EXPECT_TRUE(kit::RoundTrip(*f));
    }
    // The same on a scratch number of the running block, which is assigned in place.
    gcFunction* onTemp = kit.Function(
        "onTemp", {kit.Set(kit.Temp(2), kit.Number(a.initial)),
                   kit.Return(kit.Set(kit.Temp(2), a.value == kMissing ? nullptr : kit.Number(a.value), a.operation))});
    for (const kit::RunResult& run : kit::RunBothWays(*onTemp)) {
        EXPECT_EQ(run.params.temp[1], a.after);
        EXPECT_EQ(run.result, a.result);
        EXPECT_EQ(std::signbit(run.result), std::signbit(a.result));
    }
}

INSTANTIATE_TEST_SUITE_P(gcDoSetValue, SetValue, testing::ValuesIn(kAssignments), kit::CaseName());

// The called function sets v to 10 and returns 3. The target's 2 has to be read before that call,
// giving 2 + 3 = 5; reading it afterwards would give 13.
TEST(gcDoSetValue, ReadsTheTargetBeforeTheValue) {
    ScriptKit kit;
    gcVariable* v = kit.Variable("v", 2);
    gcFunction* sets = kit.Function("sets", {kit.Set(kit.Var(v), kit.Number(10)), kit.Return(kit.Number(3))});
    gcFunction* f = kit.Function("f", {kit.Return(kit.Set(kit.Var(v), kit.Call(sets), gcDoSetValue::kAdd))});
    const kit::RunResult run = kit::Run(f->body);
    EXPECT_EQ(v->value, 5.0f);
    EXPECT_EQ(run.result, 3.0f);
    // A value that assigns the same scratch number: 2 read first, then 10 set, then 2 + 10.
    gcFunction* temp = kit.Function("temp", {kit.Set(kit.Temp(1), kit.Number(2)),
                                             kit.Set(kit.Temp(1), kit.Set(kit.Temp(1), kit.Number(10)), gcDoSetValue::kAdd)});
    EXPECT_EQ(kit::RunBothWays(*temp)[1].params.temp[0], 12.0f);
    // Without a target there is nothing to store, but the value is still yielded.
    gcFunction* none = kit.Function("none", {kit.Return(kit.Set(nullptr, kit.Number(4)))});
    EXPECT_EQ(kit::RunBothWays(*none)[1].result, 4.0f);
}

// The flag is stored as 0 or 1 and not as the value assigned, so 0.5 and NaN both read back as 1,
// and either zero as 0.
TEST(gcValEventVar, EventHandledTakesAnyNonZeroValue) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Set(kit.Handled(), kit.Param(1)), kit.Return(kit.Handled())});
    for (const auto& [value, handled] : {std::pair{0.5f, 1}, {0.0f, 0}, {NAN, 1}, {-0.0f, 0}}) {
        for (const kit::RunResult& run : kit::RunBothWays(*f, value)) {
            EXPECT_EQ(run.context.eventHandled, handled) << value;
            EXPECT_EQ(run.result, static_cast<float>(handled)) << value;
        }
    }
    // With a null context the assignment has nowhere to go and reading the flag gives 0, although
    // the argument is 1.
    gcEventParams params;
    params.InitWithArguments(1, 0, 0, 0);
    EXPECT_EQ(gcStatementList::RunWithArgs(&f->body, nullptr, &params), 0.0f);  // no context
}

// EventVar takes the index as the block counts it, from zero, so param 4 lies one past the last,
// and temps -1 and 5 lie outside the five. Assigning to these or to kind 3 must change nothing,
// and reading temp 5 or kind 7 must give 0.
TEST(gcValEventVar, ParamsAndTempsOfTheRunningBlock) {
    ScriptKit kit;
    gcFunction* f = kit.Function(
        "f", {kit.Set(kit.Temp(5), kit.Param(4)), kit.Set(kit.Param(4), kit.Number(8)),
              kit.Set(kit.EventVar(gcValEventVar::kParam, 4), kit.Number(1)),
              kit.Set(kit.EventVar(gcValEventVar::kTemp, -1), kit.Number(1)),
              kit.Set(kit.EventVar(3, 0), kit.Number(1)),
              kit.Return(kit.Binary(8, kit.EventVar(gcValEventVar::kTemp, 5), kit.EventVar(7, 0)))});
    const kit::RunResult run = kit::Run(f->body, 1, 2, 3, 4);
    EXPECT_EQ(run.params.temp[4], 4.0f);
    EXPECT_EQ(run.params.param[3], 8.0f);
    // The first three arguments are untouched: 1 + 2 + 3 = 6.
    EXPECT_EQ(run.params.param[0] + run.params.param[1] + run.params.param[2], 6.0f);
    EXPECT_EQ(run.params.temp[0] + run.params.temp[1] + run.params.temp[2] + run.params.temp[3], 0.0f);
    EXPECT_EQ(run.result, 0.0f);
    EXPECT_EQ(kit::Text(*kit.EventVar(7, 0)), "");
}

struct Stored {
    const char* name;
    int32_t kind, index, readIndex;
};

// For kinds 0 and 1 a stored index is brought to the nearest valid one, so param 7 becomes 3 and
// temp -2 becomes 0. Other kinds keep the index as it was stored.
const Stored kStored[] = {
    {"ParamAbove", 0, 7, 3}, {"TempBelow", 1, -2, 0}, {"TempInRange", 1, 4, 4},
    {"HandledKept", 2, 9, 9}, {"OtherKindKept", 5, -3, -3},
};

class StoredIndex : public testing::TestWithParam<Stored> {};

TEST_P(StoredIndex, IsClampedOnReading) {
    ScriptKit kit;
    gcValEventVar* stored = kit.EventVar(GetParam().kind, GetParam().index);
    const std::vector<uint8_t> bytes = kit::Written(*stored);
    // Starts as kind 0 with index 0, which differs from every expected pair, so a read that
    // changed nothing would show.
    gcValEventVar* read = kit.EventVar(0, 0);
    cMemoryStream stream(bytes);
    EXPECT_TRUE(read->Read(stream, &kit.pool));
    EXPECT_EQ(read->kind, GetParam().kind);
    EXPECT_EQ(read->index, GetParam().readIndex);
    delete stored;
    delete read;
}

INSTANTIATE_TEST_SUITE_P(gcValEventVar, StoredIndex, testing::ValuesIn(kStored), kit::CaseName());

TEST(gcDoLog, IsCreatedDisabledDoesNothingAndShowsAtMostItsText) {
    ScriptKit kit;
    gcVariable* v = kit.Variable("v");
    gcDoLog* log = kit.Log(1, "speed %f", {kit.Var(v)});
    EXPECT_TRUE(log->IsDisabled());
    // Enabled before the runs, so that they show the statement itself having no effect and not one
    // passed over as disabled.
    log->SetDisabled(false);
    gcFunction* f = kit.Function("f", {log, kit.Return(kit.Number(1))});
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        EXPECT_EQ(run.result, 1.0f);
    }
    // The backslash in the literal keeps the question marks and the parenthesis from forming a
    // trigraph.
    EXPECT_EQ(kit::Listing(f->body.list), "??\?( \"speed %f\", v )\nreturn 1.000\n");
    EXPECT_EQ(f->body.list.head->Evaluate(), 0.0f);

    gcDoLog* damaged = kit.Make<gcDoLog>();
    // The array holds exactly the three letters, so the text has to stop at the array's size and
    // not search for a terminator.
    ASSERT_TRUE(damaged->text.Resize(3));
    std::memcpy(damaged->text.data, "abc", 3);  // no terminator
    EXPECT_EQ(kit::Text(*damaged), "// abc");
    damaged->mode = 2;
    EXPECT_EQ(kit::Text(*damaged), "// ??\?( \"abc\" )");
    delete damaged;
}

}  // namespace
