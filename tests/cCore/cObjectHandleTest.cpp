/*
 * A cObjectHandle is a 32-bit value with a table slot in its lower 16 bits and an odd upper half
 * that tells apart successive users of that slot. RegisterHandle puts an object into the table,
 * and Get resolves a handle only while the object there still carries the same value. The tests
 * also send handles through a bit stream as network ids and through chunk streams as full
 * references. The table, its search hint and the word generator are shared by the whole process,
 * so tests must empty the table by unregistering or destroying their objects.
 */
#include "cCore/cObjectHandle.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cObject.h"
#include "cCore/cRandom.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using Objects = std::vector<std::unique_ptr<kit::PlainObject>>;

// Meaningful for registered objects only: an unregistered one has the value 0, which would read as
// slot 0.
uint32_t Slot(const cObject& object) {
    return object.GetHandle().value & 0xFFFFu;
}

// Puts the search hint back before and after each test, so slot numbers start from a known place.
// Resetting the hint does not remove objects that are still registered.
struct Table : testing::Test {
    void SetUp() override {
        kit::RegisterKitClasses();
        ResetObjectTableHint();
    }
    void TearDown() override { ResetObjectTableHint(); }
};

}  // namespace

TEST_F(Table, SlotsFillFromTheHintAndWrapOnlyWhenFull) {
    Objects objects;
    for (int i = 0; i < 10; ++i) {
        objects.push_back(std::make_unique<kit::PlainObject>());
        ASSERT_TRUE(objects.back()->RegisterHandle());
        EXPECT_EQ(Slot(*objects.back()), static_cast<uint32_t>(i));
        EXPECT_EQ(objects.back()->GetHandle().value >> 16 & 1u, 1u);  // upper half odd
    }
    // The copied handle outlives the object, whose destruction takes it out of the table.
    cObjectHandle stale = objects[3]->GetHandle();
    objects[3].reset();
    EXPECT_EQ(stale.Get(), nullptr);

    auto next = std::make_unique<kit::PlainObject>();
    ASSERT_TRUE(next->RegisterHandle());
    // Slot 3 is free again but is passed over, because the search goes on from the hint. That puts
    // off reuse of a slot for as long as possible.
    EXPECT_EQ(Slot(*next), 10u);
    objects.push_back(std::move(next));
    // Fills slots 11 to 8191, after which slot 3 is the one gap left.
    for (uint32_t slot = 11; slot < cObjectHandle::kSlotCount; ++slot) {
        objects.push_back(std::make_unique<kit::PlainObject>());
        ASSERT_TRUE(objects.back()->RegisterHandle());
    }
    auto wrapped = std::make_unique<kit::PlainObject>();
    ASSERT_TRUE(wrapped->RegisterHandle());
    // The search wraps round at the end of the table and finds the gap.
    EXPECT_EQ(Slot(*wrapped), 3u);
    EXPECT_EQ(stale.Get(), nullptr);  // slot reused by another object
    EXPECT_EQ(cObjectHandle{wrapped->GetHandle()}.Get(), wrapped.get());

    kit::PlainObject overflow;  // the 8193rd
    EXPECT_FALSE(overflow.RegisterHandle());
    // A failed registration leaves the object with the null handle.
    EXPECT_EQ(overflow.GetHandle().value, 0u);

    // The walk visits every registered object in slot order.
    size_t walked = 0;
    uint32_t lastSlot = 0;
    for (cObject* object = GetFirstObject(); object != nullptr; object = GetNextObject(object)) {
        // The first object sits in slot 0, which is not greater than the initial lastSlot, so the
        // comparison starts with the second. Strictly rising slots also rule out visiting an
        // object twice.
        if (walked > 0) {
            EXPECT_GT(Slot(*object), lastSlot);
        }
        lastSlot = Slot(*object);
        ++walked;
    }
    EXPECT_EQ(walked, cObjectHandle::kSlotCount);
}

TEST_F(Table, HandlesResolveOnlyWhileTheObjectStoresThem) {
    kit::PlainObject object;
    EXPECT_EQ(cObjectHandle{}.Get(), nullptr);
    // Making a handle from an unregistered object gives null and does not register it.
    EXPECT_EQ(cObjectHandle::FromObject(&object).value, 0u);
    ASSERT_TRUE(object.RegisterHandle());
    cObjectHandle handle = cObjectHandle::FromObject(&object);
    EXPECT_EQ(handle.Get(), &object);
    // Flips one bit of the upper half. The slot still matches and the half stays odd, but the
    // value no longer equals the stored one.
    EXPECT_EQ(cObjectHandle{handle.value ^ 0x00020000u}.Get(), nullptr);
    // 8192 is the first slot past the table, whose last is 8191; it must be refused before the
    // table is indexed.
    EXPECT_EQ(cObjectHandle{(handle.value & 0xFFFF0000u) | 8192u}.Get(), nullptr);
    EXPECT_EQ(cObjectHandle{0x0001FFFFu}.Get(), nullptr);
    object.UnregisterHandle();
    EXPECT_EQ(handle.Get(), nullptr);
}

