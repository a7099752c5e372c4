/*
 * Checks the registry that maps message ids to type records, and the table of rows that fills it.
 * RegisterType hands back the record for an id and FindType looks it up again, so the tests
 * compare the two pointers as well as the fields. The functions are static, so the registering
 * tests use ids 60 and 63, above the table's highest id, 35.
 */
#include "network/nwMsg.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Two distinct functions, so that a record's factory pointer shows which registration filled it.
nwMsg* FirstFactory(void*) { return nullptr; }
nwMsg* SecondFactory(void*) { return nullptr; }

TEST(nwMsg, RecordZeroCarriesIdZeroAndNeverTakesANameOrFactory) {
    nwMsgType* record = nwMsg::RegisterType(0, 1, "nwMsg", &FirstFactory);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record, nwMsg::FindType(0));
    EXPECT_EQ(record->id, 0);
    EXPECT_EQ(record->flag, 0);
    EXPECT_EQ(record->className, nullptr);
    EXPECT_EQ(record->factory, nullptr);
}

TEST(nwMsg, FirstRegistrationOfAnIdWins) {
    EXPECT_EQ(nwMsg::FindType(60), nullptr);
    nwMsgType* record = nwMsg::RegisterType(60, 1, "First", &FirstFactory);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(nwMsg::RegisterType(60, 0, "Second", &SecondFactory), record);
    EXPECT_EQ(nwMsg::FindType(60), record);
    EXPECT_EQ(record->id, 60);
    EXPECT_EQ(record->flag, 1);
    EXPECT_STREQ(record->className, "First");
    EXPECT_EQ(record->factory, &FirstFactory);
    nwMsgType* last = nwMsg::RegisterType(63, 0, "Last", &FirstFactory);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(nwMsg::FindType(63), last);
}

// Each refusal must write exactly one log line that carries the class name, and must leave nothing
// to be found under the id.
TEST(nwMsg, IdsFrom64AreRefused) {
    for (uint8_t id : {uint8_t(64), uint8_t(65), uint8_t(255)}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(nwMsg::RegisterType(id, 0, "TooHigh", &FirstFactory), nullptr) << int(id);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("TooHigh"), std::string::npos);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
        EXPECT_EQ(nwMsg::FindType(id), nullptr);
    }
    // Cut to 8 bits this id would be 0 and would find record zero, so null shows that the lookup
    // tests the whole value.
    EXPECT_EQ(nwMsg::FindType(1u << 20), nullptr);
}

TEST(nwMsg, TableRowsLockNoRecordWithoutTheirClass) {
    std::set<uint32_t> ids;
    for (const nwMsgTypeRow& row : kMsgTypeRows) {
        EXPECT_LT(row.id, nwMsg::kTypeCount);
        EXPECT_TRUE(ids.insert(row.id).second) << int(row.id);
        EXPECT_EQ(row.flag, (row.id == 6 || row.id == 7 || row.id == 8 || row.id == 17 || row.id == 23) ? 1 : 0)
            << int(row.id);
    }
    for (uint32_t unused : {2u, 18u, 21u, 28u}) EXPECT_EQ(ids.count(unused), 0u) << unused;
    EXPECT_EQ(*ids.rbegin(), 35u);

    // The second call must leave the same records, since the first registration of an id stands.
    RegisterMessageTypes();
    RegisterMessageTypes();
    for (const nwMsgTypeRow& row : kMsgTypeRows) {
        const nwMsgType* record = nwMsg::FindType(row.id);
        if (row.id == 0) {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->className, nullptr);
        } else if (row.factory == nullptr) {
            // A row without a factory must leave its id without a record.
            EXPECT_EQ(record, nullptr) << row.className;
        } else {
            ASSERT_NE(record, nullptr) << row.className;
            EXPECT_STREQ(record->className, row.className);
            EXPECT_EQ(record->factory, row.factory);
            EXPECT_EQ(record->flag, row.flag);
        }
    }
}

}  // namespace
