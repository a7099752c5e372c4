/*
 * Turns raw pad state into control bytes and keeps the per-pad maps that steer this. A pad's map
 * is first filled from a layout chosen by product, may then be replaced whole by one read from the
 * registry, and ReadGamepad applies it on each read. Axis learning compares a fresh state with the
 * one SnapshotGamepadState took earlier, button learning takes a button held now, and both change
 * the map in place and write it back under the product's name. Everything works on one static
 * array of pads, whose attached flag and ids must be set before a product can be found.
 */
#include "engine/audio_input/eGamepad.h"

#include "cCore/cFloatConvert.h"
#include "cCore/cRegistryKey.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInput_Local.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kGamepadsKey = "Gamepads";
constexpr int32_t kHighestButton = int32_t(platform::kPadButtonCount) - 1;
constexpr uint8_t kMenuLow = 95, kMenuHigh = 161;

// The button control of each map slot.
constexpr int32_t kSlotControls[kMapSlotCount] = {4, 5, 14, 15, 16, 17, 18, 19, 10, 11, 12, 13, 20, 21};

constexpr eGamepadAxis StandardX(int32_t axis) {
    return {0, 32767, 65535, axis};
}
// y runs upwards: the hardware's top is the stick's maximum.
constexpr eGamepadAxis StandardY(int32_t axis) {
    return {65535, 32767, 0, axis};
}

// The left stick has no field because FillGamepadLayout puts it on axes 1 and 2 for every layout.
struct LayoutEntry {
    int32_t rightXAxis, rightYAxis;
    int32_t buttons[kMapSlotCount];
    eGamepadAxis slot9, slot11;  // axis-driven buttons; the other slots have none
};

// Indexed by the value of eGamepadLayout, so the rows must keep the enum's order. In F, slots 9
// and 11 have button -1 and are read through their axis records. At rest, 32767 is the minimum of
// both, which gives 0; at 65407 slot 9 gives 255, while slot 11, which runs downwards, is clamped
// to its minimum and stays 0.
constexpr LayoutEntry kLayouts[] = {
    /* A */ {3, 6, {2, 5, 3, 4, 0, 1, -1, -1, 6, 8, 7, 9, 11, 10}, {}, {}},
    /* B */ {3, 6, {9, 10, 2, 1, 3, 0, -1, -1, 6, 4, 7, 5, 11, 8}, {}, {}},
    /* C */ {6, 7, {-1, -1, 2, 3, 0, 1, -1, -1, 6, 4, 7, 5, 8, 9}, {}, {}},
    /* D */ {6, 3, {-1, -1, 2, 3, 0, 1, -1, -1, 6, 4, 7, 5, 8, 9}, {}, {}},
    /* E */ {6, 3, {10, 11, 2, 1, 3, 0, -1, -1, 6, 4, 7, 5, 9, 8}, {}, {}},
    // Both triggers on the shared z axis: one raises it from its rest, the other lowers it.
    /* F */ {4, 5, {8, 9, 0, 1, 2, 3, -1, -1, 4, -1, 5, -1, 7, 6}, {32767, 49087, 65407, 3}, {32767, 16447, 127, 3}},
    /* G */ {4, 5, {8, 9, 0, 1, 2, 3, -1, -1, 4, -1, 5, -1, 7, 6}, {32767, 49087, 65535, 3}, {32767, 49087, 65535, 6}},
    /* H */ {3, 6, {10, 11, 0, 1, 2, 3, -1, -1, 4, 5, 6, 7, 8, 9}, {}, {}},
};

struct Model {
    uint16_t vendorId, productId;
    eGamepadLayout layout;
};

