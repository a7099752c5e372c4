/*
 * Holds the state of one network session and the calls that start it, run it and end it, as host
 * or as client. Starting goes through HostNetworkGame or JoinNetworkGame, which set the session
 * flags; other functions here read those flags and look connections up by handle at each use, so a
 * connection that has gone is skipped. Each tick, UpdateNetworkSession services the network and
 * the lobby, and SendGameStateToPeers sends state to some or all of the peers. EndNetworkSession
 * undoes a start and has to run before new flags are set. NetworkSessionServices hands these
 * functions to the game flow as a table.
 */
#include "network/nwSession.h"

#include "cCore/cCommandLine.h"
#include "cCore/cGUID.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/entity/gcEntity.h"
#include "game/flow/gcEngineCalls.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcPlayer.h"
#include "game/flow/gcSyncContext.h"
#include "game/script/gcEvent.h"
#include "game/script/gcScriptFrame.h"
#include "game/script/gcScriptGlobals.h"
#include "game/script/gcStatementList.h"
#include "network/nwConfigBase.h"
#include "network/nwConnection.h"
#include "network/nwEntityMessages.h"
#include "network/nwLobby.h"
#include "network/nwMapMessages.h"
#include "network/nwMapSession.h"
#include "network/nwNetwork.h"
#include "network/nwPlayerMessages.h"
#include "network/nwTransport.h"
#include "network/nwVoice.h"
#include "platform/os/WebAddress.h"

#include <cstdio>

// The host is player 0, which is also the value without a session. A joining client holds -1 until
// it is given a number.
int32_t LocalPlayerNumber = 0;
// Zero unless this machine has joined a host, so a nonzero value also marks the client side in
// ConnectionToPlayer.
uint32_t ServerConnectionHandle = 0;
uint32_t CurrentNetworkHandle = 0;
int32_t NetMode = kNetModeNone;
// Zero is a valid choice: HostNetworkGame then runs a session without opening a network, and
// SendGameStateToPeers sends nothing.
int32_t MaxConnectionsOption = 1;
uint32_t NetworkErrorCode = 0;
uint8_t NetworkSignedIn = 0;
uint8_t NetworkServiceFlag = 0;
// The slot at which the next partial state send starts looking. It is kept between calls so that
// the peers take turns.
int32_t PeerUpdateCursor = 0;

