#pragma once
// The template of a movable box of fluid: the box's edge lengths and the two
// values handed to the fluid volume. Its instances (type 601) belong to the
// physics' fluids: while that class is not registered, a template makes no
// instance.
#include "engine/geometry/eGeomTemplate.h"

#include <cstdint>

class eDynamicFluidTemplate final : public eDynamicGeomTemplate {
public:
    static constexpr uint32_t kVersion = 1;

    float sizeX = 4.0f;
    float sizeY = 3.0f;
    float sizeZ = 4.0f;
    float fluidParameter1 = 1.0f;  // the density factor
    float fluidParameter2 = 0.0f;  // the extra drag

    explicit eDynamicFluidTemplate(cBase* owner = nullptr) : eDynamicGeomTemplate(owner) { lodDistance = 50.0f; }

    BRZ_DECLARE_CLASS(eDynamicFluidTemplate);
    // Stored as x, z, y, then the two parameters.
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void CopyFrom(const cBase* other) override;                               // 12
    // The record registered for eDynamicFluid, null while there is none.
    cType* GetInstanceType() const override;                                  // 19
};
