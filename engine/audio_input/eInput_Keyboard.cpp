// The keyboard's frame: keys by key code into controls, the lock toggles,
// the combined keys, the keypad doubling the navigation keys while Num Lock
// is off, edges with auto-repeat, the typed character and idle time.
#include "engine/audio_input/eInput.h"

#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInput_Local.h"

#include <array>
#include <cstddef>

namespace {

constexpr int32_t kAnyKey = 0;
constexpr int32_t kCapsLock = 58, kShift = 62, kScrollLock = 76, kNumLock = 88;
constexpr int32_t kFirstLetter = 24, kLastLetter = 49;
// The range begins with the Num Lock control itself, which has no character.
constexpr int32_t kFirstKeypad = 88, kLastKeypad = 104;

struct KeyControl {
    uint8_t code;
    uint8_t control;
};

// Pairs of key code and control index. Control 0 must not appear here, since the lookup uses it to
// mean that a code has no control.
constexpr KeyControl kKeyControls[] = {
    {0x01, 1},   {0x02, 15},  {0x03, 16},  {0x04, 17},  {0x05, 18},  {0x06, 19},  {0x07, 20},  {0x08, 21},
    {0x09, 22},  {0x0A, 23},  {0x0B, 14},  {0x0C, 51},  {0x0D, 52},  {0x0E, 53},  {0x0F, 54},  {0x10, 40},
    {0x11, 46},  {0x12, 28},  {0x13, 41},  {0x14, 43},  {0x15, 48},  {0x16, 44},  {0x17, 32},  {0x18, 38},
    {0x19, 39},  {0x1A, 55},  {0x1B, 56},  {0x1C, 61},  {0x1D, 70},  {0x1E, 24},  {0x1F, 42},  {0x20, 27},
    {0x21, 29},  {0x22, 30},  {0x23, 31},  {0x24, 33},  {0x25, 34},  {0x26, 35},  {0x27, 59},  {0x28, 60},
    {0x29, 50},  {0x2A, 63},  {0x2B, 57},  {0x2C, 49},  {0x2D, 47},  {0x2E, 26},  {0x2F, 45},  {0x30, 25},
    {0x31, 37},  {0x32, 36},  {0x33, 64},  {0x34, 65},  {0x35, 66},  {0x36, 67},  {0x37, 90},  {0x38, 71},
    {0x39, 72},  {0x3A, 58},  {0x3B, 2},   {0x3C, 3},   {0x3D, 4},   {0x3E, 5},   {0x3F, 6},   {0x40, 7},
    {0x41, 8},   {0x42, 9},   {0x43, 10},  {0x44, 11},  {0x45, 88},  {0x46, 76},  {0x47, 102}, {0x48, 103},
    {0x49, 104}, {0x4A, 91},  {0x4B, 99},  {0x4C, 100}, {0x4D, 101}, {0x4E, 93},  {0x4F, 96},  {0x50, 97},
    {0x51, 98},  {0x52, 95},  {0x53, 92},  {0x57, 12},  {0x58, 13},  {0x9C, 94},  {0x9D, 74},  {0xB5, 89},
    {0xB7, 75},  {0xB8, 73},  {0xC5, 77},  {0xC7, 79},  {0xC8, 84},  {0xC9, 80},  {0xCB, 85},  {0xCD, 87},
    {0xCF, 82},  {0xD0, 86},  {0xD1, 83},  {0xD2, 78},  {0xD3, 81},
};

// Key code to control; 0 (the any-key control) for a code without one.
constexpr std::array<uint8_t, platform::kKeyCount> BuildControlTable() {
    // Built at compile time, so a code beyond the table's size fails the build instead of writing
    // outside it.
    std::array<uint8_t, platform::kKeyCount> table{};
    for (const KeyControl& key : kKeyControls) table[key.code] = key.control;
    return table;
}
constexpr std::array<uint8_t, platform::kKeyCount> kControlOfKey = BuildControlTable();

struct Characters {
    uint8_t plain = 0, shifted = 0;
};

// Characters by control index; a control left at 0 types nothing. Control 15 gets '1' and '!',
// while the keypad digits from 95 on are the same with and without shift.
constexpr std::array<Characters, kKeyboardControlCount> BuildCharacterTable() {
    std::array<Characters, kKeyboardControlCount> table{};
    const char digitsShifted[] = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i) {
        table[14 + i] = {uint8_t('0' + i), uint8_t(digitsShifted[i])};
        table[95 + i] = {uint8_t('0' + i), uint8_t('0' + i)};  // the keypad
    }
    for (int i = 0; i < 26; ++i) table[kFirstLetter + i] = {uint8_t('a' + i), uint8_t('A' + i)};
    const struct {
        int32_t control;
        char plain, shifted;
    } others[] = {{50, '`', '~'},  {51, '-', '_'}, {52, '=', '+'}, {53, 8, 8},    {54, 9, 9},    {55, '[', '{'},
                  {56, ']', '}'},  {57, '\\', '|'}, {59, ';', ':'}, {60, '\'', '"'}, {64, ',', '<'}, {65, '.', '>'},
                  {66, '/', '?'},  {72, ' ', ' '}, {89, '/', '/'}, {90, '*', '*'}, {91, '-', '-'}, {92, '.', '.'},
                  {93, '+', '+'}};
    for (const auto& other : others) table[other.control] = {uint8_t(other.plain), uint8_t(other.shifted)};
    return table;
}
constexpr std::array<Characters, kKeyboardControlCount> kCharacters = BuildCharacterTable();

