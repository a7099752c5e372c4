/*
 * Steps the physics world and compares what comes out with answers worked out by hand. The first
 * tests cover bookkeeping: pool sizes, start-up without a world, the step stamp, queued pushes and
 * what wakes or re-places a sleeper. Small scenes with known mechanics follow, such as free fall,
 * stacks, slopes and a bounce, and last a pile of 200 boxes that loads the pools. World, stamp,
 * counters and biped step are global state, so a test that sets the biped step clears it again
 * after stepping.
 */
#include "engine/physics/ePhysicsWorld.h"

#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Config = eSimulatedControllerConfig;
constexpr uint32_t kNeverSleeps = Config::kNeverSleeps;
constexpr float kGravityImpulse = 9.8f / 60.0f;  // m g dt of a unit mass at 20 ticks and 2 substeps

cVector3 V(float x, float y, float z) { return cVector3{x, y, z, 0.0f}; }
eCollisionBody& BodyOf(eDynamicModel* model) { return kit::PhysicsScene::Body(model); }

// Only normal rows count, so for a body at rest the sum is the impulse that holds it up against
// gravity for one substep. The rows point at their impulses, hence the dereference.
float NormalImpulseSum(const eContactRowBuffer& rows) {
    float sum = 0.0f;
    for (int32_t i = 0; i < rows.count; ++i) {
        if (rows[i].kind == eRowKind::Normal) sum += *rows[i].impulse;
    }
    return sum;
}

// ---- The world and its step

TEST(ePhysicsWorld, DefaultCountsAreAllUsable) {
    kit::PhysicsWorldFixture fixture;
    ePhysicsWorld* world = fixture.world();
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->substepCount, 2);
    EXPECT_EQ(world->passLimit, 10);
    EXPECT_EQ(world->reservedPassCount, 10);
    EXPECT_EQ(world->gravity, 9.8f);
    ePhysicsBroadPhase& broadPhase = world->broadPhase;
    EXPECT_EQ(broadPhase.nodePool.freeCount, 500);
    // Taking nodes until the pool gives null proves that the promised count can really be used,
    // not just that the counter says so.
    for (int32_t i = 0; i < 500; ++i) ASSERT_NE(broadPhase.nodePool.Take(), nullptr) << i;
    EXPECT_EQ(broadPhase.nodePool.Take(), nullptr);
    eContactPair key;
    key.separatingAxis = V(0, 0, 0);
    key.bodyA = key.bodyB = nullptr;
    for (uint32_t i = 0; i < 1000; ++i) {
        // The serial is all that differs between the keys, so each insert needs an entry of its
        // own; the 1001st distinct key, 5000, must then get null.
        key.serialA = i + 1;
        ASSERT_NE(broadPhase.pairTree.Insert(key, false, false), nullptr) << i;
    }
    key.serialA = 5000;
    EXPECT_EQ(broadPhase.pairTree.Insert(key, false, false), nullptr);
    eContactPointPool& points = GetContactPointPool();
    EXPECT_EQ(points.freeCount, 1000);
    for (int32_t i = 0; i < 1000; ++i) ASSERT_NE(points.Take(), nullptr) << i;
    EXPECT_EQ(points.Take(), nullptr);
    EXPECT_LE(fixture.Pool()->allocator->GetUsedBytes(), fixture.Pool()->allocator->capacity);
}

