#pragma once
// The four gamepads as the hardware gives them, and the map of each: which
// hardware axis drives each stick axis and which hardware button, or which
// range of an axis, drives each mapped button control. A pad's map starts as
// the layout of its model, known by its product GUID (game controllers always
// read in layout F's numbering), and a map the player taught is stored per
// product under the settings key "Gamepads" and laid over it at the next
// attachment. Main thread only.
#include "platform/input/InputBackend.h"

#include <cstdint>

struct eGamepadState;

// Minimum may lie above maximum, which inverts the axis. Axis 1..8 selects
// x, y, z, the three turns and the two sliders; anything else none.
struct eGamepadAxis {
    int32_t minimum = 0;
    int32_t centre = 0;
    int32_t maximum = 0;
    int32_t axis = 0;
    friend bool operator==(const eGamepadAxis&, const eGamepadAxis&) = default;
};

inline constexpr int32_t kMapSlotCount = 14;
inline constexpr uint32_t kGamepadMapBytes = 344;

struct eGamepadMap {
    eGamepadAxis sticks[4];                   // left x, left y, right x, right y
    int32_t buttons[kMapSlotCount] = {};      // hardware button 0..127 per slot, -1 none
    eGamepadAxis buttonAxes[kMapSlotCount];   // used while a slot's button is none
    friend bool operator==(const eGamepadMap&, const eGamepadMap&) = default;
};

// The stored form: 86 little-endian 32-bit words in field order.
void WriteGamepadMapBytes(const eGamepadMap& map, uint8_t out[kGamepadMapBytes]);
void ReadGamepadMapBytes(const uint8_t in[kGamepadMapBytes], eGamepadMap& out);

// A product GUID: {PIDVID-0000-0000-0000-504944564944}, product id in the
// high half of the first word and vendor id in the low half.
struct eProductGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    friend bool operator==(const eProductGuid&, const eProductGuid&) = default;
};
inline constexpr uint32_t kGuidNameSize = 39;  // braces, 32 digits, four dashes and the terminator
eProductGuid MakeProductGuid(uint16_t vendorId, uint16_t productId);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
void FormatGuidName(const eProductGuid& guid, char out[kGuidNameSize]);

enum class eGamepadLayout : uint8_t { A, B, C, D, E, F, G, H };
// The model table: the layout of a product, H for any other.
eGamepadLayout LayoutForProduct(const eProductGuid& guid);
void FillGamepadLayout(eGamepadLayout layout, eGamepadMap& out);

struct eGamepad {
    uint8_t attached = 0;          // a back-end pad is open in this slot
    uint8_t hasRumble = 0;
    uint8_t isGameController = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    platform::PadRecord snapshot;  // the state that learning compares with
    eGamepadMap map;
};
eGamepad& GetGamepad(int32_t pad);  // pad 0..3

// The pad's layout into its map: F for a game controller, else the model
// table's for the product.
void SetGamepadLayout(int32_t pad, const eProductGuid& productGuid);
// The stored map of the product; false (map untouched) when there is none
// of the right size.
[[nodiscard]] bool LoadGamepadMap(const eProductGuid& productGuid, eGamepadMap& map);
// False for no attached pad, or one without vendor and product ids.
[[nodiscard]] bool GetGamepadProductGuid(int32_t pad, eProductGuid& out);
// Stores the pad's map under its product GUID; nothing without one.
void SaveGamepadMap(int32_t pad);

// The map slot of a button control, -1 for a control without one.
int32_t ControlToMapSlot(int32_t control);
// A hardware axis through an axis record as a byte: 0 without an axis, 127
// at the centre, 0..127 on the minimum's side and 128..255 on the other.
uint8_t AxisToByte(const platform::PadRecord& state, const eGamepadAxis& record);
// The raw bytes of a pad's record from its hardware state through its map;
// a pad that cannot be read leaves them at rest.
void ReadGamepad(int32_t pad, eGamepadState& device);

// The pad's current state as its snapshot, all four for a negative pad; a
// pad that cannot be read gets a resting one.
void SnapshotGamepadState(int32_t pad);
// The hardware button of a mapped button control, -1 for a pad outside 0..3,
// a control without a slot or an empty slot.
int32_t GetGamepadButtonIndex(int32_t pad, int32_t control);

// Script back ends; pad -1 runs on pads 0 to 3 in turn, a pad outside
// -1..3 does nothing. Each saves the map it changed.
// Stick and component 0..1, end 0 (minimum) or 2 (maximum): the axis that
// moved furthest from the snapshot drives that stick axis, this end and the
// centre taken from where it stands and stood.
void LearnGamepadAxis(int32_t pad, int32_t stick, int32_t component, int32_t end);
// Clear: the control's slot is emptied. Else the lowest button held down
// takes it (none held: unchanged). A control without a slot changes nothing.
void LearnGamepadButton(int32_t pad, int32_t control, bool clear);
// Back to the pad's layout, when its product GUID can be read.
void ResetGamepadMap(int32_t pad);
