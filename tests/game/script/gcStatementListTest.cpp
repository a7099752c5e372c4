/*
 * Checks the statement list of a function body: its stored bytes, its execution and its copying.
 * Several tests build or patch a stored list by hand and read it back, to see what remains when a
 * part cannot be read. The rule they share is that a bad part costs only itself: reading goes on
 * behind its chunk and the statements around it stay linked. The run tests look at the temp slots
 * and the result to tell which statements were executed.
 */
#include "game/script/gcStatementList.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcScriptLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitScript.h"
#include "tests/game/script/CountingAllocator.h"

#include <gtest/gtest.h>


namespace {

using kit::ScriptKit;

// The statement list of a function's body as its chunk stores it.
std::vector<uint8_t> ListBytes(const gcStatementList& list) {
    // No chunk is opened here, so the bytes begin with the header that the list writes itself.
    cMemoryStream stream;
    cChunkWriter writer(stream);
    list.Write(writer);
    return stream.Bytes();
}

// The end position is reported even when reading fails, so a caller can check how far the stream
// was consumed.
bool ReadList(gcStatementList& list, const std::vector<uint8_t>& bytes, uint64_t* end = nullptr) {
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    bool ok = list.Read(reader);
    if (end != nullptr) {
        *end = stream.GetPosition();
    }
    return ok;
}

TEST(gcStatementList, StoredFormsEqualTheGoldens) {
    ScriptKit kit;
    // Three nested chunks, with the value 2.0 as the last word before the outer one closes. Each
    // length equals the offset just behind the chunk's closing marker, minus 4: 40 - 4 = 24 hex
    // for the innermost, 44 - 4 = 28 hex for the middle and 52 - 4 = 30 hex for the outer.
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 30000000 01000000 BBBBBBBB 28000000 01000000 BBBBBBBB 24000000"
                                            "01000000 BEBEBEBE BEBEBEBE 00000040 BEBEBEBE"),
                               kit::Written(*kit.Number(2.0f))));
    gcDoBreak* stop = kit.Break();
    std::vector<uint8_t> golden = kit::FromHex(
        "BBBBBBBB 30000000 01000000 BBBBBBBB 2C000000 03000000 BBBBBBBB 24000000 01000000 BEBEBEBE 00000000"
        "BEBEBEBE BEBEBEBE");
    EXPECT_TRUE(kit::SameBytes(golden, kit::Written(*stop)));
    stop->SetDisabled(true);
    // Byte 40 is the first behind the innermost chunk, and begins the word that holds the disabled
    // state.
    golden[40] = 0x01;
    EXPECT_TRUE(kit::SameBytes(golden, kit::Written(*stop)));
    delete stop;
}

TEST(gcStatementList, EmptyListGivesTheFramesResultAndNoFrameRunsNothing) {
    ScriptKit kit;
    gcStatementList empty(nullptr);
    gcEventParams params;
    // A result other than 0 tells the frame's value apart from the 0 that a list gives without a
    // frame.
    params.InitWithArguments(0, 0, 0, 0).result = 7.0f;
    gcScriptFrame frame;
    // A frame must be popped again after the run; the check below expects no current frame once it
    // is gone.
    gcScriptFrame::Push(frame, nullptr, &params, nullptr);
    EXPECT_EQ(empty.Execute(), 7.0f);
    gcScriptFrame::Pop(frame);
    EXPECT_EQ(gcScriptFrame::Current(), nullptr);

    gcFunction* f = kit.Function("f", {kit.Set(kit.Temp(1), kit.Number(1))});
    // The list is not empty here, but without a frame its statement is not run and the result is
    // 0.
    EXPECT_EQ(f->body.list.Execute(), 0.0f);  // outside a run
}

