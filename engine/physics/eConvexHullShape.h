#pragma once
// A convex polyhedron: local vertices, faces as vertex index lists sharing
// plane normals (parallel or opposite faces share one entry, the flip byte
// choosing the sign), and the distinct edge directions. Pairs with few
// normals and edge directions are separating-axis tests on them; pairs with
// more go through GJK.
#include "cCore/cArray.h"
#include "engine/physics/eShape.h"

#include <cstdint>

class eHeightmapShape;
class eMeshShape;

struct eHullFace {
    uint8_t first = 0;   // offset of its first index in the face index list
    uint8_t count = 0;
    uint8_t normal = 0;
    uint8_t flip = 0;    // 1: the outward normal is the stored entry negated
};
static_assert(sizeof(eHullFace) == 4);

struct eHullEdge {
    uint8_t a = 0;
    uint8_t b = 0;
    uint8_t direction = 0;
};
static_assert(sizeof(eHullEdge) == 3);

class eConvexHullShape : public eShape {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr int32_t kMaxVertices = 64;  // the support-feature record's size
    static constexpr int32_t kMaxFaces = 64;     // face numbers feed 6-bit feature codes
    // The pairs whose axis count reaches this go through GJK.
    static constexpr int32_t kAxisLimit = 25;

    cArray<cVector3> vertices;
    cArray<cVector3> normals;
    cArray<cVector3> edgeDirections;
    cArray<uint8_t> faceIndices;
    cArray<eHullFace> faces;
    cArray<eHullEdge> edges;
    mutable float cachedVolume = 0.0f;

    explicit eConvexHullShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eConvexHullShape);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
    bool SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                     cVector3* outNormal, float* outDistance) const override;  // 19
    // Every swept hit on a face's fan triangles, and the deepest overlap.
    bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                      const eShapePrimitiveRef& reference, eCollisionHandler* handler) const override;  // 20
    bool OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                        eCollisionHandler* handler) const override;  // 21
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
    bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                 const cTransform& otherTransform, eContactSet* result) const override;  // 34
    float* GetInertia(float mass, float* outInertia) const override;                    // 35
    float GetVolume() const override;                                                   // 36
    void GetSubmergedVolume(eBuoyancyAccumulator* accumulator, const cPlane& plane, const cTransform& transform,
                            float* outVolume, cVector3* outCentre) const override;      // 37
    void ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                         float* outMax) const override;                                 // 38
    void GetSupportFeature(const cVector3& direction, const cTransform& transform,
                           eSupportFeature* outFeature) const override;                 // 39
    void GetSupportPoint(const cVector3& direction, const cTransform& transform,
                         cVector3* outPoint) const override;                            // 40

    // The least and greatest dot product of the local vertices with axis.
    void ProjectVertices(const cVector3& axis, float* outMin, float* outMax) const;
    // The support feature in local space; an edge is ranked by its second vertex.
    void GetLocalSupportFeature(const cVector3& direction, eSupportFeature* outFeature) const;
    // The outward normal of face f.
    cVector3 FaceNormal(int32_t f) const;
    // Fills the hull from lists: the vertices, the edges as vertex pairs, the
    // faces' index lists one after the other with their sizes. Parallel or
    // opposite edges share a direction and faces a normal (the later face
    // flipped). False with one log line, the hull unchanged, when the lists
    // break a rule of Read or no block can be had.
    [[nodiscard]] bool SetPolyhedron(int32_t vertexCount, int32_t edgeCount, int32_t indexCount, int32_t faceCount,
                                     const cVector3* vertices, const uint8_t* edgePairs, const uint8_t* faceIndexList,
                                     const uint8_t* faceSizes);

private:
    // Takes the arrays of fresh when they hold a hull of the data model.
    bool Adopt(eConvexHullShape& fresh, const char* what);
    // Volume and diagonal inertia about the local origin for the mass.
    void ComputeMass(float mass, float* outVolume, float* outInertia) const;
};

// The rule the stored arrays break, or null when they hold a hull of the data model.
const char* CheckHullArrays(const cArray<cVector3>& vertices, const cArray<cVector3>& normals,
                            const cArray<cVector3>& edgeDirections, const cArray<uint8_t>& faceIndices,
                            const cArray<eHullFace>& faces, const cArray<eHullEdge>& edges);

// The hull's own pair routines; normals from the first shape toward the
// second, contacts in world space. Above the axis limit they run
// CollideConvexGeneric.
bool CollideHullHull(const eShape* a, const eShape* b, const cTransform& ta, const cTransform& tb,
                     eContactSet* result);
bool CollideBoxHull(const eShape* box, const eShape* hull, const cTransform& ta, const cTransform& tb,
                    eContactSet* result);
bool CollideSphereHull(const eShape* sphere, const eShape* hull, const cTransform& ta, const cTransform& tb,
                       eContactSet* result);
bool CollideCapsuleHull(const eShape* capsule, const eShape* hull, const cTransform& ta, const cTransform& tb,
                        eContactSet* result);
bool CollideMultiSphereHull(const eShape* multiSphere, const eShape* hull, const cTransform& ta,
                            const cTransform& tb, eContactSet* result);

// The hull's normals and edge directions turned into another frame once, for
// the triangle passes.
struct eHullAxes {
    static constexpr int32_t kCapacity = eConvexHullShape::kAxisLimit;
    cVector3 normals[kCapacity];
    cVector3 edges[kCapacity];
    int32_t normalCount = 0;
    int32_t edgeCount = 0;
    void Set(const eConvexHullShape& hull, const cTransform& transform);
};

// The separating-axis pass of a hull placed by transform against one triangle
// of the same frame with unit plane normal: the normal (the triangle's
// interval the single value n.p0), each turned hull normal, then each turned
// edge direction crossed with each triangle edge, zero ones skipped; the
// cross axes of an edge whose flag bit is clear answer with -normal. The
// triangle's edges, vertex e - vertex (e + 1), go to outEdges. False at the
// first separating axis, which stays in result.
bool CollideHullTriangle(const eConvexHullShape& hull, const eHullAxes& axes, const cTransform& transform,
                         const cVector3 corners[3], const cVector3& normal, uint32_t flags, cVector3 outEdges[3],
                         float* bestDepth, cVector3* bestAxis, eContactSet* result);
// A hull against one mesh cluster or heightmap patch: facing triangles only,
// normals from the hull, contacts in world space tagged (0, triangle, 0,
// cluster or patch). When 3 x edge directions + 1 + normals reaches the axis
// limit, the generic per-triangle routes (the patch's normals turned back to
// point from the hull). True when the result holds a contact.
bool CollideHullMesh(const eConvexHullShape* hull, const eMeshShape* mesh, int32_t cluster, const cTransform& ta,
                     const cTransform& tb, eContactSet* result);
bool CollideHullHeightmap(const eConvexHullShape* hull, const eHeightmapShape* heightmap, int32_t patch,
                          const cTransform& ta, const cTransform& tb, eContactSet* result);
