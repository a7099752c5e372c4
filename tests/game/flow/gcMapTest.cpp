/*
 * Checks the map object itself: how its chunk reads back in different versions, what its
 * construction reserves and its destruction frees, and what activating it does to scenes and
 * viewports. The fixture builds a map in memory with a small catalogue of region sets. The version
 * tests turn it into bytes, delete it and read the bytes into a fresh map, so pointers into the
 * first map do not outlive that step. Other tests write map files to a temporary folder and load
 * them through the game. The current map is deleted after each test, so a test may leave its last
 * one alive.
 */
#include "game/flow/gcMap.h"

#include "cCore/cApplication.h"
#include "cCore/cBitStream.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cTypeTable.h"
#include "engine/geometry/eDecalSystem.h"
#include "engine/geometry/eWeatherEffect.h"
#include "engine/geometry/eWeatherSystem.h"
#include "engine/video/eScene.h"
#include "game/flow/gcFlowLog.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcServices.h"
#include "game/flow/gcStaticInstance.h"
#include "game/flow/gcViewport.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Fixture that owns the data folder and the collected log lines. Maps come from the game, which
// keeps track of the current one, so TearDown can delete it without the test handing it over.
class Maps : public FlowTest {
protected:
    void SetUp() override {
        SetFlowLogSink([this](const std::string& line) { lines.push_back(line); });
        FlowTest::SetUp();
        ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
    }
    void TearDown() override {
        // The map goes before the base teardown. A test that left none gives null here, and
        // deleting null does nothing.
        delete GetCurrentMap();
        SetFlowLogSink(nullptr);
        FlowTest::TearDown();
        static_cast<void>(SetDataFolder("."));
    }
    // A kind-1 map of the game with a catalogue of one group "Main": a set of A and B, a set of C.
    gcMap* MakeMap(int32_t kind = 1) {
        gcMap* map = game->CreateMap(kit::kKindOneMap, kind);
        EXPECT_TRUE(map->regionSetGroups.Resize(1));
        // The group is created in the pool that holds the map, as are the sets added to it, so the
        // whole catalogue shares the map's memory.
        auto* group = static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(cMemPool::FindOwner(map), map));
        map->regionSetGroups.SetElement(0, group);
        group->SetName("Main");
        AddSet(*group, kit::kRegionA, kit::kRegionB);
        // The second id is zero, so this set fills one slot.
        AddSet(*group, kit::kRegionC, {});
        map->Initialise(cMemPool::FindOwner(map), 0);
        return map;
    }
    static gcRegionSet* AddSet(gcRegionSetGroup& group, const cGUID& first, const cGUID& second) {
        // The old count is the new element's index: with none there, the array grows to 1 and the
        // set goes in at 0.
        const uint32_t index = group.elements.GetCount();
        EXPECT_TRUE(group.elements.Resize(index + 1));
        auto* set = static_cast<gcRegionSet*>(CreateInPool<gcRegionSet>(cMemPool::FindOwner(&group), &group));
        set->regionIds[0] = first;
        set->regionIds[1] = second;
        group.elements.SetElement(index, set);
        return set;
    }
    // Reads bytes into a fresh map of the same kind; the reader's result.
    bool ReadInto(gcMap*& map, const std::vector<uint8_t>& bytes) {
        // Read before the delete, as the fresh map has to be of the same kind.
        const int32_t kind = map->kind;
        // The old map must go before the new one is made, since both would use the game's map
        // pool. The pointer is passed by reference, so the caller ends up with the new map.
        delete map;
        map = game->CreateMap(kit::kKindOneMap, kind);
        cMemoryStream stream(bytes);
        const bool ok = map->Read(stream, cMemPool::FindOwner(map));
        // Checked for failed reads too: a chunk that is refused must still be passed over
        // completely, or what follows it in a stream would be read from the wrong place.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());  // read or skipped whole
        return ok;
    }

    kit::TempFolder root;
    std::vector<std::string> lines;
};

// ---- versions

