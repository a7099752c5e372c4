// The projectile controller on the query scene (a wall of a touchable
// surface, a pass-through one): rest, gravity, re-aim, hits, bounces and
// passes; its template chunk; and the aiming solvers.
#include "cCore/cChunkWriter.h"
#include "cCore/cGUID.h"
#include "cCore/cRandom.h"
#include "cCore/cMemoryStream.h"
#include "game/entity/gcAimSolvers.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityLog.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/entity/gcProjectileController.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcSurface.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitScript.h"
#include "tests/kit/kitShapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Gives the object's whole chunk, so two objects can be compared in one step, fields without an
// accessor included.
std::vector<uint8_t> Written(const cBase& object) {
    cMemoryStream stream;
    object.Write(stream);
    return stream.Bytes();
}

TEST(ProjectileTemplate, ComesBackByteForByteAndOlderVersionsRead) {
    gcProjectileControllerTemplate t;
    // The values differ from each other, so two fields read in the wrong order would change the
    // bytes written back.
    t.projectileFlags = 0x1005;
    t.gravityScale = 0.5f;
    t.restitution = 0.25f;
    t.homingAcceleration = 2.0f;
    t.homingStrength = 3.0f;
    t.sphereRadius = 0.2f;
    t.collisionMask = 0x30;
    t.queryFlag = 1;
    gcProjectileControllerTemplate back;
    cMemoryStream in(Written(t));
    ASSERT_TRUE(back.Read(in, nullptr));
    EXPECT_EQ(Written(back), Written(t));
    gcProjectileControllerTemplate copy;
    copy.CopyFrom(&t);
    EXPECT_EQ(Written(copy), Written(t));

    // Version 10 without the query flag; 9 fails.
    auto older = [&t](uint32_t version) {
        // Builds the chunk by hand: the base part, the mask, the flags and five floats, with no
        // query flag after them. Versions 10 and 9 get the same content, so the number alone
        // decides which one is refused.
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, version);
        // The qualified call writes the base class's part only; a plain Write would put the whole
        // current chunk inside this one.
        t.gcEntityControllerTemplate::Write(stream);
        chunk.WriteUInt32(t.collisionMask);
        chunk.WriteUInt32(t.projectileFlags);
        for (const float v : {t.gravityScale, t.restitution, t.homingAcceleration, t.homingStrength, t.sphereRadius}) {
            chunk.WriteFloat(v);
        }
        chunk.End();
        return stream.Bytes();
    };
    gcProjectileControllerTemplate ten;
    cMemoryStream tenBytes(older(10));
    ASSERT_TRUE(ten.Read(tenBytes, nullptr));
    EXPECT_EQ(ten.queryFlag, 0);
    // The radius is the last float, so its right value also shows that the fields before it were
    // read at the right places.
    EXPECT_EQ(ten.sphereRadius, 0.2f);
    gcProjectileControllerTemplate nine;
    cMemoryStream nineBytes(older(9));
    EXPECT_FALSE(nine.Read(nineBytes, nullptr));
}

TEST(ProjectileTemplate, AFloatThatIsNotANumberKeepsItsDefaultWithOneLine) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local vector, so it has to be taken off again before the
    // test returns.
    SetEntityLogSink([&lines](const std::string& line) { lines.push_back(line); });
    gcProjectileControllerTemplate t;
    t.gravityScale = std::numeric_limits<float>::quiet_NaN();
    t.restitution = std::numeric_limits<float>::infinity();
    t.sphereRadius = 0.5f;
    gcProjectileControllerTemplate back;
    cMemoryStream in(Written(t));
    EXPECT_TRUE(back.Read(in, nullptr));
    SetEntityLogSink({});
    EXPECT_EQ(back.gravityScale, 0.0f);
    EXPECT_EQ(back.restitution, 1.0f);
    // A good float after two bad ones is still read, so a refused value uses up its bytes like any
    // other.
    EXPECT_EQ(back.sphereRadius, 0.5f);
    // Two fields were refused, but the line is written once for the chunk, not once for each
    // field.
    EXPECT_EQ(lines.size(), 1u);
}

