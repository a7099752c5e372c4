/*
 * Pins down the chunk format byte by byte and how the reader behaves on sound and damaged input. A
 * chunk is a begin marker, an end offset, a version, a payload padded to 4 bytes and an end
 * marker. Writers and readers on one stream share its position, so nested chunks must be opened
 * and closed in order, and values read back in the order they were written. A failure belongs to
 * the stream: the first one is logged, and later reads through any reader give zeros without
 * logging again.
 */
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitClasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies the bytes instead of casting, so the offset need not be aligned. The caller keeps at + 4
// within the vector.
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

}  // namespace

TEST(cChunkWriter, MatchesGoldenLayouts) {
    {
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, 1);
        chunk.End();
        // The second word is the offset of the end marker, not a length: the header takes 12
        // bytes, so an empty chunk at offset 0 stores 0x0C.
        EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBE"), stream.Bytes()));
    }
    {
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, 1);
        chunk.WriteBytes(3, "xyz");
        chunk.End();
        // Three payload bytes get one zero of padding, which moves the end marker to 12 + 4 =
        // 0x10.
        EXPECT_TRUE(kit::SameBytes(kit::FromHex("BBBBBBBB 10000000 01000000 78797A00 BEBEBEBE"), stream.Bytes()));
    }
    {
        cMemoryStream stream;
        cChunkWriter outer, inner;
        outer.Begin(stream, 1);
        inner.Begin(stream, 2);
        inner.End();
        outer.End();
        // Both end offsets count from the start of the stream, not from their own chunk: the inner
        // marker lies at 12 + 12 = 0x18 and the outer one right after it at 0x1C.
        EXPECT_TRUE(kit::SameBytes(
            kit::FromHex("BBBBBBBB 1C000000 01000000 BBBBBBBB 18000000 02000000 BEBEBEBE BEBEBEBE"), stream.Bytes()));
    }
    {
        cMemoryStream stream;
        cChunkWriter values(stream), chunk;
        values.WriteBytes(6, "abcdef");
        // Begin pads as well: six loose bytes are filled up to 8, so the chunk starts aligned and
        // its end marker lies at 8 + 12 = 0x14.
        chunk.Begin(stream, 1);
        chunk.End();
        EXPECT_TRUE(kit::SameBytes(kit::FromHex("616263646566 0000 BBBBBBBB 14000000 01000000 BEBEBEBE"),
                                   stream.Bytes()));
    }
}

TEST(cChunkWriter, ValuesAreLittleEndianFieldByField) {
    cMemoryStream stream;
    // With no chunk begun, values go out bare and unpadded. The float records therefore start at
    // byte 18, which is not a multiple of 4.
    cChunkWriter writer(stream);
    writer.WriteInt8(-2);
    writer.WriteBool(true);
    writer.WriteInt16(-3);
    writer.WriteUInt32(0x01020304);
    writer.WriteFloat(1.0f);
    const uint16_t shorts[2] = {0x0102, 0x0304};
    writer.WriteUInt16Array(2, shorts);
    const bool flags[2] = {false, true};
    writer.WriteBoolArray(2, flags);
    const float records[4] = {0.0f, 1.0f, -2.0f, 0.5f};
    writer.WriteFloat4Array(1, records);
    // A negative count writes nothing; the expected bytes hold a single record of four floats.
    writer.WriteFloat4Array(-1, records);
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("FE 01 FDFF 04030201 0000803F 0201 0403 0001 "
                                            "00000000 0000803F 000000C0 0000003F"),
                               stream.Bytes()));

    cChunkReader reader(stream);
    stream.Seek(0);
    EXPECT_EQ(reader.ReadInt8(), -2);
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_EQ(reader.ReadInt16(), -3);
    EXPECT_EQ(reader.ReadUInt32(), 0x01020304u);
    EXPECT_EQ(reader.ReadFloat(), 1.0f);
    uint16_t shortsBack[2];
    EXPECT_TRUE(reader.ReadUInt16Array(2, shortsBack));
    EXPECT_EQ(shortsBack[1], 0x0304);
    bool flagsBack[2];
    EXPECT_TRUE(reader.ReadBoolArray(2, flagsBack));
    EXPECT_TRUE(flagsBack[1]);
    float recordsBack[4];
    EXPECT_TRUE(reader.ReadFloat4Array(1, recordsBack));
    EXPECT_EQ(recordsBack[2], -2.0f);
}

