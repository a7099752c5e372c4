// The string values over string tables: the formatted text with its
// directives, a table's string and its slot.
#include "game/data/gcFormatString.h"
#include "game/data/gcStringTableValue.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cMemoryStream.h"
#include "cCore/cString.h"
#include "game/script/gcValNumber.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitData.h"
#include "tests/kit/kitScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using kit::TextOf;

struct StringValues : testing::Test {
    kit::DataKit kit;

    gcValNumber* Number(float value) {
        auto* number = kit.Make<gcValNumber>();
        number->value = value;
        return number;
    }
    kit::TestStringValue* Text(const char16_t* text) {
        auto* value = kit.Make<kit::TestStringValue>();
        // The text is copied into the value's own buffer, so the caller's literal is not kept.
        WStrCopy(value->text, text);
        return value;
    }
    // A format string over a table of one string, with numbers (nullopt: an
    // empty element) and strings.
    gcFormatString* Format(const char16_t* format, std::vector<std::optional<float>> numbers,
                           std::vector<const char16_t*> strings = {u"S0", u"S1"}) {
        gcStringTable* table = kit.Table("Texts", {format});
        auto* value = kit.Make<gcFormatString>();
        value->formatString = table->GetStringRef(0);
        // The arrays are sized first because the elements are set by index. A nullopt leaves its
        // element empty, which a format must treat like a number that is not there.
        EXPECT_TRUE(value->numbers.Resize(static_cast<uint32_t>(numbers.size())));
        for (uint32_t i = 0; i < numbers.size(); ++i) {
            if (numbers[i]) SetArrayChild(value->numbers, i, Number(*numbers[i]));
        }
        EXPECT_TRUE(value->strings.Resize(static_cast<uint32_t>(strings.size())));
        for (uint32_t i = 0; i < strings.size(); ++i) value->strings.SetElement(i, Text(strings[i]));
        return value;
    }
    // The text into a buffer of size characters, with guards after it that must stay.
    static std::string DisplayName(const gcStringValue& value) {
        char name[gcStringValue::kDisplayNameSize] = {};
        value.GetDisplayName(name);
        return name;
    }
};

TEST_F(StringValues, FormatDirectives) {
    // A directive is an index, a colon and a type: "i" takes from the numbers and "s" from the
    // strings. Numbers are cut towards zero, so -2.7 shows as -2 and 3.9 as 3, and NaN shows as
    // the lowest 32-bit integer. An index without an element adds no text, as with -1 and 2 when
    // there are two strings, while -0 counts as 0.
    const struct {
        const char16_t* format;
        // The index is read from at most 7 characters, so "000000001" is seen as seven zeros and
        // picks S0. An unknown type letter is passed over until a known one or the closing brace:
        // "{1:xs}" still gives S1, and "{1:x}" gives nothing.
        std::vector<std::optional<float>> numbers;
        // The size counts the terminator. With 5, "Score: " stops after "Scor", and "abc{0:s}x"
        // has room for one character of the nested text, giving "abcS". With 1 or 0 no character
        // fits.
        uint32_t size;
        const char16_t* text;
    } cases[] = {
        {u"Score: {0:i}", {-2.7f}, 4096, u"Score: -2"},
        {u"Score: {0:i}", {}, 4096, u"Score: "},
        {u"Score: {0:i}", {std::nullopt}, 4096, u"Score: "},
        {u"{0:i} of {1:i}", {3.9f, 12.0f}, 4096, u"3 of 12"},
        {u"{0:i}", {NAN}, 4096, u"-2147483648"},
        {u"[{ 1:s}]", {}, 4096, u"[S1]"},
        {u"[{1 :s}]", {}, 4096, u"[S0]"},        // a token with a blank counts as 0
        {u"a{1:x}b", {}, 4096, u"ab"},
        {u"{1:xs}", {}, 4096, u"S1"},
        {u"{0:abc", {}, 4096, u"abc"},           // no type and no "}": copying resumes
        {u"a{b}c", {}, 4096, u"a"},              // no ":": the rest is the token
        {u"{000000001:s}", {}, 4096, u"S0"},     // the first 7 characters of the token
        {u"{-1:s}{2:s}{-0:s}", {}, 4096, u"S0"},
        {u"{0:s} and {1:s}", {}, 4096, u"S0 and S1"},
        {u"{\t0\r\n:\ns}", {}, 4096, u"S0"},
        {u"Score: {0:i}", {-2.7f}, 5, u"Scor"},  // cut, terminated
        {u"abcd{0:s}", {}, 5, u"abcd"},          // full before the nested value
        {u"abc{0:s}x", {}, 5, u"abcS"},
        {u"ab", {}, 1, u""},
        {u"ab", {}, 0, u""},
    };
    for (const auto& c : cases) {
        // Each case gets a table and a value of its own, so no number or string carries over from
        // the case before.
        gcFormatString* value = Format(c.format, c.numbers);
        EXPECT_EQ(TextOf(*value, c.size), c.text) << std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format));
    }
}

