#pragma once
// The product's configuration: the maker's and the product's names, which
// make the registry path, and the languages the product offers with the
// language whose data stands in for each. At most one exists at a time;
// while it does, GetConfiguration names it. Main thread only.
//
// TODO: the type record (id 650), the cBase slots and the version-1 chunk
// (names, count 14, availability bytes, map entries) need the object model.
#include <cstdint>

inline constexpr uint32_t kLanguageCount = 14;
inline constexpr uint32_t kConfigNameSize = 256;

class cConfigBase {
public:
    char maker[kConfigNameSize];                    // default "Tarrowind"
    char product[kConfigNameSize];                  // default "Brazenfall"
    bool languageAvailable[kLanguageCount];         // only English (0) by default
    uint32_t languageMap[kLanguageCount];           // the identity by default

    // Defaults as above; becomes the configuration.
    cConfigBase();
    ~cConfigBase();
    cConfigBase(const cConfigBase&) = delete;
    cConfigBase& operator=(const cConfigBase&) = delete;

    // Copies both names and both language tables.
    void CopyFrom(const cConfigBase& other);
};

inline constexpr const char* kDefaultMaker = "Tarrowind";
inline constexpr const char* kDefaultProduct = "Brazenfall";

// The configuration that exists, or null.
cConfigBase* GetConfiguration();
