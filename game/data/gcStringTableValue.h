#pragma once
// A string-table string as a string value, and its slot in its table as a
// number, both through a desired string (an explicit table and key, an event
// object, or the relationship's table).
#include "game/data/gcDesiredString.h"
#include "game/script/gcStringValue.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcStringTableValue final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 3;
    static constexpr uint32_t kDirectVersion = 2;  // a table handle and key, no desired string

    gcDesiredString string{this};

    explicit gcStringTableValue(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcStringTableValue);
    // Version 3: the string base, the desired string.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 2 reads as an explicit reference without an index.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The desired string's text.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // (table, key) for a string of a table, (0, key) for another owner's, (0, 0) for none.
    void GetStringRef(cEntryRef& out) const override;                          // 13
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};

// The slot of the resolved string (key & 0xFFFF); 0.0 when none resolves.
class gcValStringIndex final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kDirectVersion = 1;

    gcDesiredString string{this};

    explicit gcValStringIndex(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValStringIndex);
    // Version 2: the value base, the desired string.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 reads as an explicit reference without an index.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // The desired string's text, ".StringIndex".
    void ToScriptText(std::string& text) const override;                       // 24
};
