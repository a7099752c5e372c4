#pragma once
// The collision shape of terrain: 25 heights per patch of its heightmap
// template, patches row by row, and the handle of that template, which gives
// the grid's layout. The template fills it when it reads, builds or resets;
// the handle is set by the template and never stored with the shape.
#include "cCore/cArray.h"
#include "cCore/cObjectHandle.h"
#include "engine/physics/eShape.h"

class eHeightmapShape final : public eShape {
public:
    static constexpr uint32_t kVersion = 1;

    cArray<float> heights;
    cObjectHandle heightmapTemplate;

    explicit eHeightmapShape(cBase* owner = nullptr) : eShape(owner) {}
    BRZ_DECLARE_CLASS(eHeightmapShape);
    // Allocates an empty shape 16-byte aligned from pool.
    static cBase* Create(cMemPool* pool, cBase* owner);

    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // Patches are reached through the patch walk: the box stays as given.
    void GetBoundingBox(cBox* outBox, const cTransform& transform) const override;  // 24
    // Normals point from the heightmap toward the other shape, as for every kind.
    bool Collide(const eShape* other, int32_t part, int32_t otherPart, const cTransform& transform,
                 const cTransform& otherTransform, eContactSet* result) const override;  // 34
    bool GetRadius(float* outRadius) const override;                                // 41
    // TODO: the ray, sweep and overlap slots and the pair routines come with the patch collision.
};
