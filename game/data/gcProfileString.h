#pragma once
// A text of a player profile or a profile-slot record of the current game's
// settings, as an assignable string value. Field 0 the profile's name, 1
// its copy of the text setting the entry names, 2 the profile-slot record's
// name, 3 the new name, 4 and 5 the two display names.
#include "game/data/gcDesiredEnumerationEntry.h"
#include "game/script/gcExpression.h"
#include "game/script/gcStringValue.h"

#include <cstdint>

class gcProfile;

class gcProfileString final : public gcStringLValue {
public:
    static constexpr uint32_t kVersion = 1;

    gcOperand index{this};                  // the profile (or record) index
    int32_t field = 0;
    gcDesiredEnumerationEntry entry{this};  // field 1's text setting

    explicit gcProfileString(cBase* owner = nullptr) : gcStringLValue(owner) {}

    BRZ_DECLARE_CLASS(gcProfileString);
    // Version 1: the string base, the index in a chunk of version 1, the
    // field, the entry's own chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // "Profile[", the index's text or "0", "].???", and for field 1
    // ".String[", the entry's text, "]".
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The field's text; empty without a profile or record, or for another field.
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
    // Fields 0 and 3 keep 8 narrowed characters, 1 a text setting's 255, 4
    // and 5 127 wide characters; field 2 and the others nothing.
    void SetText(const char16_t* text) override;                               // 16

private:
    // The profile at the index when one is set outside a network game, else
    // the current profile; null without settings or outside the profiles.
    gcProfile* SelectProfile();
    // The index's value truncated toward zero; 0 without an index.
    int32_t IndexValue();
};
