/*
 * Checks the resources that scripts refer to: functions, variables, constants and external
 * variables. Scripts reach them through handles, so the tests cover what reading and assigning do
 * when the resource is deleted, belongs to another class or may not be changed. Others store and
 * copy resources, and one follows the references out of a function that calls itself.
 */
#include "game/script/gcResource.h"

#include "cCore/cMemoryStream.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using kit::ScriptKit;

TEST(gcResource, GroupsListAllOnlyForVariables) {
    ScriptKit kit;
    const struct {
        cGroup* group;
        cType* element;
        uint8_t listsAll;
        const char* folder;
    } groups[] = {
        {kit.factory->groups[0], gcFunction::GetStaticType(), 0, "Functions"},
        {kit.factory->groups[1], gcVariable::GetStaticType(), 1, "Variables"},
        {kit.factory->groups[2], gcConstant::GetStaticType(), 0, "Constants"},
        {kit.factory->groups[3], gcExternalVariable::GetStaticType(), 0, "External Variables"},
    };
    for (const auto& g : groups) {
        EXPECT_EQ(g.group->GetElementType(), g.element);
        EXPECT_EQ(g.group->listsAll, g.listsAll);
        EXPECT_STREQ(g.group->GetElementFolder(), g.folder);
    }
    EXPECT_EQ(kit.factory->FindGroup(gcConstant::GetStaticType()), kit.factory->groups[2]);
}

TEST(gcResource, VariablesTakeAssignmentsExceptOnANetworkClient) {
    ScriptKit kit;
    gcVariable* variable = kit.Variable("v", 1);
    gcExternalVariable* external = kit.External("e", 1);
    gcConstant* constant = kit.Constant("k", 4);
    gcFunction* f = kit.Function("f", {kit.Set(kit.Var(variable), kit.Number(5)), kit.Set(kit.Ext(external), kit.Number(6)),
                                       kit.Return(kit.Binary(8, kit.Const(constant), kit.Var(variable)))});
    // As a client the assignment to the variable is ignored, so the function returns 4 + 1 = 5.
    // The external variable is not bound by this and takes the 6.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    EXPECT_EQ(kit::Run(f->body).result, 5.0f);
    EXPECT_EQ(variable->value, 1.0f);
    EXPECT_EQ(external->value, 6.0f);
    // As the host the assignment counts, and the result is 4 + 5 = 9.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        EXPECT_EQ(run.result, 9.0f);
    }
    EXPECT_EQ(variable->value, 5.0f);

    // A constant cannot be assigned: as a stored target it is not read.
    gcFunction* assigns = kit.Function("assigns", {kit.Set(kit.Const(constant), kit.Number(7))});
    // The cast to an assignable value gives null for a constant, and running the assignment leaves
    // the 4 in place.
    EXPECT_EQ(gcLValue::Cast(assigns->body.list.head->GetChild(0)), nullptr);
    kit::Run(assigns->body);
    EXPECT_EQ(constant->value, 4.0f);
    const std::vector<uint8_t> bytes = kit::Written(*assigns);
    gcFunction* read = kit.Function("read");
    cMemoryStream stream(bytes);
    // Reading reports failure because of the refused target, but goes on to the end of the stream.
    // The statement survives with an empty target and its value 7.
    EXPECT_FALSE(read->Read(stream, &kit.pool));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    EXPECT_EQ(kit::Listing(read->body.list), " ??? 7.000\n");
}

TEST(gcResource, UnloadedOrOtherClassResourceGivesNothingAndTakesNothing) {
    ScriptKit kit;
    gcVariable* gone = kit.Variable("gone", 3);
    gcFunction* other = kit.Function("other", {kit.Return(kit.Number(8))});
    gcValVariable* stale = kit.Var(gone);
    gcValVariable* wrong = kit.Make<gcValVariable>();
    // Puts a function's handle into a variable node directly, to get a reference that resolves to
    // an object of the wrong class.
    wrong->resource = cObjectHandle::FromObject(other);
    gcFunction* f = kit.Function("f", {kit.Set(stale, kit.Number(1)), kit.Set(wrong, kit.Number(2)),
                                       kit.Return(kit.Binary(8, kit.Var(gone), kit.Number(0)))});
    // Deleted only after the nodes were built, so the first assignment and the return hold handles
    // to an object that is gone. Both operands then count as 0.
    delete gone;
    EXPECT_EQ(kit::Run(f->body).result, 0.0f);
    EXPECT_EQ(stale->Evaluate(), 0.0f);
    EXPECT_EQ(kit::Text(*stale), "[???]");
    EXPECT_EQ(kit::Text(*wrong), "[???]");
    // Stored, the reference names the function's class and resolves to it again.
    EXPECT_TRUE(kit::RoundTrip(*f));
    // Fetched again from the body after the round trip: this is the target of the second
    // assignment.
    wrong = static_cast<gcValVariable*>(f->body.list.head->GetNext()->GetChild(0));
    // The handle still finds the function, while GetResource checks the class and gives null. Code
    // that needs a variable has to go through GetResource.
    EXPECT_EQ(wrong->resource.Get(), other);
    EXPECT_EQ(wrong->GetResource(), nullptr);
    EXPECT_EQ(kit::Run(f->body).result, 0.0f);
    EXPECT_EQ(kit::Run(other->body).result, 8.0f);
}

