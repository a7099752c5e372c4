/*
 * Drives whole game sessions, single maps and bare map frames through recorded services and checks
 * which calls they make, in what order and how often. The fixtures build on each other: the first
 * supplies a game with two maps, the next writes game data to a folder and lets the session load
 * it, the last adds a frame limit and the real event pump. How long a run lasts is set through the
 * recorder's pump passes and its pump hook, which have to be in place before the run starts. Lines
 * caught from the flow log are the second source of evidence.
 */
#include "game/flow/gcGameSession.h"

#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRunLimit.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcViewport.h"
#include "cCore/cRunLimit.h"
#include "platform/window/EventPump.h"
#include "tests/kit/QueueEventSource.h"
#include "game/script/gcResource.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The recorder and the log print an id as two words of eight hex digits, so this one appears as
// 0000005A00000001 in the expected strings below, and kOther as 0000005B00000002.
const cGUID kStart{0x5A, 1};
const cGUID kOther{0x5B, 2};

// Collects the flow log in lines and sets the global start-up state to known values: command line,
// restart flags, start-up regions and primary controller. Sessions read or change these globals,
// so what one test leaves behind would otherwise decide the result of the next.
class Sessions : public FlowTest {
protected:
    void SetUp() override {
        InitViewports();  // before the recording starts; a whole session makes them again
        FlowTest::SetUp();
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        SetCommandLine("");
        SetRestartRequest(0);
        SetRestarted(0);
        StartUpRegionIds[0] = StartUpRegionIds[1] = {};
        StartUpRegionSetGroup = StartUpRegionSet = -1;
        PrimaryController = 0;
    }
    void TearDown() override {
        SetCommandLine(nullptr);
        SetRestartRequest(0);
        SetRestarted(0);
        // SetUp doesn't reset these flags; a test that marks a network session as running relies
        // on this line to undo it.
        NetworkSessionFlags = 0;
        // The sink holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
    }

    // The start map is entry 1, not entry 0. That way a test can tell a map picked by index 0, or
    // by a fallback to the first entry, from the start map. A game that can't be created is
    // recorded as a failure and gives null.
    gcGame* MakeGame() {
        game = CreateGame();
        EXPECT_NE(game, nullptr);
        if (game == nullptr) return nullptr;
        game->startMap = kStart;
        EXPECT_TRUE(game->maps.Resize(2));
        game->maps[0] = kOther;
        game->maps[1] = kStart;
        return game;
    }
    // Maps of the wanted id that end at their first frame.
    static void LoadEndingMaps() {
        // Each call has to hand out a new map: the session deletes a map after its run, so a
        // shared one would be deleted twice.
        kit::Recorder().findOrLoadMap = [](const cGUID& id) {
            gcMap* map = new gcMap();
            map->id = id;
            map->SetFlags(gcMap::kEndRequested, true);
            return map;
        };
    }
    std::vector<std::string> lines;
};

// One command line and the state it should lead to: the wanted map, the two start-up region ids
// and the region set with its group. A null id or -1 means that nothing was chosen.
struct OptionCase {
    const char* name;
    const char* commandLine;
    cGUID wanted;
    cGUID regions[2];
    int32_t group;
    int32_t set;
};

