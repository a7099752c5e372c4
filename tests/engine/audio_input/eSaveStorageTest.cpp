/*
 * Checks deleting saves, looking up their files, building their paths and choosing the data root,
 * mostly against real files in a temporary folder. The fixture writes four files and swaps the
 * sleep function for a recorder; a test then calls the storage, reads its static status and looks
 * at what is left on disk. Some tests also install a fault file system that counts calls or makes
 * them fail. Root, status and sleep function are shared by the whole process, so SetUp sets all
 * three and TearDown takes back the root and the recorder.
 */
#include "engine/audio_input/eSaveStorage.h"

#include "cCore/cApplication.h"

#include "platform/os/FileSystem.h"
#include "platform/os/Sleep.h"

#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> sleeps;

// Returns at once, so the 100 ms pause in DeleteSave costs no test time and its length can be
// compared.
void RecordSleep(uint32_t milliseconds) {
    sleeps.push_back(milliseconds);
}

// Uses lstat, which looks at a link itself and not at its target. A link whose target is gone
// still counts as existing, which the link tests rely on. A failing lstat reads as "not there".
bool Exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A data root with save sets "Set1" (main file and a slot) and "Set2".
class SaveStorage : public ::testing::Test {
protected:
    kit::TempFolder data;
    // Must stay below data: members are initialised in the order of their declaration, and this
    // path is made from data.
    std::string save = data / "save";

    void SetUp() override {
        sleeps.clear();
        platform::SetSleepFunction(RecordSleep);
        eSaveStorage::SetDataRoot(data.Path().c_str());
        // No test expects -1, so a call that forgets to set the status shows up.
        eSaveStorage::status = -1;
        ASSERT_TRUE(data.WriteFile("save/Set1/Set1.sav", "main"));
        ASSERT_TRUE(data.WriteFile("save/Set1/Save1.sav", "slot"));
        ASSERT_TRUE(data.WriteFile("save/Set2/Set2.sav", "other"));
        // Lies beside the save folder, so a deletion that reaches too far up is noticed.
        ASSERT_TRUE(data.WriteFile("outside.sav", "keep"));
    }
    void TearDown() override {
        platform::SetSleepFunction(nullptr);
        eSaveStorage::SetDataRoot(nullptr);
    }

    // Compares contents, not mere existence, so a file emptied or rewritten counts as damage too.
    bool EverythingIntact() const {
        return data.ReadFile("save/Set1/Set1.sav") == "main" && data.ReadFile("save/Set1/Save1.sav") == "slot" &&
               data.ReadFile("save/Set2/Set2.sav") == "other" && data.ReadFile("outside.sav") == "keep";
    }
};

// The totals fit (a + 1035) / 1024 blocks for the first value, plus 2, plus count x (the same
// rounding of the third value + 1). For (1012, 1, 1013): 2047 / 1024 = 1, 2048 / 1024 = 2, so 1 +
// 2 + 1 x (2 + 1) = 6 blocks, 6144 bytes.
TEST(EstimateSaveSize, CountsWholeBlocksInUnsigned32Bits) {
    EXPECT_EQ(EstimateSaveSize(0, 0, 0), 3072u);
    EXPECT_EQ(EstimateSaveSize(1012, 1, 1013), 6144u);
    EXPECT_EQ(EstimateSaveSize(1013, 2, 0), 1024u * (2 + 2 + 2 * 2));
    // 0xFFFFFFFF + 1035 leaves 1034 in 32 bits, one block, hence the same total as for 0.
    EXPECT_EQ(EstimateSaveSize(0xFFFFFFFFu, 0, 0), 3072u) << "n + 1035 wraps";
}