TEST(gcStatementList, DisabledStatementIsSkippedButStoredClonedAndShown) {
    ScriptKit kit;
    gcDoSetValue* skipped = kit.Set(kit.Temp(1), kit.Number(1));
    skipped->SetDisabled(true);
    gcFunction* f = kit.Function("f", {skipped, kit.Set(kit.Temp(2), kit.Number(2))});
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        // Temp slots count from 0 in the parameters and from 1 in scripts, so Temp1 is temp[0].
        EXPECT_EQ(run.params.temp[0], 0.0f);
        EXPECT_EQ(run.params.temp[1], 2.0f);
    }
    EXPECT_EQ(kit::Listing(f->body.list), "// [Temp1] ??? 1.000\n[Temp2] ??? 2.000\n");

    gcFunction* copy = kit.Function("copy");
    copy->CopyFrom(f);
    EXPECT_TRUE(copy->body.list.head->IsDisabled());
    EXPECT_FALSE(copy->body.list.head->GetNext()->IsDisabled());
    EXPECT_EQ(kit::Listing(copy->body.list), kit::Listing(f->body.list));
}

// Each statement that must be skipped sets a temp slot of its own to 1, so a slot that is not 0
// shows which list went on too long.
TEST(gcStatementList, ReturnEndsEveryEnclosingListAndBreakTheListsUpToItsLoop) {
    ScriptKit kit;
    gcFunction* returns = kit.Function(
        "returns", {kit.If(kit.Number(1), {kit.While(kit.Number(1), {kit.Return(kit.Number(5)),
                                                                      kit.Set(kit.Temp(1), kit.Number(1))}),
                                           kit.Set(kit.Temp(2), kit.Number(1))}),
                    kit.Set(kit.Temp(3), kit.Number(1))});
    for (const kit::RunResult& run : kit::RunBothWays(*returns)) {
        EXPECT_EQ(run.result, 5.0f);
        EXPECT_EQ(run.params.temp[0] + run.params.temp[1] + run.params.temp[2], 0.0f);
    }
    // The break sits in an if inside the loop. It has to end both the if's list and the loop's,
    // while the statement behind the loop still runs and sets the third slot.
    gcFunction* breaks = kit.Function(
        "breaks", {kit.While(kit.Number(1), {kit.If(kit.Number(1), {kit.Break(), kit.Set(kit.Temp(1), kit.Number(1))}),
                                             kit.Set(kit.Temp(2), kit.Number(1))}),
                   kit.Set(kit.Temp(3), kit.Number(1))});
    for (const kit::RunResult& run : kit::RunBothWays(*breaks)) {
        EXPECT_EQ(run.params.temp[0], 0.0f);
        EXPECT_EQ(run.params.temp[1], 0.0f);
        EXPECT_EQ(run.params.temp[2], 1.0f);
        // The two low flag bits must be clear after the run, or the break would carry on into
        // later lists.
        EXPECT_EQ(run.params.flags & 3u, 0u);
    }
}

// One kind of entry that cannot become a statement, placed between two good ones.
struct Middle {
    const char* name;
    uint32_t classId;  // of what stands between the first and the third statement
    bool chunk;        // an object chunk follows the id
};

class ListMiddle : public testing::TestWithParam<Middle> {};

TEST_P(ListMiddle, ReadsBackAsTwoLinkedStatements) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Set(kit.Temp(1), kit.Number(1)), kit.Set(kit.Temp(2), kit.Number(2))});
    cMemoryStream stream;
    cChunkWriter list;
    list.Begin(stream, 1);
    // The count covers the middle entry too, so the reader has to use up an entry for it although
    // it yields no statement.
    list.WriteUInt32(3);
    list.WriteObject(f->body.list.head);
    list.WriteUInt32(GetParam().classId);
    if (GetParam().chunk) {
        // Writes to the same stream, which nests the object's chunk inside the list's. Its only
        // content is one word that the reader has to skip.
        cChunkWriter object;
        object.Begin(stream, 1);
        object.WriteUInt32(0);
        object.End();
    }
    list.WriteObject(f->body.list.head->GetNext());
    list.End();

    gcFunction* g = kit.Function("g");
    uint64_t end = 0;
    // The return value is left unchecked; what counts is where reading stopped and which
    // statements are linked.
    ReadList(g->body.list, stream.Bytes(), &end);
    EXPECT_EQ(end, stream.Bytes().size());
    EXPECT_EQ(g->body.list.GetCount(), 2u);
    EXPECT_EQ(kit::Listing(g->body.list), "[Temp1] ??? 1.000\n[Temp2] ??? 2.000\n");
    EXPECT_EQ(g->body.list.head->owner, g->body.list.owner);
}

