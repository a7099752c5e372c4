/*
 * Carries map loading, map and region state, and cinematics between the host and its clients. The
 * host names a map and a load serial, a client reports back what it holds, and the host turns that
 * report into bits of the connection's filter mask, which decide what is sent to that peer.
 * Readers take the body into locals and store it in the message after the stream's overflow flag
 * has been checked, so a cut-off message changes nothing. Writers and readers must keep the same
 * field order, as the stream has no field names. The state messages leave their body to SyncState
 * of the map or region.
 */
#include "network/nwMapMessages.h"

#include "cCore/cBitStream.h"
#include "game/flow/gcCinematicInstance.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcRegion.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwMapSession.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwSession.h"

#include <algorithm>
#include <cstdio>

namespace {

// Clearing these leaves the upper half of the mask alone: 0x00030003 becomes 0x00030000.
constexpr uint32_t kLowFilterBits = 0xFFFFu;

bool IsClientMachine() {
    return (NetworkSessionFlags & NetworkSessionClient) != 0;
}

// Both flags must be set. A test against 0 would also accept a map with just one of them.
bool LocalCinematic(const gcMap& map) {
    constexpr uint32_t both = gcMap::kStreamedCinematicState | gcMap::kCinematicLocal;
    return (map.mapFlags & both) == both;
}

// The current map when the loader loads no map and it is loaded.
gcMap* ReadyMap() {
    return IsCurrentMapReady(false) ? GetCurrentMap() : nullptr;
}

// An empty slot gives a default id, so a pair of ids keeps its slot order even when one region is
// absent.
cGUID IdOf(const gcRegion* region) {
    return region != nullptr ? region->id : cGUID{};
}

void ClearLowFilterBits(uint32_t connectionHandle) {
    if (nwConnection* connection = nwGetConnection(connectionHandle)) connection->filterMask &= ~kLowFilterBits;
}

// No count goes with the ids: the reader takes two in the same order, so an absent region still
// has to be written.
void WriteIds(cBitStream& stream, const cGUID (&ids)[2]) {
    ids[0].WriteBits(stream);
    ids[1].WriteBits(stream);
}

void ReadIds(cBitStream& stream, cGUID (&ids)[2]) {
    ids[0].ReadBits(stream);
    ids[1].ReadBits(stream);
}

}  // namespace

// AreAllPeersLoaded compares each peer's mask with this value. It must be built the way
// gcMsgLoadedState::ReadAndApply builds the mask on the host: bit 0, then RegionFilterBit of the
// region's loaded-object index in the same map. If one of the two changes alone, a peer that holds
// everything no longer matches.
uint32_t RequiredFilterBits(const gcMap& map) {
    uint32_t bits = 1;
    for (const gcRegion* region : map.regionSlots) {
        if (region != nullptr) bits |= RegionFilterBit(map.FindLoadedObjectIndex(region->id));
    }
    return bits;
}

// ---- 12 ----

const nwMsgType* gcMsgLoadMap::GetMsgType() const {
    // The static registers the row on the first call and returns the same pointer afterwards. The
    // other message types here do the same.
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgLoadMap::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    mapId.WriteBits(stream);
    stream.WriteInt(int32_t(loadSerial), 32, true);
    loadingScreenId.WriteBits(stream);
    WriteIds(stream, regionIds);
}

void gcMsgLoadMap::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    cGUID map, screen, regions[2];
    uint32_t serial = 0;
    map.ReadBits(stream);
    stream.ReadUInt(&serial, 32, true);
    screen.ReadBits(stream);
    ReadIds(stream, regions);
    // Nothing has been touched so far, so a short message leaves the wanted map, the current map
    // and the filter mask as they were.
    if (stream.overflow) return;
    gcGame* game = GetCurrentGame();
    if (game == nullptr) return;
    mapId = map;
    loadSerial = serial;
    loadingScreenId = screen;
    regionIds[0] = regions[0];
    regionIds[1] = regions[1];
    game->SetWantedMap(map, screen, regions, serial);
    // The serial decides, not the map id: a current map with serial 4 is ended by a message with
    // serial 5 even if both name the same map. A repeated message with serial 4 lets it run on.
    if (gcMap* current = ReadyMap(); current != nullptr && !LocalCinematic(*current) && current->loadSerial != serial) {
        current->mapFlags |= gcMap::kEndRequested;
        HideAllInterfaceDialogs();
    }
    // Done also when the current map stays. The sender's bits come back with its next accepted
    // loaded state.
    ClearLowFilterBits(connectionHandle);
}