// In the game used here /map=1 picks kStart by its index, while /map=2 lies past the two entries
// and ends at the same id as the fallback. A region id of up to eight digits fills the first word
// alone: ab gives {0xAB, 0}. A region set other than -1 wins over single regions, so /region0=12
// with /regionSet=2 leaves both region ids null. A sign, a letter that is no hex digit or a
// seventeenth digit makes the whole region id null.
const OptionCase kOptions[] = {
    {"None", "", kStart, {}, -1, -1},
    {"ConnectAlonePicksTheFirstMap", "/connect=10.0.0.2", kOther, {}, -1, -1},
    {"MapOutsideTheList", "/map=2", kStart, {}, -1, -1},
    {"MapNotANumberIsEntryZero", "/map=arena", kOther, {}, -1, -1},
    {"MapByIndex", "/map=1", kStart, {}, -1, -1},
    {"Regions", "/region0=0000001200000034 /region1=ab", kStart, {{0x12, 0x34}, {0xAB, 0}}, -1, -1},
    {"RegionSetMinusOneIsIgnored", "/region0=12 /regionSet=-1 /regionSetGroup=3", kStart, {{0x12, 0}, {}}, -1, -1},
    {"RegionSetClearsTheRegions", "/region0=12 /regionSet=2 /regionSetGroup=3", kStart, {{}, {}}, 3, 2},
    {"RegionSetWithoutGroup", "/regionSet=4", kStart, {}, -1, 4},
    {"MalformedHex", "/region0=12zz34 /region1=-5", kStart, {}, -1, -1},
    {"OverlongHex", "/region0=00000012000000340", kStart, {}, -1, -1},
};

// GoogleTest finds this overload through the argument's namespace and prints a failed case by its
// name instead of as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class Options : public Sessions, public testing::WithParamInterface<OptionCase> {};

TEST_P(Options, ChooseTheMapAndTheStartRegions) {
    const OptionCase& c = GetParam();
    SetCommandLine(c.commandLine);
    MakeGame();
    // The map and the regions are chosen before the first pump, so zero passes are enough to see
    // the choice.
    Recorder().pumpPasses = 0;  // no map runs
    EXPECT_TRUE(RunGame(game));
    EXPECT_EQ(game->wantedMap, c.wanted);
    EXPECT_TRUE(game->wantedLoadingScreen.IsNull());
    EXPECT_EQ(StartUpRegionIds[0], c.regions[0]);
    EXPECT_EQ(StartUpRegionIds[1], c.regions[1]);
    EXPECT_EQ(StartUpRegionSetGroup, c.group);
    EXPECT_EQ(StartUpRegionSet, c.set);
    // Just the low bit is checked; the other bits of the serial may hold anything here.
    EXPECT_EQ(game->loadSerial & 1u, 1u);
}

INSTANTIATE_TEST_SUITE_P(gcGameSession, Options, testing::ValuesIn(kOptions), kit::CaseName());

// The first eight digits make word0 and up to eight more make word1, each read as a number of its
// own. So 123456789 splits into 12345678 and 9, and the 9 is not shifted up to fill its word. A
// leading blank, a 0x prefix, an empty string and null all give the null id.
TEST(gcGameSession, RegionIdsParseAsTwoHexWords) {
    EXPECT_EQ(ParseRegionId("0000001200000034"), (cGUID{0x12, 0x34}));
    EXPECT_EQ(ParseRegionId("FFFFFFFF"), (cGUID{0xFFFFFFFF, 0}));
    EXPECT_EQ(ParseRegionId("123456789"), (cGUID{0x12345678, 0x9}));
    EXPECT_EQ(ParseRegionId(""), cGUID{});
    EXPECT_EQ(ParseRegionId(nullptr), cGUID{});
    EXPECT_EQ(ParseRegionId(" 12"), cGUID{});
    EXPECT_EQ(ParseRegionId("0x12"), cGUID{});
}

// Entry 0 is not the start map, so asking for it counts as a direct choice. The session then makes
// the first gamepad the primary controller: a reported 2 stays 2, and a reported -1 becomes 0. The
// 7 set beforehand shows that the old value is really replaced.
TEST_F(Sessions, ADirectlyChosenMapTakesTheFirstPadAndScansTheSaves) {
    for (int32_t pad : {-1, 2}) {
        SetCommandLine("/map=0");
        // Without this the second pass would count the scan of the first one too.
        Recorder().calls.clear();
        Recorder().firstGamepad = pad;
        PrimaryController = 7;
        MakeGame();
        Recorder().pumpPasses = 0;
        RunGame(game);
        EXPECT_EQ(PrimaryController, pad < 0 ? 0 : pad);
        EXPECT_EQ(Recorder().Count("scanSaveGames"), 1);
    }
    // The start map is no direct choice: nothing is scanned.
    SetCommandLine("/map=1");
    Recorder().calls.clear();
    MakeGame();
    Recorder().pumpPasses = 0;
    RunGame(game);
    EXPECT_EQ(Recorder().Count("scanSaveGames"), 0);
}

