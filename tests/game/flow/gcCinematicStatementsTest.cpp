// The cinematic statement, the cinematic info value and the movie statement:
// their chunks and texts, what each operation and query does over the
// streamed-cinematic lists of the game, the map and a loaded region, the
// client rule, and what the movie statement sends and plays (over the fake
// movie graph).
#include "game/flow/gcCinematicStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "engine/video/eMoviePlayer.h"
#include "engine/video/eTexture.h"
#include "game/data/gcDesiredObjectKinds.h"
#include "game/data/gcStringTable.h"
#include "game/flow/gcCinematic.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMoviePlayback.h"
#include "game/flow/gcMovieStatement.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStreamedCinematicConfig.h"
#include "game/script/gcScriptGlobals.h"
#include "platform/os/Sleep.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitMovie.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr cGUID kIdA{0x5C1, 1}, kIdB{0x5C1, 2}, kIdC{0x5C1, 3}, kIdD{0x5C1, 4}, kIdE{0x5C1, 5}, kIdF{0x5C1, 6},
    kIdR{0x5C1, 7};

std::vector<std::string> sent;  // the play-movie broadcasts
std::vector<std::string> fadesStarted;
kit::FakeMovieRecord* movieRecord = nullptr;

// Each poll of the fake movie ends it.
void EndMovie(uint32_t) {
    std::lock_guard<std::mutex> hold(movieRecord->mutex);
    movieRecord->complete = true;
}

