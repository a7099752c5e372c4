/*
 * Feeds raw key codes into the test kit's backend, runs input frames and checks which keyboard
 * controls go down, which character is typed and how long the keyboard counts as idle. The
 * expected mapping is kept as text and parsed into a map, so the sweep over the codes compares the
 * input layer with a table held apart from it. The tests share one fixture that replaces the held
 * keys, runs a frame and collects the controls that are down. Start comes before the first frame,
 * and toggles or focus changed on the backend show from the next frame on.
 */
#include "engine/audio_input/eInput.h"

#include "tests/engine/audio_input/InputTestKit.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The key code to control table as it is written down for the keyboard.
constexpr const char* kKeyTable =
    "0x01>1, 0x02>15, 0x03>16, 0x04>17, 0x05>18, 0x06>19, 0x07>20, 0x08>21, 0x09>22, 0x0A>23, 0x0B>14, 0x0C>51, "
    "0x0D>52, 0x0E>53, 0x0F>54, 0x10>40, 0x11>46, 0x12>28, 0x13>41, 0x14>43, 0x15>48, 0x16>44, 0x17>32, 0x18>38, "
    "0x19>39, 0x1A>55, 0x1B>56, 0x1C>61, 0x1D>70, 0x1E>24, 0x1F>42, 0x20>27, 0x21>29, 0x22>30, 0x23>31, 0x24>33, "
    "0x25>34, 0x26>35, 0x27>59, 0x28>60, 0x29>50, 0x2A>63, 0x2B>57, 0x2C>49, 0x2D>47, 0x2E>26, 0x2F>45, 0x30>25, "
    "0x31>37, 0x32>36, 0x33>64, 0x34>65, 0x35>66, 0x36>67, 0x37>90, 0x38>71, 0x39>72, 0x3A>58, 0x3B>2, 0x3C>3, "
    "0x3D>4, 0x3E>5, 0x3F>6, 0x40>7, 0x41>8, 0x42>9, 0x43>10, 0x44>11, 0x45>88, 0x46>76, 0x47>102, 0x48>103, "
    "0x49>104, 0x4A>91, 0x4B>99, 0x4C>100, 0x4D>101, 0x4E>93, 0x4F>96, 0x50>97, 0x51>98, 0x52>95, 0x53>92, "
    "0x57>12, 0x58>13, 0x9C>94, 0x9D>74, 0xB5>89, 0xB7>75, 0xB8>73, 0xC5>77, 0xC7>79, 0xC8>84, 0xC9>80, "
    "0xCB>85, 0xCD>87, 0xCF>82, 0xD0>86, 0xD1>83, 0xD2>78, 0xD3>81";

// Base 16 accepts the 0x prefix and stops at '>', and the second strtol stops at the comma or the
// terminator. "0x1E>24, " thus gives table[30] = 24.
std::map<int, int> ParseKeyTable() {
    std::map<int, int> table;
    const char* at = kKeyTable;
    while (*at) {
        char* end = nullptr;
        const int code = int(std::strtol(at, &end, 16));
        const int control = int(std::strtol(end + 1, &end, 10));
        table[code] = control;
        // After the last entry end points at the terminator, so it must not step over ", " there
        // or the loop would read past the string.
        at = *end ? end + 2 : end;
    }
    return table;
}

// Combined controls and their sources.
const std::map<int, std::vector<int>> kCombined = {
    {62, {63, 67}}, {68, {70, 74}}, {69, {71, 73}}, {105, {49, 1, 61, 94, 72}}, {106, {49, 1, 61, 94, 72}}};

class KeyboardInput : public inputkit::InputTest {
protected:
    // Goes by raw and not by pressed, so a control still held from an earlier frame counts too.
    std::set<int> Down() {
        std::set<int> down;
        for (int c = 0; c < kKeyboardControlCount; ++c) {
            if (Keyboard().controls[c].raw != 0) down.insert(c);
        }
        return down;
    }
    // The codes are the whole keyboard for this frame: keys from an earlier call are let go, and
    // an empty list releases everything. The lock toggles are kept apart and stay as they are.
    void Press(std::initializer_list<uint8_t> codes) {
        backend.keys = platform::KeyboardRecord{};
        for (uint8_t code : codes) backend.SetKey(code, true);
        Frame();
    }
};

// Every key code alone, with Num Lock on: its control, the any-key control,
// the Num Lock toggle and the combinations it feeds; the lock keys show
// their toggles instead; codes outside the table press only control 0.
TEST_F(KeyboardInput, KeyCodesReachTheirControls) {
    const std::map<int, int> table = ParseKeyTable();
    // A code listed twice would overwrite its first entry and lower this count.
    ASSERT_EQ(table.size(), 101u);
    backend.toggles.numLock = true;
    Start();
    for (int code = 1; code < 256; ++code) {
        Press({uint8_t(code)});
        std::set<int> expected = {0, 88};
        const auto found = table.find(code);
        // Controls 58 and 76 show toggles that are off here, so 0x3A and 0x46 leave just 0 and 88
        // down.
        if (found != table.end() && found->second != 58 && found->second != 76) {
            expected.insert(found->second);
            // Code 0x2A gives control 63, a source of 62, so {0, 62, 63, 88} is expected. Code
            // 0x1C gives 61, which feeds both 105 and 106.
            for (const auto& [combined, sources] : kCombined) {
                for (int source : sources) {
                    if (source == found->second) expected.insert(combined);
                }
            }
        }
        EXPECT_EQ(Down(), expected) << "code " << code;
    }
}

