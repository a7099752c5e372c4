/*
 * Drives the biped controller through small built scenes and checks where it ends up, what it
 * reports about its ground and what it leaves in the physics world. Movement cases run on a
 * parameterized fixture, so the same walk is simulated at two frame lengths and must meet the same
 * limits. Cases about a single step, shape switching or world membership use a plain fixture or a
 * local scene. The last cases leave the scene aside and pass configuration, template and
 * controller records through memory streams. Expected positions follow from the shape sizes, with
 * a character placed by its centre rather than its feet.
 */
#include "engine/physics/eBipedController.h"

#include "cCore/cMath.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObjectStream.h"
#include "engine/geometry/eDynamicModel.h"
#include "engine/geometry/eHeightmap.h"
#include "engine/geometry/eHeightmapTemplate.h"
#include "engine/geometry/eStaticModel.h"
#include "engine/physics/eCapsuleShape.h"
#include "engine/physics/eKeyframedController.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSphereShape.h"
#include "engine/world/eSurface.h"
#include "tests/engine/physics/TerrainFixtures.h"
#include "tests/game/script/CountingAllocator.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// The fourth component is set to zero, so vectors made here differ only in x, y and z.
cVector3 V(float x, float y, float z) {
    return {x, y, z, 0.0f};
}

// The hash is computed after the text is set, since it belongs to that text; the records cases
// compare such a key with one read back from a stream.
cNameKey Name(const char* text) {
    cNameKey key;
    key.SetText(text);
    key.ComputeHash();
    return key;
}

// Returns a copy, so a position taken before a walk can be compared with one taken after it.
cVector3 Position(const eBipedController* biped) {
    cVector3 p;
    biped->GetPosition(0, &p);
    return p;
}

// The capsule of the benchmark characters: r 0.3, h 0.5, its lowest point 0.8 below its centre.
constexpr float kStand = 0.8f;

// The parameter is the length of a frame in ticks, 600 of them to the second. Durations in the
// cases are given in seconds or in framesPerSecond, so both parameters simulate the same time in a
// different number of steps.
class Bipeds : public testing::TestWithParam<int32_t> {
protected:
    kit::BipedScene scene;
    int32_t ticks = GetParam();
    // 20 ticks give 30 frames a second and 10 ticks give 60. The division is whole, so a parameter
    // has to divide 600 evenly for the durations to hold.
    int32_t framesPerSecond = 600 / GetParam();

    // The position is that of the capsule's centre: to stand on ground of height h it has to be
    // placed at h + kStand. The slope limit is in degrees, and the ramps of 45 and 55 lie on
    // either side of its default.
    eBipedController* AddCharacter(const cVector3& at, float slopeLimit = 50.0f) {
        return scene.AddBiped(kit::MakeCapsule(0.3f, 0.5f), kit::Placed(at.x, at.y, at.z), 80.0f, slopeLimit);
    }
    // Runs whole frames and drops a fraction: 0.5 seconds are 15 frames of 20 ticks or 30 frames
    // of 10.
    void Walk(eBipedController* biped, const cVector3& velocity, float seconds) {
        scene.Walk(biped, velocity, int32_t(seconds * float(framesPerSecond)), ticks);
    }
};

// Two seconds without velocity must neither creep sideways nor build up falling speed, while the
// desired heading is still taken over.
TEST_P(Bipeds, StandingStillOnFlatGroundStays) {
    scene.AddFloor(V(0, 0, 0));
    eBipedController* biped = AddCharacter(V(0.3f, 0.2f, kStand));
    ASSERT_NE(biped, nullptr);
    cMatrix3 facing;
    facing.SetFromHeading(30.0f);
    biped->SetDesiredRotation(facing);
    Walk(biped, V(0, 0, 0), 2.0f);
    const cVector3 p = Position(biped);
    EXPECT_NEAR(p.x, 0.3f, 1e-5f);
    EXPECT_NEAR(p.y, 0.2f, 1e-5f);
    EXPECT_NEAR(p.z, kStand, 1e-4f);
    EXPECT_TRUE(biped->IsGrounded());
    EXPECT_FALSE(biped->IsFalling());
    EXPECT_EQ(biped->verticalSpeed, 0.0f);
    cTransform t;
    biped->GetTransform(0, &t);
    EXPECT_NEAR(t.rotation.GetHeading(), 30.0f, 1e-3f);
}

