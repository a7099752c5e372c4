/*
 * Turns block-compressed texture levels into plain 32-bit texels. DecodeDxtLevel walks the blocks,
 * decodes each into a 16-texel scratch array and copies out the part inside the level. Both block
 * formats share DecodeColour; the 16-byte one then replaces the alpha it wrote.
 */
#include "platform/video/Dxt.h"

namespace platform {

namespace {

struct Rgb {
    uint32_t r, g, b;
};

// Full scale stays full scale: red 31 becomes 248 | 7 = 255, and red 16 becomes 128 | 4 = 132.
Rgb Expand565(uint16_t c) {
    const uint32_t r = c >> 11 & 31, g = c >> 5 & 63, b = c & 31;
    return {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2};
}

uint32_t Pack(uint32_t a, const Rgb& c) { return a << 24 | c.r << 16 | c.g << 8 | c.b; }

// Builds the little-endian word from bytes, so neither host byte order nor alignment matters.
uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Colour part (8 bytes); fourColour forces the four-colour mode (second block format).
void DecodeColour(const uint8_t* p, bool fourColour, uint32_t* out) {
    const uint16_t word0 = Word(p), word1 = Word(p + 2);
    const Rgb c0 = Expand565(word0), c1 = Expand565(word1);
    uint32_t palette[4];
    palette[0] = Pack(255, c0);
    palette[1] = Pack(255, c1);
    // The order of the two packed words selects the mode; equal words take the three-colour
    // branch. For channel values 255 and 0 the four-colour steps are 511 / 3 = 170 and 256 / 3 =
    // 85, and the three-colour middle is 256 / 2 = 128.
    if (fourColour || word0 > word1) {
        palette[2] = Pack(255, {(2 * c0.r + c1.r + 1) / 3, (2 * c0.g + c1.g + 1) / 3, (2 * c0.b + c1.b + 1) / 3});
        palette[3] = Pack(255, {(c0.r + 2 * c1.r + 1) / 3, (c0.g + 2 * c1.g + 1) / 3, (c0.b + 2 * c1.b + 1) / 3});
    } else {
        palette[2] = Pack(255, {(c0.r + c1.r + 1) / 2, (c0.g + c1.g + 1) / 2, (c0.b + c1.b + 1) / 2});
        palette[3] = 0;  // transparent black
    }
    const uint32_t indices = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 | uint32_t(p[7]) << 24;
    // Two bits per texel, lowest bits first, so p[4] covers the top row.
    for (int i = 0; i < 16; ++i) out[i] = palette[indices >> (2 * i) & 3];
}

}  // namespace

void DecodeDxt1Block(const uint8_t* block, uint32_t* outTexels) { DecodeColour(block, false, outTexels); }

void DecodeDxt5Block(const uint8_t* block, uint32_t* outTexels) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1};
    // With 255 and 0 the first step is (6 * 255 + 3) / 7 = 219 and the last is 258 / 7 = 36. Equal
    // ends take the other branch, which reserves codes 6 and 7 for 0 and 255.
    if (a0 > a1) {
        for (uint32_t k = 2; k < 8; ++k) alphas[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
    } else {
        for (uint32_t k = 2; k < 6; ++k) alphas[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    uint64_t bits = 0;
    // Sixteen 3-bit codes fill 48 bits, too many for a 32-bit word.
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    DecodeColour(block + 8, true, outTexels);
    // Must follow DecodeColour, which writes whole texels with alpha 255.
    for (int i = 0; i < 16; ++i) outTexels[i] = (outTexels[i] & 0x00FFFFFF) | alphas[bits >> (3 * i) & 7] << 24;
}

void DecodeDxtLevel(VideoFormat format, const uint8_t* blocks, uint32_t width, uint32_t height, uint32_t* outTexels) {
    const bool dxt5 = format == VideoFormat::Dxt5;
    const uint32_t blockBytes = dxt5 ? 16 : 8;
    // Rounds up, so a 5 x 3 level has 2 x 1 blocks, and the bounds in the copy loops keep only
    // column 0 of the second block.
    const uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    uint32_t texels[16];
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            const uint8_t* block = blocks + (size_t(by) * blocksWide + bx) * blockBytes;
            if (dxt5) {
                DecodeDxt5Block(block, texels);
            } else {
                DecodeDxt1Block(block, texels);
            }
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
                    outTexels[size_t(by * 4 + y) * width + bx * 4 + x] = texels[y * 4 + x];
                }
            }
        }
    }
}

}  // namespace platform
