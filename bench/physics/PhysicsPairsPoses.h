#pragma once
// What the pair benchmarks share: seeded poses balanced between touching and
// apart, our transforms in the peer's form, and processor time.
#include "cCore/cTransform.h"
#include "tests/kit/kitShapes.h"

#include <LinearMath/btTransform.h>
#include <benchmark/benchmark.h>

#include <ctime>
#include <random>
#include <vector>

namespace pairbench {

constexpr int kPoses = 10000;

struct Pose {
    cTransform a, b;
    float measure;  // signed distance from touching: a gap (> 0) or minus the least overlap
};

// Accepts random poses of B about A until half the scene overlaps and half is apart.
template <class Measure>
std::vector<Pose> BalancedPoses(uint32_t seed, float spread, Measure measure) {
    std::mt19937 random(seed);
    std::vector<Pose> poses;
    int overlapping = 0, apart = 0;
    while (overlapping + apart < kPoses) {
        Pose p{kit::RandomPose(random, 0.0f), kit::RandomPose(random, spread), 0.0f};
        p.measure = measure(p.a, p.b);
        if (p.measure < 0.0f ? overlapping >= kPoses / 2 : apart >= kPoses / 2) continue;
        (p.measure < 0.0f ? overlapping : apart) += 1;
        poses.push_back(p);
    }
    return poses;
}

inline btTransform ToPeer(const cTransform& t) {
    const cMatrix3& r = t.rotation;
    // Our rows are the local axes in the world; the peer keeps them as columns.
    btTransform out;
    out.setBasis(btMatrix3x3(r.row0.x, r.row1.x, r.row2.x, r.row0.y, r.row1.y, r.row2.y, r.row0.z, r.row1.z, r.row2.z));
    out.setOrigin(btVector3(t.translation.x, t.translation.y, t.translation.z));
    return out;
}

// Processor time of this process: the machine is shared, so wall time would
// charge either side with other programs' turns.
inline double Seconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// ours(i) and peer(i) over poses 0 to count - 1, each side timed on its own,
// in turns; the time per pair of each and the ratio ours / peer as counters.
template <class Ours, class Peer>
void TimeInTurns(benchmark::State& state, size_t count, Ours ours, Peer peer) {
    double oursSeconds = 0.0, peerSeconds = 0.0;
    int touching = 0;
    for (auto _ : state) {
        const double t0 = Seconds();
        for (size_t i = 0; i < count; ++i) touching += ours(i);
        const double t1 = Seconds();
        for (size_t i = 0; i < count; ++i) touching += peer(i);
        const double t2 = Seconds();
        oursSeconds += t1 - t0;
        peerSeconds += t2 - t1;
    }
    benchmark::DoNotOptimize(touching);
    const double pairs = double(state.iterations()) * double(count);
    state.counters["ours_ns"] = oursSeconds / pairs * 1e9;
    state.counters["peer_ns"] = peerSeconds / pairs * 1e9;
    state.counters["ratio"] = oursSeconds / peerSeconds;
}

}  // namespace pairbench
