/*
 * Carries players into and out of a hosted game and keeps their state, the game's state and the
 * random generators in step between host and clients. A new client gets its number, the game state
 * and the map to load; it then asks for a player, and the host marks a player record as waiting.
 * UpdateHostedPlayer retries such a record until SendPlayerJoin can give it an entity and announce
 * it, and also clears up after players whose connection is gone. The steps share the player
 * records and NetworkSessionFlags, and refer to connections by handle, looked up anew because any
 * of them may have closed.
 */
#include "network/nwPlayerMessages.h"

#include "cCore/cBitStream.h"
#include "cCore/cRandom.h"
#include "cCore/cString.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityReplication.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcRegion.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwMapMessages.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"

#include <cstdio>
#include <cstring>

namespace {

// Controller slots a client names: -1 (released) to 3.
bool ValidControllerSlot(int32_t slot) {
    // The slot travels as 5 signed bits, which can hold -16 to 15, so values the sender should
    // never write can still arrive and must be refused here.
    return slot >= -1 && slot <= 3;
}

bool ValidPlayerIndex(int32_t index) {
    return index >= 0 && index < kPlayerCount;
}

// The slot of an existing connection (its handle's low 8 bits), else -1.
int32_t SlotOf(uint32_t connectionHandle) {
    // For handle 0x12350103 the slot is 3; the 1 above it is the network's table index.
    return nwGetConnection(connectionHandle) != nullptr ? int32_t(connectionHandle & 0xFF) : -1;
}

// Messages other than the greeting's, the game state and the generators'
// are skipped unread while a map loads or none is loaded.
bool MapHeld() {
    return IsCurrentMapReady(false);
}

// Cuts a longer name to kPlayerNameChars characters and terminates it in every case; null gives an
// empty name.
void CopyName(char (&to)[kPlayerNameChars + 1], const char* from) {
    std::snprintf(to, sizeof to, "%s", from != nullptr ? from : "");
}

// The player number (1-8) first, the entity as the event's object.
void RaisePlayerEvent(gcGame::Event gameEvent, gcMap::Event mapEvent, cBase* entity, float a1, float a2,
                      bool mapFirst) {
    gcGame* game = GetCurrentGame();
    gcMap* map = GetCurrentMap();
    if (mapFirst && map != nullptr) RunFlowEvent(map->events[mapEvent], entity, a1, a2);
    if (game != nullptr) RunFlowEvent(game->GetEvent(gameEvent), entity, a1, a2);
    if (!mapFirst && map != nullptr) RunFlowEvent(map->events[mapEvent], entity, a1, a2);
}

// Resolves the handle afresh on each call and gives null when the entity is gone or of another
// class. Call it again after running events, since a pointer taken before them may be dead.
gcEntity* EntityOf(const gcPlayer& player) {
    return gcEntity::Cast(player.entity.Get());
}

// Tells an entity spawned for a player from one that was there without it. The first is destroyed
// and its handle cleared, while the second keeps its handle for a later join.
bool SpawnedAtRunTime(const gcEntity& entity) {
    return (entity.entityFlags & gcPlayer::kSpawnedEntity) != 0;
}

// The game's state walk (player -1), or the player record's.
void SyncGameOrPlayer(gcSyncContext& context, int32_t player) {
    if (player < 0) {
        if (gcGame* game = GetCurrentGame()) static_cast<void>(game->SyncState(context));
    } else {
        static_cast<void>(GetPlayer(player).SyncState(context));
    }
}

void WriteState(cBitStream& stream, uint32_t mode, uint32_t connectionHandle, bool force, uint8_t half,
                int32_t player) {
    gcSyncContext context(mode);
    context.BindWriter(&stream, connectionHandle, force, half);
    SyncGameOrPlayer(context, player);
    // Cancels the message when the walk found nothing to report, even though flags and an index
    // may already be in the stream.
    stream.send = stream.changed;
}

void ReadState(cBitStream& stream, uint32_t mode, uint32_t connectionHandle, bool force, uint8_t half,
               int32_t player) {
    gcSyncContext context(mode);
    context.BindReader(&stream, connectionHandle, force, half);
    SyncGameOrPlayer(context, player);
}

}  // namespace

// ---- 19 ----

const nwMsgType* gcMsgConnected::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// The number counts from 1, one more than the connection's slot.
void gcMsgConnected::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteInt(playerNumber, 8, true);
}

