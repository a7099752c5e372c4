/*
 * Holds the global user slots and tests, reads and changes their status bits, with SlotBit mapping
 * a slot number to its bit.
 */
#include "cCore/cUserSlots.h"

#include "cCore/cString.h"

cUserSlots UserSlots;

namespace {

// The mask bit of slot n, 0 when n & 31 lies beyond a 16-bit mask.
uint16_t SlotBit(uint32_t n) {
    const uint32_t bit = n & 31u;
    return bit < 16u ? uint16_t(1u << bit) : uint16_t(0);
}

}  // namespace

bool IsUserSlotSet(uint8_t n) {
    return (UserSlots.statusMasks[kUserStatusSignedIn] & SlotBit(n)) != 0;
}

bool GetUserSlotName(uint16_t n, char* out, size_t outSize) {
    // The range is checked before the cast to 8 bits; otherwise slot 256 would pass as slot 0.
    if (n >= kUserSlotCount || out == nullptr || !IsUserSlotSet(uint8_t(n))) return false;
    StrCopyN(out, UserSlots.names[n], outSize);
    return true;
}

void SetUserSlotBit(uint8_t n, bool set, uint16_t& mask) {
    const uint16_t bit = SlotBit(n);
    mask = set ? uint16_t(mask | bit) : uint16_t(mask & ~bit);
}
