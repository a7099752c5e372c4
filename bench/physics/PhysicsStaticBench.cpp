// The physics step over static triangles beside the peer physics library:
// physics_step's settings (two 1/60 s substeps, 10 passes, friction 0.5,
// restitution 0.3, no rolling friction, sleeping off) with 100 bodies (50
// unit cubes and 50 spheres of radius 0.5, alternating on a 10 x 10 grid 1.8
// apart so that all stand over the smaller floor, seeded heights 1 to 6 and
// cube turns) dropped on three floors in turn: (a) a flat grid mesh of
// 100 x 100 quads, 20,000 triangles spanning 30 x 20, in clusters of at most
// 32; (b) a flat heightmap of 16 x 16 patches of quad size 0.5; (c) the
// ground box of physics_step. The peer gets the same triangles as a static
// triangle-tree mesh and the same heights as a heightfield.
//
// Our static items come from a cull over a uniform grid of the floor's
// clusters or patches (what the room walk would hand over), so the figures
// are those of the pair routines and the solver. BM_Static runs 180 frames
// of each floor for both engines, alternating, and gives the mean frame
// times, the ratios ours / peer on (a) and (b) and ours on (a) and (b) /
// ours on the box. The program exits 1 when we dropped a row, a contact
// point or a pair, or when either engine ends with a body sunk more than 0.05
// into the floor or a cube moving faster than 0.1 (bodies that rolled off a
// floor are counted, not judged).
#include "engine/physics/eHeightmapShape.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/ePhysicsBroadPhase.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/world/eConfigBase.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"
#include "tools/meshbuild/CollisionMeshBuilder.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Floor { Mesh, Heightmap, Box };

constexpr int32_t kSide = 10, kFrames = 180;
constexpr float kSpacing = 1.8f, kHalf = 0.5f;
constexpr uint32_t kSeed = 0x5EED2026u;
constexpr int32_t kPatches = 16, kHeightSamples = kPatches * 4 + 1;
constexpr float kPatchQuad = 0.5f;
const float kPeerFriction = std::sqrt(0.5f), kPeerRestitution = std::sqrt(0.3f);

struct Placement {
    bool cube;
    float x, y, z, heading, pitch, roll;
};

