// The map and region-set loading statements and the map-loading value, over
// the game's map lists and a kind-one map with two region-set groups.
#include "game/flow/gcMapLoadStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/kitFlowScript.h"
#include "tests/kit/kitMaps.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The ids differ in both words, so an expected text such as 4D00000B00000002 shows which id was
// printed and that both words were.
constexpr cGUID kMapA{0x4D00000Au, 1};
constexpr cGUID kMapB{0x4D00000Bu, 2};
constexpr cGUID kScreenA{0x1500000Au, 1};
constexpr cGUID kScreenB{0x1500000Bu, 2};

// The recorder is installed as a plain function and cannot reach the fixture, so the lines are
// kept at file scope and cleared in SetUp.
std::vector<std::string> Broadcasts;

void RecordBroadcast(const cGUID& first, const cGUID& second, bool reload) {
    char line[64];
    // word1 is the second word of an id, the one in which the test regions differ. Regions B and C
    // without a reload give "B C 0". The longest line needs 20 characters with its end, well
    // within the buffer.
    std::snprintf(line, sizeof(line), "%X %X %d", first.word1, second.word1, reload ? 1 : 0);
    Broadcasts.emplace_back(line);
}

class MapLoading : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // The installed services are copied and put back with one entry replaced, so the other
        // network services stay as the base set-up left them.
        gcNetworkServices network = FlowServices().network;
        network.broadcastLoadRegions = RecordBroadcast;
        InstallNetworkServices(network);
        Broadcasts.clear();
        NetworkSessionFlags = 0;
        // The two lists run in parallel: index 0 is map A with screen A and index 1 is map B with
        // screen B. With two entries, 2 is the first index out of range.
        ASSERT_TRUE(game->maps.Resize(2));
        game->maps[0] = kMapA;
        game->maps[1] = kMapB;
        ASSERT_TRUE(game->mapLoadingScreens.Resize(2));
        game->mapLoadingScreens[0] = kScreenA;
        game->mapLoadingScreens[1] = kScreenB;
        // Map A is the start map, which operation 4 loads and the queries marked initial compare
        // with.
        game->startMap = kMapA;
        StartUpRegionSetGroup = StartUpRegionSet = -1;
    }
    void TearDown() override {
        // The session flags and start-up indices are globals, so they are reset here too and
        // cannot leak into other tests.
        NetworkSessionFlags = 0;
        StartUpRegionSetGroup = StartUpRegionSet = -1;
        delete GetCurrentMap();
        FlowTest::TearDown();
    }
    // A current map with groups "Main" (A+B, C) and "Other" (B+C).
    gcMap* MakeMap() {
        map = game->CreateMap(kit::kKindOneMap, 1);
        EXPECT_TRUE(map->regionSetGroups.Resize(2));
        const char* names[2] = {"Main", "Other"};
        for (uint32_t g = 0; g < 2; ++g) {
            // Each group is made in the pool that owns the map, with the map as its parent, and
            // each set likewise in its group's pool.
            auto* group = static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(cMemPool::FindOwner(map), map));
            group->SetName(names[g]);
            map->regionSetGroups.SetElement(g, group);
        }
        sets[0] = AddSet(0, kit::kRegionA, kit::kRegionB);
        sets[1] = AddSet(0, kit::kRegionC, {});
        sets[2] = AddSet(1, kit::kRegionB, kit::kRegionC);
        // Initialise comes last so that it sees the complete groups and sets. The tests use the
        // sets' keys only after it.
        map->Initialise(cMemPool::FindOwner(map), 0);
        return map;
    }
    // Appends one set: the old count becomes the index of the new element. A set with a single
    // region passes a null second id. The check is an EXPECT because ASSERT can only be used in
    // functions returning void.
    gcRegionSet* AddSet(uint32_t g, const cGUID& a, const cGUID& b) {
        auto* group = map->GetRegionSetGroup(static_cast<int32_t>(g));
        const uint32_t index = group->elements.GetCount();
        EXPECT_TRUE(group->elements.Resize(index + 1));
        auto* set = static_cast<gcRegionSet*>(CreateInPool<gcRegionSet>(cMemPool::FindOwner(group), group));
        set->regionIds[0] = a;
        set->regionIds[1] = b;
        group->elements.SetElement(index, set);
        return set;
    }
    gcDoLoadMap* LoadMap(uint32_t operation, const cGUID& mapId, const cGUID& screenId) {
        return kit::LoadMap(trace.script, operation, mapId, screenId);
    }
    gcValMapLoading* Query(uint32_t query, bool initial) {
        return kit::MapLoading(trace.script, query, initial);
    }
    // Reads through the fixture's pointer, so a test that deletes the map must also set that
    // pointer to null.
    bool MapEnding() const { return map != nullptr && (map->mapFlags & gcMap::kEndRequested) != 0; }

    gcMap* map = nullptr;
    gcRegionSet* sets[3] = {};
};

