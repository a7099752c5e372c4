// The save-game statement against a recording stand-in of its routines and
// against the real storage on a temporary data root, and the storage and
// drive status values.
#include "game/flow/gcSaveGameNodes.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFile.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cMemoryStream.h"
#include "engine/audio_input/eSaveStorage.h"
#include "engine/audio_input/eSoundSystem.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/world/eConfigBase.h"
#include "game/data/gcDataServices.h"
#include "game/data/gcNamedSet.h"
#include "game/data/gcProfile.h"
#include "game/flow/gcDataServiceEntries.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Sleep.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string calls;  // what the stand-in routines were called with

// Puts one space between entries and none in front, so two calls in a row read "scanSaves
// device(0)" and a single comparison checks both the calls and their order.
void Call(const std::string& text) {
    if (!calls.empty()) calls += ' ';
    calls += text;
}

// Names a profile by its index in the global game settings, so the log shows which profile an
// operand selected: profile 1 becomes "p1".
std::string ProfileName(const gcProfile& profile) {
    std::string name = "p";
    name += std::to_string(GetGameSettings()->FindProfile(&profile));
    return name;
}

gcSaveGameRoutines Recording() {
    gcSaveGameRoutines r{};
    r.requestSaveBlock = [](gcGameSettings&, int32_t b) { Call("requestSave(" + std::to_string(b) + ")"); };
    r.requestLoadBlock = [](gcGameSettings&, int32_t b) { Call("requestLoad(" + std::to_string(b) + ")"); };
    r.saveProfile = [](gcProfile& p, bool c, bool o, bool n) {
        Call("saveProfile(" + ProfileName(p) + "," + std::to_string(c) + std::to_string(o) + std::to_string(n) + ")");
    };
    r.loadProfileFromSlot = [](gcProfile& p, int32_t s) {
        Call("loadProfile(" + ProfileName(p) + "," + std::to_string(s) + ")");
    };
    r.saveGame = [](gcGameSettings&, int32_t s, int32_t b, bool o) {
        Call("saveGame(" + std::to_string(s) + "," + std::to_string(b) + "," + std::to_string(o) + ")");
    };
    r.loadGame = [](gcGameSettings&, int32_t s, int32_t b) {
        Call("loadGame(" + std::to_string(s) + "," + std::to_string(b) + ")");
    };
    r.deleteProfileSlot = [](gcGameSettings&, int32_t s, bool f) {
        Call("deleteSlot(" + std::to_string(s) + "," + std::to_string(f) + ")");
    };
    r.format = [] { Call("format"); };
    r.scanSaveGames = [](gcGameSettings&) { Call("scanSaves"); };
    r.writeLock = [](gcGameSettings&) { Call("writeLock"); };
    r.checkLock = [] { Call("checkLock"); };
    r.resetProfile = [](gcProfile& p, bool a) { Call("reset(" + ProfileName(p) + "," + std::to_string(a) + ")"); };
    r.scanProfileSlots = [](gcGameSettings&) { Call("scanProfiles"); };
    r.selectDevice = [](int32_t d) { Call("device(" + std::to_string(d) + ")"); };
    r.clearRegionStates = [] { Call("clearRegions"); };
    r.resetMapState = [](int32_t g, int32_t s) { Call("resetMap(" + std::to_string(g) + "," + std::to_string(s) + ")"); };
    r.setVibrationSwitch = [](bool on) { Call("vibration(" + std::to_string(on) + ")"); };
    r.clearStatus = [] { Call("clearStatus"); };
    r.resetProfileGroupB = [](gcProfile& p, bool a) {
        Call("resetB(" + ProfileName(p) + "," + std::to_string(a) + ")");
    };
    return r;
}

// Fixture with three profiles, of which profile 2 is current. An empty profile operand therefore
// logs "p2" and an operand of 1 logs "p1", which keeps the fallback and the explicit choice apart.
class SaveGameNodes : public FlowTest {
protected:
    // Its address is handed to InstallSaveGameRoutines, so TearDown installs null while this
    // member still exists.
    gcSaveGameRoutines recording = Recording();
    gcVariable* order = nullptr;

    void SetUp() override {
        FlowTest::SetUp();
        gcGameSettings& settings = game->settings;
        ASSERT_TRUE(settings.profiles.Resize(3, nullptr));
        settings.Initialise(nullptr, 0);
        settings.currentProfile = 2;
        order = trace.script.Variable("evaluated");
        calls.clear();
        InstallSaveGameRoutines(&recording);
    }
    void TearDown() override {
        InstallSaveGameRoutines(nullptr);
        // The session flags are global. Resetting them here keeps a test that stopped early from
        // making later tests run as a client or a host.
        NetworkSessionFlags = 0;
        FlowTest::TearDown();
    }