constexpr Model kModels[] = {
    {0x05FD, 0x262A, eGamepadLayout::A}, {0x05FD, 0x262F, eGamepadLayout::A}, {0x6666, 0x0667, eGamepadLayout::B},
    {0x06A3, 0x1509, eGamepadLayout::C}, {0x06A3, 0x0109, eGamepadLayout::D}, {0x0E8F, 0x0003, eGamepadLayout::E},
    {0x8631, 0x1128, eGamepadLayout::E}, {0x045E, 0x028E, eGamepadLayout::F}, {0x0738, 0x4516, eGamepadLayout::G},
    {0x045E, 0x0719, eGamepadLayout::F}, {0x054C, 0x0268, eGamepadLayout::B},
};

constexpr uint8_t kGuidTail[8] = {0x00, 0x00, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44};  // "PIDVID"

eGamepad gamepads[kGamepadCount];

// Shifting bytes out of an unsigned value makes the stored form independent of the machine's byte
// order. -1 becomes four FF bytes, which GetWord turns back into -1. The caller's pointer moves on
// by four, so successive calls write successive words.
void PutWord(uint8_t*& at, int32_t value) {
    const uint32_t v = uint32_t(value);
    for (int i = 0; i < 4; ++i) *at++ = uint8_t(v >> (8 * i));
}

int32_t GetWord(const uint8_t*& at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(*at++) << (8 * i);
    return int32_t(v);
}

// The field order is part of the stored form and must match GetAxis, or maps already saved would
// be read into the wrong fields.
void PutAxis(uint8_t*& at, const eGamepadAxis& axis) {
    PutWord(at, axis.minimum);
    PutWord(at, axis.centre);
    PutWord(at, axis.maximum);
    PutWord(at, axis.axis);
}

eGamepadAxis GetAxis(const uint8_t*& at) {
    eGamepadAxis axis;
    axis.minimum = GetWord(at);
    axis.centre = GetWord(at);
    axis.maximum = GetWord(at);
    axis.axis = GetWord(at);
    return axis;
}

// Writes the highest digit first and pads with zeros, so 5 in four digits gives 0005. It adds no
// terminator; FormatGuidName does that at the end.
void PutHex(char*& at, uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i) *at++ = kDigits[(value >> (4 * i)) & 0xF];
}

bool IsPadIndex(int32_t pad) {
    return pad >= 0 && pad < kGamepadCount;
}

// A script back end's pad: -1 runs every pad, below that none.
template <class Operation>
void ForScriptPads(int32_t pad, Operation operation) {
    // ForGamepads takes a negative pad as all four, so without this check -2 would change every
    // pad's map.
    if (pad >= -1) ForGamepads(pad, operation);
}

bool IsDown(uint8_t button) {
    return (button & platform::kKeyDown) != 0;
}

}  // namespace

// Four stick axes take 64 bytes, 14 buttons 56 and 14 button axes 224, which fills the 344
// exactly. Neither this nor ReadGamepadMapBytes checks a length, so a change to the map's fields
// must change kGamepadMapBytes too.
void WriteGamepadMapBytes(const eGamepadMap& map, uint8_t out[kGamepadMapBytes]) {
    uint8_t* at = out;
    for (const eGamepadAxis& axis : map.sticks) PutAxis(at, axis);
    for (int32_t button : map.buttons) PutWord(at, button);
    for (const eGamepadAxis& axis : map.buttonAxes) PutAxis(at, axis);
}

void ReadGamepadMapBytes(const uint8_t in[kGamepadMapBytes], eGamepadMap& out) {
    const uint8_t* at = in;
    for (eGamepadAxis& axis : out.sticks) axis = GetAxis(at);
    for (int32_t& button : out.buttons) button = GetWord(at);
    for (eGamepadAxis& axis : out.buttonAxes) axis = GetAxis(at);
}

// Vendor 0x045E with product 0x028E gives data1 0x028E045E, so the registry name starts with
// {028E045E-. data2 and data3 keep their zero defaults.
eProductGuid MakeProductGuid(uint16_t vendorId, uint16_t productId) {
    eProductGuid guid;
    guid.data1 = uint32_t(productId) << 16 | vendorId;
    std::copy(std::begin(kGuidTail), std::end(kGuidTail), guid.data4);
    return guid;
}