TEST_P(Bipeds, AWalkableSlopeIsClimbedAndStoodOn) {
    scene.AddFloor(V(-4, 0, 0));
    scene.AddRamp(45, V(0, 0, 0), 6, 4);
    eBipedController* biped = AddCharacter(V(-2, 0, kStand));
    Walk(biped, V(2, 0, 0), 3.0f);
    const cVector3 up = Position(biped);
    EXPECT_GT(up.x, 1.0f);
    // The 45 degree surface is as high as x. The rounded end touches beside the lowest point, so
    // the centre rests about 0.5 + 0.3 / cos 45 = 0.92 above it; the check asks for more than 0.7.
    EXPECT_GT(up.z, kStand + up.x - 0.1f);  // on the slope, not under it
    // The reference position is taken after half a second of rest, so that the end of the climb is
    // not counted as sliding in the five seconds that follow.
    Walk(biped, V(0, 0, 0), 0.5f);
    const cVector3 stood = Position(biped);
    Walk(biped, V(0, 0, 0), 5.0f);
    const cVector3 later = Position(biped);
    EXPECT_LT(std::fabs(later.x - stood.x) + std::fabs(later.z - stood.z), 1e-3f);
    EXPECT_FALSE(biped->IsSliding());
}

// A placed heightmap of the terrain fixtures' hill: 4 x 4 patches of quads
// 0.75 about the origin (-6 to 6), every patch of the scene's surface 0.
class HillHeightmap {
public:
    // Declared first and so destroyed last: the template points at the shape in here, and the
    // heightmap at the template.
    terrain::Heightmap data{4, 0.75f, &terrain::Hill};
    eHeightmapTemplate heightmapTemplate;
    eHeightmap heightmap;

    // Fills the template and its patches before handing it to the heightmap, and switches the
    // heightmap to active and collidable last, when its radius, scene and transform are in place.
    explicit HillHeightmap(kit::BipedScene& scene) {
        heightmapTemplate.patchesPerSide = 4;
        // Vertices per side: 4 patches of 4 quads share their border vertices, which makes 17. The
        // shape's own height array instead keeps 25 vertices for each patch, borders repeated.
        heightmapTemplate.size = 4 * 4 + 1;
        heightmapTemplate.cellSize = 0.75f;
        // The hill's peak, reached at the origin where the exponential is 1.
        heightmapTemplate.maxHeight = 1.5f;
        EXPECT_TRUE(heightmapTemplate.patches.Resize(16));
        for (int32_t p = 0; p < 16; ++p) {
            eHeightmapPatch& patch = heightmapTemplate.patches[p];
            patch.surface = scene.surfaces[0]->GetHandle();
            patch.maxHeight = 1.5f;
        }
        heightmapTemplate.shape = &data.shape;  // lent: taken back before the template goes
        heightmap.SetHeightmapTemplate(&heightmapTemplate);
        heightmap.radius = heightmapTemplate.GetBoundingRadius();
        heightmap.scene = scene.Scene();
        heightmap.SetTransform(TransformIdentity());
        heightmap.SetFlags(geomflags::Active | geomflags::Collidable, 0);
    }
    // This body runs before the members are destroyed, so the heightmap is switched off and the
    // shape pointer cleared while all three still exist. The object is a local of the test body,
    // so the fixture's scene outlives it.
    ~HillHeightmap() {
        heightmap.SetFlags(0, geomflags::Collidable | geomflags::Active);
        heightmapTemplate.shape = nullptr;
    }
};

