#include "network/script/gcLobbyStatements.h"

#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cLogChannel.h"
#include "cCore/cTypeTable.h"
#include "game/script/gcStringValue.h"
#include "network/nwLobby.h"
#include "network/nwSession.h"
#include "network/script/gcLobbyOperands.h"

BRZ_IMPLEMENT_CLASS(gcDoLobbyOp, gcAction, TypeId::gcDoLobbyOp);
BRZ_IMPLEMENT_CLASS(gcDoLobbyConfigureGame, gcAction, TypeId::gcDoLobbyConfigureGame);
BRZ_IMPLEMENT_CLASS(gcDoLobbyFriendOp, gcAction, TypeId::gcDoLobbyFriendOp);
BRZ_IMPLEMENT_CLASS(gcDoLobbyMailOp, gcAction, TypeId::gcDoLobbyMailOp);
BRZ_IMPLEMENT_CLASS(gcDoLobbyUserOp, gcAction, TypeId::gcDoLobbyUserOp);
BRZ_IMPLEMENT_CLASS(gcDoLobbyScoreboardOp, gcAction, TypeId::gcDoLobbyScoreboardOp);

namespace {

bool Join(nwILobby& lobby, int32_t index, const cOwnedPtr& passwordText) {
    char password[gcDoLobbyOp::kPasswordLength + 1] = {};
    if (gcStringValue* value = gcStringValue::Cast(passwordText.Get())) value->GetNarrowText(password, sizeof password);
    lobby.SelectFoundGame(index);
    nwLobbyGame record;
    lobby.GetCurrentGame(&record);
    const bool joined = JoinNetworkGame(record.joinThroughLobby != 0, record.address, password);
    lobby.FinishJoin();
    return joined;
}

// "Name.???( " and the operand's text.
void AppendCall(const char* name, const gcOperand& operand, std::string& text) {
    text += name;
    text += ".\?\?\?( ";
    gcExpression::AppendOptionalText(operand, text);
    text += " )";
}

}  // namespace

// ---- gcDoLobbyOp ----

void gcDoLobbyOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    first.WriteInChunk(chunk);
    second.WriteInChunk(chunk);
    text.Write(chunk);
    chunk.End();
}

bool gcDoLobbyOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    bool ok = first.ReadInChunk(chunk);
    ok = second.ReadInChunk(chunk) && ok;
    ok = text.Read(chunk, gcStringValue::GetStaticType()) && ok;
    return chunk.End() && ok;
}

void gcDoLobbyOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                  void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(first.Get(), mask, this, callback, context, context2);
    VisitOperand(second.Get(), mask, this, callback, context, context2);
    VisitOperand(text.Get(), mask, this, callback, context, context2);
}

void gcDoLobbyOp::CopyFrom(const cBase* other) {
    const gcDoLobbyOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    first.Assign(from->first);
    second.Assign(from->second);
    text.Assign(from->text);
}

float gcDoLobbyOp::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    switch (operation) {
    case kLogIn: lobby->Start(); break;
    case kLogOut: lobby->Reset(); break;
    case kStartSearch:
    case kStartSearchToo: lobby->StartSearch(); break;
    case kStopSearch: lobby->StopSearch(); break;
    case kHost:
    case kJoin: {
        const bool started = operation == kHost ? HostNetworkGame() : Join(*lobby, TruncatedOperand(first), text);
        if (!started) {
            CoreLog("a script's request to %s a network game failed (lobby error %u)",
                    operation == kHost ? "host" : "join", lobby->GetError());
        }
        return started ? 1.0f : 0.0f;
    }
    case kLeave: lobby->LeaveGame(); break;
    case kQuery35: return lobby->QueryLobbyCommand(operation, TruncatedOperand(first)) ? 1.0f : 0.0f;
    case 9: case 10: case 19: case 21: case 22:
    case 25: case 26: case 27: case 28: case 29: case 30: case 31:
        lobby->RunLobbyCommand(operation, 0, 0);
        break;
    case kCommand11: {
        const int32_t a = TruncatedOperand(first);
        lobby->RunLobbyCommand(operation, a, TruncatedOperand(second));
        break;
    }
    case 12: case 20: case 23: case 24: case 33:
        lobby->RunLobbyCommand(operation, TruncatedOperand(first), 0);
        break;
    case kCommand17:
    case kCommand18: lobby->RunLobbyCommand(kCommand17, operation == kCommand17 ? 1 : 0, 0); break;
    default: break;
    }
    return 0.0f;
}

