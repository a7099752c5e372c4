/*
 * Pins down the bit layout that cBitStream writes and what it does when a buffer is too short.
 * Tables pair a write with the expected bits, spelled as '0' and '1', and with a read that must
 * return the same values and end at the same position. Other tests cover reads and writes past the
 * end, checksums over bit ranges and clamped fixed-point values. The last part runs mixed writes
 * through two streams and a simple bit model, which must agree. One of those streams starts on
 * memory full of junk and has to look zeroed all the same.
 */
#include "cCore/cBitStream.h"

#include "cCore/cCrc32.h"
#include "cCore/cGUID.h"
#include "cCore/cNameKey.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// n bits of value in stream order (least significant first), as '0'/'1'.
std::string Field(uint32_t value, int n) {
    // The lowest bit comes first, so Field(5, 6) is "101000". n may not exceed 32, as the shift
    // needs i below the width of value.
    std::string bits;
    for (int i = 0; i < n; ++i) {
        bits += ((value >> i) & 1u) ? '1' : '0';
    }
    return bits;
}

std::string Chars(const std::string& text, int bitsPerChar) {
    std::string bits;
    // Gives only the characters; a case adds the compact flag and the length in front itself.
    for (unsigned char c : text) {
        bits += Field(c, bitsPerChar);
    }
    return bits;
}

// The stream's bits from 0 up to its position.
std::string StoredBits(const cBitStream& s) {
    std::string bits;
    for (int32_t k = 0; k < s.position; ++k) {
        // Bit k of the stream is bit k % 8 of byte k / 8, counted from the least significant, so
        // bit 10 is bit 2 of byte 1.
        bits += ((s.data[k / 8] >> (k % 8)) & 1u) ? '1' : '0';
    }
    return bits;
}

// readBack has to consume exactly what write produced, because the test compares the two end
// positions.
struct BitCase {
    const char* name;
    std::function<void(cBitStream&)> write;
    std::string bits;
    std::function<void(cBitStream&)> readBack;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const BitCase& c, std::ostream* os) { *os << c.name; }

// Must stay above kBitCases: the table's initializer reads it to build expected bits, and these
// dynamic initializers run in order of definition.
const std::string k300(300, 'x');

