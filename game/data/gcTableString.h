#pragma once
// A table template's cell as an assignable string value: the cell at the
// row and column expressions (each truncated toward zero, 0 when empty) of
// the table the reference names.
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcExpression.h"
#include "game/script/gcStringValue.h"

#include <cstdint>

class gcTableString final : public gcStringLValue {
public:
    static constexpr uint32_t kVersion = 2;

    gcDesiredTableTemplate table{this};  // selector kind 1
    gcOperand row{this};
    gcOperand column{this};

    explicit gcTableString(cBase* owner = nullptr) : gcStringLValue(owner) {}

    BRZ_DECLARE_CLASS(gcTableString);
    // Version 2: the string base, the reference's chunk, the row and the
    // column each in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 holds only the table's handle in place of the reference.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // The table's text, "[", the row's text or "0", ", ", the column's or "0", "]".
    void GetDisplayName(char* buffer) const override;                          // 7
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The cell's string reference; (0, 0) without a cell or for a column of another kind.
    void GetStringRef(cEntryRef& out) const override;                          // 13
    // The cell's text; empty without a cell.
    void GetText(char16_t* buffer, uint32_t size) override;                    // 14
    // The cell's setter; nothing without a cell.
    void SetText(const char16_t* text) override;                               // 16
};
