/*
 * Tests the script statements that steer a run: while, if, switch, break, return and calls of
 * other functions. Most tests build a small function with ScriptKit, run it and read the outcome
 * from the parameter block's temps, flags and result. Scripts number params and temps from one and
 * the block from zero, so Temp(1) is read back as temp[0]. ScriptProbe records what a statement
 * sees from inside a run, and StandInEventParams with its two service functions takes the place of
 * the game's event parameter record.
 */
#include "game/script/gcDoEvaluation.h"
#include "game/script/gcDoFunction.h"
#include "game/script/gcDoSwitch.h"
#include "game/script/gcDoWhile.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "game/script/gcScriptDataServices.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using kit::ScriptKit;

// A statement that records the iterator, the context and the parameter block
// of the run it is evaluated in.
class ScriptProbe final : public gcAction {
public:
    // Static, so that a test can read them after a run without a pointer to the probe that ran.
    // The fixture resets just the evaluation count; the other fields keep what the last evaluation
    // stored.
    static inline cBase* iterator = nullptr;
    static inline gcEventContext context;
    static inline cEntryRef enumParam;
    static inline char16_t eventString[16] = {};  // a copy: the call's buffer ends with it
    static inline int evaluations = 0;

    explicit ScriptProbe(cBase* owner = nullptr) : gcAction(owner) {}
    BRZ_DECLARE_CLASS(ScriptProbe);
    void CopyFrom(const cBase* other) override {
        if (const ScriptProbe* source = Cast(other)) {
            CopyActionFlags(*source);
        }
    }
    // Has to be evaluated inside a run with a parameter block, because params is used without a
    // check. A run without a context is allowed and is recorded as a default context.
    float Evaluate() override {
        ++evaluations;
        gcEventParams* params = gcScriptFrame::GetParams();
        iterator = params->iterator;
        const gcEventContext* running = gcScriptFrame::GetContext();
        context = running != nullptr ? *running : gcEventContext{};
        WStrCopy(eventString, context.eventString);
        enumParam = params->enumParam[0];
        return 0.0f;
    }
    void ToScriptText(std::string& text) const override { text += "probe"; }
};

// The static local registers the type once, on the first call. The fixture's SetUp makes that
// call, so the type is known before a test reads a probe back from bytes.
cType* ScriptProbe::GetStaticType() {
    static cType* type = cType::Register(nullptr, nullptr, kit::TestTypeId::ScriptProbe, gcAction::GetStaticType(),
                                         FactoryOf<ScriptProbe>(), nullptr, nullptr, 0);
    return type;
}

// Stands in for the game data's event parameters: the initiator the called
// event is to see.
class StandInEventParams final : public cBase {
public:
    cBase* initiator = nullptr;

    explicit StandInEventParams(cBase* owner = nullptr) : cBase(owner) {}
    BRZ_DECLARE_CLASS(StandInEventParams);
    // The chunk is empty, so the initiator is not stored, and a record that has been read back
    // needs it set again.
    void Write(cObjectStream& stream) const override { gcExpression::WriteEmptyChunk(stream); }
    bool Read(cObjectStream& stream, cMemPool*) override { return gcExpression::ReadEmptyChunk(stream); }
    void CopyFrom(const cBase* other) override {
        if (const StandInEventParams* source = Cast(other)) {
            initiator = source->initiator;
        }
    }
};

cType* StandInEventParams::GetStaticType() {
    // Registered under the type id that gcDoFunction uses for event parameters, so looking up that
    // id finds this class.
    static cType* type = cType::Register(nullptr, nullptr, gcDoFunction::kEventParamsTypeId, cBase::GetStaticType(),
                                         FactoryOf<StandInEventParams>(), nullptr, nullptr, 0);
    return type;
}

// Fills the called event's context and parameters. The string goes into the buffer that the caller
// lends, cut to its size, and the context then points into that buffer, so eventString is valid no
// longer than the buffer is.
void EvaluateStandIn(cBase* object, gcEventContext* context, gcEventParams* params, char16_t* buffer, uint32_t size) {
    context->initiator = static_cast<StandInEventParams*>(object)->initiator;
    params->enumParam[0].key = 0x10005;
    WStrCopyN(buffer, u"hi", size);
    context->eventString = buffer;
}

// The separator is added only when text stands before it. In the call's listing the initiator
// comes first, which gives "Fn( Initiator=Probe, 1.000 )".
bool AppendStandInText(const cBase*, std::string& text, bool writtenBefore) {
    text += writtenBefore ? ", Initiator=Probe" : "Initiator=Probe";
    return true;
}

