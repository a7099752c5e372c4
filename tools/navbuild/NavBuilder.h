#pragma once
// Builds navigation meshes from positions and triangles: neighbours from
// shared edges, vertices quantised to 1/128, bounds, corner flags and the
// routing matrix. A corner is a vertex on a boundary edge (an edge with no
// neighbour and no link). Routes are shortest paths over the distances
// between triangle centres; of equally short ways the lower edge code wins.
#include "engine/world/nav/eNavMesh.h"

#include <array>
#include <string>
#include <vector>

namespace navbuild {

struct LinkSource {
    const eNavMesh* mesh = nullptr;  // registered with a handle
    uint8_t edge = 0;                // 0: the whole triangle
    uint8_t triangle = 0;
    uint8_t targetTriangle = 0;
};

struct Source {
    std::vector<std::array<float, 3>> positions;  // mesh-local
    std::vector<std::array<int, 3>> triangles;     // corners A, B, C
    std::array<float, 3> origin = {};
    // Edge links also set their triangle's link bit; they count as no boundary.
    std::vector<LinkSource> links;
};

// Fills mesh; false with a message and the mesh unchanged for more than 255
// triangles, more than 256 vertices, a corner outside the positions or a
// position outside the stored range.
bool Build(const Source& source, eNavMesh& mesh, std::string* error);

// The distances between centres along the routes from every triangle to
// every other, by a plain shortest-path search: [from * n + to], negative
// where there is no way.
std::vector<float> CentreDistances(const eNavMesh& mesh);

}  // namespace navbuild
