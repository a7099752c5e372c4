#include "cCore/cMemAllocator.h"

#include "cCore/cMemPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <random>
#include <thread>
#include <vector>

namespace {

uint32_t Word(const void* base, size_t offset) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, 4);
    return value;
}

uint8_t* At(void* address) {
    return static_cast<uint8_t*>(address);
}

// The region of the worked example: an allocator of 1024 bytes (capacity 1056)
// on an external 16-aligned buffer.
struct WorkedRegion {
    alignas(16) uint8_t buffer[1056] = {};
    cDynamicMemAllocator allocator{"worked", 1024, 0, buffer, sizeof(buffer)};
};

}  // namespace

TEST(cMemAllocator, ReservesSizeTimesSinglePrecisionGrowth) {
    cFastMemAllocator fast("fast", 1000, 0);
    EXPECT_EQ(fast.size, 768u);
    EXPECT_EQ(fast.capacity, 768u);
    EXPECT_NE(fast.base, nullptr);

    cDynamicMemAllocator dynamic("dynamic", 65536, 0);
    EXPECT_EQ(dynamic.size, 65536u);
    EXPECT_EQ(dynamic.capacity, 68800u);
    EXPECT_EQ(Word(dynamic.base, 0), 0x20000000u | (68800u - 8) / 4);
    EXPECT_TRUE(dynamic.CheckHeap());
    EXPECT_TRUE(dynamic.Contains(dynamic.base + 68799));
    EXPECT_FALSE(dynamic.Contains(dynamic.base + 68800));

    dynamic.flags |= kAllocatorDiscarded;
    EXPECT_FALSE(dynamic.Contains(dynamic.base));
    dynamic.Reset();
    EXPECT_TRUE(dynamic.Contains(dynamic.base));
}

TEST(cMemAllocator, RegionsBeyondTheLimitAreRefused) {
    cFastMemAllocator fast("fast", 0, 0);
    EXPECT_FALSE(fast.Reserve(0xFFFFFF00u, nullptr, 0));
    EXPECT_EQ(fast.base, nullptr);
    EXPECT_EQ(fast.Alloc(4, 4, nullptr, -1), nullptr);
    EXPECT_FALSE(fast.Reserve(100, nullptr, 0));  // rounds down to 0
}

TEST(cFastMemAllocator, BumpsAlignedAndEmptiesWhole) {
    cFastMemAllocator fast("fast", 1000, 0);
    EXPECT_EQ(fast.Alloc(0, 4, nullptr, -1), nullptr);
    EXPECT_EQ(fast.Alloc(1, 0, nullptr, -1), fast.base);
    EXPECT_EQ(fast.Alloc(10, 16, nullptr, -1), fast.base + 16);
    EXPECT_EQ(fast.current, fast.base + 32);
    EXPECT_EQ(fast.GetUsedBytes(), 32u);
    EXPECT_EQ(fast.Alloc(768 - 32, 4, nullptr, -1), fast.base + 32);
    EXPECT_EQ(fast.Alloc(1, 4, nullptr, -1), nullptr);
    fast.Reset();
    EXPECT_EQ(fast.GetUsedBytes(), 0u);
    EXPECT_EQ(fast.Alloc(4, 4, nullptr, -1), fast.base);
}

TEST(cDynamicMemAllocator, WorkedRegionLayoutAndSplits) {
    WorkedRegion r;
    uint8_t* base = r.buffer;
    cDynamicMemAllocator& a = r.allocator;
    ASSERT_EQ(a.base, base);
    ASSERT_EQ(a.capacity, 1056u);
    EXPECT_EQ(Word(base, 0), 0x20000106u);
    EXPECT_EQ(Word(base, 1048), 1048u);
    EXPECT_EQ(Word(base, 1052), 0x40000000u);
    EXPECT_EQ(cDynamicMemAllocator::FreeClass(1048), 37u);
    EXPECT_EQ(a.binBitmap[1], 1u << (37 - 32));

    EXPECT_EQ(At(a.Alloc(24, 0, nullptr, -1)), base + 4);
    EXPECT_EQ(Word(base, 0), 0x00000006u);
    EXPECT_EQ(Word(base, 28), 0x20000000u | 1020 / 4);
    EXPECT_NE(a.bins[36], nullptr);
    EXPECT_EQ(a.GetUsedBytes(), 28u);
    EXPECT_TRUE(a.CheckHeap());

    // The last-block rule keeps successive allocations next to each other.
    EXPECT_EQ(At(a.Alloc(24, 0, nullptr, -1)), base + 32);
    EXPECT_EQ(Word(base, 56), 0x20000000u | 992 / 4);
    EXPECT_EQ(a.bins[36], reinterpret_cast<uint32_t*>(base + 56));
    EXPECT_EQ(a.GetUsedBytes(), 56u);
    EXPECT_TRUE(a.CheckHeap());
}