    // An operand whose evaluation appends its digit to the order variable
    // and gives the order so far.
    gcExpression* Counted(int digit) {
        kit::ScriptKit& s = trace.script;
        // Assigns order * 10 + digit to the variable and yields that result. Starting from 0,
        // digit 2 gives 2 and digit 4 then gives 24. An operand evaluated second thus has the
        // value 24 and not 4, which is why the expected calls hold such numbers.
        return s.Set(s.Var(order), s.Binary(8, s.Binary(10, s.Var(order), s.Number(10.0f)), s.Number(float(digit))));
    }
    // The digits 1 to 4 stand for the profile, slot, profile slot and block operands. With counted
    // false all four stay empty, so a test can set just the ones it needs.
    gcDoSaveGameOp* Node(uint32_t operation, bool counted = true) {
        auto* node = trace.script.Make<gcDoSaveGameOp>();
        node->operation = operation;
        if (counted) {
            node->profileOperand.SetChild(Counted(1));
            node->slotOperand.SetChild(Counted(2));
            node->profileSlotOperand.SetChild(Counted(3));
            node->blockOperand.SetChild(Counted(4));
        }
        return node;
    }
};

// Every operation with all four operands set, each counting its evaluation:
// the routine called with its values and the operands evaluated, in order.
// The profile operand's 1 selects profile 1.
TEST_F(SaveGameNodes, EachOperationEvaluatesItsOperandsInOrderAndCallsItsRoutine) {
    struct Case {
        uint32_t operation;
        const char* call;
        int evaluated;  // the digits of the operands evaluated, in order
    };
    // The arguments are the running order values. Operation 3 evaluates the profile (1), then the
    // profile slot (13), hence "loadProfile(p1,13)". Operations 2, 16, 17 and 18 share a routine
    // and differ in its last two flags. Operation 21 takes the slot value 2 as on and passes 1.
    // Operations 24 and 99 call nothing and evaluate nothing, yet still answer 1.0.
    const Case cases[] = {
        {0, "requestSave(4)", 4},           {1, "requestLoad(4)", 4},
        {2, "saveProfile(p1,100)", 1},      {3, "loadProfile(p1,13)", 13},
        {4, "saveGame(2,24,0)", 24},        {5, "saveGame(2,24,1)", 24},
        {6, "loadGame(2,24)", 24},          {7, "deleteSlot(3,0)", 3},
        {8, "format", 0},                   {9, "scanSaves", 0},
        {10, "writeLock", 0},               {11, "checkLock", 0},
        {12, "deleteSlot(3,1)", 3},         {13, "reset(p1,1)", 1},
        {14, "scanProfiles", 0},            {15, "device(1)", 1},
        {16, "saveProfile(p1,110)", 1},     {17, "saveProfile(p1,101)", 1},
        {18, "saveProfile(p1,111)", 1},     {19, "clearRegions", 0},
        {20, "resetMap(2,24)", 24},         {21, "vibration(1)", 2},
        {22, "clearStatus", 0},             {23, "resetB(p1,1)", 1},
        {24, "", 0},                        {99, "", 0},
    };
    for (const Case& c : cases) {
        // Both records accumulate, so each case starts with an empty log and the order at 0.
        // Otherwise the digits of one case would run into the next.
        calls.clear();
        order->value = 0.0f;
        EXPECT_EQ(Node(c.operation)->Evaluate(), 1.0f) << c.operation;
        EXPECT_EQ(calls, c.call) << c.operation;
        EXPECT_EQ(order->value, float(c.evaluated)) << c.operation;
    }
}

TEST_F(SaveGameNodes, EmptyAndOddOperandsGiveTheirValues) {
    struct Case {
        uint32_t operation;
        const char* call;
    };
    // Empty operands: 0, but -1 for the profile slot, and -1 for the entry of operation 20.
    for (const Case& c : {Case{4, "saveGame(0,0,0)"}, Case{7, "deleteSlot(-1,0)"}, Case{3, "loadProfile(p2,-1)"},
                          Case{20, "resetMap(0,-1)"}, Case{21, "vibration(0)"}, Case{2, "saveProfile(p2,100)"}}) {
        // Nodes made without operands show the defaults. Operations 2 and 3 fall back to the
        // current profile, which is p2 here.
        calls.clear();
        EXPECT_EQ(Node(c.operation, false)->Evaluate(), 1.0f);
        EXPECT_EQ(calls, c.call) << c.operation;
    }
    // Values are truncated toward zero; NaN converts as FloatToInt32 does.
    gcDoSaveGameOp* node = Node(4, false);
    // Truncation turns -2.7 into -2, where rounding down would give -3. The negative slot reaches
    // the routine as it is, with no range check in the statement.
    node->slotOperand.SetChild(trace.script.Number(-2.7f));
    node->blockOperand.SetChild(trace.script.Number(std::nanf("")));
    calls.clear();
    node->Evaluate();
    // The expected block number comes from the same conversion function, so the test does not fix
    // what NaN turns into, only that the statement uses that conversion.
    EXPECT_EQ(calls, "saveGame(-2," + std::to_string(FloatToInt32(std::nanf(""))) + ",0)");
}

