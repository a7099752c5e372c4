/*
 * Reads and writes real files in a temporary folder through cFile and compares results, field
 * values and the offsets of the disk reads made. The large-file test shows the buffering: two
 * 32768-byte buffers are loaded at open, and each time reading crosses into the other one, the
 * buffer just left is loaded with the next stretch of the file. Callers seek by assigning the
 * position field, and the next Read or Write starts there. Faults are injected by call number, so
 * counts are reset before the calls to be counted. The later tests cover folder creation, folder
 * deletion and path splitting.
 */
#include "tests/cCore/cFileFixture.h"

#include "platform/os/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

using kit::FileCall;

namespace {

using Offsets = std::vector<uint64_t>;

}  // namespace

// All 100 bytes arrive with the single disk read at offset 0, so the two 50-byte reads are copies
// out of memory. A second buffer would start at 32768, beyond the end of the file, and is not
// requested.
TEST_F(FileTest, SmallFileIsReadWithoutTheSecondBuffer) {
    const std::string bytes = Pattern(100);
    ASSERT_TRUE(temp.WriteFile("small.bin", bytes));
    faults.ResetCounts();
    cFile* file = cFile::Open(Under("small.bin").c_str());
    ASSERT_NE(file, nullptr);
    char first[50];
    char second[50];
    EXPECT_EQ(cFile::Read(file, first, 50), 50u);
    EXPECT_EQ(cFile::Read(file, second, 50), 50u);
    EXPECT_EQ(std::string(first, 50) + std::string(second, 50), bytes);
    EXPECT_EQ(ReadOffsets(file->handle), Offsets{0});
}

TEST_F(FileTest, BuffersSwitchAheadAndReloadFromTheBoundary) {
    const std::string bytes = Pattern(200000);
    ASSERT_TRUE(temp.WriteFile("large.bin", bytes));
    cFile* file = cFile::Open(Under("large.bin").c_str());
    ASSERT_NE(file, nullptr);
    const int handle = file->handle;
    // Opening already loads both buffers, before the first Read is made.
    EXPECT_EQ(ReadOffsets(handle), (Offsets{0, 32768}));

    // 32768 from buffer 0, then 7232 from buffer 1; buffer 0 goes on to 65536.
    std::string got(40000, '\0');
    ASSERT_EQ(cFile::Read(file, got.data(), 40000), 40000u);
    EXPECT_EQ(got, bytes.substr(0, 40000));
    EXPECT_EQ(file->currentBuffer, 1u);
    EXPECT_EQ(file->bufferPosition, 7232u);
    EXPECT_EQ(ReadOffsets(handle), (Offsets{0, 32768, 65536}));

    // Back into the buffer just left: both buffers reload from 0.
    file->position = 100;
    char back[10];
    ASSERT_EQ(cFile::Read(file, back, 10), 10u);
    EXPECT_EQ(std::string(back, 10), bytes.substr(100, 10));
    EXPECT_EQ(ReadOffsets(handle), (Offsets{0, 32768, 65536, 0, 32768}));

    // A jump far ahead reloads from that offset's boundary; reading on
    // across it streams the next buffers one ahead.
    file->position = 131072 + 5;
    std::string far(70000, '\0');
    // 131077 lies in the buffer that starts at 4 * 32768 = 131072, so that one and 163840 are
    // loaded. Crossing 163840 loads 196608; crossing 196608 loads nothing, since 229376 is past
    // the end. The file has 200000 - 131077 = 68923 bytes left, so fewer than the 70000 requested
    // are delivered.
    ASSERT_EQ(cFile::Read(file, far.data(), 70000), 200000u - 131077u);
    EXPECT_EQ(far.substr(0, 200000 - 131077), bytes.substr(131077));
    EXPECT_EQ(ReadOffsets(handle), (Offsets{0, 32768, 65536, 0, 32768, 131072, 163840, 196608}));
}

// With 100 bytes and position 90, a request for 20 delivers 10, clears the other 10 bytes of the
// destination and leaves the position at 100, not 110. A start at or beyond the end gives 0.
TEST_F(FileTest, ReadPastTheEndStopsThereAndZeroFills) {
    const std::string bytes = Pattern(100);
    ASSERT_TRUE(temp.WriteFile("small.bin", bytes));
    cFile* file = cFile::Open(Under("small.bin").c_str());
    ASSERT_NE(file, nullptr);
    file->position = 90;
    char got[20];
    // Filling the array with 'x' first makes the zeroed tail distinguishable from bytes that Read
    // left alone.
    std::memset(got, 'x', sizeof(got));
    EXPECT_EQ(cFile::Read(file, got, 20), 10u);
    EXPECT_EQ(std::string(got, 10), bytes.substr(90));
    EXPECT_EQ(std::string(got + 10, 10), std::string(10, '\0'));
    EXPECT_EQ(file->position, 100u);
    EXPECT_EQ(cFile::Read(file, got, 20), 0u);
    file->position = 5000;
    EXPECT_EQ(cFile::Read(file, got, 1), 0u);
}

