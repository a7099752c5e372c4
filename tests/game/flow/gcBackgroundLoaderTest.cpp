/*
 * Drives the background loader through single rounds against a recorder of game calls and checks
 * which request is served, what the failed byte says and what is left afterwards. A test fills in
 * request fields and runs the loader, or calls one of its Start methods, then waits for idle
 * before it reads a result, because the job works on a thread of its own. The loader is one shared
 * instance, so the fixture resets it before a test and releases what it holds afterwards.
 */
#include "game/flow/gcBackgroundLoader.h"

#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace {

class Loader : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        loader.Reset();
    }
    void TearDown() override {
        // A job may still be running when a test ends, so the loader is waited for before the base
        // fixture takes its services down.
        loader.WaitAndRelease();
        FlowTest::TearDown();
    }

    // One round; the recorded calls of the loader's job.
    std::vector<std::string> Round() {
        // Cleared first, so that the result holds this round's calls and nothing older. The filter
        // leaves out the pump and yield calls of the wait, whose number depends on timing.
        kit::Recorder().calls.clear();
        loader.Run();
        loader.WaitUntilIdle();
        return kit::Recorder().Matching({"load", "findOrLoadMap"});
    }

    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();
};

TEST_F(Loader, DoesTheFirstRequestThatIsSetInPriorityOrder) {
    // The requests are set together, so each round shows which one wins over those still set; the
    // switch then clears the winner.
    loader.reloadGame = 1;
    loader.loadingScreenId = {1, 2};
    loader.mapId = {3, 4};
    loader.regionIds[1] = {5, 6};
    loader.regionSlots[1] = 1;
    loader.streamedCinematicId = {7, 8};
    loader.batchCount = 2;
    struct Step {
        std::vector<std::string> calls;
        uint8_t failed;
    };
    // The game has no file here, and no map is found.
    const Step steps[] = {
        {{}, 1},
        {{"loadLoadingScreen 0000000100000002"}, 0},
        {{"findOrLoadMap 0000000300000004"}, 1},
        {{"loadRegions"}, 0},
        {{"loadStreamedCinematic"}, 0},
        {{"loadBatch 2"}, 0},
        {{}, 1},
    };
    // The failed byte is written anew in each round: it goes 1, 0, 1 over the first three. The
    // last round has no request left, makes no call and fails too.
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(Round(), steps[i].calls) << i;
        EXPECT_EQ(loader.failed, steps[i].failed) << i;
        switch (i) {  // the next round finds the next request first
        case 0: loader.reloadGame = 0; break;
        case 1: loader.loadingScreenId = {}; break;
        case 2: loader.mapId = {}; break;
        case 3: loader.regionIds[1] = {}; break;
        case 4: loader.streamedCinematicId = {}; break;
        case 5: loader.batchCount = 0; break;
        default: break;
        }
    }
}

TEST_F(Loader, JobsThatFailSetTheFailedByte) {
    kit::FlowRecorder& recorder = kit::Recorder();
    recorder.regionJobResult = false;
    loader.StartRegionLoad({9, 9}, 0);
    loader.WaitUntilIdle();
    EXPECT_EQ(loader.failed, 1);
    // The second argument of StartRegionLoad ends up as the slot of the region request.
    EXPECT_EQ(loader.regionSlots[0], 0);
    recorder.cinematicJobResult = false;
    loader.StartStreamedCinematicLoad({8, 8});
    loader.WaitUntilIdle();
    EXPECT_EQ(loader.failed, 1);
    EXPECT_TRUE(loader.regionIds[0].IsNull());  // the start reset the region request
    recorder.batchJobResult = false;
    gcBatchEntry entries[3];
    // Just the last entry gets an id, so finding it in batch[2] shows that the copy reaches the
    // end of the three.
    entries[2].id = {1, 3};
    loader.StartBatch(3, entries);
    loader.WaitUntilIdle();
    EXPECT_EQ(loader.failed, 1);
    EXPECT_EQ(loader.batchCount, 3);
    EXPECT_EQ(loader.batch[2].id, (cGUID{1, 3}));
}

TEST_F(Loader, AFoundMapIsTheResult) {
    // Runs as the job's map lookup; the map it returns lands in loadedMap, a slot that TearDown
    // empties through WaitAndRelease.
    kit::Recorder().findOrLoadMap = [](const cGUID& id) {
        gcMap* map = new gcMap();
        map->id = id;
        return map;
    };
    loader.mapId = {0x12, 0x34};
    Round();
    ASSERT_NE(loader.loadedMap, nullptr);
    EXPECT_EQ(loader.loadedMap->id, (cGUID{0x12, 0x34}));
    EXPECT_EQ(loader.failed, 0);
}

