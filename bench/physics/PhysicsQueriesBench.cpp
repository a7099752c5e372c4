// Ray and sphere casts over one static model on a seeded 100 x 100 bumpy
// grid (20,000 triangles, heights within 2, clusters of at most 16) in one
// room: 10,000 seeded rays from 5 to 20 above the grid within 60 degrees of
// straight down, and 10,000 horizontal ones (many missing), all of length 50;
// sphere casts on the same paths with radii 0.25 and 1.0. Ours run through
// the installed hooks (eCollisionQuery::CastRay, eSphereQuery::Cast); the
// peer library runs on the same triangles as one static object in a
// quantised triangle tree built before timing: the nearest-hit ray test with
// back faces filtered (ours are front-face only) and the convex sweep of a
// sphere. The two sides are timed in turns in each iteration; the ratios
// ours / peer are counters. The first benchmark checks, without timing, every
// tenth cast of ours against a brute force over every triangle (the program
// exits 1 on a disagreement) and counts the casts where the peer differs by
// more than 1e-4 of the length.
#include "engine/physics/eCollisionQuery.h"
#include "engine/physics/eFeaturePairTable.h"
#include "engine/physics/eMeshShape.h"
#include "engine/physics/eSphereQuery.h"
#include "tests/kit/kitQueries.h"
#include "tests/kit/kitShapes.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleMesh.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kRays = 10000;
constexpr float kLength = 50.0f;
constexpr int kGrid = 100;

struct Cast {
    cVector3 start, end;
};

struct World {
    kit::QueryScene scene;
    std::vector<cTriangle> triangles;  // world space, for the brute force
    std::vector<Cast> casts;           // 10,000 downward, then 10,000 horizontal

    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld peer{&dispatcher, &broadphase, &configuration};
    btTriangleMesh peerMesh;
    std::unique_ptr<btBvhTriangleMeshShape> peerShape;
    btCollisionObject peerObject;
    btSphereShape small{0.25f}, large{1.0f};

    World() {
        InitFeaturePairTable();
        std::mt19937 random(2024);
        std::uniform_real_distribution<float> bump(-2.0f, 2.0f);
        meshbuild::CollisionMeshBuilder builder = meshbuild::MakeGridBuilder(kGrid, kGrid, 1.0f, nullptr, 16);
        for (cVector3& v : builder.vertices) v.z = bump(random);
        eStaticModel* model = scene.AddStaticMesh(builder, kit::Placed(0, 0, 0));
        const eMeshShape* mesh = eMeshShape::Cast(model->GetModelTemplate()->GetMesh()->GetCollisionShape());
        for (int32_t t = 0; t < mesh->triangles.GetCount(); ++t) {
            cTriangle record;
            mesh->GetTriangleRecord(t, &record);
            triangles.push_back(record);
            peerMesh.addTriangle(btVector3(record.a.x, record.a.y, record.a.z), btVector3(record.b.x, record.b.y, record.b.z),
                                 btVector3(record.c.x, record.c.y, record.c.z));
        }
        peerShape = std::make_unique<btBvhTriangleMeshShape>(&peerMesh, true, true);
        peerObject.setCollisionShape(peerShape.get());
        peer.addCollisionObject(&peerObject);
        peer.updateAabbs();

        std::uniform_real_distribution<float> spread(-45.0f, 45.0f), height(5.0f, 20.0f), turn(0.0f, 6.2831853f);
        std::uniform_real_distribution<float> tilt(0.5f, 1.0f);  // cos of the angle from straight down
        for (int i = 0; i < kRays; ++i) {
            const cVector3 start{spread(random), spread(random), height(random), 0.0f};
            const float c = tilt(random), s = std::sqrt(1.0f - c * c), a = turn(random);
            cVector3 end;
            end.SetAddScaled(start, cVector3{s * std::cos(a), s * std::sin(a), -c, 0.0f}, kLength);
            casts.push_back({start, end});
        }
        std::uniform_real_distribution<float> level(-2.5f, 2.5f);
        for (int i = 0; i < kRays; ++i) {
            const cVector3 start{spread(random), spread(random), level(random), 0.0f};
            const float a = turn(random);
            cVector3 end;
            end.SetAddScaled(start, cVector3{std::cos(a), std::sin(a), 0.0f, 0.0f}, kLength);
            casts.push_back({start, end});
        }
    }