TEST_F(Table, FindObjectByNetIdGivesTheFirstRegistered) {
    kit::PlainObject first, second, other;
    // The network id combines both words, so swapping them gives 0x11112222 for both objects.
    first.id = {0x11110000, 0x00002222};
    second.id = {0x00002222, 0x11110000};  // same network id
    other.id = {0x00000100, 0};            // same bucket, other id
    ASSERT_TRUE(other.RegisterHandle());
    ASSERT_TRUE(first.RegisterHandle());
    ASSERT_TRUE(second.RegisterHandle());
    EXPECT_EQ(FindObjectByNetId(0x11112222), &first);
    EXPECT_EQ(FindObjectByNetId(0x100), &other);
    // 0 stands for no object, so it finds nothing.
    EXPECT_EQ(FindObjectByNetId(0), nullptr);
    EXPECT_EQ(FindObjectByNetId(0x200), nullptr);
    first.UnregisterHandle();
    // Taking out the first match must leave the rest of its bucket reachable, so the second object
    // now answers.
    EXPECT_EQ(FindObjectByNetId(0x11112222), &second);
    second.UnregisterHandle();
    other.UnregisterHandle();
    EXPECT_EQ(FindObjectByNetId(0x100), nullptr);
}

TEST_F(Table, BitFormCarriesNetworkIdAndKeepsOnlyLoadedObjects) {
    kit::PlainObject loaded, notLoaded;
    loaded.id = {0x11110000, 0x00002222};
    loaded.flags = cObject::kLoaded;
    notLoaded.id = {0x00000300, 0x00000003};
    ASSERT_TRUE(loaded.RegisterHandle());
    ASSERT_TRUE(notLoaded.RegisterHandle());
    // Taken from an object that is gone at the end of the block, so it no longer resolves when
    // written.
    cObjectHandle stale;
    {
        kit::PlainObject gone;
        gone.id = {5, 6};
        ASSERT_TRUE(gone.RegisterHandle());
        stale = gone.GetHandle();
    }

    uint8_t buffer[32] = {};
    cBitStream writer(buffer, sizeof buffer);
    const cObjectHandle written[] = {loaded.GetHandle(), notLoaded.GetHandle(), cObjectHandle{}, stale};
    for (const cObjectHandle& handle : written) {
        handle.WriteBits(writer);
    }
    cBitStream ids(buffer, sizeof buffer);
    // An object that is not loaded still sends its id, 0x303; the loaded check happens on reading.
    // Null and stale handles both send 0.
    for (uint32_t expected : {0x11112222u, 0x303u, 0u, 0u}) {
        uint32_t netId = 0xDEAD;
        ReadCompactUInt32(ids, &netId);
        EXPECT_EQ(netId, expected);
    }

    cBitStream reader(buffer, sizeof buffer);
    for (cObjectHandle expected : {loaded.GetHandle(), cObjectHandle{}, cObjectHandle{}, cObjectHandle{}}) {
        // Starts from a nonzero value, so a null result proves that ReadBits wrote it.
        cObjectHandle handle{0x12345};
        EXPECT_TRUE(handle.ReadBits(reader));
        EXPECT_EQ(handle, expected);
    }
    // Unresolved ids use up their bits like the others, so reader and writer end at the same
    // position.
    EXPECT_EQ(reader.position, writer.position);

    kit::PlainObject cutMatch;  // carries the id the cut read delivers
    // One byte holds the leading bit and 7 bits of the id, and the low 7 bits of 0x11112222 are
    // 0x22. A loaded object with that id is registered, so a reader that ignored the failure would
    // return it instead of null.
    cutMatch.id = {0x22, 0};
    cutMatch.flags = cObject::kLoaded;
    ASSERT_TRUE(cutMatch.RegisterHandle());
    cBitStream truncated(buffer, 1);  // the first id's 33 bits do not fit: 7 of them arrive
    cObjectHandle handle{0x12345};
    EXPECT_FALSE(handle.ReadBits(truncated));
    EXPECT_EQ(handle.value, 0u);
    cutMatch.UnregisterHandle();
    loaded.UnregisterHandle();
    notLoaded.UnregisterHandle();
}

