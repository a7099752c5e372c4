/*
 * Checks the array template from three sides: resizing and copying, the memory blocks it requests,
 * and its stored form. A block carries a 32-bit count just before its first element, and the
 * count's top two bits tell how far the raw block starts before that. Arrays placed inside a
 * pool's region take their blocks from that pool, which lets the tests record requests, measure
 * used bytes and run out of memory. The stored form is a count followed by the elements, and a
 * count that its chunk cannot hold must be refused before memory is taken.
 */
#include "cCore/cArray.h"

#include "cCore/cEntryRef.h"
#include "cCore/cGUID.h"
#include "cCore/cMemPool.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cPlane.h"
#include "cCore/cVector3.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"
#include "tests/kit/kitRecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <new>
#include <set>
#include <vector>

namespace {

// A bump allocator on a buffer of its own that records every request.
class RecordingAllocator final : public cMemAllocator {
public:
    struct Call {
        size_t size;
        size_t alignment;
        const char* file;
        int line;
    };
    std::vector<Call> calls;

    RecordingAllocator() : cMemAllocator("recording", 0, 1.0f) {
        // Gives the base class the member buffer as its region; base and capacity, used below,
        // describe it from here on.
        Reserve(sizeof(buffer), buffer, sizeof(buffer));
        next = base;
    }
    // Forgets the blocks handed out but keeps the recorded calls.
    void Reset() override { next = base; }
    uint32_t GetUsedBytes() override { return static_cast<uint32_t>(next - base); }
    void* Alloc(size_t size, size_t alignment, const char* file, int line) override {
        // Recorded before the alignment is adjusted and before the space check, so tests see the
        // request as it was made, and failed requests count too.
        calls.push_back({size, alignment, file, line});
        // Alignments of 0, 1 and 2 are raised to 4. The rounding then moves the start up to the
        // next multiple: offset 10 with alignment 4 becomes 12. It works for powers of two.
        size_t align = alignment < 4 ? 4 : alignment;
        auto start = (reinterpret_cast<uintptr_t>(next) + align - 1) & ~(align - 1);
        if (start + size > reinterpret_cast<uintptr_t>(base) + capacity) {
            return nullptr;
        }
        next = reinterpret_cast<uint8_t*>(start + size);
        return reinterpret_cast<void*>(start);
    }

private:
    alignas(16) uint8_t buffer[8192];
    uint8_t* next = nullptr;
};

// The allocator is declared before the pool that takes its address, so it is built first and
// destroyed last.
struct RecordingPool {
    RecordingAllocator allocator;
    cMemPool pool{&allocator, "recording"};
};

// The worked region of the allocator: 1024 bytes (capacity 1056) on an
// external 16-aligned buffer.
struct WorkedPool {
    alignas(16) uint8_t buffer[1056] = {};
    cDynamicMemPool pool{"worked", 1024, 0, buffer, sizeof(buffer)};
    cDynamicMemAllocator& Allocator() { return pool.dynamicAllocator; }
};

// An array object placed in pool's region, so that its blocks come from there.
template <class A>
A* NewIn(cMemPool& pool) {
    void* memory = PoolAllocAligned(sizeof(A), alignof(A), &pool);
    // Built by placement new, so the caller has to end the array's life with an explicit
    // destructor call or DeletingDestructor.
    return memory != nullptr ? ::new (memory) A() : nullptr;
}

template <class T>
void Fill(cArray<T>& array, std::initializer_list<T> values) {
    // A failed assertion leaves Fill but not the calling test, which carries on with the array as
    // it is.
    ASSERT_TRUE(array.Resize(static_cast<int32_t>(values.size())));
    int32_t i = 0;
    for (const T& v : values) {
        array[i++] = v;
    }
}

template <class T>
std::vector<T> Values(const cArray<T>& array) {
    // Also works for an empty array: data is null and the count 0, which makes an empty range.
    return std::vector<T>(array.data, array.data + array.GetCount());
}

template <class T>
std::vector<uint8_t> Written(const cArray<T>& array) {
    cMemoryStream stream;
    cChunkWriter writer(stream);
    array.Write(writer);
    return stream.Bytes();
}

template <class T>
bool ReadFrom(const std::vector<uint8_t>& bytes, cArray<T>& array) {
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    // A read that succeeds but leaves bytes over counts as a failure too, so a reader that takes
    // too little is noticed.
    return array.Read(reader) && stream.GetPosition() == stream.GetSize();
}

uintptr_t Address(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

// ---- resize edge cases

struct ResizeCase {
    // One resize: the contents before, the requested count, the fill and the expected result. The
    // flag sameBlock tells whether the data pointer must stay the same.
    const char* name;
    std::vector<uint32_t> before;
    int32_t count;
    int fillIndex;  // -1: the value 99; else an element of the array itself
    std::vector<uint32_t> after;
    bool sameBlock;
};

// A changed count gives a new block even when shrinking, while an equal count keeps the old one.
// Negative counts act like 0. An empty array that stays empty counts as the same block because
// both pointers are null. In FillFromOwnLastElement the fill refers to the 8 in {7, 8}, and
// growing to 5 gives {7, 8, 8, 8, 8}.
const ResizeCase kResizeCases[] = {
    {"EmptyToZero", {}, 0, -1, {}, true},
    {"EmptyToNegative", {}, -5, -1, {}, true},
    {"NonEmptyToZero", {1, 2, 3}, 0, -1, {}, false},
    {"NegativeEmpties", {1, 2, 3}, -1, -1, {}, false},
    {"SameCountKeepsBlock", {1, 2, 3}, 3, -1, {1, 2, 3}, true},
    {"GrowKeepsOrderAndFills", {1, 2}, 5, -1, {1, 2, 99, 99, 99}, false},
    {"ShrinkKeepsFirst", {1, 2, 3, 4}, 2, -1, {1, 2}, false},
    {"FillFromOwnLastElement", {7, 8}, 5, 1, {7, 8, 8, 8, 8}, false},
    {"FillFromOwnFirstWhileShrinking", {5, 6, 7}, 1, 0, {5}, false},
    {"EmptyGrows", {}, 2, -1, {99, 99}, false},
};

class Resize : public testing::TestWithParam<ResizeCase> {};

TEST_P(Resize, KeepsCopiesAndFills) {
    const ResizeCase& c = GetParam();
    cArray<uint32_t> array;
    if (!c.before.empty()) {
        ASSERT_TRUE(array.Resize(static_cast<int32_t>(c.before.size())));
        std::memcpy(array.data, c.before.data(), c.before.size() * 4);
    }
    // Comparing addresses later is sound: the kept elements are copied from the old block to the
    // new one, so both exist at once and cannot share an address.
    uint32_t* oldData = array.data;
    uint32_t ninetyNine = 99;
    // For an index of 0 or more this refers into the array's own block, so Resize must not release
    // that block before the fill has been copied.
    const uint32_t& fill = c.fillIndex < 0 ? ninetyNine : array[c.fillIndex];
    EXPECT_TRUE(array.Resize(c.count, fill));
    EXPECT_EQ(Values(array), c.after);
    EXPECT_EQ(array.GetCount(), static_cast<int32_t>(c.after.size()));
    if (c.after.empty()) {
        EXPECT_EQ(array.data, nullptr);
    }
    EXPECT_EQ(array.data == oldData, c.sameBlock);
}

INSTANTIATE_TEST_SUITE_P(cArray, Resize, testing::ValuesIn(kResizeCases), kit::CaseName());

TEST(cArray, NeverResizedIsEmpty) {
    cArray<cVector3> array;
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(array.data, nullptr);
    // An empty array is stored as its 32-bit zero count and nothing else.
    EXPECT_TRUE(Written(array) == std::vector<uint8_t>({0, 0, 0, 0}));
}

TEST(cArray, CopiesEachKeptElementOnceAndAssignsInPlace) {
    cArray<kit::CopyCounter> array;
    ASSERT_TRUE(array.Resize(3, kit::CopyCounter(4)));
    // Reset after the first Resize, so that just the copies of the second one are counted.
    kit::CopyCounter::copies = 0;
    ASSERT_TRUE(array.Resize(5, kit::CopyCounter(6)));
    // Three kept elements and two fills make five copies; a detour through a temporary would raise
    // the number.
    EXPECT_EQ(kit::CopyCounter::copies, 5);
    EXPECT_EQ(array[2].value, 4);
    EXPECT_EQ(array[4].value, 6);

    cArray<kit::CopyCounter> other;
    ASSERT_TRUE(other.Resize(5, kit::CopyCounter(1)));
    kit::CopyCounter* block = array.data;
    kit::CopyCounter::copies = 0;
    array = other;
    EXPECT_EQ(array.data, block);  // equal count: no reallocation
    EXPECT_EQ(kit::CopyCounter::copies, 5);
    EXPECT_EQ(array[3].value, 1);

    // Self-assignment must neither release the block nor lose elements.
    array = array;
    EXPECT_EQ(array.data, block);
    EXPECT_EQ(array.GetCount(), 5);

    cArray<kit::CopyCounter> empty;
    // Assigning an empty array releases the block. The next assignment then starts from null and
    // must take a block of its own, not share the one in other.
    array = empty;
    EXPECT_EQ(array.data, nullptr);
    array = other;
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_NE(array.data, other.data);
}

TEST(cArray, NestedArraysAreIndependentCopies) {
    cArray<cArray<uint16_t>> strings;
    cArray<uint16_t> ab;
    Fill<uint16_t>(ab, {'a', 'b'});
    // Both inner arrays are filled from ab and must each own a copy, which the changed first
    // letter shows.
    ASSERT_TRUE(strings.Resize(2, ab));
    strings[0][0] = 'x';
    EXPECT_EQ(ab[0], 'a');
    EXPECT_EQ(strings[1][0], 'a');
    EXPECT_NE(strings[0].data, strings[1].data);

    // The fill is an inner array of the array itself; the old inner arrays are released.
    ASSERT_TRUE(strings.Resize(4, strings[0]));
    EXPECT_EQ(strings[3][0], 'x');
    // Element 1 was kept from before and still holds 'a'; the new elements 2 and 3 are copies of
    // element 0 and hold 'x'.
    EXPECT_EQ(strings[1][0], 'a');
    EXPECT_NE(strings[2].data, strings[3].data);

    cArray<cArray<uint16_t>> copy;
    copy = strings;
    // This copy went into an empty array. The assignment below goes into one with the same count,
    // which reuses the block; both ways have to copy the inner arrays deeply.
    copy[1][1] = 'y';
    EXPECT_EQ(strings[1][1], 'b');
    cArray<cArray<uint16_t>> sameCount;
    ASSERT_TRUE(sameCount.Resize(4));
    sameCount = strings;
    sameCount[0][0] = 'z';
    EXPECT_EQ(strings[0][0], 'x');
    EXPECT_EQ(sameCount[2].GetCount(), 2);

    ASSERT_TRUE(strings.Resize(1));
    EXPECT_EQ(strings[0][0], 'x');
    strings.Clear();
    EXPECT_EQ(strings.GetCount(), 0);
}

// ---- allocation forms

TEST(cArray, RequestsTheSizesAndAlignmentsOfEachForm) {
    RecordingPool r;
    auto* words = NewIn<cArray<uint16_t>>(r.pool);
    auto* triples = NewIn<cArray<cByteTriple>>(r.pool);
    auto* records = NewIn<cArray<kit::Record8>>(r.pool);
    auto* aligned = NewIn<cArray<kit::Record32>>(r.pool);
    auto* nested = NewIn<cArray<cArray<uint8_t>>>(r.pool);
    auto* pointers = NewIn<cArray<cBase*>>(r.pool);
    // Drops the requests for the six array objects themselves, leaving those for their element
    // blocks.
    r.allocator.calls.clear();

    ASSERT_TRUE(words->Resize(3));
    ASSERT_TRUE(triples->Resize(5));
    ASSERT_TRUE(records->Resize(2));
    ASSERT_TRUE(aligned->Resize(2));
    ASSERT_TRUE(nested->Resize(3));
    ASSERT_TRUE(pointers->Resize(1));
    struct Expected {
        size_t size;
        size_t alignment;
        bool tagged;
    };
    // Up to alignment 4, a block is 4 bytes of count plus the elements: 3 words need 4 + 6 = 10, 5
    // triples 4 + 15 = 19. Wider alignments reserve a full alignment step in front: two 32-byte
    // records need 16 + 64 = 80, three inner arrays 8 + 24 = 32, one pointer 8 + 8 = 16.
    const Expected expected[] = {{10, 2, true}, {19, 1, true}, {20, 4, true},
                                 {80, 0, false}, {32, 4, true}, {16, 4, true}};
    ASSERT_EQ(r.allocator.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& call = r.allocator.calls[i];
        EXPECT_EQ(call.size, expected[i].size) << i;
        EXPECT_EQ(call.alignment, expected[i].alignment) << i;
        // The 16-aligned form is requested without a source tag, so it shows a null file and line
        // -1; the other forms pass a fixed pair.
        if (expected[i].tagged) {
            EXPECT_STREQ(call.file, "cCore/cArray") << i;
            EXPECT_EQ(call.line, 274) << i;
        } else {
            EXPECT_EQ(call.file, nullptr) << i;
            EXPECT_EQ(call.line, -1) << i;
        }
    }
    // Natural blocks: count at the raw start, top bits 0.
    EXPECT_EQ(ArrayRawBlock(words->data), reinterpret_cast<uint8_t*>(words->data) - 4);
    EXPECT_EQ(ArrayCountWord(triples->data), 5u);
    // Nested arrays' inner blocks come from the same pool.
    ASSERT_TRUE((*nested)[1].Resize(7));
    EXPECT_EQ(cMemPool::FindOwner((*nested)[1].data), &r.pool);
    // Seven bytes and the 4-byte count.
    EXPECT_EQ(r.allocator.calls.back().size, 11u);
    // These arrays were made by placement new, so nothing destroys them by itself; their blocks
    // must go back while the pool still exists.
    words->~cArray();
    triples->~cArray();
    records->~cArray();
    aligned->~cArray();
    nested->~cArray();
    pointers->~cArray();
}

// Makes one array of three elements after the given fillers and checks that its block can be found
// again from the data pointer. It adds the raw start's offset within one alignment step to
// rawStarts, so the caller can see which offsets occurred.
template <class T>
void CheckAlignedForm(std::initializer_list<size_t> fillers, size_t alignment, std::set<uintptr_t>& rawStarts) {
    WorkedPool w;
    auto* array = NewIn<cArray<T>>(w.pool);
    ASSERT_NE(array, nullptr);
    for (size_t filler : fillers) {
        ASSERT_NE(PoolAlloc(filler, &w.pool), nullptr);
    }
    // Taken after the array object and the fillers, so the later comparison concerns the element
    // block alone.
    uint32_t usedBefore = w.Allocator().GetUsedBytes();
    ASSERT_TRUE(array->Resize(3));
    uintptr_t data = Address(array->data);
    EXPECT_EQ(data % alignment, 0u);
    // The top two bits hold the padding in 4-byte words, from 0 to 3. With a padding of 3, the raw
    // block starts 4 + 12 = 16 bytes before the data.
    uint32_t padding = ArrayCountWord(array->data) >> 30;
    EXPECT_EQ(ArrayCountWord(array->data) & kArrayCountMask, 3u);
    uintptr_t raw = Address(ArrayRawBlock(array->data));
    EXPECT_EQ(raw, data - 4 - 4 * padding);
    EXPECT_GE(raw, Address(w.buffer));
    // The buffer is 16-aligned, so an offset from it has the same remainder as the address itself.
    rawStarts.insert((raw - Address(w.buffer)) % alignment);
    EXPECT_TRUE(w.Allocator().CheckHeap());

    array->Clear();
    EXPECT_EQ(w.Allocator().GetUsedBytes(), usedBefore);  // exactly the raw block came back
    EXPECT_TRUE(w.Allocator().CheckHeap());
}

TEST(cArray, AlignedBlocksStartWhereTheTopBitsSay) {
    std::set<uintptr_t> starts16;
    std::set<uintptr_t> starts8;
    // Blocks in the worked region lie 4 + a multiple of 8 bytes apart: fillers
    // before the array move its raw start through every residue.
    for (auto fillers : {std::initializer_list<size_t>{}, {8}, {16}, {8, 8}}) {
        CheckAlignedForm<kit::Record32>(fillers, 16, starts16);
        CheckAlignedForm<cArray<uint8_t>>(fillers, 8, starts8);
    }
    // For 16-byte alignment, raw starts at 0, 4, 8 and 12 match paddings of 3, 2, 1 and 0. For
    // 8-byte alignment, starts at 0 and 4 match 1 and 0. Seeing the full sets proves that each
    // padding value was tried.
    EXPECT_EQ(starts16, (std::set<uintptr_t>{0, 4, 8, 12}));
    EXPECT_EQ(starts8, (std::set<uintptr_t>{0, 4}));

    // From the C heap as well.
    cArray<cVector3> vectors;
    ASSERT_TRUE(vectors.Resize(2));
    EXPECT_EQ(Address(vectors.data) % 16, 0u);
}

TEST(cArray, DeletingDestructorReleasesTheBlockAndOptionallyTheArray) {
    WorkedPool w;
    auto* kept = NewIn<cArray<uint32_t>>(w.pool);
    // Measured while kept exists but has no element block yet, so it covers the array object
    // alone.
    uint32_t withKept = w.Allocator().GetUsedBytes();
    auto* freed = NewIn<cArray<cArray<uint32_t>>>(w.pool);
    ASSERT_TRUE(kept->Resize(10));
    ASSERT_TRUE(freed->Resize(2));
    ASSERT_TRUE((*freed)[0].Resize(4));

    // With argument 0 the element block is released and the array object stays in the pool; with
    // 1, as below, the object's own memory goes back as well.
    EXPECT_EQ(kept->DeletingDestructor(0), kept);
    EXPECT_EQ(kept->data, nullptr);
    freed->DeletingDestructor(1);
    // Back to the earlier value: the outer array, its block, the inner block and the block of kept
    // are gone, and just the object of kept remains.
    EXPECT_EQ(w.Allocator().GetUsedBytes(), withKept);
    EXPECT_TRUE(w.Allocator().CheckHeap());
    kept->DeletingDestructor(1);
    EXPECT_EQ(w.Allocator().GetUsedBytes(), 0u);
}

TEST(cArray, FailedAllocationLeavesTheArrayAndReadsNothing) {
    WorkedPool w;
    auto* array = NewIn<cArray<uint32_t>>(w.pool);
    Fill<uint32_t>(*array, {1, 2});
    uint32_t* block = array->data;
    // Needs 4 + 4000 bytes from a region of 1024, so the allocation fails and the old block and
    // contents must survive.
    EXPECT_FALSE(array->Resize(1000, 5));
    EXPECT_EQ(array->data, block);
    EXPECT_EQ(Values(*array), (std::vector<uint32_t>{1, 2}));
    // This is 2 to the 30th, the first count that would run into the two padding bits. Its byte
    // size, 2 to the 32nd, would also wrap to 0 in 32 bits.
    EXPECT_FALSE(array->Resize(0x40000000));
    EXPECT_EQ(array->GetCount(), 2);

    cArray<uint32_t> source;
    ASSERT_TRUE(source.Resize(1000, 3));
    *array = source;
    // An assignment reports no failure here, so the unchanged block is the sign that it was
    // refused as a whole.
    EXPECT_EQ(array->data, block);

    // 1000 elements fit the stream but not the pool.
    cMemoryStream stream(Written(source));
    cChunkReader reader(stream);
    EXPECT_FALSE(array->Read(reader));
    EXPECT_TRUE(stream.IsFailed());
    // Just the 4-byte count was taken; the elements stay unread because there was no room for
    // them.
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_EQ(Values(*array), (std::vector<uint32_t>{1, 2}));
    array->~cArray();
}

// ---- stored forms

TEST(cArray, PlainNumbersAreOneBlock) {
    cArray<uint16_t> words;
    Fill<uint16_t>(words, {0x0102, 0xA0B0, 7});
    auto bytes = Written(words);
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().U32(3).U16(0x0102).U16(0xA0B0).U16(7).Get(), bytes));

