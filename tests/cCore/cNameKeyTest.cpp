/*
 * A cNameKey holds up to 19 characters in a 20-byte text, with their length and a 16-bit hash. The
 * tests fill keys through SetText, Format and Read, then check what IsEqual makes of them and
 * which bytes Write puts out. Numbered names also depend on the shared word generator, so that
 * test seeds it before drawing from it.
 */
#include "cCore/cNameKey.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cGUID.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cNamed.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

cNameKey Key(const char* text) {
    cNameKey key;
    key.SetText(text);
    return key;
}

}  // namespace

TEST(cNameKey, HashesFormatsAndCompares) {
    EXPECT_EQ(Key("ab").hash, 0x03CD);
    // 0xE9 is -23 as a signed char, and -23 * 7 is -161, which is 0xFF5F in 16 bits.
    EXPECT_EQ(Key("\xE9").hash, 0xFF5F);  // bytes are signed
    cNameKey longName;
    longName.Format("%s", "abcdefghijklmnopqrstuvwxy");  // 25 characters
    EXPECT_EQ(longName.length, 19);
    EXPECT_STREQ(longName.text, "abcdefghijklmnopqrs");
    // The texts differ only after the 19th character, so both keys hold the same cut text.
    EXPECT_TRUE(Key("abcdefghijklmnopqrsXYZ").IsEqual(Key("abcdefghijklmnopqrsUVW")));
    EXPECT_TRUE(Key("").IsEqual(Key(nullptr)));
    EXPECT_FALSE(Key("ab").IsEqual(Key("ba")));
    EXPECT_FALSE(Key("abcde").IsEqual(Key("abcdf")));
    cNameKey none;
    none.Format(nullptr);
    EXPECT_EQ(none.length, 0);
}

TEST(cNameKey, FormatRunsOnTheCoreFormatter) {
    cNameKey key;
    key.Format("%S-%03i", u"wide", 7);  // %S is wide text in a narrow format
    EXPECT_STREQ(key.text, "wide-007");
    key.Format("%n%.1f", 2.25);          // %n takes no argument and stays as it is
    // 2.25 is exact in binary, so rounding to one decimal is a tie, and it goes to the even digit
    // 2.
    EXPECT_STREQ(key.text, "%n2.2");
}

TEST(cNameKey, EqualLengthAndHashStillComparesBytes) {
    cNameKey ab = Key("ab");
    cNameKey forged = Key("xy");
    // Both texts have length 2, so with equal hashes nothing but the characters can tell the keys
    // apart.
    forged.hash = ab.hash;
    EXPECT_FALSE(ab.IsEqual(forged));
}

TEST(cNameKey, WritesTwentyEightBytes) {
    cMemoryStream stream;
    cChunkWriter writer(stream);
    Key("ab").Write(writer);
    // 28 bytes: a u32 of 20, the 20-byte text padded with 18 zeros, the length 2 and the hash
    // 0x03CD, low byte first.
    EXPECT_TRUE(kit::SameBytes(kit::FromHex("14000000 6162 x18 0200 CD03"), stream.Bytes()));
}

TEST(cNameKey, ReadClampsLengthAndKeepsStoredHash) {
    cMemoryStream stream(kit::Bytes().RawName("abcdefghijklmnopqrst", 40, 0x1234).Get());
    cChunkReader reader(stream);
    cNameKey key;
    key.Read(reader);
    EXPECT_TRUE(reader.IsOk());
    // The stored length 40 is cut to 19, which leaves the last of the 20 text bytes for the
    // terminator.
    EXPECT_EQ(key.length, 19);
    EXPECT_EQ(key.hash, 0x1234);
    EXPECT_EQ(key.text[19], 0);
    EXPECT_EQ(std::strlen(key.text), 19u);

    // Here the text runs on past its stored length of 2. The length wins, and the leftover "cdef"
    // must not disturb the comparison. The key is reused, so the earlier contents have to give way
    // too.
    cMemoryStream shortName(kit::Bytes().RawName("abcdef", 2, 0x03CD).Get());
    cChunkReader shortReader(shortName);
    key.Read(shortReader);
    EXPECT_STREQ(key.text, "ab");
    EXPECT_TRUE(key.IsEqual(Key("ab")));
}

TEST(cNamed, SetNameCopiesTextAsItIs) {
    cNamed named;
    // The percent signs must pass through as text; taken as a format, %s would look for an
    // argument that is not there.
    named.SetName("50%s%n");
    EXPECT_STREQ(named.name.text, "50%s%n");
    EXPECT_TRUE(named.name.IsEqual(Key("50%s%n")));
}

TEST(cNamed, SetNumberedNameReplacesTrailingDigits) {
    // The stem is what must remain in front of the two new digits. The long case keeps 17
    // characters, since 17 + 2 fills the limit of 19.
    struct Case { const char* text; std::string stem; };
    const Case kCases[] = {
        {"name12", "name"},
        {"abcdefghijklmnopqrstuvwxyzabcd", "abcdefghijklmnopq"},
        {"50%s", "50%s"},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // Seeding inside the loop gives each case the same first word, hence the same digits.
        SeedUniqueWord(0);
        cNamed named;
        named.SetNumberedName(c.text);
        std::string text = named.name.text;
        // Stops here on a wrong length, because substr below throws when the stem is longer than
        // the text.
        ASSERT_EQ(text.size(), c.stem.size() + 2);
        EXPECT_EQ(text.substr(0, c.stem.size()), c.stem);
        // The first word after seed 0 is 0x5208F10F: 11 modulo 100.
        EXPECT_EQ(text.substr(c.stem.size()), "11");
    }
}

TEST(cGUID, MakeGuidNamePrintsBothWords) {
    cGUID id{0x00000012, 0xABCDEF01};
    cNameKey name;
    MakeGuidName(&name, &id);
    EXPECT_STREQ(name.text, "00000012ABCDEF01");
    EXPECT_EQ(name.length, 16);
}
