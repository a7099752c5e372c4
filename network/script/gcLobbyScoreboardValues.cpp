/*
 * Lets scripts read lobby scoreboards as floats through two value nodes. The first fetches a board
 * by id and answers from that record; the second asks the lobby for a row directly and needs the
 * current scoreboard just to learn which value slot belongs to a column id. Both leave that search
 * to ColumnValue and give 0.0 without a lobby. The query number decides what is read and which
 * operands count, so Evaluate and ToScriptText have to agree on it. Write and Read of a node have
 * to keep the same field order.
 */
#include "cCore/cChunkWriter.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcStringValue.h"
#include "network/nwLobby.h"
#include "network/script/gcLobbyOperands.h"
#include "network/script/gcLobbyValues.h"

BRZ_IMPLEMENT_CLASS(gcValLobbyScoreboardInfo, gcValue, TypeId::gcValLobbyScoreboardInfo);
BRZ_IMPLEMENT_CLASS(gcValLobbyScoreboardRowInfo, gcValue, TypeId::gcValLobbyScoreboardRowInfo);

namespace {

// The row's value in the board's first column with the id; 0.0 when none
// has it or the column has no value slot.
float ColumnValue(const nwLobbyScoreboard& board, const nwLobbyRow& row, int32_t columnId) {
    // The smaller count bounds the search, so a board listing more keys than a row has value slots
    // never leads past the end of the row's values.
    const int32_t columns = board.keyCount < nwLobbyRow::kValueCount ? board.keyCount : nwLobbyRow::kValueCount;
    for (int32_t c = 0; c < columns; ++c) {
        // The id is compared as unsigned, so -1 matches the key 0xFFFFFFFF. The cell goes through
        // int32_t to keep its sign: 0xFFFFFFFF becomes -1.0. Beyond 16777216 a float can no longer
        // hold every whole number, so large cells may be rounded.
        if (board.keys[c] == static_cast<uint32_t>(columnId)) return static_cast<float>(static_cast<int32_t>(row.values[c]));
    }
    return 0.0f;
}

void AppendBracketed(const gcOperand& operand, std::string& text) {
    text += "[";
    gcExpression::AppendOptionalText(operand, text);
    text += "]";
}

void AppendBracketedId(uint32_t idMode, const cOwnedPtr& name, const gcOperand& operand, std::string& text) {
    text += "[";
    AppendIdText(idMode, name, operand, text);
    text += "]";
}

}  // namespace

// ---- gcValLobbyScoreboardInfo ----

void gcValLobbyScoreboardInfo::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(query);
    chunk.WriteUInt32(idMode);
    // This order is the stored layout and has to match Read; VisitReferences takes argument before
    // row, which has no bearing on the stream. Expressions and names are both written whatever
    // idMode says, so the layout stays fixed.
    for (const gcOperand* operand : {&board, &row, &argument, &column}) operand->WriteInChunk(chunk);
    boardName.Write(chunk);
    columnName.Write(chunk);
    chunk.End();
}

bool gcValLobbyScoreboardInfo::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // Failing here returns before any of this node's own fields is changed.
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    query = chunk.ReadUInt32();
    idMode = chunk.ReadUInt32();
    bool ok = true;
    // The read stands left of && so that it runs even after an earlier failure; the other way
    // round, a failed operand would make the later ones be skipped.
    for (gcOperand* operand : {&board, &row, &argument, &column}) ok = operand->ReadInChunk(chunk) && ok;
    ok = boardName.Read(chunk, gcStringValue::GetStaticType()) && ok;
    ok = columnName.Read(chunk, gcStringValue::GetStaticType()) && ok;
    // End comes first so that the chunk is closed even when ok is already false.
    return chunk.End() && ok;
}

void gcValLobbyScoreboardInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                               void* context, void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    // The base gets the caller's parent, while the operands get this node as theirs. Names and
    // expressions are both visited, including those the current idMode leaves unused.
    for (const gcOperand* operand : {&board, &argument, &row, &column}) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
    VisitOperand(boardName.Get(), mask, this, callback, context, context2);
    VisitOperand(columnName.Get(), mask, this, callback, context, context2);
}

void gcValLobbyScoreboardInfo::CopyFrom(const cBase* other) {
    const gcValLobbyScoreboardInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    query = from->query;
    idMode = from->idMode;
    board.Assign(from->board);
    argument.Assign(from->argument);
    row.Assign(from->row);
    column.Assign(from->column);
    boardName.Assign(from->boardName);
    columnName.Assign(from->columnName);
}

