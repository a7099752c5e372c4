/*
 * Checks string tables from the key of a single string up to the stored form of a whole table. A
 * key carries its slot in the low 16 bits and a unique part above, and a lookup compares the whole
 * key with the string in that slot before it applies an offset. The tests build small tables with
 * gaps, look strings up through the table and through references, and then read hand-made chunks
 * of several versions and damaged ones. Log lines are collected by the fixture, so a test can
 * count the complaints.
 */
#include "game/data/gcStringTable.h"

#include "cCore/cEntryRef.h"
#include "cCore/cMemoryStream.h"
#include "game/data/gcDataLog.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct StringTables : testing::Test {
    kit::DataKit kit;
    std::vector<std::string> lines;

    void SetUp() override {
        // The sink captures this fixture, so TearDown has to replace it before lines is destroyed.
        SetDataLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { SetDataLogSink({}); }

    static std::string Text(const gcStringRef& ref, bool allowAny = false, bool withName = true) {
        // Starting from "old" shows that ToString replaces the text and does not append to it.
        std::string text = "old";
        ref.ToString(text, allowAny, withName);
        return text;
    }
    // Gives a null string a text of its own, so that a mismatch prints readably and null is not
    // confused with an empty text.
    static std::u16string Wide(const gcString* string) { return string != nullptr ? string->GetText() : u"<null>"; }
};

TEST_F(StringTables, FindStringChecksTheKeysSlotBeforeItMoves) {
    // Slots: "Zero", empty, "Two", "Three", empty.
    gcStringTable* table = kit.Table("Menu", {u"Zero", nullptr, u"Two", u"Three", nullptr});
    const uint32_t two = table->GetStringRef(2).key;
    const struct {
        // The offset counts from the slot in the key: from "Two" in slot 2, -2 reaches slot 0.
        // Flipping 0x00040000 leaves the slot bits alone but changes the unique part, so the key
        // matches no string. The key for slot 1 with offset 1 would land on "Two", as would key 0
        // with offset 2, yet both fail because the starting slot does not hold that key.
        uint32_t key;
        int32_t offset;
        const char16_t* text;  // null: none
    } cases[] = {
        {two, -1, nullptr},   // the empty slot before
        {two, 0, u"Two"},
        {two, 1, u"Three"},
        {two, 2, nullptr},    // the empty slot after
        {two, 3, nullptr},    // past the end
        {two, -2, u"Zero"},
        {two, -3, nullptr},   // below 0
        {two ^ 0x00040000u, 0, nullptr},  // another unique part, also at offset 0
        {two ^ 0x00040000u, 1, nullptr},
        {(two & ~0xFFFFu) | 1u, 1, nullptr},  // the key's slot is empty
        {0, 2, nullptr},
    };
    for (const auto& c : cases) {
        const gcString* found = table->FindString(c.key, c.offset);
        EXPECT_EQ(Wide(found), c.text != nullptr ? c.text : u"<null>") << c.offset;
        // A reference must find the very same object as the table, or null in the same cases.
        EXPECT_EQ(gcStringRef(table->GetHandle(), c.key).FindString(c.offset), found);
    }
}

TEST_F(StringTables, ReferencesToEmptySlotsAndPastTheEnd) {
    gcStringTable* table = kit.Table("Menu", {u"Zero", nullptr, u"Two"});
    const gcStringRef empty = table->GetStringRef(1);
    EXPECT_EQ(empty.container, table->GetHandle());
    // A reference to an empty slot still names its table but has key 0, which prints as none or
    // any depending on the flag.
    EXPECT_EQ(empty.key, 0u);
    EXPECT_EQ(Text(empty), "Menu.<none>");
    EXPECT_EQ(Text(empty, true), "Menu.<any>");
    EXPECT_EQ(table->GetStringRef(7).key, 0u);

    const gcStringRef last = table->GetStringRef(2);
    // Stepping past the end or onto an empty slot keeps the table and drops the key to 0, so the
    // result cannot be used to step back.
    const gcStringRef past = last.Offset(1);
    EXPECT_EQ(past.container, table->GetHandle());
    EXPECT_EQ(past.key, 0u);
    EXPECT_EQ(last.Offset(-2).key, table->GetStringRef(0).key);
    EXPECT_EQ(last.Offset(-1).key, 0u);  // the empty slot
    EXPECT_EQ(gcStringRef{}.Offset(0).container.value, 0u);
    EXPECT_EQ(Text(last), "Menu.Two");
    EXPECT_EQ(Text(last, false, false), "Two");
    // Adding 0x20000 changes the unique part and keeps slot 2. The slot is filled, but the key
    // does not match, so the name is shown as unknown.
    EXPECT_EQ(Text(gcStringRef(table->GetHandle(), last.key + 0x20000u)), "Menu.???");
}

