/*
 * Gives input tests a fixture that prepares everything but leaves the input layer stopped. A test
 * calls Start, feeds the fake back end, steps with Frame and reads the outcome from the shared
 * records through the small accessors.
 */
#pragma once
// The input layer started on the fake back end, with a settings folder of
// its own, fresh records and globals, and the standard input timings.
#include "engine/audio_input/eGamepad.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "engine/audio_input/eInputTimings.h"
#include "tests/kit/FakeInputBackend.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

namespace inputkit {

class InputTest : public testing::Test {
protected:
    void SetUp() override {
        SetInputTimings();
        environment.Set("XDG_CONFIG_HOME", settings.Path().c_str());
        SetInputBackend(&backend);
        GetInputGlobals() = eInputGlobals{};
        GetInputRecords() = eInputRecords{};
    }
    void TearDown() override {
        // Shutdown comes first, while the back end is still installed; after that it can be
        // detached and the records cleared.
        InputShutdown();
        SetInputBackend(nullptr);
        GetInputGlobals() = eInputGlobals{};
        GetInputRecords() = eInputRecords{};
    }
    // A failed ASSERT leaves only this helper, so the test itself goes on.
    void Start() { ASSERT_TRUE(InputStartup()); }
    void Frame(int32_t ticks = 20, bool active = true, bool countIdle = true) {
        eInput::Update(ticks, active, countIdle);
    }

    eGamepadState& Pad(int32_t pad) { return GetInputRecords().gamepads[pad]; }
    eInputControl& PadControl(int32_t pad, int32_t control) { return Pad(pad).controls[control]; }
    eKeyboardState& Keyboard() { return GetInputRecords().keyboard; }
    eMouseState& Mouse() { return GetInputRecords().mouse; }

    // Members are destroyed in reverse order, so the environment goes before the folder its
    // variable points to.
    kit::TempFolder settings;
    kit::ScopedEnvironment environment;
    kit::FakeInputBackend backend;
};

}  // namespace inputkit
