/*
 * Checks the geometry base classes together with the scene that walks them: the ring of pending
 * transforms, attachment, scene lists, room links, templates, chunks and collision queries.
 * Recording geometries and a fake world log what reaches them, and the tests compare those logs
 * with the expected order. A transform change links a geometry into the pending ring, a render
 * drains that ring, and then the walk submits from rooms and lists. The ring, the link records,
 * the feature mask and the effects hook are shared beyond a single test, so tests put back what
 * they change. Geometries linked into lists by hand must be unlinked or destroyed before the scene
 * is used again.
 */
#include "engine/geometry/eDynamicGeom.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cRay.h"
#include "engine/geometry/eGeomShapeQuery.h"
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eMesh.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/eShape.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/world/eLinkManager.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Gives each test a fresh scene, world and queue, and collects the log lines by which refusals are
// counted.
class GeomTest : public testing::Test {
protected:
    void SetUp() override {
        SetGeometryLogSink([this](const std::string& line) { lines.push_back(line); });
        // A geometry is submitted when its material flags share a bit with this mask, so
        // materialFlags of 1 passes.
        queue->Init(0x0F, &scene);
    }
    // The sink captures this fixture and must not outlive it.
    void TearDown() override { SetGeometryLogSink({}); }
    std::vector<std::string> lines;
    kit::FakeWorld world;
    eScene scene;
    cFrustum frustum{};
    std::unique_ptr<eRenderQueue> queue = std::make_unique<eRenderQueue>();
};

// A placement without rotation.
cTransform At(float x, float y, float z) {
    cTransform t;
    t.SetIdentity();
    t.translation = {x, y, z, 0};
    return t;
}

TEST_F(GeomTest, SetFlagsAndThePendingRing) {
    kit::RecordingGeom a, b;
    // Changing no flag must not touch the ring.
    a.SetFlags(0, 0);
    EXPECT_EQ(PendingTransformHead(), nullptr);
    a.SetTransform(At(1, 0, 0));  // dirty without a scene: not linked
    EXPECT_FALSE(a.IsPending());
    // Cleared by hand so that the next SetTransform finds an unmarked geometry and has to link it.
    a.flags &= uint8_t(~geomflags::TransformDirty);
    a.scene = b.scene = &scene;
    a.SetTransform(At(1, 0, 0));
    b.SetTransform(At(2, 0, 0));
    // A second change to a geometry already in the ring neither links it twice nor moves it behind
    // b.
    a.SetTransform(At(3, 0, 0));  // once
    EXPECT_EQ(PendingTransformHead(), &a);
    // Two members point at each other: the ring is circular, with the first one linked at the
    // head.
    EXPECT_EQ(a.pendingNext, &b);
    EXPECT_EQ(b.pendingNext, &a);
    // Activation without bounds places nowhere; the dirty geometry leaves the ring.
    a.SetFlags(geomflags::Active, 0);
    // A placement radius of -1 means that it has not been placed.
    EXPECT_EQ(a.placementRadius, -1.0f);
    EXPECT_FALSE(a.IsPending());
    // Activation with bounds places at once.
    b.radius = 2.0f;
    b.SetFlags(geomflags::Active, 0);
    // The log holds this one call, so activating a placed nothing.
    EXPECT_EQ(world.calls, std::vector<std::string>{"PlaceGeom 2.000000"});
    EXPECT_EQ(PendingTransformHead(), nullptr);
    // Deactivation takes it out of the scene list, leaving the ring alone.
    scene.AddGeom(&b, cSphere{0, 0, 0, 2});
    EXPECT_EQ(scene.freeGeometry, &b);
    b.SetFlags(0, geomflags::Active);
    EXPECT_EQ(scene.freeGeometry, nullptr);
    EXPECT_EQ(PendingTransformHead(), nullptr);
}

