/*
 * Exercises folder creation and tree deletion on a real temporary folder that each test makes for
 * itself. Creation has to build missing parents and tolerate existing ones, while deletion has to
 * treat a symbolic link as an entry of its own and never reach through it. The last test puts a
 * fault-injecting file system in place of the real one to show that a failed removal reaches the
 * caller.
 */
#include "platform/os/Folders.h"

#include "platform/os/FileSystem.h"

#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

TEST(Folders, CreatesAllParents) {
    kit::TempFolder temp;
    // Backslashes, slashes and a trailing separator are mixed on purpose: "\\a\\b/c/" has to end
    // up as the folder a/b/c.
    EXPECT_TRUE(platform::CreateFolders((temp.Path() + "\\a\\b/c/").c_str(), 0700));
    struct stat info {};
    ASSERT_EQ(stat((temp / "a/b/c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(platform::CreateFolders((temp / "a/b").c_str())) << "existing folders are fine";
    ASSERT_TRUE(temp.WriteFile("file", "x"));
    // "file" is a regular file, so it can't serve as the parent of "sub".
    EXPECT_FALSE(platform::CreateFolders((temp / "file/sub").c_str()));
}

TEST(Folders, DeleteTreeUnlinksLinksAndLeavesTheirTargets) {
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("outside/keep.txt", "keep"));
    ASSERT_TRUE(temp.WriteFile("outside-file", "keep"));
    ASSERT_TRUE(temp.WriteFile("tree/a.txt", "a"));
    ASSERT_TRUE(temp.WriteFile("tree/sub/deeper/b.txt", "b"));
    ASSERT_TRUE(platform::CreateFolders((temp / "tree/empty").c_str()));
    ASSERT_EQ(symlink((temp / "outside").c_str(), (temp / "tree/sub/to-folder").c_str()), 0);
    ASSERT_EQ(symlink((temp / "outside-file").c_str(), (temp / "tree/to-file").c_str()), 0);
    // A dangling link has no target to look up, so deletion must work on the link itself to get
    // past it.
    ASSERT_EQ(symlink("/nonexistent/target", (temp / "tree/dangling").c_str()), 0);

    EXPECT_TRUE(platform::DeleteTree((temp / "tree").c_str()));
    EXPECT_FALSE(platform::PathExists((temp / "tree").c_str()));
    EXPECT_EQ(temp.ReadFile("outside/keep.txt"), "keep");
    EXPECT_EQ(temp.ReadFile("outside-file"), "keep");
}

TEST(Folders, DeleteTreeOfALinkRemovesOnlyTheLink) {
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("target/keep.txt", "keep"));
    ASSERT_EQ(symlink((temp / "target").c_str(), (temp / "link").c_str()), 0);
    EXPECT_TRUE(platform::DeleteTree((temp / "link").c_str()));
    struct stat info {};
    // lstat doesn't follow links, so a failure here means that the link itself is gone.
    EXPECT_NE(lstat((temp / "link").c_str(), &info), 0);
    EXPECT_EQ(temp.ReadFile("target/keep.txt"), "keep");
    EXPECT_FALSE(platform::DeleteTree((temp / "link").c_str())) << "nothing left to delete";
}

TEST(Folders, DeleteTreeReportsAFailedRemoval) {
    kit::TempFolder temp;
    ASSERT_TRUE(temp.WriteFile("tree/a.txt", "a"));
    kit::FaultFileSystem seam;
    kit::ScopedFileSystem installed(seam);
    // A folder must be empty before it can go, so the first removal is that of a.txt, which
    // therefore survives.
    seam.FailCall(kit::FileCall::Remove, 1, EIO);
    EXPECT_FALSE(platform::DeleteTree((temp / "tree").c_str()));
    EXPECT_EQ(temp.ReadFile("tree/a.txt"), "a");
}

}  // namespace
