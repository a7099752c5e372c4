/*
 * Tests the lookup of slash options in one command line that is kept for the whole process. Each
 * table row sets the line, looks up one option and compares both the result and the value, which
 * comes back in lower case. Because the line is shared state, every test sets its own before
 * searching.
 */
#include "cCore/cCommandLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct OptionCase {
    const char* name;
    std::string line;
    std::string option;
    bool found;
    std::string value;
};

// Longer than the 255 characters kept of a name or value. It must stay above the table, which
// copies it during start-up in order of definition.
const std::string kLongFiller(300, 'q');

// In every row that is found, a slash stands right before the name, and the name ends there, so
// /mapx does not match map. Spaces after a name are skipped and whatever follows is its value,
// even another option.
const OptionCase kOptionCases[] = {
    {"ValueAfterEquals", "/map=Arena2 /windowed", "map", true, "arena2"},
    {"PresentWithoutValue", "/map=Arena2 /windowed", "windowed", true, ""},
    {"QuotedValue", "/cinematic \"Intro One\"", "cinematic", true, "intro one"},
    {"UnclosedQuoteRunsToTheEnd", "/cinematic \"Intro One /map=x", "cinematic", true, "intro one /map=x"},
    {"UpperCaseNameAndValueAfterSpace", "/WIDTH 800", "width", true, "800"},
    {"NameComparesWithoutCase", "/Map=Arena2", "MAP", true, "arena2"},
    {"FurtherSpacesSkipped", "/map    Arena2 /x", "map", true, "arena2"},
    {"EmptyValueAfterEquals", "/map=", "map", true, ""},
    {"OnlyInsideAnotherWord", "xmap=1 /nomap", "map", false, ""},
    {"AtTheVeryStartNeverCounts", "map=1", "map", false, ""},
    {"LongerOptionIsNotTheName", "/mapx=1", "map", false, ""},
    {"SearchResumesAfterARejectedOccurrence", "/mapx=1 /map=2", "map", true, "2"},
    {"FirstOccurrenceWins", "/map=a /map=b", "map", true, "a"},
    {"NextOptionBecomesTheValue", "/windowed /map=x", "windowed", true, "/map=x"},
    {"EmptyLine", "", "map", false, ""},
    {"EmptyName", "/map=1", "", false, ""},
    {"WholeLongLineIsSearched", kLongFiller + " /map=far", "map", true, "far"},
    {"LongValueCutAt255", std::string("/map=").append(kLongFiller), "map", true, std::string(255, 'q')},
    {"NameLongerThan255NeverFound", std::string("/").append(kLongFiller), kLongFiller, false, ""},
    {"NameOf255Found", std::string("/").append(255, 'q'), std::string(255, 'q'), true, ""},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of OptionCase.
// Failures then show the case name instead of raw bytes.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class Option : public testing::TestWithParam<OptionCase> {};

TEST_P(Option, FoundWithItsValue) {
    const OptionCase& c = GetParam();
    SetCommandLine(c.line.c_str());
    char value[kCommandLineValueSize];
    // Leaves no zero in the buffer, so the comparison below holds only if the call writes its own
    // terminator, also when the option is not found.
    std::memset(value, 'z', sizeof(value));
    EXPECT_EQ(GetCommandLineOption(c.option.c_str(), value), c.found);
    EXPECT_EQ(std::string(value), c.value);
    EXPECT_EQ(GetCommandLineOption(c.option.c_str(), nullptr), c.found) << "the value is optional";
    EXPECT_STREQ(GetCommandLine(), c.line.c_str()) << "the kept line is unchanged";
}

// GoogleTest needs unique names of letters and digits here, so keep spaces out of the name column.
INSTANTIATE_TEST_SUITE_P(cCommandLine, Option, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(cCommandLine, NoCommandLineFindsNothingAndEmptiesTheValue) {
    SetCommandLine(nullptr);
    EXPECT_EQ(GetCommandLine(), nullptr);
    // Starts with old text to show that a failed lookup clears the buffer and does not leave it
    // alone.
    char value[kCommandLineValueSize] = "old";
    EXPECT_FALSE(GetCommandLineOption("map", value));
    EXPECT_STREQ(value, "");
    EXPECT_FALSE(GetCommandLineOption(nullptr, value));
}

}  // namespace
