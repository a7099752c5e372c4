/*
 * Runs saving, scanning, loading and deleting of profiles and save games on real files in a
 * temporary folder, while free space and write times come from a substitute file system. A save
 * writes a file named after its folder under the save root, a scan turns the folders into slot
 * records, and loading or deleting goes from a slot number back to the scanned folder. Each
 * operation reports through the global eSaveStorage::status, where 0 is success, so it has to be
 * read before the next operation. Folders are visited in whatever order the file system gives, so
 * the tests find a slot by its folder name and do not assume its number.
 */
#include "cCore/cApplication.h"
#include "cCore/cCrc32.h"
#include "cCore/cString.h"
#include "engine/audio_input/eSaveStorage.h"
#include "game/data/gcGameSettings.h"
#include "game/data/gcProfileString.h"
#include "game/data/gcSaveSubscribers.h"
#include "platform/os/Sleep.h"
#include "tests/game/data/ProfileFixture.h"
#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Replaces the platform's sleep, so that a wait inside the storage code returns at once.
void NoSleep(uint32_t) {}

// The profile fixture over a save root in a temporary data root, 60 MB free.
class SaveSlots : public kit::ProfileFixture {
protected:
    kit::TempFolder data;
    kit::FaultFileSystem seam;
    // Declared after seam because it refers to it: members are destroyed in reverse order, so the
    // installation ends before the object it uses.
    kit::ScopedFileSystem installed{seam};

    void SetUp() override {
        platform::SetSleepFunction(NoSleep);
        eSaveStorage::SetDataRoot(data.Path().c_str());
        ASSERT_EQ(mkdir((data / "save").c_str(), 0777), 0);
        seam.SetFreeSpace(60000000);
        // The status is global, so a code left by an earlier test is cleared before this one
        // starts.
        eSaveStorage::ClearStatus();
    }
    // Sleep function and data root are global too and would otherwise carry over into the next
    // test.
    void TearDown() override {
        platform::SetSleepFunction(nullptr);
        eSaveStorage::SetDataRoot(nullptr);
    }

    // A file that does not exist reads as an empty string, which the tests use to show that
    // something was deleted or never written.
    std::string File(const std::string& relative) const { return data.ReadFile("save/" + relative); }
    // A file in the storage's form with the build's check word.
    void Put(const std::string& relative, const std::vector<uint8_t>& bytes, uint32_t checkWord = GetBuildNumber()) {
        // Twelve bytes come before the contents: check word, CRC and size. The CRC covers the
        // contents alone, so file byte 12 is the first byte it protects.
        std::string file(12, 0);
        const uint32_t words[3] = {checkWord, Crc32(bytes.data(), bytes.size(), 0xFFFFFFFFu),
                                   static_cast<uint32_t>(bytes.size())};
        std::memcpy(file.data(), words, 12);
        file.append(bytes.begin(), bytes.end());
        ASSERT_TRUE(data.WriteFile("save/" + relative, file));
    }
    std::string FolderPath(const char* folder) const {
        char path[kSavePathSize];
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(eSaveStorage::BuildSavePath(path, sizeof(path), SavePathKind::Folder, folder, nullptr));
        return path;
    }
    std::string SlotName(int32_t slot) const { return std::string(settings.profileSlots[slot].folder); }
    // The folders in the order the storage visits them.
    std::vector<std::string> Visited() {
        // Gives the order a scan should produce, so that slot numbers can be checked without
        // assuming how the file system sorts.
        std::vector<std::string> names;
        char name[kSaveNameSize];
        while (eSaveStorage::FindNext("", name, nullptr)) names.push_back(name);
        return names;
    }
    std::vector<uint8_t> Block(uint8_t fill) const {
        return std::vector<uint8_t>(static_cast<size_t>(settings.GetFlagCount()), fill);
    }
};

