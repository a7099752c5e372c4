/*
 * Exercises saving and loading of the statistics text and the two score-table blocks against real
 * files in a temporary folder. The fixture sets up three external variables and two filled tables,
 * reached through handles in the settings, and collects log lines, so a test can tell a silent
 * skip from a reported failure. A save goes through data.bin, highscore.bin and tournament.bin in
 * that order, and a load needs data.bin before it looks at the score files. Tests usually save,
 * overwrite the values in memory, load, and then check which values came back.
 */
#include "game/flow/gcStatisticsFiles.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "platform/os/FileSystem.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A score table of four slots: a Byte, an empty slot, a Float and a
// StringBuffer column, two rows.
struct ScoreTable {
    gcTableTemplate table;

    // Resizing leaves the slots empty, and slot 1 is deliberately not filled, so the bit form has
    // to carry a gap between columns.
    ScoreTable() {
        EXPECT_TRUE(table.columns.Resize(4));
        EXPECT_TRUE(table.rows.Resize(2));
        auto* bytes = new gcTableColumnByte;
        auto* floats = new gcTableColumnFloat;
        auto* names = new gcTableColumnStringBuffer;
        // Leaves room for the 1100-character names used further down, so that those overflow the
        // file block and not the column itself.
        names->bufferLength = 2048;
        EXPECT_TRUE(bytes->Resize(2) && floats->Resize(2) && names->Resize(2));
        table.columns.SetElement(0, bytes);
        table.columns.SetElement(2, floats);
        table.columns.SetElement(3, names);
        // The settings name a table by handle, so it has to be registered before SetUp asks for
        // that handle; the destructor undoes it.
        EXPECT_TRUE(table.RegisterHandle());
        Fill(7, 1.5f, u"Ann");
    }
    ~ScoreTable() { table.UnregisterHandle(); }

    // Writes row 1 and leaves row 0 as Resize made it. The byte goes in as a float because the
    // columns share one numeric setter.
    void Fill(int32_t byte, float number, const char16_t* name) {
        table.GetColumn(0)->SetFloat(1, float(byte));
        table.GetColumn(2)->SetFloat(1, number);
        table.GetColumn(3)->SetText(1, name, 0);
    }
    float Byte() const { return table.GetColumn(0)->GetFloat(1); }
    float Number() const { return table.GetColumn(2)->GetFloat(1); }
    // The buffer holds 64 characters, so the tests put a short name back before they call this on
    // a table that held a long one.
    std::u16string Name() const {
        char16_t text[64];
        table.GetColumn(3)->GetText(1, text, 64);
        return text;
    }
};

class StatisticsFiles : public testing::Test {
protected:
    kit::ScriptKit script;
    kit::TempFolder folder;
    gcGameSettings settings;
    ScoreTable high;
    ScoreTable tournament;
    gcExternalVariable* wins = nullptr;
    gcExternalVariable* time = nullptr;
    gcExternalVariable* fallback = nullptr;
    std::vector<std::string> lines;

    // The ids are chosen for the parser: 42 is 0x2A, the second pair uses the full 32 bits of a
    // word, and (123, 123) is the id a line falls back to when its words can't be scanned.
    void SetUp() override {
        ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        wins = Variable(42, 7, 3.25f);
        // Too small for four decimals: it is written as -0.0000 and comes back as negative zero,
        // which compares equal to 0.
        time = Variable(0xABCDEF01u, 0xFFFFFFFFu, -0.00004f);
        fallback = Variable(123, 123, 12.5f);
        settings.highScoreTable = high.table.GetHandle();
        settings.tournamentTable = tournament.table.GetHandle();
    }
    // The sink captures the fixture, so it has to go before the fixture does. An installed file
    // system may be a local of the test body and already destroyed, so it is replaced before the
    // data folder changes.
    void TearDown() override {
        SetFlowLogSink({});
        platform::SetFileSystem(nullptr);
        ASSERT_TRUE(SetDataFolder(""));
    }

