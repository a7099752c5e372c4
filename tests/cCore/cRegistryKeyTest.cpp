/*
 * Checks that cRegistryKey stores its values in .reg files below the configuration folder and
 * builds its path from the maker and product names. Those names come from a live cConfigBase, with
 * defaults in place of empty or unfit ones, and they stay in force after the configuration is
 * gone. Since they outlive a test, the fixture resets them before and after each one.
 */
#include "cCore/cRegistryKey.h"

#include "cCore/cConfigBase.h"
#include "cCore/cString.h"

#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        // Sends the key files into the temporary folder, away from the user's own settings.
        environment.Set("XDG_CONFIG_HOME", config.Path().c_str());
        ResetRegistryMakerProduct();
    }
    void TearDown() override { ResetRegistryMakerProduct(); }

    // Members are destroyed in reverse order, so environment goes before the folder it points to.
    kit::TempFolder config;
    kit::ScopedEnvironment environment;
};

using cRegistryKeyTest = RegistryTest;

TEST_F(cRegistryKeyTest, ValuesRoundTripInTheProductsKeyFile) {
    cRegistryKey video("Video");
    EXPECT_STREQ(video.path, "Software\\Tarrowind\\Brazenfall\\Video");
    EXPECT_FALSE(video.IsOpen()) << "not there yet";
    ASSERT_TRUE(video.WriteDword("Width", 800));
    bool ok = false;
    std::string text = config.ReadFile("Tarrowind/Brazenfall/Video.reg", &ok);
    ASSERT_TRUE(ok);
    // 800 is 0x320, written as eight hex digits.
    EXPECT_NE(text.find("Width=dword:00000320"), std::string::npos) << text;

    const uint8_t pad[8] = {1, 2, 3, 4, 5, 6, 7, 0xFF};
    ASSERT_TRUE(video.WriteBinary("Pad", pad, sizeof(pad)));
    // A second key object has to find the values through the file, and this one is open from the
    // start because the file now exists.
    cRegistryKey reread("Video");
    EXPECT_TRUE(reread.IsOpen());
    uint32_t width = 0;
    // Value names ignore case.
    EXPECT_TRUE(reread.ReadDword("WIDTH", &width));
    EXPECT_EQ(width, 800u);
    uint8_t back[8] = {};
    EXPECT_TRUE(reread.ReadBinary("Pad", back, sizeof(back)));
    EXPECT_TRUE(std::equal(pad, pad + 8, back));

    // Must still be 7 after the failed reads below: a failure leaves the output alone.
    uint32_t dword = 7;
    EXPECT_FALSE(reread.ReadDword("Pad", &dword)) << "8 binary bytes are no DWORD";
    EXPECT_FALSE(reread.ReadBinary("Pad", back, 4)) << "size must match";
    EXPECT_FALSE(reread.ReadBinary("Width", back, 4)) << "type must match";
    EXPECT_FALSE(reread.ReadDword("Height", &dword));
    EXPECT_EQ(dword, 7u);
    // A null or empty value name is refused by reads and writes alike.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_FALSE(reread.ReadDword(name, &dword));
        EXPECT_FALSE(reread.ReadBinary(name, back, 8));
        EXPECT_FALSE(reread.WriteDword(name, 1));
        EXPECT_FALSE(reread.WriteBinary(name, pad, 8));
    }

    cRegistryKey missing("Gamepads");
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.ReadDword("Width", &dword));
    config.ReadFile("Tarrowind/Brazenfall/Gamepads.reg", &ok);
    EXPECT_FALSE(ok) << "reads create nothing";

    // Without a subkey the key is the product itself, stored in Brazenfall.reg beside the folder
    // that holds the subkeys.
    cRegistryKey product;
    EXPECT_STREQ(product.path, "Software\\Tarrowind\\Brazenfall");
    ASSERT_TRUE(product.WriteDword("Seen", 1));
    config.ReadFile("Tarrowind/Brazenfall.reg", &ok);
    EXPECT_TRUE(ok);
}

TEST_F(cRegistryKeyTest, TooLongPathIsRefusedNotCut) {
    const std::string subKey(300, 'k');
    testing::internal::CaptureStderr();
    cRegistryKey key(subKey.c_str());
    std::string log = testing::internal::GetCapturedStderr();
    // The empty path marks the key as unusable, so later reads and writes fail, and only the
    // constructor's one line is logged.
    EXPECT_STREQ(key.path, "");
    EXPECT_FALSE(key.WriteDword("Width", 1));
    uint32_t value = 0;
    EXPECT_FALSE(key.ReadDword("Width", &value));
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
}

// One naming case: the names set, the path they must lead to and how many lines are logged, one
// for each name replaced.
struct NameCase {
    const char* name;
    const char* maker;
    const char* product;
    const char* path;
    int logLines;
};

// Each name is judged alone: ".hidden" gives way to the default while "Game" stays, and two bad
// names log two lines. An empty maker takes its default silently. Spaces and the byte E9 are
// allowed.
const NameCase kNameCases[] = {
    {"EmptyMakerTakesItsDefault", "", "Brazenfall", "Software\\Tarrowind\\Brazenfall\\Video", 0},
    {"PlainNamesKept", "Maker Co", "Caf\xE9 Game", "Software\\Maker Co\\Caf\xE9 Game\\Video", 0},
    {"ParentFolderReplaced", "../x", "Brazenfall", "Software\\Tarrowind\\Brazenfall\\Video", 1},
    {"SeparatorInProductReplaced", "Maker", "a\\b", "Software\\Maker\\Brazenfall\\Video", 1},
    {"HiddenNameReplaced", ".hidden", "Game", "Software\\Tarrowind\\Game\\Video", 1},
    {"ColonAndSlashReplaced", "c:d", "e/f", "Software\\Tarrowind\\Brazenfall\\Video", 2},
    {"ControlCharacterReplaced", "Ma\tker", "Game", "Software\\Tarrowind\\Game\\Video", 1},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of NameCase; failures
// then show the case name.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class ConfigurationNames : public RegistryTest, public testing::WithParamInterface<NameCase> {};

TEST_P(ConfigurationNames, MakeThePathOrTheirDefaults) {
    const NameCase& c = GetParam();
    {
        // Lives only to the end of this block, so that the key made after it meets no
        // configuration.
        cConfigBase configuration;
        StrCopy(configuration.maker, c.maker);
        StrCopy(configuration.product, c.product);
        // Capturing starts before the key is made because the constructor does the logging.
        testing::internal::CaptureStderr();
        cRegistryKey key("Video");
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_STREQ(key.path, c.path);
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.logLines) << log;
        ASSERT_TRUE(key.WriteDword("Width", 640));
    }
    // Without a configuration the last names stay.
    cRegistryKey after("Video");
    EXPECT_STREQ(after.path, c.path);
    uint32_t width = 0;
    // Finding the 640 shows that both keys lead to the same file, not just to equal path texts.
    EXPECT_TRUE(after.ReadDword("Width", &width));
    EXPECT_EQ(width, 640u);
}

// The case names become part of the test names, so they must be unique and contain only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(cRegistryKey, ConfigurationNames, testing::ValuesIn(kNameCases),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.name); });

}  // namespace