// With zero pump passes nothing but the start and the end of the session is left to record. The
// fades must be reset before the front end starts, and the session must be ended although no map
// ran.
TEST_F(Sessions, TheStartMapRunsTheFrontEndAndACinematicOptionSetsCinematicMode) {
    SetCommandLine("/cinematic");
    MakeGame();
    // The mark adds its number to the trace when the event fires, so an order of "1" means that it
    // fired exactly once.
    trace.Mark(game->GetEvent(gcGame::OnGameStarted), 1);
    game->defaultCursor = cObjectHandle{0x10009};
    Recorder().pumpPasses = 0;
    RunGame(game);
    EXPECT_EQ(trace.Order(), "1");
    EXPECT_TRUE(game->IsCinematicMode());
    EXPECT_EQ(GetInputRecords().mouse.cursorSprite.value, 0x10009u);
    EXPECT_EQ(NetworkErrorCallback, nullptr);
    EXPECT_EQ(NetworkConnectionEstablishedCallback, RunOnNetworkConnectionEstablished);
    // The viewports' reset resets the full-screen fades twice.
    EXPECT_EQ(Recorder().Matching({"resetFades", "startFromOptions", "endSession"}),
              (std::vector<std::string>{"resetFades", "resetFades", "startFromOptions", "endSession"}));
}

TEST_F(Sessions, WithNoWantedMapTheSessionIdlesOnABlackScreen) {
    MakeGame();
    // A null start map and no map option leave the session with nothing to load. It then keeps
    // pumping, and the limited passes are what ends the loop.
    game->startMap = {};
    Recorder().hasNetwork = true;
    Recorder().pumpPasses = 4;  // the front end's pass, then three idle passes
    EXPECT_TRUE(RunGame(game));
    EXPECT_EQ(Recorder().Count("updateSession 20"), 3 + 1);  // and the front end's frame
    EXPECT_EQ(Recorder().Count("videoClearScreen"), 3 + 1);
    EXPECT_EQ(Recorder().Count("flushAll"), 3 + 1);
    EXPECT_TRUE(Recorder().Matching({"findOrLoadMap"}).empty());
}

// A map that ends without naming another one stays the wanted map, so the session loads it afresh.
// Nothing in the session breaks this cycle; the hook does, once the third map session has begun.
TEST_F(Sessions, AMapStillWantedWhenItEndsRunsAgain) {
    MakeGame();
    LoadEndingMaps();
    Recorder().onPump = [&] {
        if (Recorder().Count("beginMapSession") == 3) Recorder().pumpPasses = 0;
    };
    EXPECT_TRUE(RunGame(game));
    EXPECT_EQ(Recorder().Count("findOrLoadMap 0000005A00000001"), 3);
    EXPECT_EQ(GetCurrentMap(), nullptr);  // each map is deleted after its run
}

// The recorder finds no map unless a test supplies one. The wanted map is the start map itself
// here, so there is nothing to fall back to: one attempt, one line in the log, and false as the
// result.
TEST_F(Sessions, AStartMapThatFailsToLoadEndsTheSessionWithALine) {
    MakeGame();
    EXPECT_FALSE(RunGame(game));
    EXPECT_EQ(Recorder().Count("findOrLoadMap 0000005A00000001"), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "start map 0000005A00000001 failed to load"), lines.end());
}

