/*
 * Exercises regions and the map that holds them: reading chunks of several versions, numbering
 * region ids, keeping region states in one packed buffer, and what activation and synchronisation
 * do to a region's members. The fixture builds a map with two groups of region sets over three
 * ids, which are numbered in the order they first appear. StoreRegionState puts a region's bytes
 * into the map's buffer under that number, with an offset per region and -1 for none, and a
 * restore or a later activation brings them back. Tests that store states set the map's running
 * flag first. Many members are local objects, so they are unlinked and unregistered before the
 * test ends.
 */
#include "game/flow/gcRegion.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/world/eAssetGroups.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoomSet.h"
#include "game/data/gcTrigger.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcSaveGameNodes.h"
#include "game/script/gcTimer.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitMaps.h"
#include "tests/kit/kitNav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Builds groups "Main", with the sets {A, B} and {C}, and "Other", with {B, C}. B and C appear
// twice on purpose, so that the numbering has repeated ids to deal with.
class Regions : public FlowTest {
protected:
    void SetUp() override {
        // The sink captures this fixture, so TearDown has to remove it before the fixture is gone.
        // It is installed ahead of the base set-up, which lets it catch lines logged there.
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        FlowTest::SetUp();
        map = game->CreateMap(kit::kKindOneMap, 1);
        ASSERT_TRUE(map->regionSetGroups.Resize(2));
        first = NewGroup("Main");
        second = NewGroup("Other");
        map->regionSetGroups.SetElement(0, first);
        map->regionSetGroups.SetElement(1, second);
        AddSet(*first, kit::kRegionA, kit::kRegionB);
        // An empty second id makes a set of one region.
        AddSet(*first, kit::kRegionC, {});
        AddSet(*second, kit::kRegionB, kit::kRegionC);
        // Runs once the groups and their sets are in place. Sets added later are still found by
        // the id lookup, as the filter bit test shows.
        map->Initialise(cMemPool::FindOwner(map), 0);
    }
    void TearDown() override {
        // These regions belong to the fixture and not to the map, so they are deleted separately,
        // while the map still exists.
        for (kit::StateRegion* region : stateRegions) delete region;
        delete GetCurrentMap();
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
    }
    gcRegionSetGroup* NewGroup(const char* name) {
        auto* group = static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(cMemPool::FindOwner(map), map));
        group->SetName(name);
        return group;
    }
    // Grows the group by one and fills the new last slot, so sets keep the order in which they
    // were added. That order decides the numbers of new region ids.
    static gcRegionSet* AddSet(gcRegionSetGroup& group, const cGUID& a, const cGUID& b) {
        const uint32_t index = group.elements.GetCount();
        EXPECT_TRUE(group.elements.Resize(index + 1));
        auto* set = static_cast<gcRegionSet*>(CreateInPool<gcRegionSet>(cMemPool::FindOwner(&group), &group));
        set->regionIds[0] = a;
        set->regionIds[1] = b;
        group.elements.SetElement(index, set);
        return set;
    }
    // Makes a region whose state is a run of equal bytes, so a block in the map's buffer can be
    // recognised by its fill and its length. The fixture keeps ownership.
    kit::StateRegion* StateRegion(const cGUID& id, int32_t bytes, uint8_t fill) {
        auto* region = new kit::StateRegion();
        region->id = id;
        region->bytes = bytes;
        region->fill = fill;
        // The flag is set directly, so none of the steps of Activate run.
        region->state |= gcRegionBase::kActive;
        stateRegions.push_back(region);
        return region;
    }
    // Copies the bytes the map holds for a region out of the shared buffer. An empty vector means
    // that no block is stored.
    std::vector<uint8_t> Block(const cGUID& id) const {
        const int32_t index = map->FindLoadedObjectIndex(id);
        const int32_t size = map->GetRegionStateSize(index);
        if (size < 0) return {};
        const uint8_t* start = map->regionStateBuffer.data + map->regionStateOffsets[index];
        return std::vector<uint8_t>(start, start + size);
    }

    gcMap* map = nullptr;
    gcRegionSetGroup* first = nullptr;
    gcRegionSetGroup* second = nullptr;
    std::vector<kit::StateRegion*> stateRegions;
    std::vector<std::string> lines;
};

// ---- chunks