TEST_F(StringValues, AnUnresolvedFormatStringGivesTheEmptyText) {
    gcFormatString* value = Format(u"text", {});
    // The slot number in the key is still right and the slot is filled, but the unique part no
    // longer matches, so the lookup finds nothing.
    value->formatString.key ^= 0x00040000u;  // another unique part
    EXPECT_EQ(TextOf(*value), u"");
    value->formatString = gcStringRef{};
    EXPECT_EQ(TextOf(*value), u"");
}

TEST_F(StringValues, FormatStoredFormAndText) {
    // The empty second number makes the stored form cover an element without an expression as well
    // as one with.
    gcFormatString* value = Format(u"{0:i}: {0:s}", {1.0f, std::nullopt});
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
    std::string expected;
    value->formatString.ToString(expected, false, true);
    // The display name is the name of the format string's reference, table included, and not the
    // formatted result.
    EXPECT_EQ(DisplayName(*value), expected);
    EXPECT_NE(expected.find("Texts"), std::string::npos);
    // A count beyond the chunk's bytes fails before anything is allocated.
    cMemoryStream out;
    {
        cChunkWriter chunk;
        chunk.Begin(out, gcFormatString::kVersion);
        value->gcStringValue::Write(out);
        value->formatString.Write(chunk);
        // The chunk follows the real order of base part, reference and number count, then ends.
        // The count of 0x40000000 has no elements behind it, so Read must refuse it and leave the
        // array at 0.
        chunk.WriteUInt32(0x40000000u);
        chunk.End();
    }
    auto* read = kit.Make<gcFormatString>();
    cMemoryStream in(out.Bytes());
    EXPECT_FALSE(read->Read(in, &kit.pool));
    EXPECT_EQ(read->numbers.GetCount(), 0u);
}