class Statements : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        NetworkSessionFlags = 0;
        sent.clear();
        fadesStarted.clear();
        gcNetworkServices network = FlowServices().network;
        network.broadcastPlayMovie = [](const char* name, bool skippable) {
            sent.push_back(std::string(name) + (skippable ? " skippable" : ""));
        };
        InstallNetworkServices(network);
        gcCinematicServices cinematics = FlowServices().cinematics;
        cinematics.findConfigInGroup = [](cBase* group, const cGUID& id) -> cBase* {
            return FindConfigInGroup(group, id);
        };
        InstallCinematicServices(cinematics);
        gcInterfaceFlowServices ui = FlowServices().interface;
        ui.startTransitionFade = [](bool rising, int32_t ticks, int32_t, cObjectHandle) {
            fadesStarted.push_back(std::string(rising ? "out " : "in ") + std::to_string(ticks));
        };
        InstallInterfaceFlowServices(ui);
        movieRecord = &fakes;
        SetMovieFactory(&factory);
        platform::SetSleepFunction(EndMovie);
        table = data.Table("Subject", {u"x"});
        texture.id = {0x7E, 9};
        ASSERT_TRUE(texture.RegisterHandle());
    }
    void TearDown() override {
        while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
        while (FinishedCinematicInstances != nullptr) delete FinishedCinematicInstances;
        cinematics.clear();
        if (map != nullptr) {
            map->regionSlots[0] = nullptr;
            delete region;
            delete map;
        }
        NetworkSessionFlags = 0;
        SetMovieFactory(nullptr);
        platform::SetSleepFunction(nullptr);
        FlowTest::TearDown();
    }

    gcCinematic* Cinematic(std::initializer_list<int32_t> times) {
        cinematics.push_back(std::make_unique<gcCinematic>());
        gcCinematic* cinematic = cinematics.back().get();
        Register(*cinematic, 0xC1);
        EXPECT_TRUE(cinematic->events.Resize(uint32_t(times.size())));
        uint32_t index = 0;
        for (const int32_t time : times) {
            auto* event = new gcCinematicEvent(cinematic);
            event->time = time;
            cinematic->events.SetElement(index++, event);
        }
        cinematic->SetName("Intro");
        return cinematic;
    }
    void Register(cObject& object, uint32_t word0) {
        object.id = cGUID{word0, nextId++};
        object.flags |= cObject::kLoaded;
        EXPECT_TRUE(object.RegisterHandle());
    }
    gcDesiredStringTable* Target() {
        auto* reference = trace.script.Make<gcDesiredStringTable>();
        reference->selector.kind = gcDesiredObjectHelper::kExplicit;
        reference->selector.object = table->GetHandle();
        return reference;
    }
    // Group index g of the list gets configurations of the ids (a null group for none).
    void Group(cObjectArray& list, uint32_t g, std::initializer_list<cGUID> ids, bool empty = false) {
        if (list.GetCount() <= g) ASSERT_TRUE(list.Resize(g + 1));
        if (empty) return;
        cMemPool* pool = cMemPool::FindOwner(list.owner);
        auto* group = static_cast<gcStreamedCinematicConfigGroup*>(
            CreateInPool<gcStreamedCinematicConfigGroup>(pool, list.owner));
        ASSERT_TRUE(group->elements.Resize(uint32_t(ids.size())));
        uint32_t i = 0;
        for (const cGUID& id : ids) {
            auto* config = static_cast<gcStreamedCinematicConfig*>(CreateInPool<gcStreamedCinematicConfig>(pool, group));
            config->cinematicId = id;
            group->elements.SetElement(i++, config);
        }
        list.SetElement(g, group);
    }
    // Game: [A], [B, C]. Map: [zero], empty slot, [D, E, F]. Region in slot 0: [R].
    // The streamed cinematic runs, so a play only queues its id.
    void MakeLists() {
        Group(game->streamedCinematicConfigs, 0, {kIdA});
        Group(game->streamedCinematicConfigs, 1, {kIdB, kIdC});
        map = game->CreateMap(cGUID{0x4D, 1}, 0);
        ASSERT_NE(map, nullptr);
        Group(map->streamedCinematicConfigs, 0, {cGUID{}});
        Group(map->streamedCinematicConfigs, 1, {}, true);
        Group(map->streamedCinematicConfigs, 2, {kIdD, kIdE, kIdF});
        region = new gcRegion(map);
        map->regionSlots[0] = region;
        Group(region->streamedCinematicConfigs, 0, {kIdR});
        map->mapFlags |= gcMap::kStreamedCinematicRuns;
        holder.owner = region;
    }
    gcExpression* Num(float value) { return trace.script.Number(value); }
    // A function call that appends the code to the trace's order and gives the value.
    gcExpression* Traced(int code, float value) {
        gcFunction* function = trace.script.Function(("f" + std::to_string(code)).c_str());
        kit::ScriptKit::Append(function->body.list, {
            trace.script.Set(trace.script.Var(trace.order), Num(10.0f), gcDoSetValue::kMultiply),
            trace.script.Set(trace.script.Var(trace.order), Num(float(code)), gcDoSetValue::kAdd),
            trace.script.Return(Num(value)),
        });
        return trace.script.Call(function);
    }
    int32_t Renders() {
        int32_t count = 0;
        for (const std::string& call : fakes.Calls()) count += call == "RenderFile";
        return count;
    }

    kit::DataKit data;
    kit::ScopedFrame frame;  // references resolve in a frame
    gcStringTable* table = nullptr;
    gcMap* map = nullptr;
    gcRegion* region = nullptr;
    kit::PlainObject holder;  // what owns the statements of the region's script
    eTextureMap texture;
    kit::FakeMovieRecord fakes;
    kit::FakeMovieFactory factory{&fakes};
    std::vector<std::unique_ptr<gcCinematic>> cinematics;
    uint32_t nextId = 1;
};

// ---- Chunks ----

TEST_F(Statements, PlayCinematicChunksRoundTripAndOlderVersionsLackTheirFields) {
    auto* play = trace.script.Make<gcDoPlayCinematic>();
    play->operation = 4;
    play->streamedCinematic = kIdB;
    play->target.Set(Target());
    gcDesiredObject::Cast(play->target.Get())->selector.object = {};  // handles resolve only through their pool
    play->SetChild(0, Num(2.0f));
    play->group.SetChild(Num(1.0f));
    play->entry.SetChild(Num(3.0f));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*play));

    for (uint32_t version : {2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, version);
            play->gcAction::Write(stream);
            chunk.WriteUInt32(5);
            cObjectHandle{}.Write(chunk);
            if (version >= 3) cObjectHandle{}.Write(chunk);
            kIdC.Write(chunk);
            play->target.Write(chunk);
            play->parameter.Write(chunk);
            if (version == 4) play->entry.WriteInChunk(chunk);
            chunk.End();
        }
        auto* read = trace.script.Make<gcDoPlayCinematic>();
        read->cinematic = Cinematic({0})->GetHandle();  // cleared before the read
        read->group.SetChild(Num(7.0f));
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(read->Read(in, &trace.script.pool));
        EXPECT_EQ(read->operation, 5u);
        EXPECT_EQ(read->cinematic.value, 0u);
        EXPECT_EQ(read->streamedCinematic, kIdC);
        ASSERT_NE(read->GetChild(0), nullptr);
        EXPECT_EQ(read->GetChild(0)->Evaluate(), 2.0f);
        EXPECT_EQ(read->entry.IsSet(), version == 4);
        if (version == 4) EXPECT_EQ(read->entry.Evaluate(), 3.0f);
    }
}

