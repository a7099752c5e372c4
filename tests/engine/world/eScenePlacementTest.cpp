/*
 * Checks how a scene sorts geometry and volumes into the rooms their spheres reach. A placed item
 * gets a home room and a ring of link records taken from a pool; an active item that finds no
 * room, reaches too many or meets an empty pool waits in one of the scene's free rings. The
 * fixture puts a corridor of rooms into the scene and its helpers create items there; the tests
 * then move items or take room sets out and read the rings back. A test that takes the corridor
 * out must put it back, because the tear-down removes it again.
 */
#include "engine/video/eScene.h"

#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eVolume.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kitWorld.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The rooms of an item's ring of link records, in ring order.
std::vector<const eRoom*> LinkedRooms(const eSceneLink* ring) {
    // A null ring gives an empty list. The end is tested after the body because the starting
    // record is also the one that ends the walk; the null check stops a chain that does not close.
    std::vector<const eRoom*> rooms;
    if (const eSceneLink* link = ring) {
        do {
            rooms.push_back(static_cast<const eRoom*>(link->room));
            link = link->itemNext;
        } while (link != nullptr && link != ring);
    }
    return rooms;
}

// The caller passes in the step to the next member, because geometry and volumes are chained
// through different fields. Members are compared by address, and an empty ring holds nothing.
template <class T, class Next>
bool InRing(const T* head, const T* item, Next next) {
    if (const T* member = head) {
        do {
            if (member == item) return true;
            member = next(member);
        } while (member != nullptr && member != head);
    }
    return false;
}

bool InFreeRing(const eScene& scene, const eGeom* geom) {
    // Naming the type lets the eGeom pointer convert to eSceneGeom, the type the ring is chained
    // through; deduction would see two different types.
    return InRing<eSceneGeom>(scene.freeGeometry, geom, [](const eSceneGeom* g) -> const eSceneGeom* { return g->sceneNext; });
}

bool InFreeRing(const eScene& scene, const eVolume* volume) {
    return InRing(scene.freeVolumes, volume, [](const eVolume* v) { return v->freeNext; });
}

cTransform At(const cVector3& point) {
    cTransform transform = TransformIdentity();
    transform.translation = point;
    return transform;
}

// Nine rooms of 10 × 10 × 4 along x, in the scene.
class Placement : public testing::Test {
protected:
    // The size of the geometry pool is a parameter so that derived fixtures can make it large or
    // nearly empty.
    explicit Placement(uint32_t geomLinks = kGeomLinkCount) : world(geomLinks) {}
    void SetUp() override { corridor.set->AddToScene(&world.scene); }
    void TearDown() override {
        // The items go while the corridor is still in the scene, so the set leaves with none of
        // them linked to its rooms.
        geoms.clear();
        volumes.clear();
        corridor.set->RemoveFromScene(&world.scene);
    }

    // The geometry belongs to the vector. Since that holds pointers, the returned address stays
    // good while more items are added.
    kit::RecordingGeom* Geom(const cVector3& at, float radius) {
        geoms.push_back(std::make_unique<kit::RecordingGeom>());
        geoms.back()->PlaceAt(&world.scene, at, radius);
        return geoms.back().get();
    }

    // The active flag comes last because raising it is what places the volume, and by then its
    // radius, position and scene have to be set.
    eVolume* Volume(const cVector3& at, float radius) {
        volumes.push_back(std::make_unique<eVolume>());
        eVolume* volume = volumes.back().get();
        volume->radius = radius;
        volume->transform.translation = at;
        volume->SetScene(&world.scene);
        volume->SetFlags(eVolume::kActive, 0);
        return volume;
    }

    // Both ends are included, so Rooms(4, 4) is the single room 4.
    std::vector<const eRoom*> Rooms(int32_t first, int32_t last) const {
        std::vector<const eRoom*> rooms;
        for (int32_t i = first; i <= last; ++i) rooms.push_back(corridor.At(i, 0));
        return rooms;
    }

    // Declared before the corridor, which is built from its objects, and therefore also destroyed
    // after it.
    kit::WorldScene world;
    // Room i spans x from 10i to 10i + 10, so room 4 is 40 to 50 and the portal between rooms 3
    // and 4 lies at x = 40. The expected rooms in the tests follow from this.
    kit::RoomGrid corridor{world.objects, 9, 1, 1, {10, 10, 4, 0}};
    std::vector<std::unique_ptr<kit::RecordingGeom>> geoms;
    std::vector<std::unique_ptr<eVolume>> volumes;
};