TEST_F(Maps, Version16RoundTripsWithTheEventsInFieldOrder) {
    gcMap* map = MakeMap();
    map->defaultRegionSetKey = 0x1234;
    map->gravity[2] = -3.5f;
    map->lighting.value1 = 77;
    cGUID written[gcMap::EventCount];
    const std::vector<uint8_t> bytes = kit::MapChunk(*map, 16);
    // Copied out, because ReadInto deletes the map these events belong to.
    for (uint32_t i = 0; i < gcMap::EventCount; ++i) written[i] = map->events[i].id;
    ASSERT_TRUE(ReadInto(map, bytes));
    // Comparing by index catches two events whose fields were swapped on one side. The null check
    // makes sure that the ids can tell them apart.
    for (uint32_t i = 0; i < gcMap::EventCount; ++i) {
        EXPECT_EQ(map->events[i].id, written[i]) << map->events[i].name;
        EXPECT_FALSE(written[i].IsNull());
    }
    EXPECT_EQ(map->defaultRegionSetKey, 0x1234u);
    EXPECT_EQ(map->gravity[2], -3.5f);
    EXPECT_EQ(map->lighting.value1, 77);
    ASSERT_EQ(map->regionSetGroups.GetCount(), 1u);
    // Two sets in one group, as MakeMap built them.
    EXPECT_EQ(map->GetRegionSetGroup(0)->GetCount(), 2u);
    EXPECT_EQ(map->regionStateOffsets.GetCount(), 3);  // A, B and C
    EXPECT_EQ(map->GetRegionStateCapacity(), gcMap::kDefaultRegionStateBytes);
}

TEST_F(Maps, AMapEntityComesBackInVersion16AndNotBefore) {
    gcMap* map = MakeMap();
    cGUID instanceId{0x57, 1};
    cObject* instance = map->groups[gcMap::kStaticInstanceGroupSlot]->CreateItem(
        gcStaticInstance::GetStaticType(), &instanceId, cMemPool::FindOwner(map), false, true);
    ASSERT_NE(instance, nullptr);
    instance->SetName("stand-in");
    // Held by handle, so after loading it has to resolve to the new map's object and not to the
    // one deleted with the old map.
    map->mapEntity = instance->GetHandle();
    // Both versions are written up front, because the first ReadInto deletes the map they are made
    // from.
    const std::vector<uint8_t> newest = kit::MapChunk(*map, 16);
    const std::vector<uint8_t> older = kit::MapChunk(*map, 15);
    ASSERT_TRUE(ReadInto(map, newest));
    ASSERT_NE(map->mapEntity.Get(), nullptr);
    EXPECT_EQ(map->mapEntity.Get()->id, instanceId);
    ASSERT_TRUE(ReadInto(map, older));
    // Version 15 does not carry the entity, so the handle stays at zero.
    EXPECT_EQ(map->mapEntity.value, 0u);
}

TEST_F(Maps, Version14GivesOneMainGroupOfEverySetAndReadsOnObjectLoaded) {
    gcMap* map = MakeMap();
    auto* second = static_cast<gcRegionSetGroup*>(CreateInPool<gcRegionSetGroup>(cMemPool::FindOwner(map), map));
    ASSERT_TRUE(map->regionSetGroups.Resize(2));
    map->regionSetGroups.SetElement(1, second);
    second->SetName("Other");
    // B is already in a set of the first group. It is listed again to show that sets are taken
    // over as they are and not merged by region.
    AddSet(*second, kit::kRegionB, {});
    const std::vector<uint8_t> bytes = kit::MapChunk(*map, 14);
    const cGUID objectLoaded = map->events[gcMap::OnObjectLoaded].id;
    ASSERT_TRUE(ReadInto(map, bytes));
    ASSERT_EQ(map->regionSetGroups.GetCount(), 1u);
    EXPECT_STREQ(map->GetRegionSetGroup(0)->name.text, "Main");
    // 2 sets from "Main" and 1 from "Other" make 3. The second group's name is lost in this
    // version.
    EXPECT_EQ(map->GetRegionSetGroup(0)->GetCount(), 3u);
    EXPECT_EQ(map->events[gcMap::OnObjectLoaded].id, objectLoaded);
}

