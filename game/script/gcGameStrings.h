#pragma once
// Fixed texts of the running program for scripts: the build's date and its
// build-info text, and the languages' own names.
#include "game/script/gcExpression.h"
#include "game/script/gcStringValue.h"

#include <cstdint>

// Field 0 the build date and time, field 1 the build-info text; other fields
// the empty text.
class gcGameStrings final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 1;
    enum Field : uint32_t { kBuildDate = 0, kBuildInfo = 1 };

    uint32_t field = kBuildDate;

    explicit gcGameStrings(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcGameStrings);
    // Version 1: the string base, the field.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void GetDisplayName(char* buffer) const override;                          // 7: "Game.???"
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};

// The own name of the language the index expression names (truncated toward
// zero; 0 without one), "???" outside 0 to 13.
class gcLanguageStrings final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 1;

    gcOperand index{this};

    explicit gcLanguageStrings(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcLanguageStrings);
    // Version 1: the string base, the index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // "LanguageName( " the index's text or "0" " )".
    void GetDisplayName(char* buffer) const override;                          // 7
    // Itself, then the index.
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};