// Orders by address, which means nothing in itself but lets two lists be compared without regard
// to ring order. Both sides of a comparison need it.
std::vector<const eRoom*> Sorted(std::vector<const eRoom*> rooms) {
    std::sort(rooms.begin(), rooms.end());
    return rooms;
}

TEST_F(Placement, ASphereReachingSevenRoomsIsLinkedIntoAllAndOneReachingEightIntoNone) {
    // The placed sphere is the geometry's grown by the margin 2.0.
    kit::RecordingGeom* seven = Geom({45, 5, 2, 0}, 28);   // 30: portals 20 to 70
    // The grown sphere spans 9.5 to 71.5, crosses seven portals and touches rooms 0 to 7. That is
    // one too many, and the geometry then gets no links at all rather than the first seven.
    kit::RecordingGeom* eight = Geom({40.5f, 5, 2, 0}, 29);  // 31: portals 10 to 70
    EXPECT_EQ(Sorted(LinkedRooms(seven->roomLinks)), Sorted(Rooms(1, 7)));
    EXPECT_EQ(seven->room, corridor.At(4, 0));
    EXPECT_FALSE(InFreeRing(world.scene, seven));
    EXPECT_TRUE(LinkedRooms(eight->roomLinks).empty());
    EXPECT_EQ(eight->room, nullptr);
    EXPECT_TRUE(InFreeRing(world.scene, eight));
    // Volumes: no margin, 4 rooms the limit.
    eVolume* three = Volume({40.5f, 5, 2, 0}, 10);  // portals 40 and 50
    // From 29.5 to 51.5 it touches rooms 2 to 5. Reaching a fourth room is already enough to
    // refuse a volume, while the one before, from 30.5 to 50.5, touches three.
    eVolume* four = Volume({40.5f, 5, 2, 0}, 11);   // and 30
    EXPECT_EQ(Sorted(LinkedRooms(three->roomLinks)), Sorted(Rooms(3, 5)));
    EXPECT_EQ(three->homeRoom, corridor.At(4, 0));
    EXPECT_TRUE(LinkedRooms(four->roomLinks).empty());
    EXPECT_EQ(four->homeRoom, nullptr);
    EXPECT_TRUE(InFreeRing(world.scene, four));
}

TEST_F(Placement, RadiusZeroIsNotPlacedButCanBeLinked) {
    kit::RecordingGeom* point = Geom({45, 5, 2, 0}, 0);
    EXPECT_EQ(point->roomLinks, nullptr);
    EXPECT_FALSE(InFreeRing(world.scene, point));
    // A direct call with a known room gets past the radius check that kept the geometry out
    // before, and it sets the home room as well as the link.
    EXPECT_TRUE(world.scene.LinkGeomToRooms(corridor.At(4, 0), point, {45, 5, 2, 0}));
    EXPECT_EQ(LinkedRooms(point->roomLinks), Rooms(4, 4));
    EXPECT_EQ(point->room, corridor.At(4, 0));
}

TEST_F(Placement, AMoveWithinTheMarginInsideTheHomeRoomKeepsTheLinks) {
    kit::RecordingGeom* geom = Geom({45, 5, 2, 0}, 0.5f);
    const eSceneLink* link = geom->roomLinks;
    ASSERT_NE(link, nullptr);
    // The grown sphere around 45 has radius 2.5 and ends at 47.5. The moved geometry ends at 46.9,
    // still inside, so the old placement holds.
    geom->MoveTo({46.4f, 5, 2, 0});
    EXPECT_EQ(geom->roomLinks, link);
    // The same record could be released and taken again, so an equal pointer is not proof enough;
    // the unchanged centre shows that no new placement took place.
    EXPECT_FLOAT_EQ(geom->placementCentre[0], 45.0f);
    geom->MoveTo({48, 5, 2, 0});  // out of the grown sphere: placed again
    EXPECT_FLOAT_EQ(geom->placementCentre[0], 48.0f);
    // Now centred on 48, the grown sphere spans 45.5 to 50.5 and crosses the portal at 50.
    EXPECT_EQ(Sorted(LinkedRooms(geom->roomLinks)), Sorted(Rooms(4, 5)));
    geom->MoveTo({65, 5, 2, 0});  // into another room
    EXPECT_EQ(LinkedRooms(geom->roomLinks), Rooms(6, 6));
    EXPECT_EQ(geom->room, corridor.At(6, 0));
}

