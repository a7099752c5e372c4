#pragma once
// The controllers of an entity's extra geometry: each advances its geometry
// every update, fades it, keeps its placement and replicates the fade; the
// model's also replicates its scale, the particle system's and the curve's
// (gcGeomCurveController.h) point their geometry at a target. Made by the
// entity for a controllable configuration (its GetControllerType). Main
// thread only.
#include "cCore/cBase.h"
#include "cCore/cObjectHandle.h"
#include "cCore/cTransform.h"
#include "game/flow/gcSyncContext.h"

#include <cstdint>

class eDynamicGeom;
class gcEntity;
class gcEntityGeomConfig;

class gcSubGeomController : public cBase {
public:
    uint8_t placementChanged = 0;
    float placementAngles[3] = {};  // yaw, pitch, roll in degrees
    const gcEntityGeomConfig* configuration = nullptr;
    eDynamicGeom* geometry = nullptr;
    float fadeValue = 1.0f;
    float fadeTarget = 1.0f;
    float fadeRate = 0.0f;  // per update
    gcSyncRecord fadeRecord;

    explicit gcSubGeomController(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcSubGeomController);
    // Two nested empty chunks of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    ~gcSubGeomController() override;                                           // 9
    void CopyFrom(const cBase* other) override;                                // 12
    // The fade block.
    virtual int32_t SyncState(gcSyncContext& context);                         // 13
    // Advance, fade, placement, alpha.
    virtual void Update(int32_t ticks);                                        // 14

    gcEntity* GetEntity() const;
    // The placement angles to apply at the next update.
    void SetPlacementAngles(float yaw, float pitch, float roll);
    void SetFade(float target, float rate);
    // Ramps the level (the fade) to target over ticks, in equal steps per
    // frame of the game's scaled ticks; below 1 tick it jumps there at once.
    void SetLevel(float target, int32_t ticks);

protected:
    // The fields of this class, from a controller of the same class.
    void CopyBaseFrom(const gcSubGeomController& source);
};

class gcDynamicModelController final : public gcSubGeomController {
public:
    gcSyncRecord scaleRecord;

    explicit gcDynamicModelController(cBase* owner = nullptr) : gcSubGeomController(owner) {}

    BRZ_DECLARE_CLASS(gcDynamicModelController);
    void CopyFrom(const cBase* other) override;                                // 12
    // The fade block, then, with a geometry, the scale block.
    int32_t SyncState(gcSyncContext& context) override;                        // 13
};

class gcGeomTrailController final : public gcSubGeomController {
public:
    explicit gcGeomTrailController(cBase* owner = nullptr) : gcSubGeomController(owner) {}
    BRZ_DECLARE_CLASS(gcGeomTrailController);
    void CopyFrom(const cBase* other) override;  // 12
};

class gcShadowController final : public gcSubGeomController {
public:
    explicit gcShadowController(cBase* owner = nullptr) : gcSubGeomController(owner) {}
    BRZ_DECLARE_CLASS(gcShadowController);
    void CopyFrom(const cBase* other) override;  // 12
};

// The part the particle system's and the curve's controllers share: a
// target at a point of an entity's model or at a point, replicated after the
// fade.
class gcTargetedSubGeomController : public gcSubGeomController {
public:
    enum Mode : uint16_t { kEntityPoint = 0, kPoint = 1 };

    cObjectHandle pointTarget;   // an ePoint
    cObjectHandle entityTarget;  // a gcEntity
    uint16_t targetMode = kEntityPoint;
    int16_t pointIndex = -1;
    gcSyncRecord targetRecord;

    explicit gcTargetedSubGeomController(cBase* owner = nullptr) : gcSubGeomController(owner) {}

    // The fade block, then the target block.
    int32_t SyncState(gcSyncContext& context) override;                        // 13

    // Mode 0 at the named point of the entity's model (-1 when the target is
    // not an entity).
    void SetTarget(const cObjectHandle& entity, const char* pointName);
    // Mode 1 at the point; no entity.
    void SetPointTarget(const cObjectHandle& point);

protected:
    void CopyTargetFrom(const gcTargetedSubGeomController& source);
    // The target's transform when it resolves: mode 0 the point of an entity
    // none of whose flags are in blockingFlags, mode 1 a point; another class
    // under the id counts as gone.
    bool FindTargetTransform(cTransform& out, uint32_t blockingFlags) const;
};

class gcParticleSystemController final : public gcTargetedSubGeomController {
public:
    explicit gcParticleSystemController(cBase* owner = nullptr) : gcTargetedSubGeomController(owner) {}

    BRZ_DECLARE_CLASS(gcParticleSystemController);
    void CopyFrom(const cBase* other) override;                                // 12
    // The base update, then the system's target from the resolving target.
    void Update(int32_t ticks) override;                                       // 14
};
