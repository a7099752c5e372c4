#pragma once
// A dynamic light: a point light that brightens what lies in its box by
// redrawing it with the template's light materials. With vertex programs the
// light's place and reach go to register c13; without them device light 0
// becomes the point light (SetDeviceFixedPointLight).
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eOverrideEffect.h"

#include <cstdint>

class eDynamicLightTemplate final : public eDynamicGeomTemplate {
public:
    static constexpr uint32_t kVersion = 1;

    cArray<cObjectHandle> materials;  // the override materials of the light pass
    float radius = 1.0f;

    explicit eDynamicLightTemplate(cBase* owner = nullptr) : eDynamicGeomTemplate(owner) { lodDistance = 50.0f; }

    BRZ_DECLARE_CLASS(eDynamicLightTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19
};

class eDynamicLight final : public eOverrideEffect {
public:
    static const eOverrideEffectKind kKind;

    explicit eDynamicLight(cBase* owner = nullptr) : eOverrideEffect(kKind, owner) {}

    BRZ_DECLARE_CLASS(eDynamicLight);
    // The radius is the template's radius.
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    // The light pass over the cube of half edge R = template radius around
    // the light; a reach (scale x radius) that is not finite and above 0
    // draws nothing.
    void Draw(const void* item) override;                     // 19
};

// Device light 0 as a white point light at position (world space) with the
// range and attenuation (0, 4 / range, 0); colours from the device material
// (diffuse white, the rest 0), no ambient light.
void SetDeviceFixedPointLight(const cVector3& position, float range);
