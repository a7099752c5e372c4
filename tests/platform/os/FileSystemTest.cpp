/*
 * Checks the file system layer on real files in a temporary folder, then a wrapper that injects
 * faults at chosen calls. Failures come back as negative errno values and successes as 0, a
 * descriptor or a byte count, so one return value carries both. The wrapper counts calls
 * separately for each kind and can be installed for a scope, so that code which asks for the
 * current file system gets the faults.
 */
#include "platform/os/FileSystem.h"

#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

using platform::FileKind;
using platform::FileStatus;
using platform::OpenMode;

TEST(FileSystem, WritesAndReadsAtOffsetsWithBackslashPaths) {
    kit::TempFolder temp;
    platform::FileSystem& fs = platform::RealFileSystem();
    std::string path = temp.Path() + "\\data.bin";  // '\' is a separator
    int file = fs.Open(path.c_str(), OpenMode::CreateTruncate, 0644);
    ASSERT_GE(file, 0);
    EXPECT_EQ(fs.WriteAt(file, "hello world", 11, 0), 11);
    // Replaces the single byte at offset 6, the w, and nothing after it, so the size stays 11.
    EXPECT_EQ(fs.WriteAt(file, "W", 1, 6), 1);  // overwrite in place
    EXPECT_EQ(fs.Size(file), 11);
    EXPECT_EQ(fs.Close(file), 0);

    // Finding the file under its plain name proves that the backslash was taken as a separator and
    // didn't become part of the file name.
    EXPECT_EQ(temp.ReadFile("data.bin"), "hello World");
    file = fs.Open((temp / "data.bin").c_str(), OpenMode::Read, 0);
    ASSERT_GE(file, 0);
    char buffer[16] = {};
    EXPECT_EQ(fs.ReadAt(file, buffer, 5, 6), 5);
    EXPECT_EQ(std::string(buffer, 5), "World");
    // With 11 bytes in the file, 11 - 8 = 3 are left from offset 8. A start wholly past the end
    // gives 0 and not an error.
    EXPECT_EQ(fs.ReadAt(file, buffer, 16, 8), 3) << "a read past the end delivers what there is";
    EXPECT_EQ(fs.ReadAt(file, buffer, 4, 100), 0);
    EXPECT_EQ(fs.Close(file), 0);
}

TEST(FileSystem, OpenFailuresGiveTheirErrors) {
    kit::TempFolder temp;
    platform::FileSystem& fs = platform::RealFileSystem();
    ASSERT_TRUE(temp.WriteFile("a.txt", "x"));
    EXPECT_EQ(fs.Open((temp / "missing").c_str(), OpenMode::Read, 0), -ENOENT);
    // POSIX lets a folder be opened for reading, so this refusal has to come from the layer
    // itself.
    EXPECT_EQ(fs.Open(temp.Path().c_str(), OpenMode::Read, 0), -EISDIR);
    EXPECT_EQ(fs.Open((temp / "a.txt").c_str(), OpenMode::CreateExclusive, 0644), -EEXIST);
}

TEST(FileSystem, StatTellsKindsAndReadOnly) {
    kit::TempFolder temp;
    platform::FileSystem& fs = platform::RealFileSystem();
    ASSERT_TRUE(temp.WriteFile("file", "12345"));
    ASSERT_TRUE(temp.WriteFile("locked", ""));
    // Clears the owner's write bit, which is what IsReadOnly is checked on below.
    ASSERT_EQ(chmod((temp / "locked").c_str(), 0444), 0);
    ASSERT_EQ(symlink((temp / "file").c_str(), (temp / "link").c_str()), 0);

    FileStatus status;
    ASSERT_EQ(fs.Stat((temp / "file").c_str(), status), 0);
    EXPECT_EQ(status.kind, FileKind::File);
    EXPECT_EQ(status.sizeBytes, 5u);
    EXPECT_FALSE(status.isReadOnly);
    ASSERT_EQ(fs.Stat(temp.Path().c_str(), status), 0);
    EXPECT_EQ(status.kind, FileKind::Folder);
    // Stat follows the link to its target, while LinkStat describes the link itself.
    ASSERT_EQ(fs.Stat((temp / "link").c_str(), status), 0);
    EXPECT_EQ(status.kind, FileKind::File);
    ASSERT_EQ(fs.LinkStat((temp / "link").c_str(), status), 0);
    EXPECT_EQ(status.kind, FileKind::Link);
    // A path that doesn't exist is no error: the call gives 0 and the kind says Missing, even when
    // the parent folder isn't there. Callers have to look at the kind and not only at the result.
    ASSERT_EQ(fs.Stat((temp / "nothing/here").c_str(), status), 0);
    EXPECT_EQ(status.kind, FileKind::Missing);

    // The owner's write bit decides, so this holds even for a privileged user.
    EXPECT_TRUE(platform::IsReadOnly((temp / "locked").c_str()));
    EXPECT_FALSE(platform::IsReadOnly((temp / "file").c_str()));
    // A missing file doesn't count as read-only.
    EXPECT_FALSE(platform::IsReadOnly((temp / "missing").c_str()));
}

