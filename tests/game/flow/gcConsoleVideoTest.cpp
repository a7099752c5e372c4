// The console statement's screen and gamma operations and the console
// value's screen and timing queries, on the video test device.
#include "game/flow/gcConsoleNodes.h"

#include "tests/engine/video/VideoTestKit.h"
#include "cCore/cRegistryKey.h"
#include "tests/kit/TempFolder.h"
#include "engine/video/eVideoDevice.h"
#include "engine/video/eVideoPresent.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcValNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

gcValNumber* Number(float value) {
    auto* number = new gcValNumber;
    number->value = value;
    return number;
}

// Evaluates a query on a bare value on the stack with nothing but its code set; the screen and
// timing queries used here need no operand.
float Query(uint32_t code) {
    gcValConsoleInfo info;
    info.query = code;
    return info.Evaluate();
}

class ConsoleVideo : public videokit::VideoTest {
protected:
    // The screen operations save the video settings: into a folder of the
    // test's own, never the user's.
    void SetUp() override {
        VideoTest::SetUp();
        environment.Set("XDG_CONFIG_HOME", folder.Path().c_str());
    }
    // Declared before environment on purpose: members are destroyed in reverse order, so the
    // override of the variable ends before the folder it names goes away.
    kit::TempFolder folder;
    kit::ScopedEnvironment environment;
    // Both operands are always set, even for an operation with one meaningful value, such as 14,
    // which is given 0 as its second. Each operation must return 0.
    void Run(uint32_t code, float first, float second) {
        gcDoConsoleOp op;
        op.operation = code;
        op.first.SetChild(Number(first));
        op.second.SetChild(Number(second));
        EXPECT_EQ(op.Evaluate(), 0.0f);
    }
};

TEST_F(ConsoleVideo, ScreenSizeGammaAndWideScreen) {
    StartWindowed(640, 480);
    Run(11, 640.0f, 480.0f);
    EXPECT_EQ(Query(10), 640.0f);
    EXPECT_EQ(Query(11), 480.0f);
    Run(11, 1280.0f, 800.0f);
    EXPECT_EQ(Query(10), 1280.0f);
    EXPECT_EQ(Query(11), 800.0f);
    // 1280 by 800 has a ratio of 1.6 and counts as wide; 1280 by 1024, at 1.25, does not.
    EXPECT_EQ(Query(27), 1.0f);
    Run(11, 1280.0f, 1024.0f);
    EXPECT_EQ(Query(27), 0.0f);
    Run(14, 0.75f, 0.0f);
    // The query is compared with the device's own gamma and not with 0.75, so the test does not
    // tie down how the operand maps to it.
    EXPECT_FLOAT_EQ(Query(13), VideoGetGamma());
    EXPECT_NE(VideoGetGamma(), 0.5f);
    cRegistryKey key("Video");
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(key.ReadDword("Width", &width));
    ASSERT_TRUE(key.ReadDword("Height", &height));
    // The saved size is that of the last change; the 800 of the earlier one must have been
    // overwritten.
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 1024u);
}

TEST_F(ConsoleVideo, TheCurrentSizeLeavesTheDeviceButReappliesTheLayoutAndSaves) {
    StartWindowed(640, 480);
    ASSERT_TRUE(InitViewports());
    SetViewportLayout(3);
    auto rect = [](int32_t index) {
        const eCamera& camera = GetViewportCameraState(index)->camera;
        return std::to_string(camera.viewport[0]) + " " + std::to_string(camera.viewport[1]) + " " +
               std::to_string(camera.viewport[2]) + " " + std::to_string(camera.viewport[3]);
    };
    // The four numbers are x, y, width and height. Layout 3 cuts the screen into quarters, and
    // viewport 1 is the upper right: half of 640 by 480, starting at x 320.
    EXPECT_EQ(rect(1), "320 0 320 240");
    // Drops what the start-up recorded, so that the device resets counted below come from the two
    // operations alone.
    videokit::Recording()->ClearLines();
    Run(11, 640.0f, 480.0f);
    EXPECT_TRUE(videokit::Recording()->Lines("Reset").empty());
    cRegistryKey key("Video");
    uint32_t width = 0, height = 0;
    EXPECT_TRUE(key.ReadDword("Width", &width) && key.ReadDword("Height", &height));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 480u);
    // Another size resets the device once, and the layout follows it.
    Run(11, 800.0f, 600.0f);
    EXPECT_EQ(videokit::Recording()->Lines("Reset").size(), 1u);
    EXPECT_EQ(CurrentViewportLayout, 3);
    EXPECT_EQ(rect(1), "400 0 400 300");
    EXPECT_EQ(rect(3), "400 300 400 300");
    ResetViewports();
}

TEST_F(ConsoleVideo, FramesPerSecondFromTheLastTwoFrameStamps) {
    VideoFrameState& frames = GetVideoFrameState();
    // Slot 0 holds the newer stamp. Equal stamps give no interval to divide by, and the answer
    // must then be 0, whether they are zero or not.
    frames.frameTimestamps[0] = frames.frameTimestamps[1] = 0;
    EXPECT_EQ(Query(26), 0.0f);
    frames.frameTimestamps[1] = 5000;
    frames.frameTimestamps[0] = 5000;
    EXPECT_EQ(Query(26), 0.0f);
    // The fake clock counts nanoseconds: stamps 1/30 s apart.
    frames.frameTimestamps[0] = 5000 + 1000000000 / 30;
    // The integer division gives 33333333 nanoseconds, a hair under a thirtieth of a second, hence
    // the tolerance.
    EXPECT_NEAR(Query(26), 30.0f, 0.01f);
    frames.frameTimestamps[0] = frames.frameTimestamps[1] = 0;
}

}  // namespace
