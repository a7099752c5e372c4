#include "game/flow/gcFrameLoop.h"

#include "cCore/cUserSlots.h"
#include "engine/geometry/eDecalSystem.h"
#include "engine/geometry/eWeatherSystem.h"
#include "engine/world/eConfigBase.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcViewport.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcTimer.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Frame : public FlowTest {
protected:
    void SetUp() override {
        InitViewports();  // before the recording starts: one full-screen viewport, nothing recorded
        FlowTest::SetUp();
        map = new gcMap();
        // The wind's countdown runs down by each step's ticks, and every step
        // blends its strength towards the target; the decal ages by the ticks.
        eWeatherSystem& weather = *map->weather;
        // 6000 ticks is far more than a test here steps through, so the countdown does not reach
        // its end, and with no variation its fall equals the ticks of the steps.
        weather.changeInterval = 6000;
        weather.intervalVariation = 0.0f;
        weather.Initialise(nullptr, 0);
        // Countdown and strength are set after Initialise so that the starting values are the
        // test's own. Zero strength leaves the blend towards the target something to move.
        weather.countdown = 6000;
        weather.windStrength = 0.0f;
        ASSERT_TRUE(material.RegisterHandle());
        ASSERT_TRUE(map->decals->AddDecal(cTransform{}, 1.0f, false, 0.0f, material.GetHandle()));
        // A running timer counts the simulation's ticks.
        timer.duration = 1 << 30;
        timer.Activate(true, true);
        // The baseline is taken once everything is set up, so the first EffectSteps reports just
        // the frames the test itself runs.
        seen = Effects{weather.countdown, weather.windStrength, map->decals->decals[0].life, timer.elapsed};
        input = &FreshInput();
        SetFrameMode(0);
        SetTimeScale(1.0f);
        DebugModeEnabled = 0;
        UserSlots = cUserSlots{};
    }
    void TearDown() override {
        // The timer is a member of the fixture, so it is deactivated before the fixture goes away;
        // the map is deleted while the flow test's environment still stands.
        timer.Activate(false, false);
        delete map;
        SetTimeScale(1.0f);
        DebugModeEnabled = 0;
        NetworkSessionFlags = 0;
        UserSlots = cUserSlots{};
        FlowTest::TearDown();
    }

    std::vector<std::string>& Calls() { return kit::Recorder().calls; }
    // Picks the simulation's calls out of the recording, in recorded order. The names are matched
    // by their beginnings: runSave finds "runSaveOperation 20".
    std::vector<std::string> SimulationCalls() {
        return kit::Recorder().Matching({"runSave", "runRestore", "updateCinematics",
                                         "updateEntityWorld", "updateNetworkPlayers"});
    }
    // The weather's, the decals' and the timers' steps since the last look:
    // "weather N" when the wind moved (N: the ticks its countdown ran down),
    // "decals N" when the decal aged by N ticks, "timers N" when the timer
    // counted N ticks.
    std::vector<std::string> EffectSteps() {
        const Effects now{map->weather->countdown, map->weather->windStrength, map->decals->decals[0].life,
                          timer.elapsed};
        std::vector<std::string> steps;
        // The wind's strength decides whether weather ran, not the countdown, because a step of
        // zero ticks still blends the strength and must be reported as "weather 0". Countdown and
        // decal life fall, so the old value comes first in their differences; the timer's elapsed
        // count rises, so there it comes second.
        if (now.windStrength != seen.windStrength) steps.push_back(Step("weather", seen.countdown - now.countdown));
        if (now.decalLife != seen.decalLife) steps.push_back(Step("decals", seen.decalLife - now.decalLife));
        if (now.timerElapsed != seen.timerElapsed) steps.push_back(Step("timers", now.timerElapsed - seen.timerElapsed));
        // Looking also moves the baseline: a second call with no frame in between returns an empty
        // list.
        seen = now;
        return steps;
    }
    static std::string Step(const char* name, int32_t ticks) { return std::string(name) + " " + std::to_string(ticks); }

    struct Effects {
        int32_t countdown = 0;
        float windStrength = 0.0f;
        int32_t decalLife = 0;
        int32_t timerElapsed = 0;
    };
    kit::PlainObject material;
    gcTimer timer;
    Effects seen;
    gcMap* map = nullptr;
    eInputRecords* input = nullptr;
};

// A step of no ticks moves the wind but leaves the decals and the timers as they are.
std::vector<std::string> EffectStepsOf(int32_t ticks) {
    std::vector<std::string> steps = {"weather " + std::to_string(ticks)};
    if (ticks != 0) {
        steps.push_back("decals " + std::to_string(ticks));
        steps.push_back("timers " + std::to_string(ticks));
    }
    return steps;
}

