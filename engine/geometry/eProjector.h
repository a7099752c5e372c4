#pragma once
// A projector: a texture projected from a point through a perspective or
// orthographic frustum onto the geometry inside it, by redrawing that
// geometry with the template's projected materials.
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eOverrideEffect.h"

#include <cstdint>

class eProjectorTemplate final : public eDynamicGeomTemplate {
public:
    static constexpr uint32_t kVersion = 1;

    cArray<cObjectHandle> materials;  // the override materials of the projector pass
    bool orthographic = false;
    float fieldOfView = 45.0f;  // degrees, both ways
    float nearDistance = 0.1f;
    float farDistance = 4.0f;
    float width = 1.0f;   // orthographic
    float height = 1.0f;  // orthographic

    explicit eProjectorTemplate(cBase* owner = nullptr) : eDynamicGeomTemplate(owner) { lodDistance = 20.0f; }

    BRZ_DECLARE_CLASS(eProjectorTemplate);
    // Stored as materials, orthographic, field of view, width, height, near, far.
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19
    // The projector's frustum in its own space, looking along +y.
    void GetLocalFrustum(cFrustum& out) const;
};

class eProjector final : public eOverrideEffect {
public:
    static const eOverrideEffectKind kKind;

    explicit eProjector(cBase* owner = nullptr) : eOverrideEffect(kKind, owner) {}

    BRZ_DECLARE_CLASS(eProjector);
    // The radius is the template's far distance.
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    void Draw(const void* item) override;                     // 19
};