void FormatGuidName(const eProductGuid& guid, char out[kGuidNameSize]) {
    char* at = out;
    *at++ = '{';
    PutHex(at, guid.data1, 8);
    *at++ = '-';
    PutHex(at, guid.data2, 4);
    *at++ = '-';
    PutHex(at, guid.data3, 4);
    *at++ = '-';
    for (int i = 0; i < 2; ++i) PutHex(at, guid.data4[i], 2);
    *at++ = '-';
    for (int i = 2; i < 8; ++i) PutHex(at, guid.data4[i], 2);
    *at++ = '}';
    *at = 0;
}

// Compares whole GUIDs, so one with the right ids but another tail finds no model and gets H.
eGamepadLayout LayoutForProduct(const eProductGuid& guid) {
    for (const Model& model : kModels) {
        if (guid == MakeProductGuid(model.vendorId, model.productId)) return model.layout;
    }
    return eGamepadLayout::H;
}

void FillGamepadLayout(eGamepadLayout layout, eGamepadMap& out) {
    const LayoutEntry& entry = kLayouts[size_t(layout)];
    // Clearing first leaves axis 0 in every button axis not set below. AxisToByte reads that as 0,
    // so a slot with neither button nor axis stays up.
    out = eGamepadMap{};
    out.sticks[0] = StandardX(1);
    out.sticks[1] = StandardY(2);
    out.sticks[2] = StandardX(entry.rightXAxis);
    out.sticks[3] = StandardY(entry.rightYAxis);
    std::copy(std::begin(entry.buttons), std::end(entry.buttons), out.buttons);
    out.buttonAxes[9] = entry.slot9;
    out.buttonAxes[11] = entry.slot11;
}

eGamepad& GetGamepad(int32_t pad) {
    return gamepads[pad];
}

// isGameController must already be set, as it overrides the product. For other pads a default GUID
// matches no model, because its tail is zero, and so gives layout H.
void SetGamepadLayout(int32_t pad, const eProductGuid& productGuid) {
    if (!IsPadIndex(pad)) return;
    eGamepad& gamepad = gamepads[pad];
    FillGamepadLayout(gamepad.isGameController ? eGamepadLayout::F : LayoutForProduct(productGuid), gamepad.map);
}

bool LoadGamepadMap(const eProductGuid& productGuid, eGamepadMap& map) {
    char name[kGuidNameSize];
    FormatGuidName(productGuid, name);
    uint8_t bytes[kGamepadMapBytes];
    cRegistryKey key(kGamepadsKey);
    // A value of another size or type reads as absent: the layout stays.
    if (!key.ReadBinary(name, bytes, kGamepadMapBytes)) return false;
    // Decoding starts only after the whole value has been read into the local buffer, which is
    // what keeps the caller's map intact on failure.
    ReadGamepadMapBytes(bytes, map);
    return true;
}

bool GetGamepadProductGuid(int32_t pad, eProductGuid& out) {
    if (!IsPadIndex(pad)) return false;
    const eGamepad& gamepad = gamepads[pad];
    if (!gamepad.attached || (gamepad.vendorId == 0 && gamepad.productId == 0)) return false;
    out = MakeProductGuid(gamepad.vendorId, gamepad.productId);
    return true;
}

// Also does the range and attachment checks for its callers, through GetGamepadProductGuid. Pads
// of the same model share one stored map, so the last one saved wins.
void SaveGamepadMap(int32_t pad) {
    eProductGuid guid;
    if (!GetGamepadProductGuid(pad, guid)) return;
    char name[kGuidNameSize];
    FormatGuidName(guid, name);
    uint8_t bytes[kGamepadMapBytes];
    WriteGamepadMapBytes(gamepads[pad].map, bytes);
    cRegistryKey key(kGamepadsKey);
    (void)key.WriteBinary(name, bytes, kGamepadMapBytes);  // a failed write only loses the learned map
}

int32_t ControlToMapSlot(int32_t control) {
    for (int32_t slot = 0; slot < kMapSlotCount; ++slot) {
        if (kSlotControls[slot] == control) return slot;
    }
    return -1;
}