// Places one projectile entity, driven by a single controller, in a scene with two walls. A test
// adjusts the shared template, calls Launch to set the start and the velocity, then Frame to move
// 0.1 s, and reads the position, the velocity and the log. The controller reads the template
// during the move, so changes made after placement count.
class Projectile : public testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can give the map its own scene pointer back.
        savedScene = map.scene;
        map.scene = scene.Scene();
        for (gcSurface* s : {&wallSurface, &passSurface}) {
            auto* statement = new kit::ScriptLogStatement;
            // Each surface logs under its own label, so a test can tell from the log which wall
            // was met.
            statement->label = s == &wallSurface ? "wall" : "pass";
            statement->entry = 0;
            s->events[gcSurface::OnTouchedProjectile].list.Append(statement);
            ASSERT_TRUE(s->RegisterHandle());
        }
        passSurface.eSurface::flags = eSurface::kSensor;
        // The places 1 and 2 in the surface set are what the last argument of AddWall refers to.
        scene.surfaceSet.surfaces[1] = wallSurface.GetHandle();
        scene.surfaceSet.surfaces[2] = passSurface.GetHandle();
        // A wall facing -x at x = 5, a pass-through one facing -x at x = -5.
        scene.AddWall(cVector3{5.0f, 0.0f, -5.0f, 0.0f}, cVector3{-1.0f, 0.0f, 0.0f, 0.0f}, 20.0f, 20.0f, false, 1);
        scene.AddWall(cVector3{-5.0f, 0.0f, -5.0f, 0.0f}, cVector3{1.0f, 0.0f, 0.0f, 0.0f}, 20.0f, 20.0f, false, 2);
        shared = new gcProjectileControllerTemplate;
        gcEntityTemplate* made = world.MakeTemplate("shot");
        ASSERT_TRUE(made->controllerTemplates.Resize(1));
        // The controller template must be in the list before the entity is placed, since the
        // entity's controller is fetched right after that.
        made->controllerTemplates.SetElement(0, shared);
        entity = world.Place(made, "shot");
        controller = gcProjectileController::Cast(entity->controllers.GetElement(0));
        ASSERT_NE(controller, nullptr);
        shared->projectileFlags = gcProjectileControllerTemplate::kFacesTravel;
        kit::EntityLog().clear();
    }
    // The scene is declared after the map and so is destroyed before it; without this step the map
    // would be left pointing at a scene that is gone.
    void TearDown() override { map.scene = savedScene; }
    // Puts the entity at a point with a given velocity. The Moved flag is lowered after
    // SetTransform, and again in Frame, so a move starts with the flag down whatever the placement
    // or the last frame left.
    void Launch(const cVector3& at, const cVector3& velocity) {
        entity->SetTransform(kit::Placed(at.x, at.y, at.z), true);
        entity->entityFlags &= ~entityflags::Moved;
        entity->movementState->velocity = velocity;
    }
    // One frame of 60 ticks (0.1 s).
    void Frame() {
        entity->entityFlags &= ~entityflags::Moved;
        controller->Move(60);
    }
    cVector3 At() { return entity->GetTransform().translation; }

    gcMap map;
    eScene* savedScene = nullptr;
    kit::BipedScene scene;
    kit::EntityWorld world;
    gcSurface wallSurface, passSurface;
    gcProjectileControllerTemplate* shared = nullptr;
    gcEntity* entity = nullptr;
    gcProjectileController* controller = nullptr;
};

TEST_F(Projectile, BelowTheRestSpeedItNeitherMovesNorCasts) {
    // At 0.004 per second a frame would cover 0.0004. Gravity is on as well, so the unchanged z
    // shows that the rest check comes before gravity could add speed.
    Launch(cVector3{4.9995f, 0.0f, 0.0f, 0.0f}, cVector3{0.004f, 0.0f, 0.0f, 0.0f});
    shared->gravityScale = 1.0f;
    Frame();
    EXPECT_EQ(At().x, 4.9995f);
    EXPECT_EQ(At().z, 0.0f);
    EXPECT_TRUE(kit::EntityLog().empty());
}

