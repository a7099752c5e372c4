/*
 * Makes one cell of a table usable as a script string that can be read and assigned. The text and
 * reference methods resolve the table reference, let FindCell evaluate the row and column
 * expressions, and pass the call on to the column found. Nothing is cached between calls, so each
 * one sees the current table and expression values.
 */
#include "game/data/gcTableString.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"
#include "game/data/gcValTableEntry.h"

#include <string>

BRZ_IMPLEMENT_CLASS(gcTableString, gcStringLValue, TypeId::gcTableString);

void gcTableString::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringLValue::Write(stream);
    // The reference writes a chunk of its own to the stream, while the operands go through this
    // chunk. Read must take the three in the same order.
    table.Write(stream);
    row.WriteInChunk(chunk);
    column.WriteInChunk(chunk);
    chunk.End();
}

bool gcTableString::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcStringLValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = gcDesiredObject::ReadCompatible(table, chunk, kVersion);
    // The operand reads stand on the left of && so that they run even after an earlier failure;
    // the result still reports it.
    ok = row.ReadInChunk(chunk) && ok;
    ok = column.ReadInChunk(chunk) && ok;
    return chunk.End() && ok;
}

void gcTableString::GetDisplayName(char* buffer) const {
    std::string text;
    table.AppendTargetText(text);
    text += "[";
    gcExpression::AppendOptionalText(row, text);
    text += ", ";
    gcExpression::AppendOptionalText(column, text);
    text += "]";
    CopyDisplayName(text, buffer);
}

void gcTableString::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                    void* context2) {
    gcStringLValue::VisitReferences(mask, parent, callback, context, context2);
    // The reference and both operands are visited with this value as their parent.
    table.VisitReferences(mask, this, callback, context, context2);
    VisitOperand(row.Get(), mask, this, callback, context, context2);
    VisitOperand(column.Get(), mask, this, callback, context, context2);
}

void gcTableString::CopyFrom(const cBase* other) {
    // An object of another type, or this value itself, changes nothing.
    const gcTableString* from = Cast(other);
    if (from == nullptr || from == this) return;
    table.CopyFrom(&from->table);
    row.Assign(from->row);
    column.Assign(from->column);
}

void gcTableString::GetStringRef(cEntryRef& out) const {
    int32_t rowIndex = 0;
    gcStringRef reference;
    // Resolving evaluates the reference and the expressions; nothing of this value changes.
    auto& self = const_cast<gcTableString&>(*this);
    if (const gcTableColumn* cell = FindCell(FindDesiredTable(self.table), row, column, rowIndex)) {
        // Columns without string references, and missing strings, leave the reference at its
        // default, which is then what the caller gets.
        cell->GetStringRef(rowIndex, reference);
    }
    out = reference;
}

void gcTableString::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    int32_t rowIndex = 0;
    if (const gcTableColumn* cell = FindCell(FindDesiredTable(table), row, column, rowIndex)) {
        // The column takes a signed size. Larger values are capped, since 0x80000000 would
        // otherwise turn negative.
        cell->GetText(rowIndex, buffer, static_cast<int32_t>(size < 0x7FFFFFFFu ? size : 0x7FFFFFFFu));
    }
}

void gcTableString::SetText(const char16_t* text) {
    int32_t rowIndex = 0;
    if (gcTableColumn* cell = FindCell(FindDesiredTable(table), row, column, rowIndex)) {
        // Flag 0 is required here: a string table column ignores a write with any other flag.
        cell->SetText(rowIndex, text != nullptr ? text : u"", 0);
    }
}
