/*
 * Drives the input layer through a scripted device backend: a test sets devices, key and button
 * bytes or failures there, runs start-up, updates, suspension or reset, and then checks the shared
 * input records. What the backend holds reaches the controls only when an update reads it, so most
 * checks come after a Frame(). The records and the enabled flag are globals, which lets a test
 * dirty them first and see whether a call restores them.
 */
#include "engine/audio_input/eInput.h"

#include "cCore/cApplication.h"
#include "tests/engine/audio_input/InputTestKit.h"

namespace {

using Input = inputkit::InputTest;

// Goes in through the window procedure instead of setting a flag, so the tests also cover the way
// from the system's message to the input.
void DeviceChange() {
    MainWindowProc(platform::WindowMessage::DeviceChange, 0, nullptr);
}

TEST_F(Input, StartsWithoutPadsAndFailsOnlyWithoutKeyboardAndMouse) {
    backend.startSucceeds = false;
    EXPECT_FALSE(InputStartup());
    EXPECT_EQ(GetInputGlobals().enabled, 0);
    backend.startSucceeds = true;
    backend.focus = false;  // nothing can be acquired yet: start-up still succeeds
    Start();
    EXPECT_EQ(GetInputGlobals().enabled, 1);
    EXPECT_EQ(InputFindFirstGamepad(), -1);
    Frame();
    EXPECT_EQ(Keyboard().present, 1);
}

TEST_F(Input, StartUpClearsCaptureAndCursorAndResetsRecords) {
    // Each field gets a value that differs from its start value, so a field that start-up failed
    // to clear would show.
    Mouse().captureCount = 3;
    Mouse().secondCounter = 4;
    Mouse().cursorSprite = cObjectHandle{0x10007};
    Pad(2).lastPressed = 5;
    Keyboard().typedCharacter = 'x';
    Start();
    EXPECT_EQ(Mouse().captureCount, 0);
    EXPECT_EQ(Mouse().secondCounter, 0);
    EXPECT_EQ(Mouse().cursorSprite, cObjectHandle{});
    EXPECT_EQ(Pad(2).lastPressed, 41);
    EXPECT_EQ(Keyboard().typedCharacter, 0);
    EXPECT_TRUE(backend.keyboardAcquired);
    EXPECT_TRUE(backend.mouseAcquired);
}

TEST_F(Input, FourOfFivePadsInDeviceOrder) {
    for (uint16_t product = 1; product <= 5; ++product) backend.AddPad(0x1000, product);
    // Index 1 is product 2. A pad that fails to open uses up no slot, so products 3, 4 and 5 each
    // move up and the fifth device still fits in the four slots.
    backend.devices[1].opens = false;
    Start();
    EXPECT_EQ(InputFindFirstGamepad(), 0);
    const uint16_t expected[4] = {1, 3, 4, 5};
    for (int32_t pad = 0; pad < 4; ++pad) {
        EXPECT_EQ(GetGamepad(pad).productId, expected[pad]) << pad;
        EXPECT_FALSE(backend.slots[pad].acquired) << pad;  // the start-up's reset released them
    }
    Frame();  // each read acquires its pad first
    for (int32_t pad = 0; pad < 4; ++pad) EXPECT_TRUE(backend.slots[pad].acquired) << pad;
    EXPECT_EQ(Pad(3).present, 1);
}

TEST_F(Input, DeviceChangesEnumerateOnceAtTheNextUpdate) {
    backend.AddPad(0x1000, 1);
    backend.AddPad(0x1000, 2);
    Start();
    Frame();
    // Taken after start-up so that the later checks count only the opens caused by device changes
    // and the restart.
    const int32_t opens = backend.padOpens;
    // With product 1 gone, product 2 is the only device left and must move from slot 1 to slot 0.
    backend.devices.erase(backend.devices.begin());
    DeviceChange();
    DeviceChange();
    // The messages only mark the change; no pad is opened until the next update.
    EXPECT_EQ(backend.padOpens, opens);
    Frame();
    // One remaining device means one open per enumeration, so two messages handled separately
    // would give opens + 2 here.
    EXPECT_EQ(backend.padOpens, opens + 1);
    EXPECT_EQ(GetGamepad(0).productId, 2);
    EXPECT_EQ(GetGamepad(1).attached, 0);
    EXPECT_EQ(Pad(1).present, 0);
    EXPECT_EQ(Pad(1).presenceChanged, 1);
    // The pending change was used up by the previous update, so this one must not enumerate again.
    Frame();
    EXPECT_EQ(backend.padOpens, opens + 1);

    InputShutdown();
    EXPECT_EQ(GetGamepad(0).attached, 0);
    EXPECT_EQ(backend.slots[0].device, -1);
    EXPECT_FALSE(backend.started);
    Start();
    Frame();
    // The restart opens the one pad once more; the update after it adds nothing, since start-up
    // has already enumerated.
    EXPECT_EQ(backend.padOpens, opens + 2);
}

// The interface renews the input (an inactive update, twice when a modal
// dialog also pauses the map) as the press that opens a dialog is still
// held: at the next read that press is not a new one on any device, while a
// release and a later press count as before.
TEST_F(Input, ControlsHeldThroughInactiveUpdatesAreNotPressedAgain) {
    backend.AddPad(0x1234, 0x5678);
    Start();
    platform::PadRecord& pad = backend.SlotState(0);
    for (int32_t& axis : pad.axes) axis = 32768;
    // Ties a control in the engine's records to the backend byte that feeds it, so one loop can
    // press and check all three devices.
    struct Held {
        const char* device;
        eInputControl* control;
        uint8_t* hardware;
    };
    const Held held[] = {{"keyboard", &Keyboard().controls[61], &backend.keys.keys[0x1C]},
                         {"mouse", &Mouse().controls[1], &backend.mouse.buttons[0]},
                         {"pad", &PadControl(0, 14), &pad.buttons[0]}};
    const auto press = [&](bool down) {
        for (const Held& h : held) *h.hardware = down ? platform::kKeyDown : 0;
    };
    press(true);
    Frame();
    for (const Held& h : held) EXPECT_EQ(h.control->pressed, 1) << h.device;
    // The hardware bytes stay down through both inactive updates, yet the controls read 0.
    Frame(0, false, false);
    Frame(0, false, true);
    for (const Held& h : held) EXPECT_EQ(h.control->raw, 0) << h.device << " at rest while inactive";
    // Here raw goes from 0 back to down, which a plain comparison with the previous record would
    // take for a press. Only raw may change; pressed has to stay 0.
    Frame();
    for (const Held& h : held) {
        EXPECT_EQ(h.control->raw, kRawDown) << h.device;
        EXPECT_EQ(h.control->pressed, 0) << h.device << " held through the renewal";
    }
    // A real release ends the special treatment: it is reported as released, and the next press
    // counts again.
    press(false);
    Frame();
    for (const Held& h : held) EXPECT_EQ(h.control->released, 1) << h.device;
    press(true);
    Frame();
    for (const Held& h : held) EXPECT_EQ(h.control->pressed, 1) << h.device << " pressed anew";
}

TEST_F(Input, SuspensionIsCounted) {
    backend.AddPad(0x1000, 1).state.buttons[0] = platform::kKeyDown;
    backend.SetKey(0x1E, true);
    Start();
    eInput::Suspend();
    eInput::Suspend();
    // Two suspends and one resume leave the count at 1, so the devices must stay released.
    eInput::Resume();
    EXPECT_FALSE(backend.keyboardAcquired);
    EXPECT_FALSE(backend.mouseAcquired);
    EXPECT_FALSE(backend.slots[0].acquired);
    Frame();  // every read fails and nothing can be acquired
    EXPECT_FALSE(backend.keyboardAcquired);
    EXPECT_FALSE(backend.slots[0].acquired);
    EXPECT_EQ(Keyboard().controls[24].raw, 0);
    EXPECT_EQ(PadControl(0, 14).raw, 0);
    // The count reaches 0, and this call itself acquires the devices again, before any update
    // runs.
    eInput::Resume();
    EXPECT_TRUE(backend.keyboardAcquired);
    EXPECT_TRUE(backend.mouseAcquired);
    EXPECT_TRUE(backend.slots[0].acquired);
    Frame();
    EXPECT_EQ(Keyboard().controls[24].raw, kRawDown);
    EXPECT_EQ(PadControl(0, 14).raw, kRawDown);
    // If the count went to -1 here, the following Suspend() would only bring it back to 0 and the
    // keyboard would stay acquired.
    eInput::Resume();  // unbalanced: stays at 0
    eInput::Suspend();
    EXPECT_FALSE(backend.keyboardAcquired);
}

TEST_F(Input, ResetGivesInitialRecordsAndReleasesPads) {
    backend.AddPad(0x1000, 1).state.buttons[0] = platform::kKeyDown;
    Start();
    Frame();
    // Both the current and the previous records are changed, because an update compares the two
    // and a reset of only one could produce false presses or releases.
    Pad(0).rumbleEnabled = 0;
    Pad(0).spin[1] = 12.0f;
    GetInputRecords().previousGamepads[0].idleTicks = 9;
    Keyboard().present = 0;
    GetInputRecords().previousKeyboard.controls[3].raw = 1;
    eInput::Reset();
    for (const eGamepadState* state : {&Pad(0), &GetInputRecords().previousGamepads[0]}) {
        EXPECT_EQ(state->lastPressed, 41);
        EXPECT_EQ(state->present, 1);
        EXPECT_EQ(state->rumbleEnabled, 1);
        EXPECT_EQ(state->spin[1], 0.0f);
        EXPECT_EQ(state->idleTicks, 0);
        EXPECT_EQ(state->controls[14].raw, 0);
    }
    EXPECT_EQ(Keyboard().present, 1);
    EXPECT_EQ(GetInputRecords().previousKeyboard.controls[3].raw, 0);
    // The reset leaves the pad released; the next update acquires it, and the button still held in
    // the backend shows up again.
    EXPECT_FALSE(backend.slots[0].acquired);
    Frame();  // read again
    EXPECT_EQ(PadControl(0, 14).raw, kRawDown);
}

TEST_F(Input, QueriesWhileInputIsNotEnabled) {
    backend.AddPad(0x1000, 1).state.buttons[0] = platform::kKeyDown;
    Start();
    Frame();
    EXPECT_EQ(GetInputControlState(0, 14).raw, kRawDown);
    // The record still holds the pressed button from the last update, so the 0 below comes from
    // the enabled check in the query, not from the data.
    GetInputGlobals().enabled = 0;
    EXPECT_EQ(GetInputControlState(0, 14).raw, 0);
    EXPECT_EQ(InputFindFirstGamepad(), -1);
}

TEST_F(Input, MarkPresentAndResetIdleCoverSixDevices) {
    Start();
    Frame();
    Frame();
    EXPECT_GT(Keyboard().idleTicks, 0);
    EXPECT_GT(Mouse().idleTicks, 0);
    // Idle time also grows for a pad slot with no device behind it.
    EXPECT_GT(Pad(3).idleTicks, 0);
    EXPECT_EQ(Pad(3).present, 0);
    InputResetIdleTimes();
    // Sets present for all four pads although none is connected; it changes the records, not the
    // devices.
    InputMarkDevicesPresent();
    for (int32_t pad = 0; pad < 4; ++pad) {
        EXPECT_EQ(Pad(pad).idleTicks, 0);
        EXPECT_EQ(Pad(pad).present, 1);
    }
    EXPECT_EQ(Keyboard().idleTicks, 0);
    EXPECT_EQ(Mouse().idleTicks, 0);
}

}  // namespace
