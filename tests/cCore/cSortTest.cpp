#include "cCore/cSort.h"

#include "tests/kit/kitRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

cFiveWordRecord Record(uint32_t word0, uint32_t word1, uint32_t tag) {
    return cFiveWordRecord{{word0, word1, tag, 0, 0}};
}

std::vector<uint32_t> Tags(const std::vector<cFiveWordRecord>& records) {
    std::vector<uint32_t> tags;
    for (const auto& r : records) {
        tags.push_back(r.words[2]);
    }
    return tags;
}

bool Ascending(const std::vector<cFiveWordRecord>& records) {
    for (size_t i = 1; i < records.size(); ++i) {
        if (cFirstTwoWordsOrder{}(records[i - 1], records[i]) > 0) {
            return false;
        }
    }
    return true;
}

// Records the tags of the first comparison made.
struct FirstComparison {
    uint32_t* a;
    uint32_t* b;
    int operator()(const cFiveWordRecord& x, const cFiveWordRecord& y) const {
        if (*a == 0xFFFFFFFF) {
            *a = x.words[2];
            *b = y.words[2];
        }
        return cFirstTwoWordsOrder{}(x, y);
    }
};

std::vector<cFiveWordRecord> Mixed(int count) {
    std::vector<cFiveWordRecord> records;
    for (int i = 0; i < count; ++i) {
        uint32_t u = static_cast<uint32_t>(i);
        records.push_back(Record((u * 7) % 3, (u * 5) % 2, u));
    }
    return records;
}

}  // namespace

TEST(QuickSort, EightRecordsGoToShortSortAndNinePartition) {
    for (int count : {8, 9}) {
        auto records = Mixed(count);
        auto bySelection = records;
        ShortSort(bySelection.data(), bySelection.data() + count - 1, cFirstTwoWordsOrder{});
        uint32_t a = 0xFFFFFFFF;
        uint32_t b = 0;
        QuickSort(records.data(), count, FirstComparison{&a, &b});
        EXPECT_TRUE(Ascending(records)) << count;
        if (count == 8) {
            EXPECT_EQ(Tags(records), Tags(bySelection));
            EXPECT_EQ(a, 1u);  // the selection scan compares element 1 with element 0 first
            EXPECT_EQ(b, 0u);
        } else {
            EXPECT_EQ(a, 0u);  // the median of three compares lo with mid = lo + 9 / 2 first
            EXPECT_EQ(b, 4u);
        }
    }
}

TEST(QuickSort, ShortSortTakesTheFirstOfEqualMaxima) {
    std::vector<cFiveWordRecord> records = {Record(2, 0, 0), Record(1, 0, 1), Record(2, 0, 2), Record(0, 0, 3)};
    ShortSort(records.data(), records.data() + 3, cFirstTwoWordsOrder{});
    // hi 3: the max is tag 0 (first of 0 and 2) -> 3 1 2 0; hi 2: tag 2 stays;
    // hi 1: tag 1 stays.
    EXPECT_EQ(Tags(records), (std::vector<uint32_t>{3, 1, 2, 0}));
}

// Twelve records keyed on word 0 (word 1 zero), tags a..l = 0..11:
//   3a 1b 3c 2d 1e 3f 2g 1h 2i 3j 1k 2l
// mid = 6. Median of three: lo 3a > mid 2g: swap -> 2g .. 3a at 6; lo 2g vs hi 2l
// equal; mid 3a > hi 2l: swap -> pivot 2l at 6, 3a at 11.
//   2g 1b 3c 2d 1e 3f 2l 1h 2i 3j 1k 3a
// Pass 1: low runs to 2 (3c), high stops at 10 (1k): swap -> 1k at 2, 3c at 10.
// Pass 2: low runs to 5 (3f), high passes 9 (3j) and stops at 8 (2i): swap.
//   2g 1b 1k 2d 1e 2i 2l 1h 3f 3j 3c 3a
// Pass 3: low reaches mid 6, then steps past it over 1h to 8 (3f); high stops
// at 7 (1h) < low: done. Equal exclusion: high 8 -> 7 (1h differs), not at mid.
// Parts 0..7 (8) and 8..11 (4): push 0..7, go on with 8..11.
// ShortSort 8..11 (all 3): 3f 3j 3c 3a -> 3j 3c 3a 3f.
// ShortSort 0..7: 2g 1b 1k 2d 1e 2i 2l 1h
//   hi 7: max 2g -> 1h 1b 1k 2d 1e 2i 2l 2g
//   hi 6: max 2d -> 1h 1b 1k 2l 1e 2i 2d 2g
//   hi 5: max 2l -> 1h 1b 1k 2i 1e 2l 2d 2g
//   hi 4: max 2i -> 1h 1b 1k 1e 2i ...
//   hi 3: max 1h -> 1e 1b 1k 1h; hi 2: max 1e -> 1k 1b 1e; hi 1: max 1k -> 1b 1k
// Result: 1b 1k 1e 1h 2i 2l 2d 2g 3j 3c 3a 3f
TEST(QuickSort, HandTracedPermutationOfEqualKeys) {
    const uint32_t keys[12] = {3, 1, 3, 2, 1, 3, 2, 1, 2, 3, 1, 2};
    std::vector<cFiveWordRecord> records;
    for (uint32_t i = 0; i < 12; ++i) {
        records.push_back(Record(keys[i], 0, i));
    }
    SortFiveWordRecords(records.data(), 12);
    EXPECT_EQ(Tags(records), (std::vector<uint32_t>{1, 10, 4, 7, 8, 11, 3, 6, 9, 2, 0, 5}));
}

