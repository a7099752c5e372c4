// Scene placement and the portal walk on an 8 × 8 grid of 10 × 10 × 4 rooms
// whose shared faces are all portals, with 1000 geometries of radius 0.5 each
// moving 0.1 a frame. Each pair is timed frame by frame in the same run:
// placement against a brute-force test of every sphere against every room's
// bounds, the portal walk from a corner room along the diagonal against the
// room-tree walk over the scene's room set. Before and after timing, every
// geometry must be linked into each room the brute force finds for its
// sphere, or the program exits 1.
#include "cCore/cFrustum.h"
#include "engine/geometry/eDynamicGeom.h"
#include "engine/video/eCamera.h"
#include "engine/video/eRenderQueue.h"
#include "engine/video/eScene.h"
#include "engine/world/eLinkManager.h"
#include "engine/world/eRoom.h"
#include "engine/world/eRoomSet.h"
#include "tests/kit/kitWorldData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kSide = 8;
constexpr float kRoomSize = 10.0f, kRoomHeight = 4.0f;
constexpr int32_t kGeoms = 1000;
constexpr float kRadius = 0.5f, kStep = 0.1f;
constexpr int32_t kMostTouched = 8;

// Submits nothing: it marks the walk and counts.
class CountingGeom final : public eDynamicGeom {
public:
    static inline uint64_t submitted = 0;
    explicit CountingGeom(cBase* owner = nullptr) : eDynamicGeom(owner) {}
    void Submit(const eSubmitArgs& args) override {
        visitStamp = args.stamp;
        ++submitted;
    }
};

struct Mover {
    CountingGeom* geom;
    float dx, dy;
};

class World {
public:
    // Room for every geometry in four rooms: the placed spheres (radius 2.5)
    // touch more rooms than the game's 1000 records would hold for 1000 of them.
    kit::WorldScene world{4 * kGeoms};
    kit::RoomGrid grid{world.objects, kSide, kSide, 1, {kRoomSize, kRoomSize, kRoomHeight, 0}};
    std::vector<std::unique_ptr<CountingGeom>> geoms;
    std::vector<Mover> movers;
    // The brute force's answer: the rooms each sphere touches.
    uint8_t touched[kGeoms][kMostTouched] = {};
    uint8_t touchedCount[kGeoms] = {};

    World() {
        grid.set->AddToScene(&world.scene);
        uint32_t seed = 12345;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        const float extent = kSide * kRoomSize;
        for (int32_t i = 0; i < kGeoms; ++i) {
            geoms.push_back(std::make_unique<CountingGeom>());
            CountingGeom* geom = geoms.back().get();
            geom->scene = &world.scene;
            geom->radius = kRadius;
            geom->materialFlags = 1;
            geom->flags |= geomflags::Active;
            geom->worldMatrix.translation = {1.0f + next() * (extent - 2.0f), 1.0f + next() * (extent - 2.0f),
                                             kRoomHeight * 0.5f, 0};
            const float angle = next() * 6.2831853f;
            movers.push_back({geom, std::cos(angle) * kStep, std::sin(angle) * kStep});
            eScene::PlaceGeom(&world.scene, geom);
        }
    }

    ~World() {
        geoms.clear();
        grid.set->RemoveFromScene(&world.scene);
    }

    void Move() {
        const float high = kSide * kRoomSize - 1.0f;
        for (Mover& m : movers) {
            cVector3& at = m.geom->worldMatrix.translation;
            if (at.x + m.dx < 1.0f || at.x + m.dx > high) m.dx = -m.dx;
            if (at.y + m.dy < 1.0f || at.y + m.dy > high) m.dy = -m.dy;
            at.x += m.dx;
            at.y += m.dy;
        }
    }

    void Place() {
        for (Mover& m : movers) eScene::PlaceGeom(&world.scene, m.geom);
    }

    void BruteForce() {
        const int32_t rooms = int32_t(grid.rooms.size());
        for (int32_t g = 0; g < kGeoms; ++g) {
            const eGeom* geom = movers[size_t(g)].geom;
            const cVector3& at = geom->worldMatrix.translation;
            const cSphere sphere{at.x, at.y, at.z, geom->scale * geom->radius};
            uint8_t count = 0;
            for (int32_t r = 0; r < rooms && count < kMostTouched; ++r) {
                if (grid.rooms[size_t(r)]->bounds.TestSphere(sphere) != 0) touched[g][count++] = uint8_t(r);
            }
            touchedCount[g] = count;
        }
    }

