// The map's loading sequence on the real loader thread: region requests,
// streaming, the blocking load, batches and purges, and the loader's jobs.
#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cMemAllocator.h"
#include "cCore/cPackFile.h"
#include "engine/geometry/eGeomTemplate.h"
#include "tools/bfpack/PackBuilder.h"
#include "tests/kit/kitWorld.h"
#include "cCore/cTypeTable.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStaticInstance.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitMaps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Fixture for tests that run against the loader's own thread. SetUp points the data folder at a
// temporary one, so a test first writes its map files there, loads through LoadMap and then
// compares slots, flags and recorded service calls.
class Loading : public FlowTest {
protected:
    // The log sink goes in before the base setup, so lines logged during that setup are collected
    // too.
    void SetUp() override {
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        FlowTest::SetUp();
        ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
        InstallMapServices(gcMapServices{});  // the loader's own jobs
        dialog.SetName("loading dialog");
        // The game refers to the dialog by handle, so the object has to be registered before its
        // handle is stored below.
        ASSERT_TRUE(dialog.RegisterHandle());
        game->regionLoadingDialog = dialog.GetHandle();
    }
    void TearDown() override {
        // The wait has to come first: the loader thread may still be working on the map that the
        // next line deletes.
        gcBackgroundLoader::GetInstance().WaitUntilIdle();
        delete GetCurrentMap();
        // The pending batch is reached through free functions and not through the map, so entries
        // left by one test could otherwise turn up in the next.
        ClearPendingBatch();
        dialog.UnregisterHandle();
        // The sink captures this fixture, so it must be gone before the fixture is.
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
        // The data folder still names root, which is a member and goes with the fixture.
        static_cast<void>(SetDataFolder("."));
    }
    // The kind-1 map loaded with its default set (A, B), activated and running.
    gcMap* LoadMap(const std::vector<cGUID>& regions = {kit::kRegionA, kit::kRegionB, kit::kRegionC}) {
        // The ids decide which region files get written. The map's sets name a region even when
        // its file is left out, which is how a test gets a request that is accepted but cannot be
        // read.
        EXPECT_TRUE(kit::WriteKindOneMap(regions));
        gcMap* map = game->FindOrLoadMap(kit::kKindOneMap, true);
        EXPECT_NE(map, nullptr);
        // The function returns a value, so a fatal ASSERT cannot be used here; the caller gets
        // null after the recorded failure.
        if (map == nullptr) return nullptr;
        // The flags are set by hand to those of a map in play: the initial load is over and the
        // map runs.
        map->mapFlags &= ~gcMap::kInitialLoad;
        map->mapFlags |= gcMap::kRunning;
        EXPECT_TRUE(map->Activate());
        // Cleared last, so that the calls made by loading and activating do not count in what a
        // test expects.
        Recorder().calls.clear();
        return map;
    }
    // An empty slot gives the zero id, so a test can compare without checking for null first.
    static cGUID Held(const gcMap* map, int32_t slot) {
        return map->regionSlots[slot] != nullptr ? map->regionSlots[slot]->id : cGUID{};
    }

    kit::TempFolder root;
    // Its handle stays registered from SetUp to TearDown, so the game's regionLoadingDialog
    // resolves for the length of a test.
    kit::PlainObject dialog;
    // Log lines since SetUp. The test of a region that cannot be streamed counts its message in
    // here.
    std::vector<std::string> lines;
};

// The ids are requested in the opposite order to the slots, which shows that a region counts as
// loaded wherever it sits. False with a pending count of zero means there is nothing to do, yet
// the loaded state is still sent at once.
TEST_F(Loading, TwoLoadedRegionsRequestedAgainSendTheLoadedStateAndLoadNothing) {
    gcMap* map = LoadMap();
    ASSERT_EQ(Held(map, 0), kit::kRegionA);
    ASSERT_EQ(Held(map, 1), kit::kRegionB);
    EXPECT_FALSE(map->RequestRegions(kit::kRegionB, kit::kRegionA, nullptr, nullptr, false, false));
    EXPECT_EQ(map->pendingLoadCount, 0);
    EXPECT_EQ(Recorder().calls, std::vector<std::string>{"sendLoadedState"});
}

