/*
 * Tests how RunWithArgs runs an event's statements on a parameter block and a context, and how an
 * event keeps its id when written, read and copied. A run depends on global state: the enable
 * counter, the stack of script frames, the nesting depth and the log sink. The tests check that
 * frames and depth are back where they were after a run, and those that change the counter or the
 * sink put them back themselves. The last test covers copying and resetting the parameter block.
 */
#include "game/script/gcEvent.h"

#include "cCore/cMemoryStream.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcScriptLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

namespace {

using kit::ScriptKit;

// The counter has to be exactly 1 for a run to start. With 0 or 2 the call returns 0 before it
// touches the block, so even the flags, which a real run clears, still hold the 3 set here.
TEST(gcEvent, CounterOtherThanOneRunsNothingAndLeavesTheBlock) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Set(kit.Temp(1), kit.Number(4)), kit.Return(kit.Number(9))});
    for (int32_t count : {0, 2}) {
        ScriptEnableCount = count;
        gcEventParams params;
        params.InitWithArguments(1, 2, 3, 4).flags = 3;
        gcEventContext context;
        EXPECT_EQ(gcStatementList::RunWithArgs(&f->body, &context, &params), 0.0f);
        EXPECT_EQ(params.flags, 3u);
        EXPECT_EQ(params.temp[0], 0.0f);
        EXPECT_EQ(gcScriptFrame::Current(), nullptr);
    }
    // The counter is global, so this restores it for later tests as well as for the run below.
    ScriptEnableCount = 1;
    const kit::RunResult run = kit::Run(f->body);
    EXPECT_EQ(run.result, 9.0f);
    EXPECT_EQ(run.params.temp[0], 4.0f);

    // An empty list also returns before the flags are cleared.
    gcFunction* empty = kit.Function("empty");
    gcEventParams params;
    params.InitWithArguments(0, 0, 0, 0).flags = 3;
    EXPECT_EQ(gcStatementList::RunWithArgs(&empty->body, nullptr, &params), 0.0f);
    EXPECT_EQ(params.flags, 3u);
    EXPECT_EQ(gcStatementList::RunWithArgs(&f->body, nullptr, nullptr), 0.0f);  // no block
}

// The inner call adds its own arguments, 10 + 5 = 15, while the outer run must still find 3 and 7
// in its params afterwards. The context is shared, so the handled flag cleared inside shows
// outside.
TEST(gcEvent, NestedRunsHaveTheirOwnArgumentsAndShareTheContext) {
    ScriptKit kit;
    gcFunction* inner = kit.Function(
        "inner", {kit.Set(kit.Handled(), kit.Number(0)), kit.Return(kit.Binary(8, kit.Param(1), kit.Param(4)))});
    gcFunction* outer = kit.Function(
        "outer", {kit.Set(kit.Temp(1), kit.Call(inner, {kit.Number(10), nullptr, nullptr, kit.Number(5)})),
                  kit.Set(kit.Temp(2), kit.Param(1)), kit.Set(kit.Temp(3), kit.Param(4))});
    for (const kit::RunResult& run : kit::RunBothWays(*outer, 3, 0, 0, 7)) {
        EXPECT_EQ(run.params.temp[0], 15.0f);
        EXPECT_EQ(run.params.temp[1], 3.0f);
        EXPECT_EQ(run.params.temp[2], 7.0f);
        EXPECT_EQ(run.context.eventHandled, 0);
    }
}

// The break skips the return of 5, so the call gives back the result already in the block, preset
// here to 4. No loop is there to use up the break flag, and it stays set in the block.
TEST(gcEvent, TopLevelBreakEndsTheEventWithTheBlocksResult) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Break(), kit.Return(kit.Number(5))});
    gcEventParams params;
    params.InitWithArguments(0, 0, 0, 0).result = 4.0f;
    EXPECT_EQ(gcStatementList::RunWithArgs(&f->body, nullptr, &params), 4.0f);
    EXPECT_EQ(params.flags, gcEventParams::kBreakFlag);
    // The next run starts with the flags cleared.
    gcFunction* g = kit.Function("g", {kit.Return(kit.Number(6))});
    // The same block is used again with the break flag still set. If it were not cleared at the
    // start, the run could end before its return.
    EXPECT_EQ(gcStatementList::RunWithArgs(&g->body, nullptr, &params), 6.0f);
}

