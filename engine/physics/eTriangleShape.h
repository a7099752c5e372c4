#pragma once
// One triangle as a collision shape, and the triangle routines every mesh and
// heightmap pair shares. Its main use is as the stack-made carrier of one
// mesh or heightmap triangle on the generic convex route. The vertices sit in
// the frame of the query: only the bounding box applies its transform. The
// shape is two-sided in its own queries; the cluster and patch routines treat
// each triangle as one-sided.
#include "engine/physics/eShape.h"

class eHeightmapShape;
class eMeshShape;

class eTriangleShape final : public eShape {
public:
    static constexpr uint32_t kVersion = 1;

    cVector3 a = {0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 b = {0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 c = {0.0f, 0.0f, 0.0f, 0.0f};
    uint32_t edgeFlags = 0;  // bit e lets edge e (vertex e to vertex e + 1) make edge contacts

    explicit eTriangleShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eTriangleShape);
    // Allocates a triangle 16-byte aligned from pool.
    static cBase* Create(cMemPool* pool, cBase* owner);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
    void GetBoundingBox(cBox* outBox, const cTransform& transform) const override;  // 24
    bool CollideHeightmap(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                          const cTransform& otherTransform, eContactSet* result) const override;  // 25
    bool CollideMesh(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                     const cTransform& otherTransform, eContactSet* result) const override;  // 26
    bool CollideCompound(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const override;  // 27
    bool CollideConvexHull(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const override;  // 28
    bool CollideCylinder(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const override;  // 29
    bool CollideCapsule(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                        const cTransform& otherTransform, eContactSet* result) const override;  // 30
    bool CollideMultiSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                            const cTransform& otherTransform, eContactSet* result) const override;  // 31
    bool CollideSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                       const cTransform& otherTransform, eContactSet* result) const override;  // 32
    bool CollideBox(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                    const cTransform& otherTransform, eContactSet* result) const override;  // 33
    // A triangle never starts a double dispatch.
    bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                 const cTransform& otherTransform, eContactSet* result) const override;  // 34
    float* GetInertia(float mass, float* outInertia) const override;                    // 35
    float GetVolume() const override;                                                   // 36
    // Leaves the outputs as they are.
    void GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane, const cTransform& transform,
                            float* outVolume, cVector3* outCentre) const override;      // 37
    void ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                         float* outMax) const override;                                 // 38
    void GetSupportFeature(const cVector3& direction, const cTransform& transform,
                           eSupportFeature* outFeature) const override;                 // 39
    void GetSupportPoint(const cVector3& direction, const cTransform& transform,
                         cVector3* outPoint) const override;                            // 40

    // The common fields as the factory sets them, then the corners and flags.
    void Set(const cVector3& pa, const cVector3& pb, const cVector3& pc, uint32_t flags);
};

// The triangle's interval on an axis.
void ProjectTriangle(const cVector3 vertices[3], const cVector3& axis, float* outMin, float* outMax);
// True when the triangle's axis-aligned bounds are not disjoint from box.
bool TriangleOverlapsBox(const cVector3 vertices[3], const cBox& box);
// The plane normalise((b - a) x (c - a)) with its distance in the fourth
// float; true when the transform's position lies strictly behind it (never
// for a degenerate triangle).
bool TriangleBehindPlaneTest(const cVector3 vertices[3], const cTransform& transform, cPlane* outPlane);
// Every contact of temporary appended to result tagged (0, triangle, 0, primitive).
void AppendTagged(const eContactSet& temporary, int32_t triangle, int32_t primitive, eContactSet* result);
// rel = ta x inverse(tb), the convex shape's pose in the frame of tb, and its bounds there.
void RelativeBounds(const eShape* convex, const cTransform& ta, const cTransform& tb, cTransform* rel, cBox* bounds);
// Moves a whole result from a shape's frame into the transform's frame.
void TransformResult(eContactSet* result, const cTransform& transform);
// The kind-2 feature over a, b, c with the flags given.
void SetTriangleFeature(eSupportFeature* out, const cVector3& a, const cVector3& b, const cVector3& c,
                        uint32_t flags);
// The triangle's feature extreme along -direction: the face when direction is
// within 5e-5 of either side of the unit normal, else the first edge within
// 0.01 of perpendicular (its own flag bit), else the lowest vertex.
void GetTriangleFeature(const cVector3 vertices[3], const cVector3 edges[3], const cVector3& normal, uint32_t flags,
                        const cVector3& direction, eSupportFeature* out);

// The earliest hit of one swept sphere over triangles tested in turn: the
// first of equally early hits stays. Mesh clusters and heightmap patches
// sweep through it.
struct eEarliestSweep {
    cSphere sphere;
    cSweep motion;
    bool hit = false;
    float distance = 3.4028235e38f;
    cVector3 centre = {0.0f, 0.0f, 0.0f, 0.0f};
    cVector3 normal = {0.0f, 0.0f, 0.0f, 0.0f};

    eEarliestSweep(const cSphere& s, const eSweepRecord& sweep)
        : sphere(s), motion{sweep.start, sweep.end, sweep.direction, sweep.length} {}
    void Test(const cTriangle& triangle);
    // The slot's answer: whether anything was hit, the outputs written (the
    // distance always).
    bool Answer(cVector3* outCentre, cVector3* outNormal, float* outDistance) const;
};

// Called for each triangle of a cluster or patch that overlaps the convex
// shape's bounds and whose plane the shape's position does not lie behind:
// the shape's pose rel in the mesh's or heightmap's frame, the corners, the
// unit plane normal, the flags (all set on heightmaps), the triangle number.
using eFacingTriangleVisitor = void (*)(void* context, const cTransform& rel, const cVector3 corners[3],
                                        const cVector3& normal, uint32_t flags, int32_t triangle);
// False, nothing visited, for a missing cluster or one whose box the bounds miss.
bool WalkClusterTriangles(const eShape* convex, const eMeshShape* mesh, int32_t cluster, const cTransform& ta,
                          const cTransform& tb, eFacingTriangleVisitor visit, void* context);
// False, nothing visited, when the heightmap's template is gone.
bool WalkPatchTriangles(const eShape* convex, const eHeightmapShape* heightmap, int32_t patch, const cTransform& ta,
                        const cTransform& tb, eFacingTriangleVisitor visit, void* context);

// A convex shape against one cluster of a mesh on the generic route: normals
// from the convex shape toward the mesh, contacts in world space tagged
// (0, triangle, 0, cluster). True when the result holds a contact.
bool CollideConvexMeshCluster(const eShape* convex, const eMeshShape* mesh, int32_t cluster, const cTransform& ta,
                              const cTransform& tb, eContactSet* result);
// A convex shape against one heightmap patch: the heightmap triangle first,
// so normals point from the heightmap toward the convex shape. False, the
// result untouched, when the heightmap's template is gone.
bool CollideConvexHeightmapPatch(const eShape* convex, const eHeightmapShape* heightmap, int32_t patch,
                                 const cTransform& ta, const cTransform& tb, eContactSet* result);