// A refusal shows in two ways: the statement answers 0.0, and the log gains no entry.
TEST_F(SaveGameNodes, ClientsAndMissingProfilesAreRefused) {
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    gcDoSaveGameOp* scan = Node(9);
    EXPECT_EQ(scan->Evaluate(), 0.0f) << "a client";
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    EXPECT_EQ(scan->Evaluate(), 1.0f) << "the host";
    NetworkSessionFlags = 0;
    // The same node ran twice, but only the host's run reached the routine; the client's left no
    // entry.
    EXPECT_EQ(calls, "scanSaves");

    // With three profiles the valid indices are 0 to 2, so -1 and 3 are the nearest values outside
    // on either side.
    for (float index : {-1.0f, 3.0f}) {
        gcDoSaveGameOp* node = Node(2, false);
        node->profileOperand.SetChild(trace.script.Number(index));
        node->slotOperand.SetChild(Counted(2));
        EXPECT_EQ(node->Evaluate(), 0.0f) << index;
    }
    // Index 5 is beyond the three profiles, so the empty profile operand has nothing to fall back
    // to.
    game->settings.currentProfile = 5;
    EXPECT_EQ(Node(13, false)->Evaluate(), 0.0f) << "no current profile";
    // Operation 15 reads the profile operand as a plain device number. Empty gives 0, and the lack
    // of a current profile does not matter.
    EXPECT_EQ(Node(15, false)->Evaluate(), 1.0f) << "the device needs no profile";
    EXPECT_EQ(calls, "scanSaves device(0)");
    EXPECT_EQ(order->value, 0.0f) << "a refused statement evaluates nothing further";
}

TEST_F(SaveGameNodes, TextsAndChunksRoundTrip) {
    gcDoSaveGameOp* node = Node(4, false);
    node->slotOperand.SetChild(trace.script.Number(2.0f));
    // The text lists just the operands the operation uses: slot and block for 4, none for 9,
    // profile and profile slot for 3. The question marks are escaped so that no pair of them can
    // begin a trigraph.
    EXPECT_EQ(kit::Text(*node), "SaveGameOp( \?\?\?, 2.000, 0 )");
    EXPECT_EQ(kit::Text(*Node(9, false)), "SaveGameOp( \?\?\? )");
    EXPECT_EQ(kit::Text(*Node(3, false)), "SaveGameOp( \?\?\?, 0, 0 )");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*node));

    // Version 5 has no block operand: it stays empty and prints "0".
    gcDoSaveGameOp* old = Node(0, false);
    // This 7 is never written to the stream, because the chunk below is laid out by hand without a
    // block operand.
    old->blockOperand.SetChild(trace.script.Number(7.0f));
    cMemoryStream stream;
    {
        cChunkWriter chunk;
        chunk.Begin(stream, 5);
        // The qualified call writes only the base class part and bypasses the node's own Write,
        // which would produce the current layout. The operation number and three empty operands
        // must follow in this order, because Read takes them in sequence.
        old->gcAction::Write(stream);
        chunk.WriteUInt32(0);
        for (int i = 0; i < 3; ++i) gcOperand(nullptr).WriteInChunk(chunk);
        chunk.End();
    }
    cMemoryStream in(stream.Bytes());
    gcDoSaveGameOp* read = Node(0, false);
    // An assertion, because the text compared next means nothing if the old chunk could not be
    // read.
    ASSERT_TRUE(read->Read(in, &trace.script.pool));
    EXPECT_EQ(kit::Text(*read), "SaveGameOp( \?\?\?, 0 )");

    auto* card = trace.script.Make<gcValMemCardStatus>();
    // The text of the default query kind includes the status compared with. Kind 3 compares
    // nothing and prints just its name.
    card->statusCode = 15;
    EXPECT_EQ(kit::Text(*card), "MemCard.Status == [\?\?\?]");
    card->queryKind = 3;
    EXPECT_EQ(kit::Text(*card), "\?\?\?");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*card));
    auto* drive = trace.script.Make<gcValDriveStatus>();
    EXPECT_EQ(drive->driveStatus, 5u);
    EXPECT_EQ(kit::Text(*drive), "DriveStatus( ) == [\?\?\?]");
    drive->driveStatus = 4;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*drive));
}

// Replaces the platform's sleep, so a wait in the storage code returns at once and does not slow
// the tests.
void NoSleep(uint32_t) {}

// The real routines on a temporary data root.
class SaveGameStorage : public SaveGameNodes {
protected:
    kit::TempFolder root;

    void SetUp() override {
        SaveGameNodes::SetUp();
        InstallSaveGameRoutines(nullptr);
        platform::SetSleepFunction(NoSleep);
        eSaveStorage::SetDataRoot(root.Path().c_str());
        // The status is static and would otherwise carry over from an earlier test.
        eSaveStorage::ClearStatus();
        // The profile's name becomes both the folder and the file name, so the tests look for
        // "save/Alpha/Alpha.sav".
        game->settings.GetProfile(0)->name.SetText("Alpha");
        game->settings.currentProfile = 0;
    }
    // The data root is withdrawn here, before the temporary folder member is destroyed, so the
    // storage does not keep pointing at a folder that is gone.
    void TearDown() override {
        eSaveStorage::SetDataRoot(nullptr);
        platform::SetSleepFunction(nullptr);
        SaveGameNodes::TearDown();
    }
    bool Exists(const std::string& relative) const { return platform::PathExists((root / relative).c_str()); }
};