    kit::CountingStream stream(bytes);
    cChunkReader reader(stream);
    cArray<uint16_t> back;
    ASSERT_TRUE(back.Read(reader));
    // Plain numbers are read as one block, whatever their count. The byte triples below take one
    // read per byte instead.
    EXPECT_EQ(stream.rawReads, 2);  // the count, then one block
    EXPECT_EQ(Values(back), Values(words));

    cArray<float> floats;
    Fill<float>(floats, {1.0f, -2.5f});
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().U32(2).U32(0x3F800000).U32(0xC0200000).Get(), Written(floats)));
    cArray<int16_t> shorts;
    Fill<int16_t>(shorts, {-2});
    cArray<int16_t> shortsBack;
    ASSERT_TRUE(ReadFrom(Written(shorts), shortsBack));
    // A negative value shows that the 16 bits come back with their sign.
    EXPECT_EQ(shortsBack[0], -2);
}

TEST(cArray, ByteTriplesIdsAndVectorsFieldByField) {
    cArray<cByteTriple> triples;
    ASSERT_TRUE(triples.Resize(2));
    triples[0] = {{1, 2, 3}};
    triples[1] = {{4, 5, 6}};
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("02000000 010203 040506"), Written(triples)));
    kit::CountingStream stream(Written(triples));
    cChunkReader reader(stream);
    cArray<cByteTriple> triplesBack;
    ASSERT_TRUE(triplesBack.Read(reader));
    // One read for the count and 2 x 3 for the bytes.
    EXPECT_EQ(stream.rawReads, 7);  // byte by byte
    EXPECT_EQ(triplesBack[1].bytes[2], 6);

    cArray<cGUID> ids;
    Fill<cGUID>(ids, {cGUID{0x11223344, 0x55667788}});
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().U32(1).U32(0x11223344).U32(0x55667788).Get(), Written(ids)));
    cArray<cGUID> idsBack;
    ASSERT_TRUE(ReadFrom(Written(ids), idsBack));
    EXPECT_EQ(idsBack[0], ids[0]);

    cArray<cVector3> vectors;
    ASSERT_TRUE(vectors.Resize(2));
    vectors[0] = {1.0f, 2.0f, 3.0f, 9.0f};
    vectors[1] = {-1.0f, 0.0f, 0.5f, 9.0f};
    auto vectorBytes = Written(vectors);
    // A vector takes 12 bytes in the stored form, three floats, though it has four in memory.
    EXPECT_EQ(vectorBytes.size(), 4u + 12 * 2);
    EXPECT_TRUE(kit::SameBytes(
        kit::Bytes().U32(2).U32(0x3F800000).U32(0x40000000).U32(0x40400000).U32(0xBF800000).U32(0).U32(0x3F000000).Get(),
        vectorBytes));
    cArray<cVector3> vectorsBack;
    // The array already has the stored count and a marked w of 7, so the read shows that it fills
    // the existing elements and leaves w alone.
    ASSERT_TRUE(vectorsBack.Resize(2, cVector3{0, 0, 0, 7.0f}));
    ASSERT_TRUE(ReadFrom(vectorBytes, vectorsBack));
    EXPECT_EQ(vectorsBack[1].z, 0.5f);
    EXPECT_EQ(vectorsBack[1].w, 7.0f);  // w is not stored

    cArray<cPlane> planes;
    // Unlike a vector, a plane is stored with its four floats, d last.
    Fill<cPlane>(planes, {cPlane{0.0f, 0.0f, 1.0f, -2.0f}});
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().U32(1).U32(0).U32(0).U32(0x3F800000).U32(0xC0000000).Get(), Written(planes)));
    cArray<cPlane> planesBack;
    ASSERT_TRUE(ReadFrom(Written(planes), planesBack));
    EXPECT_EQ(planesBack[0].d, -2.0f);

    cArray<cVector3Pair> pairs;
    ASSERT_TRUE(pairs.Resize(1));
    pairs[0].first = {1.0f, 1.0f, 1.0f, 5.0f};
    pairs[0].second = {2.0f, 2.0f, 2.0f, 5.0f};
    auto pairBytes = Written(pairs);
    // A pair is two stored vectors of 12 bytes, again without w.
    EXPECT_EQ(pairBytes.size(), 4u + 24);
    cArray<cVector3Pair> pairsBack;
    ASSERT_TRUE(ReadFrom(pairBytes, pairsBack));
    EXPECT_EQ(pairsBack[0].second.y, 2.0f);
    EXPECT_EQ(pairsBack[0].first.x, 1.0f);
}

