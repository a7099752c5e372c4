// Sixteen walking characters beside the peer library's kinematic character
// controller on the same room: an immovable ground box (half extents 30, 20,
// 0.5, top at z = 0), eight immovable wall boxes and two boxes tilted 30
// degrees as ramps. Each character is a capsule of radius 0.3 and half
// length 0.5 (mass 80) that heads at 4 units per second for a seeded
// waypoint, a new one every 60 frames, across the ramps and into the walls;
// 600 frames of a 20-tick step. The peer's characters are ghost objects with
// a Z capsule each (step height 0.3, maximum slope 50 degrees), the same walk
// direction given each frame and two 1/60 s substeps.
//
// BM_Bipeds runs ours and the peer one after the other in each iteration and
// gives the mean frame time of each and the ratio ours / peer; for reference
// only, the frame of our world step with the sixteen capsules as rigid bodies
// given the same horizontal velocities. The program
// exits 1 when one of our characters ends more than 0.05 below the floor,
// inside a wall box, or not grounded over flat floor for more than 10 % of
// its frames there.
#include "engine/geometry/eDynamicModel.h"
#include "engine/physics/eBipedController.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "tests/kit/kitBiped.h"
#include "tests/kit/kitShapes.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kCharacters = 16, kFrames = 600, kWaypointFrames = 60;
constexpr float kRadius = 0.3f, kHalfLength = 0.5f, kSpeed = 4.0f;
constexpr uint32_t kSeed = 0xB1BEDu;

struct Box {
    float x, y, z, hx, hy, hz, pitch;
};

// The walls across the room and the two ramps (tilted about x, rising along y).
const Box kWalls[] = {
    {-20, -8, 1.5f, 0.5f, 4, 1.5f, 0}, {-20, 8, 1.5f, 0.5f, 4, 1.5f, 0}, {-7, -8, 1.5f, 0.5f, 4, 1.5f, 0},
    {-7, 8, 1.5f, 0.5f, 4, 1.5f, 0},   {7, -8, 1.5f, 0.5f, 4, 1.5f, 0},  {7, 8, 1.5f, 0.5f, 4, 1.5f, 0},
    {20, -8, 1.5f, 0.5f, 4, 1.5f, 0},  {20, 8, 1.5f, 0.5f, 4, 1.5f, 0},
};
const Box kRamps[] = {{-13, 0, 0.0f, 3, 4, 0.5f, 30}, {13, 0, 0.0f, 3, 4, 0.5f, 30}};

struct Plan {
    float startX[kCharacters], startY[kCharacters];
    std::vector<float> wayX, wayY;  // per character and waypoint period
};

Plan MakePlan() {
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> x(-26.0f, 26.0f), y(-16.0f, 16.0f);
    Plan plan;
    for (int32_t i = 0; i < kCharacters; ++i) {
        plan.startX[i] = -24.0f + 3.2f * float(i);
        plan.startY[i] = (i % 2 == 0) ? -3.0f : 3.0f;
    }
    for (int32_t k = 0; k < kCharacters * (kFrames / kWaypointFrames); ++k) {
        plan.wayX.push_back(x(random));
        plan.wayY.push_back(y(random));
    }
    return plan;
}

// The walk velocity from (px, py) toward character i's waypoint of frame.
void Heading(const Plan& plan, int32_t i, int32_t frame, float px, float py, float* vx, float* vy) {
    const int32_t k = (frame / kWaypointFrames) * kCharacters + i;
    float dx = plan.wayX[k] - px, dy = plan.wayY[k] - py;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.1f) {
        *vx = *vy = 0.0f;
        return;
    }
    *vx = kSpeed * dx / d;
    *vy = kSpeed * dy / d;
}

bool InsideBox(const Box& b, float x, float y, float z) {
    return std::fabs(x - b.x) < b.hx && std::fabs(y - b.y) < b.hy && std::fabs(z - b.z) < b.hz;
}