    gcExternalVariable* Variable(uint32_t word0, uint32_t word1, float value) {
        gcExternalVariable* variable = script.External("External", value);
        // The handle table files objects by id: the id changes outside it.
        variable->UnregisterHandle();
        variable->id = cGUID{word0, word1};
        EXPECT_TRUE(variable->RegisterHandle());
        return variable;
    }
    cGroup* Externals() const { return script.factory->groups[3]; }
    void Save() { SaveStatisticsFiles(Externals(), settings); }
    void Load() { LoadStatisticsFiles(Externals(), settings); }
    // Loads text as "data.bin".
    void Read(const std::string& text) {
        // A failed assertion leaves just this helper: the load is skipped, but the calling test
        // goes on.
        ASSERT_TRUE(folder.WriteFile("data.bin", text));
        Load();
    }
    std::string File(const char* name, bool* ok = nullptr) const { return folder.ReadFile(name, ok); }
};

// An id is written as two words of eight upper-case hex digits, first word first, so 42 and 7 give
// 0000002A00000007. The value follows with four decimals.
TEST_F(StatisticsFiles, DataTextHoldsOneLinePerVariableInRingOrder) {
    EXPECT_EQ(WriteStatisticsText(*Externals()),
              "0000002A00000007=3.2500\n"
              "ABCDEF01FFFFFFFF=-0.0000\n"
              "0000007B0000007B=12.5000\n");
}

// Each text is read into freshly set variables; the cases give the values after it.
TEST_F(StatisticsFiles, DataLinesSetTheVariablesTheirIdsName) {
    // Exactly one piece without '=', so it is ignored and the rest of the same line is parsed as
    // if it were a line of its own.
    const std::string longPiece(kStatisticsPieceLength, 'x');
    struct Case {
        const char* what;
        std::string text;
        float wins, time, fallback;
    };
    // Words that aren't scanned keep 123: "7B=6" scans 0x7B, which is 123, leaves the second word
    // at 123 and so reaches the fallback. In the blank-padded case the id text takes 17 characters
    // and the padding fills the piece, so the 8 lands in the next piece and the value is blank.
    // The zero-character case passes its length, 16 + 1 + 3 = 20, because the string would
    // otherwise end at the zero.
    const Case cases[] = {
        {"a line sets its variable", "0000002A00000007=7\n", 7.0f, 1.0f, 1.0f},
        {"no '=': ignored", "0000002A000000077\n", 1.0f, 1.0f, 1.0f},
        {"'=' first looks for (123, 123)", "=5\n", 1.0f, 1.0f, 5.0f},
        {"an unscanned second word stays 123", "7B=6\n", 1.0f, 1.0f, 6.0f},
        {"blanks, lower case, no line feed at the end", " 2a 7 = -2.5e1", -25.0f, 1.0f, 1.0f},
        {"unknown ids are ignored", "0000002A00000008=9\n", 1.0f, 1.0f, 1.0f},
        {"no number gives 0", "ABCDEF01FFFFFFFF=inf\n0000002A00000007=nan\n", 0.0f, 0.0f, 1.0f},
        {"a line of 600 is two pieces", longPiece + "0000002A00000007=9\n", 9.0f, 1.0f, 1.0f},
        {"the second piece is no number", "0000002A00000007=" + std::string(kStatisticsPieceLength - 17, ' ') +
                                              "8\n", 0.0f, 1.0f, 1.0f},
        {"a zero character ends the piece", std::string("0000002A00000007\0=4\n", 20), 1.0f, 1.0f, 1.0f},
        {"the last line wins", "=1.5\n=2.5\n", 1.0f, 1.0f, 2.5f},
    };
    for (const Case& c : cases) {
        // Starting from 1 makes both effects visible: an ignored line leaves 1, while a line whose
        // value is no number stores 0.
        wins->value = time->value = fallback->value = 1.0f;
        Read(c.text);
        EXPECT_EQ(wins->value, c.wins) << c.what;
        EXPECT_EQ(time->value, c.time) << c.what;
        EXPECT_EQ(fallback->value, c.fallback) << c.what;
    }
    // 1e40 is beyond the largest float, about 3.4e38. Unlike the text "inf", which counts as no
    // number, it is stored as infinity.
    Read("0000002A00000007=1e40\n");
    EXPECT_TRUE(std::isinf(wins->value) && wins->value > 0) << "out of range is infinity, stored";
}

