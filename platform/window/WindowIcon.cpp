#include "platform/window/WindowIcon.h"

namespace platform {

namespace {

// 16 x 16 picture, doubled to 32 x 32: a flame over a bronze shield.
// '.' clear, 'k' outline, 'b' bronze, 'l' light bronze, 'r' red, 'o' orange, 'y' yellow.
const char* const kPicture[16] = {
    ".......r........",
    "......ro.r......",
    ".....roor.r.....",
    ".....royor......",
    "....royyor......",
    "..kkkroyorkkkk..",
    "..kllbroorbbbk..",
    "..klbbbrrbbbbk..",
    "..klbbbbbbbbbk..",
    "..klbbbbbbbbbk..",
    "...klbbbbbbbk...",
    "...klbbbbbbbk...",
    "....klbbbbbk....",
    ".....klbbbk.....",
    "......kbbk......",
    ".......kk.......",
};

uint32_t Colour(char c) {
    switch (c) {
    case 'k': return 0xFF2A1A0Au;
    case 'b': return 0xFFB0702Au;
    case 'l': return 0xFFE0A860u;
    case 'r': return 0xFFC8281Eu;
    case 'o': return 0xFFF07818u;
    case 'y': return 0xFFFFD840u;
    default: return 0x00000000u;
    }
}

}  // namespace

void FillWindowIcon(uint32_t* outPixels) {
    for (int y = 0; y < kWindowIconSize; ++y) {
        for (int x = 0; x < kWindowIconSize; ++x) {
            outPixels[y * kWindowIconSize + x] = Colour(kPicture[y / 2][x / 2]);
        }
    }
}

}  // namespace platform
