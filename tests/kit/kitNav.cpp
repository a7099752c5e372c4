/*
 * Lays out navigation meshes from unit-grid cells, two triangles per cell, and fills the path and
 * point fixtures. A NavMeshSet owns the meshes and registers them as they are added. Linked
 * layouts first add their meshes empty and build them afterwards, because a source's links point
 * at other meshes. Triangle numbers in the links follow from cell order: cell k has triangles 2k
 * and 2k + 1.
 */
#include "tests/kit/kitNav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace kit {

navbuild::Source NavCellSource(const std::vector<NavCell>& cells, float cellSize, std::array<float, 3> origin) {
    navbuild::Source source;
    source.origin = origin;
    std::map<std::pair<int, int>, int> index;
    // Gives a grid corner one vertex however many cells use it, so that neighbours share edges.
    // Cells (0,0) and (1,0) give 6 vertices, not 8: the second cell reuses 1 and 2.
    auto vertex = [&](int x, int y) {
        auto [found, added] = index.try_emplace({x, y}, int(source.positions.size()));
        if (added) source.positions.push_back({float(x) * cellSize, float(y) * cellSize, 0.0f});
        return found->second;
    };
    for (const NavCell& cell : cells) {
        const auto [x, y] = cell;
        const int a = vertex(x, y), b = vertex(x + 1, y), c = vertex(x + 1, y + 1), d = vertex(x, y + 1);
        // The cell is split along its a-c diagonal: the first triangle has the bottom and right
        // edges, the second the top and left.
        source.triangles.push_back({a, b, c});
        source.triangles.push_back({a, c, d});
    }
    return source;
}

std::vector<NavCell> NavGridCells(int columns, int rows) {
    std::vector<NavCell> cells;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) cells.push_back({x, y});
    }
    return cells;
}

// First triangle of a cell, so the fourth cell gives 6. The cell must be in the list and among its
// first 128, or the result does not fit the byte.
uint8_t NavCellTriangle(const std::vector<NavCell>& cells, NavCell cell) {
    return uint8_t(2 * (std::find(cells.begin(), cells.end(), cell) - cells.begin()));
}

// Unregisters the whole set before the first mesh is destroyed, as members go after this body.
NavMeshSet::~NavMeshSet() {
    for (auto& mesh : meshes) mesh->SetRegistered(false);
}

// The reference stays valid as the set grows, since the vector moves pointers and not meshes.
eNavMesh& NavMeshSet::Add() {
    meshes.push_back(std::make_unique<eNavMesh>());
    EXPECT_TRUE(meshes.back()->RegisterHandle());
    return *meshes.back();
}

eNavMesh& NavMeshSet::Add(const navbuild::Source& source) {
    eNavMesh& mesh = Add();
    std::string error;
    EXPECT_TRUE(navbuild::Build(source, mesh, &error)) << error;
    return mesh;
}

void NavMeshSet::RegisterAll() {
    for (auto& mesh : meshes) mesh->SetRegistered(true);
}

void AddNavGrid(NavMeshSet& set) {
    set.Add(NavCellSource(NavGridCells(4, 4)));
}

std::vector<NavCell> NavCorridorCells() {
    return {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}};
}

void AddNavCorridor(NavMeshSet& set) {
    set.Add(NavCellSource(NavCorridorCells()));
}

// The second mesh starts at x = 2, where the first one's two cells end. The last two numbers of a
// link are its own triangle and the target's: triangle 2 on the first mesh's right edge meets
// triangle 1 on the second's left.
void AddNavLinkedPair(NavMeshSet& set) {
    const std::vector<NavCell> cells = NavGridCells(2, 1);
    eNavMesh& first = set.Add();
    eNavMesh& second = set.Add();
    navbuild::Source a = NavCellSource(cells);
    a.links = {{&second, 2, 2, 1}, {&second, 0, 0, 2}};
    navbuild::Source b = NavCellSource(cells, 1.0f, {2.0f, 0.0f, 0.0f});
    b.links = {{&first, 3, 1, 2}, {&first, 0, 2, 0}};
    std::string error;
    EXPECT_TRUE(navbuild::Build(a, first, &error)) << error;
    EXPECT_TRUE(navbuild::Build(b, second, &error)) << error;
}

