#pragma once
// The user's interface language from the locale variables.
#include <string>

namespace platform {

// The two-letter code (lower case) of the user's interface language: the
// first entry of LANGUAGE, else the first non-empty of LC_ALL, LC_MESSAGES
// and LANG. Empty when none names a language ("", "C", "C.UTF-8", "POSIX").
std::string GetUserLanguageCode();

// The same rule on given values (null counts as unset).
std::string LanguageCodeFromLocale(const char* language, const char* lcAll, const char* lcMessages,
                                   const char* lang);

}  // namespace platform
