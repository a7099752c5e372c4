// Streamed cinematics: the slot a new one takes and gives back, its chunk in
// both versions, its playing instance and the release of its slot, and its
// instance's state through a sync context.
#include "game/flow/gcStreamedCinematic.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataServices.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcBackgroundLoader.h"
#include "game/flow/gcCinematicSeams.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The slots and the current index are globals that outlive a test, so they are put back by hand.
// The pointers are cleared without deleting, which also covers a test that stopped early at a
// failed assertion.
class StreamedCinematics : public FlowTest {
protected:
    void TearDown() override {
        CinematicSlots[0] = CinematicSlots[1] = nullptr;
        CurrentCinematicSlot = 0;
        FlowTest::TearDown();
    }
    // An event at each time.
    static void AddEvents(gcCinematic& cinematic, std::initializer_list<int32_t> times) {
        // Returns from this helper alone if it fails; the test then goes on with a cinematic that
        // lacks its events.
        ASSERT_TRUE(cinematic.events.Resize(uint32_t(times.size())));
        uint32_t i = 0;
        for (const int32_t time : times) {
            // The cinematic is passed as the event's owner, and the events keep the order in which
            // the times are listed.
            auto* event = new gcCinematicEvent(&cinematic);
            event->time = time;
            cinematic.events.SetElement(i++, event);
        }
    }
};

TEST_F(StreamedCinematics, ANewOneTakesTheSlotThatIsNotCurrentAndGivesItBack) {
    for (const int32_t current : {0, 1}) {
        CurrentCinematicSlot = current;
        auto* streamed = new gcStreamedCinematic();
        // XOR with 1 gives the other slot: 0 becomes 1 and 1 becomes 0. A new cinematic can
        // therefore be made while the current slot's one is still playing.
        EXPECT_EQ(streamed->slotIndex, current ^ 1);
        EXPECT_EQ(CinematicSlots[current ^ 1], streamed);
        EXPECT_EQ(CinematicSlots[current], nullptr);
        delete streamed;
        // Deleting must clear the slot, or the global would keep a dangling pointer.
        EXPECT_EQ(CinematicSlots[current ^ 1], nullptr);
    }
}

TEST_F(StreamedCinematics, ChunkVersions) {
    gcStreamedCinematic streamed;
    AddEvents(streamed.cinematic, {0, 40});
    streamed.cinematic.interruptible = true;
    EXPECT_TRUE(kit::RoundTrip(streamed));

    // Version 1: the factory part and the cinematic, no groups.
    cMemoryStream old;
    cChunkWriter chunk;
    // The old layout is built by hand, because the class's own writer produces the newer one with
    // the groups.
    chunk.Begin(old, 1);
    // The qualified call skips the override and writes the base part alone.
    streamed.cFactory::Write(old);
    streamed.cinematic.Write(old);
    chunk.End();
    gcStreamedCinematic read;
    cMemoryStream in(old.Bytes());
    EXPECT_TRUE(read.Read(in, nullptr));
    // Ending exactly at the last byte shows that the reader didn't go looking for groups in a
    // version 1 chunk.
    EXPECT_EQ(in.GetPosition(), old.Bytes().size());
    EXPECT_EQ(read.cinematic.GetEventCount(), 2u);
    EXPECT_TRUE(read.cinematic.interruptible);
}