void gcDoLobbyOp::ToScriptText(std::string& out) const {
    out += "Lobby.\?\?\?( ";
    switch (operation) {
    case kJoin: case kCommand11: case 12: case 20: case 23: case 24: case 33: case kQuery35:
        gcExpression::AppendOptionalText(first, out);
        if (operation == kCommand11) {
            out += ", ";
            gcExpression::AppendOptionalText(second, out);
        }
        break;
    default: break;
    }
    out += " )";
}

// ---- gcDoLobbyConfigureGame ----

void gcDoLobbyConfigureGame::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(field);
    value.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoLobbyConfigureGame::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    field = chunk.ReadUInt32();
    const bool ok = value.ReadInChunk(chunk);
    return chunk.End() && ok;
}

void gcDoLobbyConfigureGame::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback,
                                             void* context, void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(value.Get(), mask, this, callback, context, context2);
}

void gcDoLobbyConfigureGame::CopyFrom(const cBase* other) {
    const gcDoLobbyConfigureGame* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    field = from->field;
    value.Assign(from->value);
}

float gcDoLobbyConfigureGame::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    nwLobbyGame record;
    lobby->GetCurrentGame(&record);
    const auto flag = [&] { return static_cast<uint8_t>(value.Evaluate() != 0.0f ? 1 : 0); };
    switch (field) {
    case kMaxPlayers: record.maxPlayers = TruncatedOperand(value); break;
    case kNumber2: record.value = TruncatedOperand(value); break;
    case kFlagA: record.flag = flag(); break;
    case kMapIndex: record.mapIndex = TruncatedOperand(value); break;
    case kFlagC: record.flagC = flag(); break;
    case kFlagD: record.flagD = flag(); break;
    default: break;
    }
    lobby->UpdateCurrentGame(record);
    return 1.0f;
}

void gcDoLobbyConfigureGame::ToScriptText(std::string& text) const {
    text += "LobbyGame.Set\?\?\?( ";
    gcExpression::AppendOptionalText(value, text);
    text += " )";
}

// ---- gcDoLobbyFriendOp ----

void gcDoLobbyFriendOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    index.WriteInChunk(chunk);
    chunk.WriteUInt8(flag);
    chunk.End();
}

bool gcDoLobbyFriendOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    const bool ok = index.ReadInChunk(chunk);
    flag = chunk.ReadUInt8();
    return chunk.End() && ok;
}

void gcDoLobbyFriendOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                        void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcDoLobbyFriendOp::CopyFrom(const cBase* other) {
    const gcDoLobbyFriendOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    index.Assign(from->index);
    flag = from->flag;
}

float gcDoLobbyFriendOp::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    const int32_t at = TruncatedOperand(index);
    if (operation == 11) {
        lobby->RunFriendCommand(operation, 0, 0);
    } else if (operation <= kLastOperation) {
        lobby->RunFriendCommand(operation, at, operation == 2 ? flag : 0);
    }
    return 0.0f;
}

void gcDoLobbyFriendOp::ToScriptText(std::string& text) const {
    AppendCall("Friend", index, text);
}

// ---- gcDoLobbyMailOp ----

void gcDoLobbyMailOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    chunk.WriteUInt32(argument);
    index.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoLobbyMailOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    argument = chunk.ReadUInt32();
    const bool ok = index.ReadInChunk(chunk);
    return chunk.End() && ok;
}

void gcDoLobbyMailOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcDoLobbyMailOp::CopyFrom(const cBase* other) {
    const gcDoLobbyMailOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    argument = from->argument;
    index.Assign(from->index);
}

float gcDoLobbyMailOp::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    nwLobbyMail mail;
    lobby->GetMail(TruncatedOperand(index), &mail);
    switch (operation) {
    case 0: lobby->RunMailCommand(0, mail, 0); break;
    case 1:
    case 2: lobby->RunMailCommand(1, mail, operation - 1); break;
    case 3: lobby->RunMailCommand(3, mail, argument); break;
    default: break;
    }
    return 0.0f;
}

void gcDoLobbyMailOp::ToScriptText(std::string& text) const {
    AppendCall("LobbyMail", index, text);
}

// ---- gcDoLobbyUserOp ----

void gcDoLobbyUserOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    chunk.WriteUInt32(argument);
    index.WriteInChunk(chunk);
    chunk.WriteUInt8(flag);
    chunk.End();
}

bool gcDoLobbyUserOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    argument = chunk.ReadUInt32();
    const bool ok = index.ReadInChunk(chunk);
    flag = chunk.ReadUInt8();
    return chunk.End() && ok;
}

void gcDoLobbyUserOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                      void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    VisitOperand(index.Get(), mask, this, callback, context, context2);
}

void gcDoLobbyUserOp::CopyFrom(const cBase* other) {
    const gcDoLobbyUserOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    argument = from->argument;
    index.Assign(from->index);
    flag = from->flag;
}

float gcDoLobbyUserOp::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    nwLobbyUser user;
    lobby->GetUser(TruncatedOperand(index), &user);
    if (operation <= 3) {
        const uint32_t extra = operation == 0 ? argument : operation == 1 ? flag : 0;
        lobby->RunUserCommand(operation, user.id, extra);
    }
    return 0.0f;
}

void gcDoLobbyUserOp::ToScriptText(std::string& text) const {
    AppendCall("User", index, text);
}

// ---- gcDoLobbyScoreboardOp ----

void gcDoLobbyScoreboardOp::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcAction::Write(stream);
    chunk.WriteUInt32(operation);
    chunk.WriteUInt32(idMode);
    board.WriteInChunk(chunk);
    secondId.WriteInChunk(chunk);
    boardName.Write(chunk);
    secondName.Write(chunk);
    value1.WriteInChunk(chunk);
    value2.WriteInChunk(chunk);
    chunk.End();
}

bool gcDoLobbyScoreboardOp::Read(cObjectStream& stream, cMemPool* pool) {
    gcNodeChunk chunk;
    if (!chunk.Open(stream, kOldestVersion, kVersion) || !gcAction::Read(stream, pool)) return chunk.Abandon();
    operation = chunk.ReadUInt32();
    idMode = chunk.ReadUInt32();
    bool ok = board.ReadInChunk(chunk);
    ok = secondId.ReadInChunk(chunk) && ok;
    ok = boardName.Read(chunk, gcStringValue::GetStaticType()) && ok;
    ok = secondName.Read(chunk, gcStringValue::GetStaticType()) && ok;
    if (chunk.version >= 2) {
        ok = value1.ReadInChunk(chunk) && ok;
        ok = value2.ReadInChunk(chunk) && ok;
    }
    return chunk.End() && ok;
}

void gcDoLobbyScoreboardOp::VisitReferences(uint32_t mask, cBase* parent, cVisitCallback callback, void* context,
                                            void* context2) {
    gcAction::VisitReferences(mask, parent, callback, context, context2);
    const cOwnedPtr* operands[] = {&board, &secondId, &boardName, &secondName, &value1, &value2};
    for (const cOwnedPtr* operand : operands) {
        VisitOperand(operand->Get(), mask, this, callback, context, context2);
    }
}

