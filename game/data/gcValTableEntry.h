#pragma once
// Script values over table templates: one cell as a number (assignable),
// and the table's row count, result count or the row of one result. The
// table is named by a desired table template; no table or no cell reads 0.0
// and takes no value.
#include "game/data/gcDesiredObjectKinds.h"
#include "game/script/gcValue.h"

#include <cstdint>
#include <string>

class gcTableColumn;
class gcTableTemplate;

// The table the reference names now: its relationship part's answer, else
// its selector's object, when a table.
gcTableTemplate* FindDesiredTable(gcDesiredTableTemplate& reference);

// The cell that row and column expressions (each truncated toward zero, 0
// when empty) address in table: row is a storage row. Null without one.
gcTableColumn* FindCell(const gcTableTemplate* table, const gcOperand& row, const gcOperand& column,
                        int32_t& rowIndex);

class gcValTableEntry final : public gcLValue {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOperandVersion = 1;

    gcDesiredTableTemplate table{this};  // selector kind 1
    gcOperand row{this};
    gcOperand column{this};

    explicit gcValTableEntry(cBase* owner = nullptr) : gcLValue(owner) {}

    BRZ_DECLARE_CLASS(gcValTableEntry);
    // Version 2: the reference's chunk, then the row and the column each in
    // a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 holds only the table's handle in place of the reference.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    float Evaluate() override;                                                 // 13
    // The table's text, "[", the row's text or "0", ", ", the column's or "0", "]".
    void ToScriptText(std::string& text) const override;                       // 24
    void Assign(float value) override;                                         // 27
};

class gcValTableInfo final : public gcValue {
public:
    static constexpr uint32_t kVersion = 2;
    static constexpr uint32_t kOperandVersion = 1;
    enum Kind : uint32_t { kRowCount = 0, kResultCount = 1, kResultRow = 2 };

    gcDesiredTableTemplate table{this};  // selector kind 1
    uint32_t kind = kResultRow;
    gcOperand index{this};               // the result position of kind 2

    explicit gcValTableInfo(cBase* owner = nullptr) : gcValue(owner) {}

    BRZ_DECLARE_CLASS(gcValTableInfo);
    // Version 2: the reference's chunk, u32 kind, the index in a chunk of version 1.
    void Write(cObjectStream& stream) const override;                          // 4
    // Version 1 holds only the table's handle in place of the reference.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    void CopyFrom(const cBase* other) override;                                // 12
    // The row count, the result count, or the row at result position n (0.0
    // outside the result); 0.0 for other kinds and without a table.
    float Evaluate() override;                                                 // 13
    // The table's text and ".???"; kind 2 adds "[ ", the index's text or "0", " ]".
    void ToScriptText(std::string& text) const override;                       // 24
};