// However many children were stored, the node has exactly one slot.
TEST_F(Statements, AStoredChildArrayOfAnyCountLeavesOneSlot) {
    for (uint32_t count : {0u, 1u, 3u}) {
        SCOPED_TRACE(count);
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, 5);
            trace.script.Make<gcDoPlayCinematic>()->gcAction::Write(stream);
            chunk.WriteUInt32(0);
            cObjectHandle{}.Write(chunk);
            cObjectHandle{}.Write(chunk);
            cGUID{}.Write(chunk);
            cOwnedPtr(nullptr).Write(chunk);
            chunk.WriteUInt32(count);
            for (uint32_t i = 0; i < count; ++i) {
                cOwnedPtr child(nullptr);
                child.Set(Num(float(i + 4)));
                child.Write(chunk);
            }
            gcOperand(nullptr).WriteInChunk(chunk);
            gcOperand(nullptr).WriteInChunk(chunk);
            chunk.End();
        }
        auto* read = trace.script.Make<gcDoPlayCinematic>();
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(read->Read(in, &trace.script.pool));
        EXPECT_EQ(read->parameter.GetCount(), 1u);
        EXPECT_EQ(read->GetChild(0) != nullptr, count > 0);
        if (count > 0) EXPECT_EQ(read->GetChild(0)->Evaluate(), 4.0f) << "the first child is kept";
        read->SetChild(0, Num(9.0f));
        EXPECT_EQ(read->GetChild(0)->Evaluate(), 9.0f);
        EXPECT_TRUE(kit::RoundTrip(*read));
    }
}

TEST_F(Statements, CinematicInfoChunks) {
    auto* info = trace.script.Make<gcValCinematicInfo>();
    info->query = 8;
    info->group.SetChild(Num(2.0f));
    info->entry.SetChild(Num(1.0f));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*info));
    cMemoryStream stream;
    {
        cChunkWriter chunk;
        chunk.Begin(stream, 1);
        info->gcValue::Write(stream);
        chunk.End();
    }
    auto* read = trace.script.Make<gcValCinematicInfo>();
    cMemoryStream in(stream.Bytes());
    ASSERT_TRUE(read->Read(in, &trace.script.pool));
    EXPECT_EQ(read->query, 0u);
    EXPECT_FALSE(read->group.IsSet());
}

TEST_F(Statements, MovieChunksOfEveryVersion) {
    auto* movie = trace.script.Make<gcDoPlayMovie>();
    movie->movieName.SetText("intro");
    auto* value = trace.script.Make<kit::TestStringValue>();
    movie->nameValue.Set(value);
    movie->skippable = false;
    movie->mode = 5;
    movie->streamedCinematic = kIdD;
    movie->target.Set(Target());
    gcDesiredObject::Cast(movie->target.Get())->selector.object = {};
    movie->parameter.SetChild(Num(1.0f));
    movie->group.SetChild(Num(2.0f));
    movie->entry.SetChild(Num(3.0f));
    movie->fade.SetChild(Num(0.5f));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*movie));

    for (uint32_t version : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(version);
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, version);
            movie->gcAction::Write(stream);
            movie->movieName.Write(chunk);
            chunk.WriteUInt8(0);
            if (version >= 2) {
                chunk.WriteUInt32(3);
                cObjectHandle{}.Write(chunk);
                cObjectHandle{}.Write(chunk);
                kIdE.Write(chunk);
                movie->target.Write(chunk);
                movie->parameter.WriteInChunk(chunk);
            }
            if (version >= 4) movie->group.WriteInChunk(chunk);
            if (version >= 3) {
                movie->entry.WriteInChunk(chunk);
                movie->nameValue.Write(chunk);
            }
            chunk.End();
        }
        auto* read = trace.script.Make<gcDoPlayMovie>();
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(read->Read(in, &trace.script.pool));
        EXPECT_STREQ(read->movieName.text, "intro");
        EXPECT_FALSE(read->skippable);
        EXPECT_EQ(read->mode, version >= 2 ? 3u : 0u);
        EXPECT_EQ(read->streamedCinematic, version >= 2 ? kIdE : cGUID{});
        EXPECT_EQ(read->target.Get() != nullptr, version >= 2);
        EXPECT_EQ(read->parameter.IsSet(), version >= 2);
        EXPECT_EQ(read->group.IsSet(), version >= 4);
        EXPECT_EQ(read->entry.IsSet(), version >= 3);
        EXPECT_EQ(read->nameValue.Get() != nullptr, version >= 3);
        EXPECT_FALSE(read->fade.IsSet());
        EXPECT_EQ(read->fadeObject.value, 0u);
        EXPECT_TRUE(read->skippable == false);
    }
}