void gcMsgConnected::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    int32_t number = 0;
    if (!stream.ReadInt(&number, 8, true)) return;
    // Checked before anything is stored, so a refused number leaves LocalPlayerNumber as it was.
    if (number < 1 || number >= kPlayerCount + 1) {
        std::fprintf(stderr, "network: player number %d refused\n", int(number));
        return;
    }
    playerNumber = number;
    LocalPlayerNumber = number;
}

// ---- 10 ----

const nwMsgType* gcMsgRequestPlayerId::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// Field order and widths must match ReadAndApply, since nothing in the stream names the fields.
void gcMsgRequestPlayerId::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteInt(controllerSlot, 5, true);
    stream.WriteString(name);
    stream.WriteFloat(joinValue, true);
    stream.WriteInt(int32_t(loadSerial), 32, true);
}

// Runs on the host. It reads everything into locals and tests for overflow once, so a cut message
// changes neither this object nor a player record. A good request only marks a record; the join
// itself waits for UpdateHostedPlayer.
void gcMsgRequestPlayerId::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!MapHeld()) return;
    int32_t slot = 0;
    char text[kPlayerNameChars + 1] = {};
    float value = 0.0f;
    uint32_t serial = 0;
    stream.ReadInt(&slot, 5, true);
    stream.ReadString(text, int32_t(sizeof text));
    stream.ReadFloat(&value, true);
    stream.ReadUInt(&serial, 32, true);
    if (stream.overflow) return;
    controllerSlot = slot;
    CopyName(name, text);
    joinValue = value;
    loadSerial = serial;
    const gcMap* map = GetCurrentMap();
    if (map == nullptr || serial != map->loadSerial) return;  // the client asks again on the right map
    if (!ValidControllerSlot(slot)) {
        std::fprintf(stderr, "network: a request for controller slot %d refused\n", int(slot));
        return;
    }
    // With no record left for the player, the whole connection is closed, including other players
    // it may have.
    if (!AssignPlayerRecord(connectionHandle, slot, name, value)) {
        if (nwConnection* connection = nwGetConnection(connectionHandle)) connection->Close();
    }
}

// ---- 11 ----

const nwMsgType* gcMsgAssignPlayerId::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// The entity goes as a handle, which means something to the receiver only if it already knows that
// object; SendPlayerJoin therefore sends its snapshot first.
void gcMsgAssignPlayerId::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteInt(controllerSlot, 5, true);
    stream.WriteInt(playerIndex, 5, true);
    entity.WriteBits(stream);
    stream.WriteString(name);
}

void gcMsgAssignPlayerId::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    if (!MapHeld()) return;
    int32_t slot = 0, index = 0;
    cObjectHandle handle;
    char text[kPlayerNameChars + 1] = {};
    stream.ReadInt(&slot, 5, true);
    stream.ReadInt(&index, 5, true);
    handle.ReadBits(stream);
    stream.ReadString(text, int32_t(sizeof text));
    // The index has to pass before GetPlayer is called with it; a bad message is dropped whole.
    if (stream.overflow || !ValidPlayerIndex(index) || !ValidControllerSlot(slot)) return;
    // Another class under the id counts as no entity.
    if (gcEntity::Cast(handle.Get()) == nullptr) handle = cObjectHandle{};
    controllerSlot = slot;
    playerIndex = index;
    entity = handle;
    CopyName(name, text);
    gcPlayer& player = GetPlayer(index);
    StrCopy(player.name, name);
    // The handle may be empty by now; the record then still takes its name and controller, but has
    // no entity.
    player.SetEntity(handle);
    player.AssignController(slot, true);
}

// ---- 14 ----

const nwMsgType* gcMsgUpdateGameState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgUpdateGameState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    // The flag goes ahead of the state because the reader needs it to bind its context before the
    // walk.
    stream.WriteBit(force != 0);
    WriteState(stream, gcSyncContext::kDeltaWrite, connectionHandle, force != 0, 0, -1);
}

// Applied without asking for a loaded map, because OnClientAccepted sends this message ahead of
// the one that loads the map.
void gcMsgUpdateGameState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!stream.ReadBit(&force)) return;
    ReadState(stream, gcSyncContext::kDeltaRead, connectionHandle, force != 0, 0, -1);
}

// ---- 9 ----

const nwMsgType* gcMsgUpdatePlayerState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgUpdatePlayerState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    stream.WriteBit(force != 0);
    // The index precedes the state, since the reader must know which record to walk.
    stream.WriteInt(playerIndex, 4, true);
    WriteState(stream, gcSyncContext::kDeltaWrite, connectionHandle, force != 0, 0, playerIndex);
}