// Up one side of the hill, over its top and down the other: the capsule's
// lowest point stays on the surface (a little above on the slopes, where the
// rounded end touches beside it), never under it, and the biped stays grounded.
TEST_P(Bipeds, AHeightmapHillIsWalkedUpAndDown) {
    HillHeightmap hill(scene);
    // Starts 0.01 clear of the ground: the hill is about 0.20 high here, which puts the centre
    // near 1.01. The short rest below lets the capsule settle before gaps are measured.
    eBipedController* biped = AddCharacter(V(-5.0f, 0.2f, terrain::Hill(-5.0f, 0.2f) + kStand + 0.01f));
    ASSERT_NE(biped, nullptr);
    Walk(biped, V(0, 0, 0), 0.2f);
    // The gap limits start outside the accepted band on the opposite side, so the checks fail if
    // the loop records nothing.
    float highest = 0.0f, lowestGap = 1.0f, highestGap = -1.0f;
    int32_t airborne = 0;
    // Five seconds at speed 2 cover at most 10 units, from -5 to 5, which stays on the heightmap's
    // -6 to 6.
    for (int32_t i = 0; i < 5 * framesPerSecond; ++i) {
        scene.Walk(biped, V(2, 0, 0), 1, ticks);
        const cVector3 p = Position(biped);
        // Measured straight below the centre. On the hill's steepest part, a slope of about 0.36,
        // a resting capsule shows a gap of roughly 0.3 * (sqrt(1 + 0.36 * 0.36) - 1) = 0.02, well
        // within the 0.06 allowed.
        const float gap = p.z - kStand - terrain::Hill(p.x, p.y);
        lowestGap = std::min(lowestGap, gap);
        highestGap = std::max(highestGap, gap);
        highest = std::max(highest, p.z - kStand);
        airborne += biped->IsGrounded() ? 0 : 1;
    }
    const cVector3 end = Position(biped);
    EXPECT_GT(end.x, 4.0f) << "over the top and down";
    EXPECT_GT(highest, 1.4f) << "up to the top";
    EXPECT_GT(lowestGap, -0.03f) << "sank into the hill";
    EXPECT_LT(highestGap, 0.06f) << "left the surface";
    EXPECT_LE(airborne, 2) << "frames off the ground";
}

TEST_P(Bipeds, ASteepSlopeSlidesTheBipedDown) {
    scene.AddFloor(V(-4, 0, -4));
    scene.AddRamp(55, V(0, 0, 0), 4, 4);
    // 1.428148 is the tangent of 55 degrees, so the product is the ramp's height under x = 2.5.
    eBipedController* biped = AddCharacter(V(2.5f, 0, 2.5f * 1.428148f + 0.9f));
    bool sliding = false;
    for (int32_t i = 0; i < framesPerSecond; ++i) {
        scene.Walk(biped, V(0, 0, 0), 1, ticks);
        // Latched over the frames, because the biped need not still be sliding in the last one.
        sliding = sliding || biped->IsSliding();
    }
    EXPECT_TRUE(sliding);
    EXPECT_LT(Position(biped).x, 2.4f);  // down the slope
}

TEST_P(Bipeds, WallsNeverSetTheSteepFlagAndThinWallsHold) {
    scene.AddFloor(V(0, 0, 0));
    scene.AddWall(V(1, 0, 0), V(-1, 0, 0), 8, 3, true);  // no thickness, both faces
    eBipedController* biped = AddCharacter(V(-2, 0, kStand));
    for (int32_t i = 0; i < framesPerSecond; ++i) {
        // At speed 10 a 20 tick frame asks for a third of a unit, more than the capsule's radius,
        // against a wall without thickness.
        scene.Walk(biped, V(10, 1, 0), 1, ticks);
        EXPECT_EQ(biped->steepContact, 0);
        // The centre may come no nearer than the radius, x = 0.7. Checked each frame and fatal, so
        // the message gives the first frame that went through.
        ASSERT_LT(Position(biped).x, 1.0f - 0.3f + 1e-3f) << i;
    }
    EXPECT_TRUE(biped->IsGrounded());
    EXPECT_GT(Position(biped).y, 0.5f);  // slid along the wall
}

// The scene has no floor at all, so the unchanged height shows that a ghost is not pulled down,
// and x = 4 that the wall at x = 1 did not stop it.
TEST_P(Bipeds, AGhostPassesWallsWithoutFalling) {
    scene.AddWall(V(1, 0, 0), V(-1, 0, 0), 8, 3, true);
    eBipedController* biped = AddCharacter(V(0, 0, kStand));
    biped->ghost = 1;
    Walk(biped, V(4, 0, 0), 1.0f);
    const cVector3 p = Position(biped);
    EXPECT_NEAR(p.x, 4.0f, 1e-3f);
    EXPECT_NEAR(p.z, kStand, 1e-5f);
    EXPECT_EQ(biped->verticalSpeed, 0.0f);
}


// For cases that need no frame length as a parameter; GetParam works only in parameterized tests,
// so the other fixture cannot serve them.
class Biped : public testing::Test {
protected:
    kit::BipedScene scene;
};

