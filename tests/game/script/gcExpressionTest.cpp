/*
 * Checks how the nodes of a script tree turn into text and colours, how a parent gives up its
 * children, and what a node without fields stores. A table of small trees drives one parameterised
 * test, which renders each node, its clone and its stored form against the same string. The other
 * tests build their trees by hand from a ScriptKit. Ownership matters throughout: a child replaced
 * through SetChild is detached, not freed, so a test can move it into another tree or must delete
 * it.
 */
#include "game/script/gcExpression.h"

#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using kit::ScriptKit;

// One row of the layout table. It holds a builder instead of a finished node, because the node has
// to come from the kit of the test that runs the row.
struct Shape {
    const char* name;
    std::function<gcExpression*(ScriptKit&)> build;
    const char* text;
};

// Null operands are laid out too: a missing first operand leaves a gap, a missing random bound
// shows as 0, and Clamp drops its missing middle argument together with the comma. The backslash
// in the strings that go on with a parenthesis keeps two question marks and the parenthesis from
// being read as a trigraph for an opening bracket.
const Shape kShapes[] = {
    {"BracketsWithoutFirstOperand", [](ScriptKit& k) { return k.Binary(2, nullptr, k.Temp(2)); }, "(  ??? [Temp2] )"},
    {"StatementWithoutOperands", [](ScriptKit& k) { return k.Call(nullptr); }, "<none>( )"},
    {"Difference", [](ScriptKit& k) { return k.Binary(9, k.Number(2), k.Number(5)); }, "( 2.000 ??? 5.000 )"},
    {"CallForm", [](ScriptKit& k) { return k.Binary(16, k.Number(2), k.Number(5)); }, "??\?( 2.000, 5.000 )"},
    {"PrefixNot", [](ScriptKit& k) { return k.Unary(0, k.Param(1)); }, "???[Param1]"},
    {"UnaryCall", [](ScriptKit& k) { return k.Unary(5, k.Param(4)); }, "??\?( [Param4] )"},
    {"Choice", [](ScriptKit& k) { return k.Trinary(8, k.Temp(1), k.Number(1), k.Number(2)); },
     "[Temp1] ??? 1.000 : 2.000"},
    {"Clamp", [](ScriptKit& k) { return k.Trinary(0, k.Temp(1), nullptr, k.Number(2)); }, "??\?( [Temp1], 2.000 )"},
    {"Return", [](ScriptKit& k) { return k.Return(k.Number(1)); }, "return 1.000"},
    {"Break", [](ScriptKit& k) { return k.Break(); }, "break"},
    {"Case", [](ScriptKit& k) { return k.Case({k.Number(1), k.Number(3)}, {}); }, "case 1.000, 3.000:"},
    {"Range", [](ScriptKit& k) { return k.Range(k.Number(2), k.Number(5)); }, "( 2.000 - 5.000 )"},
    {"RandomRange", [](ScriptKit& k) { return k.Random(1, nullptr, k.Number(10), true); },
     "RandomNumber Range( 0, 10.000 )"},
    {"RandomTolerance", [](ScriptKit& k) { return k.Random(2, k.Number(1), nullptr, false); },
     "RandomNumber Tol( 1.000, 0 )"},
    {"RandomOtherMode", [](ScriptKit& k) { return k.Random(5, nullptr, nullptr, false); }, "RandomNumber 0, 0 )"},
    {"EventSlots", [](ScriptKit& k) { return k.Binary(8, k.Temp(5), k.Handled()); }, "( [Temp5] ??? [EventHandled] )"},
    {"Assignment", [](ScriptKit& k) { return k.Set(k.Param(1), k.Number(-1.5f), 1); }, "[Param1] ??? -1.500"},
    {"While", [](ScriptKit& k) { return k.While(k.Number(1), {k.Break()}); }, "while( 1.000 )"},
    {"Switch", [](ScriptKit& k) { return k.Switch(nullptr, {}); }, "switch( )"},
    {"Comment", [](ScriptKit& k) { return k.Log(0, "text"); }, "// text"},
    {"EnabledComment",
     [](ScriptKit& k) {
         // Enabling the log does not remove the slashes: with 0 as its first argument the text
         // stays a comment in either state.
         gcDoLog* log = k.Log(0, "text");
         log->SetDisabled(false);
         return log;
     },
     "// text"},
    {"LogCall",
     [](ScriptKit& k) {
         // Has to be enabled for the call form to show, since a disabled statement is rendered
         // behind slashes, as the last rows expect.
         gcDoLog* log = k.Log(1, "text", {k.Number(1)});
         log->SetDisabled(false);
         return log;
     },
     "??\?( \"text\", 1.000 )"},
    {"LogCallWithoutArguments",
     [](ScriptKit& k) {
         gcDoLog* log = k.Log(1, "text");
         log->SetDisabled(false);
         return log;
     },
     "??\?( \"text\" )"},
    {"DisabledStatement",
     [](ScriptKit& k) {
         gcDoReturn* stop = k.Return(k.Number(1));
         stop->SetDisabled(true);
         return stop;
     },
     "// return 1.000"},
    {"DisabledCase",
     [](ScriptKit& k) {
         gcDoSwitchCase* c = k.Case({k.Number(1)}, {});
         c->SetDisabled(true);
         return c;
     },
     "// case 1.000:"},
};