void gcMsgUpdatePlayerState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&,
                                          uint32_t connectionHandle) {
    if (!MapHeld()) return;
    uint8_t forced = 0;
    uint32_t index = 0;
    stream.ReadBit(&forced);
    stream.ReadUInt(&index, 4, true);
    // The cast turns a word with the top bit set into a negative index, which the range check
    // refuses along with those too large.
    if (stream.overflow || !ValidPlayerIndex(int32_t(index))) return;
    force = forced;
    playerIndex = int32_t(index);
    // Binds the reader with the flag just received, so both ends walk the record under the same
    // force setting.
    ReadState(stream, gcSyncContext::kDeltaRead, connectionHandle, forced != 0, 0, playerIndex);
}

// ---- 8 ----

const nwMsgType* gcMsgAckPlayerState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// Sends checksums of a player record instead of its values. The half bit travels with them, so
// that the reader binds its context to the same half as the writer.
void gcMsgAckPlayerState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    stream.WriteInt(playerIndex, 4, true);
    stream.WriteBit(half != 0);
    WriteState(stream, gcSyncContext::kChecksumWrite, connectionHandle, false, half, playerIndex);
}

void gcMsgAckPlayerState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (!MapHeld()) return;
    uint32_t index = 0;
    uint8_t bit = 0;
    stream.ReadUInt(&index, 4, true);
    stream.ReadBit(&bit);
    if (stream.overflow || !ValidPlayerIndex(int32_t(index))) return;
    playerIndex = int32_t(index);
    half = bit;
    ReadState(stream, gcSyncContext::kChecksumRead, connectionHandle, false, bit, playerIndex);
}

// ---- 34 ----

const nwMsgType* gcMsgSynchronize::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgSynchronize::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    // The state is taken at the moment of writing and overwrites the members, so values set on the
    // message beforehand are not sent.
    GetRandomState(seed, counter);
    stream.WriteInt(int32_t(seed), 32, true);
    stream.WriteInt(int32_t(counter), 32, true);
}

void gcMsgSynchronize::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    uint32_t s = 0, c = 0;
    stream.ReadUInt(&s, 32, true);
    stream.ReadUInt(&c, 32, true);
    // Both words must have arrived before the generator is touched; half a state would put it out
    // of step.
    if (stream.overflow) return;
    seed = s;
    counter = c;
    SeedRandom(s, c);
}

// ---- 35 ----

const nwMsgType* gcMsgCheckSynchronization::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgCheckSynchronization::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    // Writing draws a number and so moves the sender's generator by one. Each receiver moves its
    // own by one on reading, so the message has to be written once for all of them, as a broadcast
    // does.
    value = Random();
    stream.WriteInt(int32_t(value), 32, true);
}

void gcMsgCheckSynchronization::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    uint32_t v = 0;
    // A cut message returns before the draw, leaving this generator where it was.
    if (!stream.ReadUInt(&v, 32, true)) return;
    value = v;
    static_cast<void>(Random());  // the two generators stay in step; nothing is compared
}

// ---- the session's player steps ----

void OnClientAccepted(uint32_t connectionHandle) {
    // Slots are used again by later connections, so what was recorded for an earlier holder has to
    // go before the first state is sent.
    ResetConnectionState(SlotOf(connectionHandle));
    if (nwGetConnection(connectionHandle) == nullptr) return;
    gcMsgConnected connected;
    // Slot 0 becomes player number 1, which the receiver's lower bound requires.
    connected.playerNumber = int32_t(connectionHandle & 0xFF) + 1;
    SendOnGameChannel(connectionHandle, connected, 0);
    // The connection is looked up again before each further message, so one that went away
    // meanwhile gets no more. A configured session leaves the game state out.
    if ((NetworkSessionFlags & NetworkSessionConfigured) == 0 && nwGetConnection(connectionHandle) != nullptr) {
        gcMsgUpdateGameState state;
        SendOnGameChannel(connectionHandle, state, 0);
    }
    if (nwGetConnection(connectionHandle) != nullptr) {
        gcMsgLoadMap load = LoadMapFromGame();
        SendOnGameChannel(connectionHandle, load, 0);
    }
}

// Runs the ordinary state walk in reset mode over the game and all players, then resets the map
// objects' records, so that later deltas do not build on what an earlier connection was sent.
void ResetConnectionState(int32_t slot) {
    gcSyncContext context(gcSyncContext::kReset);
    // A slot outside 0 to kSyncSlotCount - 1 reaches the context as -1.
    context.slot = slot >= 0 && slot < kSyncSlotCount ? slot : -1;
    if (gcGame* game = GetCurrentGame()) static_cast<void>(game->SyncState(context));
    SyncAllPlayers(context);
    if (gcMap* map = GetCurrentMap()) ResetObjectSyncRecords(map, slot);
}

