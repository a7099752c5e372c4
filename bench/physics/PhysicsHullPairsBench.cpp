// Hull, cylinder and compound pairs on 10,000 seeded poses per case, about
// half of them touching: cube hull against cube hull (separating axes), the
// 20-vertex cylinder hull against itself (the generic route), cylinder
// against box (the generic route on the exact cylinder) and a four-box
// compound against a box (each child in turn). Each runs beside the peer's
// GJK pair detector with the expanding-polytope solver on the same poses,
// margins 0: its point hulls, its Z cylinder and, for the compound, its
// compound's four box children each through that detector. Ratios ours /
// peer are counters. The first benchmark checks, without timing, that our
// dedicated and generic routes agree on every verdict outside 1e-4 of
// touching (the program exits 1 otherwise) and counts where the peer's
// verdict differs; the peer's signed distance balances and bands the poses.
#include "bench/physics/PhysicsPairsPoses.h"
#include "engine/physics/eBoxShape.h"
#include "engine/physics/eCompoundShape.h"
#include "engine/physics/eContactSet.h"
#include "engine/physics/eConvexHullShape.h"
#include "engine/physics/eCylinderShape.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eGjk.h"
#include "tests/kit/kitShapes.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using pairbench::Pose;
using pairbench::ToPeer;

// The peer's detector on one pair of its convex shapes: the signed distance
// (a gap, or minus the depth); a large gap when it gives no result.
struct PeerDetector {
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;

    float Distance(const btConvexShape* a, const btConvexShape* b, const btTransform& ta, const btTransform& tb) {
        btGjkPairDetector detector(a, b, &simplex, &epa);
        btDiscreteCollisionDetectorInterface::ClosestPointInput input;
        input.m_transformA = ta;
        input.m_transformB = tb;
        btPointCollector result;
        detector.getClosestPoints(input, result, nullptr);
        return result.m_hasResult ? float(result.m_distance) : 1e30f;
    }
};

PeerDetector& Detector() {
    static PeerDetector detector;
    return detector;
}

std::unique_ptr<btConvexHullShape> PeerHull(const eConvexHullShape& hull) {
    auto peer = std::make_unique<btConvexHullShape>();
    for (int32_t v = 0; v < hull.vertices.GetCount(); ++v) {
        const cVector3& p = hull.vertices[v];
        peer->addPoint(btVector3(p.x, p.y, p.z), false);
    }
    peer->recalcLocalAabb();
    peer->setMargin(0.0f);
    return peer;
}

std::unique_ptr<btBoxShape> PeerBox(const eBoxShape& box) {
    const cVector3& h = box.halfExtents;
    auto peer = std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z));
    peer->setMargin(0.0f);
    return peer;
}

using Route = bool (*)(const eShape*, const eShape*, const cTransform&, const cTransform&, eContactSet*);

bool Dispatch(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb, eContactSet* r) {
    return a->Collide(b, 0, 0, ta, tb, r);
}

// One case: our shapes, the peer's, the poses in both forms. A compound case
// has the peer's box children (each placed by its child transform) as A.
struct Case {
    std::unique_ptr<eShape> a, b;
    Route dedicated = nullptr;  // null when the case has only the generic route
    std::unique_ptr<btConvexShape> peerA, peerB;
    std::unique_ptr<btCompoundShape> peerCompound;
    std::vector<std::unique_ptr<btBoxShape>> peerChildren;
    std::vector<Pose> poses;
    std::vector<btTransform> peerPosesA, peerPosesB;

    bool IsCompound() const { return peerCompound != nullptr; }

    float PeerDistance(const btTransform& ta, const btTransform& tb) {
        if (!IsCompound()) return Detector().Distance(peerA.get(), peerB.get(), ta, tb);
        float least = 1e30f;
        for (int i = 0; i < peerCompound->getNumChildShapes(); ++i) {
            const btTransform child = ta * peerCompound->getChildTransform(i);
            least = std::min(least, Detector().Distance(peerChildren[size_t(i)].get(), peerB.get(), child, tb));
        }
        return least;
    }
    bool Peer(size_t i) { return PeerDistance(peerPosesA[i], peerPosesB[i]) < 0.0f; }

    // Ours through the route, each of a compound's children in turn.
    bool Ours(Route route, size_t i) const {
        static eContactSet result;  // one record serves every call, as the narrow phase's does
        const Pose& p = poses[i];
        if (!IsCompound()) {
            result.Clear();
            return route(a.get(), b.get(), p.a, p.b, &result);
        }
        bool touching = false;
        for (int32_t part = 0; part < a->GetPartCount(); ++part) {
            result.Clear();
            touching |= a->Collide(b.get(), part, 0, p.a, p.b, &result);
        }
        return touching;
    }

    void MakePoses(uint32_t seed, float spread) {
        poses = pairbench::BalancedPoses(seed, spread, [&](const cTransform& ta, const cTransform& tb) {
            return PeerDistance(ToPeer(ta), ToPeer(tb));
        });
        for (const Pose& p : poses) {
            peerPosesA.push_back(ToPeer(p.a));
            peerPosesB.push_back(ToPeer(p.b));
        }
    }
};

Case& CubeHulls() {
    static Case c = [] {
        Case s;
        auto a = kit::BoxHull(0.5f, 0.5f, 0.5f);
        auto b = kit::BoxHull(0.5f, 0.5f, 0.5f);
        s.peerA = PeerHull(*a);
        s.peerB = PeerHull(*b);
        s.a = std::move(a);
        s.b = std::move(b);
        s.dedicated = CollideHullHull;
        s.MakePoses(21, 1.5f);
        return s;
    }();
    return c;
}