TEST_F(StatisticsFiles, SaveAndLoadCarryTheVariablesAndBothTables) {
    // Makes the two tables differ, so that swapping their files would show.
    tournament.Fill(3, -4.0f, u"Bo");
    Save();
    bool ok = false;
    EXPECT_EQ(File("data.bin", &ok), WriteStatisticsText(*Externals()));
    EXPECT_TRUE(ok);
    for (const char* name : {"highscore.bin", "tournament.bin"}) {
        const std::string bytes = File(name);
        ASSERT_EQ(bytes.size(), kScoreFileBytes) << name;
        // Everything after the last written bit is zero.
        std::vector<uint8_t> wide(4 * kScoreFileBytes, 0);
        // Four times the block size, so the measuring pass can't be cut short and its position is
        // the true length in bits.
        cBitStream measure(wide.data(), static_cast<int32_t>(wide.size()));
        WriteObjectArrayBits(name[0] == 'h' ? high.table : tournament.table, measure);
        // Rounds bits up to whole bytes: 9 bits give (9 + 7) / 8 = 2.
        const size_t used = static_cast<size_t>((measure.position + 7) / 8);
        EXPECT_EQ(bytes.substr(0, used), std::string(wide.begin(), wide.begin() + used)) << name;
        EXPECT_EQ(bytes.find_first_not_of('\0', used), std::string::npos) << name;
    }
    // Wipes the values in memory, so that what is checked below must have come from the files.
    wins->value = 0.0f;
    high.Fill(0, 0.0f, u"");
    tournament.Fill(0, 0.0f, u"");
    Load();
    EXPECT_EQ(wins->value, 3.25f);
    // This one was not wiped: it still held -0.00004, so equality with zero shows that the rounded
    // text was read back.
    EXPECT_EQ(time->value, -0.0f);
    EXPECT_EQ(high.Byte(), 7.0f);
    EXPECT_EQ(high.Name(), u"Ann");
    EXPECT_EQ(tournament.Number(), -4.0f);
    EXPECT_EQ(tournament.Name(), u"Bo");
    EXPECT_TRUE(lines.empty());
}

TEST_F(StatisticsFiles, MissingFilesEndOrSkipTheLoad) {
    Save();
    high.Fill(1, 1.0f, u"New");
    tournament.Fill(1, 1.0f, u"New");
    // Without data.bin nothing is read, score files included.
    ASSERT_EQ(platform::GetFileSystem().Remove((folder / "data.bin").c_str()), 0);
    // Both score files are still there with the old names, so keeping "New" shows that the load
    // stopped at the absent data.bin.
    Load();
    EXPECT_EQ(high.Name(), u"New");
    EXPECT_EQ(tournament.Name(), u"New");
    // A missing high-score file only skips its step.
    ASSERT_TRUE(folder.WriteFile("data.bin", ""));
    // The empty data.bin written just before is enough to let the load go on to the score files.
    ASSERT_EQ(platform::GetFileSystem().Remove((folder / "highscore.bin").c_str()), 0);
    Load();
    EXPECT_EQ(high.Name(), u"New");
    EXPECT_EQ(tournament.Name(), u"Ann");
    // A file shorter than the block reads as zeros: a count of 0 is another layout.
    ASSERT_TRUE(folder.WriteFile("tournament.bin", ""));
    // The load above put "Ann" back, so the marker has to be set again before the short file is
    // tried.
    tournament.Fill(1, 1.0f, u"New");
    Load();
    EXPECT_EQ(tournament.Name(), u"New");
    // Without a group nothing is read or written.
    LoadStatisticsFiles(nullptr, settings);
    // With a group this would write three lines; data.bin staying empty shows that it was not
    // touched.
    SaveStatisticsFiles(nullptr, settings);
    EXPECT_EQ(File("data.bin"), "");
}