TEST_F(Projectile, GravityPullsAtTheMapsRateAndBitTwoReaimsAlongTheFacing) {
    shared->gravityScale = 1.0f;
    Launch(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, cVector3{0.0f, 1.0f, 0.0f, 0.0f});
    Frame();
    // Gravity of 9.8 over 0.1 s gives -0.98. The new speed is then used for the whole frame, hence
    // z = -0.98 * 0.1 = -0.098 and not half of that.
    EXPECT_NEAR(entity->movementState->velocity.z, -0.98f, 1e-4f);
    EXPECT_NEAR(At().z, -0.098f, 1e-4f);
    EXPECT_NEAR(At().y, 0.1f, 1e-4f);

    shared->gravityScale = 0.0f;
    shared->projectileFlags = gcProjectileControllerTemplate::kReaimsAlongFacing;
    // The length of (3, 0, 4) is 5 and the facing is +y, so the velocity becomes (0, 5, 0) and the
    // frame covers 0.5. Launch also undoes the turn that the first half may have made.
    Launch(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, cVector3{3.0f, 0.0f, 4.0f, 0.0f});  // faces +y, speed 5
    Frame();
    EXPECT_NEAR(At().x, 0.0f, 1e-4f);
    EXPECT_NEAR(At().y, 0.5f, 1e-4f);
    EXPECT_NEAR(entity->movementState->velocity.y, 5.0f, 1e-4f);
}

TEST_F(Projectile, AWallHitRunsTheEventAndBouncesWithTheRestitutionRestingAtTheContact) {
    struct Case {
        float restitution;
        float speedAfter;
    };
    // The path is 1 long and would end at 5.5, but meets the wall after 0.5. The speed is then
    // turned round and scaled: 10 with 0.5 gives -5.
    for (const Case& c : {Case{1.0f, 10.0f}, Case{0.5f, 5.0f}, Case{0.0f, 0.0f}}) {
        shared->restitution = c.restitution;
        kit::EntityLog().clear();
        Launch(cVector3{4.5f, 0.0f, 0.0f, 0.0f}, cVector3{10.0f, 0.0f, 0.0f, 0.0f});
        Frame();
        // It stops 0.0005 in front of the wall, and the rest of the frame's path is not used after
        // the bounce.
        EXPECT_NEAR(At().x, 5.0f - 0.0005f, 1e-4f) << c.restitution;
        EXPECT_NEAR(entity->movementState->velocity.x, -c.speedAfter, 1e-4f) << c.restitution;
        EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"wall 0 by shot"})) << c.restitution;
        if (c.speedAfter > 0.0f) {
            // Bit 0: it faces its new direction.
            EXPECT_NEAR(entity->GetTransform().rotation.Row(1).x, -1.0f, 1e-4f);
        } else {
            // With restitution 0 no speed is left, so the next frame falls under the rest speed
            // and the position holds.
            Frame();  // at rest for good
            EXPECT_NEAR(At().x, 5.0f - 0.0005f, 1e-4f);
        }
    }
}

TEST_F(Projectile, APassThroughSurfaceAndIgnoredHitsReachTheEndOfThePath) {
    shared->queryFlag = 1;  // sensors are met
    Launch(cVector3{-4.5f, 0.0f, 0.0f, 0.0f}, cVector3{-10.0f, 0.0f, 0.0f, 0.0f});
    Frame();
    // From -4.5 the full length of 1 is covered, across the wall at -5: the surface's event runs,
    // but the path is neither cut nor turned.
    EXPECT_NEAR(At().x, -5.5f, 1e-4f);
    EXPECT_EQ(kit::EntityLog(), (std::vector<std::string>{"pass 0 by shot"}));

    kit::EntityLog().clear();
    // The flag is tried on the solid wall, which otherwise stops the projectile; now it ends at
    // 4.5 + 1 = 5.5 and the event stays silent too.
    shared->projectileFlags |= gcProjectileControllerTemplate::kIgnoresHits;
    Launch(cVector3{4.5f, 0.0f, 0.0f, 0.0f}, cVector3{10.0f, 0.0f, 0.0f, 0.0f});
    Frame();
    EXPECT_NEAR(At().x, 5.5f, 1e-4f);
    EXPECT_TRUE(kit::EntityLog().empty());
}

TEST_F(Projectile, ASweptSphereEndsAtItsCentreOffTheWall) {
    shared->projectileFlags |= gcProjectileControllerTemplate::kSweepsSphere;
    shared->sphereRadius = 0.25f;
    Launch(cVector3{4.0f, 0.0f, 0.0f, 0.0f}, cVector3{15.0f, 0.0f, 0.0f, 0.0f});
    Frame();
    // The centre stops one radius before the wall, 5 - 0.25 = 4.75. The tolerance is wider here
    // than the 0.0005 contact gap.
    EXPECT_NEAR(At().x, 4.75f, 1e-3f);
    // The full speed comes back because the restitution was left at its default of 1.
    EXPECT_NEAR(entity->movementState->velocity.x, -15.0f, 1e-3f);
}