TEST_F(StringValues, TableStringsTheirReferencesAndSlots) {
    gcStringTable* table = kit.Table("Menu", {u"Zero", nullptr, u"Two"});
    const gcStringRef two = table->GetStringRef(2);
    auto* value = kit.Make<gcStringTableValue>();
    auto* index = kit.Make<gcValStringIndex>();
    cEntryRef reference;
    // An untouched value names no string: the reference comes back without a table and with key 0,
    // the text is empty and the slot number is 0.
    value->GetStringRef(reference);
    EXPECT_EQ(reference.container.Get(), nullptr);
    EXPECT_EQ(reference.key, 0u) << "names nothing by default";
    EXPECT_EQ(TextOf(*value), u"");
    EXPECT_EQ(index->Evaluate(), 0.0f);
    // Both values get the same explicit selection of table and key, so one should give the text
    // and the other the slot of the same string.
    for (gcDesiredString* string : {&value->string, &index->string}) {
        string->stringSelector.kind = gcDesiredObjectHelper::kExplicit;
        string->stringSelector.table = table->GetHandle();
        string->stringSelector.key = two.key;
    }
    EXPECT_EQ(TextOf(*value), u"Two");
    // Three characters of room leave two for the text and one for the terminator.
    EXPECT_EQ(TextOf(*value, 3), u"Tw");
    value->GetStringRef(reference);
    EXPECT_EQ(reference.container.Get(), table);
    EXPECT_EQ(reference.key, two.key);
    // The result is the slot of "Two" in its table, and the empty slot before it is counted.
    EXPECT_EQ(index->Evaluate(), 2.0f);
    std::string text;
    value->string.AppendTargetText(text);
    EXPECT_EQ(DisplayName(*value), text);
    EXPECT_EQ(kit::Text(*index), text + ".StringIndex");
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*value));
    EXPECT_TRUE(kit::ReadsAndCopiesEqual(*index));
    // Through the index expression: one slot further is the empty slot.
    value->string.index.SetChild(Number(-1.0f));
    EXPECT_EQ(TextOf(*value), u"");
    value->GetStringRef(reference);
    EXPECT_EQ(reference.key, 0u);
}

TEST_F(StringValues, OlderVersionsReadAsADirectReferenceWithoutAnIndex) {
    gcStringTable* table = kit.Table("Menu", {u"Zero", u"One"});
    const gcStringRef one = table->GetStringRef(1);
    // Builds a chunk in the older layout: the base part, then a table handle and a key, with no
    // selector and no index. The base part is passed in because the two classes derive from
    // different bases.
    auto older = [&](uint32_t version, auto writeBase) {
        cMemoryStream out;
        cChunkWriter chunk;
        chunk.Begin(out, version);
        writeBase(out);
        table->GetHandle().Write(chunk);
        chunk.WriteUInt32(one.key);
        chunk.End();
        return out.Bytes();
    };
    auto* value = kit.Make<gcStringTableValue>();
    // The index is set beforehand so that the read has to clear it. If 5 stayed, the lookup would
    // leave the two-string table and the text would be empty.
    value->string.index.SetChild(Number(5.0f));
    const std::vector<uint8_t> valueBytes =
        older(gcStringTableValue::kDirectVersion, [&](cObjectStream& out) { value->gcStringValue::Write(out); });
    cMemoryStream valueIn(valueBytes);
    ASSERT_TRUE(value->Read(valueIn, &kit.pool));
    // All of the older chunk must be consumed, or whatever follows it in a stream would be read
    // from the wrong place.
    EXPECT_EQ(valueIn.GetPosition(), valueIn.GetSize());
    EXPECT_EQ(value->string.stringSelector.kind, gcDesiredObjectHelper::kExplicit);
    EXPECT_FALSE(value->string.index.IsSet());
    EXPECT_EQ(TextOf(*value), u"One");
    auto* index = kit.Make<gcValStringIndex>();
    const std::vector<uint8_t> indexBytes =
        older(gcValStringIndex::kDirectVersion, [&](cObjectStream& out) { index->gcValue::Write(out); });
    cMemoryStream indexIn(indexBytes);
    ASSERT_TRUE(index->Read(indexIn, &kit.pool));
    // The older form of the slot value resolves too: the key names "One", which sits in slot 1.
    EXPECT_EQ(index->Evaluate(), 1.0f);
    // Another version is skipped.
    const std::vector<uint8_t> newer = older(4, [&](cObjectStream& out) { value->gcStringValue::Write(out); });
    cMemoryStream newerIn(newer);
    EXPECT_FALSE(value->Read(newerIn, &kit.pool));
    // The unknown version fails, but the stream still moves to the end of the chunk, so a caller
    // could go on with the next one.
    EXPECT_EQ(newerIn.GetPosition(), newerIn.GetSize());
}

}  // namespace