// Without a game the message keeps its defaults.
gcMsgLoadMap LoadMapFromGame() {
    gcMsgLoadMap message;
    const gcGame* game = GetCurrentGame();
    if (game == nullptr) return message;
    message.mapId = game->wantedMap;
    message.loadSerial = game->loadSerial;
    message.loadingScreenId = game->wantedLoadingScreen;
    const gcMap* map = ReadyMap();
    // The region ids are filled in just for the wanted map while it is loaded but not yet running.
    // In other cases they stay null, and a client learns the regions of a running map from the
    // loaded state instead.
    if (map != nullptr && map->id == game->wantedMap && (map->mapFlags & gcMap::kRunning) == 0) {
        message.regionIds[0] = IdOf(map->regionSlots[0]);
        message.regionIds[1] = IdOf(map->regionSlots[1]);
    }
    return message;
}

// ---- 13 ----

const nwMsgType* gcMsgLoadedState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgLoadedState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    stream.WriteBit(requestReply != 0);
    mapId.WriteBits(stream);
    stream.WriteInt(int32_t(loadSerial), 32, true);
    WriteIds(stream, regionIds);
    stream.WriteBit(running != 0);
}

// Works in three steps: the host may answer a stale peer with a load message, then the sender's
// filter bits are rebuilt, then a requested reply goes out. The first step returns early, so a
// peer with the wrong serial gets no map bit from its report.
void gcMsgLoadedState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    uint8_t reply = 0, runs = 0;
    cGUID map, regions[2];
    uint32_t serial = 0;
    stream.ReadBit(&reply);
    map.ReadBits(stream);
    stream.ReadUInt(&serial, 32, true);
    ReadIds(stream, regions);
    stream.ReadBit(&runs);
    nwConnection* connection = nwGetConnection(connectionHandle);
    if (stream.overflow || connection == nullptr) return;
    requestReply = reply;
    mapId = map;
    loadSerial = serial;
    regionIds[0] = regions[0];
    regionIds[1] = regions[1];
    running = runs;
    const gcGame* game = GetCurrentGame();
    // A peer that asked for a reply and has another load serial is told what to load. With the
    // game at serial 5, a report with serial 4 gets a gcMsgLoadMap carrying 5.
    if (!IsClientMachine() && reply != 0 && game != nullptr && serial != game->loadSerial) {
        gcMsgLoadMap load = LoadMapFromGame();
        SendOnGameChannel(connectionHandle, load, 0);
        return;
    }
    gcMap* current = ReadyMap();
    if (current == nullptr || LocalCinematic(*current)) return;
    // The old bits go before the map id is compared. A peer that reports another map is therefore
    // left with none of them, and AreAllPeersLoaded passes over it as still loading.
    connection->filterMask &= ~kLowFilterBits;
    // Bit 0 stands for the map. A client sets no more than this for its server; the region bits
    // are worked out on the host alone.
    uint32_t bits = 1;
    if (!IsClientMachine()) {
        if (!(map == current->id)) return;
        for (const cGUID& id : regions) {
            // The index comes from this machine's map, so the bit fits the ones RequiredFilterBits
            // and SendRegionStateUpdate compute here.
            if (!id.IsNull()) bits |= RegionFilterBit(current->FindLoadedObjectIndex(id));
        }
    }
    connection->filterMask |= bits;
    if (IsClientMachine() && map == current->id) {
        // Only a running map reports its regions; the zero ids of one not yet
        // running (the host's report as its map starts) must not empty ours.
        if (runs != 0) {
            current->RequestRegions(regions[0], regions[1], nullptr, nullptr, true, false);
            // BeginMapSession reads this flag after its wait: a client that joins a map already
            // running on the host skips the map's and regions' own start events.
            current->mapFlags |= gcMap::kPeersLoaded;
        } else {
            current->mapFlags &= ~gcMap::kPeersLoaded;
        }
    }
    // A client also answers while it waits in WaitForPeers, where its map is loaded but not yet
    // running. A host in that wait stays silent here and broadcasts its state when the wait ends.
    const bool answers = (current->mapFlags & gcMap::kRunning) != 0 ||
                         (IsClientMachine() && (current->mapFlags & gcMap::kLoadedStateSeen) != 0);
    // The handle is looked up again because RequestRegions may have run since the first lookup.
    if (reply != 0 && answers && nwGetConnection(connectionHandle) != nullptr) {
        // The reply bit is clear, so the answer is not answered in turn and the exchange ends
        // here.
        gcMsgLoadedState answer = LoadedStateFromMap(false);
        SendOnGameChannel(connectionHandle, answer, 1);
    }
}