TEST_F(GeomTest, RingDrainsInOrderBeforeEachWalk) {
    std::vector<std::string> order;
    // Logs its name and then runs the real update, so the order seen is the order in which the
    // ring drains.
    struct Ordered final : kit::RecordingGeom {
        std::vector<std::string>* order;
        void UpdateTransform() override {
            order->push_back(name);
            eDynamicGeom::UpdateTransform();
        }
    } a, b, c;
    for (auto* g : {&a, &b, &c}) {
        g->order = &order;
        // Without a scene SetTransform would only mark the geometry and not link it.
        g->scene = &scene;
    }
    a.name = "a", b.name = "b", c.name = "c";
    // Linked as b, a, c, unlike the order of declaration, so the result can come only from the
    // order of the requests.
    b.SetTransform(At(0, 0, 0));
    a.SetTransform(At(0, 0, 0));
    c.SetTransform(At(0, 0, 0));
    // The ring drains even with no camera and no queue.
    scene.Render(nullptr, frustum, cVector3{0, 0, 0, 0}, nullptr, 0, nullptr, 0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(PendingTransformHead(), nullptr);
}

TEST_F(GeomTest, AttachmentRefusesCyclesAndKeepsTheOldBone) {
    eDynamicGeom root, child, grandchild;
    ASSERT_TRUE(root.AttachGeom(&child, 2));
    ASSERT_TRUE(child.AttachGeom(&grandchild, 0));
    // Attaching to the parent it already has succeeds but changes nothing: the bone stays 2, not
    // 5.
    EXPECT_TRUE(root.AttachGeom(&child, 5));
    EXPECT_EQ(child.boneIndex, 2);
    // The root is an ancestor of grandchild, so this would close a loop; the next call is the
    // shortest loop, a geometry attached to itself.
    EXPECT_FALSE(grandchild.AttachGeom(&root, 0));
    EXPECT_FALSE(child.AttachGeom(&child, 0));
    EXPECT_EQ(root.parent, nullptr);
    // One line for each refusal.
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(grandchild.GetRoot(), &root);
    root.UpdateTransformTree();  // ends
}

// The flags of both sides before an attachment and the child's flags after it.
struct FlagCase {
    const char* name;
    uint8_t parentFlags, childFlags, childDynamic, expected;
};
// Bit 2 is set in each row. Bits 0, 1 and 3 come from the parent, bit 4 is gained from it, and
// bits 5 to 7 stay only where the parent has them too. In the second row 0xE1 under 0x30 loses
// bits 0, 6 and 7, keeps 5 and gains 4 and 2: 0x34. In the third the child's dynamic flag 1 keeps
// bit 0 although the parent lacks it: 0x05.
const FlagCase kFlagCases[] = {
    {"CopiesBits013", 0xEB, 0xE0, 0, 0xEF},
    {"GainsBit4KeepsScaleOnlyWithParent", 0x30, 0xE1, 0, 0x34},
    {"OwnActiveStateKeepsActiveBit", 0x00, 0x01, 1, 0x05},
};
class AttachFlags : public testing::TestWithParam<FlagCase> {};
TEST_P(AttachFlags, FollowTheParent) {
    eDynamicGeom parent, child;
    parent.flags = GetParam().parentFlags;
    child.flags = GetParam().childFlags;
    child.dynamicFlags = GetParam().childDynamic;
    ASSERT_TRUE(parent.AttachGeom(&child, 0));
    EXPECT_EQ(child.flags, GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Geometry, AttachFlags, testing::ValuesIn(kFlagCases), kit::CaseName());

TEST_F(GeomTest, AttachedTransformsDetachAndDestruction) {
    // Gives the same matrix for any bone index, so the test controls what the child hangs from.
    struct Boned final : eDynamicGeom {
        cTransform bone;
        void GetBoneMatrix(int32_t, cTransform& out) override { out = bone; }
    } parent;
    parent.bone.SetIdentity();
    parent.bone.rotation.SetFromHeading(90.0f);
    parent.bone.translation = {0, 0, 5, 0};
    eDynamicGeom child;
    child.dynamicFlags |= dynamicflags::PositionOnly;
    ASSERT_TRUE(parent.AttachGeom(&child, 1));
    // With a parent, SetTransform takes a world placement and stores it relative to the bone.
    child.SetTransform(At(1, 2, 3));
    cTransform inverse, expected;
    // The stored local matrix uses the whole inverse of the bone, rotation included, even though
    // the child follows position only.
    TransformSetRigidInverse(inverse, parent.bone);
    expected.SetProduct(At(1, 2, 3), inverse);
    EXPECT_FALSE(TransformDiffers(child.localMatrix, expected));
    child.UpdateTransform();  // bit 2: only the bone's position
    cTransform positionOnly = parent.bone;
    // The world matrix is then built with the bone's rotation left out, so it is not the placement
    // that was passed in.
    positionOnly.rotation.SetIdentity();
    cTransform world;
    world.SetProduct(expected, positionOnly);
    EXPECT_FALSE(TransformDiffers(child.worldMatrix, world));
    // Detach keeps the place with an orthonormal rotation.
    child.worldMatrix.rotation.row0.Scale(3.0f);
    // With the mark cleared, the altered world matrix counts as current.
    child.flags &= uint8_t(~geomflags::TransformDirty);
    child.Detach();
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.boneIndex, -1);
    EXPECT_NEAR(child.localMatrix.rotation.row0.Length(), 1.0f, 1e-5f);
    // Only the rotation is repaired; the position carries over exactly.
    EXPECT_EQ(child.localMatrix.translation.z, world.translation.z);
    {
        // Destroying a parent must release its children, or child would keep a pointer to a
        // geometry that is gone.
        eDynamicGeom owner;
        ASSERT_TRUE(owner.AttachGeom(&child, 0));
    }
    EXPECT_EQ(child.parent, nullptr);
}

TEST_F(GeomTest, ScaleAndLevelOfDetail) {
    eGeom g;
    g.flags = 0x1F;
    // A scale of zero is raised to 1e-5, and the flag passed along is added to those present: 0x1F
    // with 0x20 is 0x3F.
    g.SetScale(0.0f, 0x20);
    EXPECT_EQ(g.scale, 1e-5f);
    EXPECT_EQ(g.flags, 0x3F);
    // Not-a-number must not get into the scale.
    g.SetScale(std::nanf(""), 0);
    EXPECT_EQ(g.scale, 1e-5f);
    // The arguments are the limit, the distance and the radius. At 110 the sphere's near side is
    // 110 - 10 = 100, still at full strength; it is half faded at 120 and gone from 130 on.
    EXPECT_EQ(LodFade(100, 110, 10), 1.0f);
    EXPECT_EQ(LodFade(100, 120, 10), 0.5f);
    EXPECT_EQ(LodFade(100, 130, 10), 0.0f);
    EXPECT_EQ(LodFade(100, 200, 10), 0.0f);
    eDynamicGeom parent, child;
    eCamera camera;
    // With neither a parent nor a template there is no distance to measure against, and the result
    // is 0.
    EXPECT_EQ(child.ComputeLod(&camera, 1.0f), 0.0f);
    kit::FakeGeomTemplate geomTemplate;
    geomTemplate.lodDistance = 100.0f;
    // Only the parent has a template; the child's result is measured from the parent's template,
    // place and radius.
    parent.geomTemplate = &geomTemplate;
    parent.worldMatrix = At(0, 120, 0);  // camera at the origin: d 120
    parent.radius = 10.0f;
    parent.lodScale = 0.5f;
    ASSERT_TRUE(parent.AttachGeom(&child, 0));
    child.flags &= uint8_t(~geomflags::TransformDirty);
    child.lodScale = 0.5f;
    // Fade 0.5 at distance 120, times the parent's scale 0.5, the child's 0.5 and the factor 2
    // passed in: 0.25.
    EXPECT_EQ(child.ComputeLod(&camera, 2.0f), 0.5f * 0.5f * 0.5f * 2.0f);
    camera.lodScale = 2.0f;  // d 240: faded out
    EXPECT_EQ(child.ComputeLod(&camera, 2.0f), 0.0f);
}

TEST_F(GeomTest, SetTransformIfChangedMarksOnlyARealChange) {
    eGeom still;
    eDynamicGeom movable;
    // Both kinds go through the same steps, since each keeps its placement in a different matrix.
    for (eGeom* g : {&still, static_cast<eGeom*>(&movable)}) {
        g->flags = 0;
        // A new geometry stands at identity, so setting identity changes nothing.
        EXPECT_FALSE(g->SetTransformIfChanged(TransformIdentity()));
        EXPECT_EQ(g->flags & geomflags::TransformDirty, 0);
        EXPECT_TRUE(g->SetTransformIfChanged(At(1, 2, 3)));
        EXPECT_NE(g->flags & geomflags::TransformDirty, 0);
        // Cleared so that a mark seen after the next call could come only from that call.
        g->flags = 0;
        EXPECT_FALSE(g->SetTransformIfChanged(At(1, 2, 3)));
        EXPECT_EQ(g->flags & geomflags::TransformDirty, 0);
    }
    EXPECT_EQ(movable.localMatrix.translation.y, 2.0f);  // a movable geometry's placement is its local matrix
    EXPECT_EQ(still.worldMatrix.translation.z, 3.0f);
}

TEST_F(GeomTest, Chunks) {
    eGeom g;
    cMemoryStream stream;
    g.Write(stream);
    // The plain geometry has no data of its own: its chunk is four words, little-endian, the third
    // being version 1.
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBE"), stream.Bytes()));
    eDynamicGeom d;
    cMemoryStream dynamicStream;
    d.Write(dynamicStream);
    // Twice the sixteen bytes of the plain geometry's chunk.
    EXPECT_EQ(dynamicStream.Bytes().size(), 32u);
    cMemoryStream back(dynamicStream.Bytes());
    EXPECT_TRUE(d.Read(back, nullptr));
    kit::Bytes other;
    // The word after the chunk shows where the reader stops.
    other.Open(2).Close().U32(7);
    cMemoryStream otherStream(other.Get());
    EXPECT_FALSE(g.Read(otherStream, nullptr));
    // The refused version 2 is skipped to its end, leaving just the four bytes of the trailing
    // word.
    EXPECT_EQ(otherStream.GetPosition(), other.Size() - 4);
}

// A geometry in several rooms is reached several times in one walk but must be submitted once, and
// a scene list must not change under a running walk.
TEST_F(GeomTest, WalkSubmitsOncePerWalkAndSkipsAddRemoveDuringIt) {
    std::vector<std::string> log;
    kit::RecordingGeom g;
    g.log = &log;
    g.name = "g";
    eRoom* r1 = world.AddRoom();
    eRoom* r2 = world.AddRoom();
    ASSERT_TRUE(world.Link(r1, &g));
    ASSERT_TRUE(world.Link(r2, &g));
    world.roomAtPoint = r1;
    eCamera camera;
    camera.room = r1->GetHandle();
    scene.Render(&camera, frustum, cVector3{0, 0, 0, 0}, queue.get(), 0, nullptr, 0.0f);
    scene.Render(&camera, frustum, cVector3{0, 0, 0, 0}, queue.get(), 0, nullptr, 0.0f);
    // Two walks over two rooms give two entries, not four: one for each walk.
    EXPECT_EQ(log, (std::vector<std::string>{"g", "g"}));
    // A camera that has a room starts the walk through that room's portals.
    EXPECT_EQ(world.calls[0], "RenderThroughPortals");
    kit::RecordingGeom late;
    late.flags |= geomflags::Active;
    // Tries to add from inside a submit, when the walk is under way; the free list has to stay
    // empty.
    g.onSubmit = [&] { scene.AddGeom(&late, cSphere{0, 0, 0, 1}); };
    scene.Render(&camera, frustum, cVector3{0, 0, 0, 0}, queue.get(), 0, nullptr, 0.0f);
    EXPECT_EQ(scene.freeGeometry, nullptr);
    // Gives the link records back while the rooms still exist.
    g.RemoveFromRooms();
}

// The head of a scene list by index; 3 is the free list.
eSceneGeom*& ListHead(eScene& scene, int32_t list) {
    // Returned by reference, so that LinkRing can set the head as well as read it.
    return list == kFreeGeometryList ? scene.freeGeometry : scene.dynamicLists[list];
}

// Links the geometries into one ring in order, the first at the head.
void LinkRing(eSceneGeom*& head, const std::vector<eGeom*>& members) {
    for (size_t i = 0; i < members.size(); ++i) {
        // The remainder wraps the ends round: of five members the last is followed by the first,
        // and a single member is its own neighbour.
        members[i]->sceneNext = members[(i + 1) % members.size()];
        // Adding the size less one, instead of subtracting one, keeps the unsigned index from
        // going below zero for the first member.
        members[i]->scenePrev = members[(i + members.size() - 1) % members.size()];
    }
    head = members.empty() ? nullptr : members[0];
}

// The members of a ring from its head, at most limit of them.
std::vector<eGeom*> RingOf(eSceneGeom* head, size_t limit = 16) {
    std::vector<eGeom*> out;
    // The limit ends the loop on a ring that never returns to its head, so a broken list fails the
    // comparison instead of hanging the test.
    for (eSceneGeom* g = head; g != nullptr && out.size() < limit; g = g->sceneNext) {
        out.push_back(static_cast<eGeom*>(g));
        if (g->sceneNext == head) break;
    }
    return out;
}

// One destruction during a walk over five geometries named a to e, and the names the walk must
// still log.
struct DestroyCase {
    const char* name;
    int submitter;             // the geometry whose submit destroys
    std::vector<int> victims;  // destroyed by that submit, in order
    std::vector<std::string> visited;
};
// A victim the walk has already passed stays in the log, and one still ahead is missing from it.
// With c submitting, destroying a changes nothing, while destroying d and e leaves a, b, c.
const DestroyCase kDestroyCases[] = {
    {"Self", 2, {2}, {"a", "b", "c", "d", "e"}},
    {"Next", 2, {3}, {"a", "b", "c", "e"}},
    {"Last", 2, {4}, {"a", "b", "c", "d"}},
    {"First", 2, {0}, {"a", "b", "c", "d", "e"}},
    {"LastDestroysItself", 4, {4}, {"a", "b", "c", "d", "e"}},
    {"LastDestroysTheFirst", 4, {0}, {"a", "b", "c", "d", "e"}},
    {"NextAndLast", 2, {3, 4}, {"a", "b", "c"}},
    {"SelfAndNext", 2, {2, 3}, {"a", "b", "c", "e"}},
    {"EveryOther", 0, {1, 2, 3, 4}, {"a"}},
};
// Needs the fixture's scene and log sink as well as a parameter, so it derives from both.
class DestroyDuringWalk : public GeomTest, public testing::WithParamInterface<DestroyCase> {};

TEST_P(DestroyDuringWalk, VisitsEverySurvivorOnceInEveryList) {
    const DestroyCase& c = GetParam();
    // The frustum looks along +y, so the geometries at y = 10 are in view.
    frustum.SetPerspective(90.0f, 90.0f, 0.1f, 100.0f);
    // Runs the case on the three dynamic lists and then on the free list.
    for (int32_t list = 0; list <= kFreeGeometryList; ++list) {
        SCOPED_TRACE(list);
        std::vector<std::string> log;
        std::vector<kit::RecordingGeom*> geoms(5);
        for (int i = 0; i < 5; ++i) {
            // Allocated singly, because the walk itself deletes some of them.
            geoms[size_t(i)] = new kit::RecordingGeom;
            kit::RecordingGeom* g = geoms[size_t(i)];
            g->name = std::string(1, char('a' + i));
            g->log = &log;
            // The flag must agree with the list the geometry is put in, and only list 2 has one of
            // its own.
            g->flags |= geomflags::Active | (list == 2 ? geomflags::ThirdList : 0);
            // The destructor needs the scene to take the geometry out of its list.
            g->scene = &scene;
            g->materialFlags = 1;
            g->radius = 1.0f;
            g->placementCentre[1] = 10.0f;
        }
        LinkRing(ListHead(scene, list), {geoms.begin(), geoms.end()});
        // Kept outside the geometries: the submitter may be among the destroyed.
        const auto destroy = [&] {
            for (int v : c.victims) {
                delete geoms[size_t(v)];
                // Nulling the slot marks the victim as gone, so it is neither counted as a
                // survivor nor deleted again below.
                geoms[size_t(v)] = nullptr;
            }
        };
        // The callback captures only a reference to destroy, so the real work does not depend on
        // the submitter's own storage.
        geoms[size_t(c.submitter)]->onSubmit = [&destroy] { destroy(); };
        scene.Render(nullptr, frustum, cVector3{0, 0, 0, 0}, queue.get(), 0, nullptr, 0.0f);
        EXPECT_EQ(log, c.visited);
        std::vector<eGeom*> survivors;
        for (kit::RecordingGeom* g : geoms) {
            if (g != nullptr) survivors.push_back(g);
        }
        // The rest of the ring must be whole, in its old order and with a living head.
        EXPECT_EQ(RingOf(ListHead(scene, list)), survivors);
        // Deleting null does nothing; the survivors unlink themselves, and the list ends empty.
        for (kit::RecordingGeom* g : geoms) delete g;
        EXPECT_EQ(ListHead(scene, list), nullptr);
    }
}
INSTANTIATE_TEST_SUITE_P(Geometry, DestroyDuringWalk, testing::ValuesIn(kDestroyCases), kit::CaseName());

// The parameter is the index of the list under test.
class LeaveList : public GeomTest, public testing::WithParamInterface<int32_t> {};

TEST_P(LeaveList, DestroyedOrDeactivatedGeometryLeavesTheListItIsIn) {
    const int32_t list = GetParam();
    // One resident for each list except the tested one, so that a removal from the wrong list
    // shows.
    kit::RecordingGeom residents[4];
    for (int32_t i = 0; i <= kFreeGeometryList; ++i) {
        residents[i].scene = &scene;
        if (i != list) LinkRing(ListHead(scene, i), {&residents[i]});
    }
    // On the heap so that it can be destroyed halfway through the test.
    auto* first = new kit::RecordingGeom;
    kit::RecordingGeom second;
    for (kit::RecordingGeom* g : {first, &second}) {
        g->scene = &scene;
        g->flags |= geomflags::Active | (list == 2 ? geomflags::ThirdList : 0);
    }
    LinkRing(ListHead(scene, list), {first, &second});
    // The search must name the list the geometry is really in before the removals can be trusted
    // to use it.
    ASSERT_EQ(eScene::FindGeomList(&scene, &second), list);
    // Checks that each other list still holds exactly its own resident.
    auto othersIntact = [&] {
        for (int32_t i = 0; i <= kFreeGeometryList; ++i) {
            if (i != list) {
                EXPECT_EQ(RingOf(ListHead(scene, i)), std::vector<eGeom*>{&residents[i]}) << i;
            }
        }
    };
    delete first;  // the head: the list moves on
    EXPECT_EQ(RingOf(ListHead(scene, list)), std::vector<eGeom*>{&second});
    othersIntact();
    second.SetFlags(0, geomflags::Active);  // the only member: the list empties
    EXPECT_EQ(ListHead(scene, list), nullptr);
    // A geometry that has left its list keeps no link into it.
    EXPECT_EQ(second.sceneNext, nullptr);
    othersIntact();
}
INSTANTIATE_TEST_SUITE_P(Geometry, LeaveList, testing::Values(0, 1, 2, kFreeGeometryList));

TEST_F(GeomTest, DeepRoomTreeIsWalkedInFull) {
    // Inner node 2i has an empty leaf 2i + 1 and the next inner node 2i + 2:
    // 60 levels leave 60 pending leaves on the stack; node 120 holds the room.
    eRoomTree walkTree;
    // Two nodes for each of 60 levels, and the last one.
    ASSERT_TRUE(walkTree.nodes.Resize(121));
    for (int32_t i = 0; i < walkTree.nodes.GetCount(); ++i) {
        // All nodes share one box in view, so no branch is culled and the walk has to go to the
        // bottom.
        walkTree.nodes[i].box.min = {-1, 1, -1, 0};
        walkTree.nodes[i].box.max = {1, 3, 1, 0};
    }
    // The top bit of count marks an inner node and the rest is the index of its first child: node
    // 0 gets 0x8001 and node 118 gets 0x8077, for children 119 and 120.
    for (int i = 0; i < 60; ++i) walkTree.nodes[2 * i].count = uint16_t(0x8000 | (2 * i + 1));
    // Without the top bit the node is a leaf, and the count is its number of rooms.
    walkTree.nodes[120].count = 1;
    eRoom* room = world.AddRoom();
    ASSERT_TRUE(walkTree.rooms.Resize(1));
    walkTree.rooms[0] = room->GetHandle();
    kit::RecordingGeom g;
    std::vector<std::string> log;
    g.log = &log;
    g.name = "deep";
    ASSERT_TRUE(world.Link(room, &g));
    frustum.SetPerspective(90.0f, 90.0f, 0.1f, 100.0f);
    walkTree.Render(1, nullptr, frustum, nullptr, 0, nullptr, 0.0f);
    EXPECT_EQ(log, std::vector<std::string>{"deep"});
    g.RemoveFromRooms();
}

// Each of the three dynamic lists is walked under its own queue state, and the third also under a
// frustum of its own.
TEST_F(GeomTest, DynamicListsSetTheKindOverridesAndTheThirdListsFarPlane) {
    kit::RecordingGeom lists[2];
    std::vector<std::string> seen;
    // Kept only to compare addresses; the planes are read from the copy below.
    const cFrustum* thirdFrustum = nullptr;
    cFrustum third{};  // the walk's copy lives only during the submit
    eCamera camera;
    camera.SetPerspective(75.0f, 0.5f, 600.0f);
    // Farther than the camera's own far distance of 600, so the test can tell which of the two the
    // third list uses.
    camera.deviceFarDistance = 1000.0f;
    // Away from the origin and turned to look along +x.
    cTransform view;
    view.rotation.row0 = {0, -1, 0, 0};
    view.rotation.row1 = {1, 0, 0, 0};
    view.rotation.row2 = {0, 0, 1, 0};
    view.translation = {300, 500, 40, 0};
    camera.SetViewTransform(view, true);
    for (int i = 0; i < 2; ++i) {
        lists[i].materialFlags = 1;
        lists[i].onSubmit = [&] {
            // Notes the queue's state as it is at the moment of the submit.
            seen.push_back(std::to_string(queue->kindOverride) + "," + std::to_string(queue->overridePassKind));
        };
        // A ring of one, linked by hand.
        lists[i].sceneNext = lists[i].scenePrev = &lists[i];
        scene.dynamicLists[i] = &lists[i];
    }
    // Also keeps the address and the contents of the frustum it is submitted with.
    struct Frustum final : kit::RecordingGeom {
        const cFrustum** out;
        cFrustum* copy;
        void Submit(const eSubmitArgs& args) override {
            *out = args.frustum;
            *copy = *args.frustum;
            RecordingGeom::Submit(args);
        }
    };
    Frustum far;
    far.out = &thirdFrustum;
    far.copy = &third;
    far.materialFlags = 1;
    far.flags |= geomflags::ThirdList;
    far.onSubmit = [&] {
        seen.push_back(std::to_string(queue->kindOverride) + "," + std::to_string(queue->overridePassKind));
    };
    scene.dynamicLists[2] = far.sceneNext = far.scenePrev = &far;
    // The starting kind 2 is not among the expected values, so each kind seen was set by the walk.
    queue->kindOverride = false;
    queue->overridePassKind = 2;
    frustum = camera.worldFrustum;
    scene.Render(&camera, frustum, view.translation, queue.get(), 0, nullptr, 0.0f);
    // The third list turns the override off and keeps the last kind set.
    EXPECT_EQ(seen, (std::vector<std::string>{"1,0", "1,6", "0,6"}));
    // The walk leaves the override off behind it.
    EXPECT_FALSE(queue->kindOverride);
    ASSERT_NE(thirdFrustum, nullptr);
    // The far plane is moved in a copy; the caller's frustum stays as it was.
    EXPECT_NE(thirdFrustum, &frustum);
    // The far plane faces back along the view, near + device far = 1000.5 ahead of the eye.
    EXPECT_EQ(third.planes[kFrustumFar].x, -1.0f);
    // Along x the eye is at 300, and 300 + 0.5 + 1000 = 1300.5; the normal points to -x, so the
    // plane's offset is negative.
    EXPECT_EQ(third.planes[kFrustumFar].d, -1300.5f);
    // The other five planes must be the caller's, byte for byte.
    for (uint32_t p : {kFrustumNear, kFrustumLeft, kFrustumRight, kFrustumTop, kFrustumBottom}) {
        EXPECT_EQ(std::memcmp(&third.planes[p], &frustum.planes[p], sizeof(cPlane)), 0) << p;
    }
    // 1000 units ahead of the camera is inside, 1001 outside.
    EXPECT_NE(third.TestSphere(cSphere{1300, 500, 40, 0.1f}, kFrustumRootMask), 0u);
    // The sphere's nearest point is 1301 - 0.1 = 1300.9, beyond the plane at 1300.5.
    EXPECT_EQ(third.TestSphere(cSphere{1301, 500, 40, 0.1f}, kFrustumRootMask), 0u);
    // These geometries were linked by hand and given no scene, so their links are cleared by hand
    // too.
    for (auto& g : lists) g.sceneNext = g.scenePrev = nullptr;
    far.sceneNext = far.scenePrev = nullptr;
}

// What a walk is given and which of D, F and the camera effects it must submit.
struct FilterCase {
    const char* name;
    uint16_t passMask;
    bool everyGeometry;
    int32_t overrideCount;
    std::vector<std::string> expected;
};
// D sits in a dynamic list with material bit 0x02, F in the free list with 0x01. Mask 0x03 meets
// both and 0x04 neither. Adding 0x10 drops the dynamic lists, so 0x13 leaves F; adding 0x80 lets
// the effects in. One override drops both the lists and the effects, even under 0x83.
const FilterCase kFilterCases[] = {
    {"SharedBits", 0x03, false, 0, {"D", "F"}},
    {"NoSharedBit", 0x04, false, 0, {}},
    {"FeatureBit13PassesAll", 0x04, true, 0, {"D", "F"}},
    {"Bit4SkipsTheLists", 0x13, false, 0, {"F"}},
    {"Bit7SubmitsEffects", 0x83, false, 0, {"D", "F", "effects"}},
    {"OverridesSkipListsAndEffects", 0x83, false, 1, {"F"}},
};
class WalkFilters : public testing::TestWithParam<FilterCase> {};
// The effects callback captures nothing and writes to the running case's log through this pointer.
std::vector<std::string>* effectsLog = nullptr;
TEST_P(WalkFilters, ChooseWhatSubmits) {
    const FilterCase& c = GetParam();
    kit::FakeWorld world;
    // Built here because this suite does not derive from the geometry fixture.
    eScene scene;
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(c.passMask, &scene);
    std::vector<std::string> log;
    kit::RecordingGeom d, f;
    d.name = "D", f.name = "F";
    d.log = f.log = &log;
    d.materialFlags = 0x02;
    f.materialFlags = 0x01;
    for (kit::RecordingGeom* g : {&d, &f}) {
        g->flags |= geomflags::Active;
        // Radius 1 at y = 10 lies well inside the frustum, so only the filters can keep a geometry
        // out.
        g->radius = 1.0f;
        g->placementCentre[1] = 10.0f;
    }
    // D becomes a ring of one at the head of the first dynamic list.
    d.sceneNext = d.scenePrev = scene.dynamicLists[0] = &d;
    scene.AddGeom(&f, cSphere{0, 10, 0, 1});
    ASSERT_EQ(scene.freeGeometry, &f);
    effectsLog = &log;
    SetCameraEffectsSubmit([](eCamera*, uint32_t, const cFrustum&, eRenderQueue*) { effectsLog->push_back("effects"); });
    // The mask is global, so it is saved here and put back straight after the render.
    const uint32_t features = RenderFeatureMask;
    if (c.everyGeometry) RenderFeatureMask |= kFeatureEveryGeometry;
    EXPECT_EQ(features & kFeatureEveryGeometry, 0u);  // clear at start
    cFrustum frustum;
    frustum.SetPerspective(90.0f, 90.0f, 0.1f, 100.0f);
    eCamera camera;
    // A single null entry; what the case varies is the count.
    void* overrides[1] = {};
    scene.Render(&camera, frustum, cVector3{0, 0, 0, 0}, queue.get(), c.overrideCount, overrides, 0.0f);
    RenderFeatureMask = features;
    // Later tests must not call back into this case's log.
    SetCameraEffectsSubmit(nullptr);
    EXPECT_EQ(log, c.expected);
    // D was linked by hand, so it is unlinked by hand before it is destroyed.
    d.sceneNext = d.scenePrev = nullptr;
    scene.dynamicLists[0] = nullptr;
    f.scene = nullptr;
}
INSTANTIATE_TEST_SUITE_P(Geometry, WalkFilters, testing::ValuesIn(kFilterCases), kit::CaseName());

// When the camera is in no room, the walk cannot start at a portal and goes through the scene's
// room sets instead.
TEST_F(GeomTest, WithoutACameraRoomEveryRoomTreeRenders) {
    eRoom* rooms[2] = {world.AddRoom(), world.AddRoom()};
    kit::RecordingGeom a, b;
    std::vector<std::string> log;
    a.log = b.log = &log;
    a.name = "a", b.name = "b";
    ASSERT_TRUE(world.Link(rooms[0], &a));
    ASSERT_TRUE(world.Link(rooms[1], &b));
    const cBox leaf{{-1, 1, -1, 0}, {1, 3, 1, 0}};
    eRoomSet sets[2];
    kit::SetLeafTree(sets[0].tree, leaf, {rooms[0]});
    kit::SetLeafTree(sets[1].tree, leaf, {rooms[1]});
    // The room sets form a ring as well; the walk has to stop when it is back at the first.
    sets[0].next = &sets[1];
    sets[1].next = &sets[0];
    scene.roomSets = &sets[0];
    frustum.SetPerspective(90.0f, 90.0f, 0.1f, 100.0f);
    eCamera camera;  // no room
    scene.Render(&camera, frustum, cVector3{0, 0, 0, 0}, queue.get(), 0, nullptr, 0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    // Each room's contents are drawn directly, with no call through portals.
    EXPECT_EQ(world.calls, (std::vector<std::string>{"DrawContents", "DrawContents"}));
    a.RemoveFromRooms();
    b.RemoveFromRooms();
}

TEST_F(GeomTest, LeafWhollyInsideSkipsTheRoomBoxTests) {
    // The room's own box lies outside the frustum: only a leaf that is wholly
    // inside (mask 127) renders it without testing it.
    eRoom* room = world.AddRoom();
    // From y = -50 to -40 the room lies behind the viewer, so testing its box would reject it.
    room->bounds.min = {-1, -50, -1, 0};
    room->bounds.max = {1, -40, 1, 0};
    frustum.SetPerspective(90.0f, 90.0f, 0.1f, 100.0f);
    // The first leaf, y from 5 to 7, is wholly in view, so its room is drawn untested. The second,
    // from -5 to 7, crosses the near plane, so the room's own box is tested and fails.
    struct Case {
        cVector3 min, max;
        size_t renders;
    } cases[] = {{{-1, 5, -1, 0}, {1, 7, 1, 0}, 1u}, {{-1, -5, -1, 0}, {1, 7, 1, 0}, 0u}};
    for (const Case& c : cases) {
        // The log is shared by both cases, so it starts empty for each.
        world.calls.clear();
        eRoomTree tree;
        kit::SetLeafTree(tree, cBox{c.min, c.max}, {room});
        tree.Render(1, nullptr, frustum, nullptr, 0, nullptr, 0.0f);
        EXPECT_EQ(world.calls.size(), c.renders) << c.min.y;
    }
}

TEST_F(GeomTest, AddAndRemoveDoNothingDuringAWalk) {
    kit::RecordingGeom g;
    g.flags |= geomflags::Active;
    // Setting the depth by hand makes the scene act as if a walk were running.
    scene.renderDepth = 1;
    scene.AddGeom(&g, cSphere{0, 0, 0, 1});
    EXPECT_EQ(scene.freeGeometry, nullptr);
    scene.renderDepth = 0;
    // The same call works once the depth is back at 0, so the depth alone held it off.
    scene.AddGeom(&g, cSphere{0, 0, 0, 1});
    scene.renderDepth = 1;
    scene.RemoveGeom(&g);
    // The removal was refused, so the geometry is still listed.
    EXPECT_EQ(scene.freeGeometry, &g);
    scene.renderDepth = 0;
    scene.RemoveGeom(&g);
    EXPECT_EQ(scene.freeGeometry, nullptr);
}

TEST_F(GeomTest, LeavingTheRoomsReturnsTheLinkRecords) {
    eLinkManager& links = GetGeomLinkManager();
    EXPECT_EQ(links.GetCapacity(), kGeomLinkCount);
    // The manager is shared by all geometries, so the checks compare with the number free now.
    const uint32_t free = links.GetFreeCount();
    eRoom* r1 = world.AddRoom();
    eRoom* r2 = world.AddRoom();
    kit::RecordingGeom g, other;
    g.scene = &scene;
    g.radius = 1.0f;
    g.SetFlags(geomflags::Active, 0);
    ASSERT_TRUE(world.Link(r1, &other));
    ASSERT_TRUE(world.Link(r1, &g));
    ASSERT_TRUE(world.Link(r2, &g));
    // One record for each pairing of a room and a geometry: three in all.
    EXPECT_EQ(links.GetFreeCount(), free - 3);
    g.SetFlags(0, geomflags::Active);  // deactivation leaves every room
    // The two records of g are back; the one held by other remains.
    EXPECT_EQ(links.GetFreeCount(), free - 1);
    EXPECT_EQ(g.roomLinks, nullptr);
    EXPECT_EQ(g.room, nullptr);
    EXPECT_EQ(r2->geomLinks, nullptr);
    ASSERT_NE(r1->geomLinks, nullptr);
    EXPECT_EQ(r1->geomLinks->item, &other);
    // The room's links form a ring, and the one that is left points to itself.
    EXPECT_EQ(r1->geomLinks->roomNext, r1->geomLinks);
    {
        kit::RecordingGeom doomed;
        ASSERT_TRUE(world.Link(r1, &doomed));
        // A new link goes in behind the head, which stays with the geometry linked first.
        EXPECT_EQ(r1->geomLinks->item, &other);
    }  // destruction returns its record and leaves the head in place
    EXPECT_EQ(links.GetFreeCount(), free - 1);
    EXPECT_EQ(r1->geomLinks->roomNext, r1->geomLinks);
    other.RemoveFromRooms();
    EXPECT_EQ(r1->geomLinks, nullptr);
    EXPECT_EQ(links.GetFreeCount(), free);
    g.scene = nullptr;
}

// The second update of a slot that already holds a geometry, and the counts expected after both
// updates.
struct TemplateCase {
    const char* name;
    int next;  // 0 none, 1 the same template, 2 another, 3 one whose factory gives nothing
    bool kept, empty;
    int initialised, destroyed;
};
// The counts include the first fill, which initialises once. Keeping the geometry initialises it
// again, giving 2 and 0 destroyed; replacing it gives 2 and 1; emptying the slot gives 1 and 1.
const TemplateCase kTemplateCases[] = {
    {"SameTemplateKeepsAndInitialisesAgain", 1, true, false, 2, 0},
    {"AnotherTemplateRecreates", 2, false, false, 2, 1},
    {"NoTemplateEmptiesTheSlot", 0, false, true, 1, 1},
    {"FactoryGivingNothingLeavesItEmpty", 3, false, true, 1, 1},
};
class UpdateFromTemplate : public testing::TestWithParam<TemplateCase> {};
TEST_P(UpdateFromTemplate, FillsTheSlot) {
    const TemplateCase& c = GetParam();
    // The counters are static and would carry over from the case before.
    kit::TemplateGeom::initialised = kit::TemplateGeom::destroyed = 0;
    kit::FakeGeomTemplate first, second, barren;
    barren.instanceType = eGeom::GetStaticType();  // no factory
    kit::RecordingGeom owner;
    eGeom* slot = nullptr;
    // Fills the empty slot, so that each case starts from a geometry made from the first template.
    UpdateGeomFromTemplate(nullptr, &owner, &first, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->geomTemplate, &first);
    EXPECT_EQ(slot->owner, &owner);
    // The geometry must be allocated on a 16-byte boundary.
    EXPECT_EQ(uintptr_t(slot) % 16, 0u);
    eGeom* made = slot;
    // Indexed by the case's next value; entry 0 is no template.
    kit::FakeGeomTemplate* next[] = {nullptr, &first, &second, &barren};
    UpdateGeomFromTemplate(nullptr, &owner, next[c.next], &slot);
    if (c.kept) {
        EXPECT_EQ(slot, made);  // a re-made one may reuse the freed address: destroyed tells
    }
    EXPECT_EQ(slot == nullptr, c.empty);
    if (slot != nullptr) {
        EXPECT_EQ(slot->geomTemplate, next[c.next]);
        EXPECT_EQ(kit::TemplateGeom::lastFlag, 1u);
    }
    EXPECT_EQ(kit::TemplateGeom::initialised, c.initialised);
    EXPECT_EQ(kit::TemplateGeom::destroyed, c.destroyed);
    delete slot;
}
INSTANTIATE_TEST_SUITE_P(Geometry, UpdateFromTemplate, testing::ValuesIn(kTemplateCases), kit::CaseName());

TEST_F(GeomTest, SetTemplateResolvesTheHandle) {
    kit::TemplateGeom::initialised = 0;
    kit::FakeGeomTemplate geomTemplate;
    ASSERT_TRUE(geomTemplate.RegisterHandle());
    kit::TemplateGeom g;
    g.SetTemplate(geomTemplate.GetHandle(), false);
    EXPECT_EQ(g.geomTemplate, &geomTemplate);
    // With false, the template is set but the geometry is not initialised.
    EXPECT_EQ(kit::TemplateGeom::initialised, 0);
    // Copied before the handle is unregistered, so that it names a template that can no longer be
    // found.
    const cObjectHandle handle = geomTemplate.GetHandle();
    geomTemplate.UnregisterHandle();
    g.SetTemplate(handle, true);  // stale: no template
    EXPECT_EQ(g.geomTemplate, nullptr);
    // Initialisation was asked for, so it runs even though no template was found.
    EXPECT_EQ(kit::TemplateGeom::initialised, 1);
    // The pool passed on is the one that owns the geometry's own memory.
    EXPECT_EQ(kit::TemplateGeom::lastPool, cMemPool::FindOwner(&g));
    EXPECT_EQ(kit::TemplateGeom::lastFlag, 1u);
}

TEST_F(GeomTest, TemplateChunksRoundTripAndRefuseOtherVersions) {
    kit::FakeGeomTemplate written;
    written.lodDistance = 42.5f;
    cMemoryStream stream;
    written.Write(stream);
    kit::FakeGeomTemplate read;
    cMemoryStream back(stream.Bytes());
    ASSERT_TRUE(read.Read(back, nullptr));
    EXPECT_EQ(read.lodDistance, 42.5f);
    // The reader stops exactly at the chunk's end.
    EXPECT_EQ(back.GetPosition(), stream.Bytes().size());
    // Each reader given another version fails with the stream after the chunk.
    for (uint32_t version : {1u, 3u}) {
        kit::Bytes other;
        other.Open(version).U32(0).Close().U32(7);
        cMemoryStream otherStream(other.Get());
        EXPECT_FALSE(read.Read(otherStream, nullptr)) << version;
        // Only the trailing word is left, as after a successful read.
        EXPECT_EQ(otherStream.GetPosition(), other.Size() - 4) << version;
    }
    kit::Bytes other;
    // For the static template, version 2 is the refused one.
    other.Open(2).Close().U32(7);
    cMemoryStream otherStream(other.Get());
    // Has no instance type to offer; the test needs only its reading and writing.
    struct Static final : eStaticGeomTemplate {
        cType* GetInstanceType() const override { return nullptr; }
    } staticTemplate;
    EXPECT_FALSE(staticTemplate.Read(otherStream, nullptr));
    EXPECT_EQ(otherStream.GetPosition(), other.Size() - 4);
    cMemoryStream staticStream;
    staticTemplate.Write(staticStream);
    cMemoryStream staticBack(staticStream.Bytes());
    EXPECT_TRUE(staticTemplate.Read(staticBack, nullptr));
    // Three refusals, three lines: two from the first template and one from the static one. The
    // successful reads log nothing.
    EXPECT_EQ(lines.size(), 3u);
}

// A group takes the type, folder and extension of its elements from the type it is for, shown here
// for two groups.
TEST(GeomTemplateGroup, ElementsComeFromTheTemplateRecord) {
    eGeomTemplateGroup group;
    EXPECT_EQ(group.GetElementType(), eGeomTemplate::GetStaticType());
    EXPECT_STREQ(group.GetElementFolder(), "GeomTemplates");
    EXPECT_STREQ(group.GetElementExtension(), "gt");
    EXPECT_TRUE(group.IsElementStandalone());
    eMeshGroup meshes;
    EXPECT_EQ(meshes.GetElementType(), eMesh::GetStaticType());
    EXPECT_STREQ(meshes.GetElementExtension(), "msh");
}

// The tree is walked depth first, each geometry before its children. One without a template is
// passed over, but its children are still visited.
TEST_F(GeomTest, SubmitTreeTakesTemplatedGeometryOfTheTypeRootFirst) {
    kit::FakeGeomTemplate geomTemplate;
    std::vector<std::string> log;
    kit::RecordingGeom root, skipped, untemplated, grandchild, last;
    const char* names[] = {"root", "skipped", "untemplated", "grandchild", "last"};
    kit::RecordingGeom* all[] = {&root, &skipped, &untemplated, &grandchild, &last};
    for (int i = 0; i < 5; ++i) {
        all[i]->name = names[i];
        all[i]->log = &log;
        all[i]->geomTemplate = &geomTemplate;
    }
    untemplated.geomTemplate = nullptr;
    // This flag keeps a geometry out of the tree's submit although it has a template.
    skipped.dynamicFlags |= dynamicflags::NoShadowCaster;
    ASSERT_TRUE(root.AttachGeom(&skipped, 0));
    ASSERT_TRUE(root.AttachGeom(&untemplated, 0));
    ASSERT_TRUE(untemplated.AttachGeom(&grandchild, 0));
    ASSERT_TRUE(root.AttachGeom(&last, 0));
    root.SubmitTree(eDynamicGeom::GetStaticType(), eSubmitArgs{});
    // The grandchild comes before last because its branch is finished first.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "grandchild", "last"}));
    log.clear();
    // No geometry in the tree is of this type, so nothing is submitted.
    root.SubmitTree(kit::TemplateGeom::GetStaticType(), eSubmitArgs{});
    EXPECT_TRUE(log.empty());
}


// A shape that counts its queries and gives the answer it is told.
struct QueryShape final : eShape {
    // The queries are const, so what they record has to be mutable.
    mutable std::vector<std::string> calls;
    mutable cSphere sphere{};
    mutable eSweepRecord sweep;
    bool answer = true;
    void CopyFrom(const cBase*) override {}
    // Fills the outputs whatever the answer, so the test can see where each of them arrives.
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* point, cVector3* normal,
                      float* distance) const override {
        calls.push_back("ray " + std::to_string(ray.length) + " " + std::to_string(word));
        *point = {1, 2, 3, 0};
        *normal = {0, 0, 1, 0};
        *distance = 4.0f;
        return answer;
    }
    bool SweepSphere(const cSphere& s, const eSweepRecord& m, uint32_t, cVector3* point, cVector3*,
                     float* distance) const override {
        calls.push_back("sweep");
        // Kept so that the test can check how the segment was turned into a sphere and its sweep.
        sphere = s;
        sweep = m;
        *point = {5, 6, 7, 0};
        *distance = 0.25f;
        return answer;
    }
    bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                      const eShapePrimitiveRef& reference, eCollisionHandler*) const override {
        // The text shows whether both arrays arrived and whether the reference names this shape,
        // so a lost argument changes the log.
        calls.push_back("sweeps " + std::to_string(count) + (spheres != nullptr && sweeps != nullptr ? " lists" : "") +
                        (reference.shape == this ? " ref" : ""));
        return answer;
    }
    bool OverlapSpheres(int32_t count, const cSphere*, const eShapePrimitiveRef& reference,
                        eCollisionHandler*) const override {
        calls.push_back("overlap " + std::to_string(count) + (reference.shape == this ? " ref" : ""));
        return answer;
    }
};

