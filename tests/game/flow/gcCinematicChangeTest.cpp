// The change from a requested streamed cinematic to its start on the real
// loader thread: the one-frame pause, the authority's sends, the start wait,
// the begin in the other slot and the teardown over two frames; a cinematic
// whose file is missing is given up after a bounded number of loads.
#include "game/flow/gcCinematicSeams.h"

#include "cCore/cApplication.h"
#include "cCore/cGroup.h"
#include "cCore/cPackFile.h"
#include "game/data/gcGameSettings.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematic.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tools/bfpack/PackBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fixture saves a file for the first id and none for the second, yet both have a
// configuration. A request for kMissing is therefore accepted and fails once it loads.
constexpr cGUID kWritten{0x5D1, 1};
constexpr cGUID kMissing{0x5D1, 2};

// Runs change steps by hand against the real loader thread. The service entries write what they
// are asked into the recorder and the log lines go into a vector, so a test can compare the order
// of sends with the map's flags after each step.
class CinematicChange : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        ResetCinematicSeams();
        // The data folder has to be set before the cinematic below is saved, since the file is
        // written into it and later loaded from it.
        ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
        InstallCinematicServices(CinematicSeamServices());
        // The installed table is copied, changed and installed again, so the entries the base
        // fixture provides stay in place.
        gcNetworkServices network = FlowServices().network;
        network.broadcastPlayCinematic = [](const gcPlayCinematicFields& fields) {
            kit::Recorder().Record("playCinematic " + std::to_string(fields.kind) +
                                   (fields.streamed ? " streamed" : "") + (fields.reset ? " reset" : ""));
        };
        network.broadcastCinematicEnded = [] { kit::Recorder().Record("cinematicEnded"); };
        InstallNetworkServices(network);
        gcEntityFlowServices entities = FlowServices().entities;
        entities.resolveCinematicEntities = [] { kit::Recorder().Record("resolveCinematicEntities"); };
        InstallEntityFlowServices(entities);
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        {
            // A streamed cinematic takes the slot that is not current as soon as it is
            // constructed. The block destroys this one after saving, so the load started by a test
            // does not meet it there.
            gcStreamedCinematic written;
            written.id = kWritten;
            ASSERT_TRUE(written.cinematic.events.Resize(1));
            auto* event = new gcCinematicEvent(&written.cinematic);
            // An event far ahead keeps the cinematic from ending by itself, since one without
            // events ends on its first step.
            event->time = 600;
            written.cinematic.events.SetElement(0, event);
            ASSERT_TRUE(written.SaveToFile());
        }
        auto* group = new gcStreamedCinematicConfigGroup(game);
        ASSERT_TRUE(group->elements.Resize(2));
        for (uint32_t i = 0; i < 2; ++i) {
            configs[i] = new gcStreamedCinematicConfig(group);
            configs[i]->cinematicId = i == 0 ? kWritten : kMissing;
            // Both configurations are local, which shows up as kCinematicLocal on the map, as
            // kQueuedCinematicLocal for a queued request and as the argument 1 of the started
            // instance.
            configs[i]->local = true;
            group->elements.SetElement(i, configs[i]);
        }
        ASSERT_TRUE(game->streamedCinematicConfigs.Resize(1));
        game->streamedCinematicConfigs.SetElement(0, group);
        map = new gcMap();
    }
    void TearDown() override {
        // The loader thread comes first: it may still be reading a cinematic when a test returns,
        // and the slots, the map and the folder must not go away under it.
        gcBackgroundLoader::GetInstance().WaitAndRelease();
        for (cObject*& slot : CinematicSlots) delete gcStreamedCinematic::Cast(slot);
        CinematicSlots[0] = CinematicSlots[1] = nullptr;
        // The slots and their index are globals that outlive the fixture, so they are put back for
        // the next test.
        CurrentCinematicSlot = 0;
        delete map;
        // The sink holds a pointer to this fixture and must be removed before its vector of lines
        // is destroyed.
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
        // The temporary folder is removed with the fixture, so the data folder is pointed
        // elsewhere first.
        static_cast<void>(SetDataFolder("."));
    }
    // Change steps until the test holds, at most limit; the steps run.
    template <class Done>
    int32_t StepUntil(Done done, int32_t limit = 2000) {
        int32_t steps = 0;
        // The condition is tested before each step, so 0 comes back when it already holds. The
        // limit makes a load that never finishes fail the test instead of hanging it.
        while (!done() && steps < limit) {
            UpdateCinematicChange(map);
            // The pause gives the loader thread time to read. Without it the limit could be used
            // up before the file is in.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++steps;
        }
        return steps;
    }

    kit::TempFolder root;
    gcStreamedCinematicConfig* configs[2] = {};
    std::vector<std::string> lines;
    gcMap* map = nullptr;
};

