// The controllers' replicated blocks: the reset walk makes their records
// forget what the walk's connection slot holds and writes nothing; every other
// walk writes or reads the controller's block through the context. Partial
// controllers replicate nothing yet, with one line the first time. Then the
// reset walk over every entity of the ring.
#include "game/entity/gcEntity.h"

#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSyncContext.h"

namespace {

bool logged = false;

// The partial controllers' blocks are not built yet.
int32_t NotBuilt() {
    if (!logged) {
        logged = true;
        EntityLog("partial controller state replication is not built yet");
    }
    return 0;
}

// A reset walk over one block record: no stream comes back.
void ResetRecord(gcSyncContext& context, gcSyncRecord& record) {
    static_cast<void>(context.BeginWriteBlock(record, 1));
}

}  // namespace

int32_t gcEntityController::SyncState(gcSyncContext& context) {
    if (context.mode == gcSyncContext::kReset) {
        ResetRecord(context, replicationRecord);
    } else if (context.IsWriting()) {
        WriteStateBlock(context);
    } else if (context.IsReading()) {
        ReadStateBlock(context);
    }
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