TEST_F(SaveSlots, SavedProfilesAreScannedWithTheirHeaders) {
    gcProfile& first = *settings.GetProfile(0);
    settings.SetSetValue(first, Entry(volumes, 1), 0.625f);
    progressWord = 77;
    first.Save(true, false, false);
    ASSERT_EQ(eSaveStorage::status, 0);
    EXPECT_NE(first.checksum, 0u);
    EXPECT_EQ(first.checksum, first.ComputeChecksum());
    // The 12 bytes before the contents and a record of 4096 bytes.
    EXPECT_EQ(File("Profile1/Profile1.sav").size(), 12u + 4096u);
    EXPECT_EQ(settings.profileSlotCount, 1) << "the save adds its slot";
    // The second profile is saved with a different progress word, so that the two headers can be
    // told apart.
    progressWord = 0;
    settings.GetProfile(1)->Save(true, false, false);
    ASSERT_EQ(eSaveStorage::status, 0);

    // The saves have already added their slots; the count is cleared so that the scan has to find
    // them from the files.
    settings.profileSlotCount = 0;
    settings.ScanProfileSlots();
    EXPECT_EQ(eSaveStorage::status, 0);
    ASSERT_EQ(settings.profileSlotCount, 2);
    const std::vector<std::string> order = Visited();
    for (int32_t slot = 0; slot < 2; ++slot) {
        // Layout of the record: byte 0 is the damage mark, the name starts at byte 1, floats lie
        // at 12 and 16 and the progress word at 20. The numbers are copied out with memcpy because
        // the record is a plain byte array.
        const uint8_t* record = settings.profileSlots[slot].bytes;
        EXPECT_EQ(SlotName(slot), order[slot]);
        EXPECT_EQ(record[0], 0);
        EXPECT_STREQ(reinterpret_cast<const char*>(record + 1), order[slot].c_str());
        float header = 0;
        std::memcpy(&header, record + 12, 4);
        // Only Profile1 changed its volume to 0.625; the other still has the set's 0.5.
        EXPECT_EQ(header, order[slot] == "Profile1" ? 0.625f : 0.5f);
        std::memcpy(&header, record + 16, 4);
        EXPECT_EQ(header, 9.0f);
        uint32_t word = 0;
        std::memcpy(&word, record + 20, 4);
        EXPECT_EQ(word, order[slot] == "Profile1" ? 77u : 0u);
    }

    // Loading from a slot gives the values back.
    gcProfile& target = *settings.GetProfile(2);
    // A third profile takes the values, so its name has to change from Profile3 to Profile1 as
    // well.
    const int32_t slot = SlotName(0) == "Profile1" ? 0 : 1;
    progressWord = 0;
    target.LoadFromSlot(slot);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_STREQ(target.name.text, "Profile1");
    EXPECT_EQ(settings.GetSetValue(target, Entry(volumes, 1)), 0.625f);
    EXPECT_EQ(progressWord, 77u);
    EXPECT_NE(target.checksum, 0u);
    EXPECT_EQ(target.checksum, target.ComputeChecksum());
}

TEST_F(SaveSlots, NewestFolderByTimeAndDamageMarksTheSlot) {
    for (int32_t i = 0; i < 3; ++i) settings.GetProfile(i)->Save(false, true, false);
    // One damaged save game inside the folder is enough to mark the whole profile slot, although
    // the profile's own file is good.
    Put("Profile2/Save2.sav.sav", Block(1), GetBuildNumber() + 1);  // another build's file is damaged
    const std::vector<std::string> order = Visited();
    ASSERT_EQ(order.size(), 3u);
    for (const std::string& folder : order) seam.SetLastWriteTime(FolderPath(folder.c_str()), 500);
    // The times are now 500, 500 and 400, so the first two folders tie for newest.
    seam.SetLastWriteTime(FolderPath(order[2].c_str()), 400);
    settings.ScanProfileSlots();
    ASSERT_EQ(settings.profileSlotCount, 3);
    EXPECT_EQ(settings.newestProfileSlot, 0) << "equal times keep the first visited";
    for (int32_t slot = 0; slot < 3; ++slot) {
        const bool damaged = SlotName(slot) == "Profile2";
        EXPECT_EQ(settings.profileSlots[slot].bytes[0], damaged ? 1 : 0) << SlotName(slot);
        if (damaged) {
            // A damaged slot still gets its name, so it can be shown.
            EXPECT_STREQ(reinterpret_cast<const char*>(settings.profileSlots[slot].bytes + 1), "Profile2");
        }
    }
    // 501 beats 500, so the last folder visited becomes the newest.
    seam.SetLastWriteTime(FolderPath(order[2].c_str()), 501);
    settings.ScanProfileSlots();
    EXPECT_EQ(settings.newestProfileSlot, 2);
}

