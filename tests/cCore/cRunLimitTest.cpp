/*
 * Checks how a frame count and a dump path are read from text and from environment variables. One
 * parameterised test feeds strings to ParseRunLimitFrames; the other sets the variables, calls
 * ReadRunLimit and looks at GetRunLimit. That second test also moves the process to a temporary
 * working folder, so it saves the old one first and restores it last.
 */
#include "cCore/cRunLimit.h"

#include "platform/os/ProgramFile.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

namespace {

struct FramesCase {
    const char* text;
    int32_t frames;
};

class RunLimitFrames : public testing::TestWithParam<FramesCase> {};

TEST_P(RunLimitFrames, AreADecimalFromOneToTenMillion) {
    EXPECT_EQ(ParseRunLimitFrames(GetParam().text), GetParam().frames) << GetParam().text;
}

// Zero is the answer for refused text, so "0" and "5x" look alike to a caller. The upper bound is
// inclusive: 10000000 passes, 10000001 gives 0. The twenty-digit case exceeds even 64 bits, so it
// would catch a wrapped sum.
const FramesCase kFramesCases[] = {
    {"1", 1},   {"60", 60},       {"0010", 10}, {"10000000", kMaxRunLimitFrames}, {"10000001", 0},
    {"0", 0},   {"", 0},          {"-5", 0},    {"+5", 0},                        {" 5", 0},
    {"5x", 0},  {"1e3", 0},       {"99999999999999999999", 0},
};
INSTANTIATE_TEST_SUITE_P(cRunLimit, RunLimitFrames, testing::ValuesIn(kFramesCases));

TEST(cRunLimit, IsReadFromTheEnvironmentOnceWithOneLineForABadCount) {
    kit::ScopedEnvironment environment;
    kit::TempFolder folder;
    std::string saved;
    ASSERT_TRUE(platform::GetWorkingFolder(saved));
    ASSERT_TRUE(platform::SetWorkingFolder(folder.Path().c_str()));

    environment.Set("BRAZENFALL_FRAMES", "12");
    environment.Set("BRAZENFALL_DUMP_LAST", "out/frame.png");
    ReadRunLimit();
    EXPECT_EQ(GetRunLimit().frames, 12);
    std::string working;
    ASSERT_TRUE(platform::GetWorkingFolder(working));
    EXPECT_EQ(GetRunLimit().dumpPath, working + "/out/frame.png") << "relative to the folder at start-up";

    // Changing the variables afterwards changes nothing read already.
    environment.Set("BRAZENFALL_FRAMES", "99");
    EXPECT_EQ(GetRunLimit().frames, 12);

    environment.Set("BRAZENFALL_DUMP_LAST", "/abs/frame.png");
    for (const char* bad : {"0", "ten", "20000000"}) {
        // Built anew for each value, so the single line expected below belongs to this read alone.
        kit::CoreLogLines log;
        environment.Set("BRAZENFALL_FRAMES", bad);
        ReadRunLimit();
        EXPECT_EQ(GetRunLimit().frames, 0) << bad;
        // A refused count leaves the dump path in force, and an absolute path gets no folder put
        // before it.
        EXPECT_EQ(GetRunLimit().dumpPath, "/abs/frame.png");
        ASSERT_EQ(log.lines.size(), 1u) << bad;
        EXPECT_NE(log.lines[0].find("BRAZENFALL_FRAMES"), std::string::npos);
    }

    kit::CoreLogLines quiet;
    environment.Set("BRAZENFALL_FRAMES", nullptr);
    environment.Set("BRAZENFALL_DUMP_LAST", nullptr);
    ReadRunLimit();
    EXPECT_EQ(GetRunLimit().frames, 0);
    EXPECT_TRUE(GetRunLimit().dumpPath.empty());
    EXPECT_TRUE(quiet.lines.empty()) << "unset: nothing changes, nothing is said";
    ASSERT_TRUE(platform::SetWorkingFolder(saved.c_str()));
}

}  // namespace