class Text : public testing::TestWithParam<Shape> {};

// Renders the built node, then a clone of it, then the clone after it has been stored and read
// inside a function. All three must give the row's text.
TEST_P(Text, LaysOutTheNode) {
    ScriptKit kit;
    gcExpression* node = GetParam().build(kit);
    std::string text = "> ";
    node->AppendText(text);
    EXPECT_EQ(text, std::string("> ") + GetParam().text);  // appends, never clears
    // The same text after a round trip of a tree that holds the node.
    gcExpression* copy = static_cast<gcExpression*>(node->Clone(&kit.pool, nullptr));
    EXPECT_EQ(kit::Text(*copy), GetParam().text);
    // A statement can stand in the body directly. The cast gives null for a value, which is
    // wrapped in a return so that the function can hold it.
    gcAction* statement = gcAction::Cast(copy);
    gcFunction* f = kit.Function("f", {statement != nullptr ? statement : kit.Return(copy)});
    EXPECT_TRUE(kit::RoundTrip(*f));
    const gcExpression* read = f->body.list.head;
    // A wrapped value is child 0 of the return, so the wrapper's own "return " does not get into
    // the comparison.
    EXPECT_EQ(kit::Text(statement != nullptr ? *read : *read->GetChild(0)), GetParam().text);
    // Only the clone went into the function, so the node from the builder is still the test's to
    // free.
    delete node;
}

INSTANTIATE_TEST_SUITE_P(gcExpression, Text, testing::ValuesIn(kShapes), kit::CaseName());

TEST(gcExpression, CallsAndResourcesShowTheirNames) {
    ScriptKit kit;
    gcFunction* fn = kit.Function("Fn");
    gcVariable* speed = kit.Variable("Speed");
    gcConstant* unnamed = kit.Constant("");
    EXPECT_EQ(kit::Text(*kit.Call(fn, {kit.Number(1), kit.Number(2)})), "Fn( 1.000, 2.000 )");
    EXPECT_EQ(kit::Text(*kit.Call(fn)), "Fn( )");
    EXPECT_EQ(kit::Text(*kit.Var(speed)), "Speed");
    EXPECT_EQ(kit::Text(*kit.Const(unnamed)), "( Unnamed )");
    EXPECT_EQ(kit::Text(*kit.Var(nullptr)), "<none>");
    // Both nodes are made while their resources exist, so that the deletes below leave them with
    // references that no longer resolve.
    gcValVariable* stale = kit.Var(speed);
    gcDoFunction* call = kit.Call(fn);
    delete speed;
    delete fn;
    EXPECT_EQ(kit::Text(*stale), "[???]");
    EXPECT_EQ(kit::Text(*call), "[???]( )");
    delete stale;
    delete call;
}

TEST(gcExpression, ElseIfOnlyForTheSoleStatementOfAnElseBody) {
    ScriptKit kit;
    gcFunction* f = kit.Function(
        "f", {kit.If(kit.Param(1), {kit.Return(kit.Number(1))}, {kit.If(kit.Param(2), {kit.Return(kit.Number(2))})}),
              kit.If(kit.Param(1), {}, {kit.If(kit.Param(2), {}), kit.Break()})});
    // The first else body holds a single if and gets "else if". The second also holds a break, so
    // its if is printed plainly. An empty body prints no braces, which is why the second else
    // block follows its condition directly.
    const char* listing =
        "if( [Param1] )\n{\n  return 1.000\n}\n{\n  else if( [Param2] )\n  {\n    return 2.000\n  }\n}\n"
        "if( [Param1] )\n{\n  if( [Param2] )\n  break\n}\n";
    EXPECT_EQ(kit::Listing(f->body.list), listing);
    EXPECT_TRUE(kit::RoundTrip(*f));
    EXPECT_EQ(kit::Listing(f->body.list), listing);
}

