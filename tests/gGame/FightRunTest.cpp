// "Fight" played through SDL's virtual game controller: a child of this
// test program runs the game's main function on the demo set with one
// virtual pad attached. The pad's update (on the game's thread, as the game
// reads it) presses A on the menu, where "Fight" has the focus; in the arena
// it holds the left stick forward until blue is within reach, then presses
// X. It reports what the game made of it: where red stood and went, whether
// red struck and whether the strike hit blue, and how high each fighter's
// feet went.
#include "cCore/cCoreStartUp.h"
#include "gGame/gcGameMain.h"
#include "gGame/gcRegisterAllClasses.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityAttackState.h"
#include "game/entity/gcEntityController.h"
#include "game/flow/gcMap.h"
#include "platform/os/ProgramFile.h"
#include "tests/gGame/DemoSet.h"
#include "tests/kit/ChildProgram.h"
#include "tests/kit/TempFolder.h"
#include "tools/demodata/ArenaData.h"
#include "tools/demodata/MatchData.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

namespace {

constexpr int kFrames = 330;
// Pad updates (the game reads the pad at least once a frame) at the menu
// before A goes down, and how long it and X stay down.
constexpr int kMenuWait = 40;
constexpr int kPressUpdates = 6;
// Updates in the arena with nothing pushed, of the stick held forward (at
// most: red stops once blue, coming the other way, is within kStrikeGap),
// then of waiting for the strike.
constexpr int kStillUpdates = 30;
constexpr int kWalkUpdates = 150;
// Red's head meets blue's capsule from outside at this gap: the strike's
// thrust sweeps the head into it.
constexpr float kStrikeGap = 1.1f;
constexpr int kStrikeUpdates = 150;
// How far a fighter's feet may stray from the stage's top (z = 0).
constexpr float kFeetTolerance = 0.05f;

gcEntity* Fighter(int32_t f) {
    gcMap* map = GetCurrentMap();
    if (map == nullptr || map->id != demodata::IdOf(demodata::kArenaMap)) return nullptr;
    cGroup* entities = map->FindGroup(gcEntity::GetStaticType());
    const cGUID id = demodata::IdOf(demodata::FighterSlot(demodata::kFighter, f));
    return entities != nullptr ? gcEntity::Cast(entities->FindById(&id)) : nullptr;
}

// What the pad does, step by step, and what it saw.
struct Driver {
    SDL_Joystick* pad = nullptr;
    int updates = 0;  // in the current step
    int step = 0;  // 0 menu, 1 A down, 2 arena at rest, 3 walking, 4 X down, 5 watching, 6 done
    float start = 0.0f, still = 0.0f, reached = 0.0f, side = 0.0f;
    // Lowest and highest feet of each fighter from the arena's start on.
    float low[2] = {1e9f, 1e9f}, high[2] = {-1e9f, -1e9f};
    int arenaUpdates = 0;
    bool struck = false, hit = false;
};
Driver driver;

void Next(int step) {
    driver.step = step;
    driver.updates = 0;
}

void OnPadUpdate(void*) {
    SDL_Joystick* pad = driver.pad;
    if (pad == nullptr) return;
    ++driver.updates;
    gcEntity* red = Fighter(0);
    gcEntity* blue = Fighter(1);
    gcEntityController* controller = red != nullptr ? red->GetCurrentController() : nullptr;
    if (driver.step >= 2 && red != nullptr && blue != nullptr) {
        ++driver.arenaUpdates;
        for (int32_t f = 0; f < 2; ++f) {
            const float z = (f == 0 ? red : blue)->GetTransform().translation.z;
            driver.low[f] = std::fmin(driver.low[f], z);
            driver.high[f] = std::fmax(driver.high[f], z);
        }
    }
    switch (driver.step) {
        case 0:
            if (driver.updates >= kMenuWait) {
                SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
                Next(1);
            }
            break;
        case 1:
            if (driver.updates >= kPressUpdates) SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
            // The arena runs with red on its player's controller.
            if (controller != nullptr && red->currentController == 0) {
                driver.start = red->GetTransform().translation.x;
                Next(2);
            }
            break;
        case 2:
            // Its walk plays, but with nothing pushed red stays put.
            if (red != nullptr && driver.updates >= kStillUpdates) {
                driver.still = red->GetTransform().translation.x;
                driver.side = red->GetTransform().translation.y;
                SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);
                Next(3);
            }
            break;
        case 3:
            if (red == nullptr) break;
            if (driver.updates >= kWalkUpdates ||
                (blue != nullptr && blue->GetTransform().translation.x - red->GetTransform().translation.x <= kStrikeGap)) {
                driver.reached = red->GetTransform().translation.x;
                driver.side = red->GetTransform().translation.y - driver.side;
                SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 0);
                SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 1);
                Next(4);
            }
            break;
        case 4:
        case 5:
            if (driver.step == 4 && driver.updates >= kPressUpdates) {
                SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 0);
                Next(5);
            }
            if (controller != nullptr) {
                const auto* attacks = static_cast<const gcAttackState*>(controller->attackState);
                driver.struck = driver.struck || (attacks != nullptr && attacks->current != nullptr);
                driver.hit = driver.hit || (attacks != nullptr && blue != nullptr && attacks->IsHit(blue));
            }
            if (driver.step == 5 && driver.updates >= kStrikeUpdates) Next(6);
            break;
        default: break;
    }
}

