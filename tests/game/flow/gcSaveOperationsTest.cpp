// The save step and the restore on the kind-1 kit map (regions A and B)
// and the real loader, the storage on a temporary data root.
#include "game/flow/gcSaveOperations.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cGroup.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eSaveStorage.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcRegisterEntityClasses.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcFrameLoop.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcViewport.h"
#include "platform/os/Sleep.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitMaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Each test puts request bits in settings.requestWord, runs the save step or the restore, and
// checks what is left: the request bits, the bytes in the block, the event trace and the log
// lines. The block is the link between the two halves, since a save fills it and a restore reads
// the same bytes, sometimes after a test has patched them. The fixture keeps one running map for
// all this, and because much of the state is global, tests and TearDown put it back. The last test
// goes past the blocks to the blank save files on disk.
void NoSleep(uint32_t) {}

// Both blocks get this size, and a written save file is expected to be 12 bytes longer, 16396 in
// all.
constexpr int32_t kBlockBytes = 16384;

class SaveOperations : public FlowTest {
protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown must remove it before the fixture is
        // destroyed.
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        RegisterEntityClasses();
        FlowTest::SetUp();
        ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
        InstallMapServices(gcMapServices{});
        InstallSaveServices(SaveServices());
        gcGameSettings& settings = game->settings;
        ASSERT_TRUE(settings.profiles.Resize(1, nullptr));
        ASSERT_TRUE(settings.saveSlots.Resize(3));
        ASSERT_TRUE(settings.blocks.Resize(2));
        settings.Initialise(nullptr, 0);
        // The 0xEE fill makes leftovers visible: if a save left the tail of the block alone, the
        // later checks for zero would read 0xEE.
        for (int32_t i = 0; i < 2; ++i) {
            settings.blocks[i].Clear();
            ASSERT_TRUE(settings.blocks[i].Resize(kBlockBytes, 0xEE));
        }
        settings.requestedBlock = 0;
        map = LoadMap();
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(InitViewports());  // five cameras as reset in the record, whatever earlier tests left
    }
    void TearDown() override {
        // The loader must be idle before the map is deleted, or it could still be working on an
        // object that is gone.
        gcBackgroundLoader::GetInstance().WaitUntilIdle();
        delete GetCurrentMap();
        ClearPendingBatch();
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
        static_cast<void>(SetDataFolder("."));
    }
    gcMap* LoadMap() {
        EXPECT_TRUE(kit::WriteKindOneMap());
        gcMap* loaded = game->FindOrLoadMap(kit::kKindOneMap, true);
        if (loaded == nullptr) return nullptr;
        // The flags are set by hand to bring the map from its initial load to the running state
        // before it is activated.
        loaded->mapFlags &= ~gcMap::kInitialLoad;
        loaded->mapFlags |= gcMap::kRunning;
        EXPECT_TRUE(loaded->Activate());
        return loaded;
    }
    // Success is read from the block's flag and not from the request bit, because a vetoed or
    // refused save clears that bit as well.
    bool Save() {
        game->settings.requestWord |= gcGameSettings::kSaveRequested;
        RunSaveOperation(1);
        return game->settings.blockFlags[game->settings.requestedBlock] != 0;
    }
    // Returns a copy, so a test can compare it after the block has been written again.
    std::vector<uint8_t> Block(int32_t index) const {
        const cArray<uint8_t>& block = game->settings.blocks[index];
        return std::vector<uint8_t>(block.data, block.data + block.GetCount());
    }
    // An empty region slot gives the zero id, so a missing region fails the comparison instead of
    // crashing.
    static cGUID Held(const gcMap* map, int32_t slot) {
        return map->regionSlots[slot] != nullptr ? map->regionSlots[slot]->id : cGUID{};
    }
    // Adds a batch-loaded entity template of the mask to the map's group.
    void AddLoadedTemplate(uint32_t index, uint16_t mask) {
        cGroup* group = map->FindGroupOf(TypeId::gcEntityTemplate);
        ASSERT_NE(group, nullptr);
        const cGUID id{0x7E000000u, index};
        cObject* made = group->CreateItem(gcEntityTemplate::GetStaticType(), &id, cMemPool::FindOwner(map), false, true);
        ASSERT_NE(made, nullptr);
        // 0x40 is set whatever the mask, so a mask of 0 still makes a batch-loaded template, one
        // that the save must skip.
        made->flags |= 0x40 | mask;
    }

    kit::TempFolder root;
    gcMap* map = nullptr;
    std::vector<std::string> lines;
};

