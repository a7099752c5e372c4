#include "game/entity/gcEntityController.h"

#include "cCore/cTypeTable.h"
#include "game/entity/gcEntity.h"
#include "game/script/gcScriptFrame.h"

#include <algorithm>

BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcEntityControllerTemplate, cBase, TypeId::gcEntityControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcEntityController, cNamed, TypeId::gcEntityController);
BRZ_IMPLEMENT_CLASS_WITHOUT_FACTORY(gcPartialEntityControllerTemplate, cBase, TypeId::gcPartialEntityControllerTemplate);
BRZ_IMPLEMENT_CLASS(gcPartialEntityController, cBase, TypeId::gcPartialEntityController);

gcEntity* gcEntityController::GetEntity() const {
    return gcEntity::Cast(owner);
}

void gcEntityController::Initialise(cMemPool*, uint32_t) {
    gcEntity* entity = GetEntity();
    const bool wanted = entity != nullptr && entity->GetWantedController() == this;
    for (int32_t i = 0; i < 2; ++i) {
        const cObjectHandle machine = controllerTemplate != nullptr ? controllerTemplate->stateMachines[i] : cObjectHandle{};
        stateMachines[i].SetUp(machine, wanted ? &entity->savedStates[i] : nullptr);
    }
}

void gcEntityController::Update(int32_t ticks) {
    gcEntity* entity = GetEntity();
    for (int32_t i = 1; i >= 0; --i) {
        gcStateMachineInstance& machine = stateMachines[i];
        if (machine.definition == nullptr) continue;
        if ((machine.flags & gcStateMachineInstance::kSuspended) != 0 && machine.timer <= 0) continue;
        gcEventContext context;
        context.initiator = entity;
        gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
        machine.Tick(ticks, params, context);
    }
    navigationTicks += uint32_t(std::max(ticks, 0));
}

void gcEntityController::PostPhysics(int32_t) {}

namespace {
void SendControllerEvent(gcEntityController& controller, int32_t entry, bool handlersFirst, int32_t mode) {
    gcEntity* entity = controller.GetEntity();
    if (entity == nullptr) return;
    gcEventContext context;
    gcEventParams params;
    params.InitWithArguments(0.0f, 0.0f, 0.0f, 0.0f);
    entity->SendInternalEvent(handlersFirst, mode, entry, context, params);
}
}  // namespace

void gcEntityController::OnActivated() {
    SendControllerEvent(*this, 10, true, 2);
}

void gcEntityController::OnDeactivated() {
    SendControllerEvent(*this, 11, true, 3);
}

void gcEntityController::OnSelected() {
    SendControllerEvent(*this, 4, false, 2);
}

void gcEntityController::OnDeselected() {
    SendControllerEvent(*this, 5, false, 2);
}

void gcEntityController::OnTransformSet(const cTransform&, bool) {}

void gcPartialEntityController::Initialise(cMemPool*, uint32_t) {
    partialFlags |= kInactive | kNotStarted;
    stateMachine.SetUp(controllerTemplate != nullptr ? controllerTemplate->stateMachine : cObjectHandle{}, nullptr);
}

void gcPartialEntityController::CopyFrom(const cBase* other) {
    const gcPartialEntityController* source = Cast(other);
    if (source == nullptr || source == this) return;
    controllerTemplate = source->controllerTemplate;
    stateMachine = source->stateMachine;
    partialFlags = source->partialFlags;
}

void gcPartialEntityController::Update(int32_t ticks) {
    if (stateMachine.definition == nullptr) return;
    gcEventContext context;
    context.initiator = owner;
    gcEventParams params(0.0f, 0.0f, 0.0f, 0.0f);
    stateMachine.Tick(ticks, params, context);
}

void gcPartialEntityController::PostUpdate(int32_t) {}