struct AbsurdCounts {
    const char* name;
    uint32_t nodes, pairs, points;
};
// Each row must leave the world unbuilt: a zero count, a count far too big for the pool, and the
// largest uint32_t, where count times item size no longer fits 32 bits.
const AbsurdCounts kAbsurd[] = {
    {"NoNodes", 0, 1000, 1000},
    {"NoPairs", 500, 0, 1000},
    {"MillionsOfPoints", 500, 1000, 50000000},
    {"AllHuge", 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
};
class AbsurdCountsTest : public testing::TestWithParam<AbsurdCounts> {};

TEST_P(AbsurdCountsTest, GiveNoWorldOneLineAndTrue) {
    const AbsurdCounts& c = GetParam();
    // Must come before the fixture, whose constructor creates the world and so causes the one line
    // that is counted.
    kit::PhysicsLogLines log;
    kit::PhysicsWorldFixture fixture(c.nodes, c.pairs, c.points);  // its Create must still say true
    EXPECT_EQ(fixture.world(), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(ePhysicsWorld, AbsurdCountsTest, testing::ValuesIn(kAbsurd),
                         [](const testing::TestParamInfo<AbsurdCounts>& info) { return std::string(info.param.name); });

// Create returns true even when it builds nothing, so callers have to test GetPhysicsWorld() for
// null rather than rely on the result.
TEST(ePhysicsWorld, WithoutItsPoolThereIsNoWorldAndStartUpGoesOn) {
    kit::PhysicsLogLines log;
    SetPhysicsMemPool(nullptr);
    EXPECT_TRUE(ePhysicsWorld::Create());
    EXPECT_EQ(GetPhysicsWorld(), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
    ePhysicsWorld::Destroy();  // harmless without a world
}

struct TickCase {
    int32_t ticks;
    float dt;
};
class TicksToSubsteps : public testing::TestWithParam<TickCase> {};

TEST_P(TicksToSubsteps, GiveTheSubstepLength) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 50), {kNeverSleeps});
    // A tick is 1/600 s and a step has two substeps: 20 ticks give 20/600/2 = 1/60 s, 10 ticks
    // give 1/120 s.
    const float dt = float(GetParam().ticks) * 0.0016666667f / 2.0f;
    EXPECT_NEAR(dt, GetParam().dt, 1e-9f);
    scene.Step(1, GetParam().ticks);
    // Two substeps of gravity: v = 2 g dt exactly as the world rounds it.
    EXPECT_FLOAT_EQ(BodyOf(ball).linearVelocity.z, -(9.8f * dt + 9.8f * dt));
}
INSTANTIATE_TEST_SUITE_P(ePhysicsWorld, TicksToSubsteps,
                         testing::Values(TickCase{20, 1.0f / 60.0f}, TickCase{10, 1.0f / 120.0f}));

// The sphere is never woken, so three steps have nothing to do and the stamp stays at 7 instead of
// moving on by two each time.
TEST(ePhysicsWorld, NothingAwakeQueuedConstrainedOrPairedKeepsTheStamp) {
    kit::PhysicsScene scene;
    scene.AddSphere(0.5f, kit::Placed(0, 0, 5));  // asleep, alone
    SetStepStamp(7);
    scene.Step(3);
    EXPECT_EQ(GetStepStamp(), 7);
}

// A character's body walking into a rigid part: awake, driven by no
// simulated controller, tested as a pair party but not simulated.
struct Walker {
    // The body keeps only a raw pointer to the shape. Declared first, the shape is destroyed last
    // and so outlives the body.
    std::unique_ptr<eShape> shape = kit::MakeSphere(0.5f);
    eCollisionBody body;
    Walker(kit::PhysicsScene& scene, uint32_t mask) {
        body.shape = shape.get();
        body.surface = scene.surfaces[0]->GetHandle();
        body.flags = eCollisionBody::kPairTest;
        body.collisionMask = mask;
        body.transform = kit::Placed(0, 0, 5);
        body.linearVelocity = V(1, 0, 0);
    }
};

// The bipeds' step of the test: one push of the walker onto the touched body,
// the direction from the touched body toward the walker.
eCollisionBody* gPusher = nullptr;
eCollisionBody* gTouched = nullptr;
// Clearing gPusher after the first call keeps it to a single push, however many substeps call this
// function.
void PushOnce(ePhysicsWorld& world, int32_t, float) {
    if (gPusher != nullptr) world.QueueContactPush(gPusher, gTouched, V(0.5f, 0, 5), V(-1, 0, 0));
    gPusher = nullptr;
}

TEST(ePhysicsWorld, ALonePushMakesAFullStepAndItsPairFirst) {
    kit::PhysicsScene scene;
    Walker walker(scene, 1);
    // Centres 1 m apart with radii of 0.5 make the spheres just touch, at (0.5, 0, 5), the point
    // that PushOnce queues.
    eDynamicModel* touched = scene.AddSphere(0.5f, kit::Placed(1, 0, 5));
    ASSERT_TRUE(BodyOf(touched).IsAsleep());
    ASSERT_EQ(BodyOf(touched).pairRing, nullptr);
    gPusher = &walker.body;
    gTouched = &BodyOf(touched);
    SetBipedStep(&PushOnce);
    SetStepStamp(1);
    scene.Step(1);
    // The biped step is global and would otherwise still be called in the tests that run after
    // this one.
    SetBipedStep(nullptr);
    // The push alone, with all simulated bodies asleep, is enough for both substeps to run: the
    // stamp goes from 1 to 3.
    EXPECT_EQ(GetStepStamp(), 3);
    // The push's pair carried its rows; the touched body's own search dropped it again.
    EXPECT_FALSE(BodyOf(touched).IsAsleep());
    EXPECT_GT(BodyOf(touched).linearVelocity.x, 0.0f);  // pushed away from the walker
    EXPECT_EQ(walker.body.pairRing, nullptr);
}

// Walker mask 2 and surface mask 1 share no bit, so the push is refused: neither body gets a pair
// and the sleeper is not woken.
TEST(ePhysicsWorld, APushThatTheMasksRefuseMakesNoPair) {
    kit::PhysicsScene scene;
    Walker walker(scene, 2);  // the surfaces' masks are 1
    eDynamicModel* touched = scene.AddSphere(0.5f, kit::Placed(1, 0, 5));
    gPusher = &walker.body;
    gTouched = &BodyOf(touched);
    SetBipedStep(&PushOnce);
    scene.Step(1);
    SetBipedStep(nullptr);
    EXPECT_EQ(BodyOf(touched).pairRing, nullptr);
    EXPECT_EQ(walker.body.pairRing, nullptr);
    EXPECT_TRUE(BodyOf(touched).IsAsleep());
}

// The stamp skips 0 when it wraps. From 65534 the two substeps give 65535 and then 1; the next
// step gives 2 and 3.
TEST(ePhysicsWorld, TheStampRunsFrom65535To1) {
    kit::PhysicsScene scene;
    scene.AddSphere(0.5f, kit::Placed(0, 0, 50), {kNeverSleeps});
    SetStepStamp(65534);
    scene.Step(1);
    EXPECT_EQ(GetStepStamp(), 1);
    scene.Step(1);
    EXPECT_EQ(GetStepStamp(), 3);
}

TEST(ePhysicsWorld, PushesCloserThanTheToleranceCountOnceAndThe65thIsDropped) {
    kit::PhysicsWorldFixture fixture;
    ePhysicsWorld* world = fixture.world();
    eCollisionBody a, b;
    world->QueueContactPush(&a, &b, V(1, 1, 1), V(1, 0, 0));
    // Two coordinates are off by 0.000005, which counts as the same point even though the
    // direction differs. The push after it is off by 0.0001 and gets an entry of its own.
    world->QueueContactPush(&a, &b, V(1.000005f, 0.999995f, 1), V(0, 1, 0));
    EXPECT_EQ(world->pushCount, 1);
    world->QueueContactPush(&a, &b, V(1, 1, 1.0001f), V(0, 1, 0));
    EXPECT_EQ(world->pushCount, 2);
    // Adds 68 pushes whose points lie 1 m apart, so none merge. With the two already queued that
    // makes 70: 64 are kept and 6 counted as dropped.
    for (int32_t i = 2; i < 70; ++i) world->QueueContactPush(&a, &b, V(float(i), 0, 0), V(1, 0, 0));
    EXPECT_EQ(world->pushCount, 64);
    EXPECT_EQ(GetPhysicsCounters().droppedPushes, 6u);
}

struct SetterCase {
    float operand;
    int32_t stored;
};
class ScriptCounts : public testing::TestWithParam<SetterCase> {};

// Fractions are cut off, not rounded, so 3.7 gives 3, and whatever falls below one becomes 1. NaN
// has no integer value and compares false with every bound, so it needs a case of its own.
TEST_P(ScriptCounts, AreIntegersNeverBelowOne) {
    kit::PhysicsWorldFixture fixture;
    ePhysicsWorld* world = fixture.world();
    world->SetSubstepCount(GetParam().operand);
    world->SetSolverPassLimit(GetParam().operand);
    world->SetReservedPassCount(GetParam().operand);
    EXPECT_EQ(world->substepCount, GetParam().stored);
    EXPECT_EQ(world->passLimit, GetParam().stored);
    EXPECT_EQ(world->reservedPassCount, GetParam().stored);
}
INSTANTIATE_TEST_SUITE_P(ePhysicsWorld, ScriptCounts,
                         testing::Values(SetterCase{0.0f, 1}, SetterCase{-4.0f, 1}, SetterCase{3.7f, 3},
                                         SetterCase{NAN, 1}));

TEST(ePhysicsWorld, ScriptGravityIsItsMagnitude) {
    kit::PhysicsWorldFixture fixture;
    fixture.world()->SetGravity(-9.8f);
    EXPECT_EQ(fixture.world()->gravity, 9.8f);
}

// A sleeper whose fat box dates from when it was awake gets a tight one later, two bodies per
// step. With three of them the first step reaches 0 and 1, and the third has to wait for the
// second step.
TEST(ePhysicsWorld, TwoSleepingBodiesAreRePlacedPerStepInRingOrder) {
    kit::PhysicsScene scene;
    scene.AddSphere(0.5f, kit::Placed(50, 50, 50), {kNeverSleeps});  // keeps the step running
    eDynamicModel* sleepers[3];
    for (int32_t i = 0; i < 3; ++i) {
        sleepers[i] = scene.AddSphere(0.5f, kit::Placed(float(10 * i), 0, 5));
        eRigidBodyController* c = kit::PhysicsScene::Controller(sleepers[i]);
        // The order matters: the bounds must be refreshed while the part is awake and moving, then
        // the part put to sleep, or kFatBoxAsleep would already be set and the step would have
        // nothing to do.
        c->WakePart(0);
        BodyOf(sleepers[i]).linearVelocity = V(0, 0, -1);
        BodyOf(sleepers[i]).RefreshBounds();  // fat, taken awake
        c->PutPartToSleep(0);
        ASSERT_EQ(BodyOf(sleepers[i]).flags & eCollisionBody::kFatBoxAsleep, 0);
    }
    auto tight = [&](int32_t i) { return (BodyOf(sleepers[i]).flags & eCollisionBody::kFatBoxAsleep) != 0; };
    scene.Step(1);
    EXPECT_TRUE(tight(0));
    EXPECT_TRUE(tight(1));
    EXPECT_FALSE(tight(2));
    scene.Step(1);
    EXPECT_TRUE(tight(2));
    cBox shape;
    BodyOf(sleepers[2]).shape->GetBoundingBox(&shape, BodyOf(sleepers[2]).transform);
    // Exact equality is meant: a box taken asleep has no margin around the shape.
    EXPECT_EQ(BodyOf(sleepers[2]).fatBox.max.z, shape.max.z);
}

// A box asleep on a crate, the ground 2 m below: however the crate goes,
// the box wakes and falls to the ground.
enum class CrateRemoval { LeavesTheWorld, MadeNotCollidable, StaticGeometryRemoved };
// Indexed by the enum's value, so the order must match that of CrateRemoval.
const char* const kRemovalNames[] = {"LeavesTheWorld", "MadeNotCollidable", "StaticGeometryRemoved"};
class RemovingTheSupport : public testing::TestWithParam<CrateRemoval> {};

TEST_P(RemovingTheSupport, WakesTheSleeperOnIt) {
    kit::PhysicsScene scene;
    scene.AddGround(5, 5, 0.5f, -2.0f);
    kit::StaticBoxes staticCrate(scene.surfaces[0]->GetHandle());
    eDynamicModel* crate = nullptr;
    if (GetParam() == CrateRemoval::StaticGeometryRemoved) {
        staticCrate.Add(0.5f, 0.5f, 0.5f);
        // A half height of 0.5 centred at -0.5 puts the top face at 0, level with the crate that
        // AddGround makes, so the box starts from the same height in all three cases.
        staticCrate.Place(kit::Placed(0, 0, -0.5f));
    } else {
        crate = scene.AddGround(0.5f, 0.5f, 0.5f);
    }
    eDynamicModel* box = scene.AddBox(0.25f, 0.25f, 0.25f, kit::Placed(0, 0, 0.25f));
    scene.WakeAll();
    scene.Step(5);
    eCollisionBody& body = BodyOf(box);
    ASSERT_TRUE(body.IsAsleep());
    ASSERT_NEAR(body.transform.translation.z, 0.25f, 0.01f);
    switch (GetParam()) {
        case CrateRemoval::LeavesTheWorld: scene.Remove(crate); break;
        case CrateRemoval::MadeNotCollidable: crate->SetFlags(0, geomflags::Collidable); break;
        case CrateRemoval::StaticGeometryRemoved:
            // The boxes go before the world drops the pairs, so nothing of the crate is left for
            // the woken box to land on again.
            staticCrate.items.clear();
            GetPhysicsWorld()->RemoveStaticModelPairs(staticCrate.Geometry());
            break;
    }
    // Checked before the next step: the removal itself has to wake the box, since a sleeping body
    // would not notice that its support is gone.
    EXPECT_FALSE(body.IsAsleep());
    scene.Step(60);
    // The ground's top is at -2 and the half height is 0.25, so the centre ends at -1.75. Falling
    // 2 m takes about 0.64 s; the 60 steps last 2 s and leave time to settle.
    EXPECT_NEAR(body.transform.translation.z, -1.75f, 0.01f);
}
INSTANTIATE_TEST_SUITE_P(ePhysicsWorld, RemovingTheSupport,
                         testing::Values(CrateRemoval::LeavesTheWorld, CrateRemoval::MadeNotCollidable,
                                         CrateRemoval::StaticGeometryRemoved),
                         [](const testing::TestParamInfo<CrateRemoval>& info) {
                             return std::string(kRemovalNames[int(info.param)]);
                         });

// ---- Scenes with known answers (gravity 9.8, 2 substeps, 20 ticks, bodies woken)

TEST(PhysicsScenes, FreeFall) {
    kit::PhysicsScene scene;
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 20));
    scene.WakeAll();
    scene.Step(30);  // 60 substeps of 1/60 s
    EXPECT_NEAR(BodyOf(ball).linearVelocity.z, -9.8f, 9.8f * 1e-4f);
    // Velocity changes before position in each substep, so the drop is 9.8 × (1 + 2 + ... + 60) /
    // 3600 = 9.8 × 1830 / 3600 = 4.98167 m, a little more than the 4.9 m of the continuous
    // formula.
    const float dz = 20.0f - BodyOf(ball).transform.translation.z;
    EXPECT_NEAR(dz, 4.98167f, 4.98167f * 1e-4f);
}

