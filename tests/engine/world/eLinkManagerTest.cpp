/*
 * Tests a queue of scene link records placed in a memory pool. Create makes all of them free,
 * PopHead takes from the front, and Return clears a record and puts it at the back. Where Create
 * succeeds, Destroy runs before the pool goes out of scope.
 */
#include "engine/world/eLinkManager.h"

#include "cCore/cMemPool.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(eLinkManager, RingsEveryRecordFreeAndHandsThemOutInOrder) {
    for (uint32_t count : {kGeomLinkCount, kVolumeLinkCount}) {
        cStaticMemPool pool("LinkTest", LinkPoolBytes(count), 5);
        eLinkManager links;
        ASSERT_TRUE(links.Create(&pool, count)) << count;
        EXPECT_EQ(links.GetCapacity(), count);
        EXPECT_EQ(links.GetFreeCount(), count);
        EXPECT_EQ(cMemPool::FindOwner(links.GetRecords()), &pool);
        std::vector<eSceneLink*> taken;
        while (eSceneLink* link = links.PopHead()) taken.push_back(link);
        ASSERT_EQ(taken.size(), count);
        // The first pass over the queue follows memory order. ASSERT stops at the first mismatch
        // instead of reporting one for each later record.
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(taken[i], links.GetRecords() + i);
        EXPECT_EQ(links.GetFreeCount(), 0u);
        links.Destroy();
        EXPECT_EQ(links.GetRecords(), nullptr);
        EXPECT_EQ(links.GetCapacity(), 0u);
    }
}

TEST(eLinkManager, ReturnedRecordIsClearedAndQueuedLast) {
    cStaticMemPool pool("LinkTest", LinkPoolBytes(3), 5);
    eLinkManager links;
    ASSERT_TRUE(links.Create(&pool, 3));
    eSceneLink* first = links.PopHead();
    eSceneLink* second = links.PopHead();
    first->item = reinterpret_cast<cBase*>(first);  // any non-null words
    first->room = reinterpret_cast<eRoomLinkRings*>(second);
    first->itemNext = first->itemPrevious = second;
    links.Return(first);
    links.Return(second);
    EXPECT_EQ(links.GetFreeCount(), 3u);
    // Record 2 was never taken, so it is ahead of the two returned ones: the order is now 2, 0, 1.
    EXPECT_EQ(links.PopHead(), links.GetRecords() + 2);
    eSceneLink* again = links.PopHead();
    ASSERT_EQ(again, first);
    EXPECT_EQ(again->item, nullptr);
    EXPECT_EQ(again->room, nullptr);
    EXPECT_EQ(again->itemNext, nullptr);
    EXPECT_EQ(again->itemPrevious, nullptr);
    EXPECT_EQ(links.PopHead(), second);
    EXPECT_EQ(links.PopHead(), nullptr);
    links.Destroy();
}

TEST(eLinkManager, PoolWithoutRoomGivesNoRecords) {
    cStaticMemPool small("LinkTest", LinkPoolBytes(10), 5);
    eLinkManager links;
    EXPECT_FALSE(links.Create(&small, 1000));
    EXPECT_EQ(links.GetRecords(), nullptr);
    EXPECT_EQ(links.PopHead(), nullptr);
    // With nothing reserved, even one record does not fit. The same manager is used again, so a
    // failed Create must leave it fit for another try.
    cStaticMemPool empty("Unreserved", 0, 5);
    EXPECT_FALSE(links.Create(&empty, 1));
    EXPECT_FALSE(links.Create(nullptr, 1));
}

}  // namespace
