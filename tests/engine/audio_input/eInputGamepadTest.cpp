#include "engine/audio_input/eInput.h"

#include "engine/world/eConfigBase.h"
#include "tests/engine/audio_input/InputTestKit.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Kind = kit::FakeInputBackend::RumbleKind;

// Full deflection of the left stick on layout H (x on axis 1, y on axis 2
// with the hardware's top as up).
constexpr int32_t kLow = 0, kMid = 32767, kHigh = 65535;

class Gamepads : public inputkit::InputTest {
protected:
    // A raw pad of an unknown model (layout H), every axis at its centre.
    void StartWithPad(bool hasRumble = true) {
        backend.AddPad(0x1234, 0x5678, false, hasRumble);
        Start();
        Rest();
    }
    void Rest() {
        Hardware() = platform::PadRecord{};
        for (int32_t& axis : Hardware().axes) axis = kMid;
    }
    platform::PadRecord& Hardware() { return backend.SlotState(0); }
    void SetLeftStick(int32_t x, int32_t y) {
        Hardware().axes[0] = x;
        Hardware().axes[1] = y;
    }
};

TEST_F(Gamepads, StickAngleAndMagnitude) {
    StartWithPad();
    struct Case {
        int32_t x, y;
        float angle, magnitude;
    };
    const Case cases[] = {
        {kMid, kLow, 0.0f, 1.0f},    // up
        {kLow, kMid, 90.0f, 1.0f},   // left
        {kHigh, kMid, -90.0f, 1.0f}, // right
        {kMid, kHigh, -180.0f, 1.0f}, // down: -180 in the range -180..180
        {kLow, kLow, 45.0f, 1.0f},   // up and left: the length is clamped
    };
    for (const Case& c : cases) {
        SetLeftStick(c.x, c.y);
        Frame();
        EXPECT_NEAR(PadControl(0, 28).value, c.angle, 1e-4) << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(PadControl(0, 26).value, c.magnitude) << c.x << "," << c.y;
    }
    SetLeftStick(kMid, kMid);
    Frame();
    EXPECT_EQ(PadControl(0, 26).value, 0.0f);
    EXPECT_EQ(PadControl(0, 0).raw, 127);
}

// The accumulator on its own: 40 degrees a frame one way lights the first
// spin control on the seventh step and starts again; reversing restarts the
// count from the step itself; rest clears it.
TEST(eInput, UpdateStickSpinCountsTurnsAndRestarts) {
    const int32_t row[6] = {0, 2, 26, 28, 22, 23};
    eInputControl current[kGamepadControlCount], previous[kGamepadControlCount];
    auto point = [](eInputControl* c, float degrees) {
        c[0].value = float(std::sin(degrees * 3.14159265358979 / 180.0));
        c[2].value = float(std::cos(degrees * 3.14159265358979 / 180.0));
    };
    float accumulator = 0.0f;
    auto step = [&](float from, float to) {
        point(previous, from);
        point(current, to);
        current[22].raw = current[23].raw = 0;
        accumulator = eInput::UpdateStickSpin(accumulator, current, previous, row);
    };
    for (int frame = 1; frame <= 6; ++frame) {
        step(40.0f * float(frame - 1), 40.0f * float(frame));
        EXPECT_EQ(current[22].raw, 0) << frame;
        EXPECT_NEAR(accumulator, -40.0f * float(frame), 1e-3) << frame;
    }
    step(240.0f, 280.0f);
    EXPECT_EQ(current[22].raw, kRawDown);
    EXPECT_EQ(current[23].raw, 0);
    EXPECT_EQ(accumulator, 0.0f);
    step(280.0f, 320.0f);
    EXPECT_NEAR(accumulator, -40.0f, 1e-3);

    step(320.0f, 280.0f);  // reversed
    EXPECT_NEAR(accumulator, 40.0f, 1e-3);
    for (int frame = 0; frame < 6; ++frame) step(280.0f - 40.0f * float(frame), 240.0f - 40.0f * float(frame));
    EXPECT_EQ(current[23].raw, kRawDown);
    EXPECT_EQ(accumulator, 0.0f);

    step(0.0f, 40.0f);
    current[0].value = current[2].value = 0.0f;  // at rest
    accumulator = eInput::UpdateStickSpin(accumulator, current, previous, row);
    EXPECT_EQ(accumulator, 0.0f);

    // From rest there is no previous direction: the step counts nothing.
    previous[0].value = previous[2].value = 0.0f;
    point(current, 90.0f);
    accumulator = eInput::UpdateStickSpin(-100.0f, current, previous, row);
    EXPECT_EQ(accumulator, -100.0f);
}

