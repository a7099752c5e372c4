/*
 * Checks how a sync context, given a mode, a bit stream and a slot, decides for each block whether
 * content, a checksum byte or a lone absence bit goes out, and how the object's record of slots
 * steers that choice. The first tests bind a stream and call the block methods directly. The cases
 * in the protocol namespace go through the SyncState of a one-block object instead, with Write and
 * Read filling the context by hand. Those cases share the global SyncFrameCounter, so the frame
 * numbers they set or advance decide which sends are due.
 */
#include "game/flow/gcSyncContext.h"

#include "cCore/cBitStream.h"
#include "cCore/cCrc32.h"
#include "tests/kit/kitFlow.h"
#include "tests/kit/kitSync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Only connection 0x10003 is live here. Binding to it yields slot 3, while a handle outside this
// list yields slot -1.
class SyncContext : public testing::Test {
protected:
    void SetUp() override {
        kit::InstallRecordingFlow();
        kit::Recorder().liveConnections = {0x10003};
    }
    void TearDown() override { kit::RemoveRecordingFlow(); }
};

TEST_F(SyncContext, ResetForgetsTheSlotAndWritesNothing) {
    gcSyncRecord record;
    // The values stand in the order resendCount, stamp, checksum. Slot 4 is filled as well, to
    // show that a reset of slot 3 leaves its neighbour alone.
    record.slots[3] = {2, 77, 0xBEEF};
    record.slots[4] = {1, 9, 0x1234};
    uint8_t buffer[8] = {};
    cBitStream stream(buffer, sizeof buffer);
    gcSyncContext context(gcSyncContext::kReset);
    context.BindWriter(&stream, 0x10003, false, 0);
    EXPECT_EQ(context.slot, 3);
    // The forgetting happens inside BeginWriteBlock. The null result tells the caller to write no
    // content, so the stream stays at position 0.
    EXPECT_EQ(context.BeginWriteBlock(record, 1), nullptr);
    EXPECT_EQ(stream.position, 0);
    EXPECT_EQ(record.slots[3].checksum, 0);
    EXPECT_EQ(record.slots[3].stamp, 0);
    EXPECT_EQ(record.slots[3].resendCount, 2);  // only the checksum and stamp are forgotten
    EXPECT_EQ(record.slots[4].checksum, 0x1234);
}

TEST_F(SyncContext, AConnectionThatIsGoneGivesNoSlot) {
    uint8_t buffer[4] = {};
    cBitStream stream(buffer, sizeof buffer);
    // Set beforehand so that the later check for 0 proves that binding clears the flag.
    stream.changed = 1;
    gcSyncContext context(gcSyncContext::kReset);
    context.BindWriter(&stream, 0x20005, true, 1);
    EXPECT_EQ(context.slot, -1);
    EXPECT_EQ(context.force, 1);
    EXPECT_EQ(context.half, 1);
    EXPECT_EQ(stream.changed, 0);
    gcSyncRecord record;
    // The handle 0x20005 ends in 5, so slot 5 is the one a wrong lookup would reset. Its checksum
    // must survive.
    record.slots[5].checksum = 7;
    EXPECT_EQ(context.BeginWriteBlock(record, 1), nullptr);
    EXPECT_EQ(record.slots[5].checksum, 7);
}

TEST_F(SyncContext, FullWriteMarksEveryBlockPresentAndFullReadTakesItBack) {
    gcSyncRecord first, second;
    uint8_t buffer[16] = {};
    cBitStream out(buffer, sizeof buffer);
    gcSyncContext writing(gcSyncContext::kFullWrite);
    writing.BindWriter(&out, 0, true, 0);
    for (gcSyncRecord* record : {&first, &second}) {
        cBitStream* block = writing.BeginWriteBlock(*record, 30);
        ASSERT_EQ(block, &out);
        EXPECT_EQ(writing.record, record);
        // The presence bit is already written when BeginWriteBlock returns, so blockStart marks
        // the first content bit: 1 for the first block, and 6 for the second after 1 + 4 + 1 bits.
        EXPECT_EQ(writing.blockStart, out.position);
        block->WriteInt(record == &first ? 5 : 9, 4, false);
        writing.EndWriteBlock();
        EXPECT_EQ(writing.blockStart, -1);
        EXPECT_EQ(writing.record, nullptr);
        // The running checksum is switched off again when the block ends, so bits written between
        // blocks do not count towards it.
        EXPECT_EQ(out.crcEnabled, 0);
    }
    EXPECT_EQ(out.position, 10);  // a presence bit and four bits per block

    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.BindReader(&in, 0, false, 0);
    // Both reads pass the same record, since the order in the stream alone decides which value
    // comes back. The second call starts where the first value ended.
    for (uint32_t expected : {5u, 9u}) {
        cBitStream* block = reading.BeginReadBlock(first);
        ASSERT_EQ(block, &in);
        EXPECT_EQ(reading.record, &first);
        uint32_t value = 0;
        ASSERT_TRUE(block->ReadUInt(&value, 4, false));
        EXPECT_EQ(value, expected);
    }
}

