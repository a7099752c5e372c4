// The physics step on a fixed scene beside the peer physics library on the
// same work: 200 bodies (unit cubes and spheres of radius 0.5, mass 1,
// alternating on a 20 x 10 grid 2.5 apart, seeded heights 1 to 6 and seeded
// cube turns) dropped onto an immovable ground box (half extents 30, 20, 0.5,
// top at z = 0), 180 frames of two 1/60 s substeps, gravity 9.8 along -z,
// 10 solver passes, friction 0.5, restitution 0.3, rolling friction 0, no
// continuous collision, no gyroscopic term. The peer multiplies both sides'
// friction and restitution, so every peer body and its ground take the
// square roots (0.7071 and 0.5477) and every pair has 0.5 and 0.3. Our world
// carries the counts the configuration rule gives for 200 bodies.
//
// BM_Step times frames 0 to 89 (falling, landing) and 90 to 179 (resting)
// with sleeping off for both engines and gives the mean time per frame, the
// ratios ours / peer and our peaks of pairs, contact points and rows as
// counters. BM_SleepFrame runs with sleeping on, on a static ground in both
// engines, and gives the frame at which each engine has every body asleep.
// Every body is judged on every speed component and bodies that rolled off
// the ground are counted. The program exits 1 when we dropped a row, a
// contact point or a pair, or when either engine ends with a body over the
// ground sunk more than 0.05 into it, or a cube moving faster than 0.1.
// Spheres that a tumbling cube struck roll on without rolling friction in
// both engines (some roll off the ground): they are counted, not failed.
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "engine/world/eConfigBase.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int32_t kColumns = 20, kRows = 10, kFrames = 180, kFallFrames = 90;
constexpr float kSpacing = 2.5f, kHalf = 0.5f;
constexpr uint32_t kSeed = 0x5EED2024u;
// Each side's share of the pair values, which the peer multiplies.
const float kPeerFriction = std::sqrt(0.5f), kPeerRestitution = std::sqrt(0.3f);

struct Placement {
    bool cube;
    float x, y, z;
    float heading, pitch, roll;  // degrees
};

std::vector<Placement> ScenePlacements() {
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> height(1.0f, 6.0f), angle(-180.0f, 180.0f);
    std::vector<Placement> out;
    for (int32_t row = 0; row < kRows; ++row) {
        for (int32_t column = 0; column < kColumns; ++column) {
            Placement p;
            p.cube = (row + column) % 2 == 0;
            p.x = (float(column) - 9.5f) * kSpacing;
            p.y = (float(row) - 4.5f) * kSpacing;
            p.z = height(random);
            p.heading = p.cube ? angle(random) : 0.0f;
            p.pitch = p.cube ? angle(random) : 0.0f;
            p.roll = p.cube ? angle(random) : 0.0f;
            out.push_back(p);
        }
    }
    return out;
}

struct Outcome {
    double fallSeconds = 0.0, restSeconds = 0.0;
    int32_t asleepFrame = -1;  // the first frame with every body asleep, -1 for none
    int32_t awakeAtEnd = 0;
    float deepest = 0.0f;   // lowest point below the ground's top of a body over the ground (positive: sunk)
    float fastest = 0.0f;   // largest final speed of a cube
    float fastestSphere = 0.0f;
    int32_t rolling = 0;    // spheres still rolling faster than 0.1
    int32_t fallenOff = 0;  // bodies that rolled off the ground
    int32_t peakPairs = 0, peakPoints = 0, peakRows = 0;
    bool dropped = false;
};

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The final state of one body: sinking over the ground, speed, rolling.
void Judge(bool sphere, float x, float y, float low, float vx, float vy, float vz, Outcome* out) {
    if (std::fabs(x) > 30.0f || std::fabs(y) > 20.0f) {
        ++out->fallenOff;
        return;
    }
    out->deepest = std::max(out->deepest, -low);
    const float speed = std::sqrt((vx * vx + vy * vy) + vz * vz);
    float& fastest = sphere ? out->fastestSphere : out->fastest;
    fastest = std::max(fastest, speed);
    if (sphere && speed > 0.1f) ++out->rolling;
}

// ---- Ours

