#pragma once
// The name of a user slot for scripts (cUserSlots): field 0 of a user 0 to
// 15 whose slot is signed in, at most 19 characters; the empty text for any
// other user (-1 too) or field.
#include "game/script/gcExpression.h"
#include "game/script/gcStringValue.h"

#include <cstdint>

class gcUserStrings final : public gcStringValue {
public:
    static constexpr uint32_t kVersion = 2;

    gcOperand user{this};  // 0 when empty
    int32_t field = 0;

    explicit gcUserStrings(cBase* owner = nullptr) : gcStringValue(owner) {}

    BRZ_DECLARE_CLASS(gcUserStrings);
    // Version 2: the string base, the user in a chunk of version 1, the field.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // "User[" the user's text or "0" "].???".
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
};
