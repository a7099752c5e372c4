/*
 * Checks how the language index is chosen at start, how indices map to names and codes, and how a
 * configuration limits and remaps them. ChooseLanguage is run once per table row with its own
 * locale, command line and data folder, on a file system that refuses writes. Current language,
 * command line and data folder are shared by the whole process, so the tests set them first and
 * put neutral values back at the end.
 */
#include "cCore/cLanguage.h"

#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "cCore/cConfigBase.h"

#include "tests/kit/FaultFileSystem.h"
#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// A program folder that cannot be written: every open for writing fails.
class ReadOnlyFileSystem final : public platform::FileSystem {
public:
    // Errors are returned as negative errno values. Opens for reading reach the real disk, so
    // language.bin is found, while any attempt to save a choice would fail.
    platform::FileHandle Open(const char* path, platform::OpenMode mode, uint32_t permissions) override {
        if (mode != platform::OpenMode::Read) return -EROFS;
        return real.Open(path, mode, permissions);
    }
    int Close(platform::FileHandle file) override { return real.Close(file); }
    int64_t ReadAt(platform::FileHandle file, void* destination, size_t count, uint64_t offset) override {
        return real.ReadAt(file, destination, count, offset);
    }
    int64_t WriteAt(platform::FileHandle, const void*, size_t, uint64_t) override { return -EROFS; }
    int64_t Size(platform::FileHandle file) override { return real.Size(file); }
    int Sync(platform::FileHandle file) override { return real.Sync(file); }
    int Stat(const char* path, platform::FileStatus& out) override { return real.Stat(path, out); }
    int LinkStat(const char* path, platform::FileStatus& out) override { return real.LinkStat(path, out); }
    int Rename(const char*, const char*) override { return -EROFS; }
    int Remove(const char*) override { return -EROFS; }
    int CreateFolder(const char*, uint32_t) override { return -EROFS; }
    int RemoveFolder(const char*) override { return -EROFS; }
    int ListFolder(const char* path, std::vector<platform::FolderEntry>& out) override {
        return real.ListFolder(path, out);
    }

private:
    // Calls are forwarded to the real file system directly, not to the installed one, which during
    // the test is this very object.
    platform::FileSystem& real = platform::RealFileSystem();
};

struct ChoiceCase {
    const char* name;
    const char* lang;         // LANG; the other locale variables are unset
    const char* commandLine;  // null: none
    const char* languageFile; // contents of "language.bin"; null: no file
    uint32_t expected;
};

// Defined ahead of the table and kept for the whole run, because a row stores just the pointer to
// its characters.
const std::string kLongItalian = std::string("italian").append(300, ' ');

// The file outranks the option, and the option outranks the system locale. File contents must
// match exactly: a line end or a capital letter makes them count for nothing, and so does
// "english", which lets the French option through. Options match in any letter case.
const ChoiceCase kChoiceCases[] = {
    {"DutchSystemGivesEnglish", "nl_NL.UTF-8", nullptr, nullptr, 0},
    {"GermanSystem", "de_DE", nullptr, nullptr, 3},
    {"JapaneseSystem", "ja_JP.UTF-8", "", nullptr, 8},
    {"CLocale", "C", nullptr, nullptr, 0},
    {"CUtf8Locale", "C.UTF-8", nullptr, nullptr, 0},
    {"EmptyLocale", "", nullptr, nullptr, 0},
    {"NonsenseLocale", "x", nullptr, nullptr, 0},
    {"OptionNamesSpanish", "nl_NL.UTF-8", "/language=spanish", nullptr, 1},
    {"OptionInAnyCase", "de_DE", "/LANGUAGE French", nullptr, 2},
    {"OptionWithNativeNameIgnored", "de_DE", "/language=espanol", nullptr, 3},
    {"FileItalianWins", "de_DE", "/language=spanish", "italian", 5},
    {"FileItalianWithLineEndIgnored", "de_DE", nullptr, "italian\n", 3},
    {"FileCapitalisedIgnored", "de_DE", nullptr, "Italian", 3},
    {"FileEnglishIgnored", "de_DE", "/language=french", "english", 2},
    {"FileLongLineReadBoundedAndIgnored", "de_DE", nullptr, kLongItalian.c_str(), 3},
    {"FileEmpty", "de_DE", nullptr, "", 3},
};