TEST_F(Gamepads, SpinControlPressesThroughTheUpdate) {
    StartWithPad();
    // Clockwise from up in steps of 45 degrees: the sixth step completes 270.
    const int32_t circle[][2] = {{kMid, kLow}, {kHigh, kLow}, {kHigh, kMid}, {kHigh, kHigh},
                                 {kMid, kHigh}, {kLow, kHigh}, {kLow, kMid}};
    for (int i = 0; i < 7; ++i) {
        SetLeftStick(circle[i][0], circle[i][1]);
        Frame();
        EXPECT_EQ(PadControl(0, 22).pressed, i == 6 ? 1 : 0) << i;
    }
    EXPECT_FLOAT_EQ(PadControl(0, 22).value, 1.0f);
    EXPECT_EQ(Pad(0).spin[0], 0.0f);
    Frame();
    EXPECT_EQ(PadControl(0, 22).released, 1);
}

TEST_F(Gamepads, MenuControlsFromStickRaws) {
    StartWithPad();
    // Axis bytes equal to the hardware values up to the centre, so raws are exact.
    GetGamepad(0).map.sticks[0] = {0, 127, 255, 1};
    GetGamepad(0).map.sticks[1] = {0, 127, 255, 2};
    struct Case {
        int32_t x, y;
        bool left, right, up, down;
    };
    const Case cases[] = {
        {95, 127, true, false, false, false},  {96, 127, false, false, false, false},
        {161, 127, false, true, false, false}, {160, 127, false, false, false, false},
        {127, 161, false, false, true, false}, {127, 95, false, false, false, true},
    };
    for (const Case& c : cases) {
        SetLeftStick(c.x, c.y);
        Frame();
        EXPECT_EQ(PadControl(0, 0).raw, c.x);
        EXPECT_EQ(PadControl(0, 36).raw != 0, c.left) << c.x << "," << c.y;
        EXPECT_EQ(PadControl(0, 37).raw != 0, c.right) << c.x << "," << c.y;
        EXPECT_EQ(PadControl(0, 38).raw != 0, c.up) << c.x << "," << c.y;
        EXPECT_EQ(PadControl(0, 39).raw != 0, c.down) << c.x << "," << c.y;
    }
}

TEST_F(Gamepads, HatRangesShareTheirEdges) {
    StartWithPad();
    struct Case {
        uint32_t hat;
        const char* directions;  // u d l r
    };
    const Case cases[] = {{0, "u"},       {4500, "ur"},  {9000, "r"},     {13500, "dr"},       {18000, "d"},
                          {22500, "dl"},  {27000, "l"},  {31500, "ul"},   {36000, "u"},        {36001, ""},
                          {platform::kHatCentred, ""}};
    for (const Case& c : cases) {
        Hardware().hat = c.hat;
        Frame();
        std::string directions;
        if (PadControl(0, 6).raw) directions += 'u';
        if (PadControl(0, 7).raw) directions += 'd';
        if (PadControl(0, 8).raw) directions += 'l';
        if (PadControl(0, 9).raw) directions += 'r';
        EXPECT_EQ(directions, c.directions) << c.hat;
        // The direction pad also drives the menu controls.
        EXPECT_EQ(PadControl(0, 38).raw, PadControl(0, 6).raw) << c.hat;
    }
}