TEST(cDynamicMemAllocator, AlignedAllocationRecordsPaddingAndFreesThroughResult) {
    WorkedRegion r;
    uint8_t* base = r.buffer;
    void* p = r.allocator.Alloc(100, 16, nullptr, -1);
    ASSERT_EQ(At(p), base + 16);
    EXPECT_EQ(Word(base, 0), 0x8000001Cu);
    EXPECT_EQ(Word(base, 4), 0x8000000Cu);
    EXPECT_EQ(Word(base, 12), 0x8000000Cu);
    EXPECT_EQ(r.allocator.GetUsedBytes(), 116u);
    EXPECT_TRUE(r.allocator.CheckHeap());

    r.allocator.Free(p);
    EXPECT_EQ(r.allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(Word(base, 0), 0x20000106u);
    EXPECT_TRUE(r.allocator.CheckHeap());

    // Padding of one word: the mark and the word before the result coincide.
    void* q = r.allocator.Alloc(24, 8, nullptr, -1);
    ASSERT_EQ(At(q), base + 8);
    EXPECT_EQ(Word(base, 4), 0x80000004u);
    r.allocator.Free(q);
    EXPECT_TRUE(r.allocator.CheckHeap());
}

TEST(cDynamicMemAllocator, FreeingMiddleThenFirstMergesIntoOneBlock) {
    WorkedRegion r;
    uint8_t* base = r.buffer;
    cDynamicMemAllocator& a = r.allocator;
    void* first = a.Alloc(24, 0, nullptr, -1);
    void* middle = a.Alloc(24, 0, nullptr, -1);
    void* third = a.Alloc(24, 0, nullptr, -1);
    ASSERT_EQ(At(third), base + 60);

    a.Free(middle);
    EXPECT_TRUE(a.CheckHeap());
    EXPECT_EQ(Word(base, 56) & 0x40000000u, 0x40000000u);
    a.Free(first);
    EXPECT_TRUE(a.CheckHeap());
    EXPECT_EQ(Word(base, 0), 0x20000000u | 52 / 4);  // 24 + 4 + 24 bytes
    EXPECT_EQ(Word(base, 52), 52u);                   // previous-size word
    EXPECT_EQ(Word(base, 56), 0x40000006u);            // third: previous free
    EXPECT_EQ(a.GetUsedBytes(), 28u);

    a.Free(third);
    EXPECT_EQ(Word(base, 0), 0x20000106u);
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_TRUE(a.CheckHeap());
}

TEST(cDynamicMemAllocator, UsedBytesCountTheWholeUnsplitBlock) {
    WorkedRegion r;
    cDynamicMemAllocator& a = r.allocator;
    void* hole = a.Alloc(36, 0, nullptr, -1);  // 40 bytes, class 4 once free
    void* guard = a.Alloc(24, 0, nullptr, -1);
    a.Free(hole);
    // 32 bytes come from the 40-byte block, too small to split (needs 44).
    void* p = a.Alloc(32, 0, nullptr, -1);
    ASSERT_EQ(p, hole);
    EXPECT_EQ(a.GetUsedBytes(), 28u + 44u);
    EXPECT_TRUE(a.CheckHeap());
    a.Free(p);
    a.Free(guard);
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_TRUE(a.CheckHeap());
}

TEST(cDynamicMemAllocator, ClassTablesLeaveOnlyClass95Short) {
    // Every free block kept in a class below 95 holds the largest request of that class.
    uint32_t largestRequest[96] = {};
    uint32_t smallestFree[96];
    std::fill(std::begin(smallestFree), std::end(smallestFree), UINT32_MAX);
    for (uint32_t need8 = 8; need8 <= 50000; need8 += 8) {
        uint32_t k = cDynamicMemAllocator::RequestClass(need8);
        largestRequest[k] = std::max(largestRequest[k], need8);
    }
    for (uint32_t bytes = 8; bytes <= 50000; bytes += 4) {
        uint32_t k = cDynamicMemAllocator::FreeClass(bytes);
        smallestFree[k] = std::min(smallestFree[k], bytes);
    }
    for (uint32_t k = 0; k < 95; ++k) {
        EXPECT_GE(smallestFree[k], largestRequest[k]) << "class " << k;
    }
    EXPECT_EQ(cDynamicMemAllocator::RequestClass(8), 0u);
    EXPECT_EQ(cDynamicMemAllocator::RequestClass(264), 32u);
    EXPECT_EQ(cDynamicMemAllocator::RequestClass(45312), 95u);
    EXPECT_EQ(cDynamicMemAllocator::FreeClass(1020), 36u);
    EXPECT_EQ(cDynamicMemAllocator::FreeClass(45313), 95u);
}

TEST(cDynamicMemAllocator, Class95RequestsFailWithoutALargeEnoughBlock) {
    cDynamicMemAllocator a("big", 131072, 0);
    void* first = a.Alloc(40000, 0, nullptr, -1);
    void* second = a.Alloc(40000, 0, nullptr, -1);
    ASSERT_NE(a.Alloc(40000, 0, nullptr, -1), nullptr);
    ASSERT_NE(second, nullptr);

    // Class 95 is empty: the free blocks are 40000 bytes and the tail.
    a.Free(second);
    ASSERT_EQ(a.bins[95], nullptr);
    uint32_t used = a.GetUsedBytes();
    EXPECT_EQ(a.Alloc(50000, 0, nullptr, -1), nullptr);
    EXPECT_EQ(a.GetUsedBytes(), used);
    EXPECT_TRUE(a.CheckHeap());

    // Class 95 holds 80004 bytes, the region more than 90000 in all.
    a.Free(first);
    ASSERT_NE(a.bins[95], nullptr);
    used = a.GetUsedBytes();
    EXPECT_GT(a.capacity - 8 - used, 90000u);
    EXPECT_EQ(a.Alloc(90000, 0, nullptr, -1), nullptr);
    EXPECT_EQ(a.GetUsedBytes(), used);
    EXPECT_TRUE(a.CheckHeap());
    EXPECT_NE(a.Alloc(80000, 0, nullptr, -1), nullptr);
    EXPECT_TRUE(a.CheckHeap());
}

TEST(cDynamicMemAllocator, ExternalBufferMustHoldTheCapacity) {
    alignas(16) static uint8_t buffer[1056];
    cDynamicMemAllocator tooSmall("external", 1024, 0, buffer, 1024);  // capacity 1056
    EXPECT_EQ(tooSmall.base, nullptr);
    EXPECT_EQ(tooSmall.capacity, 0u);
    EXPECT_FALSE(tooSmall.Contains(buffer));
    EXPECT_EQ(tooSmall.Alloc(8, 0, nullptr, -1), nullptr);
    EXPECT_TRUE(tooSmall.CheckHeap());

    cDynamicMemAllocator exact("external", 1024, 0, buffer, sizeof(buffer));
    EXPECT_EQ(exact.base, buffer);
    EXPECT_EQ(exact.flags & kAllocatorExternal, kAllocatorExternal);
    exact.Release();  // leaves the buffer alone
    EXPECT_EQ(exact.base, nullptr);
    EXPECT_EQ(exact.flags & kAllocatorExternal, 0u);
}

TEST(cMemAllocator, AbsurdRequestsReturnNullAndChangeNothing) {
    struct Request {
        size_t size;
        size_t alignment;
    };
    const Request kAbsurd[] = {
        {0xFFFFFFF0u, 4}, {0xFFFFFFFFu, 16}, {size_t{1} << 40, 4}, {SIZE_MAX, 4},
        {SIZE_MAX - 2, 16}, {16, size_t{1} << 20}, {16, 24}, {16, SIZE_MAX},
    };
    cDynamicMemAllocator dynamic("dynamic", 65536, 0);
    cFastMemAllocator fast("fast", 65536, 0);
    void* held = dynamic.Alloc(100, 0, nullptr, -1);
    for (const Request& request : kAbsurd) {
        SCOPED_TRACE(testing::Message() << request.size << " at " << request.alignment);
        EXPECT_EQ(dynamic.Alloc(request.size, request.alignment, nullptr, -1), nullptr);
        EXPECT_EQ(fast.Alloc(request.size, request.alignment, nullptr, -1), nullptr);
    }
    EXPECT_EQ(dynamic.GetUsedBytes(), 108u);
    EXPECT_TRUE(dynamic.CheckHeap());
    EXPECT_EQ(fast.GetUsedBytes(), 0u);
    dynamic.Free(held);
    EXPECT_EQ(dynamic.GetUsedBytes(), 0u);
}

TEST(cDynamicMemAllocator, IgnoresFreesOfAddressesItDidNotHandOut) {
    WorkedRegion r;
    void* p = r.allocator.Alloc(24, 0, nullptr, -1);
    r.allocator.Free(p);
    r.allocator.Free(p);  // again: the block is free already
    r.allocator.Free(r.buffer + 1052);
    int outside = 0;
    r.allocator.Free(&outside);
    EXPECT_EQ(r.allocator.GetUsedBytes(), 0u);
    EXPECT_TRUE(r.allocator.CheckHeap());
    // Without a region nothing is read, even at a low address.
    cDynamicMemAllocator empty("empty", 0, 0);
    empty.Free(reinterpret_cast<void*>(uintptr_t{0x1000}));
    EXPECT_TRUE(empty.CheckHeap());
}

namespace {

// A seeded sequence of allocations and frees of 1 to 600 bytes at alignments
// 4 to 32; each block carries a pattern that must survive until it is freed.
// Returns the number of allocations that found no room.
int RunRandomSequence(cDynamicMemAllocator& a, uint32_t seed, int steps, bool check) {
    int failed = 0;
    struct Live {
        uint8_t* address;
        size_t size;
        uint8_t fill;
    };
    std::mt19937 random(seed);
    std::vector<Live> live;
    for (int step = 0; step < steps; ++step) {
        if (live.empty() || random() % 100 < 50) {
            size_t size = 1 + random() % 600;
            size_t alignment = size_t{4} << (random() % 4);
            auto* p = static_cast<uint8_t*>(a.Alloc(size, alignment, nullptr, -1));
            if (p == nullptr) {
                ++failed;
                continue;
            }
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            auto fill = static_cast<uint8_t>(random());
            std::memset(p, fill, size);
            live.push_back({p, size, fill});
        } else {
            size_t index = random() % live.size();
            Live block = live[index];
            for (size_t i = 0; i < block.size; ++i) {
                if (block.address[i] != block.fill) {
                    ADD_FAILURE() << "block overwritten at step " << step;
                    return failed;
                }
            }
            a.Free(block.address);
            live[index] = live.back();
            live.pop_back();
        }
        if (check && step % 97 == 0) {
            if (!a.CheckHeap()) {
                ADD_FAILURE() << "heap damaged at step " << step;
                return failed;
            }
        }
    }
    for (const Live& block : live) {
        a.Free(block.address);
    }
    return failed;
}

}  // namespace

class RandomSequence : public testing::TestWithParam<bool> {};

TEST_P(RandomSequence, KeepsTheHeapConsistent) {
    cDynamicMemAllocator a("random", 262144, 0);
    a.SetLocking(GetParam());
    EXPECT_EQ(RunRandomSequence(a, 1234, 20000, true), 0);
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_TRUE(a.CheckHeap());
    EXPECT_EQ(a.bins[95], reinterpret_cast<uint32_t*>(a.base));  // one free block again
}

INSTANTIATE_TEST_SUITE_P(cDynamicMemAllocator, RandomSequence, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Locking" : "Plain"; });

namespace {

// The choice rule stated plainly: blocks by header offset in a map, each bin a
// vector in list order, no search aids. It predicts the offset of every result.
class ReferenceHeap {
public:
    explicit ReferenceHeap(uint32_t capacity) : capacity(capacity) {
        blocks[0] = capacity - 8;
        Insert(0);
    }

    // The result's offset from the base, or -1 when nothing fits.
    int64_t Alloc(uint32_t size, uint32_t alignment) {
        uint32_t need8 = ((size + 3) / 4 * 4 + alignment - 4 + 7) / 8 * 8;
        uint32_t k = RequestClass(need8);
        int64_t chosen = -1;
        if (k < 32 && !bins[k].empty()) {
            chosen = bins[k].front();
        } else {
            if (last >= 0) {
                uint32_t next = static_cast<uint32_t>(last) + 4 + blocks[static_cast<uint32_t>(last)];
                if (IsFree(next) && blocks[next] >= need8) {
                    chosen = next;
                }
            }
            if (chosen < 0) {
                while (k < 96 && bins[k].empty()) {
                    ++k;
                }
                if (k == 96) {
                    return -1;
                }
                for (uint32_t at : bins[k]) {
                    if (blocks[at] >= need8) {
                        chosen = at;
                        break;
                    }
                }
                if (chosen < 0) {
                    return -1;
                }
            }
        }
        auto header = static_cast<uint32_t>(chosen);
        Remove(header);
        if (blocks[header] >= need8 + 12) {
            uint32_t rest = header + 4 + need8;
            blocks[rest] = blocks[header] - need8 - 4;
            blocks[header] = need8;
            Insert(rest);
        }
        last = header;
        uint32_t result = (header + 4 + alignment - 1) / alignment * alignment;
        owners[result] = header;
        return result;
    }

    void Free(uint32_t result) {
        uint32_t header = owners.at(result);
        owners.erase(result);
        last = -1;
        uint32_t next = header + 4 + blocks[header];
        if (IsFree(next)) {
            Remove(next);
            blocks[header] += blocks[next] + 4;
            blocks.erase(next);
        }
        auto at = blocks.find(header);
        if (at != blocks.begin() && freeBlocks.count(std::prev(at)->first) != 0) {
            uint32_t previous = std::prev(at)->first;
            Remove(previous);
            blocks[previous] += blocks[header] + 4;
            blocks.erase(header);
            header = previous;
        }
        Insert(header);
    }

private:
    static uint32_t RequestClass(uint32_t n) {
        if (n <= 257) return (n - 1) / 8;
        if (n <= 4353) return (n - 257) / 128 + 32;
        if (n <= 12545) return (n - 4353) / 512 + 64;
        if (n <= 45313) return (n - 12545) / 2048 + 80;
        return 95;
    }
    static uint32_t FreeClass(uint32_t b) {
        if (b < 257) return b / 8 - 1;
        if (b <= 4352) return (b - 256) / 128 + 31;
        if (b <= 12544) return (b - 4352) / 512 + 63;
        if (b <= 45312) return (b - 12544) / 2048 + 79;
        return 95;
    }
    bool IsFree(uint32_t header) const {
        return freeBlocks.count(header) != 0;
    }
    // Small classes push at the front; from class 32 before the first block at least as large.
    void Insert(uint32_t header) {
        uint32_t bytes = blocks[header];
        std::vector<uint32_t>& bin = bins[FreeClass(bytes)];
        auto at = bin.begin();
        if (FreeClass(bytes) >= 32) {
            while (at != bin.end() && blocks[*at] < bytes) {
                ++at;
            }
        }
        bin.insert(at, header);
        freeBlocks.insert(header);
    }
    void Remove(uint32_t header) {
        std::vector<uint32_t>& bin = bins[FreeClass(blocks[header])];
        bin.erase(std::find(bin.begin(), bin.end(), header));
        freeBlocks.erase(header);
    }

    uint32_t capacity;
    std::map<uint32_t, uint32_t> blocks;  // header offset -> payload bytes
    std::set<uint32_t> freeBlocks;
    std::vector<uint32_t> bins[96];
    std::map<uint32_t, uint32_t> owners;  // result offset -> header offset
    int64_t last = -1;
};

}  // namespace

// Every address of a long sequence, with runs of allocations (the last-block
// rule), large requests (sorted bins, class 95, failures) and alignments; the
// second mix repeats a few sizes, so blocks of one size gather in a sorted bin
// and leave it in every order.
TEST(cDynamicMemAllocator, ChoosesTheBlocksOfThePlainRule) {
    struct Mix {
        const char* name;
        uint32_t request;
        uint32_t (*size)(std::mt19937&);
    };
    const Mix mixes[] = {
        {"spread", 262144,
         [](std::mt19937& random) -> uint32_t {
             uint32_t pick = random() % 100;
             return pick < 80 ? 1 + random() % 600 : pick < 97 ? 1 + random() % 8000 : 40000 + random() % 30000;
         }},
        {"repeated", 4u << 20,
         [](std::mt19937& random) -> uint32_t {
             static const uint32_t sizes[] = {8, 400, 404, 4992, 4996, 5000, 13000, 13060, 50000, 50004, 180000, 180008};
             return sizes[random() % std::size(sizes)];
         }},
    };
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(mix.name);
        cDynamicMemAllocator a("reference", mix.request, 0);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(a.base) % 4096, 0u);
        ReferenceHeap reference(a.capacity);
        std::mt19937 random(4321);
        std::vector<uint8_t*> live;
        int failures = 0;
        for (int step = 0; step < 60000; ++step) {
            if (live.empty() || random() % 100 < 52) {
                uint32_t size = mix.size(random);
                uint32_t alignment = 4u << (random() % 4 == 0 ? random() % 4 : 0);
                auto* p = static_cast<uint8_t*>(a.Alloc(size, alignment, nullptr, -1));
                int64_t expected = reference.Alloc(size, alignment);
                ASSERT_EQ(p == nullptr ? -1 : p - a.base, expected) << "step " << step;
                if (p == nullptr) {
                    ++failures;
                } else {
                    live.push_back(p);
                }
            } else {
                size_t index = random() % live.size();
                a.Free(live[index]);
                reference.Free(static_cast<uint32_t>(live[index] - a.base));
                live[index] = live.back();
                live.pop_back();
            }
            if (step % 5000 == 0) {
                ASSERT_TRUE(a.CheckHeap()) << "step " << step;
            }
        }
        EXPECT_GT(failures, 0);
        EXPECT_TRUE(a.CheckHeap());
    }
}