bool OverFlatFloor(float x, float y) {
    for (const Box& r : kRamps) {
        if (std::fabs(x - r.x) < r.hx + 1.0f && std::fabs(y - r.y) < r.hy + 1.0f) return false;
    }
    return true;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Outcome {
    double seconds = 0.0;
    float lowest = 0.0f;      // the lowest final capsule bottom
    int32_t inWalls = 0;      // characters ending inside a wall box
    float worstUngrounded = 0.0f;  // the largest share of a character's flat-floor frames not grounded
    double walked = 0.0;           // the characters' mean horizontal path length
};

void PlaceRoom(kit::BipedScene& scene) {
    const uint32_t immovable = eSimulatedControllerConfig::kImmovable | eSimulatedControllerConfig::kNoRotation;
    auto place = [&](const Box& b) {
        eDynamicModel* m = scene.AddBox(b.hx, b.hy, b.hz, kit::Placed(b.x, b.y, b.z, 0, b.pitch), {immovable});
        m->partSet = scene.surfaceSet.GetHandle();
    };
    place(Box{0, 0, -0.5f, 30, 20, 0.5f, 0});
    for (const Box& b : kWalls) place(b);
    for (const Box& b : kRamps) place(b);
}

// The sixteen as rigid capsules pushed at the walking velocity: the world step's time.
double RunRigid(const Plan& plan) {
    kit::BipedScene scene;
    PlaceRoom(scene);
    std::vector<eCollisionBody*> bodies;
    for (int32_t i = 0; i < kCharacters; ++i) {
        kit::BodyOptions options;
        options.mass = 80.0f;
        options.configFlags = eSimulatedControllerConfig::kNoRotation | eSimulatedControllerConfig::kNeverSleeps;
        eDynamicModel* m = scene.Add(kit::MakeCapsule(kRadius, kHalfLength),
                                     kit::Placed(plan.startX[i], plan.startY[i], kRadius + kHalfLength + 0.01f),
                                     options);
        bodies.push_back(&kit::PhysicsScene::Body(m));
    }
    scene.WakeAll();
    double seconds = 0.0;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        for (int32_t i = 0; i < kCharacters; ++i) {
            cVector3& v = bodies[i]->linearVelocity;
            Heading(plan, i, frame, bodies[i]->transform.translation.x, bodies[i]->transform.translation.y, &v.x,
                    &v.y);
        }
        const auto start = std::chrono::steady_clock::now();
        GetPhysicsWorld()->Step(20);
        seconds += Seconds(start, std::chrono::steady_clock::now());
    }
    return seconds;
}

Outcome RunOurs(const Plan& plan) {
    Outcome out;
    kit::BipedScene scene;
    PlaceRoom(scene);
    std::vector<eBipedController*> bipeds;
    for (int32_t i = 0; i < kCharacters; ++i) {
        bipeds.push_back(scene.AddBiped(kit::MakeCapsule(kRadius, kHalfLength),
                                        kit::Placed(plan.startX[i], plan.startY[i], kRadius + kHalfLength + 0.01f)));
    }
    std::vector<int32_t> flatFrames(kCharacters, 0), ungrounded(kCharacters, 0);
    ePhysicsWorld* world = GetPhysicsWorld();
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        std::vector<cVector3> before(kCharacters);
        for (int32_t i = 0; i < kCharacters; ++i) {
            cVector3& p = before[i];
            bipeds[i]->GetPosition(0, &p);
            float vx = 0.0f, vy = 0.0f;
            Heading(plan, i, frame, p.x, p.y, &vx, &vy);
            bipeds[i]->SetVelocity(cVector3{vx, vy, 0.0f, 0.0f});
        }
        const auto start = std::chrono::steady_clock::now();
        world->Step(20);
        out.seconds += Seconds(start, std::chrono::steady_clock::now());
        for (int32_t i = 0; i < kCharacters; ++i) {
            cVector3 p;
            bipeds[i]->GetPosition(0, &p);
            out.walked += std::hypot(p.x - before[i].x, p.y - before[i].y) / kCharacters;
            if (!OverFlatFloor(p.x, p.y) || p.z > kRadius + kHalfLength + 0.05f) continue;
            ++flatFrames[i];
            if (!bipeds[i]->IsGrounded()) ++ungrounded[i];
        }
    }
    for (int32_t i = 0; i < kCharacters; ++i) {
        cVector3 p;
        bipeds[i]->GetPosition(0, &p);
        out.lowest = std::fmin(out.lowest, p.z - kRadius - kHalfLength);
        for (const Box& b : kWalls) out.inWalls += InsideBox(b, p.x, p.y, p.z) ? 1 : 0;
        if (flatFrames[i] > 0) {
            out.worstUngrounded = std::fmax(out.worstUngrounded, float(ungrounded[i]) / float(flatFrames[i]));
        }
    }
    return out;
}