TEST_F(SyncContext, AbsentOrEndedBlocksReadAsNothing) {
    uint8_t absent[1] = {0x00};
    cBitStream in(absent, sizeof absent);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.BindReader(&in, 0, false, 0);
    gcSyncRecord record;
    EXPECT_EQ(reading.BeginReadBlock(record), nullptr);
    // The same array with length 0 lacks even the presence bit. The caller gets null as for an
    // absent block, and only the overflow flag tells the two apart.
    cBitStream ended(absent, 0);
    reading.BindReader(&ended, 0, false, 0);
    EXPECT_EQ(reading.BeginReadBlock(record), nullptr);
    EXPECT_NE(ended.overflow, 0);
}

TEST_F(SyncContext, InitReplicationRecordZeroesEverySlot) {
    gcSyncRecord record;
    record.lastSlot = 4;
    // Each field gets a nonzero value first, so that one left out by the initialisation would
    // show.
    for (gcSyncRecord::Slot& slot : record.slots) slot = {3, 4, 5};
    InitReplicationRecord(record);
    EXPECT_EQ(record.lastSlot, 0);
    for (const gcSyncRecord::Slot& slot : record.slots) {
        EXPECT_EQ(slot.resendCount, 0);
        EXPECT_EQ(slot.stamp, 0);
        EXPECT_EQ(slot.checksum, 0);
    }
}