TEST_F(Loading, OneNewRegionStreamsWithoutTheDialog) {
    gcMap* map = LoadMap();
    // A is already held, so C is the one region pending and it will take slot 1 from B. The fifth
    // argument is the force flag; without it the request is not marked as blocking.
    ASSERT_TRUE(map->RequestRegions(kit::kRegionA, kit::kRegionC, nullptr, nullptr, false, false));
    EXPECT_EQ(map->pendingLoadCount, 1);
    EXPECT_EQ(map->mapFlags & gcMap::kBlockingRegionLoad, 0u);
    map->LoadPendingRegions(false);  // not a blocking request: nothing
    EXPECT_EQ(Held(map, 1), kit::kRegionB);
    // This starts the streaming and returns. The flag stays set until WaitForLoading has seen the
    // region through to its slot.
    map->StreamPendingRegion();
    EXPECT_NE(map->mapFlags & gcMap::kRegionStreaming, 0u);
    map->WaitForLoading();
    EXPECT_EQ(Held(map, 0), kit::kRegionA);
    EXPECT_EQ(Held(map, 1), kit::kRegionC);
    // The region must be active as well as present once the wait returns, with no further call
    // from the test.
    EXPECT_TRUE(map->regionSlots[1]->IsActive());
    EXPECT_EQ(map->mapFlags & gcMap::kRegionStreaming, 0u);
    EXPECT_EQ(Recorder().Count("showDialog"), 0);
    EXPECT_EQ(Recorder().Count("rebuildBroadPhase"), 1);
    EXPECT_EQ(Recorder().Count("sendLoadedState"), 1);
}

TEST_F(Loading, WithForceTheRegionLoadsBlockingBehindTheDialog) {
    gcMap* map = LoadMap();
    gcEvent before{map, "before"}, after{map, "after"};
    // The trace records the mark's number when its event fires, so the final string gives the
    // order of the events.
    trace.Mark(before, 1);
    trace.Mark(after, 2);
    ASSERT_TRUE(map->RequestRegions(kit::kRegionA, kit::kRegionC, &before, &after, true, false));
    EXPECT_NE(map->mapFlags & gcMap::kBlockingRegionLoad, 0u);
    // Slot 1 still holds B here, so mark 3 records B's unloading. It has to be set before the
    // load, which destroys B.
    trace.Mark(map->regionSlots[1]->onRegionUnloading, 3);
    Recorder().shownDialog = &dialog;
    map->LoadPendingRegions(false);
    EXPECT_EQ(Held(map, 1), kit::kRegionC);
    EXPECT_EQ(map->mapFlags & gcMap::kBlockingRegionLoad, 0u);
    // Read as 1, 3, 2: the before event fires, then B unloads, then the after event fires once C
    // is in place.
    EXPECT_EQ(trace.Order(), "132");
    // Matching keeps the named calls in the order they were made. The dialog is hidden before the
    // broad phase is rebuilt, and the loaded state goes out after both.
    EXPECT_EQ(Recorder().Matching({"showDialog", "hideDialog", "rebuildBroadPhase", "sendLoadedState"}),
              (std::vector<std::string>{"showDialog", "hideDialog", "rebuildBroadPhase", "sendLoadedState"}));
    EXPECT_EQ(Recorder().calls.front(), "videoClearScreen");  // the screen is cleared before anything unloads
    // The count must stand at 1 after the load, so anything that took from it on the way has given
    // it back.
    EXPECT_EQ(ScriptEnableCount, 1);
}

TEST_F(Loading, AQueuedSetRunsRightAfterThePendingRequest) {
    gcMap* map = LoadMap();
    ASSERT_TRUE(map->RequestRegions(kit::kRegionA, kit::kRegionC, nullptr, nullptr, false, false));
    // A request is still pending, so this one is accepted but kept for later, with its force flag
    // held in kQueuedSetForced.
    ASSERT_TRUE(map->LoadRegionSet(0, 0, nullptr, nullptr, true, false));  // A and B, forced: queued
    EXPECT_EQ(map->queuedSetGroup, 0);
    EXPECT_NE(map->mapFlags & gcMap::kQueuedSetForced, 0u);
    // Turned down, and the set queued above is not disturbed by it: B still loads from that set
    // below.
    EXPECT_FALSE(map->LoadRegionSet(0, 7, nullptr, nullptr, false, false));
    map->StreamPendingRegion();
    map->WaitForLoading();  // C streams in; the queued set's forced request loads B right after
    // Slot 1 goes from B to C and back to B: the pending request finishes first, then the queued
    // set replaces C.
    EXPECT_EQ(Held(map, 1), kit::kRegionB);
    // -1 stands for no queued set, since 0 is a valid group index.
    EXPECT_EQ(map->queuedSetGroup, -1);
    EXPECT_EQ(map->mapFlags & (gcMap::kQueuedSetForced | gcMap::kBlockingRegionLoad), 0u);
    // One for C's streaming and one for the queued set's load.
    EXPECT_EQ(Recorder().Count("sendLoadedState"), 2);
}

