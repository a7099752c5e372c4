#pragma once
// Builds collision meshes from triangles with surface indices: one plane per
// triangle, edge and corner flags, clusters of consecutive same-surface
// triangles and the triangle tree above them, within the limits the mesh
// reader checks. The result is an eMeshShape its own Write stores.
#include "engine/physics/eMeshShape.h"

#include <cstdint>
#include <string>
#include <vector>

namespace meshbuild {

struct CollisionTriangle {
    uint16_t a, b, c;  // counter-clockwise seen from the front
    uint8_t surface = 0;
};

class CollisionMeshBuilder {
public:
    static constexpr float kCoplanarDot = 0.9999f;

    std::vector<cVector3> vertices;
    std::vector<CollisionTriangle> triangles;
    int32_t clusterSize = 16;  // triangles per cluster, 1 to 127

    uint16_t AddVertex(float x, float y, float z);
    void AddTriangle(uint16_t a, uint16_t b, uint16_t c, uint8_t surface = 0);

    // Fills mesh (its base fields untouched). An edge shared with a coplanar
    // neighbour (normals' dot >= 0.9999) and a corner whose triangles are all
    // coplanar stay clear; every other edge and corner is flagged. Leaves hold
    // at most clusterSize triangles, split into clusters by surface; inner
    // nodes have two children laid out after them. False, with the reason,
    // when the input passes a limit.
    bool Build(eMeshShape* mesh, std::string* error = nullptr) const;
};

// A rows x columns grid of quads of the given size on z = height(x, y)
// around the origin, two triangles a quad split along (i, j)-(i+1, j+1).
CollisionMeshBuilder MakeGridBuilder(int32_t columns, int32_t rows, float quad, float (*height)(float x, float y),
                                     int32_t clusterSize);

}  // namespace meshbuild