gcMsgLoadedState LoadedStateFromMap(bool requestReply) {
    gcMsgLoadedState message;
    message.requestReply = requestReply ? 1 : 0;
    const gcMap* map = ReadyMap();
    if (map == nullptr) return message;
    message.loadSerial = map->loadSerial;
    message.mapId = map->id;
    message.running = (map->mapFlags & gcMap::kRunning) != 0 ? 1 : 0;
    // A map that is not running reports null region ids; the running bit tells the receiver not to
    // act on them.
    if (message.running != 0) {
        // The pending request's ids first, the n-th at the n-th listed slot
        // (they are listed in request order, not by slot); each place still
        // empty takes its slot's region.
        const int32_t listed = std::clamp(map->pendingLoadCount, 0, int32_t{gcMap::kSlotCount});
        // With slots holding B and C and one pending request that puts A in slot 1, this loop sets
        // regionIds[1] to A and the next one fills regionIds[0] with B. The report is {B, A}: the
        // region about to arrive stands in for the C it replaces.
        for (int32_t n = 0; n < listed; ++n) {
            const int32_t slot = map->pendingSlots[n];
            if (slot >= 0 && slot < gcMap::kSlotCount) message.regionIds[slot] = map->pendingRegionIds[n];
        }
        for (int32_t slot = 0; slot < gcMap::kSlotCount; ++slot) {
            if (message.regionIds[slot].IsNull()) message.regionIds[slot] = IdOf(map->regionSlots[slot]);
        }
    }
    return message;
}

// ---- 15 ----

const nwMsgType* gcMsgUpdateMapState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// The id and force bit are already in the stream when the map is checked, so a map that has gone
// or changed since the message was made is handled by cancelling the send.
void gcMsgUpdateMapState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    mapId.WriteBits(stream);
    stream.WriteBit(force != 0);
    gcMap* map = GetCurrentMap();
    if (map == nullptr || !(map->id == mapId)) {
        stream.send = 0;
        return;
    }
    gcSyncContext context(gcSyncContext::kDeltaWrite);
    context.BindWriter(&stream, connectionHandle, force != 0, 0);
    static_cast<void>(map->SyncState(context));
    // A delta without differences is not sent, even though the id and force bit were written.
    stream.send = stream.changed;
}

void gcMsgUpdateMapState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    gcMap* map = ReadyMap();
    cGUID id;
    uint8_t forced = 0;
    id.ReadBits(stream);
    stream.ReadBit(&forced);
    // State for another map must not reach SyncState, which would read it into the wrong objects.
    // The rest of the body is then left unread.
    if (stream.overflow || map == nullptr || !(map->id == id)) return;
    mapId = id;
    force = forced;
    gcSyncContext context(gcSyncContext::kDeltaRead);
    context.BindReader(&stream, connectionHandle, forced != 0, 0);
    static_cast<void>(map->SyncState(context));
}

// Does nothing on a client: map state flows from the host.
void SendMapStateTo(uint32_t connectionHandle, bool force) {
    const gcMap* map = GetCurrentMap();
    if (map == nullptr || IsClientMachine()) return;
    gcMsgUpdateMapState state;
    state.mapId = map->id;
    state.force = force ? 1 : 0;
    SendOnGameChannel(connectionHandle, state, 1);
}

