// Math hot paths against plain scalar baselines (MathBaseline.cpp, built
// without auto-vectorisation). Each case first checks once that both give the
// same results and stops the program when they do not: a fast wrong answer fails.
#include "bench/math/MathBaseline.h"
#include "cCore/cFrustum.h"
#include "cCore/cRay.h"
#include "cCore/cTransform.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kObjectCount = 65536;
constexpr int kChildrenPerParent = 64;
// 65536 / 64 = 1024 parents. The division must leave no remainder, because the flat cull walks
// kObjectCount children while the hierarchy builds kParentCount * kChildrenPerParent of them.
constexpr int kParentCount = kObjectCount / kChildrenPerParent;

// An ordinary branch instead of an assert, so the check also runs in builds that define NDEBUG.
void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_math: %s: results differ from the baseline\n", what);
        std::exit(1);
    }
}

// Small deterministic generator for the scenes.
struct Lcg {
    // Holds the seed at first and moves on once per Next. The scenes draw inside braced lists,
    // which C++ evaluates from left to right, so a seed gives the same scene on every call.
    uint32_t state;
    float Next(float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly, and 1 / 16777216 scales them to a fraction from 0
        // to just below 1. For -100 to 100, a shifted state of 8388608 gives the fraction 0.5 and
        // the result 0.
        return lo + (hi - lo) * static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    }
};

// The scene builder and the culling cases must use the same view: the thirds sorted by
// MixedSpheres hold only for the frustum they were sorted against.
cFrustum ViewFrustum() {
    cFrustum f;
    f.SetPerspective(90, 60, 1, 200);
    return f;
}

// Relies on f.planes being tightly packed groups of four floats, the normal and then the distance,
// as the baseline reads them. The pointer looks into f, so f must outlive it.
const float (*Planes(const cFrustum& f))[4] {
    return reinterpret_cast<const float(*)[4]>(f.planes);
}

// Spheres around the view, a third each inside, outside and straddling.
std::vector<cSphere> MixedSpheres(int count, float minRadius, float maxRadius, uint32_t seed) {
    const cFrustum f = ViewFrustum();
    std::vector<cSphere> spheres;
    int taken[3] = {0, 0, 0};
    Lcg rng{seed};
    // Draws at random and keeps a sphere only while its kind is below its quota. A radius range
    // that made one kind impossible would keep this loop from ending.
    while (static_cast<int>(spheres.size()) < count) {
        cSphere s = {rng.Next(-220, 220), rng.Next(-20, 230), rng.Next(-130, 130),
                     rng.Next(minRadius, maxRadius)};
        uint32_t mask = f.TestSphere(s, kFrustumRootMask);
        // 0x7F is the six plane bits plus bit 6, which comes from the root mask. Any other
        // non-zero mask lacks a plane bit, so the sphere straddles.
        int kind = mask == 0 ? 0 : mask == 0x7F ? 1 : 2;
        // The quota is rounded up: for 1024 spheres it is 342, three times which is enough.
        // Rounded down to 341, the quotas would stop at 1023 and the loop would never finish.
        if (taken[kind] < (count + 2) / 3) {
            ++taken[kind];
            spheres.push_back(s);
        }
    }
    return spheres;
}

// The box touches the sphere on all six sides, but its corners reach further out. A sphere inside
// the view can therefore have a straddling box, and the thirds are exact for spheres only.
cBox BoxAround(const cSphere& s) {
    return {{s.x - s.radius, s.y - s.radius, s.z - s.radius, 0},
            {s.x + s.radius, s.y + s.radius, s.z + s.radius, 0}};
}

