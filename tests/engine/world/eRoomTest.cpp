/*
 * Exercises a single room: its storage in the newest and in older layouts, the lookup of the
 * innermost room at a point, its geometry, visits, environment and copying, and the storage of a
 * fluid volume. The storage tests write a room to memory, read the bytes into a second room and,
 * when that works, write it again, so that comparing two byte arrays covers the stored fields
 * together. Several tests take a table of cases, in which a lambda changes a good room before it
 * is stored or searched. A failed read is expected to use up its chunk and to log, which the
 * fixture's log makes visible.
 */
#include "engine/world/eRoom.h"

#include "cCore/cMemoryStream.h"
#include "engine/geometry/eLightGrid.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/video/eScene.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitWorld.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {

class Rooms : public testing::Test {
protected:
    void SetUp() override {
        RegisterWorldClasses();
        RegisterStaticModelClasses();
        // A room can hold a light grid, so its type is asked for here, before a test reads one
        // back; the returned value is not needed.
        eLightGrid::GetStaticType();
    }

    // A room that fills every stored field: two portals, a child room, both
    // handle lists, a fluid volume, a light grid and a static model.
    eRoom* FullRoom(bool withGeometry = true) {
        eRoom* child = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
        portal = objects.AddObject();
        other = objects.AddObject();
        eRoom* room = objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5), {portal, other}, {child});
        room->flags |= eRoom::kNoStepBack;
        // The two words differ, so entries that change places would show in the bytes.
        room->portalFlags[0] = eRoom::kOnBackSide | 0x3;
        room->portalFlags[1] = 0x1;
        room->reference = other->GetHandle();
        // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(room->firstHandles.Resize(1));
        room->firstHandles[0] = portal->GetHandle();
        // The same two objects as in portals but in the opposite order, so that one list taken for
        // the other is noticed.
        EXPECT_TRUE(room->secondHandles.Resize(2));
        room->secondHandles[0] = other->GetHandle();
        room->secondHandles[1] = portal->GetHandle();
        room->transform.translation = {1, 2, 3, 0};
        auto* fluid = new eFluidVolume;
        fluid->bsp.Set(new eBspTree);
        kit::SetOutwardBoxTree(*fluid->GetTree(), kit::Box(-2, -2, -2, 0, 0, 0));
        // Both values differ from the 1.0 and 0.0 of a new volume, so a reader that left them out
        // would be caught.
        fluid->densityFactor = 2.0f;
        fluid->extraDrag = 0.5f;
        EXPECT_TRUE(room->fluidVolumes.Resize(1));
        room->fluidVolumes.SetElement(0, fluid);
        auto* grid = new eLightGrid;
        EXPECT_TRUE(grid->nodes.Resize(1, eLightGrid::LeafWord(1, 0)));
        EXPECT_TRUE(grid->samples.Resize(1));
        room->extraObject.Set(grid);
        // With false the room keeps a null staticGeometry and is not initialised.
        if (withGeometry) {
            room->staticGeometry = new eStaticModel(room);
            room->Initialise(objects.Pool(), 0);  // places the model at the room's transform
        }
        return room;
    }

    kit::WorldLogLines log;
    kit::WorldObjects objects;
    // Set by FullRoom and null until it has run; tests name their expected objects through these
    // two.
    cObject* portal = nullptr;
    cObject* other = nullptr;
};

TEST_F(Rooms, NewestVersionRoundTrips) {
    eRoom* source = FullRoom();
    const std::vector<uint8_t> bytes = kit::Written(*source);
    cMemoryStream in(bytes);
    auto* room = objects.Make<eRoom>();
    ASSERT_TRUE(room->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(*room)));
    ASSERT_NE(eStaticModel::Cast(room->staticGeometry), nullptr);
    // Equal bytes show that the stored values survived, but not that the model was tied to the new
    // room. Its owner and its place in the world are therefore checked separately.
    EXPECT_EQ(room->staticGeometry->owner, room);
    EXPECT_FALSE(TransformDiffers(room->staticGeometry->worldMatrix, source->transform));
    EXPECT_TRUE(log.lines.empty());
    delete room;
}

