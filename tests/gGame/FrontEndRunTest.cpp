// The demo's front end in the whole game, headless: the menu the start map
// shows, driven by SDL key events and SDL's virtual game controller. Each
// run is a child process of this program that runs the game in-process and
// feeds the input between frames (after each present), reporting the
// interface's focus as it changes.
#include "cCore/cCoreStartUp.h"
#include "game/flow/gcRunLimit.h"
#include "game/ui/gcUI.h"
#include "game/ui/gcUIButton.h"
#include "game/ui/gcUIDialog.h"
#include "gGame/gcGameMain.h"
#include "gGame/gcRegisterAllClasses.h"
#include "platform/os/ProgramFile.h"
#include "tests/gGame/ArenaView.h"
#include "tests/gGame/DemoSet.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/PngFile.h"
#include "tests/kit/TempFolder.h"
#include "tools/demodata/FrontEndData.h"
#include "tools/demodata/HudData.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---- the child: the game with input fed between frames ----

// Input by frame: a key or pad button pressed after that frame's present and
// released two frames later.
std::map<int32_t, std::string> presses;
std::map<int32_t, std::string> releases;
SDL_Joystick* pad = nullptr;
std::string lastFocus;

SDL_Scancode KeyOf(const std::string& name) {
    if (name == "down") return SDL_SCANCODE_DOWN;
    if (name == "up") return SDL_SCANCODE_UP;
    if (name == "s") return SDL_SCANCODE_S;
    if (name == "return") return SDL_SCANCODE_RETURN;
    if (name == "escape") return SDL_SCANCODE_ESCAPE;
    return SDL_SCANCODE_UNKNOWN;
}

int PadButtonOf(const std::string& name) {
    if (name == "pad-down") return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    if (name == "pad-up") return SDL_CONTROLLER_BUTTON_DPAD_UP;
    return -1;
}

// "move@X,Y" moves the mouse to window pixel (X, Y) (nothing at its
// release), "click" is the mouse's left button, the rest keys and pad buttons.
void Feed(const std::string& name, bool down) {
    if (const int button = PadButtonOf(name); button >= 0) {
        if (pad != nullptr) SDL_JoystickSetVirtualButton(pad, button, down ? 1 : 0);
        return;
    }
    SDL_Event event;
    std::memset(&event, 0, sizeof event);
    if (name.rfind("move@", 0) == 0) {
        if (!down) return;
        event.type = SDL_MOUSEMOTION;
        if (std::sscanf(name.c_str() + 5, "%d,%d", &event.motion.x, &event.motion.y) != 2) return;
        // The input layer follows the motion; the pointer starts in the middle.
        static int32_t lastX = 320, lastY = 240;
        event.motion.xrel = event.motion.x - lastX;
        event.motion.yrel = event.motion.y - lastY;
        lastX = event.motion.x;
        lastY = event.motion.y;
    } else if (name == "click") {
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    } else {
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = KeyOf(name);
    }
    SDL_PushEvent(&event);
}

// "<dialog> <row>": the top input dialog of the full-screen interface and the
// row of its root holding the focused widget, then "checked" or "clear" for
// a check box; "none" without either.
std::string Focus() {
    gcUIDialog* top = FullScreenUI().GetTopInputDialog();
    const gcUIWidget* focused = top != nullptr ? top->GetFocusedWidget() : nullptr;
    if (focused == nullptr) return "none";
    const gcUICheckBox* box = gcUICheckBox::Cast(focused);
    const std::string checked = box == nullptr ? "" : box->IsChecked() ? " checked" : " clear";
    for (int32_t row = 0; row < top->root.cells.GetCount(); ++row) {
        if (top->root.cells[row] == focused) return std::string(top->name.text) + " " + std::to_string(row) + checked;
    }
    return std::string(top->name.text) + " ?";
}

// The window gains the keyboard focus and the pointer, as a window manager
// gives them. The pointer's first place in the window is taken as the
// interface's (the middle of the frame, over no control), so it enters there.
void EnterWindow() {
    for (const uint8_t change : {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_ENTER}) {
        SDL_Event event;
        std::memset(&event, 0, sizeof event);
        event.type = SDL_WINDOWEVENT;
        event.window.event = change;
        SDL_PushEvent(&event);
    }
    Feed("move@320,240", true);
}

void Observe(int32_t frame) {
    if (frame == 1) EnterWindow();
    const std::string focus = Focus();
    if (focus != lastFocus) std::fprintf(stderr, "focus %s at frame %d\n", focus.c_str(), frame);
    lastFocus = focus;
    if (auto press = presses.find(frame); press != presses.end()) Feed(press->second, true);
    if (auto release = releases.find(frame); release != releases.end()) Feed(release->second, false);
}