void BM_TransformPoints(benchmark::State& state) {
    cTransform x;
    x.rotation.SetFromEuler(31, -12, 7);
    // Adds 0.25 * x to the result's fourth lane, 2 for x = 8, so the comparison also covers how
    // that lane is computed.
    x.rotation.row0.w = 0.25f;
    x.translation = {3, -4, 5, 1};
    std::vector<cVector3> in(kObjectCount), out(kObjectCount);
    Lcg rng{1};
    for (cVector3& v : in) v = {rng.Next(-100, 100), rng.Next(-100, 100), rng.Next(-100, 100), 1};
    float rows[4][4];
    // Needs the transform to begin with row0, row1, row2 and the translation as 16 floats without
    // gaps.
    std::memcpy(rows, &x, sizeof rows);
    std::vector<cVector3> expected(kObjectCount);
    BaselineTransformPoints(&in[0].x, &expected[0].x, kObjectCount, rows);
    for (int i = 0; i < kObjectCount; ++i) out[i].SetTransformed(in[i], x);
    // Compares bytes, not values: even 0 against -0 counts as a difference, and the w lane is
    // included.
    Require(std::memcmp(out.data(), expected.data(), kObjectCount * sizeof(cVector3)) == 0, "SetTransformed");
    for (auto _ : state) {
        for (int i = 0; i < kObjectCount; ++i) out[i].SetTransformed(in[i], x);
        // Publishing the pointer and then clobbering memory makes the stores count as used;
        // otherwise the compiler could drop the loop's work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// The same seed and order of draws as BM_TransformPoints, so both cases move the same points. This
// one compares nothing itself.
void BM_TransformPointsBaseline(benchmark::State& state) {
    cTransform x;
    x.rotation.SetFromEuler(31, -12, 7);
    x.translation = {3, -4, 5, 1};
    float rows[4][4];
    std::memcpy(rows, &x, sizeof rows);
    std::vector<cVector3> in(kObjectCount), out(kObjectCount);
    Lcg rng{1};
    for (cVector3& v : in) v = {rng.Next(-100, 100), rng.Next(-100, 100), rng.Next(-100, 100), 1};
    for (auto _ : state) {
        BaselineTransformPoints(&in[0].x, &out[0].x, kObjectCount, rows);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// One level: every object tested from the root mask.
template <bool kBoxes, bool kBaseline>
void BM_Cull(benchmark::State& state) {
    // kBaseline only chooses which test is timed; the scene and the check are the same for both.
    const cFrustum f = ViewFrustum();
    const std::vector<cSphere> spheres = MixedSpheres(kObjectCount, 1, 30, 7);
    std::vector<cBox> boxes;
    for (const cSphere& s : spheres) boxes.push_back(BoxAround(s));
    auto ours = [&](int i) {
        return kBoxes ? f.TestBox(boxes[i], kFrustumRootMask) : f.TestSphere(spheres[i], kFrustumRootMask);
    };
    auto baseline = [&](int i) {
        return kBoxes ? BaselineTestBox(Planes(f), &boxes[i].min.x, &boxes[i].max.x, kFrustumRootMask)
                      : BaselineTestSphere(Planes(f), &spheres[i].x, kFrustumRootMask);
    };
    // Compares whole masks, so a wrong plane bit fails even where both sides agree that the object
    // is visible.
    for (int i = 0; i < kObjectCount; ++i) Require(ours(i) == baseline(i), kBoxes ? "TestBox" : "TestSphere");
    for (auto _ : state) {
        uint32_t visible = 0;
        // Counts the non-zero masks, which makes every test's result part of the value handed to
        // DoNotOptimize.
        for (int i = 0; i < kObjectCount; ++i) visible += (kBaseline ? baseline(i) : ours(i)) != 0;
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// Two levels: parents a third each inside, outside and straddling, 64 children
// inside each; the children start from their parent's mask.
struct Hierarchy {
    // The children of parent p lie at p * 64 to p * 64 + 63, so child 130 belongs to parent 2.
    // Both culls and their visible arrays depend on this order.
    std::vector<cSphere> parents, children;
    std::vector<cBox> parentBoxes, childBoxes;
};

Hierarchy BuildHierarchy() {
    Hierarchy h;
    h.parents = MixedSpheres(kParentCount, 8, 30, 11);
    Lcg rng{5};
    for (const cSphere& p : h.parents) {
        h.parentBoxes.push_back(BoxAround(p));
        for (int k = 0; k < kChildrenPerParent; ++k) {
            // Inside the parent sphere and therefore inside its box too.
            float r = p.radius * 0.2f;
            // 0.57 is just under 1 / sqrt(3), which keeps even the corners of the offset cube
            // within the sphere. For radius 10, r is 2 and reach 4.56; the furthest centre is 7.90
            // away, and 7.90 + 2 stays below 10.
            float reach = (p.radius - r) * 0.57f;
            cSphere c = {p.x + rng.Next(-reach, reach), p.y + rng.Next(-reach, reach),
                         p.z + rng.Next(-reach, reach), r};
            h.children.push_back(c);
            h.childBoxes.push_back(BoxAround(c));
        }
    }
    return h;
}

// Gives the same flags as testing each child alone, provided that every child lies within its
// parent.
template <bool kBoxes>
uint32_t CullHierarchy(const cFrustum& f, const Hierarchy& h, uint8_t* visible) {
    uint32_t count = 0;
    for (int p = 0; p < kParentCount; ++p) {
        uint32_t mask = kBoxes ? f.TestBox(h.parentBoxes[p], kFrustumRootMask)
                               : f.TestSphere(h.parents[p], kFrustumRootMask);
        uint8_t* out = visible + p * kChildrenPerParent;
        if (mask == 0) {
            // The flags must be written even for a rejected parent, since the buffer is reused
            // between runs and compared as a whole.
            std::memset(out, 0, kChildrenPerParent);
            continue;
        }
        const int first = p * kChildrenPerParent;
        // A parent inside all six planes settles its children without a test. The masking leaves
        // out the root bit, which says nothing about a plane.
        if ((mask & kFrustumAllPlanes) == kFrustumAllPlanes) {
            std::memset(out, 1, kChildrenPerParent);
            count += kChildrenPerParent;
            continue;
        }
        for (int k = 0; k < kChildrenPerParent; ++k) {
            // Starting from the parent's mask carries over the planes already settled, leaving the
            // child only those the parent straddles.
            uint32_t m =
                kBoxes ? f.TestBox(h.childBoxes[first + k], mask) : f.TestSphere(h.children[first + k], mask);
            out[k] = m != 0;
            count += m != 0;
        }
    }
    return count;
}

// Ignores the parents and tests each child against all planes, as the reference for the
// hierarchy's shortcuts.
template <bool kBoxes>
uint32_t CullFlatBaseline(const cFrustum& f, const Hierarchy& h, uint8_t* visible) {
    uint32_t count = 0;
    for (int i = 0; i < kObjectCount; ++i) {
        uint32_t m = kBoxes ? BaselineTestBox(Planes(f), &h.childBoxes[i].min.x, &h.childBoxes[i].max.x,
                                              kFrustumRootMask)
                            : BaselineTestSphere(Planes(f), &h.children[i].x, kFrustumRootMask);
        visible[i] = m != 0;
        count += m != 0;
    }
    return count;
}

template <bool kBoxes, bool kBaseline>
void BM_CullHierarchy(benchmark::State& state) {
    const cFrustum f = ViewFrustum();
    const Hierarchy h = BuildHierarchy();
    std::vector<uint8_t> ours(kObjectCount), plain(kObjectCount);
    CullHierarchy<kBoxes>(f, h, ours.data());
    CullFlatBaseline<kBoxes>(f, h, plain.data());
    // Compares visibility flags instead of masks, because children settled by their parent never
    // get a mask of their own.
    Require(ours == plain, kBoxes ? "TestBox with parent masks" : "TestSphere with parent masks");
    for (auto _ : state) {
        uint32_t count = kBaseline ? CullFlatBaseline<kBoxes>(f, h, ours.data())
                                   : CullHierarchy<kBoxes>(f, h, ours.data());
        benchmark::DoNotOptimize(count);
    }
    // Items are children in both variants; the parent tests add to the time but not to the count.
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// A 32 x 64 grid of quads (4096 triangles) over gentle bumps, cast from above.
struct Grid {
    std::vector<cVector3> vertices;
    std::vector<uint16_t> indices;
    std::vector<cRay> rays;
};

Grid BuildGrid() {
    constexpr int kColumns = 32, kRows = 64;
    Grid g;
    Lcg rng{3};
    for (int y = 0; y <= kRows; ++y) {
        for (int x = 0; x <= kColumns; ++x) {
            g.vertices.push_back({static_cast<float>(x), static_cast<float>(y), rng.Next(0, 0.5f), 0});
        }
    }
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            // Vertices run along x first, 33 to a row, and the 2145 of them fit 16-bit indices.
            // The quad at x = 2, y = 1 has i0 = 35, i1 = 36, i2 = 69 and i3 = 68.
            uint16_t i0 = static_cast<uint16_t>(y * (kColumns + 1) + x);
            uint16_t i1 = static_cast<uint16_t>(i0 + 1), i2 = static_cast<uint16_t>(i0 + kColumns + 2);
            uint16_t i3 = static_cast<uint16_t>(i0 + kColumns + 1);
            // Both triangles wind counter-clockwise seen from above, which gives a positive det
            // for rays coming down. Reversed, the one-sided baseline would reject them.
            for (uint16_t i : {i0, i1, i2, i0, i2, i3}) g.indices.push_back(i);
        }
    }
    for (int i = 0; i < 1024; ++i) {
        cRay r;
        // Starts lie above the highest bump (0.5) and targets below the grid. Both reach 4 units
        // past its edges, so the scene can hold misses as well as hits.
        cVector3 from = {rng.Next(-4, 36), rng.Next(-4, 68), rng.Next(5, 20), 0};
        cVector3 to = {rng.Next(-4, 36), rng.Next(-4, 68), -1, 0};
        r.SetFromPoints(from, to);
        g.rays.push_back(r);
    }
    return g;
}

template <bool kBaseline>
void BM_RayTriangles(benchmark::State& state) {
    const Grid g = BuildGrid();
    const int triangles = static_cast<int>(g.indices.size() / 3);
    const auto* vertices = reinterpret_cast<const float(*)[4]>(g.vertices.data());
    int hits = 0;
    for (const cRay& r : g.rays) {
        cRayHit hit;
        float distance = 0;
        int32_t triangle = -1;
        bool ours = r.IntersectTriangles(g.vertices.data(), static_cast<int>(g.vertices.size()),
                                         g.indices.data(), triangles, false, hit);
        bool plain = BaselineIntersectTriangles(&r.origin.x, &r.direction.x, r.Limit(), vertices,
                                                g.indices.data(), triangles, distance, triangle);
        // Distance and triangle count only on a hit. Both must match exactly, so the two routines
        // also have to settle ties alike.
        Require(ours == plain && (!ours || (hit.triangle == triangle && hit.distance == distance)),
                "IntersectTriangles");
        hits += ours;
    }
    // More than half of the 1024 rays must hit; without this, two routines that missed everything
    // would pass as equal.
    Require(hits > 512, "IntersectTriangles scene");
    for (auto _ : state) {
        int count = 0;
        for (const cRay& r : g.rays) {
            if (kBaseline) {
                float distance;
                int32_t triangle;
                count += BaselineIntersectTriangles(&r.origin.x, &r.direction.x, r.Limit(), vertices,
                                                    g.indices.data(), triangles, distance, triangle);
            } else {
                cRayHit hit;
                count += r.IntersectTriangles(g.vertices.data(), static_cast<int>(g.vertices.size()),
                                              g.indices.data(), triangles, false, hit);
            }
        }
        benchmark::DoNotOptimize(count);
    }
    // An item is one ray against one triangle: 1024 * 4096 = 4194304 per iteration.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g.rays.size()) * triangles);
}

}  // namespace

BENCHMARK(BM_TransformPoints);
BENCHMARK(BM_TransformPointsBaseline);
// The arguments are kBoxes and kBaseline. Each pair of cases differs only in the second, so its
// two item rates can be compared directly.
BENCHMARK_TEMPLATE(BM_Cull, false, false)->Name("BM_FrustumTestSphere");
BENCHMARK_TEMPLATE(BM_Cull, false, true)->Name("BM_FrustumTestSphereBaseline");
BENCHMARK_TEMPLATE(BM_Cull, true, false)->Name("BM_FrustumTestBox");
BENCHMARK_TEMPLATE(BM_Cull, true, true)->Name("BM_FrustumTestBoxBaseline");
BENCHMARK_TEMPLATE(BM_CullHierarchy, false, false)->Name("BM_FrustumTestSphereChildren");
BENCHMARK_TEMPLATE(BM_CullHierarchy, false, true)->Name("BM_FrustumTestSphereChildrenBaseline");
BENCHMARK_TEMPLATE(BM_CullHierarchy, true, false)->Name("BM_FrustumTestBoxChildren");
BENCHMARK_TEMPLATE(BM_CullHierarchy, true, true)->Name("BM_FrustumTestBoxChildrenBaseline");
BENCHMARK_TEMPLATE(BM_RayTriangles, false)->Name("BM_RayIntersectTriangles");
BENCHMARK_TEMPLATE(BM_RayTriangles, true)->Name("BM_RayIntersectTrianglesBaseline");
