// The console statement and value: chunks of every version with the screen
// size rewrite, the texts, and the operations and queries that need no
// video device.
#include "game/flow/gcConsoleNodes.h"

#include "cCore/cApplication.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cCommandLine.h"
#include "cCore/cConfigBase.h"
#include "cCore/cLanguage.h"
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eInputState.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/video/materials/eMaterialDevice.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcStatisticsFiles.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitFlowScript.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace {

// Each test starts from cleared application globals, script console state and script flag, plus a
// fresh input record, because the operations under test write straight into process-wide state.
// Statements and operands are built through trace.script, and the trace's order shows which
// operand was evaluated last.
class Console : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        ResetApplicationGlobals();
        SetScriptConsoleState(0);
        SetScriptFlag(0);
        FreshInput();
    }
    void TearDown() override {
        ResetApplicationGlobals();
        SetScriptConsoleState(0);
        SetScriptFlag(0);
        // Operation 15 switches debug mode on and operation 32 overwrites the model light factors,
        // so both are put back here as well; otherwise they would carry over into whichever test
        // runs next.
        DebugModeEnabled = 0;
        ModelLightFactors() = eModelLightFactors{};
        FreshInput();
        FlowTest::TearDown();
    }
    // Operands may be left out: a null one prints as 0 in the statement's text, as Op(33) shows in
    // Texts.
    gcDoConsoleOp* Op(uint32_t code, gcExpression* a = nullptr, gcExpression* b = nullptr) {
        return kit::ConsoleOp(trace.script, code, a, b);
    }
    gcValConsoleInfo* Info(uint32_t query) {
        return kit::ConsoleInfo(trace.script, query);
    }
    // An operand that stores its value in the trace's order and yields it: the
    // order keeps the value of the operand evaluated last.
    gcExpression* Marked(float value) {
        return trace.script.Set(trace.script.Var(trace.order), trace.script.Number(value));
    }
    // A chunk of version holding fields up to the version's.
    std::vector<uint8_t> OldChunk(uint32_t version, uint32_t code, float firstValue) {
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, version);
        // The qualified call writes just the base action's fields. The statement's own Write would
        // produce the current layout, while the lines below lay out the fields of the requested
        // version by hand.
        Op(0)->gcAction::Write(stream);
        chunk.WriteUInt32(code);
        // Version 1 has no operand at all, so the value passed in is dropped and the statement
        // reads back with 0. A throwaway statement supplies the operand in its stored form.
        if (version >= 2) Op(0, trace.script.Number(firstValue))->first.WriteInChunk(chunk);
        if (version == 3) chunk.WriteUInt32(0xDEADBEEF);  // skipped
        // From version 5 on, the chunk goes on with a zero word, an empty second operand and two
        // null owned pointers. Version 4 ends after the first operand, without the extra word of
        // version 3.
        if (version >= 5) {
            chunk.WriteUInt32(0);
            gcOperand(nullptr).WriteInChunk(chunk);
            cOwnedPtr(nullptr).Write(chunk);
            cOwnedPtr(nullptr).Write(chunk);
        }
        chunk.End();
        return stream.Bytes();
    }
};