// Compact integers of three or more bits start with a flag: 1 means that a single bit holds the
// value 0 or 1, and 0 means that the full field follows. Hence 1 is "11", 0 is "10", and 2 in 32
// bits is "0" and the field. Floats use the same pairs for 1.0 and 0.0, but compact fixed-point
// swaps them: "10" is one and "11" is zero. Fixed-point takes integer bits, then fraction bits:
// 0.3 with 4 fraction bits is 4.8, stored as 5 and read as 5 / 16 = 0.3125.
const BitCase kBitCases[] = {
    {"CompactIntOne", [](cBitStream& s) { s.WriteInt(1, 32, true); }, "11",
     [](cBitStream& s) { int32_t v = -7; s.ReadInt(&v, 32, true); EXPECT_EQ(v, 1); }},
    {"CompactIntZero", [](cBitStream& s) { s.WriteInt(0, 32, true); }, "10",
     [](cBitStream& s) { uint32_t v = 7; s.ReadUInt(&v, 32, true); EXPECT_EQ(v, 0u); }},
    {"CompactIntTwo", [](cBitStream& s) { s.WriteInt(2, 32, true); }, "0" + Field(2, 32),
     [](cBitStream& s) { int32_t v; s.ReadInt(&v, 32, true); EXPECT_EQ(v, 2); }},
    {"CompactIgnoredBelowThreeBits", [](cBitStream& s) { s.WriteInt(1, 2, true); }, "10",
     [](cBitStream& s) { uint32_t v; s.ReadUInt(&v, 2, true); EXPECT_EQ(v, 1u); }},
    {"FourOnesSignedAndUnsigned",
     [](cBitStream& s) { s.WriteInt(15, 4, false); s.WriteInt(-1, 4, false); }, "11111111",
     [](cBitStream& s) {
         // The same four ones give -1 or 15: the signed read extends the field's top bit, the
         // unsigned one does not.
         int32_t v; uint32_t u;
         s.ReadInt(&v, 4, false); s.ReadUInt(&u, 4, false);
         EXPECT_EQ(v, -1); EXPECT_EQ(u, 15u);
     }},
    {"CompactNegativeIsFullField", [](cBitStream& s) { s.WriteInt(-1, 5, true); }, "0" + Field(31, 5),
     [](cBitStream& s) { int32_t v; s.ReadInt(&v, 5, true); EXPECT_EQ(v, -1); }},
    {"NarrowForms",
     [](cBitStream& s) { s.WriteInt(-3, 8, false); s.WriteInt(200, 8, false); s.WriteInt(-2, 16, true); s.WriteInt(65535, 16, false); },
     Field(uint8_t(-3), 8) + Field(200, 8) + "0" + Field(uint16_t(-2), 16) + Field(65535, 16),
     [](cBitStream& s) {
         // 200 and 65535 have the top bit of their field set, so they need the unsigned reads to
         // come back unchanged.
         int8_t a; uint8_t b; int16_t c; uint16_t d;
         s.ReadInt8(&a, 8, false); s.ReadUInt8(&b, 8, false); s.ReadInt16(&c, 16, true); s.ReadUInt16(&d, 16, false);
         EXPECT_EQ(a, -3); EXPECT_EQ(b, 200); EXPECT_EQ(c, -2); EXPECT_EQ(d, 65535);
     }},
    {"FixedPointThree", [](cBitStream& s) { s.WriteFixed(0.3f, 2, 4, false); }, Field(5, 6),
     [](cBitStream& s) { float v; s.ReadFixed(&v, 2, 4, false); EXPECT_EQ(v, 0.3125f); }},
    {"FixedMinusPointThree", [](cBitStream& s) { s.WriteFixed(-0.3f, 2, 4, false); }, Field(uint32_t(-5), 6),
     [](cBitStream& s) { float v; s.ReadFixed(&v, 2, 4, false); EXPECT_EQ(v, -0.3125f); }},
    {"FixedCompactOne", [](cBitStream& s) { s.WriteFixed(1.0f, 2, 4, true); }, "10",
     [](cBitStream& s) { float v; s.ReadFixed(&v, 2, 4, true); EXPECT_EQ(v, 1.0f); }},
    {"FixedCompactZero", [](cBitStream& s) { s.WriteFixed(0.01f, 2, 4, true); }, "11",
     [](cBitStream& s) { float v = 5; s.ReadFixed(&v, 2, 4, true); EXPECT_EQ(v, 0.0f); }},
    {"FixedCompactOther", [](cBitStream& s) { s.WriteFixed(-1.5f, 14, 11, true); }, "0" + Field(uint32_t(-3072), 25),
     [](cBitStream& s) { float v; s.ReadFixed(&v, 14, 11, true); EXPECT_EQ(v, -1.5f); }},
    // Half away from zero on the float product; adding 0.5 would round 0.49999997 up.
    {"FixedRoundsHalfAwayFromZero",
     [](cBitStream& s) { s.WriteFixed(2.5f, 4, 0, false); s.WriteFixed(-2.5f, 4, 0, false); s.WriteFixed(0.49999997f, 4, 0, false); },
     Field(3, 4) + Field(uint32_t(-3), 4) + Field(0, 4),
     [](cBitStream& s) {
         // With no fraction bits the scale is 1, so these are the stored integers themselves.
         float a, b, c;
         s.ReadFixed(&a, 4, 0, false); s.ReadFixed(&b, 4, 0, false); s.ReadFixed(&c, 4, 0, false);
         EXPECT_EQ(a, 3.0f); EXPECT_EQ(b, -3.0f); EXPECT_EQ(c, 0.0f);
     }},
    // NaN, infinities and values beyond the i32 range convert to 0x80000000.
    {"FixedOutOfRange",
     [](cBitStream& s) {
         s.WriteFixed(std::numeric_limits<float>::quiet_NaN(), 16, 16, false);
         s.WriteFixed(std::numeric_limits<float>::infinity(), 8, 0, false);
         s.WriteFixed(1e30f, 16, 16, false);
     },
     Field(0x80000000u, 32) + Field(0, 8) + Field(0x80000000u, 32),
     [](cBitStream& s) {
         float v;
         // 0x80000000 read as a signed 32-bit field is -2147483648, and divided by 65536 that is
         // -32768.
         s.ReadFixed(&v, 16, 16, false); EXPECT_EQ(v, -32768.0f);
         // The 8-bit field received just the low byte of 0x80000000, which is 0, so infinity comes
         // back as zero.
         s.ReadFixed(&v, 8, 0, false); EXPECT_EQ(v, 0.0f);
         s.ReadFixed(&v, 16, 16, false); EXPECT_EQ(v, -32768.0f);
     }},
    {"FloatCompactOne", [](cBitStream& s) { s.WriteFloat(1.0f, true); }, "11",
     [](cBitStream& s) { float v; s.ReadFloat(&v, true); EXPECT_EQ(v, 1.0f); }},
    {"FloatCompactZero", [](cBitStream& s) { s.WriteFloat(0.0f, true); }, "10",
     [](cBitStream& s) { float v = 3; s.ReadFloat(&v, true); EXPECT_EQ(v, 0.0f); }},
    {"FloatFull", [](cBitStream& s) { s.WriteFloat(2.5f, true); s.WriteFloat(1.0f, false); },
     "0" + Field(0x40200000u, 32) + Field(0x3F800000u, 32),
     [](cBitStream& s) {
         // The second write is not compact, so 1.0 takes its whole 32-bit pattern with no flag in
         // front.
         float a, b;
         s.ReadFloat(&a, true); s.ReadFloat(&b, false);
         EXPECT_EQ(a, 2.5f); EXPECT_EQ(b, 1.0f);
     }},
    {"CompactUInt32",
     [](cBitStream& s) { WriteCompactUInt32(s, 1); WriteCompactUInt32(s, 0xFFFFFFFFu); },
     "11" + ("0" + Field(0xFFFFFFFFu, 32)),
     [](cBitStream& s) {
         // All ones is written as unsigned and read as signed: both compact forms share one
         // layout, and only the reader's type decides between 4294967295 and -1.
         uint32_t a; int32_t b;
         ReadCompactUInt32(s, &a); ReadCompactInt32(s, &b);
         EXPECT_EQ(a, 1u); EXPECT_EQ(b, -1);
     }},
    {"GuidWordsCompact",
     [](cBitStream& s) { cGUID id{0, 0x12345678u}; id.WriteBits(s); },
     "10" + ("0" + Field(0x12345678u, 32)),
     [](cBitStream& s) { cGUID id{7, 7}; id.ReadBits(s); EXPECT_EQ(id, (cGUID{0, 0x12345678u})); }},
    {"NameKeyAsString",
     [](cBitStream& s) { cNameKey key; key.SetText("ab"); key.WriteBits(s); },
     "0" + Field(2, 16) + Chars("ab", 8),
     [](cBitStream& s) {
         // The key starts with other text, so the read has to replace text, length and hash
         // together.
         cNameKey key; key.SetText("old");
         EXPECT_TRUE(key.ReadBits(s));
         EXPECT_STREQ(key.text, "ab"); EXPECT_EQ(key.length, 2); EXPECT_EQ(key.hash, 0x03CD);
     }},
    {"NameKeyTakesPeerTextAsItIs",  // never a format: conversions arrive as characters
     [](cBitStream& s) { s.WriteString("%s%n%x"); },
     "0" + Field(6, 16) + Chars("%s%n%x", 8),
     [](cBitStream& s) {
         cNameKey key; EXPECT_TRUE(key.ReadBits(s));
         cNameKey expected; expected.SetText("%s%n%x");
         EXPECT_STREQ(key.text, "%s%n%x"); EXPECT_TRUE(key.IsEqual(expected));
     }},
    {"NameKeyCutsLongPeerText",
     [](cBitStream& s) { s.WriteString("abcdefghijklmnopqrstuvwxy"); },
     "0" + Field(25, 16) + Chars("abcdefghijklmnopqrstuvwxy", 8),
     [](cBitStream& s) {
         // Only 19 of the 25 characters are kept, but all 25 must be consumed, or the end position
         // would differ from the writer's and whatever follows the key would be misread.
         cNameKey key; key.ReadBits(s);
         EXPECT_STREQ(key.text, "abcdefghijklmnopqrs"); EXPECT_EQ(key.length, 19);
     }},
    {"EmptyString", [](cBitStream& s) { s.WriteString(""); }, "10",
     [](cBitStream& s) { char t[4] = "abc"; s.ReadString(t, 4); EXPECT_STREQ(t, ""); }},
    {"NullStringIsEmpty", [](cBitStream& s) { s.WriteString(nullptr); s.WriteWideString(nullptr); }, "1010",
     [](cBitStream& s) {
         // The buffers start with text in them, so an empty result shows that the terminator was
         // really written.
         char t[4] = "abc"; char16_t w[2] = u"q";
         s.ReadString(t, 4); s.ReadWideString(w, 2);
         EXPECT_STREQ(t, ""); EXPECT_EQ(w[0], 0);
     }},
    {"OneCharacterString", [](cBitStream& s) { s.WriteString("A"); }, "11" + Field('A', 8),
     [](cBitStream& s) { char t[4]; s.ReadString(t, 4); EXPECT_STREQ(t, "A"); }},
    {"LongString", [](cBitStream& s) { s.WriteString(k300.c_str()); }, "0" + Field(300, 16) + Chars(k300, 8),
     [](cBitStream& s) { char t[301]; s.ReadString(t, 301); EXPECT_EQ(std::string(t), k300); }},
    {"WideString", [](cBitStream& s) { s.WriteWideString(u"\u20ACz"); }, "0" + Field(2, 16) + Field(0x20AC, 16) + Field('z', 16),
     [](cBitStream& s) {
         // The length counts 16-bit units, two here, and each unit takes 16 bits.
         char16_t t[8]; s.ReadWideString(t, 8);
         EXPECT_EQ(std::u16string(t), u"\u20ACz");
     }},
    {"BytesAlignFirst",
     [](cBitStream& s) { s.WriteInt(5, 3, false); const uint8_t b[2] = {0xAB, 0x01}; s.WriteBytes(2, b); },
     Field(5, 3) + "10011" + Field(0xAB, 8) + Field(0x01, 8),  // skipped bits keep the filler
     [](cBitStream& s) {
         // After three bits the byte block moves on to bit 8. Bits 3 to 7 are stepped over, not
         // cleared, so they still show the filler: 0xCC is "00110011" in stream order, and its
         // last five are "10011".
         uint32_t v; uint8_t b[2];
         s.ReadUInt(&v, 3, false); s.ReadBytes(2, b);
         EXPECT_EQ(v, 5u); EXPECT_EQ(b[0], 0xAB); EXPECT_EQ(b[1], 0x01);
     }},
    {"RawBits",
     [](cBitStream& s) { s.WriteBit(true); const uint8_t b[2] = {0x5A, 0xFF}; s.WriteBits(b, 11); },
     "1" + Field(0x5A, 8) + Field(0x7, 3),
     [](cBitStream& s) {
         // The run of 11 bits starts at bit 1, so both source bytes straddle byte boundaries in
         // the stream. Filling b with 0xEE first shows that the read clears the five unused bits
         // of the second byte.
         uint8_t bit; uint8_t b[2] = {0xEE, 0xEE};
         s.ReadBit(&bit); s.ReadBits(b, 11);
         EXPECT_EQ(bit, 1); EXPECT_EQ(b[0], 0x5A); EXPECT_EQ(b[1], 0x07);  // bits above the field are 0
     }},
};

