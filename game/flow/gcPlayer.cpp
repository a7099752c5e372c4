/*
 * Keeps a fixed array of players beside an array of seats, and moves controllers from input to a
 * seat and from there to a player. A join press takes the first free seat; the seat's controller
 * then goes to the first free player, whose assignment raises events on the game and the map,
 * while a network client sends a request instead. Each player also replicates as one block through
 * the sync context, and reading a block can spawn the entity it describes. The string class at the
 * end gives scripts a player's name by an index counted from 1.
 */
#include "game/flow/gcPlayer.h"

#include "cCore/cBitStream.h"
#include "cCore/cChunkReader.h"
#include "cCore/cChunkWriter.h"
#include "cCore/cFloatConvert.h"
#include "cCore/cObject.h"
#include "cCore/cString.h"
#include "cCore/cTypeTable.h"
#include "engine/audio_input/eInput.h"
#include "engine/audio_input/eInputState.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/script/gcExpression.h"
#include "game/script/gcScriptGlobals.h"

#include <iterator>

int32_t PrimaryController = 0;
// A free seat holds exactly -1: AddPendingController and CountAssignedControllers compare with
// that value, so no other negative may be stored here.
int32_t SeatControllers[kPlayerCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
float SeatJoinValues[kPlayerCount] = {};

namespace {

// The input controls and keys that join a controller.
constexpr int32_t kJoinControls[] = {30, 32};
constexpr int32_t kKeyboardConfirmControls[] = {105, 106};
constexpr int32_t kMouseConfirmControl = 1;
constexpr int32_t kSyncInterval = 30;

// The array is built on the first call, so it does not depend on the order in which other files'
// globals are initialised. GetIndex relies on the records lying side by side here.
gcPlayer* PlayerArray() {
    static gcPlayer players[kPlayerCount] = {
        gcPlayer{nullptr, 0}, gcPlayer{nullptr, 1}, gcPlayer{nullptr, 2}, gcPlayer{nullptr, 3},
        gcPlayer{nullptr, 4}, gcPlayer{nullptr, 5}, gcPlayer{nullptr, 6}, gcPlayer{nullptr, 7},
    };
    return players;
}

bool InSession() {
    return (NetworkSessionFlags & NetworkSessionRunning) != 0;
}
// Tests for a running session without the host flag. ResetPlayers and SendPlayerStates read the
// separate NetworkSessionClient flag instead.
bool IsClient() {
    return InSession() && (NetworkSessionFlags & NetworkSessionHost) == 0;
}
// The exact opposite of IsClient: join events are raised offline and on the host.
bool MayRaiseJoinEvents() {
    return !InSession() || (NetworkSessionFlags & NetworkSessionHost) != 0;
}

// The object as the class of the id; null for another class or when the class is not registered.
cObject* OfClass(cObject* object, uint32_t typeId) {
    const cType* type = cType::Find(typeId);
    // An unregistered class gives a null type, which has to be tested before IsKindOf is asked
    // about it.
    return object != nullptr && type != nullptr && object->IsKindOf(type) ? object : nullptr;
}

void RaiseOnMap(gcMap* map, gcMap::Event event, cBase* initiator, float a1, float a2) {
    if (map != nullptr) RunFlowEvent(map->events[event], initiator, a1, a2);
}

void RaiseOnGame(gcGame::Event event, cBase* initiator, float a1, float a2) {
    if (gcGame* game = GetCurrentGame()) RunFlowEvent(game->GetEvent(event), initiator, a1, a2);
}

// The fields one player block carries, read before any of them is applied.
struct PlayerBlock {
    uint8_t spawned = 0;
    cObjectHandle entityTemplate;
    uint32_t netId = 0;
    // Filled only when spawned is 0; entityTemplate and netId are filled only when it is 1.
    cObjectHandle entity;
    char name[gcPlayer::kNameSize] = {};
    uint32_t owner = 0;
};

}  // namespace

BRZ_IMPLEMENT_CLASS(gcPlayer, cBase, TypeId::gcPlayer);
BRZ_IMPLEMENT_CLASS(gcPlayerStrings, gcStringLValue, TypeId::gcPlayerStrings);

gcPlayer::gcPlayer(cBase* playerOwner, int32_t index) : cBase(playerOwner) {
    // The number counts from 0 while gcPlayerStrings counts from 1, so a script's Player[1] starts
    // with the name "Player0".
    StrFormat(name, "Player%i", index);
    InitReplicationRecord(syncRecord);
}

void gcPlayer::Write(cObjectStream& stream) const {
    gcExpression::WriteEmptyChunk(stream);
}

bool gcPlayer::Read(cObjectStream& stream, cMemPool*) {
    return gcExpression::ReadEmptyChunk(stream);
}

void gcPlayer::GetDisplayName(char* buffer) const {
    StrCopyN(buffer, name, kNameSize);
}

void gcPlayer::CopyFrom(const cBase* other) {
    const gcPlayer* source = Cast(other);
    if (source == nullptr || source == this) return;
    // The handle is copied directly and not through SetEntity, so a copy tells no entity about a
    // new player. The index is not copied either, since it follows from the record's address.
    entity = source->entity;
    StrCopy(name, source->name);
    controller = source->controller;
    remoteController = source->remoteController;
    connection = source->connection;
    savedWord = source->savedWord;
    viewport = source->viewport;
    isLocal = source->isLocal;
    isRemote = source->isRemote;
    isAssigning = source->isAssigning;
    joinValue = source->joinValue;
    syncRecord = source->syncRecord;
}

int32_t gcPlayer::GetIndex() const {
    const gcPlayer* first = PlayerArray();
    // The place comes from pointer distance: the record at first + 3 gives 3. A record created
    // elsewhere, such as a copy, gives -1 and so has no seat.
    return this >= first && this < first + kPlayerCount ? static_cast<int32_t>(this - first) : -1;
}

// The same handle returns early, so an entity is not told twice. Otherwise the old entity is set
// to player -1 before the new one gets this index, and the handle is stored last, so during both
// calls the record still names the old entity. A handle that no longer resolves skips its call.
void gcPlayer::SetEntity(cObjectHandle handle) {
    if (handle == entity) return;
    const gcEntityFlowServices& entities = FlowServices().entities;
    if (cObject* old = entity.Get()) Call(entities.setPlayer, old, -1);
    if (cObject* fresh = handle.Get()) Call(entities.setPlayer, fresh, GetIndex());
    entity = handle;
}

int32_t gcPlayer::AssignController(int32_t newController, bool raise) {
    const int32_t index = GetIndex();
    // Any negative value releases. This path raises no events and leaves isLocal and the record's
    // own joinValue as they were; only the controller and the seat at the player's index are
    // emptied.
    if (newController < 0) {
        controller = -1;
        if (index >= 0) {
            SeatControllers[index] = -1;
            SeatJoinValues[index] = 0.0f;
        }
        return index;
    }
    controller = newController;
    isLocal = 1;
    // Stays 1 while the events below run, so their handlers can see that the assignment is still
    // under way.
    isAssigning = 1;
    cObject* initiator = entity.Get();
    gcMap* map = GetCurrentMap();
    const float player = static_cast<float>(index);
    // The game hears each step before the map, and both hear "joining" before either hears
    // "joined". Player 2 with join value 0.5 passes 2.0 and 0.5 to all four.
    if (raise && MayRaiseJoinEvents()) {
        RaiseOnGame(gcGame::OnPlayerJoining, initiator, player, joinValue);
        RaiseOnMap(map, gcMap::OnPlayerJoining, initiator, player, joinValue);
        RaiseOnGame(gcGame::OnPlayerJoined, initiator, player, joinValue);
        RaiseOnMap(map, gcMap::OnPlayerJoined, initiator, player, joinValue);
    }
    // This event does not depend on raise or on the session's role, only on the player having an
    // entity. Its second argument is the controller, not the join value, and the map gets it only
    // once loaded.
    if (initiator != nullptr) {
        RaiseOnGame(gcGame::OnPlayerAssigned, initiator, player, static_cast<float>(newController));
        if (map != nullptr && map->IsLoaded()) {
            RaiseOnMap(map, gcMap::OnPlayerAssigned, initiator, player, static_cast<float>(newController));
        }
    }
    isAssigning = 0;
    return index;
}

int32_t gcPlayer::SyncState(gcSyncContext& context) {
    // Lowered for the whole sync and raised again at the single exit. A return added in between
    // would leave the count one too low.
    --ScriptEnableCount;
    const gcServiceTables& services = FlowServices();
    // These two conditions decide which optional fields are in the block. The block carries no
    // marks for them, so the writing and reading machines must agree on both, and the two branches
    // must keep the same field order.
    const bool networkWalk = context.IsNetworkWalk();
    const bool ownerTravels = (NetworkSessionFlags & NetworkSessionConfigured) != 0;
    if (context.IsWriting()) {
        if (cBitStream* out = context.BeginWriteBlock(syncRecord, kSyncInterval)) {
            cObject* current = entity.Get();
            // An entity that does not resolve counts as not spawned, and its handle is then
            // written just as it is stored.
            const bool spawned = current != nullptr && (Call(services.entities.flags, 0u, current) & kSpawnedEntity) != 0;
            out->WriteBit(spawned);
            if (spawned) {
                Call(services.entities.entityTemplate, cObjectHandle{}, current).WriteBits(*out);
                WriteCompactUInt32(*out, current->id.NetId());
            } else {
                entity.WriteBits(*out);
            }
            if (networkWalk) out->WriteString(name);
            if (ownerTravels) {
                const int32_t owner = current != nullptr ? Call(services.entities.owner, 0, current) : 0;
                out->WriteInt(owner, 8, true);
            }
            context.EndWriteBlock();
        }
    } else if (context.IsReading()) {
        if (cBitStream* in = context.BeginReadBlock(syncRecord)) {
            PlayerBlock block;
            bool ok = in->ReadBit(&block.spawned);
            if (block.spawned != 0) {
                // The read stands left of && so that it runs even after an earlier one failed; the
                // whole block is judged once, at the end.
                ok = block.entityTemplate.ReadBits(*in) && ok;
                ok = ReadCompactUInt32(*in, &block.netId) && ok;
            } else {
                ok = block.entity.ReadBits(*in) && ok;
            }
            if (networkWalk) ok = in->ReadString(block.name, kNameSize) && ok;
            if (ownerTravels) ok = in->ReadUInt(&block.owner, 8, true) && ok;
            // One failed read or an overflow drops the block as a whole: name, control and entity
            // keep their earlier values.
            if (ok && in->overflow == 0) {
                cObject* found = nullptr;
                if (block.spawned != 0) {
                    // Spawning needs a handle that resolves to an entity template. Otherwise found
                    // stays null and the player ends up without an entity.
                    if (OfClass(block.entityTemplate.Get(), TypeId::gcEntityTemplate) != nullptr) {
                        found = Call(services.network.spawnFromNetwork, nullptr, block.entityTemplate, block.netId,
                                     connection);
                    }
                } else {
                    found = block.entity.Get();
                }
                // Both routes pass this check, so a handle that resolves to an object of another
                // class is treated as no entity.
                found = OfClass(found, TypeId::gcEntity);
                if (networkWalk) StrCopy(name, block.name);
                if (ownerTravels && found != nullptr) {
                    Call(services.entities.assignControl, found, static_cast<int32_t>(block.owner));
                }
                SetEntity(cObjectHandle::FromObject(found));
            }
            context.record = nullptr;
        }
    }
    ++ScriptEnableCount;
    return 0;
}

gcPlayer& GetPlayer(int32_t index) {
    // The mask works because the count is a power of two: 8 gives player 0 and -1 gives player 7.
    // Callers that must refuse a bad index have to test it before calling.
    return PlayerArray()[index & (kPlayerCount - 1)];
}

// Names, seats and seat join values are left alone. The entity is cleared directly, without
// SetEntity, so the old entity gets no call. On a client, connection, isRemote and
// remoteController also keep their values.
void ResetPlayers() {
    const bool client = (NetworkSessionFlags & NetworkSessionClient) != 0;
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        gcPlayer& player = GetPlayer(i);
        if (!client) {
            player.isLocal = 1;
            player.connection = 0;
            player.isRemote = 0;
            player.remoteController = -1;
        } else {
            player.isLocal = 0;
        }
        player.isAssigning = 0;
        player.joinValue = 0.0f;
        player.controller = -1;
        player.viewport = i;
        player.entity = {};
    }
}