TEST_F(MapLoading, ChunksRoundTripAndOlderVersionsRead) {
    gcDoLoadMap* load = LoadMap(2, kMapB, kScreenA);
    load->mapByIndex = 1;
    load->mapIndex.SetChild(trace.script.Number(1.0f));
    load->regionSet.SetChild(trace.script.Number(2.0f));
    auto* regions = trace.script.Make<gcDoLoadRegionSet>();
    regions->setNumber = 7;
    regions->group.SetChild(trace.script.Number(1.0f));
    regions->forceLoadingState = 1;
    regions->byExpression = 1;
    // One statement in the event lets the copy be checked by its count as well as by its text.
    kit::ScriptKit::Append(regions->preLoad.list, {trace.script.Set(trace.script.Var(trace.order), trace.script.Number(1.0f))});
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*load));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*Query(4, true)));
    // A copied event takes an id of its own: the region set's copy is compared by its fields.
    EXPECT_TRUE(kit::RoundTrip(*regions));
    auto* copy = trace.script.Make<gcDoLoadRegionSet>();
    copy->CopyFrom(regions);
    EXPECT_EQ(kit::Text(*copy), kit::Text(*regions));
    EXPECT_EQ(copy->preLoad.list.GetCount(), 1u);
    EXPECT_EQ(copy->forceLoadingState, 1);
    EXPECT_EQ(copy->setNumber, 7u);

    // Load map 6 and 7: no start set, the start group a number 0.0.
    for (uint32_t version : {6u, 7u, 5u, 9u}) {
        cMemoryStream stream;
        {
            // The writer gets a scope of its own, so it is gone before the stream's bytes are
            // taken.
            cChunkWriter chunk;
            chunk.Begin(stream, version);
            load->gcAction::Write(stream);
            // The fields are written by hand in the old order: a byte, an operand and an id for
            // the map, the same three for the loading screen, then the operation.
            chunk.WriteUInt8(0);
            gcOperand(nullptr).WriteInChunk(chunk);
            kMapB.Write(chunk);
            chunk.WriteUInt8(0);
            gcOperand(nullptr).WriteInChunk(chunk);
            kScreenB.Write(chunk);
            chunk.WriteUInt32(1);
            if (version >= 7) load->regionSet.WriteInChunk(chunk);  // read as the start group
            chunk.End();
        }
        cMemoryStream in(stream.Bytes());
        gcDoLoadMap* read = trace.script.Make<gcDoLoadMap>();
        const bool known = version == 6 || version == 7;
        EXPECT_EQ(read->Read(in, &trace.script.pool), known) << version;
        if (!known) {
            EXPECT_EQ(read->operation, 0u);
            EXPECT_TRUE(read->mapId.IsNull());
            continue;
        }
        EXPECT_EQ(read->mapId, kMapB);
        EXPECT_EQ(read->operation, 1u);
        ASSERT_TRUE(read->regionSetGroup.IsSet()) << version;
        EXPECT_FALSE(read->regionSet.IsSet());
        EXPECT_EQ(read->regionSetGroup.Evaluate(), 0.0f);
        EXPECT_EQ(read->Evaluate(), 1.0f);
        EXPECT_EQ(StartUpRegionSetGroup, 0);
        EXPECT_EQ(StartUpRegionSet, -1);
        // A repeated request for the map already wanted changes little, so the wish is cleared to
        // let the next version start afresh.
        game->wantedMap = {};
    }

    // Region set 3 (no expressions, no last byte) and 4 (no last byte).
    for (uint32_t version : {3u, 4u}) {
        cMemoryStream stream;
        {
            cChunkWriter chunk;
            chunk.Begin(stream, version);
            regions->gcAction::Write(stream);
            // 9 differs from the 7 in the source statement, so the value checked below can only
            // come from these bytes.
            chunk.WriteUInt32(9);
            // The comma joins both writes into one statement, so the condition covers the two
            // operands together.
            if (version == 4) regions->group.WriteInChunk(chunk), regions->set.WriteInChunk(chunk);
            regions->preLoad.Write(stream);
            regions->postLoad.Write(stream);
            chunk.WriteUInt8(1);
            chunk.End();
        }
        cMemoryStream in(stream.Bytes());
        auto* read = trace.script.Make<gcDoLoadRegionSet>();
        ASSERT_TRUE(read->Read(in, &trace.script.pool)) << version;
        EXPECT_EQ(read->setNumber, 9u);
        EXPECT_EQ(read->group.IsSet(), version == 4);
        EXPECT_EQ(read->forceLoadingState, 1);
        // The source statement has 1 here, but neither version stores the byte, so the node read
        // keeps its 0.
        EXPECT_EQ(read->byExpression, 0);
        EXPECT_EQ(read->preLoad.list.GetCount(), 1u);
    }
    // The value reads only version 2.
    cMemoryStream stream;
    {
        cChunkWriter chunk;
        chunk.Begin(stream, 1);
        chunk.WriteUInt32(5);
        chunk.End();
    }
    cMemoryStream in(stream.Bytes());
    gcValMapLoading* value = Query(0, false);
    EXPECT_FALSE(value->Read(in, &trace.script.pool));
    // The stream holds 5, so a query still at 0 shows that the refused read stored nothing.
    EXPECT_EQ(value->query, 0u);
}

