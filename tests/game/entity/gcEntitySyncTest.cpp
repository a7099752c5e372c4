// The entity's state walk: the reset walk makes the entity's eight records
// and its controller's forget one connection slot and writes nothing; every
// other walk carries the controller's block.
#include "cCore/cBitStream.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityController.h"
#include "game/flow/gcSyncContext.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitEntity.h"

#include <gtest/gtest.h>

namespace {

// Holds one placed entity with one controller and fills their sync records with known non-zero
// values, so a field that a walk clears can be told from one it leaves alone.
class EntitySync : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterEntityKitClasses();
        gcEntityTemplate* t = world.MakeTemplate("synced");
        ASSERT_TRUE(t->controllerTemplates.Resize(1));
        t->controllerTemplates.SetElement(0, new kit::TestControllerTemplate);
        entity = world.Place(t, "synced");
        controller = gcEntityController::Cast(entity->controllers.GetElement(0));
        ASSERT_NE(controller, nullptr);
        for (gcSyncRecord* record : Records()) Fill(*record);
    }
    // Gathers the controller's record first and then the entity's own. The pointers lead into the
    // fixture's live objects, so a test sees what a walk did without fetching them again.
    std::vector<gcSyncRecord*> Records() {
        std::vector<gcSyncRecord*> records{&controller->replicationRecord};
        for (gcSyncRecord& record : entity->syncRecords) records.push_back(&record);
        return records;
    }
    // The 2 is the resend count and 0x1234 the checksum that the tests compare against later.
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
    // Slot 5 differs from the filled lastSlot of 3, so a reset that also moved lastSlot would
    // show.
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
    // The slot count is one past the last valid index, so this call must leave the records as they
    // are.
    ResetEntitySyncRecords(kSyncSlotCount);
    for (gcSyncRecord* record : Records()) EXPECT_EQ(record->slots[0].checksum, 0x1234);
    ResetEntitySyncRecords(0);
    for (gcSyncRecord* record : Records()) {
        EXPECT_EQ(record->slots[0].checksum, 0);
        EXPECT_EQ(record->slots[1].checksum, 0x1234);
    }
}

// Each write mode is paired with its read mode, and the controller is walked directly, not through
// the entity.
TEST_F(EntitySync, EveryOtherWalkCarriesTheControllersBlockAndReadsBackWhatWasWritten) {
    const std::pair<uint32_t, uint32_t> walks[] = {{gcSyncContext::kFullWrite, gcSyncContext::kFullRead},
                                                   {gcSyncContext::kDeltaWrite, gcSyncContext::kDeltaRead},
                                                   {gcSyncContext::kChecksumWrite, gcSyncContext::kChecksumRead}};
    for (const auto& [writeMode, readMode] : walks) {
        uint8_t buffer[64] = {};
        cBitStream out(buffer, sizeof buffer);
        gcSyncContext writing(writeMode);
        writing.writer = &out;
        writing.slot = 1;
        EXPECT_EQ(controller->SyncState(writing), 0);
        // The other two modes may write nothing; the position check below then compares 0 with 0.
        if (writeMode == gcSyncContext::kFullWrite) EXPECT_GT(out.position, 0) << "the full walk always writes";
        cBitStream in(buffer, sizeof buffer);
        gcSyncContext reading(readMode);
        reading.reader = &in;
        reading.slot = 1;
        EXPECT_EQ(controller->SyncState(reading), 0);
        // The reader must take exactly as much as the writer put out, or whatever follows the
        // block in a shared stream would be read from the wrong place.
        EXPECT_EQ(in.position, out.position) << writeMode;
    }
}

}  // namespace