TEST_F(Maps, Version13LeavesOnObjectLoadedEmpty) {
    gcMap* map = MakeMap();
    const std::vector<uint8_t> bytes = kit::MapChunk(*map, 13);
    // Taken from an event that version 13 does carry, to show that leaving one out does not shift
    // the others.
    const cGUID left = map->events[gcMap::OnPlayerLeft].id;
    ASSERT_TRUE(ReadInto(map, bytes));
    EXPECT_TRUE(map->events[gcMap::OnObjectLoaded].id.IsNull());
    EXPECT_TRUE(map->events[gcMap::OnObjectLoaded].list.IsEmpty());
    EXPECT_EQ(map->events[gcMap::OnPlayerLeft].id, left);
}

TEST_F(Maps, Version12DropsItsExtraReference) {
    gcMap* map = MakeMap();
    map->gravity[0] = 1.25f;
    const std::vector<uint8_t> bytes = kit::MapChunk(*map, 12);
    ASSERT_TRUE(ReadInto(map, bytes));
    // The value comes out right and ReadInto has checked the end position, so the extra reference
    // was read and dropped, not taken for another field.
    EXPECT_EQ(map->gravity[0], 1.25f);
    EXPECT_EQ(map->regionSetGroups.GetCount(), 1u);
}

// Takes the version number as its parameter and keeps the map helpers of Maps.
class MapOtherVersions : public Maps, public testing::WithParamInterface<uint32_t> {};

TEST_P(MapOtherVersions, AreSkippedAndFail) {
    gcMap* map = MakeMap();
    cMemoryStream stream;
    cChunkWriter chunk;
    chunk.Begin(stream, GetParam());
    // The qualified call writes just the base class part. With one more integer after it, the
    // chunk has content that the reader must skip.
    map->gcRegionBase::Write(stream);
    chunk.WriteUInt32(5);
    chunk.End();
    EXPECT_FALSE(ReadInto(map, stream.Bytes()));
}

// 11 and 17 lie just outside the versions 12 to 16 read above; 0 and 40 lie further off.
INSTANTIATE_TEST_SUITE_P(Maps, MapOtherVersions, testing::Values(0u, 11u, 17u, 40u));

TEST_F(Maps, AFailingNestedChunkFailsTheRead) {
    gcMap* map = MakeMap();
    // Four different bytes, so that the value can be found in the written chunk by searching for
    // it.
    map->lighting.value1 = 0x11223344;
    std::vector<uint8_t> bytes = kit::MapChunk(*map, 16);
    // The lighting chunk's version stands just before its first value: make it 9.
    const uint8_t first[] = {0x44, 0x33, 0x22, 0x11};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(first), std::end(first));
    ASSERT_NE(at, bytes.end());
    // The version is a four-byte number right before the value, so its low byte is at -4. Checking
    // for 5 makes sure that the search hit the lighting chunk before anything is changed.
    ASSERT_EQ(at[-4], 5);
    at[-4] = 9;
    // The map's own version is still valid, so the failure can come from the nested chunk alone
    // and must be passed up.
    EXPECT_FALSE(ReadInto(map, bytes));
}

// ---- construction

TEST_F(Maps, KindOneReservesBothRegionPoolsAndOtherKindsFlagThemWithoutARegion) {
    gcMap* map = MakeMap(1);
    for (cStaticMemPool& pool : map->regionPools) {
        EXPECT_NE(pool.fastAllocator.base, nullptr);
        EXPECT_EQ(pool.fastAllocator.flags & kAllocatorDiscarded, 0u);
    }
    EXPECT_STREQ(map->regionPools[0].name, "Region 1");
    EXPECT_STREQ(map->regionPools[1].name, "Region 2");
    // The first map has to be gone before one of another kind is made.
    delete map;
    map = MakeMap(0);
    for (cStaticMemPool& pool : map->regionPools) {
        // For kind 0 the pools exist as members but have no memory; the discarded flag says so to
        // whoever looks at them.
        EXPECT_EQ(pool.fastAllocator.base, nullptr);
        EXPECT_EQ(pool.fastAllocator.flags & kAllocatorDiscarded, kAllocatorDiscarded);
    }
}