TEST_F(Regions, RegionBaseVersionsThreeToSix) {
    gcRegion* region = map->CreateRegion(kit::kRegionA, 0, true);
    region->SetName("base");
    for (uint32_t version : {3u, 4u, 5u, 6u}) {
        cMemoryStream out;
        kit::WriteRegionBaseChunk(out, *region, version);
        gcRegion* fresh = map->CreateRegion(kit::kRegionB, 1, true);
        cMemoryStream in(out.Bytes());
        // The qualified call reads the base chunk alone. gcRegion's own Read expects an outer
        // chunk around it.
        EXPECT_TRUE(fresh->gcRegionBase::Read(in, cMemPool::FindOwner(fresh))) << version;
        EXPECT_EQ(in.GetPosition(), in.GetSize()) << version;
        EXPECT_STREQ(fresh->name.text, "base");
        EXPECT_EQ(fresh->roomSet.value, 0u);
        // Before version 6 the configurations read into one group "Main".
        ASSERT_EQ(fresh->streamedCinematicConfigs.GetCount(), version < 6 ? 1u : 0u) << version;
        if (version < 6) {
            EXPECT_STREQ(static_cast<cNamed*>(fresh->streamedCinematicConfigs.GetElement(0))->name.text, "Main");
        }
    }
}

// Version 3 carries the loaded event and no unloading event, so the unloading id stays null.
// Version 4 carries both.
TEST_F(Regions, RegionVersionsThreeAndFourAndOthersFail) {
    gcRegion* region = map->CreateRegion(kit::kRegionA, 0, true);
    cMemoryStream probe;
    region->onRegionLoaded.Write(probe);  // gives the event its id
    const cGUID loadedId = region->onRegionLoaded.id;
    for (uint32_t version : {3u, 4u}) {
        const std::vector<uint8_t> bytes = kit::RegionChunk(*region, version);
        gcRegion* fresh = map->CreateRegion(kit::kRegionB, 1, true);
        cMemoryStream in(bytes);
        ASSERT_TRUE(fresh->Read(in, cMemPool::FindOwner(fresh))) << version;
        EXPECT_EQ(fresh->onRegionLoaded.id, loadedId);
        EXPECT_EQ(fresh->onRegionUnloading.id.IsNull(), version == 3);
    }
    // The versions just outside the readable 3 and 4. The content is a proper base chunk, so the
    // version alone causes the refusal, and the stream still moves to the end of the chunk.
    for (uint32_t version : {2u, 5u}) {
        cMemoryStream out;
        cChunkWriter chunk;
        chunk.Begin(out, version);
        region->gcRegionBase::Write(out);
        chunk.End();
        gcRegion* fresh = map->CreateRegion(kit::kRegionB, 1, true);
        cMemoryStream in(out.Bytes());
        EXPECT_FALSE(fresh->Read(in, cMemPool::FindOwner(fresh))) << version;
        EXPECT_EQ(in.GetPosition(), in.GetSize());
    }
}

TEST_F(Regions, ARegionSetKeepsTwoIdsAndDropsFurtherOnes) {
    cMemoryStream out;
    cChunkWriter chunk;
    chunk.Begin(out, 2);
    chunk.WriteUInt32(0x77);
    // Announces one id more than a set can hold. {1, 1} and {2, 2} are kept, the third is dropped,
    // and the read still succeeds.
    chunk.WriteInt32(3);
    for (uint32_t word : {1u, 2u, 3u}) cGUID{word, word}.Write(chunk);
    chunk.WriteUInt32(0x600DF00D);
    chunk.End();
    gcRegionSet set;
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(set.Read(in, nullptr));
    EXPECT_EQ(set.key, 0x77u);
    EXPECT_EQ(set.regionIds[0], (cGUID{1, 1}));
    EXPECT_EQ(set.regionIds[1], (cGUID{2, 2}));
    // Round trip and another version.
    cMemoryStream written;
    set.Write(written);
    gcRegionSet copy;
    cMemoryStream back(written.Bytes());
    ASSERT_TRUE(copy.Read(back, nullptr));
    EXPECT_EQ(copy.key, 0x77u);
    EXPECT_EQ(copy.regionIds[1], (cGUID{2, 2}));
    cMemoryStream other;
    // An empty chunk of version 1 is enough here, since the version is refused whatever follows
    // it.
    chunk.Begin(other, 1);
    chunk.End();
    cMemoryStream otherIn(other.Bytes());
    EXPECT_FALSE(copy.Read(otherIn, nullptr));
}

