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
        EXPECT_EQ(chunk.ReadUInt32(), 0xCAFEF00Du);
    }
    EXPECT_EQ(chunk.End(), c.ok);  // a chunk that ran out fails its stream
}

INSTANTIATE_TEST_SUITE_P(gcVoiceOver, SkipOldEntryRef, testing::ValuesIn(kCases), kit::CaseName());