// Provides one registered object that stored references can point to, and the bytes such a
// reference is expected to take.
class StoredReferences : public testing::Test {
protected:
    void SetUp() override {
        kit::RegisterKitClasses();
        target.id = {0xA1, 0xB2};
        target.loadSize = 40;
        target.SetName("P");
        ASSERT_TRUE(target.RegisterHandle());
    }
    // The reference form of target: a class that is not standalone.
    kit::Bytes& Reference(kit::Bytes& bytes) {
        // The order is type, a 16-bit 1, the two id words, the load size, the name and a zero
        // byte. The builder is returned so that more fields can follow.
        return bytes.U16(kit::TestTypeId::PlainObject).U16(1).U32(0xA1).U32(0xB2).U32(40).Name("P").U8(0);
    }
    kit::PlainObject target;
};

TEST_F(StoredReferences, HandlesEntryRefsAndFlaggedRefs) {
    cArray<cObjectHandle> handles;
    // The second handle is empty: it is written as 0xFFFFFFFF and comes back as value 0.
    Fill<cObjectHandle>(handles, {target.GetHandle(), cObjectHandle{}});
    kit::Bytes handleBytes;
    Reference(handleBytes.U32(2)).U32(0xFFFFFFFF);
    EXPECT_TRUE(kit::SameBytes(handleBytes.Get(), Written(handles)));
    cArray<cObjectHandle> handlesBack;
    EXPECT_TRUE(ReadFrom(handleBytes.Get(), handlesBack));
    EXPECT_EQ(handlesBack.GetCount(), 2);
    EXPECT_EQ(handlesBack[1].value, 0u);

    cArray<cEntryRef> refs;
    ASSERT_TRUE(refs.Resize(2));
    refs[0].container = target.GetHandle();
    refs[0].key = 0x00050003;
    refs[1].key = 0x12345678;
    kit::Bytes refBytes;
    // An entry reference is its container followed by its key. The second has no container, yet
    // its key is still stored and read back.
    Reference(refBytes.U32(2)).U32(0x00050003).U32(0xFFFFFFFF).U32(0x12345678);
    EXPECT_TRUE(kit::SameBytes(refBytes.Get(), Written(refs)));
    cArray<cEntryRef> refsBack;
    EXPECT_TRUE(ReadFrom(refBytes.Get(), refsBack));
    EXPECT_EQ(refsBack[0].key, 0x00050003u);
    EXPECT_EQ(refsBack[1].key, 0x12345678u);

    cArray<cFlaggedRef> flagged;
    ASSERT_TRUE(flagged.Resize(2));
    // A new flagged reference starts with its first flag at 1, which is why the expected bytes
    // below hold a 1 that was not set here.
    EXPECT_EQ(flagged[1].flags[0], 1);
    flagged[0].flags[1] = 7;
    flagged[0].handle = target.GetHandle();
    kit::Bytes flaggedBytes;
    // Each flagged reference sits in a chunk of its own, opened with 2, holding three flag bytes
    // and then the handle.
    flaggedBytes.U32(2).Open(2).U8(1).U8(7).U8(0);
    Reference(flaggedBytes).Close().Open(2).U8(1).U8(0).U8(0).U32(0xFFFFFFFF).Close();
    EXPECT_TRUE(kit::SameBytes(flaggedBytes.Get(), Written(flagged)));
    cArray<cFlaggedRef> flaggedBack;
    EXPECT_TRUE(ReadFrom(flaggedBytes.Get(), flaggedBack));
    EXPECT_EQ(flaggedBack[0].flags[1], 7);
}

