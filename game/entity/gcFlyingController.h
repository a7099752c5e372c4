#pragma once
// The flying controllers: root motion steered in three dimensions toward
// the movement state's steering angles, the facing smoothed toward its
// target angles. The NPC flyer computes the root motion without applying
// it: its movement comes from paths and moves-to.
#include "game/entity/gcCreatureController.h"

class gcFlyingController : public gcCreatureController {
public:
    explicit gcFlyingController(cBase* owner = nullptr) : gcCreatureController(owner) {}
    BRZ_DECLARE_CLASS(gcFlyingController);
};

class gcNPCFlyingController final : public gcFlyingController {
public:
    uint16_t words[2] = {0, 0};  // the second is the flyer variable 0 (signed)
    uint8_t bytes[3] = {0, 0, 0};
    uint16_t lastWord = 0;
    cVector3 facing{0.0f, 0.0f, 0.0f, 0.0f};  // yaw, pitch, roll: written by every Move

    explicit gcNPCFlyingController(cBase* owner = nullptr) : gcFlyingController(owner) {}
    BRZ_DECLARE_CLASS(gcNPCFlyingController);
    // Four empty chunks of version 1 around the name.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    // The movement step; free root motion (and the path's height) computed
    // into a scratch transform and the facing, not applied.
    void Move(int32_t ticks) override;
    // The model's transform through the transform step.
    void PostPhysics(int32_t ticks) override;
    // The creature head: position, angles, speed scale and steering.
    void WriteMovement(cBitStream& stream, bool useCurrentRotation) override;
    // Places the entity at once (the received angles with teleport, else
    // its own rotation, the angles becoming its targets).
    void ReadMovement(cBitStream& stream, bool teleport) override;

    // Variable 0: the second word, signed; every other index 0.
    float GetVariable(int32_t index) const;
};

class gcFlyingControllerTemplate : public gcCreatureControllerTemplate {
public:
    explicit gcFlyingControllerTemplate(cBase* owner = nullptr) : gcCreatureControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcFlyingControllerTemplate);
    // Version 1 around the creature chunk.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
};

class gcNPCFlyingControllerTemplate final : public gcFlyingControllerTemplate {
public:
    static constexpr uint32_t kVersion = 2;
    uint32_t value = 1;  // stored and copied only

    explicit gcNPCFlyingControllerTemplate(cBase* owner = nullptr) : gcFlyingControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcNPCFlyingControllerTemplate);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override { return gcNPCFlyingController::GetStaticType(); }
};
