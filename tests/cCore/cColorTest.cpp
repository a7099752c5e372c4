/*
 * Fixes the packed colour layout and the rounding of its float operations. Channels are passed as
 * alpha, red, green, blue and packed from the high byte down, while the float form is ordered red,
 * green, blue, alpha. Comparisons are exact, as a change of one step in a channel matters.
 */
#include "cCore/cColor.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(cColor, LayoutAndFloatForms) {
    cColor c = cColor::FromChannels(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.value, 0x11223344u);
    unsigned char bytes[4];
    std::memcpy(bytes, &c, 4);
    EXPECT_EQ(bytes[0], 0x44);  // blue first in memory
    EXPECT_EQ(bytes[3], 0x11);

    float rgba[4];
    cColor::FromChannels(255, 0, 255, 51).GetFloatRGBA(rgba);
    EXPECT_EQ(rgba[0], 0.0f);
    EXPECT_EQ(rgba[1], 1.0f);
    EXPECT_EQ(rgba[2], 0.200000018f);  // 51 x the single-precision 1/255
    EXPECT_EQ(rgba[3], 1.0f);

    c = cColor::FromChannels(0x80, 0, 0, 0);
    c.SetFloatRGB(1, 0, 1);
    EXPECT_EQ(c.value, 0x80FF00FFu);
    // Alpha stays 0x80 although the factor's alpha is 0: only the colour channels are multiplied.
    c.ModulateRGB(cColor::FromChannels(0, 128, 128, 128));
    EXPECT_EQ(c.value, 0x80800080u);

    cColor black = cColor::FromChannels(0, 0, 0, 0);
    cColor white = cColor::FromChannels(255, 255, 255, 255);
    c.SetLerp(black, white, 1.0f);
    EXPECT_EQ(c.value, white.value);
    c.SetLerp(black, white, 0.5f);
    // Half of 255 is 127.5, which is cut to 127 (0x7F), not rounded up.
    EXPECT_EQ(c.value, 0x7F7F7F7Fu);
}

// The particles skip a lerp between equal colours and an alpha scale by 1: each must give its input's bits.
TEST(cColor, EveryChannelSurvivesTheFloatRoundTrip) {
    for (uint32_t v = 0; v < 256; ++v) {
        // Over the loop each channel takes all 256 values, and the channels differ within one
        // colour, so a swap would show.
        const cColor c = cColor::FromChannels(v, 255 - v, v, v ^ 0x5A);
        // With equal ends the difference is zero, so even 25, far outside 0 to 1, must change
        // nothing.
        for (float t : {0.0f, 0.37f, 1.0f, 25.0f}) {
            cColor lerped{0};
            lerped.SetLerp(c, c, t);
            ASSERT_EQ(lerped.value, c.value) << v << " at " << t;
        }
        cColor scaled = c;
        scaled.ScaleAlpha(1.0f);
        ASSERT_EQ(scaled.value, c.value) << v;
    }
}