void gcDoLobbyScoreboardOp::CopyFrom(const cBase* other) {
    const gcDoLobbyScoreboardOp* from = Cast(other);
    if (from == nullptr || from == this) return;
    CopyActionFlags(*from);
    operation = from->operation;
    idMode = from->idMode;
    board.Assign(from->board);
    secondId.Assign(from->secondId);
    boardName.Assign(from->boardName);
    secondName.Assign(from->secondName);
    value1.Assign(from->value1);
    value2.Assign(from->value2);
}

float gcDoLobbyScoreboardOp::Evaluate() {
    nwILobby* lobby = FindLobby();
    if (lobby == nullptr) return 0.0f;
    switch (operation) {
    case kCommand5:
    case kCommand6:
    case kCommand7: lobby->RunScoreboardCommand(operation, TruncatedOperand(value1), 0, 0); return 0.0f;
    case kCommand8: {
        const int32_t a = TruncatedOperand(value1);
        lobby->RunScoreboardCommand(operation, a, TruncatedOperand(value2), 0);
        return 0.0f;
    }
    case kCommand12: lobby->RunScoreboardCommand(operation, 0, 0, 0); return 0.0f;
    default: break;
    }
    const int32_t id = IdOperand(idMode, boardName, board);
    const auto boardId = static_cast<uint32_t>(id);
    switch (operation) {
    case kAdd: lobby->AddScoreboard(boardId); return 0.0f;
    case kRemove: lobby->RemoveScoreboard(boardId); return 0.0f;
    case kSelect: lobby->SelectScoreboard(boardId); return 0.0f;
    case kCommand13:
    case kCommand14: {
        const int32_t a = TruncatedOperand(value1);
        lobby->RunScoreboardCommand(operation, id, a, TruncatedOperand(value2));
        return 0.0f;
    }
    default: break;
    }
    if (operation != kAddColumn && operation != kRemoveColumn && operation != kSetValue && operation != kAddRow &&
        operation != kRemoveRow) {
        return 0.0f;
    }
    const auto second = static_cast<uint32_t>(IdOperand(idMode, secondName, secondId));
    switch (operation) {
    case kAddColumn: lobby->AddScoreboardKey(boardId, second); break;
    case kRemoveColumn: lobby->RemoveScoreboardKey(boardId, second); break;
    case kAddRow: lobby->AddScoreboardRowKey(boardId, second); break;
    case kRemoveRow: lobby->RemoveScoreboardRowKey(boardId, second); break;
    case kSetValue: {
        // The lobby takes only columns 0 to 7: a negative or huge column stores nothing.
        const int32_t column = TruncatedOperand(value1);
        const auto cell = static_cast<uint32_t>(TruncatedOperand(value2));
        lobby->SetScoreboardValue(boardId, column, second, cell, 0);
        break;
    }
    default: break;
    }
    return 0.0f;
}

void gcDoLobbyScoreboardOp::ToScriptText(std::string& text) const {
    text += "Scoreboard.\?\?\?( ";
    const uint32_t op = operation;
    const bool withValue1 = (op >= kSetValue && op <= kCommand8) || op == kCommand13 || op == kCommand14;
    const bool withBoard = op <= kSetValue || (op >= kSelect && op <= kRemoveRow) || op == kCommand13 ||
                           op == kCommand14;
    const bool withSecond = op == kAddColumn || op == kRemoveColumn || op == kSetValue || op == kAddRow ||
                            op == kRemoveRow;
    const bool withValue2 = op == kSetValue || op == kCommand8 || op == kCommand13 || op == kCommand14;
    if (withValue1) gcExpression::AppendOptionalText(value1, text);
    if (withBoard) {
        if (withValue1) text += ", ";
        AppendIdText(idMode, boardName, board, text);
    }
    if (withSecond) {
        text += ", ";
        AppendIdText(idMode, secondName, secondId, text);
    }
    if (withValue2) {
        text += ", ";
        gcExpression::AppendOptionalText(value2, text);
    }
    text += " )";
}