TEST_F(Regions, ASetGroupRoundTripsInVersionOne) {
    cMemoryStream out;
    first->Write(out);
    // The name differs from the written one, so "Main" below can only come from the stream.
    gcRegionSetGroup* copy = NewGroup("x");
    cMemoryStream in(out.Bytes());
    ASSERT_TRUE(copy->Read(in, cMemPool::FindOwner(map)));
    EXPECT_STREQ(copy->name.text, "Main");
    ASSERT_EQ(copy->GetCount(), 2u);
    EXPECT_EQ(copy->GetSet(0)->regionIds[1], kit::kRegionB);
    // The copy was never put into the map's groups, so the test has to delete it.
    delete copy;
}

// ---- the catalogue

TEST_F(Regions, OneIndexForAnIdInTwoSets) {
    EXPECT_EQ(map->FindLoadedObjectIndex(kit::kRegionA), 0);
    EXPECT_EQ(map->FindLoadedObjectIndex(kit::kRegionB), 1);
    EXPECT_EQ(map->FindLoadedObjectIndex(kit::kRegionC), 2);
    EXPECT_EQ(map->FindLoadedObjectIndex(cGUID{}), -1);
    EXPECT_EQ(map->FindLoadedObjectIndex(cGUID{9, 9}), -1);
    EXPECT_TRUE(map->IsRegionInAnySet(kit::kRegionC));
    EXPECT_FALSE(map->IsRegionInAnySet(cGUID{9, 9}));
    EXPECT_TRUE(map->ContainsRegion(1, 0, kit::kRegionB));
    EXPECT_FALSE(map->ContainsRegion(1, 0, kit::kRegionA));
    EXPECT_EQ(map->GetRegionSetEntry(-1, 0), nullptr);
    EXPECT_EQ(map->GetRegionSetEntry(0, 2), nullptr);
}

// The host's update carries the region's filter bit, and none for an index
// past 14: bit 16 up are not the regions', and a shift past 31 is undefined.
TEST_F(Regions, AStateUpdateCarriesTheRegionFilterBitUpToIndexFourteen) {
    std::vector<cGUID> ids = {kit::kRegionA, kit::kRegionB, kit::kRegionC};
    // Adds 40 ids to the three known ones, which fills the indices 0 to 42. The vector keeps them
    // in index order, so ids[index] is the id to test.
    for (uint32_t k = 0; k < 40; ++k) ids.push_back(AddSet(*second, cGUID{0x5300u, k}, {})->regionIds[0]);
    kit::Recorder().liveConnections = {7};
    const uint32_t connections[] = {7, 8};
    gcRegion* region = map->CreateRegion(kit::kRegionA, 0, true);
    // The bit is 2 shifted left by the index: 0 gives 2, 1 gives 4 and 14 gives 0x8000. An id in
    // no set has index -1 and sends 0 as well.
    const std::pair<int32_t, uint32_t> cases[] = {{-1, 0}, {0, 2}, {1, 4}, {14, 0x8000}, {15, 0}, {31, 0}, {32, 0}, {42, 0}};
    for (const auto& [index, bit] : cases) {
        region->id = index < 0 ? cGUID{9, 9} : ids[index];
        ASSERT_EQ(map->FindLoadedObjectIndex(region->id), index);
        kit::Recorder().calls.clear();
        gcRegion::BroadcastStateUpdate(region, 2, connections, 1);
        // Two connections are passed, but only 7 is live, so a single update goes out.
        ASSERT_EQ(kit::Recorder().calls.size(), 1u) << index;
        EXPECT_TRUE(kit::Recorder().calls[0].ends_with(" 1 " + std::to_string(bit))) << kit::Recorder().calls[0];
    }
    // The region gets its real id back before the fixture takes the map down.
    region->id = kit::kRegionA;
}

TEST_F(Regions, SetTextsAndDisplayNames) {
    char text[256];
    map->GetRegionSetText(0x12345, text);
    EXPECT_STREQ(text, "???");
    gcRegion* named = map->CreateRegion(kit::kRegionA, 0, true);
    named->SetName("Harbour");
    map->GetRegionSetText(first->GetSet(0)->key, text);
    char expected[256];
    std::snprintf(expected, sizeof expected, "Main: Harbour, %08X%08X", kit::kRegionB.word0, kit::kRegionB.word1);
    EXPECT_STREQ(text, expected);
    first->GetSet(1)->GetDisplayName(text);  // one id: one region
    std::snprintf(expected, sizeof expected, "%08X%08X", kit::kRegionC.word0, kit::kRegionC.word1);
    EXPECT_STREQ(text, expected);
    int32_t group = -1, set = -1;
    EXPECT_TRUE(map->FindRegionSetByKey(second->GetSet(0)->key, &group, &set));
    EXPECT_EQ(group, 1);
    EXPECT_EQ(set, 0);
    // The key of a set has its lowest bit set.
    EXPECT_NE(first->GetSet(0)->key & 1u, 0u);
}