Outcome RunOurs(bool sleeping, int32_t frames) {
    Outcome out;
    kit::SurfaceValues values;
    values.friction = 0.5f;
    values.restitution = 0.3f;
    values.rollingFriction = 0.0f;
    eConfigValues counts;
    counts.SizePhysicsFor(uint32_t(kColumns * kRows));
    kit::PhysicsScene scene(values, kit::Box(-100, -100, -100, 100, 100, 100), counts.physicsNodes,
                            counts.physicsPairs, counts.physicsContactPoints);
    // Sleeping islands stop at a static ground as at the peer's; an immovable
    // body would join them.
    kit::StaticBoxes staticGround(scene.surfaces[0]->GetHandle());
    if (sleeping) {
        staticGround.Add(30.0f, 20.0f, 0.5f);
        staticGround.Place(kit::Placed(0.0f, 0.0f, -0.5f));
    } else {
        scene.AddGround(30.0f, 20.0f, 0.5f, 0.0f);
    }
    const uint32_t flags = sleeping ? 0 : eSimulatedControllerConfig::kNeverSleeps;
    std::vector<eDynamicModel*> models;
    for (const Placement& p : ScenePlacements()) {
        const cTransform pose = kit::Placed(p.x, p.y, p.z, p.heading, p.pitch, p.roll);
        models.push_back(p.cube ? scene.AddBox(kHalf, kHalf, kHalf, pose, {flags}) : scene.AddSphere(kHalf, pose, {flags}));
    }
    scene.WakeAll();
    ePhysicsWorld* world = GetPhysicsWorld();
    const eContactPointPool& points = GetContactPointPool();
    for (int32_t frame = 0; frame < frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        world->Step(20);
        const double seconds = Seconds(start, std::chrono::steady_clock::now());
        (frame < kFallFrames ? out.fallSeconds : out.restSeconds) += seconds;
        out.peakPairs = std::max(out.peakPairs, world->broadPhase.pairTree.count);
        out.peakPoints = std::max(out.peakPoints, points.capacity - points.freeCount);
        out.peakRows = std::max(out.peakRows, world->GetLastRows().count);
        if (sleeping && out.asleepFrame < 0 && world->awakeRing == nullptr) out.asleepFrame = frame;
    }
    for (eDynamicModel* model : models) out.awakeAtEnd += kit::PhysicsScene::Body(model).IsAsleep() ? 0 : 1;
    const cVector3 up{0.0f, 0.0f, 1.0f, 0.0f};
    for (eDynamicModel* model : models) {
        const eCollisionBody& body = kit::PhysicsScene::Body(model);
        float low = 0.0f, high = 0.0f, radius = 0.0f;
        body.shape->ProjectOntoAxis(up, body.transform, &low, &high);
        Judge(body.shape->GetRadius(&radius), body.transform.translation.x, body.transform.translation.y, low,
              body.linearVelocity.x, body.linearVelocity.y, body.linearVelocity.z, &out);
    }
    const ePhysicsCounters& counters = GetPhysicsCounters();
    out.dropped = counters.droppedRows != 0 || counters.missingPoints != 0 || counters.pairTreeFull != 0;
    return out;
}

// ---- The peer

Outcome RunPeer(bool sleeping, int32_t frames) {
    Outcome out;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, 0, -9.8f));
    world.getSolverInfo().m_numIterations = 10;

    btBoxShape groundShape(btVector3(30.0f, 20.0f, 0.5f));
    btBoxShape cubeShape(btVector3(kHalf, kHalf, kHalf));
    btSphereShape sphereShape(kHalf);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, float mass, const btTransform& pose, float friction, float restitution) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(pose));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = friction;
        info.m_restitution = restitution;
        info.m_rollingFriction = 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* body = bodies.back().get();
        body->setFlags(body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
        if (!sleeping) body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body);
        return body;
    };
    btTransform groundPose;
    groundPose.setIdentity();
    groundPose.setOrigin(btVector3(0, 0, -0.5f));
    add(&groundShape, 0.0f, groundPose, kPeerFriction, kPeerRestitution);
    std::vector<btRigidBody*> moving;
    for (const Placement& p : ScenePlacements()) {
        // The same pose as ours: our rows of the rotation are the peer's columns.
        const cTransform ours = kit::Placed(p.x, p.y, p.z, p.heading, p.pitch, p.roll);
        const cMatrix3& r = ours.rotation;
        btMatrix3x3 basis(r.row0.x, r.row1.x, r.row2.x, r.row0.y, r.row1.y, r.row2.y, r.row0.z, r.row1.z, r.row2.z);
        btTransform pose(basis, btVector3(p.x, p.y, p.z));
        moving.push_back(add(p.cube ? static_cast<btCollisionShape*>(&cubeShape) : &sphereShape, 1.0f, pose,
                             kPeerFriction, kPeerRestitution));
    }
    for (int32_t frame = 0; frame < frames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        world.stepSimulation(1.0f / 30.0f, 2, 1.0f / 60.0f);
        const double seconds = Seconds(start, std::chrono::steady_clock::now());
        (frame < kFallFrames ? out.fallSeconds : out.restSeconds) += seconds;
        if (sleeping && out.asleepFrame < 0 &&
            std::none_of(moving.begin(), moving.end(), [](btRigidBody* b) { return b->isActive(); })) {
            out.asleepFrame = frame;
        }
    }
    for (btRigidBody* body : moving) out.awakeAtEnd += body->isActive() ? 1 : 0;
    for (btRigidBody* body : moving) {
        btVector3 low, high;
        body->getCollisionShape()->getAabb(body->getWorldTransform(), low, high);
        const btVector3& at = body->getWorldTransform().getOrigin();
        const btVector3& v = body->getLinearVelocity();
        Judge(body->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE, at.x(), at.y(), low.z(), v.x(),
              v.y(), v.z(), &out);
    }
    for (auto& body : bodies) world.removeRigidBody(body.get());
    return out;
}

