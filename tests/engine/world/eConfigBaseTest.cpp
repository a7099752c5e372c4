#include "engine/world/eConfigBase.h"

#include <gtest/gtest.h>

TEST(eConfigBase, DefaultsAndGlobalPointer) {
    EXPECT_EQ(GetEngineConfiguration(), nullptr);
    {
        eConfigBase config;
        EXPECT_EQ(GetEngineConfiguration(), &config);
        EXPECT_EQ(config.bufferSize, 24576u);
        EXPECT_EQ(config.dynamicVertexCount, 18432u);
        EXPECT_EQ(config.flag, 0);
        EXPECT_EQ(config.resolutionIndex, 0u);  // the 2-D size 640 x 480 is entry 0
        EXPECT_EQ(config.sizeAdapted2D, 1);
        EXPECT_FLOAT_EQ(config.cameraDistance, 1024.0f);
        EXPECT_EQ(config.physicsNodes, 500u);
    }
    EXPECT_EQ(GetEngineConfiguration(), nullptr);
}

TEST(eConfigBase, ResolutionTables) {
    EXPECT_EQ(kResolutionWidths[7], 1280);
    EXPECT_EQ(kResolutionHeights[7], 720);
    EXPECT_EQ(kResolutionWidths[10], 1600);
    EXPECT_EQ(kResolutionHeights[8], 272);
}

TEST(eConfigBase, ApplyFrameSettingsByMode) {
    eConfigBase config;
    struct Case { uint32_t mode; double period; int32_t ticks; };
    for (const Case& c : {Case{1, 0.016683350016683352, 10}, Case{0, 0.033366700033366704, 20}, Case{2, 0.033366700033366704, 20}}) {
        config.frameMode = c.mode;
        config.ApplyFrameSettings();
        EXPECT_EQ(GetFramePeriod(), c.period) << c.mode;
        EXPECT_EQ(GetTicksPerFrame(), c.ticks) << c.mode;
    }
}
