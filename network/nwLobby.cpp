/*
 * Keeps the lobby's local state: player name, last error, current game record and subscriber
 * rings. Hosting fills the current record in memory and selecting copies a found game into it;
 * both mark the lobby as in a game. Shutdown, Reset and a repeated Start all end in ResetLobby.
 * Callers get the lobby from GetLobby, which prefers a replacement to the built-in instance.
 */
#include "network/nwLobby.h"

#include "cCore/cListSubscriber.h"
#include "cCore/cString.h"
#include "game/flow/gcGameSession.h"
#include "network/nwConfigBase.h"
#include "network/nwSession.h"

#include <cstring>

bool nwLobby::Initialise() {
    errorCode = 0;
    return true;
}

void nwLobby::Shutdown() {
    Reset();
}

void nwLobby::SetPlayerName(const char* name) {
    StrCopy(playerName, name != nullptr ? name : "");
}

const char* nwLobby::GetPlayerName() {
    return playerName;
}

void nwLobby::Subscribe(uint32_t ring, cListSubscriber* subscriber) {
    if (ring >= kRingCount || subscriber == nullptr) return;
    subscriber->JoinRing(&rings[ring]);
    // AddFoundGame announces a game only when it is inserted, so a late subscriber is told here of
    // those already held.
    if (ring != kRingGames) return;
    for (int32_t i = 0; i < foundCount; ++i) subscriber->OnItemAdded(foundGames[i].id);
}

void nwLobby::Unsubscribe(uint32_t ring, cListSubscriber* subscriber) {
    if (ring >= kRingCount || subscriber == nullptr) return;
    subscriber->LeaveRing(&rings[ring]);
}

void nwLobby::SetError(uint32_t code) {
    // Stored before the callback runs, so the callback can read it with GetError; code 0 clears
    // the error without a call.
    errorCode = code;
    if (code != 0 && NetworkErrorCallback != nullptr) NetworkErrorCallback();
}

uint32_t nwLobby::GetError() {
    return errorCode;
}

void nwLobby::Start() {
    if (state != 0) Reset();
    errorCode = 0;
    state = 2;
}

void nwLobby::Reset() {
    ResetLobby();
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
    // The host takes a place without using a connection: 7 connections give 8 players, of whom 1
    // is already present.
    currentGame.maxPlayers = maxConnections + 1;
    currentGame.players = 1;
    hostedFlag = 1;
    inGame = 1;
}

void nwLobby::SelectFoundGame(int32_t index) {
    if (index < 0 || index >= foundCount) return;
    errorCode = 0;
    selectedGame = index;
    inGame = 1;
    currentGame = foundGames[index];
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
    // A bytewise equal record is dropped, so OnCurrentGameChanged runs only for a difference, with
    // the new record already stored.
    if (std::memcmp(&record, &currentGame, sizeof record) == 0) return;
    currentGame = record;
    OnCurrentGameChanged();
}

void nwLobby::ResetLobby() {
    StopSearch();
    LeaveGame();
    state = 0;
    ClearFoundGames();
}

namespace {

nwLobbyLan& LobbyInstance() {
    static nwLobbyLan lobby;
    return lobby;
}

nwILobby* replacementLobby = nullptr;
bool lobbyRemoved = false;

}  // namespace

nwILobby& GetLobby() {
    return replacementLobby != nullptr ? *replacementLobby : LobbyInstance();
}

nwILobby* FindLobby() {
    // Removal shows only here; GetLobby still returns a lobby.
    return lobbyRemoved ? nullptr : &GetLobby();
}

void ReplaceLobby(nwILobby* lobby) {
    replacementLobby = lobby;
}

void RemoveLobby(bool removed) {
    lobbyRemoved = removed;
}

void ResetLobbySeams() {
    LobbyInstance() = nwLobbyLan{};
    replacementLobby = nullptr;
    lobbyRemoved = false;
}