TEST(gcEvent, FrameShowsTheRunningEventAndIsPoppedAfterIt) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Return(kit.Number(1))});
    gcEventContext context;
    gcEventParams params;
    params.InitWithArguments(0, 0, 0, 0);
    gcScriptFrame outer;
    // Pushed by hand to play an outer run. The nested run below pushes a frame of its own and must
    // leave this one on top again.
    gcScriptFrame::Push(outer, &context, &params, &f->body);
    EXPECT_EQ(gcScriptFrame::GetEvent(), &f->body);
    EXPECT_EQ(gcScriptFrame::GetContext(), &context);
    EXPECT_EQ(gcScriptFrame::GetParams(), &params);
    gcEventParams inner;
    inner.InitWithArguments(0, 0, 0, 0);
    gcStatementList::RunWithArgs(&f->body, nullptr, &inner);
    EXPECT_EQ(gcScriptFrame::Current(), &outer);
    // The frame is a local variable, so it has to be popped before the function ends, or the stack
    // would keep pointing at it.
    gcScriptFrame::Pop(outer);
    EXPECT_EQ(gcScriptFrame::GetEvent(), nullptr);
    EXPECT_EQ(gcScriptFrame::GetParams(), nullptr);
}

TEST(gcEvent, KeepsItsFirstIdAndACopyGetsItsOwn) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Break()});
    gcEvent& event = f->body;
    // A fixed seed makes the generated id repeatable, so it can be compared with a constant. The
    // event gets its id on the first write, and the second write must keep it.
    SeedUniqueWord(0);
    kit::Written(event);
    EXPECT_EQ(event.id, (cGUID{0x5208F10Fu, 0xE9574F4Eu}));
    const std::vector<uint8_t> first = kit::Written(event);
    EXPECT_EQ(event.id, (cGUID{0x5208F10Fu, 0xE9574F4Eu}));
    EXPECT_TRUE(kit::SameBytes(first, kit::Written(event)));

    gcEvent copy(nullptr, nullptr);
    // The copy takes over the statements but not the id, which stays null until the copy is
    // written for the first time.
    copy.CopyFrom(&event);
    EXPECT_TRUE(copy.id.IsNull());
    EXPECT_EQ(copy.list.GetCount(), 1u);
    kit::Written(copy);
    EXPECT_FALSE(copy.id.IsNull());
    EXPECT_NE(copy.id, event.id);

    gcEvent read(nullptr, nullptr);
    cMemoryStream stream(first);
    EXPECT_TRUE(read.Read(stream, nullptr));
    EXPECT_EQ(read.id, event.id);
    EXPECT_EQ(kit::Listing(read.list), "break\n");
}

// A chunk of version 3 is refused, yet the stream must still end up behind it. The extra word
// after the chunk makes this visible: the position has to be 4 bytes before the end.
TEST(gcEvent, OtherVersionIsSkippedAndKeepsListAndId) {
    ScriptKit kit;
    gcFunction* f = kit.Function("f", {kit.Break()});
    f->body.id = cGUID{1, 2};
    const std::vector<uint8_t> bytes = kit::Bytes().Open(3).U32(0).Close().U32(0x1234).Get();
    cMemoryStream stream(bytes);
    EXPECT_FALSE(f->body.Read(stream, &kit.pool));
    EXPECT_EQ(stream.GetPosition(), bytes.size() - 4);
    EXPECT_EQ(f->body.list.GetCount(), 1u);
    EXPECT_EQ(f->body.id, (cGUID{1, 2}));
    char name[20];
    f->body.GetDisplayName(name);
    EXPECT_STREQ(name, "");
    gcEvent named(nullptr, "OnStarted");
    named.GetDisplayName(name);
    EXPECT_STREQ(name, "OnStarted");
}