TEST_F(SaveGameStorage, TheRealRoutinesRunOnTheStorage) {
    // Without a save root a scan still answers 1.0; checking sets 13.
    EXPECT_EQ(Node(9, false)->Evaluate(), 1.0f);
    auto* card = trace.script.Make<gcValMemCardStatus>();
    card->queryKind = 1;
    // Kind 1 runs the check and stores its result in the storage status. Kind 0 then compares that
    // status with statusCode, so the order of the two queries matters.
    card->Evaluate();
    card->queryKind = 0;
    card->statusCode = kSaveStatusNoRoot;
    EXPECT_EQ(card->Evaluate(), 1.0f);
    // Kind 2 clears the status and answers 0.0, as the comparison with kSaveStatusOk shows.
    card->queryKind = 2;
    EXPECT_EQ(card->Evaluate(), 0.0f);
    EXPECT_EQ(eSaveStorage::status, kSaveStatusOk);

    // Without a profile operand or a current profile nothing is written.
    game->settings.currentProfile = -1;
    EXPECT_EQ(Node(2, false)->Evaluate(), 0.0f);
    EXPECT_FALSE(Exists("save/Alpha"));
    game->settings.currentProfile = 0;

    // Format creates the save root. Before it the check reports no root; after it the same save
    // statement can write its file.
    eSaveStorage::Format();
    EXPECT_EQ(Node(2, false)->Evaluate(), 1.0f);
    EXPECT_TRUE(Exists("save/Alpha/Alpha.sav"));
    // Saving again without overwrite meets the file: status 15.
    Node(2, false)->Evaluate();
    card->queryKind = 0;
    card->statusCode = kSaveStatusNotForced;
    EXPECT_EQ(card->Evaluate(), 1.0f);

    // A game-state block into save slot 0 and back.
    gcGameSettings& settings = game->settings;
    // The block save needs a slot record, a block with contents and a flag for that block. All 64
    // bytes are 0x21, so a changed byte is easy to tell from a restored one.
    ASSERT_TRUE(settings.saveSlots.Resize(2));
    ASSERT_TRUE(settings.blocks.Resize(1));
    ASSERT_TRUE(settings.blocks[0].Resize(64, 0x21));
    ASSERT_TRUE(settings.blockFlags.Resize(1, 1));
    gcDoSaveGameOp* save = Node(4, false);
    EXPECT_EQ(save->Evaluate(), 1.0f);
    // The refused overwrite had left another status behind, so Ok here also shows that a
    // successful save replaces it.
    EXPECT_EQ(eSaveStorage::status, kSaveStatusOk);
    // File names count from 1, so slot 0 is stored as "Save1".
    EXPECT_TRUE(Exists("save/Alpha/Save1.sav.sav"));
    // Changing one byte in memory proves the load below brings the data back from the file;
    // without this step the last comparison would hold even if nothing was read.
    settings.blocks[0][5] = 0;
    EXPECT_EQ(Node(6, false)->Evaluate(), 1.0f);
    EXPECT_EQ(eSaveStorage::status, kSaveStatusOk);
    EXPECT_EQ(settings.blocks[0][5], 0x21);

    // The scan finds the one folder "Alpha" and sets the slot count to 1, which makes slot 0 a
    // valid target for the delete below.
    EXPECT_EQ(Node(14, false)->Evaluate(), 1.0f);
    EXPECT_EQ(game->settings.profileSlotCount, 1);
    gcDoSaveGameOp* remove = Node(7, false);
    // Set explicitly, because an empty profile slot operand gives -1 and would not name slot 0.
    remove->profileSlotOperand.SetChild(trace.script.Number(0.0f));
    // The 1.0 says that the statement ran, not that something was deleted: the folder is still
    // there.
    EXPECT_EQ(remove->Evaluate(), 1.0f);
    EXPECT_TRUE(Exists("save/Alpha/Alpha.sav")) << "without force a folder with its profile file stays";
}

TEST_F(SaveGameStorage, StatusValuesReadTheStorageAndTheDrive) {
    auto* card = trace.script.Make<gcValMemCardStatus>();
    card->queryKind = 1;
    // The check answers 1.0 even when it finds no root; the finding itself is in the status. Free
    // space, kind 3, is 0.0 in that state.
    EXPECT_EQ(card->Evaluate(), 1.0f);
    EXPECT_EQ(eSaveStorage::status, kSaveStatusNoRoot);
    card->queryKind = 3;
    EXPECT_EQ(card->Evaluate(), 0.0f);
    eSaveStorage::Format();
    card->queryKind = 1;
    // The status keeps the result of the last check, so the check is repeated after Format before
    // the status is compared.
    card->Evaluate();
    EXPECT_EQ(eSaveStorage::status, kSaveStatusOk);
    card->queryKind = 3;
    // The free space depends on the disk the test runs on, so only its bounds are tested: above
    // zero and at most the cap.
    EXPECT_GT(card->Evaluate(), 0.0f);
    EXPECT_LE(card->Evaluate(), float(kSaveFreeSpaceCap));
    card->queryKind = 4;
    EXPECT_EQ(card->Evaluate(), 1024.0f);
    card->queryKind = 6;
    EXPECT_EQ(card->Evaluate(), 0.0f);

    auto* drive = trace.script.Make<gcValDriveStatus>();
    // The pass without an error comes first, because SetDiskReadError stays in force until it is
    // cleared at the end of the test.
    for (const bool readError : {false, true}) {
        if (readError) SetDiskReadError();
        const uint32_t expected = readError ? 4 : 5;
        for (uint32_t status = 0; status <= 6; ++status) {
            // Trying 0 to 6 shows that exactly one value matches at a time: 5 without a read
            // error, 4 with one.
            drive->driveStatus = status;
            EXPECT_EQ(drive->Evaluate(), status == expected ? 1.0f : 0.0f) << status << " " << readError;
        }
    }
    // The error flag is global and would otherwise reach later tests.
    ClearDiskReadErrorForTests();
}

}  // namespace

