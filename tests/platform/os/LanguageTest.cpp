/*
 * Checks how a language code is picked from the four locale variables. One test feeds a table of
 * values straight to the choosing function, and the other sets the process environment and goes
 * through the reading function.
 */
#include "platform/os/Language.h"

#include "tests/kit/TempFolder.h"

#include <gtest/gtest.h>

namespace {

struct Locale {
    // The four inputs stand in their order of precedence, with null for an unset variable; code is
    // the expected result, empty when no language can be told.
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* code;
};

const Locale kLocales[] = {
    {"de:en", "fr_FR.UTF-8", nullptr, "it_IT", "de"},
    {"", "fr_FR.UTF-8", "it_IT", "es_ES", "fr"},
    {nullptr, "", "it_IT@euro", "es_ES", "it"},
    {nullptr, nullptr, nullptr, "DE_de", "de"},
    {nullptr, nullptr, nullptr, "nl_NL.UTF-8", "nl"},
    {nullptr, nullptr, nullptr, "sv", "sv"},
    {nullptr, "C", nullptr, "de_DE", ""},  // the first non-empty decides
    {nullptr, nullptr, nullptr, "C", ""},
    {nullptr, nullptr, nullptr, "C.UTF-8", ""},
    {nullptr, nullptr, nullptr, "POSIX", ""},
    {nullptr, nullptr, nullptr, "x", ""},
    {nullptr, nullptr, nullptr, "", ""},
    {nullptr, nullptr, nullptr, nullptr, ""},
    {"e1", nullptr, nullptr, nullptr, ""},
};

TEST(Language, CodeFromTheLocaleVariables) {
    for (const Locale& l : kLocales) {
        EXPECT_EQ(platform::LanguageCodeFromLocale(l.language, l.lcAll, l.lcMessages, l.lang), l.code)
            << (l.language ? l.language : "-") << " " << (l.lcAll ? l.lcAll : "-") << " "
            << (l.lcMessages ? l.lcMessages : "-") << " " << (l.lang ? l.lang : "-");
    }
}

TEST(Language, ReadsTheEnvironment) {
    // LANGUAGE and LC_ALL are unset because a value inherited from the machine would outrank
    // LC_MESSAGES, which in turn has to beat LANG.
    kit::ScopedEnvironment environment;
    environment.Set("LANGUAGE", nullptr);
    environment.Set("LC_ALL", nullptr);
    environment.Set("LC_MESSAGES", "es_ES.UTF-8");
    environment.Set("LANG", "de_DE");
    EXPECT_EQ(platform::GetUserLanguageCode(), "es");
}

}  // namespace