TEST(gcResource, NumberResourcesStoreTheirValue) {
    ScriptKit kit;
    gcConstant* constant = kit.Constant("Gravity", -9.8f);
    const std::vector<uint8_t> bytes = kit::Written(*constant);
    gcConstant* read = kit.Constant("other");
    cMemoryStream stream(bytes);
    EXPECT_TRUE(read->Read(stream, &kit.pool));
    EXPECT_EQ(read->value, -9.8f);
    // The stored form includes the name, so reading replaces "other" as well as the value.
    EXPECT_STREQ(read->name.text, "Gravity");
    gcVariable* copy = kit.Variable("copy");
    copy->CopyFrom(constant);  // another class: nothing
    EXPECT_EQ(copy->value, 0.0f);
    gcConstant* same = kit.Constant("same");
    same->CopyFrom(constant);
    EXPECT_EQ(same->value, -9.8f);

    // A version 2 chunk followed by one more word. Reading must fail, keep the value it had and
    // stop just before the 7.
    const std::vector<uint8_t> newer = kit::Bytes().Open(2).U32(1).Close().U32(7).Get();
    cMemoryStream other(newer);
    EXPECT_FALSE(read->Read(other, &kit.pool));
    EXPECT_EQ(other.GetPosition(), newer.size() - 4);
    EXPECT_EQ(read->value, -9.8f);
}

TEST(gcResource, CopiedFunctionTakesTheBodyAndItsNameButNotItsId) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Return(kit.Number(3)), kit.Break()});
    f->body.name = "OnCall";
    // Written for its side effect: storing a function gives its body an id. Without it the source
    // would have no id, and the check that the copy does not take it would prove nothing.
    kit::Written(*f);
    gcFunction* g = kit.Function("g");
    g->CopyFrom(f);
    EXPECT_EQ(kit::Listing(g->body.list), "return 3.000\nbreak\n");
    EXPECT_STREQ(g->body.name, "OnCall");
    EXPECT_STREQ(g->name.text, "f");
    EXPECT_TRUE(g->body.id.IsNull());
    // The copy gets its own id the first time it is stored, different from the source's.
    kit::Written(*g);
    EXPECT_FALSE(g->body.id.IsNull());
    EXPECT_NE(g->body.id, f->body.id);
}

TEST(gcResource, SelfCallingFunctionIsVisitedOnce) {
    ScriptKit kit;
    gcVariable* v = kit.Variable("v");
    gcFunction* f = kit.Function("f");
    // The variable appears twice, as the condition and as the call's argument, hence its count of
    // 2. The function calls itself, which would never end if the visit entered the called body
    // again.
    kit::ScriptKit::Append(f->body.list, {kit.If(kit.Var(v), {kit.Set(kit.Temp(1), kit.Call(f, {kit.Var(v)}))})});
    for (uint32_t mask : {0x0800u, 0u}) {
        std::map<const cBase*, int> reached;
        // The pass with a nonzero mask leaves marks on the function, so they are cleared before
        // each pass to start both alike.
        f->flags &= ~cObject::kReferenceMarks;
        v->flags &= ~cObject::kReferenceMarks;
        // The callback captures nothing and gets the map through the context pointer instead.
        f->VisitReferences(mask, nullptr, [](cBase*, cBase* object, void* context) {
            ++(*static_cast<std::map<const cBase*, int>*>(context))[object];
        }, &reached, nullptr);
        EXPECT_EQ(reached[&f->body], 1) << mask;
        EXPECT_EQ(reached[f], 2) << mask;  // the visit itself, then the call's reference
        EXPECT_EQ(reached[v], 2) << mask;
        EXPECT_EQ(reached[f->body.list.head], 1) << mask;
        // Marks are set only when a mask is given, yet both passes reach each object equally
        // often.
        EXPECT_EQ((f->flags & cObject::kReferenceMarks) != 0, mask != 0);
    }
}

}  // namespace