TEST_F(StringTables, SetStringTextCreatesAndDeletes) {
    SeedUniqueWord(77);
    gcStringTable* table = kit.Table("Menu", {});
    // Writing to slot 2 of an empty table grows it to three slots and leaves 0 and 1 empty.
    const uint32_t key = table->SetStringText(2, u"Late");
    EXPECT_EQ(table->GetStringCount(), 3);
    // The returned key has four parts: the slot in bits 0 to 15, a set bit 16, a nonzero unique
    // part in bits 17 to 30, and a clear bit 31.
    EXPECT_EQ(key & 0xFFFFu, 2u);
    EXPECT_NE(key & 0x10000u, 0u);
    EXPECT_NE(key & 0x7FFE0000u, 0u);
    EXPECT_EQ(key & 0x80000000u, 0u);
    EXPECT_EQ(Wide(table->FindString(key, 0)), u"Late");
    EXPECT_EQ(table->GetString(2)->owner, table);
    // The key survives a change of text, so references held elsewhere still find the string.
    EXPECT_EQ(table->SetStringText(2, u"Later"), key);  // the string stays, the text changes
    EXPECT_EQ(Wide(table->GetString(2)), u"Later");

    // An empty text deletes the string but keeps the slot, so the count stays 3 and later strings
    // would not shift.
    EXPECT_EQ(table->SetStringText(2, u""), 0u);
    EXPECT_EQ(table->GetString(2), nullptr);
    EXPECT_EQ(table->SetStringText(1, nullptr), 0u);  // empty on an empty slot
    EXPECT_EQ(table->GetString(1), nullptr);
    EXPECT_EQ(table->GetStringCount(), 3);

    // Slot 0x10000 no longer fits into the 16 slot bits of a key. It and -1 are refused with one
    // log line each, and the table does not grow.
    EXPECT_EQ(table->SetStringText(0x10000, u"Beyond"), 0u);
    EXPECT_EQ(table->SetStringText(-1, u"Before"), 0u);
    EXPECT_EQ(table->GetStringCount(), 3);
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(StringTables, DisplayNamesKeepTheLowBytesOf79Characters) {
    gcString string;
    std::u16string longText(100, u'x');
    longText[0] = u'\u0141';  // its low byte is 0x41
    string.SetText(longText.c_str());
    char name[128];
    // The filler makes a missing terminator visible. The expected name is 79 characters, "A" from
    // the low byte of 0x0141 and 78 times "x", followed by the 0.
    std::memset(name, '#', sizeof(name));
    string.GetDisplayName(name);
    EXPECT_EQ(std::string(name), "A" + std::string(78, 'x'));
    gcString empty;
    empty.GetDisplayName(name);
    EXPECT_STREQ(name, "");
}

TEST_F(StringTables, TheCoresEntryReferencesResolveRealTables) {
    gcStringTable* table = kit.Table("Menu", {u"Zero", u"One"});
    // The key names slot 0, so offset 1 resolves to slot 1 and offset 2 runs past the end, giving
    // null and index -1.
    const cEntryRef ref{table->GetHandle(), table->GetStringRef(0).key};
    EXPECT_EQ(ref.ResolveString(1), table->GetString(1));
    EXPECT_EQ(ref.FindStringIndex(1), 1);
    EXPECT_EQ(ref.ResolveString(2), nullptr);
    EXPECT_EQ(ref.FindStringIndex(2), -1);
}

// The chunk of a string of version 3 (one byte a character) or 4.
std::vector<uint8_t> OldString(uint32_t version, const std::string& text, uint32_t key) {
    kit::Bytes bytes;
    // The stored length includes the final 0, so "Fight!" is written as 7 characters.
    bytes.Open(version).U32(static_cast<uint32_t>(text.size() + 1));
    for (char c : text) {
        version == 3 ? bytes.U8(static_cast<uint8_t>(c)) : bytes.U16(static_cast<uint8_t>(c));
    }
    version == 3 ? bytes.U8(0) : bytes.U16(0);
    return bytes.U32(key).Close().Get();
}

TEST_F(StringTables, OlderStringsReadBackAsTheSameWideText) {
    for (uint32_t version : {3u, 4u}) {
        gcString string;
        cMemoryStream stream(OldString(version, "Fight!", 0x00030002));
        ASSERT_TRUE(string.Read(stream, nullptr)) << version;
        // Ending exactly at the chunk's end shows that the character width was chosen by version.
        // A wrong width would misplace the key that follows the text.
        EXPECT_EQ(stream.GetPosition(), stream.GetSize());
        EXPECT_EQ(Wide(&string), u"Fight!");
        EXPECT_EQ(string.text.GetCount(), 7);
        EXPECT_EQ(string.key, 0x00030002u);
    }
}

TEST_F(StringTables, StringsRoundTripWithEverything) {
    gcStringTable* table = kit.Table("Menu", {u"Zero"});
    gcString* string = table->GetString(0);
    // Key 7 matches no string in the table. The reference must come back as stored, without being
    // resolved or cleared.
    string->reference1 = cEntryRef{table->GetHandle(), 7};
    ASSERT_TRUE(string->secondText.Resize(3));
    string->secondText[0] = u'h';
    string->secondText[1] = u'i';
    string->secondText[2] = 0;
    EXPECT_TRUE(kit::RoundTrip(*table));
    EXPECT_EQ(Wide(table->GetString(0)), u"Zero");
    EXPECT_EQ(table->GetString(0)->reference1.key, 7u);
    EXPECT_EQ(table->GetString(0)->reference1.container, table->GetHandle());
    EXPECT_EQ(std::u16string(table->GetString(0)->secondText.data), u"hi");
}

TEST_F(StringTables, DamagedTextsFailOrGetTheirTerminator) {
    // A length beyond the chunk's bytes fails before anything is allocated.
    gcString string;
    string.SetText(u"Kept");
    // The length claims 0x40000000 characters of two bytes each, but the chunk holds a single one.
    cMemoryStream tooLong(kit::Bytes().Open(5).U32(0x40000000).U16('a').Pad().Close().Get());
    EXPECT_FALSE(string.Read(tooLong, nullptr));
    EXPECT_EQ(lines.size(), 1u);

    // A text stored without its final 0 keeps every character and gets one.
    cMemoryStream open(kit::Bytes().Open(4).U32(2).U16('o').U16('k').U32(5).Close().Get());
    // The stored length of 2 covers just "o" and "k". Reading adds the terminator, which makes the
    // count 3, and still finds the key 5 right after the text.
    ASSERT_TRUE(string.Read(open, nullptr));
    EXPECT_EQ(Wide(&string), u"ok");
    EXPECT_EQ(string.text.GetCount(), 3);
    EXPECT_EQ(string.key, 5u);

    cMemoryStream unknown(kit::Bytes().Open(6).Close().Get());
    EXPECT_FALSE(string.Read(unknown, nullptr));
    // An unknown version leaves the text from the read before in place.
    EXPECT_EQ(Wide(&string), u"ok");
}

TEST_F(StringTables, TableVersionOneKeepsItsFlagAndOthersAreSkipped) {
    gcStringTable* source = kit.Table("Menu", {u"Zero"});
    // The source flag is 0 while the reading table starts with 1, so the result shows that version
    // 1 data does not touch the flag.
    source->tableFlag = 0;
    gcStringTable* read = kit.Table("Read", {});
    // Version 1: the object part and the strings, no flag byte.
    std::vector<uint8_t> written = kit::Written(*source);
    ASSERT_EQ(written[8], 2);
    {
        cMemoryStream stream;
        cChunkWriter chunk;
        chunk.Begin(stream, 1);
        source->cObject::Write(stream);
        source->strings.Write(chunk);
        // The chunk has to be ended before its bytes are taken for reading.
        chunk.End();
        cMemoryStream in(stream.Bytes());
        ASSERT_TRUE(read->Read(in, &kit.pool));
    }
    EXPECT_EQ(read->tableFlag, 1);
    EXPECT_STREQ(read->name.text, "Menu");
    EXPECT_EQ(Wide(read->GetString(0)), u"Zero");

    cMemoryStream three(kit::Bytes().Open(3).Close().Get());
    EXPECT_FALSE(read->Read(three, &kit.pool));
    EXPECT_STREQ(read->name.text, "Menu");

    gcStringTable* fresh = kit.Make<gcStringTable>();
    EXPECT_NE(fresh->flags & cObject::kLocalised, 0);  // the factory marks tables
    EXPECT_EQ(fresh->tableFlag, 1);
    delete fresh;
}

}  // namespace