TEST(PhysicsScenes, BoxRestingOnAnImmovableBox) {
    for (const bool neverSleeps : {true, false}) {
        SCOPED_TRACE(neverSleeps ? "never sleeps" : "sleeps");
        kit::PhysicsScene scene;
        scene.AddGround(5, 5, 0.5f);
        eDynamicModel* box = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 0.5f), {neverSleeps ? kNeverSleeps : 0});
        scene.WakeAll();
        eCollisionBody& body = BodyOf(box);
        if (!neverSleeps) {
            // Five steps, a sixth of a second, must be enough for a resting box to fall asleep.
            scene.Step(5);
            EXPECT_TRUE(body.IsAsleep());
            continue;
        }
        // Taken before the first step, so any sinking while the contacts form counts as drift too.
        const cTransform start = body.transform;
        // A minute; the solver applies every change it stores, so nothing
        // creeps beyond float noise (about 3e-6 here).
        for (int32_t frame = 0; frame < 1800; ++frame) {
            scene.Step(1);
            const eContactRowBuffer& rows = GetPhysicsWorld()->GetLastRows();
            ASSERT_EQ(rows.count, 8) << frame;
            // At rest the normal impulses add up to m g dt = 9.8 / 60 = 0.1633 for the unit mass,
            // however they are shared among the four points.
            ASSERT_NEAR(NormalImpulseSum(rows), kGravityImpulse, kGravityImpulse * 0.01f) << frame;
        }
        ASSERT_NE(body.pairRing, nullptr);
        EXPECT_EQ(body.pairRing->pointCount, 4);
        constexpr float kNoise = 1e-5f;
        EXPECT_LT(body.transform.translation.Distance(start.translation), kNoise);
        // Two rows are enough, because the third row of a rotation matrix follows from them.
        EXPECT_TRUE(body.transform.rotation.row0.IsNearlyEqual(start.rotation.row0, kNoise));
        EXPECT_TRUE(body.transform.rotation.row1.IsNearlyEqual(start.rotation.row1, kNoise));
    }
}