// A map other than the start map gets several attempts and is then replaced by the start map, with
// a single line in the log. The hook lets the start map begin twice, which shows that the fallback
// changes the wanted map too and doesn't go back to the one that failed.
TEST_F(Sessions, AnotherMapThatFailsToLoadIsTriedThreeTimesThenTheStartMapRuns) {
    SetCommandLine("/map=0");
    MakeGame();
    kit::Recorder().findOrLoadMap = [](const cGUID& id) -> gcMap* {
        if (id != kStart) return nullptr;
        gcMap* map = new gcMap();
        map->id = id;
        map->SetFlags(gcMap::kEndRequested, true);
        return map;
    };
    Recorder().onPump = [&] {
        if (Recorder().Count("beginMapSession") == 2) Recorder().pumpPasses = 0;
    };
    EXPECT_TRUE(RunGame(game));
    EXPECT_EQ(Recorder().Count("findOrLoadMap 0000005B00000002"), gcMap::kStreamingAttempts);
    EXPECT_EQ(Recorder().Count("findOrLoadMap 0000005A00000001"), 2);  // still wanted after its first run
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "map 0000005B00000002 failed to load; the start map is loaded instead"),
              1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "map 0000005A00000001 loaded"), lines.end());
}

// The pump stops once the load has been tried, so the session meets the quit and the failed load
// together. The quit wins: the result is true and no failure is logged, whereas the same failed
// load with a running pump gives false.
TEST_F(Sessions, AQuitDuringAFailedLoadIsAnOrderlyEnd) {
    MakeGame();
    Recorder().onPump = [&] {
        if (Recorder().Count("findOrLoadMap 0000005A00000001") == 1) Recorder().pumpPasses = 0;
    };
    EXPECT_TRUE(RunGame(game));
    EXPECT_TRUE(lines.empty());
}

// The map's own ended event must fire before the game's, as the marks 1 and 2 show. Two names in
// the filter are missing from the expected list: drawInterface, because a map whose end is already
// requested draws no frame, and endSession, because a map that ends by its own flag leaves the
// session open.
TEST_F(Sessions, RunMapStepsInOrder) {
    MakeGame();
    trace.Mark(game->GetEvent(gcGame::OnMapEnded), 2);
    // All four low bits are set to show which ones the run clears: 0xF becomes 0xC, so bits 0 and
    // 1 go while bits 2 and 3 stay.
    game->settings.requestWord = 0xF;
    gcMap* map = new gcMap();
    trace.Mark(map->events[gcMap::OnMapEnded], 1);
    map->SetFlags(gcMap::kEndRequested | gcMap::kPeersLoaded, true);
    RunMap(map);
    EXPECT_EQ(Recorder().Matching({"beginMapSession", "dispatchQueuedMessages", "drawInterface", "endSession",
                                   "endCurrentStreamedCinematic", "hideAndDeleteAllDialogs",
                                   "broadcastNextMap", "setConnectionFilterBits", "resetFades",
                                   "stopAllSoundChannels", "resetSoundCategoryFaders", "resetEntitySyncRecords"}),
              (std::vector<std::string>{"beginMapSession", "dispatchQueuedMessages",
                                        "endCurrentStreamedCinematic", "hideAndDeleteAllDialogs", "broadcastNextMap",
                                        "setConnectionFilterBits 0 65535", "resetFades", "resetFades",
                                        "stopAllSoundChannels", "resetSoundCategoryFaders", "resetEntitySyncRecords -1"}));
    EXPECT_EQ(trace.Order(), "12");
    EXPECT_EQ(game->settings.requestWord, 0xCu);
    EXPECT_EQ(map->mapFlags & (gcMap::kRunning | gcMap::kPeersLoaded), 0u);
    EXPECT_EQ(ScriptEnableCount, 1);
    // RunMap leaves the map to its caller, unlike a session, which deletes the maps it has loaded.
    delete map;
}

// The map never asks to end here. Its frames stop because the pump runs out after two passes,
// which counts as a quit, and so the session is ended along with the map.
TEST_F(Sessions, AMapThatEndsByTheStoppedPumpEndsTheSessionToo) {
    MakeGame();
    NetworkSessionFlags = NetworkSessionRunning;  // not this machine's session: nothing is broadcast
    gcMap* map = new gcMap();
    Recorder().pumpPasses = 2;
    RunMap(map);
    EXPECT_EQ(Recorder().Count("endSession"), 1);
    EXPECT_EQ(Recorder().Count("broadcastNextMap"), 0);
    delete map;
}