// Follows one request through all its stages: the flags set by the request, a step that only marks
// the change, a step that sends and starts the load, the begin in slot 1, the stop, and two steps
// of teardown.
TEST_F(CinematicChange, ARequestIsLoadedBegunAndTornDownOverTwoFrames) {
    PlayStreamedCinematic(map, kWritten);
    constexpr uint32_t kRequested = gcMap::kStreamedCinematicRuns | gcMap::kStreamedCinematicStartPending |
                                    gcMap::kStreamedCinematicWanted;
    EXPECT_EQ(map->mapFlags & kRequested, kRequested);
    EXPECT_NE(map->mapFlags & gcMap::kCinematicLocal, 0u) << "the configuration is local";
    EXPECT_EQ(map->currentStreamedCinematic, configs[0]);

    UpdateCinematicChange(map);
    EXPECT_NE(map->mapFlags & gcMap::kCinematicChange, 0u);
    EXPECT_TRUE(Recorder().Matching({"playCinematic"}).empty()) << "one frame's pause first";
    UpdateCinematicChange(map);
    // The order matters to the peers: kind 0 first, then the full game state, and the streamed
    // play message with the reset bit last. The filter takes the start of a text, so sendGameState
    // also finds sendGameStateToPeers.
    EXPECT_EQ(Recorder().Matching({"playCinematic", "sendGameState"}),
              (std::vector<std::string>{"playCinematic 0", "sendGameStateToPeers full",
                                        "playCinematic 1 streamed reset"}));
    EXPECT_NE(map->mapFlags & gcMap::kStreamedCinematicState, 0u);

    const int32_t steps = StepUntil([] { return CurrentCinematicSlot == 1; });
    auto* playing = gcStreamedCinematic::Cast(CinematicSlots[1]);
    ASSERT_NE(playing, nullptr);
    // Two steps were taken by hand before this loop, so a wait of 30 steps leaves at least 28 for
    // it. There may be more if the file takes longer.
    EXPECT_GE(steps, 28) << "the start waits 30 steps from the request";
    ASSERT_NE(playing->instance, nullptr) << "begun in the slot that was not current";
    EXPECT_EQ(map->mapFlags & (gcMap::kCinematicChange | gcMap::kStreamedCinematicWanted |
                               gcMap::kStreamedCinematicStartPending),
              0u);
    EXPECT_EQ(map->currentStreamedCinematic, nullptr);
    // A load attempt sends one message of kind 0, so the number of these messages is the number of
    // loads.
    EXPECT_EQ(Recorder().Count("playCinematic 0"), 1) << "loaded once";

    // Stopping without delete leaves the streamed object in its slot. The stop sends the end to
    // the peers and marks the entities for purging, and the change steps do the rest.
    EXPECT_FALSE(playing->instance->Stop(false)) << "nothing chains";
    EXPECT_EQ(Recorder().Matching({"cinematicEnded", "sendLoadedState", "resolveCinematicEntities"}),
              (std::vector<std::string>{"cinematicEnded", "sendLoadedState", "resolveCinematicEntities"}))
        << "a local cinematic's end goes to the peers";
    EXPECT_EQ(playing->purgeEntities, 1);
    // The first step purges the entities and clears the mark but keeps the object. The next step
    // finds the mark cleared and frees the slot.
    UpdateCinematicChange(map);
    EXPECT_EQ(CinematicSlots[1], playing) << "entities go first";
    EXPECT_EQ(playing->purgeEntities, 0);
    UpdateCinematicChange(map);
    EXPECT_EQ(CinematicSlots[1], nullptr) << "the memory the next frame";
    EXPECT_TRUE(lines.empty());
}