Outcome RunPeer(const Plan& plan) {
    Outcome out;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btGhostPairCallback ghostPairs;
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostPairs);
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, 0, -9.8f));

    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    auto place = [&](const Box& b) {
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(b.hx, b.hy, b.hz)));
        const cMatrix3 r = kit::Placed(0, 0, 0, 0, b.pitch).rotation;
        btMatrix3x3 basis(r.row0.x, r.row1.x, r.row2.x, r.row0.y, r.row1.y, r.row2.y, r.row0.z, r.row1.z, r.row2.z);
        statics.push_back(std::make_unique<btCollisionObject>());
        statics.back()->setCollisionShape(shapes.back().get());
        statics.back()->setWorldTransform(btTransform(basis, btVector3(b.x, b.y, b.z)));
        world.addCollisionObject(statics.back().get(), btBroadphaseProxy::StaticFilter,
                                 btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    };
    place(Box{0, 0, -0.5f, 30, 20, 0.5f, 0});
    for (const Box& b : kWalls) place(b);
    for (const Box& b : kRamps) place(b);

    btCapsuleShapeZ capsule(kRadius, 2.0f * kHalfLength);
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> characters;
    for (int32_t i = 0; i < kCharacters; ++i) {
        ghosts.push_back(std::make_unique<btPairCachingGhostObject>());
        btPairCachingGhostObject* ghost = ghosts.back().get();
        btTransform pose;
        pose.setIdentity();
        pose.setOrigin(btVector3(plan.startX[i], plan.startY[i], kRadius + kHalfLength + 0.01f));
        ghost->setWorldTransform(pose);
        ghost->setCollisionShape(&capsule);
        ghost->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
        world.addCollisionObject(ghost, btBroadphaseProxy::CharacterFilter,
                                 btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
        characters.push_back(std::make_unique<btKinematicCharacterController>(ghost, &capsule, 0.3f,
                                                                               btVector3(0, 0, 1)));
        characters.back()->setMaxSlope(50.0f * 3.14159265f / 180.0f);
        characters.back()->setGravity(btVector3(0, 0, -9.8f));
        world.addAction(characters.back().get());
    }
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        std::vector<btVector3> before(kCharacters);
        for (int32_t i = 0; i < kCharacters; ++i) {
            const btVector3& at = ghosts[i]->getWorldTransform().getOrigin();
            before[i] = at;
            float vx = 0.0f, vy = 0.0f;
            Heading(plan, i, frame, at.x(), at.y(), &vx, &vy);
            characters[i]->setWalkDirection(btVector3(vx, vy, 0) * (1.0f / 60.0f));
        }
        const auto start = std::chrono::steady_clock::now();
        world.stepSimulation(1.0f / 30.0f, 2, 1.0f / 60.0f);
        out.seconds += Seconds(start, std::chrono::steady_clock::now());
        for (int32_t i = 0; i < kCharacters; ++i) {
            const btVector3& at = ghosts[i]->getWorldTransform().getOrigin();
            out.walked += std::hypot(at.x() - before[i].x(), at.y() - before[i].y()) / kCharacters;
        }
    }
    for (auto& c : characters) world.removeAction(c.get());
    for (auto& g : ghosts) world.removeCollisionObject(g.get());
    for (auto& s : statics) world.removeCollisionObject(s.get());
    return out;
}

void BM_Bipeds(benchmark::State& state) {
    const Plan plan = MakePlan();
    Outcome ours, peer;
    double oursSeconds = 0.0, peerSeconds = 0.0, rigidSeconds = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        ours = RunOurs(plan);
        peer = RunPeer(plan);
        const double rigid = RunRigid(plan);
        oursSeconds += ours.seconds;
        peerSeconds += peer.seconds;
        rigidSeconds += rigid;
        ++runs;
        state.SetIterationTime(ours.seconds + peer.seconds + rigid);
    }
    const double perFrame = 1e6 / double(runs * kFrames);
    state.counters["ours_frame_us"] = oursSeconds * perFrame;
    state.counters["peer_frame_us"] = peerSeconds * perFrame;
    state.counters["ratio"] = oursSeconds / peerSeconds;
    state.counters["rigid_frame_us"] = rigidSeconds * perFrame;
    state.counters["ours_walked"] = ours.walked;
    state.counters["peer_walked"] = peer.walked;
    state.counters["ours_lowest"] = ours.lowest;
    state.counters["ours_in_walls"] = ours.inWalls;
    state.counters["ours_worst_ungrounded"] = ours.worstUngrounded;
    if (ours.lowest < -0.05f || ours.inWalls != 0 || ours.worstUngrounded > 0.1f) {
        std::fprintf(stderr, "ours: lowest %.4f, in walls %d, worst ungrounded share %.3f\n", ours.lowest,
                     ours.inWalls, ours.worstUngrounded);
        std::exit(1);
    }
}
BENCHMARK(BM_Bipeds)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