TEST(cArray, FlaggedRefChunkOfAnotherVersionIsSkipped) {
    auto bytes = kit::Bytes()
                     .U32(2)
                     .Open(1).U8(9).U8(9).U8(9).U32(0xFFFFFFFF).Close()
                     .Open(2).U8(0).U8(5).U8(6).U32(0xFFFFFFFF).Close()
                     .Get();
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    cArray<cFlaggedRef> flagged;
    // Read reports false because the first chunk was opened with 1 instead of 2, but the stream
    // itself has not failed. The chunk is passed over and the second is still read, so the stream
    // ends at its end.
    EXPECT_FALSE(flagged.Read(reader));
    EXPECT_FALSE(stream.IsFailed());
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_EQ(flagged.GetCount(), 2);
    // The skipped element keeps its defaults 1 and 0 and takes none of the 9s.
    EXPECT_EQ(flagged[0].flags[0], 1);
    EXPECT_EQ(flagged[0].flags[1], 0);
    EXPECT_EQ(flagged[0].handle.value, 0u);
    EXPECT_EQ(flagged[1].flags[1], 5);
    EXPECT_EQ(flagged[1].flags[2], 6);
}

TEST_F(StoredReferences, WideStringsAndHandleArrays) {
    cArray<cArray<uint16_t>> strings;
    ASSERT_TRUE(strings.Resize(2));
    Fill<uint16_t>(strings[0], {'H', 'i'});
    // The outer count comes first, then an inner count with its characters per string. The empty
    // string is a bare 0 and comes back with null data.
    auto stringBytes = kit::Bytes().U32(2).U32(2).U16('H').U16('i').U32(0).Get();
    EXPECT_TRUE(kit::SameBytes(stringBytes, Written(strings)));
    cArray<cArray<uint16_t>> stringsBack;
    ASSERT_TRUE(ReadFrom(stringBytes, stringsBack));
    EXPECT_EQ(Values(stringsBack[0]), Values(strings[0]));
    EXPECT_EQ(stringsBack[1].data, nullptr);

    cArray<cArray<cObjectHandle>> arrays;
    ASSERT_TRUE(arrays.Resize(2));
    Fill<cObjectHandle>(arrays[1], {cObjectHandle{}, target.GetHandle()});
    cMemoryStream stream;
    cChunkWriter writer(stream);
    writer.WriteHandleArrays(arrays);
    // WriteHandleArrays puts out no outer count: the first word is the 0 of the empty first array,
    // followed by the 2 of the second.
    kit::Bytes expected;
    Reference(expected.U32(0).U32(2).U32(0xFFFFFFFF));
    EXPECT_TRUE(kit::SameBytes(expected.Get(), stream.Bytes()));
    // With the outer count in front it reads back as nested arrays.
    kit::Bytes counted;
    Reference(counted.U32(2).U32(0).U32(2).U32(0xFFFFFFFF));
    cArray<cArray<cObjectHandle>> arraysBack;
    EXPECT_TRUE(ReadFrom(counted.Get(), arraysBack));
    EXPECT_EQ(arraysBack[1].GetCount(), 2);
}