namespace {

// Word n covers bytes 4n to 4n + 3, so word 3 starts at byte 12. The copy goes through memcpy, so
// the buffer needs no alignment, but the caller must keep the word inside the record.
void PutWord(uint8_t* bytes, int32_t word, uint32_t value) {
    std::memcpy(bytes + 4 * word, &value, sizeof(value));
}

// Six save-slot records (slot 0 on the game's map with 1200 ticks, slot 1
// bad) and three profile-slot records ("Alpha", "LONGNAME" damaged, "Gamma").
class SaveGameQueries : public SaveGameNodes {
protected:
    void SetUp() override {
        SaveGameNodes::SetUp();
        gcGameSettings& settings = game->settings;
        ASSERT_TRUE(game->maps.Resize(2));
        // Words 1 and 2 of save slot 0 repeat this 5 and 6, which is how the slot is matched to
        // map 1.
        game->maps[1] = cGUID{5, 6};
        ASSERT_TRUE(settings.saveSlots.Resize(6));
        ASSERT_TRUE(settings.blocks.Resize(2));
        ASSERT_TRUE(settings.blocks[0].Resize(16384 + 98304));
        ASSERT_TRUE(settings.blockFlags.Resize(2, 0));
        settings.blockFlags[1] = 1;
        PutWord(settings.saveSlots[0].bytes, 1, 5);
        PutWord(settings.saveSlots[0].bytes, 2, 6);
        PutWord(settings.saveSlots[0].bytes, 3, 1200);
        // A nonzero first byte marks a record as bad. The profile-slot records use the same
        // convention below.
        settings.saveSlots[1].bytes[0] = 1;
        settings.profileSlots.Clear();
        ASSERT_TRUE(settings.profileSlots.Resize(3));
        const char* names[] = {"Alpha", "LONGNAME", "Gamma"};
        for (int32_t i = 0; i < 3; ++i) {
            uint8_t* bytes = settings.profileSlots[i].bytes;
            // The name starts at byte 1 and is copied without a terminator, so the rest of the
            // field relies on the new record being zero. "LONGNAME" takes bytes 1 to 8 and stays
            // clear of the two floats at byte 12 and of word 5 at byte 20.
            std::memcpy(bytes + 1, names[i], std::strlen(names[i]));
            // Each record gets a different first float and tick count, so a read from the wrong
            // slot shows: slot 2 holds 2.25 and 1800 ticks.
            const float header[2] = {0.25f + float(i), 0.75f};
            std::memcpy(bytes + 12, header, sizeof(header));
            PutWord(bytes, 5, 600u * uint32_t(i + 1));
        }
        settings.profileSlots[1].bytes[0] = 1;
        settings.profileSlotCount = 3;
        settings.newestProfileSlot = 1;
        settings.newestSave = 4;
        SetVibrationSwitch(true);
    }

