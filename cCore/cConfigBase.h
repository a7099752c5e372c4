#pragma once
// The product's configuration: the maker's and the product's names, which
// make the registry path, and the languages the product offers with the
// language whose data stands in for each. Created by its factory from the
// data; at most one exists at a time, and while it does GetConfiguration
// names it. Main thread only.
#include "cCore/cBase.h"

#include <cstdint>

inline constexpr uint32_t kLanguageCount = 14;
inline constexpr uint32_t kConfigNameSize = 256;

class cConfigBase final : public cBase {
public:
    static constexpr uint32_t kVersion = 1;

    char maker[kConfigNameSize] = {};               // default "Tarrowind"; stored whole
    char product[kConfigNameSize] = {};             // default "Brazenfall"; stored whole
    bool languageAvailable[kLanguageCount];         // only English (0) by default
    uint32_t languageMap[kLanguageCount];           // the identity by default

    // Defaults as above; becomes the configuration.
    explicit cConfigBase(cBase* owner = nullptr);

    BRZ_DECLARE_CLASS(cConfigBase);
    // Version 1: both names as 256 stored bytes, the count 14 (u32), the
    // availability bytes, the map entries (u32).
    void Write(cObjectStream& stream) const override;                        // 4
    // Version 1 only; any other version is skipped. A count above 14 reads 14
    // entries of each table and skips the rest; a count below leaves the other
    // entries as they were; both names end at byte 255 at the latest. A map
    // entry is kept as read (14 or more names no language). On failure the
    // configuration is left as it was.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override; // 5
    ~cConfigBase() override;                                                 // 9
    // Copies both names and both language tables from another configuration.
    void CopyFrom(const cBase* other) override;                              // 12
};

inline constexpr const char* kDefaultMaker = "Tarrowind";
inline constexpr const char* kDefaultProduct = "Brazenfall";

// The configuration that exists, or null.
cConfigBase* GetConfiguration();