TEST_F(Maps, ReferenceBitsAndPoolProperties) {
    gcMap* map = MakeMap();
    // The bits follow each other: 0x800 for the game, 0x800 << 1 = 0x1000 for the map, then 0x2000
    // and 0x4000 for region slots 0 and 1.
    EXPECT_EQ(game->referenceMask, 0x800u);
    EXPECT_EQ(map->referenceMask, 0x1000u);
    EXPECT_EQ(map->GetRegionReferenceBit(0), 0x2000u);
    EXPECT_EQ(map->GetRegionReferenceBit(1), 0x4000u);
    gcRegion* region = map->CreateRegion(kit::kRegionA, 1, true);
    ASSERT_NE(region, nullptr);
    // The region takes the bit of the slot it was created for, here slot 1, whatever its id.
    EXPECT_EQ(region->referenceMask, 0x4000u);
    EXPECT_EQ(region->scene, map->scene);
    cMemPool* own = cMemPool::FindOwner(map);
    ASSERT_EQ(own, &game->mapPool);
    uintptr_t video = 0, audio = 0;
    ASSERT_TRUE(own->GetProperty(kRenderDataPoolProperty, &video));
    ASSERT_TRUE(own->GetProperty(kSoundDataPoolProperty, &audio));
    EXPECT_EQ(video, reinterpret_cast<uintptr_t>(&game->mapVideoPool));
    EXPECT_EQ(audio, reinterpret_cast<uintptr_t>(&game->mapAudioPool));
    // A region's pool leads to the same video pool as the map's own, so render data of map and
    // regions ends up in one place.
    ASSERT_TRUE(map->regionPools[1].GetProperty(kRenderDataPoolProperty, &video));
    EXPECT_EQ(video, reinterpret_cast<uintptr_t>(&game->mapVideoPool));
    EXPECT_EQ(GetCurrentMap(), map);
}

TEST_F(Maps, AWrittenMapCarriesItsKindAndAMissingOneReadsAsKindZero) {
    ASSERT_TRUE(kit::WriteKindOneMap());
    EXPECT_EQ(ReadMapKind(kit::kKindOneMap), 1);
    ASSERT_TRUE(kit::WriteKindZeroMap());
    EXPECT_EQ(ReadMapKind(kit::kKindZeroMap), 0);
    // A file that does not exist reads as kind 0 as well, so 0 does not tell a caller that the map
    // is there.
    EXPECT_EQ(ReadMapKind(cGUID{0x4D000009u, 9}), 0);
}

TEST_F(Maps, TheDestructorLeavesTheMapAndRegionPoolsEmpty) {
    gcMap* map = MakeMap();
    ASSERT_NE(map->CreateRegion(kit::kRegionA, 0, true), nullptr);
    ASSERT_NE(map->CreateRegion(kit::kRegionC, 1, true), nullptr);
    // Checked before the delete, so that the zero at the end means something was freed and not
    // that nothing was ever used.
    EXPECT_GT(map->regionPools[0].fastAllocator.GetUsedBytes(), 0u);
    EXPECT_GT(game->mapPool.allocator->GetUsedBytes(), 0u);
    delete map;
    EXPECT_EQ(GetCurrentMap(), nullptr);
    EXPECT_EQ(game->mapPool.allocator->GetUsedBytes(), 0u);
}

TEST_F(Maps, FindOrLoadMapOfAMissingFileIsNullAndLeavesThePoolsEmpty) {
    // Default services make the load go through the loader itself, so the cleanup after a failure
    // is the real one.
    InstallMapServices(gcMapServices{});
    // The zero id names no map and gives null, just as an id without a file does.
    EXPECT_EQ(game->FindOrLoadMap(cGUID{}, true), nullptr);
    EXPECT_EQ(game->FindOrLoadMap(cGUID{0x4D000009u, 9}, true), nullptr);
    EXPECT_EQ(GetCurrentMap(), nullptr);
    EXPECT_EQ(game->mapPool.allocator->GetUsedBytes(), 0u);
}

