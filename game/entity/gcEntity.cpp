#include "game/entity/gcEntity.h"

#include "cCore/cTypeTable.h"
#include "game/entity/gcEntityController.h"

BRZ_IMPLEMENT_CLASS(gcEntity, cObject, TypeId::gcEntity);

void gcEntity::CopyFrom(const cBase*) {
    // TODO: the entity's fields are copied once they exist; controllers stay the entity's own.
}

int32_t gcEntity::SyncState(gcSyncContext&) {
    return 0;
}

gcEntityController* gcEntity::GetCurrentController() const {
    const int32_t index = currentController;
    if (index < 0 || index >= controllers.GetCount()) return nullptr;
    cBase* element = controllers[index];
    if (element == nullptr || !element->IsKindOf(gcEntityController::GetStaticType())) return nullptr;
    return static_cast<gcEntityController*>(element);
}

int32_t ForwardToSlot19(gcSyncContext& context, gcEntity* entity) {
    return entity != nullptr ? entity->SyncState(context) : 0;
}