int32_t GetPlayerInputDevice(int32_t p) {
    return uint32_t(p) < uint32_t(kPlayerCount) ? GetPlayer(p).controller : -1;
}

// Pads are searched before keyboard and mouse, and the lower pad wins: with pads 1 and 2 both
// pressing, the result is 1. Keyboard and mouse share the number 0 with the first pad, so a caller
// can't tell them apart.
int32_t FindJoinPressedController() {
    // Switched off, input finds no pressed control: the keyboard and mouse
    // records are read directly below.
    if (GetInputGlobals().enabled == 0) return -1;
    for (int32_t pad = 0; pad < kGamepadCount; ++pad) {
        for (int32_t control : kJoinControls) {
            if (GetInputControlState(pad, control).pressed != 0) return pad;
        }
    }
    const eInputRecords& input = GetInputRecords();
    for (int32_t control : kKeyboardConfirmControls) {
        if (input.keyboard.controls[control].pressed != 0) return 0;
    }
    return input.mouse.controls[kMouseConfirmControl].pressed != 0 ? 0 : -1;
}

int32_t SetPrimaryControllerFromInput() {
    const int32_t pressed = FindJoinPressedController();
    // Without a press the earlier PrimaryController stays in force.
    if (pressed < 0) return -1;
    PrimaryController = pressed;
    return pressed;
}