// ---- the region-state buffer

TEST_F(Regions, StoredStatesKeepTheirNeighboursAndOffsetsConsistent) {
    map->mapFlags |= gcMap::kRunning;
    kit::StateRegion* a = StateRegion(kit::kRegionA, 3, 0xA1);
    kit::StateRegion* b = StateRegion(kit::kRegionB, 5, 0xB2);
    kit::StateRegion* c = StateRegion(kit::kRegionC, 2, 0xC3);
    for (kit::StateRegion* region : {a, b, c}) ASSERT_TRUE(map->StoreRegionState(region));
    EXPECT_EQ(map->regionStateLength, 10);
    EXPECT_EQ(Block(kit::kRegionB), std::vector<uint8_t>(5, 0xB2));
    b->bytes = 9;  // larger
    ASSERT_TRUE(map->StoreRegionState(b));
    EXPECT_EQ(map->regionStateLength, 14);
    EXPECT_EQ(Block(kit::kRegionA), std::vector<uint8_t>(3, 0xA1));
    EXPECT_EQ(Block(kit::kRegionB), std::vector<uint8_t>(9, 0xB2));
    EXPECT_EQ(Block(kit::kRegionC), std::vector<uint8_t>(2, 0xC3));
    EXPECT_EQ(map->regionStateOffsets[2], 12);
    b->bytes = 1;  // smaller
    ASSERT_TRUE(map->StoreRegionState(b));
    EXPECT_EQ(map->regionStateLength, 6);
    EXPECT_EQ(Block(kit::kRegionC), std::vector<uint8_t>(2, 0xC3));
    EXPECT_EQ(map->regionStateOffsets[2], 4);
    map->DropRegionState(kit::kRegionB);  // the gap closes
    EXPECT_EQ(map->regionStateLength, 5);
    EXPECT_EQ(map->regionStateOffsets[1], -1);
    EXPECT_EQ(map->regionStateOffsets[2], 3);
    EXPECT_EQ(Block(kit::kRegionA), std::vector<uint8_t>(3, 0xA1));
    EXPECT_EQ(Block(kit::kRegionC), std::vector<uint8_t>(2, 0xC3));
    // The restore of A reads A's block alone.
    ASSERT_TRUE(map->RestoreRegionState(a));
    EXPECT_EQ(a->restored, std::vector<uint8_t>(3, 0xA1));
    // B was dropped above, so there is nothing to restore and the call says so.
    EXPECT_FALSE(map->RestoreRegionState(b));
}

// The total must stay below the capacity, and reaching it is already too much. Three blocks of
// 32000 make 96000, and growing B and A to 32768 each makes 97536. C at 32768 would make exactly
// 98304 and is refused.
TEST_F(Regions, AStoreThatWouldReachTheCapacityFailsAndChangesNothing) {
    map->mapFlags |= gcMap::kRunning;
    ASSERT_EQ(map->GetRegionStateCapacity(), 98304u);
    kit::StateRegion* a = StateRegion(kit::kRegionA, 32000, 0x11);
    kit::StateRegion* b = StateRegion(kit::kRegionB, 32000, 0x22);
    kit::StateRegion* c = StateRegion(kit::kRegionC, 32000, 0x33);
    for (kit::StateRegion* region : {a, b, c}) ASSERT_TRUE(map->StoreRegionState(region));
    b->bytes = 32768;
    ASSERT_TRUE(map->StoreRegionState(b));
    a->bytes = 32768;
    ASSERT_TRUE(map->StoreRegionState(a));
    EXPECT_EQ(map->regionStateLength, 97536);
    c->bytes = 32768;  // 98304: the capacity reached
    EXPECT_FALSE(map->StoreRegionState(c));
    EXPECT_EQ(map->regionStateLength, 97536);
    // The old block must survive a refused store, so the room has to be checked before the old
    // bytes are given up.
    EXPECT_EQ(Block(kit::kRegionC), std::vector<uint8_t>(32000, 0x33));
    EXPECT_EQ(Block(kit::kRegionA), std::vector<uint8_t>(32768, 0x11));
    c->bytes = 40000;  // more than the store stream holds
    EXPECT_FALSE(map->StoreRegionState(c));
    EXPECT_EQ(Block(kit::kRegionC), std::vector<uint8_t>(32000, 0x33));
}

