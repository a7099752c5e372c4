/*
 * Checks how a keyframed controller moves its bodies to given targets: the velocities it derives,
 * when a body rests or wakes, what happens to its broad-phase box and pairs, and how resting
 * neighbours are woken. Most tests use a fixture with two bare bodies in a real world; they set
 * the flags by hand, insert the body, cull its pairs where neighbours matter, and then call
 * DriveBody. The tests at the end need no world and cover point velocity, ignored pushes and the
 * ground offset.
 */
#include "engine/physics/eKeyframedController.h"
#include "engine/physics/eShape.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A unit cube around its origin.
class CubeShape final : public eShape {
public:
    void CopyFrom(const cBase*) override {}
    void GetBoundingBox(cBox* out, const cTransform& x) const override {
        out->min = cVector3{x.translation.x - 1, x.translation.y - 1, x.translation.z - 1, 0};
        out->max = cVector3{x.translation.x + 1, x.translation.y + 1, x.translation.z + 1, 0};
    }
    void ProjectOntoAxis(const cVector3& axis, const cTransform& x, float* lo, float* hi) const override {
        const float d = axis.Dot(x.translation);
        *lo = d - 0.5f;
        *hi = d + 0.5f;
    }
};

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }

// Two bare bodies of the controller's array in a real world, as parts of a placed model.
class KeyframedDrive : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bodies.Resize(2));
        for (int i = 0; i < 2; ++i) {
            bodies[i].shape = &shape;
            bodies[i].model = kit::FakeModel(100 + i);
            bodies[i].surface = scene.surfaces[0]->GetHandle();
            bodies[i].collisionMask = 1;
        }
        controller.bodies = &bodies;
    }
    void TearDown() override {
        // A test may have destroyed the world, and then there is no broad phase to leave.
        // Otherwise both bodies are taken out here, while scene, shape and array still exist; a
        // body left in would be referred to after its memory is gone. RemoveBody is also called
        // for bodies that were never inserted.
        if (GetPhysicsWorld() == nullptr) return;
        for (int i = 0; i < 2; ++i) broadPhase().RemoveBody(&bodies[i]);
    }
    ePhysicsBroadPhase& broadPhase() { return GetPhysicsWorld()->broadPhase; }
    kit::PhysicsScene scene;
    kit::PlacedModelCalls placed;
    CubeShape shape;
    cArray<eCollisionBody> bodies;
    eKeyframedController controller;
};

TEST_F(KeyframedDrive, UnmovedBodyComesToRestAndKeepsItsPlacement) {
    // The ball's lowest point is 1.2 - 0.5 = 0.7, below the top of the body's bounding box at 1,
    // so the cull finds a pair although the shapes do not touch.
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 1.2f));  // resting, simulated
    eCollisionBody& body = bodies[0];
    body.flags = eCollisionBody::kMoved;
    body.linearVelocity = V(1, 2, 3);
    body.angularVelocity = V(4, 5, 6);
    broadPhase().InsertBody(&body);
    broadPhase().CullPairs(&body);
    ASSERT_NE(body.pairRing, nullptr);
    ASSERT_EQ(body.pairRing->flags & eContactPair::kSleeping, 0);
    // The target equals the current transform, so there is no motion to make: both velocities must
    // drop to zero and the body goes to rest.
    controller.DriveBody(0, body.transform, 20);
    EXPECT_EQ(body.linearVelocity.x, 0.0f);
    EXPECT_EQ(body.angularVelocity.z, 0.0f);
    EXPECT_TRUE(body.IsAsleep());
    // Re-filed with the resting ball, and placed again with the tight box of a resting body.
    EXPECT_NE(body.pairRing->flags & eContactPair::kSleeping, 0);
    EXPECT_NE(body.flags & eCollisionBody::kFatBoxAsleep, 0);
    EXPECT_EQ(body.fatBox.max.x, 1.0f);

    // Already resting with its tight box: the placement is left alone.
    body.fatBox.max.x = 2.0f;
    // The 2.0 written above is a marker. Placing the body again would bring the box back to 1.0,
    // so finding 2.0 afterwards shows that a resting body is skipped.
    controller.DriveBody(0, body.transform, 20);
    EXPECT_EQ(body.fatBox.max.x, 2.0f);
    EXPECT_TRUE(kit::PhysicsScene::Body(ball).IsAsleep());
}