// From a pack: the request is read on the loader thread, begins in the other
// slot, runs its event's statement (a request for the next map: literal ids,
// nothing outside the file), ends and is torn down over two frames.
TEST_F(CinematicChange, APackedOneLoadsRunsItsEventAndIsTornDown) {
    constexpr cGUID kNextMap{0x5D1, 9};
    {
        gcStreamedCinematic written;
        written.id = kWritten;
        ASSERT_TRUE(written.cinematic.events.Resize(1));
        auto* event = new gcCinematicEvent(&written.cinematic);
        // Time 0 makes the event due in the first step. The file replaces the one saved by SetUp
        // because it has the same id.
        event->time = 0;
        auto* request = trace.script.Make<gcDoLoadMap>();
        request->operation = gcDoLoadMap::kSetNext;
        request->mapId = kNextMap;
        kit::ScriptKit::Append(event->onCinematicEvent.list, {request});
        written.cinematic.events.SetElement(0, event);
        ASSERT_TRUE(written.SaveToFile());
    }
    kit::TempFolder packed;
    ASSERT_TRUE(tools::BuildPack(root.Path(), packed / "data.pak", 2048).ok);
    // The new folder holds nothing but the pack, so a successful load must have come out of it and
    // not from the loose file.
    ASSERT_TRUE(SetDataFolder(packed.Path().c_str()));
    ASSERT_TRUE(cPackFile::Open());
    configs[0]->usesCinematicPools = true;

    PlayStreamedCinematic(map, kWritten);
    StepUntil([] { return CurrentCinematicSlot == 1; });
    // Closed before the event runs, which shows that the begun cinematic no longer reads from the
    // pack.
    cPackFile::Close();
    auto* playing = gcStreamedCinematic::Cast(CinematicSlots[1]);
    ASSERT_NE(playing, nullptr);
    ASSERT_NE(playing->instance, nullptr);
    EXPECT_EQ(playing->cinematic.GetEventCount(), 1u);
    // Nothing has run yet, so the map wanted below can be put down to the event.
    EXPECT_TRUE(game->wantedMap.IsNull());
    UpdateCinematics(10);
    EXPECT_EQ(game->wantedMap, kNextMap) << "the event read from the pack ran";
    // An instance ends in the step after the one that ran its last event, so the first step runs
    // it and this one ends.
    UpdateCinematics(10);
    EXPECT_EQ(playing->instance, nullptr) << "its last event was its end";
    UpdateCinematicChange(map);
    EXPECT_EQ(CinematicSlots[1], playing);
    UpdateCinematicChange(map);
    EXPECT_EQ(CinematicSlots[1], nullptr);
    EXPECT_TRUE(lines.empty());
}

// Begin: the prepared object's entities get their template state again; its
// instance starts with the configuration's locality, except while a saved
// game is restored (its state brings the instance); the other slot becomes
// current and the configuration is forgotten.
TEST_F(CinematicChange, BeginStartsThePreparedOneUnlessASaveIsRestoring) {
    for (const bool restoring : {false, true}) {
        SCOPED_TRACE(restoring);
        // The first pass makes slot 1 current. Without going back to 0 the second object would
        // land in slot 0 and the checks on the slot would fail.
        CurrentCinematicSlot = 0;
        auto* next = new gcStreamedCinematic();  // slot 1
        cGroup*& entities = next->groups[gcStreamedCinematic::kEntityGroupSlot];
        delete entities;
        // A plain group replaces the cinematic's own so that plain objects with known ids can
        // stand in for its entities.
        entities = new kit::PlainGroup(next);
        for (uint32_t i = 1; i <= 2; ++i) {
            const cGUID id{0xE, i};
            ASSERT_TRUE(entities->AddItem(new kit::PlainObject(), &id, false, false));
        }
        ASSERT_TRUE(next->cinematic.events.Resize(1));
        auto* event = new gcCinematicEvent(&next->cinematic);
        event->time = 600;
        next->cinematic.events.SetElement(0, event);
        map->currentStreamedCinematic = configs[0];
        // The map is put by hand into the state a finished load leaves, so Begin can be tested
        // without the loader.
        map->mapFlags = gcMap::kStreamedCinematicStartPending;
        game->settings.requestWord = restoring ? gcGameSettings::kRestoreRuns : 0u;
        Recorder().calls.clear();

        BeginStreamedCinematic(map);
        // Expected in both passes: the entities get their template state whether or not an
        // instance is started.
        EXPECT_EQ(Recorder().Matching({"applyTemplateState"}),
                  (std::vector<std::string>{"applyTemplateState 0000000E00000001",
                                            "applyTemplateState 0000000E00000002"}));
        EXPECT_EQ(CurrentCinematicSlot, 1);
        EXPECT_EQ(map->currentStreamedCinematic, nullptr);
        EXPECT_EQ(map->mapFlags & gcMap::kStreamedCinematicStartPending, 0u);
        ASSERT_EQ(next->instance != nullptr, !restoring);
        if (next->instance != nullptr) EXPECT_EQ(next->instance->argument, 1.0f) << "the configuration is local";
        // Frees slot 1 for the object of the next pass.
        delete next;
    }
    // The last pass leaves the restore bit set, so the word is cleared before the fixture is torn
    // down.
    game->settings.requestWord = 0;
}

