/*
 * Checks the whole mapping from SDL scancodes to one-byte PC key codes. The test first builds a
 * map of the expected codes from runs of neighbouring keys, then compares KeyCodeFromScancode with
 * it for every scancode in SDL's range and a few beyond. A scancode absent from the map must give
 * 0, so both a missing and a surplus mapping fail.
 */
#include "platform/input/KeyCodes.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>

#include <map>

namespace {

TEST(KeyCodes, PositionsGiveTheirPcCodes) {
    std::map<int, uint8_t> expected;
    // Gives the first key the stated code and each following key the next one up, so the order
    // within a list matters: a key inserted or dropped shifts all codes after it.
    auto run = [&](SDL_Scancode first, std::initializer_list<SDL_Scancode> rest, uint8_t code) {
        expected[first] = code++;
        for (SDL_Scancode s : rest) expected[s] = code++;
    };
    // The runs from here to the keypad's period join without a gap, covering 0x01 to 0x53.
    run(SDL_SCANCODE_ESCAPE, {}, 0x01);
    run(SDL_SCANCODE_1, {SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6,
                         SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9, SDL_SCANCODE_0, SDL_SCANCODE_MINUS,
                         SDL_SCANCODE_EQUALS, SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_TAB},
        0x02);
    run(SDL_SCANCODE_Q, {SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R, SDL_SCANCODE_T, SDL_SCANCODE_Y,
                         SDL_SCANCODE_U, SDL_SCANCODE_I, SDL_SCANCODE_O, SDL_SCANCODE_P, SDL_SCANCODE_LEFTBRACKET,
                         SDL_SCANCODE_RIGHTBRACKET, SDL_SCANCODE_RETURN, SDL_SCANCODE_LCTRL},
        0x10);
    run(SDL_SCANCODE_A, {SDL_SCANCODE_S, SDL_SCANCODE_D, SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                         SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L, SDL_SCANCODE_SEMICOLON,
                         SDL_SCANCODE_APOSTROPHE, SDL_SCANCODE_GRAVE, SDL_SCANCODE_LSHIFT, SDL_SCANCODE_BACKSLASH},
        0x1E);
    run(SDL_SCANCODE_Z, {SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V, SDL_SCANCODE_B, SDL_SCANCODE_N,
                         SDL_SCANCODE_M, SDL_SCANCODE_COMMA, SDL_SCANCODE_PERIOD, SDL_SCANCODE_SLASH,
                         SDL_SCANCODE_RSHIFT, SDL_SCANCODE_KP_MULTIPLY, SDL_SCANCODE_LALT, SDL_SCANCODE_SPACE,
                         SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_F1, SDL_SCANCODE_F2, SDL_SCANCODE_F3, SDL_SCANCODE_F4,
                         SDL_SCANCODE_F5, SDL_SCANCODE_F6, SDL_SCANCODE_F7, SDL_SCANCODE_F8, SDL_SCANCODE_F9,
                         SDL_SCANCODE_F10, SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_SCROLLLOCK, SDL_SCANCODE_KP_7,
                         SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_MINUS, SDL_SCANCODE_KP_4,
                         SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_PLUS, SDL_SCANCODE_KP_1,
                         SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_PERIOD},
        0x2C);
    run(SDL_SCANCODE_F11, {SDL_SCANCODE_F12}, 0x57);
    // From here on the codes have the high bit set and mirror a key listed above: keypad Enter is
    // Return's 0x1C + 0x80 = 0x9C, and right Ctrl is left Ctrl's 0x1D + 0x80 = 0x9D.
    run(SDL_SCANCODE_KP_ENTER, {SDL_SCANCODE_RCTRL}, 0x9C);
    run(SDL_SCANCODE_KP_DIVIDE, {}, 0xB5);
    run(SDL_SCANCODE_PRINTSCREEN, {SDL_SCANCODE_RALT}, 0xB7);
    run(SDL_SCANCODE_PAUSE, {}, 0xC5);
    run(SDL_SCANCODE_HOME, {SDL_SCANCODE_UP, SDL_SCANCODE_PAGEUP}, 0xC7);
    // Left and right stand alone because 0xCA and 0xCC, between them and their neighbours, belong
    // to no key.
    run(SDL_SCANCODE_LEFT, {}, 0xCB);
    run(SDL_SCANCODE_RIGHT, {}, 0xCD);
    run(SDL_SCANCODE_END, {SDL_SCANCODE_DOWN, SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_INSERT, SDL_SCANCODE_DELETE}, 0xCF);
    // A scancode listed twice would overwrite its first entry and make the count fall short.
    ASSERT_EQ(expected.size(), 101u);
    // Goes eight past SDL's range to show that values just outside it give 0 as well.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES + 8; ++scancode) {
        const auto found = expected.find(scancode);
        EXPECT_EQ(platform::KeyCodeFromScancode(uint32_t(scancode)), found == expected.end() ? 0 : found->second)
            << "scancode " << scancode;
    }
    // The largest value would be -1 if it were treated as signed, and so slip past a check of the
    // upper bound alone.
    EXPECT_EQ(platform::KeyCodeFromScancode(0xFFFFFFFFu), 0);
}

}  // namespace