namespace {

// The list work of freeing the blocks of later, each block followed by a used
// 8-byte block so nothing merges, once the blocks of earlier are free.
uint64_t StepsOfFrees(const std::vector<uint32_t>& earlier, const std::vector<uint32_t>& later) {
    cDynamicMemAllocator a("frees", 96u << 20, 0);
    auto allocate = [&a](const std::vector<uint32_t>& sizes) {
        std::vector<void*> blocks;
        for (uint32_t size : sizes) {
            blocks.push_back(a.Alloc(size, 4, nullptr, -1));
            EXPECT_NE(blocks.back(), nullptr);
            EXPECT_NE(a.Alloc(8, 4, nullptr, -1), nullptr);
        }
        return blocks;
    };
    std::vector<void*> first = allocate(earlier);
    std::vector<void*> second = allocate(later);
    for (void* p : first) {
        a.Free(p);
    }
    uint64_t before = a.searchSteps;
    for (void* p : second) {
        a.Free(p);
    }
    EXPECT_TRUE(a.CheckHeap());
    return a.searchSteps - before;
}

}  // namespace

// Many free blocks of nearly one size share a segment of a sorted class
// (4,992 and 5,000 bytes), and blocks above 172 KB share class 95's open end:
// a free finds its place without walking past the others.
TEST(cDynamicMemAllocator, FreesIntoSortedClassesFindTheirPlaceWithoutAWalk) {
    auto nearlyOneSize = [](uint32_t n) {
        return StepsOfFrees(std::vector<uint32_t>(n, 4992), std::vector<uint32_t>(n, 5000));
    };
    uint64_t few = nearlyOneSize(1000);
    uint64_t many = nearlyOneSize(4000);
    EXPECT_LE(many, 4 * few + 64) << few << " steps for 1,000 blocks";

    auto ascending = [](uint32_t n) {
        std::vector<uint32_t> sizes;
        for (uint32_t i = 0; i < n; ++i) {
            sizes.push_back(180000 + 8 * i);
        }
        return StepsOfFrees({}, sizes);
    };
    uint64_t small = ascending(64);
    uint64_t large = ascending(256);
    // n log n: 256 x 8 against 64 x 6.
    EXPECT_LE(large * 6 * 64, (small + 64) * 8 * 256) << small << " steps for 64 blocks";
}