TEST_F(MapLoading, Texts) {
    struct Case {
        uint32_t operation;
        bool byIndex;
        bool withSets;
        const char* text;
    };
    // Operation 0 prints map and screen, 2 leaves out the map, 3 prints neither and 4 only the
    // screen. By id, both words are printed in hexadecimal. The start group and set follow when
    // given, and for operation 3 they stand directly together: 3.000 and 4.000 give 3.0004.000.
    const Case cases[] = {
        {0, false, false, "\?\?\?( 4D00000B00000002, 1500000A00000001 )"},
        {1, true, false, "\?\?\?( 1.000, 0 )"},
        {2, false, true, "\?\?\?( 1500000A00000001, 3.000, 4.000 )"},
        {3, false, false, "\?\?\?( )"},
        {3, false, true, "\?\?\?( 3.0004.000 )"},
        {4, true, false, "\?\?\?( 0 )"},
    };
    for (const Case& c : cases) {
        gcDoLoadMap* node = LoadMap(c.operation, kMapB, kScreenA);
        node->mapByIndex = node->loadingScreenByIndex = c.byIndex ? 1 : 0;
        // Only the map index gets an expression. The screen index stays unset and is printed as 0.
        if (c.byIndex) node->mapIndex.SetChild(trace.script.Number(1.0f));
        if (c.withSets) {
            node->regionSetGroup.SetChild(trace.script.Number(3.0f));
            node->regionSet.SetChild(trace.script.Number(4.0f));
        }
        EXPECT_EQ(kit::Text(*node), c.text) << c.operation;
    }
    auto* regions = trace.script.Make<gcDoLoadRegionSet>();
    // This has to come before MakeMap, because the text depends on a map being loaded.
    EXPECT_EQ(kit::Text(*regions), "LoadRegionSet( [\?\?\?] ) // no loaded map");
    MakeMap();
    // The key is looked up in the map's groups, which gives the group's name and the ids of both
    // regions. The number 0 below matches no set.
    regions->setNumber = sets[2]->key;
    EXPECT_EQ(kit::Text(*regions), "LoadRegionSet( [Other: 520000010000000B, 520000010000000C] )");
    regions->setNumber = 0;
    EXPECT_EQ(kit::Text(*regions), "LoadRegionSet( [\?\?\?] )");
    // The set number is ignored from here on. The group has no expression and prints as 0, and the
    // set prints its own value.
    regions->byExpression = 1;
    regions->set.SetChild(trace.script.Number(2.0f));
    EXPECT_EQ(kit::Text(*regions), "LoadRegionSet( 0, 2.000 )");
    EXPECT_EQ(kit::Text(*Query(1, true)), "\?\?\?Initial");
    EXPECT_EQ(kit::Text(*Query(1, false)), "\?\?\?");
}

