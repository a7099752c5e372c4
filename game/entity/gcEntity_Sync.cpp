// The entity's replicated state. The reset walk makes the entity's eight
// block records and its controllers' records forget what the walk's
// connection slot holds, and writes nothing; controllers also write and read
// their block in the full walks. The other walks do nothing, with one line
// the first time.
#include "game/entity/gcEntity.h"

#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSyncContext.h"

namespace {

bool logged = false;

// The blocks of the entity's state and its controllers' are not built yet.
int32_t NotBuilt() {
    if (!logged) {
        logged = true;
        EntityLog("entity state replication is not built yet (replication-1)");
    }
    return 0;
}

// A reset walk over one block record: no stream comes back.
void ResetRecord(gcSyncContext& context, gcSyncRecord& record) {
    static_cast<void>(context.BeginWriteBlock(record, 1));
}

}  // namespace

int32_t gcEntity::SyncState(gcSyncContext& context) {
    if (context.mode != gcSyncContext::kReset) return NotBuilt();
    for (gcSyncRecord& record : syncRecords) ResetRecord(context, record);
    for (uint32_t i = 0; i < controllers.GetCount(); ++i) {
        if (gcEntityController* controller = gcEntityController::Cast(controllers.GetElement(i))) {
            static_cast<void>(controller->SyncState(context));
        }
    }
    for (uint32_t i = 0; i < partialControllers.GetCount(); ++i) {
        if (auto* partial = gcPartialEntityController::Cast(partialControllers.GetElement(i))) {
            static_cast<void>(partial->SyncState(context));
        }
    }
    return 0;
}

int32_t gcEntityController::SyncState(gcSyncContext& context) {
    if (context.mode == gcSyncContext::kFullWrite) {
        WriteStateBlock(context);
        return 0;
    }
    if (context.mode == gcSyncContext::kFullRead) {
        ReadStateBlock(context);
        return 0;
    }
    if (context.mode != gcSyncContext::kReset) return NotBuilt();
    ResetRecord(context, replicationRecord);
    return 0;
}

int32_t gcPartialEntityController::SyncState(gcSyncContext& context) {
    if (context.mode != gcSyncContext::kReset) return NotBuilt();
    ResetRecord(context, replicationRecord);
    return 0;
}

void ResetEntitySyncRecords(int32_t slot) {
    gcSyncContext context(gcSyncContext::kReset);
    context.slot = slot;
    gcEntity* head = GetEntityRingHead();
    for (gcEntity* entity = head; entity != nullptr;
         entity = entity->ringNext != head ? entity->ringNext : nullptr) {
        static_cast<void>(entity->SyncState(context));
    }
}

void ResetEntitySyncSeams() {
    logged = false;
}