std::vector<Placement> ScenePlacements() {
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> height(1.0f, 6.0f), angle(-180.0f, 180.0f);
    std::vector<Placement> out;
    for (int32_t row = 0; row < kSide; ++row) {
        for (int32_t column = 0; column < kSide; ++column) {
            Placement p;
            p.cube = (row + column) % 2 == 0;
            p.x = (float(column) - 4.5f) * kSpacing;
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

// The 100 x 100 grid over -15 to 15 by -10 to 10, counter-clockwise from above.
meshbuild::CollisionMeshBuilder FloorBuilder() {
    meshbuild::CollisionMeshBuilder builder = meshbuild::MakeGridBuilder(100, 100, 1.0f, nullptr, 32);
    for (cVector3& v : builder.vertices) {
        v.x *= 0.3f;
        v.y *= 0.2f;
    }
    return builder;
}

struct Outcome {
    double seconds = 0.0;
    float deepest = 0.0f;  // lowest point below z = 0 (positive: sunk)
    float fastest = 0.0f;  // largest final speed of a cube
    int32_t fallenOff = 0;  // bodies that rolled off the floor, not judged
    int32_t peakPoints = 0;
    bool dropped = false;
};

// The floor's half extents on x and y.
void FloorExtent(Floor floor, float* hx, float* hy) {
    *hx = floor == Floor::Mesh ? 15.0f : floor == Floor::Heightmap ? 16.0f : 30.0f;
    *hy = floor == Floor::Mesh ? 10.0f : floor == Floor::Heightmap ? 16.0f : 20.0f;
}

// One body's final state: sinking and speed over the floor, else counted off it.
void Judge(Floor floor, bool cube, float x, float y, float low, float speed, Outcome* out) {
    float hx, hy;
    FloorExtent(floor, &hx, &hy);
    if (std::fabs(x) > hx || std::fabs(y) > hy) {
        ++out->fallenOff;
        return;
    }
    out->deepest = std::max(out->deepest, -low);
    if (cube) out->fastest = std::max(out->fastest, speed);
}

// ---- Ours: the static items of a floor bucketed on a grid of 1 x 1 cells.

class FloorCull {
public:
    static constexpr int32_t kCells = 40;  // -20 to 20
    std::vector<std::vector<eShapePrimitiveRef>> cells = std::vector<std::vector<eShapePrimitiveRef>>(kCells * kCells);

    void Add(const eShapePrimitiveRef& item, const cBox& box) {
        for (int32_t y = Cell(box.min.y); y <= Cell(box.max.y); ++y) {
            for (int32_t x = Cell(box.min.x); x <= Cell(box.max.x); ++x) cells[y * kCells + x].push_back(item);
        }
    }
    static int32_t Cull(eDynamicModel*, uint32_t, const cBox& box, eShapePrimitiveRef* out, int32_t capacity) {
        if (box.min.z > 0.0f || box.max.z < 0.0f) return 0;
        int32_t count = 0;
        ++gStamp;
        for (int32_t y = Cell(box.min.y); y <= Cell(box.max.y); ++y) {
            for (int32_t x = Cell(box.min.x); x <= Cell(box.max.x); ++x) {
                for (const eShapePrimitiveRef& item : gCull->cells[y * kCells + x]) {
                    uint32_t& seen = gCull->stamps[item.primitiveIndex];
                    if (seen == gStamp || count == capacity) continue;
                    seen = gStamp;
                    out[count++] = item;
                }
            }
        }
        return count;
    }
    static int32_t Cell(float v) { return std::clamp(int32_t(std::floor(v)) + kCells / 2, 0, kCells - 1); }

    std::vector<uint32_t> stamps = std::vector<uint32_t>(65536, 0);
    static inline FloorCull* gCull = nullptr;
    static inline uint32_t gStamp = 0;
};

Outcome RunOurs(Floor floor) {
    kit::SurfaceValues values;
    values.friction = 0.5f;
    values.restitution = 0.3f;
    values.rollingFriction = 0.0f;
    eConfigValues counts;
    // A body meets several clusters or patches, each its own pair, and every
    // patch edge stands, so more points stay than on a box: the pools are
    // those the configuration rule gives four times the bodies.
    counts.SizePhysicsFor(uint32_t(4 * kSide * kSide));
    kit::PhysicsScene scene(values, kit::Box(-100, -100, -100, 100, 100, 100), counts.physicsNodes,
                            counts.physicsPairs, counts.physicsContactPoints);
    kit::StaticBoxes statics(scene.surfaces[0]->GetHandle());  // its geometry gives every item the surface
    eMeshShape mesh;
    eHeightmapShape heightmap;
    FloorCull cull;
    if (floor == Floor::Box) {
        scene.AddGround(30.0f, 20.0f, 0.5f, 0.0f);
        SetStaticCull(nullptr);
    } else {
        if (floor == Floor::Mesh) {
            if (!FloorBuilder().Build(&mesh)) std::exit(1);
            for (int32_t k = 0; k < mesh.clusters.GetCount(); ++k) {
                cull.Add({statics.Geometry(), &mesh, uint16_t(k), 0, uint32_t(k)}, mesh.boxes[mesh.clusters[k].box]);
            }
        } else {
            (void)heightmap.heights.Resize(kPatches * kPatches * 25, 0.0f);
            heightmap.Attach(scene.surfaces[0]->GetHandle(), kPatches, kPatchQuad);  // any object that resolves
            const float side = 4.0f * kPatchQuad;
            for (int32_t p = 0; p < kPatches * kPatches; ++p) {
                const float ox = float(p % kPatches - kPatches / 2) * side, oy = float(p / kPatches - kPatches / 2) * side;
                cull.Add({statics.Geometry(), &heightmap, uint16_t(p), 0, uint32_t(p)},
                         kit::Box(ox, oy, 0.0f, ox + side, oy + side, 0.0f));
            }
        }
        FloorCull::gCull = &cull;
        SetStaticCull(&FloorCull::Cull);
    }
    std::vector<eDynamicModel*> models;
    for (const Placement& p : ScenePlacements()) {
        const cTransform pose = kit::Placed(p.x, p.y, p.z, p.heading, p.pitch, p.roll);
        models.push_back(p.cube ? scene.AddBox(kHalf, kHalf, kHalf, pose, {eSimulatedControllerConfig::kNeverSleeps})
                                : scene.AddSphere(kHalf, pose, {eSimulatedControllerConfig::kNeverSleeps}));
    }
    scene.WakeAll();
    ePhysicsWorld* world = GetPhysicsWorld();
    const eContactPointPool& points = GetContactPointPool();
    Outcome out;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        world->Step(20);
        out.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.peakPoints = std::max(out.peakPoints, points.capacity - points.freeCount);
    }
    const cVector3 up{0.0f, 0.0f, 1.0f, 0.0f};
    for (eDynamicModel* model : models) {
        const eCollisionBody& body = kit::PhysicsScene::Body(model);
        float low = 0.0f, high = 0.0f, radius = 0.0f;
        body.shape->ProjectOntoAxis(up, body.transform, &low, &high);
        Judge(floor, !body.shape->GetRadius(&radius), body.transform.translation.x, body.transform.translation.y, low,
              body.linearVelocity.Length(), &out);
    }
    const ePhysicsCounters& c = GetPhysicsCounters();
    out.dropped = c.droppedRows != 0 || c.missingPoints != 0 || c.pairTreeFull != 0;
    for (eDynamicModel* model : models) scene.Remove(model);
    SetStaticCull(nullptr);
    FloorCull::gCull = nullptr;
    return out;
}

// ---- The peer

Outcome RunPeer(Floor floor) {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, 0, -9.8f));
    world.getSolverInfo().m_numIterations = 10;

    const meshbuild::CollisionMeshBuilder builder = FloorBuilder();
    std::vector<float> vertices;
    std::vector<int32_t> indices;
    for (const cVector3& v : builder.vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
    for (const meshbuild::CollisionTriangle& t : builder.triangles) indices.insert(indices.end(), {t.a, t.b, t.c});
    btTriangleIndexVertexArray array(int(builder.triangles.size()), indices.data(), 3 * sizeof(int32_t),
                                     int(builder.vertices.size()), vertices.data(), 3 * sizeof(float));
    std::unique_ptr<btCollisionShape> groundShape;
    std::vector<float> heights(kHeightSamples * kHeightSamples, 0.0f);
    btTransform groundPose;
    groundPose.setIdentity();
    if (floor == Floor::Mesh) {
        groundShape = std::make_unique<btBvhTriangleMeshShape>(&array, true);
    } else if (floor == Floor::Heightmap) {
        auto field = std::make_unique<btHeightfieldTerrainShape>(kHeightSamples, kHeightSamples, heights.data(), 1.0f,
                                                                  -1.0f, 1.0f, 2, PHY_FLOAT, false);
        field->setLocalScaling(btVector3(kPatchQuad, kPatchQuad, 1.0f));
        groundShape = std::move(field);
    } else {
        groundShape = std::make_unique<btBoxShape>(btVector3(30.0f, 20.0f, 0.5f));
        groundPose.setOrigin(btVector3(0, 0, -0.5f));
    }
    btBoxShape cubeShape(btVector3(kHalf, kHalf, kHalf));
    btSphereShape sphereShape(kHalf);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, float mass, const btTransform& pose) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(pose));
        btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
        info.m_friction = kPeerFriction;
        info.m_restitution = kPeerRestitution;
        info.m_rollingFriction = 0.0f;
        bodies.push_back(std::make_unique<btRigidBody>(info));
        btRigidBody* body = bodies.back().get();
        body->setFlags(body->getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
        body->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(body);
        return body;
    };
    add(groundShape.get(), 0.0f, groundPose);
    std::vector<btRigidBody*> moving;
    for (const Placement& p : ScenePlacements()) {
        const cTransform ours = kit::Placed(p.x, p.y, p.z, p.heading, p.pitch, p.roll);
        const cMatrix3& r = ours.rotation;
        btMatrix3x3 basis(r.row0.x, r.row1.x, r.row2.x, r.row0.y, r.row1.y, r.row2.y, r.row0.z, r.row1.z, r.row2.z);
        moving.push_back(add(p.cube ? static_cast<btCollisionShape*>(&cubeShape) : &sphereShape, 1.0f,
                             btTransform(basis, btVector3(p.x, p.y, p.z))));
    }
    Outcome out;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        const auto start = std::chrono::steady_clock::now();
        world.stepSimulation(1.0f / 30.0f, 2, 1.0f / 60.0f);
        out.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    for (btRigidBody* body : moving) {
        btVector3 low, high;
        body->getCollisionShape()->getAabb(body->getWorldTransform(), low, high);
        const btVector3& at = body->getWorldTransform().getOrigin();
        Judge(floor, body->getCollisionShape()->getShapeType() != SPHERE_SHAPE_PROXYTYPE, at.x(), at.y(), low.z(),
              float(body->getLinearVelocity().length()), &out);
    }
    for (auto& body : bodies) world.removeRigidBody(body.get());
    return out;
}