// Offsets travel with one added, which leaves 0 free to mean no block. B at offset 0 is sent as 1,
// A and C at -1 are sent as 0, and the read takes the one off again.
TEST_F(Regions, TheFullWriteSendsNoBlockAsZeroAndTheReadRestoresMinusOne) {
    map->mapFlags |= gcMap::kRunning;
    kit::StateRegion* b = StateRegion(kit::kRegionB, 2, 0x5B);
    ASSERT_TRUE(map->StoreRegionState(b));
    uint8_t buffer[4096] = {};
    cBitStream out(buffer, sizeof buffer);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &out;
    map->SyncState(writing);
    // An overflow here would make the read below meaningless, so the test stops.
    ASSERT_EQ(out.overflow, 0);
    map->ClearRegionStates();
    map->regionStateOffsets[0] = 1;  // changed before the read, restored by it
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    map->SyncState(reading);
    EXPECT_EQ(map->regionStateLength, 2);
    EXPECT_EQ(map->regionStateOffsets[0], -1);
    EXPECT_EQ(map->regionStateOffsets[1], 0);
    EXPECT_EQ(map->regionStateOffsets[2], -1);
    EXPECT_EQ(Block(kit::kRegionB), std::vector<uint8_t>(2, 0x5B));
}

// The block is written by hand because the map itself would not produce one like it. The first
// pass announces a length of capacity + 1. The second announces length 4 and sends 5 for B, which
// is offset 4, one past the last valid offset of 3.
TEST_F(Regions, ARegionStateBlockThatDoesNotFitIsRefused) {
    // Length above the capacity, then an offset at the length: neither changes anything.
    for (int refused = 0; refused < 2; ++refused) {
        uint8_t buffer[64] = {};
        cBitStream out(buffer, sizeof buffer);
        gcSyncContext prefix(gcSyncContext::kFullWrite);
        prefix.writer = &out;
        map->gcRegionBase::SyncState(prefix);  // the base's blocks come first
        out.WriteBit(true);  // the block's presence
        WriteCompactUInt32(out, refused == 0 ? map->GetRegionStateCapacity() + 1 : 4u);
        for (uint32_t stored : {0u, refused == 0 ? 0u : 5u, 0u}) WriteCompactUInt32(out, stored);
        // Known values before the read, so that a refused block can be seen to have left them
        // alone.
        map->regionStateOffsets[2] = -1;
        map->regionStateLength = 0;
        cBitStream in(buffer, sizeof buffer);
        gcSyncContext reading(gcSyncContext::kFullRead);
        reading.reader = &in;
        map->SyncState(reading);
        // A refused block is reported through the stream's overflow flag, the same sign as a read
        // past the end.
        EXPECT_EQ(in.overflow, 1) << refused;
        EXPECT_EQ(map->regionStateLength, 0);
        EXPECT_EQ(map->regionStateOffsets[1], -1);
    }
}

// ---- activation and replication

TEST_F(Regions, DeactivateRunsOnRegionUnloadingThenItsSteps) {
    gcRegion* region = map->CreateRegion(kit::kRegionA, 0, true);
    trace.Mark(region->onRegionUnloading, 4);
    EXPECT_FALSE(region->Deactivate());
    EXPECT_TRUE(region->Activate());
    EXPECT_FALSE(region->Activate());
    // Removes what Activate recorded, so the list below holds the steps of Deactivate alone.
    Recorder().calls.clear();
    EXPECT_TRUE(region->Deactivate());
    EXPECT_EQ(trace.Order(), "4");
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"removeDestroyedEntities"});
}

TEST_F(Regions, AStoredStateIsRestoredInsteadOfTheTemplateStateAndTimers) {
    map->mapFlags |= gcMap::kRunning;
    kit::StateRegion* a = StateRegion(kit::kRegionA, 2, 0x42);
    ASSERT_TRUE(map->StoreRegionState(a));
    // The region was created with its active flag set, and Activate refuses a region that is
    // already active.
    a->state = 0;
    a->restored.clear();
    EXPECT_TRUE(a->Activate());
    EXPECT_EQ(a->restored, std::vector<uint8_t>(2, 0x42));
}