    // Builds a new value node for each query. A null name leaves the name operand unset, which is
    // a different case from an empty string.
    float Query(uint32_t kind, float a, float b = 0.0f, const char16_t* name = nullptr) {
        auto* value = trace.script.Make<gcValSaveGame>();
        value->queryKind = kind;
        value->indexOperand.SetChild(trace.script.Number(a));
        value->secondOperand.SetChild(trace.script.Number(b));
        if (name != nullptr) {
            auto* text = trace.script.Make<kit::TestStringValue>();
            text->SetText(name);
            value->nameOperand.Set(text);
        }
        return value->Evaluate();
    }
};

TEST_F(SaveGameQueries, EachKindReadsTheRecords) {
    struct Case {
        uint32_t kind;
        float a, b;
        const char16_t* name;
        float expected;
    };
    // Times are ticks divided by 600: slot 0's 1200 give 2.0 for kind 3, and the third profile
    // slot's 1800 give 3.0 for kind 18. The index 0.9 truncates to 0. Names match without regard
    // to case and on eight characters, so "longnamexy" finds "LONGNAME", while the shorter
    // "LONGNAM" does not. Indices outside the records give 0.0, or -1.0 for kind 2, and an unknown
    // name gives -1.0 for kind 16.
    const Case cases[] = {
        {0, 1, 0, nullptr, 1.0f},         {0, 0, 0, nullptr, 0.0f},        {0, 2, 0, nullptr, 0.0f},
        {1, 0, 0, nullptr, 2.0f},         {2, 0, 0, nullptr, 1.0f},        {2, 1, 0, nullptr, -1.0f},
        {2, 6, 0, nullptr, -1.0f},        {3, 0.9f, 0, nullptr, 2.0f},     {3, -1, 0, nullptr, 0.0f},
        {4, 0, 0, nullptr, 691.0f * 1024}, {5, 0, 0, u"gAMMA", 1.0f},      {5, 0, 0, u"Beta", 0.0f},
        {5, 0, 0, nullptr, 0.0f},         {6, 0, 0, nullptr, 1.0f},        {7, 1, 0, nullptr, 1.0f},
        {7, 0, 0, nullptr, 0.0f},         {7, 3, 0, nullptr, 0.0f},        {9, 1, 0, nullptr, 1.0f},
        {9, 0, 0, nullptr, 0.0f},         {9, 6, 0, nullptr, 0.0f},        {10, 0, 0, nullptr, 3.0f},
        {11, 0, 0, nullptr, 3.0f},        {12, 0, 0, nullptr, 4.0f},       {13, 0, 0, u"LongNameXY", 1.0f},
        {13, 0, 0, u"alpha", 0.0f},       {14, 2, 0, nullptr, 2.25f},      {14, 2, 1, nullptr, 0.75f},
        {14, 2, 2, nullptr, 0.0f},        {14, 3, 0, nullptr, 0.0f},       {15, 0, 0, u"ALPHA", 0.25f},
        {15, 0, 1, u"nobody", 0.0f},      {16, 0, 0, u"alpha", 0.0f},      {16, 0, 0, u"longnamexy", 1.0f},
        {16, 0, 0, u"LONGNAM", -1.0f},    {16, 0, 0, nullptr, -1.0f},      {17, 0, 0, nullptr, 1.0f},
        {18, 2, 0, nullptr, 3.0f},        {18, 3, 0, nullptr, 0.0f},       {19, 0, 0, u"LONGNAME", 2.0f},
        {19, 0, 0, u"none", 0.0f},        {20, 0, 0, nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(Query(c.kind, c.a, c.b, c.name), c.expected) << "kind " << c.kind << " a " << c.a;
    }
    SetVibrationSwitch(false);
    EXPECT_EQ(Query(17, 0), 0.0f);
    // The same figure as kind 4 in the table, asked for directly with the six save slots and the
    // size of block 0. The slots alone take 6 * 112 = 672 of the 691 units of 1024 bytes.
    EXPECT_EQ(ComputeSaveSpace(4096, 6, 16384 + 98304), 691u * 1024);
    // Records past the profile-slot count are not looked at.
    game->settings.profileSlotCount = 2;
    EXPECT_EQ(Query(16, 0, 0, u"Gamma"), -1.0f);
}

// A folder name the storage refuses is not asked about: 0.0, the status as it was.
TEST_F(SaveGameQueries, SpaceForARefusedFolderNameIsZero) {
    // Starts from a status other than Ok, so that both a cleared and a newly set status would be
    // noticed.
    eSaveStorage::status = kSaveStatusNotForced;
    for (const char16_t* name : {u"a/b", u"..", u""}) {
        EXPECT_EQ(Query(8, 0, 0, name), 0.0f);
        EXPECT_EQ(eSaveStorage::status, kSaveStatusNotForced);
    }
    EXPECT_EQ(Query(8, 0), 0.0f) << "no name operand";
    eSaveStorage::ClearStatus();
}

TEST_F(SaveGameQueries, TextsShowTheOperandsTheKindUses) {
    auto* value = trace.script.Make<gcValSaveGame>();
    value->indexOperand.SetChild(trace.script.Number(1.0f));
    const std::pair<uint32_t, const char*> texts[] = {
        {1, "SaveGame( \?\?\? )"},
        {3, "SaveGame( 1.000, \?\?\? )"},
        {14, "SaveGame( 1.000, 0, \?\?\? )"},
        {15, "SaveGame( 0, <none>, \?\?\? )"},
        {16, "SaveGame( <none>, \?\?\? )"},
    };
    for (const auto& [kind, text] : texts) {
        value->queryKind = kind;
        EXPECT_EQ(kit::Text(*value), text) << kind;
    }
    auto* name = trace.script.Make<kit::TestStringValue>();
    value->nameOperand.Set(name);
    EXPECT_EQ(kit::Text(*value), "SaveGame( TestString, \?\?\? )");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
}

}  // namespace

namespace {

// Three profiles, profile 2 current; player 0 (profile 0) drives pad 2,
// player 1 pad 5 (none of the four), player 2 no pad.
class GameSettingValues : public SaveGameNodes {
protected:
    // Collects the flow log's lines, so a test can count the messages that refused values leave.
    std::vector<std::string> lines;