// ---- Script text ----

TEST_F(Statements, ScriptTextOfEveryOperationQueryAndMode) {
    gcCinematic* cinematic = Cinematic({0});
    auto* external = new gcExternalCinematic();
    Register(*external, 0xE1);
    external->SetName("Outro");
    struct Case {
        uint32_t operation;
        bool target, parameter, operands;
        const char* text;
    } plays[] = {
        {0, false, false, false, "???Cinematic( Intro, <none> )"},
        {0, true, true, false, "???Cinematic( Intro, Subject, 2.000 )"},
        {5, true, false, false, "???Cinematic( Intro, Subject )"},
        {1, false, false, false, "???Cinematic( 000005C100000002, <none> )"},
        {2, true, false, false, "???Cinematic(  )"},
        {3, false, true, false, "???Cinematic( Outro, <none>, 2.000 )"},
        {6, false, false, false, "???Cinematic( Outro, <none> )"},
        {4, false, false, false, "???Cinematic( 0, 0, <none> )"},
        {7, false, false, true, "???Cinematic( 1.000, 3.000, <none> )"},
        {8, true, false, true, "???Cinematic( 1.000, 3.000, Subject )"},
    };
    for (const Case& c : plays) {
        auto* play = trace.script.Make<gcDoPlayCinematic>();
        play->operation = c.operation;
        play->cinematic = cinematic->GetHandle();
        play->externalCinematic = external->GetHandle();
        play->streamedCinematic = kIdB;
        if (c.target) play->target.Set(Target());
        if (c.parameter) play->SetChild(0, Num(2.0f));
        if (c.operands) {
            play->group.SetChild(Num(1.0f));
            play->entry.SetChild(Num(3.0f));
        }
        EXPECT_EQ(kit::Text(*play), c.text) << c.operation;
    }

    for (auto [query, text] : std::initializer_list<std::pair<uint32_t, const char*>>{
             {0, "???( )"}, {2, "???( 1.000, 3.000 )"}, {5, "???( )"}, {9, "???( 1.000 )"}, {10, "???( )"}}) {
        auto* info = trace.script.Make<gcValCinematicInfo>();
        info->query = query;
        info->group.SetChild(Num(1.0f));
        info->entry.SetChild(Num(3.0f));
        EXPECT_EQ(kit::Text(*info), text) << query;
    }
    auto* bare = trace.script.Make<gcValCinematicInfo>();
    bare->query = 1;
    EXPECT_EQ(kit::Text(*bare), "???( 0, 0 )");

    struct MovieCase {
        uint32_t mode;
        bool fade;
        const char* text;
    } movies[] = {
        {0, false, "PlayMovie( intro )"},
        {0, true, "PlayMovie( intro, Fade = 0.500 sec )"},
        {1, false, "PlayMovie( intro, Cinematic=Intro )"},
        {2, false, "PlayMovie( intro, ExternalCinematic=Outro )"},
        {3, false, "PlayMovie( intro, StreamedCinematic=000005C100000002 )"},
        {6, false, "PlayMovie( intro, StreamedCinematic=1.000, 3.000 )"},
        {9, false, "PlayMovie( intro )"},
    };
    for (const MovieCase& c : movies) {
        auto* movie = trace.script.Make<gcDoPlayMovie>();
        movie->movieName.SetText("intro");
        movie->mode = c.mode;
        movie->cinematic = cinematic->GetHandle();
        movie->externalCinematic = external->GetHandle();
        movie->streamedCinematic = kIdB;
        movie->group.SetChild(Num(1.0f));
        movie->entry.SetChild(Num(3.0f));
        if (c.fade) movie->fade.SetChild(Num(0.5f));
        EXPECT_EQ(kit::Text(*movie), c.text) << c.mode;
    }
    delete external;
}

