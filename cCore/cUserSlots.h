#pragma once
// The user slots behind the scripts' user names and statuses: sixteen named
// slots, the current user (the slot an index of -1 stands for) and one 16-bit
// mask per user status 0 to 14, with one bit per slot. Mask 0 marks the slots
// whose names are set; status 6 (the primary controller) has no mask of its
// own. Main thread only.
#include <cstddef>
#include <cstdint>

inline constexpr int32_t kUserSlotCount = 16;
inline constexpr int32_t kUserSlotNameSize = 20;  // 19 characters and the terminator
inline constexpr int32_t kUserStatusCount = 15;
inline constexpr int32_t kUserStatusSignedIn = 0;      // the names set
inline constexpr int32_t kUserStatusChanged = 3;       // the pair the game's frame update
inline constexpr int32_t kUserStatusChangedPair = 5;   // reports and clears
inline constexpr int32_t kUserStatusPrimaryController = 6;  // no mask

struct cUserSlots {
    char names[kUserSlotCount][kUserSlotNameSize] = {};
    uint16_t currentUser = 0;
    uint16_t statusMasks[kUserStatusCount] = {};  // by status
};

extern cUserSlots UserSlots;

// Bit (n & 31) of mask 0: slots 16 to 31 (and their aliases) answer false.
bool IsUserSlotSet(uint8_t n);
// For n below 16 with its bit in mask 0 set: the slot's name into out of
// outSize characters, cut to fit, and true. Otherwise false, out untouched.
bool GetUserSlotName(uint16_t n, char* out, size_t outSize);
// Sets or clears bit (n & 31) of mask; 16 to 31 change nothing.
void SetUserSlotBit(uint8_t n, bool set, uint16_t& mask);