// Bodies the broad phase's nodes link, counted without touching the bodies.
int32_t BodiesInTree() {
    // Adds up the whole pool, free nodes included, so a node that is not in use must hold a count
    // of 0. Reading only the nodes keeps the count usable when a body has gone without being
    // unlinked.
    const ePhysicsBroadPhase* broadPhase = GetBroadPhase();
    int32_t count = 0;
    for (int32_t i = 0; i < broadPhase->nodePool.capacity; ++i) count += broadPhase->nodePool.nodes[i].bodyCount;
    return count;
}

TEST(PhysicsScenes, AReinitialisedModelInTheWorldFallsOntoTheGroundAgain) {
    kit::PhysicsScene scene;
    scene.AddGround(5, 5, 0.5f);
    eDynamicModel* box = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 0.5f));
    scene.WakeAll();
    scene.Step(5);
    ASSERT_NE(BodyOf(box).pairRing, nullptr) << "resting on the ground";

    // Its bodies are made anew: the old ones leave the tree and the new ones join it.
    box->SetTransform(kit::Placed(0, 0, 2.0f));
    box->Initialise(nullptr, 1);
    box->Update(0);
    // The new bodies do not carry the scene's surface, so it has to be set again before they meet
    // the ground.
    for (int32_t i = 0; i < box->bodies.GetCount(); ++i) box->bodies[i].surface = scene.surfaces[0]->GetHandle();
    // One for the ground and one for the box: 3 would mean that the old body is still linked, 1
    // that the new one never joined.
    EXPECT_EQ(BodiesInTree(), 2);
    EXPECT_NE(BodyOf(box).node, nullptr);
    EXPECT_TRUE(BodyOf(box).IsDynamic()) << "the active controller drives the new body";
    scene.WakeAll();
    scene.Step(60);
    EXPECT_NEAR(BodyOf(box).transform.translation.z, 0.5f, 0.02f);
    EXPECT_NE(BodyOf(box).pairRing, nullptr);
}