int32_t AddPendingController() {
    const int32_t pressed = FindJoinPressedController();
    if (pressed < 0) return -1;
    // Every seat is checked for the controller before a free one is looked for; otherwise a second
    // press would take a second seat.
    for (int32_t seat : SeatControllers) {
        if (seat == pressed) return -1;
    }
    for (int32_t seat = 0; seat < kPlayerCount; ++seat) {
        // Gaps are filled first: with seats 0, -1, 1 and pad 2 pressing, pad 2 gets seat 1.
        if (SeatControllers[seat] == -1) {
            SeatControllers[seat] = pressed;
            return seat;
        }
    }
    return -1;
}

int32_t JoinFromInput() {
    const int32_t seat = AddPendingController();
    // A seat of -1 needs no test here, because AssignPendingController returns at once for it. The
    // result is the seat, not the index of the player that got the controller.
    AssignPendingController(seat, true);
    return seat;
}

void AssignPendingController(int32_t seat, bool raise) {
    if (seat < 0 || seat >= kPlayerCount || SeatControllers[seat] < 0) return;
    const gcNetworkServices& network = FlowServices().network;
    const char* lobbyName = Call(network.lobbyPlayerName, nullptr);
    // A client changes no player record here. It sends the controller, name, join value and the
    // map's load serial, or 0 without a map, and leaves the choice of player to the host.
    if (IsClient()) {
        const gcMap* map = GetCurrentMap();
        Call(network.requestPlayerId, SeatControllers[seat], lobbyName != nullptr ? lobbyName : "",
             SeatJoinValues[seat], map != nullptr ? map->loadSerial : 0u);
        return;
    }
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        gcPlayer& player = GetPlayer(i);
        // A player is free when it has no controller and its connection does not exist; a live
        // connection means another machine owns the record. If none is free, the seat keeps its
        // controller and nothing is raised.
        if (player.controller != -1 || Call(network.connectionExists, false, player.connection)) continue;
        if (InSession() && lobbyName != nullptr) StrCopy(player.name, lobbyName);
        // Must be set before AssignController, which passes the record's joinValue to the join
        // events.
        player.joinValue = SeatJoinValues[seat];
        player.AssignController(SeatControllers[seat], raise);
        return;
    }
}