TEST_F(Loading, AStreamedRegionThatCannotBeReadIsGivenUp) {
    gcMap* map = LoadMap({kit::kRegionA, kit::kRegionB});  // no file for C
    // Accepted, because C is in one of the map's sets. That its file cannot be read comes out
    // later, when the streaming starts.
    ASSERT_TRUE(map->RequestRegions(kit::kRegionA, kit::kRegionC, nullptr, nullptr, false, false));
    map->StreamPendingRegion();
    map->WaitForLoading();  // returns: three failed starts end the streaming
    // B had to leave the slot for C and is not brought back when C is given up, so the slot ends
    // empty.
    EXPECT_EQ(map->regionSlots[1], nullptr);
    EXPECT_EQ(Held(map, 0), kit::kRegionA);
    EXPECT_EQ(map->mapFlags & gcMap::kRegionStreaming, 0u);
    EXPECT_EQ(map->pendingLoadCount, 0);
    // Giving up still sends the loaded state, exactly as a successful load does.
    EXPECT_EQ(Recorder().Count("sendLoadedState"), 1);
    // The message is logged once for the region and not once for each of the three starts.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("could not be streamed") != std::string::npos; }),
              1);
}

TEST_F(Loading, AZeroIdIsListedAndEmptiesItsSlot) {
    gcMap* map = LoadMap();
    ASSERT_TRUE(map->RequestRegions(kit::kRegionA, cGUID{}, nullptr, nullptr, false, false));
    // The zero id counts as a pending change, because B has to leave slot 1 even though nothing is
    // read in its place.
    EXPECT_EQ(map->pendingLoadCount, 1);
    map->StreamPendingRegion();
    map->WaitForLoading();
    EXPECT_EQ(Held(map, 0), kit::kRegionA);
    // A null slot is the finished result here, so the wait must not take it for a load that is
    // still under way.
    EXPECT_EQ(map->regionSlots[1], nullptr);
    EXPECT_EQ(Recorder().Count("sendLoadedState"), 1);
}

TEST_F(Loading, ARequestForARegionOutsideTheSetsLoadsNothing) {
    gcMap* map = LoadMap();
    // One unknown id refuses the whole request, although B is in a set and already loaded.
    EXPECT_FALSE(map->RequestRegions(cGUID{0x99, 9}, kit::kRegionB, nullptr, nullptr, false, false));
    // The direct load makes the same check and reports it with null.
    EXPECT_EQ(map->LoadRegion(cGUID{0x99, 9}, 0, false), nullptr);
}

TEST_F(Loading, TheBatchTableTakesOneHundredEntries) {
    gcMap* map = LoadMap();
    // A null requester handle is accepted; the batch is opened and the map is flagged all the
    // same.
    ASSERT_TRUE(BeginObjectLoadBatch(cObjectHandle{}));
    EXPECT_NE(map->mapFlags & gcMap::kBatchRequested, 0u);
    for (uint32_t i = 0; i < 100; ++i) {
        // The last argument is a selector of 0 or 1, which becomes the mask 0x200 or 0x400. Here
        // it alternates with the index.
        EXPECT_TRUE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), cGUID{0x61, i}, int32_t(i & 1)));
    }
    // The table is full after indices 0 to 99, so the hundred and first entry is refused and the
    // count stays at 100.
    EXPECT_FALSE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), cGUID{0x61, 100}, 0));
    EXPECT_EQ(GetPendingBatchCount(), 100);
    // Index 1 has selector 1 & 1 = 1, and 0x200 << 1 = 0x400.
    EXPECT_EQ(GetPendingBatch()[1].mask, 0x400u);
    // Emptied first, so that the two refusals below come from their arguments and not from a full
    // table.
    ClearPendingBatch();
    EXPECT_FALSE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), cGUID{0x61, 1}, 2));  // selector above 1
    EXPECT_FALSE(AddObjectLoadEntry(gcRegionBase::GetStaticType(), cGUID{0x61, 1}, 0));     // abstract
    // Ending the batch takes the request flag off the map, so a batch ended without entries leaves
    // no load requested.
    EndObjectLoadBatch();
    EXPECT_EQ(map->mapFlags & gcMap::kBatchRequested, 0u);
}