TEST_F(Console, ChunksOfEveryVersionAndTheScreenSizeRewrite) {
    // Two different operand numbers and a mode of 1 give the round trip distinct, non-zero fields,
    // so swapped operands or a lost mode can be told apart.
    gcDoConsoleOp* full = Op(31, trace.script.Number(2.0f), trace.script.Number(3.0f));
    full->operandMode = 1;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*full));
    gcValConsoleInfo* info = Info(21);
    info->operandMode = 1;
    info->operand.SetChild(trace.script.Number(4.0f));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*info));

    // code is what the chunk stores, code2 what the statement holds after Read, ok what Read
    // returns, and text how the statement then prints.
    struct Case {
        uint32_t version, code;
        bool ok;
        uint32_t code2;
        const char* text;
    };
    // Below version 6, codes 11, 12, 13 and 16 all become 11 with a fixed size that replaces any
    // stored operand: version 5 with code 12 and operand 7 reads as 11 with 800 and 600. Other
    // codes keep their operand, and from version 6 code 13 stays 13. Version 7 is refused. The
    // question marks are escaped because two of them followed by an opening parenthesis form a
    // trigraph, which older language modes turn into a bracket.
    const Case cases[] = {
        {1, 17, true, 17, "Console.\?\?\?( 0 )"},
        {2, 17, true, 17, "Console.\?\?\?( 7.000 )"},
        {3, 17, true, 17, "Console.\?\?\?( 7.000 )"},
        {4, 14, true, 14, "Console.\?\?\?( 7.000 )"},
        {5, 13, true, 11, "Console.\?\?\?( 1024.000, 1024.000 )"},
        {5, 12, true, 11, "Console.\?\?\?( 800.000, 600.000 )"},
        {4, 16, true, 11, "Console.\?\?\?( 1280.000, 1024.000 )"},
        {1, 11, true, 11, "Console.\?\?\?( 640.000, 480.000 )"},
        {5, 15, true, 15, "Console.\?\?\?( 7.000 )"},
        {6, 13, true, 13, "Console.\?\?\?(  )"},
        {7, 13, false, 0, "Console.\?\?\?(  )"},
    };
    for (const Case& c : cases) {
        cMemoryStream in(OldChunk(c.version, c.code, 7.0f));
        // The target starts with code 0, which is why the refused version 7 expects operation 0: a
        // failed Read must leave the code alone.
        gcDoConsoleOp* read = Op(0);
        EXPECT_EQ(read->Read(in, &trace.script.pool), c.ok) << c.version << " " << c.code;
        EXPECT_EQ(read->operation, c.code2) << c.version << " " << c.code;
        EXPECT_EQ(kit::Text(*read), c.text) << c.version << " " << c.code;
    }
    // Console info 1 and 2: queries 11 and 12 read as 10.
    for (uint32_t version : {1u, 2u}) {
        for (uint32_t query : {11u, 12u, 13u}) {
            cMemoryStream stream;
            {
                cChunkWriter chunk;
                chunk.Begin(stream, version);
                // As in OldChunk, only the base value's part is written by its own method; the
                // query and the later fields follow by hand. Version 1 ends after the query, while
                // version 2 adds a zero word, an empty operand and a null pointer.
                info->gcValue::Write(stream);
                chunk.WriteUInt32(query);
                if (version == 2) {
                    chunk.WriteUInt32(0);
                    gcOperand(nullptr).WriteInChunk(chunk);
                    cOwnedPtr(nullptr).Write(chunk);
                }
                chunk.End();
            }
            cMemoryStream in(stream.Bytes());
            gcValConsoleInfo* read = Info(0);
            ASSERT_TRUE(read->Read(in, &trace.script.pool));
            // Query 13 is the control: it has to come through unchanged, so the rewrite to 10 may
            // not reach past 12.
            EXPECT_EQ(read->query, query == 13 ? 13u : 10u);
        }
    }
}

TEST_F(Console, Texts) {
    // The code decides how many operands are printed, not how many are set. Code 2 holds an
    // operand yet prints none, code 33 holds none yet prints two zeros, and code 36 prints one.
    const std::pair<gcExpression*, std::string> cases[] = {
        {Op(2, trace.script.Number(1.0f)), "Console.\?\?\?(  )"},
        {Op(11, trace.script.Number(1.0f)), "Console.\?\?\?( 1.000, 0 )"},
        {Op(33), "Console.\?\?\?( 0, 0 )"},
        {Op(36, trace.script.Number(2.0f)), "Console.\?\?\?( 2.000 )"},
        {Info(22), "ConsoleInfo.\?\?\?( 0 )"},
        {Info(20), "ConsoleInfo.\?\?\?(  )"},
    };
    for (const auto& [node, text] : cases) EXPECT_EQ(kit::Text(*node), text);
    gcDoConsoleOp* objects = Op(25, trace.script.Number(1.0f), trace.script.Number(2.0f));
    // Mode 1 prints the object references in place of the numbers. No object is set, so each shows
    // as none although the operands hold 1 and 2.
    objects->operandMode = 1;
    EXPECT_EQ(kit::Text(*objects), "Console.\?\?\?( <none>, <none> )");
    objects->operation = 26;  // only 25 shows the second object
    EXPECT_EQ(kit::Text(*objects), "Console.\?\?\?( <none>, 2.000 )");
    gcValConsoleInfo* info = Info(23);
    info->operandMode = 1;
    EXPECT_EQ(kit::Text(*info), "ConsoleInfo.\?\?\?( <none> )");
}