bool Acceptable(const std::string& what, const Outcome& o) {
    const bool ok = !o.dropped && o.deepest <= 0.05f && o.fastest <= 0.1f;
    if (!ok) {
        std::fprintf(stderr, "%s: dropped %d, deepest %.4f, fastest cube %.4f\n", what.c_str(), int(o.dropped),
                     o.deepest, o.fastest);
    }
    return ok;
}

void BM_Static(benchmark::State& state) {
    const Floor floors[3] = {Floor::Mesh, Floor::Heightmap, Floor::Box};
    const char* names[3] = {"mesh", "heightmap", "box"};
    double ours[3] = {}, peer[3] = {};
    bool ok = true;
    int64_t runs = 0;
    for (auto _ : state) {
        double total = 0.0;
        for (int32_t f = 0; f < 3; ++f) {
            const Outcome a = RunOurs(floors[f]);
            const Outcome b = RunPeer(floors[f]);
            ours[f] += a.seconds;
            peer[f] += b.seconds;
            total += a.seconds + b.seconds;
            ok = Acceptable(std::string("ours on the ") + names[f], a) && ok;
            ok = Acceptable(std::string("peer on the ") + names[f], b) && ok;
            state.counters[std::string("ours_") + names[f] + "_peak_points"] = a.peakPoints;
            state.counters[std::string("ours_") + names[f] + "_deepest"] = a.deepest;
            state.counters[std::string("peer_") + names[f] + "_deepest"] = b.deepest;
            state.counters[std::string("ours_") + names[f] + "_fastest_cube"] = a.fastest;
            state.counters[std::string("ours_") + names[f] + "_fallen_off"] = a.fallenOff;
            state.counters[std::string("peer_") + names[f] + "_fallen_off"] = b.fallenOff;
            state.counters[std::string("peer_") + names[f] + "_fastest_cube"] = b.fastest;
        }
        ++runs;
        state.SetIterationTime(total);
    }
    const double perFrame = 1e6 / double(runs * kFrames);
    for (int32_t f = 0; f < 3; ++f) {
        state.counters[std::string("ours_") + names[f] + "_us"] = ours[f] * perFrame;
        state.counters[std::string("peer_") + names[f] + "_us"] = peer[f] * perFrame;
    }
    state.counters["ratio_mesh"] = ours[0] / peer[0];
    state.counters["ratio_heightmap"] = ours[1] / peer[1];
    state.counters["mesh_over_box"] = ours[0] / ours[2];
    state.counters["heightmap_over_box"] = ours[1] / ours[2];
    if (!ok) std::exit(1);
}
BENCHMARK(BM_Static)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