TEST_F(Loading, DuplicatesShareOneObjectAndAnObjectInTheMapIsOnlyMarked) {
    gcMap* map = LoadMap();
    const cGUID id{0x62, 1};
    // Puts the object into the map beforehand, so the job has something to find under this id.
    cObject* existing = map->groups[gcMap::kStaticInstanceGroupSlot]->CreateItem(
        gcStaticInstance::GetStaticType(), &id, cMemPool::FindOwner(map), false, true);
    ASSERT_NE(existing, nullptr);
    gcBatchEntry entries[3];
    for (int i = 0; i < 2; ++i) {
        entries[i].type = gcStaticInstance::GetStaticType();
        entries[i].id = id;
        // Both entries name the same object but with different masks, 0x200 and then 0x400, so the
        // test can see that neither is lost.
        entries[i].mask = 0x200u << i;
    }
    entries[2].type = gcStaticInstance::GetStaticType();
    entries[2].id = cGUID{0x62, 2};  // neither in the map nor in a file
    entries[2].mask = 0x200;
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    // The entries go straight to the loader here, past the pending table and its requester.
    loader.StartBatch(3, entries);
    loader.WaitUntilIdle();
    // Both duplicates resolve to the object made above and not to a second copy.
    EXPECT_EQ(loader.batch[0].object, existing);
    EXPECT_EQ(loader.batch[1].object, existing);
    EXPECT_EQ(loader.batch[2].object, nullptr);
    // 0x200 | 0x400 = 0x600: each duplicate has added its own mask to the shared object's flags.
    EXPECT_EQ(existing->flags & 0x600, 0x600);
    // Just the third entry counts as failed; an object that was found and marked does not.
    EXPECT_EQ(loader.failed, 1);
    // No copy was added for the duplicates, and the failed entry left nothing behind in the group.
    EXPECT_EQ(map->groups[gcMap::kStaticInstanceGroupSlot]->GetCount(), 1u);
    EXPECT_EQ(cMemPool::FindOwner(map)->allocator->flags & kAllocatorLocking, 0u);  // only during the job
}

TEST_F(Loading, TheBatchReportsEachLoadedEntryThenItsRequesterAndThePurgeItsTarget) {
    gcMap* map = LoadMap();
    const cGUID id{0x63, 1};
    cObject* existing = map->groups[gcMap::kStaticInstanceGroupSlot]->CreateItem(
        gcStaticInstance::GetStaticType(), &id, cMemPool::FindOwner(map), false, true);
    // The name appears in the recorded event, which is how the test tells which object was
    // reported.
    existing->SetName("found");
    kit::PlainObject requester, target;
    requester.SetName("requester");
    target.SetName("target");
    ASSERT_TRUE(requester.RegisterHandle());
    ASSERT_TRUE(target.RegisterHandle());
    ASSERT_TRUE(BeginObjectLoadBatch(requester.GetHandle()));
    // The entry that fails is put first, so that the one that loads has index 1 and the report
    // below can show that indices are not closed up.
    ASSERT_TRUE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), cGUID{0x63, 9}, 0));  // missing
    ASSERT_TRUE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), id, 0));
    // Runs the batch to its end before it returns, so the events can be checked at once.
    map->RunBatchLoad();
    // Entry 0 failed and gets no event. Entry 1 is reported with its object and its index 1. The
    // last event, with the requester itself as the object and 0, tells it that the batch is over.
    EXPECT_EQ(Recorder().Matching({"sendInternalEvent"}),
              (std::vector<std::string>{"sendInternalEvent requester 44 found 1",
                                        "sendInternalEvent requester 44 requester 0"}));
    EXPECT_EQ(map->mapFlags & (gcMap::kBatchLoading | gcMap::kBatchRequested), 0u);
    Recorder().calls.clear();
    // Selector -1 asks for both masks, 0x200 | 0x400 = 0x600. Selector 1 further down gives 0x400
    // alone.
    map->RequestPurge(-1, target.GetHandle());
    EXPECT_EQ(GetPurgeMask(), 0x600u);
    // A purge takes two updates: the first leaves kBatchPurgeSecond set and the second clears it.
    // By then the target has had its one event.
    map->UpdateBatchLoad();
    EXPECT_NE(map->mapFlags & gcMap::kBatchPurgeSecond, 0u);
    map->UpdateBatchLoad();
    EXPECT_EQ(map->mapFlags & gcMap::kBatchPurgeSecond, 0u);
    EXPECT_EQ(Recorder().Matching({"sendInternalEvent"}),
              std::vector<std::string>{"sendInternalEvent target 7 null 0"});
    map->RequestPurge(1, cObjectHandle{});
    EXPECT_EQ(GetPurgeMask(), 0x400u);
    // The objects are locals, so their handles have to be dropped before they go out of scope.
    requester.UnregisterHandle();
    target.UnregisterHandle();
}

