/*
 * Keeps a fixed table of languages and two shared indices, the current language and its data
 * language, which SetLanguage alone writes, as a pair. At start-up ChooseLanguage gathers a
 * candidate from the system locale, the command line and a file in the data root, and hands the
 * last one found to SetLanguage. There the configuration may replace it with a language it offers
 * and supplies the data index. The configuration therefore has to be in place before the choice is
 * made: without one, any index in range is accepted and the data index is 0.
 */
#include "cCore/cLanguage.h"

#include "cCore/cApplication.h"
#include "cCore/cCommandLine.h"
#include "cCore/cConfigBase.h"
#include "cCore/cString.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Language.h"
#include "platform/os/Path.h"

#include <cstring>
#include <string>

namespace {

struct Language {
    const char* name;
    const char* code;
    const char* nativeName;
};

// A row's position is the language index that kSystemLanguages, the 5 in ChooseLanguage and the
// configuration's arrays rely on, so rows must keep their order. "Fran\xE7" is split from "ais"
// because the a would otherwise be read as another hex digit of the escape.
const Language kLanguages[kLanguageCount] = {
    {"English", "eng", "English"},       {"Spanish", "spa", "Espa\xF1ol"},   {"French", "fre", "Fran\xE7" "ais"},
    {"German", "ger", "Deutsch"},        {"Dutch", "dut", "Nederlands"},     {"Italian", "ita", "Italiano"},
    {"Danish", "dan", "Dansk"},          {"Swedish", "swe", "Svenska"},      {"Japanese", "jap", "Japanese"},
    {"Chinese", "chi", "Chinese"},       {"Korean", "kor", "Korean"},        {"Russian", "rus", "Russian"},
    {"Polish", "pol", "Polish"},         {"Turkish", "tur", "Turkish"},
};

constexpr const char* kUnknownLanguage = "???";

uint32_t currentLanguage = 0;
uint32_t dataLanguage = 0;

// Whether the first line of "language.bin" in the data root is exactly
// "italian". The file is only read: the program folder may be read-only.
bool LanguageFileSaysItalian() {
    std::string path = DataFolder();
    path += path.empty() ? "language.bin" : "/language.bin";
    std::string onDisk;
    if (!platform::ResolvePath(path.c_str(), platform::PathUse::Read, onDisk)) return false;
    platform::FileSystem& files = platform::GetFileSystem();
    platform::FileHandle file = files.Open(onDisk.c_str(), platform::OpenMode::Read, 0);
    if (file < 0) return false;
    // The first line, at most 255 characters, its line end included.
    char line[256];
    int64_t got = files.ReadAt(file, line, sizeof(line) - 1, 0);
    files.Close(file);
    if (got <= 0) return false;
    size_t length = static_cast<size_t>(got);
    const void* end = std::memchr(line, '\n', length);
    // The line end counts towards the length: "italian" followed by a newline is 8 bytes and does
    // not match, so the file has to hold just the 7 letters.
    if (end) length = static_cast<size_t>(static_cast<const char*>(end) - line) + 1;
    return length == 7 && std::memcmp(line, "italian", 7) == 0;
}

}  // namespace

const char* GetLanguageName(uint32_t index) {
    return index < kLanguageCount ? kLanguages[index].name : kUnknownLanguage;
}

const char* GetLanguageCode(uint32_t index) {
    return index < kLanguageCount ? kLanguages[index].code : kUnknownLanguage;
}

const char* GetLanguageNativeName(uint32_t index) {
    return index < kLanguageCount ? kLanguages[index].nativeName : kUnknownLanguage;
}

bool GetLanguageByName(const char* text, uint32_t* outIndex) {
    if (!text) return false;
    for (uint32_t i = 0; i < kLanguageCount; ++i) {
        if (StrCompare(text, kLanguages[i].name, true) == 0) {
            if (outIndex) *outIndex = i;
            return true;
        }
    }
    return false;
}

uint32_t LanguageFromCode(const char* code) {
    struct CodeIndex {
        const char* code;
        uint32_t index;
    };
    // A code without an entry gives 0, even when the table above has the language: "pl" yields 0
    // although Polish is 12. The match is case-sensitive.
    static const CodeIndex kSystemLanguages[] = {
        {"zh", 9}, {"da", 6}, {"de", 3}, {"es", 1}, {"fr", 2}, {"it", 5}, {"ja", 8}, {"ko", 10}, {"ru", 11}, {"sv", 7},
    };
    if (!code) return 0;
    for (const CodeIndex& entry : kSystemLanguages) {
        if (std::strcmp(code, entry.code) == 0) return entry.index;
    }
    return 0;
}

uint32_t GetSystemLanguage() {
    return LanguageFromCode(platform::GetUserLanguageCode().c_str());
}

void SetLanguage(uint32_t index) {
    if (index >= kLanguageCount) return;
    const cConfigBase* configuration = GetConfiguration();
    if (configuration && !configuration->languageAvailable[index]) {
        // With only 1 and 3 offered, a request for 5 becomes 1.
        for (uint32_t i = 0; i < kLanguageCount; ++i) {
            if (configuration->languageAvailable[i]) {
                index = i;
                break;
            }
        }
    }
    currentLanguage = index;
    // Uses the index after any replacement, so both values describe the same language.
    dataLanguage = GetLanguageDataIndex(index);
}

uint32_t GetCurrentLanguage() {
    return currentLanguage;
}

uint32_t GetDataLanguage() {
    return dataLanguage;
}

uint32_t GetLanguageDataIndex(uint32_t index) {
    const cConfigBase* configuration = GetConfiguration();
    if (!configuration || index >= kLanguageCount) return 0;
    return configuration->languageMap[index];
}

bool ChooseLanguage() {
    uint32_t index = GetSystemLanguage();
    char value[kCommandLineValueSize];
    uint32_t named = 0;
    // An unknown name leaves the system language in place.
    if (GetCommandLineOption("language", value) && GetLanguageByName(value, &named)) index = named;
    // Tested last, so the file wins over the option; SetLanguage can still replace Italian when
    // the configuration does not offer it.
    if (LanguageFileSaysItalian()) index = 5;
    SetLanguage(index);
    return true;
}