// Folders that are not profiles: the lone lock folder lists as damaged, a
// link to a folder outside the root is never visited, and a scan finding
// fewer profiles shrinks the list.
TEST_F(SaveSlots, LockFolderIsDamagedAndLinksAreNotListed) {
    // The lock is a folder of its own named Lock under the save root, so a scan meets it like any
    // profile folder.
    settings.WriteLock();
    ASSERT_EQ(eSaveStorage::status, 0);
    CheckLock();
    EXPECT_EQ(eSaveStorage::status, 0);
    settings.GetProfile(0)->Save(false, true, false);
    // The file is named after its folder just as a profile's is, so the naming pattern alone would
    // not keep it out of the list.
    ASSERT_TRUE(data.WriteFile("elsewhere/elsewhere.sav", "x"));
    ASSERT_EQ(symlink((data / "elsewhere").c_str(), (data / "save/elsewhere").c_str()), 0);
    settings.ScanProfileSlots();
    ASSERT_EQ(settings.profileSlotCount, 2);
    for (int32_t slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(settings.profileSlots[slot].bytes[0], SlotName(slot) == "Lock" ? 1 : 0);
    }
    gcProfileSubscriber subscriber;
    subscriber.Activate();
    EXPECT_EQ(subscriber.count, 2);
    settings.DeleteProfileSlot(SlotName(0) == "Lock" ? 0 : 1, true);
    EXPECT_EQ(eSaveStorage::status, 0);
    CheckLock();
    // Code 10 is what the check reports once the lock folder is gone.
    EXPECT_EQ(eSaveStorage::status, 10);
    settings.ScanProfileSlots();
    EXPECT_EQ(settings.profileSlotCount, 1);
    EXPECT_EQ(subscriber.count, 1) << "the surplus slot removed";
    EXPECT_EQ(data.ReadFile("elsewhere/elsewhere.sav"), "x");
}