// Pairs of 8- and 24-byte blocks, the 8-byte ones freed, then the 24-byte ones:
// each of those frees merges with 8-byte free neighbours into one growing free
// block, and the work it takes does not grow with how many 8-byte blocks are
// free: the last quarter of the frees costs what the second did.
TEST(cDynamicMemAllocator, FreesBesideSmallFreeBlocksStayLinear) {
    constexpr uint32_t kPairs = 80000;
    cDynamicMemAllocator a("pairs", 64u << 20, 0);
    std::vector<void*> small(kPairs);
    std::vector<void*> large(kPairs);
    for (uint32_t i = 0; i < kPairs; ++i) {
        small[i] = a.Alloc(8, 4, nullptr, -1);
        large[i] = a.Alloc(24, 4, nullptr, -1);
    }
    for (void* p : small) {
        a.Free(p);
    }
    uint64_t quarters[4] = {};
    for (uint32_t i = 0; i < kPairs; ++i) {
        uint64_t before = a.searchSteps;
        a.Free(large[i]);
        quarters[i / (kPairs / 4)] += a.searchSteps - before;
    }
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_TRUE(a.CheckHeap());
    EXPECT_LE(quarters[3], quarters[1] + quarters[1] / 8 + 64) << quarters[1] << " steps in the second quarter";
}

