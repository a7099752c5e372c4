/*
 * Checks how fluid regions are described and queried, from the plane tree up to the scene. The
 * first tests classify shapes and clip segments against small hand-built trees, then ask a fluid
 * volume for its surface in world space. The next ones build movable boxes of fluid from a
 * template and check their sizes, copies and stored form. The last asks a room and a scene whether
 * a point is in fluid, which covers both fixed volumes and movable ones linked into the room.
 */
#include "cCore/cMemoryStream.h"
#include "engine/geometry/eDynamicFluidTemplate.h"
#include "engine/video/eScene.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eDynamicFluid.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"
#include "tests/kit/kitWorldData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }

// A tree of the given planes, node i = (plane i, back, front); stored and
// read back through the tree's own writer and reader.
std::unique_ptr<eBspTree> Tree(std::initializer_list<cPlane> planes, std::initializer_list<cByteTriple> nodes) {
    eBspTree source;
    EXPECT_TRUE(source.planes.Resize(int32_t(planes.size())));
    EXPECT_TRUE(source.nodes.Resize(int32_t(nodes.size())));
    int32_t i = 0;
    for (const cPlane& plane : planes) source.planes[i++] = plane;
    i = 0;
    for (const cByteTriple& node : nodes) source.nodes[i++] = node;
    cMemoryStream out;
    source.Write(out);
    cMemoryStream in(out.Bytes());
    auto tree = std::make_unique<eBspTree>();
    EXPECT_TRUE(tree->Read(in, nullptr));
    return tree;
}

// Fluid where z < 0.
std::unique_ptr<eBspTree> LevelTree() { return Tree({{0, 0, 1, 0}}, {{{0, 255, 254}}}); }

std::unique_ptr<eFluidVolume> Fluid(std::unique_ptr<eBspTree> tree) {
    auto volume = std::make_unique<eFluidVolume>();
    // The tree is released to the volume, which owns it from here on.
    volume->bsp.Set(tree.release());
    return volume;
}

TEST(FluidTree, AShapeIsOutsideStraddlingOrInside) {
    const auto tree = LevelTree();
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    const auto volume = Fluid(LevelTree());
    // The two flags are what ClassifyShape reports, and both are set when the surface cuts the
    // shape. FindSurface's answer is 0 for no fluid, 1 for a shape cut by the surface and 2 for
    // one wholly in fluid.
    struct Case {
        float z;
        bool outside, inside;
        int32_t found;
    };
    for (const Case& c : {Case{2.0f, true, false, 0}, Case{0.2f, true, true, 1}, Case{-2.0f, false, true, 2},
                          Case{0.5f, true, false, 0}}) {  // touching from above counts as in front
        bool outside = false, inside = false;
        tree->ClassifyShape(0, *box, kit::Placed(0, 0, c.z), &outside, &inside);
        EXPECT_EQ(outside, c.outside) << c.z;
        EXPECT_EQ(inside, c.inside) << c.z;
        EXPECT_EQ(volume->FindSurface(TransformIdentity(), *box, kit::Placed(0, 0, c.z), nullptr), c.found) << c.z;
    }
}

