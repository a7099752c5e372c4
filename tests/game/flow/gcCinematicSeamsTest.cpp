// Cinematics with their slots, rings and configurations empty: each step's
// early returns under the map flags, play requests of ids left alone (one
// line for an id no configuration has) and the instances' stream.
#include "game/flow/gcCinematicSeams.h"

#include "cCore/cBitStream.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/flow/gcSyncContext.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every case runs against a fresh map with the seams reset and each log line collected in lines,
// so a step that should stay silent is checked by that vector being empty. The functions under
// test read the slots, the rings and the map from globals as well as from their arguments, which
// is why both ends of a case put these back.
class CinematicSeams : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        ResetCinematicSeams();
        // The sink captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        map = new gcMap();
    }
    // The slots may still point at objects local to a test body, which are gone by now, so they
    // are cleared before the map is deleted. A case that deletes the map itself must null the
    // pointer; deleting null does nothing.
    void TearDown() override {
        CinematicSlots[0] = CinematicSlots[1] = nullptr;
        CurrentCinematicSlot = 0;
        RunningCinematicInstances = FinishedCinematicInstances = nullptr;
        delete map;
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
    }
    std::vector<std::string> lines;
    gcMap* map = nullptr;
};

TEST_F(CinematicSeams, LocalCinematicNeedsBothFlags) {
    // Each row holds the map flags and the expected answer. Either flag alone gives false, and
    // pausing does not change a true answer.
    const uint32_t cases[][2] = {
        {0, 0},
        {gcMap::kCinematicLocal, 0},
        {gcMap::kLocalCinematicStarted, 0},
        {gcMap::kCinematicLocal | gcMap::kLocalCinematicStarted, 1},
        {gcMap::kCinematicLocal | gcMap::kLocalCinematicStarted | gcMap::kPaused, 1},
    };
    for (const auto& c : cases) {
        map->mapFlags = c[0];
        EXPECT_EQ(IsLocalCinematicActive(), c[1] != 0) << std::hex << c[0];
    }
    // The function takes no map and looks it up itself, so deleting the map is enough to turn the
    // answer false.
    delete map;
    map = nullptr;
    EXPECT_FALSE(IsLocalCinematicActive()) << "no map";
}

// The change step: a queued id without a configuration is dropped whatever
// else holds; the step then ends at the first missing condition, silently.
struct Change {
    const char* name;
    // Must not contain kQueuedCinematicLocal: the test adds that bit itself and masks it out
    // before comparing with this value.
    uint32_t flags;
    bool current;  // a configuration is current
};
// The last four rows each add one blocking flag to a wanted change with a current configuration,
// so each condition is tested alone.
const Change kChanges[] = {
    {"Idle", 0, false},
    {"WantedWithoutConfiguration", gcMap::kStreamedCinematicWanted, false},
    {"ConfigurationNotWanted", 0, true},
    {"RegionStreaming", gcMap::kStreamedCinematicWanted | gcMap::kRegionStreaming, true},
    {"BatchLoading", gcMap::kStreamedCinematicWanted | gcMap::kBatchLoading, true},
    {"FirstPurge", gcMap::kStreamedCinematicWanted | gcMap::kBatchPurgeFirst, true},
    {"SecondPurge", gcMap::kStreamedCinematicWanted | gcMap::kBatchPurgeSecond, true},
};
class ChangeCase : public CinematicSeams, public testing::WithParamInterface<Change> {};

TEST_P(ChangeCase, EndsWhereTheFlagsSay) {
    gcStreamedCinematicConfig configuration;
    map->mapFlags = GetParam().flags | gcMap::kQueuedCinematicLocal;
    // A non-null id that no configuration has, set together with its local flag so that dropping
    // the one must also clear the other.
    map->queuedStreamedCinematic = {0xC1, 1};
    map->currentStreamedCinematic = GetParam().current ? &configuration : nullptr;
    // The second call starts from what the first one left, so it shows that the early return is
    // stable.
    UpdateCinematicChange(map);
    UpdateCinematicChange(map);
    if (GetParam().current) {
        EXPECT_EQ(map->queuedStreamedCinematic, (cGUID{0xC1, 1}))
            << "a current configuration keeps the queue";
    } else {
        EXPECT_TRUE(map->queuedStreamedCinematic.IsNull()) << "no configuration has the queued id";
        EXPECT_EQ(map->mapFlags & gcMap::kQueuedCinematicLocal, 0u);
    }
    EXPECT_EQ(map->mapFlags & ~gcMap::kQueuedCinematicLocal, GetParam().flags) << "no other flag changes";
    EXPECT_TRUE(lines.empty());
    // The configuration dies with this body, before TearDown deletes the map, so the map must not
    // keep pointing at it.
    map->currentStreamedCinematic = nullptr;
}
INSTANTIATE_TEST_SUITE_P(CinematicSeams, ChangeCase, testing::ValuesIn(kChanges), kit::CaseName());