TEST_F(Maps, FindOrLoadMapLoadsTheFileAndItsDefaultRegionsAndFindsTheCurrentMapAgain) {
    ASSERT_TRUE(kit::WriteKindOneMap());
    gcMap* map = game->FindOrLoadMap(kit::kKindOneMap, true);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->kind, 1);
    EXPECT_TRUE(map->IsLoaded());
    // The regions are in their slots when the call returns; the test does no waiting of its own.
    ASSERT_NE(map->regionSlots[0], nullptr);
    ASSERT_NE(map->regionSlots[1], nullptr);
    EXPECT_EQ(map->regionSlots[0]->id, kit::kRegionA);
    EXPECT_EQ(map->regionSlots[1]->id, kit::kRegionB);
    EXPECT_STREQ(map->regionSlots[1]->name.text, "Region B");
    // Asking again for the current map gives the same object back, without a second load.
    EXPECT_EQ(game->FindOrLoadMap(kit::kKindOneMap, true), map);
}

TEST_F(Maps, AFileOfAnotherClassFailsLikeAMissingMap) {
    ASSERT_TRUE(kit::WriteKindOneMap());
    // The region file's bytes under the map's name.
    bool ok = false;
    char name[32];
    // A file is named after its id, two words of eight hex digits. The longer name has 8 + 16 + 4
    // = 28 characters, which with the ending zero fits into the 32 bytes.
    std::snprintf(name, sizeof name, "Regions/%08X%08X.rgn", kit::kRegionA.word0, kit::kRegionA.word1);
    const std::string region = root.ReadFile(name, &ok);
    ASSERT_TRUE(ok);
    std::snprintf(name, sizeof name, "Maps/%08X%08X.map", kit::kKindOneMap.word0, kit::kKindOneMap.word1);
    ASSERT_TRUE(root.WriteFile(name, region));
    // The file opens, but its class is not a map's, so the kind falls back to 0.
    EXPECT_EQ(ReadMapKind(kit::kKindOneMap), 0);
    EXPECT_EQ(game->FindOrLoadMap(kit::kKindOneMap, true), nullptr);
    EXPECT_EQ(game->mapPool.allocator->GetUsedBytes(), 0u);
}

// ---- activation

// Which of the map's effects are in its scene: the weather's effect in the
// second list, the decal system in the third, each with the scene as its own.
std::string EffectsInScene(const gcMap& map) {
    std::string in;
    // Looks at the first effect alone, so the weather must hold at least one when this is called.
    const eGeom* effect = eGeom::Cast(map.weather->effects.GetElement(0));
    if (effect->scene == map.scene && eScene::FindGeomList(map.scene, effect) == 1) in += "weather";
    // The lists count from 0, so index 1 is the second and 2 the third. Both the scene pointer and
    // the list must agree, which catches an effect that was half removed.
    if (map.decals->scene == map.scene && eScene::FindGeomList(map.scene, map.decals) == 2) {
        in += in.empty() ? "decals" : " decals";
    }
    return in;
}