// With minimum 0, centre 32767 and maximum 65535, the inputs 0, 32767 and 65535 give 0, 127 and
// 255. With the ends swapped, as StandardY has them, input 0 gives 255. 64-bit differences keep
// extreme stored values from overflowing.
uint8_t AxisToByte(const platform::PadRecord& state, const eGamepadAxis& record) {
    if (record.axis < 1 || record.axis > int32_t(platform::kPadAxisCount)) return 0;
    const int64_t minimum = record.minimum, centre = record.centre, maximum = record.maximum;
    // The ends are sorted for the clamp because an inverted record has its minimum above its
    // maximum, and std::clamp needs its bounds in order.
    const int64_t v = std::clamp<int64_t>(state.axes[record.axis - 1], std::min(minimum, maximum),
                                          std::max(minimum, maximum));
    if (v == centre) return 127;
    // Between the minimum and the centre (either way round): 0..127. A half
    // of no width never gets here, since v then equals the centre.
    if (std::min(minimum, centre) <= v && v <= std::max(minimum, centre)) {
        return uint8_t(std::clamp(FloatToInt32(double(v - minimum) / double(centre - minimum) * 127.0), 0, 127));
    }
    return uint8_t(std::clamp(FloatToInt32(double(v - centre) / double(maximum - centre) * 127.0 + 128.0), 128, 255));
}

// The order of the steps matters: the copies 30 to 35 need the mapped buttons, and 36 to 40
// combine sticks, hat and buttons set before them.
void ReadGamepad(int32_t pad, eGamepadState& device) {
    platform::PadRecord state;
    if (!ReadGamepadState(pad, state)) return;
    const eGamepadMap& map = gamepads[pad].map;
    eInputControl* c = device.controls;
    c[0].raw = AxisToByte(state, map.sticks[0]);
    c[2].raw = AxisToByte(state, map.sticks[1]);
    c[1].raw = AxisToByte(state, map.sticks[2]);
    c[3].raw = AxisToByte(state, map.sticks[3]);

    // Neighbouring ranges share their edges; centred (all bits set) lies in none.
    const uint32_t h = state.hat;
    // The hat counts in hundredths of a degree clockwise from the top. A diagonal such as 4500
    // satisfies two tests and sets both 6 and 9, and 36000 counts as the top just as 0 does.
    c[6].raw = h <= 4500 || (31500 <= h && h <= 36000) ? kRawDown : 0;
    c[9].raw = 4500 <= h && h <= 13500 ? kRawDown : 0;
    c[7].raw = 13500 <= h && h <= 22500 ? kRawDown : 0;
    c[8].raw = 22500 <= h && h <= 31500 ? kRawDown : 0;

    for (int32_t slot = 0; slot < kMapSlotCount; ++slot) {
        const int32_t button = map.buttons[slot];
        // A stored or learned number past the last button counts as none.
        const bool isButton = button >= 0 && button <= kHighestButton;
        c[kSlotControls[slot]].raw =
            isButton ? (IsDown(state.buttons[button]) ? kRawDown : 0) : AxisToByte(state, map.buttonAxes[slot]);
    }

    // Whole records, times included: their update then runs on the copies.
    c[30] = c[14];
    c[31] = c[15];
    c[32] = c[20];
    c[33] = c[20];
    c[34] = c[10];
    c[35] = c[12];
    auto down = [](bool set) { return set ? kRawDown : uint8_t(0); };
    // Hat and left stick are merged into four on/off directions. A stick byte of 95 or less is one
    // side, 161 or more the other, and 96 to 160 is neither.
    c[36].raw = down(c[8].raw != 0 || c[0].raw <= kMenuLow);
    c[37].raw = down(c[9].raw != 0 || c[0].raw >= kMenuHigh);
    c[38].raw = down(c[6].raw != 0 || c[2].raw >= kMenuHigh);
    c[39].raw = down(c[7].raw != 0 || c[2].raw <= kMenuLow);
    c[40].raw = down(c[14].raw != 0 || c[20].raw != 0);
    // Looks at the hardware buttons themselves, so a button that no slot maps also counts, while
    // an axis-driven slot does not.
    c[41].raw = down(std::any_of(std::begin(state.buttons), std::end(state.buttons), IsDown));
}

