/*
 * Checks a store of named values in which each key path maps to one text file of "name=type:hex"
 * lines below a settings folder. The fixture points that folder at a temporary one, so tests can
 * prepare a file by hand, work on it through a key and compare the bytes left on disk. Covered are
 * round trips, refused names and types, the survival of lines the store can't interpret, and
 * failing reads and writes. The last two tests check the mapping from key to file and the choice
 * of the folder by themselves.
 */
#include "platform/settings/SettingsKey.h"

#include "platform/os/FileSystem.h"

#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

using platform::SettingsKey;

const char kVideoKey[] = "Software\\Tarrowind\\Brazenfall\\Video";

// SetUp redirects the settings folder before a test body creates its key. Members are destroyed in
// reverse order, so environment goes before the temporary folder it points to.
class Settings : public testing::Test {
protected:
    void SetUp() override { environment.Set("XDG_CONFIG_HOME", temp.Path().c_str()); }

    kit::TempFolder temp;
    kit::ScopedEnvironment environment;
};

TEST_F(Settings, WriteDwordLeavesItsLineInTheKeysFile) {
    SettingsKey key(kVideoKey);
    // Creating a key object touches nothing on disk; the file and its folders appear with the
    // first write.
    EXPECT_FALSE(key.Exists());
    ASSERT_TRUE(key.WriteDword("Width", 800));
    EXPECT_EQ(key.FilePath(), temp / "Tarrowind/Brazenfall/Video.reg");
    // 800 is 0x320, padded to eight hex digits.
    EXPECT_EQ(temp.ReadFile("Tarrowind/Brazenfall/Video.reg"), "Width=dword:00000320\n");
    for (const char* folder : {"Tarrowind", "Tarrowind/Brazenfall"}) {
        struct stat info {};
        ASSERT_EQ(stat((temp / folder).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    std::vector<platform::FolderEntry> entries;
    ASSERT_EQ(platform::RealFileSystem().ListFolder((temp / "Tarrowind/Brazenfall").c_str(), entries), 0);
    EXPECT_EQ(entries.size(), 1u) << "no temporary file is left";
}

TEST_F(Settings, ValuesRoundTripUnderAnyLetterCase) {
    SettingsKey key(kVideoKey);
    for (uint32_t value : {0u, 800u, 0x89ABCDEFu, 0xFFFFFFFFu}) {
        ASSERT_TRUE(key.WriteDword("Depth", value));
        // Starts at 1, which is none of the tested values, so a read that leaves it untouched is
        // noticed.
        uint32_t read = 1;
        ASSERT_TRUE(key.ReadDword("dEPTH", read));
        EXPECT_EQ(read, value);
    }
    for (size_t size : {0u, 1u, 8u, 300u}) {
        std::vector<uint8_t> bytes(size);
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 1);
        ASSERT_TRUE(key.WriteBinary("Blob", bytes.data(), static_cast<uint32_t>(size)));
        // One byte longer than the value and filled with 0xEE, so that a write past the requested
        // size shows up in the last byte.
        std::vector<uint8_t> read(size + 1, 0xEE);
        ASSERT_TRUE(key.ReadBinary("BLOB", read.data(), static_cast<uint32_t>(size)));
        EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + static_cast<long>(size)), bytes);
        EXPECT_EQ(read[size], 0xEE) << "nothing written past the size";
    }
    // The line is 21 characters long with its line break. Finding the last value at the very start
    // shows that the four writes replaced one line instead of adding more.
    EXPECT_EQ(temp.ReadFile("Tarrowind/Brazenfall/Video.reg").substr(0, 21), "Depth=dword:FFFFFFFF\n");
}

TEST_F(Settings, ReadsNeedTheRightTypeAndSize) {
    SettingsKey key(kVideoKey);
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(key.WriteBinary("Eight", eight, 8));
    ASSERT_TRUE(key.WriteDword("Number", 5));
    uint32_t value = 0;
    uint8_t buffer[8];
    EXPECT_FALSE(key.ReadDword("Eight", value));
    // The size has to match exactly: asking for 4 of 8 bytes fails instead of giving a part.
    EXPECT_FALSE(key.ReadBinary("Eight", buffer, 4));
    // A number also takes four bytes, yet it can't be read as a binary value of that size.
    EXPECT_FALSE(key.ReadBinary("Number", buffer, 4));
    EXPECT_FALSE(key.ReadDword("Missing", value));
    EXPECT_FALSE(SettingsKey("Software\\Tarrowind\\Brazenfall\\Nothing").ReadDword("Number", value));
    // The size of a binary value of any size; nothing for another type or none.
    uint32_t size = 0;
    EXPECT_TRUE(key.GetBinarySize("Eight", size));
    EXPECT_EQ(size, 8u);
    EXPECT_FALSE(key.GetBinarySize("Number", size));
    EXPECT_FALSE(key.GetBinarySize("Missing", size));
}

