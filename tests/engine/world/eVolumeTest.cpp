/*
 * Drives volumes through position queries and compares what lands in the query's left, inside and
 * entered lists. A query carries the previous and current positions, the segment between them, a
 * sphere, a mask and flags. A test hands it either to TestQuery, which asks one volume, or to the
 * scene's QueryVolumes, which gathers answers from the placed volumes. The fixture owns both the
 * scene and the volumes, and teardown has to drop the volumes first. The last two tests cover the
 * serialized form and CopyFrom, where the links into the scene must stay behind.
 */
#include "engine/world/eVolume.h"

#include "cCore/cMemoryStream.h"
#include "engine/video/eScene.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What a query reported of one volume: L left, I inside, E entered, in list order.
std::string Reports(const eVolumeQuery& query, const eVolume* volume) {
    // The lists are joined in a fixed order, so "LI" does not tell which report came first. A "?"
    // marks a report from another volume, so expecting exactly "I" also checks that no other
    // volume answered.
    std::string reports;
    for (int32_t i = 0; i < query.leftCount; ++i) reports += query.left[i] == volume ? "L" : "?";
    for (int32_t i = 0; i < query.insideCount; ++i) reports += query.inside[i] == volume ? "I" : "?";
    for (int32_t i = 0; i < query.enteredCount; ++i) reports += query.entered[i] == volume ? "E" : "?";
    return reports;
}

// The fields are filled independently: a test that later replaces the segment or the sphere leaves
// previous and current as they were.
eVolumeQuery Query(const cVector3& previous, const cVector3& current, uint8_t flags = 0) {
    eVolumeQuery query;
    query.previous = previous;
    query.current = current;
    query.flags = flags;
    query.mask = 0xFF;
    query.sphere = {current.x, current.y, current.z, 1.0f};
    query.segment.SetFromPoints(previous, current);
    return query;
}

class Volumes : public testing::Test {
protected:
    eVolume* Make(uint32_t kind, const cVector3& at = {0, 0, 0, 0}) {
        volumes.push_back(std::make_unique<eVolume>());
        eVolume* volume = volumes.back().get();
        volume->kind = kind;
        // For a sphere the radius is the shape itself, for the others a bounding sphere. A cube
        // with edge 2 has a half diagonal of sqrt(3), about 1.73, so 2 encloses it.
        volume->radius = kind == eVolume::kSphere ? 1.0f : 2.0f;
        // These are full edge lengths: the box reaches from -1 to 1 around its position.
        volume->size = {2, 2, 2, 0};
        volume->transform.translation = at;
        volume->mask = 0x01;
        return volume;
    }

    // Placed in the scene, in its free ring when no room holds it.
    eVolume* Place(uint32_t kind, const cVector3& at = {0, 0, 0, 0}) {
        // The returned pointer is borrowed, since the volumes list keeps ownership. SetFlags takes
        // the bits to set first and the bits to clear second.
        eVolume* volume = Make(kind, at);
        volume->SetScene(&world.scene);
        volume->SetFlags(eVolume::kActive, 0);
        return volume;
    }

    kit::WorldLogLines log;
    kit::WorldScene world;
    // Members are destroyed in reverse order of declaration, so the volumes go while the scene
    // they are linked into still exists. Keep this below world.
    std::vector<std::unique_ptr<eVolume>> volumes;
};