// A marker for no object, a class id nobody registered, a class that cannot be created, and a
// value where a statement is needed.
const Middle kMiddles[] = {
    {"NoObject", 0xFFFFFFFF, false},
    {"Unregistered", kit::TestTypeId::Unregistered, true},
    {"Abstract", TypeId::gcAction, true},
    {"ValueInAList", TypeId::gcValNumber, true},
};

INSTANTIATE_TEST_SUITE_P(gcStatementList, ListMiddle, testing::ValuesIn(kMiddles), kit::CaseName());

// Raises the stored version of the middle statement by one. Reading then reports failure but keeps
// a default statement in that place, so the count and order do not change.
TEST(gcStatementList, NewerClassVersionKeepsDefaultsInItsPlace) {
    ScriptKit kit;
    // The middle assignment uses operation 1, so that the default 0 found after reading cannot be
    // the stored value.
    gcFunction* f = kit.Function("f", {kit.Set(kit.Temp(1), kit.Number(1)), kit.Set(kit.Temp(2), kit.Number(2), 1),
                                       kit.Set(kit.Temp(3), kit.Number(3))});
    std::vector<uint8_t> bytes = ListBytes(f->body.list);
    // The second statement's class chunk: after the list header, the count,
    // the first statement and the second's class id.
    const size_t second = 12 + 4 + 4 + kit::Written(*f->body.list.head).size() + 4;
    // The version follows the opening marker and the length, 4 bytes each. The assertion guards
    // the computed offset before the byte is changed.
    ASSERT_EQ(bytes[second + 8], 2);  // its version
    bytes[second + 8] = 3;
    gcFunction* g = kit.Function("g");
    EXPECT_FALSE(ReadList(g->body.list, bytes));
    ASSERT_EQ(g->body.list.GetCount(), 3u);
    const gcDoSetValue* middle = gcDoSetValue::Cast(g->body.list.head->GetNext());
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(middle->operation, 0);
    EXPECT_EQ(middle->target.Get(), nullptr);
    EXPECT_EQ(kit::Listing(g->body.list), "[Temp1] ??? 1.000\n ??? \n[Temp3] ??? 3.000\n");
}

TEST(gcStatementList, AssignCopiesOrderAndDisabledBitsAndEmptiesFromAnEmptyList) {
    ScriptKit kit;
    gcDoLog* comment = kit.Log(0, "note");
    gcFunction* f = kit.Function("f", {kit.Set(kit.Temp(1), kit.Number(1)), comment, kit.Break()});
    gcFunction* g = kit.Function("g", {kit.Break()});
    // Replaces the break that was there. The clones belong to the target's body and come from the
    // kit's pool, although the source belongs to another function.
    g->body.list.Assign(f->body.list);
    ASSERT_EQ(g->body.list.GetCount(), 3u);
    EXPECT_EQ(kit::Listing(g->body.list), "[Temp1] ??? 1.000\n// note\nbreak\n");
    EXPECT_TRUE(g->body.list.head->GetNext()->IsDisabled());
    EXPECT_NE(g->body.list.head, f->body.list.head);
    EXPECT_EQ(g->body.list.head->owner, &g->body);
    EXPECT_EQ(cMemPool::FindOwner(g->body.list.head), &kit.pool);

    gcStatementList empty(nullptr);
    g->body.list.Assign(empty);
    EXPECT_TRUE(g->body.list.IsEmpty());
}