std::vector<std::string> SimulationSteps(int32_t ticks) {
    std::vector<std::string> steps;
    for (const char* name : {"updateCinematics", "updateEntityWorld", "updateNetworkPlayers"}) {
        std::string step = name;
        step += ' ';
        step += std::to_string(ticks);
        steps.push_back(step);
    }
    return steps;
}

TEST_F(Frame, StepsEverySubsystemInOrder) {
    // Half of the frame's 20 ticks is 10. In the list below, the simulation's lines carry 10 while
    // input, session, interface and sound keep 20.
    SetTimeScale(0.5f);
    EXPECT_TRUE(map->UpdateFrame(20));
    std::vector<std::string> expected = {
        "dispatchQueuedMessages", "inputUpdate 20 active idle", "updateSession 20",
        "updateCinematicChange", "updatePause"};
    for (const std::string& step : SimulationSteps(10)) expected.push_back(step);
    // The viewports' update ends with the full-screen interface's.
    for (const char* step : {"updateInterface 20", "pruneInactiveEntities", "sendGameStateToPeers",
                             "updateSoundSystem 20 1 sounds", "updatePause"}) {
        expected.push_back(step);
    }
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(EffectSteps(), EffectStepsOf(10));
}

TEST_F(Frame, APausedMapRunsNoSimulationAndEndsOnlyOnceUnpaused) {
    // The end is requested while the map is paused, so the first frame must still return true.
    // Once the pause is lifted, the same request makes UpdateFrame return false, but only after a
    // full simulation step of 20 ticks.
    map->SetFlags(gcMap::kPaused | gcMap::kEndRequested, true);
    EXPECT_TRUE(map->UpdateFrame(20));
    EXPECT_TRUE(SimulationCalls().empty());
    EXPECT_TRUE(EffectSteps().empty());
    for (const char* step : {"updateInterface 20", "pruneInactiveEntities", "updateSoundSystem 20 1 sounds"}) {
        EXPECT_EQ(kit::Recorder().Count(step), 1) << step;
    }
    EXPECT_EQ(kit::Recorder().Count("updatePause"), 2);
    map->SetFlags(gcMap::kPaused, false);
    EXPECT_FALSE(map->UpdateFrame(20));
    EXPECT_EQ(SimulationCalls(), SimulationSteps(20));
    EXPECT_EQ(EffectSteps(), EffectStepsOf(20));
}

TEST_F(Frame, TheDebugGateHoldsTheSimulationUntilAStepIsAsked) {
    struct Case {
        const char* name;
        uint8_t debug;
        bool freeCamera;
        float hold;       // control 12 on pad 1
        uint8_t step;     // control 13 pressed on pad 2
        bool runs;
    };
    // The gate closes only with debug mode on and the free camera active. It then needs the hold
    // control, for which 0.5 is already enough, or a press of the step control; with neither, the
    // simulation stands still.
    const Case cases[] = {
        {"DebugOff", 0, true, 0.0f, 0, true},          {"NoFreeCamera", 1, false, 0.0f, 0, true},
        {"HeldAtHalf", 1, true, 0.5f, 0, true},        {"StepPressed", 1, true, 0.0f, 1, true},
        {"Neither", 1, true, 0.0f, 0, false},
    };
    for (const Case& c : cases) {
        // Fresh records for each case keep a held or pressed control of the previous one from
        // opening the gate.
        eInputRecords& records = FreshInput();
        records.gamepads[1].controls[kDebugHoldControl].value = c.hold;
        records.gamepads[2].controls[kDebugStepControl].pressed = c.step;
        DebugModeEnabled = c.debug;
        ::Viewports[0].cameraState.freeCamera = c.freeCamera ? 1 : 0;
        Calls().clear();
        map->UpdateFrame(20);
        EXPECT_EQ(!SimulationCalls().empty(), c.runs) << c.name;
        EXPECT_EQ(EffectSteps(), c.runs ? EffectStepsOf(20) : std::vector<std::string>{}) << c.name;
    }
}

