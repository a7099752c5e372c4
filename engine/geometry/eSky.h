#pragma once
// The sky: geometry drawn behind and around a room's contents. Background
// pieces are always queued in pass kind 0, so they draw first and in order;
// placed pieces have a position, heading, pitch and scale of their own and
// keep their materials' pass kinds. Both are ordinary geometry instances made
// from geometry templates. A room environment submits its sky once per scene
// walk through the hook SubmitSky. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "cCore/cObjectHandle.h"

#include <cstdint>

class eCamera;
class eRenderQueue;
struct cFrustum;

// One placed piece's description.
class eSkyGeomTemplate final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    cObjectHandle geometryTemplate;  // eGeomTemplate
    uint8_t placed = 0;              // the piece has a transform of its own
    float position[3] = {};
    float heading = 0.0f;            // degrees
    float pitch = 0.0f;              // degrees
    float scale = 1.0f;

    explicit eSkyGeomTemplate(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(eSkyGeomTemplate);
    void Write(cObjectStream& stream) const override;                         // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12
};

class eSky final : public cObject {
public:
    static constexpr uint32_t kVersion = 5;

    cArray<cObjectHandle> backgroundTemplates;  // eGeomTemplate
    cObjectArray pieces{this};                  // eSkyGeomTemplate
    cObjectArray backgroundInstances{this};     // eGeom, one per background template
    cObjectArray placedInstances{this};         // eGeom, one per piece

    explicit eSky(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(eSky);
    void Write(cObjectStream& stream) const override;                         // 4
    // Versions 3 to 5, then Initialise (the pool, 0).
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;  // 5
    // Builds the instances; an instance whose template is unchanged is kept.
    void Initialise(cMemPool* pool, uint32_t flag) override;                  // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                           // 11
    void CopyFrom(const cBase* other) override;                               // 12

    // The background instances in pass kind 0 (the queue's kind override on),
    // then the placed instances with their own kinds; the override is left
    // off with kind 2.
    void Submit(uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue);
};

// The room environment's sky hook: Submit when sky is an eSky.
void SubmitSky(cObject* sky, uint32_t stamp, eCamera* camera, const cFrustum& frustum, eRenderQueue* queue);
