// Shape pairs on 10,000 seeded poses per case, about half of them touching:
// box-box by separating axes and by the generic route (GJK, penetration
// depth, features), box-sphere and sphere-sphere. Box-box and the generic
// route run beside the peer library's box-box detector and its GJK pair
// detector with the expanding-polytope solver on the same poses; the ratios
// ours / peer are counters. The first benchmark checks, without timing, that
// our two box routes agree on every verdict outside 1e-4 of touching (the
// program exits 1 otherwise) and counts where the peer's verdict differs.
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eGjk.h"
#include "engine/physics/eSphereShape.h"
#include "bench/physics/PhysicsPairsPoses.h"
#include "tests/kit/kitShapes.h"

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using pairbench::BalancedPoses;
using pairbench::Pose;
using pairbench::ToPeer;

struct Scene {
    std::unique_ptr<eShape> a, b;
    std::vector<Pose> poses;
};

Scene& BoxScene() {
    static Scene scene = [] {
        Scene s;
        s.a = kit::MakeBox(0.5f, 0.5f, 0.5f);
        s.b = kit::MakeBox(0.5f, 1.0f, 0.25f);
        const auto& a = static_cast<const eBoxShape&>(*s.a);
        const auto& b = static_cast<const eBoxShape&>(*s.b);
        s.poses = BalancedPoses(11, 1.6f, [&](const cTransform& ta, const cTransform& tb) {
            const kit::BoxAxes axes = kit::MeasureBoxes(a, b, ta, tb);
            return axes.gap >= 0.0f ? axes.gap : -axes.least;
        });
        return s;
    }();
    return scene;
}

// Distance between a sphere's centre and a box, minus the radius.
float SphereBoxMeasure(const eBoxShape& box, float radius, const cTransform& tb, const cTransform& ts) {
    cVector3 local;
    local.SetInverseTransformed(ts.translation, tb);
    float outside = 0.0f, inside = kFloatMax;
    for (int i = 0; i < 3; ++i) {
        const float d = std::fabs(local.Get(i)) - box.halfExtents.Get(i);
        if (d > 0.0f) outside += d * d;
        inside = std::min(inside, -d);
    }
    return outside > 0.0f ? std::sqrt(outside) - radius : -(inside + radius);
}

Scene& BoxSphereScene() {
    static Scene scene = [] {
        Scene s;
        s.a = kit::MakeBox(0.5f, 0.5f, 0.5f);
        s.b = kit::MakeSphere(0.5f);
        const auto& box = static_cast<const eBoxShape&>(*s.a);
        s.poses = BalancedPoses(12, 1.4f, [&](const cTransform& ta, const cTransform& tb) {
            return SphereBoxMeasure(box, 0.5f, ta, tb);
        });
        return s;
    }();
    return scene;
}

Scene& SphereScene() {
    static Scene scene = [] {
        Scene s;
        s.a = kit::MakeSphere(0.5f);
        s.b = kit::MakeSphere(0.75f);
        s.poses = BalancedPoses(13, 1.6f, [](const cTransform& ta, const cTransform& tb) {
            return ta.translation.Distance(tb.translation) - 1.25f;
        });
        return s;
    }();
    return scene;
}

// The peer's box shapes and detectors for the box scene, margins as chosen.
struct PeerBoxes {
    btBoxShape a, b;
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    std::vector<btDiscreteCollisionDetectorInterface::ClosestPointInput> inputs;

    explicit PeerBoxes(float margin)
        : a(btVector3(0.5f, 0.5f, 0.5f)), b(btVector3(0.5f, 1.0f, 0.25f)) {
        a.setMargin(margin);
        b.setMargin(margin);
        for (const Pose& p : BoxScene().poses) {
            btDiscreteCollisionDetectorInterface::ClosestPointInput input;
            input.m_transformA = ToPeer(p.a);
            input.m_transformB = ToPeer(p.b);
            inputs.push_back(input);
        }
    }
    bool BoxBox(size_t i) {
        btBoxBoxDetector detector(&a, &b);
        btPointCollector result;
        detector.getClosestPoints(inputs[i], result, nullptr);
        return result.m_hasResult && result.m_distance <= 0.0f;
    }
    bool Gjk(size_t i) {
        btGjkPairDetector detector(&a, &b, &simplex, &epa);
        btPointCollector result;
        detector.getClosestPoints(inputs[i], result, nullptr);
        return result.m_hasResult && result.m_distance < 0.0f;
    }
};