TEST_F(StreamedCinematics, ItsInstanceIsThePlayingOneUntilItStops) {
    auto* streamed = new gcStreamedCinematic();
    AddEvents(streamed->cinematic, {0});
    // The instance is made from the inner cinematic, yet it also registers itself in the streamed
    // object around it, which is what IsStreamed reflects.
    gcCinematicInstance* instance = CreateCinematicInstance(&streamed->cinematic);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(streamed->instance, instance);
    EXPECT_TRUE(instance->IsStreamed());
    instance->Start(nullptr, 0.0f);
    // With an empty handle the second argument decides: true finds the streamed instance, false
    // leaves it out.
    EXPECT_EQ(FindCinematicInstance(cObjectHandle{}, true), instance);
    EXPECT_EQ(FindCinematicInstance(cObjectHandle{}, false), nullptr);
    EXPECT_FALSE(instance->Stop(false));
    // Stopping detaches the instance and sets two requests on the streamed object but doesn't
    // delete that object, so the test still has to.
    EXPECT_EQ(streamed->instance, nullptr);
    EXPECT_EQ(streamed->purgeEntities, 1);
    EXPECT_EQ(streamed->releaseMemory, 1);
    // Runs an update while the stopped instance's cinematic still exists; the delete comes after
    // it.
    UpdateCinematics(0);
    delete streamed;

    // Deleting the streamed cinematic deletes its playing instance.
    streamed = new gcStreamedCinematic();
    // The second half skips Stop, so the destructor itself has to take the instance off the
    // running list.
    ASSERT_NE(CreateCinematicInstance(&streamed->cinematic), nullptr);
    streamed->instance->Start(nullptr, 0.0f);
    delete streamed;
    EXPECT_EQ(RunningCinematicInstances, nullptr);
}

TEST_F(StreamedCinematics, SyncStateCarriesThePlayingInstance) {
    gcStreamedCinematic source;
    AddEvents(source.cinematic, {0, 900});
    ASSERT_NE(CreateCinematicInstance(&source.cinematic), nullptr);
    source.instance->Start(nullptr, 0.0f);
    // 120 lies between the two event times, so the event at 0 is behind, the one at 900 is still
    // to come, and the next index is 1.
    source.instance->Update(120);
    uint8_t buffer[64] = {};
    cBitStream out;
    out.Init(buffer, sizeof buffer, false);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &out;
    source.SyncState(writing);

    gcStreamedCinematic target;
    // The target gets the same events, so that the index read from the stream means the same event
    // on both sides.
    AddEvents(target.cinematic, {0, 900});
    // Marked after the source has started, so a record could only come from the target. The trace
    // stays empty: taking over a running instance doesn't raise the started event again.
    trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicStarted), 1);
    cBitStream in;
    in.Init(buffer, sizeof buffer, false);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    target.SyncState(reading);
    // Reader and writer must agree to the bit, since whatever follows in a shared stream would
    // otherwise be misread.
    EXPECT_EQ(in.position, out.position);
    ASSERT_NE(target.instance, nullptr);
    EXPECT_EQ(target.instance->elapsed, 120);
    EXPECT_EQ(target.instance->nextEvent, 1);
    EXPECT_EQ(ScriptEnableCount, 1);
    EXPECT_EQ(trace.Order(), "");

    // A stopped instance travels as a clear bit, which deletes the other side's.
    ASSERT_FALSE(source.instance->Stop(true));
    // Both streams go back to the start of the same buffer; the stopped state then overwrites the
    // first bit.
    out.Init(buffer, sizeof buffer, false);
    source.SyncState(writing);
    EXPECT_EQ(out.position, 1);
    in.Init(buffer, sizeof buffer, false);
    target.SyncState(reading);
    EXPECT_EQ(target.instance, nullptr);
    // The source's instance left the running list when it stopped and the target's when the clear
    // bit was read.
    EXPECT_EQ(RunningCinematicInstances, nullptr);
}