class BitVectors : public testing::TestWithParam<BitCase> {};

// The layout is checked against the table before anything is read, so a writer and a reader that
// share the same mistake cannot hide it by agreeing with each other.
TEST_P(BitVectors, StoresBitsAndRoundTrips) {
    const BitCase& c = GetParam();
    std::vector<uint8_t> buffer(512, 0xCC);  // filler shows bits that were not written
    cBitStream writer(buffer.data(), int32_t(buffer.size()));
    c.write(writer);
    EXPECT_FALSE(writer.overflow);
    EXPECT_EQ(StoredBits(writer), c.bits);

    // The reader gets the whole buffer, so reading too far would not set overflow here; the
    // position check catches it.
    cBitStream reader(buffer.data(), int32_t(buffer.size()));
    c.readBack(reader);
    EXPECT_EQ(reader.position, writer.position);
    EXPECT_FALSE(reader.overflow);
}

INSTANTIATE_TEST_SUITE_P(cBitStream, BitVectors, testing::ValuesIn(kBitCases),
                         [](const testing::TestParamInfo<BitCase>& info) { return std::string(info.param.name); });

// A string longer than its destination is cut but still counts as a successful read. Four chars
// leave room for "012" and the terminator.
TEST(cBitStream, ReadStringKeepsSizeMinusOneAndConsumesAll) {
    uint8_t buffer[32] = {};
    cBitStream writer(buffer, sizeof buffer);
    writer.WriteString("0123456789");
    // This marker follows the ten characters and reads as 6 only if the cut string was consumed to
    // its end.
    writer.WriteInt(6, 3, false);
    cBitStream reader(buffer, sizeof buffer);
    char text[4];
    EXPECT_TRUE(reader.ReadString(text, 4));
    EXPECT_STREQ(text, "012");
    uint32_t after;
    reader.ReadUInt(&after, 3, false);
    EXPECT_EQ(after, 6u);

    char16_t wide[3];
    cBitStream wideStream(buffer, sizeof buffer);
    wideStream.WriteWideString(u"abcd");
    cBitStream wideReader(buffer, sizeof buffer);
    wideReader.ReadWideString(wide, 3);
    EXPECT_EQ(std::u16string(wide), u"ab");
    EXPECT_EQ(wideReader.position, wideStream.position);
}

