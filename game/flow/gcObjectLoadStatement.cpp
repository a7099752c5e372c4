/*
 * A script action that drives object loading on the current map. Depending on the operation,
 * Evaluate requests an entity template whose id stands in a table cell, asks the map for a purge,
 * or begins or ends a load batch. The priority operand serves two operations: it is the load class
 * of a request and the number passed with a purge. Nothing here waits for a load to finish.
 */
#include "game/flow/gcObjectLoadStatement.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcTableColumn.h"
#include "game/data/gcTableTemplate.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"

BRZ_IMPLEMENT_CLASS(gcDoObjectLoad, gcAction, TypeId::gcDoObjectLoad);

namespace {

constexpr uint32_t kResolveWord = 1;

// The requested object's id from the table's cell; zero when any part is missing.
cGUID CellId(const cObjectHandle& table, const gcOperand& row, const gcOperand& column) {
    // Each index is checked before it is used: with 4 rows, 0 to 3 pass and -1 or 4 give a zero
    // id. The row comes first, so the column operand isn't evaluated when the row is out of range.
    const gcTableTemplate* resolved = gcTableTemplate::Cast(table.Get());
    if (resolved == nullptr) return {};
    const int32_t at = FloatToInt32(row.Evaluate());
    if (at < 0 || at >= resolved->GetRowCount()) return {};
    const int32_t index = FloatToInt32(column.Evaluate());
    if (index < 0 || index >= resolved->GetColumnCount()) return {};
    const gcTableColumn* cells = resolved->GetColumn(index);
    cGUID id;
    if (cells != nullptr && cells->HasRow(at)) cells->GetGUID(at, id);
    return id;
}

}  // namespace

void gcDoObjectLoad::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    table.Write(chunk);
    row.WriteInChunk(chunk);
    column.WriteInChunk(chunk);
    priority.WriteInChunk(chunk);
    // The entity is written to the stream itself, like the base, not through the chunk writer;
    // Read has to do the same, and both do it before the chunk ends.
    entity.Write(stream);
    chunk.End();
}

bool gcDoObjectLoad::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    // Clears the handle first, so reading into a used object doesn't start from its earlier table.
    table = cObjectHandle{};
    // Reading stops at the first failure, since each step runs only while ok holds; chunk.End is
    // still called to close the chunk. A version 1 chunk ends after the column and leaves priority
    // and entity as they were.
    bool ok = table.Read(chunk, pool) && row.ReadInChunk(chunk) && column.ReadInChunk(chunk);
    if (chunk.version >= 2) ok = ok && priority.ReadInChunk(chunk);
    if (chunk.version >= 3) ok = ok && entity.Read(stream, pool);
    return chunk.End() && ok;
}

void gcDoObjectLoad::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(table, mask, this, callback, context, context2);
    for (const gcOperand* operand : {&priority, &row, &column}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
    entity.VisitReferences(mask, this, callback, context, context2);
}

void gcDoObjectLoad::CopyFrom(const cBase* other) {
    const gcDoObjectLoad* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    table = from->table;
    priority.Assign(from->priority);
    row.Assign(from->row);
    column.Assign(from->column);
    entity.CopyFrom(&from->entity);
}

float gcDoObjectLoad::Evaluate() {
    // Gives an empty handle when the entity doesn't resolve to a cObject; the purge and the batch
    // are still called with it.
    const auto entityHandle = [this] {
        const cObject* target = cObject::Cast(entity.GetEntity(kResolveWord));
        return target != nullptr ? target->GetHandle() : cObjectHandle{};
    };
    switch (operation) {
    case kRequest: {
        const cGUID id = CellId(table, row, column);
        // A missing table, an index out of range or an empty cell ends the request here, before
        // priority is evaluated.
        if (id.IsNull() || GetCurrentMap() == nullptr) break;
        // The class compares unsigned: negative classes are dropped with the others above 1.
        const auto loadClass = static_cast<uint32_t>(FloatToInt32(priority.Evaluate()));
        // Only classes 0 and 1 pass; -1 becomes 4294967295 and is dropped.
        if (loadClass > 1) break;
        static_cast<void>(AddObjectLoadEntry(cType::Find(TypeId::gcEntityTemplate), id,
                                             static_cast<int32_t>(loadClass)));
        break;
    }
    case kRelease: {
        const cObjectHandle target = entityHandle();
        if (gcMap* map = GetCurrentMap()) map->RequestPurge(FloatToInt32(priority.Evaluate()), target);
        break;
    }
    case kBeginBatch: {
        const cObjectHandle target = entityHandle();
        if (GetCurrentMap() != nullptr) static_cast<void>(BeginObjectLoadBatch(target));
        break;
    }
    case kEndBatch: EndObjectLoadBatch(); break;
    default: break;
    }
    // The same result for every operation, including a dropped request or a missing map, so a
    // script can't use it to test for success.
    return 1.0f;
}

void gcDoObjectLoad::ToScriptText(std::string& text) const {
    text += "Object\?\?\?(";
    if (operation == kRequest || operation == kRelease) {
        text += " ";
        gcExpression::AppendOptionalText(priority, text);
    }
    if (operation == kRequest) {
        text += ", ";
        text += table.GetName();
        text += "[";
        gcExpression::AppendOptionalText(row, text);
        text += ", ";
        gcExpression::AppendOptionalText(column, text);
        text += "]";
    }
    text += " )";
}