TEST_F(Console, FlagsStatesAndRumble) {
    EXPECT_EQ(Op(34)->Evaluate(), 0.0f);
    EXPECT_TRUE(GetQuitSeen());
    EXPECT_EQ(Info(15)->Evaluate(), 0.0f);
    Op(18)->Evaluate();
    EXPECT_EQ(Info(15)->Evaluate(), 1.0f);
    SetRestarted(1);
    EXPECT_EQ(Info(16)->Evaluate(), 1.0f);
    // Each pair is an operation code and the one query among 1 to 3 that must answer 1 afterwards.
    // Codes 6 and 8 both lead to query 3, so code 9 runs again between them; without it, an
    // operation 8 that did nothing would still pass.
    const std::pair<uint32_t, float> states[] = {{5, 1.0f}, {9, 2.0f}, {6, 3.0f}, {9, 2.0f}, {8, 3.0f}};
    for (const auto& [code, query] : states) {
        Op(code)->Evaluate();
        for (uint32_t q = 1; q <= 3; ++q) EXPECT_EQ(Info(q)->Evaluate(), q == query ? 1.0f : 0.0f) << code;
    }
    Op(12)->Evaluate();
    EXPECT_EQ(Info(12)->Evaluate(), 1.0f);
    // The operand is 2 but the flag must become 1: a non-zero operand switches debug mode on and
    // is not stored as it stands.
    Op(15, trace.script.Number(2.0f))->Evaluate();
    EXPECT_EQ(DebugModeEnabled, 1);
    for (uint32_t q : {4u, 5u, 6u}) EXPECT_EQ(Info(q)->Evaluate(), 1.0f);
    for (uint32_t q : {17u, 20u, 25u, 32u}) EXPECT_EQ(Info(q)->Evaluate(), 0.0f);

    // Rumble: the count (second) before the device; the product saturates.
    eInputRecords& input = GetInputRecords();
    trace.Clear();
    // The first operand picks the gamepad and the second gives the amount, at 200 ticks a unit: 3
    // becomes 600. Since the amount is evaluated first, the order is left holding the gamepad's 2.
    Op(31, Marked(2.0f), Marked(3.0f))->Evaluate();
    EXPECT_EQ(trace.Order(), "2");  // the device last
    EXPECT_EQ(input.gamepads[2].rumbleTicks, 600);
    // 1e8 times 200 is 2e10, far beyond a 32-bit integer, so the count has to stop at the largest
    // value; the negative case below stops at the smallest.
    Op(31, trace.script.Number(1.0f), trace.script.Number(1e8f))->Evaluate();
    EXPECT_EQ(input.gamepads[1].rumbleTicks, std::numeric_limits<int32_t>::max());
    Op(31, trace.script.Number(0.0f), trace.script.Number(-1e8f))->Evaluate();
    EXPECT_EQ(input.gamepads[0].rumbleTicks, std::numeric_limits<int32_t>::min());
    // Gamepads are numbered 0 to 3. Numbers 4 and -1 must be ignored and not clamped, which pad 3
    // would show for the 4 by holding 600.
    Op(31, trace.script.Number(4.0f), trace.script.Number(3.0f))->Evaluate();
    Op(31, trace.script.Number(-1.0f), trace.script.Number(3.0f))->Evaluate();
    EXPECT_EQ(input.gamepads[3].rumbleTicks, 0);

    Op(32, trace.script.Number(0.5f), trace.script.Number(4.0f))->Evaluate();
    EXPECT_EQ(ModelLightFactors().ambient, 0.5f);
    EXPECT_EQ(ModelLightFactors().directional, 4.0f);

    // Codes without operations return 0.0 and evaluate nothing.
    trace.Clear();
    for (uint32_t code : {2u, 3u, 19u, 24u, 30u, 99u}) {
        EXPECT_EQ(Op(code, Marked(1.0f), Marked(1.0f))->Evaluate(), 0.0f);
    }
    EXPECT_EQ(trace.Order(), "");
    EXPECT_EQ(Info(99)->Evaluate(), 0.0f);
}