TEST(FileSystem, RenameReplacesAndRemoveUnlinks) {
    kit::TempFolder temp;
    platform::FileSystem& fs = platform::RealFileSystem();
    ASSERT_TRUE(temp.WriteFile("new", "new"));
    ASSERT_TRUE(temp.WriteFile("old", "old"));
    // The target exists already and is replaced without an error; the source name is gone
    // afterwards.
    EXPECT_EQ(fs.Rename((temp / "new").c_str(), (temp / "old").c_str()), 0);
    EXPECT_EQ(temp.ReadFile("old"), "new");
    EXPECT_FALSE(platform::PathExists((temp / "new").c_str()));
    EXPECT_EQ(fs.Remove((temp / "old").c_str()), 0);
    EXPECT_EQ(fs.Remove((temp / "old").c_str()), -ENOENT);
    EXPECT_EQ(fs.CreateFolder((temp / "f").c_str(), 0700), 0);
    EXPECT_EQ(fs.CreateFolder((temp / "f").c_str(), 0700), -EEXIST);
    std::vector<platform::FolderEntry> entries;
    ASSERT_EQ(fs.ListFolder(temp.Path().c_str(), entries), 0);
    // One entry proves that both files are gone and that the listing leaves out "." and "..".
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "f");
    EXPECT_EQ(entries[0].kind, FileKind::Folder);
    EXPECT_EQ(fs.RemoveFolder((temp / "f").c_str()), 0);
}

// Each fault of the seam, injected at the second call of its kind: the
// first and third pass untouched.
struct SeamFault {
    // Also becomes the suffix of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    kit::FileCall call;
    int error;  // 0: a read cut to 2 bytes
};
const SeamFault kSeamFaults[] = {
    {"FailedOpen", kit::FileCall::Open, ENOENT},
    {"ReadEIO", kit::FileCall::Read, EIO},
    {"ShortRead", kit::FileCall::Read, 0},
    {"WriteENOSPC", kit::FileCall::Write, ENOSPC},
};

// gtest finds this by argument-dependent lookup and prints the name in place of the struct's raw
// bytes.
void PrintTo(const SeamFault& c, std::ostream* out) { *out << c.name; }

class FaultSeam : public testing::TestWithParam<SeamFault> {};

TEST_P(FaultSeam, InjectsAtTheChosenCallOnly) {
    const SeamFault& fault = GetParam();
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("f", "abcdefgh"));
    kit::FaultFileSystem seam;
    // Declared after the seam, so it's destroyed first and the seam is never left installed once
    // it's gone.
    kit::ScopedFileSystem installed(seam);
    if (fault.error == 0) {
        // The second read is cut to 2 bytes, which is a success with less data and so can't go
        // through FailCall.
        seam.ShortenRead(2, 2);
    } else {
        seam.FailCall(fault.call, 2, fault.error);
    }
    platform::FileSystem& fs = platform::GetFileSystem();
    ASSERT_EQ(&fs, &seam);

    int64_t results[3];
    for (int64_t& result : results) {
        switch (fault.call) {
        case kit::FileCall::Open: {
            int file = fs.Open((temp / "f").c_str(), OpenMode::Read, 0);
            if (file >= 0) fs.Close(file);
            // A descriptor's number varies from run to run, so any success is stored as 0 and only
            // an error keeps its value.
            result = file >= 0 ? 0 : file;
            break;
        }
        case kit::FileCall::Read: {
            // Opened and closed on the real file system, so the seam sees nothing but the read
            // being tested.
            int file = platform::RealFileSystem().Open((temp / "f").c_str(), OpenMode::Read, 0);
            char buffer[8];
            result = fs.ReadAt(file, buffer, 8, 0);
            platform::RealFileSystem().Close(file);
            break;
        }
        default: {
            int file = platform::RealFileSystem().Open((temp / "f").c_str(), OpenMode::ReadWrite, 0);
            result = fs.WriteAt(file, "xy", 2, 0);
            platform::RealFileSystem().Close(file);
            break;
        }
        }
    }
    // An untouched call gives 0 for an open, 8 for a read of the whole file and 2 for the write of
    // "xy".
    int64_t good = fault.call == kit::FileCall::Open ? 0 : (fault.call == kit::FileCall::Read ? 8 : 2);
    // The short read gives 2 and the others the negated error, so WriteENOSPC expects 2, -ENOSPC,
    // 2.
    int64_t bad = fault.error == 0 ? 2 : -fault.error;
    EXPECT_EQ(results[0], good);
    EXPECT_EQ(results[1], bad);
    EXPECT_EQ(results[2], good);
    // The call that failed is counted as well.
    EXPECT_EQ(seam.CallCount(fault.call), 3u);
}

INSTANTIATE_TEST_SUITE_P(FileSystem, FaultSeam, testing::ValuesIn(kSeamFaults),
                         [](const testing::TestParamInfo<SeamFault>& info) { return std::string(info.param.name); });

TEST(FileSystem, SeamRecordsReadsAndFailsRepeatedly) {
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("f", std::string(100, 'a')));
    kit::FaultFileSystem seam;
    // The seam is used directly here and isn't installed, so its own Open and Close pass through
    // to the real file.
    int file = seam.Open((temp / "f").c_str(), OpenMode::Read, 0);
    ASSERT_GE(file, 0);
    char buffer[32];
    EXPECT_EQ(seam.ReadAt(file, buffer, 32, 64), 32);
    EXPECT_EQ(seam.ReadAt(file, buffer, 10, 0), 10);
    std::vector<kit::IoRecord> reads = seam.Reads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].offset, 64u);
    EXPECT_EQ(reads[0].count, 32u);
    EXPECT_EQ(reads[1].offset, 0u);

    // The count runs on from the two reads above, so the very next read is the third. The last
    // argument of 0 makes the fault repeat, where the calls above without it failed only once.
    seam.FailCall(kit::FileCall::Read, 3, EIO, 0);  // from the third read on
    EXPECT_EQ(seam.ReadAt(file, buffer, 1, 0), -EIO);
    EXPECT_EQ(seam.ReadAt(file, buffer, 1, 0), -EIO);
    seam.ClearFaults();
    // The same descriptor reads again once the faults are cleared, so the injected errors left the
    // file open and usable.
    EXPECT_EQ(seam.ReadAt(file, buffer, 1, 0), 1);
    seam.Close(file);
}

}  // namespace
