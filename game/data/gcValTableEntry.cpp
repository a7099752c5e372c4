/*
 * Lets scripts read and write table cells and ask about a table's rows and last query result. Each
 * evaluation or assignment starts from the desired table reference and resolves it anew through
 * FindDesiredTable, so no table or column pointer is kept between calls. Cells then go through
 * FindCell, which turns the two operands into indices and leaves the bounds test to the table.
 * Table information is read straight from the table's row list and result count, which a query
 * rewrites.
 */
#include "game/data/gcValTableEntry.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcTableTemplate.h"

BRZ_IMPLEMENT_CLASS(gcValTableEntry, gcLValue, TypeId::gcValTableEntry);
BRZ_IMPLEMENT_CLASS(gcValTableInfo, gcValue, TypeId::gcValTableInfo);

// The cast turns a target of another type into null, so callers have one test for both no target
// and a wrong one.
gcTableTemplate* FindDesiredTable(gcDesiredTableTemplate& reference) {
    return gcTableTemplate::Cast(reference.FindTarget(1));
}

// Truncation decides the cell: row 2.9 and column 1.2 address (2, 1), and a row of -0.5 becomes 0,
// not an index outside the table.
gcTableColumn* FindCell(const gcTableTemplate* table, const gcOperand& row, const gcOperand& column,
                        int32_t& rowIndex) {
    // Without a table neither operand is evaluated and rowIndex keeps the caller's value.
    if (table == nullptr) {
        return nullptr;
    }
    // The row is evaluated before the column, an order that shows when the expressions have side
    // effects.
    rowIndex = FloatToInt32(row.Evaluate());
    return table->FindCell(rowIndex, FloatToInt32(column.Evaluate()));
}

// ---- Cells ----

void gcValTableEntry::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcLValue::Write(stream);
    table.Write(stream);
    row.WriteInChunk(chunk);
    column.WriteInChunk(chunk);
    chunk.End();
}

bool gcValTableEntry::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcLValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    // The reference is read through the opened chunk, not by its own Read, because version 1
    // stored a bare handle here. The operands after it are read the same way for both versions.
    bool ok = gcDesiredObject::ReadCompatible(table, chunk, kVersion);
    ok = row.ReadInChunk(chunk) && ok;
    ok = column.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcValTableEntry::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcLValue::VisitReferences(mask, parent, callback, context, context2);
    table.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(row.Get(), mask, this, callback, context, context2);
    VisitOperand(column.Get(), mask, this, callback, context, context2);
}

void gcValTableEntry::CopyFrom(const cBase* other) {
    const gcValTableEntry* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    table.CopyFrom(&source->table);
    row.Assign(source->row);
    column.Assign(source->column);
}

float gcValTableEntry::Evaluate() {
    int32_t rowIndex = 0;
    const gcTableColumn* cell = FindCell(FindDesiredTable(table), row, column, rowIndex);
    return cell != nullptr ? cell->GetFloat(rowIndex) : 0.0f;
}

// The operands are evaluated again here, so reading a cell and then assigning to it can address
// two different cells if their values change in between. Without a cell the value is dropped.
void gcValTableEntry::Assign(float value) {
    int32_t rowIndex = 0;
    if (gcTableColumn* cell = FindCell(FindDesiredTable(table), row, column, rowIndex)) {
        cell->SetFloat(rowIndex, value);
    }
}

void gcValTableEntry::ToScriptText(std::string& text) const {
    table.AppendTargetText(text);
    text += "[";
    AppendOptionalText(row, text);
    text += ", ";
    AppendOptionalText(column, text);
    text += "]";
}

// ---- Information ----

void gcValTableInfo::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    table.Write(stream);
    chunk.WriteUInt32(kind);
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcValTableInfo::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcValue::Read(stream, pool)) {
        return chunk.Abandon();
    }
    bool ok = gcDesiredObject::ReadCompatible(table, chunk, kVersion);
    // The kind is kept as stored; Evaluate answers 0.0 for one it does not know.
    kind = chunk.ReadUInt32();
    ok = index.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcValTableInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    table.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcValTableInfo::CopyFrom(const cBase* other) {
    const gcValTableInfo* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    table.CopyFrom(&source->table);
    kind = source->kind;
    index.Assign(source->index);
}

float gcValTableInfo::Evaluate() {
    const gcTableTemplate* found = FindDesiredTable(table);
    if (found == nullptr) {
        return 0.0f;
    }
    switch (kind) {
        case kRowCount: return static_cast<float>(found->GetRowCount());
        case kResultCount: return static_cast<float>(found->resultCount);
        case kResultRow: {
            const int32_t n = FloatToInt32(index.Evaluate());
            // The result fills only the head of rows, and slots behind it do not belong to it.
            // With rows {4, 1, 2} and a result count of 2, position 0 gives 4, position 1 gives 1
            // and position 2 gives 0.0. The test against the row count keeps the access inside the
            // array even if the two counts disagree. As storage row 0 also reads 0.0, the result
            // count is what tells a hit from a miss.
            return n >= 0 && n < found->resultCount && n < found->GetRowCount() ? static_cast<float>(found->rows[n])
                                                                                 : 0.0f;
        }
        default: return 0.0f;
    }
}

void gcValTableInfo::ToScriptText(std::string& text) const {
    table.AppendTargetText(text);
    text += ".???";
    if (kind == kResultRow) {
        text += "[ ";
        AppendOptionalText(index, text);
        text += " ]";
    }
}