struct OldVersion {
    const char* name;
    // fluidVersion is the layout of the fluid volume within the room; the version 1 case passes 0.
    uint32_t version, fluidVersion;
};

const OldVersion kOldVersions[] = {
    {"Version1", 1, 0},         {"Version2Fluid1", 2, 1}, {"Version2Fluid2", 2, 2}, {"Version2Fluid3", 2, 3},
    {"Version3Fluid1", 3, 1},   {"Version3Fluid3", 3, 3},
};

class ReadOldRoom : public Rooms, public testing::WithParamInterface<OldVersion> {};

// The old layouts read into what the newest one writes: only the extra
// object, stored from version 3 on, can be missing.
TEST_P(ReadOldRoom, ReadsBareTreesOldFluidsAndTheExtraObjectFromVersion3) {
    const OldVersion& c = GetParam();
    eRoom* source = FullRoom();
    cMemoryStream in(kit::OldRoomChunk(c.version, *source, c.fluidVersion));
    auto* room = objects.Make<eRoom>();
    ASSERT_TRUE(room->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // Both sides are compared as truth values: versions 1 and 2 must leave no grid, version 3 must
    // give one.
    EXPECT_EQ(eLightGrid::Cast(room->extraObject.Get()) != nullptr, c.version >= 3);
    ASSERT_EQ(room->fluidVolumes.GetCount(), 1u);
    EXPECT_EQ(room->fluidVolumes.GetElement(0)->owner, room);
    // The source's grid fills the one gap that versions 1 and 2 leave, so the full byte comparison
    // works for them too. This has to follow the check above, which needs the object as it was
    // read.
    if (c.version < 3) room->extraObject.Assign(source->extraObject);
    EXPECT_TRUE(kit::SameBytes(kit::Written(*source), kit::Written(*room)));
    EXPECT_TRUE(log.lines.empty());
    delete room;
}

INSTANTIATE_TEST_SUITE_P(eRoom, ReadOldRoom, testing::ValuesIn(kOldVersions), kit::CaseName());

struct DamagedRoom {
    const char* name;
    std::function<void(eRoom&)> damage;
};

// Each entry breaks one rule of a stored room: a flag word for each portal (here 1 word for 2
// portals), a light grid as the extra object, fluid volumes of the right class, and a tree that
// can be walked.
const DamagedRoom kDamagedRooms[] = {
    {"PortalFlagCountDiffers", [](eRoom& r) { ASSERT_TRUE(r.portalFlags.Resize(1)); }},
    {"ExtraObjectNotALightGrid", [](eRoom& r) { r.extraObject.Set(new kit::PlainObject); }},
    {"FluidVolumeNotAFluidVolume", [](eRoom& r) { r.fluidVolumes.SetElement(0, new kit::PlainObject); }},
    {"BspTreeNotWalkable", [](eRoom& r) { r.GetTree()->nodes[5].bytes[eBspTree::kFront] = 0; }},
};

class ReadDamagedRoom : public Rooms, public testing::WithParamInterface<DamagedRoom> {};

TEST_P(ReadDamagedRoom, FailsWithOneLineAndNoPortals) {
    eRoom* source = FullRoom(false);
    GetParam().damage(*source);
    cMemoryStream in(kit::Written(*source));
    auto* room = objects.Make<eRoom>();
    EXPECT_FALSE(room->Read(in, objects.Pool()));
    EXPECT_EQ(in.GetPosition(), in.GetSize());
    // Portals and their flag words are dropped together, so the two counts still agree after a
    // failure.
    EXPECT_EQ(room->portals.GetCount(), 0);
    EXPECT_EQ(room->portalFlags.GetCount(), 0);
    EXPECT_GE(log.lines.size(), 1u);
    // rfind from position 0 can match only at the start, which makes this a prefix test. Other
    // lines may come earlier, but the last must be the room's own.
    EXPECT_EQ(log.lines.back().rfind("eRoom: ", 0), 0u) << log.lines.back();
    delete room;
}

INSTANTIATE_TEST_SUITE_P(eRoom, ReadDamagedRoom, testing::ValuesIn(kDamagedRooms), kit::CaseName());

TEST_F(Rooms, UnknownVersionsReadNothing) {
    std::vector<uint8_t> bytes = kit::Written(*FullRoom(false));
    for (uint8_t version : {0, 5}) {
        // Byte 8 is the version. Nothing may be taken from such a chunk, so no pool is given, and
        // the room must look as it did when new.
        bytes[8] = version;
        cMemoryStream in(bytes);
        eRoom room;
        EXPECT_FALSE(room.Read(in, nullptr));
        EXPECT_EQ(in.GetPosition(), in.GetSize());
        EXPECT_EQ(room.GetTree(), nullptr);
        EXPECT_EQ(room.name.length, 0);
    }
    EXPECT_EQ(log.lines.size(), 2u);
}

struct PointCase {
    const char* name;
    cVector3 point;
    const char* expected;  // room name, or null for 0
    std::function<void(eRoom& room, eRoom& child)> change;
};

// The room spans -5 to 5 and the child 0 to 1, faces included. Where both hold the point the child
// answers; if it is not asked, is stale or does not hold the point, the room answers itself.
// Bounds alone do not decide: with the tree cut down to -2 to 2, x = 3 is within the bounds but
// not in the room.
const PointCase kPoints[] = {
    {"OnTheBoundsFace", {5, 0, -5, 0}, "room", nullptr},
    {"JustOutside", {5.001f, 0, 0, 0}, nullptr, nullptr},
    {"InTheChild", {0.5f, 0.5f, 0.5f, 0}, "child", nullptr},
    {"OnTheChildsCorner", {1, 1, 1, 0}, "child", nullptr},
    {"ChildTreeFindsNothing", {3, 3, 3, 0}, "room", nullptr},
    {"WithoutTheFlagChildrenAreNotAsked", {0.5f, 0.5f, 0.5f, 0}, "room",
     [](eRoom& room, eRoom&) { room.flags &= ~eRoom::kHoldsChildRooms; }},
    {"StaleChildIsPassedOver", {0.5f, 0.5f, 0.5f, 0}, "room", [](eRoom&, eRoom& child) { child.UnregisterHandle(); }},
    {"TheTreeDecidesInsideTheBounds", {3, 0, 0, 0}, nullptr,
     [](eRoom& room, eRoom&) { kit::SetInwardBoxTree(*room.GetTree(), kit::Box(-2, -2, -2, 2, 2, 2)); }},
    {"WithoutATreeNothingIsInside", {0, 0, 0, 0}, nullptr, [](eRoom& room, eRoom& child) {
         // The point (0, 0, 0) is also a corner of the child, which could answer in the room's
         // place; with its handle released, only the room without a tree is left to ask.
         room.bsp.Clear();
         child.UnregisterHandle();
     }},
};

class FindRoom : public Rooms, public testing::WithParamInterface<PointCase> {};

TEST_P(FindRoom, AnswersTheInnermostRoom) {
    const PointCase& c = GetParam();
    eRoom* child = objects.AddRoom(kit::Box(0, 0, 0, 1, 1, 1));
    child->SetName("child");
    eRoom* room = objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5), {}, {child});
    room->SetName("room");
    if (c.change) c.change(*room, *child);
    const cObject* found = room->FindRoomAtPoint(c.point).Get();
    if (c.expected == nullptr) {
        EXPECT_EQ(found, nullptr);
    } else {
        ASSERT_NE(found, nullptr);
        EXPECT_STREQ(found->name.text, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(eRoom, FindRoom, testing::ValuesIn(kPoints), kit::CaseName());

// Child trees that list a room again: each lookup asks every room once, so
// these answer at once where a lookup bounded only by depth asked 2^32 rooms.
TEST_F(Rooms, ChildTreesListingRoomsAgainAnswerAtOnce) {
    eRoom* self = objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5));
    self->flags |= eRoom::kHoldsChildRooms;
    kit::SetLeafTree(self->childRooms, self->bounds, {self});
    // Two entries for the same room: a lookup that followed both would double its work at each
    // level.
    eRoom* twice = objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5));
    twice->flags |= eRoom::kHoldsChildRooms;
    kit::SetLeafTree(twice->childRooms, twice->bounds, {twice, twice});
    eRoom* a = objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5));
    eRoom* b = objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5));
    // Here the repeat runs through a second room, so it cannot be noticed by comparing a room with
    // its own list.
    for (auto [room, other] : {std::pair{a, b}, std::pair{b, a}}) {
        room->flags |= eRoom::kHoldsChildRooms;
        kit::SetLeafTree(room->childRooms, room->bounds, {other, other});
    }
    for (eRoom* room : {self, twice, a}) {
        // x = 9 is outside all these rooms, so no early answer can cut the lookup short; the
        // origin is inside all of them.
        EXPECT_EQ(room->FindRoomAtPoint({9, 0, 0, 0}).Get(), nullptr);
        const cObject* inside = room->FindRoomAtPoint({0, 0, 0, 0}).Get();
        // Rooms listing each other give the innermost asked: the child.
        EXPECT_EQ(inside, room == a ? static_cast<cObject*>(b) : room);
    }
}