// Four files can be open at once, and opens for reading and for writing draw on the same four
// places. Closing one frees its place, and the next open returns that same address, so a pointer
// kept after Close may come to stand for another file.
TEST_F(FileTest, AFifthOpenFileIsRefused) {
    ASSERT_TRUE(temp.WriteFile("a.bin", "a"));
    cFile* open[4];
    for (cFile*& file : open) {
        file = cFile::Open(Under("a.bin").c_str());
        ASSERT_NE(file, nullptr);
    }
    EXPECT_EQ(cFile::Open(Under("a.bin").c_str()), nullptr);
    EXPECT_EQ(cFile::OpenForWriting(Under("b.bin").c_str()), nullptr);
    cFile::Close(open[2]);
    EXPECT_EQ(cFile::Open(Under("a.bin").c_str()), open[2]);
}

// Letter case is ignored in folder names as well as in the file name, and a backslash separates
// folders like a slash does.
TEST_F(FileTest, LooseFileIsFoundFromAnyLetterCase) {
    ASSERT_TRUE(temp.WriteFile("Textures/Sub/File.TXR", "contents"));
    for (const char* path : {"Textures/Sub/File.TXR", "textures/sub/file.txr", "TEXTURES\\SUB\\FILE.txr"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ReadAll(Under(path)), "contents");
    }
    EXPECT_EQ(ReadAll(Under("textures/sub/other.txr")), "<null>");
}

TEST_F(FileTest, APathThatDoesNotFitIsRefusedNotCut) {
    // A file whose path is 255 characters, and the same path one longer.
    const std::string folder = Under("");
    // The name is padded by whatever the temporary folder's own path leaves over, so that the
    // whole path, not the name, has 255 characters.
    const std::string fits = folder + std::string(255 - folder.size(), 'n');
    ASSERT_EQ(fits.size(), 255u);
    ASSERT_TRUE(temp.WriteFile(fits.substr(folder.size()), "kept"));
    EXPECT_EQ(ReadAll(fits), "kept");
    EXPECT_EQ(cFile::Open((fits + "x").c_str()), nullptr);
    EXPECT_EQ(cFile::OpenForWriting((fits + "x").c_str()), nullptr);
    // Cutting the longer path to 255 characters would have named this very file, and opening it
    // for writing would have emptied it. The surviving contents show that the open was refused
    // before it touched the disk file.
    EXPECT_EQ(temp.ReadFile(fits.substr(folder.size())), "kept");
}