TEST_F(Frame, ScaledTicksRoundHalfAwayFromZeroAndTheSimulationNeverRunsBackwards) {
    struct Case {
        float scale;
        int32_t scaled;
        int32_t simulation;
    };
    // 20 ticks times 0.625 is 12.5, which rounds to 13, and -12.5 rounds to -13. The simulation's
    // count is then raised to at least 0.
    for (const Case& c : {Case{0.5f, 10, 10}, Case{0.625f, 13, 13}, Case{0.0f, 0, 0}, Case{-1.0f, -20, 0},
                          Case{-0.625f, -13, 0}}) {
        SetTimeScale(c.scale);
        EXPECT_EQ(GetScaledTicks(), c.scaled) << c.scale;
        EXPECT_EQ(GetSimulationTicks(), c.simulation) << c.scale;
        EXPECT_FLOAT_EQ(GetTimeScale(), c.scale);
        Calls().clear();
        map->UpdateFrame(20);
        // Zero ticks are not the same as a pause: the simulation's steps are still called, each
        // with 0, and the wind still blends.
        EXPECT_EQ(SimulationCalls(), SimulationSteps(c.simulation)) << c.scale;
        EXPECT_EQ(EffectSteps(), EffectStepsOf(c.simulation)) << c.scale;
        EXPECT_EQ(kit::Recorder().Count("updateInterface 20"), 1);
    }
}

TEST_F(Frame, FrameModeOneGivesTenTicks) {
    SetFrameMode(1);
    SetTimeScale(1.0f);
    EXPECT_EQ(GetTicksPerFrame(), 10);
    EXPECT_EQ(GetScaledTicks(), 10);
    SetFrameMode(0);
    // Back in mode 0 at scale 1, a frame is worth the 20 ticks that the other tests' expectations
    // rest on.
    SetTimeScale(1.0f);
    EXPECT_EQ(GetScaledTicks(), 20);
}

TEST_F(Frame, SaveRequestsRunBeforeTheOtherSimulationSteps) {
    // With both requests standing, only the save runs in this frame. The restore is then asked for
    // alone, to show that it takes the same first place.
    game->settings.requestWord = gcGameSettings::kSaveRequested | gcGameSettings::kRestoreRequested;
    map->UpdateFrame(20);
    EXPECT_EQ(SimulationCalls().front(), "runSaveOperation 20");
    EXPECT_EQ(kit::Recorder().Count("runRestore 20"), 0);
    Calls().clear();
    game->settings.requestWord = gcGameSettings::kRestoreRequested;
    map->UpdateFrame(20);
    EXPECT_EQ(SimulationCalls().front(), "runRestore 20");
}

TEST_F(Frame, WithReplicationOffQueuedTrafficIsFlushedAndNoStateIsSent) {
    NetworkSessionFlags = NetworkSessionConfigured;
    kit::Recorder().hasNetwork = true;
    map->UpdateFrame(20);
    EXPECT_EQ(kit::Recorder().Count("flushAll"), 1);
    EXPECT_TRUE(kit::Recorder().Matching({"sendGameStateToPeers"}).empty());
}

TEST_F(Frame, APlayingCinematicCountsNoIdleTimeAndTheShownViewportsListen) {
    map->SetFlags(gcMap::kCinematicLocal | gcMap::kStreamedCinematicRuns, true);
    ASSERT_FALSE(SetViewportLayout(1));  // two viewports shown
    map->UpdateFrame(20);
    // An ordinary frame records "inputUpdate 20 active idle"; while a cinematic plays, the last
    // word has to be missing.
    EXPECT_EQ(kit::Recorder().Count("inputUpdate 20 active"), 1);
    EXPECT_EQ(kit::Recorder().Count("updateSoundSystem 20 2 sounds"), 1);
}

TEST_F(Frame, TheCoinKeyRunsOnCoinDrop) {
    trace.Mark(game->GetEvent(gcGame::OnCoinDrop), 7);
    // A frame without the key comes first, to show that the event does not run by itself.
    map->UpdateFrame(20);
    EXPECT_EQ(trace.Order(), "");
    input->keyboard.controls[kCoinKeyControl].pressed = 1;
    map->UpdateFrame(20);
    EXPECT_EQ(trace.Order(), "7");
}

TEST_F(Frame, TwoPadsChangedRunOnControllerChangedOnce) {
    trace.Mark(game->GetEvent(gcGame::OnControllerChanged), 1);
    input->gamepads[0].presenceChanged = 1;
    input->gamepads[3].presenceChanged = 1;
    game->DispatchControllerEvents(20);
    // Had the event run once for each changed pad, the order would hold two marks.
    EXPECT_EQ(trace.Order(), "1");
}