// Run only as the child of the tests below: BRZ_INPUT lists "frame:input"
// words, BRZ_PROGRAM_PATH names the program file beside the demo's data.
TEST(FrontEndChild, DISABLED_PlaysTheInput) {
    const char* input = std::getenv("BRZ_INPUT");
    const char* path = std::getenv("BRZ_PROGRAM_PATH");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(path, nullptr);
    std::istringstream words(input);
    for (std::string word; words >> word;) {
        const size_t colon = word.find(':');
        ASSERT_NE(colon, std::string::npos) << word;
        const int32_t frame = std::atoi(word.substr(0, colon).c_str());
        presses[frame] = releases[frame + 2] = word.substr(colon + 1);
    }
    // A virtual game controller, there before the input layer looks for pads.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // Both triggers at rest.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);

    platform::SetProgramFilePath(path);
    ASSERT_TRUE(CoreStartUp());
    ASSERT_TRUE(RegisterAllClasses());
    SetPresentedFrameObserver(Observe);
    const bool ok = gcGameMain("");
    SetPresentedFrameObserver(nullptr);
    std::fprintf(stderr, "result %d\n", ok ? 1 : 0);
    UnregisterAllClasses();
    CoreShutDown();
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// ---- the tests ----

class FrontEndRun : public testing::Test {
protected:
    void SetUp() override { PrepareDemoProgram(work.Path()); }
    // The child's stderr after a run of at most frames frames with the input.
    std::string Run(const std::string& input, int frames, int* status) {
        kit::ChildProgram child("dummy", "/proc/self/exe",
                                {"BRZ_INPUT=" + input, "BRZ_PROGRAM_PATH=" + (work / "program/brazenfall"),
                                 "XDG_CONFIG_HOME=" + (work / "config"), "BRAZENFALL_FRAMES=" + std::to_string(frames),
                                 "BRAZENFALL_DUMP_LAST=" + (work / "frame.png")},
                                {"--gtest_also_run_disabled_tests", "--gtest_filter=FrontEndChild.DISABLED_PlaysTheInput"});
        EXPECT_TRUE(child.Started());
        *status = child.WaitFor(kRunLimitMs);
        return child.ErrorOutput();
    }
    kit::TempFolder work;
};

std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The "focus" lines of a run, in order.
std::vector<std::string> FocusLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("focus ", 0) == 0) lines.push_back(line.substr(6, line.find(" at frame") - 6));
    }
    return lines;
}

std::string Row(int32_t button) {
    return "demo_menu " + std::to_string(1 + button);
}

// The menu's rows, centred on the frame's height: the title's line of the
// font, then the buttons. The first button's top row.
constexpr int kTitleHeight = int(demodata::kFontLineHeight);
constexpr int kButtonsTop =
    240 - (kTitleHeight + demodata::kMenuButtonCount * int(demodata::kControlHeight)) / 2 + kTitleHeight;

// Focus starts on "Fight" and moves down and up between the buttons, from
// the arrow keys, W/S and the pad's direction pad alike, wrapping at the ends;
// the frames show it.
TEST_F(FrontEndRun, TheMenuTakesFocusFromTheKeyboardAndTheGamepad) {
    if (HasFatalFailure()) return;
    int status = -1;
    const std::string output = Run("10:down 20:s 30:pad-down 40:pad-down 50:up 60:pad-up", 75, &status);
    EXPECT_EQ(status, 0) << output;
    constexpr int32_t kLastFocus = demodata::kOptionsButton;
    const std::vector<std::string> expected = {Row(0), Row(1), Row(2), Row(3), Row(0), Row(3), Row(kLastFocus)};
    EXPECT_EQ(FocusLines(output), expected) << output;
    EXPECT_NE(output.find("result 1\n"), std::string::npos) << output;

    // The last frame: the buttons at the left edge, 10 pixels in, the
    // focused one in the focus colour; the start map's cube in the middle.
    kit::PngImage image;
    ASSERT_TRUE(kit::ReadPng(work / "frame.png", &image));
    const int top = kButtonsTop;
    for (int32_t button = 0; button < demodata::kMenuButtonCount; ++button) {
        const int y = top + button * int(demodata::kControlHeight);
        const uint32_t want = button == kLastFocus ? demodata::kFocusTexel : demodata::kButtonTexel;
        for (const auto& [x, dy] : {std::pair{11, 1}, std::pair{90, 2}, std::pair{169, 30}}) {
            EXPECT_EQ(image.At(uint32_t(x), uint32_t(y + dy)), want) << "button " << button << " at " << x;
        }
    }
    EXPECT_EQ(image.At(9, uint32_t(top + 16)), 0xFF000000u);
    EXPECT_EQ(image.At(171, uint32_t(top + 16)), 0xFF000000u);
    EXPECT_EQ(image.At(320, 240), demodata::kCubeTexel);
}

