#pragma once
// The region of a room, or of a moving fluid geometry, where a point counts
// as being in fluid: where the walk of its BSP tree ends outside (at 255).
// The two values are read by the fluid forces.
#include "cCore/cBase.h"
#include "cCore/cOwnedPtr.h"

#include <cstdint>

class cChunkReader;
struct cTransform;
class eBspTree;
class eShape;
struct cPlane;
struct cVector3;

class eFluidVolume final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    cOwnedPtr bsp{this};  // eBspTree
    float densityFactor = 1.0f;
    float extraDrag = 0.0f;

    explicit eFluidVolume(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(eFluidVolume);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // The two values and a tree of its own, cloned from the other's.
    void CopyFrom(const cBase* other) override;                               // 12

    eBspTree* GetTree() const;
    // True when the point, in the fluid's frame, is in fluid: the tree is not
    // empty and does not contain it.
    bool HoldsPoint(const cVector3& local) const;
    // How much of the shape, placed by bodyTransform, the fluid placed by
    // fluidTransform holds: 0 none, 1 some, 2 all. With outPlane, a result
    // other than 0 also needs the fluid's surface above or below the shape,
    // written in world space; none found by the five vertical probes gives 0.
    int32_t FindSurface(const cTransform& fluidTransform, const eShape& shape, const cTransform& bodyTransform,
                        cPlane* outPlane) const;
    // The form old room files store a volume in: a nested chunk of version 1
    // to 3 holding the tree (an owned object in 3, a bare payload before), the
    // two values and, in version 1, a word that is dropped.
    [[nodiscard]] bool ReadOldForm(cChunkReader& reader);
};