TEST_F(Placement, AMoveIntoAChildRoomPlacesAgainWithinTheMargin) {
    eRoom* child = world.objects.AddRoom(kit::Box(110, 0, 0, 120, 10, 4));
    // The child lies inside its parent's bounds with no portal between them. The set's tree below
    // names just the parent.
    eRoom* parent = world.objects.AddRoom(kit::Box(100, 0, 0, 120, 10, 4), {}, {child});
    auto* set = world.objects.Make<eRoomSet>();
    kit::SetLeafTree(set->tree, parent->bounds, {parent});
    set->AddToScene(&world.scene);
    EXPECT_EQ(child->scene, &world.scene) << "child rooms join with their parent";
    kit::RecordingGeom* geom = Geom({108.5f, 5, 2, 0}, 0.5f);
    EXPECT_EQ(geom->room, parent);
    // A move of 2.0 plus the radius 0.5 just fits the grown radius 2.5, so the margin alone would
    // keep the old links. The centre has passed x = 110 into the child, and that forces a new
    // placement.
    geom->MoveTo({110.5f, 5, 2, 0});
    EXPECT_EQ(geom->room, child);
    EXPECT_EQ(LinkedRooms(geom->roomLinks), (std::vector<const eRoom*>{child}));
    geoms.clear();
    set->RemoveFromScene(&world.scene);
    EXPECT_EQ(child->scene, nullptr);
    delete set;
}

TEST_F(Placement, GeometryOfTheThirdListIsNeverPlacedInRoomsButMovesToTheListsEnd) {
    kit::RecordingGeom first, second;
    for (kit::RecordingGeom* geom : {&first, &second}) {
        geom->flags |= geomflags::ThirdList;
        geom->PlaceAt(&world.scene, {45, 5, 2, 0}, 0.5f);
    }
    ASSERT_EQ(world.scene.dynamicLists[2], &first);
    EXPECT_EQ(first.sceneNext, &second);
    // The move unlinks the geometry from the head and appends it, turning first, second into
    // second, first. No room links are made, although the position lies in room 4.
    first.MoveTo({46, 5, 2, 0});
    EXPECT_EQ(world.scene.dynamicLists[2], &second);
    EXPECT_EQ(second.sceneNext, &first);
    EXPECT_EQ(first.roomLinks, nullptr);
    world.scene.AddGeomToList(&first, 3);  // no such list
    EXPECT_EQ(second.sceneNext, &first);
}

TEST_F(Placement, TheLockCountFreezesGeometryButNotVolumes) {
    kit::RecordingGeom* geom = Geom({45, 5, 2, 0}, 0.5f);
    eVolume* volume = Volume({45, 5, 2, 0}, 0.5f);
    // Any count above zero stands for a render in progress, during which the geometry's links must
    // stay as they are.
    world.scene.renderDepth = 1;
    geom->MoveTo({65, 5, 2, 0});
    volume->SetTransform(At({65, 5, 2, 0}));
    world.scene.renderDepth = 0;
    // Setting the count back to zero does not catch up on the skipped placement: the geometry is
    // still linked to room 4 although it was moved to x = 65.
    EXPECT_EQ(LinkedRooms(geom->roomLinks), Rooms(4, 4));
    EXPECT_EQ(LinkedRooms(volume->roomLinks), Rooms(6, 6));
}

TEST_F(Placement, OnlyActiveItemsArePlacedAndDeactivatingTakesThemOut) {
    eVolume* volume = Volume({45, 5, 2, 0}, 0.5f);
    volume->SetFlags(0, eVolume::kActive);
    EXPECT_EQ(volume->roomLinks, nullptr);
    EXPECT_EQ(volume->homeRoom, nullptr);
    // The corridor ends at x = 90, so this point is in no room. While inactive the volume does not
    // even join the free ring; raising the flag later places it from the transform set here.
    volume->SetTransform(At({200, 0, 0, 0}));
    EXPECT_FALSE(InFreeRing(world.scene, volume));
    volume->SetFlags(eVolume::kActive, 0);
    EXPECT_TRUE(InFreeRing(world.scene, volume)) << "in no room";
    volume->SetFlags(0, eVolume::kActive);
    EXPECT_FALSE(InFreeRing(world.scene, volume));
}

