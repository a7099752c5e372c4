#include "game/flow/gcSyncContext.h"

#include "cCore/cBitStream.h"
#include "game/flow/gcServices.h"

uint16_t SyncFrameCounter = 0;

void InitReplicationRecord(gcSyncRecord& record) {
    record = gcSyncRecord{};
}

gcSyncRecord::Slot* gcSyncContext::SlotOf(gcSyncRecord& blockRecord) const {
    return slot >= 0 && slot < kSyncSlotCount ? &blockRecord.slots[slot] : nullptr;
}

cBitStream* gcSyncContext::BeginWriteBlock(gcSyncRecord& blockRecord, int32_t) {
    if (mode == kReset) {
        if (gcSyncRecord::Slot* counters = SlotOf(blockRecord)) {
            counters->checksum = 0;
            counters->stamp = 0;
        }
        return nullptr;
    }
    // TODO: the delta and checksum walks decide here whether a block is due.
    if (mode != kFullWrite || writer == nullptr) return nullptr;
    writer->WriteBit(true);
    record = &blockRecord;
    blockStart = writer->position;
    writer->crc = 0;
    writer->crcPosition = writer->position;
    writer->crcEnabled = 1;
    return writer;
}

void gcSyncContext::EndWriteBlock() {
    const int32_t start = blockStart;
    record = nullptr;
    blockStart = -1;
    if (writer == nullptr || start < 0) return;
    writer->crcEnabled = 0;
}

cBitStream* gcSyncContext::BeginReadBlock(gcSyncRecord& blockRecord) {
    // TODO: the checksum read compares the record's checksum here.
    if ((mode != kFullRead && mode != kDeltaRead) || reader == nullptr) return nullptr;
    uint8_t present = 0;
    if (!reader->ReadBit(&present) || present == 0) return nullptr;
    if (mode == kDeltaRead) {
        if (gcSyncRecord::Slot* counters = SlotOf(blockRecord)) counters->stamp = static_cast<uint8_t>(SyncFrameCounter);
    }
    record = &blockRecord;
    return reader;
}

namespace {

int32_t SlotOfConnection(uint32_t connection) {
    return Call(FlowServices().network.connectionExists, false, connection) ? static_cast<int32_t>(connection & 0xFF)
                                                                             : -1;
}

}  // namespace

void gcSyncContext::BindWriter(cBitStream* stream, uint32_t connection, bool forceAll, uint8_t checksumHalf) {
    writer = stream;
    slot = SlotOfConnection(connection);
    force = forceAll ? 1 : 0;
    half = checksumHalf;
    if (stream != nullptr) stream->changed = 0;
}

void gcSyncContext::BindReader(cBitStream* stream, uint32_t connection, bool forceAll, uint8_t checksumHalf) {
    reader = stream;
    slot = SlotOfConnection(connection);
    force = forceAll ? 1 : 0;
    half = checksumHalf;
}
