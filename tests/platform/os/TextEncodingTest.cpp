/*
 * Checks the conversions to UTF-8 from Windows-1252 and from UTF-16, including null input, which
 * gives an empty string.
 */
#include "platform/os/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, Windows1252ToUtf8) {
    struct Case { const char* narrow; const char* utf8; };
    // "\xE7" "ais" is split because the a would otherwise be read as another hex digit of the
    // escape.
    const Case cases[] = {
        {"Tarrowind", "Tarrowind"},
        {"Espa\xF1ol", "Espa\xC3\xB1ol"},
        {"Fran\xE7" "ais", "Fran\xC3\xA7" "ais"},
        {"\x80", "\xE2\x82\xAC"},         // euro sign
        {"\x9F", "\xC5\xB8"},             // Y with diaeresis
        {"\x81", "\xC2\x81"},             // undefined: kept as its control character
        {"\xFF", "\xC3\xBF"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::Windows1252ToUtf8(c.narrow), c.utf8) << c.narrow;
    EXPECT_EQ(platform::Windows1252ToUtf8(nullptr), "");
}

}  // namespace

TEST(TextEncoding, Utf16ToUtf8) {
    EXPECT_EQ(platform::Utf16ToUtf8(u"Movies/intro.wmv"), "Movies/intro.wmv");
    EXPECT_EQ(platform::Utf16ToUtf8(u"Espa\u00F1ol \u20AC"), "Espa\xC3\xB1ol \xE2\x82\xAC");
    EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    // A high surrogate with no partner becomes U+FFFD, the bytes EF BF BD, and the letter after it
    // is still converted.
    const char16_t lone[] = {0xD800, u'a', 0};
    EXPECT_EQ(platform::Utf16ToUtf8(lone), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(platform::Utf16ToUtf8(nullptr), "");
}