Case& CylinderHulls() {
    static Case c = [] {
        Case s;
        auto a = kit::CylinderHull(0.5f, 0.5f);
        auto b = kit::CylinderHull(0.5f, 0.5f);
        s.peerA = PeerHull(*a);
        s.peerB = PeerHull(*b);
        s.a = std::move(a);
        s.b = std::move(b);
        s.MakePoses(22, 1.5f);
        return s;
    }();
    return c;
}

Case& CylinderBox() {
    static Case c = [] {
        Case s;
        auto box = kit::MakeBox(0.5f, 0.5f, 0.25f);
        auto cylinder = std::make_unique<btCylinderShapeZ>(btVector3(0.5f, 0.5f, 0.5f));
        cylinder->setMargin(0.0f);
        s.peerA = std::move(cylinder);
        s.peerB = PeerBox(*box);
        s.a = kit::MakeCylinder(0.5f, 0.5f);
        s.b = std::move(box);
        s.MakePoses(23, 1.4f);
        return s;
    }();
    return c;
}

Case& CompoundBox() {
    static Case c = [] {
        Case s;
        auto compound = kit::MakeBoxCompound(0.25f, {-0.75f, -0.25f, 0.25f, 0.75f});
        auto box = kit::MakeBox(0.5f, 0.5f, 0.25f);
        s.peerCompound = std::make_unique<btCompoundShape>();
        for (int32_t i = 0; i < compound->GetPartCount(); ++i) {
            const eShape* child = compound->Child(i);
            s.peerChildren.push_back(PeerBox(*static_cast<const eBoxShape*>(child)));
            s.peerCompound->addChildShape(ToPeer(child->localTransform), s.peerChildren.back().get());
        }
        s.peerB = PeerBox(*box);
        s.a = std::move(compound);
        s.b = std::move(box);
        s.MakePoses(24, 1.4f);
        return s;
    }();
    return c;
}

// Each child's box pair by separating axes (the box's own slots) against the
// generic route on the same child poses.
int CompoundRoutesDisagree(const Case& s, size_t i) {
    const auto* compound = static_cast<const eCompoundShape*>(s.a.get());
    int disagree = 0;
    for (int32_t part = 0; part < compound->GetPartCount(); ++part) {
        const eShape* child = compound->Child(part);
        cTransform world;
        world.SetProduct(child->localTransform, s.poses[i].a);
        eContactSet sat, generic;
        sat.Clear();
        generic.Clear();
        const bool a = child->Collide(s.b.get(), 0, 0, world, s.poses[i].b, &sat);
        const bool b = CollideConvexGeneric(child, s.b.get(), world, s.poses[i].b, &generic);
        const bool nearTouching = (a && sat.count > 0 && sat.contacts[0].depth < 1e-4f) ||
                                  (b && generic.count > 0 && generic.contacts[0].depth < 1e-4f);
        disagree += !nearTouching && a != b;
    }
    return disagree;
}

void BM_HullAgreement(benchmark::State& state) {
    InitFeaturePairTable();
    Case* cases[] = {&CubeHulls(), &CylinderHulls(), &CylinderBox(), &CompoundBox()};
    const char* names[] = {"cube_hulls", "cylinder_hulls", "cylinder_box", "compound_box"};
    int ours = 0;
    double differs[4] = {};
    for (auto _ : state) {
        ours = 0;
        for (int k = 0; k < 4; ++k) {
            Case& s = *cases[k];
            int decided = 0, peer = 0;
            for (size_t i = 0; i < s.poses.size(); ++i) {
                const float measure = s.poses[i].measure;
                const bool verdict = s.Ours(s.dedicated != nullptr ? s.dedicated : Dispatch, i);
                if (std::fabs(measure) >= 1e-4f) {
                    if (s.dedicated != nullptr) ours += s.Ours(CollideConvexGeneric, i) != verdict;
                    if (s.IsCompound()) ours += CompoundRoutesDisagree(s, i);
                }
                if (std::fabs(measure) < 1e-3f) continue;
                ++decided;
                peer += s.Peer(i) != verdict;
            }
            differs[k] = double(peer) / decided;
        }
    }
    if (ours != 0) {
        std::fprintf(stderr, "physics_pairs: our hull and compound routes disagree on %d poses\n", ours);
        std::exit(1);
    }
    for (int k = 0; k < 4; ++k) state.counters[std::string("peer_differs_") + names[k]] = differs[k];
}
BENCHMARK(BM_HullAgreement)->Iterations(1)->Unit(benchmark::kMillisecond);

// Our route and the peer's over the whole case, in turns.
void Compare(benchmark::State& state, Case& s) {
    InitFeaturePairTable();
    const Route route = s.dedicated != nullptr ? s.dedicated : Dispatch;
    pairbench::TimeInTurns(state, s.poses.size(), [&](size_t i) { return s.Ours(route, i); },
                           [&](size_t i) { return s.Peer(i); });
}

void BM_CubeHulls(benchmark::State& state) { Compare(state, CubeHulls()); }
BENCHMARK(BM_CubeHulls)->Unit(benchmark::kMillisecond);
void BM_CylinderHulls(benchmark::State& state) { Compare(state, CylinderHulls()); }
BENCHMARK(BM_CylinderHulls)->Unit(benchmark::kMillisecond);
void BM_CylinderBox(benchmark::State& state) { Compare(state, CylinderBox()); }
BENCHMARK(BM_CylinderBox)->Unit(benchmark::kMillisecond);
void BM_CompoundBox(benchmark::State& state) { Compare(state, CompoundBox()); }
BENCHMARK(BM_CompoundBox)->Unit(benchmark::kMillisecond);

}  // namespace
