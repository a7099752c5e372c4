#pragma once
// The controller that lets the physics world simulate its entity's model as
// a rigid body: while a configuration with root motion in the model's axes
// or root rotation plays, the body is driven toward the animation; after
// the physics step the entity takes the body's pose and the touched
// surfaces hear of the contacts. Its movement form carries the bodies.
#include "game/entity/gcEntityController.h"

class eSimulatedController;

class gcRigidBodyController final : public gcEntityController {
public:
    explicit gcRigidBodyController(cBase* owner = nullptr) : gcEntityController(owner) {}
    BRZ_DECLARE_CLASS(gcRigidBodyController);
    // Two empty chunks of version 1 around the name.
    void Write(cObjectStream& stream) const override { WriteKindChunk(stream); }
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {
        return ReadKindChunk(stream, pool, "gcRigidBodyController");
    }
    void CopyFrom(const cBase* other) override;
    // The movement step; then, without a parent and with a simulated
    // controller active, gravity by the configuration's bit 0 and, with bit 4
    // or 5, the velocities that take part 0 to the root motion's target.
    void Move(int32_t ticks) override;
    // The body's pose through the transform step; where the entity is
    // controlled here, each contact's surface runs "OnTouchedRigidBody".
    void PostPhysics(int32_t ticks) override;
    // Whether a simulated controller is active; the model's transform and,
    // per part, the body's transform, velocities and sleep. With exact every
    // vector as three raw floats, else as clamped fixed point.
    void WriteMovement(cBitStream& stream, bool exact) override;
    // A vector that is not finite is read and not applied, one line per
    // controller; fields of parts the local model lacks are dropped.
    void ReadMovement(cBitStream& stream, bool exact) override;
    void OnActivated() override;
    void OnDeactivated() override;
    void OnSelected() override;
    void OnDeselected() override;

    // The model's active physics controller when it is a simulated one.
    eSimulatedController* GetSimulated() const;

private:
    void SwitchPhysicsOn();
    void SwitchPhysicsOff();
    bool nonFiniteLogged = false;  // not stored
};

// Sweeps triggers.
class gcRigidBodyControllerTemplate final : public gcEntityControllerTemplate {
public:
    explicit gcRigidBodyControllerTemplate(cBase* owner = nullptr) : gcEntityControllerTemplate(owner) {
        templateFlags |= kSweepsTriggers;
    }
    BRZ_DECLARE_CLASS(gcRigidBodyControllerTemplate);
    // Version 1 around the base template's chunk.
    void Write(cObjectStream& stream) const override { WriteKindChunk(stream); }
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override {
        return ReadKindChunk(stream, pool, "gcRigidBodyControllerTemplate");
    }
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override { return gcRigidBodyController::GetStaticType(); }
};