struct ControlFlow : testing::Test {
    ScriptKit kit;
    void SetUp() override {
        ScriptProbe::GetStaticType();
        ScriptProbe::evaluations = 0;
    }
};

// A NaN condition counts as true, so this loop has no end of its own and stops at the pass limit.
// Temp 1 gains 1 per pass and ends at 10000, and the statement after the loop still runs. Inside
// the loop the probe must see a null iterator, and after it the block must hold the outer one
// again.
TEST_F(ControlFlow, WhileRunsAtMostTenThousandPassesAndHidesTheIterator) {
    gcFunction* f = kit.Function(
        "f", {kit.While(kit.Number(NAN), {kit.Make<ScriptProbe>(), kit.Set(kit.Temp(1), kit.Number(1), gcDoSetValue::kAdd)}),
              kit.Set(kit.Temp(2), kit.Number(1))});
    cBase* outer = kit.factory;
    for (int pass = 0; pass < 2; ++pass) {
        gcEventParams params;
        params.InitWithArguments(0, 0, 0, 0).iterator = outer;
        // Preset to a non-null pointer, so that the null checked below can come only from the
        // probe.
        ScriptProbe::iterator = outer;
        gcStatementList::RunWithArgs(&f->body, nullptr, &params);
        EXPECT_EQ(params.temp[0], 10000.0f);
        EXPECT_EQ(params.temp[1], 1.0f);
        EXPECT_EQ(params.iterator, outer);
        EXPECT_EQ(ScriptProbe::iterator, nullptr);
        EXPECT_TRUE(kit::RoundTrip(*f));
    }
    // Two runs of 10000 passes.
    EXPECT_EQ(ScriptProbe::evaluations, 20000);
}

// The break fires on the pass in which temp 1 reaches 3. If it left just the if, temp 1 would go
// on growing to the pass limit. The second loop still counts temp 3 up to 2, which shows that the
// first loop has used up the break and a later loop does not see it.
TEST_F(ControlFlow, BreakInsideAnIfLeavesOnlyTheLoop) {
    gcFunction* f = kit.Function(
        "f", {kit.While(kit.Number(1), {kit.Set(kit.Temp(1), kit.Number(1), gcDoSetValue::kAdd),
                                        kit.If(kit.Binary(4, kit.Temp(1), kit.Number(3)), {kit.Break()})}),
              kit.Set(kit.Temp(2), kit.Number(1)), kit.While(kit.Binary(2, kit.Temp(3), kit.Number(2)),
                                                             {kit.Set(kit.Temp(3), kit.Number(1), gcDoSetValue::kAdd)})});
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        EXPECT_EQ(run.params.temp[0], 3.0f);
        EXPECT_EQ(run.params.temp[1], 1.0f);
        EXPECT_EQ(run.params.temp[2], 2.0f);
        EXPECT_EQ(run.params.flags, 0u);
    }
}

// The condition behaves like a comparison with zero: NaN is unequal to 0 and takes the first
// branch, while -0.0f equals 0 and takes the second.
TEST_F(ControlFlow, IfTakesNaNAsTrueAndAMissingConditionAsFalse) {
    gcFunction* f = kit.Function("f", {kit.If(kit.Param(1), {kit.Return(kit.Number(1))}, {kit.Return(kit.Number(2))})});
    gcFunction* none = kit.Function("none", {kit.If(nullptr, {kit.Return(kit.Number(1))}, {kit.Return(kit.Number(2))})});
    EXPECT_EQ(kit::RunBothWays(*f, NAN)[1].result, 1.0f);
    EXPECT_EQ(kit::RunBothWays(*f, -0.0f)[1].result, 2.0f);
    EXPECT_EQ(kit::RunBothWays(*none)[1].result, 2.0f);
}

struct SwitchCase {
    const char* name;
    float value;
    float temp1;  // 1: first case, 2: second, 3: range, 9: default
};

// Takes testing::Test from the fixture and adds just the parameter interface, since TestWithParam
// would bring in a second testing::Test base.
class Switching : public ControlFlow, public testing::WithParamInterface<SwitchCase> {};