TEST_F(CinematicChange, AMissingFileIsGivenUpAndTheWaitForLoadingReturns) {
    PlayStreamedCinematic(map, kMissing);
    map->WaitForLoading();  // does nothing before the change begins
    UpdateCinematicChange(map);
    // One call carries the change through every retry, so the map is already free of the request
    // when it returns.
    map->WaitForLoading();
    constexpr uint32_t kCleared = gcMap::kCinematicChange | gcMap::kStreamedCinematicWanted |
                                  gcMap::kStreamedCinematicStartPending | gcMap::kStreamedCinematicRuns |
                                  gcMap::kStreamedCinematicState;
    EXPECT_EQ(map->mapFlags & kCleared, 0u);
    EXPECT_EQ(map->currentStreamedCinematic, nullptr);
    // Each failed load is followed by a new attempt up to the third, and each attempt announces
    // itself with kind 0. The log gets one line for the whole series and not one per load.
    EXPECT_EQ(Recorder().Count("playCinematic 0"), 3) << "three loads";
    EXPECT_EQ(
        lines,
        (std::vector<std::string>{"streamed cinematic 000005D100000002 given up after 3 failed loads"}));
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(CinematicSlots[1], nullptr);

    PlayStreamedCinematic(map, kMissing);
    // Giving up is not remembered for the configuration, so it is accepted again.
    EXPECT_EQ(map->currentStreamedCinematic, configs[1]) << "a later request tries again";
}

// A configuration that goes while its cinematic loads takes its request with
// it: the read ends, nothing names it any more and the wait for loading returns.
TEST_F(CinematicChange, AConfigurationThatGoesWhileItLoadsEndsItsRequest) {
    PlayStreamedCinematic(map, kWritten);
    UpdateCinematicChange(map);
    UpdateCinematicChange(map);  // the load starts
    ASSERT_NE(map->mapFlags & gcMap::kCinematicChange, 0u);
    ASSERT_EQ(map->currentStreamedCinematic, configs[0]);
    // Clearing destroys the group with both configurations, so the pointers in configs dangle from
    // here on and the checks below compare with null instead.
    game->streamedCinematicConfigs.Clear();  // both configurations go
    EXPECT_EQ(map->currentStreamedCinematic, nullptr);
    constexpr uint32_t kRequest = gcMap::kCinematicChange | gcMap::kStreamedCinematicWanted |
                                  gcMap::kStreamedCinematicStartPending | gcMap::kStreamedCinematicRuns;
    EXPECT_EQ(map->mapFlags & kRequest, 0u);
    // The read may still be under way here. The wait has to end it without waiting for a change
    // that no longer exists.
    map->WaitForLoading();
    UpdateCinematicChange(map);
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(CinematicSlots[1], nullptr);
    // A cinematic that finished reading after its request went away must not stay behind in the
    // loader, where a later change could pick it up.
    EXPECT_EQ(gcBackgroundLoader::GetInstance().preparedStreamedCinematic, nullptr);
}

// A request queued while an interruptible one loads replaces it at the
// hand-over: the loaded one is deleted unbegun and the queued one requested.
TEST_F(CinematicChange, AQueuedRequestReplacesAnInterruptibleLoadedOne) {
    {
        gcStreamedCinematic written;
        written.id = kWritten;
        // Being interruptible is what lets the queued request win at the hand-over. The file
        // replaces the one from SetUp, which is not interruptible.
        written.cinematic.interruptible = true;
        ASSERT_TRUE(written.SaveToFile());
    }
    PlayStreamedCinematic(map, kWritten);
    UpdateCinematicChange(map);
    UpdateCinematicChange(map);  // the load starts
    PlayStreamedCinematic(map, kMissing);
    EXPECT_EQ(map->queuedStreamedCinematic, kMissing);
    // The loop stops as soon as the current configuration changes, even to null. That the next
    // check finds the queued one shows that dropping the old request and taking the new one happen
    // in the same step.
    StepUntil([this] { return map->currentStreamedCinematic != configs[0]; });
    EXPECT_EQ(map->currentStreamedCinematic, configs[1]) << "the queued one is requested";
    EXPECT_TRUE(map->queuedStreamedCinematic.IsNull());
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(CinematicSlots[1], nullptr) << "the loaded one is deleted";
    EXPECT_EQ(CurrentCinematicSlot, 0) << "and never begun";
    EXPECT_EQ(RunningCinematicInstances, nullptr);
    EXPECT_EQ(map->mapFlags & gcMap::kCinematicChange, 0u);
}

