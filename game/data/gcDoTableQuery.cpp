/*
 * Runs a sorting and filtering query on a table and holds everything the query needs. Evaluate
 * resolves the table reference and hands the two key arrays and the three events to the table's
 * Query, which does the actual work. The arrays belong together by position: element k of the
 * directions goes with element k of the columns. Write and Read follow one field order, and Read
 * also accepts older versions with fewer fields.
 */
#include "game/data/gcDoTableQuery.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/data/gcTableTemplate.h"
#include "game/data/gcValTableEntry.h"

BRZ_IMPLEMENT_CLASS(gcDoTableQuery, gcAction, TypeId::gcDoTableQuery);

void gcDoTableQuery::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    table.Write(stream);
    columnKeys.Write(chunk);
    directionKeys.Write(chunk);
    preSort.Write(stream);
    postSort.Write(stream);
    compare.Write(stream);
    chunk.End();
}

bool gcDoTableQuery::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, 1, kVersion) || !gcAction::Read(stream, pool)) {
        return chunk.Abandon();
    }
    // Versions below kReferenceVersion stored the table in another form, so this call is given the
    // version at which the full reference starts.
    bool ok = gcDesiredObject::ReadCompatible(table, chunk, kReferenceVersion);
    // Each part is read only if the parts before it succeeded, so after a failure the later
    // members keep the values they had.
    ok = ok && columnKeys.Read(chunk, gcExpression::GetStaticType());
    ok = ok && directionKeys.Read(chunk, gcExpression::GetStaticType());
    ok = ok && preSort.Read(stream, pool);
    ok = ok && postSort.Read(stream, pool);
    // Version 1 ends after the post-sort event. Reading a comparison from it would run past its
    // data, so compare stays untouched.
    if (ok && chunk.version >= kCompareVersion) {
        ok = compare.Read(stream, pool);
    }
    return chunk.End() && ok;
}

void gcDoTableQuery::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                     void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    table.VisitReferences(mask, this, callback, context, context2);
    // Columns are visited before directions, the same order in which they are stored.
    for (const cObjectArray* keys : {&columnKeys, &directionKeys}) {
        for (uint32_t i = 0; i < keys->GetCount(); ++i) {
            VisitOperand(keys->GetElement(i), mask, this, callback, context, context2);
        }
    }
    preSort.VisitReferences(mask, this, callback, context, context2);
    postSort.VisitReferences(mask, this, callback, context, context2);
    compare.VisitReferences(mask, this, callback, context, context2);
}

void gcDoTableQuery::CopyFrom(const cBase* other) {
    const gcDoTableQuery* source = Cast(other);
    if (source == nullptr || source == this) {
        return;
    }
    CopyActionFlags(*source);
    table.CopyFrom(&source->table);
    columnKeys.CopyFrom(source->columnKeys);
    directionKeys.CopyFrom(source->directionKeys);
    preSort.CopyFrom(&source->preSort);
    postSort.CopyFrom(&source->postSort);
    compare.CopyFrom(&source->compare);
}

float gcDoTableQuery::Evaluate() {
    // A table that does not resolve skips the query without a sign in the result.
    if (gcTableTemplate* found = FindDesiredTable(table)) {
        found->Query(columnKeys, directionKeys, preSort, postSort, compare);
    }
    return 1.0f;
}

namespace {

void AppendKeyText(const gcExpression* key, std::string& text) {
    if (key != nullptr) {
        key->AppendText(text);
    } else {
        text += "<none>";
    }
}

}  // namespace

void gcDoTableQuery::ToScriptText(std::string& text) const {
    text += "TableQuery( ";
    table.AppendTargetText(text);
    if (columnKeys.GetCount() > 0) {
        text += ", Sort=";
        for (uint32_t k = 0; k < columnKeys.GetCount(); ++k) {
            if (k > 0) {
                text += ", ";
            }
            AppendKeyText(ExpressionAt(columnKeys, k), text);
            text += "(";
            AppendKeyText(ExpressionAt(directionKeys, k), text);
            text += ")";
        }
    }
    // The table holds references to the events, so no event is copied just to test whether its
    // list is empty.
    const struct {
        const gcEvent& event;
        const char* label;
    } events[] = {{preSort, ", preSort"}, {postSort, ", postSort"}, {compare, ", compare"}};
    for (const auto& e : events) {
        if (!e.event.list.IsEmpty()) {
            text += e.label;
        }
    }
    text += " )";
}