void AssignPendingControllers(bool raise) {
    // If PrimaryController is -1 as well, seat 0 stays empty and the loop assigns nothing.
    if (CountAssignedControllers() == 0) SeatControllers[0] = PrimaryController;
    for (int32_t seat = 0; seat < kPlayerCount; ++seat) AssignPendingController(seat, raise);
}

void AssignControllerToPlayer(int32_t index, int32_t controller) {
    if (index < 0 || index >= kPlayerCount) return;
    // Here the seat and the player share one index, unlike a join from input. The seat is written
    // after the events have run; for a release, AssignController has already emptied it.
    GetPlayer(index).AssignController(controller, true);
    SeatControllers[index] = controller;
}

int32_t CountAssignedControllers() {
    int32_t count = 0;
    for (int32_t seat : SeatControllers) count += seat != -1 ? 1 : 0;
    return count;
}

void SendPlayerStates(int32_t count, const uint32_t* connections, bool full) {
    const gcNetworkServices& network = FlowServices().network;
    const bool client = (NetworkSessionFlags & NetworkSessionClient) != 0;
    const bool replicating = (NetworkSessionFlags & NetworkSessionConfigured) == 0;
    for (int32_t c = 0; c < count; ++c) {
        const uint32_t connection = connections[c];
        if (!Call(network.connectionExists, false, connection) ||
            (Call(network.connectionFilter, 0u, connection) & 1u) == 0) {
            continue;
        }
        // The connection is tested again before each player, so the loop stops if it goes away
        // while messages are being queued.
        for (int32_t i = 0; i < kPlayerCount && Call(network.connectionExists, false, connection); ++i) {
            if (!client) {
                // A player's state is not sent back to the connection that owns that player.
                if (GetPlayer(i).connection != connection) Call(network.queuePlayerState, connection, i, full);
            } else if (replicating && (NewUniqueWord() & 7u) == 7u) {
                Call(network.queuePlayerStateAck, connection, i);
            }
        }
    }
}

