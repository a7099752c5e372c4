/*
 * Gives effect statements a physics controller that moves nothing and only notes what it was asked
 * to do. Each push override appends its slot name, the part and both vectors in argument order to
 * calls, so a test can check the sequence; the collision mask is simply stored.
 */
#include "tests/game/entity/EffectStatementKit.h"

#include "engine/geometry/eDynamicModel.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kitClasses.h"

namespace kit {

KIT_IMPLEMENT_CLASS(RecordingPhysics, ePhysicsController, nullptr, nullptr, 0);

void RecordingPhysics::AddVelocity(int32_t part, const cVector3& linear, const cVector3& angular) {
    calls.push_back({"velocity", part, linear, angular});
}
void RecordingPhysics::AddForce(int32_t part, const cVector3& force, const cVector3& torque) {
    calls.push_back({"force", part, force, torque});
}
void RecordingPhysics::ApplyImpulseAtPoint(int32_t part, const cVector3& impulse, const cVector3& point) {
    calls.push_back({"impulse at", part, impulse, point});
}
void RecordingPhysics::AddForceAtPoint(int32_t part, const cVector3& force, const cVector3& point) {
    calls.push_back({"force at", part, force, point});
}
int32_t RecordingPhysics::SetCollisionMask(uint32_t value) {
    mask = value;
    return 1;
}

RecordingPhysics* InstallRecordingPhysics(eDynamicModel& model) {
    auto* physics = new RecordingPhysics;
    if (!model.controllers.Resize(1)) return nullptr;
    model.controllers.SetElement(0, physics);
    model.activeController = 0;
    // The controller needs the way back to its model as well as its place in the model's list.
    physics->model = &model;
    return physics;
}

void SetNumber(gcOperand& operand, float value) {
    auto* number = new gcValNumber;
    number->value = value;
    gcExpression* old = operand.Get();
    operand.SetChild(number);
    // Deleted after SetChild, so the operand does not point at a freed expression; deleting null
    // is harmless when it was empty.
    delete old;
}

void Select(gcDesiredEntity& reference, const cObject* object) {
    reference.objectSelector.kind = gcObjectSelector::kExplicit;
    reference.objectSelector.object = object != nullptr ? object->GetHandle() : cObjectHandle{};
}

}  // namespace kit