TEST_F(Frame, TwoUsersChangedRunOnConsoleUserChangedTwicePadZeroFirst) {
    // pads = pads x 10 + Param1 + 1: the pads' numbers in run order.
    kit::ScriptKit& script = trace.script;
    gcVariable* pads = script.Variable("pads");
    kit::ScriptKit::Append(game->GetEvent(gcGame::OnConsoleUserChanged).list,
                           {script.Set(script.Var(pads), script.Number(10.0f), gcDoSetValue::kMultiply),
                            script.Set(script.Var(pads), script.Param(1), gcDoSetValue::kAdd),
                            script.Set(script.Var(pads), script.Number(1.0f), gcDoSetValue::kAdd)});
    UserSlots.statusMasks[kUserStatusChanged] = 0x5;  // pads 0 and 2
    UserSlots.statusMasks[kUserStatusChangedPair] = 0x7;
    game->DispatchControllerEvents(20);
    // Starting from 0, pad 0 gives 0 x 10 + 0 + 1 = 1, then pad 2 gives 1 x 10 + 2 + 1 = 13. The
    // opposite order would give 31, and a single run 1 or 3.
    EXPECT_FLOAT_EQ(pads->value, 13.0f);
    EXPECT_EQ(UserSlots.statusMasks[kUserStatusChanged], 0);
    // Dispatching clears the bits of the pads it handled: 0x7 without 0x5 leaves 0x2, the bit of
    // pad 1, whose user had not changed.
    EXPECT_EQ(UserSlots.statusMasks[kUserStatusChangedPair], 0x2);
}

TEST_F(Frame, NoControllerEventRunsWhileScriptsAreDisabled) {
    trace.Mark(game->GetEvent(gcGame::OnControllerChanged), 1);
    trace.Mark(game->GetEvent(gcGame::OnConsoleUserChanged), 2);
    input->gamepads[1].presenceChanged = 1;
    UserSlots.statusMasks[kUserStatusChanged] = 0x1;
    // The count is lowered only around the dispatch and raised again at once, since it is shared
    // by all scripts.
    --ScriptEnableCount;
    game->DispatchControllerEvents(20);
    ++ScriptEnableCount;
    EXPECT_EQ(trace.Order(), "");
    // The change is kept, not consumed, while scripts are disabled.
    EXPECT_EQ(UserSlots.statusMasks[kUserStatusChanged], 0x1);
}

TEST_F(Frame, BatteryLowPulsesWhenTheIdleCountdownStandsAtItsStart) {
    trace.Mark(game->GetEvent(gcGame::OnControllerBatteryLow), 4);
    eConfigBase engine;
    engine.idleTimeout = 300.0f;
    // The countdown's start is the timeout times 600 ticks: 300 x 600 = 180000. One frame of 20
    // ticks further down, the pulse is already over.
    input->gamepads[2].idleCountdown = 300 * 600;
    EXPECT_TRUE(IsBatteryLowPulse(2));
    EXPECT_FALSE(IsBatteryLowPulse(1));
    // Index 4 lies past the last gamepad and must answer false.
    EXPECT_FALSE(IsBatteryLowPulse(4));
    game->DispatchControllerEvents(20);
    EXPECT_EQ(trace.Order(), "4");
    input->gamepads[2].idleCountdown = 300 * 600 - 20;
    EXPECT_FALSE(IsBatteryLowPulse(2));
    // With a timeout of 0 the start is 0 as well, so a countdown of 0 would match it; a zero
    // timeout must nevertheless give no pulse.
    engine.idleTimeout = 0.0f;
    input->gamepads[2].idleCountdown = 0;
    EXPECT_FALSE(IsBatteryLowPulse(2));
}

TEST(gcMap, ACinematicPlaysWithBothStreamedFlagsOrTheQueuedLocalOne) {
    struct Case {
        uint32_t flags;
        bool playing;
    };
    gcMap map;
    for (const Case& c : {Case{0, false}, Case{gcMap::kCinematicLocal, false}, Case{gcMap::kStreamedCinematicRuns, false},
                          Case{gcMap::kCinematicLocal | gcMap::kStreamedCinematicRuns, true},
                          Case{gcMap::kQueuedCinematicLocal, true}}) {
        // The pause bit has nothing to do with cinematics. It is set beforehand to show that
        // setting and clearing the case's flags leaves other bits alone.
        map.mapFlags = gcMap::kPaused;
        map.SetFlags(c.flags, true);
        EXPECT_EQ(map.IsCinematicPlaying(), c.playing) << c.flags;
        map.SetFlags(c.flags, false);
        EXPECT_EQ(map.mapFlags, gcMap::kPaused);
    }
}

}  // namespace