    // Every room the brute force found holds a link of the geometry.
    bool Agrees() {
        BruteForce();
        for (int32_t g = 0; g < kGeoms; ++g) {
            const eGeom* geom = movers[size_t(g)].geom;
            for (uint8_t k = 0; k < touchedCount[g]; ++k) {
                const eRoom* room = grid.rooms[touched[g][k]];
                bool linked = false;
                if (const eSceneLink* link = geom->roomLinks) {
                    do {
                        linked = linked || link->room == room;
                        link = link->itemNext;
                    } while (link != geom->roomLinks);
                }
                if (!linked) {
                    std::fprintf(stderr, "world_walk: geometry %d is not linked into room %d it touches\n", int(g),
                                 int(touched[g][k]));
                    return false;
                }
            }
        }
        return true;
    }
};

World& GetBenchWorld() {
    static World world;
    return world;
}

void CheckAgreement(World& world) {
    if (!world.Agrees()) std::exit(1);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void Report(benchmark::State& state, double ours, double baseline) {
    const double frames = double(state.iterations());
    state.counters["ours_us"] = ours / frames * 1e6;
    state.counters["baseline_us"] = baseline / frames * 1e6;
    state.counters["ratio"] = baseline > 0.0 ? ours / baseline : 0.0;
}

void BM_Placement(benchmark::State& state) {
    World& world = GetBenchWorld();
    for (int i = 0; i < 30; ++i) {  // warm up: a few re-placements under way
        world.Move();
        world.Place();
    }
    CheckAgreement(world);
    double ours = 0.0, baseline = 0.0;
    for (auto _ : state) {
        world.Move();
        const Clock::time_point start = Clock::now();
        world.Place();
        const Clock::time_point placed = Clock::now();
        world.BruteForce();
        const Clock::time_point forced = Clock::now();
        ours += Seconds(start, placed);
        baseline += Seconds(placed, forced);
        benchmark::DoNotOptimize(world.touchedCount);
    }
    CheckAgreement(world);
    Report(state, ours, baseline);
}
BENCHMARK(BM_Placement);

void BM_Walk(benchmark::State& state) {
    World& world = GetBenchWorld();
    auto queue = std::make_unique<eRenderQueue>();
    queue->Init(0x01, &world.world.scene);
    eCamera camera;
    camera.SetPerspective(90.0f, 0.1f, 200.0f);
    cTransform view = TransformIdentity();
    view.rotation.row0 = {0.70710678f, -0.70710678f, 0, 0};
    view.rotation.row1 = {0.70710678f, 0.70710678f, 0, 0};
    view.translation = {2, 2, 2, 0};
    camera.SetViewTransform(view, true);
    const cObjectHandle corner = world.grid.At(0, 0)->GetHandle();
    double ours = 0.0, baseline = 0.0;
    uint64_t oursSubmitted = 0, baselineSubmitted = 0;
    for (auto _ : state) {
        const uint64_t before = CountingGeom::submitted;
        camera.room = corner;
        const Clock::time_point start = Clock::now();
        world.world.scene.Render(&camera, camera.worldFrustum, view.translation, queue.get(), 0, nullptr, 0.0f);
        const Clock::time_point walked = Clock::now();
        const uint64_t between = CountingGeom::submitted;
        camera.room = cObjectHandle{};
        world.world.scene.Render(&camera, camera.worldFrustum, view.translation, queue.get(), 0, nullptr, 0.0f);
        const Clock::time_point treed = Clock::now();
        ours += Seconds(start, walked);
        baseline += Seconds(walked, treed);
        oursSubmitted += between - before;
        baselineSubmitted += CountingGeom::submitted - between;
    }
    Report(state, ours, baseline);
    const double frames = double(state.iterations());
    state.counters["ours_submitted"] = double(oursSubmitted) / frames;
    state.counters["baseline_submitted"] = double(baselineSubmitted) / frames;
}
BENCHMARK(BM_Walk);

}  // namespace