void SendPlayerStatesToAll(bool full) {
    uint32_t connections[32];
    const int32_t count =
        Call(FlowServices().network.liveConnections, 0, connections, static_cast<int32_t>(std::size(connections)));
    SendPlayerStates(count, connections, full);
}

void ResetPlayersSyncState() {
    gcSyncContext context(gcSyncContext::kReset);
    SyncAllPlayers(context);
}

void SyncAllPlayers(gcSyncContext& context) {
    for (int32_t i = 0; i < kPlayerCount; ++i) GetPlayer(i).SyncState(context);
}

// ---- gcPlayerStrings ----

void gcPlayerStrings::Write(cObjectStream& stream) const {
    cChunkWriter chunk;
    chunk.Begin(stream, kVersion);
    gcStringLValue::Write(stream);
    index.WriteInChunk(chunk);
    chunk.WriteUInt32(field);
    chunk.End();
}

bool gcPlayerStrings::Read(cObjectStream& stream, cMemPool* pool) {
    cChunkReader chunk;
    if (!chunk.BeginVersion(stream, kVersion, "gcPlayerStrings")) return false;
    if (!gcStringLValue::Read(stream, pool)) {
        chunk.Skip();
        return false;
    }
    bool ok = index.ReadInChunk(chunk, gcExpression::GetStaticType());
    field = chunk.ReadUInt32();
    // End comes first so that the chunk is closed even when the index failed to read.
    return chunk.End() && ok;
}

void gcPlayerStrings::GetDisplayName(char* buffer) const {
    std::string text;
    ToScriptText(text);
    StrCopyN(buffer, text.c_str(), cNameKey::kTextSize);
}

void gcPlayerStrings::CopyFrom(const cBase* other) {
    const gcPlayerStrings* source = Cast(other);
    if (source == nullptr || source == this) return;
    index.Assign(source->index);
    field = source->field;
}

int32_t gcPlayerStrings::PlayerIndex() const {
    // The sum is done in 64 bits so that taking 1 from the lowest 32-bit value can't overflow.
    // Index 1 gives player 0 and 8 gives 7; 0, 9 and a missing expression, which counts as 0, give
    // -1.
    const int64_t value = index.Get() != nullptr ? int64_t(FloatToInt32(EvaluateFloat(index))) : 0;
    const int64_t player = value - 1;
    return player >= 0 && player < kPlayerCount ? static_cast<int32_t>(player) : -1;
}

void gcPlayerStrings::GetText(char16_t* buffer, uint32_t size) {
    if (!BeginText(buffer, size)) return;
    const int32_t player = PlayerIndex();
    // With no such player or another field, the buffer stays as BeginText left it.
    if (player < 0 || field != 0) return;
    StrToWStrN(buffer, GetPlayer(player).name, size);
}

void gcPlayerStrings::SetText(const char16_t* text) {
    const int32_t player = PlayerIndex();
    if (player < 0) return;
    char narrow[gcPlayer::kNameSize];
    // Null text counts as empty and so clears the name. The new name goes straight into the
    // record, and SyncState sends it with the next block written in a network walk.
    WStrToStr(narrow, text != nullptr ? text : u"");
    if (field == 0) StrCopy(GetPlayer(player).name, narrow);
}

void gcPlayerStrings::ToScriptText(std::string& text) const {
    text += "Player[";
    gcExpression::AppendOptionalText(index, text);
    text += "].???";
}