TEST(PhysicsScenes, ACopyOfAModelInTheWorldLeavesTheSourceLinkedWhenItGoes) {
    kit::PhysicsScene scene;
    scene.AddGround(5, 5, 0.5f);
    eDynamicModel* box = scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(0, 0, 2.0f));
    {
        // Lives only in this inner block, so its destructor runs before the checks that follow.
        // The copied body must have no node or pair links, or destroying it would disturb those of
        // the source.
        eDynamicModel copy;
        copy.CopyFrom(box);
        ASSERT_EQ(copy.bodies.GetCount(), 1);
        EXPECT_EQ(copy.bodies[0].node, nullptr);
        EXPECT_EQ(copy.bodies[0].pairRing, nullptr);
    }
    EXPECT_EQ(BodiesInTree(), 2);
    ASSERT_NE(BodyOf(box).node, nullptr);
    scene.WakeAll();
    scene.Step(60);
    EXPECT_NEAR(BodyOf(box).transform.translation.z, 0.5f, 0.02f) << "still meets the ground";
}

TEST(PhysicsScenes, StackOfThreeSpheres) {
    for (const bool neverSleeps : {true, false}) {
        SCOPED_TRACE(neverSleeps ? "never sleeps" : "sleeps");
        kit::PhysicsScene scene;
        scene.AddGround(5, 5, 0.5f);
        eDynamicModel* balls[3];
        for (int32_t i = 0; i < 3; ++i) {
            balls[i] = scene.AddSphere(0.5f, kit::Placed(0, 0, 0.5f + float(i)), {neverSleeps ? kNeverSleeps : 0});
        }
        scene.WakeAll();
        scene.Step(30);
        if (!neverSleeps) {
            for (eDynamicModel* ball : balls) EXPECT_TRUE(BodyOf(ball).IsAsleep());
            continue;
        }
        cVector3 settled[3];
        // The first second is left for the stack to settle; drift is measured only over the nine
        // seconds after it.
        for (int32_t i = 0; i < 3; ++i) settled[i] = BodyOf(balls[i]).transform.translation;
        scene.Step(270);
        // Rows from the ground up: the normal rows of the three contacts.
        const eContactRowBuffer& rows = GetPhysicsWorld()->GetLastRows();
        std::vector<float> impulses;
        for (int32_t i = 0; i < rows.count; ++i) {
            // Dividing by the impulse that carries one ball turns each value into the number of
            // balls resting on that contact.
            if (rows[i].kind == eRowKind::Normal) impulses.push_back(*rows[i].impulse / kGravityImpulse);
        }
        ASSERT_EQ(impulses.size(), 3u);
        // Sorting frees the check from the row order. The ground contact carries three balls, the
        // next two and the top one, so the largest value comes last.
        std::sort(impulses.begin(), impulses.end());
        EXPECT_NEAR(impulses[2], 3.0f, 0.15f);
        EXPECT_NEAR(impulses[1], 2.0f, 0.10f);
        EXPECT_NEAR(impulses[0], 1.0f, 0.05f);
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_LT(BodyOf(balls[i]).transform.translation.Distance(settled[i]), 1e-3f) << i;
        }
    }
}