void SnapshotGamepadState(int32_t pad) {
    ForGamepads(pad, [](int32_t each) {
        platform::PadRecord& snapshot = gamepads[each].snapshot;
        // A failed read is replaced by a fresh record, so that later learning does not compare
        // with an older state.
        if (!ReadGamepadState(each, snapshot)) snapshot = platform::PadRecord{};
    });
}

int32_t GetGamepadButtonIndex(int32_t pad, int32_t control) {
    if (!IsPadIndex(pad)) return -1;
    const int32_t slot = ControlToMapSlot(control);
    if (slot < 0) return -1;
    const int32_t button = gamepads[pad].map.buttons[slot];
    // Uses the same range test as ReadGamepad, so a slot that is read through its axis is reported
    // as having no button.
    return button >= 0 && button <= kHighestButton ? button : -1;
}

// One call teaches one end and leaves the other as it was, so a full axis takes a call with end 0
// and one with end 2. Take the snapshot with the stick at rest, since it supplies the centre.
void LearnGamepadAxis(int32_t pad, int32_t stick, int32_t component, int32_t end) {
    if (stick < 0 || stick > 1 || component < 0 || component > 1 || (end != 0 && end != 2)) return;
    ForScriptPads(pad, [&](int32_t each) {
        platform::PadRecord now;
        if (!ReadGamepadState(each, now)) return;
        eGamepad& gamepad = gamepads[each];
        int32_t best = -1;
        int64_t bestDifference = 0;
        for (int32_t axis = 0; axis < int32_t(platform::kPadAxisCount); ++axis) {
            const int64_t difference = std::abs(int64_t(now.axes[axis]) - gamepad.snapshot.axes[axis]);
            // The strict comparison gives a tie to the lower axis, and if nothing moved, best
            // stays -1 and the map is unchanged.
            if (difference > bestDifference) {
                best = axis;
                bestDifference = difference;
            }
        }
        if (best >= 0) {
            // Sticks are stored in x, y pairs: stick 1 with component 0 is entry 2, the right x.
            // Records number axes from 1, as 0 means none, hence best + 1.
            eGamepadAxis& record = gamepad.map.sticks[stick * 2 + component];
            record.axis = best + 1;
            (end == 0 ? record.minimum : record.maximum) = now.axes[best];
            record.centre = gamepad.snapshot.axes[best];
        }
        SaveGamepadMap(each);
    });
}

void LearnGamepadButton(int32_t pad, int32_t control, bool clear) {
    const int32_t slot = ControlToMapSlot(control);
    if (slot < 0) return;
    ForScriptPads(pad, [&](int32_t each) {
        int32_t& button = gamepads[each].map.buttons[slot];
        if (clear) {
            // With the button gone, ReadGamepad falls back on the slot's axis record, which
            // clearing leaves in place.
            button = -1;
        } else {
            platform::PadRecord now;
            // Returns from this pad's turn only; the other pads are still handled.
            if (!ReadGamepadState(each, now)) return;
            const uint8_t* first = std::find_if(std::begin(now.buttons), std::end(now.buttons), IsDown);
            if (first != std::end(now.buttons)) button = int32_t(first - std::begin(now.buttons));
        }
        SaveGamepadMap(each);
    });
}

// Overwrites the stored map with the layout instead of deleting it, so the next attachment loads
// the layout's values.
void ResetGamepadMap(int32_t pad) {
    ForScriptPads(pad, [](int32_t each) {
        eProductGuid guid;
        if (!GetGamepadProductGuid(each, guid)) return;
        SetGamepadLayout(each, guid);
        SaveGamepadMap(each);
    });
}
