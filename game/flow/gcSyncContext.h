#pragma once
// The replication walk: every replicated object describes its state in one
// SyncState pass over optional blocks, and the context's mode says what a
// block does. A block is a presence bit, then its fields; each block has a
// sync record in its object that remembers, per connection slot, what was
// last sent. The owner sends a peer the blocks that changed (delta write) and
// resends each change twice; the peer answers now and then with one checksum
// byte per block (checksum write), and a byte that disagrees makes the owner
// send that block again. The reset walk forgets what a peer holds; the full
// walks store or restore the whole state.
// Main thread only; contexts live on the stack for one walk.
#include <cstdint>

class cBitStream;

// Connection slots a record keeps counters for; a higher slot counts as none.
inline constexpr int32_t kSyncSlotCount = 8;

// One block's record: the slot of the last delta write and, per connection
// slot, a resend counter, a stamp (low byte of the sync frame counter when
// the block was last handled for it) and the checksum last sent (0 unknown).
struct gcSyncRecord {
    struct Slot {
        int8_t resendCount = 0;
        uint8_t stamp = 0;
        uint16_t checksum = 0;
    };
    uint8_t lastSlot = 0;
    Slot slots[kSyncSlotCount];
};

// Every field of the record back to 0.
void InitReplicationRecord(gcSyncRecord& record);

// Raised each time the game state is sent to the peers; its low byte stamps records.
extern uint16_t SyncFrameCounter;

class gcSyncContext {
public:
    // Bit 0x1 walks that write, 0x2 walks that read; any of 0x1F00 marks a
    // network walk, none of them a full walk.
    static constexpr uint32_t kWrites = 0x1;
    static constexpr uint32_t kReads = 0x2;
    static constexpr uint32_t kNetworkModes = 0x1F00;
    static constexpr uint32_t kFullModes = 0x6000;  // bits of the two full walks
    static constexpr uint32_t kReset = 1025;
    static constexpr uint32_t kChecksumWrite = 513;
    static constexpr uint32_t kDeltaWrite = 257;
    static constexpr uint32_t kChecksumRead = 4098;
    static constexpr uint32_t kDeltaRead = 2050;
    static constexpr uint32_t kFullWrite = 8193;
    static constexpr uint32_t kFullRead = 16386;

    uint32_t mode = 0;
    cBitStream* writer = nullptr;
    cBitStream* reader = nullptr;
    int32_t blockStart = -1;  // bit position after the open block's presence bit
    int32_t slot = -1;        // connection slot the walk is for; -1 none
    gcSyncRecord* record = nullptr;  // record of the open block
    uint8_t force = 1;        // send everything, whatever the peer holds
    uint8_t half = 0;         // checksum half an acknowledgement carries: 1 low byte, 0 high

    explicit gcSyncContext(uint32_t mode = 0) : mode(mode) {}

    bool IsWriting() const { return (mode & kWrites) != 0; }
    bool IsReading() const { return (mode & kReads) != 0; }
    bool IsNetworkWalk() const { return (mode & kNetworkModes) != 0; }
    // A valid slot's counters, or null for a walk without one.
    gcSyncRecord::Slot* SlotOf(gcSyncRecord& blockRecord) const;

    // In a writing mode, before a block's fields: the stream to write them
    // to, or null when nothing is written for the block (then only a 0
    // presence bit went out, or nothing in reset mode). A checksum write is
    // due once per 31 sync frames per slot; a delta write without force
    // skips a block the slot holds that is younger than the interval, or
    // that another slot was sent this very frame with the same checksum.
    // Reset: the slot forgets its checksum and stamp; null.
    cBitStream* BeginWriteBlock(gcSyncRecord& blockRecord, int32_t minimumInterval);
    // Closes the block that BeginWriteBlock opened. Checksum write: the
    // content gives way to one byte of its checksum (a checksum of 0 to an
    // absence bit). Delta write: content the slot holds with no resend left
    // gives way to an absence bit; a new checksum is stored with two resends.
    void EndWriteBlock();
    // In a reading mode: the presence bit; the stream to read the fields
    // from, or null when the block is absent (or the stream has ended). A
    // delta read stamps the slot with the sync frame. A checksum read takes
    // the byte and forgets the slot's checksum when it disagrees; null.
    cBitStream* BeginReadBlock(gcSyncRecord& blockRecord);
    // After a read block's fields.
    void EndReadBlock() { record = nullptr; }

    // The stream, the slot (the handle's low 8 bits while that connection
    // exists, else -1), force and half; a writer's changed byte is cleared.
    void BindWriter(cBitStream* stream, uint32_t connection, bool forceAll, uint8_t checksumHalf);
    void BindReader(cBitStream* stream, uint32_t connection, bool forceAll, uint8_t checksumHalf);
};

// A field inside a block that stays out of its checksum (a fade length, a
// sound's position, volume and pitch): the CRC is brought up to the
// position and paused until the scope ends, then counts on from there.
class gcUncheckedField {
public:
    explicit gcUncheckedField(cBitStream& stream);
    ~gcUncheckedField();
    gcUncheckedField(const gcUncheckedField&) = delete;
    gcUncheckedField& operator=(const gcUncheckedField&) = delete;

private:
    cBitStream& stream;
    uint8_t wasEnabled;
};