// The white pixels of the frame's rows [top, top + height) over the menu's
// width (10 to 170).
int32_t WhitePixels(const kit::PngImage& image, int top, int height) {
    int32_t count = 0;
    for (int y = top; y < top + height; ++y) {
        for (int x = 10; x < 170; ++x) count += (image.At(uint32_t(x), uint32_t(y)) & 0xFFFFFFu) == 0xFFFFFFu ? 1 : 0;
    }
    return count;
}

// Glyph texels of the text in the font, from its glyph table.
int32_t TextTexels(const std::u16string& text) {
    int32_t pixels = 0;
    for (char16_t c : text) pixels += demodata::GlyphPixelCount(c);
    return pixels * demodata::kGlyphPixel * demodata::kGlyphPixel;
}

// The title over the buttons and each button's label show in the game's
// font: in each row's box, white pixels where the text's glyphs are (their
// softened edges blend with what is under them, so at most the glyphs'
// texels and a good share of them), and the texts' light in the proportion
// of their glyphs.
TEST_F(FrontEndRun, TheTitleAndTheLabelsAreDrawn) {
    if (HasFatalFailure()) return;
    int status = -1;
    const std::string output = Run("", 20, &status);
    ASSERT_EQ(status, 0) << output;
    kit::PngImage image;
    ASSERT_TRUE(kit::ReadPng(work / "frame.png", &image));
    const int32_t titleTexels = TextTexels(demodata::kMenuTitle);
    const int32_t title = WhitePixels(image, kButtonsTop - kTitleHeight, kTitleHeight);
    ASSERT_GT(titleTexels, 0) << "the font lacks a glyph of the title";
    EXPECT_LE(title, titleTexels);
    EXPECT_GE(title, 0.3 * titleTexels);
    for (int32_t button = 0; button < demodata::kMenuButtonCount; ++button) {
        const std::u16string label = demodata::kMenuButtons[button];
        SCOPED_TRACE(button);
        const int32_t texels = TextTexels(label);
        ASSERT_GT(texels, 0) << "the font lacks a glyph of the label";
        const int32_t white =
            WhitePixels(image, kButtonsTop + button * int(demodata::kControlHeight), int(demodata::kControlHeight));
        EXPECT_LE(white, texels);
        EXPECT_GE(white, 0.3 * texels);
        EXPECT_NEAR(double(white) / title, double(texels) / titleTexels, 0.15);
    }
}

// "Quit", chosen by the keyboard (up from "Fight" wraps to it) or by the
// mouse (hovering takes focus, a click presses), ends the program as a
// normal shutdown, well before the run's bound.
struct QuitCase {
    const char* name;
    const char* input;
};
class QuitRun : public FrontEndRun, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitRun, EndsTheProgramNormally) {
    if (HasFatalFailure()) return;
    int status = -1;
    const std::string output = Run(GetParam().input, 100, &status);
    EXPECT_EQ(status, 0) << output;
    const std::vector<std::string> expected = {Row(0), Row(demodata::kQuitButton)};
    EXPECT_EQ(FocusLines(output), expected) << output;
    EXPECT_NE(output.find("map 0000DE3000000010 ended after 2"), std::string::npos) << output;
    EXPECT_EQ(output.find("demo run: "), std::string::npos) << "the bound ended the run:\n" << output;
    EXPECT_NE(output.find("shutdown complete\n"), std::string::npos) << output;
    EXPECT_NE(output.find("result 1\n"), std::string::npos) << output;
}