TEST_F(KeyboardInput, LockControlsCarryTheToggles) {
    Start();
    backend.toggles = {true, true, true};
    Press({});
    // Control 0 is missing because a toggle without a held key does not count as a key.
    EXPECT_EQ(Down(), (std::set<int>{88, 58, 76}));
    backend.toggles = {false, true, false};
    Press({0x3A, 0x45});  // the lock keys themselves held down
    EXPECT_EQ(Down(), (std::set<int>{0, 58}));
}

TEST_F(KeyboardInput, KeypadDoublesNavigationWhileNumLockIsOff) {
    Start();
    Press({0x48});  // keypad 8
    // 0x48 belongs to control 103; with Num Lock off it also drives 84, the control of 0xC8.
    EXPECT_EQ(Down(), (std::set<int>{0, 103, 84}));
    EXPECT_EQ(Keyboard().controls[84].pressed, 1);
    EXPECT_EQ(Keyboard().typedCharacter, 0);
    backend.toggles.numLock = true;
    // Lets the key go first, since a key held over from before would be no new press and would
    // type nothing.
    Press({});
    Press({0x48});
    EXPECT_EQ(Down(), (std::set<int>{0, 88, 103}));
    EXPECT_EQ(Keyboard().typedCharacter, '8');
}

// One case: keys that go down in the same frame, the toggles in force and the character expected,
// where 0 means none. The name becomes part of the test's name, so it must be unique.
struct Typing {
    const char* name;
    std::vector<uint8_t> codes;
    bool capsLock, numLock;
    uint8_t typed;
};

const Typing kTyping[] = {
    {"Letter", {0x1E}, false, false, 'a'},
    {"ShiftedLetter", {0x2A, 0x1E}, false, false, 'A'},
    {"CapsLockLetter", {0x1E}, true, false, 'A'},
    {"ShiftAndCapsLockLetter", {0x2A, 0x1E}, true, false, 'a'},
    {"ShiftAndCapsLockDigit", {0x2A, 0x02}, true, false, '!'},
    {"CapsLockLeavesDigits", {0x02}, true, false, '1'},
    {"RightShiftQuote", {0x36, 0x28}, false, false, '"'},
    {"ShiftedNine", {0x2A, 0x0A}, false, false, '('},
    {"Backspace", {0x0E}, false, false, 8},
    {"EscapeTypesNothing", {0x01}, false, false, 0},
    {"KeypadSlashNeedsNumLock", {0xB5}, false, false, 0},
    {"KeypadSlashWithNumLock", {0xB5}, false, true, '/'},
    {"HighestControlWins", {0x1E, 0x02}, false, false, 'a'},
    {"SpaceOverLetter", {0x2C, 0x39}, false, false, ' '},
    {"SilentKeypadLeavesTheLetter", {0x1E, 0x48}, false, false, 'a'},
};

class TypedCharacter : public KeyboardInput, public testing::WithParamInterface<Typing> {};

TEST_P(TypedCharacter, FollowsShiftAndToggles) {
    const Typing& t = GetParam();
    Start();
    backend.toggles.capsLock = t.capsLock;
    backend.toggles.numLock = t.numLock;
    // A frame with the toggles set and no key down, so that the keys below arrive as fresh
    // presses.
    Press({});
    for (uint8_t code : t.codes) backend.SetKey(code, true);
    Frame();
    EXPECT_EQ(Keyboard().typedCharacter, t.typed);
}

INSTANTIATE_TEST_SUITE_P(KeyboardInput, TypedCharacter, testing::ValuesIn(kTyping),
                         [](const testing::TestParamInfo<Typing>& info) { return std::string(info.param.name); });

// A character needs a press or a repeat this frame.
TEST_F(KeyboardInput, HeldKeyTypesOnPressAndRepeat) {
    Start();
    backend.SetKey(0x1E, true);
    std::string typed;
    for (int frame = 0; frame < 19; ++frame) {
        Frame();
        typed += Keyboard().typedCharacter ? char(Keyboard().typedCharacter) : '.';
    }
    // Typed in frame 0, first repeated in frame 16 and again in frame 18; the dots are frames
    // without a character.
    EXPECT_EQ(typed, "a...............a.a");
}

TEST_F(KeyboardInput, LostFocusFailsTheReadAndRegainingItReadsAgain) {
    Start();
    backend.SetKey(0x1E, true);
    Frame();
    EXPECT_EQ(Keyboard().controls[24].raw, kRawDown);
    // The key stays set in the backend, so the release below comes from the failed read alone and
    // the later press from reading the same key again.
    backend.focus = false;
    backend.keyboardAcquired = false;
    Frame();
    EXPECT_EQ(Keyboard().controls[24].released, 1);
    backend.focus = true;
    Frame();  // the failed read acquires again
    EXPECT_TRUE(backend.keyboardAcquired);
    Frame();
    EXPECT_EQ(Keyboard().controls[24].pressed, 1);
}

TEST_F(KeyboardInput, IdleTicksWhileNothingChanges) {
    Start();
    Frame();
    Frame(30);
    // The lengths of both quiet frames add up, 30 of the 50 coming from the second.
    EXPECT_EQ(Keyboard().idleTicks, 50);
    Press({0x1E});
    EXPECT_EQ(Keyboard().idleTicks, 0);
}

}  // namespace