TEST_F(MapLoading, Operations) {
    MakeMap();
    map->id = kMapA;
    // 0: a new map is requested and the current map asked to end.
    gcDoLoadMap* load = LoadMap(0, kMapB, kScreenB);
    // The start group is given and the start set is not, so the globals become 1 and -1: an
    // operand without an expression means none, not 0.
    load->regionSetGroup.SetChild(trace.script.Number(1.0f));
    EXPECT_EQ(load->Evaluate(), 1.0f);
    EXPECT_EQ(game->wantedMap, kMapB);
    EXPECT_EQ(game->wantedLoadingScreen, kScreenB);
    EXPECT_EQ(StartUpRegionSetGroup, 1);
    EXPECT_EQ(StartUpRegionSet, -1);
    EXPECT_EQ(game->loadSerial & 1u, 1u);
    EXPECT_TRUE(MapEnding());
    // The same map again: neither the token nor the map's end changes.
    const uint32_t serial = game->loadSerial;
    // The flag is cleared by hand so that a second request to end the map would be seen.
    map->SetFlags(gcMap::kEndRequested, false);
    EXPECT_EQ(load->Evaluate(), 1.0f);
    EXPECT_EQ(game->loadSerial, serial);
    EXPECT_FALSE(MapEnding());

    // 1: the next map, the current one keeps running.
    gcDoLoadMap* next = LoadMap(1, {}, kScreenA);
    next->mapByIndex = 1;
    // Index 0 picks map A from the game's list, and the null id in the node is not used. The
    // serial changes this time because the wanted map was B.
    next->mapIndex.SetChild(trace.script.Number(0.0f));
    EXPECT_EQ(next->Evaluate(), 1.0f);
    EXPECT_EQ(game->wantedMap, kMapA);
    EXPECT_NE(game->loadSerial, serial);
    EXPECT_FALSE(MapEnding());

    // Indices -1 and the count, and NaN, refuse and change nothing.
    for (float index : {-1.0f, 2.0f, __builtin_nanf("")}) {
        gcDoLoadMap* refused = LoadMap(0, {}, kScreenA);
        refused->mapByIndex = 1;
        refused->mapIndex.SetChild(trace.script.Number(index));
        EXPECT_EQ(refused->Evaluate(), 0.0f) << index;
        // The map id is valid here and only the screen index is bad. The whole request must be
        // refused, with map A still wanted after the loop.
        gcDoLoadMap* screen = LoadMap(1, kMapB, {});
        screen->loadingScreenByIndex = 1;
        screen->loadingScreenIndex.SetChild(trace.script.Number(index));
        EXPECT_EQ(screen->Evaluate(), 0.0f) << index;
    }
    EXPECT_EQ(game->wantedMap, kMapA);
    EXPECT_FALSE(MapEnding());

    // 2: the current map again; the by-index screen without an index keeps the wanted one.
    game->wantedLoadingScreen = kScreenB;
    gcDoLoadMap* reload = LoadMap(2, kMapB, kScreenA);
    reload->loadingScreenByIndex = 1;
    EXPECT_EQ(reload->Evaluate(), 1.0f);
    // The node names map B, but a reload takes the id of the current map, which is A.
    EXPECT_EQ(game->wantedMap, kMapA);
    EXPECT_EQ(game->wantedLoadingScreen, kScreenB);
    EXPECT_TRUE(MapEnding());

    // 4: the initial map, the start indices kept.
    map->SetFlags(gcMap::kEndRequested, false);
    // The wanted map and both indices are set to values operation 4 would not produce, so it shows
    // what is changed, the map, and what is kept, 5 and 6.
    game->wantedMap = kMapB;
    StartUpRegionSetGroup = 5;
    StartUpRegionSet = 6;
    const uint32_t before = game->loadSerial;
    EXPECT_EQ(LoadMap(4, kMapB, kScreenA)->Evaluate(), 1.0f);
    EXPECT_EQ(game->wantedMap, kMapA);
    EXPECT_EQ(game->wantedLoadingScreen, kScreenA);
    EXPECT_NE(game->loadSerial, before);
    EXPECT_EQ(StartUpRegionSetGroup, 5);
    EXPECT_EQ(StartUpRegionSet, 6);
    EXPECT_TRUE(MapEnding());

    // 3: only the end, never refused by a loading screen; 5: nothing.
    map->SetFlags(gcMap::kEndRequested, false);
    gcDoLoadMap* end = LoadMap(3, {}, {});
    end->loadingScreenByIndex = 1;
    // 9 is past the two screens and would refuse operations 0 and 1, but operation 3 needs no
    // screen and still succeeds.
    end->loadingScreenIndex.SetChild(trace.script.Number(9.0f));
    EXPECT_EQ(end->Evaluate(), 1.0f);
    EXPECT_TRUE(MapEnding());
    map->SetFlags(gcMap::kEndRequested, false);
    EXPECT_EQ(LoadMap(5, kMapB, kScreenA)->Evaluate(), 1.0f);
    EXPECT_FALSE(MapEnding());
    EXPECT_EQ(game->wantedMap, kMapA);

    // 2 without a current map refuses.
    delete GetCurrentMap();
    // The pointer would dangle after the delete, and MapEnding reads through it.
    map = nullptr;
    EXPECT_EQ(LoadMap(2, kMapB, kScreenA)->Evaluate(), 0.0f);
}

