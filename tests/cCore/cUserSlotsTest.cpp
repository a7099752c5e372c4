/*
 * Checks the slot masks and slot names held in the global UserSlots. The fixture clears that
 * global and writes a numbered name into every slot before a test, then clears it again
 * afterwards, because the state would otherwise reach the next test. The tests set bits in the
 * first status mask, then ask for slots and names by number.
 */
#include "cCore/cUserSlots.h"

#include "cCore/cString.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class UserSlotsTest : public ::testing::Test {
protected:
    void SetUp() override {
        UserSlots = cUserSlots();
        for (int32_t i = 0; i < kUserSlotCount; ++i) StrFormat(UserSlots.names[i], "Player number %d", i);
    }
    void TearDown() override { UserSlots = cUserSlots(); }
};

TEST_F(UserSlotsTest, SlotsWrapAt32AndEndAt16) {
    for (uint8_t n : {0, 15}) SetUserSlotBit(n, true, UserSlots.statusMasks[0]);
    EXPECT_EQ(UserSlots.statusMasks[0], 0x8001u);
    uint16_t other = 0x00FF;
    struct Case {
        uint8_t n;
        bool isSet;
        uint16_t otherAfterClear;
    } cases[] = {
        {15, true, 0x00FF},  // bit 15
        {16, false, 0x00FF}, // no bit 16 in a 16-bit mask
        {31, false, 0x00FF},
        {32, true, 0x00FE},  // 32 & 31 = 0
        {47, true, 0x00FF},  // 47 & 31 = 15
        {3, false, 0x00F7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.n));
        EXPECT_EQ(IsUserSlotSet(c.n), c.isSet);
        // Each case starts from the same mask again, so the cleared bits do not add up.
        other = 0x00FF;
        SetUserSlotBit(c.n, false, other);
        EXPECT_EQ(other, c.otherAfterClear);
    }
    // The last case left 0x00F7 here (0x00FF without bit 3), and that value must survive both
    // calls.
    SetUserSlotBit(16, true, other);
    SetUserSlotBit(31, true, other);
    EXPECT_EQ(other, 0x00F7u) << "16 to 31 set nothing";
}

TEST_F(UserSlotsTest, NameIsCopiedOnlyForSetSlotsAndCutToTheOutput) {
    for (uint8_t n : {0, 15}) SetUserSlotBit(n, true, UserSlots.statusMasks[0]);
    char out[20];
    std::memset(out, '#', sizeof(out));
    EXPECT_FALSE(GetUserSlotName(3, out, sizeof(out)));
    EXPECT_EQ(out[0], '#') << "untouched";
    EXPECT_FALSE(GetUserSlotName(16, out, sizeof(out)));
    EXPECT_FALSE(GetUserSlotName(32, out, sizeof(out))) << "no wrap for names";
    EXPECT_EQ(out[0], '#');

    ASSERT_TRUE(GetUserSlotName(15, out, sizeof(out)));
    EXPECT_STREQ(out, "Player number 15");

    char small[8];
    std::memset(small, '#', sizeof(small));
    // A size of 5 leaves room for four characters and the terminating zero, so "Player number 0"
    // becomes "Play".
    ASSERT_TRUE(GetUserSlotName(0, small, 5));
    EXPECT_STREQ(small, "Play");
    EXPECT_EQ(small[5], '#') << "nothing written past the given size";
}

}  // namespace
