#pragma once
// A shadow: its parent model's silhouette rendered into a texture from the
// shadow's own view (a cube of half edge S around it), then projected along
// the shadow's forward axis onto the geometry inside its box by redrawing
// that geometry with the template's receiver materials. A new shadow follows
// only the position of its parent's bone.
#include "engine/geometry/eGeomTemplate.h"
#include "engine/geometry/eOverrideEffect.h"

#include <cstdint>

class eShadowTemplate final : public eDynamicGeomTemplate {
public:
    static constexpr uint32_t kVersion = 5;

    bool renderToTexture = true;
    cObjectHandle renderTarget;    // the eRenderTarget the caster pass draws into
    cObjectHandle casterMaterial;  // the parent's tree draws with it into the target
    cArray<cObjectHandle> receiverMaterials;
    float nearDistance = 0.1f;
    float farDistance = 100.0f;
    float size = 1.0f;  // the box's scale when not rendering to texture

    explicit eShadowTemplate(cBase* owner = nullptr) : eDynamicGeomTemplate(owner) { lodDistance = 20.0f; }

    BRZ_DECLARE_CLASS(eShadowTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                            // 11
    void CopyFrom(const cBase* other) override;                               // 12
    cType* GetInstanceType() const override;                                  // 19
};

class eShadow final : public eOverrideEffect {
public:
    static const eOverrideEffectKind kKind;

    explicit eShadow(cBase* owner = nullptr) : eOverrideEffect(kKind, owner) {
        dynamicFlags |= dynamicflags::PositionOnly;
    }

    BRZ_DECLARE_CLASS(eShadow);
    // The radius is the template's far distance.
    void Initialise(cMemPool* pool, uint32_t flag) override;  // 6
    // A half edge that is not finite and above 0, no live receiver material
    // or, rendering to texture, a target without a device texture or a caster
    // material that does not resolve draws nothing.
    void Draw(const void* item) override;                     // 19
    // S = parent scale x parent radius x (1 rendering to texture, else the
    // template's size); 0 without a parent or template.
    float GetHalfEdge() const;

private:
    // The parent's tree drawn with the caster material into the target from
    // the shadow's own view, the cube of half edge s; false (nothing drawn)
    // when the target or the caster material does not resolve.
    bool RenderCaster(eCamera& itemCamera, const eShadowTemplate& t, float s);
};
