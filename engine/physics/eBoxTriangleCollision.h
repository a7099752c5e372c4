#pragma once
// Boxes against the triangles of a mesh cluster or a heightmap patch, and the
// contact step every dedicated triangle pass ends in. Each facing triangle
// (one-sided: a centre behind its plane skips it) gets its own
// separating-axis pass; the contacts of every overlapping triangle gather in
// world space, tagged (0, triangle, 0, cluster or patch), normals from the
// box toward the triangles.
#include "cCore/cTransform.h"

#include <cstdint>

class eBoxShape;
class eHeightmapShape;
class eMeshShape;
class eShape;
struct eContactSet;

// The pass of a box placed by transform against one triangle in the same
// frame with unit plane normal: the face normal, the box's three axes (their
// box intervals given), then each edge crossed with each box axis, skipped at
// exactly zero length. An edge whose bit is clear answers with -normal. The
// edge directions vertex e - vertex (e + 1) go to outEdges. False on the
// first separating axis, which stays in result.
bool CollideBoxTriangleAxes(const cVector3 vertices[3], cVector3 outEdges[3], uint32_t flags,
                            const cVector3& normal, const eBoxShape& box, const cTransform& transform,
                            const float boxMin[3], const float boxMax[3], float* bestDepth, cVector3* bestAxis,
                            eContactSet* result);

// A box against one cluster of a mesh (false for a missing cluster or one
// whose box the box's bounds miss) or one patch of a heightmap (all flags
// set; false, the result as it was, when the patch has no vertices). True
// when the result holds a contact.
bool CollideBoxMeshCluster(const eBoxShape* box, const eMeshShape* mesh, int32_t cluster, const cTransform& tb,
                           const cTransform& tm, eContactSet* result);
bool CollideBoxHeightmapPatch(const eBoxShape* box, const eHeightmapShape* heightmap, int32_t patch,
                              const cTransform& tb, const cTransform& th, eContactSet* result);

// After a triangle pass found overlap along axis (from the shape toward the
// triangle) with depth: the shape's feature along -axis, the triangle's along
// axis, their contacts moved from the triangle's frame into the world by
// frame and appended to result tagged (0, triangle, 0, primitive).
void AppendTriangleContacts(const eShape& shape, const cTransform& rel, const cVector3 corners[3],
                            const cVector3 edges[3], const cVector3& normal, uint32_t flags, const cVector3& axis,
                            float depth, const cTransform& frame, int32_t triangle, int32_t primitive,
                            eContactSet* result);