void SendLoadedState() {
    // A report, not a request: the host's answer would make a running
    // client's map request its regions again, and that request reports once
    // more, so the two machines would echo reports for as long as it runs.
    gcMsgLoadedState state = LoadedStateFromMap(false);
    SendToServer(kGameChannel, state, 0);
}

// ---- 16 ----

namespace {

// The slot region of the id, when the current map is ready.
gcRegion* FindSlotRegion(const cGUID& id) {
    gcMap* map = ReadyMap();
    // A null id is turned away first, so that it cannot match a region.
    if (map == nullptr || id.IsNull()) return nullptr;
    for (gcRegion* region : map->regionSlots) {
        if (region != nullptr && region->id == id) return region;
    }
    return nullptr;
}

}  // namespace

const nwMsgType* gcMsgUpdateRegionState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

// Follows the map state's pattern: a region that is no longer in a slot, or a delta without
// changes, cancels the send.
void gcMsgUpdateRegionState::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    regionId.WriteBits(stream);
    stream.WriteBit(force != 0);
    gcRegion* region = FindSlotRegion(regionId);
    if (region == nullptr) {
        stream.send = 0;
        return;
    }
    gcSyncContext context(gcSyncContext::kDeltaWrite);
    context.BindWriter(&stream, connectionHandle, force != 0, 0);
    static_cast<void>(region->SyncState(context));
    stream.send = stream.changed;
}

void gcMsgUpdateRegionState::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&,
                                          uint32_t connectionHandle) {
    if (ReadyMap() == nullptr) return;
    cGUID id;
    uint8_t forced = 0;
    id.ReadBits(stream);
    gcRegion* region = FindSlotRegion(id);
    // An inactive region is refused before its state is read. The force bit comes after this
    // check, which is why overflow is tested a second time.
    if (stream.overflow || region == nullptr || !region->IsActive()) return;
    stream.ReadBit(&forced);
    if (stream.overflow) return;
    regionId = id;
    force = forced;
    gcSyncContext context(gcSyncContext::kDeltaRead);
    context.BindReader(&stream, connectionHandle, forced != 0, 0);
    static_cast<void>(region->SyncState(context));
}

void SendRegionStateUpdate(uint32_t connectionHandle, const cGUID& region, uint8_t force, uint32_t) {
    const gcMap* map = GetCurrentMap();
    // Without a map the bit is 0 and the filter becomes 1, but nothing goes out: Write finds no
    // slot region and cancels.
    const uint32_t bit = map != nullptr ? RegionFilterBit(map->FindLoadedObjectIndex(region)) : 0u;
    gcMsgUpdateRegionState state;
    state.regionId = region;
    state.force = force;
    SendOnGameChannel(connectionHandle, state, bit != 0 ? bit : 1u);
}

// ---- 27 ----

const nwMsgType* gcMsgLoadRegions::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgLoadRegions::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    WriteIds(stream, regionIds);
    stream.WriteBit(force != 0);
}

void gcMsgLoadRegions::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) {
    cGUID ids[2];
    uint8_t forced = 0;
    ReadIds(stream, ids);
    stream.ReadBit(&forced);
    gcMap* map = GetCurrentMap();
    // A map that is loaded but not yet running drops the message.
    if (stream.overflow || map == nullptr || (map->mapFlags & gcMap::kRunning) == 0) return;
    regionIds[0] = ids[0];
    regionIds[1] = ids[1];
    force = forced;
    map->RequestRegions(ids[0], ids[1], nullptr, nullptr, forced != 0, false);
}

void BroadcastLoadRegions(const cGUID& first, const cGUID& second, bool reload) {
    // Needs a running session, unlike the cinematic broadcasts below, which need just a network
    // handle.
    if ((NetworkSessionFlags & NetworkSessionRunning) == 0) return;
    gcMsgLoadRegions load;
    load.regionIds[0] = first;
    load.regionIds[1] = second;
    load.force = reload ? 1 : 0;
    BroadcastGameMessage(kGameChannel, load, 1, 0);
}

