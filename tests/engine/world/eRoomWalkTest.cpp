/*
 * Exercises drawing from room to room through portals, and the drawing of one room's own contents.
 * Rooms come from the kit's grids or are made by hand, and recording geometries add their names to
 * a list as they are submitted, so a test can compare the whole order of drawing. Geometry carries
 * the stamp of the walk that last drew it, so a later walk needs a new stamp to draw it again. One
 * test compares the portal walk with the room-tree walk on random grids. A grid lives in the test
 * body while the scene belongs to the fixture, so tests take its room set out of the scene before
 * they end.
 */
#include "engine/world/eRoom.h"

#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/world/ePortal.h"
#include "engine/world/eRoomEnvironment.h"
#include "engine/world/eRoomSet.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kitWorld.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

class Walks : public testing::Test {
protected:
    // 0x0F are the passes the queue takes. A geometry's passByte has to share a bit with it to be
    // drawn: the default 0xFF does, 0x10 does not.
    void SetUp() override { queue->Init(0x0F, &world.scene); }

    // A recording geometry named name, linked into room alone.
    kit::RecordingGeom* Geom(const char* name, eRoom* room, const cVector3& at, uint8_t passByte = 0xFF) {
        // Slots follow the order of the calls, so geoms[1] is the second geometry made. Tests
        // destroy one by resetting its slot, which leaves the other indices as they were.
        geoms.push_back(std::make_unique<kit::RecordingGeom>());
        kit::RecordingGeom* geom = geoms.back().get();
        geom->name = name;
        geom->log = &drawn;
        // Placed without a scene; the link to the room is made by hand below, with a sphere of the
        // same centre and radius.
        geom->PlaceAt(nullptr, at, 0.5f, passByte);
        EXPECT_TRUE(world.scene.LinkGeomToRooms(room, geom, {at.x, at.y, at.z, 0.5f}));
        return geom;
    }

    void Walk(eRoom* room, const cVector3& eye, const cFrustum& frustum) {
        // Taking the stamp also raises it, so two walks never share one.
        GetWorld().RenderThroughPortals(room, SceneVisitStamp++, nullptr, queue.get(), frustum, eye, 0, nullptr, 0.0f);
    }

    kit::WorldScene world;
    std::unique_ptr<eRenderQueue> queue = std::make_unique<eRenderQueue>();
    std::vector<std::string> drawn;
    // Kept last, so that it is destroyed first, while the list its geometries write to and the
    // rooms they are linked to still exist.
    std::vector<std::unique_ptr<kit::RecordingGeom>> geoms;
};

