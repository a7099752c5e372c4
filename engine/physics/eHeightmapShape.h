#pragma once
// The collision shape of terrain: 25 heights per patch of its heightmap
// template, patches row by row, and the handle of that template, which gives
// the grid's layout. The template fills it when it reads, builds or resets;
// the handle and the layout (patches per side, quad size) are set by the
// template through Attach and never stored with the shape.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "engine/physics/eShape.h"

class eHeightmapShape final : public eShape {
public:
    static constexpr uint32_t kVersion = 1;

    cArray<float> heights;
    cObjectHandle heightmapTemplate;
    int32_t patchesPerSide = 0;
    float quadSize = 0.0f;

    explicit eHeightmapShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eHeightmapShape);
    // Allocates an empty shape 16-byte aligned from pool.
    static cBase* Create(cMemPool* pool, cBase* owner);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // The word is the patch index. Front faces only; a tie goes to the later triangle.
    bool IntersectRay(const cRay& ray, uint32_t word, cVector3* outPoint, cVector3* outNormal,
                      float* outDistance) const override;                     // 18
    // Every edge and corner active; the first of equally early hits stays.
    bool SweepSphere(const cSphere& sphere, const eSweepRecord& sweep, uint32_t word, cVector3* outCentre,
                     cVector3* outNormal, float* outDistance) const override;  // 19
    // Every hit of each list sphere with each of the patch's triangles (every
    // edge and corner active), reported with the patch's surface.
    bool SweepSpheres(int32_t count, const cSphere* spheres, const eSweepRecord* sweeps,
                      const eShapePrimitiveRef& reference, eCollisionHandler* handler) const override;  // 20
    bool OverlapSpheres(int32_t count, const cSphere* spheres, const eShapePrimitiveRef& reference,
                        eCollisionHandler* handler) const override;  // 21
    // Patches are reached through the patch walk: the box stays as given.
    void GetBoundingBox(cBox* outBox, const cTransform& transform) const override;  // 24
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
    // Normals point from the heightmap toward the other shape, as for every kind.
    bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                 const cTransform& otherTransform, eContactSet* result) const override;  // 34
    bool GetRadius(float* outRadius) const override;                                // 41

    // What the template sets whenever it reads, builds or resets the shape.
    void Attach(const cObjectHandle& owner, int32_t patches, float quad) {
        heightmapTemplate = owner;
        patchesPerSide = patches;
        quadSize = quad;
    }
    // The 25 vertices of patch (x, y) in the shape's frame, vertex r x 5 + c;
    // false, nothing written, when the template is gone, the patch lies
    // outside the grid or its 25 heights are not all there.
    bool GetPatchVertices(cVector3* outVertices, int32_t x, int32_t y) const;
};

// Every patch's 32 triangles as index triples into its 25 vertices: quad
// (c, r), r outer, split along its diagonal from (c, r) to (c + 1, r + 1).
extern const uint16_t* const kHeightmapPatchTriangles;

// The vertices of a patch and the shared table; the triangle count (32), or
// 0 with nothing written when the patch has no vertices.
int32_t HeightmapPatchTriangles(const eHeightmapShape* heightmap, int32_t patch, cVector3* outVertices,
                                const uint16_t** outTable);