namespace {

uint16_t stateUpdateCount = 0;  // the calls of SendGameStateToPeers that reached its rotation

bool SessionRuns() {
    return (NetworkSessionFlags & NetworkSessionRunning) != 0;
}

bool HasNetwork() {
    return nwGetNetwork(CurrentNetworkHandle) != nullptr;
}

// The session bit to merge into the flags, or 0 without a configuration. Callers clear the old bit
// first, so a changed configuration cannot leave it set.
uint32_t ConfiguredSessionBit() {
    const nwConfigBase* config = GetNetworkConfiguration();
    return config != nullptr && config->sessionFlag != 0 ? NetworkSessionConfigured : 0u;
}

// Falls back to the default port of nwConfigValues when no configuration is loaded.
uint32_t ConfiguredPort() {
    const nwConfigBase* config = GetNetworkConfiguration();
    return config != nullptr ? config->port : nwConfigValues{}.port;
}

// The result is cut to size - 1 characters and terminated. Passing the source through "%s" keeps
// percent signs in it from being read as formats.
void CopyText(char* text, int32_t size, const char* from) {
    if (text == nullptr || size <= 0) return;
    std::snprintf(text, size_t(size), "%s", from);
}

// The accept filter: a client is let in while a player record is free for it.
bool AdmitWhileARecordIsFree(const nwAddress&) {
    return HasFreePlayerRecord();
}

// The greeting of an accepted client; its last step, the host's headset flag,
// is skipped when the connection is gone by then.
void CallAcceptedHandler(uint32_t connectionHandle) {
    OnClientAccepted(connectionHandle);
    if (nwGetConnection(connectionHandle) != nullptr) SendHeadsetStatus(connectionHandle);
}

bool IsConnectedToServer() {
    const nwConnection* server = nwGetConnection(ServerConnectionHandle);
    return server != nullptr && server->state == nwConnection::kConnected;
}

bool ConnectionExists(uint32_t connectionHandle) {
    return nwGetConnection(connectionHandle) != nullptr;
}

uint32_t ConnectionFilter(uint32_t connectionHandle) {
    const nwConnection* connection = nwGetConnection(connectionHandle);
    return connection != nullptr ? connection->filterMask : 0u;
}

// Packs the handles of the occupied slots to the front of out and stops at capacity. Unlike
// CountConnectedPeers it does not look at the state, so a closed connection still in its slot is
// included.
int32_t LiveConnections(uint32_t* out, int32_t capacity) {
    const nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    int32_t count = 0;
    for (int32_t i = 0; network != nullptr && i < network->maxConnections && count < capacity; ++i) {
        if (network->connections[i] != nullptr) out[count++] = network->connections[i]->handle;
    }
    return count;
}

const char* LobbyPlayerName() {
    // The cast is unchecked: it relies on GetLobby returning an nwLobby.
    return static_cast<nwLobby&>(GetLobby()).playerName;
}

// The hosted game's lobby record follows the peers and the wanted map.
void RefreshHostedRecord() {
    nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    // A client, or a network that does not accept connections, has no hosted record to keep up.
    if (!SessionRuns() || network == nullptr || network->accepting == 0) return;
    nwILobby& lobby = GetLobby();
    nwLobbyGame record;
    // The current record is read first and only two fields are replaced, so that the others, such
    // as the password, survive the update.
    lobby.GetCurrentGame(&record);
    // The host is a player without a connection, hence the extra one: three connected peers make
    // four players.
    const int32_t players = CountConnectedPeers() + 1;
    if (record.players != players) CoreLog("the hosted game has %d players", players);
    record.players = players;
    const gcGame* game = GetCurrentGame();
    record.mapIndex = game != nullptr ? game->FindMapIndex(game->wantedMap) : -1;
    lobby.UpdateCurrentGame(record);
}

}  // namespace

// A connection that no longer exists counts as not congested.
bool IsConnectionCongested(uint32_t connectionHandle) {
    const nwConnection* connection = nwGetConnection(connectionHandle);
    return connection != nullptr && connection->IsOverBudget();
}

bool nwInitialise() {
    NetworkErrorCode = 0;
    // The pool is required before the lobby is started; without it the lobby is left untouched.
    if (nwGetNetworkPool() == nullptr) return false;
    return GetLobby().Initialise();
}

// Teardown runs from the user to the resource: the lobby stops first, then the network is
// destroyed, and its pool is released last.
void nwShutdown() {
    GetLobby().Shutdown();
    nwNetwork::Destroy(CurrentNetworkHandle);
    CurrentNetworkHandle = 0;
    nwReleaseNetworkPool();
}

// Changing the mode drops the current network but leaves the session flags alone, so a running
// session should be ended first. The lobby is reset only when networking is turned off.
void nwSetNetMode(int32_t mode) {
    nwNetwork::Destroy(CurrentNetworkHandle);
    CurrentNetworkHandle = 0;
    NetMode = mode;
    if (mode == kNetModeNone) GetLobby().ResetLobby();
}

void SetMaxConnections(int32_t value) {
    // Values are pulled to the nearest bound, so -3 becomes 0. The upper bound matters because
    // connection counts size the network opened later.
    const int32_t clamped = value < 0 ? 0 : value > kMostConnections ? kMostConnections : value;
    if (clamped != value) {
        CoreLog("max_connections %d is outside 0 to %d: %d taken", value, kMostConnections, clamped);
    }
    MaxConnectionsOption = clamped;
}