    void SetUp() override {
        SaveGameNodes::SetUp();
        // The sink captures this fixture, so TearDown has to replace it before the object is
        // destroyed.
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        InstallFlowDataServices();
        FreshInput();
        GetPlayer(0).controller = 2;
        GetPlayer(1).controller = 5;
        GetPlayer(2).controller = -1;
        SetFrameMode(0);
        SetTimeScale(1.0f);
        MovieVolume = 1.0f;
    }
    // Controllers, sound volumes, time scale, movie volume and input records are global, so each
    // is put back before the base TearDown runs. Only fader 1 is restored, the one these tests
    // assign through.
    void TearDown() override {
        for (int32_t i = 0; i < 3; ++i) GetPlayer(i).controller = -1;
        for (int32_t category = 0; category < 4; ++category) SetSoundCategoryVolume(category, 1, 1.0f, 0);
        SetTimeScale(1.0f);
        MovieVolume = 1.0f;
        FreshInput();
        InstallFlowServices(gcFlowServices{});
        SetFlowLogSink({});
        SaveGameNodes::TearDown();
    }

    // A negative profile leaves the operand empty, which selects the current profile. A test that
    // wants a real negative index has to set the operand itself.
    gcValGameSetting* Setting(uint32_t kind, float profile = -1.0f) {
        auto* value = trace.script.Make<gcValGameSetting>();
        value->settingKind = kind;
        value->fader = 1;
        if (profile >= 0.0f) value->profileOperand.SetChild(trace.script.Number(profile));
        return value;
    }
    uint8_t Rumble(int32_t pad) const { return GetInputRecords().gamepads[pad].rumbleEnabled; }
};

TEST_F(GameSettingValues, VolumesAreClampedIntoTheirCategories) {
    // Pairs each setting kind with its sound category. The two numberings differ, for instance
    // kind 2 goes to category 3, so a direct pass-through would fail here.
    const std::pair<uint32_t, int32_t> categories[] = {{1, 0}, {2, 3}, {3, 1}, {5, 2}};
    for (const auto& [kind, category] : categories) {
        for (const auto& [assigned, stored] : {std::pair{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.4f, 0.4f}}) {
            // Assign and Evaluate run on separate nodes, so the value read back has to come from
            // the sound system and not from the node.
            Setting(kind)->Assign(assigned);
            EXPECT_FLOAT_EQ(GetSoundCategoryVolume(category, 1), stored) << kind << " " << assigned;
            EXPECT_FLOAT_EQ(Setting(kind)->Evaluate(), stored) << kind;
        }
        EXPECT_EQ(GetSoundCategoryVolume(category, 0), 1.0f) << "another fader is left alone";
    }
}

TEST_F(GameSettingValues, TimeScaleAndMovieVolumeTakeFiniteValues) {
    Setting(8)->Assign(2.0f);
    EXPECT_EQ(GetTimeScale(), 2.0f);
    EXPECT_EQ(GetScaledTicks(), 40);
    EXPECT_EQ(Setting(8)->Evaluate(), 2.0f);
    Setting(9)->Assign(0.3f);
    EXPECT_EQ(MovieVolume, 0.3f);
    EXPECT_EQ(Setting(9)->Evaluate(), 0.3f);
    Setting(9)->Assign(7.0f);
    EXPECT_EQ(MovieVolume, 7.0f) << "not clamped";
    // Values that are not finite are refused: the earlier 2.0 and 7.0 stay, and each attempt
    // leaves one log line, which makes the two counted below.
    Setting(8)->Assign(std::nanf(""));
    Setting(9)->Assign(INFINITY);
    EXPECT_EQ(GetTimeScale(), 2.0f);
    EXPECT_EQ(MovieVolume, 7.0f);
    EXPECT_EQ(lines.size(), 2u);
    // Without a profile nothing is written even for the kinds that do not use it.
    game->settings.currentProfile = 7;
    Setting(8)->Assign(3.0f);
    EXPECT_EQ(GetTimeScale(), 2.0f);
    EXPECT_EQ(Setting(8)->Evaluate(), 0.0f);
}

TEST_F(GameSettingValues, VibrationReachesThePadsOfTheProfiles) {
    // Profile 0 belongs to player 0, whose controller is pad 2, so the assignment ends up in that
    // pad's rumble flag.
    Setting(4, 0)->Assign(0.0f);
    EXPECT_EQ(Rumble(2), 0);
    EXPECT_EQ(Setting(4, 0)->Evaluate(), 0.0f);
    EXPECT_EQ(Setting(10)->Evaluate(), 0.0f);
    // A nonzero value means on: 0.5 is stored as 1 and read back as 1.0, and further down -3.0
    // also switches the pads on.
    Setting(4, 0)->Assign(0.5f);
    EXPECT_EQ(Rumble(2), 1);
    EXPECT_EQ(Setting(4, 0)->Evaluate(), 1.0f);
    EXPECT_EQ(Setting(10)->Evaluate(), 1.0f);
    // Pad 5 and no pad: 0.0, nothing changed.
    for (float profile : {1.0f, 2.0f}) {
        Setting(4, profile)->Assign(0.0f);
        EXPECT_EQ(Setting(4, profile)->Evaluate(), 0.0f) << profile;
    }
    // The two assignments of 0.0 above reached no pad, so all four flags are still on.
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) EXPECT_EQ(Rumble(pad), 1) << pad;
    // Kind 10 takes no account of profiles and writes all four pads, including those no player
    // drives.
    Setting(10)->Assign(0.0f);
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) EXPECT_EQ(Rumble(pad), 0) << pad;
    Setting(10)->Assign(-3.0f);
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) EXPECT_EQ(Rumble(pad), 1) << pad;
}

