// The arena's scenery loaded back through the pack: the yard and the hut
// with the door between them, the environment that draws the sky, the
// regions and the trigger that streams the second one in.
#include "engine/geometry/eSky.h"
#include "engine/geometry/eStaticMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "game/data/gcTrigger.h"
#include "game/flow/gcMapLoadStatements.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcRegionSet.h"
#include "game/flow/gcStaticInstance.h"
#include "engine/geometry/eGeom.h"
#include "tests/kit/kitWorldData.h"
#include "tests/tools/demodata/DemoDataFixture.h"
#include "tools/demodata/MatchData.h"
#include "tools/demodata/SceneryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace demodata;

TEST_F(LoadedMaps, TheHutAndTheSkyHaveTheirMeshes) {
    auto* hut = Member<eRoom>(TypeId::eRoom, kHutRoom);
    ASSERT_NE(hut, nullptr);
    auto* walls = Loaded<eStaticModelTemplate>(hut->geometryTemplate);
    ASSERT_NE(walls, nullptr);
    EXPECT_NE(Loaded<eStaticMesh>(walls->mesh), nullptr);
    auto* sky = Member<eSky>(TypeId::eSky, kSky);
    ASSERT_NE(sky, nullptr);
    auto* model = Loaded<eStaticModelTemplate>(sky->backgroundTemplates[0]);
    ASSERT_NE(model, nullptr);
    EXPECT_NE(Loaded<eStaticMesh>(model->mesh), nullptr);
}

// The set's tree answers the hut inside the hut (it is asked first) and the
// yard everywhere else in the arena; the door is passed from the yard only
// when it lies in the view: the walk draws the hut for the camera at the
// origin looking along +y and culls it looking back.
TEST_F(LoadedMaps, TheDoorLeadsFromTheYardIntoTheHutWhenItIsInView) {
    auto* set = Loaded<eRoomSet>(map->roomSet);
    auto* yard = Member<eRoom>(TypeId::eRoom, kYardRoom);
    auto* hut = Member<eRoom>(TypeId::eRoom, kHutRoom);
    auto* door = Member<ePortal>(TypeId::ePortal, kHutDoor);
    ASSERT_TRUE(set != nullptr && yard != nullptr && hut != nullptr && door != nullptr);
    ASSERT_NE(hut->staticGeometry, nullptr);  // the walls, drawn when the walk enters
    const float middle = kHutSide * 0.5f;
    const cVector3 inHut{kHutMin[0] + middle, kHutMin[1] + middle, middle, 0.0f};
    const cVector3 eye{0.0f, 0.0f, 0.0f, 0.0f};
    const struct {
        const char* where;
        cVector3 point;
        const eRoom* room;
    } kPoints[] = {
        {"camera", eye, yard},
        {"red's start", {kFighterStart[0][0], kFighterStart[0][1], 1.0f, 0.0f}, yard},
        {"the hut's middle", inHut, hut},
        {"past the yard", {0.0f, kYardMax[1] + 1.0f, 0.0f, 0.0f}, nullptr},
    };
    for (const auto& p : kPoints) {
        const cObjectHandle found = set->tree.FindRoomAtPoint(p.point);
        EXPECT_EQ(found.value, p.room != nullptr ? p.room->GetHandle().value : 0u) << p.where;
    }
    // The yard lies on the door's front, the hut on its back.
    ASSERT_EQ(yard->portals.GetCount(), 1);
    ASSERT_EQ(hut->portals.GetCount(), 1);
    EXPECT_FALSE(yard->IsOnBackSide(0));
    EXPECT_TRUE(hut->IsOnBackSide(0));
    EXPECT_TRUE(door->IsPointInFront(eye, false));
    EXPECT_TRUE(door->IsPointInFront(inHut, true));
    cFrustum narrowed;
    EXPECT_TRUE(door->ClipFrustum(eye, kit::ViewFrustum(eye, 0.0f, 1.0f), false, &narrowed));
    // Narrowed to the door: the hut's back wall in view, the yard beside it not.
    EXPECT_TRUE(kit::IsInside(narrowed, {inHut.x, kHutMin[1] + kHutSide - 0.1f, middle, 0.0f}));
    EXPECT_FALSE(kit::IsInside(narrowed, {0.0f, kHutMin[1] + 1.0f, middle, 0.0f}));
    EXPECT_FALSE(door->ClipFrustum(eye, kit::ViewFrustum(eye, 0.0f, -1.0f), false, &narrowed));
}