TEST_F(Rooms, WithoutStoredGeometryInitialiseMakesItFromTheTemplate) {
    eRoom* source = objects.AddRoom(kit::Box(-5, -5, -5, 5, 5, 5));
    source->transform.translation = {4, 5, 6, 0};
    cMemoryStream in(kit::Written(*source));
    auto* room = objects.Make<eRoom>();
    ASSERT_TRUE(room->Read(in, objects.Pool()));
    // Reading alone makes no geometry. That is left to Initialise, which needs the template's
    // handle set first.
    EXPECT_EQ(room->staticGeometry, nullptr);

    kit::FakeGeomTemplate geomTemplate;
    ASSERT_TRUE(geomTemplate.RegisterHandle());
    room->geometryTemplate = geomTemplate.GetHandle();
    // The counter is static, so it is set to zero here whatever ran before.
    kit::TemplateGeom::initialised = 0;
    room->Initialise(objects.Pool(), 0);
    auto* geom = kit::TemplateGeom::Cast(room->staticGeometry);
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->geomTemplate, &geomTemplate);
    EXPECT_EQ(geom->owner, room);
    // The geometry is placed at the room's transform, (4, 5, 6) as read from the source's bytes.
    EXPECT_FALSE(TransformDiffers(geom->GetWorldMatrix(), room->transform));
    EXPECT_EQ(geom->flags & geomflags::ScaleAxes, geomflags::ScaleAxes);
    EXPECT_EQ(geom->scale, 1.0f);
    EXPECT_EQ(kit::TemplateGeom::initialised, 1);

    // Changed so that the second Initialise can be seen to set it back to 1.
    geom->scale = 3.0f;
    room->Initialise(objects.Pool(), 0);  // the same template: the geometry is kept and initialised again
    EXPECT_EQ(room->staticGeometry, geom);
    EXPECT_EQ(kit::TemplateGeom::initialised, 2);
    EXPECT_EQ(kit::TemplateGeom::lastFlag, 1u);
    EXPECT_EQ(geom->scale, 1.0f);

    // The room lets go of its geometry in this step, so geom is not used after it.
    room->geometryTemplate = cObjectHandle{};
    room->Initialise(objects.Pool(), 0);  // no template: no geometry
    EXPECT_EQ(room->staticGeometry, nullptr);
    delete room;
}