TEST_F(Regions, PortalBitsApplyThroughSetActive) {
    // A region whose room set holds two portals.
    gcRegion* region = map->CreateRegion(kit::kRegionA, 0, true);
    eRoomSet set;
    ePortal portals[2];
    cGUID ids[3] = {{0x70, 1}, {0x70, 2}, {0x70, 3}};
    ASSERT_TRUE(set.RegisterHandle());
    ASSERT_TRUE(set.portals.Resize(2));
    for (int i = 0; i < 2; ++i) {
        portals[i].id = ids[i];
        ASSERT_TRUE(portals[i].RegisterHandle());
        set.portals[i] = portals[i].GetHandle();
    }
    // The room set and its portals are reached through handles, which is why they were registered
    // above.
    region->roomSet = set.GetHandle();
    portals[1].active = 0;
    uint8_t buffer[256] = {};
    cBitStream out(buffer, sizeof buffer);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &out;
    region->SyncState(writing);
    // Both portals are turned to the opposite of what was written, so each of the checks below
    // depends on the read.
    portals[0].active = 0;
    portals[1].active = 1;
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    region->SyncState(reading);
    EXPECT_EQ(portals[0].active, 1);
    EXPECT_EQ(portals[1].active, 0);
    // The portals and the set are local objects and must leave the handle table before they are
    // destroyed. The region outlives this test body, so its handle to the set is cleared too.
    for (ePortal& portal : portals) portal.UnregisterHandle();
    set.UnregisterHandle();
    region->roomSet = {};
}

// Groups of the script classes' ids, while those classes are not built: their members are kit objects.
template <uint32_t Id>
class TableGroup final : public cGroupOf<cTableElement<Id>> {
public:
    void CopyFrom(const cBase*) override {}
};

TEST_F(Regions, TheTimerBlockChecksumIgnoresTheElapsedTicksAndTriggerBitsApply) {
    gcTimerGroup timers;
    gcTriggerGroup triggers;
    kit::GroupRegion region;
    region.groups = {&timers, &triggers};
    gcTimer timer;
    gcTrigger trigger;
    cGUID timerId{0x71, 1}, triggerId{0x71, 2};
    ASSERT_TRUE(timers.AddItem(&timer, &timerId, false, false));
    ASSERT_TRUE(triggers.AddItem(&trigger, &triggerId, false, false));
    timer.duration = 600;
    timer.Activate(true, true);
    timer.elapsed = 5;
    trigger.SetActive(true);
    // Writes the whole region state into a buffer and returns the checksum of the last block. The
    // buffer has to hold the 256 bytes given to the stream.
    auto timerBlockCrc = [&](uint8_t* buffer) {
        cBitStream out(buffer, 256);
        gcSyncContext writing(gcSyncContext::kFullWrite);
        writing.writer = &out;
        region.SyncState(writing);
        return out.GetCrc();  // the last block's running checksum
    };
    uint8_t first[256] = {}, second[256] = {};
    const uint32_t before = timerBlockCrc(first);
    // A timer that merely runs on must not change the checksum, although its ticks are part of the
    // data. The comparison of the buffers proves that the ticks were written, and as both started
    // out zeroed, they differ in written bits alone.
    timer.elapsed = 4000;
    EXPECT_EQ(timerBlockCrc(second), before);
    EXPECT_NE(std::memcmp(first, second, sizeof first), 0);  // the ticks themselves were written
    // Stops the timer and clears its values and the trigger, so what is checked after the read
    // comes from the second buffer, written with 4000 ticks.
    timer.Activate(false, false);
    timer.duration = 0;
    timer.elapsed = 0;
    trigger.SetActive(false);
    cBitStream in(second, sizeof second);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    region.SyncState(reading);
    EXPECT_TRUE(trigger.IsActive());
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.duration, 600);
    EXPECT_EQ(timer.elapsed, 4000) << "the elapsed ticks are kept: a start without reset";
    EXPECT_EQ(ActiveTimer(0), &timer);
    // The timer is a local object, so it is stopped first. Otherwise the table of active timers
    // would be left with a pointer to it.
    timer.Activate(false, false);
    timers.Unlink(&timer);
    triggers.Unlink(&trigger);
    timer.UnregisterHandle();
    trigger.UnregisterHandle();
}

