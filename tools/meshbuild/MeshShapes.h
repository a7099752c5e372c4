#pragma once
// Mesh descriptions shared by the tests' fixtures and the demo data: a box
// as a static mesh, the same faces as a one-bone dynamic cube, and the
// skeleton of the two-bone skinned mesh.
#include "tools/meshbuild/MeshBuilder.h"

namespace meshbuild {

// The six faces of a box of half-size half about the origin: four vertices
// per face with the face's normal and uv 0 to 1, two triangles per face wound
// anticlockwise seen from outside; appended to vertices and indices.
void AppendBoxFaces(float half, std::vector<Vertex>& vertices, std::vector<uint16_t>& indices);

// A static box of half-size half: one part, one batch over its 24 vertices
// and 12 triangles, one level of one node bounding it; radius half x sqrt 3.
void BuildBox(float half, eStaticMesh& mesh, StaticGeometry& geometry);

// A dynamic cube of the given side on the origin: one bone "root" and one
// rigid part on it holding the box faces (24 vertices, 12 triangles).
void BuildCube(float side, eDynamicMesh& mesh, SkinnedGeometry& geometry);

// Two parts; bones "root" and "tip", the tip one unit up z with its inverse
// bind; an aim node "look" on the tip; a tetrahedron shadow hull; radius 1.5.
// The geometry (sources, pieces) is the caller's.
void BuildTwoBoneSkeleton(eDynamicMesh& mesh);

}  // namespace meshbuild