TEST(cChunkReader, ReadAndSkipEndRightAfterTheEndMarker) {
    // An outer chunk with a newer inner chunk and a value after it.
    auto bytes = kit::Bytes().Open(1).Open(9).U32(7).U8(1).Close().U32(0xCAFE).Close().U8(0x55).Get();
    cMemoryStream stream(bytes);
    cChunkReader outer;
    ASSERT_TRUE(outer.Begin(stream, 1, 0));
    EXPECT_EQ(outer.version, 1u);
    // Less the trailing byte, the end marker and the header, 45 bytes leave 28 of payload: 20 for
    // the inner header and padded data, 4 for its end marker and 4 for the value after it.
    EXPECT_EQ(outer.remaining, bytes.size() - 1 - 4 - 12);
    cChunkReader inner;
    // Begin accepts version 9 and only reports it, which leaves the caller to decide on Skip. Skip
    // must also pass the inner end marker, or the next read would return that marker instead of
    // 0xCAFE.
    ASSERT_TRUE(inner.Begin(stream, 1, 0));
    EXPECT_EQ(inner.version, 9u);
    EXPECT_TRUE(inner.Skip());
    EXPECT_EQ(outer.ReadUInt32(), 0xCAFEu);
    EXPECT_TRUE(outer.End());
    EXPECT_EQ(stream.GetPosition(), bytes.size() - 1);

    // End after reading only part of the payload still lands after the marker.
    cMemoryStream again(bytes);
    cChunkReader partial;
    ASSERT_TRUE(partial.Begin(again, 1, 0));
    EXPECT_TRUE(partial.End());
    EXPECT_EQ(again.GetPosition(), bytes.size() - 1);
}

TEST(cChunkReader, OffsetsCountFromTheBase) {
    auto bytes = kit::Bytes().Zeros(8).Get();
    auto chunk = kit::Bytes().Open(1).U8(3).Close().Get();
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    // The chunk was built on its own, so it stores end offset 16 although its marker lies at byte
    // 24. A base of 8 makes up the difference. Reading starts at the base without a Seek, while
    // GetPosition still counts from the first byte.
    cMemoryStream stream(bytes, 8);
    cChunkReader reader;
    ASSERT_TRUE(reader.Begin(stream, 1, 0));
    EXPECT_EQ(reader.ReadUInt8(), 3);
    EXPECT_TRUE(reader.End());
    EXPECT_EQ(stream.GetPosition(), bytes.size());
}

TEST(cChunkReader, ReadPastTheChunkGivesZerosAndFailsTheStream) {
    cMemoryStream stream(kit::Bytes().Open(1).U8(7).Close().U32(0x11111111).Get());
    cChunkReader reader;
    ASSERT_TRUE(reader.Begin(stream, 1, 0));
    EXPECT_EQ(reader.ReadUInt8(), 7);
    reader.ReadUInt8();
    reader.ReadUInt16();
    EXPECT_TRUE(reader.IsOk());  // padding still lies inside
    EXPECT_EQ(reader.ReadUInt32(), 0u);  // the end marker is outside the payload
    EXPECT_FALSE(reader.IsOk());
    EXPECT_FALSE(reader.End());
    cChunkReader later;
    EXPECT_FALSE(later.Begin(stream, 1, 0));
}

struct Damaged {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* line;  // the one line logged, after "memory stream: "
};

class DamagedChunk : public testing::TestWithParam<Damaged> {};

