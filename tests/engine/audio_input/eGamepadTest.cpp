/*
 * Checks how a pad's hardware axes and buttons become input controls through an eGamepadMap. The
 * first tests call the layout, product table, axis conversion and byte format functions directly.
 * The Maps tests add fake pads to the backend, call Start so that each pad gets its map, change
 * the hardware state and run a Frame before reading controls. A map comes from the layout for the
 * pad's model unless a usable one is stored under the product's GUID name in the Gamepads settings
 * key. Learning, clearing and resetting change the live map and store it, which the tests confirm
 * by reading the key back.
 */
#include "engine/audio_input/eGamepad.h"

#include "cCore/cApplication.h"
#include "cCore/cRegistryKey.h"
#include "tests/engine/audio_input/InputTestKit.h"

#include <climits>
#include <string>
#include <vector>

namespace {

// The first group holds the product in its high half and the vendor in its low half, so vendor
// 045E with product 028E reads 028E045E. Saved maps use this text as their value name.
constexpr const char* k045E028EName = "{028E045E-0000-0000-0000-504944564944}";

// One expected layout. Only what differs between layouts is listed: the axis numbers of the right
// stick, the button of each slot (-1 for none), and the axis records of slots 9 and 11, which
// layouts F and G use in place of buttons.
struct LayoutRow {
    char layout;
    int32_t rightX, rightY;
    int32_t buttons[kMapSlotCount];
    eGamepadAxis slot9, slot11;
};

// The layouts as they are written down for the pads: std x is
// {0, 32767, 65535, axis}, std y {65535, 32767, 0, axis}.
const LayoutRow kLayoutRows[] = {
    {'A', 3, 6, {2, 5, 3, 4, 0, 1, -1, -1, 6, 8, 7, 9, 11, 10}, {}, {}},
    {'B', 3, 6, {9, 10, 2, 1, 3, 0, -1, -1, 6, 4, 7, 5, 11, 8}, {}, {}},
    {'C', 6, 7, {-1, -1, 2, 3, 0, 1, -1, -1, 6, 4, 7, 5, 8, 9}, {}, {}},
    {'D', 6, 3, {-1, -1, 2, 3, 0, 1, -1, -1, 6, 4, 7, 5, 8, 9}, {}, {}},
    {'E', 6, 3, {10, 11, 2, 1, 3, 0, -1, -1, 6, 4, 7, 5, 9, 8}, {}, {}},
    {'F', 4, 5, {8, 9, 0, 1, 2, 3, -1, -1, 4, -1, 5, -1, 7, 6}, {32767, 49087, 65407, 3}, {32767, 16447, 127, 3}},
    {'G', 4, 5, {8, 9, 0, 1, 2, 3, -1, -1, 4, -1, 5, -1, 7, 6}, {32767, 49087, 65535, 3}, {32767, 49087, 65535, 6}},
    {'H', 3, 6, {10, 11, 0, 1, 2, 3, -1, -1, 4, 5, 6, 7, 8, 9}, {}, {}},
};

// Compares the whole map with a row, so a stray value in an unused slot fails too. The left stick
// is the same for each layout, on axes 1 and 2; y runs from 65535 down to 0.
void ExpectLayout(const eGamepadMap& map, const LayoutRow& row) {
    EXPECT_EQ(map.sticks[0], (eGamepadAxis{0, 32767, 65535, 1})) << row.layout;
    EXPECT_EQ(map.sticks[1], (eGamepadAxis{65535, 32767, 0, 2})) << row.layout;
    EXPECT_EQ(map.sticks[2], (eGamepadAxis{0, 32767, 65535, row.rightX})) << row.layout;
    EXPECT_EQ(map.sticks[3], (eGamepadAxis{65535, 32767, 0, row.rightY})) << row.layout;
    for (int32_t slot = 0; slot < kMapSlotCount; ++slot) {
        EXPECT_EQ(map.buttons[slot], row.buttons[slot]) << row.layout << " slot " << slot;
        // Slots other than 9 and 11 must hold a default axis record, whatever the row says.
        const eGamepadAxis expected = slot == 9 ? row.slot9 : slot == 11 ? row.slot11 : eGamepadAxis{};
        EXPECT_EQ(map.buttonAxes[slot], expected) << row.layout << " slot " << slot;
    }
}

TEST(eGamepad, LayoutsSlotBySlot) {
    for (const LayoutRow& row : kLayoutRows) {
        eGamepadMap map;
        // A leftover value in the map must be overwritten by the fill, not kept.
        map.buttons[0] = 99;
        FillGamepadLayout(eGamepadLayout(row.layout - 'A'), map);
        ExpectLayout(map, row);
    }
}

TEST(eGamepad, ModelTableByProduct) {
    struct Model {
        uint16_t vendor, product;
        char layout;
    };
    // The table is keyed on vendor and product in that order: 045E:028E gives F, while the swapped
    // pair 028E:045E is unknown and falls to H, as 1234:5678 does.
    const Model models[] = {{0x05FD, 0x262A, 'A'}, {0x05FD, 0x262F, 'A'}, {0x6666, 0x0667, 'B'}, {0x06A3, 0x1509, 'C'},
                            {0x06A3, 0x0109, 'D'}, {0x0E8F, 0x0003, 'E'}, {0x8631, 0x1128, 'E'}, {0x045E, 0x028E, 'F'},
                            {0x0738, 0x4516, 'G'}, {0x045E, 0x0719, 'F'}, {0x054C, 0x0268, 'B'}, {0x028E, 0x045E, 'H'},
                            {0x1234, 0x5678, 'H'}};
    for (const Model& m : models) {
        EXPECT_EQ(LayoutForProduct(MakeProductGuid(m.vendor, m.product)), eGamepadLayout(m.layout - 'A'))
            << std::hex << m.vendor << ":" << m.product;
    }
    char name[kGuidNameSize];
    FormatGuidName(MakeProductGuid(0x045E, 0x028E), name);
    EXPECT_STREQ(name, k045E028EName);
    // Small numbers keep their leading zeros and hex letters are upper case; the stored value
    // names depend on this exact spelling.
    FormatGuidName(MakeProductGuid(0xABCD, 0x00EF), name);
    EXPECT_STREQ(name, "{00EFABCD-0000-0000-0000-504944564944}");
}

TEST(eGamepad, AxisToByteOverAnyRecord) {
    platform::PadRecord state;
    // Axis numbers in a record count from 1, so axis 2 reads axes[1]. The record is taken by
    // value, which lets each case below leave its axis as 0.
    auto byte = [&](int32_t value, eGamepadAxis record) {
        state.axes[1] = value;
        record.axis = 2;
        return int(AxisToByte(state, record));
    };
    const eGamepadAxis inverted{65535, 32767, 0, 0};
    EXPECT_EQ(byte(0, inverted), 255);
    EXPECT_EQ(byte(65535, inverted), 0);
    EXPECT_EQ(byte(32767, inverted), 127);
    EXPECT_EQ(byte(-5, inverted), 255);  // clamped to the range first
    const eGamepadAxis plain{0, 32767, 65535, 0};
    // The centre gives 127 and the first step above it already gives 128. Below the centre the
    // result is cut, not rounded: 16383 * 127 / 32767 is 63.498, giving 63.
    EXPECT_EQ(byte(32768, plain), 128);
    EXPECT_EQ(byte(16383, plain), 63);
    // Degenerate records: no half of no width is ever divided by.
    EXPECT_EQ(byte(9, {5, 5, 5, 0}), 127);
    // With minimum and centre equal, only the upper half has a width. 50 is halfway through it and
    // gives 191, while 0 is the centre itself and gives 127.
    EXPECT_EQ(byte(50, {0, 0, 100, 0}), 191);
    EXPECT_EQ(byte(0, {0, 0, 100, 0}), 127);
    EXPECT_EQ(byte(100, {100, 0, 0, 0}), 0);
    // The centre may lie outside the two ends. Here 100 is halfway from the minimum 0 to the
    // centre 200, so it gives half of 127, cut to 63, although it is also the maximum.
    EXPECT_EQ(byte(100, {0, 200, 100, 0}), 63);
    EXPECT_EQ(byte(0, {0, -50, 100, 0}), 0);
    // From centre -50 to maximum 100 the width is 150, and 50 lies 100 along it: 128 + 127 * 100 /
    // 150 is 212.67, cut to 212.
    EXPECT_EQ(byte(50, {0, -50, 100, 0}), 212);
    // The distance from INT32_MIN to 0 is 2^31, which does not fit in int32_t, so the widths need
    // wider arithmetic.
    EXPECT_EQ(byte(INT32_MAX, {INT32_MIN, 0, INT32_MAX, 0}), 255);
    EXPECT_EQ(byte(INT32_MIN, {INT32_MIN, 0, INT32_MAX, 0}), 0);
    // Axes outside 1..8 select none.
    for (int32_t axis : {0, 9, -1, INT32_MAX}) {
        eGamepadAxis none{0, 1, 2, axis};
        EXPECT_EQ(AxisToByte(state, none), 0) << axis;
    }
}

TEST(eGamepad, MapBytesAreLittleEndianWordsInFieldOrder) {
    eGamepadMap map;
    FillGamepadLayout(eGamepadLayout::F, map);
    uint8_t bytes[kGamepadMapBytes];
    WriteGamepadMapBytes(map, bytes);
    // Assembles the word byte by byte, so the check of the stored order does not depend on the
    // byte order of the machine. Four stick records take words 0 to 15, the 14 buttons words 16 to
    // 29, and the slots' axis records start at word 30.
    auto word = [&](size_t index) {
        return int32_t(uint32_t(bytes[index * 4]) | uint32_t(bytes[index * 4 + 1]) << 8 |
                       uint32_t(bytes[index * 4 + 2]) << 16 | uint32_t(bytes[index * 4 + 3]) << 24);
    };
    EXPECT_EQ(word(1), 32767);            // left x centre
    EXPECT_EQ(word(4), 65535);            // left y minimum
    EXPECT_EQ(word(16), 8);               // slot 0's button, offset 64
    EXPECT_EQ(word(25), -1);              // slot 9 has no button
    EXPECT_EQ(word(30 + 9 * 4 + 2), 65407);  // slot 9's axis maximum, offset 120 + 144 + 8
    EXPECT_EQ(word(30 + 11 * 4 + 3), 3);
    eGamepadMap back;
    ReadGamepadMapBytes(bytes, back);
    EXPECT_EQ(back, map);
}

class Maps : public inputkit::InputTest {
protected:
    platform::PadRecord& Hardware(uint32_t slot = 0) { return backend.SlotState(slot); }
    // Reads the settings directly instead of through LoadGamepadMap, so a test sees what was
    // really written. It returns false, leaving out untouched, when the value can't be read as
    // kGamepadMapBytes of binary data.
    bool StoredMap(const char* name, eGamepadMap& out) {
        uint8_t bytes[kGamepadMapBytes];
        cRegistryKey key("Gamepads");
        if (!key.ReadBinary(name, bytes, kGamepadMapBytes)) return false;
        ReadGamepadMapBytes(bytes, out);
        return true;
    }
    // Runs a frame after the message, so callers can check the maps as they stand once the input
    // has updated.
    void DeviceChange() {
        MainWindowProc(platform::WindowMessage::DeviceChange, 0, nullptr);
        Frame();
    }
};

TEST_F(Maps, Pad045E028EGetsLayoutFAndTheSharedTriggerAxis) {
    backend.AddPad(0x045E, 0x028E);
    Start();
    ExpectLayout(GetGamepad(0).map, kLayoutRows[5]);
    // Slots 9 and 11 read opposite halves of axis 3. At 65407 slot 9 is at its maximum, so control
    // 11 gives 255; slot 11's range ends at 32767, so the value clamps to its minimum and control
    // 13 gives 0. At 127 the roles swap.
    Hardware().axes[2] = 65407;
    Frame();
    EXPECT_EQ(Pad(0).controls[11].raw, 255);
    EXPECT_EQ(Pad(0).controls[13].raw, 0);
    Hardware().axes[2] = 127;
    Frame();
    EXPECT_EQ(Pad(0).controls[11].raw, 0);
    EXPECT_EQ(Pad(0).controls[13].raw, 255);
}

TEST_F(Maps, LayoutByKindOfPad) {
    backend.AddPad(0x1234, 0x5678);        // unknown model
    backend.AddPad(0x1234, 0x5678, true);  // a game controller reads in layout F's numbering
    backend.AddPad(0, 0);                  // no ids: no product GUID
    backend.AddPad(0x06A3, 0x1509);
    Start();
    ExpectLayout(GetGamepad(0).map, kLayoutRows[7]);
    ExpectLayout(GetGamepad(1).map, kLayoutRows[5]);
    ExpectLayout(GetGamepad(2).map, kLayoutRows[7]);
    ExpectLayout(GetGamepad(3).map, kLayoutRows[2]);
    eProductGuid guid;
    // A pad without ids has no GUID to look up, yet it still gets layout H above. Index 4 is past
    // the last pad and fails the same way.
    EXPECT_FALSE(GetGamepadProductGuid(2, guid));
    ASSERT_TRUE(GetGamepadProductGuid(3, guid));
    EXPECT_EQ(guid, MakeProductGuid(0x06A3, 0x1509));
    EXPECT_FALSE(GetGamepadProductGuid(4, guid));
}

TEST_F(Maps, StoredMapRoundTripsThroughTheSettings) {
    backend.AddPad(0x045E, 0x028E);
    Start();
    GetGamepad(0).map.buttons[3] = 17;
    GetGamepad(0).map.sticks[2].axis = 7;
    const eGamepadMap taught = GetGamepad(0).map;
    SaveGamepadMap(0);
    eGamepadMap stored;
    ASSERT_TRUE(StoredMap(k045E028EName, stored));
    EXPECT_EQ(stored, taught);

    // Also compares the raw bytes, because a matching error in writing and reading would pass the
    // field comparison above.
    uint8_t bytes[kGamepadMapBytes];
    WriteGamepadMapBytes(taught, bytes);
    cRegistryKey key("Gamepads");
    uint8_t read[kGamepadMapBytes];
    ASSERT_TRUE(key.ReadBinary(k045E028EName, read, kGamepadMapBytes));
    EXPECT_EQ(std::vector<uint8_t>(read, read + kGamepadMapBytes), std::vector<uint8_t>(bytes, bytes + kGamepadMapBytes));

    eGamepadMap loaded;
    ASSERT_TRUE(LoadGamepadMap(MakeProductGuid(0x045E, 0x028E), loaded));
    EXPECT_EQ(loaded, taught);
    // A product with nothing stored makes the load fail, and the map passed in must keep its
    // earlier contents.
    EXPECT_FALSE(LoadGamepadMap(MakeProductGuid(0x1111, 0x2222), loaded));
    EXPECT_EQ(loaded, taught);
}

TEST_F(Maps, DamagedStoredMapLeavesTheLayout) {
    {
        // One byte short of a full map. The second value below has the wrong type instead. Both
        // are written before Start, since that is when the pads get their maps.
        const uint8_t shortValue[kGamepadMapBytes - 1] = {1, 2, 3};
        cRegistryKey key("Gamepads");
        ASSERT_TRUE(key.WriteBinary(k045E028EName, shortValue, sizeof shortValue));
        ASSERT_TRUE(key.WriteDword("{00EFABCD-0000-0000-0000-504944564944}", 5));
    }
    backend.AddPad(0x045E, 0x028E);
    backend.AddPad(0xABCD, 0x00EF);
    Start();
    ExpectLayout(GetGamepad(0).map, kLayoutRows[5]);
    ExpectLayout(GetGamepad(1).map, kLayoutRows[7]);
}

TEST_F(Maps, ButtonNumbersPastTheLastCountAsNone) {
    backend.AddPad(0x1234, 0x5678);
    Start();
    for (uint8_t& button : Hardware().buttons) button = platform::kKeyDown;
    for (int32_t& axis : Hardware().axes) axis = 32767;
    // Every button is held, so a number past the last that was still read or wrapped round would
    // probably light control 4. Slots 0 and 1 feed controls 4 and 5.
    GetGamepad(0).map.buttons[0] = 128;
    GetGamepad(0).map.buttons[1] = INT32_MAX;
    // The axis rests at 32767, which clamps to this record's maximum of 200 and so gives 255.
    GetGamepad(0).map.buttonAxes[1] = {0, 100, 200, 1};
    Frame();
    EXPECT_EQ(Pad(0).controls[4].raw, 0);
    EXPECT_EQ(Pad(0).controls[5].raw, 255);  // its axis record serves instead
    EXPECT_EQ(Pad(0).controls[14].raw, 255);
    EXPECT_EQ(GetGamepadButtonIndex(0, 4), -1);
    EXPECT_EQ(GetGamepadButtonIndex(0, 14), 0);
}

TEST_F(Maps, LearnAxisTakesTheAxisThatMovedFurthest) {
    backend.AddPad(0x1234, 0x5678);
    Start();
    for (int32_t& axis : Hardware().axes) axis = 30000;
    // The snapshot is the rest position that later learning measures from, and it supplies the
    // centre of the learned record.
    SnapshotGamepadState(0);
    const eGamepadMap before = GetGamepad(0).map;
    LearnGamepadAxis(0, 1, 0, 2);  // nothing moved: no axis qualifies
    EXPECT_EQ(GetGamepad(0).map, before);
    Hardware().axes[3] = 31000;
    // Distance counts without its sign: axis 7 moved 5000 down and beats axis 4, which moved 1000
    // up. End 2 writes the maximum, so the record becomes centre 30000 and maximum 25000, and its
    // minimum stays 0.
    Hardware().axes[6] = 25000;
    LearnGamepadAxis(0, 1, 0, 2);
    EXPECT_EQ(GetGamepad(0).map.sticks[2], (eGamepadAxis{0, 30000, 25000, 7}));
    // Component 1 selects the stick's y record, and end 0 writes the minimum, leaving the maximum
    // at 0.
    LearnGamepadAxis(0, 1, 1, 0);
    EXPECT_EQ(GetGamepad(0).map.sticks[3], (eGamepadAxis{25000, 30000, 0, 7}));
    eGamepadMap stored;
    ASSERT_TRUE(StoredMap("{56781234-0000-0000-0000-504944564944}", stored));
    EXPECT_EQ(stored, GetGamepad(0).map);
}

TEST_F(Maps, LearnButtonClearAndReset) {
    backend.AddPad(0x1234, 0x5678);
    Start();
    const char* name = "{56781234-0000-0000-0000-504944564944}";
    eGamepadMap stored;
    // No button down: the slot stays, and the map is saved as it is.
    LearnGamepadButton(0, 14, false);
    ASSERT_TRUE(StoredMap(name, stored));
    EXPECT_EQ(stored.buttons[2], 0);
    Hardware().buttons[9] = platform::kKeyDown;
    // With two buttons down the lower number wins, so control 14 gets 5 and not 9.
    Hardware().buttons[5] = platform::kKeyDown;
    LearnGamepadButton(0, 14, false);
    EXPECT_EQ(GetGamepadButtonIndex(0, 14), 5);
    // The last argument clears the slot instead of learning, even with buttons held. Control 21 is
    // slot 13.
    LearnGamepadButton(0, 21, true);
    EXPECT_EQ(GetGamepadButtonIndex(0, 21), -1);
    ASSERT_TRUE(StoredMap(name, stored));
    EXPECT_EQ(stored.buttons[2], 5);
    EXPECT_EQ(stored.buttons[13], -1);
    ResetGamepadMap(0);
    ExpectLayout(GetGamepad(0).map, kLayoutRows[7]);
    ASSERT_TRUE(StoredMap(name, stored));
    ExpectLayout(stored, kLayoutRows[7]);
}

// Taught on one pad, the map reaches every pad of the model at its next attachment.
TEST_F(Maps, TaughtMapReachesPadsOfTheSameModel) {
    backend.AddPad(0x045E, 0x028E);
    backend.AddPad(0x045E, 0x028E);
    Start();
    Hardware(0).buttons[40] = platform::kKeyDown;
    LearnGamepadButton(0, 15, false);
    EXPECT_EQ(GetGamepadButtonIndex(0, 15), 40);
    // The second pad keeps layout F's button 1 for now: teaching changes the live map of the named
    // pad and the stored one.
    EXPECT_EQ(GetGamepadButtonIndex(1, 15), 1);
    DeviceChange();
    EXPECT_EQ(GetGamepadButtonIndex(0, 15), 40);
    EXPECT_EQ(GetGamepadButtonIndex(1, 15), 40);
}

TEST_F(Maps, AllPadsForMinusOne) {
    backend.AddPad(0x1234, 0x5678);
    backend.AddPad(0x4321, 0x8765);
    Start();
    Hardware(0).buttons[3] = platform::kKeyDown;
    Hardware(1).buttons[4] = platform::kKeyDown;
    // Each pad learns from its own hardware, so the same call can give them different buttons.
    LearnGamepadButton(-1, 10, false);
    EXPECT_EQ(GetGamepadButtonIndex(0, 10), 3);
    EXPECT_EQ(GetGamepadButtonIndex(1, 10), 4);
    ResetGamepadMap(-1);
    EXPECT_EQ(GetGamepadButtonIndex(0, 10), 4);
    EXPECT_EQ(GetGamepadButtonIndex(1, 10), 4);
}

// Script-facing operations take any numbers: out of range they change and read nothing.
TEST_F(Maps, OutOfRangeArgumentsDoNothing) {
    backend.AddPad(0x1234, 0x5678);
    Start();
    for (int32_t& axis : Hardware().axes) axis = 1000;
    SnapshotGamepadState(-1);
    // An axis has moved and a button is down, so a call wrongly accepted below would have
    // something to learn and would change the map.
    Hardware().axes[0] = 9000;
    Hardware().buttons[0] = platform::kKeyDown;
    Frame();
    const eGamepadMap before = GetGamepad(0).map;
    struct AxisCall {
        int32_t pad, stick, component, end;
    };
    // Each row breaks one argument. Pad -1 is absent because it means all pads, and end 1 is
    // rejected because only 0 and 2 name an end.
    for (const AxisCall& c : {AxisCall{4, 0, 0, 0}, AxisCall{-2, 0, 0, 0}, AxisCall{0, 2, 0, 0}, AxisCall{0, -1, 0, 0},
                              AxisCall{0, 0, 2, 0}, AxisCall{0, 0, -1, 0}, AxisCall{0, 0, 0, 1}, AxisCall{0, 0, 0, 3},
                              AxisCall{0, 1, 1, -1}, AxisCall{INT32_MIN, 0, 0, 0}}) {
        LearnGamepadAxis(c.pad, c.stick, c.component, c.end);
        EXPECT_EQ(GetGamepad(0).map, before) << c.pad << " " << c.stick << " " << c.component << " " << c.end;
    }
    // Controls 6, 22 and 41 exist but have no button slot; the hat, stick spin and any button
    // drive them. Clearing is used because it needs no button held.
    for (int32_t control : {-1, 0, 6, 22, 41, 86, INT32_MAX}) LearnGamepadButton(0, control, true);
    LearnGamepadButton(4, 14, true);
    LearnGamepadButton(-2, 14, true);
    ResetGamepadMap(4);
    EXPECT_EQ(GetGamepad(0).map, before);
    eGamepadMap stored;
    // Rejected calls must not save either, and Start alone stores nothing.
    EXPECT_FALSE(StoredMap("{56781234-0000-0000-0000-504944564944}", stored));

    // For this query -1 does not mean all pads; it yields -1 like other bad indices.
    for (int32_t pad : {-1, -2, 4, INT32_MIN}) EXPECT_EQ(GetGamepadButtonIndex(pad, 14), -1) << pad;
    EXPECT_EQ(GetGamepadButtonIndex(0, 41), -1);
    EXPECT_EQ(GetGamepadButtonIndex(0, 14), 0);
    for (auto [device, control] : {std::pair{4, 0}, std::pair{-1, 0}, std::pair{0, 86}, std::pair{0, -1},
                                   std::pair{INT32_MAX, INT32_MIN}}) {
        const eInputControl state = GetInputControlState(device, control);
        EXPECT_EQ(state.raw, 0) << device << " " << control;
        EXPECT_EQ(state.value, 0.0f);
        EXPECT_EQ(state.pressTime, 0);
    }
    EXPECT_EQ(GetInputControlState(0, 14).raw, 255);
    // Nonzero starting values show that the call writes zero for a bad pad instead of leaving the
    // outputs alone.
    float x = 5.0f, y = 5.0f;
    eInput::GetPadCursorPosition(INT32_MAX, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(eInput::GetPadIdleTicks(INT32_MAX), 0);
    SnapshotGamepadState(7);  // nothing
    eInput::UnacquireGamepads(4);
    EXPECT_TRUE(backend.slots[0].acquired);
}

}  // namespace