// Layout H: buttons 0, 1 drive controls 14, 15; 4 and 6 controls 10 and 12; 8 control 20.
TEST_F(Gamepads, DerivedButtonControls) {
    StartWithPad();
    Frame();
    EXPECT_EQ(PadControl(0, 41).raw, 0);
    struct Case {
        int32_t button;
        std::vector<int32_t> lit;
    };
    const Case cases[] = {
        {0, {14, 30, 40, 41}}, {1, {15, 31, 41}}, {8, {20, 32, 33, 40, 41}},
        {4, {10, 34, 41}},     {6, {12, 35, 41}}, {100, {41}},
    };
    for (const Case& c : cases) {
        Rest();
        Hardware().buttons[c.button] = platform::kKeyDown;
        Frame();
        for (int32_t control = 10; control <= 41; ++control) {
            if (control >= 22 && control <= 29) continue;  // sticks' own
            const bool expected = std::find(c.lit.begin(), c.lit.end(), control) != c.lit.end();
            EXPECT_EQ(PadControl(0, control).raw != 0, expected) << "button " << c.button << " control " << control;
        }
        EXPECT_EQ(Pad(0).lastPressed, 41);
        Rest();
        Frame();
    }
}

// Controls 34 and 35 take control 10's and 12's whole record before their
// update, so their repeat compares with the source's press time: once past
// the delay they repeat every frame, where menu control 36 keeps its interval.
TEST_F(Gamepads, CopiedControlsCarryTheSourceTimes) {
    StartWithPad();
    Frame();
    Hardware().buttons[4] = platform::kKeyDown;  // control 10
    Hardware().hat = 27000;                      // left: control 8, menu 36
    std::string copied, menu;
    for (int frame = 0; frame < 22; ++frame) {
        Frame();
        copied += PadControl(0, 34).repeat ? 'a' : '.';
        menu += PadControl(0, 36).repeat ? 'a' : '.';
        EXPECT_EQ(PadControl(0, 34).pressTime, PadControl(0, 10).pressTime);
    }
    // Pressed on frame 0 at 20-tick frames: held 320 > 300 first on frame 16.
    EXPECT_EQ(copied, "................aaaaaa");
    EXPECT_EQ(menu, "................a.a.a.");
    EXPECT_EQ(PadControl(0, 10).repeat, 0);
}

TEST_F(Gamepads, RumbleFollowsStrengthEachFrame) {
    StartWithPad();
    backend.rumble.clear();
    Pad(0).rumbleStrength = 1.0f;
    Frame();
    ASSERT_EQ(backend.rumble.size(), 2u);
    EXPECT_EQ(backend.rumble[0].kind, Kind::Set);
    EXPECT_EQ(backend.rumble[0].value, 10000);
    EXPECT_EQ(backend.rumble[1].kind, Kind::Start);
    EXPECT_EQ(backend.rumble[1].value, 65535);
    EXPECT_EQ(Pad(0).rumbleStrength, 0.0f);
    backend.rumble.clear();
    Frame();
    ASSERT_EQ(backend.rumble.size(), 1u);
    EXPECT_EQ(backend.rumble[0].kind, Kind::Stop);

    // Rumble ticks raise the strength while they last; a strength above 1
    // is clamped by the device, which still starts.
    backend.rumble.clear();
    Pad(0).rumbleTicks = 30;
    Pad(0).rumbleStrength = 0.5f;
    Frame();
    Frame();
    Frame();
    ASSERT_EQ(backend.rumble.size(), 5u);
    EXPECT_EQ(backend.rumble[0].value, 14500);
    EXPECT_EQ(backend.rumble[1].value, 65535);
    EXPECT_EQ(backend.rumble[2].value, 10000);
    EXPECT_EQ(backend.rumble[4].kind, Kind::Stop);
    EXPECT_EQ(Pad(0).rumbleTicks, 0);

    backend.rumble.clear();
    GetInputGlobals().rumbleAllowed = 0;
    Pad(0).rumbleStrength = 1.0f;
    Frame();
    EXPECT_TRUE(backend.rumble.empty());
}

TEST_F(Gamepads, ClearedRumbleSettingStopsAndReleasesThePad) {
    StartWithPad();
    Hardware().buttons[0] = platform::kKeyDown;
    Frame();
    backend.rumble.clear();
    eInput::SetRumbleEnabled(0, false);
    ASSERT_EQ(backend.rumble.size(), 1u);
    EXPECT_EQ(backend.rumble[0].kind, Kind::Stop);
    EXPECT_FALSE(backend.slots[0].acquired);
    EXPECT_EQ(Pad(0).rumbleEnabled, 0);
    Pad(0).rumbleStrength = 1.0f;
    Frame();
    EXPECT_TRUE(backend.slots[0].acquired);
    EXPECT_EQ(PadControl(0, 14).raw, kRawDown);
    EXPECT_EQ(backend.rumble.size(), 1u);  // rumble stays off
}