TEST(gcStatementList, CountBeyondTheChunkFailsEmptyAndSkipsToTheChunkEnd) {
    ScriptKit kit;
    int lines = 0;
    // The sink is shared by the whole program and refers to a local counter, so it has to be
    // removed before the test ends.
    SetScriptLogSink([&](const std::string&) { ++lines; });
    // The count claims far more entries than the eight bytes left in the chunk. The list has to
    // come out empty, without the break it held before, and the reader has to go on at the word
    // behind the chunk.
    std::vector<uint8_t> bytes = kit::Bytes().Open(1).U32(0xFFFFFFFF).U32(0).U32(0).Close().U32(0xABCD).Get();
    gcFunction* f = kit.Function("f", {kit.Break()});
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    EXPECT_FALSE(f->body.list.Read(reader));
    EXPECT_TRUE(f->body.list.IsEmpty());
    EXPECT_EQ(reader.ReadUInt32(), 0xABCDu);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(lines, 1);
    SetScriptLogSink(nullptr);
}

TEST(gcStatementList, TreeNestedBeyondTheBoundReadsToItsLimit) {
    ScriptKit kit;
    int lines = 0;
    SetScriptLogSink([&](const std::string&) { ++lines; });
    // Operator 8 adds 1 to its operand, so the result counts the operators: 1 + 600 = 601. In the
    // tree that is read back, 511 operators on top of a default one worth 1.0 give 512.
    gcExpression* chain = kit.Number(1);
    for (int i = 0; i < 600; ++i) {
        chain = kit.Unary(8, chain);
    }
    gcFunction* f = kit.Function("f", {kit.Return(chain)});
    EXPECT_EQ(kit::Run(f->body).result, 601.0f);
    std::vector<uint8_t> bytes = kit::Written(*f);
    gcFunction* g = kit.Function("g");
    cMemoryStream stream(bytes);
    EXPECT_FALSE(g->Read(stream, &kit.pool));
    EXPECT_EQ(stream.GetPosition(), bytes.size());
    // One message covers the whole read, however many levels are left out.
    EXPECT_EQ(lines, 1);
    // The return and 511 operators read; the next one keeps its defaults
    // (a logical not of nothing: 1.0) and its operands are left out.
    EXPECT_EQ(kit::Run(g->body).result, 512.0f);
    SetScriptLogSink(nullptr);
}

TEST(gcStatementList, RunAllocatesNothing) {
    ScriptKit kit;
    gcFunction* callee = kit.Function("callee", {kit.Return(kit.Binary(10, kit.Param(1), kit.Number(0.5f)))});
    // The loop runs with Temp1 from 0 to 99 and adds half of it each time: 4950 * 0.5 = 2475.
    // Call, switch, range and loop are all in it, so each of them is covered by the allocation
    // check.
    gcFunction* f = kit.Function(
        "f", {kit.While(kit.Binary(2, kit.Temp(1), kit.Number(100)),
                        {kit.Set(kit.Temp(2), kit.Call(callee, {kit.Temp(1)}), gcDoSetValue::kAdd),
                         kit.Switch(kit.Temp(1), {kit.Case({kit.Range(kit.Number(0), kit.Number(9))}, {})}),
                         kit.Set(kit.Temp(1), kit.Number(1), gcDoSetValue::kAdd)}),
              kit.Return(kit.Temp(2))});
    const uint32_t used = kit.pool.dynamicAllocator.GetUsedBytes();
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    // Counting is on only around the run, and the result is checked afterwards, so that the test's
    // own allocations are not counted.
    const kit::RunResult run = kit::Run(f->body);
    CountingHeapAllocations() = false;
    EXPECT_EQ(run.result, 2475.0f);
    EXPECT_EQ(CountedHeapAllocations(), 0);
    // The counter sees what a run would allocate: a text rendered meanwhile.
    CountingHeapAllocations() = true;
    const std::string text = kit::Listing(f->body.list);
    CountingHeapAllocations() = false;
    EXPECT_GT(CountedHeapAllocations(), 0);
    // The pool has its own memory, so its use is compared separately with the amount taken before
    // the run.
    EXPECT_EQ(kit.pool.dynamicAllocator.GetUsedBytes(), used);
}

}  // namespace
