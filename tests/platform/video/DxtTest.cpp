#include "platform/video/Dxt.h"
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Colour indices: each row of four texels uses one byte, texel x at bits 2x.
constexpr uint8_t kRow0123 = 0 | 1 << 2 | 2 << 4 | 3 << 6;

}  // namespace

TEST(Dxt, Dxt1ChoosesItsModeByTheTwoColoursAsNumbers) {
    struct Case {
        const char* name;
        uint16_t c0, c1;
        uint32_t expected[4];  // the texels of indices 0 to 3
    };
    const Case cases[] = {
        // red over blue: four colours, thirds rounded to nearest
        {"four colours", 0xF800, 0x001F, {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA}},
        // blue under red: three colours and transparent black
        {"three colours", 0x001F, 0xF800, {0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00000000}},
        {"equal colours", 0x07E0, 0x07E0, {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0x00000000}},
        // 5- and 6-bit channels widen by repeating their top bits
        {"widening", 0x8410, 0x0000, {0xFF848284, 0xFF000000, 0xFF585758, 0xFF2C2B2C}},
    };
    for (const Case& c : cases) {
        const uint8_t block[8] = {uint8_t(c.c0), uint8_t(c.c0 >> 8), uint8_t(c.c1), uint8_t(c.c1 >> 8),
                                  kRow0123, kRow0123, kRow0123, kRow0123};
        uint32_t texels[16];
        DecodeDxt1Block(block, texels);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(texels[i], c.expected[i % 4]) << c.name << " texel " << i;
    }
}

TEST(Dxt, Dxt5AlphaStepsAndAlwaysFourColours) {
    struct Case {
        const char* name;
        uint8_t a0, a1;
        uint32_t alphas[8];
    };
    const Case cases[] = {
        {"eight steps", 255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
        {"six steps", 0, 255, {0, 255, 51, 102, 153, 204, 0, 255}},
    };
    for (const Case& c : cases) {
        // Texels 0..7 take codes 0..7, texels 8..15 code 0: 24 bits per group of eight.
        uint64_t bits = 0;
        for (uint64_t i = 0; i < 8; ++i) bits |= i << (3 * i);
        uint8_t block[16] = {c.a0, c.a1};
        for (int i = 0; i < 6; ++i) block[2 + i] = uint8_t(bits >> (8 * i));
        // Colour part with c0 < c1, which a first-format block would read as three colours.
        const uint8_t colour[8] = {0x1F, 0x00, 0x00, 0xF8, 3 | 3 << 2 | 3 << 4 | 3 << 6, 0, 0, 0};
        std::copy(colour, colour + 8, block + 8);
        uint32_t texels[16];
        DecodeDxt5Block(block, texels);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(texels[i] >> 24, c.alphas[i]) << c.name << " code " << i;
        EXPECT_EQ(texels[0] & 0xFFFFFF, 0xAA0055u) << c.name;  // index 3: (c0 + 2 c1) / 3
        EXPECT_EQ(texels[4] & 0xFFFFFF, 0x0000FFu) << c.name;  // index 0: c0
    }
}

TEST(Dxt, SmallLevelsTakeTheTopLeftOfTheirBlock) {
    uint8_t blocks[8] = {0x00, 0xF8, 0x1F, 0x00, 1 << 2, 0, 0, 0};  // texel (1, 0) blue, others red
    uint32_t texels[2 * 1];
    DecodeDxtLevel(VideoFormat::Dxt1, blocks, 2, 1, texels);
    EXPECT_EQ(texels[0], 0xFFFF0000u);
    EXPECT_EQ(texels[1], 0xFF0000FFu);
}
