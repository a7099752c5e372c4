/*
 * Checks the text markup functions with tables of inputs: parsing one brace tag out of UTF-16
 * text, telling whether a text has markup, and formatting a number for a tag. The parser fills an
 * eMarkupTag and returns the place after the tag, so a row checks the fields as well as the point
 * where a caller would go on reading. Narrow turns the results into std::string for comparisons
 * and failure messages.
 */
#include "engine/geometry/eTextLayout.h"

#include "cCore/cString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps the low 8 bits of each character, exact for the ASCII used here. Null gives an empty
// string, so null and empty text compare equal.
std::string Narrow(const char16_t* text) {
    std::string out;
    for (; text != nullptr && *text != 0; ++text) out.push_back(char(*text));
    return out;
}

struct TagCase {
    const char16_t* text;
    uint32_t kind;
    int32_t argument;
    const char16_t* rest;  // what follows the tag
    uint32_t colour = 0;
    const char16_t* tagText = u"";
};

TEST(Markup, ParsesKeywordsAndArgumentsOfEveryTag) {
    using namespace markupkind;
    const TagCase cases[] = {
        {u"abc", None, 0, u""},
        {u"x {nbsp} y", Nbsp, 0, u" y"},
        {u"{ NUMBER : 3 : 2 }z", Number, 3, u"z", 0, u"2"},
        {u"{number:0}", Number, 0, u""},
        {u"{number:12345678}", Number, 1234567, u""},  // seven characters are read
        {u"{string:-2}", String, -2, u""},
        {u"{sprite:1x}", Sprite, 0, u""},  // not a number
        {u"{color:rgb(255,0,0)}A", Color, 1, u"A", 0xFFFF0000u},
        {u"{color:RGB( 1 , 2 , 3 )}", Color, 1, u"", 0xFF010203u},
        {u"{color:rgb(300,256,-1)}", Color, 1, u"", 0xFF2C00FFu},  // each its low 8 bits
        {u"{color:rgb(1,2)}", Color, 0, u""},
        {u"{Color}B", Color, 0, u"B"},
        {u"{color:blue}", Color, 0, u""},
        {u"{foo}x", None, 0, u"x"},
        {u"{numberx:1}y", None, 0, u"y"},
        {u"{numbernumbernumber:1}", None, 0, u""},  // past the 15 characters of a keyword
        {u"{number", Number, 0, u""},
    };
    for (const TagCase& c : cases) {
        // A new tag for each row, so that no value from the row before can stand in for a field
        // the parser left alone.
        eMarkupTag tag;
        const char16_t* after = ParseMarkupTag(c.text, &tag);
        // Has to stop the test: Narrow would turn a null into "", which equals the rest expected
        // by many rows.
        ASSERT_NE(after, nullptr) << Narrow(c.text);
        EXPECT_EQ(tag.kind, c.kind) << Narrow(c.text);
        EXPECT_EQ(tag.argument, c.argument) << Narrow(c.text);
        EXPECT_EQ(tag.colour, c.colour) << Narrow(c.text);
        EXPECT_EQ(Narrow(after), Narrow(c.rest)) << Narrow(c.text);
        EXPECT_EQ(Narrow(tag.text), Narrow(c.tagText)) << Narrow(c.text);
    }
    eMarkupTag tag;
    EXPECT_EQ(ParseMarkupTag(nullptr, &tag), nullptr);
    EXPECT_EQ(ParseMarkupTag(u"", &tag), nullptr);
}

TEST(Markup, TheFirstBraceDecidesWhetherATextHasMarkup) {
    EXPECT_TRUE(TextHasMarkupTag(u"x {nbsp}"));
    EXPECT_FALSE(TextHasMarkupTag(u"x {nope}"));
    // The unknown {nope} comes first and settles the answer; the valid {nbsp} behind it is not
    // looked at.
    EXPECT_FALSE(TextHasMarkupTag(u"{nope} {nbsp}"));
    EXPECT_TRUE(TextHasMarkupTag(u"{string:99}"));
    EXPECT_FALSE(TextHasMarkupTag(u"plain"));
    EXPECT_FALSE(TextHasMarkupTag(nullptr));
}

TEST(Markup, NumbersAreFixedPointWithTheirDecimals) {
    struct Case {
        float value;
        int32_t decimals;
        const char* shown;
    };
    // Negative decimals act as 0, which also drops the point.
    const Case cases[] = {
        {3.14159f, 2, "3.14"}, {3.14159f, 0, "3"}, {3.14159f, -4, "3"}, {-2.5f, 1, "-2.5"}, {0.125f, 5, "0.12500"},
    };
    for (const Case& c : cases) {
        char16_t out[eMarkupTag::kTextLength];
        FormatMarkupNumber(c.value, c.decimals, out);
        EXPECT_EQ(Narrow(out), c.shown) << c.value << " with " << c.decimals;
    }
}

// Fault: the decimals of {number:N:P} were taken as they stood, so a large P
// formatted past the 256 characters of the tag text.
TEST(Markup, HugeDecimalsAreCutToTheTagText) {
    for (float value : {1e30f, -1e30f}) {
        char16_t out[eMarkupTag::kTextLength];
        // Leaves no zero in the buffer, so the terminator that Narrow stops at must come from the
        // call.
        std::fill(std::begin(out), std::end(out), u'#');
        FormatMarkupNumber(value, 9999999, out);
        const std::string shown = Narrow(out);
        ASSERT_EQ(shown.size(), 255u);
        // The exact value of the float nearest 1e30, 31 digits. With the point that leaves 223
        // zeros to reach 255, or 222 after a minus sign.
        const std::string whole = value > 0 ? "1000000015047466219876688855040." : "-1000000015047466219876688855040.";
        EXPECT_EQ(shown.substr(0, whole.size()), whole);
        EXPECT_EQ(shown.find_first_not_of('0', whole.size()), std::string::npos);
    }
}

}  // namespace
