/*
 * Checks sets that hold one value per entry of an enumeration, for floats, flags and string
 * references. Chunk() writes a stored float set by hand, and Read() loads it and checks that the
 * stream ends up behind it. The tests cover how the number of values is fitted to the enumeration,
 * what is refused, and that each kind survives storing and copying. Values may be assigned by
 * index only once a read or Initialise has given the set its size.
 */
#include "game/data/gcNamedSet.h"

#include "cCore/cMemoryStream.h"
#include "game/data/gcDataLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct NamedSets : testing::Test {
    kit::DataKit kit;
    std::vector<std::string> lines;
    gcEnumeration* five = nullptr;

    void SetUp() override {
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
        five = kit.Enumeration("Options", {"A", "B", "C", "D", "E"});
    }
    void TearDown() override { SetDataLogSink({}); }

    // A set's chunk with the given versions, enumeration and float values.
    static std::vector<uint8_t> Chunk(uint32_t outer, uint32_t inner, const cObjectHandle& enumeration,
                                      const std::vector<float>& values) {
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, outer);
        // The enumeration's handle sits in a nested chunk with a version of its own, so the outer
        // and inner versions can be wrong independently.
        cChunkWriter key;
        key.Begin(stream, inner);
        enumeration.Write(key);
        key.End();
        chunk.WriteUInt32(static_cast<uint32_t>(values.size()));
        for (float value : values) chunk.WriteFloat(value);
        chunk.End();
        return stream.Bytes();
    }
    template <class T>
    std::unique_ptr<T> Read(const std::vector<uint8_t>& bytes, bool expected = true) {
        std::unique_ptr<T> set(kit.Make<T>());
        cMemoryStream stream(bytes);
        EXPECT_EQ(set->Read(stream, &kit.pool), expected);
        // The position says nothing after a stream failure. A set refused for its version does not
        // fail the stream, so there the whole chunk must have been passed over.
        if (!stream.IsFailed()) {
            EXPECT_EQ(stream.GetPosition(), bytes.size());  // skipped whole
        }
        return set;
    }
};

TEST_F(NamedSets, ReadingFitsTheValuesToTheEnumeration) {
    // Three values are stored for five entries, so the two missing ones are filled with 0.
    auto set = Read<gcFloatSet>(Chunk(1, 1, five->GetHandle(), {1.5f, -2.0f, 3.0f}));
    ASSERT_EQ(set->GetCount(), 5);
    const float expected[] = {1.5f, -2.0f, 3.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(set->values[i], expected[i]) << i;
    // Longer than the enumeration: cut.
    set = Read<gcFloatSet>(Chunk(1, 1, five->GetHandle(), {1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(set->GetCount(), 5);
    EXPECT_EQ(set->values[4], 5.0f);
    // An enumeration that does not resolve keeps exactly what was stored.
    set = Read<gcFloatSet>(Chunk(1, 1, cObjectHandle{}, {4.0f, 5.0f, 6.0f}));
    ASSERT_EQ(set->GetCount(), 3);
    EXPECT_EQ(set->values[2], 6.0f);
    // A placeholder enumeration changes nothing either.
    five->flags |= cObject::kPlaceholder;
    set->enumeration = five->GetHandle();
    // The set holds three values and the enumeration has five entries. Fitting would normally
    // extend it to five, but the placeholder flag prevents that.
    set->Initialise(&kit.pool, 0);
    EXPECT_EQ(set->GetCount(), 3);
}

TEST_F(NamedSets, OtherVersionsAreSkippedAndFail) {
    // Covers an outer version too high, an inner version too high and an outer version too low. In
    // each case the set stays empty and does not even keep the enumeration.
    for (auto [outer, inner] : {std::pair{2u, 1u}, std::pair{1u, 2u}, std::pair{0u, 1u}}) {
        auto set = Read<gcFloatSet>(Chunk(outer, inner, five->GetHandle(), {1.0f}), false);
        EXPECT_EQ(set->GetCount(), 0) << outer << inner;
        EXPECT_EQ(set->enumeration.value, 0u);
    }
    // A count the chunk cannot hold fails before anything is allocated.
    std::vector<uint8_t> bytes = Chunk(1, 1, five->GetHandle(), {1.0f});
    // The chunk ends with count, value and end marker of four bytes each, so the count starts
    // twelve bytes from the end. With the low byte first, the stored 1 becomes 0x00FFFFFF, or
    // 16777215 values in a chunk that holds one.
    bytes[bytes.size() - 12] = 0xFF;  // the count's bytes, before the value and the end marker
    bytes[bytes.size() - 11] = 0xFF;
    bytes[bytes.size() - 10] = 0xFF;
    auto set = Read<gcFloatSet>(bytes, false);
    EXPECT_EQ(set->GetCount(), 0);
}

TEST_F(NamedSets, EveryKindRoundTripsAndCopies) {
    gcStringTable* texts = kit.Table("Texts", {u"One", u"Two"});
    auto* floats = kit.Make<gcFloatSet>();
    auto* bools = kit.Make<gcBoolSet>();
    auto* strings = kit.Make<gcStringSet>();
    gcNamedSet* sets[] = {floats, bools, strings};
    for (gcNamedSet* set : sets) {
        set->enumeration = five->GetHandle();
        // Gives the set one value per entry, so the indices assigned after this loop exist.
        set->Initialise(&kit.pool, 0);
        EXPECT_EQ(set->GetCount(), 5);
    }
    floats->values[1] = 0.25f;
    bools->values[4] = 1;
    strings->values[2] = texts->GetStringRef(1);
    EXPECT_EQ(gcStringRef(strings->values[0]).FindString(0), nullptr);  // (0, 0) names no string
    EXPECT_EQ(gcStringRef(strings->values[2]).FindString(0)->GetText(), std::u16string(u"Two"));
    for (gcNamedSet* set : sets) {
        EXPECT_TRUE(kit::RoundTrip(*set)) << set->GetType()->id;
        // The loop knows the sets just by their base class, so the copy is created through the
        // type's factory to get the same concrete class.
        std::unique_ptr<cBase> copy(set->GetType()->factory(&kit.pool, nullptr));
        copy->CopyFrom(set);
        EXPECT_TRUE(kit::SameBytes(kit::Written(*set), kit::Written(*copy)));
        delete set;
    }
}

}  // namespace
