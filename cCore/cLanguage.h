#pragma once
// The 14 languages the program knows by index, the current language and the
// data language (the configuration's stand-in for the current one), and the
// choice made at start-up from the system's interface language, the option
// "language" and "language.bin" in the data root. Main thread only.
#include <cstdint>

// English name, code and native name (Windows-1252) of a language; "???"
// for an index outside 0 to 13.
const char* GetLanguageName(uint32_t index);
const char* GetLanguageCode(uint32_t index);
const char* GetLanguageNativeName(uint32_t index);

// The first index whose English name equals text, ignoring ASCII case.
bool GetLanguageByName(const char* text, uint32_t* outIndex);

// The index of the user's interface language; 0 for every language the
// product does not speak natively and when the locale names none.
uint32_t GetSystemLanguage();
// The index for a two-letter language code (as above).
uint32_t LanguageFromCode(const char* code);

// Makes index current (above 13: ignored). A configuration that does not
// offer it gives its lowest offered index instead (none offered: kept).
void SetLanguage(uint32_t index);
uint32_t GetCurrentLanguage();
// The configuration's map entry for the current language (0 without one).
uint32_t GetDataLanguage();
// The configuration's map entry for index (0 without one or out of range).
uint32_t GetLanguageDataIndex(uint32_t index);

// The start-up choice: the system language, overridden by the option
// "language" naming a language in English, overridden by "language.bin"
// whose first line is exactly "italian". Always true.
bool ChooseLanguage();
