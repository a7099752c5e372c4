#include "network/nwLobby.h"

#include "network/nwSession.h"

namespace {
bool searchLogged = false;
}  // namespace

bool nwLobby::Initialise() {
    errorCode = 0;
    return true;
}

void nwLobby::Shutdown() {
    flags &= ~kSearching;
    LeaveGame();
    state = 0;
}

void nwLobby::Update(int32_t) {
    if (NetMode != kNetModeLan && NetMode != kNetModeAdHoc) return;
    if ((flags & kSearching) == 0) return;
    LogNotBuiltOnce(searchLogged, "searching for network games is not built yet (net-4)");
}

void nwLobby::LeaveGame() {
    selectedGame = -1;
    inGame = 0;
}

bool nwLobby::IsNotificationPending() {
    return false;
}

nwILobby& GetLobby() {
    static nwLobbyLan lobby;
    return lobby;
}

void ResetLobbySeams() {
    searchLogged = false;
}
