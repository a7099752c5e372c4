#pragma once
// A desired enumeration entry: names an entry of an enumeration explicitly,
// as one of the running event's enumeration parameters, or as an
// enumeration the event holds as an object; optionally moved to the first
// or last entry and offset by an index expression. Relationships, attacks,
// statements and entity references embed one.
#include "cCore/cBase.h"
#include "game/data/gcEnumeration.h"
#include "game/script/gcExpression.h"

#include <cstdint>
#include <string>

class gcDesiredEnumerationEntry final : public cBase {
public:
    static constexpr uint32_t kVersion = 5;
    static constexpr uint32_t kOldestVersion = 3;
    static constexpr uint32_t kSelectorVersion = 1;
    static constexpr uint32_t kIndexVersion = 1;
    enum Kind : uint8_t {
        kNone = 0,
        kExplicit = 1,
        kEnumParam1 = 2,   // 2, 3: the parameter block's enumeration parameters
        kInitiator = 4,    // 4 to 7: initiator and participants 1 to 3, when enumerations
        kTempObject1 = 8,  // 8 to 12: temporary objects 1 to 5, when enumerations
    };
    enum Choice : uint8_t { kNoChoice = 0, kFirst = 1, kLast = 2 };

    uint8_t kind = kExplicit;
    uint8_t choice = kNoChoice;
    gcEnumerationEntryRef entry;
    gcOperand index{this};  // optional

    explicit gcDesiredEnumerationEntry(cBase* owner = nullptr) : cBase(owner) {}

    BRZ_DECLARE_CLASS(gcDesiredEnumerationEntry);
    // Version 5: a selector chunk (kind, choice, entry), an index chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 3 and 4 hold a u32 kind and the entry in place of the
    // selector chunk. The entry's key is read as its enumeration wants it.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12

    // The reference the kind yields before choice and index; (0, 0) for none.
    gcEnumerationEntryRef Resolve() const;
    // The entry named now: (0, 0) for kind 0; the first or last entry when
    // chosen; moved by the index expression truncated toward zero.
    gcEnumerationEntryRef GetEntry() const;
    // Kind 1 without choice: the entry's text with its enumeration's name;
    // kind 1 with a choice: the enumeration's name and ".???"; other kinds
    // "???", and ".???" with a choice.
    void AppendText(std::string& text, bool allowAny) const;
    // AppendText, then " + " and the index expression's text when one is set.
    void AppendTextWithIndex(std::string& text, bool allowAny) const;
};
