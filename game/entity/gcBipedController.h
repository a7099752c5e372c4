#pragma once
// The walking controllers: root motion of the model's animation, turned
// toward the heading the scripts steer and scaled, goes to the model's
// physics biped, which sweeps the body through the world; after the step
// the entity takes the biped's result. The NPC kind computes the root
// motion without handing it on: its movement comes from paths and moves-to.
#include "game/entity/gcCreatureController.h"

class eBipedController;

class gcBipedController : public gcCreatureController {
public:
    uint16_t word = 0;
    cVector3 facing{0.0f, 0.0f, 0.0f, 0.0f};  // yaw, pitch, roll in degrees: this frame's
    uint32_t airborneTicks = 0;                // since the physics biped last stood on the ground
    float verticalSpeed = 0.0f;                // the movement state's, before the frame's movement
    float verticalScale = 1.0f;                // factor on the vertical root motion

    explicit gcBipedController(cBase* owner = nullptr) : gcCreatureController(owner) {}
    BRZ_DECLARE_CLASS(gcBipedController);

    void Update(int32_t ticks) override;
    // The position (14.11), the angles (9.2, compact), the speed scale (3.8,
    // compact) with the steering angles when it is not written as 0, then
    // whether a physics biped is active and its down state, shape, mask
    // and down direction.
    void WriteMovement(cBitStream& stream, bool useCurrentRotation) override;
    // Blends toward the received position over three frames within 1.5,
    // else places the entity at once; the physics biped takes the received
    // state, which is read and dropped without one.
    void ReadMovement(cBitStream& stream, bool teleport) override;
    void OnActivated() override;
    void OnDeactivated() override;
    void OnSelected() override;
    void OnDeselected() override;
    void OnTransformSet(const cTransform& transform, bool teleport) override;

    // This frame's root motion, steered and scaled, added to the entity's
    // transform; the network correction blends toward the peer's position;
    // the facing smoothed, or turned by the root rotation on a local entity.
    void ApplyRootMotion(int32_t ticks, cTransform& transform, cVector3& outFacing);

    // The biped variables scripts read: 6 to 13; every other index 0.
    float GetVariable(int32_t index) const;
    // 12 switches the physics biped's own down direction, 13 sets the
    // vertical scale; the others are not assignable.
    void SetVariable(int32_t index, float value);

    // The model's active physics controller when it is a biped.
    eBipedController* GetPhysicsBiped() const;

protected:
    void CopyBipedFrom(const gcBipedController& source);
    // The movement step, then root motion into a scratch transform (no parent only).
    bool MoveRootMotion(int32_t ticks, cTransform& scratch);
    // Bit 3 of the movement state where it navigates and does not follow a
    // path toward an unlocated destination.
    void MarkNavigationMoved();
    bool KeepsOrientation() const;

private:
    void SwitchPhysicsOn();
    void SwitchPhysicsOff();
};

class gcNPCBipedController final : public gcBipedController {
public:
    explicit gcNPCBipedController(cBase* owner = nullptr) : gcBipedController(owner) {}
    BRZ_DECLARE_CLASS(gcNPCBipedController);
    // Four empty chunks of version 1 around the name.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    // The movement step; root motion computed (and the path's height) but
    // not applied.
    void Move(int32_t ticks) override;
    void PostPhysics(int32_t ticks) override;
};

class gcPCBipedController final : public gcBipedController {
public:
    cVector3 vector{0.0f, 0.0f, 0.0f, 0.0f};  // zeroed on a teleport; nothing reads it

    explicit gcPCBipedController(cBase* owner = nullptr) : gcBipedController(owner) {}
    BRZ_DECLARE_CLASS(gcPCBipedController);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    // The movement step; the root motion goes to the physics biped as its
    // velocity and wanted rotation, the configuration's bits 0 and 1 as
    // its no-gravity and ghost bytes.
    void Move(int32_t ticks) override;
    // The physics biped's result through the transform step; where the
    // entity is controlled here, each contact's surface runs "OnTouched".
    void PostPhysics(int32_t ticks) override;
    void OnTransformSet(const cTransform& transform, bool teleport) override;
};

class gcBipedControllerTemplate : public gcCreatureControllerTemplate {
public:
    static constexpr uint32_t kVersion = 2;
    uint8_t keepsOrientation = 0;  // keep target pitch and roll; the PC takes its facing after physics

    explicit gcBipedControllerTemplate(cBase* owner = nullptr) : gcCreatureControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcBipedControllerTemplate);
    // Version 2: the creature chunk, then the orientation byte; version 1
    // has no byte.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;

protected:
    void CopyBipedTemplateFrom(const gcBipedControllerTemplate& source);
};

class gcNPCBipedControllerTemplate final : public gcBipedControllerTemplate {
public:
    static constexpr uint32_t kVersion = 2;
    uint32_t value = 1;  // stored and copied only

    explicit gcNPCBipedControllerTemplate(cBase* owner = nullptr) : gcBipedControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcNPCBipedControllerTemplate);
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override { return gcNPCBipedController::GetStaticType(); }
};

class gcPCBipedControllerTemplate final : public gcBipedControllerTemplate {
public:
    explicit gcPCBipedControllerTemplate(cBase* owner = nullptr) : gcBipedControllerTemplate(owner) {}
    BRZ_DECLARE_CLASS(gcPCBipedControllerTemplate);
    // Version 1 around the biped chunk.
    void Write(cObjectStream& stream) const override;
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;
    void CopyFrom(const cBase* other) override;
    cType* GetControllerType() const override { return gcPCBipedController::GetStaticType(); }
};