TEST(cDynamicMemAllocator, LockingServesSeveralThreads) {
    cDynamicMemAllocator a("shared", 1 << 20, 0);
    a.SetLocking(true);
    std::vector<std::thread> threads;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        threads.emplace_back([&a, seed] { RunRandomSequence(a, seed, 4000, false); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_TRUE(a.CheckHeap());
}

// ---- scopes

namespace {

struct ScopePool {
    cDynamicMemPool pool{"scopes", 65536, 0};
    cDynamicMemAllocator& a = pool.dynamicAllocator;

    bool InBlock(const cBlockAllocation& scope, const void* p, size_t bytes) const {
        auto* start = static_cast<const uint8_t*>(scope.block);
        auto* at = static_cast<const uint8_t*>(p);
        // The block holds size x kMemoryScale + 12 bytes at least.
        return start != nullptr && at >= start && at + bytes <= start + 1000 * kMemoryScale + 12;
    }
};

}  // namespace

TEST(cBlockAllocation, GathersAllocationsIntoOneBlock) {
    ScopePool s;
    void* outside = nullptr;
    {
        cBlockAllocation scope(&s.pool, 1000);
        ASSERT_NE(scope.block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(scope.block) % 16, 0u);
        EXPECT_EQ(s.a.currentScope, &scope);
        uint32_t usedWithBlock = s.a.GetUsedBytes();
        EXPECT_GE(usedWithBlock, 2012u);

        void* first = PoolAlloc(10, &s.pool);
        void* second = PoolAllocAligned(20, 16, &s.pool);
        EXPECT_EQ(first, scope.block);
        EXPECT_EQ(At(second), At(scope.block) + 16);
        EXPECT_EQ(scope.sizeUsed, 12u + 32u);
        EXPECT_EQ(s.a.GetUsedBytes(), usedWithBlock);
        MemFree(first);  // ignored: returns with the block
        EXPECT_EQ(scope.sizeUsed, 44u);

        // Larger than the room left: served the normal way.
        outside = PoolAlloc(3000, &s.pool);
        EXPECT_FALSE(s.InBlock(scope, outside, 3000));
        EXPECT_TRUE(s.a.CheckHeap());
    }
    EXPECT_EQ(s.a.currentScope, nullptr);
    EXPECT_EQ(s.a.scopeThread, platform::kNoThreadId);
    MemFree(outside);
    EXPECT_TRUE(s.a.CheckHeap());
}

TEST(cBlockAllocation, PauseAndNestingBypassTheOuterBlock) {
    ScopePool s;
    cBlockAllocation outer(&s.pool, 1000);
    void* before = PoolAlloc(8, &s.pool);
    EXPECT_TRUE(s.InBlock(outer, before, 8));
    {
        cBlockAllocationPause pause(&s.pool);
        EXPECT_EQ(outer.pauseCount, 1u);
        void* paused = PoolAlloc(8, &s.pool);
        EXPECT_FALSE(s.InBlock(outer, paused, 8));
        MemFree(paused);
    }
    EXPECT_EQ(outer.pauseCount, 0u);
    {
        cBlockAllocation inner(&s.pool, 1000);
        EXPECT_EQ(inner.previousScope, &outer);
        EXPECT_FALSE(s.InBlock(outer, inner.block, 8));
        void* nested = PoolAlloc(8, &s.pool);
        EXPECT_EQ(nested, inner.block);
    }
    EXPECT_EQ(s.a.currentScope, &outer);
    void* after = PoolAlloc(8, &s.pool);
    EXPECT_EQ(At(after), At(before) + 8);
    EXPECT_TRUE(s.a.CheckHeap());
}

TEST(cBlockAllocation, OtherThreadsAllocateNormally) {
    ScopePool s;
    cBlockAllocation scope(&s.pool, 1000);
    s.a.SetLocking(true);
    void* theirs = nullptr;
    cBlockAllocation* theirPrevious = &scope;
    void* theirScopeBlock = &scope;
    std::thread other([&] {
        theirs = PoolAlloc(8, &s.pool);
        cBlockAllocation refused(&s.pool, 500);  // scopes belong to the main thread
        theirPrevious = refused.previousScope;
        theirScopeBlock = refused.block;
        MemFree(theirs);
        theirs = PoolAlloc(8, &s.pool);
    });
    other.join();
    EXPECT_FALSE(s.InBlock(scope, theirs, 8));
    EXPECT_EQ(theirPrevious, nullptr);
    EXPECT_EQ(theirScopeBlock, nullptr);
    EXPECT_EQ(s.a.currentScope, &scope);
    EXPECT_EQ(PoolAlloc(8, &s.pool), scope.block);
    MemFree(theirs);
    EXPECT_TRUE(s.a.CheckHeap());
}

TEST(cBlockAllocation, KeptBlockIgnoresFreesOfCarvedMemory) {
    ScopePool s;
    void* first;
    void* second;
    {
        cBlockAllocation scope(&s.pool, 1000);
        first = PoolAlloc(64, &s.pool);
        second = PoolAlloc(64, &s.pool);
        ASSERT_EQ(first, scope.block);
    }
    uint32_t used = s.a.GetUsedBytes();
    MemFree(second);  // carved: no header of its own
    EXPECT_EQ(s.a.GetUsedBytes(), used);
    EXPECT_TRUE(s.a.CheckHeap());
    MemFree(first);  // the block's start frees the block
    EXPECT_EQ(s.a.GetUsedBytes(), 0u);
    EXPECT_TRUE(s.a.CheckHeap());
}

// A scope whose load size far exceeds what it built keeps only what was
// carved; the tail returns merged with the free space behind it, and a scope
// that built nothing keeps nothing.
TEST(cBlockAllocation, KeepingScopeGivesBackItsUnusedTail) {
    ScopePool s;
    void* object;
    {
        cBlockAllocation scope(&s.pool, 20000);
        ASSERT_NE(scope.block, nullptr);
        object = PoolAlloc(100, &s.pool);
        ASSERT_EQ(object, scope.block);
        EXPECT_GT(s.a.GetUsedBytes(), 40000u);
    }
    EXPECT_LE(s.a.GetUsedBytes(), 100u + 12u + 20u);
    EXPECT_TRUE(s.a.CheckHeap());
    // The tail went back whole: nearly the entire region fits in one request.
    void* large = PoolAlloc(s.a.capacity - 512, &s.pool);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(At(large), At(object));
    MemFree(large);
    {
        cBlockAllocation nothing(&s.pool, 20000);
        ASSERT_NE(nothing.block, nullptr);
        cBlockAllocationPause pause(&s.pool);
        MemFree(PoolAlloc(16, &s.pool));
    }
    MemFree(object);
    EXPECT_EQ(s.a.GetUsedBytes(), 0u);
    EXPECT_TRUE(s.a.CheckHeap());
}

// Many kept blocks at once, freed in a shuffled order, with a carved address
// of each freed first: every interior free is ignored, every start frees.
TEST(cBlockAllocation, ManyKeptBlocksFindTheirCarvedMemory) {
    cDynamicMemPool pool{"kept", 1 << 20, 0};
    cDynamicMemAllocator& a = pool.dynamicAllocator;
    std::vector<std::pair<void*, void*>> blocks;
    std::vector<void*> between;  // ordinary blocks among the kept ones
    for (int i = 0; i < 500; ++i) {
        {
            cBlockAllocation scope(&pool, 64);
            void* start = PoolAlloc(16, &pool);
            void* inside = PoolAlloc(8 + i % 40, &pool);
            ASSERT_EQ(start, scope.block);
            blocks.emplace_back(start, inside);
        }
        between.push_back(PoolAlloc(24, &pool));
    }
    EXPECT_TRUE(a.CheckHeap());
    for (void* p : between) {
        MemFree(p);
    }
    std::mt19937 random(99);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (const auto& [start, inside] : blocks) {
        uint32_t used = a.GetUsedBytes();
        MemFree(inside);
        ASSERT_EQ(a.GetUsedBytes(), used);
        MemFree(start);
        ASSERT_LT(a.GetUsedBytes(), used);
    }
    EXPECT_EQ(a.GetUsedBytes(), 0u);
    EXPECT_TRUE(a.CheckHeap());
}

// An object too large for the block its load size reserved is made outside
// it: the block goes back at once, and nothing later is carved from a block
// no object would free.
TEST(cBlockAllocation, AFirstAllocationTooLargeForTheBlockGivesItBack) {
    ScopePool s;
    void* object;
    void* child;
    {
        cBlockAllocation scope(&s.pool, 8);
        ASSERT_NE(scope.block, nullptr);
        object = PoolAlloc(256, &s.pool);
        EXPECT_EQ(scope.block, nullptr);
        child = PoolAlloc(8, &s.pool);
    }
    MemFree(child);
    MemFree(object);
    EXPECT_EQ(s.a.GetUsedBytes(), 0u);
    EXPECT_TRUE(s.a.CheckHeap());
}

TEST(cBlockAllocation, SizeBeyondTheRegionLeavesTheScopeWithoutBlock) {
    ScopePool s;
    cBlockAllocation scope(&s.pool, 0xFFFFFFF8u);
    EXPECT_EQ(scope.block, nullptr);
    EXPECT_EQ(s.a.GetUsedBytes(), 0u);
    void* p = PoolAlloc(100, &s.pool);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s.a.GetUsedBytes(), 108u);
    MemFree(p);
    EXPECT_TRUE(s.a.CheckHeap());
}

class ReleaseScope : public testing::TestWithParam<std::vector<int>> {};

// An object and three members built in one block, destroyed in a release scope:
// the frees come in the given order (3 is the object itself).
TEST_P(ReleaseScope, FreesTheBlockOnceWhateverTheOrder) {
    ScopePool s;
    void* parts[4];
    {
        cBlockAllocation scope(&s.pool, 1000);
        parts[3] = PoolAlloc(64, &s.pool);
        for (int i = 0; i < 3; ++i) {
            parts[i] = PoolAlloc(32, &s.pool);
        }
    }
    const uint32_t kept = s.a.GetUsedBytes();  // the block, cut down to what was carved
    EXPECT_LT(kept, 200u + 16u);
    void* elsewhere = PoolAlloc(48, &s.pool);  // owned by the object, outside its block
    {
        cBlockAllocation release;
        release.BeginForObject(parts[3]);
        EXPECT_EQ(release.pool, &s.pool);
        for (int index : GetParam()) {
            MemFree(parts[index]);
        }
        MemFree(elsewhere);
        void* during = PoolAlloc(16, &s.pool);  // never lands inside the dying object
        EXPECT_TRUE(At(during) < At(parts[3]) || At(during) >= At(parts[3]) + 160);
        MemFree(during);
        EXPECT_EQ(s.a.GetUsedBytes(), kept);
    }
    EXPECT_EQ(s.a.GetUsedBytes(), 0u);
    EXPECT_EQ(s.a.currentScope, nullptr);
    EXPECT_TRUE(s.a.CheckHeap());
}

INSTANTIATE_TEST_SUITE_P(cBlockAllocation, ReleaseScope,
                         testing::Values(std::vector<int>{0, 1, 2, 3}, std::vector<int>{3, 0, 1, 2},
                                         std::vector<int>{2, 3, 1, 0}, std::vector<int>{}));

TEST(cBlockAllocation, ReleaseScopeFreesAnObjectMadeOutsideABlock) {
    ScopePool s;
    void* object = PoolAlloc(64, &s.pool);
    void* member = PoolAlloc(32, &s.pool);
    {
        cBlockAllocation release;
        release.BeginForObject(object);
        MemFree(member);   // outside the object: freed at once
        MemFree(object);   // ignored until the scope ends
        EXPECT_EQ(s.a.GetUsedBytes(), 68u);
    }
    EXPECT_EQ(s.a.GetUsedBytes(), 0u);
    EXPECT_TRUE(s.a.CheckHeap());
}

class KeptBlockOwners : public testing::TestWithParam<bool> {};

// A loading object (its block's start, with a member) and another object built
// in its block that lives on its own: the block stays until both are released,
// whichever goes first, and no allocation meanwhile lands on the living one.
TEST_P(KeptBlockOwners, TheBlockGoesWithTheLastOfItsObjects) {
    const bool startFirst = GetParam();
    ScopePool s;
    void* start = nullptr;
    void* member = nullptr;
    uint8_t* other = nullptr;
    {
        cBlockAllocation scope(&s.pool, 1000);
        start = PoolAlloc(64, &s.pool);
        member = PoolAlloc(32, &s.pool);
        other = static_cast<uint8_t*>(PoolAlloc(48, &s.pool));
        KeepBlockForObject(other);
    }
    ASSERT_TRUE(other != nullptr && At(start) < other && other < At(start) + 200);  // carved after the member
    const uint32_t kept = s.a.GetUsedBytes();
    std::memset(other, 0x5A, 48);
    auto release = [&](void* object, std::vector<void*> parts) {
        cBlockAllocation scope;
        scope.BeginForObject(object);
        for (void* part : parts) {
            MemFree(part);
        }
        MemFree(object);
    };
    if (startFirst) {
        release(start, {member});
    } else {
        release(other, {});
    }
    EXPECT_EQ(s.a.GetUsedBytes(), kept);
    EXPECT_TRUE(s.a.CheckHeap());
    std::vector<void*> meanwhile;
    for (int i = 0; i < 8; ++i) {
        meanwhile.push_back(PoolAlloc(48, &s.pool));
        EXPECT_TRUE(At(meanwhile.back()) + 48 <= At(start) || At(meanwhile.back()) >= other + 48);
    }
    if (startFirst) {
        EXPECT_EQ(std::count(other, other + 48, 0x5A), 48);
        release(other, {});
    } else {
        release(start, {member});
    }
    for (void* p : meanwhile) {
        MemFree(p);
    }
    EXPECT_EQ(s.a.GetUsedBytes(), 0u);
    EXPECT_TRUE(s.a.CheckHeap());
}

INSTANTIATE_TEST_SUITE_P(cBlockAllocation, KeptBlockOwners, testing::Bool());

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>

TEST(cMemAllocator, SanitizerSeesFreeMemoryAsPoisoned) {
    cDynamicMemAllocator dynamic("poison", 4096, 0);
    auto* p = static_cast<uint8_t*>(dynamic.Alloc(64, 0, nullptr, -1));
    EXPECT_FALSE(__asan_region_is_poisoned(p, 64));
    dynamic.Free(p);
    EXPECT_TRUE(__asan_address_is_poisoned(p + 32));
    EXPECT_EQ(dynamic.Alloc(64, 0, nullptr, -1), p);
    EXPECT_FALSE(__asan_region_is_poisoned(p, 64));

    cFastMemAllocator fast("poison", 4096, 0);
    auto* q = static_cast<uint8_t*>(fast.Alloc(16, 16, nullptr, -1));
    EXPECT_FALSE(__asan_region_is_poisoned(q, 16));
    EXPECT_TRUE(__asan_address_is_poisoned(q + 16));
}
#endif