// The events a streamed cinematic's instance raises, over the chain test's conditions.
TEST_F(StreamedCinematics, RaisedEventsOverTheChainTest) {
    // The order strings use the marks set below: 1 started, 2 ending, 3 ended, 4 the cinematic's
    // own ended event, 9 chained. Chaining needs a configuration that follows, the same locality
    // as the map's flag, no pending start and a playing cinematic that isn't interruptible. The
    // last three rows each break one of these and fall back to "134"; a chained run records 9
    // alone.
    const struct {
        const char* name;
        uint32_t flags;
        bool withConfig, configLocal, playingInterruptible;
        const char* order;
        bool chained, startedFlagWhileRunning;
    } cases[] = {
        {"no configuration", 0, false, false, false, "134", false, false},
        {"local: flag 0x8000 while it runs", gcMap::kCinematicLocal, false, false, false, "134", false, true},
        {"a configuration follows: chained", 0, true, false, false, "9", true, false},
        {"a local one follows a local one", gcMap::kCinematicLocal, true, true, false, "9", true, false},
        {"locality differs", 0, true, true, false, "134", false, false},
        {"a start pending", gcMap::kStreamedCinematicStartPending, true, false, false, "134", false, false},
        {"the playing one is interruptible", 0, true, false, true, "134", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The map isn't handed to the instance, yet Start and the updates change its flags: they
        // work on the current map, which a new one becomes.
        auto* map = new gcMap();
        gcStreamedCinematicConfig config;
        config.local = c.configLocal;
        map->currentStreamedCinematic = c.withConfig ? &config : nullptr;
        // Both flags are set in advance, so that their clearing by the ended event, or their
        // survival when chained, can be seen.
        map->mapFlags = c.flags | gcMap::kStreamedCinematicRuns | gcMap::kStreamedCinematicState;
        gcStreamedCinematic playing;  // the current slot's object (slot 1, made first)
        playing.cinematic.interruptible = c.playingInterruptible;
        // The current index decides which slot the next object takes, so it has to change between
        // the two constructions.
        CurrentCinematicSlot = 1;
        gcStreamedCinematic next;  // slot 0
        trace.Clear();
        game->GetEvent(gcGame::OnStreamedCinematicStarted).list.Clear();
        trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicStarted), 1);
        trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicEnding), 2);
        trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicEnded), 3);
        trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicChained), 9);
        trace.Mark(next.cinematic.onEnded, 4);
        gcCinematicInstance* instance = CreateCinematicInstance(&next.cinematic);
        ASSERT_NE(instance, nullptr);
        instance->Start(nullptr, 0.0f);
        // Checked between Start and Update, because the flag is gone once the cinematic has ended.
        EXPECT_EQ((map->mapFlags & gcMap::kLocalCinematicStarted) != 0, c.startedFlagWhileRunning);
        // The cinematic has no events, so the first update already ends it and returns false.
        EXPECT_FALSE(instance->Update(10));
        UpdateCinematics(0);
        EXPECT_EQ(trace.Order(), c.order);
        const uint32_t cleared = gcMap::kStreamedCinematicRuns | gcMap::kStreamedCinematicState;
        // A chained cinematic doesn't raise the ended event, so both flags stay set for the one
        // that follows.
        EXPECT_EQ(map->mapFlags & cleared, c.chained ? cleared : 0u) << "the ended event clears them";
        EXPECT_EQ(map->mapFlags & gcMap::kLocalCinematicStarted, 0u);
        // The game's events live on into the next case, so their marks are removed here. The mark
        // on onEnded goes with its cinematic.
        for (const uint32_t event : {gcGame::OnStreamedCinematicStarted, gcGame::OnStreamedCinematicEnding,
                                     gcGame::OnStreamedCinematicEnded, gcGame::OnStreamedCinematicChained}) {
            game->GetEvent(gcGame::Event(event)).list.Clear();
        }
        // The configuration is a local of the loop body, so the map lets go of it before the map
        // is deleted.
        map->currentStreamedCinematic = nullptr;
        delete map;
        // Lets the first object of the next case take slot 1 again.
        CurrentCinematicSlot = 0;
    }
}