// Three phases follow: a first activation with nothing stored, a deactivation that stores the
// state, and a second activation that finds it. The recorded calls tell the paths apart, and the
// timer's ticks show which values won.
TEST_F(Regions, ActivationTakesTheTemplatePathOnceAndTheRestorePathAfterAStore) {
    map->mapFlags |= gcMap::kRunning;
    TableGroup<TypeId::gcEntity> entities;
    gcTriggerGroup triggers;
    gcTimerGroup timers;
    kit::GroupRegion region;
    // The id must be one the map knows, or it would have no index under which to keep the state.
    region.id = kit::kRegionA;
    region.groups = {&entities, &triggers, &timers};
    kit::PlainObject entity;
    entity.SetName("entity");
    gcTrigger trigger;
    gcTimer timer;
    trigger.SetName("trigger");
    timer.timerFlags = gcTimer::kStartsWithRegion;
    timer.duration = 600;
    // Any value but 0 will do, as it lets the reset at the first activation be seen.
    timer.elapsed = 9;
    cGUID ids[3] = {{0x72, 1}, {0x72, 2}, {0x72, 3}};
    ASSERT_TRUE(entities.AddItem(&entity, &ids[0], false, false));
    ASSERT_TRUE(triggers.AddItem(&trigger, &ids[1], false, false));
    ASSERT_TRUE(timers.AddItem(&timer, &ids[2], false, false));
    Recorder().calls.clear();
    ASSERT_TRUE(region.Activate());
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"applyTemplateState entity"});
    EXPECT_TRUE(trigger.IsActive()) << "its initial state";
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.elapsed, 0) << "started with a reset";
    timer.elapsed = 7;
    Recorder().calls.clear();
    ASSERT_TRUE(region.Deactivate());
    // The entity's state is written before destroyed entities are removed and before the trigger
    // leaves the scene. The stored state therefore still has the trigger as active, which the
    // second activation relies on.
    EXPECT_EQ(Recorder().calls, (std::vector<std::string>{"syncEntityState entity", "removeDestroyedEntities",
                                                          "relinkToRegion trigger"}));
    EXPECT_FALSE(trigger.IsActive()) << "its volume left the scene";
    EXPECT_GT(map->GetRegionStateSize(0), 0);
    // The timer is stopped and zeroed, so the 7 ticks found later can only come from the stored
    // state.
    timer.Activate(false, false);
    timer.elapsed = 0;
    Recorder().calls.clear();
    ASSERT_TRUE(region.Activate());  // the stored state: no template state, no timer start with reset
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"syncEntityState entity"});
    EXPECT_TRUE(trigger.IsActive());
    EXPECT_TRUE(timer.IsRunning());
    EXPECT_EQ(timer.elapsed, 7) << "the stored ticks, not a reset";
    timer.Activate(false, false);
    for (cObject* member : {static_cast<cObject*>(&entity), static_cast<cObject*>(&trigger),
                            static_cast<cObject*>(&timer)}) {
        // Takes the local members out of whichever group owns them and out of the handle table,
        // before the groups and the members are destroyed.
        static_cast<cGroup*>(member->owner)->Unlink(member);
        member->UnregisterHandle();
    }
}

// A region held in its own pool: its "starts with its region" timer runs once
// the region activates, and after the region unloads the table holds none of
// the pool's timers, while a timer of another pool keeps running.
TEST_F(Regions, RegionTimersStartWithItAndItsPoolsTimersLeaveTheTableWhenItUnloads) {
    cDynamicMemPool regionPool("region", 1u << 16, 0);
    cDynamicMemPool otherPool("other", 1u << 16, 0);
    auto* region = static_cast<kit::GroupRegion*>(CreateInPool<kit::GroupRegion>(&regionPool, nullptr));
    gcTimerGroup timers;
    region->groups = {&timers};
    auto* starting = static_cast<gcTimer*>(CreateInPool<gcTimer>(&regionPool, nullptr));
    auto* waiting = static_cast<gcTimer*>(CreateInPool<gcTimer>(&regionPool, nullptr));
    // This timer is neither in the region's pool nor in its group, so the region's unloading must
    // leave it running.
    auto* elsewhere = static_cast<gcTimer*>(CreateInPool<gcTimer>(&otherPool, nullptr));
    starting->timerFlags = gcTimer::kStartsWithRegion;
    cGUID ids[2] = {{0x73, 1}, {0x73, 2}};
    ASSERT_TRUE(timers.AddItem(starting, &ids[0], false, false));
    ASSERT_TRUE(timers.AddItem(waiting, &ids[1], false, false));
    for (gcTimer* timer : {starting, waiting, elsewhere}) timer->duration = 100;
    elsewhere->Activate(true, true);
    ASSERT_TRUE(region->Activate());
    EXPECT_TRUE(starting->IsRunning());
    EXPECT_FALSE(waiting->IsRunning());
    // The timer lacks the flag that starts it with the region. It is running when the region
    // unloads and must stop all the same, because the pool it lives in decides and not how it was
    // started.
    waiting->Activate(true, true);  // started by a script meanwhile
    UpdateTimers(10);
    EXPECT_EQ(starting->elapsed, 10);
    ASSERT_TRUE(region->Deactivate());
    EXPECT_FALSE(starting->IsRunning());
    EXPECT_FALSE(waiting->IsRunning());
    ASSERT_EQ(ActiveTimerCount(), 1);
    EXPECT_EQ(ActiveTimer(0), elsewhere);
    for (gcTimer* timer : {starting, waiting}) {
        timers.Unlink(timer);
        timer->UnregisterHandle();
        // Objects made in the pools are deleted before the pools themselves go out of scope at the
        // end of the test.
        delete timer;
    }
    // This timer is still running when it is deleted. The count of 0 below shows that deletion
    // takes a timer out of the table.
    delete elsewhere;
    delete region;
    EXPECT_EQ(ActiveTimerCount(), 0);
}