TEST_F(Console, LanguageWritesItsWordIntoTheDataRoot) {
    kit::TempFolder folder;
    ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
    // A configuration offering English and Italian.
    cConfigBase offered;
    // Constructing a cConfigBase makes it the current configuration, so the entries set on this
    // local object are the ones the operation consults.
    ASSERT_EQ(GetConfiguration(), &offered);
    offered.languageAvailable[5] = true;
    // Index 1 is not offered and falls back to language 0. The second switch to 5 matters: with 5
    // current, the out-of-range 14 can be seen to keep the language, where a fallback would give
    // 0.
    struct Case {
        float index;
        uint32_t language;
        const char* word;
    };
    // 14 is outside the languages: the current one stays and its word is written.
    const Case cases[] = {{5, 5, "italian"}, {1, 0, "english"}, {5, 5, "italian"}, {14, 5, "italian"},
                          {0, 0, "english"}};
    for (const Case& c : cases) {
        Op(17, trace.script.Number(c.index))->Evaluate();
        EXPECT_EQ(GetCurrentLanguage(), c.language) << c.index;
        bool ok = false;
        EXPECT_EQ(folder.ReadFile("language.bin", &ok), c.word) << c.index;
        EXPECT_TRUE(ok);
    }
    // A root that cannot be written: nothing written, the language still set.
    ASSERT_TRUE(SetDataFolder((folder / "missing").c_str()));
    Op(17, trace.script.Number(5.0f))->Evaluate();
    EXPECT_EQ(GetCurrentLanguage(), 5u);
    // Starts as true so that the false expected below has to come from ReadFile; in the loop above
    // the flag starts as false for the same reason.
    bool ok = true;
    folder.ReadFile("missing/language.bin", &ok);
    EXPECT_FALSE(ok);
    SetLanguage(0);
    ASSERT_TRUE(SetDataFolder(""));
}