// Three passes give three updates and three drawn frames. In the second half the end flag is
// raised during the second pump, so the second update already sees it and its drawing is skipped:
// two updates, one frame.
TEST_F(Sessions, EachDrawnFrameHasOneUpdateAndAnEndingUpdateDrawsNothing) {
    MakeGame();
    gcMap* map = new gcMap();
    Recorder().pumpPasses = 3;
    RunMapFrames(map);
    EXPECT_EQ(Recorder().Count("dispatchQueuedMessages"), 3);
    EXPECT_EQ(Recorder().FramesDrawn(), 3);
    EXPECT_EQ(Recorder().Count("fastForwardSkippedCinematic"), 3);
    EXPECT_EQ(Recorder().Count("videoPresent"), 3);
    EXPECT_EQ(Recorder().calls.back(), "videoClearScreen");
    // The hook below counts pumps from the start of the second run, so the calls of the first have
    // to go.
    Recorder().calls.clear();
    // Minus one puts no bound on the passes, so this run ends by the map's flag.
    Recorder().pumpPasses = -1;
    Recorder().onPump = [&] {
        if (Recorder().Count("pumpMessages") == 2) map->SetFlags(gcMap::kEndRequested, true);
    };
    RunMapFrames(map);
    EXPECT_EQ(Recorder().Count("dispatchQueuedMessages"), 2);
    EXPECT_EQ(Recorder().FramesDrawn(), 1);
    delete map;
}

// ---- whole sessions, with the game object read from its file ----

class WholeSessions : public Sessions {
protected:
    void SetUp() override {
        Sessions::SetUp();
        delete game;  // writing the data makes a game of its own
        game = nullptr;
        // The data folder is global. The one in use is kept so that TearDown can restore it for
        // the tests that follow.
        saved = DataFolder();
        ASSERT_TRUE(kit::WriteFlowData(root.Path(), kStart, {kStart}, false));
    }
    void TearDown() override {
        static_cast<void>(SetDataFolder(saved.c_str()));
        Sessions::TearDown();
    }

    kit::TempFolder root;
    std::string saved;
};

// The restart is asked for in the first map's first frame. It ends that session, and a second one
// loads the game from its file again. The restarted flag reads 1 while the second session runs and
// is back at 0 after the ordinary quit.
TEST_F(WholeSessions, ARestartDuringAMapStartsAFreshSession) {
    // These maps never ask to end, so a restart request or a stopped pump has to end them.
    kit::Recorder().findOrLoadMap = [](const cGUID& id) {
        gcMap* map = new gcMap();
        map->id = id;
        return map;
    };
    uint8_t restartedSeen = 0;
    bool restartAsked = false;
    // The sessions publish the viewports before their first pump.
    ::Viewports = nullptr;
    bool viewportsBeforeTheGame = false;
    Recorder().onPump = [&] {
        // The first pump alone is looked at, because viewports made later in the session would
        // hide that they were missing at its start.
        if (Recorder().Count("pumpMessages") == 1) viewportsBeforeTheGame = ::Viewports != nullptr;
        const int32_t maps = Recorder().Count("beginMapSession");
        // The hook runs at each pump, so restartAsked makes sure that the request is made once.
        if (!restartAsked && maps == 1 && Recorder().Count("dispatchQueuedMessages") == 1) {
            restartAsked = true;
            SetRestartRequest(1);
        }
        if (maps == 2) {
            restartedSeen = GetRestarted();
            Recorder().pumpPasses = 0;
        }
    };
    EXPECT_TRUE(RunGameSessions());
    EXPECT_EQ(restartedSeen, 1);
    EXPECT_EQ(GetRestarted(), 0);
    EXPECT_TRUE(viewportsBeforeTheGame);
    EXPECT_EQ(Recorder().Count("loadLoadingScreen 0000000100000001"), 2);  // each session loads its game
    EXPECT_GE(Recorder().Count("endSession"), 2);
    EXPECT_EQ(GetCurrentGame(), nullptr);
}

