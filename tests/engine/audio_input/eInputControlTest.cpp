#include "engine/audio_input/eInputControl.h"

#include "tests/engine/audio_input/InputTestKit.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// One control updated at the given clocks with the given raws; each step
// names the flags expected after it.
struct Step {
    int32_t clock;
    uint8_t raw;
    const char* flags;  // letters of the flags set: p pressed, r released, d double, a auto-repeat
};
struct Sequence {
    const char* name;
    bool repeatAllowed;
    std::vector<Step> steps;
};

std::string Flags(const eInputControl& c) {
    std::string flags;
    if (c.pressed) flags += 'p';
    if (c.released) flags += 'r';
    if (c.doublePress) flags += 'd';
    if (c.repeat) flags += 'a';
    return flags;
}

const Sequence kSequences[] = {
    {"DoubleWithin149Ticks", false, {{1000, 255, "p"}, {1020, 0, "r"}, {1149, 255, "pd"}, {1169, 255, ""}}},
    {"NoDoubleAt150Ticks", false, {{1000, 255, "p"}, {1020, 0, "r"}, {1150, 255, "p"}}},
    // Held from 1000: the first repeat at the first update more than 300 ticks
    // on, then at updates more than 37 ticks after the last repeat.
    {"RepeatAfterDelayThenInterval",
     true,
     {{1000, 255, "p"}, {1300, 255, ""}, {1320, 255, "pa"}, {1340, 255, ""}, {1357, 255, ""}, {1358, 255, "pa"},
      {1380, 255, ""}, {1400, 0, "r"}}},
    {"NoRepeatWhereNotAllowed", false, {{1000, 255, "p"}, {1400, 255, ""}, {1500, 255, ""}}},
};

class ControlSequence : public inputkit::InputTest, public testing::WithParamInterface<Sequence> {};

TEST_P(ControlSequence, SetsEdgesAndTimes) {
    eInputControl state, previous;
    for (const Step& step : GetParam().steps) {
        previous = state;
        state.raw = step.raw;
        GetInputGlobals().clock = step.clock;
        UpdateInputControl(state, previous, GetParam().repeatAllowed, false, 0);
        EXPECT_EQ(Flags(state), step.flags) << "at " << step.clock;
        EXPECT_EQ(state.held, step.raw != 0 ? step.clock - state.pressTime : 0) << "at " << step.clock;
    }
}

INSTANTIATE_TEST_SUITE_P(eInputControl, ControlSequence, testing::ValuesIn(kSequences),
                         [](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

struct ValueCase {
    const char* name;
    bool isStick;
    uint8_t raw, deadZone;
    float value;
};

const ValueCase kValues[] = {
    {"StickInsideDeadZone", true, 140, 25, 0.0f},
    {"StickPastDeadZone", true, 200, 25, 47.0f / 102.0f},
    {"StickLowEnd", true, 0, 25, -1.0f},
    {"StickAtRest", true, 128, 0, 0.0f},
    // A dead zone of 127 would divide by zero: it acts as 126.
    {"StickDeadZone127", true, 255, 127, 1.0f},
    {"StickDeadZone255", true, 0, 255, -1.0f},
    {"ButtonFullDown", false, 255, 10, 1.0f},
    {"ButtonBelowDeadZone", false, 8, 10, 0.0f},
    // 255 would divide by zero: it acts as 254.
    {"ButtonDeadZone255", false, 255, 255, 1.0f},
};

class ControlValue : public inputkit::InputTest, public testing::WithParamInterface<ValueCase> {};

TEST_P(ControlValue, FollowsRawAndDeadZone) {
    const ValueCase& c = GetParam();
    eInputControl state, previous;
    state.raw = c.raw;
    UpdateInputControl(state, previous, false, c.isStick, c.deadZone);
    EXPECT_TRUE(std::isfinite(state.value));
    EXPECT_FLOAT_EQ(state.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(eInputControl, ControlValue, testing::ValuesIn(kValues),
                         [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST(eInputControl, StickHeldAwayFromRestOnly) {
    eInputControl state, previous;
    state.raw = 128;
    previous.raw = 128;
    UpdateInputControl(state, previous, false, true, 25);
    EXPECT_EQ(state.held, 0);
    EXPECT_EQ(state.pressed, 0);
}

using InputUpdate = inputkit::InputTest;

// Nothing is read while inactive: a key and a pad button held down reach no
// control, and every press time follows the clock.
TEST_F(InputUpdate, InactiveReadsNothingAndMovesPressTimes) {
    backend.AddPad(0x1234, 0x5678).state.buttons[0] = platform::kKeyDown;
    Start();
    backend.SetKey(0x1E, true);
    Frame(20, false, true);
    Frame(30, false, true);
    const int32_t clock = GetInputGlobals().clock;
    EXPECT_EQ(clock, 50);
    for (const eInputControl& c : Keyboard().controls) {
        EXPECT_EQ(c.raw, 0);
        EXPECT_EQ(c.pressTime, clock);
    }
    for (int32_t control = 0; control < kGamepadControlCount; ++control) {
        EXPECT_EQ(PadControl(0, control).raw, control < 4 ? kStickRest : 0) << control;
        EXPECT_EQ(PadControl(0, control).pressTime, clock) << control;
    }
    Frame(20, true, true);
    EXPECT_EQ(Keyboard().controls[24].raw, kRawDown);
    EXPECT_EQ(PadControl(0, 14).raw, kRawDown);  // layout H: button 0 drives control 14
}

}  // namespace