TEST(gcEvent, EndlessRecursionIsDroppedAtTheNestingBound) {
    ScriptKit kit;
    std::vector<std::string> lines;
    SetScriptLogSink([&](const std::string& line) { lines.push_back(line); });
    gcFunction* self = kit.Function("self");
    // Added after creation, because the call needs the function it stands in to exist already.
    kit::ScriptKit::Append(self->body.list, {kit.Set(kit.Temp(1), kit.Call(self)), kit.Return(kit.Number(2))});
    gcFunction* f = kit.Function("f", {kit.Set(kit.Temp(1), kit.Call(self)), kit.Set(kit.Temp(2), kit.Number(1))});
    for (const kit::RunResult& run : kit::RunBothWays(*f)) {
        // The call at the bound is dropped, and the levels above it carry on to their own return,
        // so the outermost call still yields 2.
        EXPECT_EQ(run.params.temp[0], 2.0f);
        EXPECT_EQ(run.params.temp[1], 1.0f);
    }
    EXPECT_EQ(lines.size(), 2u);  // one per outermost run
    EXPECT_EQ(ScriptRunDepth, 0u);

    // fn(n) = n > 0 ? fn(n - 1) + 1 : 0
    gcFunction* count = kit.Function("count");
    kit::ScriptKit::Append(
        count->body.list,
        {kit.If(kit.Binary(6, kit.Param(1), kit.Number(0)),
                {kit.Return(kit.Binary(8, kit.Call(count, {kit.Binary(9, kit.Param(1), kit.Number(1))}),
                                       kit.Number(1)))}),
         kit.Return(kit.Number(0))});
    // A depth of 100 stays within the bound: every level adds 1 up to 100, and no further line is
    // logged.
    for (const kit::RunResult& run : kit::RunBothWays(*count, 100)) {
        EXPECT_EQ(run.result, 100.0f);
    }
    EXPECT_EQ(lines.size(), 2u);
    // The sink refers to the local list of lines, so it has to be removed before that list goes
    // out of scope.
    SetScriptLogSink(nullptr);
}

TEST(gcEvent, ParameterBlockCopiesEveryField) {
    gcEventParams source;
    source.InitWithArguments(1, 2, 3, 4);
    // The highest and the lowest bit are both set, so a copy that lost either end of the word
    // would show.
    source.flags = 0x80000001u;
    source.result = 5;
    source.temp[4] = 6;
    // Serves merely as a recognisable address for the pointer fields; the test compares it and
    // does not use it as an object.
    cBase* object = reinterpret_cast<cBase*>(&source);
    source.iterator = object;
    source.tempObject[4] = object;
    source.enumParam[1].container.value = 0x10007;
    source.enumParam[1].key = 0x10003;
    gcEventParams copy(source);
    EXPECT_EQ(copy.flags, source.flags);
    EXPECT_EQ(copy.result, 5.0f);
    EXPECT_EQ(copy.param[3], 4.0f);
    EXPECT_EQ(copy.temp[4], 6.0f);
    EXPECT_EQ(copy.iterator, object);
    EXPECT_EQ(copy.tempObject[4], object);
    EXPECT_EQ(copy.enumParam[1].container.value, 0x10007u);
    EXPECT_EQ(copy.enumParam[1].key, 0x10003u);
    // Setting the arguments resets the rest of the block too: the flags, the iterator and the enum
    // key copied above must be gone.
    copy.InitWithArguments(9, 0, 0, 0);
    EXPECT_EQ(copy.flags, 0u);
    EXPECT_EQ(copy.iterator, nullptr);
    EXPECT_EQ(copy.enumParam[1].key, 0u);
    EXPECT_EQ(copy.param[0], 9.0f);

    const gcEventContext context(object, nullptr, nullptr);
    EXPECT_EQ(context.initiator, object);
    // A new context starts out as handled, and a script clears the flag by assigning 0.
    EXPECT_EQ(context.eventHandled, 1);
    EXPECT_EQ(context.eventString, nullptr);
}

}  // namespace