// The skip: nothing while paused, ending or not playing, or with no slot object.
struct Skip {
    const char* name;
    uint32_t flags;
    bool slotObject;
};
// Both flags together count as playing; the OnlyRunning and OnlyLocal rows show that one is not
// enough.
constexpr uint32_t kPlaying = gcMap::kCinematicLocal | gcMap::kStreamedCinematicRuns;
const Skip kSkips[] = {
    {"NotPlaying", 0, true},
    {"OnlyRunning", gcMap::kStreamedCinematicRuns, true},
    {"OnlyLocal", gcMap::kCinematicLocal, true},
    {"PlayingWithEmptySlot", kPlaying, false},
    {"Paused", kPlaying | gcMap::kPaused, true},
    {"Ending", kPlaying | gcMap::kEndRequested, true},
};
class SkipCase : public CinematicSeams, public testing::WithParamInterface<Skip> {};

TEST_P(SkipCase, ReturnsEarlyAsTheFlagsSay) {
    // Any object makes the slot non-empty, so in the rows that have one it is the flags that must
    // cause the return.
    kit::PlainObject slotObject;
    // Slot 1 holds the object while slot 0 stays empty, so the current index matters.
    CurrentCinematicSlot = 1;
    CinematicSlots[1] = GetParam().slotObject ? &slotObject : nullptr;
    map->mapFlags = GetParam().flags;
    FastForwardSkippedCinematic(map);
    FastForwardSkippedCinematic(map);
    EXPECT_EQ(map->mapFlags, GetParam().flags);
    EXPECT_TRUE(lines.empty());
}
INSTANTIATE_TEST_SUITE_P(CinematicSeams, SkipCase, testing::ValuesIn(kSkips), kit::CaseName());

TEST_F(CinematicSeams, EmptySlotsAndRingsGiveNothingToDoOrSay) {
    kit::PlainObject owner;
    UpdateCinematics(20);
    StopCinematicSlots(&owner);
    // A null owner is tried too, because the empty slots are null as well.
    StopCinematicSlots(nullptr);
    EndCurrentStreamedCinematic();
    EXPECT_TRUE(lines.empty());
}

TEST_F(CinematicSeams, PlayingLeavesTheQueuedThePlayingAndUnknownIdsAlone) {
    // Both events leave a mark when they fire, so an empty order later proves that none of the
    // three requests got as far as asking or playing.
    trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicCanPlay), 1);
    trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicPlayed), 2);
    map->queuedStreamedCinematic = {0xA, 1};
    PlayStreamedCinematic(map, {0xA, 1});
    // Constructing the object puts it into CinematicSlots at its own slotIndex; the test only
    // makes that slot current.
    gcStreamedCinematic playing;
    playing.id = {0xB, 2};
    CurrentCinematicSlot = playing.slotIndex;
    PlayStreamedCinematic(map, {0xB, 2});
    PlayStreamedCinematic(map, {0xC, 3});  // no configuration has it
    EXPECT_EQ(trace.Order(), "");
    EXPECT_EQ(map->mapFlags & (gcMap::kStreamedCinematicRuns | gcMap::kStreamedCinematicWanted), 0u);
    EXPECT_EQ(map->queuedStreamedCinematic, (cGUID{0xA, 1}));
    EXPECT_EQ(CinematicSlots[playing.slotIndex], &playing);
    // Only the third request logs. The id prints as two words of eight hex digits, so {0xC, 3}
    // becomes 0000000C00000003.
    EXPECT_EQ(lines, std::vector<std::string>{
                         "streamed cinematic 0000000C00000003 not played: no configuration has it"});
}

TEST_F(CinematicSeams, InstancesTravelAsOneEndBit) {
    // Filled with ones so that the zero end bit has to be written: an untouched buffer would fail
    // the check of bit 0.
    uint8_t buffer[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    cBitStream stream;
    stream.Init(buffer, sizeof buffer, false);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &stream;
    SyncCinematicInstances(writing);
    // The position counts bits, so an empty ring costs a single bit.
    EXPECT_EQ(stream.position, 1);
    EXPECT_EQ(buffer[0] & 1, 0) << "the end bit";
    // Initialising again rewinds the stream over the same bytes, so the read starts at the bit
    // just written.
    stream.Init(buffer, sizeof buffer, false);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &stream;
    SyncCinematicInstances(reading);
    EXPECT_EQ(stream.position, 1);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(RunningCinematicInstances, nullptr);
}

}  // namespace