const QuitCase kQuitCases[] = {
    {"Keyboard", "10:up 20:return"},
    {"Mouse", "10:move@90,290 20:click"},
};
INSTANTIATE_TEST_SUITE_P(FrontEnd, QuitRun, testing::ValuesIn(kQuitCases),
                         [](const testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

// To the options by the mouse, (press the check box,) back: the focus lines
// of such a run.
const char* const kToOptions = "10:move@90,258 20:click";
std::vector<std::string> OptionsLines(std::vector<std::string> seen) {
    std::vector<std::string> lines = {Row(0), Row(demodata::kOptionsButton)};
    lines.insert(lines.end(), seen.begin(), seen.end());
    lines.push_back(Row(demodata::kOptionsButton));
    return lines;
}

// "Options" (clicked) opens the options dialog, its check box focused;
// back (Escape) closes it, the menu's focus where it was. "Health bars" is
// on by default; pressed, it turns off and the profile is stored (written beside and renamed into place: no temporary stays), so a
// second start finds it off.
TEST_F(FrontEndRun, TheCheckBoxSurvivesARestart) {
    if (HasFatalFailure()) return;
    int status = -1;
    std::string output = Run(std::string(kToOptions) + " 40:return 50:escape", 70, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(FocusLines(output), OptionsLines({"demo_options 0 checked", "demo_options 0 clear"})) << output;
    const std::string profile = work / (std::string("program/") + demodata::kProfileFile);
    EXPECT_TRUE(std::filesystem::is_regular_file(profile)) << profile;
    EXPECT_FALSE(std::filesystem::exists(profile + ".tmp"));

    output = Run(std::string(kToOptions) + " 40:escape", 60, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(FocusLines(output), OptionsLines({"demo_options 0 clear"})) << output;
}

// Return that presses "Options" opens the options dialog and does not also
// press its check box: the setting stays on and no profile is stored.
TEST_F(FrontEndRun, ReturnThatOpensTheOptionsLeavesTheirCheckBoxAlone) {
    if (HasFatalFailure()) return;
    int status = -1;
    const std::string output = Run("10:down 20:down 30:return 60:escape", 80, &status);
    EXPECT_EQ(status, 0) << output;
    const std::vector<std::string> expected = {Row(0), Row(1), Row(2), "demo_options 0 checked", Row(2)};
    EXPECT_EQ(FocusLines(output), expected) << output;
    EXPECT_FALSE(std::filesystem::exists(work / (std::string("program/") + demodata::kProfileFile)));
}

// The number of frames the start map ran, from its "ended after" line; -1
// while it ran on to the run's bound.
int StartMapFrames(const std::string& output) {
    const std::string line = "map 0000DE3000000010 ended after ";
    const size_t at = output.find(line);
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + line.size());
}

// Keys and pad buttons pressed once a second (30 frames) keep the menu up
// past the attract time; after the last one "Watch" starts the attract time
// later. Left alone, it starts after the attract time.
TEST_F(FrontEndRun, MenuInputRestartsTheAttractTimer) {
    if (HasFatalFailure()) return;
    constexpr int kLastPress = 2 * arena::kAttractFrames;
    std::string input;
    for (int frame = 30; frame <= kLastPress; frame += 30) {
        input += std::to_string(frame) + (frame % 60 == 0 ? ":pad-down " : ":down ");
    }
    int status = -1;
    std::string output = Run(input, kLastPress + arena::kAttractFrames + 20, &status);
    EXPECT_EQ(status, 0) << output;
    // Every press moved the focus down, so each reached the menu; the
    // arena then shows none.
    std::vector<std::string> expected;
    for (int press = 0; press <= kLastPress / 30; ++press) expected.push_back(Row(press % demodata::kMenuButtonCount));
    expected.push_back("none");
    EXPECT_EQ(FocusLines(output), expected) << output;
    const int frames = StartMapFrames(output);
    EXPECT_GE(frames, kLastPress + arena::kAttractFrames) << output;
    EXPECT_LE(frames, kLastPress + arena::kAttractFrames + 5) << output;

    output = Run("", arena::kAttractFrames + 20, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(StartMapFrames(output), arena::kAttractFrames) << output;
}

// A damaged profile file is refused with one line naming it, and the
// defaults stand: the box shows on.
TEST_F(FrontEndRun, ADamagedProfileIsRefusedWithOneLineAndTheDefaultsStand) {
    if (HasFatalFailure()) return;
    int status = -1;
    std::string output = Run(std::string(kToOptions) + " 40:return 50:escape", 70, &status);
    ASSERT_EQ(status, 0) << output;
    const std::string profile = work / (std::string("program/") + demodata::kProfileFile);
    std::string bytes = ReadBytes(profile);
    ASSERT_GT(bytes.size(), 40u);
    bytes[bytes.size() / 2] ^= 0x5A;
    std::ofstream(profile, std::ios::binary | std::ios::trunc) << bytes;

    output = Run(std::string(kToOptions) + " 40:escape", 60, &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(FocusLines(output), OptionsLines({"demo_options 0 checked"})) << output;
    const std::string line = "/save/Profile1/Profile1.sav is damaged (a CRC mismatch)\n";
    EXPECT_NE(output.find(line), std::string::npos) << output;
    size_t lines = 0;
    for (size_t at = output.find(" is damaged"); at != std::string::npos; at = output.find(" is damaged", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << output;
}

}  // namespace
