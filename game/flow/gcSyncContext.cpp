/*
 * Frames blocks of replicated state in a bit stream so that unchanged content costs one bit. A
 * writer calls BeginWriteBlock, writes the content if it got a stream, then calls EndWriteBlock,
 * which compares the content's checksum with the one kept for the connection's slot and may take
 * the content back. BeginReadBlock mirrors this on the other side. In the checksum modes one byte
 * of the checksum travels instead, and a mismatch clears the kept value so that a later delta
 * write sends the content again. BindWriter or BindReader must come first, as they set the stream
 * and the slot.
 */
#include "game/flow/gcSyncContext.h"

#include "cCore/cBitStream.h"
#include "game/flow/gcServices.h"

// Stamps keep only the low 8 bits of this.
uint16_t SyncFrameCounter = 0;

void InitReplicationRecord(gcSyncRecord& record) {
    record = gcSyncRecord{};
}

// Null for a slot outside the table, which includes the -1 of an unknown connection; callers then
// work without any history.
gcSyncRecord::Slot* gcSyncContext::SlotOf(gcSyncRecord& blockRecord) const {
    return slot >= 0 && slot < kSyncSlotCount ? &blockRecord.slots[slot] : nullptr;
}

namespace {

constexpr int32_t kChecksumRoundFrames = 30;  // a checksum write is due past this many sync frames
constexpr int8_t kResends = 2;

uint8_t FrameStamp() {
    return static_cast<uint8_t>(SyncFrameCounter);
}

// Sync frames since the stamp, as an 8-bit difference.
int32_t FramesSince(uint8_t stamp) {
    // The cast back to 8 bits keeps the difference right across a wrap: stamp 250 and current 4
    // give 10. Ages therefore run from 0 to 255 and then start over.
    return static_cast<uint8_t>(FrameStamp() - stamp);
}

// The stream back to just before the presence bit at start - 1, a 0 there.
void MarkAbsent(cBitStream& stream, int32_t start) {
    stream.position = start - 1;
    stream.WriteBit(false);
}

}  // namespace

cBitStream* gcSyncContext::BeginWriteBlock(gcSyncRecord& blockRecord, int32_t minimumInterval) {
    gcSyncRecord::Slot* counters = SlotOf(blockRecord);
    if (mode == kReset) {
        if (counters != nullptr) {
            counters->checksum = 0;
            counters->stamp = 0;
        }
        return nullptr;
    }
    if (!IsWriting() || writer == nullptr) return nullptr;
    bool due = true;
    if (mode == kChecksumWrite && counters != nullptr) {
        due = FramesSince(counters->stamp) > kChecksumRoundFrames;
        // Stamped here because EndWriteBlock stamps only delta writes.
        if (due) counters->stamp = FrameStamp();
    } else if (mode == kDeltaWrite && force == 0 && counters != nullptr && counters->checksum != 0) {
        if (FramesSince(counters->stamp) < minimumInterval) due = false;
        const gcSyncRecord::Slot* last =
            blockRecord.lastSlot < kSyncSlotCount ? &blockRecord.slots[blockRecord.lastSlot] : nullptr;
        // Another slot's write this frame left the same checksum, so this slot already has the
        // current content and, with no resends left, computing it again is pointless.
        if (last != nullptr && last->stamp == FrameStamp() && last->checksum == counters->checksum &&
            counters->resendCount <= 0) {
            due = false;
        }
    }
    // Written even when nothing follows, because the reader expects this bit for each block.
    writer->WriteBit(due);
    if (!due) return nullptr;
    record = &blockRecord;
    // Taken after the presence bit; MarkAbsent relies on that bit being at start - 1. The checksum
    // restarts here too, so it covers this block alone.
    blockStart = writer->position;
    writer->crc = 0;
    writer->crcPosition = writer->position;
    writer->crcEnabled = 1;
    return writer;
}