// ---- 31 ----

const nwMsgType* gcMsgRequestLoadedState::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgRequestLoadedState::Write(cBitStream&, uint32_t, const nwAddress&, uint32_t) {}

void gcMsgRequestLoadedState::ReadAndApply(cBitStream&, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    const gcMap* map = ReadyMap();
    // Stays silent without a ready map, while a cinematic plays, or when the map has no load
    // serial (0).
    if (map == nullptr || map->IsCinematicPlaying() || map->loadSerial == 0) return;
    // A client asks for a reply, a host does not. The host can then compare the client's serial
    // with the game's and send a gcMsgLoadMap when they differ.
    gcMsgLoadedState answer = LoadedStateFromMap(IsClientMachine());
    SendOnGameChannel(connectionHandle, answer, 0);
}

// ---- 30 ----

const nwMsgType* gcMsgCinematicEnded::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgCinematicEnded::Write(cBitStream&, uint32_t, const nwAddress&, uint32_t) {}

void gcMsgCinematicEnded::ReadAndApply(cBitStream&, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    if (nwGetConnection(connectionHandle) == nullptr) return;
    // The low byte of the handle is what gets passed: 0x0203 gives 3.
    ResetConnectionState(int32_t(connectionHandle & 0xFF));
}

// ---- 29 ----

const nwMsgType* gcMsgPlayCinematic::GetMsgType() const {
    static const nwMsgType* type = nwMsg::RegisterRow(kId);
    return type;
}

void gcMsgPlayCinematic::Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    stream.WriteBit(kind != 0);
    // The id is present just when the kind bit is set. The reader must test the same bit, or all
    // later fields shift.
    if (kind != 0) streamedId.WriteBits(stream);
    cinematic.WriteBits(stream);
    subject.WriteBits(stream);
    stream.WriteBit(reset != 0);
    stream.WriteBit(streamed != 0);
    stream.WriteFloat(argument, true);
    // Handle 0 names no single connection, so there is no mask to clear.
    if (reset != 0 && connectionHandle != 0) ClearLowFilterBits(connectionHandle);
}

void gcMsgPlayCinematic::ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t connectionHandle) {
    uint8_t k = 0, r = 0, s = 0;
    cGUID id;
    cObjectHandle played, who;
    float value = 0.0f;
    stream.ReadBit(&k);
    if (k != 0) id.ReadBits(stream);
    played.ReadBits(stream);
    who.ReadBits(stream);
    stream.ReadBit(&r);
    stream.ReadBit(&s);
    stream.ReadFloat(&value, true);
    if (stream.overflow) return;
    kind = k;
    streamedId = id;
    cinematic = played;
    subject = who;
    reset = r;
    streamed = s;
    argument = value;
    // The sender resets as well, so its old bits no longer say what it holds.
    if (r != 0) ClearLowFilterBits(connectionHandle);
    // The filter bits are cleared above; the flow plays what the fields name.
    gcPlayCinematicFields fields;
    fields.kind = k;
    fields.streamedId = id;
    fields.cinematic = played;
    fields.subject = who;
    fields.streamed = s != 0;
    fields.argument = value;
    ApplyPlayCinematic(fields, connectionHandle);
}

void BroadcastPlayCinematic(const gcPlayCinematicFields& fields) {
    if (CurrentNetworkHandle == 0) return;
    gcMsgPlayCinematic message;
    message.kind = fields.kind;
    message.streamedId = fields.streamedId;
    message.cinematic = fields.cinematic;
    message.subject = fields.subject;
    message.reset = fields.reset ? 1 : 0;
    message.streamed = fields.streamed ? 1 : 0;
    message.argument = fields.argument;
    // Filter 1 limits this to peers whose map bit is set.
    BroadcastGameMessage(kGameChannel, message, 1, 0);
}

void BroadcastCinematicEnded() {
    if (CurrentNetworkHandle == 0) return;
    gcMsgCinematicEnded message;
    // Filter 0 reaches every peer, also one whose map bit a reset has cleared; with filter 1 that
    // peer would miss the end.
    BroadcastGameMessage(kGameChannel, message, 0, 0);
}