// The ground probe looks down: a hovering biped finds the floor below it.
TEST_F(Biped, TheProbeFindsTheFloorBelow) {
    scene.AddFloor(V(0, 0, 0));
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(0.3f, 0.2f, 0.5f));
    // Without gravity the sphere keeps its height, so the probe reports the open gap: 0.5 less the
    // radius 0.3 is 0.2. Finding ground below is not the same as standing on it, hence not
    // grounded.
    biped->noGravity = 1;
    scene.Step(1);
    EXPECT_EQ(biped->probeGround, 1);
    EXPECT_NEAR(biped->probeGap, 0.2f, 1e-4f);
    EXPECT_FALSE(biped->IsGrounded());
    EXPECT_NEAR(Position(biped).z, 0.5f, 1e-6f);
}

TEST_F(Biped, NoTicksAndUnusableInputsDoNothing) {
    scene.AddFloor(V(0, 0, 0));
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(0, 0.2f, 2.0f), 0.0f);
    biped->SetVelocity(V(1, 0, 0));
    // Zero and negative tick counts must leave position and falling speed alone, although a
    // velocity is set.
    for (int32_t ticks : {0, -20}) biped->Step(ticks, 9.8f);
    EXPECT_NEAR(Position(biped).z, 2.0f, 1e-6f);
    EXPECT_EQ(biped->verticalSpeed, 0.0f);
    float inverseMass = -1.0f, inertia[3];
    biped->GetInverseMass(0, &inverseMass, inertia);
    EXPECT_EQ(inverseMass, 0.0f);  // mass 0 from data
    // Values that are not finite are refused whole: the earlier velocity of 1 and the earlier
    // position remain.
    biped->SetVelocity(V(NAN, 0, 0));
    biped->SetPosition(0, V(INFINITY, 0, 0));
    EXPECT_EQ(biped->velocity.x, 1.0f);
    EXPECT_NEAR(Position(biped).z, 2.0f, 1e-6f);
}

TEST_F(Biped, SetShapeSwitchesOnlyToAUsableCandidate) {
    std::vector<std::unique_ptr<eShape>> shapes;
    shapes.push_back(kit::MakeCapsule(0.3f, 0.5f));
    shapes.push_back(kit::MakeSphere(0.3f));
    eBipedController* biped = scene.AddBiped(std::move(shapes), kit::Placed(0, 0, 5));
    ASSERT_EQ(biped->candidates.GetCount(), 2);
    EXPECT_FALSE(biped->SetShape(2, V(0, 0, 0)));
    EXPECT_FALSE(biped->SetShape(-1, V(0, 0, 0)));
    eCollisionBody* first = biped->GetActiveBody();
    // The flag sits on the shape being left, not on the candidate. The same switch succeeds once
    // it is cleared, so nothing else caused the refusal.
    first->shape->flagByte = 1;  // a compound part: not switchable
    EXPECT_FALSE(biped->SetShape(1, V(0, 0, -0.5f)));
    first->shape->flagByte = 0;
    // The offset is added to the candidate body's own translation, so that is the value to compare
    // with, read before the switch.
    const cVector3 before = biped->candidates[1].body->transform.translation;
    ASSERT_TRUE(biped->SetShape(1, V(0, 0, -0.5f)));
    EXPECT_EQ(biped->GetActiveBody(), biped->candidates[1].body);
    EXPECT_NEAR(biped->candidates[1].body->transform.translation.z, before.z - 0.5f, 1e-6f);
    biped->candidates[0].body = nullptr;
    EXPECT_FALSE(biped->SetShape(0, V(0, 0, 0)));  // empty
}

TEST_F(Biped, JoiningAndLeavingTheWorld) {
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(0, 0, 5));
    eCollisionBody* body = biped->GetActiveBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->owner, biped);
    EXPECT_EQ(body->flags & (eCollisionBody::kAsleep | eCollisionBody::kNoPairSearch), 0);
    EXPECT_NE(body->flags & eCollisionBody::kMoved, 0);
    EXPECT_EQ(GetPhysicsWorld()->bipedRing, biped);
    EXPECT_EQ(biped->SetCollisionMask(6), 0);
    EXPECT_EQ(body->collisionMask, 6u);
    // Makes the biped's own model its ground, so that removal has a reference to clear.
    biped->groundObject = body->model;
    biped->RemoveFromWorld(body->model);
    EXPECT_EQ(GetPhysicsWorld()->bipedRing, nullptr);
    EXPECT_EQ(biped->groundObject, nullptr);
    EXPECT_EQ(body->collisionMask, 1u);  // the template's
    EXPECT_EQ(body->flags & (eCollisionBody::kContacts | eCollisionBody::kPairTest), 0);
}

