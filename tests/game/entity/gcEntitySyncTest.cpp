// The entity's state walk as far as it exists: the reset walk makes the
// entity's eight records and its controller's forget one connection slot and
// writes nothing; the other walks change nothing, with one line.
#include "cCore/cBitStream.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/entity/gcEntityLog.h"
#include "game/flow/gcSyncContext.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

namespace {

class EntitySync : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterEntityKitClasses();
        ResetEntitySyncSeams();
        gcEntityTemplate* t = world.MakeTemplate("synced");
        ASSERT_TRUE(t->controllerTemplates.Resize(1));
        t->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        entity = world.Place(t, "synced");
        controller = gcEntityController::Cast(entity->controllers.GetElement(0));
        ASSERT_NE(controller, nullptr);
        for (gcSyncRecord* record : Records()) Fill(*record);
    }
    std::vector<gcSyncRecord*> Records() {
        std::vector<gcSyncRecord*> records{&controller->replicationRecord};
        for (gcSyncRecord& record : entity->syncRecords) records.push_back(&record);
        return records;
    }
    static void Fill(gcSyncRecord& record) {
        record.lastSlot = 3;
        for (gcSyncRecord::Slot& slot : record.slots) slot = {2, 7, 0x1234};
    }
    kit::EntityWorld world;
    gcEntity* entity = nullptr;
    gcEntityController* controller = nullptr;
};

TEST_F(EntitySync, AResetWalkForgetsTheSlotsChecksumAndStampInEveryRecordAndWritesNothing) {
    uint8_t buffer[8] = {};
    cBitStream stream(buffer, sizeof buffer);
    gcSyncContext context(gcSyncContext::kReset);
    context.writer = &stream;
    context.slot = 5;
    EXPECT_EQ(entity->SyncState(context), 0);
    EXPECT_EQ(stream.position, 0);
    for (gcSyncRecord* record : Records()) {
        EXPECT_EQ(record->slots[5].checksum, 0);
        EXPECT_EQ(record->slots[5].stamp, 0);
        EXPECT_EQ(record->slots[5].resendCount, 2) << "the resend counter is not the reset's";
        EXPECT_EQ(record->slots[4].checksum, 0x1234) << "other slots keep theirs";
        EXPECT_EQ(record->lastSlot, 3);
    }
}

TEST_F(EntitySync, TheRingWalkResetsEveryEntityForOneSlotAndAnInvalidSlotForNone) {
    ResetEntitySyncRecords(kSyncSlotCount);
    for (gcSyncRecord* record : Records()) EXPECT_EQ(record->slots[0].checksum, 0x1234);
    ResetEntitySyncRecords(0);
    for (gcSyncRecord* record : Records()) {
        EXPECT_EQ(record->slots[0].checksum, 0);
        EXPECT_EQ(record->slots[1].checksum, 0x1234);
    }
}

TEST_F(EntitySync, OtherWalksChangeNothingWithOneLine) {
    std::vector<std::string> lines;
    SetEntityLogSink([&lines](const std::string& line) { lines.push_back(line); });
    for (uint32_t mode :
         {gcSyncContext::kFullWrite, gcSyncContext::kFullRead, gcSyncContext::kDeltaWrite,
          gcSyncContext::kDeltaRead, gcSyncContext::kChecksumWrite, gcSyncContext::kChecksumRead}) {
        uint8_t buffer[8] = {0xFF};
        cBitStream stream(buffer, sizeof buffer);
        gcSyncContext context(mode);
        context.writer = context.reader = &stream;
        context.slot = 1;
        EXPECT_EQ(controller->SyncState(context), 0);
        EXPECT_EQ(stream.position, 0) << mode;
    }
    for (gcSyncRecord* record : Records()) EXPECT_EQ(record->slots[1].checksum, 0x1234);
    SetEntityLogSink(nullptr);
    EXPECT_EQ(lines, std::vector<std::string>{"entity state replication is not built yet (replication-1)"});
}

}  // namespace
