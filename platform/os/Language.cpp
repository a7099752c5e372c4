/*
 * Derives a two-letter language code from the locale variables. GetUserLanguageCode reads the
 * environment and passes the values to LanguageCodeFromLocale, which picks the one that decides.
 * TwoLetterPrefix then accepts or rejects that value.
 */
#include "platform/os/Language.h"

#include <cstdlib>

namespace platform {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// "de_DE.UTF-8", "de", "de:en", "de@euro" give "de"; anything else nothing.
std::string TwoLetterPrefix(const std::string& value) {
    if (value.size() < 2 || !IsAsciiLetter(value[0]) || !IsAsciiLetter(value[1])) return {};
    // A third character must be a separator, so "POSIX" gives nothing instead of "po".
    if (value.size() > 2) {
        char next = value[2];
        if (next != '_' && next != '.' && next != '@' && next != '-' && next != ':') return {};
    }
    return {Lower(value[0]), Lower(value[1])};
}

}  // namespace

std::string LanguageCodeFromLocale(const char* language, const char* lcAll, const char* lcMessages,
                                   const char* lang) {
    if (language && language[0] != 0) {
        std::string first = language;
        // LANGUAGE is a priority list: "de:en" is cut to "de". With ":en" the first entry is empty
        // and the other variables decide.
        first = first.substr(0, first.find(':'));
        if (!first.empty()) return TwoLetterPrefix(first);
    }
    for (const char* value : {lcAll, lcMessages, lang}) {
        // The first non-empty value settles it even when it names no language: LC_ALL "C" gives an
        // empty result although LANG is "de_DE".
        if (value && value[0] != 0) return TwoLetterPrefix(value);
    }
    return {};
}

std::string GetUserLanguageCode() {
    return LanguageCodeFromLocale(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                  std::getenv("LANG"));
}

}  // namespace platform
