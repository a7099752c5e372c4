/*
 * Memory is taken from a pool by address and given back by address: PoolAlloc and PoolAllocAligned
 * draw on the pool they are handed, and MemFree gets nothing but the pointer, so
 * cMemPool::FindOwner has to work out the pool from it. The tests follow that path through the
 * global pool, local dynamic and static pools, and the plain heap behind a null pool. The global
 * pool is shared between tests and is made on first use, so no test may count on it being
 * untouched.
 */
#include "cCore/cMemPool.h"

#include "cCore/cNamed.h"
#include "cCore/cObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

TEST(cMemPool, KeepsThirtyOneCharactersOfTheNameAndItsChecksum) {
    cMemPool pool(nullptr, "0123456789012345678901234567890123456789");
    // 40 characters go in and 31 stay: three runs of ten digits plus one more 0.
    EXPECT_STREQ(pool.name, "0123456789012345678901234567890");
    cMemPool unnamed(nullptr, nullptr);
    EXPECT_STREQ(unnamed.name, "");
    EXPECT_EQ(unnamed.nameChecksum, 0u);
}

TEST(cMemPool, GlobalExistsAfterFirstUse) {
    cMemPool* global = GetGlobalMemPool();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(GetGlobalMemPool(), global);
    EXPECT_STREQ(global->name, "Global");
    EXPECT_EQ(global->nameChecksum, 0xEFA98EB5u);
    EXPECT_EQ(global->allocator->capacity, 16384u * kMemoryScale);
    void* p = PoolAllocAligned(24, 16, global);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The block lies inside the global pool's region, so the pool is found from the address alone.
    EXPECT_EQ(cMemPool::FindOwner(p), global);
    MemFree(p);  // a bump allocator frees nothing single
}

TEST(cMemPool, MemFreeRoutesByOwner) {
    MemFree(nullptr);
    void* heap = std::malloc(32);
    // malloc memory lies in no pool. The null owner is what sends MemFree to the C heap.
    EXPECT_EQ(cMemPool::FindOwner(heap), nullptr);
    MemFree(heap);  // to the C heap: the sanitizer build sees it freed

    // A request for 0 bytes still yields a real block, which has to be freed like any other.
    void* fromNull = PoolAlloc(0, nullptr);
    ASSERT_NE(fromNull, nullptr);
    MemFree(fromNull);
    void* alignedNull = PoolAllocAligned(40, 64, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alignedNull) % 64, 0u);
    MemFree(alignedNull);

    cDynamicMemPool pool("routes", 65536, 0);
    void* p = PoolAlloc(100, &pool);
    EXPECT_EQ(cMemPool::FindOwner(p), &pool);
    // The count takes in 8 bytes beyond the 100 asked for, and freeing the block has to give back
    // all 108.
    EXPECT_EQ(pool.allocator->GetUsedBytes(), 108u);
    MemFree(p);
    EXPECT_EQ(pool.allocator->GetUsedBytes(), 0u);
}

TEST(cMemPool, FindOwnerForgetsDestroyedAndDiscardedPools) {
    // Declared outside the block so that the address outlives the pool. It is looked up afterwards
    // but not dereferenced.
    void* p;
    {
        auto* pool = new cDynamicMemPool("short-lived", 4096, 0);
        p = PoolAlloc(16, pool);
        EXPECT_EQ(cMemPool::FindOwner(p), pool);
        delete pool;
    }
    EXPECT_EQ(cMemPool::FindOwner(p), nullptr);

    cStaticMemPool kept("kept", 4096, 0);
    void* q = PoolAlloc(16, &kept);
    // The discarded flag hides a pool that still exists. Reset makes it visible again, and q is
    // found although it was allocated before the reset, because the lookup goes by address and not
    // by live blocks.
    kept.allocator->flags |= kAllocatorDiscarded;
    EXPECT_EQ(cMemPool::FindOwner(q), nullptr);
    kept.allocator->Reset();
    EXPECT_EQ(cMemPool::FindOwner(q), &kept);
}

