/*
 * Holds a table as typed columns plus a list of row numbers, with an enumeration deciding how many
 * columns there are. Read loads the parts and then runs Initialise, which fits the columns to the
 * enumeration and makes all rows the current result. A query later puts its row numbers into the
 * same list through StoreResult, and resultCount tells how many of them count.
 */
#include "game/data/gcTableTemplate.h"

#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cMemPool.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcDataLog.h"
#include "game/data/gcEnumeration.h"

BRZ_IMPLEMENT_CLASS(gcTableTemplate, cObject, TypeId::gcTableTemplate);
BRZ_IMPLEMENT_CLASS(gcTableTemplateGroup, cGroup, TypeId::gcTableTemplateGroup);

void gcTableTemplate::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    cObject::Write(stream);
    columnEnumeration.Write(chunk);
    columns.Write(chunk);
    rows.Write(chunk);
    chunk.End();
}

bool gcTableTemplate::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.Begin(stream, kVersion, 0)) {
        return false;
    }
    if (chunk.version != kVersion) {
        DataLog("gcTableTemplate \"%s\": chunk version %u unknown, skipped", name.text, chunk.version);
        // Skipping moves the stream past the chunk, so what follows can still be read. Initialise
        // does not run on this path.
        chunk.Skip();
        return false;
    }
    bool ok = cObject::Read(stream, pool);
    // The old handle is dropped first, so a failure in the base part cannot leave the previous
    // enumeration to size the columns.
    columnEnumeration = cObjectHandle{};
    ok = ok && columnEnumeration.Read(chunk, cMemPool::FindOwner(this));
    ok = ok && columns.Read(chunk, gcTableColumn::GetStaticType());
    ok = ok && rows.Read(chunk);
    ok = chunk.End() && ok;
    if (!ok) {
        DataLog("gcTableTemplate \"%s\": damaged, read without columns and rows", name.text);
        columns.Clear();
        rows.Clear();
    }
    // This runs after a failed read too, so that the column count and resultCount agree with what
    // is left.
    Initialise(pool, 0);
    return ok;
}

void gcTableTemplate::Initialise(cMemPool*, uint32_t) {
    const gcEnumeration* enumeration = gcEnumeration::Cast(columnEnumeration.Get());
    // Without an enumeration the count is 0 and the columns are removed. With 3 entries, a table
    // stored with 5 columns keeps 3.
    const int32_t count = enumeration != nullptr ? enumeration->GetEntryCount() : 0;
    if (!columns.Resize(static_cast<uint32_t>(count))) {
        DataLog("gcTableTemplate \"%s\": no room for %i columns", name.text, count);
    }
    resultCount = rows.GetCount();
}

void gcTableTemplate::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    cObject::VisitReferences(mask, parent, callback, context, context2);
    VisitHandle(columnEnumeration, mask, this, callback, context, context2);
    for (uint32_t i = 0; i < columns.GetCount(); ++i) {
        // A column slot can be empty and is passed over.
        if (cBase* column = columns.GetElement(i)) {
            column->VisitReferences(mask, this, callback, context, context2);
        }
    }
}

void gcTableTemplate::CopyFrom(const cBase* other) {
    const gcTableTemplate* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    cObject::CopyFrom(source);
    columnEnumeration = source->columnEnumeration;
    columns.CopyFrom(source->columns);
    rows.Assign(source->rows);
    resultCount = source->resultCount;
}

gcTableColumn* gcTableTemplate::GetColumn(int32_t index) const {
    if (index < 0 || index >= GetColumnCount()) {
        return nullptr;
    }
    return static_cast<gcTableColumn*>(columns.GetElement(static_cast<uint32_t>(index)));
}

gcTableColumn* gcTableTemplate::FindCell(int32_t row, int32_t column) const {
    // The row is checked against the template's row count only. The column may hold fewer, which
    // its own cell operations check.
    return row >= 0 && row < GetRowCount() ? GetColumn(column) : nullptr;
}

void gcTableTemplate::StoreResult(const uint32_t* result, int32_t count) {
    // The list never grows here: with 8 rows, a result of 10 keeps 8. A result of 3 overwrites the
    // first 3 entries and leaves the other 5 in place, so readers must stop at resultCount.
    const int32_t kept = count < GetRowCount() ? count : GetRowCount();
    for (int32_t i = 0; i < kept; ++i) {
        rows[i] = result[i];
    }
    resultCount = kept;
}
