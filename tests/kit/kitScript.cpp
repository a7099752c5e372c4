/*
 * Builds script trees in code, runs them and checks that they survive storage. ScriptKit's
 * constructor registers the classes, resets the script globals and makes the factory whose groups
 * hold the resources; its other methods make nodes in the same pool and link them by child slot,
 * statement list or handle. Trees grow from the leaves up, since each call takes the nodes it
 * links. Run then drives a finished body, RoundTrip and ReadsAndCopiesEqual compare stored bytes,
 * and Text and Listing print what was built.
 */
#include "tests/kit/kitScript.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "game/script/gcRegisterScriptClasses.h"
#include "game/script/gcScriptDataServices.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <memory>
#include <vector>

namespace kit {

KIT_IMPLEMENT_CLASS(ScriptFactory, cFactory, "Factories", "fct", cType::kStandalone);

// The groups go into whichever pool holds the factory itself. Their order is fixed: AddResource's
// callers pass these positions as plain numbers, 0 for functions up to 3 for external variables.
ScriptFactory::ScriptFactory(cBase* owner) : cFactory(owner) {
    cMemPool* home = cMemPool::FindOwner(this);
    groups[0] = static_cast<cGroup*>(CreateInPool<gcFunctionGroup>(home, this));
    groups[1] = static_cast<cGroup*>(CreateInPool<gcVariableGroup>(home, this));
    groups[2] = static_cast<cGroup*>(CreateInPool<gcConstantGroup>(home, this));
    groups[3] = static_cast<cGroup*>(CreateInPool<gcExternalVariableGroup>(home, this));
}

ScriptFactory::~ScriptFactory() {
    // Must happen here: once the base destructor runs, the groups array is gone and GetGroups no
    // longer reaches this class.
    DeleteGroups();
}

cGroup** ScriptFactory::GetGroups(uint32_t* count) {
    *count = kGroupCount;
    return groups;
}

KIT_IMPLEMENT_CLASS(TestStringValue, gcStringLValue, nullptr, nullptr, 0);

// The buffer must hold cNameKey::kTextSize characters, as the caller passes no size.
void TestStringValue::GetDisplayName(char* buffer) const {
    StrCopyN(buffer, "TestString", cNameKey::kTextSize);
}

void TestStringValue::CopyFrom(const cBase* other) {
    // An object of another class fails the cast and leaves text as it was.
    if (const TestStringValue* source = Cast(other)) {
        WStrCopy(text, source->text);
    }
}

void TestStringValue::GetText(char16_t* buffer, uint32_t size) {
    WStrCopyN(buffer, text, size);
}

void TestStringValue::SetText(const char16_t* value) {
    // No length is passed, so value and its terminator must fit the 512 characters of text.
    WStrCopy(text, value);
}

void RegisterScriptKitClasses() {
    RegisterKitClasses();
    RegisterScriptClasses();
    // These two calls are made for their effect on registration; the returned types are not
    // needed.
    ScriptFactory::GetStaticType();
    TestStringValue::GetStaticType();
}

// The classes are registered before the factory is made, and the factory comes last so that the
// resets cannot touch a kit already in use.
ScriptKit::ScriptKit(uint32_t poolBytes) : pool("script kit", poolBytes, 0) {
    RegisterScriptKitClasses();
    ResetScriptGlobals();
    ResetScriptDataServices();
    factory = static_cast<ScriptFactory*>(CreateInPool<ScriptFactory>(&pool, nullptr));
}

ScriptKit::~ScriptKit() {
    // The factory lives in the pool, so it has to go first; the pool member is destroyed after
    // this body ends.
    delete factory;
}

// The group must be the one made for T, because the cast at the end is unchecked. One counter
// serves all groups: a function made first gets id (0x5C, 1) and a variable made next gets (0x5C,
// 2).
template <class T>
T* ScriptKit::AddResource(uint32_t group, const char* name) {
    cGUID id{0x5C, nextId++};
    cObject* object = factory->groups[group]->CreateItem(T::GetStaticType(), &id, &pool, false, false);
    if (object != nullptr) {
        object->SetName(name);
    }
    return static_cast<T*>(object);
}

// The body may be left empty and filled later with Append, which is how a function can be given a
// call to itself.
gcFunction* ScriptKit::Function(const char* name, Statements body) {
    gcFunction* function = AddResource<gcFunction>(0, name);
    Append(function->body.list, body);
    return function;
}

gcVariable* ScriptKit::Variable(const char* name, float value) {
    gcVariable* variable = AddResource<gcVariable>(1, name);
    variable->value = value;
    return variable;
}

gcConstant* ScriptKit::Constant(const char* name, float value) {
    gcConstant* constant = AddResource<gcConstant>(2, name);
    constant->value = value;
    return constant;
}

gcExternalVariable* ScriptKit::External(const char* name, float value) {
    gcExternalVariable* variable = AddResource<gcExternalVariable>(3, name);
    variable->value = value;
    return variable;
}

namespace {

// Position in the list decides the slot: {a, b} puts a at 0 and b at 1. A null entry still uses up
// its index.
void SetChildren(gcExpression& node, Expressions children) {
    uint32_t index = 0;
    for (gcExpression* child : children) {
        node.SetChild(index++, child);
    }
}

}  // namespace

gcValNumber* ScriptKit::Number(float value) {
    gcValNumber* node = Make<gcValNumber>();
    node->value = value;
    return node;
}

gcValUnaryOp* ScriptKit::Unary(int32_t operation, gcExpression* x) {
    gcValUnaryOp* node = Make<gcValUnaryOp>();
    node->operation = operation;
    node->SetChild(0, x);
    return node;
}

gcValBinaryOp* ScriptKit::Binary(int32_t operation, gcExpression* a, gcExpression* b) {
    gcValBinaryOp* node = Make<gcValBinaryOp>();
    node->operation = operation;
    SetChildren(*node, {a, b});
    return node;
}

gcValTrinaryOp* ScriptKit::Trinary(int32_t operation, gcExpression* a, gcExpression* b, gcExpression* c,
                                   uint32_t rangeFlags) {
    gcValTrinaryOp* node = Make<gcValTrinaryOp>();
    node->operation = operation;
    node->rangeFlags = rangeFlags;
    SetChildren(*node, {a, b, c});
    return node;
}

gcValRandomNumber* ScriptKit::Random(int32_t mode, gcExpression* a, gcExpression* b, bool integer) {
    gcValRandomNumber* node = Make<gcValRandomNumber>();
    node->mode = mode;
    // The operands go into the node's own two holders here, not into numbered child slots.
    node->first.SetChild(a);
    node->second.SetChild(b);
    node->integer = integer;
    return node;
}

gcValEventVar* ScriptKit::EventVar(int32_t kind, int32_t index) {
    gcValEventVar* node = Make<gcValEventVar>();
    node->kind = kind;
    node->index = index;
    return node;
}

gcValVariable* ScriptKit::Var(gcVariable* variable) {
    gcValVariable* node = Make<gcValVariable>();
    // The node keeps a handle and not a child, so several nodes can name one variable without
    // owning it.
    node->resource = cObjectHandle::FromObject(variable);
    return node;
}

gcValConstant* ScriptKit::Const(gcConstant* constant) {
    gcValConstant* node = Make<gcValConstant>();
    node->resource = cObjectHandle::FromObject(constant);
    return node;
}

gcValExternalVariable* ScriptKit::Ext(gcExternalVariable* variable) {
    gcValExternalVariable* node = Make<gcValExternalVariable>();
    node->resource = cObjectHandle::FromObject(variable);
    return node;
}

gcValCaseRange* ScriptKit::Range(gcExpression* low, gcExpression* high) {
    gcValCaseRange* node = Make<gcValCaseRange>();
    SetChildren(*node, {low, high});
    return node;
}

gcDoSetValue* ScriptKit::Set(gcExpression* target, gcExpression* value, int32_t operation) {
    gcDoSetValue* node = Make<gcDoSetValue>();
    node->operation = operation;
    SetChildren(*node, {target, value});
    return node;
}

gcDoReturn* ScriptKit::Return(gcExpression* value) {
    gcDoReturn* node = Make<gcDoReturn>();
    node->SetChild(0, value);
    return node;
}

gcDoBreak* ScriptKit::Break() {
    return Make<gcDoBreak>();
}

gcDoWhile* ScriptKit::While(gcExpression* condition, Statements body) {
    gcDoWhile* node = Make<gcDoWhile>();
    node->SetChild(0, condition);
    Append(node->body, body);
    return node;
}

// With no else statements elseBody stays an empty list, for which Listing prints no braces.
gcDoEvaluation* ScriptKit::If(gcExpression* condition, Statements thenBody, Statements elseBody) {
    gcDoEvaluation* node = Make<gcDoEvaluation>();
    node->SetChild(0, condition);
    Append(node->thenBody, thenBody);
    Append(node->elseBody, elseBody);
    return node;
}

// The cases travel as an ordinary statement list, so the compiler accepts other statements there
// too; pass nodes made by Case.
gcDoSwitch* ScriptKit::Switch(gcExpression* value, Statements cases, Statements defaultBody) {
    gcDoSwitch* node = Make<gcDoSwitch>();
    node->SetChild(0, value);
    Append(node->cases, cases);
    Append(node->defaultBody, defaultBody);
    return node;
}

// Several values can share one body: Case({Number(1), Range(Number(3), Number(5))}, body) puts the
// number in slot 0 and the whole range in slot 1.
gcDoSwitchCase* ScriptKit::Case(Expressions values, Statements body) {
    gcDoSwitchCase* node = Make<gcDoSwitchCase>();
    SetChildren(*node, values);
    Append(node->body, body);
    return node;
}

gcDoFunction* ScriptKit::Call(gcFunction* function, Expressions arguments) {
    gcDoFunction* node = Make<gcDoFunction>();
    // Only a handle is stored, so the called function's body may still be empty at this point.
    node->function = cObjectHandle::FromObject(function);
    SetChildren(*node, arguments);
    return node;
}

gcDoLog* ScriptKit::Log(uint32_t mode, const char* text, Expressions arguments) {
    gcDoLog* node = Make<gcDoLog>();
    node->mode = mode;
    node->SetText(text);
    SetChildren(*node, arguments);
    return node;
}

void ScriptKit::Append(gcStatementList& list, Statements statements) {
    for (gcAction* statement : statements) {
        list.Append(statement);
    }
}

// The old child is fetched before the slot is overwritten and deleted after it, so the node never
// points at a destroyed child. An empty slot is fine, but child must not be the node already
// there.
void ScriptKit::Replace(gcExpression& node, uint32_t index, gcExpression* child) {
    gcExpression* old = node.GetChild(index);
    node.SetChild(index, child);
    delete old;
}

RunResult Run(gcEvent& event, gcEventContext& context, float p1, float p2, float p3, float p4) {
    RunResult run;
    run.params.InitWithArguments(p1, p2, p3, p4);
    // The run works on the result's own params, so the test reads them as the script left them.
    // The context is copied only afterwards, for the same reason.
    run.result = gcStatementList::RunWithArgs(&event, &context, &run.params);
    run.context = context;
    return run;
}

RunResult Run(gcEvent& event, float p1, float p2, float p3, float p4) {
    // A fresh context for each run keeps one run's state out of the next.
    gcEventContext context;
    return Run(event, context, p1, p2, p3, p4);
}

// Element 0 is the run before the round trip and element 1 the run after it. Variables are not
// reset in between, so a body that changes one starts its second run from the changed value. A
// failed round trip is recorded and the second run still happens.
std::vector<RunResult> RunBothWays(gcFunction& holder, float p1, float p2, float p3, float p4) {
    std::vector<RunResult> runs;
    runs.push_back(Run(holder.body, p1, p2, p3, p4));
    EXPECT_TRUE(RoundTrip(holder));
    runs.push_back(Run(holder.body, p1, p2, p3, p4));
    return runs;
}

std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

testing::AssertionResult RoundTrip(cBase& holder) {
    std::vector<uint8_t> first = Written(holder);
    cMemoryStream stream(first);
    if (!holder.Read(stream, cMemPool::FindOwner(&holder))) {
        return testing::AssertionFailure() << "the holder's read failed";
    }
    // Comparing the two writes could miss bytes the read left over, so the position is checked as
    // well: stopping at 36 of 40 fails here.
    if (stream.GetPosition() != first.size()) {
        return testing::AssertionFailure() << "the read stopped at " << stream.GetPosition() << " of "
                                           << first.size();
    }
    return SameBytes(first, Written(holder));
}

std::u16string TextOf(gcStringValue& value, uint32_t size) {
    // Four guard characters follow the usable part: for size 8 the buffer has 12, and positions 8
    // to 11 must still be '#' after the call.
    std::u16string buffer(size + 4, u'#');
    value.GetText(buffer.data(), size);
    EXPECT_EQ(buffer.substr(size), u"####") << "written past the buffer";
    // At size 0 the buffer is nothing but guards, which must not be returned as text.
    return size == 0 ? std::u16string() : std::u16string(buffer.c_str());
}

// Reading and copying get an object each, since copying into the one already read would hide a
// field that CopyFrom leaves out. The factory comes from the node's runtime type, so a base
// reference is enough. Fields that are not stored go unchecked.
testing::AssertionResult ReadsAndCopiesEqual(const cBase& node) {
    const std::vector<uint8_t> bytes = Written(node);
    cMemPool* pool = cMemPool::FindOwner(&node);
    const cType* type = node.GetType();
    std::unique_ptr<cBase> read(type->factory(pool, nullptr));
    std::unique_ptr<cBase> copied(type->factory(pool, nullptr));
    cMemoryStream stream(bytes);
    if (!read->Read(stream, pool)) return testing::AssertionFailure() << "the read failed";
    if (stream.GetPosition() != bytes.size()) {
        return testing::AssertionFailure() << "the read stopped at " << stream.GetPosition() << " of "
                                           << bytes.size();
    }
    testing::AssertionResult same = SameBytes(bytes, Written(*read));
    if (!same) return same << " (read back)";
    copied->CopyFrom(&node);
    same = SameBytes(bytes, Written(*copied));
    if (!same) return same << " (copied)";
    return testing::AssertionSuccess();
}

std::string Text(const gcExpression& node) {
    std::string text;
    node.AppendText(text);
    return text;
}

namespace {

// Recurses with two more spaces for each level. A While around a Return gives the While's line,
// "{", the indented Return and "}".
void ListInto(const gcStatementList& list, const std::string& indent, std::string& out) {
    for (const gcAction* statement = list.head; statement != nullptr; statement = statement->GetNext()) {
        out += indent;
        statement->AppendText(out);
        out += "\n";
        for (uint32_t i = 0, n = statement->GetStatementListCount(); i < n; ++i) {
            const gcStatementList* body = statement->GetStatementList(i);
            // Skipped without braces, so an If with no else shows one block.
            if (body == nullptr || body->IsEmpty()) {
                continue;
            }
            out += indent + "{\n";
            ListInto(*body, indent + "  ", out);
            out += indent + "}\n";
        }
    }
}

}  // namespace

std::string Listing(const gcStatementList& list) {
    std::string out;
    ListInto(list, "", out);
    return out;
}

}  // namespace kit