PeerBoxes& Peer() {
    static PeerBoxes peer(0.0f);  // the same boxes as ours: no rounding margin
    return peer;
}

using Route = bool (*)(const eShape*, const eShape*, const cTransform&, const cTransform&, eContactSet*);

// One result record serves every call, as the narrow phase's does.
bool Ours(Route route, const Scene& s, size_t i) {
    static eContactSet result;
    result.Clear();
    return route(s.a.get(), s.b.get(), s.poses[i].a, s.poses[i].b, &result);
}

void BM_Agreement(benchmark::State& state) {
    InitFeaturePairTable();
    const Scene& s = BoxScene();
    PeerBoxes rounded(0.04f);  // the peer's default margin rounds edges and corners
    int decided = 0, ours = 0, boxBox = 0, gjk = 0, roundedGjk = 0;
    for (auto _ : state) {
        decided = ours = boxBox = gjk = roundedGjk = 0;
        for (size_t i = 0; i < s.poses.size(); ++i) {
            const float measure = s.poses[i].measure;
            const bool sat = Ours(CollideBoxBox, s, i);
            if (std::fabs(measure) >= 1e-4f && Ours(CollideConvexGeneric, s, i) != sat) ++ours;
            if (std::fabs(measure) < 1e-3f) continue;
            ++decided;
            boxBox += Peer().BoxBox(i) != sat;
            gjk += Peer().Gjk(i) != sat;
            roundedGjk += rounded.Gjk(i) != sat;
        }
    }
    if (ours != 0) {
        std::fprintf(stderr, "physics_pairs: our box routes disagree on %d poses\n", ours);
        std::exit(1);
    }
    state.counters["peer_boxbox_differs"] = double(boxBox) / decided;
    state.counters["peer_gjk_differs"] = double(gjk) / decided;
    state.counters["peer_gjk_margin_differs"] = double(roundedGjk) / decided;
}
BENCHMARK(BM_Agreement)->Iterations(1)->Unit(benchmark::kMillisecond);

// Our route and the peer's over the whole scene, in turns.
template <class PeerCall>
void Compare(benchmark::State& state, Route route, PeerCall peer) {
    InitFeaturePairTable();
    const Scene& s = BoxScene();
    Peer();
    pairbench::TimeInTurns(state, s.poses.size(), [&](size_t i) { return Ours(route, s, i); }, peer);
}

void BM_BoxBox(benchmark::State& state) {
    Compare(state, CollideBoxBox, [](size_t i) { return Peer().BoxBox(i); });
}
BENCHMARK(BM_BoxBox)->Unit(benchmark::kMillisecond);

void BM_Generic(benchmark::State& state) {
    Compare(state, CollideConvexGeneric, [](size_t i) { return Peer().Gjk(i); });
}
BENCHMARK(BM_Generic)->Unit(benchmark::kMillisecond);

void Alone(benchmark::State& state, Route route, const Scene& s) {
    InitFeaturePairTable();
    int touching = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < s.poses.size(); ++i) touching += Ours(route, s, i);
    }
    benchmark::DoNotOptimize(touching);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(s.poses.size()));
}

void BM_BoxSphere(benchmark::State& state) { Alone(state, CollideBoxSphere, BoxSphereScene()); }
BENCHMARK(BM_BoxSphere)->Unit(benchmark::kMillisecond);

bool SphereSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb, eContactSet* r) {
    return a->Collide(b, 0, 0, ta, tb, r);
}
void BM_SphereSphere(benchmark::State& state) { Alone(state, SphereSphere, SphereScene()); }
BENCHMARK(BM_SphereSphere)->Unit(benchmark::kMillisecond);

}  // namespace