// Of these classes only the break turns grey when disabled; the others must give the same colour
// in both states. A plain value has no disabled state and is simply asked twice.
TEST(gcExpression, ColoursPerClass) {
    ScriptKit kit;
    gcDoReturn* stop = kit.Return(nullptr);
    gcDoLog* log = kit.Log(1, "x");
    gcDoBreak* pause = kit.Break();
    const struct {
        const gcExpression* node;
        uint32_t enabled, disabled;
    } cases[] = {
        {pause, 0xFF000000u, 0xFF808080u},
        {stop, 0xFF400080u, 0xFF400080u},
        {kit.Case({}, {}), 0xFF808000u, 0xFF808000u},
        {log, 0xFF008000u, 0xFF008000u},
        {kit.Range(nullptr, nullptr), 0xFF808000u, 0xFF808000u},
        {kit.Number(1), 0xFF000000u, 0xFF000000u},
    };
    for (const auto& c : cases) {
        uint32_t colour = 0;
        gcAction* statement = gcAction::Cast(const_cast<gcExpression*>(c.node));
        if (statement != nullptr) {
            statement->SetDisabled(false);
        }
        // The colour is read through the returned pointer, not from the local variable that is
        // passed in.
        EXPECT_EQ(*c.node->GetTextColour(&colour), c.enabled);
        if (statement != nullptr) {
            statement->SetDisabled(true);
        }
        EXPECT_EQ(*c.node->GetTextColour(&colour), c.disabled);
    }
}

// Child 0 of the assignment is its target and child 1 its value. The numbers two and three are
// pushed out of it one after the other and then reused as operands of a sum.
TEST(gcExpression, SetChildDetachesWhatItReplaces) {
    ScriptKit kit;
    gcValNumber* two = kit.Number(2);
    gcValNumber* three = kit.Number(3);
    gcDoSetValue* set = kit.Set(two, three);
    EXPECT_EQ(two->owner, set);
    gcValNumber* four = kit.Number(4);
    set->SetChild(1, four);
    EXPECT_EQ(set->GetChild(1), four);
    EXPECT_EQ(three->owner, set);  // detached, still whole
    EXPECT_EQ(three->Evaluate(), 3.0f);
    set->SetChild(0, nullptr);
    EXPECT_EQ(set->GetChild(0), nullptr);
    // An emptied slot still knows its parent, so a later child can be attached to the right node.
    EXPECT_EQ(set->target.GetParent(), set);
    // Operator 8 adds. The sum starts as 1 + 2, becomes 3 + 2 = 5 when three takes the first
    // place, and 3 + 10 = 13 after the second operand is replaced.
    gcValBinaryOp* sum = kit.Binary(8, kit.Number(1), two);
    // Kept because SetChild only detaches the number 1; without this pointer nothing could free
    // it.
    gcExpression* first = sum->GetChild(0);
    sum->SetChild(0, three);
    EXPECT_EQ(sum->Evaluate(), 5.0f);
    delete first;
    kit::ScriptKit::Replace(*sum, 1, kit.Number(10));  // destroys two
    EXPECT_EQ(sum->Evaluate(), 13.0f);
    EXPECT_EQ(EvaluateFloat(set->value), 4.0f);
    // An empty slot evaluates to 0, and asking for a child past the last operand gives null
    // instead of failing.
    EXPECT_EQ(EvaluateFloat(set->target), 0.0f);
    EXPECT_EQ(sum->GetChild(2), nullptr);
    delete set;
    delete sum;
}

TEST(gcExpression, EmptyChunkIsTheBaseOfFieldlessClasses) {
    ScriptKit kit;
    cMemoryStream stream;
    gcExpression::WriteEmptyChunk(stream);
    // The length word is 12: it counts itself, the version and the closing marker, but not the
    // opening marker.
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBE"), stream.Bytes()));
    cMemoryStream back(stream.Bytes());
    EXPECT_TRUE(gcExpression::ReadEmptyChunk(back));
    // A version 2 chunk is refused, yet the stream must still move past its end, so that only the
    // four bytes of the 9 remain.
    const std::vector<uint8_t> two = kit::Bytes().Open(2).U32(5).Close().U32(9).Get();
    cMemoryStream other(two);
    EXPECT_FALSE(gcExpression::ReadEmptyChunk(other));
    EXPECT_EQ(other.GetPosition(), two.size() - 4);
}

TEST(gcStringValue, AssignsNarrowsAndHasNoEntryByDefault) {
    ScriptKit kit;
    kit::TestStringValue* from = kit.Make<kit::TestStringValue>();
    kit::TestStringValue* to = kit.Make<kit::TestStringValue>();
    WStrCopy(from->text, u"H\u00e9llo\u0141");
    to->AssignFrom(*from);
    EXPECT_EQ(WStrCompare(to->text, from->text, false), 0);
    char narrow[4];
    // Four bytes hold three characters and the terminator, so the text is cut after the l and the
    // last wide character is never reached. The accented letter becomes the single byte E9.
    to->GetNarrowText(narrow, sizeof narrow);
    EXPECT_STREQ(narrow, "H\xe9l");
    cEntryRef entry;
    // Starts with a key other than zero to show that the default clears the entry and does not
    // merely leave it alone.
    entry.key = 9;
    to->GetStringRef(entry);
    EXPECT_EQ(entry.key, 0u);
    EXPECT_EQ(entry.container.value, 0u);
    char name[20];
    to->GetDisplayName(name);
    EXPECT_STREQ(name, "TestString");
    // The text is filled at this point, yet the stored form is just the empty chunk.
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBE"), kit::Written(*to)));
    delete from;
    delete to;
}

}  // namespace
