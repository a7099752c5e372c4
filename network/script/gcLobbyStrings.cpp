/*
 * Turns records of the lobby into wide text for scripts, and lets scripts set the player name and
 * the hosted game's name and password. A getter passes BeginText, finds the lobby, evaluates its
 * index operand where it has one, has the lobby fill a local record and widens one narrow field
 * into the caller's buffer. The objects keep only selectors and operands, so a text shows the
 * lobby as it is at the call. Friend, mail, user and row texts share one base for streaming,
 * copying and reading, and supply just the record access. Each Read must take its values in the
 * order the matching Write puts them, as the stream carries no field names.
 */
#include "network/script/gcLobbyStrings.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "network/nwLobby.h"
#include "network/nwSession.h"
#include "network/nwTransport.h"
#include "network/script/gcLobbyOperands.h"

#include <cstring>
#include <string>

// The second argument is the base class: only the two classes that have a SetText register under
// gcStringLValue.
BRZ_IMPLEMENT_CLASS(gcLobbyConfigStrings, gcStringLValue, TypeId::gcLobbyConfigStrings);
BRZ_IMPLEMENT_CLASS(gcLobbyGameStrings, gcStringLValue, TypeId::gcLobbyGameStrings);
BRZ_IMPLEMENT_CLASS(gcLobbyAccountStrings, gcStringValue, TypeId::gcLobbyAccountStrings);
BRZ_IMPLEMENT_CLASS(gcLobbyFriendStrings, gcStringValue, TypeId::gcLobbyFriendStrings);
BRZ_IMPLEMENT_CLASS(gcLobbyMailStrings, gcStringValue, TypeId::gcLobbyMailStrings);
BRZ_IMPLEMENT_CLASS(gcLobbyUserStrings, gcStringValue, TypeId::gcLobbyUserStrings);
BRZ_IMPLEMENT_CLASS(gcLobbyScoreboardRowStrings, gcStringValue, TypeId::gcLobbyScoreboardRowStrings);
BRZ_IMPLEMENT_CLASS(gcLobbyScoreboardStrings, gcStringValue, TypeId::gcLobbyScoreboardStrings);
BRZ_IMPLEMENT_CLASS(gcNetworkConfigStrings, gcStringValue, TypeId::gcNetworkConfigStrings);

namespace {

// A record's text field, which need not be terminated, widened into the buffer.
template <size_t N>
void WidenField(char16_t* buffer, uint32_t size, const char (&field)[N]) {
    // One byte more than the field and zeroed, so a field that fills all its N bytes still ends in
    // a terminator: with N = 4, "ABCD" becomes five bytes, the last one zero.
    char text[N + 1] = {};
    std::memcpy(text, field, N);
    StrToWStrN(buffer, text, size);
}

// "<name>[" the operand's text, or the fixed word, "].???".
void IndexedName(const char* name, const char* word, const gcOperand& index, char* buffer) {
    std::string text = name;
    text += "[";
    if (word != nullptr) {
        text += word;
    } else {
        gcExpression::AppendOptionalText(index, text);
    }
    text += "].\?\?\?";
    gcStringValue::CopyDisplayName(text, buffer);
}

// Game records: current and hosted from the lobby's current game, found ones by index.
bool ReadGame(nwILobby& lobby, uint32_t which, const gcOperand& index, nwLobbyGame& game) {
    // Current and hosted read the same record and leave the index unevaluated. They differ only in
    // the display name and in SetText, which accepts just the hosted one.
    if (which == gcLobbyGameStrings::kCurrent || which == gcLobbyGameStrings::kHosted) {
        lobby.GetCurrentGame(&game);
        return true;
    }
    if (which == gcLobbyGameStrings::kFound) {
        lobby.GetFoundGame(TruncatedOperand(index), &game);
        return true;
    }
    // Read takes the selector from the stream without a range check, so a value above 2 can arrive
    // here; the caller then leaves its text empty.
    return false;
}

}  // namespace

// ---- gcLobbyConfigStrings ----

void gcLobbyConfigStrings::Write(cObjectStream& stream) const {
    WriteWords<gcStringLValue>(*this, stream, kVersion, {field});
}

bool gcLobbyConfigStrings::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcStringLValue>(*this, stream, pool, kVersion, {&field});
}

