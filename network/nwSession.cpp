#include "network/nwSession.h"

#include "cCore/cCommandLine.h"
#include "cCore/cLogChannel.h"
#include "cCore/cMemPool.h"
#include "cCore/cString.h"
#include "game/flow/gcFlowEvents.h"
#include "game/flow/gcGame.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcMapLoading.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConfigBase.h"
#include "network/nwEntityMessages.h"
#include "network/nwLobby.h"
#include "network/nwMapSession.h"
#include "network/nwNetwork.h"

int32_t LocalPlayerNumber = 0;
uint32_t ServerConnectionHandle = 0;
uint32_t CurrentNetworkHandle = 0;
int32_t NetMode = kNetModeNone;
int32_t MaxConnectionsOption = 1;
uint32_t NetworkErrorCode = 0;

namespace {

bool sessionLogged = false;
bool connectionsLogged = false;

// Connections and the network object do not exist yet.
void ConnectionsNotBuilt() {
    LogNotBuiltOnce(connectionsLogged, "network connections are not built yet (net-2)");
}

bool SessionRuns() {
    return (NetworkSessionFlags & NetworkSessionRunning) != 0;
}

bool HasNetwork() {
    return nwGetNetwork(CurrentNetworkHandle) != nullptr;
}

}  // namespace

void LogNotBuiltOnce(bool& logged, const char* line) {
    if (logged) return;
    logged = true;
    CoreLog("%s", line);
}

bool nwInitialise() {
    NetworkErrorCode = 0;
    if (nwGetNetworkPool() == nullptr) return false;
    return GetLobby().Initialise();
}

void nwShutdown() {
    GetLobby().Shutdown();
    nwReleaseNetworkPool();
    CurrentNetworkHandle = 0;
}

void StartNetworkFromOptions() {
    char value[kCommandLineValueSize] = {};
    if (GetCommandLineOption("max_connections", value)) MaxConnectionsOption = StrToInt(value);
    if (!GetCommandLineOption("server", nullptr) && !GetCommandLineOption("connect", nullptr)) return;
    LogNotBuiltOnce(sessionLogged, "network sessions are not built yet (net-2)");
}

void UpdateNetworkSession(int32_t ticks) {
    nwNetworkUpdate(uint32_t(ticks));
    if (GetLobby().IsNotificationPending()) {
        if (gcGame* game = GetCurrentGame()) RunFlowEvent(game->GetEvent(gcGame::OnLobbyNotification), game);
    }
    if (SessionRuns() && HasNetwork()) ConnectionsNotBuilt();  // the hosted game's lobby record
}

void EndNetworkSession() {
    if (!SessionRuns()) return;
    GetLobby().LeaveGame();
    CurrentNetworkHandle = 0;
    NetworkSessionFlags &=
        ~(NetworkSessionRunning | NetworkSessionClient | NetworkSessionHost | NetworkSessionRandomSeeded);
    LocalPlayerNumber = 0;
}

bool IsNetworkAuthority() {
    return !SessionRuns() || (NetworkSessionFlags & NetworkSessionHost) != 0;
}

void SetConnectionFilterBits(uint32_t, uint32_t) {
    if (ServerConnectionHandle != 0 || HasNetwork()) ConnectionsNotBuilt();
}

void UpdateNetworkPlayers(int32_t ticks) {
    const bool hosting = SessionRuns() && (NetworkSessionFlags & NetworkSessionHost) != 0;
    const gcMap* map = GetCurrentMap();
    const bool cinematicPlays = map != nullptr && map->IsCinematicPlaying();
    for (int32_t i = 0; i < kPlayerCount; ++i) {
        gcPlayer& player = GetPlayer(i);
        // A client's seat (or a pending join) needs its connection's state.
        if (hosting && (player.isLocal == 0 || player.isRemote != 0)) ConnectionsNotBuilt();
        if (player.entity.Get() != nullptr && !cinematicPlays && !IsCurrentMapReady(true)) {
            player.savedWord += static_cast<uint32_t>(ticks);
        }
    }
}

void SendGameStateToPeers(bool) {
    if (!SessionRuns() || MaxConnectionsOption == 0) return;
    const gcMap* map = GetCurrentMap();
    constexpr uint32_t kLocalCinematic = gcMap::kStreamedCinematicState | gcMap::kCinematicLocal;
    if (map != nullptr && (map->mapFlags & kLocalCinematic) == kLocalCinematic) {
        FlushGameMessages();
        return;
    }
    if (!HasNetwork()) return;
    ConnectionsNotBuilt();
}

gcNetworkServices NetworkSessionServices() {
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
    table.destroyFlaggedEntities = DestroyFlaggedEntities;
    table.destroyReleasedEntities = DestroyReleasedEntities;
    return table;
}

void ResetNetworkSeams() {
    sessionLogged = connectionsLogged = false;
    LocalPlayerNumber = 0;
    ServerConnectionHandle = CurrentNetworkHandle = 0;
    NetMode = kNetModeNone;
    MaxConnectionsOption = 1;
    NetworkErrorCode = 0;
    ResetLobbySeams();
}