// Runs one damaged input through a nested read. The log is compared last, so it also proves that
// the closing End calls and the later reader add no second line.
TEST_P(DamagedChunk, FailsTheStreamWithOneLine) {
    kit::CoreLogLines log;
    cMemoryStream stream(GetParam().bytes);
    cChunkReader outer;
    bool ok = outer.Begin(stream, 1, 0);
    if (ok) {
        // Damage lies in the nested chunk.
        cChunkReader inner;
        ok = inner.Begin(stream, 1, 0) && inner.End();
        // End stands first so that it runs even when the inner read has failed.
        ok = outer.End() && ok;
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(stream.IsFailed());
    cChunkReader later;
    EXPECT_FALSE(later.Begin(stream, 1, 0));
    EXPECT_EQ(later.ReadUInt32(), 0u);
    EXPECT_EQ(log.lines, std::vector<std::string>{std::string("memory stream: ") + GetParam().line});
}

// An end offset must lie past the 12 byte header, be a multiple of 4 and stay inside the enclosing
// chunk: 8, 14 and 400 each break one of these. In EndPastEnclosingChunk, 40 still lies inside the
// 48 byte stream but past the outer end at 28. The logged offset is the start of the chunk for a
// bad end offset, and the place of the failed read for a short one.
const Damaged kDamaged[] = {
    {"EndOffsetZero", kit::Bytes().Open(1).CloseWithEnd(0).Get(),
     "chunk end offset outside its chunk at offset 0x00000000"},
    {"EndOffsetBeforePayload", kit::Bytes().Open(1).U32(5).CloseWithEnd(8).Get(),
     "chunk end offset outside its chunk at offset 0x00000000"},
    {"EndOffsetPastStream", kit::Bytes().Open(1).CloseWithEnd(400).Get(),
     "chunk end offset outside its chunk at offset 0x00000000"},
    {"EndOffsetUnaligned", kit::Bytes().Open(1).U32(5).CloseWithEnd(14).Get(),
     "chunk end offset outside its chunk at offset 0x00000000"},
    {"EndPastEnclosingChunk", kit::Bytes().Open(1).Open(1).CloseWithEnd(40).Close().Zeros(16).Get(),
     "chunk end offset outside its chunk at offset 0x0000000C"},
    {"TruncatedHeader", kit::FromHex("BBBBBBBB 0C00"), "read past the end at offset 0x00000004"},
    {"WrongBeginMarker", kit::FromHex("BBBBBBBA 0C000000 01000000 BEBEBEBE"),
     "chunk begin marker missing at offset 0x00000000"},
    // The nested chunk that the test looks for is the first damage met.
    {"WrongEndMarker", kit::FromHex("BBBBBBBB 0C000000 01000000 BEBEBEBF"),
     "read past the end of a chunk at offset 0x0000000C"},
    {"Empty", {}, "read past the end at offset 0x00000000"},
};
INSTANTIATE_TEST_SUITE_P(cChunkReader, DamagedChunk, testing::ValuesIn(kDamaged), kit::CaseName());

TEST(cChunkReader, MarkerChecksCanBeTurnedOff) {
    cMemoryStream stream(kit::FromHex("12345678 0C000000 01000000 00000000"));
    // Turns off the check of both markers; the end offset in the header is still a valid one.
    stream.checkMarkers = false;
    cChunkReader reader;
    ASSERT_TRUE(reader.Begin(stream, 1, 0));
    EXPECT_TRUE(reader.End());
}

TEST(cChunkReader, ByteLoopWithoutClosingZeroEnds) {
    // "while the next byte is 1" over a chunk that never holds the closing 0.
    cMemoryStream stream(kit::Bytes().Open(1).U8(1).U8(1).U8(1).Close().Get());
    cChunkReader reader;
    ASSERT_TRUE(reader.Begin(stream, 1, 0));
    int rounds = 0;
    while (reader.ReadUInt8() == 1) {
        // The bound turns an endless loop into a test failure.
        ASSERT_LT(++rounds, 100);
    }
    EXPECT_EQ(rounds, 3);
    EXPECT_TRUE(reader.IsOk());  // the padding byte is the 0 here
    // Four ones fill the word and leave no padding, so the fifth read falls outside the chunk. Its
    // 0 ends the loop, at the price of a failed stream.
    cMemoryStream aligned(kit::Bytes().Open(1).U32(0x01010101).Close().Get());
    cChunkReader second;
    ASSERT_TRUE(second.Begin(aligned, 1, 0));
    rounds = 0;
    while (second.ReadUInt8() == 1) {
        ASSERT_LT(++rounds, 100);
    }
    EXPECT_EQ(rounds, 4);
    EXPECT_FALSE(second.IsOk());
}

// A plain object (class id, its chunk, cObject's, cNamed's) damaged deep
// inside: the read fails at every level, and the stream logs one line.
TEST(cChunkReader, FailedObjectReadLogsOneLineWhateverTheDepth) {
    kit::RegisterKitClasses();
    kit::PlainObject source;
    source.SetName("deep");
    cMemoryStream written;
    cChunkWriter(written).WriteObject(&source);
    const std::vector<uint8_t> valid = written.Bytes();
    constexpr size_t kNamedChunk = 4 + 12 + 12;  // class id, then two chunk headers
    // The word after the begin marker is the end offset. The stream starts at 0, so it also serves
    // as the index of cNamed's end marker in the vector.
    const uint32_t namedEnd = GetWord(valid, kNamedChunk + 4);

    char endText[16];
    StrFormat(endText, "0x%08X", namedEnd);
    struct Case {
        const char* name;
        size_t at;
        uint32_t word;
        std::vector<std::string> lines;  // none: the bytes stay valid
    };
    // Each case overwrites one word of a valid object. Valid writes the first word back unchanged,
    // which shows that the patching itself does no harm.
    const Case cases[] = {
        {"Valid", 0, GetWord(valid, 0), {}},
        {"UnknownVersion", kNamedChunk + 8, 9, {"memory stream: cNamed chunk version 9 unknown, skipped at offset 0x0000001C"}},
        {"EndMarker", namedEnd, 0, {std::string("memory stream: chunk end marker missing at offset ") + endText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = valid;
        // Stores the word low byte first, as the format does.
        for (int i = 0; i < 4; ++i) bytes[c.at + i] = static_cast<uint8_t>(c.word >> (8 * i));
        kit::CoreLogLines log;
        cMemoryStream stream(bytes);
        cChunkReader reader(stream);
        cBase* object = nullptr;
        EXPECT_EQ(reader.ReadObject(nullptr, nullptr, &object), c.lines.empty());
        // The pointer starts out null, so the delete is fine even if the failed read never set it.
        delete object;
        EXPECT_EQ(log.lines, c.lines);
    }
}

TEST(cChunkReader, ReadExistingObjectReadsInPlace) {
    kit::RegisterKitClasses();
    kit::PlainObject source;
    source.SetName("kept");
    source.value = 77;
    cMemoryStream stream;
    source.Write(stream);
    stream.Seek(0);

    kit::PlainObject target;
    cChunkReader reader(stream);
    // Fills an object the caller already owns, here one on the stack, and must consume the stream
    // to its end.
    EXPECT_TRUE(reader.ReadExistingObject(&target));
    EXPECT_EQ(target.value, 77u);
    EXPECT_STREQ(target.name.text, "kept");
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    EXPECT_FALSE(reader.ReadExistingObject(nullptr));
}