TEST_F(KeyframedDrive, MovedBodyGetsTheVelocitiesToItsTarget) {
    eCollisionBody& body = bodies[1];
    body.flags = eCollisionBody::kMoved;
    cTransform target;
    target.SetIdentity();
    target.translation = V(1.0f, 0.0f, -2.0f);
    target.rotation.SetFromAxisAngle(V(0, 0, 1), 30.0f);
    controller.DriveBody(1, target, 10);
    // Ten ticks last 1/60 s, so s is 60: moving 1 along x gives a speed of 60, and -2 along z
    // gives -120.
    const float s = 1.0f / (10.0f * 0.0016666667f);
    EXPECT_FLOAT_EQ(body.linearVelocity.x, 1.0f * s);
    EXPECT_FLOAT_EQ(body.linearVelocity.z, -2.0f * s);
    EXPECT_NEAR(body.angularVelocity.z, 15.0f, 1e-3f);  // axis x angle / 2, in degrees
    EXPECT_NEAR(body.angularVelocity.x, 0.0f, 1e-5f);
    EXPECT_EQ(body.transform.translation.z, -2.0f);
    EXPECT_EQ(body.flags & (eCollisionBody::kAsleep | eCollisionBody::kMoved), eCollisionBody::kMoved);
    EXPECT_EQ(body.node, nullptr);  // not in the tree: placement leaves it out

    // Not in the world: the velocities stay as they were; with no ticks the speed is 0.
    body.flags = 0;
    body.linearVelocity = V(9, 9, 9);
    target.translation = V(5, 0, 0);
    controller.DriveBody(1, target, 10);
    EXPECT_EQ(body.linearVelocity.x, 9.0f);
    body.flags = eCollisionBody::kMoved;
    target.translation = V(6, 0, 0);
    // Zero ticks would mean dividing by zero, so the speed must come out as 0 although the target
    // has moved from 5 to 6.
    controller.DriveBody(1, target, 0);
    EXPECT_EQ(body.linearVelocity.x, 0.0f);
}

TEST_F(KeyframedDrive, RestingBodyThatMovesWakesRestingSimulatedNeighbours) {
    eDynamicModel* resting = scene.AddSphere(0.5f, kit::Placed(0, 0, 1.2f));
    eDynamicModel* awake = scene.AddSphere(0.5f, kit::Placed(1.2f, 0, 0), {eSimulatedControllerConfig::kNeverSleeps});
    eCollisionBody& body = bodies[0];
    body.flags = eCollisionBody::kMoved | eCollisionBody::kAsleep;
    broadPhase().InsertBody(&body);
    // The cull comes before the drive because the neighbours are reached through the pairs it
    // creates. The move of 0.1 still leaves a gap to the sphere above (0.6 against 0.7), so the
    // waking does not depend on touching.
    broadPhase().CullPairs(&body);
    cTransform target = body.transform;
    target.translation = V(0, 0, 0.1f);
    controller.DriveBody(0, target, 20);
    EXPECT_FALSE(kit::PhysicsScene::Body(resting).IsAsleep());
    EXPECT_FALSE(kit::PhysicsScene::Body(awake).IsAsleep());
    EXPECT_EQ(body.flags & (eCollisionBody::kAsleep | eCollisionBody::kMoved), eCollisionBody::kMoved);
}

TEST_F(KeyframedDrive, PairsFoundWhileStillRestingFollowTheBodysWaking) {
    eDynamicModel* resting = scene.AddSphere(0.5f, kit::Placed(10, 0, 0));
    // CubeShape has no collision routines of its own, and this test needs a real contact for the
    // narrow phase to wake the sphere. At x = 9 the box ends at 10 and the sphere starts at 9.5,
    // an overlap of 0.5.
    auto box = kit::MakeBox(1, 1, 1);  // collides for real
    eCollisionBody& body = bodies[0];
    body.shape = box.get();
    body.flags = eCollisionBody::kMoved | eCollisionBody::kAsleep;
    broadPhase().InsertBody(&body);
    ASSERT_EQ(body.pairRing, nullptr);
    cTransform target = body.transform;
    target.translation = V(9, 0, 0);  // onto the resting sphere: its pair comes with the placement
    controller.DriveBody(0, target, 20);
    ASSERT_NE(body.pairRing, nullptr);
    EXPECT_EQ(body.pairRing->flags & eContactPair::kSleeping, 0);  // the narrow phase will reach it
    scene.Step(1);
    EXPECT_FALSE(kit::PhysicsScene::Body(resting).IsAsleep());
    // The box is a local and is destroyed before TearDown runs, so the removal there would come
    // too late.
    broadPhase().RemoveBody(&body);  // before its shape goes
}

TEST_F(KeyframedDrive, WorksWithoutAWorld) {
    // Without a world the body can't be re-filed or placed, but its transform must still follow
    // the target.
    ePhysicsWorld::Destroy();
    bodies[0].flags = eCollisionBody::kAsleep;
    cTransform target = bodies[0].transform;
    target.translation = V(3, 0, 0);
    controller.DriveBody(0, target, 20);
    EXPECT_EQ(bodies[0].transform.translation.x, 3.0f);
    controller.DriveBody(5, target, 20);  // outside the array: nothing
    controller.DriveBody(-1, target, 20);
}