// ---- stored counts that cannot be right

enum class Kind { Words, WideStrings, HandleArrays, Flagged };

struct StoredCountCase {
    const char* name;
    Kind kind;
    std::vector<uint8_t> payload;  // inside one chunk
    bool ok;
    // Tells how far the read got: 0 means the outer count was refused, 1 that the outer block had
    // been taken when an inner count failed.
    size_t allocations;  // blocks taken before the read stopped
};

std::vector<uint8_t> InChunk(kit::Bytes payload) {
    return kit::Bytes().Open(1).Append(payload.Get()).Close().Get();
}

// The limit is what is left in the chunk. With 8 bytes left, five words need 10 and fail without a
// block, while four fit exactly. In InnerWideString the outer block and the one for 'a' are taken
// before the bad count, hence 2. Three inner arrays need at least three counts, 12 bytes, and fail
// with 8 left. Two flagged references hold 14 bytes of fields, so being refused with 16 left shows
// that their chunk headers count as well.
const StoredCountCase kStoredCounts[] = {
    {"TwoToThe30", Kind::Words, InChunk(kit::Bytes().U32(0x40000000).Zeros(8)), false, 0},
    {"AllOnes", Kind::Words, InChunk(kit::Bytes().U32(0xFFFFFFFF).Zeros(8)), false, 0},
    {"JustAboveTheChunk", Kind::Words, InChunk(kit::Bytes().U32(5).Zeros(8)), false, 0},
    {"ExactlyTheChunk", Kind::Words, InChunk(kit::Bytes().U32(4).Zeros(8)), true, 1},
    {"InnerWideString", Kind::WideStrings, InChunk(kit::Bytes().U32(2).U32(1).U16('a').U32(0x7FFFFFFF)), false, 2},
    {"InnerWideStringAboveTheChunk", Kind::WideStrings, InChunk(kit::Bytes().U32(1).U32(3).U16('a').U16('b')), false, 1},
    {"InnerHandleArray", Kind::HandleArrays, InChunk(kit::Bytes().U32(1).U32(0x40000000)), false, 1},
    {"InnerHandleArrayAboveTheChunk", Kind::HandleArrays, InChunk(kit::Bytes().U32(1).U32(2).U32(0xFFFFFFFF)), false, 1},
    {"OuterHandleArrays", Kind::HandleArrays, InChunk(kit::Bytes().U32(3).U32(0).U32(0)), false, 0},
    {"FlaggedRefsAboveTheChunk", Kind::Flagged, InChunk(kit::Bytes().U32(2).Zeros(16)), false, 0},
};