// A region puts its static geometry into the scene, lets it place itself and
// only then makes it active: that first placement must not count as done,
// or the geometry ends in no room and in no ring for good.
TEST_F(Placement, GeometryPlacedBeforeItIsActiveIsPlacedOnceActive) {
    geoms.push_back(std::make_unique<kit::RecordingGeom>());
    kit::RecordingGeom* late = geoms.back().get();
    // The fields are set by hand instead of through PlaceAt, so that a placement can be asked for
    // before the active flag is up.
    late->scene = &world.scene;
    late->radius = 1.0f;
    late->materialFlags = 0xFF;
    late->SetTransform(At({45, 5, 2, 0}));
    eScene::PlaceGeom(&world.scene, late);
    EXPECT_EQ(late->roomLinks, nullptr);
    EXPECT_FALSE(InFreeRing(world.scene, late));
    late->SetFlags(geomflags::Active, 0);
    // The position has not changed since the first attempt, so the dirty flag is raised by hand to
    // get the transform updated. Had that attempt counted as done, the unmoved geometry would pass
    // for still placed.
    late->SetFlags(geomflags::TransformDirty, 0);
    late->UpdateTransform();
    EXPECT_EQ(LinkedRooms(late->roomLinks), Rooms(4, 4));
    EXPECT_EQ(late->room, corridor.At(4, 0));
}

TEST_F(Placement, NonFiniteItemsFindNoRoom) {
    struct Case {
        const char* name;
        cVector3 at;
        float radius;
        bool free;  // in the free ring; else nowhere
    };
    // A NaN or infinite position lies in no room, and an infinite sphere centred in room 4 reaches
    // more rooms than the limit allows; these wait in the free ring. A NaN radius fails the radius
    // check, so that item is in neither place.
    const Case cases[] = {
        {"NaNPosition", {kNaN, 5, 2, 0}, 0.5f, true},
        {"InfinitePosition", {kInfinity, 5, 2, 0}, 0.5f, true},
        {"InfiniteRadius", {45, 5, 2, 0}, kInfinity, true},
        {"NaNRadius", {45, 5, 2, 0}, kNaN, false},
    };
    for (const Case& c : cases) {
        kit::RecordingGeom* geom = Geom(c.at, c.radius);
        EXPECT_EQ(geom->roomLinks, nullptr) << c.name;
        EXPECT_EQ(InFreeRing(world.scene, geom), c.free) << c.name;
        eVolume* volume = Volume(c.at, c.radius);
        EXPECT_EQ(volume->roomLinks, nullptr) << c.name;
        // A NaN radius is not 0 or more either.
        EXPECT_EQ(InFreeRing(world.scene, volume), c.free) << c.name;
    }
    // Comparisons with NaN are false, so even the hinted room does not claim the point.
    EXPECT_EQ(world.scene.FindRoomAtPoint(corridor.At(4, 0), {kNaN, 5, 2, 0}), nullptr);
}

TEST_F(Placement, RemovingTheRoomSetReturnsEveryRecordAndFreesItsItems) {
    eRoom* apart = world.objects.AddRoom(kit::Box(200, 0, 0, 210, 10, 4));
    auto* other = world.objects.Make<eRoomSet>();
    kit::SetLeafTree(other->tree, apart->bounds, {apart});
    other->AddToScene(&world.scene);
    kit::RecordingGeom* inCorridor = Geom({45, 5, 2, 0}, 5);
    kit::RecordingGeom* elsewhere = Geom({205, 5, 2, 0}, 0.5f);
    eVolume* volume = Volume({45, 5, 2, 0}, 6);
    // With the margin the geometry spans 38 to 52, and the volume, which has none, 39 to 51. Both
    // touch rooms 3 to 5.
    ASSERT_EQ(LinkedRooms(inCorridor->roomLinks).size(), 3u);
    ASSERT_EQ(LinkedRooms(volume->roomLinks).size(), 3u);
    corridor.set->RemoveFromScene(&world.scene);
    // The one record still out belongs to the geometry in the other set, which keeps its room.
    EXPECT_EQ(GetGeomLinkManager().GetFreeCount(), kGeomLinkCount - 1);
    EXPECT_EQ(GetVolumeLinkManager().GetFreeCount(), kVolumeLinkCount);
    EXPECT_TRUE(InFreeRing(world.scene, inCorridor));
    EXPECT_EQ(inCorridor->room, nullptr);
    EXPECT_TRUE(InFreeRing(world.scene, volume));
    EXPECT_EQ(volume->homeRoom, nullptr);
    EXPECT_EQ(elsewhere->room, apart);
    EXPECT_EQ(world.scene.roomSets, other);
    for (eRoom* room : corridor.rooms) EXPECT_EQ(room->scene, nullptr);
    for (ePortal* portal : corridor.portals) {
        EXPECT_EQ(portal->frontRoom, cObjectHandle{});
        EXPECT_EQ(portal->backRoom, cObjectHandle{});
    }
    other->RemoveFromScene(&world.scene);
    EXPECT_EQ(GetGeomLinkManager().GetFreeCount(), kGeomLinkCount);
    EXPECT_EQ(world.scene.roomSets, nullptr);
    EXPECT_EQ(world.scene.roomRing, nullptr);
    corridor.set->AddToScene(&world.scene);  // for the tear-down; the free items fall back in
    EXPECT_EQ(inCorridor->room, corridor.At(4, 0));
    EXPECT_EQ(volume->homeRoom, corridor.At(4, 0));
    delete other;
}