// A kind of geometry, and whether it hands queries on to the record's shape.
struct QueryCase {
    const char* name;
    std::function<std::unique_ptr<eGeom>()> make;
    bool passesToShape;
};
// The three kinds that hand their queries on, and a plain recording geometry that does not.
const QueryCase kQueryCases[] = {
    {"StaticModel", [] { return std::make_unique<eStaticModel>(); }, true},
    {"Heightmap", [] { return std::make_unique<eHeightmap>(); }, true},
    {"DynamicModel", [] { return std::make_unique<eDynamicModel>(); }, true},
    {"OtherGeometry", [] { return std::make_unique<kit::RecordingGeom>(); }, false},
};
class GeomQueries : public testing::TestWithParam<QueryCase> {};

TEST_P(GeomQueries, AskTheRecordsShapeOnceAndReturnItsAnswer) {
    const QueryCase& c = GetParam();
    std::unique_ptr<eGeom> geom = c.make();
    QueryShape shape;
    eShapePrimitiveRef record;
    record.shape = &shape;
    // Handed to the shape with the ray, so it shows up as the 9 in the logged call.
    record.primitiveIndex = 9;
    cRay ray{};
    ray.length = 2.0f;
    eGeomSegment segment;
    segment.start = {1, 0, 0, 0};
    segment.direction = {0, 1, 0, 0};
    segment.length = 3.0f;
    cSphere spheres[2] = {};
    eSweepRecord sweeps[2];
    for (bool answer : {true, false}) {
        shape.answer = answer;
        shape.calls.clear();
        eGeomHit hit;
        // A marker value that the queries must leave in place.
        hit.first = {8, 8, 8, 0};
        // Each query returns the shape's own answer, and false where no shape is asked.
        const bool expected = c.passesToShape && answer;
        EXPECT_EQ(geom->IntersectRay(&record, &ray, &hit), expected);
        EXPECT_EQ(geom->SweepSphere(&record, &segment, 0.5f, &hit), expected);
        EXPECT_EQ(geom->SweepSpheres(&record, 2, spheres, sweeps, nullptr), expected);
        EXPECT_EQ(geom->OverlapSpheres(&record, 2, spheres, nullptr), expected);
        if (!c.passesToShape) {
            // Without forwarding the shape is not touched, so there are no logged calls or hit
            // fields to check.
            EXPECT_TRUE(shape.calls.empty());
            continue;
        }
        EXPECT_EQ(shape.calls,
                  (std::vector<std::string>{"ray 2.000000 9", "sweep", "sweeps 2 lists ref", "overlap 2 ref"}));
        // The shape fills the hit's last three fields only; the sweep wrote last.
        EXPECT_EQ(hit.first.x, 8.0f);
        // The ray query wrote 1 here and the sweep then wrote 5.
        EXPECT_EQ(hit.point.x, 5.0f);
        // The sweep leaves the normal alone, so this is still the ray's.
        EXPECT_EQ(hit.normal.z, 1.0f);
        EXPECT_EQ(hit.distance, 0.25f);
        // The swept sphere starts at the segment's start; its path ends at start + direction x length.
        EXPECT_EQ(shape.sphere.x, 1.0f);
        EXPECT_EQ(shape.sphere.radius, 0.5f);
        EXPECT_EQ(shape.sweep.end.x, 1.0f);
        // From (1, 0, 0) along +y for 3 units, the path ends at (1, 3, 0).
        EXPECT_EQ(shape.sweep.end.y, 3.0f);
        EXPECT_EQ(shape.sweep.direction.y, 1.0f);
        EXPECT_EQ(shape.sweep.length, 3.0f);
    }
    // A record without a shape (a mesh's shape array may hold nulls) answers false.
    shape.answer = true;
    // Drops the calls of the loop above, so that the last check covers only the queries without a
    // shape.
    shape.calls.clear();
    record.shape = nullptr;
    eGeomHit hit;
    EXPECT_FALSE(geom->IntersectRay(&record, &ray, &hit));
    EXPECT_FALSE(geom->SweepSphere(&record, &segment, 0.5f, &hit));
    EXPECT_FALSE(geom->SweepSpheres(&record, 2, spheres, sweeps, nullptr));
    // A null record is answered in the same way as a record with a null shape.
    EXPECT_FALSE(geom->OverlapSpheres(nullptr, 2, spheres, nullptr));
    EXPECT_TRUE(shape.calls.empty());
}
INSTANTIATE_TEST_SUITE_P(Geometry, GeomQueries, testing::ValuesIn(kQueryCases), kit::CaseName());

}  // namespace
