#pragma once
// The lobby: the game's view of games and players outside a running session.
// nwILobby is its interface; nwLobby keeps the local-network lobby's record;
// nwLobbyLan is the one instance, made on first use. Only what the program's
// start, shutdown and session steps call exists yet: the lobby starts with no
// error, leaves its game, and never searches, hosts or has a notification.
// Main thread only.
#include <cstdint>

class nwILobby {
public:
    virtual ~nwILobby() = default;
    // Clears the error code; true.
    virtual bool Initialise() = 0;
    // As a reset: the search stops, the chosen game is left, state 0.
    virtual void Shutdown() = 0;
    // Ages the found games while searching on a local network.
    virtual void Update(int32_t ticks) = 0;
    virtual void LeaveGame() = 0;
    // A lobby event waits for the game's "OnLobbyNotification".
    virtual bool IsNotificationPending() = 0;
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

    bool Initialise() override;
    void Shutdown() override;
    void Update(int32_t ticks) override;
    void LeaveGame() override;
    bool IsNotificationPending() override;
};

class nwLobbyLan final : public nwLobby {};

// The lobby singleton, made on first use.
nwILobby& GetLobby();
// The one-time line is due again (tests).
void ResetLobbySeams();