// Adds each visited object to the vector passed as context, keeping order and repeats.
void Record(cBase*, cBase* object, void* context) {
    static_cast<std::vector<cBase*>*>(context)->push_back(object);
}

TEST_F(Rooms, VisitsInOrderAndSkipsStaleHandles) {
    eRoom* room = FullRoom(false);
    eRoom* child = eRoom::Cast(room->childRooms.rooms[0].Get());
    cObject* extra = objects.AddObject();
    cObject* environment = objects.AddObject();
    cObject* geomTemplate = objects.AddObject();
    ASSERT_TRUE(room->portals.Resize(3));
    room->portals[2] = cObjectHandle{portal->GetHandle().value ^ 0x00020000u};  // stale
    room->firstHandles[0] = extra->GetHandle();
    room->environment = environment->GetHandle();
    room->geometryTemplate = geomTemplate->GetHandle();
    // The cast gives the braces a single element type, and makes flags mean cObject's member and
    // not the one eRoom declares itself.
    for (cObject* o : {static_cast<cObject*>(child), portal, other, extra, environment, geomTemplate}) o->flags |= 0x0800;
    std::vector<cBase*> reached;
    room->VisitReferences(0x0800, nullptr, &Record, &reached, nullptr);
    // After the room come its two live portals, the child, the reference (other), firstHandles
    // (extra), secondHandles (other, portal), the environment and the template. An object is
    // reported once for each reference to it, so other appears three times.
    const std::vector<cBase*> expected = {room,  portal, other, child, other, extra,
                                          other, portal, environment, geomTemplate};
    EXPECT_EQ(reached, expected);
}