TEST(cBitStream, WriteOverflowStoresNothingButAdvances) {
    uint8_t buffer[2] = {0, 0};
    // The stream owns just the first byte; the second is there to show a store past the end.
    cBitStream s(buffer, 1);
    s.position = 8;
    s.WriteBit(true);
    EXPECT_TRUE(s.overflow);
    EXPECT_EQ(s.position, 9);
    EXPECT_EQ(buffer[1], 0);

    // Once overflowed, nothing more is stored, even where it would fit.
    s.position = 0;
    // Moving the position back does not clear the overflow state. The write would fit in bits 0 to
    // 7, yet it only advances the position.
    s.WriteInt(0xFF, 8, false);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(s.position, 8);

    // A field that would end past the buffer is not stored at all.
    cBitStream t(buffer, 1);
    t.WriteInt(3, 2, false);
    // Bits 2 to 8 would be needed and the stream ends after bit 7. No part of the field may
    // appear, so the byte keeps the 3 from the field before.
    t.WriteInt(0x7F, 7, false);
    EXPECT_TRUE(t.overflow);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_EQ(t.position, 9);

    cBitStream u(buffer, 1);
    u.WriteBit(true);
    const uint8_t bytes[1] = {0xFF};
    // The block first aligns from bit 1 to bit 8 and then counts its own eight bits, so the
    // position ends at 16 although nothing was stored.
    u.WriteBytes(1, bytes);
    EXPECT_TRUE(u.overflow);
    EXPECT_EQ(u.position, 16);
}

// Reads past the end deliver zeros for the missing bits, set the overflow
// byte and leave the position at the end.
struct TruncatedCase {
    const char* name;
    // Returns the result of the stream's read, which must be false; the lambda checks the
    // delivered value itself.
    std::function<bool(cBitStream&)> read;
};

