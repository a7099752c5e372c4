#pragma once
// Navigation fixtures, built with the navigation mesh builder: meshes made of
// unit grid cells (each cell two triangles: 2c = A(0,0) B(1,0) C(1,1) and
// 2c + 1 = A(0,0) B(1,1) C(0,1), so a cell's right edge is edge 2 of its first
// triangle and its left edge edge 3 of its second), linked sets of meshes,
// and paths and points.
#include "engine/world/nav/eNavMesh.h"
#include "engine/world/path/ePath.h"
#include "engine/world/path/ePoint.h"
#include "tools/navbuild/NavBuilder.h"

#include <memory>
#include <utility>
#include <vector>

namespace kit {

using NavCell = std::pair<int, int>;  // column, row

// The cells as a builder source, cell size 1 unless given, flat at height 0.
navbuild::Source NavCellSource(const std::vector<NavCell>& cells, float cellSize = 1.0f,
                               std::array<float, 3> origin = {});
// A columns x rows grid of cells.
std::vector<NavCell> NavGridCells(int columns, int rows);
// The cell's first triangle in a source made of these cells.
uint8_t NavCellTriangle(const std::vector<NavCell>& cells, NavCell cell);

// Meshes that own their handles: linked fixtures resolve each other.
class NavMeshSet {
public:
    ~NavMeshSet();
    // A new mesh with a handle; built from source when given (the test fails
    // when the builder refuses it).
    eNavMesh& Add();
    eNavMesh& Add(const navbuild::Source& source);
    eNavMesh& operator[](size_t i) { return *meshes[i]; }
    size_t Size() const { return meshes.size(); }
    void RegisterAll();

private:
    std::vector<std::unique_ptr<eNavMesh>> meshes;
};

// A 4 x 4 grid of cells (32 triangles).
void AddNavGrid(NavMeshSet& set);
// An L of five cells: (0,0) (1,0) (2,0) (2,1) (2,2).
std::vector<NavCell> NavCorridorCells();
void AddNavCorridor(NavMeshSet& set);
// Two meshes of two cells side by side, the second at x = 2: an edge link
// from the first's cell (1,0) right edge into the second's cell (0,0) second
// triangle, and a triangle link from the first's triangle 0 into the second's
// triangle 2. Each has the matching way back.
void AddNavLinkedPair(NavMeshSet& set);
// count meshes of one cell each at x = 0, 1, 2 ... each right edge linked into
// the next and each left edge back.
void AddNavChain(NavMeshSet& set, int count);
// A row of 30 cells (60 triangles).
void AddNavStrip(NavMeshSet& set);
// Two meshes of 35 separate cells each, alternating along x, every cell's
// right edge linked into the other mesh's next cell: a walk hops between them
// at every cell.
void AddNavPingPong(NavMeshSet& set);

// (0,0,0) to (10,0,0), rolls 10 and 30, length 10.
void SetTwoNodePath(ePath& path);
// (0,0,0) (0,10,0) (10,10,0) (10,10,10) (20,10,10), 10 apart, rolls 0, 170,
// -170, 180, 10, length 40.
void SetFiveNodePath(ePath& path);
// Turned 90 degrees about z, at (1, 2, 3), value 0x1234.
void SetPoint(ePoint& point);

}  // namespace kit
