#pragma once
// Table templates: small loadable tables of game data held as typed
// columns, one per entry of a column enumeration, and the list of rows the
// last query selected, in order. Scripts read and write single cells, run
// queries and read their results. Main thread only.
#include "cCore/cArray.h"
#include "cCore/cGroup.h"
#include "cCore/cObject.h"
#include "cCore/cObjectArray.h"
#include "game/data/gcTableColumn.h"

#include <cstdint>

class gcEvent;

class gcTableTemplate final : public cObject {
public:
    static constexpr uint32_t kVersion = 1;

    cObjectHandle columnEnumeration;  // a gcEnumeration: column i is named by entry i
    cObjectArray columns{this};       // owned gcTableColumn; slots may be null
    cArray<uint32_t> rows;            // one slot per row; the head holds the last query's result
    int32_t resultCount = 0;          // valid entries at the head of rows

    explicit gcTableTemplate(cBase* owner = nullptr) : cObject(owner) {}

    BRZ_DECLARE_CLASS(gcTableTemplate);
    // Version 1: the object part, the column enumeration, the columns, the
    // row count and the row list.
    void Write(cObjectStream& stream) const override;                          // 4
    // Then Initialise. Another version is skipped; a damaged chunk leaves
    // the table without columns and rows.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // One column slot per entry of the enumeration (none when it does not
    // resolve); the result is every slot of the row list.
    void Initialise(cMemPool* pool, uint32_t flag) override;                   // 6
    void VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                         void* context2) override;                             // 11
    // Clones the columns.
    void CopyFrom(const cBase* other) override;                                // 12

    int32_t GetRowCount() const { return rows.GetCount(); }
    int32_t GetColumnCount() const { return static_cast<int32_t>(columns.GetCount()); }
    // The column at index, or null for an empty slot or an index outside.
    gcTableColumn* GetColumn(int32_t index) const;
    // The column of the cell (row, column) when both are inside the table and
    // the slot holds a column; null otherwise.
    gcTableColumn* FindCell(int32_t row, int32_t column) const;

    // Selects and orders the rows: the pre-sort filter picks rows (every row
    // without one), the keys sort them (a key is a column index expression
    // and a direction expression; the comparison event may override the
    // column's comparison), the post-sort filter keeps some in order. An
    // event without statements is absent. The head of the row list and the
    // result count are written as each step ends; events that query this
    // table meanwhile do not disturb the step.
    void Query(const cObjectArray& columnExpressions, const cObjectArray& directionExpressions, gcEvent& preSort,
               gcEvent& postSort, gcEvent& compare);

private:
    // Writes the first count of rows as the head of the row list.
    void StoreResult(const uint32_t* result, int32_t count);
};

class gcTableTemplateGroup final : public cGroupOf<gcTableTemplate> {
public:
    explicit gcTableTemplateGroup(cBase* owner = nullptr) : cGroupOf(owner) {}
    BRZ_DECLARE_CLASS(gcTableTemplateGroup);
};
