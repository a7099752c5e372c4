#include "network/nwLobby.h"

#include "cCore/cString.h"
#include "game/flow/gcGameSession.h"
#include "network/nwConfigBase.h"
#include "network/nwSession.h"

#include <cstring>

namespace {
bool searchLogged = false;
}  // namespace

bool nwLobby::Initialise() {
    errorCode = 0;
    return true;
}

void nwLobby::Shutdown() {
    ResetLobby();
}

void nwLobby::Update(int32_t) {
    if (NetMode != kNetModeLan && NetMode != kNetModeAdHoc) return;
    if ((flags & kSearching) == 0) return;
    LogNotBuiltOnce(searchLogged, "searching for network games is not built yet (net-4)");
}

void nwLobby::SetError(uint32_t code) {
    errorCode = code;
    if (code != 0 && NetworkErrorCallback != nullptr) NetworkErrorCallback();
}

uint32_t nwLobby::GetError() {
    return errorCode;
}

bool nwLobby::OpenLobbyConnection(uint32_t) {
    return false;
}

bool nwLobby::StartLobbyHosting(uint32_t) {
    return false;
}

void nwLobby::HostGame(int32_t maxConnections) {
    errorCode = 0;
    flags |= kHosting;
    if (currentGame.name[0] == '\0') StrCopy(currentGame.name, playerName);
    const nwConfigBase* config = GetNetworkConfiguration();
    currentGame.version = config != nullptr ? config->version : nwConfigValues{}.version;
    currentGame.maxPlayers = maxConnections + 1;
    currentGame.players = 1;
    hostedFlag = 1;
    inGame = 1;
}

void nwLobby::LeaveGame() {
    selectedGame = -1;
    inGame = 0;
}

bool nwLobby::IsNotificationPending() {
    return false;
}

void nwLobby::GetCurrentGame(nwLobbyGame* record) {
    *record = currentGame;
}

void nwLobby::UpdateCurrentGame(const nwLobbyGame& record) {
    if (std::memcmp(&record, &currentGame, sizeof record) != 0) currentGame = record;
}

void nwLobby::ResetLobby() {
    flags &= ~kSearching;
    LeaveGame();
    state = 0;
}

nwILobby& GetLobby() {
    static nwLobbyLan lobby;
    return lobby;
}

void ResetLobbySeams() {
    searchLogged = false;
}