TEST_F(GameSettingValues, TheProfileIsTheOperandsOutsideASession) {
    gcGameSettings& settings = game->settings;
    gcProfile& current = *settings.GetProfile(2);
    // Puts the profile in the state it has right after being stored. Kind 6 compares this checksum
    // with a newly computed one.
    current.checksum = current.ComputeChecksum();
    EXPECT_EQ(Setting(6)->Evaluate(), 0.0f) << "just stored";
    EXPECT_EQ(Setting(7)->Evaluate(), 0.0f);
    // Assigning the movie volume also changes the current profile's data, so its checksum no
    // longer matches.
    Setting(9)->Assign(0.5f);
    EXPECT_EQ(Setting(6)->Evaluate(), 1.0f) << "changed since";
    EXPECT_EQ(Setting(7, 1)->Evaluate(), 1.0f) << "profile 1 was never stored";
    EXPECT_EQ(Setting(7, 3)->Evaluate(), 0.0f) << "no profile 3";
    gcValGameSetting* negative = Setting(7);
    negative->profileOperand.SetChild(trace.script.Number(-1.0f));
    EXPECT_EQ(negative->Evaluate(), 0.0f) << "a negative index";
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    // Outside a session profile 1 gave 1.0. Here the operand is ignored and profile 2 answers 0.0
    // although it has changed, because kind 7 asks whether a profile was ever stored, not whether
    // it differs.
    EXPECT_EQ(Setting(7, 1)->Evaluate(), 0.0f) << "in a session the current profile";
    EXPECT_EQ(Setting(7, 3)->Evaluate(), 0.0f);
    NetworkSessionFlags = 0;
    // Kind 0 with an entry that names no set: 0.0, nothing stored.
    gcValGameSetting* value = Setting(0);
    value->Assign(4.0f);
    EXPECT_EQ(value->Evaluate(), 0.0f);
    EXPECT_EQ(Setting(11)->Evaluate(), 0.0f);
}

// Kind 0 reads and writes the profile's value of a float set's entry; the
// profile then differs from what was stored.
TEST_F(GameSettingValues, SetValuesFollowTheEntry) {
    kit::DataKit data;
    gcEnumeration* volumes = data.Enumeration("Volumes", {"Music", "Speech"});
    auto* set = data.Make<gcFloatSet>();
    // The set and the entry used below refer to the same enumeration, and this link lets the entry
    // find its set.
    set->enumeration = volumes->GetHandle();
    ASSERT_TRUE(set->values.Resize(2));
    set->values[1] = 0.5f;
    gcGameSettings& settings = game->settings;
    ASSERT_TRUE(settings.floatSetsA.Resize(1));
    settings.floatSetsA.SetElement(0, set);
    gcProfile& current = *settings.GetProfile(2);
    // The set has to be in place before Reset, which fills the profile with the set's defaults,
    // here 0.5 for entry 1. The checksum is taken after that, so the profile counts as unchanged
    // until the assignment.
    current.Reset(false);
    current.checksum = current.ComputeChecksum();

    gcValGameSetting* value = Setting(0);
    value->entry.entry = volumes->GetEntryRef(1);
    EXPECT_EQ(value->Evaluate(), 0.5f);
    EXPECT_EQ(Setting(6)->Evaluate(), 0.0f);
    value->Assign(0.9f);
    EXPECT_EQ(value->Evaluate(), 0.9f);
    // The first index is the set's place in floatSetsA, the second the entry within its
    // enumeration.
    EXPECT_EQ(current.floatsA[0][1], 0.9f);
    EXPECT_EQ(Setting(6)->Evaluate(), 1.0f);
    // The set was made by the local data kit, which ends with this test, while the settings live
    // on until TearDown.
    settings.floatSetsA.SetElement(0, nullptr);
}

TEST_F(GameSettingValues, TextsAndChunksRoundTrip) {
    // A volume kind prints its fader in brackets after the setting's name, while kind 8 has no
    // such part. An empty profile operand shows as 0.
    EXPECT_EQ(kit::Text(*Setting(1)), "GameSetting( 0, \?\?\?[\?\?\?] )");
    EXPECT_EQ(kit::Text(*Setting(8, 1)), "GameSetting( 1.000, \?\?\? )");
    const std::string entryText = kit::Text(*Setting(0));
    // Only the beginning is compared, because the rest of the text depends on how an unset entry
    // is printed.
    EXPECT_EQ(entryText.rfind("GameSetting( 0, \?\?\?, ", 0), 0u) << entryText;
    gcValGameSetting* value = Setting(5, 2);
    value->fader = 2;
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
}

}  // namespace
