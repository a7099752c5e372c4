#include "engine/geometry/eDynamicGeom.h"
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eGeometryLog.h"
#include "engine/video/eScene.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitWorld.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class GeomTest : public testing::Test {
protected:
    void SetUp() override {
        SetGeometryLogSink([this](const std::string& line) { lines.push_back(line); });
        SetSceneWalkHooks(eSceneWalkHooks{[](const eRenderQueue*) -> uint32_t { return 0x0F; }});
    }
    void TearDown() override {
        SetGeometryLogSink({});
        SetSceneWalkHooks({});
    }
    std::vector<std::string> lines;
    kit::FakeWorld world;
    eScene scene;
    cFrustum frustum{};
};

cTransform At(float x, float y, float z) {
    cTransform t;
    t.SetIdentity();
    t.translation = {x, y, z, 0};
    return t;
}

TEST_F(GeomTest, SetFlagsAndThePendingRing) {
    kit::RecordingGeom a, b;
    a.SetFlags(0, 0);
    EXPECT_EQ(PendingTransformHead(), nullptr);
    a.SetTransform(At(1, 0, 0));  // dirty without a scene: not linked
    EXPECT_FALSE(a.IsPending());
    a.flags &= uint8_t(~geomflags::TransformDirty);
    a.scene = b.scene = &scene;
    a.SetTransform(At(1, 0, 0));
    b.SetTransform(At(2, 0, 0));
    a.SetTransform(At(3, 0, 0));  // once
    EXPECT_EQ(PendingTransformHead(), &a);
    EXPECT_EQ(a.pendingNext, &b);
    EXPECT_EQ(b.pendingNext, &a);
    // Activation without bounds places nowhere; the dirty geometry leaves the ring.
    a.SetFlags(geomflags::Active, 0);
    EXPECT_EQ(a.placementRadius, -1.0f);
    EXPECT_FALSE(a.IsPending());
    // Activation with bounds places at once.
    b.radius = 2.0f;
    b.SetFlags(geomflags::Active, 0);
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
    struct Ordered final : kit::RecordingGeom {
        std::vector<std::string>* order;
        void UpdateTransform() override {
            order->push_back(name);
            eDynamicGeom::UpdateTransform();
        }
    } a, b, c;
    for (auto* g : {&a, &b, &c}) {
        g->order = &order;
        g->scene = &scene;
    }
    a.name = "a", b.name = "b", c.name = "c";
    b.SetTransform(At(0, 0, 0));
    a.SetTransform(At(0, 0, 0));
    c.SetTransform(At(0, 0, 0));
    scene.Render(nullptr, frustum, cVector3{0, 0, 0, 0}, nullptr, 0, nullptr, 0.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(PendingTransformHead(), nullptr);
}

TEST_F(GeomTest, AttachmentRefusesCyclesAndKeepsTheOldBone) {
    eDynamicGeom root, child, grandchild;
    ASSERT_TRUE(root.AttachGeom(&child, 2));
    ASSERT_TRUE(child.AttachGeom(&grandchild, 0));
    EXPECT_TRUE(root.AttachGeom(&child, 5));
    EXPECT_EQ(child.boneIndex, 2);
    EXPECT_FALSE(grandchild.AttachGeom(&root, 0));
    EXPECT_FALSE(child.AttachGeom(&child, 0));
    EXPECT_EQ(root.parent, nullptr);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(grandchild.GetRoot(), &root);
    root.UpdateTransformTree();  // ends
}

struct FlagCase {
    const char* name;
    uint8_t parentFlags, childFlags, childDynamic, expected;
};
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
    child.SetTransform(At(1, 2, 3));
    cTransform inverse, expected;
    TransformSetRigidInverse(inverse, parent.bone);
    expected.SetProduct(At(1, 2, 3), inverse);
    EXPECT_FALSE(TransformDiffers(child.localMatrix, expected));
    child.UpdateTransform();  // bit 2: only the bone's position
    cTransform positionOnly = parent.bone;
    positionOnly.rotation.SetIdentity();
    cTransform world;
    world.SetProduct(expected, positionOnly);
    EXPECT_FALSE(TransformDiffers(child.worldMatrix, world));
    // Detach keeps the place with an orthonormal rotation.
    child.worldMatrix.rotation.row0.Scale(3.0f);
    child.flags &= uint8_t(~geomflags::TransformDirty);
    child.Detach();
    EXPECT_EQ(child.parent, nullptr);
    EXPECT_EQ(child.boneIndex, -1);
    EXPECT_NEAR(child.localMatrix.rotation.row0.Length(), 1.0f, 1e-5f);
    EXPECT_EQ(child.localMatrix.translation.z, world.translation.z);
    {
        eDynamicGeom owner;
        ASSERT_TRUE(owner.AttachGeom(&child, 0));
    }
    EXPECT_EQ(child.parent, nullptr);
}

