#pragma once
// SDL's key positions (scancodes) as the PC key codes the input layer uses:
// the set-1 codes, extended keys with 0x80 added (Escape 0x01, A 0x1E,
// keypad Enter 0x9C, Up 0xC8).
#include <cstdint>

namespace platform {

// 0 for a position without a code.
uint8_t KeyCodeFromScancode(uint32_t scancode);

}  // namespace platform