void StartNetworkFromOptions() {
    char value[kCommandLineValueSize] = {};
    if (GetCommandLineOption("max_connections", value)) SetMaxConnections(StrToInt(value));
    // LAN is the default, and an unrecognised "net_mode" value keeps it.
    int32_t mode = kNetModeLan;
    if (GetCommandLineOption("net_mode", value)) {
        if (StrCompare(value, "adhoc", true) == 0) mode = kNetModeAdHoc;
        if (StrCompare(value, "internet", true) == 0) mode = kNetModeInternet;
    }
    // "server" wins over "connect": when both are given the machine hosts and returns here.
    if (GetCommandLineOption("server", nullptr)) {
        nwSetNetMode(mode);
        WaitForNetworkSignIn();
        if (!HostNetworkGame()) CoreLog("the network game could not be hosted");
        return;
    }
    char host[kCommandLineValueSize] = {};
    if (!GetCommandLineOption("connect", host)) return;
    const gcEngineCalls& engine = Engine();
    const int32_t pad = engine.inputFindFirstGamepad != nullptr ? engine.inputFindFirstGamepad() : -1;
    // Without a gamepad the first controller slot is used, since -1 would name none.
    PrimaryController = pad < 0 ? 0 : pad;
    if (gcGame* game = GetCurrentGame()) {
        // A joining client takes its map from the host, so any map and loading screen chosen
        // locally are dropped. Setting the low bit of the new serial keeps it from being zero.
        game->wantedMap = cGUID{};
        game->wantedLoadingScreen = cGUID{};
        game->loadSerial = NewUniqueWord() | 1u;
    }
    StartUpRegionIds[0] = StartUpRegionIds[1] = cGUID{};
    nwSetNetMode(mode);
    WaitForNetworkSignIn();
    // Parsing an address needs a transport, and a transport needs a network. This one has no
    // connection slots and lives just long enough to read the text.
    const uint32_t temporary = nwHostGame(0, 0);
    nwNetwork* network = nwGetNetwork(temporary);
    if (network == nullptr) {
        CoreLog("no network to read the \"connect\" address with");
        return;
    }
    // Bounded and cut: a long value cannot run past the text, and the
    // transport's checked parser decides what it names.
    char text[64] = {};
    std::snprintf(text, sizeof text, "%s:%u", host, ConfiguredPort());
    nwAddress address;
    const bool parsed = network->transport->TextToAddress(text, &address);
    // The temporary network goes before the parse result is checked, so both outcomes leave no
    // network behind and JoinNetworkGame starts from a clean handle.
    nwNetwork::Destroy(temporary);
    CurrentNetworkHandle = 0;
    if (!parsed) {
        CoreLog("the \"connect\" address \"%s\" is not an address: no session started", host);
        return;
    }
    if (!JoinNetworkGame(false, address, "")) CoreLog("the network game at \"%s\" could not be joined", text);
}

bool HostNetworkGame() {
    NetworkSessionFlags = (NetworkSessionFlags & ~NetworkSessionConfigured) | ConfiguredSessionBit();
    nwILobby& lobby = GetLobby();
    lobby.HostGame(MaxConnectionsOption);
    // The lobby is asked first, so when it refuses, the function returns before ending a session
    // or opening a network.
    if (lobby.GetError() != 0) return false;
    // Must come before the flags are set, because ending a session clears the running and host
    // bits.
    EndNetworkSession();
    NetworkSessionFlags |= NetworkSessionRunning | NetworkSessionHost;
    // Hosting for nobody succeeds without a network: the running and host flags alone give this
    // machine authority.
    if (MaxConnectionsOption == 0) return true;
    const uint32_t networkHandle = nwHostGame(MaxConnectionsOption, 0xFFFF);
    nwNetwork* network = nwGetNetwork(networkHandle);
    if (network == nullptr) return false;
    LocalPlayerNumber = 0;
    nwLobbyGame record;
    // The lobby's record supplies the password, so the network demands the same one that the lobby
    // holds for the game.
    lobby.GetCurrentGame(&record);
    network->StartHosting(record.password, AdmitWhileARecordIsFree, CallAcceptedHandler, nullptr);
    CoreLog("hosting a network game for %d connections on port %u", MaxConnectionsOption,
            unsigned(network->transport->GetLocalPort()));
    return true;
}