TEST_F(Placement, APortalSlotHeldByALiveRoomIsNotTaken) {
    ePortal* door = world.objects.AddPortal();
    eRoom* first = world.objects.AddRoom(kit::Box(200, 0, 0, 210, 10, 4), {door});
    eRoom* second = world.objects.AddRoom(kit::Box(210, 0, 0, 220, 10, 4), {door});
    auto* set = world.objects.Make<eRoomSet>();
    kit::SetLeafTree(set->tree, kit::Box(200, 0, 0, 220, 10, 4), {first, second});
    set->AddToScene(&world.scene);
    // Neither room has the back-side flag, so both ask for the front slot. The first to join keeps
    // it, and the second gets no slot rather than pushing the first out.
    EXPECT_EQ(door->frontRoom, first->GetHandle());
    EXPECT_EQ(door->backRoom, cObjectHandle{});
    // The side takes effect when a room joins the scene, so the second room has to leave and join
    // again to get the back slot.
    second->portalFlags[0] = eRoom::kOnBackSide;
    second->RemoveFromScene(&world.scene);
    second->AddToScene(&world.scene, set);
    EXPECT_EQ(door->backRoom, second->GetHandle());
    set->RemoveFromScene(&world.scene);
    EXPECT_EQ(door->frontRoom, cObjectHandle{});
    EXPECT_EQ(door->backRoom, cObjectHandle{});
    delete set;
}

TEST_F(Placement, TheRoomLookupTriesTheHintThenTheRoomSetsInRingOrder) {
    eRoom* over = world.objects.AddRoom(kit::Box(40, 0, 0, 50, 10, 4));  // over corridor room 4
    auto* set = world.objects.Make<eRoomSet>();
    kit::SetLeafTree(set->tree, over->bounds, {over});
    set->AddToScene(&world.scene);
    const cVector3 point{45, 5, 2, 0};
    EXPECT_EQ(world.scene.FindRoomAtPoint(nullptr, point), corridor.At(4, 0)) << "the ring's head first";
    EXPECT_EQ(world.scene.FindRoomAtPoint(over, point), over);
    EXPECT_EQ(world.scene.FindRoomAtPoint(corridor.At(0, 0), point), corridor.At(4, 0)) << "the hint answers nothing";
    // Moving the head by hand changes where the search starts, not the ring itself. With two rooms
    // over the same point, the set met first wins. The head is put back before the set leaves.
    world.scene.roomSets = set;
    EXPECT_EQ(world.scene.FindRoomAtPoint(nullptr, point), over);
    world.scene.roomSets = corridor.set;
    set->RemoveFromScene(&world.scene);
    delete set;
}