// A null entry ends a case's list of values, so the 10 behind it in the first case is not
// compared. The assignment to temp 2 shows that the run goes on after the switch, whichever branch
// was taken.
TEST_P(Switching, RunsTheMatchingCaseOrTheDefault) {
    gcFunction* f = kit.Function(
        "f", {kit.Switch(kit.Param(1),
                         {kit.Case({kit.Number(1), nullptr, kit.Number(10)}, {kit.Set(kit.Temp(1), kit.Number(1))}),
                          kit.Case({kit.Number(7), kit.Number(8)}, {kit.Set(kit.Temp(1), kit.Number(2))}),
                          kit.Case({kit.Range(kit.Number(2), kit.Number(5))}, {kit.Set(kit.Temp(1), kit.Number(3))})},
                         {kit.Set(kit.Temp(1), kit.Number(9))}),
              kit.Set(kit.Temp(2), kit.Number(1))});
    for (const kit::RunResult& run : kit::RunBothWays(*f, GetParam().value)) {
        EXPECT_EQ(run.params.temp[0], GetParam().temp1);
        EXPECT_EQ(run.params.temp[1], 1.0f);
    }
}

// The range takes in both of its ends: 2 and 5 select the third case, while 1.5 and 6 go to the
// default. NaN equals no value and lies in no range, so it goes to the default too.
const SwitchCase kSwitchCases[] = {
    {"FirstValue", 1, 1}, {"ValueAfterNull", 10, 9}, {"SecondValueOfSecondCase", 8, 2},
    {"RangeLow", 2, 3}, {"RangeMiddle", 3.5f, 3}, {"RangeHigh", 5, 3},
    {"BelowRange", 1.5f, 9}, {"AboveRange", 6, 9}, {"NaN", NAN, 9},
};

INSTANTIATE_TEST_SUITE_P(gcDoSwitch, Switching, testing::ValuesIn(kSwitchCases), kit::CaseName());

// Both cases match the value 1, but the first returns 4, so the second case, the default and the
// statement after the switch must all stay unrun.
TEST_F(ControlFlow, ReturnInACaseEndsTheSwitchAndTheEvent) {
    gcFunction* f = kit.Function(
        "f", {kit.Switch(kit.Number(1), {kit.Case({kit.Number(1)}, {kit.Return(kit.Number(4))}),
                                         kit.Case({kit.Number(1)}, {kit.Set(kit.Temp(1), kit.Number(1))})},
                         {kit.Set(kit.Temp(2), kit.Number(1))}),
              kit.Set(kit.Temp(3), kit.Number(1))});
    // Here a break stands directly in the list of cases, ahead of the matching one. It ends the
    // switch with neither the case nor the default run, and the switch uses it up, so the
    // assignment to temp 3 still happens.
    gcFunction* breaks = kit.Function(
        "breaks", {kit.Switch(kit.Number(0), {kit.Break(), kit.Case({kit.Number(0)}, {kit.Set(kit.Temp(1), kit.Number(1))})},
                              {kit.Set(kit.Temp(2), kit.Number(1))}),
                   kit.Set(kit.Temp(3), kit.Number(1))});
    // With no cases at all, the default runs.
    gcFunction* empty = kit.Function("empty", {kit.Switch(kit.Number(0), {}, {kit.Set(kit.Temp(2), kit.Number(1))})});
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        EXPECT_EQ(run.result, 4.0f);
        // Any of the three assignments would add 1 to this sum, so zero means that none of them
        // ran.
        EXPECT_EQ(run.params.temp[0] + run.params.temp[1] + run.params.temp[2], 0.0f);
    }
    for (const kit::RunResult& run : kit::RunBothWays(*breaks)) {
        EXPECT_EQ(run.params.temp[0] + run.params.temp[1], 0.0f);
        EXPECT_EQ(run.params.temp[2], 1.0f);
        EXPECT_EQ(run.params.flags, 0u);
    }
    EXPECT_EQ(kit::RunBothWays(*empty)[1].params.temp[1], 1.0f);
}