bool JoinNetworkGame(bool viaLobby, const nwAddress& address, const char* password) {
    // The old session ends before the new flags are written; the other way round its cleanup would
    // erase them.
    EndNetworkSession();
    NetworkSessionFlags = (NetworkSessionFlags & ~NetworkSessionConfigured) | NetworkSessionRunning |
                          NetworkSessionClient | ConfiguredSessionBit();
    // A client needs a single slot, for the connection to its server.
    const uint32_t networkHandle = nwHostGame(1, 0);
    if (nwGetNetwork(networkHandle) == nullptr) return false;
    ServerConnectionHandle = nwConnectToHost(networkHandle, address, password, viaLobby, OnServerConnectionLost);
    if (ServerConnectionHandle == 0) {
        // Takes back the flags and the network opened above, so a failed join leaves no
        // half-started session.
        EndNetworkSession();
        return false;
    }
    // Marks the number as not yet known. The host's greeting carries numbers from 1 up, so -1
    // cannot be mistaken for a real one.
    LocalPlayerNumber = -1;
    char text[32] = {};
    AddressToText(address, text, sizeof text);
    CoreLog("joining the network game at %s", text);
    return true;
}

void OnServerConnectionLost(uint32_t connectionHandle, uint32_t reason) {
    // The owner is looked up before the session ends, while the connection can still be found. The
    // number is one-based: record 2 gives 3, and -1 means that no record had this connection.
    int32_t player = -1;
    if (connectionHandle != 0 && nwGetConnection(connectionHandle) != nullptr) {
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            if (GetPlayer(i).connection == connectionHandle) {
                player = i + 1;
                break;
            }
        }
    }
    // Losing the server ends the whole session, whereas the loss of another connection goes
    // straight to the event below.
    if (connectionHandle == ServerConnectionHandle) {
        CoreLog("the server connection closed with reason %u: the session ends", reason);
        EndNetworkSession();
    }
    gcGame* game = GetCurrentGame();
    if (game == nullptr) return;
    // The script event runs after the teardown, so its handlers already see the session as ended.
    // They receive the player number as the first argument and the reason as an enumeration entry.
    gcEventContext context;
    context.initiator = game;
    gcEventParams params;
    params.InitWithArguments(float(player), 0.0f, 0.0f, 0.0f);
    params.enumParam[0] = ConnectionErrorEntry(reason);
    gcStatementList::RunWithArgs(&game->GetEvent(gcGame::OnConnectionError), &context, &params);
}

cEntryRef ConnectionErrorEntry(uint32_t reason) {
    const gcGameGlobals* globals = GetGameGlobals();
    const gcEnumeration* errors =
        globals != nullptr ? gcEnumeration::Cast(globals->connectionErrorsEnumeration.Get()) : nullptr;
    // Only an entry that exists: a reason outside the enumeration names none.
    if (errors == nullptr || reason >= uint32_t(errors->GetEntryCount())) return cEntryRef{};
    return errors->GetEntryRef(int32_t(reason));
}

// The network is serviced first and the hosted record refreshed last, so the record counts the
// peers as this tick left them, even if the lobby event changed the session in between.
void UpdateNetworkSession(int32_t ticks) {
    nwNetworkUpdate(uint32_t(ticks));
    UpdateSpeakerSlots();
    if (GetLobby().IsNotificationPending()) {
        if (gcGame* game = GetCurrentGame()) RunFlowEvent(game->GetEvent(gcGame::OnLobbyNotification), game);
    }
    RefreshHostedRecord();
}

void EndNetworkSession() {
    // Makes repeated calls harmless, which lets the start functions call this without checking for
    // a session.
    if (!SessionRuns()) return;
    GetLobby().LeaveGame();
    nwNetwork::Destroy(CurrentNetworkHandle);
    CurrentNetworkHandle = 0;
    ServerConnectionHandle = 0;
    // The configured bit is left out of this list; the next host or join recomputes it.
    NetworkSessionFlags &=
        ~(NetworkSessionRunning | NetworkSessionClient | NetworkSessionHost | NetworkSessionRandomSeeded);
    LocalPlayerNumber = 0;
}