TEST_F(Regions, AnActiveRegionRegistersItsNavigationMeshes) {
    eNavMeshGroup meshes;
    kit::GroupRegion region;
    region.id = kit::kRegionA;
    region.groups = {&meshes};
    eNavMesh grid, corridor;
    ASSERT_TRUE(navbuild::Build(kit::NavCellSource(kit::NavGridCells(4, 4)), grid, nullptr));
    // The corridor is shifted by 10 along the first axis, so the two meshes do not overlap and a
    // point belongs to one of them at most. 1.3 falls into the grid and 10.6 into the corridor.
    ASSERT_TRUE(navbuild::Build(kit::NavCellSource(kit::NavCorridorCells(), 1.0f, {10.0f, 0.0f, 0.0f}), corridor,
                                nullptr));
    const cGUID ids[2] = {{0x73, 1}, {0x73, 2}};
    ASSERT_TRUE(meshes.AddItem(&grid, &ids[0], false, false));
    ASSERT_TRUE(meshes.AddItem(&corridor, &ids[1], false, false));
    uint8_t triangle = 0;
    ASSERT_TRUE(region.Activate());
    EXPECT_EQ(grid.registered, 1);
    EXPECT_EQ(corridor.registered, 1);
    EXPECT_EQ(FindNavMeshAtPoint({1.3f, 1.6f, 0.5f, 0.0f}, triangle), &grid);
    EXPECT_EQ(FindNavMeshAtPoint({10.6f, 0.4f, 0.5f, 0.0f}, triangle), &corridor);
    ASSERT_TRUE(region.Deactivate());
    EXPECT_EQ(grid.registered, 0);
    EXPECT_EQ(corridor.registered, 0);
    // The same point that found the grid before now finds nothing, so the lookup goes by
    // registered meshes and not by meshes that merely exist.
    EXPECT_EQ(FindNavMeshAtPoint({1.3f, 1.6f, 0.5f, 0.0f}, triangle), nullptr);
    for (eNavMesh* mesh : {&grid, &corridor}) {
        meshes.Unlink(mesh);
        mesh->UnregisterHandle();
    }
}

// The save-game statement's map reset: one set of a group, every set of a
// group, a group outside, and a negative group clearing everything.
TEST_F(Regions, ResetMapStateDropsTheStatesOfTheNamedSets) {
    map->mapFlags |= gcMap::kRunning;
    // Stores two bytes for each of the three regions and makes new region objects on every call,
    // which the fixture deletes. Storing again after a reset fills the blocks that were dropped.
    const auto storeAll = [&] {
        for (const auto& [id, fill] : {std::pair{kit::kRegionA, 0xA1}, {kit::kRegionB, 0xB2}, {kit::kRegionC, 0xC3}}) {
            ASSERT_TRUE(map->StoreRegionState(StateRegion(id, 2, uint8_t(fill))));
        }
    };
    // Spells out which regions have a stored block, so "AB" means that C has none.
    const auto held = [&] {
        std::string ids;
        for (const char* name : {"A", "B", "C"}) {
            const cGUID id = name[0] == 'A' ? kit::kRegionA : name[0] == 'B' ? kit::kRegionB : kit::kRegionC;
            if (!Block(id).empty()) ids += name;
        }
        return ids;
    };
    storeAll();
    // Set 1 of group 0 holds C alone, so A and B stay.
    ResetMapState(0, 1);
    EXPECT_EQ(held(), "AB");
    ResetMapState(5, 0);
    ResetMapState(0, 7);
    EXPECT_EQ(held(), "AB") << "a group or set outside does nothing";
    // A negative set means all sets of the group. Group 1 names B and C, which leaves A.
    ResetMapState(1, -1);
    EXPECT_EQ(held(), "A");
    storeAll();
    ResetMapState(-1, 0);
    EXPECT_EQ(held(), "");
    // With a negative group the packed buffer itself ends up empty, not just the offsets into it.
    EXPECT_EQ(map->regionStateLength, 0);
}

}  // namespace