// A request while another streamed cinematic runs waits in the queue; the
// queue step takes it once nothing runs.
TEST_F(CinematicChange, ARequestWhileOneRunsIsQueuedThenPlayed) {
    // The flags alone stand for a running local cinematic. No object is needed, because the
    // request looks at the map's state to decide whether to queue.
    map->mapFlags = gcMap::kStreamedCinematicRuns | gcMap::kCinematicLocal;
    PlayStreamedCinematic(map, kWritten);
    EXPECT_EQ(map->queuedStreamedCinematic, kWritten);
    EXPECT_NE(map->mapFlags & gcMap::kQueuedCinematicLocal, 0u);
    EXPECT_EQ(map->currentStreamedCinematic, nullptr);
    // The queue holds a single id. A queued local request is not replaced by a later one, so this
    // second request is dropped.
    PlayStreamedCinematic(map, kMissing);
    EXPECT_EQ(map->queuedStreamedCinematic, kWritten) << "a local queued one stays";

    map->mapFlags = 0;
    // With no flag set a single step empties the queue and makes the request, including its flags.
    UpdateCinematicChange(map);
    EXPECT_TRUE(map->queuedStreamedCinematic.IsNull());
    EXPECT_EQ(map->currentStreamedCinematic, configs[0]);
    EXPECT_NE(map->mapFlags & gcMap::kStreamedCinematicRuns, 0u);
}

TEST_F(CinematicChange, CanPlayRefusesOnlyOnZero) {
    kit::ScriptKit& script = trace.script;
    // 0.5 is there because an answer cut to an integer would become 0 and wrongly refuse.
    for (const float answer : {0.0f, 0.5f}) {
        SCOPED_TRACE(answer);
        gcEvent& canPlay = game->GetEvent(gcGame::OnStreamedCinematicCanPlay);
        // The list is emptied so that the statement of the first pass does not return its answer
        // before the new one is reached.
        canPlay.list.Clear();
        kit::ScriptKit::Append(canPlay.list, {script.Return(script.Number(answer))});
        map->mapFlags = 0;
        map->currentStreamedCinematic = nullptr;
        PlayStreamedCinematic(map, kWritten);
        EXPECT_EQ(map->currentStreamedCinematic, answer == 0.0f ? nullptr : configs[0]);
    }
}

// Only interruptible streamed cinematics give way: the prepared one is
// deleted unless a change runs, the playing one stops without delete.
TEST_F(CinematicChange, StoppingGivesWayOnlyWhenInterruptible) {
    // A new object goes into the slot that is not current. Switching the index to 1 and back puts
    // the playing one into slot 0, which stays current, and the prepared one into slot 1.
    CurrentCinematicSlot = 1;
    auto* playing = new gcStreamedCinematic();
    CurrentCinematicSlot = 0;
    auto* prepared = new gcStreamedCinematic();
    ASSERT_EQ(CinematicSlots[0], playing);
    ASSERT_EQ(CinematicSlots[1], prepared);
    ASSERT_TRUE(playing->cinematic.events.Resize(1));
    auto* event = new gcCinematicEvent(&playing->cinematic);
    // Far enough ahead that the instance cannot end by itself during the test.
    event->time = 6000;
    playing->cinematic.events.SetElement(0, event);
    gcCinematicInstance* instance = CreateCinematicInstance(&playing->cinematic);
    ASSERT_NE(instance, nullptr);
    instance->Start(nullptr, 0.0f);
    map->queuedStreamedCinematic = kMissing;
    map->currentStreamedCinematic = configs[0];

    StopStreamedCinematics(map);
    EXPECT_EQ(CinematicSlots[1], prepared);
    EXPECT_EQ(playing->instance, instance) << "neither is interruptible";

    prepared->cinematic.interruptible = true;
    playing->cinematic.interruptible = true;
    // With this flag set a change still counts on the prepared object, so stopping must leave it
    // alone even though it is interruptible.
    map->mapFlags = gcMap::kCinematicChange;
    // Set again so that the check below is about this call, whatever the first one did to the
    // queue.
    map->queuedStreamedCinematic = kMissing;
    StopStreamedCinematics(map);
    EXPECT_EQ(CinematicSlots[1], prepared) << "a change in progress keeps the prepared one";
    EXPECT_EQ(playing->instance, nullptr) << "the playing one stopped";
    EXPECT_EQ(CinematicSlots[0], playing) << "without delete: torn down later";
    EXPECT_TRUE(map->queuedStreamedCinematic.IsNull());

    // Without a change in progress the prepared object is deleted and its configuration is
    // forgotten.
    map->mapFlags = 0;
    StopStreamedCinematics(map);
    EXPECT_EQ(CinematicSlots[1], nullptr);
    EXPECT_EQ(map->currentStreamedCinematic, nullptr);
}

}  // namespace