// Makes googletest print the row's name instead of the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, ChoosesFromSystemOptionAndFile) {
    const ChoiceCase& c = GetParam();
    kit::ScopedEnvironment environment;
    // These three variables take precedence over LANG in the usual locale lookup, so one inherited
    // from the user's shell would hide the row's value.
    environment.Set("LANGUAGE", nullptr);
    environment.Set("LC_ALL", nullptr);
    environment.Set("LC_MESSAGES", nullptr);
    environment.Set("LANG", c.lang);
    kit::TempFolder root;
    if (c.languageFile) {
        ASSERT_TRUE(root.WriteFile("language.bin", c.languageFile));
    }
    ASSERT_TRUE(SetDataFolder(root.Path().c_str()));
    SetCommandLine(c.commandLine);
    // Starts from a known index, so that a language left by an earlier row cannot pass for a
    // choice made here.
    SetLanguage(0);

    ReadOnlyFileSystem readOnly;
    // Installed after language.bin has been written, since writing would fail from here on. It
    // goes out of scope before the object it refers to and before the temporary folder.
    kit::ScopedFileSystem installed(readOnly);
    EXPECT_TRUE(ChooseLanguage());
    EXPECT_EQ(GetCurrentLanguage(), c.expected);
    // Rows without a file are compared with an empty string, which is what reading a missing file
    // gives here.
    EXPECT_TRUE(root.ReadFile("language.bin") == (c.languageFile ? c.languageFile : "")) << "the file is only read";

    SetCommandLine(nullptr);
    ASSERT_TRUE(SetDataFolder(""));
    SetLanguage(0);
}

INSTANTIATE_TEST_SUITE_P(cLanguage, Choice, testing::ValuesIn(kChoiceCases),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

TEST(cLanguage, NamesCodesAndNativeNames) {
    EXPECT_STREQ(GetLanguageName(1), "Spanish");
    EXPECT_STREQ(GetLanguageCode(1), "spa");
    EXPECT_STREQ(GetLanguageNativeName(1), "Espa\xF1ol");
    // The literal is split because the a after \xE7 is itself a hexadecimal digit and would be
    // taken into the escape.
    EXPECT_STREQ(GetLanguageNativeName(2), "Fran\xE7" "ais");
    EXPECT_STREQ(GetLanguageCode(13), "tur");
    EXPECT_STREQ(GetLanguageName(14), "???");
    EXPECT_STREQ(GetLanguageCode(14), "???");
    EXPECT_STREQ(GetLanguageNativeName(0xFFFFFFFFu), "???");

    uint32_t index = 99;
    EXPECT_TRUE(GetLanguageByName("tURKISH", &index));
    EXPECT_EQ(index, 13u);
    EXPECT_FALSE(GetLanguageByName("Espa\xF1ol", &index));
    EXPECT_FALSE(GetLanguageByName("Turk", &index));
    EXPECT_FALSE(GetLanguageByName(nullptr, &index));
    // Failed lookups leave the caller's index as it was, here the 13 from the successful one.
    EXPECT_EQ(index, 13u);
}

// Codes without an entry give 0, as do an empty and a one-letter code. Turkish exists as index 13,
// yet "tr" still maps to 0.
TEST(cLanguage, SystemLanguageCodes) {
    const struct {
        const char* code;
        uint32_t index;
    } kCodes[] = {{"zh", 9}, {"da", 6}, {"de", 3}, {"es", 1}, {"fr", 2}, {"it", 5}, {"ja", 8}, {"ko", 10},
                  {"ru", 11}, {"sv", 7}, {"nl", 0}, {"pl", 0}, {"tr", 0}, {"en", 0}, {"", 0}, {"d", 0}};
    for (const auto& entry : kCodes) EXPECT_EQ(LanguageFromCode(entry.code), entry.index) << entry.code;
}

TEST(cLanguage, SetLanguageFollowsTheConfiguration) {
    SetLanguage(2);
    EXPECT_EQ(GetCurrentLanguage(), 2u);
    EXPECT_EQ(GetDataLanguage(), 0u) << "no configuration: data language 0";
    SetLanguage(14);
    EXPECT_EQ(GetCurrentLanguage(), 2u) << "an index above 13 changes nothing";
    {
        // Creating the configuration is enough to put it into effect, and the end of the block
        // withdraws it, as the check after the block shows.
        cConfigBase configuration;
        configuration.languageAvailable[3] = true;  // English and German
        configuration.languageMap[3] = 4;
        configuration.languageMap[0] = 20;          // answers as an unknown index
        SetLanguage(5);
        EXPECT_EQ(GetCurrentLanguage(), 0u) << "the lowest offered index";
        EXPECT_EQ(GetDataLanguage(), 20u);
        EXPECT_STREQ(GetLanguageName(GetDataLanguage()), "???");
        SetLanguage(3);
        EXPECT_EQ(GetCurrentLanguage(), 3u);
        EXPECT_EQ(GetDataLanguage(), 4u);
        EXPECT_EQ(GetLanguageDataIndex(3), 4u);
        EXPECT_EQ(GetLanguageDataIndex(14), 0u);

        // With every entry off there is no lowest offered index to fall back to, so 7 is taken as
        // given.
        std::fill(std::begin(configuration.languageAvailable), std::end(configuration.languageAvailable), false);
        SetLanguage(7);
        EXPECT_EQ(GetCurrentLanguage(), 7u) << "nothing offered: the index is kept";
    }
    EXPECT_EQ(GetLanguageDataIndex(3), 0u) << "the configuration is gone";
    SetLanguage(0);
}

}  // namespace