// Inner meshes link both ways, the two ends one way, and a chain of one has no links.
void AddNavChain(NavMeshSet& set, int count) {
    std::vector<eNavMesh*> meshes;
    for (int i = 0; i < count; ++i) meshes.push_back(&set.Add());
    for (int i = 0; i < count; ++i) {
        navbuild::Source source = NavCellSource({{0, 0}}, 1.0f, {float(i), 0.0f, 0.0f});
        if (i + 1 < count) source.links.push_back({meshes[size_t(i + 1)], 2, 0, 1});
        if (i > 0) source.links.push_back({meshes[size_t(i - 1)], 3, 1, 0});
        std::string error;
        EXPECT_TRUE(navbuild::Build(source, *meshes[size_t(i)], &error)) << error;
    }
}

void AddNavStrip(NavMeshSet& set) {
    set.Add(NavCellSource(NavGridCells(30, 1)));
}

// Even columns go to one mesh and odd columns to the other, so cells within a mesh never touch and
// a walk along the row changes mesh at each step.
void AddNavPingPong(NavMeshSet& set) {
    constexpr int kCells = 35;
    eNavMesh& even = set.Add();
    eNavMesh& odd = set.Add();
    for (int parity = 0; parity < 2; ++parity) {
        std::vector<NavCell> cells;
        for (int i = 0; i < kCells; ++i) cells.push_back({2 * i + parity, 0});
        navbuild::Source source = NavCellSource(cells);
        // A walk along the row arrives 0.01 inside the next cell, over its
        // second triangle.
        for (int i = 0; i < kCells; ++i) {
            // Odd cell 0 lies at x = 1 and leads to even cell 1 at x = 2, hence the + 1. The last
            // odd cell has no successor and gets no link.
            const int next = parity == 0 ? i : i + 1;
            if (next < kCells) source.links.push_back({parity == 0 ? &odd : &even, 2, uint8_t(2 * i), uint8_t(2 * next + 1)});
        }
        std::string error;
        EXPECT_TRUE(navbuild::Build(source, parity == 0 ? even : odd, &error)) << error;
    }
}

namespace {

// Takes x, y, z and roll per node. Distances accumulate along the straight legs from 0, and the
// last one becomes the path's length.
void SetNodes(ePath& path, const std::vector<std::array<float, 4>>& nodes) {
    ASSERT_TRUE(path.nodes.Resize(int32_t(nodes.size())));
    float distance = 0.0f;
    for (size_t i = 0; i < nodes.size(); ++i) {
        ePathNode& node = path.nodes[int32_t(i)];
        node.position = {nodes[i][0], nodes[i][1], nodes[i][2], 0.0f};
        if (i > 0) distance += node.position.Distance(path.nodes[int32_t(i - 1)].position);
        node.roll = nodes[i][3];
        node.distance = distance;
    }
    path.length = distance;
}

}  // namespace

void SetTwoNodePath(ePath& path) {
    SetNodes(path, {{0, 0, 0, 10}, {10, 0, 0, 30}});
}

// Four legs of 10 along y, x, z and x give a length of 40. The roll from 170 to -170 crosses the
// half turn: 20 degrees the short way, 340 by plain subtraction.
void SetFiveNodePath(ePath& path) {
    SetNodes(path, {{0, 0, 0, 0}, {0, 10, 0, 170}, {10, 10, 0, -170}, {10, 10, 10, 180}, {20, 10, 10, 10}});
}

void SetPoint(ePoint& point) {
    // Identity goes first, as it would wipe a rotation and translation set before it.
    point.transform.SetIdentity();
    point.transform.rotation.SetFromEuler(90.0f, 0.0f, 0.0f);
    point.transform.translation = {1.0f, 2.0f, 3.0f, 0.0f};
    point.value = 0x1234;
}

}  // namespace kit