TEST_F(Volumes, EachShapeReportsAsThePositionsAndFlagsSay) {
    struct Row {
        bool wasInside, isInside;
        uint8_t flags;
        const char* reports;
    };
    const Row rows[] = {
        {true, false, 0, "L"},  {true, false, 1, "L"},  {true, false, 2, "L"},  {true, false, 3, "L"},
        {false, true, 0, "E"},  {false, true, 1, "E"},  {false, true, 2, "E"},  {false, true, 3, "E"},
        {true, true, 0, "I"},   {true, true, 1, "LI"},  {true, true, 2, "E"},   {true, true, 3, "LE"},
        {false, false, 0, ""},  {false, false, 1, ""},  {false, false, 2, ""},  {false, false, 3, ""},
    };
    // Inside and outside points of each shape; the rectangle (x, z within 1,
    // inside at local y <= 0) reports only for a segment through it.
    struct Shape {
        uint32_t kind;
        cVector3 inside, outside;
    };
    const Shape shapes[] = {
        {eVolume::kSphere, {0, 0, 0.5f, 0}, {0, 0, 3, 0}},
        {eVolume::kBox, {0.9f, -0.9f, 0.5f, 0}, {0, 1.5f, 0, 0}},
        {eVolume::kRectangle, {0.5f, -0.5f, 0, 0}, {0.5f, 0.5f, 0, 0}},
    };
    for (const Shape& shape : shapes) {
        eVolume* volume = Make(shape.kind);
        for (const Row& row : rows) {
            eVolumeQuery query = Query(row.wasInside ? shape.inside : shape.outside,
                                       row.isInside ? shape.inside : shape.outside, row.flags);
            query.segment.SetFromPoints({0.2f, 2, 0.2f, 0}, {0.2f, -2, 0.2f, 0});  // through the rectangle
            // With the segment left in place, the rows with both positions outside would see it
            // run through the shape and could report a pass, like the "LE" in the next test.
            if (shape.kind != eVolume::kRectangle) query.segment.length = 0.0f;  // no crossing
            volume->TestQuery(query);
            EXPECT_EQ(Reports(query, volume), row.reports)
                << "kind " << shape.kind << " " << row.wasInside << row.isInside << " flags " << int(row.flags);
        }
        // Off the rectangle, or along its plane, a rectangle reports nothing at all.
        eVolumeQuery missed = Query(shape.inside, shape.inside);
        // x = 1.5 is beyond the half width of 1, so the segment misses the rectangle. Sphere and
        // box still answer "I", because both positions are inside them.
        missed.segment.SetFromPoints({1.5f, 2, 0, 0}, {1.5f, -2, 0, 0});
        volume->TestQuery(missed);
        EXPECT_EQ(Reports(missed, volume), shape.kind == eVolume::kRectangle ? "" : "I");
    }
}

TEST_F(Volumes, SurfacesAndFacesAreInsideAndAFastCrossingIsReportedBothWays) {
    eVolume* sphere = Make(eVolume::kSphere);
    eVolume* box = Make(eVolume::kBox);
    eVolume* small = Make(eVolume::kBox);
    small->size = {0.2f, 0.2f, 0.2f, 0};
    for (eVolume* volume : {sphere, box}) {
        // z = 1 is exactly the sphere's radius and the box's face, so an exclusive comparison
        // would lose the "E".
        eVolumeQuery onSurface = Query({0, 0, 3, 0}, {0, 0, 1, 0});
        volume->TestQuery(onSurface);
        EXPECT_EQ(Reports(onSurface, volume), "E") << volume->kind;
    }
    // Both ends are 3 away from a box that reaches 0.1, so the positions alone report nothing; the
    // segment through the centre yields the "LE". Shifted to x = 0.5 it misses.
    eVolumeQuery through = Query({0, 0, 3, 0}, {0, 0, -3, 0});
    small->TestQuery(through);
    EXPECT_EQ(Reports(through, small), "LE");
    eVolumeQuery past = Query({0.5f, 0, 3, 0}, {0.5f, 0, -3, 0});
    small->TestQuery(past);
    EXPECT_EQ(Reports(past, small), "");
}

TEST_F(Volumes, StandingStillInsideIsReportedEveryFrame) {
    eVolume* volume = Place(eVolume::kSphere);
    for (uint8_t flags : {uint8_t(0), eVolumeQuery::kStayingIsEntered}) {
        for (int frame = 0; frame < 3; ++frame) {
            // The positions are equal in each frame, so the answer has to come from the query
            // itself and not from a change since the last frame.
            eVolumeQuery query = Query({0, 0, 0.5f, 0}, {0, 0, 0.5f, 0}, flags);
            world.scene.QueryVolumes(query, nullptr);
            EXPECT_EQ(Reports(query, volume), flags == 0 ? "I" : "E") << frame;
        }
    }
}

