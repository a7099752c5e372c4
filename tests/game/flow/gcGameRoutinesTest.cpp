/*
 * Checks the small query functions for object ids, gamepads and the mouse against input records
 * that the test fills in by hand, so the expected answers don't depend on a connected device.
 */
#include "game/flow/gcGameRoutines.h"

#include "tests/game/flow/FlowTestKit.h"

#include <gtest/gtest.h>

namespace {

TEST(gcGameRoutines, IdTestsLookAtBothWords) {
    EXPECT_FALSE(IsObjectIdSet({}));
    EXPECT_TRUE(IsObjectIdSet({0, 1}));
    EXPECT_TRUE(IsObjectIdSet({1, 0}));
    EXPECT_FALSE(IsObjectIdDifferent({3, 4}, {3, 4}));
    EXPECT_TRUE(IsObjectIdDifferent({3, 4}, {3, 5}));
    EXPECT_TRUE(IsObjectIdDifferent({2, 4}, {3, 4}));
}

TEST(gcGameRoutines, PadQueriesReadTheInputRecords) {
    eInputRecords& records = FreshInput();
    records.gamepads[1].present = 1;
    records.gamepads[2].present = 0;
    EXPECT_TRUE(IsPadConnected(1));
    EXPECT_FALSE(IsPadConnected(2));
    EXPECT_FALSE(IsPadConnected(-1));
    EXPECT_FALSE(IsPadConnected(4));
    EXPECT_FALSE(IsPadPointerAvailable(1));
    // Pad 1 is still marked present, so the false answer comes from the global switch, not from
    // the record.
    GetInputGlobals().enabled = 0;
    EXPECT_FALSE(IsPadConnected(1));
    records.mouse.cursorX = -120;
    records.mouse.cursorY = 45;
    float x = 0.0f, y = 0.0f;
    GetMousePosition(&x, &y);
    EXPECT_FLOAT_EQ(x, -120.0f);
    EXPECT_FLOAT_EQ(y, 45.0f);
}

}  // namespace