// Without a session the local machine decides everything, so single play and hosting take the same
// path.
bool IsNetworkAuthority() {
    return !SessionRuns() || (NetworkSessionFlags & NetworkSessionHost) != 0;
}

// A client's message goes to its server and exceptHandle is ignored. The host, or a game without a
// session, broadcasts to everyone but exceptHandle, which does nothing when there is no network.
void SendGameMessage(uint32_t channel, nwMsg& message, uint32_t filter, uint32_t exceptHandle) {
    if (SessionRuns() && (NetworkSessionFlags & NetworkSessionHost) == 0) {
        if ((NetworkSessionFlags & NetworkSessionClient) != 0) SendToServer(channel, message, filter);
        return;
    }
    BroadcastGameMessage(channel, message, filter, exceptHandle);
}

void BroadcastGameMessage(uint32_t channel, nwMsg& message, uint32_t filter, uint32_t exceptHandle) {
    if (nwNetwork* network = nwGetNetwork(CurrentNetworkHandle)) network->Broadcast(channel, message, filter, exceptHandle);
}

void SendToServer(uint32_t channel, nwMsg& message, uint32_t filter) {
    if (nwConnection* server = nwGetConnection(ServerConnectionHandle)) server->SendMessage(channel, message, filter);
}

// Handles whose connection has closed since the list was built are passed over.
void SendToConnections(uint32_t channel, int32_t count, const uint32_t* handles, nwMsg& message, uint32_t filter) {
    for (int32_t i = 0; i < count; ++i) {
        if (nwConnection* connection = nwGetConnection(handles[i])) connection->SendMessage(channel, message, filter);
    }
}

void FlushConnections(int32_t count, const uint32_t* handles) {
    for (int32_t i = 0; i < count; ++i) {
        if (nwConnection* connection = nwGetConnection(handles[i])) connection->Flush();
    }
}

void SetConnectionFilterBits(uint32_t set, uint32_t clear) {
    auto apply = [&](nwConnection* connection) {
        // Clearing is applied last, so a bit in both arguments ends up off: mask 0001 with set
        // 0110 and clear 0010 becomes 0101.
        if (connection != nullptr) connection->filterMask = (connection->filterMask | set) & ~clear;
    };
    nwConnection* server = nwGetConnection(ServerConnectionHandle);
    apply(server);
    const nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    for (int32_t i = 0; network != nullptr && i < network->maxConnections; ++i) {
        // The server connection was handled above and may also sit in a slot, so it is skipped
        // here. Without a server this test filters out the empty slots.
        if (network->connections[i] != server) apply(network->connections[i]);
    }
}

int32_t CountConnectedPeers() {
    // A client sees one peer, its server, whatever state that connection is in. The host counts
    // the slots that are not closed.
    if (nwGetConnection(ServerConnectionHandle) != nullptr) return 1;
    const nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    int32_t count = 0;
    for (int32_t i = 0; network != nullptr && i < network->maxConnections; ++i) {
        const nwConnection* connection = network->connections[i];
        if (connection != nullptr && connection->state != nwConnection::kClosed) ++count;
    }
    return count;
}

int32_t FindFreePlayerRecord() {
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        const gcPlayer& player = GetPlayer(i);
        // Both conditions are needed: a negative controller alone may belong to a remote player,
        // whose record is taken as long as its connection exists.
        if (player.controller < 0 && nwGetConnection(player.connection) == nullptr) return i;
    }
    return -1;
}

bool HasFreePlayerRecord() {
    return FindFreePlayerRecord() >= 0;
}

