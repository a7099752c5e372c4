// The controllers' replicated blocks: the reset walk makes their records
// forget what the walk's connection slot holds and writes nothing; every other
// walk writes or reads the controller's block through the context. Partial
// controllers' kinds without a block of their own replicate only the partial
// block. Then the reset walk over every entity of the ring.
#include "game/entity/gcEntity.h"

#include "cCore/cBitStream.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSyncContext.h"

namespace {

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
    if (context.mode == gcSyncContext::kReset) {
        ResetRecord(context, replicationRecord);
    } else if (context.IsWriting()) {
        if (cBitStream* stream = context.BeginWriteBlock(replicationRecord, 0)) {
            stream->WriteBit(!IsInactive());
            stream->WriteBit((partialFlags & kNotStarted) != 0);
            if (context.force != 0) stateMachine.WriteState(*stream);
            context.EndWriteBlock();
        }
    } else if (context.IsReading()) {
        cBitStream* stream = context.BeginReadBlock(replicationRecord);
        uint8_t active = 0, notStarted = 0;
        if (stream == nullptr || !stream->ReadBit(&active) || !stream->ReadBit(&notStarted)) return 0;
        partialFlags = uint16_t(notStarted != 0 ? partialFlags | kNotStarted : partialFlags & ~kNotStarted);
        SetActive(active != 0);
        if (context.force != 0) stateMachine.ReadState(*stream);
    }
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