TEST(PhysicsScenes, ADroppedSphereLeavesItsFirstContactSubstepAtMinusETimesItsApproach) {
    kit::SurfaceValues values;
    values.restitution = 0.5f;
    kit::PhysicsScene scene(values);
    scene.AddGround(5, 5, 0.5f);
    eDynamicModel* ball = scene.AddSphere(0.5f, kit::Placed(0, 0, 1.5f), {kNeverSleeps});
    scene.WakeAll();
    eCollisionBody& body = BodyOf(ball);
    // Steps single substeps, because a full step runs two and could hide the velocity right after
    // the first contact. A fall of 1 m takes about 27 substeps, so 120 are plenty.
    for (int32_t substep = 0; substep < 120; ++substep) {
        // Read before the substep, so the gravity of the contact substep is not part of the
        // approach speed that the bounce is measured against.
        const float approach = body.linearVelocity.z;
        kit::PhysicsScene::Substep(1.0f / 60.0f);
        // A pair can exist before the shapes touch; only a pair with points counts as contact.
        if (body.pairRing != nullptr && body.pairRing->pointCount > 0) {
            EXPECT_LT(approach, -0.65334f);  // fast enough to bounce
            EXPECT_NEAR(body.linearVelocity.z, -0.5f * approach, 1e-4f);
            return;
        }
    }
    FAIL() << "the sphere never touched the ground";
}