// In stream order the two bytes are "1111000000001111". CompactInt starts at bit 15, finds the
// flag 1 and misses the value bit, so the result is 0. Fixed starts at bit 12 and gets four ones
// of its eight bits: 15 / 4 = 3.75.
const TruncatedCase kTruncated[] = {
    {"Bit", [](cBitStream& s) { s.position = 16; uint8_t b = 9; bool ok = s.ReadBit(&b); EXPECT_EQ(b, 0); return ok; }},
    {"IntKeepsBitsThatExist", [](cBitStream& s) { uint32_t v; bool ok = s.ReadUInt(&v, 32, false); EXPECT_EQ(v, 0xF00Fu); return ok; }},
    {"CompactInt", [](cBitStream& s) { s.position = 15; int32_t v = 5; bool ok = s.ReadInt(&v, 32, true); EXPECT_EQ(v, 0); return ok; }},
    {"Float", [](cBitStream& s) { s.position = 16; float v = 5; bool ok = s.ReadFloat(&v, false); EXPECT_EQ(v, 0.0f); return ok; }},
    {"Fixed", [](cBitStream& s) { s.position = 12; float v = 5; bool ok = s.ReadFixed(&v, 6, 2, false); EXPECT_EQ(v, 3.75f); return ok; }},
    {"RawBits", [](cBitStream& s) { uint8_t b[3] = {1, 2, 3}; bool ok = s.ReadBits(b, 20); EXPECT_EQ(b[0], 0x0F); EXPECT_EQ(b[1], 0xF0); EXPECT_EQ(b[2], 0); return ok; }},
    {"BytesZeroFilled", [](cBitStream& s) {
         // Aligning moves from bit 3 to byte 1, so 0xF0 is the one byte that exists and the other
         // three become zero.
         s.position = 3;
         uint8_t b[4] = {9, 9, 9, 9};
         bool ok = s.ReadBytes(4, b);
         EXPECT_EQ(b[0], 0xF0); EXPECT_EQ(b[1], 0); EXPECT_EQ(b[3], 0);
         return ok; }},
    {"Guid", [](cBitStream& s) {
         // Bits 14 and 15 are "11", a complete compact 1 for the first word. The second word finds
         // no bits at all and becomes 0.
         s.position = 14;
         cGUID id{5, 5};
         bool ok = id.ReadBits(s);
         EXPECT_EQ(id, (cGUID{1, 0}));
         return ok; }},
};

void PrintTo(const TruncatedCase& c, std::ostream* os) { *os << c.name; }

class TruncatedReads : public testing::TestWithParam<TruncatedCase> {};

TEST_P(TruncatedReads, DeliverZerosAndStopAtEnd) {
    // Two bytes, 0x0F 0xF0; a third byte exists but lies outside the stream.
    uint8_t buffer[3] = {0x0F, 0xF0, 0xAA};
    cBitStream s(buffer, 2);
    EXPECT_FALSE(GetParam().read(s));
    EXPECT_TRUE(s.overflow);
    // A failed read stops at the end of the stream, while a failed write goes on advancing past
    // it.
    EXPECT_EQ(s.position, 16);
}

INSTANTIATE_TEST_SUITE_P(cBitStream, TruncatedReads, testing::ValuesIn(kTruncated),
                         [](const testing::TestParamInfo<TruncatedCase>& info) { return std::string(info.param.name); });

TEST(cBitStream, HostileStringLengthIsBounded) {
    // Length 65535 (compact form: 0, then 16 ones) followed by a few characters.
    std::vector<uint8_t> buffer(10, 0);
    cBitStream writer(buffer.data(), 10);
    // The flag and the length take 17 bits and the seven characters 56, so 73 of the 80 bits are
    // used and the length promises far more than the buffer holds.
    writer.WriteInt(0xFFFF, 16, true);
    for (int i = 0; i < 7; ++i) {
        writer.WriteInt('a' + i, 8, false);
    }
    ASSERT_FALSE(writer.overflow);

    // Size 4 cuts the text to "abc"; size 100 has room for more than arrived, and the text ends
    // after "abcdefg" because missing bits read as zeros. Both reads still run to the end of the
    // stream and fail.
    for (int32_t size : {4, 100}) {
        cBitStream reader(buffer.data(), 10);
        std::vector<char> text(size, 'z');
        EXPECT_FALSE(reader.ReadString(text.data(), size));
        EXPECT_TRUE(reader.overflow);
        EXPECT_EQ(reader.position, 80);
        EXPECT_EQ(std::string(text.data()), std::string("abcdefg").substr(0, size - 1));
    }

    cBitStream wide(buffer.data(), 10);
    char16_t wideText[40];
    EXPECT_FALSE(wide.ReadWideString(wideText, 40));
    // A length below 40 shows that a terminator lies inside the array.
    EXPECT_LT(std::char_traits<char16_t>::length(wideText), 40u);
    EXPECT_EQ(wide.position, 80);
}

// The second and third arguments are the first bit and the bit after the last, not a start and a
// count.
TEST(Crc32OfBits, StepsOverBitsThenOneMoreByte) {
    const uint8_t bytes[4] = {'a', 'b', 'c', 0};
    // Whole bytes from bit 0: the same as Crc32 over the bytes and one 0 byte.
    EXPECT_EQ(Crc32OfBits(bytes, 0, 24, 0xFFFFFFFFu), Crc32(bytes, 4, 0xFFFFFFFFu));
    // Five bits left over: the last step takes them as a byte.
    const uint8_t tail[2] = {'a', 'b' & 0x1F};
    EXPECT_EQ(Crc32OfBits(bytes, 0, 13, 0x1234u), Crc32(tail, 2, 0x1234u));
    // An unaligned start crosses byte boundaries.
    const uint8_t shifted[2] = {uint8_t((bytes[0] >> 3) | (bytes[1] << 5)), 0};
    // Bits 3 to 10 form one byte: the upper five bits of bytes[0] with the lower three of bytes[1]
    // above them. No bits remain, so the extra step takes a zero byte.
    EXPECT_EQ(Crc32OfBits(bytes, 3, 11, 7u), Crc32(shifted, 2, 7u));
    // An empty range returns the seed as it came, without even the extra step.
    EXPECT_EQ(Crc32OfBits(bytes, 5, 5, 0xABCDu), 0xABCDu);
}

