/*
 * Checks the forces a fluid puts on a rigid body: buoyancy, drag, damping, the push of a sloping
 * surface, and which fluid acts when several could. Tests put fluids into a room, add a box or
 * sphere, and compare one substep's force with a value worked out by hand. A derived fixture does
 * the same with a movable box of fluid, which must be linked into the scene before it counts. One
 * test simulates a floating sphere until it settles.
 */
#include "engine/geometry/eDynamicFluidTemplate.h"
#include "engine/physics/eBuoyancy.h"
#include "engine/physics/eSimulatedController.h"
#include "engine/video/eScene.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eDynamicFluid.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoom.h"
#include "engine/world/eWorld.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using Config = eSimulatedControllerConfig;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kG = 9.8f;

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }
eCollisionBody& BodyOf(eDynamicModel* model) { return kit::PhysicsScene::Body(model); }
eRigidBodyController* ControllerOf(eDynamicModel* model) { return kit::PhysicsScene::Controller(model); }
bool IsFinite(const cVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
Config& ConfigOf(eDynamicModel* model) { return const_cast<Config&>(*ControllerOf(model)->parts[0].config); }

// A fluid behind one plane through the origin with the given normal.
eFluidVolume* PlaneFluid(const cVector3& normal, float density = 1.0f) {
    auto* volume = new eFluidVolume;
    auto* tree = new eBspTree;
    EXPECT_TRUE(tree->planes.Resize(1));
    EXPECT_TRUE(tree->nodes.Resize(1));
    // Points on the plane satisfy normal . p = d, so d = 0 puts it through the origin, and a test
    // that sets d = -10 on an upright normal lowers the surface to z = -10.
    tree->planes[0] = cPlane{normal.x, normal.y, normal.z, 0.0f};
    // The bytes are plane, back child, front child. The fluid lies behind the plane, so in this
    // tree the leaf called kOutside is the one that holds fluid.
    tree->nodes[0] = cByteTriple{{0, eBspTree::kOutside, eBspTree::kInside}};
    volume->bsp.Set(tree);
    volume->densityFactor = density;
    return volume;
}

class FluidForces : public testing::Test {
protected:
    void SetUp() override { RegisterWorldClasses(); }

    // Appends at the end, so the fluids are searched in the order they were added.
    void AddFluid(eFluidVolume* volume) {
        const uint32_t count = scene.room->fluidVolumes.GetCount();
        ASSERT_TRUE(scene.room->fluidVolumes.Resize(count + 1));
        scene.room->fluidVolumes.SetElement(count, volume);
    }
    // One substep's gravity and fluid forces on the model's part alone.
    const eSimulatedControllerPart& Forces(eDynamicModel* model) {
        eSimulatedControllerPart& part = ControllerOf(model)->parts[0];
        // Cleared so that nothing from an earlier call counts. The reference returned is the live
        // part, so a later call on the same model changes what an earlier caller still holds.
        part.force = V(0, 0, 0);
        part.torque = V(0, 0, 0);
        ControllerOf(model)->ApplyGravityAndFluids(kDt, kG);
        return part;
    }
    bool InFluid(eDynamicModel* model) { return (BodyOf(model).flags & eCollisionBody::kInFluid) != 0; }
    eDynamicModel* Box(float z, uint32_t flags = 0) {
        // Half sizes of 0.5 make a unit cube whose faces have area 1. The tests expect a weight of
        // kG, which means a mass of 1.
        eDynamicModel* box = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, z), {flags | Config::kNeverSleeps});
        return box;
    }

    kit::QueryScene scene;
};

TEST_F(FluidForces, ASubmergedPartIsBuoyedAtItsCentreAndDampedByTheFluid) {
    AddFluid(PlaneFluid(V(0, 0, 1)));
    eDynamicModel* deep = Box(-3.0f);
    const eSimulatedControllerPart& part = Forces(deep);
    EXPECT_TRUE(InFluid(deep));
    EXPECT_NEAR(part.force.z, (1.3f - 1.0f) * kG, 1e-4f);  // 1.3 times the weight up, the weight down
    EXPECT_NEAR(part.force.x, 0.0f, 1e-6f);
    EXPECT_NEAR(part.torque.Length(), 0.0f, 1e-5f);
    EXPECT_TRUE(IsFinite(part.force) && IsFinite(part.torque));  // at rest: no drag, nothing divided by 0

    // Damping: 0.98 of the motion and 0.96 of the spin stay, besides the drag
    // of the unit face shown to the motion (0.25 x 1.3 x 1^2 x 1).
    BodyOf(deep).linearVelocity = V(1, 0, 0);
    BodyOf(deep).angularVelocity = V(0, 0, 1);
    Forces(deep);
    ControllerOf(deep)->IntegrateForces(kDt);
    // The old speed is scaled to 0.98 first and the drag's 0.325 / 60 = 0.0054 is then taken off
    // unscaled, giving about 0.9746. Damping the drag as well would end about 0.0001 higher, which
    // the tolerance of 1e-5 tells apart.
    EXPECT_NEAR(BodyOf(deep).linearVelocity.x, 0.98f - 0.325f * kDt, 1e-5f);
    EXPECT_NEAR(BodyOf(deep).angularVelocity.z, 0.96f, 1e-5f);

    eDynamicModel* half = Box(0.0f);
    // The cube spans z = -0.5 to 0.5, so half its volume is in the fluid: the lift is 1.3 x 0.5 =
    // 0.65 of the weight and the net force about -3.43.
    EXPECT_NEAR(Forces(half).force.z, (0.65f - 1.0f) * kG, 1e-4f);
}