    // Distances, -1 for a miss.
    float OursRay(const Cast& c) {
        eCollisionQuery query;
        query.InitRay(c.start, c.end, 0xFFFFFFFF, false);
        return query.CastRay(scene.Scene(), nullptr) ? query.hit.distance : -1.0f;
    }
    float OursSphere(const Cast& c, float radius) {
        eSphereQuery query;
        eSphereCast(query, c.start, c.end, radius, 0xFFFFFFFF, eSphereQuery::kModeCast);
        return query.Cast(scene.Scene(), nullptr) ? query.hit.distance : -1.0f;
    }
    float PeerRay(const Cast& c) {
        const btVector3 from(c.start.x, c.start.y, c.start.z), to(c.end.x, c.end.y, c.end.z);
        btCollisionWorld::ClosestRayResultCallback result(from, to);
        result.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
        peer.rayTest(from, to, result);
        return result.hasHit() ? result.m_closestHitFraction * kLength : -1.0f;
    }
    float PeerSphere(const Cast& c, btSphereShape& sphere) {
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(c.start.x, c.start.y, c.start.z));
        to.setOrigin(btVector3(c.end.x, c.end.y, c.end.z));
        btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
        peer.convexSweepTest(&sphere, from, to, result, 0.0f);
        return result.hasHit() ? result.m_closestHitFraction * kLength : -1.0f;
    }

    float BruteRay(const Cast& c) const {
        cRay ray;
        ray.SetFromPoints(c.start, c.end);
        float best = -1.0f;
        for (const cTriangle& t : triangles) {
            cRayHit hit;
            if (ray.IntersectTriangleRecords(&t, 1, false, hit) && (best < 0.0f || hit.distance < best)) best = hit.distance;
        }
        return best;
    }
    float BruteSphere(const Cast& c, float radius) const {
        cSweep sweep;
        sweep.Set(c.start, c.end);
        const cSphere sphere{c.start.x, c.start.y, c.start.z, radius};
        float best = -1.0f;
        for (const cTriangle& t : triangles) {
            cShapeContact contact;
            uint32_t feature = 0;
            if (sphere.SweepTriangle(sweep, t, contact, feature) && contact.depth <= kLength &&
                (best < 0.0f || contact.depth < best)) {
                best = contact.depth;
            }
        }
        return best;
    }
};

World& TheWorld() {
    static World* world = new World;  // lives to the end: the scene's pools outlast the benchmarks
    return *world;
}

double Seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

bool Agree(float a, float b, float tolerance) { return (a < 0.0f) == (b < 0.0f) && (a < 0.0f || std::fabs(a - b) <= tolerance); }

void BM_Agreement(benchmark::State& state) {
    World& w = TheWorld();
    int disagree = 0, checked = 0, peerDiffers = 0, compared = 0, hits = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < w.casts.size(); ++i) {
            const Cast& c = w.casts[i];
            const float ray = w.OursRay(c);
            const float sphere = w.OursSphere(c, i % 2 == 0 ? 0.25f : 1.0f);
            hits += ray >= 0.0f;
            peerDiffers += !Agree(ray, w.PeerRay(c), 1e-4f * kLength);
            peerDiffers += !Agree(sphere, w.PeerSphere(c, i % 2 == 0 ? w.small : w.large), 1e-4f * kLength);
            compared += 2;
            if (i % 10 != 0) continue;
            checked += 2;
            if (!Agree(ray, w.BruteRay(c), 1e-5f * (kLength + 60.0f))) {
                ++disagree;
                std::fprintf(stderr, "ray %zu: ours %g, brute force %g\n", i, ray, w.BruteRay(c));
            }
            const float brute = w.BruteSphere(c, i % 2 == 0 ? 0.25f : 1.0f);
            if (!Agree(sphere, brute, 1e-4f * (kLength + 60.0f))) {
                ++disagree;
                std::fprintf(stderr, "sphere %zu: ours %g, brute force %g\n", i, sphere, brute);
            }
        }
    }
    state.counters["checked"] = checked;
    state.counters["ray_hit_share"] = double(hits) / double(w.casts.size());
    state.counters["peer_differs"] = double(peerDiffers) / double(compared);
    if (disagree != 0) {
        std::fprintf(stderr, "%d of %d casts disagree with the brute force\n", disagree, checked);
        std::exit(1);
    }
}
BENCHMARK(BM_Agreement)->Iterations(1)->Unit(benchmark::kMillisecond);

template <class Ours, class Peer>
void Compare(benchmark::State& state, Ours ours, Peer peer) {
    World& w = TheWorld();
    double oursSeconds = 0.0, peerSeconds = 0.0, sum = 0.0;
    for (auto _ : state) {
        const double t0 = Seconds();
        for (size_t i = 0; i < w.casts.size(); ++i) sum += ours(w, i);
        const double t1 = Seconds();
        for (size_t i = 0; i < w.casts.size(); ++i) sum += peer(w, i);
        const double t2 = Seconds();
        oursSeconds += t1 - t0;
        peerSeconds += t2 - t1;
    }
    benchmark::DoNotOptimize(sum);
    const double casts = double(state.iterations()) * double(w.casts.size());
    state.counters["ours_ns"] = oursSeconds / casts * 1e9;
    state.counters["peer_ns"] = peerSeconds / casts * 1e9;
    state.counters["ratio"] = oursSeconds / peerSeconds;
}

void BM_Rays(benchmark::State& state) {
    Compare(state, [](World& w, size_t i) { return w.OursRay(w.casts[i]); },
            [](World& w, size_t i) { return w.PeerRay(w.casts[i]); });
}
BENCHMARK(BM_Rays)->Unit(benchmark::kMillisecond);

void BM_Spheres(benchmark::State& state) {
    Compare(state, [](World& w, size_t i) { return w.OursSphere(w.casts[i], i % 2 == 0 ? 0.25f : 1.0f); },
            [](World& w, size_t i) { return w.PeerSphere(w.casts[i], i % 2 == 0 ? w.small : w.large); });
}
BENCHMARK(BM_Spheres)->Unit(benchmark::kMillisecond);

}  // namespace