TEST_F(GeomTest, ScaleAndLevelOfDetail) {
    eGeom g;
    g.flags = 0x1F;
    g.SetScale(0.0f, 0x20);
    EXPECT_EQ(g.scale, 1e-5f);
    EXPECT_EQ(g.flags, 0x3F);
    g.SetScale(std::nanf(""), 0);
    EXPECT_EQ(g.scale, 1e-5f);
    EXPECT_EQ(LodFade(100, 110, 10), 1.0f);
    EXPECT_EQ(LodFade(100, 120, 10), 0.5f);
    EXPECT_EQ(LodFade(100, 130, 10), 0.0f);
    EXPECT_EQ(LodFade(100, 200, 10), 0.0f);
    eDynamicGeom parent, child;
    EXPECT_EQ(child.ComputeLod(nullptr, 1.0f), 0.0f);
    eDynamicGeom::templateLodDistance = [](const eGeomTemplate*) { return 100.0f; };
    eDynamicGeom::cameraLodDistance = [](const eCamera*, const cVector3&) { return 120.0f; };
    parent.geomTemplate = reinterpret_cast<eGeomTemplate*>(&parent);  // any template
    parent.radius = 10.0f;
    parent.lodScale = 0.5f;
    ASSERT_TRUE(parent.AttachGeom(&child, 0));
    child.lodScale = 0.5f;
    EXPECT_EQ(child.ComputeLod(nullptr, 2.0f), 0.5f * 0.5f * 0.5f * 2.0f);
    eDynamicGeom::templateLodDistance = nullptr;
    eDynamicGeom::cameraLodDistance = nullptr;
    parent.geomTemplate = nullptr;
}

TEST_F(GeomTest, Chunks) {
    eGeom g;
    cMemoryStream stream;
    g.Write(stream);
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBE"), stream.Bytes()));
    eDynamicGeom d;
    cMemoryStream dynamicStream;
    d.Write(dynamicStream);
    EXPECT_EQ(dynamicStream.Bytes().size(), 32u);
    cMemoryStream back(dynamicStream.Bytes());
    EXPECT_TRUE(d.Read(back, nullptr));
    kit::Bytes other;
    other.Open(2).Close().U32(7);
    cMemoryStream otherStream(other.Get());
    EXPECT_FALSE(g.Read(otherStream, nullptr));
    EXPECT_EQ(otherStream.GetPosition(), other.Size() - 4);
}

TEST_F(GeomTest, WalkSubmitsOncePerWalkAndSkipsAddRemoveDuringIt) {
    std::vector<std::string> log;
    kit::RecordingGeom g;
    g.log = &log;
    g.name = "g";
    eRoom* r1 = world.AddRoom();
    world.AddRoom();
    world.rooms[0]->geometry.push_back(&g);
    world.rooms[1]->geometry.push_back(&g);
    struct Camera {};
    static eRoom* cameraRoom;
    cameraRoom = r1;
    eSceneWalkHooks hooks;
    hooks.passMask = [](const eRenderQueue*) -> uint32_t { return 0x0F; };
    hooks.cameraRoom = [](const eCamera*) { return cameraRoom; };
    SetSceneWalkHooks(hooks);
    world.roomAtPoint = r1;
    auto* camera = reinterpret_cast<eCamera*>(&log);
    scene.Render(camera, frustum, cVector3{0, 0, 0, 0}, nullptr, 0, nullptr, 0.0f);
    scene.Render(camera, frustum, cVector3{0, 0, 0, 0}, nullptr, 0, nullptr, 0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"g", "g"}));
    kit::RecordingGeom late;
    late.flags |= geomflags::Active;
    g.onSubmit = [&] { scene.AddGeom(&late, cSphere{0, 0, 0, 1}); };
    scene.Render(camera, frustum, cVector3{0, 0, 0, 0}, nullptr, 0, nullptr, 0.0f);
    EXPECT_EQ(scene.freeGeometry, nullptr);
}

TEST_F(GeomTest, GeometryDestroyedDuringAWalkIsNotVisitedAgain) {
    std::vector<std::string> log;
    auto* doomed = new kit::RecordingGeom;
    kit::RecordingGeom survivor;
    for (kit::RecordingGeom* g : {doomed, &survivor}) {
        g->log = &log;
        g->flags |= geomflags::Active;
        g->scene = &scene;
        g->materialFlags = 1;
        g->radius = 1.0f;
    }
    doomed->name = "doomed";
    survivor.name = "survivor";
    doomed->flags |= geomflags::ThirdList;
    survivor.flags |= geomflags::ThirdList;
    scene.AddGeom(doomed, cSphere{0, 0, 0, 1});
    scene.AddGeom(&survivor, cSphere{0, 0, 0, 1});
    ASSERT_EQ(scene.dynamicLists[2], doomed);
    doomed->onSubmit = [&] { delete doomed; };
    scene.Render(nullptr, frustum, cVector3{0, 0, 0, 0}, nullptr, 0, nullptr, 0.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"doomed", "survivor"}));
    EXPECT_EQ(scene.dynamicLists[2], &survivor);
    survivor.scene = nullptr;
}

TEST_F(GeomTest, DeepRoomTreeIsWalkedInFull) {
    // Inner node 2i has an empty leaf 2i + 1 and the next inner node 2i + 2:
    // 60 levels leave 60 pending leaves on the stack; node 120 holds the room.
    std::vector<eRoomTreeNode> tree(121);
    for (eRoomTreeNode& n : tree) {
        n.box.min = {-1, 1, -1, 0};
        n.box.max = {1, 3, 1, 0};
    }
    for (int i = 0; i < 60; ++i) tree[size_t(2 * i)].count = uint16_t(0x8000 | (2 * i + 1));
    tree[120].count = 1;
    eRoom* rooms[1] = {world.AddRoom()};
    kit::RecordingGeom g;
    std::vector<std::string> log;
    g.log = &log;
    g.name = "deep";
    world.rooms[0]->geometry.push_back(&g);
    eRoomTree walkTree{tree.data(), int32_t(tree.size()), rooms, 1};
    frustum.SetPerspective(90.0f, 90.0f, 0.1f, 100.0f);
    walkTree.Render(1, nullptr, frustum, nullptr, 0, nullptr, 0.0f);
    EXPECT_EQ(log, std::vector<std::string>{"deep"});
}

}  // namespace