// A local streamed cinematic's start: the entities of players 1 to 7 that
// want to be active stop wanting it; player 0's and the others' stay.
TEST_F(StreamedCinematics, ALocalStartDeactivatesTheOtherPlayersEntities) {
    // Static, so that the lambdas below can read it without a capture.
    static uint32_t wantedBits = 0;  // per player, from the entity's value
    // Starts from a copy of the installed services, so that the functions not replaced here stay
    // as they were.
    gcEntityFlowServices entities = FlowServices().entities;
    entities.cast = [](cObject* object) { return object; };
    entities.flags = [](cObject* entity) {
        // The entity's value is its player number and picks one bit. With 0x0D, binary 1101,
        // players 0, 2 and 3 report the flag 0x2.
        return (wantedBits >> static_cast<kit::PlainObject*>(entity)->value & 1u) != 0 ? 0x2u : 0u;
    };
    // Records the call without changing wantedBits, so the order and the number of calls can be
    // compared exactly.
    entities.setWanted = [](cObject* entity, bool wanted) {
        kit::Recorder().Record("setWanted " + std::to_string(static_cast<kit::PlainObject*>(entity)->value) +
                               (wanted ? " on" : " off"));
    };
    InstallEntityFlowServices(entities);
    kit::PlainObject players[kPlayerCount];
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        players[i].value = uint32_t(i);
        ASSERT_TRUE(players[i].RegisterHandle());
        if (i != 5) GetPlayer(i).entity = players[i].GetHandle();  // player 5 controls none
    }
    const struct {
        uint32_t flags, wanted;
        std::vector<std::string> calls;
    } cases[] = {
        {gcMap::kCinematicLocal, 0xFFu, {"setWanted 1 off", "setWanted 2 off", "setWanted 3 off", "setWanted 4 off",
                                         "setWanted 6 off", "setWanted 7 off"}},
        {gcMap::kCinematicLocal, 0x0Du, {"setWanted 2 off", "setWanted 3 off"}},
        {0, 0xFFu, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        wantedBits = c.wanted;
        auto* map = new gcMap();
        map->mapFlags = c.flags | gcMap::kStreamedCinematicRuns;
        gcStreamedCinematic streamed;
        // Drops what earlier cases recorded, so the comparison sees this start alone.
        Recorder().calls.clear();
        gcCinematicInstance* instance = CreateCinematicInstance(&streamed.cinematic);
        ASSERT_NE(instance, nullptr);
        instance->Start(nullptr, 0.0f);
        EXPECT_EQ(Recorder().Matching({"setWanted"}), c.calls);
        // The instance goes before the map and before the streamed cinematic, which leaves scope
        // at the end of the pass.
        delete instance;
        delete map;
    }
    // The players hold handles to the objects in the local array, so these are dropped before the
    // array is destroyed.
    ResetPlayers();
    ResetDataServices();
}

TEST_F(StreamedCinematics, StoppingSlotsDeletesThoseTheOwnerChainReaches) {
    // owners[0] <- owners[1] <- ... <- owners[69]: each owned by the one before.
    std::vector<std::unique_ptr<kit::PlainObject>> owners;
    owners.push_back(std::make_unique<kit::PlainObject>());
    // Both cinematics hang from owners[69]. Counting that one as the first owner, owners[10] is
    // the 60th (69 - 10 + 1) and owners[0] the 70th, so the two calls below lie on either side of
    // the walk's bound.
    for (int i = 1; i < 70; ++i) owners.push_back(std::make_unique<kit::PlainObject>(owners.back().get()));
    kit::PlainObject stranger;
    auto* near = new gcStreamedCinematic(owners[69].get());  // slot 1
    CurrentCinematicSlot = 1;
    auto* far = new gcStreamedCinematic(owners[69].get());  // slot 0
    ASSERT_NE(CreateCinematicInstance(&far->cinematic), nullptr);
    far->instance->Start(nullptr, 0.0f);
    // An object outside the chain matches nothing, so both slots stay filled.
    StopCinematicSlots(&stranger);
    EXPECT_EQ(CinematicSlots[0], far);
    EXPECT_EQ(CinematicSlots[1], near);
    StopCinematicSlots(owners[0].get());  // 70 owners up: beyond the walk's bound
    EXPECT_EQ(CinematicSlots[0], far);
    // The owner chain decides, not the current index, so both slots are emptied in one call.
    StopCinematicSlots(owners[10].get());  // both reach it
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(CinematicSlots[1], nullptr);
    EXPECT_EQ(RunningCinematicInstances, nullptr) << "the playing instance went first";

    // Without an owner, the current slot's object only.
    CurrentCinematicSlot = 0;
    auto* other = new gcStreamedCinematic();  // slot 1
    CurrentCinematicSlot = 1;
    auto* current = new gcStreamedCinematic();  // slot 0
    // Makes slot 0 current, so the call without an owner should delete that object and leave slot
    // 1 alone.
    CurrentCinematicSlot = 0;
    StopCinematicSlots(nullptr);
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(CinematicSlots[1], other);
    // The object is gone by now; the cast merely counts as a use of the pointer and doesn't follow
    // it.
    static_cast<void>(current);
    delete other;
}