TEST_F(Table, GetNameShowsPlaceholders) {
    EXPECT_STREQ(cObjectHandle{}.GetName(), "<none>");
    // Kept past the block to tell three cases apart: a null handle, a live object with an empty
    // name, and a handle whose object is gone.
    cObjectHandle handle;
    {
        kit::PlainObject object;
        ASSERT_TRUE(object.RegisterHandle());
        handle = object.GetHandle();
        EXPECT_STREQ(handle.GetName(), "( Unnamed )");
        object.SetName("hero");
        EXPECT_STREQ(handle.GetName(), "hero");
    }
    EXPECT_STREQ(handle.GetName(), "[???]");
}

namespace {

// The standalone reference of the fixtures: class 744, id (0x12, 0xABCDEF01), load size 256, name "ab".
const char* const kStandaloneReference = "E802 0100 12000000 01EFCDAB 00010000 14000000 6162 x18 0200 CD03 01";

}  // namespace

TEST_F(Table, WritesReferencesAndNull) {
    kit::StandaloneObject object;
    object.id = {0x00000012, 0xABCDEF01};
    object.loadSize = 256;
    object.SetName("ab");
    ASSERT_TRUE(object.RegisterHandle());
    cMemoryStream stream;
    cChunkWriter writer(stream);
    object.GetHandle().Write(writer);
    // A null handle is just four FF bytes, with no version, id or name.
    cObjectHandle{}.Write(writer);
    EXPECT_TRUE(kit::SameBytes(kit::Bytes().Hex(kStandaloneReference).U32(0xFFFFFFFF).Get(), stream.Bytes()));
    // 45 is 2 for the class, 2 for the version, 8 for the id, 4 for the load size, 28 for the name
    // and 1 for the last byte.
    EXPECT_EQ(stream.Bytes().size(), 45u + 4u);
    object.UnregisterHandle();
}

// The bytes hold one complete reference. namesLeftOut is set on the stream and tells the reader
// that the name is absent from them.
struct ReferenceCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool namesLeftOut;
};

class ReadReference : public testing::TestWithParam<ReferenceCase> {
protected:
    void SetUp() override { kit::RegisterKitClasses(); }
};

// Each reference is followed by a u32 marker: reading must stop exactly before it.
TEST_P(ReadReference, KeepsTheStreamInStepAndTheHandle) {
    auto bytes = GetParam().bytes;
    size_t referenceSize = bytes.size();
    kit::Bytes tail;
    tail.U32(0x600DF00D);
    bytes.insert(bytes.end(), tail.Get().begin(), tail.Get().end());
    cMemoryStream stream(bytes);
    stream.namesLeftOut = GetParam().namesLeftOut;
    cChunkReader reader(stream);
    cObjectHandle handle;
    // No object with these ids is registered, so the handle stays null. That is not an error: Read
    // returns true as long as the bytes were well formed.
    EXPECT_TRUE(handle.Read(reader, nullptr));
    EXPECT_EQ(handle.value, 0u);
    EXPECT_EQ(stream.GetPosition(), referenceSize);
    EXPECT_EQ(reader.ReadUInt32(), 0x600DF00Du);
}

// The class ids are 744 (E802), 745 (E902) and 800 (2003), low byte first. After a present byte of
// 1, class 745 has an inline chunk to skip, while class 744 has one only when names are left out.
// For class 800 the bytes up to there are the same with and without a chunk, so what follows has
// to decide. Version 0 lacks the 4-byte load size.
const ReferenceCase kReferences[] = {
    {"Null", kit::FromHex("FFFFFFFF"), false},
    {"NegativeClassId", kit::FromHex("0080 0000"), false},
    {"Standalone", kit::FromHex(kStandaloneReference), false},
    {"NamesLeftOutInlineChunk",
     kit::Bytes().Hex("E802 0100 12000000 01EFCDAB 00010000 01").Open(1).U32(5).Close().Get(), true},
    {"InlineChunkSkipped",
     kit::Bytes().Hex("E902 0100 12000000 01EFCDAB 00000000").Name("ab").U8(1).Open(1).U32(5).Close().Get(), false},
    {"NotPresent", kit::Bytes().Hex("E902 0100 01000000 02000000 00000000").Name("ab").U8(0).Get(), false},
    {"VersionZeroHasNoLoadSize", kit::Bytes().Hex("E902 0000 01000000 02000000").Name("ab").U8(0).Get(), false},
    {"Class800WithInlineChunk",
     kit::Bytes().Hex("2003 0100 01000000 02000000 00000000").Name("ab").U8(1).Open(1).Close().Get(), false},
    {"Class800WithoutInlineChunk", kit::Bytes().Hex("2003 0100 01000000 02000000 00000000").Name("ab").U8(1).Get(),
     false},
    {"Class800NotPresent", kit::Bytes().Hex("2003 0100 01000000 02000000 00000000").Name("ab").U8(0).Get(), false},
};
INSTANTIATE_TEST_SUITE_P(cObjectHandle, ReadReference, testing::ValuesIn(kReferences), kit::CaseName());