// The block protocol over one object with one block, case by case.
namespace protocol {

// The outcome of one write. present() relies on the stream putting its first bit into the lowest
// bit of the first byte, where the presence bit of the only block lands.
struct Sent {
    uint8_t bytes[16] = {};
    int32_t bits = 0;
    bool present() const { return (bytes[0] & 1) != 0; }
};

// Sets the context fields directly instead of calling BindWriter, so that a case can use slots no
// live connection would give, such as -1 or 8. For checksum writes, half 1 selects the low byte
// and half 0 the high byte.
Sent Write(kit::OneBlockObject& object, uint32_t mode, int32_t slot, bool force = false, uint8_t half = 1) {
    Sent sent;
    cBitStream stream(sent.bytes, sizeof sent.bytes);
    gcSyncContext context(mode);
    context.writer = &stream;
    context.slot = slot;
    context.force = force ? 1 : 0;
    context.half = half;
    object.SyncState(context);
    sent.bits = stream.position;
    return sent;
}

// The stream spans the whole 16-byte buffer and not just the bits sent, so this helper does not
// produce a short stream. The result is that of SyncState: true when content was taken, false for
// a checksum that merely agreed.
bool Read(kit::OneBlockObject& object, uint32_t mode, Sent& sent, int32_t slot, uint8_t half = 1) {
    cBitStream stream(sent.bytes, sizeof sent.bytes);
    gcSyncContext context(mode);
    context.reader = &stream;
    context.slot = slot;
    context.half = half;
    return object.SyncState(context);
}

// Delta writes to the slot, one per sync frame from the current one; whether each was present.
std::vector<bool> DeltaFrames(kit::OneBlockObject& object, int32_t slot, int32_t frames) {
    std::vector<bool> present;
    // The counter moves after each write and so ends one frame past the last one: five frames from
    // 1 leave it at 6. A Write that follows directly is therefore on a new frame.
    for (int32_t i = 0; i < frames; ++i, ++SyncFrameCounter) present.push_back(Write(object, gcSyncContext::kDeltaWrite, slot).present());
    return present;
}

// The checksum of the block with this value: the CRC-32 of its 32 bits from 0, low 16 bits.
uint16_t ChecksumOf(uint32_t value) {
    // The bytes are laid out lowest first, to match the order in which the stream holds the bits
    // of the value.
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return uint16_t(Crc32OfBits(bytes, 0, 32, 0));
}

// Compares lastSlot too, so a case that expects an untouched record also notices a change outside
// the slots.
bool SameRecord(const gcSyncRecord& a, const gcSyncRecord& b) {
    if (a.lastSlot != b.lastSlot) return false;
    for (int32_t i = 0; i < kSyncSlotCount; ++i) {
        if (a.slots[i].resendCount != b.slots[i].resendCount || a.slots[i].stamp != b.slots[i].stamp ||
            a.slots[i].checksum != b.slots[i].checksum) {
            return false;
        }
    }
    return true;
}

// One send for the change and two resends, after which the slot counts as up to date.
const std::vector<bool> kThreeThenAbsent{true, true, true, false, false};

// run is a plain function pointer, so the lambdas in the table cannot capture. Each case builds
// its own objects and has only the frame counter in common with the others.
struct Case {
    const char* name;
    void (*run)();
};

const Case kCases[] = {
    {"a checksum of 0 goes out as an absence bit; another as one byte",
     [] {
         kit::OneBlockObject object;
         // Looks for a value whose checksum is 0. Only the low 16 bits of the CRC must vanish, so
         // about one value in 65536 fits and the search is short.
         uint32_t zero = 0;
         while (ChecksumOf(zero) != 0) ++zero;
         object.value = zero;
         // A new record has stamp 0, and a checksum goes out only after more than 30 frames. At
         // frame 31 the interval has passed, so the absence bit can only come from the checksum
         // being 0.
         SyncFrameCounter = 31;
         Sent sent = Write(object, gcSyncContext::kChecksumWrite, 2);
         EXPECT_EQ(sent.bits, 1);
         EXPECT_FALSE(sent.present());
         object.value = 7;
         object.record = {};
         sent = Write(object, gcSyncContext::kChecksumWrite, 2, false, 1);
         cBitStream in(sent.bytes, sizeof sent.bytes);
         uint8_t bit = 0;
         uint32_t byte = 0;
         ASSERT_TRUE(in.ReadBit(&bit) && in.ReadUInt(&byte, 8, true));
         EXPECT_EQ(byte, ChecksumOf(7) & 0xFFu);
         EXPECT_EQ(in.position, sent.bits) << "the content and the volume are dropped";
         // The write before stamped the slot at this very frame, which would hold back the next
         // checksum. An empty record puts the stamp 31 frames back again.
         object.record = {};
         sent = Write(object, gcSyncContext::kChecksumWrite, 2, false, 0);
         cBitStream high(sent.bytes, sizeof sent.bytes);
         ASSERT_TRUE(high.ReadBit(&bit) && high.ReadUInt(&byte, 8, true));
         EXPECT_EQ(byte, uint32_t(ChecksumOf(7) >> 8));
     }},
    {"a block never sent to the slot goes whatever the interval; then the interval holds",
     [] {
         kit::OneBlockObject object;
         object.interval = 50;
         SyncFrameCounter = 10;
         // The stamp says 0 of the 50 frames have passed, but the checksum is still 0, which marks
         // the slot as never sent and overrides the interval.
         object.record.slots[1].stamp = 10;
         EXPECT_EQ(DeltaFrames(object, 1, 2), (std::vector<bool>{true, false}));
         // The block went out at frame 10, so frame 60 is exactly 50 frames later: a resend is due
         // when the difference equals the interval.
         SyncFrameCounter = 60;
         EXPECT_TRUE(Write(object, gcSyncContext::kDeltaWrite, 1).present()) << "the first resend, 50 frames on";
     }},
    {"a change goes three times, then only absence bits",
     [] {
         kit::OneBlockObject object;
         object.value = 5;
         EXPECT_EQ(DeltaFrames(object, 0, 5), kThreeThenAbsent);
         EXPECT_EQ(Write(object, gcSyncContext::kDeltaWrite, 0).bits, 1);
         // The single Write above does not advance the counter, so this starts the next change on
         // a fresh frame.
         ++SyncFrameCounter;
         object.value = 6;
         EXPECT_EQ(DeltaFrames(object, 0, 5), kThreeThenAbsent);
         EXPECT_EQ(object.record.slots[0].checksum, ChecksumOf(6));
     }},
    {"a second checksum write within 30 sync frames is an absence bit, at 31 the checksum",
     [] {
         kit::OneBlockObject object;
         object.value = 7;
         SyncFrameCounter = 100;
         EXPECT_TRUE(Write(object, gcSyncContext::kChecksumWrite, 4).present());
         SyncFrameCounter = 130;
         Sent sent = Write(object, gcSyncContext::kChecksumWrite, 4);
         EXPECT_EQ(sent.bits, 1);
         EXPECT_FALSE(sent.present());
         // 131 - 100 = 31 passes the limit that 130 - 100 = 30 did not. It also shows that the
         // absent write at 130 left the stamp alone, or only one frame would have passed.
         SyncFrameCounter = 131;
         EXPECT_TRUE(Write(object, gcSyncContext::kChecksumWrite, 4).present());
     }},
    {"a disagreeing half makes the next delta write send unchanged content; an agreeing one does not",
     [] {
         for (uint8_t half : {uint8_t(0), uint8_t(1)}) {
             kit::OneBlockObject owner, agreeing, stale;
             owner.value = agreeing.value = 0x1234;
             // Each run compares just one byte of the checksum, so the two values must differ in
             // both bytes of it. Whoever changes these numbers has to keep that true.
             stale.value = 0x1235;
             // Four frames use up the send and both resends, so nothing is pending and a later
             // send must have another cause.
             DeltaFrames(owner, 3, 4);
             // The other two objects have stamp 0 and need more than 30 frames before their
             // checksum goes out. In the first round this moves the counter from 5 to 45.
             SyncFrameCounter += 40;
             Sent same = Write(agreeing, gcSyncContext::kChecksumWrite, 0, false, half);
             EXPECT_FALSE(Read(owner, gcSyncContext::kChecksumRead, same, 3, half));
             EXPECT_FALSE(Write(owner, gcSyncContext::kDeltaWrite, 3).present());
             ++SyncFrameCounter;
             Sent other = Write(stale, gcSyncContext::kChecksumWrite, 0, false, half);
             Read(owner, gcSyncContext::kChecksumRead, other, 3, half);
             // A mismatch sets the checksum back to 0, the same state as a slot never sent to, and
             // that is what makes the next delta write go.
             EXPECT_EQ(owner.record.slots[3].checksum, 0);
             EXPECT_TRUE(Write(owner, gcSyncContext::kDeltaWrite, 3).present()) << "half " << int(half);
         }
     }},
    {"force sends everything and leaves no resend",
     [] {
         kit::OneBlockObject object;
         object.value = 9;
         DeltaFrames(object, 2, 4);
         EXPECT_TRUE(Write(object, gcSyncContext::kDeltaWrite, 2, true).present());
         object.value = 10;
         EXPECT_TRUE(Write(object, gcSyncContext::kDeltaWrite, 2, true).present());
         // An ordinary write of changed content would leave two resends pending; a forced one
         // leaves none.
         EXPECT_EQ(object.record.slots[2].resendCount, 0);
         ++SyncFrameCounter;
         EXPECT_FALSE(Write(object, gcSyncContext::kDeltaWrite, 2).present());
     }},
    {"a reset forgets the slot: the next delta write sends the block",
     [] {
         kit::OneBlockObject object;
         object.value = 9;
         // A fifth frame would be absent without the reset, as three sends have already gone out.
         DeltaFrames(object, 5, 4);
         Write(object, gcSyncContext::kReset, 5);
         EXPECT_EQ(DeltaFrames(object, 5, 1), std::vector<bool>{true});
     }},
    {"full write writes the block whatever the record holds and leaves it",
     [] {
         kit::OneBlockObject object, copy;
         object.value = 11;
         object.volume = 3;
         // Brings the record to a state in which a delta write would be absent, so the full write
         // has to ignore it.
         DeltaFrames(object, 0, 4);
         const gcSyncRecord before = object.record;
         Sent sent = Write(object, gcSyncContext::kFullWrite, 0);
         // One presence bit, 32 bits of value and 8 bits of volume, 41 in all.
         EXPECT_EQ(sent.bits, 1 + 32 + 8);
         EXPECT_TRUE(SameRecord(before, object.record));
         EXPECT_TRUE(Read(copy, gcSyncContext::kFullRead, sent, 0));
         EXPECT_EQ(copy.value, 11u);
         EXPECT_EQ(copy.volume, 3u);
     }},
    {"slot -1 and slot 8 write and read every block without touching the record",
     [] {
         // The valid slots are 0 to 7, so these two lie just outside at either end.
         for (int32_t slot : {-1, kSyncSlotCount}) {
             kit::OneBlockObject object, copy;
             object.value = 12;
             object.record.slots[0] = {1, 2, 3};
             const gcSyncRecord before = object.record;
             // Four rounds matter because a valid slot would fall silent at the fourth.
             for (int32_t i = 0; i < 4; ++i) {
                 Sent sent = Write(object, gcSyncContext::kDeltaWrite, slot);
                 EXPECT_EQ(sent.bits, 1 + 32 + 8) << slot;
                 EXPECT_TRUE(Read(copy, gcSyncContext::kDeltaRead, sent, slot));
                 ++SyncFrameCounter;
             }
             EXPECT_TRUE(SameRecord(before, object.record));
             EXPECT_EQ(copy.value, 12u);
             EXPECT_TRUE(Write(copy, gcSyncContext::kChecksumWrite, slot).present());
             EXPECT_TRUE(SameRecord(gcSyncRecord{}, copy.record));
         }
     }},
    {"bits outside the checksum do not change it: a new volume alone is not resent",
     [] {
         kit::OneBlockObject object;
         object.value = 13;
         DeltaFrames(object, 1, 4);
         // The checksum covers the value but not the volume. A new volume therefore travels only
         // when the block is sent for some other reason.
         object.volume = 200;
         EXPECT_EQ(DeltaFrames(object, 1, 3), (std::vector<bool>{false, false, false}));
         EXPECT_EQ(object.record.slots[1].checksum, ChecksumOf(13));
     }},
    {"the stamp difference wraps: stamp 250 at frame 3 is 9 frames",
     [] {
         for (int32_t interval : {9, 10}) {
             kit::OneBlockObject object;
             object.interval = interval;
             // One resend is pending and the checksum matches the value 0, so the interval alone
             // decides whether the block goes.
             object.record.slots[0] = {1, 250, ChecksumOf(0)};
             // Only the low 8 bits of the frame are compared: 259 becomes 3, and 3 - 250 wraps to
             // 9. Interval 9 is therefore due and interval 10 is not.
             SyncFrameCounter = 256 + 3;
             EXPECT_EQ(Write(object, gcSyncContext::kDeltaWrite, 0).present(), interval == 9) << interval;
         }
     }},
    {"a slot holding what another slot was sent this frame is skipped before the content",
     [] {
         kit::OneBlockObject object;
         object.value = 14;
         DeltaFrames(object, 0, 4);
         object.record.slots[1] = {0, 77, ChecksumOf(14)};
         // This write to slot 0 must come first and on the same frame, since the skip for slot 1
         // compares against what was just sent there.
         Write(object, gcSyncContext::kDeltaWrite, 0);
         EXPECT_FALSE(Write(object, gcSyncContext::kDeltaWrite, 1).present());
         EXPECT_EQ(object.record.slots[1].stamp, 77) << "not handled, so not stamped";
         object.record.slots[1].resendCount = 1;
         EXPECT_TRUE(Write(object, gcSyncContext::kDeltaWrite, 1).present()) << "a resend still goes";
     }},
    {"a delta read stamps the slot; a short block reads as nothing",
     [] {
         kit::OneBlockObject object, copy;
         object.value = 15;
         Sent sent = Write(object, gcSyncContext::kDeltaWrite, 0);
         // The stamp keeps the low byte of the counter, so 0x1242 is stored as 0x42.
         SyncFrameCounter = 0x1242;
         EXPECT_TRUE(Read(copy, gcSyncContext::kDeltaRead, sent, 6));
         EXPECT_EQ(copy.record.slots[6].stamp, 0x42);
         copy.value = 0;
         // Two bytes hold 16 of the 41 bits: the presence bit can be read but the value cannot,
         // and the object must keep its old value.
         cBitStream cut(sent.bytes, 2);
         gcSyncContext context(gcSyncContext::kDeltaRead);
         context.reader = &cut;
         EXPECT_FALSE(copy.SyncState(context));
         EXPECT_EQ(copy.value, 0u);
     }},
    {"without a stream every block call is null",
     [] {
         gcSyncRecord record;
         for (uint32_t mode : {gcSyncContext::kDeltaWrite, gcSyncContext::kChecksumWrite, gcSyncContext::kFullWrite}) {
             gcSyncContext context(mode);
             // A valid slot, so that the null can only come from the missing stream. EndWriteBlock
             // is then called with no block open and must leave the record as it was.
             context.slot = 0;
             EXPECT_EQ(context.BeginWriteBlock(record, 1), nullptr);
             context.EndWriteBlock();
         }
         for (uint32_t mode : {gcSyncContext::kDeltaRead, gcSyncContext::kChecksumRead, gcSyncContext::kFullRead}) {
             gcSyncContext context(mode);
             EXPECT_EQ(context.BeginReadBlock(record), nullptr);
         }
         EXPECT_TRUE(SameRecord(gcSyncRecord{}, record));
     }},
};

}  // namespace protocol

// The counter is global, so it is set to 1 before each case and back to 0 at the end. A failing
// ASSERT leaves only the lambda it stands in, and the remaining cases still run.
TEST_F(SyncContext, TheBlockProtocolCaseByCase) {
    for (const protocol::Case& c : protocol::kCases) {
        SCOPED_TRACE(c.name);
        SyncFrameCounter = 1;
        c.run();
    }
    SyncFrameCounter = 0;
}

}  // namespace