TEST_F(ControlFlow, CallsPassArgumentsAndKeepTheirFlagsToThemselves) {
    // The second break stands outside the loop and ends the whole event, so 99 is not returned.
    // Its flag has to stay in the callee's own block: leaking into the caller's loop, it would end
    // that loop before temp 1 is raised, leaving 0 and not 3.
    gcFunction* callee = kit.Function("callee", {kit.While(kit.Number(1), {kit.Break()}), kit.Break(),
                                                 kit.Return(kit.Number(99))});
    // Computes Param1 + Param2 + Param3 * Param4, which for the call below is 1 + 2 + 0 * 5 = 3.
    gcFunction* sum = kit.Function(
        "sum", {kit.Return(kit.Binary(8, kit.Binary(8, kit.Param(1), kit.Param(2)), kit.Binary(10, kit.Param(3), kit.Param(4))))});
    gcFunction* f = kit.Function(
        "f", {kit.While(kit.Binary(2, kit.Temp(1), kit.Number(3)),
                        {kit.Call(callee), kit.Set(kit.Temp(1), kit.Number(1), gcDoSetValue::kAdd)}),
              kit.Set(kit.Temp(2), kit.Call(sum, {kit.Number(1), kit.Number(2), nullptr, kit.Number(5)})),
              kit.Set(kit.Temp(3), kit.Call(nullptr, {kit.Number(1)}))});
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        EXPECT_EQ(run.params.temp[0], 3.0f);
        EXPECT_EQ(run.params.temp[1], 3.0f);  // Param3 unset: 0
        EXPECT_EQ(run.params.temp[2], 0.0f);
        EXPECT_EQ(run.params.flags, 0u);
    }
}

TEST_F(ControlFlow, CallArgumentsAreEvaluatedFromTheFirstToTheLast) {
    // Each argument appends its digit to a variable: v = v * 10 + digit.
    gcVariable* v = kit.Variable("v");
    // Starting from 0, calls with 1, 2, 3 and 4 take v through 1, 12, 123 and 1234; the reverse
    // order would end at 4321. The digit is returned as well, so that it also becomes the
    // argument's value.
    auto digit = [&](float d) {
        return kit.Call(kit.Function("digit", {kit.Set(kit.Var(v), kit.Number(10), gcDoSetValue::kMultiply),
                                                kit.Set(kit.Var(v), kit.Number(d), gcDoSetValue::kAdd),
                                                kit.Return(kit.Number(d))}));
    };
    // Puts the four parameters together as Param1 * 1000 + Param2 * 100 + Param3 * 10 + Param4.
    // This checks the position of the arguments apart from the order of their evaluation.
    gcFunction* params = kit.Function(
        "params", {kit.Return(kit.Binary(8, kit.Binary(8, kit.Binary(10, kit.Param(1), kit.Number(1000)),
                                                       kit.Binary(10, kit.Param(2), kit.Number(100))),
                                         kit.Binary(8, kit.Binary(10, kit.Param(3), kit.Number(10)), kit.Param(4))))});
    gcFunction* f = kit.Function("f", {kit.Return(kit.Call(params, {digit(1), digit(2), digit(3), digit(4)}))});
    for (int pass = 0; pass < 2; ++pass) {
        // The variable lies outside the parameter block and keeps its value between runs, so each
        // pass has to start it from 0 again.
        v->value = 0;
        const kit::RunResult run = kit::Run(f->body);
        EXPECT_EQ(v->value, 1234.0f);
        EXPECT_EQ(run.result, 1234.0f);  // each argument reaches its own parameter
        EXPECT_TRUE(kit::RoundTrip(*f));
    }
}