TEST(FluidTree, TheSurfaceIsTheFirstCrossingFromTheTopTurnedOutOfTheFluid) {
    cPlane plane{};
    float fraction = 0.0f;
    // From z = 10 to z = -30 the surface at 0 lies 10 of 40 units along, hence the fraction 0.25.
    ASSERT_TRUE(LevelTree()->ClipSegment(0, V(3, 0, 10), V(3, 0, -30), &plane, &fraction));
    EXPECT_FLOAT_EQ(fraction, 0.25f);
    EXPECT_EQ(plane.z, 1.0f);
    // The same fluid behind a plane facing down, reached through its front:
    // node 1 always goes back (to the fluid), node 2 always front.
    const auto flipped = Tree({{0, 0, -1, 0}, {0, 0, 0, 1}, {0, 0, 0, -1}}, {{{0, 2, 1}}, {{1, 255, 254}}, {{2, 255, 254}}});
    // The start at z = 10 is behind plane 0 and goes through node 2 to the leaf without fluid; the
    // end at z = -10 is in front and goes through node 1 to the fluid. The stored normal points
    // down, into the fluid, so it has to come back negated.
    ASSERT_TRUE(flipped->ClipSegment(0, V(0, 0, 10), V(0, 0, -10), &plane, &fraction));
    EXPECT_EQ(plane.z, 1.0f);
    EXPECT_EQ(plane.d, 0.0f);
    // A segment wholly in fluid, or wholly out of it, crosses nothing.
    EXPECT_FALSE(LevelTree()->ClipSegment(0, V(0, 0, -1), V(0, 0, -9), &plane, &fraction));
    EXPECT_FALSE(LevelTree()->ClipSegment(0, V(0, 0, 1), V(0, 0, 9), &plane, &fraction));
    // Under a level surface, a lower floor: the crossing nearest the start wins.
    const auto pool = Tree({{0, 0, 1, 0}, {0, 0, -1, 5}}, {{{0, 1, 254}}, {{1, 255, 254}}});
    // The fluid fills z = -5 to 0. The segment crosses the surface at fraction 0.5 and the floor
    // at 0.75; the floor's plane has d = 5, so d = 0 identifies the surface.
    ASSERT_TRUE(pool->ClipSegment(0, V(0, 0, 10), V(0, 0, -10), &plane, &fraction));
    EXPECT_EQ(plane.d, 0.0f);
}

TEST(FluidTree, FindSurfaceGivesTheSurfaceInWorldSpace) {
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    // A surface tilted 10 degrees about y through the fluid frame's origin.
    const float s = std::sin(10.0f * 3.14159265f / 180.0f), c = std::cos(10.0f * 3.14159265f / 180.0f);
    const auto tilted = Fluid(Tree({{s, 0, c, 0}}, {{{0, 255, 254}}}));
    cTransform fluidPlace = kit::Placed(0, 0, 3);
    cPlane plane{};
    EXPECT_EQ(tilted->FindSurface(fluidPlace, *box, kit::Placed(0, 0, 3), &plane), 1);
    EXPECT_NEAR(plane.x, s, 1e-6f);
    EXPECT_NEAR(plane.z, c, 1e-6f);
    EXPECT_NEAR(plane.d, 3.0f * c, 1e-5f);  // through (0, 0, 3)
    const auto level = Fluid(LevelTree());
    // A shape wholly under the surface still gets a plane back, that of the surface above it.
    EXPECT_EQ(level->FindSurface(TransformIdentity(), *box, kit::Placed(0, 0, -3), &plane), 2);
    EXPECT_EQ(plane.z, 1.0f);
    EXPECT_EQ(level->FindSurface(TransformIdentity(), *box, kit::Placed(0, 0, NAN), &plane), 0);
    // An empty tree holds no fluid.
    const auto empty = Fluid(std::make_unique<eBspTree>());
    EXPECT_EQ(empty->FindSurface(TransformIdentity(), *box, kit::Placed(0, 0, -3), &plane), 0);
}

// Sixty nodes, each with both children the next node, the last one's back
// the fluid below z = -1: a shape walk that followed every path would take
// 2^60 steps, and the segment's pieces multiply at every plane they cross.
TEST(FluidTree, ANodeChainSharingChildrenEndsBoundedly) {
    eBspTree tree;
    ASSERT_TRUE(tree.planes.Resize(60));
    ASSERT_TRUE(tree.nodes.Resize(60));
    for (int32_t i = 0; i < 60; ++i) {
        tree.planes[i] = cPlane{0, 0, 1, i < 59 ? float(i) * 0.01f : -1.0f};
        const uint8_t next = uint8_t(i + 1);
        tree.nodes[i] = i < 59 ? cByteTriple{{uint8_t(i), next, next}} : cByteTriple{{uint8_t(i), 255, 254}};
    }
    const auto box = kit::MakeBox(0.5f, 0.5f, 0.5f);
    bool outside = false, inside = false;
    // The box spans z = -1.5 to -0.5. It is behind the first 59 planes, which lie from 0 to 0.58,
    // and only the last one at -1 cuts it, so both flags come from that node.
    tree.ClassifyShape(0, *box, kit::Placed(0, 0, -1.0f), &outside, &inside);
    EXPECT_TRUE(outside);
    EXPECT_TRUE(inside);
    cPlane plane{};
    float fraction = 0.0f;
    // The segment does run from air into the fluid below z = -1, so false here means that the
    // search stopped at its bound, not that there is nothing to cross.
    EXPECT_FALSE(tree.ClipSegment(0, V(0, 0, 2048), V(0, 0, -2048), &plane, &fraction));
}