struct SlopeCase {
    const char* name;
    bool sphere;
    float degrees;
    float friction;
    int32_t frames;
    float acceleration;  // down the slope; negative: at most that creep
};
// A box holds while tan(angle) is below the friction: tan 20° = 0.364 is under 0.5, tan 35° =
// 0.700 is not. The sliding box gets 9.8 × (sin 35° - 0.5 × cos 35°) = 1.607, and a solid sphere
// rolling without slip 5/7 × 9.8 × sin 20° = 2.394.
const SlopeCase kSlopes[] = {
    {"BoxHoldsAt20", false, 20.0f, 0.5f, 150, -1e-3f},
    {"BoxSlidesAt35", false, 35.0f, 0.5f, 60, 1.607f},
    {"SphereRollsAt20", true, 20.0f, 1.0f, 60, 2.394f},
};
class Slopes : public testing::TestWithParam<SlopeCase> {};

TEST_P(Slopes, MoveDownTheSlopeAsFrictionAllows) {
    const SlopeCase& c = GetParam();
    kit::SurfaceValues values;
    values.friction = c.friction;
    // Rolling friction would slow the sphere and spoil the 5/7 factor of its expected
    // acceleration.
    values.rollingFriction = 0.0f;
    kit::PhysicsScene scene(values);
    eDynamicModel* ground = scene.AddGround(50, 50, 0.5f, 0.0f, c.degrees);
    const cMatrix3& slope = BodyOf(ground).transform.rotation;
    cTransform pose = BodyOf(ground).transform;
    // Half a metre along the slope's normal puts the box's bottom face, or the sphere's lowest
    // point, right on the surface, so there is no drop at the start.
    pose.translation.SetScaled(slope.row2, 0.5f);
    eDynamicModel* model =
        c.sphere ? scene.AddSphere(0.5f, pose, {kNeverSleeps}) : scene.AddBox(0.5f, 0.5f, 0.5f, pose, {kNeverSleeps});
    scene.WakeAll();
    const cVector3 start = BodyOf(model).transform.translation;
    // Down the slope: the gravity direction within the slope's plane.
    cVector3 down;
    // Takes the part along the normal out of straight down: the dot product of (0, 0, -1) with the
    // normal is -row2.z, so removing it means adding row2 times row2.z. The rest has length
    // sin(angle) and must be normalised.
    down.SetAddScaled(V(0, 0, -1), slope.row2, slope.row2.z);
    down.Normalise();
    scene.Step(c.frames);
    cVector3 moved;
    moved.SetSubtract(BodyOf(model).transform.translation, start);
    const float travelled = moved.Dot(down);
    const float seconds = float(c.frames) / 30.0f;
    if (c.acceleration < 0.0f) {
        EXPECT_LT(std::fabs(travelled), -c.acceleration);
    } else {
        // From rest the distance is a t² / 2, so a = 2 s / t². The box at 35° covers about 3.2 m
        // in its 2 s, well within the ground's 50 m half width.
        EXPECT_NEAR(2.0f * travelled / (seconds * seconds), c.acceleration, c.acceleration * 0.05f);
    }
}
INSTANTIATE_TEST_SUITE_P(PhysicsScenes, Slopes, testing::ValuesIn(kSlopes),
                         [](const testing::TestParamInfo<SlopeCase>& info) { return std::string(info.param.name); });

TEST(PhysicsScenes, ASpunSubstepMovesBodyPointsByTheirPointVelocity) {
    kit::PhysicsScene scene;
    eDynamicModel* box = scene.AddBox(0.5f, 1.0f, 0.25f, kit::Placed(0, 0, 20, 30, 20, 10), {kNeverSleeps});
    scene.WakeAll();
    eRigidBodyController* controller = kit::PhysicsScene::Controller(box);
    // With gravity on, the substep would add to the linear velocity after GetPointVelocity was
    // read, and the two would no longer agree.
    controller->noGravity = 1;
    eCollisionBody& body = BodyOf(box);
    body.angularVelocity = V(0.03f, -0.02f, 0.1f);
    body.linearVelocity = V(0.5f, 0, 0);
    const float dt = 1.0f / 60.0f;
    for (const cVector3& local : {V(0.5f, 1.0f, 0.25f), V(-0.5f, 0.3f, 0), V(0, 0, -0.25f)}) {
        cVector3 before, after, velocity;
        before.SetTransformed(local, body.transform);
        controller->GetPointVelocity(0, before, &velocity);
        // Only the pose is put back after each point, so all three start from the same place; the
        // velocities simply carry over.
        const cTransform saved = body.transform;
        kit::PhysicsScene::Substep(dt);
        after.SetTransformed(local, body.transform);
        cVector3 moved;
        moved.SetSubtract(after, before);
        velocity.Scale(dt);
        // A turning point follows an arc, not a line. The difference is about w² r dt² / 2 =
        // 0.0113 × 1.15 / 7200 = 0.0000018 m, well under the tolerance.
        EXPECT_TRUE(moved.IsNearlyEqual(velocity, 1e-5f))
            << moved.x << " " << moved.y << " " << moved.z << " / " << velocity.x << " " << velocity.y << " " << velocity.z;
        body.transform = saved;
    }
}

}  // namespace