TEST_F(Console, ShadowLightTakesThePitchFirstAsHeadingAndPitch) {
    // The direction is global and other code may read it, so it is saved here and written back at
    // the end of the test.
    const cVector3 saved = ShadowLightDirection();
    trace.Clear();
    Op(33, Marked(90.0f), Marked(-45.0f))->Evaluate();
    EXPECT_EQ(trace.Order(), "90");  // the heading last
    // The expected vector comes from the same heading and pitch conversion, which pins the operand
    // order. The checks after it use plain trigonometry, so a mistake inside the conversion would
    // be noticed too.
    cVector3 expected{0, 0, 0, 0};
    expected.SetFromHeadingPitch(90.0f, -45.0f);
    const cVector3 direction = ShadowLightDirection();
    EXPECT_NEAR(direction.x, expected.x, 1e-6f);
    EXPECT_NEAR(direction.y, expected.y, 1e-6f);
    EXPECT_NEAR(direction.z, expected.z, 1e-6f);
    // Pointing down at 45 degrees, a quarter turn from heading 0.
    EXPECT_NEAR(direction.z, -0.70710678f, 1e-5f);
    // The horizontal part has length cos 45, about 0.7071. With y close to 0 it lies wholly along
    // x, and the sign of x is left to the comparison with the converted vector.
    EXPECT_NEAR(std::fabs(direction.x) + std::fabs(direction.y), 0.70710678f, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    ShadowLightDirection() = saved;
}

TEST_F(Console, StatisticsFilesSaveAndLoadTheGamesExternalVariables) {
    kit::TempFolder folder;
    ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
    gcExternalVariable* wins = trace.script.External("Wins", 3.0f);
    // The variable lives in the script factory's group 3, not in the game's own group. Pointing
    // the game's slot at group 3 lets operations 37 and 38 find it; the own group is kept so it
    // can be put back.
    cGroup* own = game->groups[gcGame::kExternalVariableGroupSlot];
    game->groups[gcGame::kExternalVariableGroupSlot] = trace.script.factory->groups[3];
    EXPECT_EQ(Op(37)->Evaluate(), 0.0f);
    bool saved = false;
    const std::string text = folder.ReadFile("data.bin", &saved);
    // Changed after saving, so that a 3 found after operation 38 can have come only from the file.
    wins->value = 9.0f;
    EXPECT_EQ(Op(38)->Evaluate(), 0.0f);
    const float loaded = wins->value;
    // Put back before the assertion below, which would leave the test at once on failure and let
    // the game keep a group it does not own. The results are held in locals and checked
    // afterwards.
    game->groups[gcGame::kExternalVariableGroupSlot] = own;
    ASSERT_TRUE(SetDataFolder(""));
    EXPECT_TRUE(saved);
    // The group is written out again after loading, when the variable is back at 3, so this also
    // fails if the load left it at 9.
    EXPECT_EQ(text, WriteStatisticsText(*trace.script.factory->groups[3]));
    EXPECT_EQ(loaded, 3.0f) << "the saved value comes back";
}

TEST_F(Console, CommandLineAndLanguageQueries) {
    const struct {
        const char* line;
        float demo, europe;
    } lines[] = {{"game.exe /demo", 1.0f, 0.0f}, {"game.exe /europe", 0.0f, 1.0f}, {"game.exe", 0.0f, 0.0f}};
    for (const auto& l : lines) {
        SetCommandLine(l.line);
        EXPECT_EQ(Info(0)->Evaluate(), l.demo) << l.line;
        EXPECT_EQ(Info(7)->Evaluate(), l.europe) << l.line;
    }
    SetCommandLine(nullptr);
    // Query 9 is the configuration's map entry for the current language.
    cConfigBase offered;
    ASSERT_EQ(GetConfiguration(), &offered);
    offered.languageAvailable[5] = true;
    // 11 differs from the language index 5, so an answer to query 9 cannot be mistaken for that of
    // query 8.
    offered.languageMap[5] = 11;
    SetLanguage(5);
    EXPECT_EQ(Info(8)->Evaluate(), 5.0f);
    EXPECT_EQ(Info(9)->Evaluate(), 11.0f);
    SetLanguage(0);
    EXPECT_EQ(Info(9)->Evaluate(), float(offered.languageMap[0]));
}

TEST_F(Console, TheLocalDateIsReadAtEachEvaluation) {
    // 2024-03-01 12:00 UTC: the first of March in every zone within twelve hours.
    static int64_t now = 1709294400;
    // A lambda without captures can still read now because it is static. Moving now forward
    // therefore changes what the next evaluation sees, with no second installation.
    InstallConsoleCalendarClock([] { return now; });
    EXPECT_EQ(Info(28)->Evaluate(), 1.0f);
    EXPECT_EQ(Info(29)->Evaluate(), 3.0f);
    EXPECT_EQ(Info(30)->Evaluate(), 2024.0f);
    // Query 31 counts days from zero: January's 31 and February's 29 come before the first of
    // March, giving 60. Adding 305 days gives 365, the last day of a leap year, whereas the month
    // and the day of the month count from one.
    EXPECT_EQ(Info(31)->Evaluate(), 60.0f);  // a leap year's February
    now += 305 * 86400;                       // 2024-12-31
    EXPECT_EQ(Info(31)->Evaluate(), 365.0f);
    EXPECT_EQ(Info(29)->Evaluate(), 12.0f);
    InstallConsoleCalendarClock(nullptr);
}

}  // namespace