TEST_F(WholeSessions, AGameObjectThatFailsToLoadEndsWithALine) {
    // The rest of the data stays in place, so the failure is that of loading the game object.
    std::filesystem::remove(root / "Games/0000000100000001.gam");
    EXPECT_FALSE(RunGameSessions());
    const std::string failed = "game object 0000000100000001 failed to load from " + (root / "Games/0000000100000001.gam");
    EXPECT_NE(std::find(lines.begin(), lines.end(), failed), lines.end());
    EXPECT_EQ(GetCurrentGame(), nullptr);
    EXPECT_EQ(Recorder().Count("beginMapSession"), 0);
}

// ---- the run limit ----

// A bounded run: the limit's presents, then the quit the pump meets.
class LimitedRun : public WholeSessions {
protected:
    void SetUp() override {
        WholeSessions::SetUp();
        // No test puts an event into this queue, so when the real pump reports a quit, it is the
        // one posted by the run itself.
        platform::GetEventPump().SetSource(&events);
        // The count of presented frames outlives a test and would otherwise carry over into this
        // run.
        ResetPresentedFrames();
        kit::Recorder().findOrLoadMap = [](const cGUID& id) {
            gcMap* map = new gcMap();
            map->id = id;
            return map;
        };
        // The recorded pump meets the real pump's quit message; 20 frames at most.
        Recorder().onPump = [&] {
            if (platform::GetEventPump().DispatchPending() || Recorder().FramesDrawn() == 20) {
                Recorder().pumpPasses = 0;
            }
        };
    }
    void TearDown() override {
        SetRunLimit({});
        ResetPresentedFrames();
        // The pump outlives the fixture and must let go of the queue before that member is
        // destroyed.
        platform::GetEventPump().SetSource(nullptr);
        WholeSessions::TearDown();
    }
    // Keeps the lines that start with one of four prefixes and cuts each at its first " in ", so
    // that figures which differ from run to run don't disturb the comparison: "demo run: 3 frames
    // in ..." is kept as "demo run: 3 frames". A line without " in " stays whole, since substr
    // takes everything up to npos.
    std::vector<std::string> Milestones() const {
        std::vector<std::string> found;
        for (const std::string& line : lines) {
            // A search backwards from position 0 can match at the very start alone, which makes
            // this a prefix test.
            if (line.rfind("game ", 0) == 0 || line.rfind("map ", 0) == 0 || line.rfind("demo run: ", 0) == 0 ||
                line.rfind("frame ", 0) == 0) {
                found.push_back(line.substr(0, line.find(" in ")));
            }
        }
        return found;
    }

    kit::QueueEventSource events;
};

// No fourth frame may be drawn before the quit takes effect. The run's figures are logged before
// the map's end line, because the limit is reached while the map is still running.
TEST_F(LimitedRun, TheQuitIsPostedRightAfterTheLimitsPresentAndTheMilestonesAreLogged) {
    SetRunLimit({3, ""});
    EXPECT_TRUE(RunGameSessions());
    EXPECT_EQ(Recorder().FramesDrawn(), 3);  // the loading loops present frames of their own
    EXPECT_EQ(PresentedFrameCount(), 3);
    EXPECT_EQ(Milestones(), (std::vector<std::string>{"game 0000000100000001 loaded", "map 0000005A00000001 loaded",
                                                      "map 0000005A00000001 started: 0 active entities",
                                                      "demo run: 3 frames",
                                                      "map 0000005A00000001 ended after 3 frames"}));
    const auto run = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("demo", 0) == 0; });
    ASSERT_NE(run, lines.end());
    EXPECT_NE(run->find(" frames per second, "), std::string::npos) << *run;
    EXPECT_NE(run->find(" ms of work per frame ("), std::string::npos) << *run;
    EXPECT_NE(run->find(" unpaced)"), std::string::npos) << *run;
    // The frames' work: its median never above its 95th percentile.
    double median = -1.0, slowest = -1.0;
    const size_t figures = run->find(", median ");
    // The test must stop here on npos, because the position serves as an offset into the string
    // right below.
    ASSERT_NE(figures, std::string::npos) << *run;
    // The result is the number of values stored, so 2 means that both figures were found behind
    // their labels.
    ASSERT_EQ(std::sscanf(run->c_str() + figures, ", median %lf ms, 95th percentile %lf ms", &median, &slowest), 2)
        << *run;
    EXPECT_GE(median, 0.0);
    EXPECT_LE(median, slowest);
}