// Run only as the child of the test below: BRZ_PROGRAM_PATH names the
// program file whose folder holds the data.
TEST(FightRunChild, DISABLED_PlaysWithAVirtualPad) {
    const char* path = std::getenv("BRZ_PROGRAM_PATH");
    ASSERT_NE(path, nullptr);
    platform::SetProgramFilePath(path);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "fight pad";
    desc.Update = OnPadUpdate;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    ASSERT_TRUE(SDL_IsGameController(index));
    driver.pad = SDL_JoystickOpen(index);
    ASSERT_NE(driver.pad, nullptr) << SDL_GetError();
    ASSERT_TRUE(CoreStartUp());
    ASSERT_TRUE(RegisterAllClasses());
    const bool ok = gcGameMain("");
    std::fprintf(stderr, "fight step %d start %g still %g reached %g side %g struck %d hit %d result %d\n",
                 driver.step, double(driver.start), double(driver.still), double(driver.reached), double(driver.side), driver.struck ? 1 : 0,
                 driver.hit ? 1 : 0, ok ? 1 : 0);
    std::fprintf(stderr, "fight feet %d updates red %g to %g blue %g to %g\n", driver.arenaUpdates,
                 double(driver.low[0]), double(driver.high[0]), double(driver.low[1]), double(driver.high[1]));
    UnregisterAllClasses();
    CoreShutDown();
    SDL_JoystickClose(driver.pad);
    driver.pad = nullptr;
}

TEST(FightRun, TheVirtualPadStartsTheFightWalksRedToBlueAndStrikes) {
    kit::TempFolder work;
    PrepareDemoProgram(work.Path());
    if (testing::Test::HasFatalFailure()) return;
    kit::ChildProgram child("dummy", "/proc/self/exe",
                            {"XDG_CONFIG_HOME=" + (work / "config"), "BRAZENFALL_FRAMES=" + std::to_string(kFrames),
                             "BRZ_PROGRAM_PATH=" + (work / "program/brazenfall")},
                            {"--gtest_also_run_disabled_tests", "--gtest_filter=FightRunChild.DISABLED_PlaysWithAVirtualPad"});
    ASSERT_TRUE(child.Started());
    const int status = child.WaitFor(kRunLimitMs);
    const std::string output = child.ErrorOutput();
    EXPECT_EQ(status, 0) << output;
    // The menu's "Fight" ended the start map and loaded the arena well
    // before the attract mode would have.
    EXPECT_NE(output.find("map 0000DE3000000012 loaded\n"), std::string::npos) << output;
    const size_t at = output.find("fight step ");
    ASSERT_NE(at, std::string::npos) << output;
    std::istringstream line(output.substr(at));
    std::string word;
    int step = -1, struck = -1, hit = -1, result = -1;
    float start = 0.0f, still = 0.0f, reached = 0.0f, side = 0.0f;
    line >> word >> word >> step >> word >> start >> word >> still >> word >> reached >> word >> side >> word >> struck >> word >>
        hit >> word >> result;
    EXPECT_EQ(step, 6) << output;
    EXPECT_EQ(result, 1) << output;
    // Forward walks red along its line to blue (+x), not across it.
    EXPECT_FLOAT_EQ(start, demodata::kFighterStart[0][0]);
    EXPECT_NEAR(still, start, 1e-3f) << output;
    EXPECT_GT(reached - start, 0.5f) << output;
    EXPECT_LT(std::abs(side), 0.05f) << output;
    EXPECT_EQ(struck, 1) << output;
    EXPECT_EQ(hit, 1) << output;
    // The hit lowered blue's health, as the arena's variables tell at its end.
    std::smatch health, hits;
    ASSERT_TRUE(std::regex_search(output, health, std::regex(std::string(demodata::kHealthNames[1]) + " (-?[0-9.]+)")))
        << output;
    ASSERT_TRUE(std::regex_search(output, hits, std::regex(std::string(demodata::kHitsNames[0]) + " ([0-9.]+)")))
        << output;
    EXPECT_GE(std::stof(hits[1]), 1.0f) << output;
    EXPECT_FLOAT_EQ(std::stof(health[1]), demodata::kStartHealth - demodata::kStrikeDamage * std::stof(hits[1]))
        << output;
    // Both fighters stand on the stage under gravity all along: red walked by
    // the pad, blue on its computer controller.
    const size_t feetAt = output.find("fight feet ");
    ASSERT_NE(feetAt, std::string::npos) << output;
    std::istringstream feet(output.substr(feetAt));
    int updates = 0;
    float low[2] = {}, high[2] = {};
    feet >> word >> word >> updates >> word >> word >> low[0] >> word >> high[0] >> word >> low[1] >> word >> high[1];
    EXPECT_GE(updates, kStillUpdates + kStrikeUpdates) << output;
    for (int32_t f = 0; f < 2; ++f) {
        EXPECT_NEAR(low[f], 0.0f, kFeetTolerance) << demodata::kFighterNames[f] << "\n" << output;
        EXPECT_NEAR(high[f], 0.0f, kFeetTolerance) << demodata::kFighterNames[f] << "\n" << output;
    }
}

}  // namespace