TEST_F(SaveStorage, DeleteSaveCases) {
    struct Case {
        const char* what;
        const char* folder;
        const char* name;
        bool force;
        int32_t status;
        std::vector<std::string> gone;
    } cases[] = {
        {"an existing file without force", "Set1", "Save1", false, 15, {}},
        {"folder and name equal: the whole folder", "Set1", "Set1", true, 0, {"save/Set1"}},
        {"folder and name equal, unforced, the main file exists", "Set1", "Set1", false, 15, {}},
        {"a missing file with force", "Set1", "Save9", true, 10, {}},
        {"a missing file without force", "Set1", "Save9", false, 10, {}},
        {"one file with force", "Set1", "Save1", true, 0, {"save/Set1/Save1.sav"}},
        {"a missing folder", "Set3", "Set3", true, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each row: it restores files an earlier row deleted, empties the sleep list
        // and puts the status back to -1.
        SetUp();
        eSaveStorage::DeleteSave(c.folder, c.name, c.force);
        EXPECT_EQ(eSaveStorage::status, c.status);
        EXPECT_EQ(sleeps, std::vector<uint32_t>{100});
        for (const char* path : {"save/Set1/Set1.sav", "save/Set1/Save1.sav", "save/Set2/Set2.sav", "outside.sav"}) {
            bool removed = false;
            // rfind with position 0 is a prefix test. "save/Set1" therefore covers both files of
            // that set, while "save/Set1/Save1.sav" covers just the one.
            for (const std::string& gone : c.gone) removed = removed || std::string(path).rfind(gone, 0) == 0;
            EXPECT_EQ(Exists(data / path), !removed) << path;
        }
        // The loop above looks at files only; this one also sees an emptied folder that was left
        // standing.
        for (const std::string& gone : c.gone) EXPECT_FALSE(Exists(data / gone)) << gone;
        EXPECT_TRUE(Exists(save));
    }
}

TEST_F(SaveStorage, WithoutASaveRootNothingIsTouched) {
    eSaveStorage::SetDataRoot((data / "nowhere").c_str());
    kit::FaultFileSystem seam;
    // Declared after seam and so destroyed before it, which keeps the installed file system alive
    // for as long as it is in use.
    kit::ScopedFileSystem installed(seam);
    eSaveStorage::DeleteSave("Set1", "Set1", true);
    EXPECT_EQ(eSaveStorage::status, 13);
    EXPECT_EQ(sleeps, std::vector<uint32_t>{100}) << "the sleep comes first";
    EXPECT_FALSE(eSaveStorage::IsAvailable());
    for (kit::FileCall call : {kit::FileCall::Remove, kit::FileCall::RemoveFolder, kit::FileCall::ListFolder}) {
        EXPECT_EQ(seam.CallCount(call), 0u);
    }
    eSaveStorage::SetDataRoot(data.Path().c_str());
    EXPECT_TRUE(eSaveStorage::IsAvailable());
}

TEST_F(SaveStorage, RefusesNamesThatLeaveTheSaveFolder) {
    // Too long under any root: "/./save/Set1/" and ".sav" take 17 characters, and 17 + 240 = 257
    // is already past the 255 that a path may have.
    const std::string tooLong(240, 'x');
    const char* bad[] = {nullptr, "", ".", "..", "a..b", "../save", "Set1/..", "a/b", "a\\b", "c:x", "a\nb", "a\x01",
                         "\x7f", tooLong.c_str()};
    kit::FaultFileSystem seam;
    kit::ScopedFileSystem installed(seam);
    for (const char* name : bad) {
        // Puts the bad name in the folder (0), in the file (1) and in both (2), so neither check
        // can hide behind the other.
        for (int position = 0; position < 3; ++position) {
            const char* folder = position == 1 ? "Set1" : name;
            const char* file = position == 0 ? "Set1" : name;
            SCOPED_TRACE(std::string(name ? name : "(null)").substr(0, 20) + " at " + std::to_string(position));
            eSaveStorage::DeleteSave(folder, file, true);
            EXPECT_EQ(eSaveStorage::status, 10);
            EXPECT_FALSE(eSaveStorage::GetFileTime(folder, file));
            EXPECT_EQ(eSaveStorage::status, 10);
            // Filled beforehand to prove that a refused path empties the buffer and does not leave
            // old text for a caller to use.
            char path[kSavePathSize] = "unchanged";
            EXPECT_FALSE(eSaveStorage::BuildSavePath(path, sizeof(path), SavePathKind::File, folder, file));
            EXPECT_STREQ(path, "");
        }
    }
    EXPECT_EQ(seam.CallCount(kit::FileCall::Remove), 0u);
    EXPECT_EQ(seam.CallCount(kit::FileCall::RemoveFolder), 0u);
    EXPECT_TRUE(EverythingIntact());

    char path[kSavePathSize];
    // The extension is added even to a name that already ends in it, and a blank in a folder name
    // is allowed.
    ASSERT_TRUE(eSaveStorage::BuildSavePath(path, sizeof(path), SavePathKind::File, "My Set", "Save1.sav"));
    EXPECT_EQ(std::string(path), data.Path() + "/./save/My Set/Save1.sav.sav");
    // Sized so that root, fixed parts and name make exactly 255 characters; the one character
    // added below must then fail.
    const std::string longest(255 - (data.Path() + "/./save/x/.sav").size(), 'n');
    EXPECT_TRUE(eSaveStorage::BuildSavePath(path, sizeof(path), SavePathKind::File, "x", longest.c_str()));
    EXPECT_FALSE(eSaveStorage::BuildSavePath(path, sizeof(path), SavePathKind::File, "x", (longest + "n").c_str()));
}

TEST_F(SaveStorage, FolderDeletionNeverFollowsLinks) {
    ASSERT_TRUE(data.WriteFile("elsewhere/keep.sav", "keep"));
    ASSERT_EQ(symlink((data / "elsewhere").c_str(), (save + "/Set1/to-folder").c_str()), 0);
    ASSERT_EQ(symlink((data / "outside.sav").c_str(), (save + "/Set1/to-file.sav").c_str()), 0);
    eSaveStorage::DeleteSave("Set1", "Set1", true);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_FALSE(Exists(save + "/Set1"));
    EXPECT_EQ(data.ReadFile("elsewhere/keep.sav"), "keep");
    EXPECT_EQ(data.ReadFile("outside.sav"), "keep");

    // A save folder that is itself a link loses the link only.
    ASSERT_EQ(symlink((data / "elsewhere").c_str(), (save + "/Linked").c_str()), 0);
    // Through the link this file is also save/Linked/Linked.sav, so a deletion that followed the
    // link would find a main file to remove.
    ASSERT_TRUE(data.WriteFile("elsewhere/Linked.sav", "target"));
    eSaveStorage::DeleteSave("Linked", "Linked", true);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_FALSE(Exists(save + "/Linked"));
    EXPECT_EQ(data.ReadFile("elsewhere/Linked.sav"), "target");
    EXPECT_EQ(data.ReadFile("elsewhere/keep.sav"), "keep");
}

TEST_F(SaveStorage, FailedRemovalGivesStatus10) {
    kit::FaultFileSystem seam;
    kit::ScopedFileSystem installed(seam);
    // With a file inside that cannot be removed, the folder cannot be emptied, and the whole
    // deletion has to report failure.
    seam.FailCall(kit::FileCall::Remove, 1, EIO);
    eSaveStorage::DeleteSave("Set1", "Set1", true);
    EXPECT_EQ(eSaveStorage::status, 10) << "the folder is still there";
    EXPECT_TRUE(Exists(save + "/Set1"));

    seam.ClearFaults();
    // The second half injects its own fault, so the first one and the calls counted so far must be
    // gone.
    seam.ResetCounts();
    ASSERT_TRUE(data.WriteFile("save/Set2/Other.sav", "x"));
    seam.FailCall(kit::FileCall::Remove, 1, EACCES);
    eSaveStorage::DeleteSave("Set2", "Other", true);
    EXPECT_EQ(eSaveStorage::status, 10) << "one file";
    EXPECT_EQ(data.ReadFile("save/Set2/Other.sav"), "x");
}

TEST_F(SaveStorage, GetFileTimeReportsExistence) {
    EXPECT_TRUE(eSaveStorage::GetFileTime("Set1", "Save1"));
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_FALSE(eSaveStorage::GetFileTime("Set1", "Save2"));
    EXPECT_EQ(eSaveStorage::status, 10);
    // A name is looked up within its own folder: Set2.sav exists, but not in Set1.
    EXPECT_FALSE(eSaveStorage::GetFileTime("Set1", "Set2"));
    // A plain file named "save" is not enough; the storage counts as available only with a folder
    // there.
    ASSERT_TRUE(data.WriteFile("other/save", "a file where the root should be"));
    eSaveStorage::SetDataRoot((data / "other").c_str());
    EXPECT_FALSE(eSaveStorage::IsAvailable());
}

}  // namespace

// Without a root of its own the save storage follows the core's data root.
TEST(SaveStorageRoot, FollowsTheCoreDataRootUntilOneIsSet) {
    ASSERT_TRUE(SetDataFolder("/opt/games/x"));
    eSaveStorage::SetDataRoot(nullptr);
    EXPECT_STREQ(eSaveStorage::GetDataRoot(), "/opt/games/x");
    eSaveStorage::SetDataRoot("/tmp/saves");
    EXPECT_STREQ(eSaveStorage::GetDataRoot(), "/tmp/saves");
    // The own root has to go first, as it takes precedence over the core's folder and would hide
    // the "." expected below.
    eSaveStorage::SetDataRoot(nullptr);
    ASSERT_TRUE(SetDataFolder(nullptr));
    EXPECT_STREQ(eSaveStorage::GetDataRoot(), ".");
}