TEST_F(SaveOperations, SaveWritesTheRecordAndARestoreReadsTheSameState) {
    // Each mark adds its digit to the trace when the event runs, so "12" means saved first, then
    // restored.
    trace.Mark(game->GetEvent(gcGame::OnGameSaved), 1);
    trace.Mark(game->GetEvent(gcGame::OnGameRestored), 2);
    GetPlayer(0).savedWord = 0x5AFE;
    game->wantedLoadingScreen = cGUID{3, 4};
    SetTimeScale(0.5f);
    ASSERT_TRUE(Save()) << "an OnGameCanSave without statements never vetoes";
    EXPECT_EQ(game->settings.requestWord & gcGameSettings::kSaveRequested, 0u);
    EXPECT_EQ(trace.Order(), "1");
    const std::vector<uint8_t> saved = Block(0);
    // The first 56 bytes are read as 32-bit words, with an id taking two of them: the map id is
    // words 1 and 2, which starts at byte 4.
    uint32_t words[14];
    std::memcpy(words, saved.data(), sizeof(words));
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ((cGUID{words[1], words[2]}), kit::kKindOneMap);
    EXPECT_EQ(words[3], 0x5AFEu);
    EXPECT_EQ((cGUID{words[4], words[5]}), (cGUID{3, 4}));
    EXPECT_EQ((cGUID{words[6], words[7]}), kit::kRegionA);
    EXPECT_EQ((cGUID{words[8], words[9]}), kit::kRegionB);
    EXPECT_EQ((cGUID{words[10], words[11]}), kit::kRegionA) << "no request pending: the loaded ids";
    // The bytes after the record are zero, not what the block held before.
    EXPECT_EQ(saved.back(), 0);
    EXPECT_EQ(saved[kBlockBytes / 2], 0);

    // A restore right after the save finds the batch unchanged and restores in place.
    EXPECT_FALSE(IsLoadedTemplateBatchChanged(*map));
    // A scale other than the saved 0.5 is set, so finding 0.5 afterwards proves that it came from
    // the record.
    SetTimeScale(2.0f);
    game->settings.requestWord |= gcGameSettings::kRestoreRequested;
    RunRestore(1);
    EXPECT_EQ(game->settings.requestWord, 0u);
    EXPECT_EQ(trace.Order(), "12");
    EXPECT_EQ(Held(map, 0), kit::kRegionA);
    EXPECT_EQ(Held(map, 1), kit::kRegionB);
    EXPECT_EQ(ScriptEnableCount, 1);
    EXPECT_EQ(GetTimeScale(), 0.5f) << "the game state is read back";

    // The restored world writes, bit for bit, the record it was restored from.
    game->settings.requestedBlock = 1;
    // This save goes to block 1, which still holds its 0xEE fill, so the comparison covers the
    // zeroed tail too.
    ASSERT_TRUE(Save());
    EXPECT_EQ(Block(1), saved);
    SetTimeScale(1.0f);
}

// Silent here means that OnGameSaved does not run; a refused size still logs one line.
TEST_F(SaveOperations, AVetoOrARefusedSizeLosesTheRequestSilently) {
    trace.Mark(game->GetEvent(gcGame::OnGameSaved), 1);
    gcEvent& canSave = game->GetEvent(gcGame::OnGameCanSave);
    // A statement returning 0 is the veto. It is cleared again below so that the size cases fail
    // for their size alone.
    kit::ScriptKit::Append(canSave.list, {trace.script.Return(trace.script.Number(0.0f))});
    EXPECT_FALSE(Save());
    EXPECT_EQ(game->settings.requestWord & gcGameSettings::kSaveRequested, 0u) << "the veto takes the request";
    EXPECT_EQ(trace.Order(), "");
    canSave.list.Clear();

    // One block size is too large and the other is empty; both must be refused by the save and by
    // CreateSaveFiles.
    for (int32_t size : {0x48001, 0}) {
        lines.clear();
        for (int32_t i = 0; i < 2; ++i) {
            game->settings.blocks[i].Clear();
            ASSERT_TRUE(game->settings.blocks[i].Resize(size, 0));
        }
        EXPECT_FALSE(Save()) << size;
        EXPECT_EQ(game->settings.requestWord & gcGameSettings::kSaveRequested, 0u);
        EXPECT_EQ(lines.size(), 1u) << size;
        EXPECT_EQ(trace.Order(), "");
        eSaveStorage::SetDataRoot(root.Path().c_str());
        CreateSaveFiles(game->settings, "P", true);
        EXPECT_EQ(root.ReadFile("save/P/Save1.sav.sav"), "") << "no blank save of that size either";
        eSaveStorage::SetDataRoot(nullptr);
    }
}

TEST_F(SaveOperations, TheRequestWaitsWhileTheMapChanges) {
    map->mapFlags |= gcMap::kBatchLoading;  // a batch fills the template group from the loader
    EXPECT_FALSE(Save());
    EXPECT_NE(game->settings.requestWord & gcGameSettings::kSaveRequested, 0u) << "kept for a later frame";
    map->mapFlags &= ~gcMap::kBatchLoading;
    map->mapFlags |= gcMap::kRegionStreaming;
    gcBackgroundLoader::GetInstance().stepCounter = 1;
    EXPECT_FALSE(Save());
    // The streaming flag is still set here, so it is the counter going from 1 to 2 that lets the
    // waiting save through.
    gcBackgroundLoader::GetInstance().stepCounter = 2;
    EXPECT_TRUE(Save());
    gcBackgroundLoader::GetInstance().stepCounter = 0;
    map->mapFlags &= ~gcMap::kRegionStreaming;

    // There are only two blocks, so 5 is out of range. RunSaveOperation is called directly because
    // Save() would index blockFlags with 5.
    game->settings.requestedBlock = 5;
    game->settings.requestWord |= gcGameSettings::kSaveRequested;
    RunSaveOperation(1);
    EXPECT_NE(game->settings.requestWord & gcGameSettings::kSaveRequested, 0u) << "a slot outside stays requested";
}

