/*
 * Moves an entity by its animation's root motion without physics. Move computes a working
 * transform, may adjust its height to the path, and hands it to the transform step.
 */
#include "game/entity/gcSimpleController.h"

#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"

BRZ_IMPLEMENT_CLASS(gcSimpleController, gcEntityController, TypeId::gcSimpleController);
BRZ_IMPLEMENT_CLASS(gcStationaryController, gcEntityController, TypeId::gcStationaryController);
BRZ_IMPLEMENT_CLASS(gcSimpleControllerTemplate, gcEntityControllerTemplate, TypeId::gcSimpleControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcStationaryControllerTemplate, gcEntityControllerTemplate,
                    TypeId::gcStationaryControllerTemplate);

void gcSimpleController::CopyFrom(const cBase* other) {
    // A source of another class is ignored.
    if (const gcSimpleController* source = Cast(other)) CopyControllerFrom(*source);
}

void gcStationaryController::CopyFrom(const cBase* other) {
    if (const gcStationaryController* source = Cast(other)) CopyControllerFrom(*source);
}

void gcSimpleControllerTemplate::CopyFrom(const cBase* other) {
    if (const gcSimpleControllerTemplate* source = Cast(other)) CopyTemplateFrom(*source);
}

void gcStationaryControllerTemplate::CopyFrom(const cBase* other) {
    if (const gcStationaryControllerTemplate* source = Cast(other)) CopyTemplateFrom(*source);
}

void gcSimpleController::Move(int32_t ticks) {
    MoveStep(ticks);
    gcEntity* entity = GetEntity();
    // An entity with a parent is not moved here; its movement step has still run.
    if (entity == nullptr || entity->parent != nullptr) return;
    cTransform working;
    ApplyFreeRootMotion(ticks, working, nullptr);
    const gcMovementState* state = entity->movementState;
    if (state != nullptr && (state->moveFlags & gcMovementState::kPathUsesGroundOffset) != 0) {
        FollowPathHeight(working.translation);
    }
    const cVector3& at = entity->GetTransform().translation;
    // Keeps the old position exactly when the change is 0.00001 units or less, so tiny rounding
    // differences do not make a resting entity creep. A change of 0.000005 squares to 2.5e-11 and
    // is dropped. This comes after the path height, which can also change the position; the new
    // rotation is kept either way.
    if (working.translation.DistanceSquared(at) <= 1e-10f) working.translation = at;
    TransformStep(ticks, working);
}