TEST_F(Biped, AStaticGroundLeavingTheSceneIsForgotten) {
    eStaticModel* floor = scene.AddFloor(V(0, 0, 0));
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(0.3f, 0.2f, 0.3f));
    scene.Step(3);
    ASSERT_EQ(biped->groundObject, floor);
    // Calls the removal notice directly, with the biped resting on the floor; both the ground
    // object and the part index must be reset.
    floor->OnRemovedFromScene();
    EXPECT_EQ(biped->groundObject, nullptr);
    EXPECT_EQ(biped->groundPart, -1);
}

TEST_P(Bipeds, AConveyorDriftsTheNextStepOnly) {
    scene.surfaces[1]->flags = eSurface::kConveyor;
    scene.surfaces[1]->conveyorHeading = 90.0f;  // toward -x
    scene.surfaces[1]->conveyorSpeed = 3.0f;
    scene.AddFloor(V(0, 0, 0), 8, 1);
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(0.3f, 0.2f, 0.3f));
    // The first step only finds the surface and stores its drift; the second applies it. At 20
    // ticks that moves the biped 3 * 20 / 600 = 0.1, at 10 ticks 0.05.
    scene.Step(1, ticks);
    EXPECT_NEAR(Position(biped).x, 0.3f, 1e-5f);  // found the conveyor, not yet moved by it
    EXPECT_NEAR(biped->driftVelocity.x, -3.0f, 1e-4f);
    scene.Step(1, ticks);
    EXPECT_NEAR(Position(biped).x, 0.3f - 3.0f * float(ticks) / 600.0f, 1e-4f);
    EXPECT_NEAR(Position(biped).y, 0.2f, 1e-4f);
}

TEST_P(Bipeds, CustomDownTurnsIntoAWall) {
    scene.AddWall(V(1, 0, 0), V(-1, 0, 0), 8, 3);
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(0, 0, 1.5f));
    biped->noGravity = 1;
    // With custom down on, walking into the wall turns down to +x, and the sphere rests a radius
    // from it at 1 - 0.3 = 0.7. Switching it off must restore straight down at once.
    biped->SetCustomDown(true);
    Walk(biped, V(6, 0, 0), 0.5f);
    EXPECT_NEAR(biped->down.x, 1.0f, 1e-4f);
    EXPECT_NEAR(Position(biped).x, 0.7f, 1e-3f);
    biped->SetCustomDown(false);
    EXPECT_EQ(biped->down.z, -1.0f);
}

TEST_P(Bipeds, AnAnimatedPlatformCarriesAndTurnsTheBiped) {
    auto* keyframed = new eKeyframedControllerTemplate;
    EXPECT_TRUE(keyframed->partList.Resize(1));
    auto* config = new eKeyframedControllerConfig;
    config->name = Name("part0");
    keyframed->partList.SetElement(0, config);
    std::vector<std::unique_ptr<eShape>> shapes;
    shapes.push_back(kit::MakeBox(3, 3, 0.5f));
    eDynamicModel* platform = scene.AddWithController(std::move(shapes), keyframed, kit::Placed(0, 0, -0.5f));
    platform->partSet = scene.surfaceSet.GetHandle();
    eCollisionBody& deck = platform->bodies[0];
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(1, 0, 0.3f));
    // The biped must have the deck as its ground before the deck moves, otherwise there is nothing
    // to be carried by.
    scene.Step(2, ticks);
    ASSERT_EQ(biped->groundObject, platform);
    // The deck turns 2 degrees a frame about its centre and moves 0.05 along y.
    for (int32_t i = 0; i < 10; ++i) {
        cMatrix3 turn;
        turn.SetFromHeading(2.0f);
        cMatrix3 turned;
        turned.SetProduct(deck.transform.rotation, turn);
        // The body's transform is written by hand between steps, so the biped has to take the
        // motion from the deck's change of place and rotation.
        deck.transform.rotation = turned;
        deck.transform.translation.y += 0.05f;
        scene.Step(1, ticks);
    }
    cMatrix3 total;
    // Ten frames of 2 degrees make 20, and ten of 0.05 make 0.5. The turn is about the deck's
    // moving centre, so the start offset (1, 0) is rotated first and the shift added afterwards.
    total.SetFromHeading(20.0f);
    cVector3 carried;
    carried.SetRotated(V(1, 0, 0), total);
    const cVector3 p = Position(biped);
    EXPECT_NEAR(p.x, carried.x, 2e-3f);
    EXPECT_NEAR(p.y, carried.y + 0.5f, 2e-3f);
    cTransform t;
    biped->GetTransform(0, &t);
    EXPECT_NEAR(t.rotation.GetHeading(), 2.0f, 1e-2f);  // this step's turn
}

