#include "game/flow/gcSyncContext.h"

#include "cCore/cBitStream.h"
#include "tests/kit/kitFlow.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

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
    record.slots[3] = {2, 77, 0xBEEF};
    record.slots[4] = {1, 9, 0x1234};
    uint8_t buffer[8] = {};
    cBitStream stream(buffer, sizeof buffer);
    gcSyncContext context(gcSyncContext::kReset);
    context.BindWriter(&stream, 0x10003, false, 0);
    EXPECT_EQ(context.slot, 3);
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
    stream.changed = 1;
    gcSyncContext context(gcSyncContext::kReset);
    context.BindWriter(&stream, 0x20005, true, 1);
    EXPECT_EQ(context.slot, -1);
    EXPECT_EQ(context.force, 1);
    EXPECT_EQ(context.half, 1);
    EXPECT_EQ(stream.changed, 0);
    gcSyncRecord record;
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
        EXPECT_EQ(writing.blockStart, out.position);
        block->WriteInt(record == &first ? 5 : 9, 4, false);
        writing.EndWriteBlock();
        EXPECT_EQ(writing.blockStart, -1);
        EXPECT_EQ(writing.record, nullptr);
        EXPECT_EQ(out.crcEnabled, 0);
    }
    EXPECT_EQ(out.position, 10);  // a presence bit and four bits per block

    cBitStream in(buffer, sizeof buffer);
    gcSyncContext reading(gcSyncContext::kFullRead);
    reading.BindReader(&in, 0, false, 0);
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
    cBitStream ended(absent, 0);
    reading.BindReader(&ended, 0, false, 0);
    EXPECT_EQ(reading.BeginReadBlock(record), nullptr);
    EXPECT_NE(ended.overflow, 0);
}

TEST_F(SyncContext, InitReplicationRecordZeroesEverySlot) {
    gcSyncRecord record;
    record.lastSlot = 4;
    for (gcSyncRecord::Slot& slot : record.slots) slot = {3, 4, 5};
    InitReplicationRecord(record);
    EXPECT_EQ(record.lastSlot, 0);
    for (const gcSyncRecord::Slot& slot : record.slots) {
        EXPECT_EQ(slot.resendCount, 0);
        EXPECT_EQ(slot.stamp, 0);
        EXPECT_EQ(slot.checksum, 0);
    }
}

}  // namespace
