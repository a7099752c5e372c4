/*
 * Tests the save storage on real files in a temporary folder, with a file system seam in between
 * that can fake free space and write times, shorten a read or fail a chosen call. Calls report
 * their result in the shared eSaveStorage::status, so a check has to come before the next storage
 * call changes it. The files are also read and written past the storage, which lets the tests
 * compare exact bytes and spot leftovers. The data root, log sink, sleep function and folder
 * listing are global too, so the fixture sets them up and puts them back around each test.
 */
#include "engine/audio_input/eSaveStorage.h"

#include "cCore/cCrc32.h"
#include "engine/audio_input/eSoundLog.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Sleep.h"

#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace {

// Stands in for the platform's sleep, so any wait the storage asks for ends at once.
void NoSleep(uint32_t) {}

// Lowest byte first, whatever the machine's own order: 0x1234 gives the bytes 34 12 00 00.
std::string Word(uint32_t value) {
    std::string bytes(4, 0);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    return bytes;
}

// A save file as the storage writes it.
std::string SaveFile(uint32_t checkWord, const std::string& data) {
    // The header is three words, 12 bytes: check word, CRC, data size. The CRC covers the data
    // alone, so a wrong check word or size has to be found by comparing those fields themselves.
    return Word(checkWord) + Word(Crc32(data.data(), data.size(), 0xFFFFFFFFu)) +
           Word(static_cast<uint32_t>(data.size())) + data;
}

// A null name asks for the path of the folder itself, otherwise for that of a file in it.
std::string PathOf(const char* folder, const char* name) {
    char path[kSavePathSize];
    EXPECT_TRUE(eSaveStorage::BuildSavePath(path, sizeof(path), name ? SavePathKind::File : SavePathKind::Folder,
                                            folder, name));
    return path;
}

// A data root with a save root, the sleep replaced, a fault seam in place
// (60 MB free unless a test says otherwise) and the log lines counted.
class SaveFiles : public ::testing::Test {
protected:
    // The order of these members matters: installed refers to seam and so must come after it, and
    // destruction runs in reverse, taking the seam out of use before it and the folder go away.
    kit::TempFolder data;
    kit::FaultFileSystem seam;
    kit::ScopedFileSystem installed{seam};
    std::vector<std::string> lines;

    void SetUp() override {
        platform::SetSleepFunction(NoSleep);
        eSaveStorage::SetDataRoot(data.Path().c_str());
        // The storage needs this folder to exist; tests that want status 13 point the data root at
        // a place without one.
        ASSERT_EQ(mkdir((data / "save").c_str(), 0777), 0);
        seam.SetFreeSpace(60000000);
        SetSoundLogSink([this](const std::string& line) { lines.push_back(line); });
        // No test expects -1, so a call that forgets to set the status is noticed.
        eSaveStorage::status = -1;
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture and must be removed before the fixture is
        // destroyed.
        SetSoundLogSink({});
        platform::SetSleepFunction(nullptr);
        eSaveStorage::SetDataRoot(nullptr);
        char name[kSaveNameSize];
        while (eSaveStorage::FindNext("", name, nullptr)) {}  // no listing carries over
    }

    void Write(const char* folder, const char* name, const std::string& bytes) {
        // The ending is added to the name as given, so "Save1.sav" is stored as "Save1.sav.sav",
        // just as the storage does it.
        ASSERT_TRUE(data.WriteFile(std::string("save/") + folder + "/" + name + ".sav", bytes));
    }
    std::string Read(const char* folder, const char* name) const {
        return data.ReadFile(std::string("save/") + folder + "/" + name + ".sav");
    }
    std::vector<std::string> FolderEntries(const char* folder) const {
        std::vector<platform::FolderEntry> entries;
        // Asks the real file system directly, so temporaries that the storage leaves out of its
        // own listing are still seen here.
        platform::RealFileSystem().ListFolder((data / "save/" + folder).c_str(), entries);
        std::vector<std::string> names;
        for (const platform::FolderEntry& entry : entries) names.push_back(entry.name);
        return names;
    }
    // Lists the folder to its end.
    std::set<std::string> List(const char* folder) {
        // A set, because the order in which a folder is listed is not fixed.
        std::set<std::string> names;
        char name[kSaveNameSize];
        while (eSaveStorage::FindNext(folder, name, nullptr)) names.insert(name);
        return names;
    }
};

