#pragma once
// The lobby: the game's view of games and players outside a running session.
// nwILobby is its interface; nwLobby keeps the local-network lobby's record
// and the game record it hosts or chose; nwLobbyLan is the one instance, made
// on first use. Only what the program's start, shutdown and session steps
// call exists yet: the lobby starts with no error, hosts a game record in
// memory, leaves its game, never searches, opens no connection of its own
// and has no notification. Main thread only.
#include "network/nwAddress.h"

#include <cstdint>

// A game as the lobby keeps it and hands it out by copy.
struct nwLobbyGame {
    uint32_t id = 0;
    char name[20] = {};
    char password[8] = {};  // the hosted game's; never sent in discovery replies
    uint8_t flag = 0;
    uint8_t reserved[3] = {};  // explicit, so records compare byte by byte
    nwAddress address;
    uint32_t age = 0;
    uint32_t version = 0;
    int32_t value = 0;
    int32_t maxPlayers = 0;  // max connections + 1
    int32_t players = 0;     // connected peers + 1
    int32_t mapIndex = -1;
};

class nwILobby {
public:
    virtual ~nwILobby() = default;
    // Clears the error code; true.
    virtual bool Initialise() = 0;
    // As ResetLobby.
    virtual void Shutdown() = 0;
    // Ages the found games while searching on a local network.
    virtual void Update(int32_t ticks) = 0;
    // Stores the code; a non-zero one calls the network error callback.
    virtual void SetError(uint32_t code) = 0;
    virtual uint32_t GetError() = 0;
    // Connections and hosting through the lobby's own service: false here.
    virtual bool OpenLobbyConnection(uint32_t connectionHandle) = 0;
    virtual bool StartLobbyHosting(uint32_t networkHandle) = 0;
    // The hosted record: hosting, named after the player when unnamed, the
    // configured version, max connections + 1 players at most, 1 in it.
    virtual void HostGame(int32_t maxConnections) = 0;
    virtual void LeaveGame() = 0;
    // A lobby event waits for the game's "OnLobbyNotification".
    virtual bool IsNotificationPending() = 0;
    virtual void GetCurrentGame(nwLobbyGame* record) = 0;
    // Copies the record when it differs in any byte.
    virtual void UpdateCurrentGame(const nwLobbyGame& record) = 0;
    // The search stops, the chosen game is left, state 0.
    virtual void ResetLobby() = 0;
};

class nwLobby : public nwILobby {
public:
    static constexpr uint32_t kSearching = 0x1;
    static constexpr uint32_t kHosting = 0x2;
    static constexpr int32_t kNameSize = 20;

    char playerName[kNameSize] = "Player";
    uint32_t inGame = 0;
    uint32_t state = 0;  // 0 reset, 2 started
    uint32_t flags = 0;
    int32_t selectedGame = -1;
    uint32_t errorCode = 0;
    uint8_t hostedFlag = 0;
    nwLobbyGame currentGame;

    bool Initialise() override;
    void Shutdown() override;
    void Update(int32_t ticks) override;
    void SetError(uint32_t code) override;
    uint32_t GetError() override;
    bool OpenLobbyConnection(uint32_t connectionHandle) override;
    bool StartLobbyHosting(uint32_t networkHandle) override;
    void HostGame(int32_t maxConnections) override;
    void LeaveGame() override;
    bool IsNotificationPending() override;
    void GetCurrentGame(nwLobbyGame* record) override;
    void UpdateCurrentGame(const nwLobbyGame& record) override;
    void ResetLobby() override;
};

class nwLobbyLan final : public nwLobby {};

// The lobby singleton, made on first use.
nwILobby& GetLobby();
// The one-time line is due again (tests).
void ResetLobbySeams();