TEST_F(SaveOperations, ARecordOfAnotherMapMakesItTheWantedMap) {
    // A real save supplies a valid record, and then only the map id at byte 4 is overwritten.
    ASSERT_TRUE(Save());
    cArray<uint8_t>& block = game->settings.blocks[0];
    const cGUID other{0x4D000009u, 9};
    std::memcpy(block.data + 4, &other, sizeof(other));
    ASSERT_TRUE(game->maps.Resize(2));
    game->maps[0] = kit::kKindOneMap;
    game->maps[1] = other;
    game->settings.requestWord |= gcGameSettings::kRestoreRequested;
    RunRestore(1);
    EXPECT_EQ(game->wantedMap, other);
    EXPECT_EQ(StartUpRegionIds[0], kit::kRegionA);
    EXPECT_EQ(StartUpRegionIds[1], kit::kRegionB);
    EXPECT_NE(game->loadSerial & 1u, 0u);
    EXPECT_NE(map->mapFlags & gcMap::kEndRequested, 0u);
    // The restore bit has been exchanged for the waiting bit, so the restore stays pending until
    // the wanted map is there.
    EXPECT_EQ(game->settings.requestWord, gcGameSettings::kRestoreWaitsForMap);
    StartUpRegionIds[0] = StartUpRegionIds[1] = {};

    // A map the game does not list is refused.
    lines.clear();
    const cGUID unknown{0x4D00000Au, 10};
    std::memcpy(block.data + 4, &unknown, sizeof(unknown));
    // Plain assignment also drops the waiting bit left by the first half.
    game->settings.requestWord = gcGameSettings::kRestoreRequested;
    RunRestore(1);
    EXPECT_EQ(game->settings.requestWord, 0u);
    EXPECT_EQ(game->wantedMap, other);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(SaveOperations, AtMostAHundredBatchLoadedTemplatesAreSaved) {
    // Odd indexes get 0x400 and even ones 0x200, so entry 1 of the batch, template 2, must read
    // back 0x200. The 101st template is one too many.
    for (uint32_t i = 1; i <= 101; ++i) AddLoadedTemplate(i, i % 2 == 0 ? 0x200 : 0x400);
    AddLoadedTemplate(500, 0);  // batch-loaded without a mask: not saved
    std::vector<uint8_t> bytes(8192, 0);
    cBitStream out(bytes.data(), static_cast<int32_t>(bytes.size()));
    WriteLoadedTemplateBatch(*map, out);
    cBitStream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    ASSERT_TRUE(ReadBatchRequests(in));
    ASSERT_EQ(GetPendingBatchCount(), 100);
    EXPECT_EQ(GetPendingBatch()[0].id, (cGUID{0x7E000000u, 1})) << "group order";
    EXPECT_EQ(GetPendingBatch()[99].id, (cGUID{0x7E000000u, 100}));
    EXPECT_EQ(GetPendingBatch()[1].mask, 0x200u);
    // The map holds 101 templates with a mask against 100 pending, yet this counts as unchanged;
    // an empty pending list does not.
    EXPECT_FALSE(IsLoadedTemplateBatchChanged(*map));
    ClearPendingBatch();
    EXPECT_TRUE(IsLoadedTemplateBatchChanged(*map));
}

TEST_F(SaveOperations, CreateSaveFilesWritesTheMissingSlotsLastFirst) {
    platform::SetSleepFunction(NoSleep);
    ASSERT_TRUE(root.WriteFile("save/P/Save2.sav.sav", "kept"));
    eSaveStorage::SetDataRoot(root.Path().c_str());
    kit::FaultFileSystem seam;
    kit::ScopedFileSystem installed(seam);
    seam.SetFreeSpace(60000000);
    // Slot 3 is written first, slot 2 exists and is skipped, so the second rename belongs to slot
    // 1.
    seam.FailCall(kit::FileCall::Rename, 2, EIO);  // the second file written fails
    CreateSaveFiles(game->settings, "P", false);
    EXPECT_EQ(eSaveStorage::status, 16);
    EXPECT_EQ(root.ReadFile("save/P/Save3.sav.sav").size(), 12u + kBlockBytes) << "slot 3 first";
    EXPECT_EQ(root.ReadFile("save/P/Save2.sav.sav"), "kept");
    EXPECT_EQ(root.ReadFile("save/P/Save1.sav.sav"), "") << "the failed slot 1 is not there";
    seam.ClearFaults();
    // With the fault gone, a second run fills in only the slot that is still missing.
    CreateSaveFiles(game->settings, "P", false);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_EQ(root.ReadFile("save/P/Save1.sav.sav").size(), 12u + kBlockBytes);
    EXPECT_EQ(root.ReadFile("save/P/Save2.sav.sav"), "kept");
    eSaveStorage::SetDataRoot(nullptr);
    platform::SetSleepFunction(nullptr);
}

}  // namespace