void gcSyncContext::EndWriteBlock() {
    const int32_t start = blockStart;
    gcSyncRecord* blockRecord = record;
    // Cleared at once, so an end without a matching begin returns below.
    record = nullptr;
    blockStart = -1;
    if (writer == nullptr || start < 0) return;
    const uint16_t checksum = static_cast<uint16_t>(writer->GetCrc());
    gcSyncRecord::Slot* counters = blockRecord != nullptr ? SlotOf(*blockRecord) : nullptr;
    if (mode == kChecksumWrite) {
        if (checksum == 0) {
            MarkAbsent(*writer, start);
        } else {
            // The content was written only to get its checksum; one byte now replaces it. For
            // 0xAB12, half 1 sends 0x12 and the other half 0xAB.
            writer->position = start;
            writer->WriteInt(half == 1 ? (checksum & 0xFF) : (checksum >> 8), 8, true);
            writer->changed = 1;
        }
    } else if (mode == kDeltaWrite) {
        // Without a slot nothing is known of the peer: the content always goes.
        if (counters != nullptr && force == 0 && counters->resendCount <= 0 && checksum == counters->checksum) {
            MarkAbsent(*writer, start);
        } else {
            if (counters != nullptr) {
                if (checksum == counters->checksum) {
                    // Changed content goes out three times: once with the count set to 2, then
                    // with it falling to 1 and to 0. The next unchanged block is marked absent.
                    if (counters->resendCount > 0) --counters->resendCount;
                } else {
                    counters->checksum = checksum;
                    counters->resendCount = kResends;
                }
                if (force != 0) counters->resendCount = 0;
            }
            writer->changed = 1;
        }
        if (counters != nullptr) {
            counters->stamp = FrameStamp();
            blockRecord->lastSlot = static_cast<uint8_t>(slot);
        }
    }
    writer->crcEnabled = 0;
}

cBitStream* gcSyncContext::BeginReadBlock(gcSyncRecord& blockRecord) {
    if (!IsReading() || reader == nullptr) return nullptr;
    uint8_t present = 0;
    if (!reader->ReadBit(&present) || present == 0) return nullptr;
    gcSyncRecord::Slot* counters = SlotOf(blockRecord);
    if (mode == kChecksumRead) {
        uint32_t byte = 0;
        if (!reader->ReadUInt(&byte, 8, true) || counters == nullptr) return nullptr;
        const uint16_t stored = counters->checksum;
        // The received byte replaces its half of the stored value: stored 0xAB12 with half 1 and
        // byte 0x34 gives 0xAB34, which differs, so the checksum is cleared. Null is returned even
        // on a match, as no content follows.
        const uint16_t expected = half == 1 ? static_cast<uint16_t>((stored & 0xFF00) | byte)
                                            : static_cast<uint16_t>((stored & 0x00FF) | (byte << 8));
        if (expected != stored) counters->checksum = 0;
        return nullptr;
    }
    if (mode == kDeltaRead && counters != nullptr) counters->stamp = FrameStamp();
    record = &blockRecord;
    return reader;
}

// Bits written during this object's lifetime stay out of the block's checksum. GetCrc is called
// for its effect on the stream before checking is switched off; its result is not used.
gcUncheckedField::gcUncheckedField(cBitStream& stream) : stream(stream), wasEnabled(stream.crcEnabled) {
    stream.GetCrc();
    stream.crcEnabled = 0;
}

gcUncheckedField::~gcUncheckedField() {
    stream.crcEnabled = wasEnabled;
    // Moves the checksum's position past the excluded bits. When checking was already off, as
    // inside another such object, the position is left to the outer one.
    if (wasEnabled != 0) stream.crcPosition = stream.position;
}

namespace {

int32_t SlotOfConnection(uint32_t connection) {
    // The low byte is the slot, so connection 0x0103 gives slot 3; SlotOf later rejects a number
    // beyond the table.
    return Call(FlowServices().network.connectionExists, false, connection) ? static_cast<int32_t>(connection & 0xFF)
                                                                             : -1;
}

}  // namespace

void gcSyncContext::BindWriter(cBitStream* stream, uint32_t connection, bool forceAll, uint8_t checksumHalf) {
    writer = stream;
    slot = SlotOfConnection(connection);
    force = forceAll ? 1 : 0;
    half = checksumHalf;
    // Starts at 0 for each binding, and EndWriteBlock sets it once a block really keeps something.
    if (stream != nullptr) stream->changed = 0;
}

void gcSyncContext::BindReader(cBitStream* stream, uint32_t connection, bool forceAll, uint8_t checksumHalf) {
    reader = stream;
    slot = SlotOfConnection(connection);
    force = forceAll ? 1 : 0;
    half = checksumHalf;
}