TEST_F(Projectile, ElsewhereControlledItRunsNoSurfaceEventButStillBounces) {
    // A session is on and another owner is set, so this side does not control the entity. The move
    // is still computed here; only the surface's event is held back.
    NetworkSessionFlags = 0x1;
    entity->networkOwner = 3;
    Launch(cVector3{4.5f, 0.0f, 0.0f, 0.0f}, cVector3{10.0f, 0.0f, 0.0f, 0.0f});
    Frame();
    // The flags are global, so they go back to 0 before the test ends; later tests would otherwise
    // run as if in a session.
    NetworkSessionFlags = 0;
    EXPECT_TRUE(kit::EntityLog().empty());
    EXPECT_NEAR(At().x, 5.0f - 0.0005f, 1e-4f);
}

TEST_F(Projectile, HomingTurnsThePathTowardTheAttractorAndAGoneOneDoesNothing) {
    gcEntity* target = world.Place(world.MakeTemplate("target"), "target");
    target->SetTransform(kit::Placed(-4.0f, 10.0f, 0.0f), true);
    shared->homingStrength = 20.0f;
    shared->homingAcceleration = 1.0f;
    entity->SetAttractor(target, "nose");
    // An unknown point name does not cancel the homing: the index is -1 and the pull goes toward
    // the target all the same.
    EXPECT_EQ(entity->movementState->attractorPoint, -1);  // the model has no such point
    // The pull depends on a random word drawn during the frame; a fixed seed makes the bounds
    // below repeatable.
    SeedUniqueWord(7);
    Launch(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, cVector3{0.0f, 10.0f, 0.0f, 0.0f});
    Frame();
    const cVector3 v = entity->movementState->velocity;
    EXPECT_LT(v.x, -0.5f);  // pulled toward -x, where the target is
    EXPECT_GT(v.y, 9.0f);

    // The homing values stay set, so only the missing attractor can explain that the velocity is
    // unchanged.
    entity->SetAttractor(nullptr, "");
    Launch(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, cVector3{0.0f, 10.0f, 0.0f, 0.0f});
    Frame();
    EXPECT_EQ(entity->movementState->velocity.x, 0.0f);
    EXPECT_NEAR(entity->movementState->velocity.y, 10.0f, 1e-5f);
}

TEST_F(Projectile, HomingOnTheTargetPointOrCancellingTheVelocityStaysFinite) {
    gcEntity* target = world.Place(world.MakeTemplate("target"), "target");
    shared->homingAcceleration = 1.0f;
    // Sitting on the target point: no direction, no pull.
    shared->homingStrength = 20.0f;
    // The frame covers 10 * 0.1 = 1 along +y and ends exactly on the target. The vector between
    // them is zero there and has no direction to scale the pull by.
    target->SetTransform(kit::Placed(0.0f, 1.0f, 0.0f), true);  // where the frame ends
    entity->SetAttractor(target, "");
    Launch(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, cVector3{0.0f, 10.0f, 0.0f, 0.0f});
    Frame();
    EXPECT_NEAR(entity->movementState->velocity.y, 10.0f, 1e-5f);
    EXPECT_NEAR(At().y, 1.0f, 1e-5f);

    // A pull that takes the whole speed away keeps the direction it had.
    SeedUniqueWord(11);
    // Draws the value that the frame will draw, then seeds again with the same number so that
    // Frame gets it too. Another draw in between would break the match.
    const float q = UnitFromWord(NewUniqueWord());
    SeedUniqueWord(11);
    // The random part scales the strength by (1 + q) / 2. With q = 0.5 the strength is 133.3 and
    // the pull 133.3 * 0.75 = 100, which takes away 10 in 0.1 s, the whole launch speed.
    shared->homingStrength = 200.0f / (1.0f + q);  // pull 100 per second for 0.1 s against 10
    target->SetTransform(kit::Placed(0.0f, -10.0f, 0.0f), true);
    Launch(cVector3{0.0f, 0.0f, 0.0f, 0.0f}, cVector3{0.0f, 10.0f, 0.0f, 0.0f});
    Frame();
    const cVector3 v = entity->movementState->velocity;
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
    EXPECT_LT(std::fabs(v.y), 1e-3f);
    // The fixture's flag makes the entity face its travel, so a direction taken from a vanishing
    // velocity would show up here as a value that is not finite.
    const cVector3 forward = entity->GetTransform().rotation.Row(1);
    EXPECT_TRUE(std::isfinite(forward.x) && std::isfinite(forward.y));
}