TEST(cObjectHandle, TruncatedReferenceFails) {
    auto bytes = kit::FromHex(kStandaloneReference);
    // 20 bytes end just after the name's leading u32, so the text itself is missing.
    bytes.resize(20);
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    cObjectHandle handle;
    EXPECT_FALSE(handle.Read(reader, nullptr));
    EXPECT_EQ(handle.value, 0u);
}

TEST_F(Table, UncheckedLookupNotEqualsAndArraysOfReferences) {
    kit::PlainObject object;
    ASSERT_TRUE(object.RegisterHandle());
    cObjectHandle handle = object.GetHandle();
    cObjectHandle stale{handle.value ^ 0x00020000u};  // same slot, other upper half
    EXPECT_EQ(cObjectHandle{}.GetUnchecked(), nullptr);
    // The unchecked lookup goes by slot alone and ignores the upper half, so it returns whatever
    // object sits there now.
    EXPECT_EQ(stale.GetUnchecked(), &object);
    EXPECT_EQ(stale.Get(), nullptr);

    kit::PlainObject other;
    EXPECT_FALSE(handle.NotEquals(&object));
    EXPECT_TRUE(handle.NotEquals(&other));
    EXPECT_TRUE(handle.NotEquals(nullptr));
    // A stale handle compares as null, in NotEquals as in RefersTo, because both go by what the
    // handle resolves to.
    EXPECT_FALSE(stale.NotEquals(nullptr));
    EXPECT_TRUE(handle.RefersTo(&object));
    EXPECT_FALSE(handle.RefersTo(&other));
    EXPECT_TRUE(stale.RefersTo(nullptr));
    EXPECT_TRUE(cObjectHandle{}.RefersTo(nullptr));
    EXPECT_FALSE(cObjectHandle{}.RefersTo(&object));

    // Each handle is cleared before its reference is read.
    auto bytes = kit::Bytes().U32(0xFFFFFFFF).U32(0xFFFFFFFF).Get();
    cMemoryStream stream(bytes);
    cChunkReader reader(stream);
    // Three handles but a count of 2: the third must keep its value, which shows that the array
    // read stops at its count.
    cObjectHandle handles[3] = {handle, handle, handle};
    EXPECT_TRUE(cObjectHandle::ReadArray(reader, 2, handles));
    EXPECT_EQ(handles[0].value, 0u);
    EXPECT_EQ(handles[1].value, 0u);
    EXPECT_EQ(handles[2], handle);
    EXPECT_EQ(stream.GetPosition(), 8u);
    EXPECT_FALSE(cObjectHandle::ReadArray(reader, 1, handles));  // past the end
}

// The handle table draws its upper halves from the id generator under its own
// lock while range draws take words without one: every draw still takes its
// own step, so after both threads the generator stands exactly as many steps
// on as there were draws.
TEST_F(Table, RegisteringWhileAnotherThreadDrawsRangesTakesEveryWordOnce) {
    // Well below the 8192 slots, so no registration can fail for lack of room.
    constexpr int kDraws = 2000;
    SeedUniqueWord(7);
    Objects objects;
    // The objects exist before the thread starts, so the thread does nothing but register them.
    for (int i = 0; i < kDraws; ++i) {
        objects.push_back(std::make_unique<kit::PlainObject>());
    }
    std::thread registering([&] {
        for (auto& object : objects) {
            EXPECT_TRUE(object->RegisterHandle());
        }
    });
    int32_t outOfRange = 0;
    for (int i = 0; i < kDraws; ++i) {
        int32_t value = RandomIntInRange(-5, 5);
        outOfRange += value < -5 || value > 5;
    }
    // The join has to come before the next word is drawn and the generator seeded again; otherwise
    // registrations could still be taking words.
    registering.join();
    EXPECT_EQ(outOfRange, 0);
    const uint32_t next = NewUniqueWord();
    SeedUniqueWord(7);
    // Replays the 2000 registrations and 2000 range draws as 4000 single steps from the same seed.
    // Had two draws shared a step, the word after them would not match.
    for (int i = 0; i < 2 * kDraws; ++i) {
        NewUniqueWord();
    }
    EXPECT_EQ(NewUniqueWord(), next);
    for (auto& object : objects) {
        object->UnregisterHandle();
    }
}