TEST_F(Volumes, QueriesAnswerOnlyTheirMaskAndTheOwnerFilter) {
    int ownerA = 0, ownerB = 0;
    eVolume* anyone = Place(eVolume::kSphere);
    eVolume* onlyA = Place(eVolume::kSphere);
    // The ints serve as two distinct addresses to compare; they are not real cBase objects and
    // must not be used as such.
    onlyA->ownerFilter = reinterpret_cast<const cBase*>(&ownerA);
    eVolume* otherMask = Place(eVolume::kSphere);
    otherMask->mask = 0x02;
    eVolume* gated = Place(eVolume::kBox);
    gated->radius = 0.1f;  // the box holds the positions, its bounding sphere misses the query's
    struct Case {
        const void* owner;
        std::vector<const eVolume*> inside;
    };
    // A volume without a filter answers whoever asks, while a filtered one needs its own owner, so
    // a null owner gets the unfiltered volume alone.
    for (const Case& c : {Case{&ownerA, {anyone, onlyA}}, Case{&ownerB, {anyone}}, Case{nullptr, {anyone}}}) {
        eVolumeQuery query = Query({0, 0, 0.5f, 0}, {0, 0, 0.5f, 0});
        // 0x05 shares a bit with 0x01 but none with 0x02, which leaves otherMask out.
        query.mask = 0x05;
        // The query's sphere is 0.5 from the origin. It reaches the unit spheres (1 + 0.1) but not
        // gated (0.1 + 0.1 = 0.2).
        query.sphere.radius = 0.1f;
        world.scene.QueryVolumes(query, reinterpret_cast<const cBase*>(c.owner));
        EXPECT_EQ(std::vector<const eVolume*>(query.inside, query.inside + query.insideCount), c.inside);
    }
    eVolumeQuery single = Query({0, 0, 0.5f, 0}, {0, 0, 0.5f, 0});
    single.only = onlyA;
    world.scene.QueryVolumes(single, reinterpret_cast<const cBase*>(&ownerA));
    EXPECT_EQ(Reports(single, onlyA), "I");
    EXPECT_EQ(single.insideCount, 1);
}

// A trigger's volume is taken out of the scene before the entities standing
// in it are told they left: asked alone, it still answers, and nothing else does.
TEST_F(Volumes, AVolumeAskedAloneAnswersAfterLeavingItsScene) {
    eVolume* leaving = Place(eVolume::kSphere);
    eVolume* staying = Place(eVolume::kSphere);
    leaving->SetFlags(0, eVolume::kActive);
    eVolumeQuery all = Query({0, 0, 0.5f, 0}, {0, 0, 0.5f, 0}, eVolumeQuery::kStayingIsLeft);
    world.scene.QueryVolumes(all, nullptr);
    // Had the deactivated volume answered too, its reports would show up here as "?".
    EXPECT_EQ(Reports(all, staying), "LI");
    eVolumeQuery alone = Query({0, 0, 0.5f, 0}, {0, 0, 0.5f, 0}, eVolumeQuery::kStayingIsLeft);
    alone.only = leaving;
    world.scene.QueryVolumes(alone, nullptr);
    EXPECT_EQ(Reports(alone, leaving), "LI");
}

TEST_F(Volumes, AFullListDropsAndCountsFurtherReports) {
    for (int i = 0; i < 40; ++i) Place(eVolume::kSphere);
    eVolumeQuery query = Query({0, 0, 0.5f, 0}, {0, 0, 0.5f, 0}, eVolumeQuery::kStayingIsLeft);
    world.scene.QueryVolumes(query, nullptr);
    EXPECT_EQ(query.insideCount, eVolumeQuery::kListSize);
    EXPECT_EQ(query.leftCount, eVolumeQuery::kListSize);
    EXPECT_EQ(query.enteredCount, 0);
    // Each of the 40 volumes reports both L and I, 80 reports in all. 16 dropped means 64 kept, 32
    // in each list, and the one counter covers both lists.
    EXPECT_EQ(query.dropped, 16u);
}

