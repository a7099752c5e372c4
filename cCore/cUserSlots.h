#pragma once
// The user slots behind the scripts' user names and statuses: sixteen named
// slots, the current user (the slot an index of -1 stands for) and 16-bit
// status masks with one bit per slot. Mask 0 marks the slots whose names are
// set; the others carry further per-slot statuses. Main thread only.
#include <cstddef>
#include <cstdint>

inline constexpr int32_t kUserSlotCount = 16;
inline constexpr int32_t kUserSlotNameSize = 20;  // 19 characters and the terminator
// Mask 0 (names set) and the pair the game's frame update clears.
// TODO: the count grows to what the user-status script value reads.
inline constexpr int32_t kUserSlotMaskCount = 3;

struct cUserSlots {
    char names[kUserSlotCount][kUserSlotNameSize] = {};
    uint16_t currentUser = 0;
    uint16_t statusMasks[kUserSlotMaskCount] = {};
};

extern cUserSlots UserSlots;

// Bit (n & 31) of mask 0: slots 16 to 31 (and their aliases) answer false.
bool IsUserSlotSet(uint8_t n);
// For n below 16 with its bit in mask 0 set: the slot's name into out of
// outSize characters, cut to fit, and true. Otherwise false, out untouched.
bool GetUserSlotName(uint16_t n, char* out, size_t outSize);
// Sets or clears bit (n & 31) of mask; 16 to 31 change nothing.
void SetUserSlotBit(uint8_t n, bool set, uint16_t& mask);
