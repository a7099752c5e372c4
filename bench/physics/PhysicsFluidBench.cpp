// The physics step with fluids against the same step without them, side by
// side and alternating in one run: 100 bodies (50 unit cubes, 50 spheres of
// radius 0.5, mass 1, buoyancy factor 1.3) on a 10 x 10 grid 2.5 apart,
// seeded heights 4 to 9 and seeded cube turns, dropped onto an immovable
// ground box (top at z = 0) in a room whose fluid volume fills it up to z = 3,
// 180 frames of Step (20), sleeping off. The dry run is the same scene
// without the fluid volume.
//
// BM_FluidStep gives the mean frame time of each and the ratio wet / dry as
// counters. The program exits 1 when a position or velocity is not finite or
// a sphere does not end floating: its centre within 0.1 of the height at
// which 1 / 1.3 of its volume is under the surface.
#include "engine/physics/eCollisionQueries.h"
#include "engine/physics/ePhysicsWorld.h"
#include "engine/physics/eSimulatedControllerTemplate.h"
#include "engine/world/eBspTree.h"
#include "engine/world/eConfigBase.h"
#include "engine/world/eFluidVolume.h"
#include "engine/world/eRoom.h"
#include "tests/kit/kitPhysics.h"
#include "tests/kit/kitShapes.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int32_t kSide = 10, kFrames = 180;
constexpr float kSpacing = 2.5f, kHalf = 0.5f, kSurface = 3.0f;
constexpr uint32_t kSeed = 0x5EED2025u;

struct Outcome {
    double seconds = 0.0;
    bool finite = true;
    float worstSphere = 0.0f;  // largest distance of a sphere's centre from its floating height
};

bool IsFinite(const cVector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The centre height of a floating sphere: the cap under the surface holds
// 1 / 1.3 of its volume (bisection on the cap depth).
float FloatingCentre() {
    float low = 0.0f, high = 2.0f * kHalf;
    for (int32_t i = 0; i < 60; ++i) {
        const float t = 0.5f * (low + high);
        const float share = t * t * (3.0f * kHalf - t) / (4.0f * kHalf * kHalf * kHalf);
        (share < 1.0f / 1.3f ? low : high) = t;
    }
    return kSurface + kHalf - 0.5f * (low + high);
}

Outcome Run(bool wet) {
    Outcome out;
    eConfigValues counts;
    counts.SizePhysicsFor(uint32_t(kSide * kSide));
    kit::PhysicsScene scene(kit::SurfaceValues{}, kit::Box(-100, -100, -100, 100, 100, 100), counts.physicsNodes,
                            counts.physicsPairs, counts.physicsContactPoints);
    InstallCollisionQueries();  // with them the fluid search
    scene.AddGround(30.0f, 30.0f, 0.5f, 0.0f);
    if (wet) {
        auto* fluid = new eFluidVolume;
        auto* tree = new eBspTree;
        if (tree->planes.Resize(1) && tree->nodes.Resize(1)) {
            tree->planes[0] = cPlane{0.0f, 0.0f, 1.0f, kSurface};
            tree->nodes[0] = cByteTriple{{0, eBspTree::kOutside, eBspTree::kInside}};
        }
        fluid->bsp.Set(tree);
        if (scene.room->fluidVolumes.Resize(1)) scene.room->fluidVolumes.SetElement(0, fluid);
    }
    std::mt19937 random(kSeed);
    std::uniform_real_distribution<float> height(4.0f, 9.0f), angle(-180.0f, 180.0f);
    std::vector<eDynamicModel*> spheres, all;
    const kit::BodyOptions options{eSimulatedControllerConfig::kNeverSleeps};
    for (int32_t row = 0; row < kSide; ++row) {
        for (int32_t column = 0; column < kSide; ++column) {
            const float x = (float(column) - 4.5f) * kSpacing, y = (float(row) - 4.5f) * kSpacing, z = height(random);
            if ((row + column) % 2 == 0) {
                const float h = angle(random), p = angle(random), r = angle(random);
                all.push_back(scene.AddBox(kHalf, kHalf, kHalf, kit::Placed(x, y, z, h, p, r), options));
            } else {
                spheres.push_back(scene.AddSphere(kHalf, kit::Placed(x, y, z), options));
                all.push_back(spheres.back());
            }
        }
    }
    scene.WakeAll();
    ePhysicsWorld* world = GetPhysicsWorld();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t frame = 0; frame < kFrames; ++frame) world->Step(20);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (eDynamicModel* model : all) {
        const eCollisionBody& body = kit::PhysicsScene::Body(model);
        out.finite = out.finite && IsFinite(body.transform.translation) && IsFinite(body.linearVelocity) &&
                     IsFinite(body.angularVelocity);
    }
    RemoveCollisionQueries();
    const float floating = FloatingCentre();
    for (eDynamicModel* model : spheres) {
        const float z = kit::PhysicsScene::Body(model).transform.translation.z;
        out.worstSphere = std::fmax(out.worstSphere, std::fabs(z - floating));
    }
    return out;
}

void BM_FluidStep(benchmark::State& state) {
    double wetSeconds = 0.0, drySeconds = 0.0;
    int64_t runs = 0;
    Outcome wet, dry;
    for (auto _ : state) {
        // Alternating, so that the load of the machine falls on both alike.
        dry = Run(false);
        wet = Run(true);
        drySeconds += dry.seconds;
        wetSeconds += wet.seconds;
        ++runs;
        state.SetIterationTime(dry.seconds + wet.seconds);
    }
    const double frames = double(runs) * kFrames;
    state.counters["wet_ms_per_frame"] = wetSeconds / frames * 1e3;
    state.counters["dry_ms_per_frame"] = drySeconds / frames * 1e3;
    state.counters["ratio_wet_dry"] = drySeconds > 0.0 ? wetSeconds / drySeconds : 0.0;
    state.counters["worst_sphere"] = wet.worstSphere;
    if (!wet.finite || !dry.finite) {
        std::fprintf(stderr, "physics_fluid: a position or velocity is not finite\n");
        std::exit(1);
    }
    if (!(wet.worstSphere <= 0.1f)) {
        std::fprintf(stderr, "physics_fluid: a sphere ends %.3f from its floating height\n", double(wet.worstSphere));
        std::exit(1);
    }
}
BENCHMARK(BM_FluidStep)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