// The environment the map hands its rooms draws the map's sky.
TEST_F(LoadedMaps, TheRoomsEnvironmentDrawsTheArenasSky) {
    auto* environment = Loaded<eRoomEnvironment>(map->worldReference);
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(Loaded<eSky>(environment->sky), Member<eSky>(TypeId::eSky, kSky));
    auto* set = Loaded<eRoomSet>(map->roomSet);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->environment, map->worldReference);
}

// Each fighter starts outside the trigger box and stands inside it where
// the two have met; entering asks for the set of both regions, the near one being the
// map's default, so that only the far one has to stream in.
TEST_F(LoadedMaps, TheTriggerBetweenTheFightersAsksForTheFarRegion) {
    auto* trigger = Member<gcTrigger>(TypeId::gcTrigger, kMeetingTrigger);
    ASSERT_NE(trigger, nullptr);
    EXPECT_TRUE(trigger->startsActive);
    EXPECT_EQ(trigger->volume.kind, eVolume::kBox);
    auto inside = [&](float x, float y, float z) {
        const cVector3 at = trigger->volume.transform.translation;
        return std::fabs(x - at.x) <= trigger->volume.size.x * 0.5f &&
               std::fabs(y - at.y) <= trigger->volume.size.y * 0.5f &&
               std::fabs(z - at.z) <= trigger->volume.size.z * 0.5f;
    };
    // Stepping towards each other, each at its own step a frame, the two close
    // the gap to kStandOff: each covers its step's share of what lay between.
    const float closed = std::fabs(kFighterStart[1][0] - kFighterStart[0][0]) - kStandOff;
    for (int32_t f = 0; f < kFighterCount; ++f) {
        const float towards = kFighterStart[f][0] < kFighterStart[1 - f][0] ? 1.0f : -1.0f;
        const float end = kFighterStart[f][0] + towards * closed * kStepLength[f] / (kStepLength[0] + kStepLength[1]);
        EXPECT_FALSE(inside(kFighterStart[f][0], kFighterStart[f][1], kCapsuleCentre)) << f;
        EXPECT_TRUE(inside(end, kFighterStart[f][1], kCapsuleCentre)) << f;
    }
    auto* load = gcDoLoadRegionSet::Cast(trigger->onEnter.list.head);
    ASSERT_NE(load, nullptr);
    int32_t group = -1, index = -1;
    ASSERT_TRUE(map->FindRegionSetByKey(load->setNumber, &group, &index));
    const gcRegionSet* streamed = map->GetRegionSetEntry(group, index);
    EXPECT_EQ(streamed->regionIds[0], IdOf(kNearRegion));
    EXPECT_EQ(streamed->regionIds[1], IdOf(kFarRegion));
    ASSERT_TRUE(map->FindRegionSetByKey(map->defaultRegionSetKey, &group, &index));
    EXPECT_EQ(map->GetRegionSetEntry(group, index)->regionIds[0], IdOf(kNearRegion));
    EXPECT_TRUE(map->GetRegionSetEntry(group, index)->regionIds[1].IsNull());
}

// The far region read back in its slot: each block an instance of the map's
// own block model (the region's references reach the map's objects), on the
// stage at its place in the row.
TEST_F(LoadedMaps, TheFarRegionHoldsItsBlocksOnTheMapsModel) {
    gcRegion* region = map->LoadRegion(IdOf(kFarRegion), 1, true);
    ASSERT_NE(region, nullptr);
    auto* model = Member<eStaticModelTemplate>(TypeId::eGeomTemplate, kBlockModel);
    ASSERT_NE(model, nullptr);
    std::vector<cVector3> places;
    ForEachMember(region->FindGroupOf(TypeId::gcStaticInstance), [&](cObject* member) {
        auto* instance = gcStaticInstance::Cast(member);
        ASSERT_NE(instance, nullptr);
        EXPECT_EQ(instance->geomTemplate.Get(), model);
        ASSERT_NE(instance->geometry, nullptr);
        places.push_back(instance->geometry->GetWorldMatrix().translation);
    });
    ASSERT_EQ(places.size(), size_t(kBlockCount));
    for (uint32_t i = 0; i < kBlockCount; ++i) {
        EXPECT_EQ(places[i].x, kBlockRow[i][0]) << i;
        EXPECT_EQ(places[i].y, kBlockRow[i][1]) << i;
        EXPECT_EQ(places[i].z, kBlockHalf) << i;
    }
}

}  // namespace
