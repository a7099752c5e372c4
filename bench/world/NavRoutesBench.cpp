// Routing on a navigation mesh beside the peer path finder, which only this
// benchmark links. The mesh: an 11 x 11 grid of unit cells with two walls cut
// out of it (column 3 below row 9, column 7 above row 1), so routes bend: 206
// triangles. The peer gets the same vertices, one polygon per triangle with
// the same neighbours, and one query object reused with its default filter.
// 4096 seeded pairs of different triangles, each case timed over all of them:
// - Route: our stored route followed hop by hop, summing centre distances,
//   against the peer's path search between the same polygons.
// - Direction: our steering direction between the two centres (lookahead 8,
//   clearance 0.25), the entities' per-frame query, against the peer's path
//   search and its straight path to the first corner.
// Before timing the program exits 1 unless our route costs match a plain
// shortest-path search over the centre distances within 1e-3, the peer finds
// a whole path wherever we route, and every direction is horizontal and unit.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true
// to alternate the cases; the ratios of the medians are printed at the end.
#include "bench/BenchRatio.h"
#include "engine/world/nav/eNavLocation.h"
#include "engine/world/nav/eNavMesh.h"
#include "tests/kit/kitNav.h"
#include "tools/navbuild/NavBuilder.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kPairs = 4096;
constexpr int kMaxPolys = 256;

struct Fixture {
    kit::NavMeshSet set;
    eNavMesh* mesh = nullptr;
    std::vector<std::pair<int, int>> pairs;
    std::vector<cVector3> centres;
    dtNavMesh* peer = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    dtPolyRef base = 0;

    ~Fixture() {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(peer);
    }

    // The peer's path between the centres of two triangles (start and end
    // as it sees them); its polygon count.
    int FindPath(int from, int to, float start[3], float end[3], dtPolyRef* path, dtStatus* status = nullptr) const {
        PeerPoint(centres[size_t(from)], start);
        PeerPoint(centres[size_t(to)], end);
        int count = 0;
        const dtStatus result =
            query->findPath(base | dtPolyRef(from), base | dtPolyRef(to), start, end, &filter, path, &count, kMaxPolys);
        if (status != nullptr) *status = result;
        return count;
    }

    // Our (x, y, z) is the peer's (x, z, y): its up axis is y.
    void PeerPoint(const cVector3& p, float out[3]) const {
        out[0] = p.x;
        out[1] = p.z;
        out[2] = p.y;
    }
};

Fixture* fixture = nullptr;

bool BuildPeer(Fixture& f) {
    const eNavMesh& mesh = *f.mesh;
    const int vertexCount = mesh.vertices.GetCount();
    const int polyCount = mesh.GetTriangleCount();
    std::vector<unsigned short> verts(size_t(vertexCount) * 3);
    for (int i = 0; i < vertexCount; ++i) {
        // Both store 1/128 units; ours are never negative here.
        verts[size_t(i) * 3 + 0] = (unsigned short)mesh.vertices[i].x;
        verts[size_t(i) * 3 + 1] = (unsigned short)mesh.vertices[i].z;
        verts[size_t(i) * 3 + 2] = (unsigned short)mesh.vertices[i].y;
    }
    std::vector<unsigned short> polys(size_t(polyCount) * 6);
    for (int t = 0; t < polyCount; ++t) {
        for (int k = 0; k < 3; ++k) {
            polys[size_t(t) * 6 + size_t(k)] = mesh.triangles[t].corners[k];
            const uint8_t neighbour = mesh.triangles[t].neighbours[k];
            polys[size_t(t) * 6 + 3 + size_t(k)] = neighbour == kNavNone ? 0xFFFF : neighbour;
        }
    }
    std::vector<unsigned short> flags(size_t(polyCount), 1);
    std::vector<unsigned char> areas(size_t(polyCount), 0);
    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof params);
    params.verts = verts.data();
    params.vertCount = vertexCount;
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = polyCount;
    params.nvp = 3;
    f.PeerPoint(mesh.bounds.min, params.bmin);
    f.PeerPoint(mesh.bounds.max, params.bmax);
    params.bmax[1] += 1.0f;
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.25f;
    params.walkableClimb = 0.5f;
    params.cs = eNavMesh::kUnit;
    params.ch = eNavMesh::kUnit;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size)) return false;
    f.peer = dtAllocNavMesh();
    if (f.peer == nullptr || dtStatusFailed(f.peer->init(data, size, DT_TILE_FREE_DATA))) return false;
    f.query = dtAllocNavMeshQuery();
    if (f.query == nullptr || dtStatusFailed(f.query->init(f.peer, 2048))) return false;
    f.base = f.peer->getPolyRefBase(f.peer->getTileAt(0, 0, 0));
    return true;
}