TEST_F(Biped, ARigidBodyGroundCarriesNothing) {
    eDynamicModel* ground = scene.AddGround(3, 3, 0.5f);
    ground->partSet = scene.surfaceSet.GetHandle();
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(1, 0, 0.3f));
    scene.Step(2);
    ASSERT_EQ(biped->groundObject, ground);
    // Moves the ground by hand as the platform case does, but this body is not keyframed, and the
    // biped must stay at y = 0.
    kit::PhysicsScene::Body(ground).transform.translation.y += 0.5f;
    scene.Step(3);
    EXPECT_NEAR(Position(biped).y, 0.0f, 1e-5f);
}

// Nine simulated balls around a biped, each of another owner: eight contacts
// are recorded, every ball gets a push.
TEST_F(Biped, ANinthContactIsNotRecordedButPushed) {
    eBipedController* biped = scene.AddBiped(kit::MakeSphere(0.3f), kit::Placed(0, 0, 2));
    biped->noGravity = 1;
    ePhysicsControllerConfig owners[9];  // any objects will do
    std::vector<eCollisionBody*> balls;
    for (int32_t i = 0; i < 9; ++i) {
        const float a = float(i) * 40.0f;
        eDynamicModel* ball =
            scene.AddBody(kit::MakeSphere(0.2f), kit::Placed(0.45f * CosDegrees(a), 0.45f * SinDegrees(a), 2));
        ball->owner = &owners[i];
        balls.push_back(&kit::PhysicsScene::Body(ball));
    }
    ePhysicsWorld* world = GetPhysicsWorld();
    // Emptied first, so that the entries counted below come from this one step.
    world->pushCount = 0;
    // Steps the biped alone, not the scene. Each ball centre is 0.45 away while the radii add up
    // to 0.5, so all nine overlap the biped by 0.05.
    biped->Step(20, 9.8f);
    EXPECT_EQ(biped->contactCount, eBipedController::kMaxContacts);
    ASSERT_EQ(world->pushCount, 9);
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(world->pushes[i].pushing, biped->GetActiveBody());
        EXPECT_NE(std::find(balls.begin(), balls.end(), world->pushes[i].touched), balls.end());
    }
    world->pushCount = 0;
    // The owners are locals of this body and the scene is a fixture member that outlives them, so
    // the pointers are cleared before the array goes.
    for (eCollisionBody* ball : balls) ball->model->owner = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Ticks, Bipeds, testing::Values(20, 10));

TEST(BipedStep, ADestroyedModelsBipedLeavesTheRing) {
    kit::BipedScene scene;
    scene.AddFloor(V(0, 0, 0));
    eBipedController* kept = scene.AddBiped(kit::MakeCapsule(0.3f, 0.5f), kit::Placed(0.0f, 0.0f, kStand));
    auto model = std::make_unique<eDynamicModel>();
    // The second biped is put on a model held by this test, so that resetting the pointer destroys
    // the model while the scene goes on.
    ASSERT_NE(scene.AddBiped(kit::MakeCapsule(0.3f, 0.5f), kit::Placed(2.0f, 0.0f, kStand), 80.0f, 50.0f,
                             model.get()),
              nullptr);
    model.reset();
    ePhysicsWorld* world = GetPhysicsWorld();
    ASSERT_EQ(world->bipedRing, kept);
    // The ring is circular: a biped left alone in it is its own successor. The walk below then
    // steps through the ring after the removal.
    EXPECT_EQ(kept->bipedNext, kept);
    scene.Walk(kept, V(1.0f, 0, 0), 3);
    EXPECT_GT(Position(kept).x, 0.0f);
}