// Fault: a released portal leaves a stale handle in its rooms' lists.
TEST_F(Placement, AReleasedPortalIsPassedOverByEveryWalk) {
    corridor.set->RemoveFromScene(&world.scene);
    // Deleted while the set is out, so the rooms join again with a handle in their lists that no
    // longer finds a portal. Rooms 4 and 5 are now cut off from each other at x = 50.
    delete corridor.Between(corridor.At(4, 0), corridor.At(5, 0));
    corridor.set->AddToScene(&world.scene);
    kit::RecordingGeom* geom = Geom({45, 5, 2, 0}, 6);
    // The grown sphere spans 37 to 53 and would reach room 5 too, but links spread through portals
    // and that one is gone.
    EXPECT_EQ(Sorted(LinkedRooms(geom->roomLinks)), Sorted(Rooms(3, 4)));
    eVolume* volume = Volume({45, 5, 2, 0}, 6);
    EXPECT_EQ(Sorted(LinkedRooms(volume->roomLinks)), Sorted(Rooms(3, 4)));
    std::vector<std::string> drawn;
    kit::RecordingGeom beyond;
    beyond.log = &drawn;
    beyond.name = "beyond";
    beyond.PlaceAt(&world.scene, {65, 5, 2, 0}, 0.5f);
    geom->log = &drawn;
    geom->name = "near";
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(0x0F, &world.scene);
    cFrustum view;
    view.SetPerspective(90.0f, 90.0f, 0.1f, 200.0f);
    cTransform eye = TransformIdentity();
    // A quarter turn about z, so that the camera at x = 35 looks along the corridor towards the
    // geometry at 45.
    eye.rotation.row0 = {0, -1, 0, 0};
    eye.rotation.row1 = {1, 0, 0, 0};
    eye.translation = {35, 5, 2, 0};
    cFrustum inWorld;
    inWorld.SetTransformed(view, eye);
    eCamera camera;
    camera.room = corridor.At(3, 0)->GetHandle();
    world.scene.Render(&camera, inWorld, eye.translation, queue.get(), 0, nullptr, 0.0f);
    // The geometry in room 6 lies behind the missing portal and is not drawn. The near one is
    // linked into rooms 3 and 4, yet it is drawn once.
    EXPECT_EQ(drawn, (std::vector<std::string>{"near"}));
    eVolumeQuery query;
    query.mask = 0xFF;
    query.sphere = {45, 5, 2, 20};
    // The sphere spans 25 to 65, across the missing portal. No result is checked; the walk has to
    // get past the stale handle and return.
    world.scene.QueryVolumes(query, nullptr);
    corridor.set->RemoveFromScene(&world.scene);
    EXPECT_EQ(geom->room, nullptr);
    corridor.set->AddToScene(&world.scene);
}

// Fault: the free rings are not bounded, so neither is what one re-placing takes.
class ManyFree : public Placement {
protected:
    ManyFree() : Placement(6000) {}
    // Leaves the corridor out, so that new items find no room and gather in the free rings. The
    // test must add the set itself, as the inherited tear-down removes it.
    void SetUp() override {}
};

TEST_F(ManyFree, EveryFreeMemberIsPlacedOnceHoweverMany) {
    for (int i = 0; i < 5000; ++i) {
        // The centres run from x = 1.0 to 6.9. Grown to 2.05, the furthest sphere ends at 8.95,
        // short of the portal at 10, so each geometry needs exactly one record: 6000 less 5000
        // leaves 1000.
        Geom({1.0f + float(i % 60) * 0.1f, 1.0f + float(i / 60) * 0.1f, 2, 0}, 0.05f);
    }
    eVolume* volume = Volume({5, 5, 2, 0}, 0.5f);
    ASSERT_TRUE(InFreeRing(world.scene, geoms.back().get()));
    corridor.set->AddToScene(&world.scene);
    EXPECT_EQ(world.scene.freeGeometry, nullptr);
    EXPECT_EQ(world.scene.freeVolumes, nullptr);
    for (const auto& geom : geoms) ASSERT_EQ(LinkedRooms(geom->roomLinks), Rooms(0, 0));
    EXPECT_EQ(GetGeomLinkManager().GetFreeCount(), 1000u);
    EXPECT_EQ(volume->homeRoom, corridor.At(0, 0));
}

// The geometry pool holds 3 records.
class SmallPool : public Placement {
protected:
    SmallPool() : Placement(3) {}
};

TEST_F(SmallPool, AnEmptyPoolSendsTheItemToTheFreeRing) {
    kit::RecordingGeom* three = Geom({45, 5, 2, 0}, 5);  // 7: rooms 3 to 5
    EXPECT_EQ(LinkedRooms(three->roomLinks).size(), 3u);
    kit::RecordingGeom* more = Geom({65, 5, 2, 0}, 0.5f);
    EXPECT_EQ(more->roomLinks, nullptr);
    EXPECT_TRUE(InFreeRing(world.scene, more));
    // Destroying the first geometry gives its three records back, and the next move then finds
    // one. The emptied slot stays in the vector, and the pointer to that geometry must not be used
    // again.
    geoms.front().reset();
    more->MoveTo({75, 5, 2, 0});
    EXPECT_EQ(LinkedRooms(more->roomLinks), Rooms(7, 7));
}

}  // namespace