// Nine records, tags 0..8 = their positions.
// Keys 1 5 0 0 3 9 9 9 9: mid 4 (3) is already the median. Low stops at 1 (5);
// high passes the 9s down to mid: swap 1 and 4, and mid follows to 1. Low then
// steps past mid over 0 0 to 4 (5), high stops at 3: done; 3 differs from the
// pivot. Parts 0..3 and 4..8: push 4..8, go on with 0..3.
// ShortSort 0..3 (t0 t4 t2 t3 = 1 3 0 0) -> t3 t2 t0 t4; ShortSort 4..8
// (t1 t5 t6 t7 t8 = 5 9 9 9 9) -> t1 t6 t7 t8 t5.
// Nine equal keys: nothing is swapped; low runs past the end, and the equal
// exclusion moves high from the end back to lo, leaving no part to sort.
TEST(QuickSort, HandTracedPivotFollowAndEqualExclusion) {
    struct Case {
        uint32_t keys[9];
        std::vector<uint32_t> tags;
    };
    const Case cases[] = {
        {{1, 5, 0, 0, 3, 9, 9, 9, 9}, {3, 2, 0, 4, 1, 6, 7, 8, 5}},
        {{4, 4, 4, 4, 4, 4, 4, 4, 4}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        std::vector<cFiveWordRecord> records;
        for (uint32_t i = 0; i < 9; ++i) {
            records.push_back(Record(c.keys[i], 0, i));
        }
        SortFiveWordRecords(records.data(), 9);
        EXPECT_EQ(Tags(records), c.tags);
    }
}

TEST(QuickSort, SeededInputsComeOutAscendingPermutations) {
    for (uint32_t keyRange : {3u, 1000u, 0xFFFFFFFFu}) {
        for (int count = 0; count < 300; count += (count < 40 ? 1 : 37)) {
            std::vector<cFiveWordRecord> records;
            for (const kit::Record32& r : kit::SeededRecords(static_cast<uint32_t>(count) + keyRange, count, keyRange)) {
                records.push_back(Record(r.words[0], r.words[1], r.words[2]));
            }
            SortFiveWordRecords(records.data(), count);
            EXPECT_TRUE(Ascending(records)) << count << " " << keyRange;
            auto tags = Tags(records);
            std::sort(tags.begin(), tags.end());
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(tags[static_cast<size_t>(i)], static_cast<uint32_t>(i)) << count;
            }
        }
    }
    // Already sorted and reversed inputs of a longer length.
    std::vector<cFiveWordRecord> records;
    for (uint32_t i = 0; i < 5000; ++i) {
        records.push_back(Record(5000 - i, 0, i));
    }
    SortFiveWordRecords(records.data(), 5000);
    EXPECT_TRUE(Ascending(records));
    SortFiveWordRecords(records.data(), 5000);
    EXPECT_TRUE(Ascending(records));
}

TEST(QuickSort, InconsistentOrderingStaysInTheRange) {
    struct Keyed {
        float key;
        int tag;
    };
    auto order = [](const Keyed& a, const Keyed& b) { return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int count : {9, 17, 100, 1000}) {
        std::vector<Keyed> buffer(static_cast<size_t>(count) + 2);
        buffer.front() = {-1.0f, -1};
        buffer.back() = {-1.0f, -2};
        for (int i = 0; i < count; ++i) {
            float key = (i % 3 == 0) ? nan : static_cast<float>((i * 37) % 11);
            buffer[static_cast<size_t>(i) + 1] = {key, i};
        }
        QuickSort(buffer.data() + 1, count, order);
        EXPECT_EQ(buffer.front().tag, -1);
        EXPECT_EQ(buffer.back().tag, -2);
        std::vector<int> tags;
        for (int i = 0; i < count; ++i) {
            tags.push_back(buffer[static_cast<size_t>(i) + 1].tag);
        }
        std::sort(tags.begin(), tags.end());
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(tags[static_cast<size_t>(i)], i);
        }
    }
}