TEST_F(Loader, ResetClearsEveryRequestResultAndCounter) {
    // The fields get values other than their reset ones first; otherwise the checks below could
    // pass without Reset doing anything.
    loader.stepCounter = 3;
    loader.cinematicByte = 1;
    loader.reloadGame = 1;
    loader.mapId = loader.loadingScreenId = loader.streamedCinematicId = {1, 1};
    loader.regionIds[0] = loader.regionIds[1] = {2, 2};
    loader.regionSlots[0] = loader.regionSlots[1] = 1;
    loader.batchCount = 4;
    loader.batch[3].id = {3, 3};
    loader.failed = loader.anotherQueued = 1;
    loader.Reset();
    EXPECT_EQ(loader.stepCounter, 0);
    EXPECT_EQ(loader.cinematicByte, 0);
    EXPECT_EQ(loader.reloadGame, 0);
    EXPECT_TRUE(loader.mapId.IsNull() && loader.loadingScreenId.IsNull() && loader.streamedCinematicId.IsNull());
    EXPECT_TRUE(loader.regionIds[0].IsNull() && loader.regionIds[1].IsNull());
    // An empty slot is -1 and not 0, since 0 is a real slot that StartRegionLoad accepts.
    EXPECT_EQ(loader.regionSlots[0], -1);
    EXPECT_EQ(loader.regionSlots[1], -1);
    EXPECT_EQ(loader.batchCount, 0);
    EXPECT_TRUE(loader.batch[3].id.IsNull());
    EXPECT_EQ(loader.failed, 0);
    EXPECT_EQ(loader.anotherQueued, 0);
}

TEST_F(Loader, WaitUntilIdleReturnsAtOnceWhenIdle) {
    loader.WaitUntilIdle();
    EXPECT_TRUE(kit::Recorder().calls.empty());
    gcMap* map = new gcMap();  // a map with nothing loading: its wait returns at once too
    loader.WaitUntilIdle();
    EXPECT_TRUE(kit::Recorder().calls.empty());
    delete map;
}

TEST_F(Loader, WaitUntilIdlePumpsAndYieldsWhileTheJobRuns) {
    std::promise<void> release;
    // Shared, because the lambda below captures it by copy and a plain std::future can't be
    // copied.
    std::shared_future<void> released = release.get_future().share();
    kit::FlowRecorder& recorder = kit::Recorder();
    recorder.findOrLoadMap = [released](const cGUID&) -> gcMap* {
        released.wait();
        return nullptr;
    };
    bool set = false;
    // The job blocks until the waiting thread pumps messages, so a wait that didn't pump would
    // hang here. The flag guards set_value, which throws when called a second time, while the pump
    // may run many times.
    recorder.onPump = [&] {
        if (!set) release.set_value();
        set = true;
    };
    loader.mapId = {4, 4};
    loader.Run();
    loader.WaitUntilIdle();
    EXPECT_TRUE(set);
    EXPECT_FALSE(loader.IsBusy());
    EXPECT_GE(recorder.Count("pumpMessages"), 1);
    EXPECT_GE(recorder.Count("yieldThread"), 1);
    EXPECT_EQ(loader.failed, 1);
}

// Uses about 160 KiB of the loader thread's stack, as reading deeply nested chunks does.
int32_t DeepRecursion(int32_t depth) {
    // Volatile keeps the compiler from dropping the array. Depth 40 makes 41 frames of 4096 bytes,
    // 164 KiB in all.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    // Adding frame[0] after the inner call keeps this frame in use, so the recursion can't become
    // a loop.
    return depth == 0 ? frame[0] : DeepRecursion(depth - 1) + frame[0];
}

TEST_F(Loader, TheThreadHasRoomForDeepReads) {
    kit::Recorder().findOrLoadMap = [](const cGUID&) -> gcMap* {
        static_cast<void>(DeepRecursion(40));
        return nullptr;
    };
    loader.mapId = {5, 5};
    Round();
    EXPECT_EQ(kit::Recorder().Count("findOrLoadMap 0000000500000005"), 1);
}

TEST_F(Loader, WaitAndReleaseEmptiesEverySlot) {
    // The slots are filled by hand, so the release is tested without a job having run.
    loader.loadedMap = new gcMap();
    loader.loadedRegions[0] = new kit::StandaloneObject();
    loader.loadedRegions[1] = new kit::StandaloneObject();
    loader.loadedStreamedCinematic = new kit::StandaloneObject();
    // The dialog lives on the stack: the loader may hide it and forget the pointer, but must not
    // delete it.
    kit::StandaloneObject dialog;
    loader.shownDialog = &dialog;
    loader.WaitAndRelease();
    EXPECT_EQ(loader.loadedMap, nullptr);
    EXPECT_EQ(GetCurrentMap(), nullptr);
    EXPECT_EQ(loader.loadedRegions[0], nullptr);
    EXPECT_EQ(loader.loadedRegions[1], nullptr);
    EXPECT_EQ(loader.loadedStreamedCinematic, nullptr);
    EXPECT_EQ(loader.shownDialog, nullptr);
    EXPECT_EQ(kit::Recorder().Count("hideDialog"), 1);
}

}  // namespace