// ---- The cinematic statement ----

TEST_F(Statements, PlayStartsOnTheTargetWithTheParameterAndQueuesBehindAnOrdinaryOne) {
    gcCinematic* first = Cinematic({0, 60000});
    gcCinematic* second = Cinematic({0, 60000});
    auto* play = trace.script.Make<gcDoPlayCinematic>();
    play->cinematic = first->GetHandle();
    play->target.Set(Target());
    play->SetChild(0, Num(2.5f));
    EXPECT_EQ(play->Evaluate(), 0.0f);
    ASSERT_EQ(CountRunningCinematicInstances(), 1);
    gcCinematicInstance* instance = RunningCinematicInstances;
    EXPECT_EQ(instance->subject, table->GetHandle());
    EXPECT_EQ(instance->argument, 2.5f);

    play->cinematic = second->GetHandle();
    play->Evaluate();
    EXPECT_EQ(CountRunningCinematicInstances(), 1) << "queued behind it";
    EXPECT_EQ(instance->nextCinematic, second->GetHandle());

    // A stale handle, or a handle of another class, plays nothing.
    play->cinematic = table->GetHandle();
    play->Evaluate();
    play->operation = gcDoPlayCinematic::kPlayExternal;
    play->externalCinematic = first->GetHandle();
    play->Evaluate();
    EXPECT_EQ(CountRunningCinematicInstances(), 1);
    EXPECT_EQ(instance->nextCinematic, second->GetHandle());

    auto* external = new gcExternalCinematic();
    Register(*external, 0xE1);
    play->externalCinematic = external->GetHandle();
    play->target.Clear();
    play->Evaluate();
    EXPECT_NE(gcCinematic::FindInstance(&external->cinematic, {}), nullptr);
    delete external;
}

TEST_F(Statements, StopWithoutATargetStopsEveryInstanceOfTheCinematic) {
    gcCinematic* cinematic = Cinematic({0, 60000});
    gcCinematic* other = Cinematic({0, 60000});
    kit::PlainObject subjects[2];
    for (kit::PlainObject& subject : subjects) {
        Register(subject, 0x5B);
        ASSERT_NE(gcCinematic::Start(cinematic, &subject, 0.0f, 0), nullptr);
    }
    ASSERT_NE(gcCinematic::Start(other, nullptr, 0.0f, 0), nullptr);
    auto* stop = trace.script.Make<gcDoPlayCinematic>();
    stop->operation = gcDoPlayCinematic::kStop;
    stop->cinematic = cinematic->GetHandle();
    stop->Evaluate();
    EXPECT_EQ(gcCinematic::FindInstance(cinematic, {}), nullptr);
    EXPECT_NE(gcCinematic::FindInstance(other, {}), nullptr) << "another cinematic plays on";
}

// An instance whose start chains its own cinematic again is found after
// every stop: the passes end at the count that ran when the statement began.
TEST_F(Statements, StoppingASelfChainingCinematicEnds) {
    gcCinematic* cinematic = Cinematic({0, 60000});
    for (gcGame::Event event : {gcGame::OnCinematicStarted, gcGame::OnCinematicChained}) {
        auto* again = trace.script.Make<gcDoPlayCinematic>();
        again->cinematic = cinematic->GetHandle();
        again->target.Set(Target());
        kit::ScriptKit::Append(game->GetEvent(event).list, {again});
    }
    gcCinematicInstance* instance = gcCinematic::Start(cinematic, table, 0.0f, 0);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->nextCinematic, cinematic->GetHandle()) << "its start chained it again";
    auto* stop = trace.script.Make<gcDoPlayCinematic>();
    stop->operation = gcDoPlayCinematic::kStop;
    stop->cinematic = cinematic->GetHandle();
    stop->target.Set(Target());
    EXPECT_EQ(stop->Evaluate(), 0.0f);
    EXPECT_EQ(CountRunningCinematicInstances(), 1) << "it took itself over again";
}