struct EnvironmentCase {
    const char* name;
    // For set, 0 means that the room has no room set at all, not just a set without an
    // environment.
    int own, set, scene;  // 0 none, 1 live, 2 stale
    bool fallBack;
    int expected;         // 0 null, 1 own, 2 the set's, 3 the scene's
};

// Without fallBack only the room's own environment counts. With it the search goes on to the set
// and then the scene, past null and stale handles: {0, 2, 1, true, 3} finds the room's null, the
// set's stale, and ends at the scene's.
const EnvironmentCase kEnvironments[] = {
    {"Own", 1, 1, 1, false, 1},
    {"OwnStaleWithoutFallBack", 2, 1, 1, false, 0},
    {"NoneWithoutFallBack", 0, 1, 1, false, 0},
    {"TheSets", 2, 1, 1, true, 2},
    {"SetStaleTheScenes", 0, 2, 1, true, 3},
    {"NoSetTheScenes", 0, 0, 1, true, 3},
    {"SceneStale", 0, 2, 2, true, 0},
    {"NothingAnywhere", 0, 0, 0, true, 0},
};

class Environment : public Rooms, public testing::WithParamInterface<EnvironmentCase> {};

TEST_P(Environment, FallsBackOnlyWhenAsked) {
    const EnvironmentCase& c = GetParam();
    eRoomEnvironment own, ofSet, ofScene;
    for (eRoomEnvironment* e : {&own, &ofSet, &ofScene}) ASSERT_TRUE(e->RegisterHandle());
    auto Handle = [](int kind, const eRoomEnvironment& e) {
        // Kind 2 is the live value with one bit changed, which no longer resolves.
        return kind == 0 ? 0u : kind == 1 ? e.GetHandle().value : e.GetHandle().value ^ 0x00020000u;
    };
    eRoomSet set;
    eScene scene;
    // Declared last and so destroyed first, before the set and the scene it points to.
    eRoom room;
    room.environment.value = Handle(c.own, own);
    set.environment.value = Handle(c.set, ofSet);
    scene.defaultEnvironment.value = Handle(c.scene, ofScene);
    room.roomSet = c.set != 0 ? &set : nullptr;
    room.scene = &scene;
    const eRoomEnvironment* expected[] = {nullptr, &own, &ofSet, &ofScene};
    EXPECT_EQ(room.GetEnvironment(c.fallBack), expected[c.expected]);
}

