// The frame log of a bounded demo run: a line per presented frame in order,
// on a clock that does not go back, whose last image hash is the CRC-32 of
// the picture the run wrote of that frame, and whose state hash follows the
// demo map's one still cube.
#include "cCore/cCrc32.h"
#include "tests/gGame/DemoSet.h"
#include "tests/gGame/FrameLogLines.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The CRC-32 of the picture's pixels as red, green and blue bytes.
uint32_t PictureCrc(const kit::PngImage& picture) {
    std::vector<uint8_t> rgb;
    for (uint32_t pixel : picture.argb) {
        for (int shift : {16, 8, 0}) rgb.push_back(uint8_t(pixel >> shift));
    }
    return Crc32(rgb.data(), rgb.size(), 0xFFFFFFFFu);
}

TEST(FrameLog, ADemoRunLogsEveryFrameWithTheImageItPresented) {
    kit::TempFolder folder;
    const fs::path work = folder.Path();
    PrepareDemoProgram(work);
    if (testing::Test::HasFatalFailure()) return;
    const fs::path log = work / "frames.log", picture = work / "frame.png";
    kit::ChildProgram program("dummy", work / "program/brazenfall",
                              {"XDG_CONFIG_HOME=" + (work / "config").string(), "BRAZENFALL_FRAMES=12",
                               "BRAZENFALL_DUMP_LAST=" + picture.string(), "BRAZENFALL_FRAME_LOG=" + log.string()},
                              {});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.WaitFor(kRunLimitMs), 0) << program.ErrorOutput();

    const std::vector<FrameLogLine> lines = ReadFrameLog(log);
    ASSERT_EQ(lines.size(), 12u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].frame, int(i + 1));
        if (i > 0) EXPECT_GE(lines[i].ms, lines[i - 1].ms);
        EXPECT_EQ(lines[i].state, lines[0].state) << "the cube stays where it is";
    }
    EXPECT_NE(lines[0].state, 0u) << "the cube is replicated: its record makes the hash";
    kit::PngImage image;
    ASSERT_TRUE(kit::ReadPng(picture.string(), &image));
    EXPECT_EQ(lines.back().image, PictureCrc(image));
}

}  // namespace