bool Build(Fixture& f) {
    std::vector<kit::NavCell> cells;
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 11; ++x) {
            if ((x == 3 && y < 9) || (x == 7 && y > 1)) continue;
            cells.push_back({x, y});
        }
    }
    f.mesh = &f.set.Add(kit::NavCellSource(cells));
    const int n = f.mesh->GetTriangleCount();
    f.centres.resize(size_t(n));
    for (int t = 0; t < n; ++t) {
        f.mesh->GetTriangleCentre(t, f.centres[size_t(t)]);
        f.centres[size_t(t)].Add(f.mesh->origin);
    }
    std::mt19937 random(20261219u);
    std::uniform_int_distribution<int> pick(0, n - 1);
    while (int(f.pairs.size()) < kPairs) {
        const int from = pick(random), to = pick(random);
        if (from != to) f.pairs.push_back({from, to});
    }
    return BuildPeer(f);
}

float OurRouteCost(const eNavMesh& mesh, int from, int to) {
    float cost = 0.0f;
    cVector3 here;
    mesh.GetTriangleCentre(from, here);
    for (int at = from, steps = 0; at != to; ++steps) {
        const uint8_t next = mesh.GetNeighbour(at, mesh.GetNextHop(at, to));
        if (next == kNavNone || steps >= mesh.GetTriangleCount()) return -1.0f;
        cVector3 there;
        mesh.GetTriangleCentre(next, there);
        cost += here.Distance(there);
        here = there;
        at = next;
    }
    return cost;
}

eNavLocation At(const Fixture& f, int triangle) {
    eNavLocation location;
    location.mesh = f.mesh->GetHandle();
    location.position = f.centres[size_t(triangle)];
    location.triangle = uint32_t(triangle);
    return location;
}

bool Check(Fixture& f) {
    const int n = f.mesh->GetTriangleCount();
    const std::vector<float> shortest = navbuild::CentreDistances(*f.mesh);
    int failures = 0;
    for (const auto& [from, to] : f.pairs) {
        const float cost = OurRouteCost(*f.mesh, from, to);
        const float expected = shortest[size_t(from * n + to)];
        if (cost < 0.0f || std::fabs(cost - expected) > 1e-3f) {
            std::fprintf(stderr, "route %d to %d costs %g, the shortest way %g\n", from, to, cost, expected);
            ++failures;
        }
        float start[3], end[3];
        dtPolyRef path[kMaxPolys];
        dtStatus status = 0;
        const int count = f.FindPath(from, to, start, end, path, &status);
        if (dtStatusFailed(status) || (status & DT_PARTIAL_RESULT) != 0 || count == 0 ||
            path[count - 1] != (f.base | dtPolyRef(to))) {
            std::fprintf(stderr, "the peer finds no whole path from %d to %d\n", from, to);
            ++failures;
        }
        cVector3 direction;
        if (!NavGetPathDirection(direction, At(f, from), At(f, to), 8, 0.25f) || direction.z != 0.0f ||
            std::fabs(direction.Length() - 1.0f) > 1e-5f) {
            std::fprintf(stderr, "no unit direction from %d to %d\n", from, to);
            ++failures;
        }
    }
    return failures == 0;
}

void BM_OurRoute(benchmark::State& state) {
    const Fixture& f = *fixture;
    for (auto _ : state) {
        float total = 0.0f;
        for (const auto& [from, to] : f.pairs) total += OurRouteCost(*f.mesh, from, to);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_OurRoute);

void BM_PeerFindPath(benchmark::State& state) {
    const Fixture& f = *fixture;
    dtPolyRef path[kMaxPolys];
    for (auto _ : state) {
        int total = 0;
        for (const auto& [from, to] : f.pairs) {
            float start[3], end[3];
            total += f.FindPath(from, to, start, end, path);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_PeerFindPath);

void BM_OurDirection(benchmark::State& state) {
    const Fixture& f = *fixture;
    std::vector<std::pair<eNavLocation, eNavLocation>> locations;
    for (const auto& [from, to] : f.pairs) locations.push_back({At(f, from), At(f, to)});
    for (auto _ : state) {
        float total = 0.0f;
        for (const auto& [from, to] : locations) {
            cVector3 direction;
            NavGetPathDirection(direction, from, to, 8, 0.25f);
            total += direction.x;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_OurDirection);

void BM_PeerFirstCorner(benchmark::State& state) {
    const Fixture& f = *fixture;
    dtPolyRef path[kMaxPolys];
    for (auto _ : state) {
        float total = 0.0f;
        for (const auto& [from, to] : f.pairs) {
            float start[3], end[3];
            const int count = f.FindPath(from, to, start, end, path);
            float corners[2 * 3];
            unsigned char cornerFlags[2];
            dtPolyRef cornerRefs[2];
            int corner = 0;
            f.query->findStraightPath(start, end, path, count, corners, cornerFlags, cornerRefs, &corner, 2);
            total += corners[3] - start[0];
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_PeerFirstCorner);

}  // namespace

int main(int argc, char** argv) {
    Fixture f;
    fixture = &f;
    if (!Build(f)) {
        std::fprintf(stderr, "nav_routes: the meshes could not be built\n");
        return 1;
    }
    if (!Check(f)) return 1;
    return bench::RunWithRatios(argc, argv, {{"BM_OurRoute", "BM_PeerFindPath"}, {"BM_OurDirection", "BM_PeerFirstCorner"}});
}
