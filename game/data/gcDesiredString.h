#pragma once
// A reference to one string of a string table: through the relationship's
// table and an index, or through its string selector (an explicit table and
// key, or an event object that is a string or a table), optionally moved to
// the table's first or last string and offset by an index expression.
#include "cCore/cObjectHandle.h"
#include "game/data/gcDesiredObject.h"
#include "game/script/gcExpression.h"

#include <cstdint>
#include <string>

class gcString;

struct gcStringSelector {
    static constexpr uint32_t kVersion = 3;
    enum Choice : uint8_t { kNoChoice = 0, kFirst = 1, kLast = 2 };

    uint8_t kind = 0;  // the general numbering; 7 the stored table and key
    uint8_t choice = kNoChoice;
    cObjectHandle table;
    uint32_t key = 0;
};

class gcDesiredString final : public gcDesiredObject {
public:
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kIndexVersion = 1;

    gcStringSelector stringSelector;
    gcOperand index{this};  // optional

    explicit gcDesiredString(cBase* owner = nullptr) : gcDesiredObject(owner) {}

    BRZ_DECLARE_CLASS(gcDesiredString);
    // Version 1: the relationship chunk, the selector chunk (version 3), the index chunk.
    void Write(cObjectStream& stream) const override;                          // 4
    // Selector chunks of versions 1 and 2 hold a u32 kind and no choice;
    // after version 1 an explicit kind whose table is gone becomes kind 0.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    cBase* FindTarget(uint32_t word) override;                                 // 13: FindString
    void AppendTargetText(std::string& text) const override;                   // 14
    const cType* GetTargetType() const override;                               // 15: gcString

    gcString* FindString(uint32_t word);
};