TEST_F(ControlFlow, EventParametersSetTheCalledEventsContextThroughTheDataServices) {
    StandInEventParams::GetStaticType();
    // The probe comes first, so it records the context before the handled flag is cleared.
    // Returning Param 1 shows that the ordinary argument still arrives beside the event
    // parameters.
    gcFunction* callee = kit.Function("Fn", {kit.Make<ScriptProbe>(), kit.Set(kit.Handled(), kit.Number(0)),
                                             kit.Return(kit.Param(1))});
    gcDoFunction* call = kit.Call(callee, {kit.Number(1)});
    StandInEventParams* parameters = static_cast<StandInEventParams*>(
        cType::Find(gcDoFunction::kEventParamsTypeId)->factory(&kit.pool, call));
    parameters->initiator = kit.factory;
    call->eventParams.Set(parameters);
    gcFunction* f = kit.Function("f", {kit.Set(kit.Temp(1), call)});
    EXPECT_TRUE(kit::RoundTrip(*f));
    // Taken from the function again after the round trip, where the call is the second child of
    // the assignment. The initiator is set anew because the record's empty chunk does not carry
    // it.
    call = static_cast<gcDoFunction*>(f->body.list.head->GetChild(1));
    ASSERT_NE(call->eventParams.Get(), nullptr);
    static_cast<StandInEventParams*>(call->eventParams.Get())->initiator = kit.factory;

    // A different object from kit.factory, so the recorded initiator tells whose context the probe
    // ran in.
    cBase* own = kit.factory->groups[0];
    gcEventContext context(own, nullptr, nullptr);
    // Without the services: the caller's context, shared.
    EXPECT_EQ(kit::Text(*call), "Fn( 1.000 )");
    kit::RunResult run = kit::Run(f->body, context);
    EXPECT_EQ(run.params.temp[0], 1.0f);
    EXPECT_EQ(ScriptProbe::context.initiator, own);
    EXPECT_EQ(ScriptProbe::context.eventString, nullptr);
    // The callee cleared the flag directly in the caller's context, which the two share here.
    EXPECT_EQ(context.eventHandled, 0);

    gcScriptDataServices services;
    services.evaluateEventParams = EvaluateStandIn;
    services.appendEventParamsText = AppendStandInText;
    // From here on the call gets a context of its own, filled by EvaluateStandIn. The probe must
    // then see kit.factory as the initiator, while the caller's context keeps its own.
    InstallScriptDataServices(services);
    EXPECT_EQ(kit::Text(*call), "Fn( Initiator=Probe, 1.000 )");
    // The first run left 0 here, so it is set to 1 again to make the 0 expected below the work of
    // the second run.
    context.eventHandled = 1;
    run = kit::Run(f->body, context);
    EXPECT_EQ(run.params.temp[0], 1.0f);
    EXPECT_EQ(ScriptProbe::context.initiator, kit.factory);
    EXPECT_EQ(ScriptProbe::enumParam.key, 0x10005u);
    EXPECT_EQ(WStrCompare(ScriptProbe::eventString, u"hi", false), 0);
    EXPECT_EQ(context.initiator, own);
    EXPECT_EQ(context.eventHandled, 0);  // copied back from the call's context
    // The installed services are shared by the whole program and would otherwise stay in force for
    // later tests in the same process.
    ResetScriptDataServices();
}

TEST_F(ControlFlow, EventParametersOfAnUnknownClassAreSkipped) {
    // CTest runs each test in a process of its own, where nothing has registered the record yet.
    if (cType::Find(gcDoFunction::kEventParamsTypeId) != nullptr) {
        GTEST_SKIP() << "the stand-in record is registered in this process";
    }
    // The chunk is put together by hand, because without a registered class there is no record
    // object for the call to write.
    gcDoFunction* call = kit.Call(nullptr, {kit.Number(2)});
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, gcDoFunction::kVersion);
    // The qualified name writes just the base class's part; the call's own fields follow one by
    // one.
    call->gcAction::Write(stream);
    call->function.Write(chunk);
    call->arguments.Write(chunk);
    chunk.WriteUInt32(gcDoFunction::kEventParamsTypeId);
    gcExpression::WriteEmptyChunk(stream);
    chunk.End();
    gcDoFunction* read = kit.Make<gcDoFunction>();
    cMemoryStream back(stream.Bytes());
    EXPECT_TRUE(read->Read(back, &kit.pool));
    // Reaching the end shows that the unknown record's chunk was passed over in full.
    EXPECT_EQ(back.GetPosition(), stream.Bytes().size());
    EXPECT_EQ(read->eventParams.Get(), nullptr);
    // One argument was given, yet four places are read back; the text shows just the one that is
    // filled.
    EXPECT_EQ(read->arguments.GetCount(), 4u);
    EXPECT_EQ(kit::Text(*read), "<none>( 2.000 )");
    delete call;
    delete read;
}

// With no run in progress there is no parameter block and no context to act on. Each node must
// then evaluate to 0, and the bodies of the loop and the switch must not run, as they would set v
// to 1 or 2.
TEST_F(ControlFlow, FrameBoundNodesOutsideARunChangeNothing) {
    gcVariable* v = kit.Variable("v");
    gcExpression* nodes[] = {
        kit.Return(kit.Number(3)),
        kit.Break(),
        kit.Temp(1),
        kit.Handled(),
        kit.While(kit.Number(1), {kit.Set(kit.Var(v), kit.Number(1))}),
        kit.Switch(kit.Number(5), {}, {kit.Set(kit.Var(v), kit.Number(2))}),
    };
    // An arbitrary non-zero mark. The switch on 5 must not leave its own value behind in this
    // global.
    CurrentSwitchValue = 7;
    for (gcExpression* node : nodes) {
        EXPECT_EQ(node->Evaluate(), 0.0f) << kit::Text(*node);
        delete node;
    }
    EXPECT_EQ(CurrentSwitchValue, 7.0f);
    EXPECT_EQ(v->value, 0.0f);
    gcValEventVar* temp = kit.Temp(1);
    temp->Assign(4);  // nothing to assign to
    delete temp;
}

}  // namespace
