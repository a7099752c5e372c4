#pragma once
// What the effect statement tests share: a physics controller that records
// the calls its push and collision-mask slots receive, set up as the active
// controller of an entity's model, a constant number operand and an
// explicit entity reference.
#include "engine/physics/ePhysicsController.h"
#include "game/data/gcDesiredEntity.h"
#include "game/script/gcExpression.h"

#include <string>
#include <vector>

class eDynamicModel;

namespace kit {

class RecordingPhysics final : public ePhysicsController {
public:
    struct Call {
        std::string slot;  // "velocity", "force", "impulse at", "force at"
        int32_t part;
        cVector3 first, second;  // in the slot's argument order
    };
    std::vector<Call> calls;
    uint32_t mask = 0;

    explicit RecordingPhysics(cBase* owner = nullptr) : ePhysicsController(owner) {}
    BRZ_DECLARE_CLASS(RecordingPhysics);
    void CopyFrom(const cBase*) override {}
    void AddVelocity(int32_t part, const cVector3& linear, const cVector3& angular) override;
    void AddForce(int32_t part, const cVector3& force, const cVector3& torque) override;
    void ApplyImpulseAtPoint(int32_t part, const cVector3& impulse, const cVector3& point) override;
    void AddForceAtPoint(int32_t part, const cVector3& force, const cVector3& point) override;
    uint32_t GetCollisionMask() const override { return mask; }
    int32_t SetCollisionMask(uint32_t value) override;
};

// A recording controller made the model's only and active physics controller.
RecordingPhysics* InstallRecordingPhysics(eDynamicModel& model);

// Replaces the operand's expression by a constant.
void SetNumber(gcOperand& operand, float value);

// The reference names the object explicitly (nothing for null).
void Select(gcDesiredEntity& reference, const cObject* object);

}  // namespace kit