TEST_F(Volumes, RoomTreesAreWalkedAsDeepAsTheyGoIntoChildRooms) {
    // Inner node 2i has an empty leaf 2i + 1 and the next inner node 2i + 2;
    // node 120 holds the room: 60 leaves wait while the walk descends.
    eRoom* child = world.objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
    eRoom* room = world.objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5), {}, {child});
    auto* set = world.objects.Make<eRoomSet>();
    ASSERT_TRUE(set->tree.nodes.Resize(121));
    ASSERT_TRUE(set->tree.rooms.Resize(1));
    set->tree.rooms[0] = room->GetHandle();
    for (uint16_t i = 0; i < 60; ++i) {
        // An inner node's count holds the flag plus the index of its first child, and the second
        // child follows it: node 0 leads to 1 and 2, node 118 to 119 and 120.
        set->tree.nodes[2 * i].count = uint16_t(eRoomTreeNode::kInner | (2 * i + 1));
        // Identical boxes mean that no branch can be skipped by its bounds, so the walk has to
        // hold on to the waiting leaves.
        set->tree.nodes[2 * i].box = room->bounds;
        set->tree.nodes[2 * i + 1].box = room->bounds;
    }
    set->tree.nodes[120].count = 1;
    set->tree.nodes[120].box = room->bounds;
    set->AddToScene(&world.scene);
    eVolume* inRoom = Place(eVolume::kSphere, {-3, 0, 0, 0});
    // This point lies in both rooms, and the child is expected as its home.
    eVolume* inChild = Place(eVolume::kSphere, {0.5f, 0.5f, 0.5f, 0});
    ASSERT_EQ(inRoom->homeRoom, room);
    ASSERT_EQ(inChild->homeRoom, child);
    for (eVolume* volume : {inRoom, inChild}) {
        const cVector3 at = volume->GetPosition();
        eVolumeQuery query = Query(at, at);
        world.scene.QueryVolumes(query, nullptr);
        EXPECT_EQ(Reports(query, volume), "I");
    }
    eVolumeQuery outside = Query({20, 0, 0, 0}, {20, 0, 0, 0});
    world.scene.QueryVolumes(outside, nullptr);
    EXPECT_EQ(outside.insideCount + outside.leftCount + outside.enteredCount, 0);
    // The volumes are linked into the rooms, so they go before the room set leaves the scene and
    // is deleted.
    volumes.clear();
    set->RemoveFromScene(&world.scene);
    delete set;
}

TEST_F(Volumes, ChunkRoundTripsAndOtherVersionsOrShapesLeaveTheVolumeAsItWas) {
    eVolume* volume = Make(eVolume::kBox, {1, 2, 3, 0});
    volume->size = {4, 5, 6, 0};
    const std::vector<uint8_t> bytes = kit::Written(*volume);
    eVolume copy;
    cMemoryStream in(bytes);
    ASSERT_TRUE(copy.Read(in, nullptr));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(copy)));
    EXPECT_FLOAT_EQ(copy.size.y, 5.0f);
    EXPECT_FLOAT_EQ(copy.transform.translation.z, 3.0f);

    const std::vector<uint8_t> fresh = kit::Written(eVolume{});
    for (size_t at : {size_t(8), size_t(12)}) {  // the version word, then the kind
        std::vector<uint8_t> damaged = bytes;
        damaged[at] = at == 8 ? 2 : 7;
        eVolume untouched;
        cMemoryStream damagedIn(damaged);
        EXPECT_FALSE(untouched.Read(damagedIn, nullptr));
        // A refused chunk is still consumed to its end, so a reader can carry on with whatever
        // follows it.
        EXPECT_EQ(damagedIn.GetPosition(), damagedIn.GetSize());
        EXPECT_TRUE(kit::SameBytes(fresh, kit::Written(untouched)));
    }
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(Volumes, CopyTakesTheShapeAndSettingsButNeverThePlacement) {
    eVolume* placed = Place(eVolume::kBox, {1, 2, 3, 0});
    placed->ownerFilter = placed;
    placed->mask = 0x06;
    eVolume copy;
    copy.CopyFrom(placed);
    EXPECT_EQ(copy.kind, eVolume::kBox);
    EXPECT_EQ(copy.ownerFilter, placed);
    EXPECT_EQ(copy.mask, 0x06);
    // The active flag is copied although the copy is in no scene: the flag alone does not link a
    // volume.
    EXPECT_EQ(copy.flags, eVolume::kActive);
    EXPECT_EQ(copy.scene, nullptr);
    EXPECT_EQ(copy.freeNext, nullptr);
    EXPECT_EQ(copy.roomLinks, nullptr);
    // The written form includes the translation, so equal bytes mean that the position was copied
    // as well; the scene, the ring and the room links are what stays behind.
    EXPECT_TRUE(kit::SameBytes(kit::Written(*placed), kit::Written(copy)));
}

}  // namespace