TEST(BipedStep, WalkingIntoAWallAllocatesNothingAfterTheFirstFrame) {
    kit::BipedScene scene;
    scene.AddFloor(V(0, 0, 0));
    scene.AddWall(V(1.5f, 0, 0), V(-1, 0, 0), 8.0f, 3.0f);
    std::vector<eBipedController*> bipeds;
    for (const float y : {-2.0f, 0.0f, 2.0f}) {
        bipeds.push_back(scene.AddBiped(kit::MakeCapsule(0.3f, 0.5f), kit::Placed(0.0f, y, kStand)));
        ASSERT_NE(bipeds.back(), nullptr);
        // Sideways speeds of -1, 0 and 1 take the outer bipeds away from the middle one, so they
        // do not meet on the way to the wall.
        bipeds.back()->SetVelocity(V(3.0f, 0.5f * y, 0.0f));
    }
    // The first step runs uncounted and may allocate. Counting ends before the checks, so their
    // own allocations do not enter the total.
    scene.Step(1);
    CountedHeapAllocations() = 0;
    CountingHeapAllocations() = true;
    scene.Step(20);
    CountingHeapAllocations() = false;
    EXPECT_EQ(CountedHeapAllocations(), 0);
    for (eBipedController* biped : bipeds) {
        EXPECT_TRUE(biped->IsGrounded());
        EXPECT_NEAR(Position(biped).x, 1.5f - 0.3f, 0.05f) << "stopped by the wall";
    }
}

// ---- Records

std::vector<uint8_t> ConfigChunk(uint32_t version, uint32_t mask) {
    // Builds a configuration record by hand in the layout of the given version: the base part
    // alone for 1, a mask added in 2 and 3, a float from 3 on. The chunk is ended before the bytes
    // are taken.
    cMemoryStream out;
    {
        cObjectStream& stream = out;
        cChunkWriter chunk;
        chunk.Begin(stream, version);
        ePhysicsControllerConfig base;
        base.name = Name("body");
        base.Write(stream);
        if (version == 2 || version == 3) chunk.WriteUInt32(mask);
        if (version >= 3) chunk.WriteFloat(60.0f);
        chunk.End();
    }
    return out.Bytes();
}

TEST(BipedRecords, OldConfigurationsHandTheirMaskToADefaultTemplate) {
    // A mask of 1 counts as untouched and takes the record's 7; a template already set to 5 keeps
    // it.
    for (uint32_t held : {1u, 5u}) {
        eBipedControllerTemplate t;
        t.collisionMask = held;
        eBipedControllerConfig config(&t);
        config.mass = 3.0f;
        cMemoryStream in(ConfigChunk(2, 7));
        ASSERT_TRUE(config.Read(in, nullptr));
        // Version 2 holds no mass, so reading replaces the earlier 3 with 1 instead of leaving it.
        EXPECT_EQ(config.mass, 1.0f);
        EXPECT_TRUE(config.name.IsEqual(Name("body")));
        EXPECT_EQ(t.collisionMask, held == 1 ? 7u : 5u);
    }
    for (uint32_t version : {1u, 5u}) {
        eBipedControllerConfig config;
        cMemoryStream in(ConfigChunk(version, 7));
        EXPECT_FALSE(config.Read(in, nullptr)) << version;
        EXPECT_EQ(config.mass, 1.0f);
    }
}

TEST(BipedRecords, TemplatesAndControllersRoundTrip) {
    eBipedControllerTemplate t;
    t.gravityScale = 0.5f;
    t.slopeLimit = 35.0f;
    t.collisionMask = 9;
    cMemoryStream out;
    t.Write(out);
    eBipedController written;
    written.verticalSpeed = 3.0f;
    // Both records share one stream and are read back in the order written. Ending exactly at its
    // size shows that neither reader took too little or too much.
    written.Write(out);
    cMemoryStream in(out.Bytes());
    eBipedControllerTemplate back;
    ASSERT_TRUE(back.Read(in, nullptr));
    EXPECT_EQ(back.gravityScale, 0.5f);
    EXPECT_EQ(back.slopeLimit, 35.0f);
    EXPECT_EQ(back.collisionMask, 9u);
    EXPECT_EQ(back.GetControllerType(), eBipedController::GetStaticType());
    eBipedController controller;
    EXPECT_TRUE(controller.Read(in, nullptr));
    EXPECT_EQ(controller.verticalSpeed, 0.0f);  // controllers store nothing
    EXPECT_EQ(in.GetPosition(), in.GetSize());
}

}  // namespace
