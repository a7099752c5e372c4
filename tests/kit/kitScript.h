#pragma once
// Script trees for tests, built in code (scripts have no text form to parse):
// a pool with a factory holding the four resource groups, a builder with one
// call per node class that creates nodes by type id in that pool, a runner,
// a round trip through the stream, and a printer of whole bodies.
#include "cCore/cFactory.h"
#include "cCore/cMemPool.h"
#include "game/script/gcDoEvaluation.h"
#include "game/script/gcDoFunction.h"
#include "game/script/gcDoLog.h"
#include "game/script/gcDoReturn.h"
#include "game/script/gcDoSetValue.h"
#include "game/script/gcDoSwitch.h"
#include "game/script/gcDoWhile.h"
#include "game/script/gcResource.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcStringValue.h"
#include "game/script/gcValBinaryOp.h"
#include "game/script/gcValEventVar.h"
#include "game/script/gcValNumber.h"
#include "game/script/gcValRandomNumber.h"
#include "game/script/gcValTrinaryOp.h"
#include "game/script/gcValUnaryOp.h"
#include "game/script/gcValVariable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace kit {

// A factory with a function, variable, constant and external-variable group.
class ScriptFactory final : public cFactory {
public:
    static constexpr uint32_t kGroupCount = 4;
    cGroup* groups[kGroupCount] = {};

    explicit ScriptFactory(cBase* owner = nullptr);
    ~ScriptFactory() override;
    BRZ_DECLARE_CLASS(ScriptFactory);
    void CopyFrom(const cBase* other) override { cFactory::CopyFrom(other); }
    cGroup** GetGroups(uint32_t* count) override;
};

// A string value that keeps a wide text of up to 511 characters; its chunk
// stores nothing more.
class TestStringValue final : public gcStringLValue {
public:
    char16_t text[512] = {};

    explicit TestStringValue(cBase* owner = nullptr) : gcStringLValue(owner) {}
    BRZ_DECLARE_CLASS(TestStringValue);
    void GetDisplayName(char* buffer) const override;
    void CopyFrom(const cBase* other) override;
    void GetText(char16_t* buffer, uint32_t size) override;
    void SetText(const char16_t* value) override;
};

using Statements = std::initializer_list<gcAction*>;
using Expressions = std::initializer_list<gcExpression*>;

// What a run leaves for the test to read.
struct RunResult {
    float result = 0.0f;
    gcEventParams params;
    gcEventContext context;
};

class ScriptKit {
public:
    cDynamicMemPool pool;
    ScriptFactory* factory = nullptr;

    // Registers the kit and script classes and resets the script globals.
    explicit ScriptKit(uint32_t poolBytes = 1u << 22);
    ~ScriptKit();
    ScriptKit(const ScriptKit&) = delete;
    ScriptKit& operator=(const ScriptKit&) = delete;

    // Resources, with ids counting up from (0x5C, 1).
    gcFunction* Function(const char* name, Statements body = {});
    gcVariable* Variable(const char* name, float value = 0.0f);
    gcConstant* Constant(const char* name, float value = 0.0f);
    gcExternalVariable* External(const char* name, float value = 0.0f);

    // A node of class T made by its record's factory in the pool.
    template <class T>
    T* Make() {
        return static_cast<T*>(cType::Find(T::GetStaticType()->id)->factory(&pool, nullptr));
    }

    gcValNumber* Number(float value);
    gcValUnaryOp* Unary(int32_t operation, gcExpression* x);
    gcValBinaryOp* Binary(int32_t operation, gcExpression* a, gcExpression* b);
    gcValTrinaryOp* Trinary(int32_t operation, gcExpression* a, gcExpression* b, gcExpression* c,
                            uint32_t rangeFlags = 0);
    gcValRandomNumber* Random(int32_t mode, gcExpression* a, gcExpression* b, bool integer);
    gcValEventVar* EventVar(int32_t kind, int32_t index);
    gcValEventVar* Param(int32_t n) { return EventVar(gcValEventVar::kParam, n - 1); }  // Param1..4
    gcValEventVar* Temp(int32_t n) { return EventVar(gcValEventVar::kTemp, n - 1); }    // Temp1..5
    gcValEventVar* Handled() { return EventVar(gcValEventVar::kEventHandled, 0); }
    gcValVariable* Var(gcVariable* variable);
    gcValConstant* Const(gcConstant* constant);
    gcValExternalVariable* Ext(gcExternalVariable* variable);
    gcValCaseRange* Range(gcExpression* low, gcExpression* high);

    gcDoSetValue* Set(gcExpression* target, gcExpression* value, int32_t operation = gcDoSetValue::kAssign);
    gcDoReturn* Return(gcExpression* value);
    gcDoBreak* Break();
    gcDoWhile* While(gcExpression* condition, Statements body);
    gcDoEvaluation* If(gcExpression* condition, Statements thenBody, Statements elseBody = {});
    gcDoSwitch* Switch(gcExpression* value, Statements cases, Statements defaultBody = {});
    gcDoSwitchCase* Case(Expressions values, Statements body);
    gcDoFunction* Call(gcFunction* function, Expressions arguments = {});
    gcDoLog* Log(uint32_t mode, const char* text, Expressions arguments = {});

    // Appends statements to a list.
    static void Append(gcStatementList& list, Statements statements);
    // Replaces child index of node and destroys what it replaced.
    static void Replace(gcExpression& node, uint32_t index, gcExpression* child);

private:
    uint32_t nextId = 1;
    template <class T>
    T* AddResource(uint32_t group, const char* name);
};

// Runs event with EventHandled 1 and the four arguments; the context, when
// given, is used as it stands.
RunResult Run(gcEvent& event, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0);
RunResult Run(gcEvent& event, gcEventContext& context, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0);

// Runs holder's body, round-trips holder and runs the body again.
std::vector<RunResult> RunBothWays(gcFunction& holder, float p1 = 0, float p2 = 0, float p3 = 0, float p4 = 0);

// The object's stored bytes.
std::vector<uint8_t> Written(const cBase& object);
// Writes holder, reads it back in place and writes it again: the two writes
// must be equal and the read must take every byte.
testing::AssertionResult RoundTrip(cBase& holder);
// node's bytes read into a fresh object of its class (taking every byte),
// and node copied into another: both write node's bytes again.
testing::AssertionResult ReadsAndCopiesEqual(const cBase& node);
// The value's text into a buffer of size characters, a failure recorded when
// it writes past the buffer.
std::u16string TextOf(gcStringValue& value, uint32_t size = gcStringValue::kTextCapacity);
// The node's line of script text.
std::string Text(const gcExpression& node);
// Each statement on a line of its own, with each body of a statement in
// braces below it, indented by two spaces a level.
std::string Listing(const gcStatementList& list);

// Registers the script classes and the kit's.
void RegisterScriptKitClasses();

}  // namespace kit
