#pragma once
// Spheres and multi-spheres against triangles, capsules and one another.
// Sphere routines are separating-axis passes on a few fixed axes; the
// multi-sphere routines run a sphere routine once per sphere of the row, on a
// temporary sphere placed at the shape's position plus z times its Z row,
// and merge the contacts (at most 32), the sphere's number in the first
// identification byte. Normals point from the first shape toward the second
// but for the heightmap patch of a multi-sphere (see there).
#include "cCore/cTransform.h"
#include "engine/physics/eContactSet.h"

#include <cstdint>

class eCapsuleShape;
class eHeightmapShape;
class eMeshShape;
class eMultiSphereShape;
class eShape;

// The pass of a sphere (radius = bounding radius) placed by transform against
// one triangle in the same frame with unit normal: the face, the lines from
// the centre to each corner (corner bits 3 to 5), then the direction in the
// plane of each edge and the centre perpendicular to the edge (edge bits 0
// to 2). A clear bit answers with -normal; axes of zero length are skipped.
// The edge directions t(i) - t(i+1) go to outEdges. False on the first
// separating axis, which stays in result.
bool CollideSphereTriangleAxes(const cVector3 vertices[3], cVector3 outEdges[3], uint32_t flags,
                               const cVector3& normal, const eShape& sphere, const cTransform& transform,
                               float* bestDepth, cVector3* bestAxis, eContactSet* result);

// A sphere against one patch of a heightmap (all flags set) or one cluster of
// a mesh, one-sided: normals from the sphere, contacts in world space tagged
// (0, triangle, 0, patch or cluster). False for a patch without vertices or a
// missing or missed cluster; else true when the result holds a contact.
bool CollideSphereHeightmapPatch(const eShape* sphere, const eHeightmapShape* heightmap, int32_t patch,
                                 const cTransform& ts, const cTransform& th, eContactSet* result);
bool CollideSphereMeshCluster(const eShape* sphere, const eMeshShape* mesh, int32_t cluster, const cTransform& ts,
                              const cTransform& tm, eContactSet* result);

// Any shape against a multi-sphere through the shape's own sphere slot, as
// CollideShapeMultiSphere: bytes (0, sphere number).
bool CollideShapeMultiSphereAlt(const eShape* shape, const eShape* multi, const cTransform& ts,
                                const cTransform& tm, eContactSet* result);
// Each sphere of the row against the capsule.
bool CollideMultiSphereCapsule(const eShape* multi, const eShape* capsule, const cTransform& tm,
                               const cTransform& tc, eContactSet* result);
// Every sphere of a against every sphere of b (b's first, then negated):
// bytes (sphere of a, sphere of b).
bool CollideMultiSphereMultiSphere(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                                   eContactSet* result);
// Bytes (sphere, triangle, 0, cluster); normals from the multi-sphere.
bool CollideMultiSphereMeshCluster(const eShape* multi, const eMeshShape* mesh, int32_t cluster,
                                   const cTransform& tm, const cTransform& tmesh, eContactSet* result);
// Bytes (sphere, triangle, 0, patch); normals negated after each sphere, so
// that they point from the heightmap toward the multi-sphere.
bool CollideMultiSphereHeightmapPatch(const eShape* multi, const eHeightmapShape* heightmap, int32_t patch,
                                      const cTransform& tm, const cTransform& th, eContactSet* result);