bool Acceptable(const char* engine, const Outcome& o) {
    const bool ok = !o.dropped && o.deepest <= 0.05f && o.fastest <= 0.1f;
    if (!ok) {
        std::fprintf(stderr, "%s: dropped %d, deepest %.4f, fastest cube %.4f\n", engine, int(o.dropped), o.deepest,
                     o.fastest);
    }
    return ok;
}

void BM_Step(benchmark::State& state) {
    Outcome ours, peer;
    double oursFall = 0, oursRest = 0, peerFall = 0, peerRest = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ours = RunOurs(false, kFrames);
        peer = RunPeer(false, kFrames);
        oursFall += ours.fallSeconds;
        oursRest += ours.restSeconds;
        peerFall += peer.fallSeconds;
        peerRest += peer.restSeconds;
        ++runs;
        state.SetIterationTime(ours.fallSeconds + ours.restSeconds + peer.fallSeconds + peer.restSeconds);
    }
    const double perFrame = 1e6 / double(runs * kFallFrames);
    state.counters["ours_fall_us"] = oursFall * perFrame;
    state.counters["ours_rest_us"] = oursRest * perFrame;
    state.counters["peer_fall_us"] = peerFall * perFrame;
    state.counters["peer_rest_us"] = peerRest * perFrame;
    state.counters["ratio_fall"] = oursFall / peerFall;
    state.counters["ratio_rest"] = oursRest / peerRest;
    state.counters["peak_pairs"] = ours.peakPairs;
    state.counters["peak_points"] = ours.peakPoints;
    state.counters["peak_rows"] = ours.peakRows;
    state.counters["ours_deepest"] = ours.deepest;
    state.counters["peer_deepest"] = peer.deepest;
    state.counters["ours_fastest_cube"] = ours.fastest;
    state.counters["peer_fastest_cube"] = peer.fastest;
    state.counters["ours_fastest_sphere"] = ours.fastestSphere;
    state.counters["peer_fastest_sphere"] = peer.fastestSphere;
    state.counters["ours_rolling"] = ours.rolling;
    state.counters["peer_rolling"] = peer.rolling;
    state.counters["ours_fallen_off"] = ours.fallenOff;
    state.counters["peer_fallen_off"] = peer.fallenOff;
    const bool ours_ok = Acceptable("ours", ours);
    const bool peer_ok = Acceptable("peer", peer);
    if (!ours_ok || !peer_ok) std::exit(1);
}
BENCHMARK(BM_Step)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SleepFrame(benchmark::State& state) {
    constexpr int32_t kLongRun = 600;
    Outcome ours, peer;
    for (auto _ : state) {
        ours = RunOurs(true, kLongRun);
        peer = RunPeer(true, kLongRun);
        state.SetIterationTime(ours.fallSeconds + ours.restSeconds + peer.fallSeconds + peer.restSeconds);
    }
    state.counters["ours_asleep_frame"] = ours.asleepFrame;
    state.counters["peer_asleep_frame"] = peer.asleepFrame;
    state.counters["ours_fallen_off"] = ours.fallenOff;
    state.counters["peer_fallen_off"] = peer.fallenOff;
    state.counters["ours_awake_at_end"] = ours.awakeAtEnd;
    state.counters["peer_awake_at_end"] = peer.awakeAtEnd;
}
BENCHMARK(BM_SleepFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