TEST_F(SaveFiles, LoadFileChecksEveryField) {
    const std::string good = SaveFile(77, "abcdefgh");
    std::string badCrc = good;
    // Flips one bit of the last data byte while the stored CRC stays the same.
    badCrc.back() ^= 1;
    // Here size is what the caller expects, not what the file says. In "one above" the file's
    // field is 8 and the caller asks for 7. Status 11 stands for a damaged or mismatching file, 10
    // for a missing one.
    struct Case {
        const char* what;
        std::string file;  // empty: no file
        uint32_t size;
        int32_t status;
    } cases[] = {
        {"a good file", good, 8, 0},
        {"a size field one above", SaveFile(77, "abcdefgh"), 7, 11},
        {"a size field one below", SaveFile(77, "abcdefgh"), 9, 11},
        {"another check word", SaveFile(78, "abcdefgh"), 8, 11},
        {"a CRC mismatch", badCrc, 8, 11},
        {"cut short in the data", good.substr(0, good.size() - 1), 8, 11},
        {"cut short in the header", good.substr(0, 7), 8, 11},
        {"a missing file", "", 8, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lines.clear();
        // The cases share one file name, so the file of the previous case has to go, above all for
        // the missing-file case.
        unlink(PathOf("Set", "File").c_str());
        if (!c.file.empty()) Write("Set", "File", c.file);
        // The filler shows whether a failed load wrote anything into the caller's buffer.
        std::string buffer(c.size, '#');
        eSaveStorage::LoadFile({"Set", "File", 77, buffer.data(), c.size});
        EXPECT_EQ(eSaveStorage::status, c.status);
        EXPECT_EQ(buffer, c.status == 0 ? "abcdefgh" : std::string(c.size, '#')) << "touched only on success";
        // Only damage is logged; a missing file is an ordinary result and gives no line.
        EXPECT_EQ(lines.size(), c.status == 11 ? 1u : 0u);
    }
    // A read the disk cuts short is damage too, not a good file.
    Write("Set", "File", good);
    seam.ShortenRead(2, 3);
    // Counting starts afresh, so that the reads are numbered from this load on.
    seam.ResetCounts();
    std::string buffer(8, '#');
    eSaveStorage::LoadFile({"Set", "File", 77, buffer.data(), 8});
    EXPECT_EQ(eSaveStorage::status, 11);
    EXPECT_EQ(buffer, std::string(8, '#'));

    eSaveStorage::SetDataRoot((data / "nowhere").c_str());
    eSaveStorage::LoadFile({"Set", "File", 77, buffer.data(), 8});
    EXPECT_EQ(eSaveStorage::status, 13);
}

TEST_F(SaveFiles, WrittenFileIsHeaderThenData) {
    const std::string bytes = "some data";
    eSaveStorage::WriteFile({"Set", "Save1.sav", 0x1234, bytes.data(), static_cast<uint32_t>(bytes.size()), false});
    ASSERT_EQ(eSaveStorage::status, 0);
    // The name already ends in .sav and still gets the ending once more.
    EXPECT_EQ(data.ReadFile("save/Set/Save1.sav.sav"), SaveFile(0x1234, bytes)) << "12 header bytes, then data";
    std::string loaded(bytes.size(), 0);
    eSaveStorage::LoadFile({"Set", "Save1.sav", 0x1234, loaded.data(), static_cast<uint32_t>(loaded.size())});
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_EQ(loaded, bytes);
    EXPECT_EQ(FolderEntries("Set"), std::vector<std::string>{"Save1.sav.sav"}) << "no temporary left";
}

// The space rule: a first write of n bytes needs (blocks + 2) x 1024 free for
// a profile file (named like its folder), (blocks + 4) x 1024 for a save
// file; an overwrite is not checked. 4096 bytes are 5 blocks.
TEST_F(SaveFiles, WriteFileSpaceAndOverwriteRules) {
    // The 12 header bytes count as well: 4096 + 12 = 4108 bytes, just over four blocks of 1024, so
    // 5. A profile file therefore needs 7 x 1024 = 7168 bytes free and a save file 9 x 1024 =
    // 9216.
    const std::vector<uint8_t> block(4096, 7);
    struct Case {
        const char* what;
        const char* name;
        bool present;
        bool overwrite;
        int64_t freeBytes;
        int32_t status;
    } cases[] = {
        {"a profile file with just room", "P", false, false, 7 * 1024, 0},
        {"a profile file one byte short", "P", false, false, 7 * 1024 - 1, 8},
        {"a save file with just room", "Save1.sav", false, false, 9 * 1024, 0},
        {"a save file one byte short", "Save1.sav", false, false, 9 * 1024 - 1, 8},
        {"an overwrite is not checked", "Save1.sav", true, true, 0, 0},
        {"no overwrite onto an existing file", "Save1.sav", true, false, 60000000, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case wrote; otherwise a first write would be met by an
        // existing file and give 15.
        unlink(PathOf("P", c.name).c_str());
        if (c.present) Write("P", c.name, "old");
        seam.SetFreeSpace(c.freeBytes);
        eSaveStorage::WriteFile({"P", c.name, 1, block.data(), 4096, c.overwrite});
        EXPECT_EQ(eSaveStorage::status, c.status);
        const std::string after = Read("P", c.name);
        if (c.status == 0) {
            EXPECT_EQ(after.size(), 12u + 4096u);
        } else {
            // A refused write must leave things as they were: the old content if there was a file,
            // no file if there was none.
            EXPECT_EQ(after, c.present ? "old" : "");
        }
    }
    // Overwrite is on, so neither the space rule nor an existing file can be the cause of the
    // refusal.
    eSaveStorage::WriteFile({"P", "..", 1, block.data(), 4096, true});
    EXPECT_EQ(eSaveStorage::status, 16) << "a refused name";
    eSaveStorage::SetDataRoot((data / "nowhere").c_str());
    eSaveStorage::WriteFile({"P", "P", 1, block.data(), 4096, true});
    EXPECT_EQ(eSaveStorage::status, 13);
}

// Any failure on the way keeps the old file byte for byte, leaves no
// temporary and gives 16 with one line.
TEST_F(SaveFiles, FailedWritesKeepTheOldFile) {
    const std::string old = SaveFile(1, "the old save");
    const std::string fresh(3000, 'n');
    // The number picks which call of that kind fails, counted from the start of the write. The
    // data is the second Write call, as the header goes out first.
    struct Case {
        const char* what;
        kit::FileCall call;
        uint32_t number;
        int error;
    } cases[] = {
        {"the temporary's open", kit::FileCall::Open, 1, EACCES},
        {"the data write, disk full", kit::FileCall::Write, 2, ENOSPC},
        {"its sync", kit::FileCall::Sync, 1, EIO},
        {"its close", kit::FileCall::Close, 1, EIO},
        {"the rename", kit::FileCall::Rename, 1, EXDEV},
        {"the folder sync", kit::FileCall::SyncFolder, 1, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("Set", "Save2.sav", old);
        lines.clear();
        seam.ClearFaults();
        // Must come before the write under test, or calls from the previous case would shift the
        // numbering and the fault would hit another step.
        seam.ResetCounts();
        seam.FailCall(c.call, c.number, c.error);
        eSaveStorage::WriteFile({"Set", "Save2.sav", 1, fresh.data(), static_cast<uint32_t>(fresh.size()), true});
        EXPECT_EQ(eSaveStorage::status, 16);
        // Without this check a case could pass for the wrong reason, by failing at an earlier
        // step.
        EXPECT_EQ(seam.CallCount(c.call), c.number) << "the fault was reached";
        // The folder sync follows the rename, when the new file is already in place, so the
        // content is not compared in that case. Status, folder entries and log line are checked
        // all the same.
        if (c.call != kit::FileCall::SyncFolder) {
            EXPECT_EQ(Read("Set", "Save2.sav"), old) << "byte-identical";
        }
        EXPECT_EQ(FolderEntries("Set"), std::vector<std::string>{"Save2.sav.sav"}) << "no temporary left";
        EXPECT_EQ(lines.size(), 1u);
    }
    // The same write goes through once the faults are gone, so the failed attempts left nothing
    // behind that blocks it.
    seam.ClearFaults();
    eSaveStorage::WriteFile({"Set", "Save2.sav", 1, fresh.data(), static_cast<uint32_t>(fresh.size()), true});
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_EQ(Read("Set", "Save2.sav"), SaveFile(1, fresh));
}

// A temporary left by a killed process is neither listed nor loaded, and the
// next write of its file replaces it; a temporary that is a link is not followed.
TEST_F(SaveFiles, StrayTemporariesAreIgnoredAndReplaced) {
    // A temporary has the full file name plus .tmp and lies in the same folder as its target.
    ASSERT_TRUE(data.WriteFile("save/Set/Save1.sav.sav.tmp", SaveFile(1, "half")));
    ASSERT_TRUE(data.WriteFile("outside", "keep"));
    // If the write opened this link and followed it, the save data would end up in "outside",
    // whose content is checked further down.
    ASSERT_EQ(symlink((data / "outside").c_str(), (data / "save/Set/Save2.sav.sav.tmp").c_str()), 0);
    EXPECT_EQ(List("Set"), std::set<std::string>{});
    std::string buffer(4, 0);
    eSaveStorage::LoadFile({"Set", "Save1.sav", 1, buffer.data(), 4});
    EXPECT_EQ(eSaveStorage::status, 10);

    for (const char* name : {"Save1.sav", "Save2.sav"}) {
        // Overwrite is off, so this also shows that a stray temporary does not count as an
        // existing save file.
        eSaveStorage::WriteFile({"Set", name, 1, "full", 4, false});
        EXPECT_EQ(eSaveStorage::status, 0);
        EXPECT_EQ(Read("Set", name), SaveFile(1, "full"));
    }
    EXPECT_EQ(data.ReadFile("outside"), "keep");
    EXPECT_EQ(List("Set"), (std::set<std::string>{"Save1.sav.sav", "Save2.sav.sav"}));
}

TEST_F(SaveFiles, FindNextListsFoldersOrSaveFilesAndStartsAgain) {
    Write("A", "A", "x");
    Write("A", "Save1.sav", "x");
    // From here on come entries that a listing has to leave out: a file with another ending, a
    // folder whose name ends in .sav, a save file lying directly in the root, and links to a
    // folder and to a file.
    ASSERT_TRUE(data.WriteFile("save/A/notes.txt", "x"));
    ASSERT_EQ(mkdir((data / "save/B").c_str(), 0777), 0);
    ASSERT_EQ(mkdir((data / "save/A/inner.sav").c_str(), 0777), 0);
    ASSERT_TRUE(data.WriteFile("save/loose.sav", "x"));
    ASSERT_TRUE(data.WriteFile("elsewhere/E.sav", "x"));
    ASSERT_EQ(symlink((data / "elsewhere").c_str(), (data / "save/Linked").c_str()), 0);
    ASSERT_EQ(symlink((data / "elsewhere/E.sav").c_str(), (data / "save/A/Link.sav").c_str()), 0);
    seam.SetLastWriteTime(PathOf("B", nullptr), 0x1234567890ull);

    std::set<std::string> seen;
    char name[kSaveNameSize];
    uint64_t time = 0;
    while (eSaveStorage::FindNext("", name, &time)) {
        seen.insert(name);
        if (std::string(name) == "B") {
            EXPECT_EQ(time, 0x1234567890ull);
        }
    }
    EXPECT_EQ(seen, (std::set<std::string>{"A", "B"})) << "folders only, never a link";
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_EQ(List(""), (std::set<std::string>{"A", "B"})) << "after the end it starts again";
    EXPECT_EQ(List("A"), (std::set<std::string>{"A.sav", "Save1.sav.sav"}));

    // A caller that stops early and lists another folder gets that folder's listing.
    ASSERT_TRUE(eSaveStorage::FindNext("", name, nullptr));
    EXPECT_EQ(List("A"), (std::set<std::string>{"A.sav", "Save1.sav.sav"}));
    // Both folders appear although one was already read above: listing another folder in between
    // dropped the old position.
    EXPECT_EQ(List(""), (std::set<std::string>{"A", "B"}));

    eSaveStorage::SetDataRoot((data / "nowhere").c_str());
    EXPECT_FALSE(eSaveStorage::FindNext("", name, nullptr));
    EXPECT_EQ(eSaveStorage::status, 13);
}

TEST_F(SaveFiles, GetFileTimeGivesTheLastWriteTime) {
    Write("A", "A", "x");
    // Both 32-bit halves are filled, so a time cut to 32 bits on the way would not match.
    seam.SetLastWriteTime(PathOf("A", "A"), 0xABCDEF0123456789ull);
    uint64_t time = 0;
    EXPECT_TRUE(eSaveStorage::GetFileTime("A", "A", &time));
    EXPECT_EQ(time, 0xABCDEF0123456789ull);
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_FALSE(eSaveStorage::GetFileTime("A", "B", &time));
    EXPECT_EQ(eSaveStorage::status, 10);

    // The real file system reports the time in nanoseconds since 1970.
    seam.SetLastWriteTime(PathOf("A", "A"), 0);
    platform::FileStatus fileStatus;
    ASSERT_EQ(platform::RealFileSystem().Stat(PathOf("A", "A").c_str(), fileStatus), 0);
    // This is 1,500,000,000 seconds in nanoseconds. A present-day time given in seconds,
    // milliseconds or microseconds would fall far below it.
    EXPECT_GT(fileStatus.lastWriteTime, 1500000000ull * 1000000000ull);
}

TEST_F(SaveFiles, FreeSpaceBlocksAndStatusCalls) {
    // The cap is 51,200,000 bytes, which is 50,000 blocks of 1024. Smaller amounts pass unchanged,
    // like the 4096 below.
    EXPECT_EQ(eSaveStorage::GetFreeSpace(), 51200000u) << "60 MB free is capped";
    EXPECT_EQ(eSaveStorage::status, 0);
    seam.SetFreeSpace(4096);
    EXPECT_EQ(eSaveStorage::GetFreeSpace(), 4096u);
    seam.ResetCounts();
    seam.FailCall(kit::FileCall::FreeSpace, 1, EIO);
    // A failed query counts as no room at all, so callers refuse to write instead of guessing.
    EXPECT_EQ(eSaveStorage::GetFreeSpace(), 0u);
    EXPECT_EQ(eSaveStorage::GetBlockSize(), 1024u);
    // Even empty data takes a block because of the 12-byte header. 1012 + 12 = 1024 just fills one
    // block, and 1013 + 12 = 1025 needs a second.
    EXPECT_EQ(SaveBlocksOf(0), 1u);
    EXPECT_EQ(SaveBlocksOf(1012), 1u);
    EXPECT_EQ(SaveBlocksOf(1013), 2u);
    // A negative value turns the faked amount off.
    seam.SetFreeSpace(-1);
    EXPECT_GT(eSaveStorage::GetFreeSpace(), 0u) << "the real volume answers";

    eSaveStorage::status = 11;
    // Asking whether the storage is busy also sets the status to 0, so a caller has to read the
    // result of its last operation first.
    EXPECT_FALSE(eSaveStorage::IsBusy());
    EXPECT_EQ(eSaveStorage::status, 0);
    eSaveStorage::status = 11;
    eSaveStorage::ClearStatus();
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_TRUE(eSaveStorage::CheckAvailable());
    EXPECT_EQ(eSaveStorage::status, 0);
    // The selection has no effect: the device stays 0.
    eSaveStorage::SelectDevice(3);
    EXPECT_EQ(eSaveStorage::GetDevice(), 0);

    eSaveStorage::SetDataRoot((data / "nowhere").c_str());
    // The return value is true even without a save root; only the status, 13, tells the two cases
    // apart.
    EXPECT_TRUE(eSaveStorage::CheckAvailable());
    EXPECT_EQ(eSaveStorage::status, 13);
    // Cleared first, so the 13 below must come from GetFreeSpace() itself and not from the call
    // before.
    eSaveStorage::status = 0;
    EXPECT_EQ(eSaveStorage::GetFreeSpace(), 0u);
    EXPECT_EQ(eSaveStorage::status, 13);
}

// GetSpaceNeeded: an existing main file adds nothing, a missing one its
// blocks less one; each missing slot adds its blocks plus one.
TEST_F(SaveFiles, GetSpaceNeededCountsWhatIsMissing) {
    // With nothing there the sum is 4 blocks for the main file and 3 x 4 for the slots, 16 x 1024
    // = 16384 bytes. That full amount is returned only when it does not fit; with enough room the
    // result is 0, even though files are missing.
    struct Case {
        const char* what;
        bool main;
        std::vector<const char*> slots;  // present slot files
        int64_t freeBytes;
        uint32_t needed;
        int32_t status;
    } cases[] = {
        {"nothing there, plenty of room", false, {}, 60000000, 0, 0},
        {"nothing there, no room", false, {}, 0, (5 - 1 + 3 * (3 + 1)) * 1024, 8},
        {"the main file there, slot 2 there", true, {"Save2.sav"}, 0, 2 * (3 + 1) * 1024, 8},
        {"everything there", true, {"Save1.sav", "Save2.sav", "Save3.sav"}, 0, 0, 0},
        {"one byte short of two missing slots", true, {"Save3.sav"}, 8 * 1024 - 1, 8 * 1024, 8},
        {"exactly two missing slots", true, {"Save3.sav"}, 8 * 1024, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts without the profile folder, so only the files it names are present.
        ASSERT_EQ(system(("rm -rf '" + data.Path() + "/save/P'").c_str()), 0);
        if (c.main) Write("P", "P", "x");
        for (const char* slot : c.slots) Write("P", slot, "x");
        seam.SetFreeSpace(c.freeBytes);
        // The main file of 4096 bytes is 5 blocks, a slot of 2100 bytes 3.
        EXPECT_EQ(eSaveStorage::GetSpaceNeeded("P", 4096, 3, 2100), c.needed);
        EXPECT_EQ(eSaveStorage::status, c.status);
    }
    eSaveStorage::SetDataRoot((data / "nowhere").c_str());
    // Zero alone does not mean that there is room: without a save root the result is also 0, and
    // the status has to be read with it.
    EXPECT_EQ(eSaveStorage::GetSpaceNeeded("P", 4096, 3, 2100), 0u);
    EXPECT_EQ(eSaveStorage::status, 13);
}

TEST_F(SaveFiles, FormatDeletesAndRecreatesTheRoot) {
    Write("A", "A", "x");
    ASSERT_TRUE(data.WriteFile("elsewhere/keep", "keep"));
    // Deleting must remove the link itself and not go through it, or the file under "elsewhere"
    // would be lost.
    ASSERT_EQ(symlink((data / "elsewhere").c_str(), (data / "save/Linked").c_str()), 0);
    eSaveStorage::Format();
    EXPECT_EQ(eSaveStorage::status, 0);
    EXPECT_EQ(FolderEntries(""), std::vector<std::string>{});
    EXPECT_EQ(data.ReadFile("elsewhere/keep"), "keep");

    // rmdir only succeeds on an empty folder, so this also confirms that the format left nothing
    // inside.
    ASSERT_EQ(rmdir((data / "save").c_str()), 0);
    eSaveStorage::Format();
    EXPECT_EQ(eSaveStorage::status, 0) << "a missing root is made";
    EXPECT_TRUE(eSaveStorage::IsAvailable());

    // The old root is deleted before the new one is made, so when making it fails no root is left:
    // status 14, and the storage is no longer available.
    seam.FailCall(kit::FileCall::CreateFolder, 1, EACCES, 0);
    eSaveStorage::Format();
    EXPECT_EQ(eSaveStorage::status, 14);
    EXPECT_FALSE(eSaveStorage::IsAvailable());
}

}  // namespace