// The main thread releases the pools and makes the object; the loader's
// thread only reads its file into it; the object takes its slot when the
// main thread collects the result, and a failed one is deleted then.
TEST_F(StreamedCinematics, TheLoaderReadsIntoAnObjectTheMainThreadSlots) {
    kit::TempFolder root;
    ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
    InstallCinematicServices(CinematicSeamServices());
    const cGUID id{0x5C2, 1};
    const cGUID noFile{0x5C2, 2};
    {
        // The inner block ends this object's life before the real cases, so it gives its slot
        // back. The id is set before saving so that a load by the same id can find the file.
        gcStreamedCinematic written;
        written.id = id;
        AddEvents(written.cinematic, {0, 30, 60});
        ASSERT_TRUE(written.SaveToFile());
    }
    auto* group = new gcStreamedCinematicConfigGroup(game);
    ASSERT_TRUE(group->elements.Resize(2));
    gcStreamedCinematicConfig* configs[2] = {};
    for (uint32_t i = 0; i < 2; ++i) {
        // Two known ids: the first has the file saved above, the second has none, so its load gets
        // as far as making an object and then fails.
        configs[i] = new gcStreamedCinematicConfig(group);
        configs[i]->cinematicId = i == 0 ? id : noFile;
        group->elements.SetElement(i, configs[i]);
    }
    ASSERT_TRUE(game->streamedCinematicConfigs.Resize(1));
    game->streamedCinematicConfigs.SetElement(0, group);
    gcBackgroundLoader& loader = gcBackgroundLoader::GetInstance();

    // The first pass loads into the loading pools, which means deleting the playing cinematic
    // first. The second uses the cinematic pools on both sides, so the playing one can stay.
    for (const bool alternating : {false, true}) {
        SCOPED_TRACE(alternating);
        configs[0]->usesCinematicPools = alternating;
        auto* playing = new gcStreamedCinematic();  // slot 1, made current
        playing->usesCinematicPools = alternating;
        CurrentCinematicSlot = 1;
        loader.StartStreamedCinematicLoad(id);
        // In the first pass this call deletes the object behind playing, so that pointer must not
        // be used afterwards; the second pass deletes it by hand below.
        EXPECT_EQ(CinematicSlots[1] == nullptr, !alternating)
            << "the loading pools are released before the round starts, on this thread";
        EXPECT_EQ(CinematicSlots[0], nullptr) << "outside the slots while its file is read";
        loader.WaitUntilIdle();
        EXPECT_EQ(loader.failed, 0);
        auto* loaded = gcStreamedCinematic::Cast(loader.loadedStreamedCinematic);
        ASSERT_NE(loaded, nullptr);
        // Being loaded isn't enough: until the main thread collects the result, the slot stays
        // empty.
        EXPECT_EQ(CinematicSlots[0], nullptr);
        CollectStreamedCinematicLoad(loader);
        EXPECT_EQ(CinematicSlots[0], loaded);
        // The owner is the configuration that names the id, and it is through this link that
        // StopCinematicSlots can find the object later.
        EXPECT_EQ(loaded->owner, configs[0]);
        EXPECT_EQ(loaded->cinematic.GetEventCount(), 3u);
        EXPECT_EQ(UsesLoadingPools(loaded), !alternating);
        if (alternating) delete playing;

        // Makes the loaded object's slot current. A request for the id it already holds is then
        // answered with that object, without starting a read.
        CurrentCinematicSlot = 0;
        loader.StartStreamedCinematicLoad(id);
        EXPECT_EQ(loader.loadedStreamedCinematic, loaded) << "the current slot's object";
        EXPECT_FALSE(loader.IsBusy()) << "without a round";
        delete loaded;
        EXPECT_EQ(CinematicSlots[0], nullptr);
        // The loader also kept a pointer to the object, so deletion has to clear it there as well
        // as in the slot.
        EXPECT_EQ(loader.loadedStreamedCinematic, nullptr) << "a deleted result is forgotten";
    }

    // Stopping the configuration's cinematics while its file is read: the
    // read ends, the object takes its slot and goes with the others.
    loader.StartStreamedCinematicLoad(id);
    // No wait comes before this call: it has to finish the pending read itself, since the loader's
    // thread may still be filling the object.
    StopCinematicSlots(configs[0]);
    EXPECT_FALSE(loader.IsBusy());
    EXPECT_EQ(loader.preparedStreamedCinematic, nullptr);
    EXPECT_EQ(loader.loadedStreamedCinematic, nullptr);
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(CinematicSlots[1], nullptr);

    // Three ways to fail: a configured id without a file, an id no configuration names, and the
    // zero id. The first alone leaves a prepared object, and the main thread deletes it when it
    // collects.
    for (const cGUID& failing : {noFile, cGUID{0x5C2, 3}, cGUID{}}) {
        SCOPED_TRACE(failing.word1);
        loader.StartStreamedCinematicLoad(failing);
        loader.WaitUntilIdle();
        EXPECT_EQ(loader.failed, 1);
        EXPECT_EQ(loader.loadedStreamedCinematic, nullptr);
        EXPECT_EQ(loader.preparedStreamedCinematic != nullptr, failing == noFile) << "only a known id makes one";
        CollectStreamedCinematicLoad(loader);
        EXPECT_EQ(loader.preparedStreamedCinematic, nullptr);
        EXPECT_EQ(CinematicSlots[0], nullptr);
        EXPECT_EQ(CinematicSlots[1], nullptr);
    }
    // The loader is a single shared instance, so its failure state would otherwise reach later
    // tests.
    loader.Reset();
    static_cast<void>(SetDataFolder("."));
}