TEST_F(Settings, RefusesBadValueNames) {
    SettingsKey key(kVideoKey);
    uint32_t value = 0;
    uint8_t byte = 0;
    // An equals sign would end the name early and a line break would split the line, so such names
    // can't be stored. The cast gives the list one common element type, which a bare nullptr would
    // prevent.
    for (const char* name : {static_cast<const char*>(nullptr), "", "a=b", "a\rb", "a\nb"}) {
        EXPECT_FALSE(key.WriteDword(name, 1)) << (name ? name : "null");
        EXPECT_FALSE(key.WriteBinary(name, &byte, 1));
        EXPECT_FALSE(key.ReadDword(name, value));
        EXPECT_FALSE(key.ReadBinary(name, &byte, 1));
    }
    EXPECT_FALSE(key.Exists()) << "nothing was written";
}

TEST_F(Settings, RewriteKeepsTheFirstSpellingAndEveryOtherLine) {
    // This mixes damaged and valid lines: an odd count of hex digits, an unknown type, a number
    // with seven digits, lower-case hex, a CRLF ending, the same name twice and a last line
    // without a line break. A rewrite has to carry over all but the line it changes.
    const std::string before =
        "# kept\n"
        "NoEquals\n"
        "Odd=binary:ABC\n"
        "Unknown=qword:00\n"
        "Short=dword:0000032\n"
        "Lower=dword:0000abcd\n"
        "height=dword:00000258\r\n"
        "wIdTh=dword:00000001\n"
        "Width=dword:00000002\n"
        "Tail=binary:0102";
    ASSERT_TRUE(temp.WriteFile("Tarrowind/Brazenfall/Video.reg", before));
    SettingsKey key(kVideoKey);
    uint32_t value = 0;
    uint8_t bytes[2];
    for (const char* damaged : {"NoEquals", "Odd", "Unknown", "Short"}) {
        EXPECT_FALSE(key.ReadDword(damaged, value)) << damaged;
    }
    EXPECT_FALSE(key.ReadBinary("Odd", bytes, 1));
    ASSERT_TRUE(key.ReadDword("Lower", value));
    EXPECT_EQ(value, 0xABCDu);
    ASSERT_TRUE(key.ReadDword("Height", value));
    // 0x258 is 600; the carriage return at the end of this line must not spoil the number.
    EXPECT_EQ(value, 600u);
    ASSERT_TRUE(key.ReadDword("Width", value));
    EXPECT_EQ(value, 1u) << "the first of two lines counts";

    // This changes the first match, "wIdTh", and keeps its spelling; the later "Width" line stays
    // at 2.
    ASSERT_TRUE(key.WriteDword("WIDTH", 800));
    ASSERT_TRUE(key.WriteDword("New", 7));
    std::string expected = before;
    // 20 is the length of "wIdTh=dword:00000001", so only that line is swapped in the expected
    // text.
    expected.replace(expected.find("wIdTh=dword:00000001"), 20, "wIdTh=dword:00000320");
    // The old last line had no line break, so one has to come before the new line, or the two
    // would run together.
    expected += "\nNew=dword:00000007\n";
    EXPECT_EQ(temp.ReadFile("Tarrowind/Brazenfall/Video.reg"), expected);
    ASSERT_TRUE(key.ReadBinary("tail", bytes, 2));
    EXPECT_EQ(bytes[1], 2);
}

TEST_F(Settings, LeavesAFileOverOneMebibyteAlone) {
    // The filler alone is as large as the limit, so the line in front pushes the file over it.
    std::string big = "Width=dword:00000001\n" + std::string(platform::kLargestSettingsFile, '#');
    ASSERT_TRUE(temp.WriteFile("Tarrowind/Brazenfall/Video.reg", big));
    SettingsKey key(kVideoKey);
    uint32_t value = 0;
    EXPECT_FALSE(key.ReadDword("Width", value));
    // Writing means rewriting the file from its old content, so a file too large to read must not
    // be written either.
    EXPECT_FALSE(key.WriteDword("Width", 2));
    EXPECT_EQ(temp.ReadFile("Tarrowind/Brazenfall/Video.reg"), big);
}