TEST_F(Loading, ASecondBeginKeepsTheOpenBatchAndItsRequester) {
    gcMap* map = LoadMap();
    // Both objects are put into the map first, so both entries succeed and the reports depend on
    // the requester alone.
    const cGUID ids[2] = {{0x63, 1}, {0x63, 2}};
    const char* names[2] = {"one", "two"};
    for (int i = 0; i < 2; ++i) {
        cObject* object = map->groups[gcMap::kStaticInstanceGroupSlot]->CreateItem(
            gcStaticInstance::GetStaticType(), &ids[i], cMemPool::FindOwner(map), false, true);
        object->SetName(names[i]);
    }
    kit::PlainObject first, second;
    first.SetName("first");
    second.SetName("second");
    ASSERT_TRUE(first.RegisterHandle());
    ASSERT_TRUE(second.RegisterHandle());
    ASSERT_TRUE(BeginObjectLoadBatch(first.GetHandle()));
    ASSERT_TRUE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), ids[0], 0));
    ASSERT_TRUE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), ids[1], 0));
    // Returns true although a batch is already open, so the result does not tell a caller whether
    // it became the requester.
    ASSERT_TRUE(BeginObjectLoadBatch(second.GetHandle()));
    // Still 2: opening again has not cleared the entries added so far.
    EXPECT_EQ(GetPendingBatchCount(), 2);
    map->RunBatchLoad();
    // Three events reach the first requester: the entries with indices 0 and 1, then the closing
    // one. The second requester gets none.
    EXPECT_EQ(Recorder().Matching({"sendInternalEvent"}),
              (std::vector<std::string>{"sendInternalEvent first 44 one 0", "sendInternalEvent first 44 two 1",
                                        "sendInternalEvent first 44 first 0"}));
    first.UnregisterHandle();
    second.UnregisterHandle();
}

// The cinematic slots are this thread's while the loader reads a region into
// an empty slot: the round takes no look at them.
TEST_F(Loading, TheRegionRoundLeavesTheCinematicSlotsToThisThread) {
    InstallCinematicServices(CinematicSeamServices());
    gcMap* map = LoadMap();
    // Emptied beforehand, so that StartRegionLoad has no held region to destroy and the round is a
    // plain read.
    map->DestroyRegion(0);
    gcStreamedCinematic next(nullptr, true, false);
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    loader.StartRegionLoad(kit::kRegionC, 0);
    // Written without waiting for the loader. This works because the round does not touch the
    // slots, and the check after the wait would show it if the pointer had been changed.
    CinematicSlots[next.slotIndex] = &next;  // a loaded cinematic takes its slot meanwhile
    loader.WaitUntilIdle();
    ASSERT_NE(loader.loadedRegions[0], nullptr);
    EXPECT_EQ(loader.loadedRegions[0]->id, kit::kRegionC);
    EXPECT_EQ(CinematicSlots[next.slotIndex], &next);
    // The loader leaves a finished region to its caller. Once it is in the slot, the map deletes
    // it in TearDown.
    map->regionSlots[0] = static_cast<gcRegion*>(loader.loadedRegions[0]);  // goes with the map
    loader.Reset();
}

