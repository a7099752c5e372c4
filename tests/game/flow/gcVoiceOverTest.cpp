/*
 * Checks that gcVoiceOver::SkipOldEntryRef reads past a dropped entry reference and the 32-bit key
 * behind it, so that the chunk's next read gives the value written after the key. The table cases
 * pass no pool and vary the form of the reference and the place where the data stops. The separate
 * test passes a pool that holds a factory and then looks in that factory for the object the skip
 * has left.
 */
#include "game/flow/gcVoiceOver.h"

#include "cCore/cChunkReader.h"
#include "cCore/cMemoryStream.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SkipCase {
    const char* name;
    kit::Bytes reference;  // the dropped entry reference's object part
    bool withKey;
    // Expected from both the skip and chunk.End(), as a read past the chunk's data fails both.
    bool ok;
};

const SkipCase kCases[] = {
    {"NullReference", kit::Bytes().U32(0xFFFFFFFF), true, true},
    {"StandaloneReference",
     kit::Bytes().Hex("E802 0100 12000000 01EFCDAB 00010000").Name("ab").U8(1), true, true},
    {"KeyCutOff", kit::Bytes().U32(0xFFFFFFFF), false, false},
    {"ReferenceCutOff", kit::Bytes().Hex("E802 0100 12000000"), false, false},
};

void PrintTo(const SkipCase& c, std::ostream* out) { *out << c.name; }

class SkipOldEntryRef : public testing::TestWithParam<SkipCase> {};

}  // namespace

TEST_P(SkipOldEntryRef, LeavesTheReaderAfterTheKey) {
    kit::RegisterKitClasses();
    const SkipCase& c = GetParam();
    kit::Bytes bytes;
    bytes.Open(3).Append(c.reference.Get());
    if (c.withKey) bytes.U32(0x12345678).U32(0xCAFEF00D);  // the key, then the chunk's next value
    bytes.Close();
    cMemoryStream stream(bytes.Get());
    cChunkReader chunk;
    ASSERT_TRUE(chunk.Begin(stream, 3, 0));
    EXPECT_EQ(gcVoiceOver::SkipOldEntryRef(chunk, nullptr), c.ok);
    if (c.ok) {
        // Shows that exactly the reference and the key were consumed: stopping before the key
        // would give 0x12345678 here.
        EXPECT_EQ(chunk.ReadUInt32(), 0xCAFEF00Du);
    }
    EXPECT_EQ(chunk.End(), c.ok);  // a chunk that ran out fails its stream
}

INSTANTIATE_TEST_SUITE_P(gcVoiceOver, SkipOldEntryRef, testing::ValuesIn(kCases), kit::CaseName());

TEST(gcVoiceOver, UnknownDroppedReferenceStillLeavesAPlaceholder) {
    kit::RegisterKitClasses();
    cDynamicMemPool pool("voice over", 1 << 16, 0);
    auto* factory = static_cast<kit::TestFactory*>(CreateInPool<kit::TestFactory>(&pool, nullptr));
    ASSERT_NE(factory, nullptr);
    kit::Bytes bytes;
    bytes.Open(3)
        .U16(kit::TestTypeId::PlainObject).U16(1).U32(0x20).U32(3).U32(0).Name("gone").U8(0)  // not present
        .U32(0x12345678).U32(0xCAFEF00D)
        .Close();
    cMemoryStream stream(bytes.Get());
    cChunkReader chunk;
    ASSERT_TRUE(chunk.Begin(stream, 3, 0));
    EXPECT_TRUE(gcVoiceOver::SkipOldEntryRef(chunk, &pool));
    EXPECT_EQ(chunk.ReadUInt32(), 0xCAFEF00Du);
    EXPECT_TRUE(chunk.End());

    // The same two words, 0x20 and 3, that were written into the reference above.
    const cGUID id{0x20, 3};
    cObject* placeholder = factory->FindObjectById(kit::PlainObject::GetStaticType(), &id, false);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_NE(placeholder->flags & cObject::kPlaceholder, 0u);
    EXPECT_EQ(factory->Plains()->GetCount(), 1u);
    // The factory was created in the pool, so it has to go before the pool leaves scope.
    delete factory;
}