TEST_F(Settings, AFailedWriteKeepsTheOldFile) {
    SettingsKey key(kVideoKey);
    ASSERT_TRUE(key.WriteDword("Width", 640));
    kit::FaultFileSystem seam;
    kit::ScopedFileSystem installed(seam);
    // The first write fails as if the disk were full. The old file must still hold 640, which is
    // 0x280.
    seam.FailCall(kit::FileCall::Write, 1, ENOSPC);
    EXPECT_FALSE(key.WriteDword("Width", 800));
    EXPECT_EQ(temp.ReadFile("Tarrowind/Brazenfall/Video.reg"), "Width=dword:00000280\n");
    std::vector<platform::FolderEntry> entries;
    // The real file system is asked directly, so the listing doesn't pass through the one with
    // injected faults.
    ASSERT_EQ(platform::RealFileSystem().ListFolder((temp / "Tarrowind/Brazenfall").c_str(), entries), 0);
    EXPECT_EQ(entries.size(), 1u) << "the temporary file is removed";
    seam.ResetCounts();
    // Both calls below have to read the file first, and both must meet the error. A write that
    // took the unreadable file for an empty one would lose its other values.
    seam.FailCall(kit::FileCall::Read, 1, EIO, 2);
    uint32_t value = 0;
    EXPECT_FALSE(key.ReadDword("Width", value));
    EXPECT_FALSE(key.WriteDword("Width", 800)) << "an unreadable file is not replaced";
    EXPECT_EQ(temp.ReadFile("Tarrowind/Brazenfall/Video.reg"), "Width=dword:00000280\n");
}

TEST(SettingsFile, OfKeyPath) {
    struct Case { const char* key; const char* file; };
    // A null file means that the key is refused. The first component must be Software in any
    // letter case and is dropped; the last one gets the .reg ending. Components that are empty,
    // "." or "..", or that hold a slash or a control character are refused, as they could lead to
    // another folder or make a bad name. Windows-1252 bytes become UTF-8, as with E9 to C3 A9.
    const Case cases[] = {
        {"Software\\Tarrowind\\Brazenfall\\Video", "/c/Tarrowind/Brazenfall/Video.reg"},
        {"Software\\Tarrowind\\Brazenfall", "/c/Tarrowind/Brazenfall.reg"},
        {"SOFTWARE\\A\\B\\Sub\\Deeper", "/c/A/B/Sub/Deeper.reg"},
        {"Software\\Caf\xE9\\B", "/c/Caf\xC3\xA9/B.reg"},
        {"Software", nullptr},
        {"Hardware\\A\\B", nullptr},
        {"Software\\..\\B", nullptr},
        {"Software\\.\\B", nullptr},
        {"Software\\A/B\\C", nullptr},
        {"Software\\A\\\\C", nullptr},
        {"Software\\A\\B\\", nullptr},
        {"Software\\A\x01\\B", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::string file;
        EXPECT_EQ(platform::SettingsFileOfKey("/c", c.key, file), c.file != nullptr) << (c.key ? c.key : "null");
        // A refused key must leave the output string empty.
        EXPECT_EQ(file, c.file ? c.file : "");
    }
}

TEST(SettingsFile, FolderFromTheEnvironment) {
    kit::ScopedEnvironment environment;
    std::string folder;
    environment.Set("HOME", "/home/player");
    environment.Set("XDG_CONFIG_HOME", "/etc/xdg-player");
    ASSERT_TRUE(platform::GetSettingsFolder(folder));
    EXPECT_EQ(folder, "/etc/xdg-player");
    // A relative XDG_CONFIG_HOME is ignored as if unset, which leaves .config below HOME.
    environment.Set("XDG_CONFIG_HOME", "relative/config");
    ASSERT_TRUE(platform::GetSettingsFolder(folder));
    EXPECT_EQ(folder, "/home/player/.config");
    environment.Set("XDG_CONFIG_HOME", nullptr);
    ASSERT_TRUE(platform::GetSettingsFolder(folder));
    EXPECT_EQ(folder, "/home/player/.config");
    environment.Set("HOME", nullptr);
    EXPECT_FALSE(platform::GetSettingsFolder(folder));
    // With neither variable usable there is no folder, so the key can still be created but is
    // invalid and refuses to write.
    SettingsKey key(kVideoKey);
    EXPECT_FALSE(key.IsValid());
    EXPECT_FALSE(key.WriteDword("Width", 800));
}

}  // namespace