INSTANTIATE_TEST_SUITE_P(eRoom, Environment, testing::ValuesIn(kEnvironments), kit::CaseName());

TEST_F(Rooms, CopyTakesItsOwnTreesVolumesAndExtraButNoGeometryOrLinks) {
    eRoom* source = FullRoom(false);
    // Any pointer that is not null will do: it is only compared below, to show that the copy takes
    // it over unchanged.
    source->roomInstance = reinterpret_cast<gcRoomInstance*>(source);
    source->next = source->previous = source;
    source->staticGeometry = new eStaticModel(source);
    auto* copy = objects.Make<eRoom>();
    copy->CopyFrom(source);
    EXPECT_EQ(copy->staticGeometry, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(copy->roomInstance, source->roomInstance);
    ASSERT_NE(copy->GetTree(), nullptr);
    // The copy needs a tree of its own that names the copy as owner; a shared one would tie two
    // rooms to a single tree. The same goes for the extra object and the fluid volume with its
    // tree.
    EXPECT_NE(copy->GetTree(), source->GetTree());
    EXPECT_EQ(copy->GetTree()->owner, copy);
    EXPECT_NE(copy->extraObject.Get(), source->extraObject.Get());
    ASSERT_EQ(copy->fluidVolumes.GetCount(), 1u);
    const auto* fluid = static_cast<const eFluidVolume*>(copy->fluidVolumes.GetElement(0));
    EXPECT_NE(fluid, source->fluidVolumes.GetElement(0));
    EXPECT_NE(fluid->GetTree(), static_cast<const eFluidVolume*>(source->fluidVolumes.GetElement(0))->GetTree());
    // The copy has no geometry, so the source's model has to go before both are written, or the
    // bytes would differ.
    delete source->staticGeometry;
    source->staticGeometry = nullptr;
    EXPECT_TRUE(kit::SameBytes(kit::Written(*source), kit::Written(*copy)));
    source->next = source->previous = nullptr;
    delete copy;
}

TEST_F(Rooms, FluidVolumeRoundTripsAndSkipsOtherVersions) {
    eFluidVolume source;
    source.bsp.Set(new eBspTree);
    kit::SetOutwardBoxTree(*source.GetTree(), kit::Box(-2, -1, -3, 2, 1, 3));
    source.densityFactor = 1.5f;
    std::vector<uint8_t> bytes = kit::Written(source);
    cMemoryStream in(bytes);
    eFluidVolume volume;
    // The defaults are checked before the read, which replaces them: densityFactor becomes the
    // stored 1.5.
    EXPECT_EQ(volume.densityFactor, 1.0f);
    EXPECT_EQ(volume.extraDrag, 0.0f);
    ASSERT_TRUE(volume.Read(in, nullptr));
    EXPECT_TRUE(kit::SameBytes(bytes, kit::Written(volume)));
    // The tree is built outwards and contains the space around the box, so a point in the fluid is
    // one it does not contain. The box ends at z = 3, and a point on that face already counts as
    // outside the fluid.
    EXPECT_FALSE(volume.GetTree()->ContainsPoint({0, 0, 2.99f, 0}));  // in the fluid
    EXPECT_TRUE(volume.GetTree()->ContainsPoint({0, 0, 3.0f, 0}));
    // The same chunk marked as version 2 is refused, yet still used up, and accounts for the
    // single log line.
    bytes[8] = 2;
    cMemoryStream wrong(bytes);
    EXPECT_FALSE(volume.Read(wrong, nullptr));
    EXPECT_EQ(wrong.GetPosition(), wrong.GetSize());
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