// The files are opened for reading only: a program folder that may not be
// written still loads.
TEST_F(StatisticsFiles, LoadingOpensTheFilesForReadingOnly) {
    Save();
    high.Fill(0, 0.0f, u"");
    wins->value = 0.0f;
    // Forwards the reading calls to the real file system and refuses whatever would change the
    // folder. Failures are returned as negative errno values.
    struct ReadOnly final : platform::FileSystem {
        platform::FileSystem& real = platform::RealFileSystem();
        platform::FileHandle Open(const char* path, platform::OpenMode mode, uint32_t permissions) override {
            // A load that asked for write access as well would be refused here, and the wiped
            // values would stay at zero.
            return mode == platform::OpenMode::Read ? real.Open(path, mode, permissions) : -EACCES;
        }
        int Close(platform::FileHandle file) override { return real.Close(file); }
        int64_t ReadAt(platform::FileHandle file, void* to, size_t count, uint64_t offset) override {
            return real.ReadAt(file, to, count, offset);
        }
        int64_t WriteAt(platform::FileHandle, const void*, size_t, uint64_t) override { return -EACCES; }
        int64_t Size(platform::FileHandle file) override { return real.Size(file); }
        int Sync(platform::FileHandle file) override { return real.Sync(file); }
        int Stat(const char* path, platform::FileStatus& out) override { return real.Stat(path, out); }
        int LinkStat(const char* path, platform::FileStatus& out) override { return real.LinkStat(path, out); }
        int Rename(const char*, const char*) override { return -EACCES; }
        int Remove(const char*) override { return -EACCES; }
        int CreateFolder(const char*, uint32_t) override { return -EACCES; }
        int RemoveFolder(const char*) override { return -EACCES; }
        int ListFolder(const char* path, std::vector<platform::FolderEntry>& out) override {
            return real.ListFolder(path, out);
        }
    } readOnly;
    platform::SetFileSystem(&readOnly);
    Load();
    EXPECT_EQ(wins->value, 3.25f);
    EXPECT_EQ(high.Name(), u"Ann");
}

// Each file is replaced whole: a failed write or rename keeps the old file.
TEST_F(StatisticsFiles, AFailedWriteKeepsTheOldFile) {
    // A first complete save gives both score files the same bytes, because SetUp fills both tables
    // alike. That is why oldHigh can stand for the old tournament file as well.
    Save();
    const std::string oldData = File("data.bin");
    const std::string oldHigh = File("highscore.bin");
    wins->value = 8.0f;
    high.Fill(9, 9.0f, u"Changed");
    tournament.Fill(9, 9.0f, u"Changed");
    kit::FaultFileSystem faults;
    platform::SetFileSystem(&faults);

    // The second write is the high-score file's: it stays, the tournament file is still written.
    faults.FailCall(kit::FileCall::Write, 2, ENOSPC);
    Save();
    EXPECT_NE(File("data.bin"), oldData);
    EXPECT_EQ(File("highscore.bin"), oldHigh);
    EXPECT_NE(File("tournament.bin"), oldHigh);
    // One line for the one failed step; the two files that were written log nothing.
    EXPECT_EQ(lines.size(), 1u);

    // A failed rename of data.bin keeps it and writes neither score file.
    platform::SetFileSystem(nullptr);
    // Done on the real file system, so that both score files hold a known blank state that a later
    // write of the filled tables would change.
    SaveStatisticsFiles(Externals(), gcGameSettings{});  // both score files become zero blocks
    const std::string blank = File("tournament.bin");
    const std::string keptData = File("data.bin");
    platform::SetFileSystem(&faults);
    faults.ClearFaults();
    // Counting starts again here, so that call 1 below means the first rename of the next save.
    faults.ResetCounts();
    faults.FailCall(kit::FileCall::Rename, 1, EIO);
    // Differs from the 8 already in the file, so a replaced data.bin would be noticed.
    wins->value = 1.0f;
    Save();
    EXPECT_EQ(File("data.bin"), keptData);
    EXPECT_EQ(File("tournament.bin"), blank);
    // A single attempt shows that the save ended at data.bin without reaching the score files.
    EXPECT_EQ(faults.CallCount(kit::FileCall::Rename), 1u);
    std::vector<platform::FolderEntry> entries;
    // Lists through the real file system, so the count doesn't depend on the faulty one.
    ASSERT_GE(platform::RealFileSystem().ListFolder(folder.Path().c_str(), entries), 0);
    EXPECT_EQ(entries.size(), 3u) << "no temporary is left";
}

TEST_F(StatisticsFiles, ATableTooLargeForTheBlockKeepsTheOldFile) {
    Save();
    const std::string oldHigh = File("highscore.bin");
    // 1100 characters fit the column's buffer of 2048 but not a block of kScoreFileBytes.
    high.Fill(1, 1.0f, std::u16string(1100, u'W').c_str());
    Save();
    EXPECT_EQ(File("highscore.bin"), oldHigh);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("highscore.bin"), std::string::npos);
    EXPECT_NE(File("tournament.bin"), "") << "the next step still runs";
}