TEST(cMemPool, ObjectInsideTheGivenPoolCountsAsReleased) {
    cDynamicMemPool pool("released", 4096, 0), other("other", 4096, 0);
    cBase* object = CreateInPool<cNamed>(&pool, nullptr);
    ASSERT_NE(object, nullptr);
    // Lying inside the given pool settles the answer whatever the mask, 0 included.
    for (uint32_t mask : {0u, 0x0200u, 0x0E00u}) {
        SCOPED_TRACE(mask);
        EXPECT_TRUE(IsReferenceReleased(object, &pool, mask));
    }
    EXPECT_FALSE(IsReferenceReleased(object, &other, 0));
    EXPECT_FALSE(IsReferenceReleased(object, nullptr, 0));
    // The object must go before its pool does at the end of the test; deleting it brings the used
    // count back to 0.
    delete object;
    EXPECT_EQ(pool.allocator->GetUsedBytes(), 0u);
}

TEST(cMemPool, PoolWithoutRegionServesNothing) {
    cDynamicMemPool empty("empty", 0, 0);
    EXPECT_EQ(PoolAlloc(16, &empty), nullptr);
    cMemPool bare;
    EXPECT_EQ(PoolAlloc(16, &bare), nullptr);
    EXPECT_EQ(cMemPool::FindOwner(&bare), nullptr);
}

TEST(cMemPool, PropertiesKeepOneEntryPerKeyAndAtMostEight) {
    cMemPool pool(nullptr, "properties");
    uintptr_t value = 7;
    // A failed lookup still writes the output: the 7 becomes 0.
    EXPECT_FALSE(pool.GetProperty(kRenderDataPoolProperty, &value));
    EXPECT_EQ(value, 0u);

    cDynamicMemPool renderData("render data", 4096, 0);
    EXPECT_TRUE(pool.SetProperty(kRenderDataPoolProperty, 1));
    // The second value replaces the first under the same key, so the count stays at 1 and the
    // pointer is what comes back.
    EXPECT_TRUE(pool.SetProperty(kRenderDataPoolProperty, reinterpret_cast<uintptr_t>(&renderData)));
    EXPECT_EQ(pool.propertyCount, 1u);
    ASSERT_TRUE(pool.GetProperty(kRenderDataPoolProperty, &value));
    EXPECT_EQ(reinterpret_cast<cMemPool*>(value), &renderData);

    // Keys differ in either word.
    EXPECT_TRUE(pool.SetProperty(kSoundDataPoolProperty, 2));
    // Shares word0 with the key before it, so a comparison of the first word alone would overwrite
    // the 2 with this 3.
    EXPECT_TRUE(pool.SetProperty(cGUID{kSoundDataPoolProperty.word0, 0}, 3));
    // Three keys are stored by now, so i runs from 3 up to the limit and fills the table exactly.
    for (uint32_t i = 3; i < cMemPool::kMaxProperties; ++i) {
        EXPECT_TRUE(pool.SetProperty(cGUID{i, i}, i));
    }
    EXPECT_FALSE(pool.SetProperty(cGUID{100, 100}, 9));  // a ninth key is refused
    EXPECT_EQ(pool.propertyCount, cMemPool::kMaxProperties);
    EXPECT_FALSE(pool.GetProperty(cGUID{100, 100}, &value));
    EXPECT_TRUE(pool.SetProperty(kSoundDataPoolProperty, 20));  // existing keys still change
    ASSERT_TRUE(pool.GetProperty(kSoundDataPoolProperty, &value));
    EXPECT_EQ(value, 20u);
    ASSERT_TRUE(pool.GetProperty(cGUID{kSoundDataPoolProperty.word0, 0}, &value));
    EXPECT_EQ(value, 3u);
}

TEST(cMemPool, ShutDownDestroysStaticPoolsAndGlobal) {
    StartUpMemPools();
    cMemPool* global = GetGlobalMemPool();
    void* inGlobal = PoolAlloc(8, global);
    cStaticMemPool* first = CreateStaticMemPool("First", 4096, 0);
    cStaticMemPool* second = CreateStaticMemPool("Second", 4096, 1);
    void* inFirst = PoolAlloc(8, first);
    void* inSecond = PoolAlloc(8, second);
    EXPECT_EQ(cMemPool::FindOwner(inSecond), second);

    ShutDownMemPools();
    // These lookups must come before GetGlobalMemPool below, since a new global pool could cover
    // the old addresses again.
    EXPECT_EQ(cMemPool::FindOwner(inFirst), nullptr);
    EXPECT_EQ(cMemPool::FindOwner(inSecond), nullptr);
    EXPECT_EQ(cMemPool::FindOwner(inGlobal), nullptr);
    cMemPool* again = GetGlobalMemPool();  // made anew on the next use
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->name, "Global");
}