TEST_F(Gamepads, IdleCountsOnlyWhenAskedAndNothingChanged) {
    StartWithPad();
    Frame(20, true, false);
    Frame(20, true, false);
    EXPECT_EQ(Pad(0).idleTicks, 0);
    Frame(20, true, true);
    Frame(25, true, true);
    EXPECT_EQ(Pad(0).idleTicks, 45);
    Hardware().buttons[0] = platform::kKeyDown;
    Frame(20, true, true);
    EXPECT_EQ(Pad(0).idleTicks, 0);
    Frame(20, true, true);
    EXPECT_EQ(Pad(0).idleTicks, 20);
}

TEST_F(Gamepads, IdleTimersRunFromTheConfiguredTimeout) {
    StartWithPad();
    Frame();
    EXPECT_EQ(Pad(0).idlePeriod, 72000);
    EXPECT_EQ(Pad(0).idleCountdown, 0);
    Pad(0).idleTimerFlag = 1;
    Frame(20);
    EXPECT_EQ(Pad(0).idleCountdown, 300 * 600);
    Frame(20);
    EXPECT_EQ(Pad(0).idleCountdown, 300 * 600 - 20);
    EXPECT_EQ(Pad(0).idlePeriod, 72000 - 40);
    // The period's end clears the byte, and the countdown with it.
    Pad(0).idlePeriod = 10;
    Frame(20);
    Frame(20);
    EXPECT_EQ(Pad(0).idleTimerFlag, 0);
    EXPECT_EQ(Pad(0).idleCountdown, 0);
    EXPECT_EQ(Pad(0).idlePeriod, 72000);

    eConfigBase config;
    config.idleTimeout = 0.0f;
    Pad(0).idleTimerFlag = 1;
    Frame(20);
    EXPECT_EQ(Pad(0).idlePeriod, 72000);
    EXPECT_EQ(Pad(0).idleCountdown, 0);
}

TEST_F(Gamepads, LeastIdleTicksOverThePads) {
    Start();
    const int32_t idle[4] = {50, 10, 70, 30};
    for (int32_t pad = 0; pad < 4; ++pad) Pad(pad).idleTicks = idle[pad];
    EXPECT_EQ(eInput::GetPadIdleTicks(-1), 10);
    EXPECT_EQ(eInput::GetPadIdleTicks(2), 70);
    EXPECT_EQ(eInput::GetPadIdleTicks(4), 0);
}

TEST_F(Gamepads, WithoutPadsQueriesReadRest) {
    Start();
    EXPECT_EQ(InputFindFirstGamepad(), -1);
    Frame();
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        EXPECT_EQ(Pad(pad).present, 0);
        EXPECT_EQ(Pad(pad).presenceChanged, 1);
        for (int32_t control = 0; control < kGamepadControlCount; ++control) {
            const eInputControl c = GetInputControlState(pad, control);
            EXPECT_EQ(c.raw, control < 4 ? kStickRest : 0) << pad << " " << control;
            EXPECT_EQ(c.value, 0.0f) << pad << " " << control;
            EXPECT_EQ(c.held, 0) << pad << " " << control;
        }
    }
}

TEST_F(Gamepads, PadCursorFollowsThePointerValues) {
    StartWithPad();
    Frame();
    float x = 1.0f, y = 1.0f;
    eInput::GetPadCursorPosition(0, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // Nothing on this platform drives the pointer controls; a value set there
    // moves the cursor over half the 2-D screen, clamped.
    PadControl(0, 78).value = 0.5f;
    PadControl(0, 79).value = -3.0f;
    Frame();
    eInput::GetPadCursorPosition(0, &x, &y);
    EXPECT_EQ(x, 160.0f);
    EXPECT_EQ(y, -240.0f);
    EXPECT_EQ(Pad(0).cursorMoved, 1);
    eInput::GetPadCursorPosition(4, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

}  // namespace