// Looks first for the record this connection already has for the same controller, so a repeated
// request renews it instead of taking a second one. Controllers 0 and 1 of one client get separate
// records. False means that none was free.
bool AssignPlayerRecord(uint32_t connectionHandle, int32_t controllerSlot, const char* name, float joinValue) {
    int32_t index = -1;
    for (int32_t i = 0; i < kPlayerCount && index < 0; ++i) {
        const gcPlayer& player = GetPlayer(i);
        // The isLocal test matters because a released record keeps its old connection handle;
        // without it, such a record could still match.
        if (player.isLocal == 0 && player.connection == connectionHandle && player.remoteController == controllerSlot) {
            index = i;
        }
    }
    if (index < 0) index = FindFreePlayerRecord();
    if (index < 0) return false;
    gcPlayer& player = GetPlayer(index);
    player.connection = connectionHandle;
    player.isLocal = 0;
    // This mark makes UpdateHostedPlayer try the join; it stays set until the join has run or the
    // connection is gone.
    player.isRemote = 1;
    player.remoteController = controllerSlot;
    StrCopy(player.name, name != nullptr ? name : "");
    player.name[kPlayerNameChars] = '\0';
    player.joinValue = joinValue;
    return true;
}

// Handles one record in two steps: first a player whose connection has gone, then a join still
// waiting. Call it repeatedly, as a join that cannot happen yet is simply tried again next time.
void UpdateHostedPlayer(int32_t index) {
    gcPlayer& player = GetPlayer(index);
    gcEntity* entity = EntityOf(player);
    if (entity != nullptr && player.isLocal == 0 && nwGetConnection(player.connection) == nullptr) {
        // Raised while the entity still exists, so the handlers can use it. The number passed
        // counts from 1: index 2 gives 3.
        RaisePlayerEvent(gcGame::OnPlayerLeft, gcMap::OnPlayerLeft, entity, float(index + 1), 0.0f, true);
        // The events may have taken the entity away.
        entity = EntityOf(player);
        if (entity != nullptr) {
            entity->player = -1;
            // Read before Destroy, after which the entity must not be touched.
            const bool spawned = SpawnedAtRunTime(*entity);
            entity->Destroy(0);
            if (spawned) player.entity = cObjectHandle{};
        }
        // Returns the record to the local state. With isRemote at 0 the join step below is skipped
        // in this call.
        player.isLocal = 1;
        player.isRemote = 0;
        player.remoteController = -1;
    }
    if (player.isRemote != 0) {
        // The client left before its join could happen, so there is no entity to remove and no
        // event to raise.
        if (nwGetConnection(player.connection) == nullptr) {
            player.isRemote = 0;
            player.isLocal = 1;
            player.remoteController = -1;
        } else {
            SendPlayerJoin(index);
        }
    }
}

// Performs the join in a fixed order: clear the old entity, reset the slot's records, send the
// world, let the joining events supply an entity, then hand over control and announce it.
void SendPlayerJoin(int32_t index) {
    gcPlayer& player = GetPlayer(index);
    const uint32_t connectionHandle = player.connection;
    nwConnection* connection = nwGetConnection(connectionHandle);
    const gcMap* map = GetCurrentMap();
    // Returns with isRemote still set, so the join waits through map loading and cinematics and is
    // tried again by the next UpdateHostedPlayer.
    if (connection == nullptr || map == nullptr || !map->IsLoaded() || map->IsCinematicPlaying() ||
        (connection->filterMask & 1u) == 0) {
        return;
    }
    if (gcEntity* entity = EntityOf(player)) {
        if (SpawnedAtRunTime(*entity)) {
            entity->Destroy(0);
            player.entity = cObjectHandle{};
        } else {
            // An entity that was not spawned at run time is kept: control is taken from it and it
            // is set up anew for the joining player.
            entity->AssignControl(0, 0);
            entity->Reinitialise(true);
        }
    }
    const int32_t slot = SlotOf(connectionHandle);
    ResetConnectionState(slot);
    // In a configured session the game state, the map state and the join snapshot are all left
    // out.
    const bool full = (NetworkSessionFlags & NetworkSessionConfigured) == 0;
    if (full) {
        gcMsgUpdateGameState game;
        game.force = 1;
        SendOnGameChannel(connectionHandle, game, 1);
        SendMapStateTo(connectionHandle, true);
    }
    player.isAssigning = 1;
    const float a1 = float(index), a2 = player.joinValue;
    RaisePlayerEvent(gcGame::OnPlayerJoining, gcMap::OnPlayerJoining, EntityOf(player), a1, a2, false);
    // Looked up after the joining events, because they may have created, replaced or removed the
    // entity.
    if (gcEntity* entity = EntityOf(player)) {
        if (full) SendJoinSnapshot(connectionHandle);
        // Control is numbered from 1 here, as 0 means nobody in the release above.
        entity->AssignControl(slot + 1, connectionHandle);
        gcMsgAssignPlayerId assign;
        assign.controllerSlot = player.remoteController;
        assign.playerIndex = index;
        assign.entity = player.entity;
        CopyName(assign.name, player.name);
        SendOnGameChannel(connectionHandle, assign, 1);
        SendPlayerStatesToAll(true);
        RaisePlayerEvent(gcGame::OnPlayerJoined, gcMap::OnPlayerJoined, EntityOf(player), a1, a2, false);
    }
    // Tested once more, as the joined events may also have taken the entity away. A client without
    // an entity could not play, so its connection is closed.
    if (EntityOf(player) == nullptr) {
        std::fprintf(stderr, "network: player %d joined without an entity: its connection is closed\n", int(index + 1));
        if (nwConnection* still = nwGetConnection(connectionHandle)) still->Close();
    }
    player.isAssigning = 0;
    // The attempt is over either way. A player who joined keeps isLocal at 0, by which
    // UpdateHostedPlayer later recognises that the connection was lost.
    player.isRemote = 0;
}