// A region read into a slot that holds one: the held region goes on this
// thread before the round, and the streamed cinematic its configuration
// owns stops and goes with it.
TEST_F(Loading, AReplacedRegionGoesBeforeTheRoundWithItsCinematics) {
    InstallCinematicServices(CinematicSeamServices());
    gcMap* map = LoadMap();
    gcRegion* held = map->regionSlots[0];
    ASSERT_NE(held, nullptr);
    // Builds the chain of owners by hand: the region holds the group, the group holds the
    // configuration, and the cinematic belongs to that configuration.
    auto* group = new gcStreamedCinematicConfigGroup(held);
    ASSERT_TRUE(group->elements.Resize(1));
    auto* config = new gcStreamedCinematicConfig(group);
    group->elements.SetElement(0, config);
    ASSERT_TRUE(held->streamedCinematicConfigs.Resize(1));
    held->streamedCinematicConfigs.SetElement(0, group);
    // With true as the third argument the cinematic is in its slot right after construction, as
    // the check below confirms. The previous test passes false and fills the slot itself.
    auto* playing = new gcStreamedCinematic(config, true, true);
    // Copied out, because the cinematic is destroyed with its region and cannot be asked for its
    // slot afterwards.
    const int32_t slot = playing->slotIndex;
    ASSERT_EQ(CinematicSlots[slot], playing);

    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    loader.StartRegionLoad(kit::kRegionC, 0);
    // Checked before the wait, because the destruction belongs to StartRegionLoad itself and must
    // be done when that call returns.
    EXPECT_EQ(map->regionSlots[0], nullptr) << "destroyed before the round";
    EXPECT_EQ(CinematicSlots[slot], nullptr) << "its configuration's cinematic with it";
    loader.WaitUntilIdle();
    ASSERT_NE(loader.loadedRegions[0], nullptr);
    EXPECT_EQ(loader.loadedRegions[0]->id, kit::kRegionC);
    // Replacing slot 0 leaves the region in slot 1 alone.
    EXPECT_EQ(Held(map, 1), kit::kRegionB);
    map->regionSlots[0] = static_cast<gcRegion*>(loader.loadedRegions[0]);  // goes with the map
    loader.Reset();
}

TEST_F(Loading, TheRegionJobLoadsOnlyIdsWithASlotAndAJobResetsThePreviousResults) {
    gcMap* map = LoadMap();
    map->DestroyRegions();
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    loader.Reset();
    // The job's input is filled in directly to get a case of two ids where one has no slot: A goes
    // to slot 0, and C has -1 and is to be passed over.
    loader.regionIds[0] = kit::kRegionA;
    loader.regionSlots[0] = 0;
    loader.regionIds[1] = kit::kRegionC;
    loader.regionSlots[1] = -1;
    loader.RunRegionRound();
    loader.WaitUntilIdle();
    ASSERT_NE(loader.loadedRegions[0], nullptr);
    EXPECT_EQ(loader.loadedRegions[1], nullptr);
    // An id without a slot is skipped and does not count as a failure.
    EXPECT_EQ(loader.failed, 0);
    EXPECT_EQ(map->regionSlots[0], nullptr);  // not put into the slot by the job
    // The locking flag must be off again for both pools after the job, including the one that was
    // not loaded into.
    for (int slot = 0; slot < 2; ++slot) {
        EXPECT_EQ(map->regionPools[slot].fastAllocator.flags & kAllocatorLocking, 0u);
    }
    // The region was not put into a slot, so the map will not delete it. The test does so, then
    // resets the pool it was read into and clears the pointer to it.
    delete loader.loadedRegions[0];
    map->regionPools[0].fastAllocator.Reset();
    loader.loadedRegions[0] = nullptr;
    // A leftover count, set on purpose: the next job fails once, so the 1 expected at the end
    // would be 2 if the count were carried over.
    loader.failed = 1;
    loader.StartRegionLoad(cGUID{0x99, 9}, 1);  // in no set: fails, the old results gone
    loader.WaitUntilIdle();
    EXPECT_EQ(loader.loadedRegions[0], nullptr);
    // C's id from the earlier job must be gone as well, not just the loaded region.
    EXPECT_EQ(loader.regionIds[1], cGUID{});
    EXPECT_EQ(loader.failed, 1);
}

}  // namespace