TEST_F(StreamedCinematics, SlotIdsBothWays) {
    kit::TempFolder root;
    ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
    InstallCinematicServices(CinematicSeamServices());
    std::vector<std::string> lines;
    // The sink refers to a local vector, so it has to be removed before the test returns.
    SetFlowLogSink([&lines](const std::string& line) { lines.push_back(line); });
    const cGUID id{0x5C3, 1};
    {
        gcStreamedCinematic written;
        written.id = id;
        AddEvents(written.cinematic, {0});
        ASSERT_TRUE(written.SaveToFile());
    }
    auto* group = new gcStreamedCinematicConfigGroup(game);
    ASSERT_TRUE(group->elements.Resize(1));
    auto* config = new gcStreamedCinematicConfig(group);
    config->cinematicId = id;
    group->elements.SetElement(0, config);
    ASSERT_TRUE(game->streamedCinematicConfigs.Resize(1));
    game->streamedCinematicConfigs.SetElement(0, group);

    // Writing: slot 0 empty, slot 1 counting as empty, then holding a cinematic.
    uint8_t buffer[64] = {};
    cBitStream out;
    out.Init(buffer, sizeof buffer, false);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.writer = &out;
    auto* held = new gcStreamedCinematic();  // slot 1
    held->id = cGUID{0x5C3, 9};
    // An object with this request set is on its way out, so its slot is written as if it were
    // empty.
    held->releaseMemory = 1;
    SyncCinematicSlotId(writing, 0);
    SyncCinematicSlotId(writing, 1);
    held->releaseMemory = 0;
    SyncCinematicSlotId(writing, 1);
    // Two more ids are appended by hand, one unknown and one known, for the reading half to take
    // in turn from the same buffer.
    const cGUID unknown{0x5C3, 7};
    unknown.WriteBits(out);
    id.WriteBits(out);
    // Empties slot 1, so that reading starts with both slots free.
    delete held;

    cBitStream in;
    in.Init(buffer, sizeof buffer, false);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    cGUID read;
    // Takes the three written ids off the stream as plain values, which leaves the reader at the
    // unknown one.
    for (const cGUID& expected : {cGUID{}, cGUID{}, cGUID{0x5C3, 9}}) {
        ASSERT_TRUE(read.ReadBits(in));
        EXPECT_EQ(read, expected);
    }
    // An id naming no configuration: one failed load, the slots as they were.
    SyncCinematicSlotId(reading, 0);
    EXPECT_EQ(CinematicSlots[0], nullptr);
    EXPECT_EQ(CurrentCinematicSlot, 0);
    EXPECT_EQ(lines.size(), 1u);
    // A known id is loaded into slot 0 at once.
    SyncCinematicSlotId(reading, 0);
    auto* loaded = gcStreamedCinematic::Cast(CinematicSlots[0]);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->id, id);
    EXPECT_EQ(loaded->slotIndex, 0);
    // Loading into slot 0 moved the current index to 1, because a new cinematic takes the slot
    // that isn't current.
    EXPECT_EQ(CurrentCinematicSlot, 1);
    // The result was collected within the call, so no later collection is needed for the slot to
    // be filled.
    EXPECT_EQ(gcBackgroundLoader::GetInstance().loadedStreamedCinematic, nullptr);
    // Its own id again changes nothing.
    in.Init(buffer, sizeof buffer, false);
    // Writer and reader share the buffer: the id is written at its start and then read from there.
    out.Init(buffer, sizeof buffer, false);
    id.WriteBits(out);
    SyncCinematicSlotId(reading, 0);
    // The same pointer, not merely an equal id, shows that the object was kept and not loaded
    // again.
    EXPECT_EQ(CinematicSlots[0], loaded);
    delete loaded;
    SetFlowLogSink(nullptr);
    static_cast<void>(SetDataFolder("."));
}