// Folder names reach paths only as the folder they were scanned from.
TEST_F(SaveSlots, SlotsUseTheirFolderNeverTheHeaderName) {
    // A profile file in "Profile10" whose header names "Profile1".
    gcProfile& tenth = *settings.GetProfile(0);
    // Nine characters, one more than the header's name holds. The header therefore says Profile1,
    // which is also the folder of another profile.
    tenth.name.SetText("Profile10");
    tenth.Save(false, true, false);
    ASSERT_EQ(eSaveStorage::status, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(settings.profileSlots[0].bytes + 1), "Profile1") << "8 characters";
    Put("Profile1/Profile1.sav", std::vector<uint8_t>(4096, 0));  // the other profile, a blank record
    settings.ScanProfileSlots();
    ASSERT_EQ(settings.profileSlotCount, 2);
    const int32_t tenthSlot = SlotName(0) == "Profile10" ? 0 : 1;
    gcProfile& loaded = *settings.GetProfile(1);
    // Had the header's name been used, this would load the blank record, and the delete below
    // would remove the wrong folder.
    loaded.LoadFromSlot(tenthSlot);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_STREQ(loaded.name.text, "Profile10");
    settings.DeleteProfileSlot(tenthSlot, true);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_EQ(File("Profile10/Profile10.sav"), "");
    EXPECT_EQ(File("Profile1/Profile1.sav").size(), 12u + 4096u) << "the folder the header names stays";

    // A new name that cannot be a folder: 16, neither renamed nor reset.
    gcProfile& renamed = *settings.GetProfile(2);
    // A value off its default shows whether the reset that goes with a rename took place: it has
    // to stay 3.0 while the name is refused.
    renamed.floatsA[0][0] = 3.0f;
    for (const char* bad : {"..", "a/b", ""}) {
        StrCopy(renamed.newName, bad);
        renamed.Save(false, true, true);
        EXPECT_EQ(eSaveStorage::status, 16) << bad;
        EXPECT_STREQ(renamed.name.text, "Profile3");
        EXPECT_EQ(renamed.floatsA[0][0], 3.0f);
    }
    StrCopy(renamed.newName, "Zed");
    renamed.Save(false, true, true);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_STREQ(renamed.name.text, "Zed");
    EXPECT_EQ(renamed.floatsA[0][0], 0.25f) << "a rename resets";
    EXPECT_EQ(File("Zed/Zed.sav").size(), 12u + 4096u);
}

TEST_F(SaveSlots, AScriptNameThatLeavesTheSaveRootIsRefused) {
    auto* value = kit.Make<gcProfileString>();
    // With its default field and no index the value writes the current profile's name.
    value->SetText(u"../x");
    gcProfile& profile = *settings.GetCurrentProfile();
    ASSERT_STREQ(profile.name.text, "../x");
    profile.Save(false, true, false);
    EXPECT_NE(eSaveStorage::status, 0);
    // Seen from the save root, ../x is a folder beside it in the data root, so that is where a
    // stray file would turn up.
    EXPECT_EQ(data.ReadFile("x/x.sav"), "");
    EXPECT_EQ(Visited(), std::vector<std::string>{});
}