void gcLobbyConfigStrings::GetDisplayName(char* buffer) const {
    CopyDisplayName("Lobby[ \?\?\? ]", buffer);
}

void gcLobbyConfigStrings::CopyFrom(const cBase* other) {
    if (const gcLobbyConfigStrings* from = Cast(other)) field = from->field;
}

void gcLobbyConfigStrings::GetText(char16_t* buffer, uint32_t size) {
    // BeginText has to come before the lobby test: the returns below write nothing, so the empty
    // text promised without a lobby must already be in the buffer.
    if (!BeginText(buffer, size)) return;
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr || field != 0) return;
    char name[nwLobby::kNameSize] = {};
    StrCopyN(name, lobby->GetPlayerName(), sizeof name);
    StrToWStrN(buffer, name, size);
}

void gcLobbyConfigStrings::SetText(const char16_t* text) {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr || field != 0 || text == nullptr) return;
    // The wide text is cut to the size of the lobby's name field before it is handed over.
    char name[nwLobby::kNameSize] = {};
    WStrToStrN(name, text, sizeof name);
    lobby->SetPlayerName(name);
}

// ---- gcLobbyGameStrings ----

void gcLobbyGameStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringLValue::Write(stream);
    chunk.WriteUInt32(which);
    index.WriteInChunk(chunk);
    chunk.WriteUInt32(field);
    chunk.End();
}

bool gcLobbyGameStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    // The order matters: the base part lies inside the chunk, so it is read only once Open has
    // accepted the version. On failure no member of this class has been changed.
    if (!chunk.Open(stream, kVersion) || !gcStringLValue::Read(stream, pool)) return chunk.Abandon();
    which = chunk.ReadUInt32();
    // A failed operand is remembered instead of returned at once, so that the field is still read
    // and the chunk is closed in the normal way.
    const bool ok = index.ReadInChunk(chunk);
    field = chunk.ReadUInt32();
    // End stands on the left so that it runs even when the operand failed; with the two swapped,
    // the short circuit would skip it.
    return chunk.End() && ok;
}

void gcLobbyGameStrings::GetDisplayName(char* buffer) const {
    IndexedName("LobbyGame", which == kCurrent ? "Current" : which == kHosted ? "Hosted" : nullptr, index, buffer);
}

void gcLobbyGameStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                         void* context2) {
    gcStringLValue::VisitReferences(mask, parent, callback, context, context2);
    // The base passes on the caller's parent, but the operand's parent is this object.
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcLobbyGameStrings::CopyFrom(const cBase* other) {
    const gcLobbyGameStrings* from = Cast(other);
    if (from == nullptr || from == this) return;
    which = from->which;
    index.Assign(from->index);
    field = from->field;
}

void gcLobbyGameStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    nwILobby* lobby = FindLobby();
    nwLobbyGame game;
    if (lobby == nullptr || !ReadGame(*lobby, which, index, game)) return;
    // A field above 1 matches neither line and leaves the text empty.
    if (field == 0) WidenField(buffer, size, game.name);
    if (field == 1) WidenField(buffer, size, game.password);
}

// Reads the whole current record, replaces one text and sends the record back, so the other
// settings of the game survive. With a field above 1 the record goes back as it was read.
void gcLobbyGameStrings::SetText(const char16_t* text) {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr || which != kHosted || text == nullptr) return;
    nwLobbyGame game;
    lobby->GetCurrentGame(&game);
    if (field == 0) WStrToStrN(game.name, text, sizeof game.name);
    if (field == 1) WStrToStrN(game.password, text, sizeof game.password);
    lobby->UpdateCurrentGame(game);
}

// ---- gcLobbyAccountStrings ----

void gcLobbyAccountStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    chunk.WriteUInt32(which);
    index.WriteInChunk(chunk);
    chunk.WriteUInt32(field);
    chunk.End();
}

bool gcLobbyAccountStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    which = chunk.ReadUInt32();
    const bool ok = index.ReadInChunk(chunk);
    field = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcLobbyAccountStrings::GetDisplayName(char* buffer) const {
    IndexedName("LobbyAccount", which == 0 ? "Current" : nullptr, index, buffer);
}

void gcLobbyAccountStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcLobbyAccountStrings::CopyFrom(const cBase* other) {
    const gcLobbyAccountStrings* from = Cast(other);
    if (from == nullptr || from == this) return;
    which = from->which;
    index.Assign(from->index);
    field = from->field;
}

void gcLobbyAccountStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    nwILobby* lobby = FindLobby();
    // All selectors are checked before the index is evaluated, so a script expression does not run
    // for a text that would be empty anyway.
    if (lobby == nullptr || field != 0 || which > 1) return;
    nwLobbyAccount account;
    if (which == 0) {
        lobby->GetCurrentAccount(&account);
    } else {
        lobby->GetAccount(TruncatedOperand(index), &account);
    }
    WidenField(buffer, size, account.name);
}

// ---- friend, mail, user and row texts ----

void gcLobbyRecordStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    // Exactly one of the two FieldFirst tests holds, so the field is written once: rows store
    // field then index, the other three index then field.
    if (FieldFirst()) chunk.WriteUInt32(field);
    index.WriteInChunk(chunk);
    if (!FieldFirst()) chunk.WriteUInt32(field);
    chunk.End();
}

bool gcLobbyRecordStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    // The same FieldFirst answer as in Write decides the order here; changing it for a class makes
    // its stored data unreadable.
    if (FieldFirst()) field = chunk.ReadUInt32();
    const bool ok = index.ReadInChunk(chunk);
    if (!FieldFirst()) field = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcLobbyRecordStrings::GetDisplayName(char* buffer) const {
    IndexedName(Prefix(), nullptr, index, buffer);
}

void gcLobbyRecordStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                           void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcLobbyRecordStrings::CopyFrom(const cBase* other) {
    // The exact types are compared because this shared base has no type record to cast to. It also
    // keeps a mail text from being copied into a friend text, though both have the same members.
    if (other == nullptr || other == this || other->GetType() != GetType()) return;
    const auto* from = static_cast<const gcLobbyRecordStrings*>(other);
    index.Assign(from->index);
    field = from->field;
}

void gcLobbyRecordStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return;
    // RecordText returns a pointer into this buffer, so it must live here until the text has been
    // widened.
    char scratch[64] = {};
    // The index is evaluated before RecordText looks at the field, so its expression runs even for
    // a field that yields no text.
    if (const char* text = RecordText(*lobby, TruncatedOperand(index), scratch)) StrToWStrN(buffer, text, size);
}

namespace {

template <size_t N>
const char* Terminated(const char (&field)[N], char (&scratch)[64]) {
    // The terminator needs a place of its own: a field of 63 bytes puts it in scratch[63], the
    // last one, while 64 bytes would not compile.
    static_assert(N < sizeof scratch);
    std::memcpy(scratch, field, N);
    scratch[N] = '\0';
    return scratch;
}

}  // namespace

const char* gcLobbyFriendStrings::RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) {
    if (field > 1) return nullptr;
    nwLobbyFriend record;
    lobby.GetFriend(at, &record);
    return field == 0 ? Terminated(record.name, scratch) : Terminated(record.second, scratch);
}

const char* gcLobbyMailStrings::RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) {
    if (field > 1) return nullptr;
    nwLobbyMail record;
    lobby.GetMail(at, &record);
    return field == 0 ? Terminated(record.first, scratch) : Terminated(record.second, scratch);
}

const char* gcLobbyUserStrings::RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) {
    if (field != 0) return nullptr;
    nwLobbyUser record;
    lobby.GetUser(at, &record);
    return Terminated(record.name, scratch);
}

const char* gcLobbyScoreboardRowStrings::RecordText(nwILobby& lobby, int32_t at, char (&scratch)[64]) {
    // A negative row is refused before the lobby is asked.
    if (field != 0 || at < 0) return nullptr;
    // A row beyond the cached ones leaves the cleared record, whose name is empty.
    nwLobbyRow record;
    lobby.GetRow(at, &record);
    return Terminated(record.name, scratch);
}

// ---- gcLobbyScoreboardStrings ----

void gcLobbyScoreboardStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringValue::Write(stream);
    // Both ways of naming the board are stored whatever the id mode says, so the unused one
    // survives saving and loading.
    board.WriteInChunk(chunk);
    row.WriteInChunk(chunk);
    chunk.WriteUInt32(field);
    boardName.Write(chunk);
    chunk.WriteUInt32(idMode);
    chunk.End();
}