TEST_F(StreamedCinematics, TheEndOfAMapDeletesTheCurrentOneWithItsInstance) {
    auto* map = new gcMap();
    // The index is switched back and forth to fill both slots: 1 puts the first object into slot
    // 0, 0 puts the second into slot 1, and the last switch makes the second current.
    CurrentCinematicSlot = 1;
    auto* other = new gcStreamedCinematic();  // slot 0, not current
    CurrentCinematicSlot = 0;
    auto* current = new gcStreamedCinematic();  // slot 1
    CurrentCinematicSlot = 1;
    AddEvents(current->cinematic, {0});
    ASSERT_NE(CreateCinematicInstance(&current->cinematic), nullptr);
    current->instance->Start(nullptr, 0.0f);
    EndCurrentStreamedCinematic();
    EXPECT_EQ(CinematicSlots[1], nullptr);
    EXPECT_EQ(CinematicSlots[0], other);
    EXPECT_EQ(RunningCinematicInstances, nullptr);
    // The instance must not be parked on the finished list either, since its cinematic no longer
    // exists.
    EXPECT_EQ(FinishedCinematicInstances, nullptr);
    EndCurrentStreamedCinematic();  // an empty current slot: nothing
    EXPECT_EQ(CinematicSlots[0], other);
    delete other;
    delete map;
}

TEST_F(StreamedCinematics, ReadingTheFullStateDeletesTheCurrentOneFirst) {
    auto* map = new gcMap();
    auto* current = new gcStreamedCinematic();  // slot 1
    CurrentCinematicSlot = 1;
    // A running instance is set up beforehand, because the incoming state replaces it and nothing
    // of the old one may survive the preparation.
    ASSERT_NE(CreateCinematicInstance(&current->cinematic), nullptr);
    current->instance->Start(nullptr, 0.0f);
    uint8_t buffer[8] = {};  // two zero slot ids
    cBitStream in;
    in.Init(buffer, sizeof buffer, false);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.reader = &in;
    map->PrepareFullStateSync(reading);
    EXPECT_EQ(CinematicSlots[1], nullptr);
    EXPECT_EQ(RunningCinematicInstances, nullptr);
    // Both lists are checked: an instance left on either would refer to a deleted cinematic.
    EXPECT_EQ(FinishedCinematicInstances, nullptr);
    delete map;
}

TEST_F(StreamedCinematics, DeletingACinematicTakesItsFinishedInstancesToo) {
    // A plain cinematic this time, outside the slots, so the clean-up has to come from the
    // cinematic itself.
    auto* cinematic = new gcCinematic();
    gcCinematicInstance* instance = CreateCinematicInstance(cinematic);
    ASSERT_NE(instance, nullptr);
    instance->Start(nullptr, 0.0f);
    ASSERT_FALSE(instance->Stop(false));
    // A stopped instance isn't deleted at once but waits on the finished list, still tied to its
    // cinematic.
    EXPECT_EQ(FinishedCinematicInstances, instance);
    delete cinematic;
    EXPECT_EQ(FinishedCinematicInstances, nullptr);
    // One more update after the delete: an instance left on a list would be used here after its
    // cinematic was freed.
    UpdateCinematics(10);
}

}  // namespace