class StoredCount : public testing::TestWithParam<StoredCountCase> {};

template <class T>
void ReadCounted(const StoredCountCase& c) {
    RecordingPool r;
    auto* array = NewIn<cArray<T>>(r.pool);
    // The array object's own request is dropped, so the size of calls is the number of element
    // blocks.
    r.allocator.calls.clear();
    cMemoryStream stream(c.payload);
    cChunkReader chunk;
    // Opening the chunk sets the bound against which the stored counts are measured.
    ASSERT_TRUE(chunk.Begin(stream, 1, 0));
    EXPECT_EQ(array->Read(chunk), c.ok);
    // A count that cannot fit must mark the stream as failed, unlike the skipped chunk of another
    // version above.
    EXPECT_EQ(stream.IsFailed(), !c.ok);
    EXPECT_EQ(r.allocator.calls.size(), c.allocations);
    // The destructor runs even after a failed read, giving back blocks taken before the bad count
    // while the pool still exists.
    array->~cArray();
}

TEST_P(StoredCount, FailsTheStreamBeforeAllocating) {
    const StoredCountCase& c = GetParam();
    switch (c.kind) {
        case Kind::Words: ReadCounted<uint16_t>(c); break;
        case Kind::WideStrings: ReadCounted<cArray<uint16_t>>(c); break;
        case Kind::HandleArrays: ReadCounted<cArray<cObjectHandle>>(c); break;
        case Kind::Flagged: ReadCounted<cFlaggedRef>(c); break;
    }
}

INSTANTIATE_TEST_SUITE_P(cArray, StoredCount, testing::ValuesIn(kStoredCounts), kit::CaseName());

}  // namespace