TEST_F(Statements, StreamedPlaysPickTheirListEntryOrDoNothing) {
    MakeLists();
    struct Case {
        uint32_t operation;
        float group, entry;
        cGUID queued;  // zero: nothing played
    } cases[] = {
        {1, 0, 0, kIdB},
        {4, 0, 0, kIdR},
        {4, 0, 1, {}},
        {7, 2, 2, kIdF},
        {7, 1, 0, {}},  // an empty group slot
        {7, 3, 0, {}},  // group = count
        {7, std::numeric_limits<float>::quiet_NaN(), 0, {}},
        {8, 1, 1, kIdC},
        {8, 0, -1, {}},
        {8, 0, std::numeric_limits<float>::infinity(), {}},
        {9, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.operation << " " << c.group << " " << c.entry);
        map->queuedStreamedCinematic = {};
        auto* play = trace.script.Make<gcDoPlayCinematic>();
        play->owner = &holder;
        play->operation = c.operation;
        play->streamedCinematic = kIdB;
        play->group.SetChild(Num(c.group));
        play->entry.SetChild(Num(c.entry));
        EXPECT_EQ(play->Evaluate(), 0.0f);
        EXPECT_EQ(map->queuedStreamedCinematic, c.queued);
    }
    // A script owned by a factory that is neither the game, the map nor a loaded region finds no list.
    kit::ScriptFactory stranger;
    holder.owner = &stranger;
    auto* play = trace.script.Make<gcDoPlayCinematic>();
    play->owner = &holder;
    play->operation = 4;
    play->Evaluate();
    EXPECT_TRUE(map->queuedStreamedCinematic.IsNull());
    holder.owner = region;
}

TEST_F(Statements, OnAClientTheStatementsActOnlyWhileTheMapPlaysItsCinematicLocally) {
    gcCinematic* cinematic = Cinematic({0, 60000});
    map = game->CreateMap(cGUID{0x4D, 2}, 0);
    ASSERT_NE(map, nullptr);
    NetworkSessionFlags = NetworkSessionRunning;
    for (uint32_t flags : {0u, gcMap::kStreamedCinematicState, gcMap::kCinematicLocal,
                           gcMap::kStreamedCinematicState | gcMap::kCinematicLocal}) {
        SCOPED_TRACE(flags);
        while (RunningCinematicInstances != nullptr) delete RunningCinematicInstances;
        sent.clear();
        fakes.complete = false;
        map->mapFlags = flags;
        const bool allowed = flags == (gcMap::kStreamedCinematicState | gcMap::kCinematicLocal);
        auto* play = trace.script.Make<gcDoPlayCinematic>();
        play->cinematic = cinematic->GetHandle();
        play->Evaluate();
        EXPECT_EQ(CountRunningCinematicInstances(), allowed ? 1 : 0);
        const int32_t before = Renders();
        auto* movie = trace.script.Make<gcDoPlayMovie>();
        movie->movieName.SetText("intro");
        movie->Evaluate();
        EXPECT_TRUE(sent.empty()) << "a client sends no movie";
        EXPECT_EQ(Renders() - before, allowed ? 1 : 0);
    }
}

TEST_F(Statements, StopCurrentStopsTheCurrentSlotsPlayingInstanceOnly) {
    auto* stop = trace.script.Make<gcDoPlayCinematic>();
    stop->operation = gcDoPlayCinematic::kStopCurrent;
    EXPECT_EQ(stop->Evaluate(), 0.0f) << "an empty slot";
    gcCinematic* cinematic = Cinematic({0, 60000});
    ASSERT_NE(gcCinematic::Start(cinematic, nullptr, 0.0f, 0), nullptr);
    stop->Evaluate();
    EXPECT_EQ(CountRunningCinematicInstances(), 1) << "an ordinary instance plays on";
}

// ---- The cinematic info value ----

