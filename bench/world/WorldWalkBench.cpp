// Scene placement and the portal walk on an 8 × 8 grid of 10 × 10 × 4 rooms
// whose shared faces are all portals, with 1000 geometries of radius 0.5 each
// moving 0.1 a frame. Every side is timed frame by frame in the same run, the
// order of the sides alternating from frame to frame.
//
// Placement: ours incremental (a geometry inside its 2.0 margin is skipped),
// and ours placing every geometry afresh each frame, each against a brute
// force testing every sphere against every room's bounds (equal work for
// the afresh side) and a grid look-up that finds the same rooms by arithmetic
// on the regular grid (for context: it knows the grid, room data does not).
// Before and after timing, every geometry must be linked into each room the
// brute force finds for its sphere, and the grid look-up must find the brute
// force's rooms, or the program exits 1.
//
// Walk: the portal walk from a corner room along the diagonal and our
// room-tree walk over the scene's room set, against the room-tree walk's work
// written here (each room's box, then the spheres of a room that passes,
// against the camera frustum; each geometry submitted once). Before timing,
// the three must submit the same geometries, or the program exits 1.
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

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kSide = 8;
constexpr float kRoomSize = 10.0f, kRoomHeight = 4.0f;
constexpr int32_t kGeoms = 1000;
constexpr float kRadius = 0.5f, kStep = 0.1f;
constexpr int32_t kMostTouched = 8;

