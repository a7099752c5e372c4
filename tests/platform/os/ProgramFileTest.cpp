/*
 * Checks the path of the running program, with and without an override, and the getting and
 * setting of the working folder. Both are state of the whole process, so each test puts it back
 * before it ends.
 */
#include "platform/os/ProgramFile.h"

#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

TEST(ProgramFile, ReadsTheRunningProgramOrTheGivenPath) {
    std::string path;
    ASSERT_TRUE(platform::GetProgramFilePath(path));
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_os_tests");
    EXPECT_EQ(access(path.c_str(), X_OK), 0);

    platform::SetProgramFilePath("/opt/games/x/brazenfall");
    ASSERT_TRUE(platform::GetProgramFilePath(path));
    EXPECT_EQ(path, "/opt/games/x/brazenfall");
    // Null drops the override, after which the path is found from the running program again.
    platform::SetProgramFilePath(nullptr);
    ASSERT_TRUE(platform::GetProgramFilePath(path));
    EXPECT_NE(path, "/opt/games/x/brazenfall");
}

TEST(ProgramFile, SetsTheWorkingFolder) {
    kit::TempFolder temp;
    std::string previous, now;
    ASSERT_TRUE(platform::GetWorkingFolder(previous));
    ASSERT_TRUE(platform::SetWorkingFolder(temp.Path().c_str()));
    ASSERT_TRUE(platform::GetWorkingFolder(now));
    ASSERT_TRUE(platform::SetWorkingFolder(previous.c_str()));
    char resolved[4096];
    // The system reports the working folder with symbolic links resolved, so the temporary path
    // must be resolved too before comparing.
    ASSERT_NE(realpath(temp.Path().c_str(), resolved), nullptr);
    EXPECT_EQ(now, resolved);
    EXPECT_FALSE(platform::SetWorkingFolder((temp / "missing").c_str()));
}

}  // namespace
