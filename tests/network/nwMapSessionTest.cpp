// The map start without a network session: events in order, the early end,
// the cinematic option and a waiting restore.
#include "network/nwMapSession.h"

#include "cCore/cCommandLine.h"
#include "game/flow/gcMap.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

namespace {

class MapSession : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        ResetMapSessionSeams();
        SetCommandLine("");
        map = new gcMap();
        trace.Mark(game->GetEvent(gcGame::OnMapStarted), 1);
        trace.Mark(map->events[gcMap::OnObjectLoaded], 2);
        trace.Mark(map->events[gcMap::OnMapStarted], 3);
    }
    void TearDown() override {
        delete map;
        SetCommandLine(nullptr);
        FlowTest::TearDown();
    }
    gcMap* map = nullptr;
};

TEST_F(MapSession, ObjectLoadedThenTheGamesStartThenTheMapsStart) {
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "213");
    EXPECT_EQ(trace.first->value, 0.0f) << "not restoring";
}

TEST_F(MapSession, AMapAskedToEndRunsNoEvent) {
    map->SetFlags(gcMap::kEndRequested, true);
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "");
}

TEST_F(MapSession, AWaitingRestoreRunsOnlyTheGamesStartWithArgumentOne) {
    game->settings.requestWord = gcGameSettings::kRestoreWaitsForMap;
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "21");
    EXPECT_EQ(trace.first->value, 1.0f);
}

TEST_F(MapSession, TheCinematicOptionTakesTheMapsStartAndEndsTheModeWithOneLine) {
    kit::CoreLogLines log;
    SetCommandLine("/cinematic 0000DE3000000001");
    game->gameFlags |= gcGame::kCinematicMode;
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "21");
    EXPECT_FALSE(game->IsCinematicMode());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find("0000DE3000000001"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("not built yet (cinematic-1)"), std::string::npos) << log.lines[0];
    trace.Clear();
    BeginMapSession(map);
    EXPECT_EQ(trace.Order(), "213") << "the mode is over: the map starts as usual";
}

}  // namespace