TEST(AimSolvers, LaunchPitchAndInterceptPoints) {
    // Not handed to the solver, yet the expected pitches rest on this map's gravity.
    gcMap map;  // gravity (0, 0, -9.8)
    const cVector3 o{0.0f, 0.0f, 0.0f, 0.0f};
    struct Pitch {
        cVector3 target;
        float speed;
        bool high;
        float expected;
    };
    // Pitches are in degrees. For 5 away at speed 10, sin(2 * pitch) = 9.8 * 5 / 100 = 0.49,
    // giving 14.67 for the low arc and 90 - 14.67 = 75.33 for the high one. At speed 5 the same
    // term is 1.96, above 1, so no arc reaches the target.
    const Pitch pitches[] = {
        {{0.0f, 0.0f, 5.0f, 0.0f}, 10.0f, false, 90.0f},
        {{0.0f, 5.0f, 0.0f, 0.0f}, 10.0f, false, 14.67f},
        {{0.0f, 5.0f, 0.0f, 0.0f}, 10.0f, true, 75.33f},
        {{0.0f, 5.0f, 0.0f, 0.0f}, 5.0f, false, 0.0f},   // out of reach: straight
        {{0.0f, 0.0f, 0.0f, 0.0f}, 10.0f, false, 0.0f},  // the target at the origin
        {{0.0f, 5.0f, 5.0f, 0.0f}, 0.0f, false, 45.0f},  // no speed: straight
        {{0.0f, 5.0f, 5.0f, 0.0f}, std::numeric_limits<float>::quiet_NaN(), false, 45.0f},
    };
    for (const Pitch& p : pitches) {
        EXPECT_NEAR(SolveLaunchPitch(o, p.target, p.speed, 1.0f, p.high, false), p.expected, 0.01f)
            << p.target.y << " " << p.target.z << " " << p.speed;
    }
    // Corrected: the pitch of (0, c, sin theta), c = 1 on level ground.
    const float theta = SolveLaunchPitch(o, cVector3{0.0f, 5.0f, 0.0f, 0.0f}, 10.0f, 1.0f, false, false);
    // With theta at 14.67 the sine is about 0.253, and its arc tangent is about 14.21 degrees,
    // slightly flatter than the plain answer.
    const float expected = std::atan2(std::sin(theta * 0.017453292f), 1.0f) / 0.017453292f;
    EXPECT_NEAR(SolveLaunchPitch(o, cVector3{0.0f, 5.0f, 0.0f, 0.0f}, 10.0f, 1.0f, false, true), expected, 0.01f);

    // Reused by all the calls below, so each one has to overwrite what the call before it left.
    cVector3 x{};
    const cVector3 still{0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(SolveInterceptPoint(o, still, cVector3{10.0f, 0.0f, 0.0f, 0.0f}, still, 5.0f, x));
    // A target that stands still is met where it stands, after 10 / 5 = 2 s.
    EXPECT_NEAR(x.x, 10.0f, 1e-5f);
    // A target at (10, 0, 0) moving +y at 3, shot at 5: t = 2.5, met at (10, 7.5, 0).
    EXPECT_TRUE(SolveInterceptPoint(o, still, cVector3{10.0f, 0.0f, 0.0f, 0.0f}, cVector3{0.0f, 3.0f, 0.0f, 0.0f},
                                    5.0f, x));
    EXPECT_NEAR(x.y, 7.5f, 1e-4f);
    // R . R = v^2: the linear case, approaching at 5 from 10 away meets at t = 1.
    EXPECT_TRUE(SolveInterceptPoint(o, still, cVector3{10.0f, 0.0f, 0.0f, 0.0f}, cVector3{-5.0f, 0.0f, 0.0f, 0.0f},
                                    5.0f, x));
    // In 1 s the target comes from 10 to 5 while the shot covers its 5.
    EXPECT_NEAR(x.x, 5.0f, 1e-4f);
    // Fleeing faster than the shot: no meeting, the target itself.
    EXPECT_FALSE(SolveInterceptPoint(o, still, cVector3{10.0f, 0.0f, 0.0f, 0.0f}, cVector3{8.0f, 0.0f, 0.0f, 0.0f},
                                     5.0f, x));
    // The point is written even when the result is false: x still held 5 from the call before, so
    // 10 can only come from this one.
    EXPECT_EQ(x.x, 10.0f);
}

}  // namespace