// Each call that has new bits ends with the extra step of Crc32OfBits, so the same content gives
// another value when it is split differently. Two sides that compare checksums must call GetCrc at
// the same positions.
TEST(cBitStream, RunningCrcDependsOnCallPoints) {
    auto build = [](uint8_t* buffer, bool splitEarly, bool tracking) {
        cBitStream s(buffer, 16, tracking);
        s.WriteInt(0x5A5, 12, false);
        if (splitEarly) {
            // Called for its effect on the running value: it closes a first run at bit 12.
            s.GetCrc();
        }
        s.WriteString("crc");
        return s.GetCrc();
    };
    uint8_t a[16] = {}, b[16] = {}, c[16] = {}, d[16] = {};
    const uint32_t first = build(a, true, true);
    EXPECT_EQ(build(b, true, true), first);
    EXPECT_NE(build(c, false, true), first);
    EXPECT_EQ(build(d, true, false), 0xFFFFFFFFu);  // tracking off: untouched

    // A call without new bits leaves the running value alone.
    cBitStream s(a, 16, true);
    s.WriteBit(true);
    const uint32_t once = s.GetCrc();
    EXPECT_EQ(s.GetCrc(), once);
    EXPECT_EQ(once, Crc32OfBits(a, 0, 1, 0xFFFFFFFFu));
}

}  // namespace

// The integer bits include the sign, so with 10 of them and 10 fraction bits the range is -512 to
// 512 - 1/1024. The function returns true when it had to change the value; the exact lower limit
// does not count as clamped, and NaN becomes 0 and does.
TEST(cBitStream, SaturatedFixedPointClampsToTheFieldInsteadOfWrapping) {
    const struct {
        float value;
        int32_t integerBits;
        float expected;
        bool clamped;
    } cases[] = {
        {9000.0f, 14, 8192.0f - 1.0f / 1024.0f, true},
        {-9000.0f, 14, -8192.0f, true},
        {600.0f, 10, 512.0f - 1.0f / 1024.0f, true},
        {511.9995f, 10, 512.0f - 1.0f / 1024.0f, true},  // would round past the top
        {-512.0f, 10, -512.0f, false},
        {-37.25f, 14, -37.25f, false},
        {std::nanf(""), 10, 0.0f, true},
    };
    // 511.9995f is really 512 - 1/2048. Times 1024 that is 524287.5, which rounds away from zero
    // to 524288, one above the largest field value 524287. The limit therefore has to hold after
    // rounding, not just before it.
    for (const auto& c : cases) {
        uint8_t buffer[8] = {};
        cBitStream out(buffer, sizeof buffer);
        EXPECT_EQ(out.WriteFixedSaturated(c.value, c.integerBits, 10, false), c.clamped) << c.value;
        cBitStream in(buffer, sizeof buffer);
        float read = 1.0f;
        ASSERT_TRUE(in.ReadFixed(&read, c.integerBits, 10, false));
        EXPECT_EQ(read, c.expected) << c.value;
    }
    // Plain WriteFixed keeps the low bits: the reason for the clamp.
    uint8_t buffer[8] = {};
    cBitStream out(buffer, sizeof buffer);
    out.WriteFixed(600.0f, 10, 10, false);
    cBitStream in(buffer, sizeof buffer);
    float read = 0.0f;
    ASSERT_TRUE(in.ReadFixed(&read, 10, 10, false));
    // 600 * 1024 = 614400 has the top bit of the 20-bit field set, so it reads as 614400 - 1048576
    // = -434176, and that divided by 1024 is -424.
    EXPECT_EQ(read, -424.0f);
}

namespace {

// The plain form of the stream: one bit at a time into bytes that start
// zeroed, with the overflow rule; the stream's word stores must match it.
struct BitModel {
    std::vector<uint8_t> bytes;
    int64_t position = 0;
    bool overflow = false;