// A bit form cut at the block's end (the block a longer table gave) applies
// nothing, not even the columns before the cut; a layout mismatch keeps the
// slots before it, as read.
TEST_F(StatisticsFiles, ACutOrMismatchedScoreFileIsNotAppliedPastItsEnd) {
    // The form is written whole into a double-sized buffer and then offered at block length, so
    // the cut falls inside the name, the last column.
    high.Fill(5, 2.0f, std::u16string(1100, u'W').c_str());
    std::vector<uint8_t> wide(2 * kScoreFileBytes, 0);
    cBitStream out(wide.data(), static_cast<int32_t>(wide.size()));
    WriteObjectArrayBits(high.table, out);
    high.Fill(1, 1.0f, u"Kept");
    EXPECT_FALSE(ReadScoreBlock(high.table, wide.data(), kScoreFileBytes));
    // The byte column lies complete before the cut with the value 5; still seeing 1 shows that
    // nothing is applied until the whole form has been read.
    EXPECT_EQ(high.Byte(), 1.0f);
    EXPECT_EQ(high.Name(), u"Kept");

    // Written for four slots, read after a fifth was added: nothing changes.
    high.Fill(5, 2.0f, u"Old");
    uint8_t block[kScoreFileBytes];
    ASSERT_TRUE(WriteScoreBlock(high.table, block));
    high.Fill(1, 1.0f, u"Kept");
    // The new fifth slot is empty, but the slot count alone, 4 in the block against 5 in the
    // table, already makes it another layout.
    ASSERT_TRUE(high.table.columns.Resize(5));
    // A mismatch still returns true; false is what the cut block gave.
    EXPECT_TRUE(ReadScoreBlock(high.table, block, sizeof(block)));
    EXPECT_EQ(high.Byte(), 1.0f);
    // A column where the file has an empty slot 2: slot 1 is read, the rest kept.
    ASSERT_TRUE(high.table.columns.Resize(4));
    auto* extra = new gcTableColumnByte;
    ASSERT_TRUE(extra->Resize(2));
    // Counted from zero this is index 1, which the block recorded as empty. Index 0 is read before
    // the difference is met, so the byte becomes 5 while the number and the name keep their
    // markers.
    high.table.columns.SetElement(1, extra);
    EXPECT_TRUE(ReadScoreBlock(high.table, block, sizeof(block)));
    EXPECT_EQ(high.Byte(), 5.0f);
    EXPECT_EQ(high.Number(), 1.0f);
    EXPECT_EQ(high.Name(), u"Kept");
}

}  // namespace

namespace {

// Runs the overloads without arguments on the flow kit's game, with the data folder moved to a
// temporary one for the length of the test.
class CurrentGameStatistics : public FlowTest {
protected:
    kit::TempFolder folder;

    void SetUp() override {
        FlowTest::SetUp();
        ASSERT_TRUE(SetDataFolder(folder.Path().c_str()));
    }
    void TearDown() override {
        ASSERT_TRUE(SetDataFolder(""));
        FlowTest::TearDown();
    }
};

// The routines without arguments work on the current game's external
// variables and settings.
TEST_F(CurrentGameStatistics, TheCurrentGameIsSavedAndLoaded) {
    cGroup* externals = game->groups[gcGame::kExternalVariableGroupSlot];
    ASSERT_NE(externals, nullptr);
    const cGUID id{0x10, 0x20};
    auto* variable = static_cast<gcExternalVariable*>(
        externals->CreateItem(gcExternalVariable::GetStaticType(), &id, cMemPool::FindOwner(game), false, true));
    ASSERT_NE(variable, nullptr);
    // 4.5 is exact in binary and in four decimals, so the text and the value read back can be
    // compared for equality.
    variable->value = 4.5f;
    SaveStatisticsFiles();
    EXPECT_EQ(folder.ReadFile("data.bin"), "0000001000000020=4.5000\n");
    EXPECT_EQ(folder.ReadFile("highscore.bin"), std::string(kScoreFileBytes, '\0')) << "no table: the zero block";
    variable->value = 0.0f;
    LoadStatisticsFiles();
    EXPECT_EQ(variable->value, 4.5f);
    // Without a current game both calls have to return quietly. The group and the variable are not
    // used from here on.
    delete GetCurrentGame();
    SaveStatisticsFiles();
    LoadStatisticsFiles();  // no game: nothing
}

}  // namespace