TEST_F(Statements, InfoCodesOverTheThreeScopes) {
    MakeLists();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t query;
        float group, entry, value;
    } cases[] = {
        {1, 0, 0, 1}, {1, 0, 1, 0}, {2, 0, 0, 0}, {2, 2, 2, 1}, {2, 1, 0, 0}, {3, 1, 1, 1}, {3, 2, 0, 0},
        {3, nan, 0, 0}, {4, 0, 0, 1}, {5, 0, 0, 3}, {6, 0, 0, 2}, {7, 0, 0, 1}, {8, 2, 0, 3}, {8, 1, 0, 0},
        {9, 1, 0, 2}, {9, 2, 0, 0}, {10, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query << " " << c.group << " " << c.entry);
        auto* info = trace.script.Make<gcValCinematicInfo>();
        info->owner = &holder;
        info->query = c.query;
        info->group.SetChild(Num(c.group));
        info->entry.SetChild(Num(c.entry));
        EXPECT_EQ(info->Evaluate(), c.value);
    }
    auto* playing = trace.script.Make<gcValCinematicInfo>();
    EXPECT_EQ(playing->Evaluate(), 0.0f);
    map->mapFlags |= gcMap::kCinematicLocal;
    EXPECT_EQ(playing->Evaluate(), 1.0f) << "a local streamed cinematic runs";
}

// ---- The movie statement ----

TEST_F(Statements, TheMovieGoesToThePeersByItsStoredNameBeforeTheNameValueIsTaken) {
    auto* movie = trace.script.Make<gcDoPlayMovie>();
    movie->movieName.SetText("intro");
    auto* value = trace.script.Make<kit::TestStringValue>();
    value->SetText(u"localised");
    movie->nameValue.Set(value);
    movie->fade.SetChild(Num(0.5f));
    movie->fadeObject = texture.GetHandle();
    EXPECT_EQ(movie->Evaluate(), 0.0f);
    EXPECT_EQ(sent, std::vector<std::string>{"intro skippable"});
    EXPECT_EQ(fadesStarted, (std::vector<std::string>{"out 300", "in 300"})) << "0.5 seconds";
    ASSERT_EQ(Renders(), 1);
    EXPECT_EQ(CurrentMoviePlayer, nullptr);

    // The host sends too; a stale cinematic in mode 1 then plays nothing.
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    movie->mode = gcDoPlayMovie::kCinematic;
    movie->cinematic = cObjectHandle{4321};
    movie->Evaluate();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(Renders(), 1);
    // An unknown mode plays without a cinematic; NaN seconds give no fade.
    movie->mode = 7;
    movie->fade.SetChild(Num(std::numeric_limits<float>::quiet_NaN()));
    fadesStarted.clear();
    fakes.complete = false;
    movie->Evaluate();
    EXPECT_EQ(Renders(), 2);
    EXPECT_TRUE(fadesStarted.empty());
    EXPECT_EQ(RunningCinematicInstances, nullptr);
}

TEST_F(Statements, TheMovieEvaluatesGroupEntryFadeThenParameterAndPlaysTheListEntry) {
    MakeLists();
    auto* movie = trace.script.Make<gcDoPlayMovie>();
    movie->owner = &holder;
    movie->movieName.SetText("intro");
    movie->mode = gcDoPlayMovie::kFromMapList;
    movie->parameter.SetChild(Traced(4, 0.0f));
    movie->fade.SetChild(Traced(3, 0.0f));
    movie->entry.SetChild(Traced(2, 1.0f));
    movie->group.SetChild(Traced(1, 2.0f));
    // The streamed cinematic's can-play event answers 0.0: asked for, it goes no further.
    trace.Mark(game->GetEvent(gcGame::OnStreamedCinematicCanPlay), 9);
    Recorder().pumpPasses = 0;
    movie->Evaluate();
    EXPECT_EQ(trace.Order(), "12349") << "the entry's streamed cinematic was asked for";
    EXPECT_EQ(Renders(), 1);

    // An entry that is not there ends the statement before anything plays.
    trace.Clear();
    movie->entry.SetChild(Traced(2, 5.0f));
    movie->Evaluate();
    EXPECT_EQ(trace.Order(), "12");
    EXPECT_EQ(Renders(), 1);
}

}  // namespace