TEST_F(SaveSlots, SaveScanAndLoadGiveTheBlockBack) {
    settings.GetProfile(0)->Save(false, true, false);
    cArray<uint8_t>& block = settings.blocks[0];
    // The factor 7 is odd, so the pattern runs through all 256 byte values before it repeats, and
    // a shifted or partly copied block is noticed.
    for (int32_t i = 0; i < block.GetCount(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    settings.blockFlags[0] = 1;
    progressWord = 0xABCD;
    // Slot numbers start at 0 and file names at 1, so slot 1 is stored as Save2.
    settings.SaveGame(1, 0, false);
    ASSERT_EQ(eSaveStorage::status, 0);
    // Taken after the save, because saving puts a header with the progress word into the block
    // itself.
    const std::vector<uint8_t> saved(block.data, block.data + block.GetCount());
    uint32_t word = 0;
    std::memcpy(&word, saved.data() + 12, 4);
    EXPECT_EQ(word, 0xABCDu) << "the header's progress word";
    const uint32_t expectedRecord[4] = {0, 5, 6, 0xABCD};
    // Compares the 12 bytes from offset 4, that is words 1 to 3 of the expected record; the first
    // word is left out.
    EXPECT_EQ(std::memcmp(settings.saveSlots[1].bytes + 4, expectedRecord + 1, 12), 0);

    // No overwrite onto an existing file: 15 and the file untouched.
    const std::string before = File("Profile1/Save2.sav.sav");
    // The block now differs from the file, so an overwrite would change the file's contents.
    block[100] ^= 0xFF;
    settings.SaveGame(1, 0, false);
    EXPECT_EQ(eSaveStorage::status, 15);
    EXPECT_EQ(File("Profile1/Save2.sav.sav"), before);

    settings.ScanSaveGames();
    EXPECT_EQ(settings.newestSave, 1);
    EXPECT_EQ(settings.saveSlots[1].bytes[0], 0);
    // The scanned record equals the first 56 bytes of the saved block.
    EXPECT_EQ(std::memcmp(settings.saveSlots[1].bytes, saved.data(), 56), 0);
    for (int32_t slot : {0, 2, 3}) EXPECT_EQ(settings.saveSlots[slot].bytes[0], 1) << "missing with a profile file";

    std::memset(block.data, 0, static_cast<size_t>(block.GetCount()));
    // The flag is cleared as well, since loading has to mark the block as holding a state again.
    settings.blockFlags[0] = 0;
    settings.LoadGame(1, 0);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_EQ(std::vector<uint8_t>(block.data, block.data + block.GetCount()), saved) << "byte for byte";
    EXPECT_EQ(settings.blockFlags[0], 1);

    // A damaged file leaves the block as it was.
    Put("Profile1/Save3.sav.sav", Block(9));
    std::string damaged = File("Profile1/Save3.sav.sav");
    // File byte 20 is byte 8 of the contents. Check word and size still fit, so only the CRC gives
    // the damage away, reported as 11.
    damaged[20] ^= 1;
    ASSERT_TRUE(data.WriteFile("save/Profile1/Save3.sav.sav", damaged));
    settings.LoadGame(2, 0);
    EXPECT_EQ(eSaveStorage::status, 11);
    EXPECT_EQ(std::vector<uint8_t>(block.data, block.data + block.GetCount()), saved);
}

TEST_F(SaveSlots, AScanWithoutStorageClearsTheList) {
    settings.GetProfile(0)->Save(false, true, false);
    gcProfileSubscriber subscriber;
    subscriber.Activate();
    ASSERT_EQ(subscriber.count, 1);
    // The folder does not exist, so the scan finds no storage, and the slot listed before has to
    // go.
    eSaveStorage::SetDataRoot((data / "nowhere").c_str());
    settings.ScanProfileSlots();
    EXPECT_EQ(settings.profileSlotCount, 0);
    EXPECT_EQ(settings.newestProfileSlot, -1);
    EXPECT_EQ(subscriber.count, 0) << "told the list is cleared";
}

TEST_F(SaveSlots, ScanSaveGamesWithoutAProfileLeavesEveryRecordZeroed) {
    // Leftovers from an earlier scan, which must be cleared even though there is no profile to
    // scan for.
    settings.saveSlots[2].bytes[0] = 1;
    settings.newestSave = 2;
    settings.currentProfile = -1;
    settings.ScanSaveGames();
    EXPECT_EQ(settings.newestSave, -1);
    for (int32_t slot = 0; slot < 4; ++slot) {
        // Byte 0 is zero too: without a profile no slot is marked with 1, unlike missing files
        // when a profile is current.
        for (uint8_t byte : settings.saveSlots[slot].bytes) ASSERT_EQ(byte, 0);
    }
}

// Only the request that opens the first of its kind clears the status.
TEST_F(SaveSlots, NestedRequestsClearTheStatusOnce) {
    eSaveStorage::status = 11;
    {
        gcSaveRequest outer(gcSaveRequest::Kind::Load);
        EXPECT_EQ(eSaveStorage::status, 0);
        // Set again so that the inner request of the same kind would be caught if it cleared the
        // status.
        eSaveStorage::status = 11;
        {
            gcSaveRequest inner(gcSaveRequest::Kind::Load);
            EXPECT_EQ(eSaveStorage::status, 11);
            gcSaveRequest write(gcSaveRequest::Kind::Write);
            EXPECT_EQ(eSaveStorage::status, 0) << "the other kind counts apart";
        }
        // Both inner requests have ended with their scope, so only the outer load still counts.
        EXPECT_EQ(gcSaveRequest::loads, 1);
    }
    EXPECT_EQ(gcSaveRequest::loads, 0);
    EXPECT_EQ(gcSaveRequest::writes, 0);
}

}  // namespace
