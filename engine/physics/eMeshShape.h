#pragma once
// The collision shape of arbitrary, possibly concave triangle geometry:
// vertices, one plane per triangle, per-triangle edge and corner flags, and a
// triangle tree whose leaves list clusters (runs of consecutive triangles of
// one surface under one box). Other shapes are tested one cluster at a time;
// a cluster is the mesh's primitive. Meshes are built by the tools and only
// read here; the reader refuses any mesh a walk could run off or loop in.
#include "cCore/cArray.h"
#include "engine/physics/eShape.h"

struct eMeshTriangle {
    uint16_t a, b, c;  // corners; the front runs a, b, c counter-clockwise
    uint16_t plane;
    uint16_t flags;  // bits 0-2 edges ab, bc, ca; bits 3-5 corners a, b, c
};
static_assert(sizeof(eMeshTriangle) == 10);

struct eTriangleTreeNode {
    static constexpr uint16_t kChildBits = 0xE000;
    static constexpr uint16_t kIndexMask = 0x1FFF;
    // Inner when any of bits 15, 14, 13 is set: one consecutive child per bit
    // from the index in bits 0-12. A leaf's bits 0-12 start its cluster list.
    uint16_t kind;
    uint16_t box;

    bool IsLeaf() const { return (kind & kChildBits) == 0; }
    int32_t Index() const { return kind & kIndexMask; }
    int32_t ChildCount() const { return ((kind >> 15) & 1) + ((kind >> 14) & 1) + ((kind >> 13) & 1); }
};
static_assert(sizeof(eTriangleTreeNode) == 4);

struct eTriangleCluster {
    static constexpr uint8_t kLast = 0x80;
    static constexpr uint8_t kCountMask = 0x7F;
    uint8_t countByte;  // bits 0-6 the triangle count; bit 7 ends a leaf's list
    uint8_t surface;    // index into the placing geometry's surfaces
    uint16_t first;
    uint16_t box;

    int32_t Count() const { return countByte & kCountMask; }
    bool IsLast() const { return (countByte & kLast) != 0; }
};
static_assert(sizeof(eTriangleCluster) == 6);

class eMeshShape final : public eShape {
public:
    static constexpr uint32_t kVersion = 4;
    static constexpr uint32_t kOldVersion = 3;
    static constexpr int32_t kMaxDepth = 15;  // levels below the root

    cArray<cVector3> vertices;
    cArray<cPlane> planes;
    cArray<eMeshTriangle> triangles;
    cArray<cBox> boxes;
    cArray<eTriangleTreeNode> nodes;
    cArray<eTriangleCluster> clusters;
    uint16_t storedWord = 0;  // kept and written back; nothing reads it
    cBox bounds;              // as stored; the shape's own bounds come from the root box

    explicit eMeshShape(cBase* owner = nullptr) : eShape(owner) { bounds.Reset(); }
    BRZ_DECLARE_CLASS(eMeshShape);
    // Allocates an empty mesh 16-byte aligned from pool.
    static cBase* Create(cMemPool* pool, cBase* owner);

    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 3 (triangles normalised after reading) and 4. A damaged or
    // inconsistent mesh fails with one log line and leaves this mesh as it was.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // The word is the cluster index. Front faces only; a tie goes to the later triangle.
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
    // The first of equally early hits stays.
    bool SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                     cVector3* outNormal, float* outDistance) const override;  // 19
    bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                      const eShapePrimitiveRef& reference, eCollisionHandler* handler) const override;  // 20
    bool OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                        eCollisionHandler* handler) const override;  // 21
    // The box of the placed root box.
    void GetBoundingBox(cBox* outBox, const cTransform& transform) const override;  // 24
    bool CollideCapsule(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                        const cTransform& otherTransform, eContactSet* result) const override;  // 30
    bool CollideCompound(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const override;  // 27
    bool CollideConvexHull(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                           const cTransform& otherTransform, eContactSet* result) const override;  // 28
    bool CollideCylinder(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                         const cTransform& otherTransform, eContactSet* result) const override;  // 29
    bool CollideMultiSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                            const cTransform& otherTransform, eContactSet* result) const override;  // 31
    bool CollideSphere(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                       const cTransform& otherTransform, eContactSet* result) const override;  // 32
    bool CollideBox(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                    const cTransform& otherTransform, eContactSet* result) const override;  // 33
    bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                 const cTransform& otherTransform, eContactSet* result) const override;  // 34
    void ProjectOntoAxis(const cVector3& axis, const cTransform& transform, float* outMin,
                         float* outMax) const override;                                 // 38

    // The root box (node 0's); an empty box for a mesh without nodes.
    cBox RootBox() const;
    // The triangle record of triangle t (corners, plane, flags).
    void GetTriangleRecord(int32_t t, cTriangle* out) const;
    // The cluster of a primitive index, null past the clusters.
    const eTriangleCluster* GetCluster(uint32_t index) const {
        return index < uint32_t(clusters.GetCount()) ? &clusters[int32_t(index)] : nullptr;
    }
};