// A derived control that is down while at least one of its first sourceCount sources is down.
struct Combination {
    int32_t control;
    int32_t sources[5];
    int32_t sourceCount;
};

constexpr Combination kCombinations[] = {
    {62, {63, 67}, 2},
    {68, {70, 74}, 2},
    {69, {71, 73}, 2},
    {105, {49, 1, 61, 94, 72}, 5},
    {106, {49, 1, 61, 94, 72}, 5},
};

// Navigation key, keypad key.
constexpr int32_t kKeypadNavigation[][2] = {{78, 95},  {79, 102}, {80, 104}, {81, 92},  {82, 96},
                                            {83, 98},  {84, 103}, {85, 99},  {86, 97},  {87, 101}};

uint8_t Down(bool set) {
    return set ? kRawDown : 0;
}

// Expects the raw bytes to be cleared by the caller, because a failed read leaves them untouched.
void ReadKeyboard(eInputControl* controls) {
    platform::KeyboardRecord keys;
    if (!InputBackend().ReadKeyboard(keys)) {
        (void)AcquireKeyboard();
        // The keyboard is acquired for a later frame; in this one every key reads as up.
        return;
    }
    bool any = false;
    for (uint32_t code = 0; code < platform::kKeyCount; ++code) {
        // Codes without a control of their own still count as any key.
        any = any || keys.keys[code] != 0;
        const uint8_t control = kControlOfKey[code];
        // Skipping control 0 keeps codes without a control from overwriting the any-key byte,
        // which is set after the loop.
        if (control != 0) controls[control].raw = Down((keys.keys[code] & platform::kKeyDown) != 0);
    }
    controls[kAnyKey].raw = Down(any);
    const platform::LockToggles toggles = InputBackend().GetLockToggles();
    // These replace what the loop stored for the three lock keys: their controls show whether the
    // lock is on, not whether the key is held.
    controls[kNumLock].raw = Down(toggles.numLock);
    controls[kCapsLock].raw = Down(toggles.capsLock);
    controls[kScrollLock].raw = Down(toggles.scrollLock);
}

}  // namespace

void eInput::UpdateKeyboard(int32_t ticks, bool active, bool countIdle) {
    eInputRecords& records = GetInputRecords();
    eKeyboardState& state = records.keyboard;
    const eKeyboardState& previous = records.previousKeyboard;
    // previous refers to this same record, so the comparisons below see the copy. It has to be
    // taken before the raw bytes are cleared.
    if (!GetInputLocal().renewed) records.previousKeyboard = state;
    eInputControl* c = state.controls;
    for (eInputControl& control : state.controls) control.raw = 0;
    if (!active) {
        for (eInputControl& control : state.controls) control.pressTime = GetInputGlobals().clock;
    } else {
        state.present = GetInputLocal().started ? 1 : 0;
        state.presenceChanged = state.present != previous.present;
        ReadKeyboard(c);
    }

    // Needs the keys already read, and comes before shift is tested below, because the shift
    // control is itself one of these combinations.
    for (const Combination& combination : kCombinations) {
        bool any = false;
        for (int32_t i = 0; i < combination.sourceCount; ++i) any = any || c[combination.sources[i]].raw != 0;
        c[combination.control].raw = Down(any);
    }
    const bool numLock = c[kNumLock].raw != 0;
    if (!numLock) {
        for (const auto& pair : kKeypadNavigation) {
            // Only ever sets the navigation key, so its own key keeps working beside the keypad
            // one. With Num Lock off, control 95 also presses 78 and stays down itself.
            if (c[pair[1]].raw != 0) c[pair[0]].raw = kRawDown;
        }
    }

    // Cleared each update, so a typed character lasts a single frame.
    state.typedCharacter = 0;
    const bool shift = c[kShift].raw != 0;
    const bool capsLock = c[kCapsLock].raw != 0;
    for (int32_t i = 0; i < kKeyboardControlCount; ++i) {
        UpdateInputControl(c[i], previous.controls[i], true, false, 0);
        // An auto-repeat passes as well as a press, so a held key types its character again.
        if (!c[i].pressed && !c[i].repeat) continue;
        const Characters& characters = kCharacters[size_t(i)];
        if (characters.plain == 0) continue;
        // The keypad types nothing while Num Lock is off; the last control typed wins.
        if (i >= kFirstKeypad && i <= kLastKeypad && !numLock) continue;
        const bool letter = i >= kFirstLetter && i <= kLastLetter;
        // Caps Lock inverts shift for letters only: with both on, 'a' stays lower case, while with
        // Caps Lock alone control 15 still types '1'.
        const bool shifted = letter ? shift != capsLock : shift;
        state.typedCharacter = shifted ? characters.shifted : characters.plain;
    }
    // Comes last because it compares the values that the loop above has just updated.
    UpdateIdleTicks(state.idleTicks, state.controls, previous.controls, kKeyboardControlCount, ticks, countIdle);
}