// Submits nothing: it marks the walk and counts, and while a list is given
// adds itself to it.
class CountingGeom final : public eDynamicGeom {
public:
    static inline uint64_t submitted = 0;
    static inline std::vector<const eGeom*>* recording = nullptr;
    explicit CountingGeom(cBase* owner = nullptr) : eDynamicGeom(owner) {}
    void Submit(const eSubmitArgs& args) override {
        visitStamp = args.stamp;
        ++submitted;
        if (recording != nullptr) recording->push_back(this);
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
    // The brute force's answer, and the grid look-up's: the rooms each sphere touches.
    uint8_t touched[kGeoms][kMostTouched] = {};
    uint8_t touchedCount[kGeoms] = {};
    uint8_t gridTouched[kGeoms][kMostTouched] = {};
    uint8_t gridTouchedCount[kGeoms] = {};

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

    // Every geometry placed as if it had never been: no margin to stay inside.
    void PlaceAfresh() {
        for (Mover& m : movers) {
            m.geom->placementRadius = -1.0f;
            eScene::PlaceGeom(&world.scene, m.geom);
        }
    }

    // The rooms of the grid cells the sphere's box covers, each tested as the
    // brute force tests it, in the brute force's order.
    void GridLookUp() {
        auto cell = [](float at) { return std::clamp(int32_t(std::floor(at / kRoomSize)), 0, kSide - 1); };
        for (int32_t g = 0; g < kGeoms; ++g) {
            const eGeom* geom = movers[size_t(g)].geom;
            const cVector3& at = geom->worldMatrix.translation;
            const float r = geom->scale * geom->radius;
            const cSphere sphere{at.x, at.y, at.z, r};
            uint8_t count = 0;
            for (int32_t y = cell(at.y - r); y <= cell(at.y + r); ++y) {
                for (int32_t x = cell(at.x - r); x <= cell(at.x + r) && count < kMostTouched; ++x) {
                    const int32_t index = y * kSide + x;
                    if (grid.rooms[size_t(index)]->bounds.TestSphere(sphere) != 0) {
                        gridTouched[g][count++] = uint8_t(index);
                    }
                }
            }
            gridTouchedCount[g] = count;
        }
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

    // Every room the brute force found holds a link of the geometry, and the
    // grid look-up found the same rooms.
    bool Agrees() {
        BruteForce();
        GridLookUp();
        for (int32_t g = 0; g < kGeoms; ++g) {
            if (gridTouchedCount[g] != touchedCount[g] ||
                !std::equal(touched[g], touched[g] + touchedCount[g], gridTouched[g])) {
                std::fprintf(stderr, "world_walk: the grid look-up misses rooms of geometry %d\n", int(g));
                return false;
            }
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

double PerFrame(benchmark::State& state, double seconds) { return seconds / double(state.iterations()) * 1e6; }

// Runs the sides of one frame in turn, from side frame % count on, adding
// each one's time to its total.
template <size_t N>
void TimeSides(int64_t frame, const std::function<void()> (&sides)[N], double (&totals)[N]) {
    for (size_t k = 0; k < N; ++k) {
        const size_t side = (size_t(frame) + k) % N;
        const Clock::time_point start = Clock::now();
        sides[side]();
        totals[side] += Seconds(start, Clock::now());
    }
}

// Ours placing as given, against the brute force and the grid look-up.
void RunPlacement(benchmark::State& state, bool afresh) {
    World& world = GetBenchWorld();
    for (int i = 0; i < 30; ++i) {  // warm up: a few re-placements under way
        world.Move();
        world.Place();
    }
    CheckAgreement(world);
    const std::function<void()> sides[3] = {
        [&] { afresh ? world.PlaceAfresh() : world.Place(); },
        [&] {
            world.BruteForce();
            benchmark::DoNotOptimize(world.touchedCount);
        },
        [&] {
            world.GridLookUp();
            benchmark::DoNotOptimize(world.gridTouchedCount);
        },
    };
    double totals[3] = {};
    int64_t frame = 0;
    for (auto _ : state) {
        world.Move();
        TimeSides(frame++, sides, totals);
    }
    CheckAgreement(world);
    state.counters["ours_us"] = PerFrame(state, totals[0]);
    state.counters["brute_us"] = PerFrame(state, totals[1]);
    state.counters["grid_us"] = PerFrame(state, totals[2]);
    state.counters["ratio_brute"] = totals[0] / totals[1];
    state.counters["ratio_grid"] = totals[0] / totals[2];
}

void BM_PlacementIncremental(benchmark::State& state) { RunPlacement(state, false); }
BENCHMARK(BM_PlacementIncremental);

void BM_PlacementAfresh(benchmark::State& state) { RunPlacement(state, true); }
BENCHMARK(BM_PlacementAfresh);

// The room-tree walk's work: each room's box, then the spheres of a room
// that passes, against the frustum; each geometry submitted once.
void WalkRoomsHere(World& world, const cFrustum& frustum, const eSubmitArgs& args) {
    for (eRoom* room : world.grid.rooms) {
        const uint32_t roomMask = frustum.TestBox(room->bounds, kFrustumRootMask);
        if (roomMask == 0) continue;
        const eSceneLink* head = room->geomLinks;
        if (head == nullptr) continue;
        const eSceneLink* link = head;
        do {
            auto* geom = static_cast<eGeom*>(link->item);
            if (geom->visitStamp != args.stamp) {
                const cVector3& at = geom->worldMatrix.translation;
                const cSphere sphere{at.x, at.y, at.z, geom->scale * geom->radius};
                const uint32_t mask = frustum.TestSphere(sphere, roomMask);
                if (mask != 0) {
                    eSubmitArgs visible = args;
                    visible.planeMask = mask;
                    geom->Submit(visible);
                }
            }
            link = link->roomNext;
        } while (link != nullptr && link != head);
    }
}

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
    eScene& scene = world.world.scene;
    const std::function<void()> sides[3] = {
        [&] {
            camera.room = corner;
            scene.Render(&camera, camera.worldFrustum, view.translation, queue.get(), 0, nullptr, 0.0f);
        },
        [&] {
            camera.room = cObjectHandle{};
            scene.Render(&camera, camera.worldFrustum, view.translation, queue.get(), 0, nullptr, 0.0f);
        },
        [&] {
            eSubmitArgs args;
            args.stamp = SceneVisitStamp++;
            args.camera = &camera;
            args.frustum = &camera.worldFrustum;
            args.queue = queue.get();
            WalkRoomsHere(world, camera.worldFrustum, args);
        },
    };
    // The three must draw the same geometries.
    std::vector<const eGeom*> lists[3];
    for (int32_t side = 0; side < 3; ++side) {
        CountingGeom::recording = &lists[side];
        sides[side]();
        CountingGeom::recording = nullptr;
        std::sort(lists[side].begin(), lists[side].end());
    }
    if (lists[0] != lists[2] || lists[1] != lists[2]) {
        std::fprintf(stderr, "world_walk: the walks draw %zu (portals), %zu (our room tree), %zu (here)\n",
                     lists[0].size(), lists[1].size(), lists[2].size());
        std::exit(1);
    }
    double totals[3] = {};
    int64_t frame = 0;
    for (auto _ : state) TimeSides(frame++, sides, totals);
    state.counters["ours_us"] = PerFrame(state, totals[0]);
    state.counters["our_tree_us"] = PerFrame(state, totals[1]);
    state.counters["baseline_us"] = PerFrame(state, totals[2]);
    state.counters["ratio"] = totals[0] / totals[2];
    state.counters["our_tree_ratio"] = totals[1] / totals[2];
    state.counters["drawn"] = double(lists[2].size());
}
BENCHMARK(BM_Walk);

}  // namespace