void UpdateNetworkPlayers(int32_t ticks) {
    const bool hosting = SessionRuns() && (NetworkSessionFlags & NetworkSessionHost) != 0;
    const gcMap* map = GetCurrentMap();
    const bool cinematicPlays = map != nullptr && map->IsCinematicPlaying();
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        gcPlayer& player = GetPlayer(i);
        // Runs before the test below, so an entity that this update hands out or removes is
        // already taken into account for the same tick.
        if (hosting) UpdateHostedPlayer(i);
        if (player.entity.Get() != nullptr && !cinematicPlays && !IsCurrentMapReady(true)) {
            player.savedWord += static_cast<uint32_t>(ticks);
        }
    }
}

void SendGameStateToPeers(bool full) {
    if (!SessionRuns() || MaxConnectionsOption == 0) return;
    const gcMap* map = GetCurrentMap();
    // Both bits must be set for the early return; a streamed cinematic that is not local still
    // lets state through.
    constexpr uint32_t kLocalCinematic = gcMap::kStreamedCinematicState | gcMap::kCinematicLocal;
    if (map != nullptr && (map->mapFlags & kLocalCinematic) == kLocalCinematic) {
        // State updates pause during a local cinematic, but messages already queued still go out.
        // The counters below stay put as well.
        FlushGameMessages();
        return;
    }
    nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    if (network == nullptr) return;
    ++stateUpdateCount;
    // The replication stamps count these sends: without it every block
    // would stay "sent this frame" after its first delta.
    ++SyncFrameCounter;
    uint32_t targets[nwNetwork::kMaxConnections];
    int32_t count = 0;
    const int32_t slots = network->maxConnections;
    if (full) {
        count = LiveConnections(targets, nwNetwork::kMaxConnections);
    } else if (slots > 0) {
        // About half the peers are served per call, two at most. With three peers, odd calls take
        // (3 + 1) / 2 = 2 and even calls 3 / 2 = 1, so two calls cover all three; a lone peer is
        // served every second call.
        int32_t wanted = (CountConnectedPeers() + (stateUpdateCount & 1)) / 2;
        if (wanted > 2) wanted = 2;
        int32_t cursor = PeerUpdateCursor;
        // Empty slots use up a step but not a target, and the limit on examined slots stops the
        // search after one full round, so no peer is picked twice.
        for (int32_t examined = 0; examined < slots && count < wanted; ++examined, ++cursor) {
            const uint32_t handle = network->GetConnectionHandle(cursor % slots);
            if (handle != 0) targets[count++] = handle;
        }
        // Resumes after the last slot looked at. Wrapping here keeps the cursor small, and the
        // modulo in the loop copes with a network that has fewer slots than the previous one.
        PeerUpdateCursor = cursor % slots;
    }
    SendStateMessages(count, targets, full);
    // Flushing right after queuing sends this frame's state now, and only to the peers that were
    // chosen.
    FlushConnections(count, targets);
}

void ClearNetworkError() {
    NetworkErrorCode = 0;
}

void nwSignIn() {
    NetworkSignedIn = 1;
    NetworkServiceFlag = 0;
    NetworkErrorCode = 0;
}

void nwSignOut() {
    NetworkSignedIn = 0;
    NetworkServiceFlag = 0;
    NetworkErrorCode = 0;
}

// Leaves the sign-in state as it is, while signing in or out clears this flag again.
void nwSetServiceFlag() {
    NetworkServiceFlag = 1;
    NetworkErrorCode = 0;
}

bool IsNetworkSignedIn() {
    return NetworkSignedIn != 0;
}

bool IsNetworkSignedOut() {
    return NetworkSignedIn == 0;
}

bool GetNetworkServiceFlag() {
    return NetworkServiceFlag != 0;
}

void GetNetworkStatusText(char* text, int32_t size) {
    CopyText(text, size, NetworkSignedIn != 0 ? "Connected" : "Disconnected");
}

void GetEmptyNetworkText(char* text, int32_t size) {
    CopyText(text, size, "");
}

// Returns at once in spite of its name: sign-in is marked as done after the host name query, whose
// result is not used.
void WaitForNetworkSignIn() {
    NetworkErrorCode = 0;
    nwGetHostNameStatus();
    nwSignIn();
}