TEST_F(FluidForces, APartAboveTheFluidKeepsAirDamping) {
    AddFluid(PlaneFluid(V(0, 0, 1)));
    eDynamicModel* dry = Box(3.0f);
    BodyOf(dry).flags |= eCollisionBody::kInFluid;  // left from an earlier search
    BodyOf(dry).linearVelocity = V(1, 0, 0);
    const eSimulatedControllerPart& part = Forces(dry);
    EXPECT_FALSE(InFluid(dry));
    EXPECT_NEAR(part.force.z, -kG, 1e-5f);
    ControllerOf(dry)->IntegrateForces(kDt);
    // Exact equality holds only if no damping was applied; fluid damping would have left 0.98.
    EXPECT_EQ(BodyOf(dry).linearVelocity.x, 1.0f);
}

TEST_F(FluidForces, DragGrowsWithTheSquareOfTheSpeed) {
    AddFluid(PlaneFluid(V(0, 0, 1)));
    eDynamicModel* box = Box(-3.0f);
    for (const float q : {1.0f, 2.0f}) {
        BodyOf(box).linearVelocity = V(q, 0, 0);
        EXPECT_NEAR(Forces(box).force.x, -0.325f * q * q, 1e-5f) << q;
    }
}

TEST_F(FluidForces, SplitDragSlowsAFallOnlyByTheVerticalCoefficient) {
    AddFluid(PlaneFluid(V(0, 0, 1)));
    eDynamicModel* box = Box(-3.0f, Config::kSplitDrag);
    // Two different coefficients show which one is used: the vertical 0.5 gives this fall 2.6 of
    // drag, while 0.1 would give 0.52.
    ConfigOf(box).drag = 0.1f;
    ConfigOf(box).verticalDrag = 0.5f;
    BodyOf(box).linearVelocity = V(0, 0, -2);
    const eSimulatedControllerPart& part = Forces(box);
    // Weight, buoyancy, and 0.5 x 1.3 x 2^2 x the unit bottom face.
    EXPECT_NEAR(part.force.z, (1.3f - 1.0f) * kG + 0.5f * 1.3f * 4.0f, 1e-4f);
    EXPECT_NEAR(part.force.x, 0.0f, 1e-6f);
    EXPECT_NEAR(part.force.y, 0.0f, 1e-6f);
}

TEST_F(FluidForces, ATiltedSurfacePushesDownhill) {
    const float s = std::sin(20.0f * std::numbers::pi_v<float> / 180.0f);
    const float c = std::cos(20.0f * std::numbers::pi_v<float> / 180.0f);
    AddFluid(PlaneFluid(V(s, 0, c)));  // the surface falls toward +x
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 0), {Config::kNeverSleeps});
    const eSimulatedControllerPart& part = Forces(ball);
    EXPECT_GT(part.force.x, 1e-4f);
    EXPECT_NEAR(part.force.y, 0.0f, 1e-6f);
}

TEST_F(FluidForces, AFreeSphereFloatsWithItsShareOfVolumeUnderTheSurface) {
    AddFluid(PlaneFluid(V(0, 0, 1)));
    const float r = 0.5f;
    eDynamicModel* ball = scene.AddSphere(r, kit::Placed(0, 0, 0.5f));
    scene.WakeAll();
    for (int32_t i = 0; i < 30 * 60; ++i) kit::PhysicsScene::Substep(kDt);
    const float depth = r - BodyOf(ball).transform.translation.z;  // of the cap below z = 0
    // Cap volume pi h^2 (3r - h) / 3 over sphere volume 4 pi r^3 / 3. At rest the lift equals the
    // weight, so 1.3 x share = 1 and the share is about 0.769, with the centre near z = -0.19.
    const float share = depth * depth * (3.0f * r - depth) / (4.0f * r * r * r);
    EXPECT_NEAR(share, 1.0f / 1.3f, 0.01f * (1.0f / 1.3f));
    RecordProperty("submergedShare", std::to_string(share));
}