namespace {

TEST_F(Loading, AMapWithAStaticInstanceLoadsWholeOnTheLoaderThreadAndAMissingOneLeavesThePoolsEmpty) {
    ASSERT_TRUE(kit::WriteKindZeroMap());
    // Makes a map with the id of the file just written, so that saving it replaces that file with
    // one that holds the instance.
    gcMap* writer = game->CreateMap(kit::kKindZeroMap, 0);
    const cGUID instanceId{0x64, 1};
    auto* placed = static_cast<gcStaticInstance*>(writer->groups[gcMap::kStaticInstanceGroupSlot]->CreateItem(
        gcStaticInstance::GetStaticType(), &instanceId, cMemPool::FindOwner(writer), false, true));
    ASSERT_NE(placed, nullptr);
    placed->SetName("placed");
    placed->distance = 7.5f;
    placed->flag = 1;
    ASSERT_TRUE(writer->SaveToFile());
    // The writer goes before the load, so what is found afterwards can come from the file alone.
    delete writer;

    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    loader.Reset();
    // Setting mapId and calling Run starts the map job directly, without going through
    // FindOrLoadMap.
    loader.mapId = kit::kKindZeroMap;
    loader.Run();
    loader.WaitUntilIdle();
    gcMap* map = loader.loadedMap;
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(loader.failed, 0);
    auto* read = static_cast<gcStaticInstance*>(map->groups[gcMap::kStaticInstanceGroupSlot]->FindById(&instanceId));
    ASSERT_NE(read, nullptr);
    // The placeholder flag is clear when the object's own data was read, and not just its id
    // entered in the group.
    EXPECT_EQ(read->flags & cObject::kPlaceholder, 0);
    EXPECT_EQ(read->distance, 7.5f);
    EXPECT_EQ(read->flag, 1);
    EXPECT_STREQ(read->name.text, "placed");
    // Deleted before the failing load, so that the empty pool checked at the end speaks for that
    // load.
    delete map;
    loader.Reset();

    loader.mapId = cGUID{0x4D000009u, 9};  // no such file
    loader.Run();
    loader.WaitUntilIdle();
    EXPECT_EQ(loader.loadedMap, nullptr);
    EXPECT_EQ(loader.failed, 1);
    EXPECT_EQ(GetCurrentMap(), nullptr);
    // Whatever the job took from the map pool before it failed has to be given back.
    EXPECT_EQ(game->mapPool.allocator->GetUsedBytes(), 0u);
}

}  // namespace

namespace {

TEST_F(Loading, BatchRequestsAboveOneHundredAreRefusedAndUnmadeClassesDropped) {
    gcMap* map = LoadMap();
    ASSERT_TRUE(BeginObjectLoadBatch(cObjectHandle{}));
    // One valid entry is left in the table, so the refused read below can be seen to change
    // nothing.
    ASSERT_TRUE(AddObjectLoadEntry(gcStaticInstance::GetStaticType(), cGUID{0x65, 1}, 0));
    uint8_t buffer[4096] = {};
    cBitStream out(buffer, sizeof buffer);
    // The count comes first in the stream. At 101 it is one above the table's limit, so the read
    // fails however sound the entries are.
    WriteCompactUInt32(out, 101);
    for (int i = 0; i < 101; ++i) {
        WriteCompactUInt32(out, TypeId::gcStaticInstance);
        cGUID{0x66, uint32_t(i)}.WriteBits(out);
        WriteCompactUInt32(out, 0x200);
    }
    cBitStream in(buffer, sizeof buffer);
    EXPECT_FALSE(ReadBatchRequests(in));
    // The refusal also marks the stream as overflowed, so a caller that looks at the stream alone
    // still sees the failure.
    EXPECT_EQ(in.overflow, 1);
    EXPECT_EQ(GetPendingBatchCount(), 1);  // unchanged
    uint8_t second[256] = {};
    cBitStream entries(second, sizeof second);
    // The map's reader expects the requester's handle ahead of the count, unlike the free function
    // used above.
    cObjectHandle{}.WriteBits(entries);  // the requester
    WriteCompactUInt32(entries, 3);
    // The first class can be made; the other two are an unregistered type and an abstract one. All
    // three entries are well formed, so the read succeeds and drops the two it cannot use.
    for (uint32_t type : {uint32_t(TypeId::gcStaticInstance), kit::TestTypeId::Unregistered,
                          uint32_t(TypeId::gcRegionBase)}) {
        WriteCompactUInt32(entries, type);
        cGUID{0x67, type}.WriteBits(entries);
        WriteCompactUInt32(entries, 0x400);
    }
    cBitStream back(second, sizeof second);
    EXPECT_TRUE(map->ReadBatchRequests(back));
    // One and not two: a successful read replaces what was pending. The mask 0x400 confirms it, as
    // the earlier entry had 0x200.
    ASSERT_EQ(GetPendingBatchCount(), 1);
    EXPECT_EQ(GetPendingBatch()[0].mask, 0x400u);
    EXPECT_NE(map->mapFlags & gcMap::kBatchRequested, 0u);
}

TEST_F(Loading, DynamicEntitiesOfOtherClassesCountAsUnresolved) {
    gcMap* map = LoadMap();
    kit::PlainObject notATemplate;
    // The id is set before the handle is registered, and the stream below refers to the object by
    // the net id taken from it.
    notATemplate.id = cGUID{0x68, 1};
    ASSERT_TRUE(notATemplate.RegisterHandle());
    notATemplate.flags |= cObject::kLoaded;
    uint8_t buffer[256] = {};
    cBitStream out(buffer, sizeof buffer);
    out.WriteBit(true);
    // The template and the entity are both given as the same plain object, which exists but is
    // neither.
    WriteCompactUInt32(out, notATemplate.id.NetId());
    WriteCompactUInt32(out, notATemplate.id.NetId());  // the "entity" is no entity either
    out.WriteBit(false);
    WriteCompactUInt32(out, notATemplate.id.NetId());
    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    map->SyncDynamicEntities(reading);
    // An object found under the id is not enough: its class has to fit, or nothing is spawned and
    // no state is read.
    EXPECT_TRUE(Recorder().Matching({"spawnEntity", "syncEntityState"}).empty());
    EXPECT_EQ(ScriptEnableCount, 1);
    notATemplate.UnregisterHandle();
}

}  // namespace