// ---- Dynamic fluids

class DynamicFluids : public testing::Test {
protected:
    void SetUp() override {
        RegisterWorldClasses();
        // Three different sizes, so that exchanged axes show up. The box reaches 2 from its centre
        // in x, 3 in y and 1 in z.
        fluidTemplate.sizeX = 4.0f;
        fluidTemplate.sizeZ = 2.0f;  // stored second
        fluidTemplate.sizeY = 6.0f;
        fluidTemplate.fluidParameter1 = 2.0f;
        fluidTemplate.fluidParameter2 = 0.5f;
    }
    kit::WorldLogLines log;
    eDynamicFluidTemplate fluidTemplate;
};

TEST_F(DynamicFluids, TheTemplateMakesABoxOfFluidOfItsHalfSizes) {
    ASSERT_EQ(fluidTemplate.GetInstanceType(), eDynamicFluid::GetStaticType());
    eGeom* made = nullptr;
    // With made still null the call creates the instance, and the test takes over its ownership on
    // the next line.
    UpdateGeomFromTemplate(nullptr, nullptr, &fluidTemplate, &made);
    std::unique_ptr<eDynamicFluid> fluid(eDynamicFluid::Cast(made));
    ASSERT_NE(fluid, nullptr);
    EXPECT_EQ(fluid->materialFlags, 1);
    EXPECT_FLOAT_EQ(fluid->radius, std::sqrt(4.0f + 1.0f + 9.0f));
    const eFluidVolume* volume = fluid->GetFluid();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->GetTree()->nodes.GetCount(), 6);
    EXPECT_EQ(volume->densityFactor, 2.0f);
    EXPECT_EQ(volume->extraDrag, 0.5f);
    EXPECT_TRUE(volume->HoldsPoint(V(0, 0, 0.99f)));
    // A point exactly on a face is not in the fluid, just as a shape touching the surface from
    // above is not.
    EXPECT_FALSE(volume->HoldsPoint(V(0, 0, 1.0f)));
    EXPECT_TRUE(volume->HoldsPoint(V(1.99f, 2.99f, -0.99f)));
    EXPECT_FALSE(volume->HoldsPoint(V(0, 3.0f, 0)));
    fluid->SetTransform(kit::Placed(10, 0, 0));
    EXPECT_TRUE(fluid->HoldsPoint(V(10, 0, 0.5f)));  // the dirty transform refreshed first
    EXPECT_FALSE(fluid->HoldsPoint(V(0, 0, 0)));
    fluid->SetTransform(kit::Placed(20, 0, 0));
    fluid->Update(1);
    EXPECT_FALSE(fluid->IsDirty());
    EXPECT_EQ(fluid->worldMatrix.translation.x, 20.0f);

    // Without a template: radius -1 and no fluid volume.
    fluid->geomTemplate = nullptr;
    // Initialising again replaces the earlier state: the volume built from the template must be
    // gone, not kept.
    fluid->Initialise(nullptr, 1);
    EXPECT_EQ(fluid->radius, -1.0f);
    EXPECT_EQ(fluid->GetFluid(), nullptr);
}

TEST_F(DynamicFluids, SizesThatAreNoSizesLeaveNoFluid) {
    for (const float bad : {0.0f, -1.0f, NAN, INFINITY}) {
        eDynamicFluidTemplate t;
        t.sizeY = bad;
        eDynamicFluid fluid;
        fluid.geomTemplate = &t;
        log.lines.clear();
        fluid.Initialise(nullptr, 1);
        ASSERT_NE(fluid.GetFluid(), nullptr);
        // One bad size is enough to leave the tree out. The volume object still exists, so code
        // that uses it has to allow for a null tree, as HoldsPoint does here by answering false.
        EXPECT_EQ(fluid.GetFluid()->GetTree(), nullptr) << bad;
        EXPECT_FALSE(fluid.HoldsPoint(V(0, 0, 0)));
        EXPECT_EQ(log.lines.size(), 1u);
    }
}