TEST_F(FluidForces, TheFirstFluidThatActsEndsTheSearch) {
    AddFluid(PlaneFluid(V(0, 0, 1), 1.0f));
    AddFluid(PlaneFluid(V(0, 0, 1), 2.0f));
    eDynamicModel* box = Box(-3.0f);
    EXPECT_NEAR(Forces(box).force.z, (1.3f - 1.0f) * kG, 1e-4f);
    // A first fluid that holds none of the part passes the search on.
    scene.room->fluidVolumes.SetElement(0, PlaneFluid(V(0, 0, 1), 1.0f));
    eBspTree* high = eFluidVolume::Cast(scene.room->fluidVolumes.GetElement(0))->GetTree();
    high->planes[0].d = -10.0f;  // fluid only below z = -10
    // The density factor of 2 doubles the lift to 2.6 times the weight. Had both fluids acted in
    // the first check, it would have seen 3.9.
    EXPECT_NEAR(Forces(box).force.z, (2.6f - 1.0f) * kG, 1e-4f);
}

class DynamicFluidForces : public FluidForces {
protected:
    void SetUp() override {
        FluidForces::SetUp();
        fluidTemplate.sizeX = fluidTemplate.sizeY = fluidTemplate.sizeZ = 200.0f;
        fluid.geomTemplate = &fluidTemplate;
        fluid.Initialise(nullptr, 1);
        fluid.scene = &scene.world.scene;
        fluid.SetFlags(geomflags::Active, 0);
    }
    // Clears the flag while the fluid and the scene both still exist; as a member of the derived
    // fixture, the fluid is destroyed before the scene.
    void TearDown() override { fluid.SetFlags(0, geomflags::Active); }
    eDynamicFluidTemplate fluidTemplate;
    eDynamicFluid fluid;
};

TEST_F(DynamicFluidForces, AFluidLinkedIntoTheRoomActs) {
    fluid.SetTransform(kit::Placed(0, 0, -95));  // the surface at z = 5
    fluid.Update(0);
    ASSERT_EQ(fluid.GetRoom(), scene.room);
    eDynamicModel* box = Box(0.0f);
    EXPECT_NEAR(Forces(box).force.z, (1.3f - 1.0f) * kG, 1e-4f);
    EXPECT_TRUE(InFluid(box));
}

TEST_F(DynamicFluidForces, AFluidOutsideRoomsActsOnceMovedOverThePart) {
    fluid.SetTransform(kit::Placed(150, 0, 500));  // its centre in no room: the free ring
    fluid.Update(0);
    ASSERT_EQ(eScene::FindGeomList(&scene.world.scene, &fluid), kFreeGeometryList);
    eDynamicModel* box = Box(0.0f);
    // Within the fluid's x range of 50 to 250, but for now far below its bottom at z = 400.
    BodyOf(box).transform.translation.x = 60.0f;
    Forces(box);
    EXPECT_FALSE(InFluid(box));
    fluid.SetTransform(kit::Placed(150, 0, -95));  // dirty until the search refreshes it
    EXPECT_NEAR(Forces(box).force.z, (1.3f - 1.0f) * kG, 1e-4f);
    EXPECT_TRUE(InFluid(box));
    EXPECT_FALSE(fluid.IsDirty());
}

TEST(BuoyancyAccumulator, FacingAreaWeighsTrianglesTowardTheDirectionInTheBodysFrame) {
    eBuoyancyAccumulator accumulator;
    accumulator.crossSectionArea = 0.5f;
    const cVector3 square[4] = {V(0, 0, 0), V(0, 2, 0), V(0, 2, 2), V(0, 0, 2)};  // 4 units facing +x
    accumulator.AddPolygon(square, 4);
    accumulator.transform = kit::Placed(0, 0, 0, 90);  // the body turned 90 degrees about z
    cVector3 facing;
    facing.SetRotated(V(1, 0, 0), accumulator.transform);
    // The square gives 4 and crossSectionArea adds a fixed 0.5. Unless the direction is turned
    // back into the body's frame, the square is seen edge-on and only 0.5 remains.
    EXPECT_NEAR(accumulator.GetFacingArea(facing), 4.5f, 1e-5f);
    facing.Scale(0.5f);  // not normalised: the length weighs the sum
    EXPECT_NEAR(accumulator.GetFacingArea(facing), 2.5f, 1e-5f);
    facing.Scale(-1.0f);
    // Triangles facing away add nothing rather than subtracting, so just the fixed 0.5 is left.
    EXPECT_NEAR(accumulator.GetFacingArea(facing), 0.5f, 1e-5f);
}

}  // namespace