TEST_F(MapLoading, ClientRule) {
    MakeMap();
    // A running session without the host flag makes this side a client, which may run neither
    // statement on its own.
    NetworkSessionFlags = NetworkSessionRunning;  // a client
    gcDoLoadMap* load = LoadMap(0, kMapB, kScreenA);
    auto* regions = trace.script.Make<gcDoLoadRegionSet>();
    regions->setNumber = sets[0]->key;
    EXPECT_EQ(load->Evaluate(), 0.0f);
    EXPECT_EQ(regions->Evaluate(), 0.0f);
    // The streamed cinematic flag alone does not lift the refusal. It is lifted once the local
    // flag is set as well.
    map->SetFlags(gcMap::kStreamedCinematicState, true);
    EXPECT_EQ(load->Evaluate(), 0.0f);
    EXPECT_TRUE(game->wantedMap.IsNull());
    map->SetFlags(gcMap::kCinematicLocal, true);
    EXPECT_EQ(load->Evaluate(), 1.0f);
    EXPECT_EQ(game->wantedMap, kMapB);
    // A client sends nothing to its peers.
    EXPECT_EQ(regions->Evaluate(), 1.0f);
    EXPECT_TRUE(Broadcasts.empty());
}

TEST_F(MapLoading, RegionSets) {
    MakeMap();
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    auto* regions = trace.script.Make<gcDoLoadRegionSet>();
    regions->forceLoadingState = 1;
    // By number: the second group's set.
    regions->setNumber = sets[2]->key;
    EXPECT_EQ(regions->Evaluate(), 1.0f);
    // The sum, 0xB + 0xC = 0x17, holds whichever of the two slots each region is placed in.
    EXPECT_EQ(map->pendingRegionIds[0].word1 + map->pendingRegionIds[1].word1, 0xBu + 0xCu);
    // Not found: refused by the map, the message still sent with zero ids.
    regions->setNumber = 0;
    EXPECT_EQ(regions->Evaluate(), 0.0f);
    // The pending counts are cleared so that the next load does not meet the work left by the
    // first.
    map->pendingLoadCount = map->pendingUnloadCount = 0;
    // By expression: group 0, set 1 (C alone); the events go only with statements.
    regions->byExpression = 1;
    regions->set.SetChild(trace.script.Number(1.0f));
    // Only the post-load event gets a statement, so the map is given that one and a null pre-load
    // event. It holds a pointer to the statement's own event, not a copy, so the statement must
    // stay alive until the load is done.
    trace.Mark(regions->postLoad, 1);
    EXPECT_EQ(regions->Evaluate(), 1.0f);
    EXPECT_EQ(map->postLoadEvent, &regions->postLoad);
    EXPECT_EQ(map->preLoadEvent, nullptr);
    // There is one line for each of the three calls, the refused one included. The last figure
    // stays 0 although the loading state is forced.
    EXPECT_EQ(Broadcasts, (std::vector<std::string>{"B C 0", "0 0 0", "C 0 0"}));
}

