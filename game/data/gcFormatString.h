#pragma once
// A formatted text: a string-table string whose "{n:i}" directives insert
// number n as an integer and "{n:s}" string value n's text, written into the
// caller's buffer and cut to fit.
#include "cCore/cObjectArray.h"
#include "game/data/gcStringTable.h"
#include "game/script/gcStringValue.h"

#include <cstdint>

class gcFormatString final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kIndexTokenLength = 7;

    gcStringRef formatString;
    cObjectArray numbers{this};  // value expressions; elements may be null
    cObjectArray strings{this};  // string values; elements may be null

    explicit gcFormatString(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcFormatString);
    // Version 1: the string base, the format string's handle and key, the
    // numbers and the strings as object arrays.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The format string reference's text.
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The empty text when the format string does not resolve.
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};