    // n may be at most 64 when the field fits, as value is shifted by each bit index. The position
    // advances whether or not the bits were stored, as in the stream.
    void Put(uint64_t value, int64_t n) {
        if (overflow || position + n > int64_t(bytes.size()) * 8) {
            overflow = true;
        } else {
            for (int64_t i = 0; i < n; ++i) {
                const int64_t k = position + i;
                const uint8_t bit = uint8_t(1u << (k % 8));
                // Zeros are written as well as ones, so a field rewritten after a jump back fully
                // replaces the old bits.
                bytes[k / 8] = ((value >> i) & 1u) ? uint8_t(bytes[k / 8] | bit) : uint8_t(bytes[k / 8] & ~bit);
            }
        }
        position += n;
    }
    // Bits past the end are left at zero, the same rule that the stream's reads follow.
    uint32_t Get(int64_t at, int64_t n) const {
        uint32_t value = 0;
        for (int64_t i = 0; i < n && at + i < int64_t(bytes.size()) * 8; ++i) {
            value |= uint32_t((bytes[(at + i) / 8] >> ((at + i) % 8)) & 1u) << i;
        }
        return value;
    }
};

// A seeded table of mixed writes: fields of 0 to 32 bits at every offset,
// raw bit runs, byte blocks, jumps back (a rewritten field must keep the
// bits around it) and writes that run into the end of the buffer.
struct Op {
    int kind;  // 0 field, 1 bit run, 2 bytes, 3 jump back, 4 compact field
    uint32_t value;
    // Counts bits for fields, compact fields and runs, and bytes for blocks; a jump takes its
    // distance from value instead.
    int32_t n;
    std::vector<uint8_t> raw;
};

std::vector<Op> MixedWrites(uint32_t seed, int count) {
    std::vector<Op> ops;
    auto next = [&seed] { seed = seed * 1664525u + 1013904223u; return seed; };
    for (int i = 0; i < count; ++i) {
        Op op{int(next() % 16), next() ^ (next() << 16), 0, {}};
        // Of the 16 equally weighted draws, 0 to 7 become plain fields, 8 to 10 compact fields, 11
        // and 12 bit runs, 13 and 14 byte blocks, and 15 a jump back.
        op.kind = op.kind < 8 ? 0 : op.kind < 11 ? 4 : op.kind < 13 ? 1 : op.kind < 15 ? 2 : 3;
        // A random 32-bit value is hardly ever 0 or 1, so about half of the compact fields are
        // forced there to exercise the short form.
        if (op.kind == 4 && next() % 2 == 0) op.value &= 1u;  // the small form
        op.n = op.kind == 0 || op.kind == 4 ? int32_t(next() % 33) : op.kind == 1 ? int32_t(next() % 80) : int32_t(next() % 12);
        // Twelve bytes cover the longest run, 79 bits, and the longest block, 11 bytes.
        for (int b = 0; b < 12; ++b) op.raw.push_back(uint8_t(next() >> 24));
        ops.push_back(op);
    }
    return ops;
}

TEST(cBitStream, WordStoresMatchThePlainBitForm) {
    for (int32_t size : {3, 9, 17, 64, 300}) {
        const std::vector<Op> ops = MixedWrites(uint32_t(size) * 7919u, 400);
        BitModel model{std::vector<uint8_t>(size_t(size), 0)};
        std::vector<uint8_t> zeroed(size_t(size), 0);
        std::vector<uint8_t> dirty(size_t(size), 0xA5);  // bound uncleared: must read as zeros
        cBitStream plain(zeroed.data(), size);
        cBitStream uncleared;
        uncleared.InitUncleared(dirty.data(), size);
        std::vector<int64_t> starts;
        for (size_t i = 0; i < ops.size(); ++i) {
            const Op& op = ops[i];
            starts.push_back(model.position);
            // Both streams take the operation before the model does, because the jump computes its
            // target from the model's old position.
            for (cBitStream* s : {&plain, &uncleared}) {
                if (op.kind == 0) s->WriteInt(int32_t(op.value), op.n, false);
                if (op.kind == 4) s->WriteInt(int32_t(op.value), op.n, true);
                if (op.kind == 1) s->WriteBits(op.raw.data(), op.n);
                if (op.kind == 2) s->WriteBytes(op.n, op.raw.data());
                // Goes back by up to 47 bits and stops at 0.
                if (op.kind == 3) s->position = int32_t(model.position - int64_t(op.value % 48) < 0 ? 0 : model.position - op.value % 48);
            }
            if (op.kind == 0) model.Put(op.value, op.n);
            // Spells out the compact rule in plain bits: flag 1 and one value bit for 0 and 1,
            // flag 0 and the field for other values, and no flag at all below three bits.
            if (op.kind == 4 && op.n >= 3 && op.value <= 1) {
                model.Put(1, 1);
                model.Put(op.value, 1);
            } else if (op.kind == 4) {
                if (op.n >= 3) model.Put(0, 1);
                model.Put(op.value, op.n);
            }
            // The whole run is tested before it is split below. Otherwise the first 64 bits of a
            // longer run could fit and be stored although the run as a whole does not.
            if (op.kind == 1 && (model.overflow || model.position + op.n > int64_t(size) * 8)) {
                model.Put(0, op.n);  // a run that does not fit stores none of its bits
            } else if (op.kind == 1) {
                uint64_t bits = 0;
                // Puts raw[0] into the lowest bits on a little-endian machine, which is the order
                // in which the stream takes the bytes.
                std::memcpy(&bits, op.raw.data(), 8);
                if (op.n > 64) {
                    model.Put(bits, 64);
                    model.Put(op.raw[8] | (op.raw[9] << 8), op.n - 64);
                } else {
                    model.Put(bits, op.n);
                }
            }
            if (op.kind == 2) {
                // Rounds up to a byte boundary, so 13 becomes 16 and 16 stays. This happens even
                // for an empty block, which then cannot overflow.
                model.position = (model.position + 7) & ~int64_t(7);
                if (op.n > 0 && (model.overflow || model.position / 8 + op.n > size)) model.overflow = true;
                const int64_t at = model.position;
                for (int32_t b = 0; !model.overflow && b < op.n; ++b) model.Put(op.raw[size_t(b)], 8);
                // Set from the aligned start, since the loop stores nothing after an overflow but
                // the position must still move by the full length.
                model.position = at + int64_t(op.n) * 8;
            }
            if (op.kind == 3) model.position = model.position - int64_t(op.value % 48) < 0 ? 0 : model.position - op.value % 48;
            ASSERT_EQ(plain.position, model.position) << "size " << size << " op " << i;
            ASSERT_EQ(bool(plain.overflow), model.overflow) << "size " << size << " op " << i;
            if (model.overflow) break;  // nothing more is stored
        }
        EXPECT_EQ(zeroed, model.bytes) << "size " << size;
        // With the position at the end, the uncleared stream's content is the same.
        uncleared.position = plain.position = size * 8;
        // Called for its effect on the buffer: the junk in places that were never written has to
        // be zeroed before the bytes are compared.
        uncleared.Content();
        EXPECT_EQ(dirty, model.bytes) << "size " << size;

        // Reading back: fields of every width from where each write began.
        for (size_t i = 0; i < starts.size(); ++i) {
            const int32_t n = int32_t(ops[i].value % 33);
            cBitStream reader(zeroed.data(), size);
            reader.position = int32_t(starts[i]);
            uint32_t got = 0xDEADBEEFu;
            const bool ok = reader.ReadUInt(&got, n, false);
            EXPECT_EQ(got, model.Get(starts[i], n)) << "size " << size << " read " << i;
            EXPECT_EQ(ok, starts[i] + n <= int64_t(size) * 8);
            // The compact forms, decoded from the plain bits.
            reader.position = int32_t(starts[i]);
            // Gives 3 to 32 bits, since narrower fields have no compact form.
            const int32_t wide = 3 + int32_t(ops[i].value % 30);
            const bool small = model.Get(starts[i], 1) != 0;
            const uint32_t compactValue = small ? model.Get(starts[i] + 1, 1) : model.Get(starts[i] + 1, wide);
            // Two bits for the short form, otherwise the flag and the field. At the very end of
            // the buffer the missing flag counts as 0, so the read has to fail.
            const int64_t compactEnd = starts[i] + (small ? 2 : 1 + wide);
            uint32_t unsignedValue = 7;
            EXPECT_EQ(reader.ReadUInt(&unsignedValue, wide, true), compactEnd <= int64_t(size) * 8);
            EXPECT_EQ(unsignedValue, compactValue) << "size " << size << " read " << i;
            reader.position = int32_t(starts[i]);
            int32_t signedValue = 7;
            reader.ReadInt(&signedValue, wide, true);
            const bool negative = !small && ((compactValue >> (wide - 1)) & 1u) != 0;
            EXPECT_EQ(uint32_t(signedValue), negative ? compactValue | ~((1u << wide) - 1u) : compactValue);
            reader.position = int32_t(starts[i]);
            float real = 7.0f;
            reader.ReadFloat(&real, true);
            const uint32_t realBits = model.Get(starts[i] + 1, 32);
            // Compared as bit patterns, because random bits can form a NaN, which is unequal even
            // to itself.
            EXPECT_EQ(std::bit_cast<uint32_t>(real),
                      small ? std::bit_cast<uint32_t>(compactValue ? 1.0f : 0.0f) : realBits);

            // Eleven bytes hold the longest run read here, 80 bits.
            uint8_t run[11] = {};
            reader.position = int32_t(starts[i]);
            const int32_t bits = int32_t(ops[i].value % 81);
            reader.ReadBits(run, bits);
            for (int32_t k = 0; k < bits; ++k) {
                ASSERT_EQ((run[k / 8] >> (k % 8)) & 1, int(model.Get(starts[i] + k, 1))) << "read " << i << " bit " << k;
            }
        }
    }
}

TEST(cBitStream, UnclearedStreamReadsAndChecksumsAsZeroed) {
    uint8_t zeroed[16] = {}, dirty[16];
    std::memset(dirty, 0xFF, sizeof dirty);
    cBitStream plain(zeroed, 16, true);
    cBitStream uncleared;
    uncleared.InitUncleared(dirty, 16);
    // InitUncleared was not told to track a checksum, so tracking is switched on by hand to match
    // the plain stream.
    uncleared.crcEnabled = 1;
    for (cBitStream* s : {&plain, &uncleared}) {
        s->WriteInt(5, 3, false);
        s->position = 40;  // skipped, never written
        s->WriteBit(true);
        s->position = 70;
    }
    // Bits 3 to 39 and 41 to 69 were skipped over. The checksum must take them as zeros and not as
    // the 0xFF underneath.
    EXPECT_EQ(uncleared.GetCrc(), plain.GetCrc());
    uint32_t skipped = 1;
    uncleared.position = 3;
    EXPECT_TRUE(uncleared.ReadUInt(&skipped, 32, false));
    EXPECT_EQ(skipped, 0u);
    // Content() works up to the position, so it is put back after the read. 70 bits reach into the
    // ninth byte, and the comparison of nine bytes also covers the two bits behind the position.
    uncleared.position = 70;
    EXPECT_EQ(std::memcmp(uncleared.Content(), zeroed, 9), 0);
}

}  // namespace