TEST_F(LimitedRun, WithoutAPictureToWriteTheRunStillEndsAfterTheLimit) {
    kit::TempFolder out;
    // The installed services are copied, changed in one entry and installed again, so the
    // recorder's other entries stay in use.
    gcEntityFlowServices entities = FlowServices().entities;
    // One entity is reported so that the start line has to use the singular, where the test above
    // expects "0 active entities".
    entities.activeEntities = [](cObject**, int32_t capacity) { return capacity > 0 ? 1 : 0; };
    InstallEntityFlowServices(entities);
    SetRunLimit({2, out / "frame.png"});  // no video device here: nothing to write
    EXPECT_TRUE(RunGameSessions());
    EXPECT_EQ(Recorder().FramesDrawn(), 2);
    EXPECT_FALSE(std::filesystem::exists(out / "frame.png"));
    EXPECT_EQ(Milestones(), (std::vector<std::string>{"game 0000000100000001 loaded", "map 0000005A00000001 loaded",
                                                      "map 0000005A00000001 started: 1 active entity",
                                                      "demo run: 2 frames",
                                                      "map 0000005A00000001 ended after 2 frames"}));
}

// The map's script variables as it ended, on the line after its end.
TEST_F(LimitedRun, AMapsVariablesArePrintedAsItEnds) {
    kit::Recorder().findOrLoadMap = [](const cGUID& id) {
        gcMap* map = new gcMap();
        map->id = id;
        cGroup* variables = map->groups[gcMap::kVariableGroupSlot];
        const struct {
            cGUID id;
            const char* name;
            float value;
        } rows[] = {{{90, 2}, "health", 40.0f}, {{90, 3}, "winner", 2.0f}, {{90, 4}, "tick", 0.5f}};
        for (const auto& row : rows) {
            cObject* made = variables != nullptr ? variables->CreateItem(gcVariable::GetStaticType(), &row.id,
                                                                         cMemPool::FindOwner(variables), false, true)
                                                 : nullptr;
            // Creation and cast can both give null. Such a row is left out, and the comparison at
            // the end then fails.
            if (gcVariable* variable = made != nullptr ? gcVariable::Cast(made) : nullptr) {
                variable->SetName(row.name);
                variable->value = row.value;
            }
        }
        return map;
    };
    kit::TempFolder out;
    SetRunLimit({2, out / "frame.png"});
    EXPECT_TRUE(RunGameSessions());
    const auto ended = std::find(lines.begin(), lines.end(), "map 0000005A00000001 ended after 2 frames");
    ASSERT_NE(ended, lines.end());
    ASSERT_NE(ended + 1, lines.end());
    // Values are printed in their short form: 40.0f as 40 and 0.5f as 0.5.
    EXPECT_EQ(*(ended + 1), "map 0000005A00000001 variables: health 40, winner 2, tick 0.5");
}

// No quit is posted without a limit, so the run goes on until the hook stops it. Four milestones
// remain where a limited run has five; the line with the run's figures is the one that is absent.
TEST_F(LimitedRun, WithoutALimitNothingIsPostedAndNothingSaid) {
    EXPECT_TRUE(RunGameSessions());
    EXPECT_EQ(Recorder().FramesDrawn(), 20);  // until the pump stops
    const std::vector<std::string> milestones = Milestones();
    ASSERT_EQ(milestones.size(), 4u);
    EXPECT_EQ(milestones[1], "map 0000005A00000001 loaded");
    EXPECT_EQ(milestones[3].rfind("map 0000005A00000001 ended after ", 0), 0u);
}

}  // namespace