TEST_F(DynamicFluids, ACopyMakesItsOwnFluidVolume) {
    eDynamicFluid source;
    source.geomTemplate = &fluidTemplate;
    source.Initialise(nullptr, 1);
    source.SetTransform(kit::Placed(1, 2, 3));
    eDynamicFluid copy;
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.geomTemplate, &fluidTemplate);
    EXPECT_EQ(copy.localMatrix.translation.y, 2.0f);
    // Copying takes over the template pointer and the transform but builds no fluid. The copy
    // holds none until its own Initialise, which makes a separate volume and tree.
    EXPECT_EQ(copy.GetFluid(), nullptr);
    copy.Initialise(nullptr, 1);
    ASSERT_NE(copy.GetFluid(), nullptr);
    EXPECT_NE(copy.GetFluid(), source.GetFluid());
    EXPECT_NE(copy.GetFluid()->GetTree(), source.GetFluid()->GetTree());
}

TEST_F(DynamicFluids, StoresTheDynamicGeometryChunkInsideItsOwn) {
    eDynamicFluid fluid;
    cMemoryStream out;
    fluid.Write(out);
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Open(1).Open(1).Open(1).Close().Close().Close().Get(), out.Bytes()));
    cMemoryStream in(out.Bytes());
    EXPECT_TRUE(fluid.Read(in, nullptr));
    cMemoryStream other(kit::Bytes().Open(2).Open(1).Open(1).Close().Close().Close().Get());
    log.lines.clear();
    EXPECT_FALSE(fluid.Read(other, nullptr));
    // The rejected chunk is still read to its end, so whatever follows it in a stream would be
    // read from the right place.
    EXPECT_EQ(other.GetPosition(), other.GetSize());
    EXPECT_EQ(log.lines.size(), 1u);
}

// ---- Points in fluid

TEST_F(DynamicFluids, APointIsInARoomsFluidVolumeOrADynamicFluidLinkedIntoIt) {
    kit::PhysicsScene scene;
    eScene& world = scene.world.scene;
    EXPECT_FALSE(world.IsPointInFluid(nullptr, V(0, 0, 0)));  // a room without fluids

    auto* volume = new eFluidVolume;
    volume->bsp.Set(new eBspTree);
    kit::SetOutwardBoxTree(*volume->GetTree(), kit::Box(-2, -2, -2, 0, 0, 0));
    ASSERT_TRUE(scene.room->fluidVolumes.Resize(1));
    scene.room->fluidVolumes.SetElement(0, volume);
    // Given a null room, the scene finds the room from the point itself; a point that lies in no
    // room, such as x = 500 below, is in no fluid.
    EXPECT_TRUE(world.IsPointInFluid(nullptr, V(-1, -1, -1)));
    EXPECT_FALSE(world.IsPointInFluid(scene.room, V(1, 1, 1)));
    EXPECT_FALSE(world.IsPointInFluid(nullptr, V(500, 0, 0)));  // in no room

    eDynamicFluid fluid;
    fluid.geomTemplate = &fluidTemplate;
    fluid.Initialise(nullptr, 1);
    fluid.scene = &world;
    fluid.SetTransform(kit::Placed(20, 0, 0));
    fluid.SetFlags(geomflags::Active, 0);
    fluid.Update(0);
    ASSERT_EQ(fluid.GetRoom(), scene.room);
    EXPECT_TRUE(world.IsPointInFluid(nullptr, V(20, 0, 0.5f)));
    fluid.SetTransform(kit::Placed(30, 0, 0));  // moved, not yet refreshed
    // The room's query has to refresh the moved fluid before testing the point. With the old
    // transform this check and the next would both give the opposite answer.
    EXPECT_TRUE(scene.room->IsPointInFluid(V(30, 0, 0.5f)));
    EXPECT_FALSE(scene.room->IsPointInFluid(V(20, 0, 0.5f)));
    // The fluid is a local declared after the scene and is destroyed first, so its active flag is
    // cleared while both exist.
    fluid.SetFlags(0, geomflags::Active);
}

}  // namespace
