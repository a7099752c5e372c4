#pragma once
// Camera effects: full-screen overlays of material layers drawn over one
// camera's view. Every camera carries four fixed effects and eight timed
// slots (its effect block, engine/video/eCamera.h); at the end of the
// camera's scene walk each live layer of each active effect becomes one
// render-queue item, which the effect's embedded geometry draws as a screen
// quad. The items refer to the queue's own copy of the camera. Main thread only.
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"
#include "engine/geometry/eGeom.h"

#include <cstdint>

class eCamera;
class eRenderQueue;

// The feature bit of RenderFeatureMask that lets camera effects be queued.
inline constexpr uint32_t kFeatureCameraEffects = 0x800;

// Draws one layer of the effect that owns it per render-queue item; it queues
// nothing itself (the camera's effects do).
class eCameraEffectGeom final : public eGeom {
public:
    explicit eCameraEffectGeom(cBase* owner = nullptr) : eGeom(owner) {}

    BRZ_DECLARE_CLASS(eCameraEffectGeom);
    void CopyFrom(const cBase* other) override;      // 12
    void Submit(const eSubmitArgs& args) override;   // 18
    void Draw(const void* item) override;            // 19
};

class eCameraEffectLayer final : public cBase {
public:
    static constexpr uint32_t kVersion = 4;

    uint8_t fitToViewport = 0;   // texture coordinates follow the camera's viewport inside the screen
    uint32_t renderLayer = 3;    // the pass kind of the layer's item
    cObjectHandle material;      // eMaterial

    explicit eCameraEffectLayer(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(eCameraEffectLayer);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12
};

class eCameraEffect final : public cObject {
public:
    static constexpr uint32_t kVersion = 4;

    cObjectArray layers{this};     // eCameraEffectLayer, drawn in order
    uint8_t noQuad = 0;            // the layer's material draws by itself
    uint8_t onlyIfLayerUsed = 0;   // a layer is queued only over items of its pass kind for the camera
    uint8_t motionStrength = 0;    // the strength follows the camera's motion
    float minimumStrength = 0.0f;
    float maximumStrength = 1.0f;
    float fullSpeed = 10.0f;       // world units per frame that give the maximum
    float fullTurn = 30.0f;        // degrees per frame that give the maximum
    eCameraEffectGeom geometry{this};

    explicit eCameraEffect(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eCameraEffect);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The layer at index; null past the end or for an element of another class.
    eCameraEffectLayer* GetLayer(uint32_t index) const;
    // 1.0, or with motion strength the larger of the strengths the camera's
    // smoothed movement and turn per frame give.
    float GetMotionFactor(const eCamera& camera) const;
    // One item per layer whose material resolves, each with alpha and the
    // second word textureBase + layer index; a full queue drops the rest.
    void QueueLayers(eRenderQueue& queue, const eCamera& camera, eCamera* copy, float alpha, uint32_t textureBase);
};

// The camera's effects, installed with SetCameraEffectsSubmit: the eight
// timed slots, then the four fixed effects, through the queue's copy of the
// camera. Nothing unless kFeatureCameraEffects is set in RenderFeatureMask.
void SubmitCameraEffects(eCamera* camera, uint32_t stamp, const cFrustum& frustum, eRenderQueue* queue);
