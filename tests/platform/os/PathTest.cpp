/*
 * Checks how a path in any letter case and with either separator is matched to the names really on
 * disk. Reading demands that every component exists, while writing accepts missing ones and keeps
 * their given spelling. Each test lays out its own files in a temporary folder and compares the
 * resolved string exactly.
 */
#include "platform/os/Path.h"

#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using platform::PathUse;
using platform::ResolvePath;

TEST(Path, ResolvesALooseFileFromAnyLetterCase) {
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("Textures/Sub/Brick.TXR", "x"));
    const std::string onDisk = temp / "Textures/Sub/Brick.TXR";
    for (const char* asked : {"Textures/Sub/Brick.TXR", "textures/sub/brick.txr", "TEXTURES\\SUB\\BRICK.TXR",
                              "tExTuReS/Sub\\bRiCk.tXr"}) {
        std::string resolved;
        EXPECT_TRUE(ResolvePath((temp / asked).c_str(), PathUse::Read, resolved)) << asked;
        EXPECT_EQ(resolved, onDisk) << asked;
    }
}

TEST(Path, PrefersTheExactNameElseTheFirstInByteOrder) {
    kit::TempFolder temp;
    // Three folders differ only in case, and each holds a file f. In byte order capitals come
    // before small letters, so the order is ABC, Abc, abc; "aBC" has no exact match and gets ABC.
    for (const char* name : {"abc", "Abc", "ABC"}) ASSERT_TRUE(temp.WriteFile(std::string(name) + "/f", name));
    std::string resolved;
    ASSERT_TRUE(ResolvePath((temp / "Abc/F").c_str(), PathUse::Read, resolved));
    EXPECT_EQ(resolved, temp / "Abc/f");
    ASSERT_TRUE(ResolvePath((temp / "aBC/f").c_str(), PathUse::Read, resolved));
    EXPECT_EQ(resolved, temp / "ABC/f");
}

TEST(Path, ReadFailsOnAMissingComponentAndWriteKeepsTheGivenSpelling) {
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("Saves/slot1.sav", "x"));
    std::string resolved;
    EXPECT_FALSE(ResolvePath((temp / "saves/slot2.sav").c_str(), PathUse::Read, resolved));
    EXPECT_FALSE(ResolvePath((temp / "nothing/slot1.sav").c_str(), PathUse::Read, resolved));

    // "SAVES" matches the existing Saves, but nothing matches "New", so from there on the path is
    // taken as given.
    ASSERT_TRUE(ResolvePath((temp / "SAVES/New/Slot2.SAV").c_str(), PathUse::Write, resolved));
    EXPECT_EQ(resolved, temp / "Saves/New/Slot2.SAV");
    ASSERT_TRUE(ResolvePath((temp / "saves/SLOT1.sav").c_str(), PathUse::Write, resolved));
    EXPECT_EQ(resolved, temp / "Saves/slot1.sav") << "an existing file is overwritten, not doubled";
}

TEST(Path, RelativePathsResolveAgainstTheWorkingFolder) {
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("Data/File.txt", "x"));
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(temp.Path().c_str()), 0);
    std::string resolved;
    // The result is kept in a variable and checked only after the working folder is restored, so a
    // failed lookup can't leave later tests in the temporary folder.
    bool found = ResolvePath("data\\file.TXT", PathUse::Read, resolved);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(resolved, "Data/File.txt");
}

}  // namespace