TEST_F(KeyframedDrive, PlacementKeepsBoundsThatStillHoldTheShape) {
    eCollisionBody& body = bodies[0];
    body.flags = eCollisionBody::kMoved;
    broadPhase().InsertBody(&body);
    // Bounds of 3 are wider than the shape's 1, so the first update has no reason to touch them.
    // At x = 5 the shape reaches 6, outside the box, and only then is it rebuilt.
    body.fatBox.min = V(-3, -3, -3);
    body.fatBox.max = V(3, 3, 3);
    body.UpdatePlacement();
    EXPECT_EQ(body.fatBox.max.x, 3.0f);
    body.transform.translation = V(5, 0, 0);
    body.UpdatePlacement();
    EXPECT_FLOAT_EQ(body.fatBox.max.x, 6.1f);  // the shape's bounds and the awake margin
    EXPECT_NE(body.node, nullptr);
}

TEST(eKeyframedController, ReportsItsPartsMotionAndIgnoresPushes) {
    cArray<eCollisionBody> bodies;
    ASSERT_TRUE(bodies.Resize(1));
    // The array has one element but its part index is 2, so the calls below succeed only if the
    // controller searches by part index and does not use the number as an array position.
    bodies[0].partIndex = 2;
    bodies[0].transform.translation = V(1, 0, 0);
    bodies[0].transform.rotation.SetFromAxisAngle(V(0, 0, 1), 90.0f);  // body x is world y
    bodies[0].angularVelocity = V(0, 0, 2);
    bodies[0].linearVelocity = V(0, 0, 0);
    eKeyframedController controller;
    controller.bodies = &bodies;
    cVector3 v;
    // The point is the body's own origin, so turning adds nothing and the result is the zero
    // linear velocity. One unit further out, a turn rate of 2 gives 2 x 1 = 2 along y.
    controller.GetPointVelocity(2, V(1, 0, 0), &v);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 0.0f, 1e-6f);
    controller.GetPointVelocity(2, V(2, 0, 0), &v);  // one unit out along x, turning about z
    EXPECT_NEAR(v.y, 2.0f, 1e-5f);
    EXPECT_NEAR(v.x, 0.0f, 1e-5f);

    controller.SetPosition(2, V(5, 5, 5));
    controller.AddVelocity(2, V(5, 5, 5), V(0, 0, 0));
    controller.SetCollisionMask(7);
    EXPECT_EQ(bodies[0].transform.translation.x, 1.0f);
    EXPECT_EQ(controller.GetCollisionMask(), 0u);
    // The outputs start at 1, so a zero sum shows that they were written. Zero inverse mass and
    // inertia mean that no impulse can move the body.
    float inverseMass = 1.0f, inertia[3] = {1, 1, 1};
    controller.GetInverseMass(2, &inverseMass, inertia);
    EXPECT_EQ(inverseMass + inertia[0] + inertia[1] + inertia[2], 0.0f);
}

// FindByName is a plain function with no state of its own, so the body it should return is handed
// over through this global. The test has to set it before asking for the offset.
eCollisionBody* gFound = nullptr;
eCollisionBody* FindByName(eDynamicModel*, const cNameKey& name) {
    return std::string(name.text) == "foot" ? gFound : nullptr;
}

TEST(eKeyframedController, GroundOffsetIsTheActivePartsLowestPoint) {
    CubeShape shape;
    eCollisionBody body;
    body.shape = &shape;
    gFound = &body;
    // The call table is shared by the whole process, so it is saved here and put back at the end
    // for the tests that follow.
    const ePhysicsModelCalls saved = GetPhysicsModelCalls();
    ePhysicsModelCalls calls;
    calls.findBody = &FindByName;
    SetPhysicsModelCalls(calls);
    eKeyframedControllerTemplate t;
    ASSERT_TRUE(t.partList.Resize(2));
    auto* foot = new eKeyframedControllerConfig;
    foot->name.SetText("foot");
    t.partList.SetElement(0, foot);
    auto* other = new eKeyframedControllerConfig;
    other->name.SetText("hand");
    t.partList.SetElement(1, other);
    eKeyframedController controller;
    controller.controllerTemplate = &t;
    controller.model = reinterpret_cast<eDynamicModel*>(&body);  // only passed back to the call table
    // The active part is still the first, "foot". Its shape projects down to -0.5 from an origin
    // at 0, which gives an offset of 0.5; a part without a body or past the list gives 0.
    EXPECT_EQ(controller.GetGroundOffset(), 0.5f);
    controller.activePart = 1;  // no body of that name
    EXPECT_EQ(controller.GetGroundOffset(), 0.0f);
    controller.activePart = 2;  // beyond the part list
    EXPECT_EQ(controller.GetGroundOffset(), 0.0f);
    SetPhysicsModelCalls(saved);
}

}  // namespace