TEST_F(MapLoading, Queries) {
    struct Case {
        uint32_t query;
        bool initial;
        float expected;
    };
    game->wantedMap = kMapB;
    // With no map, only query 2 gives something other than 0: the index of the wanted map, B,
    // which is 1. Its initial form gives 0, the index of start map A.
    const Case withoutMap[] = {
        {0, false, 0.0f}, {1, false, 0.0f}, {2, false, 1.0f}, {2, true, 0.0f}, {3, false, 0.0f},
        {4, false, 0.0f}, {5, false, 0.0f}, {6, false, 0.0f}, {7, false, 0.0f},
    };
    for (const Case& c : withoutMap) EXPECT_EQ(Query(c.query, c.initial)->Evaluate(), c.expected) << c.query;
    // This id is not in the game's list, so the index becomes -1, which cannot be confused with
    // the first map.
    game->wantedMap = cGUID{9, 9};
    EXPECT_EQ(Query(2, false)->Evaluate(), -1.0f);

    MakeMap();
    map->id = kMapB;
    map->flags |= cObject::kLoaded;
    game->flags |= cObject::kLoaded;
    EXPECT_EQ(Query(1, false)->Evaluate(), 1.0f);
    EXPECT_EQ(Query(1, true)->Evaluate(), 0.0f);
    // The same query gave 0 while the current map was B. It gives 1 now that its id is that of the
    // start map.
    map->id = kMapA;
    EXPECT_EQ(Query(1, true)->Evaluate(), 1.0f);
    EXPECT_EQ(Query(6, false)->Evaluate(), 1.0f);
    map->queuedSetGroup = 0;
    EXPECT_EQ(Query(3, false)->Evaluate(), 1.0f);
    map->queuedSetGroup = -1;
    // A batch must be open before an entry can be added. With one entry waiting, query 4 gives 1,
    // and clearing the batch brings it back to 0 and leaves nothing pending for later tests.
    ASSERT_TRUE(BeginObjectLoadBatch(cObjectHandle{}));
    ASSERT_TRUE(AddObjectLoadEntry(gcMap::GetStaticType(), cGUID{3, 3}, 0));
    EXPECT_EQ(Query(4, false)->Evaluate(), 1.0f);
    ClearPendingBatch();
    EXPECT_EQ(Query(4, false)->Evaluate(), 0.0f);
}

}  // namespace