// A missing file is never a disk error; a real failure is, and a failed
// open counts only off the main thread.
TEST_F(FileTest, DiskStatusReportsOnlyRealReadFailures) {
    // 70000 bytes span three buffers, at 0, 32768 and 65536. The open makes the first two reads,
    // so a fault on read 3 strikes in the middle of cFile::Read.
    ASSERT_TRUE(temp.WriteFile("big.bin", Pattern(70000)));
    ASSERT_TRUE(temp.WriteFile("folder/inside.bin", "i"));
    struct Case {
        const char* name;
        const char* file;
        bool onMainThread;
        FileCall failing;  // Count: no fault
        uint32_t number;   // the failing call; read 3 is the first refill after the open's two
        int error;         // 0 with Read: a short read
        uint32_t expectedStatus;
    };
    const Case cases[] = {
        {"missing, main thread", "none.bin", true, FileCall::Count, 0, 0, 5},
        {"missing, other thread", "none.bin", false, FileCall::Count, 0, 0, 5},
        {"missing folder, other thread", "no/such/none.bin", false, FileCall::Count, 0, 0, 5},
        {"a folder in its place, other thread", "folder", false, FileCall::Count, 0, 0, 5},
        {"EIO open, main thread", "big.bin", true, FileCall::Open, 1, EIO, 5},
        {"EIO open, other thread", "big.bin", false, FileCall::Open, 1, EIO, 4},
        {"EIO read", "big.bin", true, FileCall::Read, 3, EIO, 4},
        {"short read inside the file", "big.bin", true, FileCall::Read, 3, 0, 4},
        {"no fault", "big.bin", false, FileCall::Count, 0, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The disk error outlives the file that caused it, so it is cleared for each case, along
        // with the faults and call counts of the case before. Otherwise a 4 from one row would
        // show up in the next.
        ClearDiskReadErrorForTests();
        faults.ClearFaults();
        faults.ResetCounts();
        // A read case with error 0 has no error number to inject, so the read is shortened
        // instead. Count matches neither branch and leaves the disk working.
        if (c.failing == FileCall::Read && c.error == 0) {
            faults.ShortenRead(c.number, 1000);
        } else if (c.failing != FileCall::Count) {
            faults.FailCall(c.failing, c.number, c.error);
        }
        const std::string path = Under(c.file);
        auto openAndRead = [&] {
            cFile* file = cFile::Open(path.c_str());
            if (file == nullptr) return;
            std::string bytes(file->size, '\0');
            const uint32_t got = cFile::Read(file, bytes.data(), file->size);
            // A failed disk read delivers less, never bytes it did not read.
            EXPECT_EQ(got < file->size, GetDiskStatus() == 4);
            cFile::Close(file);
        };
        if (c.onMainThread) {
            openAndRead();
        } else {
            // Joining at once ends the thread's work before the status is checked below.
            std::thread(openAndRead).join();
        }
        EXPECT_EQ(GetDiskStatus(), c.expectedStatus);
    }
}

// A failed write returns 0 and leaves the position at 6, so "ghi" leaves no gap or trace. Writing
// "XY" at position 1 then replaces "bc" and turns "abcdef" into "aXYdef" without shortening the
// file.
TEST_F(FileTest, WriteReturnsTheBytesWritten) {
    cFile* file = cFile::OpenForWriting(Under("out.bin").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(cFile::Write(file, "abcdef", 6), 6u);
    // The successful write above has been counted already; after the reset, the next write is
    // number 1 and takes the fault.
    faults.ResetCounts();
    faults.FailCall(FileCall::Write, 1, ENOSPC);
    EXPECT_EQ(cFile::Write(file, "ghi", 3), 0u);
    EXPECT_EQ(file->position, 6u);
    // Setting the position back overwrites.
    file->position = 1;
    EXPECT_EQ(cFile::Write(file, "XY", 2), 2u);
    cFile::Close(file);
    EXPECT_EQ(temp.ReadFile("out.bin"), "aXYdef");
}

// Mode 0444 removes write permission for everyone. The refusal must come before any truncation,
// which is why the old contents are read back afterwards.
TEST_F(FileTest, OpenForWritingRefusesAReadOnlyFileAndTruncatesOthers) {
    ASSERT_TRUE(temp.WriteFile("locked.bin", "old"));
    ASSERT_TRUE(temp.WriteFile("Free.bin", "old contents"));
    ASSERT_EQ(::chmod(Under("locked.bin").c_str(), 0444), 0);
    EXPECT_EQ(cFile::OpenForWriting(Under("locked.bin").c_str()), nullptr);
    EXPECT_EQ(temp.ReadFile("locked.bin"), "old");

    cFile* file = cFile::OpenForWriting(Under("free.bin").c_str());  // the existing spelling is kept
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(cFile::Write(file, "new", 3), 3u);
    cFile::Close(file);
    EXPECT_EQ(temp.ReadFile("Free.bin"), "new");
}

// "existing" is matched to the folder "Existing", and a and b are made below it, with the
// backslash ending a prefix too. Nothing follows c.txt, so it is taken for the file name and not
// created.
TEST_F(FileTest, CreateFoldersMakesEveryPrefixEndingInASeparator) {
    ASSERT_TRUE(temp.WriteFile("Existing/keep.txt", "k"));
    CreateFolders(Under("existing/a\\b/c.txt").c_str());
    EXPECT_TRUE(std::filesystem::is_directory(Under("Existing/a/b")));
    EXPECT_FALSE(std::filesystem::exists(Under("Existing/a/b/c.txt")));
    EXPECT_FALSE(std::filesystem::exists(Under("existing")));
}

// The link inside the tree is removed as an entry of its own, so the folder it points to keeps its
// file. A second call finds no tree and returns -1.
TEST_F(FileTest, DeleteFolderTreeRemovesLinksWithoutFollowingThem) {
    ASSERT_TRUE(temp.WriteFile("outside/precious.txt", "p"));
    ASSERT_TRUE(temp.WriteFile("tree/a/b/file.txt", "f"));
    std::filesystem::create_directory_symlink(Under("outside"), Under("tree/a/link"));
    EXPECT_EQ(DeleteFolderTree(Under("tree").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(Under("tree")));
    EXPECT_EQ(temp.ReadFile("outside/precious.txt"), "p");
    EXPECT_EQ(DeleteFolderTree(Under("tree").c_str()), -1);
}

// A colon ends the folder part just as slashes do, but is not kept in it. The title loses what
// follows its last dot, so "b.c.txt" gives "b.c", while the dot in "dir.x/file" belongs to the
// folder and cuts nothing.
TEST(cFilePaths, FolderAndTitle) {
    struct Case {
        const char* path;
        const char* folder;
        const char* title;
    };
    const Case cases[] = {
        {"a/b/c.txt", "a/b", "c"},
        {"a\\b.c.txt", "a", "b.c"},
        {"C:name.ext", "", "name"},
        {"noseparator", "", "noseparator"},
        {"a/b/", "a/b", ""},
        {"dir.x/file", "dir.x", "file"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char folder[256];
        char title[256];
        EXPECT_TRUE(GetFolderOfPath(c.path, folder));
        EXPECT_TRUE(GetFileTitle(c.path, title));
        EXPECT_STREQ(folder, c.folder);
        EXPECT_STREQ(title, c.title);
    }
    char out[8];
    EXPECT_TRUE(GetFolderOfPath(nullptr, out));
    EXPECT_TRUE(GetFileTitle(nullptr, out));
    EXPECT_STREQ(out, "");
    char small[4];
    // "abcd" needs five bytes with its terminator and the array has four. The call fails and
    // leaves an empty string, not a shortened folder that might name something else.
    EXPECT_FALSE(GetFolderOfPath("abcd/e", small));
    EXPECT_STREQ(small, "");
}
