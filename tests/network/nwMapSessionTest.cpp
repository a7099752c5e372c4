// The map start without a network session: events in order, the early end,
// the cinematic option and a waiting restore; the pause of a busy interface
// and the peers' queries without peers.
#include "network/nwMapSession.h"

#include "cCore/cCommandLine.h"
#include "engine/video/eScene.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcRegion.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

namespace {

// Marks three events with digits: 1 for the game's start, 2 for the map's object-loaded event, 3
// for the map's start. The trace strings the digits together in the order the events run, so 213
// reads as loaded, game, map.
class MapSession : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        ResetCinematicSeams();
        SetCommandLine("");
        // The sink captures this fixture, so TearDown has to remove it before the fixture goes.
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        map = new gcMap();
        trace.Mark(game->GetEvent(gcGame::OnMapStarted), 1);
        trace.Mark(map->events[gcMap::OnObjectLoaded], 2);
        trace.Mark(map->events[gcMap::OnMapStarted], 3);
    }
    void TearDown() override {
        delete map;
        SetFlowLogSink(nullptr);
        SetCommandLine(nullptr);
        FlowTest::TearDown();
    }
    gcMap* map = nullptr;
    std::vector<std::string> lines;
};

// The plain case that the other tests vary: no session, no restore and no command-line option.
TEST_F(MapSession, ObjectLoadedThenTheGamesStartThenTheMapsStart) {
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "213");
    EXPECT_EQ(trace.first->value, 0.0f) << "not restoring";
}

TEST_F(MapSession, AMapAskedToEndRunsNoEvent) {
    // Set before the session begins, so not even the object-loaded event may run.
    map->SetFlags(gcMap::kEndRequested, true);
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "");
}

TEST_F(MapSession, AWaitingRestoreRunsOnlyTheGamesStartWithArgumentOne) {
    game->settings.requestWord = gcGameSettings::kRestoreWaitsForMap;
    BeginMapSession(map);
    // The map's own start, 3, is missing: a map about to be restored is not started afresh.
    EXPECT_EQ(trace.Order(), "21");
    EXPECT_EQ(trace.first->value, 1.0f);
    EXPECT_EQ(game->settings.requestWord, gcGameSettings::kRestoreWaitsForMap) << "no saved state to restore";
}

// With slot 0 holding the saved state, the restore is asked for again from it.
TEST_F(MapSession, AWaitingRestoreWithASavedStateRequestsTheRestoreFromSlotZero) {
    gcGameSettings& settings = game->settings;
    ASSERT_TRUE(settings.saveSlots.Resize(2));
    ASSERT_TRUE(settings.blocks.Resize(2));
    ASSERT_TRUE(settings.blockFlags.Resize(2, 0));
    // Marks slot 0 as holding a saved state; this is what separates the case from the one above.
    settings.blockFlags[0] = 1;
    // Starts at 1 so that the 0 expected below proves the slot was chosen by the call.
    settings.requestedBlock = 1;
    settings.requestWord = gcGameSettings::kRestoreWaitsForMap;
    BeginMapSession(map);
    // The waiting bit stays and the request bit is added to it.
    EXPECT_EQ(settings.requestWord, gcGameSettings::kRestoreWaitsForMap | gcGameSettings::kRestoreRequested);
    EXPECT_EQ(settings.requestedBlock, 0);
    EXPECT_TRUE(lines.empty());
}

TEST_F(MapSession, TheCinematicOptionTakesTheMapsStartAndEndsTheModeWithOneLine) {
    SetCommandLine("/cinematic 0000DE3000000001");
    // Set by hand, since BeginMapSession looks for the mode as well as the option and clears it
    // afterwards.
    game->gameFlags |= gcGame::kCinematicMode;
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "21");
    EXPECT_FALSE(game->IsCinematicMode());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("0000DE3000000001"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no configuration has it"), std::string::npos) << lines[0];
    // Drops the first run's digits, so the second order stands alone.
    trace.Clear();
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "213") << "the mode is over: the map starts as usual";
}