float gcValLobbyScoreboardInfo::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    const int32_t id = IdOperand(idMode, boardName, board);
    // Answered ahead of the sign check below, so a negative id still reaches QueryScoreboard.
    if (query == kLobbyQuery) return static_cast<float>(lobby->QueryScoreboard(id, TruncatedOperand(argument)));
    if (id < 0 || query > kValue) return 0.0f;
    nwLobbyScoreboard record;
    lobby->GetScoreboardById(static_cast<uint32_t>(id), &record);
    if (query == kColumns) return static_cast<float>(record.keyCount);
    if (query == kRows) return static_cast<float>(record.rowCount);
    const int32_t at = TruncatedOperand(row);
    // Both limits matter: rowCount may exceed the rows the record has room for, so kRows can
    // report more rows than can be read here. Truncation comes first, so -0.5 reads row 0 while -1
    // gives 0.0.
    if (at < 0 || at >= record.rowCount || at >= nwLobbyScoreboard::kMostRows) return 0.0f;
    const nwLobbyRow& entry = record.rows[at];
    if (query == kFirst) return static_cast<float>(entry.numbers[0]);
    if (query == kSecond) return static_cast<float>(entry.numbers[1]);
    // One idMode governs board and column together: either both come from names or both from
    // expressions.
    return ColumnValue(record, entry, IdOperand(idMode, columnName, column));
}

void gcValLobbyScoreboardInfo::ToScriptText(std::string& text) const {
    text += "ScoreboardInfo";
    AppendBracketedId(idMode, boardName, board, text);
    // The escapes print as plain question marks and keep adjacent ones from being taken for a
    // trigraph.
    text += ".\?\?\?";
    if (query == kLobbyQuery) AppendBracketed(argument, text);
    if (query >= kFirst && query <= kValue) AppendBracketed(row, text);
    if (query == kValue) AppendBracketedId(idMode, columnName, column, text);
}

// ---- gcValLobbyScoreboardRowInfo ----

void gcValLobbyScoreboardRowInfo::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcValue::Write(stream);
    chunk.WriteUInt32(query);
    chunk.WriteUInt32(idMode);
    // Read takes row, column and columnName in this same order.
    row.WriteInChunk(chunk);
    column.WriteInChunk(chunk);
    columnName.Write(chunk);
    chunk.End();
}

bool gcValLobbyScoreboardRowInfo::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcValue::Read(stream, pool)) return chunk.Abandon();
    query = chunk.ReadUInt32();
    idMode = chunk.ReadUInt32();
    bool ok = row.ReadInChunk(chunk);
    ok = column.ReadInChunk(chunk) && ok;
    ok = columnName.Read(chunk, gcStringValue::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcValLobbyScoreboardRowInfo::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                                  void* context, void* context2) {
    gcValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(row.Get(), mask, this, callback, context, context2);
    VisitOperand(column.Get(), mask, this, callback, context, context2);
    VisitOperand(columnName.Get(), mask, this, callback, context, context2);
}

void gcValLobbyScoreboardRowInfo::CopyFrom(const cBase* other) {
    const gcValLobbyScoreboardRowInfo* from = Cast(other);
    if (from == nullptr || from == this) return;
    query = from->query;
    idMode = from->idMode;
    row.Assign(from->row);
    column.Assign(from->column);
    columnName.Assign(from->columnName);
}

float gcValLobbyScoreboardRowInfo::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr || query > kValue) return 0.0f;
    const int32_t at = TruncatedOperand(row);
    // Just the lower bound is checked here, as no row count is at hand before GetRow is called.
    if (at < 0) return 0.0f;
    // A row beyond the cached ones leaves the cleared record as it is.
    nwLobbyRow entry;
    lobby->GetRow(at, &entry);
    if (query == kFirst) return static_cast<float>(entry.numbers[0]);
    if (query == kSecond) return static_cast<float>(entry.numbers[1]);
    // The row carries values without their column ids, so the value query alone also fetches the
    // current board, whose keys tell which slot to take.
    nwLobbyScoreboard current;
    lobby->GetCurrentScoreboard(&current);
    return ColumnValue(current, entry, IdOperand(idMode, columnName, column));
}

void gcValLobbyScoreboardRowInfo::ToScriptText(std::string& text) const {
    text += "ScoreboardRowInfo.\?\?\?";
    AppendBracketed(row, text);
    // The other queries ignore the column, so their text ends after the row.
    if (query == kValue) AppendBracketedId(idMode, columnName, column, text);
}