bool gcLobbyScoreboardStrings::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcStringValue::Read(stream, pool)) return chunk.Abandon();
    bool ok = board.ReadInChunk(chunk);
    // The read stands left of && so that it runs even after the board failed. Skipping it would
    // make the next word, the field, start at the row's data.
    ok = row.ReadInChunk(chunk) && ok;
    field = chunk.ReadUInt32();
    ok = boardName.Read(chunk, gcStringValue::GetStaticType()) && ok;
    idMode = chunk.ReadUInt32();
    return chunk.End() && ok;
}

void gcLobbyScoreboardStrings::GetDisplayName(char* buffer) const {
    std::string text = "LobbyScoreboard[";
    AppendIdText(idMode, boardName, board, text);
    text += "][";
    gcExpression::AppendOptionalText(row, text);
    text += "].\?\?\?";
    CopyDisplayName(text, buffer);
}

void gcLobbyScoreboardStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                               void* context, void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(board.Get(), mask, this, callback, context, context2);
    VisitOperand(row.Get(), mask, this, callback, context, context2);
    VisitOperand(boardName.Get(), mask, this, callback, context, context2);
}

void gcLobbyScoreboardStrings::CopyFrom(const cBase* other) {
    const gcLobbyScoreboardStrings* from = Cast(other);
    if (from == nullptr || from == this) return;
    board.Assign(from->board);
    row.Assign(from->row);
    field = from->field;
    idMode = from->idMode;
    boardName.Assign(from->boardName);
}

void gcLobbyScoreboardStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr || field != 0) return;
    // Stays 0 when the id mode asks for a name but there is none or it is not a string value;
    // board 0 is then looked up.
    int32_t id = 0;
    if (idMode == 0) {
        id = TruncatedOperand(board);
    } else if (gcStringValue* name = gcStringValue::Cast(boardName.Get())) {
        // Unlike the statements and values, the whole name must be a number ("12a" is 0).
        char16_t text[20] = {};
        // The size counts characters, not bytes. The longest 32-bit number, "-2147483648", takes
        // 11 and fits.
        name->GetText(text, 20);
        id = WStrToInt(text);
    }
    nwLobbyScoreboard record;
    lobby->GetScoreboardById(static_cast<uint32_t>(id), &record);
    const int32_t at = TruncatedOperand(row);
    // The count comes from the record, so the fixed limit is tested as well before rows is
    // indexed. With a count of 3, a row operand of 2.9 truncates to 2 and gives the last row, 3.0
    // gives no text, and -0.5 truncates to 0 and gives the first.
    if (at < 0 || at >= record.rowCount || at >= nwLobbyScoreboard::kMostRows) return;
    WidenField(buffer, size, record.rows[at].name);
}

// ---- gcNetworkConfigStrings ----

void gcNetworkConfigStrings::Write(cObjectStream& stream) const {
    // Here the field precedes the index, unlike in the game and account texts.
    WriteWords<gcStringValue>(*this, stream, kVersion, {field}, &index);
}

bool gcNetworkConfigStrings::Read(cObjectStream& stream, cMemPool* pool) {
    return ReadWords<gcStringValue>(*this, stream, pool, kVersion, {&field}, &index);
}

void gcNetworkConfigStrings::GetDisplayName(char* buffer) const {
    // Only field 0 uses the index, so other fields do not show it.
    if (field != 0) {
        CopyDisplayName("\?\?\?", buffer);
        return;
    }
    IndexedName("NetworkConfig", nullptr, index, buffer);
}

void gcNetworkConfigStrings::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                             void* context2) {
    gcStringValue::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcNetworkConfigStrings::CopyFrom(const cBase* other) {
    const gcNetworkConfigStrings* from = Cast(other);
    if (from == nullptr || from == this) return;
    field = from->field;
    index.Assign(from->index);
}

void gcNetworkConfigStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    // Needs no lobby, unlike the other providers. The buffer starts zeroed, so a field above 1
    // gives an empty text.
    char text[kTextSize] = {};
    // The host entry is formatted bounded into the narrow text, from the
    // resolver's kept answer.
    if (field == 0) nwGetLocalAddressText(TruncatedOperand(index), text, sizeof text);
    if (field == 1) GetNetworkStatusText(text, sizeof text);
    StrToWStrN(buffer, text, size);
}