TEST_F(MapSession, ActivatesTheMapTurnsTheSessionlessFeaturesOnAndEmptiesThePendingBatch) {
    // Cleared first, because the mask is global and the bits may already be on, which would hide
    // whether the call sets them.
    RenderFeatureMask &= ~0x38u;
    // Leaves an entry in the pending batch whose object was never loaded, so the call has
    // something to empty.
    ASSERT_TRUE(AddObjectLoadEntry(kit::PlainObject::GetStaticType(), {0xB0, 1}, 0));
    BeginMapSession(map);
    EXPECT_TRUE(map->IsActive()) << "the map is activated";
    EXPECT_EQ(RenderFeatureMask & 0x38u, 0x38u);
    EXPECT_EQ(GetPendingBatchCount(), 0);
    EXPECT_EQ(trace.Order(), "213") << "an entry that did not load runs nothing of its own";
}

TEST_F(MapSession, ASlotRegionHearsItsLoadAfterTheMapsStartAndTheRegionStatesGo) {
    gcRegion* region = new gcRegion();
    map->regionSlots[1] = region;
    trace.Mark(region->onRegionLoaded, 4);
    // Any non-zero length will do; it shows that the region states are dropped.
    map->regionStateLength = 5;
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "2134");
    EXPECT_EQ(map->regionStateLength, 0);
    // The slot is emptied before the region is deleted, so the map never points at freed memory
    // when TearDown deletes it.
    map->regionSlots[1] = nullptr;
    delete region;
}

TEST_F(MapSession, AHostedStartRunsTheInGameLobbyBeforeTheStartEvents) {
    // Turned on beforehand, so that the 0 below shows a hosted start switching them off, the
    // opposite of a start without a session.
    RenderFeatureMask |= 0x38u;
    trace.Mark(game->GetEvent(gcGame::OnInGameLobbyStarted), 5);
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    BeginMapSession(map);
    // Global, so it is cleared as soon as the call returns and before any check.
    NetworkSessionFlags = 0;
    EXPECT_EQ(RenderFeatureMask & 0x38u, 0u);
    EXPECT_EQ(trace.Order(), "5213");
    EXPECT_EQ(map->mapFlags & gcMap::kLoadedStateSeen, 0u) << "the lobby wait's flag is cleared after it";
    // Puts the bits of the global mask back on for whatever runs next in this process.
    RenderFeatureMask |= 0x38u;
}

// The pause: (busy, paused before) -> paused after, the event run.
struct Pause {
    const char* name;
    bool busy;
    bool paused;
    // Digits in the trace: 5 for the game's pause event, 6 for its unpause, empty when nothing
    // changes.
    const char* events;
};
const Pause kPauses[] = {
    {"IdleStaysRunning", false, false, ""},
    {"BusyPauses", true, false, "5"},
    {"BusyStaysPaused", true, true, ""},
    {"IdleResumes", false, true, "6"},
};
class PauseCase : public MapSession, public testing::WithParamInterface<Pause> {};

TEST_P(PauseCase, FollowsTheInterfaces) {
    trace.Mark(game->GetEvent(gcGame::OnGamePaused), 5);
    trace.Mark(game->GetEvent(gcGame::OnGameUnpaused), 6);
    // A single busy interface is enough to pause the game.
    Recorder().interfaceBusy[3] = GetParam().busy;
    map->SetFlags(gcMap::kPaused, GetParam().paused);
    UpdatePause(map);
    // Afterwards the flag equals busy whatever it was before; the earlier state decides only
    // whether an event runs.
    EXPECT_EQ((map->mapFlags & gcMap::kPaused) != 0, GetParam().busy);
    EXPECT_EQ(trace.Order(), GetParam().events);
    // The idle input update belongs to the moment of pausing, not to staying paused or resuming.
    // Comparing with a std::string matches the text, where two plain literals would compare
    // addresses.
    EXPECT_EQ(Recorder().Count("inputUpdate 0 idle"), GetParam().events == std::string("5") ? 1 : 0);
}
INSTANTIATE_TEST_SUITE_P(MapSession, PauseCase, testing::ValuesIn(kPauses), kit::CaseName());

TEST_F(MapSession, WithoutPeersAllAreLoadedAndTheNextMapGoesNowhere) {
    kit::CoreLogLines log;
    // No session, a client and a host: with no peers, the answer must be the same in all three
    // roles.
    for (uint32_t flags : {0u, uint32_t(NetworkSessionRunning | NetworkSessionClient),
                           uint32_t(NetworkSessionRunning | NetworkSessionHost)}) {
        NetworkSessionFlags = flags;
        EXPECT_TRUE(AreAllPeersLoaded()) << flags;
        BroadcastNextMap(map);
    }
    NetworkSessionFlags = 0;
    // Broadcasting with nobody to send to must pass without a line in the log.
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