namespace {

// 200 unit boxes face to face, 10 × 10 × 2, never sleeping, on a ground;
// the counts sized for them, with points contact points unless 0.
struct Pile {
    static eConfigValues Sized(uint32_t points) {
        eConfigValues sized;
        // 200 boxes and the ground make 201 bodies.
        sized.SizePhysicsFor(201);
        if (points != 0) sized.physicsContactPoints = points;
        return sized;
    }
    explicit Pile(uint32_t points = 0) : Pile(Sized(points)) {}
    // The scene takes its pool counts when it is constructed, so they must be ready before the
    // body of this constructor adds anything.
    explicit Pile(const eConfigValues& counts)
        : scene(kit::SurfaceValues{}, kit::Box(-100, -100, -100, 100, 100, 100), counts.physicsNodes,
                counts.physicsPairs, counts.physicsContactPoints) {
        scene.AddGround(20, 20, 0.5f);
        for (int32_t z = 0; z < 2; ++z) {
            for (int32_t y = 0; y < 10; ++y) {
                for (int32_t x = 0; x < 10; ++x) {
                    boxes.push_back(scene.AddBox(0.5f, 0.5f, 0.5f, kit::Placed(float(x), float(y), 0.5f + float(z)),
                                                 {kNeverSleeps}));
                    // Kept in step with boxes: entry i is the starting height of box i, which
                    // MostSunk and the tests rely on.
                    heights.push_back(0.5f + float(z));
                }
            }
        }
        scene.WakeAll();
    }
    // The most any centre sank below where it started.
    float MostSunk() const {
        // Starting from 0 means that a pile whose boxes only rise reports no sinking instead of a
        // negative value.
        float most = 0.0f;
        for (size_t i = 0; i < boxes.size(); ++i) {
            most = std::max(most, heights[i] - BodyOf(boxes[i]).transform.translation.z);
        }
        return most;
    }
    kit::PhysicsScene scene;
    std::vector<eDynamicModel*> boxes;
    std::vector<float> heights;
};

TEST(PhysicsPools, ASizedPileHoldsWithNothingRefused) {
    kit::PhysicsLogLines log;
    Pile pile;
    pile.scene.Step(120);
    const ePhysicsCounters& counters = GetPhysicsCounters();
    // The counts are unsigned and cannot cancel out, so a sum of 0 means that no pair, point or
    // row was refused.
    EXPECT_EQ(counters.pairTreeFull + counters.missingPoints + counters.droppedRows, 0u);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_LT(pile.MostSunk(), 0.05f);
}

// 100 points are far too few for 200 boxes. The shortage may cost rows but not support: over 120
// steps, 4 s, no box may sink 5 cm.
TEST(PhysicsPools, TooFewContactPointsAreReportedEachFrameAndNoBoxFallsThrough) {
    kit::PhysicsLogLines log;
    Pile pile(100);
    // Three rows for each of the 100 points would be only 300, so the buffer stays at its least
    // size.
    EXPECT_EQ(GetPhysicsWorld()->GetLastRows().capacity, eContactRowBuffer::kLeastCapacity);
    for (int32_t frame = 0; frame < 120; ++frame) {
        // Emptied every frame, so the check proves one line per frame. It also guarantees that
        // entry 0 exists after the loop, holding the last frame's report.
        log.lines.clear();
        pile.scene.Step(1);
        ASSERT_EQ(log.lines.size(), 1u) << frame;
    }
    EXPECT_NE(log.lines[0].find("contact-point pool"), std::string::npos) << log.lines[0];
    EXPECT_NE(log.lines[0].find("row buffer"), std::string::npos) << log.lines[0];
    EXPECT_GT(GetPhysicsCounters().droppedRows, 0u);
    // Each bottom box stands on the ground (its top face at 0), each top box on a bottom box.
    for (size_t i = 0; i < pile.boxes.size(); ++i) {
        EXPECT_GT(BodyOf(pile.boxes[i]).transform.translation.z, pile.heights[i] - 0.05f) << i;
    }
}

TEST(PhysicsPools, TheRowBufferFollowsTheContactPointCount) {
    for (const uint32_t points : {100u, 4020u}) {
        kit::PhysicsWorldFixture fixture(500, 1000, points);
        ASSERT_NE(fixture.world(), nullptr);
        // Three rows per contact point, but never under 1500: 100 points would need 300 and get
        // 1500, while 4020 points get 12060.
        EXPECT_EQ(fixture.world()->GetLastRows().capacity, std::max(1500, 3 * int32_t(points)));
    }
}

}  // namespace