TEST_F(Maps, ActivateAndDeactivateInTheirOrder) {
    ASSERT_TRUE(InitViewports());
    gcMap* map = MakeMap();
    ::Viewports[2].sceneObject = map;
    ASSERT_TRUE(game->viewportDialogs.Resize(1));
    game->viewportDialogs[0] = cObjectHandle{0x10007};
    cObjectHandle environment;
    map->worldReference = environment;
    // One effect is enough, and EffectsInScene needs it to be there.
    ASSERT_TRUE(map->weather->effects.Resize(1));
    map->weather->effects.SetElement(0, CreateInPool<eWeatherEffect>(cMemPool::FindOwner(map), map->weather));
    // An early Deactivate leaves effects that are in the scene there.
    map->weather->AttachToScene(map->scene);
    // The scene is set before the decal system is told it was added. Further down the order is
    // reversed: told first, then the pointer is cleared.
    map->decals->scene = map->scene;
    map->decals->OnAddedToScene();
    Recorder().calls.clear();
    // The map is not active yet, so the call reports false and must have no side effects.
    EXPECT_FALSE(map->Deactivate());
    EXPECT_EQ(EffectsInScene(*map), "weather decals");
    map->weather->DetachFromScene();
    map->decals->OnRemovedFromScene();
    map->decals->scene = nullptr;
    ASSERT_EQ(EffectsInScene(*map), "");

    EXPECT_TRUE(map->Activate());
    // Compared as a whole list, so an additional call would fail the test as well.
    EXPECT_EQ(Recorder().calls, (std::vector<std::string>{"rebuildBroadPhase"}));
    // Every viewport's camera shows the map's scene and holds the game's viewport dialogs.
    for (int32_t i = 0; i < kViewportCount; ++i) {
        EXPECT_EQ(::Viewports[i].cameraState.camera.scene, map->scene) << i;
        // Viewport 2 pointed at the map before; activating clears such references on the
        // viewports.
        EXPECT_EQ(::Viewports[i].sceneObject, nullptr) << i;
        ASSERT_EQ(::Viewports[i].viewportDialogs.GetCount(), 1) << i;
        EXPECT_EQ(::Viewports[i].viewportDialogs[0].value, 0x10007u) << i;
    }
    EXPECT_EQ(EffectsInScene(*map), "weather decals");
    EXPECT_TRUE(map->decals->IsPending());
    EXPECT_EQ(map->scene->defaultEnvironment, map->worldReference);
    // A second Activate attaches nothing: effects taken out meanwhile stay out.
    map->weather->DetachFromScene();
    Recorder().calls.clear();
    // False means that the map was active already and the call did nothing. The missing weather
    // shows it, since a real activation would have attached it again.
    EXPECT_FALSE(map->Activate());
    EXPECT_EQ(Recorder().Count("rebuildBroadPhase"), 0);
    EXPECT_EQ(EffectsInScene(*map), "decals");
    // Put back by hand, so that Deactivate has both effects to take out.
    map->weather->AttachToScene(map->scene);

    Recorder().calls.clear();
    map->mapFlags |= gcMap::kRunning;
    EXPECT_TRUE(map->Deactivate());
    // Entities are first destroyed by their flag and then removed, in that order.
    EXPECT_EQ(Recorder().calls, (std::vector<std::string>{"destroyFlaggedEntities", "removeDestroyedEntities"}));
    EXPECT_EQ(EffectsInScene(*map), "");
    EXPECT_EQ(map->decals->scene, nullptr);
    // These are the two lists the effects were in. They must be gone and not just empty.
    EXPECT_EQ(map->scene->dynamicLists[1], nullptr);
    EXPECT_EQ(map->scene->dynamicLists[2], nullptr);
    EXPECT_FALSE(map->IsActive());
}

TEST_F(Maps, ReleasingAPoolDropsOnlyTheViewportReferencesIntoIt) {
    ASSERT_TRUE(InitViewports());
    gcMap* map = MakeMap();
    SetViewportScenes(map->scene);
    cMemPool* regionPool = map->GetRegionPool(0);
    // Created with no owner, so the pool it lies in is the one thing that ties it to the region.
    cBase* inRegion = CreateInPool<kit::PlainObject>(regionPool, nullptr);
    ASSERT_EQ(cMemPool::FindOwner(inRegion), regionPool);
    ::Viewports[1].sceneObject = static_cast<cObject*>(inRegion);
    ::Viewports[3].sceneObject = map;
    // A region's pool: the object in it goes, the map's scene stays on every camera.
    map->ClearReferences(regionPool, 0);
    // The pool's address range decides, not the object's class: the map lies in another pool and
    // stays on its viewport.
    EXPECT_EQ(::Viewports[1].sceneObject, nullptr);
    EXPECT_EQ(::Viewports[3].sceneObject, map);
    for (int32_t i = 0; i < kViewportCount; ++i) EXPECT_EQ(::Viewports[i].cameraState.camera.scene, map->scene) << i;
    // A purge without a pool drops nothing.
    map->ClearReferences(nullptr, 0);
    EXPECT_EQ(::Viewports[3].sceneObject, map);
    // The map's own pool holds its scene.
    map->ClearReferences(cMemPool::FindOwner(map), 0);
    // Map and scene are both in this pool, so the viewport's object and the cameras' scenes are
    // dropped together.
    EXPECT_EQ(::Viewports[3].sceneObject, nullptr);
    for (int32_t i = 0; i < kViewportCount; ++i) EXPECT_EQ(::Viewports[i].cameraState.camera.scene, nullptr) << i;
    // Nothing owns this object, so the test deletes it, while the region pool it lies in still
    // exists.
    delete inRegion;
}

}  // namespace