bool OpenWebAddress(const char* address) {
    return platform::OpenWebAddress(address);
}

// Player 0 is the host, so this gives a client its server and gives the host 0. On the host,
// player n sits in slot n - 1, so player 3 is slot 2. A client gets 0 for other players, as it has
// no connection to them.
uint32_t ConnectionToPlayer(int32_t player) {
    if (player == 0) return ServerConnectionHandle;
    const nwNetwork* network = nwGetNetwork(CurrentNetworkHandle);
    if (network == nullptr || ServerConnectionHandle != 0 || player < 1) return 0;
    return network->GetConnectionHandle(player - 1);
}

gcNetworkServices NetworkSessionServices() {
    // Entries not assigned below keep the defaults of gcNetworkServices.
    gcNetworkServices table;
    table.initialise = nwInitialise;
    table.shutdown = nwShutdown;
    table.startFromOptions = StartNetworkFromOptions;
    table.updateSession = UpdateNetworkSession;
    table.endSession = EndNetworkSession;
    table.hasNetwork = HasNetwork;
    table.flushAll = FlushGameMessages;
    table.setConnectionFilterBits = SetConnectionFilterBits;
    table.updateNetworkPlayers = UpdateNetworkPlayers;
    table.sendGameStateToPeers = SendGameStateToPeers;
    table.beginMapSession = BeginMapSession;
    table.updatePause = UpdatePause;
    table.hideAndDeleteAllDialogs = HideAndDeleteAllDialogs;
    table.broadcastNextMap = BroadcastNextMap;
    table.isConnectedToServer = IsConnectedToServer;
    table.connectionExists = ConnectionExists;
    table.connectionFilter = ConnectionFilter;
    table.liveConnections = LiveConnections;
    table.lobbyPlayerName = LobbyPlayerName;
    table.requestPlayerId = RequestPlayerId;
    table.queuePlayerState = QueuePlayerState;
    table.queuePlayerStateAck = QueuePlayerStateAck;
    table.sendLoadedState = SendLoadedState;
    table.sendRegionStateUpdate = SendRegionStateUpdate;
    table.broadcastLoadRegions = BroadcastLoadRegions;
    table.destroyFlaggedEntities = DestroyFlaggedEntities;
    table.destroyReleasedEntities = DestroyReleasedEntities;
    // Wrapped so that the spawned object is handed out as a plain cObject pointer.
    table.spawnFromNetwork = [](cObjectHandle entityTemplate, uint32_t netId, uint32_t connection) -> cObject* {
        return SpawnFromNetwork(entityTemplate, netId, connection);
    };
    table.clearSpawnConfirmations = ClearEntityConfirmations;
    table.destroyUnconfirmedSpawns = DestroyUnconfirmedEntities;
    // Clears bits on one connection, where setConnectionFilterBits changes all of them. A
    // connection that is gone is ignored.
    table.clearConnectionFilterBits = [](uint32_t connectionHandle, uint32_t bits) {
        if (nwConnection* connection = nwGetConnection(connectionHandle)) connection->filterMask &= ~bits;
    };
    table.areAllPeersLoaded = AreAllPeersLoaded;
    table.broadcastPlayCinematic = BroadcastPlayCinematic;
    table.broadcastCinematicEnded = BroadcastCinematicEnded;
    return table;
}

// Puts the session's variables back to their starting values. Handles are just forgotten and
// NetworkSessionFlags is not touched, so a live session has to be ended with EndNetworkSession
// beforehand.
void ResetNetworkSeams() {
    LocalPlayerNumber = 0;
    ServerConnectionHandle = CurrentNetworkHandle = 0;
    NetMode = kNetModeNone;
    MaxConnectionsOption = 1;
    NetworkErrorCode = 0;
    NetworkSignedIn = NetworkServiceFlag = 0;
    PeerUpdateCursor = 0;
    stateUpdateCount = 0;
    ResetLobbySeams();
    ResetVoice();
}