namespace {

TEST_F(Loading, APackedMapLoadsWithItsInstanceAndTemplateOnTheLoaderThread) {
    RegisterGeomTemplateClasses();  // the map's template group
    // Called for the effect of creating the types; the results are not used.
    kit::TemplateGeom::GetStaticType();
    kit::FakeGeomTemplate::GetStaticType();
    ASSERT_TRUE(kit::WriteKindZeroMap());
    gcMap* writer = game->CreateMap(kit::kKindZeroMap, 0);
    cMemPool* pool = cMemPool::FindOwner(writer);
    const cGUID templateId{0x69, 1}, instanceId{0x69, 2};
    ASSERT_NE(writer->groups[6], nullptr);
    // The kit's template class is standalone without a folder: it reads back as a listed stand-in.
    cObject* made = writer->groups[6]->CreateItem(kit::FakeGeomTemplate::GetStaticType(), &templateId, pool, false,
                                                  true);
    ASSERT_NE(made, nullptr);
    made->SetName("Boulder");
    auto* placed = static_cast<gcStaticInstance*>(writer->groups[gcMap::kStaticInstanceGroupSlot]->CreateItem(
        gcStaticInstance::GetStaticType(), &instanceId, pool, false, true));
    // The instance refers to its template by handle. That link has to survive saving and loading,
    // and is checked again on the loaded map.
    placed->geomTemplate = made->GetHandle();
    placed->distance = 2.0f;
    // Builds the geometry from the template, so the test knows before saving that the instance is
    // complete.
    placed->Initialise(pool, 0);
    ASSERT_NE(placed->geometry, nullptr);
    ASSERT_TRUE(writer->SaveToFile());
    delete writer;

    // The pack goes into a folder of its own. Once the data folder points there, the loose files
    // in root cannot serve the load by accident.
    kit::TempFolder packed;
    ASSERT_TRUE(tools::BuildPack(root.Path(), packed / "data.pak", 2048).ok);
    ASSERT_TRUE(SetDataFolder(packed.Path().c_str()));
    ASSERT_TRUE(cPackFile::Open());
    ASSERT_TRUE(cPackFile::IsOpen());
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
    loader.Reset();
    loader.mapId = kit::kKindZeroMap;
    loader.Run();
    loader.WaitUntilIdle();
    gcMap* map = loader.loadedMap;
    // Closed before the first check on the result, because a failing ASSERT leaves the test at
    // once and would leave the pack open for the tests after it.
    cPackFile::Close();
    ASSERT_NE(map, nullptr);
    auto* read = static_cast<gcStaticInstance*>(map->groups[gcMap::kStaticInstanceGroupSlot]->FindById(&instanceId));
    ASSERT_NE(read, nullptr);
    cObject* readTemplate = map->groups[6]->FindById(&templateId);
    ASSERT_NE(readTemplate, nullptr);
    // The handle must lead to the template in the loaded map's own group.
    EXPECT_EQ(read->geomTemplate.Get(), readTemplate);
    ASSERT_NE(read->geometry, nullptr);
    EXPECT_EQ(read->geometry->geomTemplate, readTemplate);
    // The instance was saved with distance 2.0, and its rebuilt geometry takes that as its scale.
    EXPECT_EQ(read->geometry->scale, 2.0f);
    // The instance was given no name, so this one is made from its template's, with an asterisk
    // added.
    EXPECT_STREQ(read->name.text, "Boulder*");  // the stand-in's name
    delete map;
    loader.Reset();
}

}  // namespace