TEST_F(Walks, ACorridorIsDrawnRoomByRoomThroughNarrowingFrusta) {
    kit::RoomGrid corridor(world.objects, 1, 3, 1, {10, 10, 4, 0});
    corridor.set->AddToScene(&world.scene);
    kit::RecordingGeom* a = Geom("a", corridor.At(0, 0), {5, 5, 2, 0});
    kit::RecordingGeom* b = Geom("b", corridor.At(0, 1), {5, 15, 2, 0});
    kit::RecordingGeom* c = Geom("c", corridor.At(0, 2), {5, 25, 2, 0});
    const cVector3 eye{5, 1, 2, 0};
    const cFrustum view = kit::ViewFrustum(eye, 0, 1);
    Walk(corridor.At(0, 0), eye, view);
    EXPECT_EQ(drawn, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_EQ(c->frusta.size(), 1u);
    // In view, and through the first opening, but not through the second.
    const cVector3 nearEdge{1.0f, 12.0f, 3.5f, 0};
    // The line from the eye (5, 1, 2) to nearEdge crosses the first opening, at y = 10, with x
    // about 1.7 and z about 3.2. At y = 20 it would have x about -1.9, beyond the wall at x = 0,
    // so the second opening cuts the point off.
    EXPECT_TRUE(kit::IsInside(a->frusta[0], nearEdge));
    EXPECT_TRUE(kit::IsInside(b->frusta[0], nearEdge));
    EXPECT_FALSE(kit::IsInside(c->frusta[0], nearEdge));
    // The far room's frustum lies within the middle room's.
    EXPECT_TRUE(kit::IsInside(c->frusta[0], {5, 25, 2, 0}));
    EXPECT_TRUE(kit::IsInside(b->frusta[0], {5, 25, 2, 0}));
    corridor.set->RemoveFromScene(&world.scene);
}

TEST_F(Walks, ALoopOfFourIsWalkedOncePerPathAndDrawnOnce) {
    // Doors inset from the walls: no door's edge lies on the side of the view
    // through the door before it.
    kit::RoomGrid loop(world.objects, 2, 2, 1, {10, 10, 4, 0}, 1.0f);
    loop.set->AddToScene(&world.scene);
    Geom("00", loop.At(0, 0), {5, 5, 2, 0});
    Geom("10", loop.At(1, 0), {15, 5, 2, 0});
    Geom("01", loop.At(0, 1), {5, 15, 2, 0});
    kit::RecordingGeom* far = Geom("11", loop.At(1, 1), {17, 12, 2, 0});
    const cVector3 eye{2, 2, 2, 0};
    Walk(loop.At(0, 0), eye, kit::ViewFrustum(eye, 1, 1));
    // 11 is reached through 10 and again through 01; it draws once.
    EXPECT_EQ(drawn, (std::vector<std::string>{"00", "10", "11", "01"}));
    EXPECT_EQ(far->stamps.size(), 1u);
    // A finished walk has to leave this at 0 in each room, including 11, which was entered twice.
    for (eRoom* room : loop.rooms) EXPECT_EQ(room->inWalk, 0u);
    loop.set->RemoveFromScene(&world.scene);
}

TEST_F(Walks, GeometryDestroyedBetweenTwoPathsIntoARoomIsNotReachedAgain) {
    // 11 is drawn through 10 first, where neither of its geometries is in
    // view, then through 01. Drawing 01 destroys one of them meanwhile.
    kit::RoomGrid loop(world.objects, 2, 2, 1, {10, 10, 4, 0}, 1.0f);
    loop.set->AddToScene(&world.scene);
    kit::RecordingGeom* destroyer = Geom("destroyer", loop.At(0, 1), {5, 15, 2, 0});
    // The line from the eye (2, 2) to the victim meets x = 10 at y about 15.9, past the door to
    // 10, which ends at 9. It meets y = 10 at x about 6.6, within the door to 01. So only the
    // second path can bring it into view, and by then the destroyer has been submitted.
    Geom("victim", loop.At(1, 1), {11.5f, 18.5f, 2, 0});
    Geom("seen through 01", loop.At(1, 1), {12, 17, 2, 0});
    // The victim was made second and so sits in slot 1.
    destroyer->onSubmit = [this] { geoms[1].reset(); };
    const cVector3 eye{2, 2, 2, 0};
    Walk(loop.At(0, 0), eye, kit::ViewFrustum(eye, 1, 1));
    // The last name shows that the second path did get into 11 and went on past the destroyed
    // geometry.
    EXPECT_EQ(drawn, (std::vector<std::string>{"destroyer", "seen through 01"}));
    loop.set->RemoveFromScene(&world.scene);
}

TEST_F(Walks, AWalkTurnsTheCornerWherePortalsShareAnEdge) {
    // Full-face doors: the door from 10 to 11 shares its edge at (10, 10)
    // with the door from 00 to 10, and so lies on a side of the view
    // through that door.
    kit::RoomGrid grid(world.objects, 2, 2, 1, {10, 10, 4, 0});
    grid.set->AddToScene(&world.scene);
    Geom("00", grid.At(0, 0), {5, 5, 2, 0});
    Geom("10", grid.At(1, 0), {15, 5, 2, 0});
    Geom("11", grid.At(1, 1), {17, 12, 2, 0});  // in plain view through 10
    const cVector3 eye{2, 2, 2, 0};
    // The line from (2, 2) to (17, 12) meets x = 10 at y about 7.3 and y = 10 at x = 14, well
    // inside both doors, so the shared edge must not cost the walk room 11.
    Walk(grid.At(0, 0), eye, kit::ViewFrustum(eye, 1, 1));
    EXPECT_EQ(drawn, (std::vector<std::string>{"00", "10", "11"}));
    drawn.clear();
    // The eye in the plane of the doors at y = 10: both are seen edge-on and
    // not walked, though each lies in the view.
    Geom("00 in view", grid.At(0, 0), {8, 8, 2, 0});
    // With radius 0.5 these spheres begin at y = 10.1, just past the plane of the doors. No part
    // of them is in 00 or 10, so only a walk through one of those doors could draw them.
    Geom("01", grid.At(0, 1), {8, 10.6f, 2, 0});
    Geom("11 at the door", grid.At(1, 1), {15, 10.6f, 2, 0});
    const cVector3 level{5, 10, 2, 0};
    Walk(grid.At(0, 0), level, kit::ViewFrustum(level, 1, 0));
    // The first geometry, 00, is not drawn this time: at (5, 5) it lies straight to the side of an
    // eye that looks along x.
    EXPECT_EQ(drawn, (std::vector<std::string>{"00 in view", "10"}));
    grid.set->RemoveFromScene(&world.scene);
}

// On grids whose every shared face is a portal, whatever the size, the eye
// and the view, the portal walk draws what the room-tree walk draws.
TEST(WalkProperty, OnFullPortalGridsThePortalWalkDrawsWhatTheRoomTreeWalkDraws) {
    // The fixed seed repeats the same trials from run to run, so a trial that fails can be looked
    // at again.
    std::mt19937 random(20240611u);
    auto uniform = [&random](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
    for (int32_t trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        kit::WorldScene world;
        auto queue = std::make_unique<eRenderQueue>();
        queue->Init(0x0F, &world.scene);
        // 1 to 4 rooms each way, so a single room without any shared face can also come up.
        const int32_t nx = 1 + int32_t(random() % 4), ny = 1 + int32_t(random() % 4);
        kit::RoomGrid grid(world.objects, nx, ny, 1, {10, 10, 4, 0});
        grid.set->AddToScene(&world.scene);
        std::vector<std::string> drawn;
        std::vector<std::unique_ptr<kit::RecordingGeom>> geoms;
        // Centres keep one radius, 0.5, away from the outer walls, the floor and the ceiling, so
        // no sphere sticks out of the grid. A sphere may still cross a wall between two rooms.
        for (int32_t i = 0; i < 30; ++i) {
            const cVector3 at{uniform(0.5f, 10.0f * float(nx) - 0.5f), uniform(0.5f, 10.0f * float(ny) - 0.5f),
                              uniform(0.5f, 3.5f), 0};
            geoms.push_back(std::make_unique<kit::RecordingGeom>());
            kit::RecordingGeom* geom = geoms.back().get();
            geom->name = std::to_string(i);
            geom->log = &drawn;
            geom->PlaceAt(nullptr, at, 0.5f);
            // The cell that holds the centre picks the room: x = 23.4 gives column 2.
            eRoom* room = grid.At(int32_t(at.x / 10.0f), int32_t(at.y / 10.0f));
            ASSERT_TRUE(world.scene.LinkGeomToRooms(room, geom, {at.x, at.y, at.z, 0.5f}));
        }
        const cVector3 eye{uniform(0.2f, 10.0f * float(nx) - 0.2f), uniform(0.2f, 10.0f * float(ny) - 0.2f),
                           uniform(0.2f, 3.8f), 0};
        const float angle = uniform(0.0f, 6.2831853f);
        const cFrustum view = kit::ViewFrustum(eye, std::cos(angle), std::sin(angle));
        GetWorld().RenderThroughPortals(grid.At(int32_t(eye.x / 10.0f), int32_t(eye.y / 10.0f)), SceneVisitStamp++,
                                        nullptr, queue.get(), view, eye, 0, nullptr, 0.0f);
        // Set aside because both walks write to the same list. The second walk also takes a stamp
        // of its own; with the first one's, geometry already drawn would be left out.
        std::vector<std::string> throughPortals = drawn;
        drawn.clear();
        grid.set->tree.Render(SceneVisitStamp++, nullptr, view, queue.get(), 0, nullptr, 0.0f);
        // The two walks may go through the rooms in different orders, so only what was drawn is
        // compared. Sorting keeps repeats, so a geometry drawn twice would still show.
        std::sort(throughPortals.begin(), throughPortals.end());
        std::sort(drawn.begin(), drawn.end());
        EXPECT_EQ(throughPortals, drawn) << nx << " x " << ny << ", eye " << eye.x << " " << eye.y << " " << eye.z
                                         << ", angle " << angle;
        geoms.clear();
        grid.set->RemoveFromScene(&world.scene);
    }
}

TEST_F(Walks, AnInactivePortalEndsTheWalk) {
    kit::RoomGrid corridor(world.objects, 1, 2, 1, {10, 10, 4, 0});
    corridor.set->AddToScene(&world.scene);
    Geom("a", corridor.At(0, 0), {5, 5, 2, 0});
    Geom("b", corridor.At(0, 1), {5, 15, 2, 0});
    // The eye and both geometries stand where they do in the three-room corridor, in which b is
    // drawn. The portal that is switched off makes the difference.
    corridor.Between(corridor.At(0, 0), corridor.At(0, 1))->SetActive(0);
    const cVector3 eye{5, 1, 2, 0};
    Walk(corridor.At(0, 0), eye, kit::ViewFrustum(eye, 0, 1));
    EXPECT_EQ(drawn, (std::vector<std::string>{"a"}));
    corridor.set->RemoveFromScene(&world.scene);
}

TEST_F(Walks, TheSceneDrawsFromTheRoomTheCameraFindsThroughItsPortals) {
    kit::RoomGrid corridor(world.objects, 1, 2, 1, {10, 10, 4, 0}, 1.0f);
    corridor.set->AddToScene(&world.scene);
    kit::RecordingGeom beyond;
    beyond.name = "beyond";
    beyond.log = &drawn;
    // Placed with a scene, the geometry finds its room by itself; the check below makes sure it is
    // the far one.
    beyond.PlaceAt(&world.scene, {5, 15, 2, 0}, 0.5f);
    ASSERT_EQ(beyond.room, corridor.At(0, 1));
    eCamera camera;
    camera.SetPerspective(90.0f, 0.1f, 200.0f);
    // Has to be set before the transform, because the camera looks up its room through the scene
    // when the transform is set.
    camera.scene = &world.scene;
    cTransform view = TransformIdentity();
    view.translation = {5, 1, 2, 0};
    camera.SetViewTransform(view, true);
    ASSERT_EQ(camera.room, corridor.At(0, 0)->GetHandle()) << "through the scene's services";
    world.scene.Render(&camera, camera.worldFrustum, view.translation, queue.get(), 0, nullptr, 0.0f);
    EXPECT_EQ(drawn, (std::vector<std::string>{"beyond"}));
    // The far room and its geometry are still in the scene. Nothing is drawn, so the scene gets to
    // them through the portal and does not fall back on drawing all its rooms.
    corridor.Between(corridor.At(0, 0), corridor.At(0, 1))->SetActive(0);
    drawn.clear();
    world.scene.Render(&camera, camera.worldFrustum, view.translation, queue.get(), 0, nullptr, 0.0f);
    EXPECT_TRUE(drawn.empty());
    corridor.set->RemoveFromScene(&world.scene);
}

// A hub room with 17 portals on its far face, portal i to room Ri, the 17th
// the one it is entered through from the room before it.
class Hub : public Walks {
protected:
    void SetUp() override {
        Walks::SetUp();
        std::vector<cObject*> list;
        for (int i = 0; i < 17; ++i) {
            ePortal* portal = world.objects.AddPortal();
            if (i < 16) {
                // These sixteen portals cover the same face at y = 10, and the rooms behind them
                // share one box, so the view treats them alike. Only the flag words decide which
                // of them are passed.
                kit::SetFacePortal(*portal, 1, 10, {0, 0, 0, 0}, {10, 0, 4, 0});
            } else {
                kit::SetFacePortal(*portal, 1, 0, {0, 0, 0, 0}, {10, 0, 4, 0});
            }
            list.push_back(portal);
        }
        hub = world.objects.AddRoom(kit::Box(0, 0, 0, 10, 10, 4), list);
        before = world.objects.AddRoom(kit::Box(0, -10, 0, 10, 0, 4), {list[16]});
        auto* entry = static_cast<ePortal*>(list[16]);
        // The hub lies behind the entry portal but in front of the other sixteen, so passing
        // through the hub means going from front to back each time.
        entry->frontRoom = before->GetHandle();
        entry->backRoom = hub->GetHandle();
        for (int i = 0; i < 16; ++i) {
            eRoom* beyond = world.objects.AddRoom(kit::Box(0, 10, 0, 10, 20, 4));
            static_cast<ePortal*>(list[size_t(i)])->frontRoom = hub->GetHandle();
            static_cast<ePortal*>(list[size_t(i)])->backRoom = beyond->GetHandle();
            names[i] = std::to_string(i);
            Geom(names[i].c_str(), beyond, {5, 15, 2, 0});
        }
        // The word at a portal's index in a room's list says which of that room's portals may be
        // passed after entering by it: bit i stands for portal i, so 0x7FFF opens 0 to 14.
        for (int i = 0; i < 16; ++i) hub->portalFlags[i] = 0x7FFF;
        hub->portalFlags[16] = eRoom::kOnBackSide;  // the hub lies behind the entry portal
        before->portalFlags[0] = 0x7FFF;
    }

    // Turns portal numbers into the names of the geometries behind them, in the order given.
    std::vector<std::string> Expected(std::initializer_list<int> rooms) {
        std::vector<std::string> expected;
        for (int i : rooms) expected.push_back(names[i]);
        return expected;
    }

    eRoom* hub = nullptr;
    eRoom* before = nullptr;
    std::string names[16];
};

TEST_F(Hub, EnteredWithoutAPortalTheRoomPassesPortals0To14) {
    const cVector3 eye{5, 1, 2, 0};
    Walk(hub, eye, kit::ViewFrustum(eye, 0, 1));
    // Portal 15 is left out although it looks just like the others: a walk that starts in the room
    // has no entry word, and gets portals 0 to 14.
    EXPECT_EQ(drawn, Expected({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

TEST_F(Hub, EnteredThroughAPortalTheRoomPassesTheBitsOfItsWholeWord) {
    struct Case {
        uint16_t entryWord;
        std::vector<int> expected;
    };
    // 0x8005 has bits 0, 2 and 15 set, which opens portals 0, 2 and 15.
    const Case cases[] = {
        {0xFFFF, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},  // bit 15 opens portal 15, never 16
        {0x8005, {0, 2, 15}},
    };
    // The eye is in the room before the hub, 8 units short of the entry portal at y = 0, so the
    // hub is entered through its portal 16 and that word applies.
    const cVector3 eye{5, -8, 2, 0};
    for (const Case& c : cases) {
        hub->portalFlags[16] = c.entryWord;
        drawn.clear();
        Walk(before, eye, kit::ViewFrustum(eye, 0, 1));
        std::vector<std::string> expected;
        for (int i : c.expected) expected.push_back(names[i]);
        EXPECT_EQ(drawn, expected) << std::hex << c.entryWord;
    }
}

TEST_F(Walks, StepsSkipTheRoomComeFromOnlyWithBit1AndChildHoldersBecomeIt) {
    eRoom* from = world.objects.AddRoom(kit::Box(0, 0, 0, 10, 10, 4));
    eRoom* here = world.objects.AddRoom(kit::Box(0, 10, 0, 10, 20, 4));
    ePortal* back = world.objects.AddPortal();
    back->frontRoom = from->GetHandle();
    // The second argument picks the side to step to: true the portal's front room, false its back
    // room, which is not set here.
    EXPECT_EQ(here->StepThrough(*back, true, from), from);
    here->flags = eRoom::kNoStepBack;
    // With kNoStepBack the step into the room given last is refused. With null there is no such
    // room, and the same step succeeds.
    EXPECT_EQ(here->StepThrough(*back, true, from), nullptr);
    EXPECT_EQ(here->StepThrough(*back, true, nullptr), from);
    EXPECT_EQ(here->StepThrough(*back, false, nullptr), nullptr) << "no back room";
    EXPECT_EQ(here->FromRoomLeaving(from), from);
    here->flags = eRoom::kHoldsChildRooms;
    // The result is the room that later steps treat as the one come from: the room passed in, or
    // this room itself once it holds child rooms.
    EXPECT_EQ(here->FromRoomLeaving(from), here);
    back->UnregisterHandle();
    ASSERT_TRUE(here->portals.Resize(1));
    // The slot is filled and within range, but the portal was released before, so it must read as
    // null.
    here->portals[0] = back->GetHandle();
    EXPECT_EQ(here->GetPortal(0), nullptr) << "a released portal";
}

// One room, drawn for a frustum that holds x < 10 only.
class Draws : public Walks {
protected:
    void SetUp() override {
        Walks::SetUp();
        room = world.objects.AddRoom(kit::Box(0, 0, 0, 20, 20, 4));
        view = kit::ViewFrustum({5, -10, 2, 0}, 0, 1);
        // The inner side of this plane is where 10 - x is positive. With radius 0.5, a sphere at x
        // = 5 is wholly inside, one at x = 10 is cut, and one at x = 15 is outside by 5.
        view.planes[kFrustumRight] = {-1, 0, 0, -10};
    }

    // Unlike Walk, this leaves the stamp to the caller, so a test can draw twice under the same
    // one.
    void Draw(uint32_t stamp) {
        GetWorld().DrawContents(room, stamp, nullptr, view, queue.get(), 0, nullptr, 0.0f);
    }

    eRoom* room = nullptr;
    cFrustum view{};
};

TEST_F(Draws, LinkedGeometryIsStampedMaskedAndSphereTested) {
    kit::RecordingGeom* inView = Geom("inView", room, {5, 5, 2, 0});
    kit::RecordingGeom* onEdge = Geom("onEdge", room, {10, 5, 2, 0});
    Geom("outOfView", room, {15, 5, 2, 0});
    Geom("otherPass", room, {5, 6, 2, 0}, 0x10);
    kit::RecordingGeom* drawnAlready = Geom("drawnAlready", room, {5, 7, 2, 0});
    const uint32_t stamp = SceneVisitStamp++;
    // Marked by hand as if this very draw had already come to it.
    drawnAlready->visitStamp = stamp;
    Draw(stamp);
    EXPECT_EQ(drawn, (std::vector<std::string>{"inView", "onEdge"}));
    // A plane's bit is set when the sphere lies wholly on its inner side. The sphere at x = 10 is
    // cut by the right plane and so is passed on without that bit.
    EXPECT_EQ(inView->planeMasks[0], 0x40u | kFrustumAllPlanes) << "wholly inside";
    EXPECT_EQ(onEdge->planeMasks[0] & (1u << kFrustumRight), 0u) << "cut by the right plane";

    drawn.clear();
    const uint32_t saved = RenderFeatureMask;
    // The mask is global, so it is put back before the checks. With this bit set the pass test is
    // lifted and otherPass draws. The sphere test stays, so outOfView does not, and drawnAlready
    // draws because the stamp is new.
    RenderFeatureMask |= kFeatureEveryGeometry;
    Draw(SceneVisitStamp++);
    RenderFeatureMask = saved;
    EXPECT_EQ(drawn, (std::vector<std::string>{"inView", "onEdge", "otherPass", "drawnAlready"}));
}

TEST_F(Draws, StaticGeometryIsDrawnUntestedAndTheEnvironmentBoundOncePerStamp) {
    kit::RecordingGeom shell;
    shell.name = "shell";
    shell.log = &drawn;
    shell.materialFlags = 0x01;
    shell.worldMatrix.translation = {15, 5, 2, 0};  // out of view: drawn all the same
    shell.radius = 1.0f;
    room->staticGeometry = &shell;
    kit::SkyRecorder skies;
    auto* sky = world.objects.AddObject();
    auto* own = world.objects.Make<eRoomEnvironment>();
    own->sky = sky->GetHandle();
    ASSERT_TRUE(own->RegisterHandle());
    room->environment = own->GetHandle();
    const uint32_t stamp = SceneVisitStamp++;
    Draw(stamp);
    // The second draw under the same stamp must add neither the shell nor the sky again.
    Draw(stamp);
    EXPECT_EQ(drawn, (std::vector<std::string>{"shell"}));
    ASSERT_EQ(shell.planeMasks.size(), 1u);
    // No plane bits are set, since the shell was tested against none of the planes; linked
    // geometry has them added to the same 0x40.
    EXPECT_EQ(shell.planeMasks[0], 0x40u);
    EXPECT_EQ(skies.draws.size(), 1u);
    EXPECT_EQ(room->visitStamp, stamp);
    // Without its own, the room in a scene binds its room set's.
    auto* ofSet = world.objects.Make<eRoomEnvironment>();
    ofSet->sky = sky->GetHandle();
    ASSERT_TRUE(ofSet->RegisterHandle());
    eRoomSet set;
    set.environment = ofSet->GetHandle();
    // A null handle sends the room on to its set's environment. The scene is set too, as this is
    // the case of a room in a scene.
    room->environment = cObjectHandle{};
    room->roomSet = &set;
    room->scene = &world.scene;
    Draw(SceneVisitStamp++);
    ASSERT_EQ(skies.draws.size(), 2u);
    // shell and set belong to this test body while the room lives on in the fixture's world, so it
    // has to let go of them before they are destroyed.
    room->roomSet = nullptr;
    room->scene = nullptr;
    room->staticGeometry = nullptr;
    delete own;
    delete ofSet;
}

TEST_F(Draws, ASubmitThatDestroysGeometryLeavesTheRestDrawn) {
    struct Case {
        const char* name;
        int destroys;  // which of the three the first submit destroys
    };
    // Whichever link goes away during the first submit, the draw has to find its way to the ones
    // that are left.
    for (const Case& c : {Case{"itself", 0}, Case{"the next", 1}, Case{"the last", 2}}) {
        drawn.clear();
        geoms.clear();
        kit::RecordingGeom* first = Geom("first", room, {5, 5, 2, 0});
        Geom("second", room, {5, 6, 2, 0});
        Geom("third", room, {5, 7, 2, 0});
        // Kept outside the geometries: the submitter may be the one destroyed.
        const auto destroy = [this, &c] { geoms[size_t(c.destroys)].reset(); };
        // The callback holds only a reference, so when it destroys the geometry that owns it, the
        // lambda doing the work stays whole.
        first->onSubmit = [&destroy] { destroy(); };
        Draw(SceneVisitStamp++);
        std::vector<std::string> expected{"first"};
        // first is in the list in all three cases, as it has been submitted by the time it is
        // destroyed. Destroying the next one gives first and third.
        if (c.destroys != 1) expected.push_back("second");
        if (c.destroys != 2) expected.push_back("third");
        EXPECT_EQ(drawn, expected) << c.name;
        geoms.clear();
        // Destroyed geometry takes its own link out of the room, so the room is left with no
        // pointer to freed memory.
        EXPECT_EQ(room->geomLinks, nullptr) << c.name;
    }
}

}  // namespace