// Sends the state from the outside in: game, map, regions, entities, then players. A client leaves
// out the game and region states, which come from the host. Without a map, the game and player
// states still go out.
void SendStateMessages(int32_t count, const uint32_t* targets, bool full) {
    if (count <= 0) return;
    if ((NetworkSessionFlags & NetworkSessionClient) == 0) {
        gcMsgUpdateGameState game;
        game.force = full ? 1 : 0;
        SendToConnections(kGameChannel, count, targets, game, 1);
    }
    if (gcMap* map = GetCurrentMap()) {
        for (int32_t i = 0; i < count; ++i) SendMapStateTo(targets[i], full);
        if ((NetworkSessionFlags & NetworkSessionClient) == 0) {
            for (gcRegion* region : map->regionSlots) {
                gcRegion::BroadcastStateUpdate(region, count, targets, full ? 1 : 0);
            }
        }
        SendEntityStates(count, targets, full);
        SendEntityAcks(count, targets);
    }
    SendPlayerStates(count, targets, full);
}

// The serial must be that of the map the client has loaded. The host drops a request with another
// serial without an answer, so the client has to ask again after loading.
void RequestPlayerId(int32_t controller, const char* name, float joinValue, uint32_t loadSerial) {
    gcMsgRequestPlayerId request;
    request.controllerSlot = controller;
    CopyName(request.name, name);
    request.joinValue = joinValue;
    request.loadSerial = loadSerial;
    SendToServer(kGameChannel, request, 0);
}

// An index out of range is ignored without a message. The state is gathered when the message is
// written, not here, so this sets just the flag and the index.
void QueuePlayerState(uint32_t connectionHandle, int32_t player, bool full) {
    if (!ValidPlayerIndex(player)) return;
    gcMsgUpdatePlayerState state;
    state.force = full ? 1 : 0;
    state.playerIndex = player;
    SendOnGameChannel(connectionHandle, state, 1);
}

void QueuePlayerStateAck(uint32_t connectionHandle, int32_t player) {
    if (!ValidPlayerIndex(player)) return;
    gcMsgAckPlayerState ack;
    ack.playerIndex = player;
    // A random bit picks the half, so that repeated acks come to cover both without a record of
    // which went last.
    ack.half = uint8_t(NewUniqueWord() & 1u);
    SendOnGameChannel(connectionHandle, ack, 1);
}

// Seeds this side first, because the message takes its values from the generator when it is
// written; the arguments are not copied into it.
void BroadcastSynchronize(uint32_t seed, uint32_t counter) {
    SeedRandom(seed, counter);
    gcMsgSynchronize sync;
    BroadcastGameMessage(kGameChannel, sync, 1, 0);
    NetworkSessionFlags |= NetworkSessionRandomSeeded;
}

// A handle that finds no connection drops the message silently, so callers may send after a step
// that could have closed it.
void SendOnGameChannel(uint32_t connectionHandle, nwMsg& message, uint32_t filter) {
    if (nwConnection* connection = nwGetConnection(connectionHandle)) {
        connection->SendMessage(kGameChannel, message, filter);
    }
}
