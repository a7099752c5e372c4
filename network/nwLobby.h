#pragma once
// The lobby: the game's view of games and players outside a running session.
// nwILobby is its interface; nwLobby keeps the local-network lobby's record
// and the game record it hosts or chose; nwLobbyLan is the one instance, made
// on first use. The lobby hosts a game record in memory, searches the local
// network for hosted games (a request to every discovery target once per
// discovery interval; each host's answer adds or refreshes one found game,
// which drops out once silent past the age limit), tells list subscribers of
// its lists, opens no connection of its own and has no notification. Main
// thread only.
#include "network/nwAddress.h"

#include <cstdint>
#include <vector>

class cListSubscriber;
class nwTransport;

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

// A scoreboard's row entry, copied whole (the local-network lobby adds none).
struct nwLobbyRow {
    static constexpr int32_t kValueCount = 8;
    uint32_t id = 0;
    char name[20] = {};
    int32_t numbers[2] = {};
    uint32_t values[kValueCount] = {};  // one per key-list column
};

struct nwLobbyScoreboard {
    static constexpr int32_t kMostKeys = 64;
    static constexpr int32_t kColumnCount = 8;
    static constexpr int32_t kMostRows = 100;
    uint32_t id = 0;
    int32_t keyCount = 0;
    uint32_t keys[kMostKeys] = {};
    int32_t rowKeyCount = 0;
    uint32_t rowKeys[kMostKeys] = {};
    uint32_t values[kColumnCount][kMostKeys][2] = {};
    int32_t rowCount = 0;
    nwLobbyRow rows[kMostRows];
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
    // At most 19 characters kept.
    virtual void SetPlayerName(const char* name) = 0;
    virtual const char* GetPlayerName() = 0;
    // Links the subscriber into the list's ring (kRing...); a subscriber of
    // the found games is then told of each one listed.
    virtual void Subscribe(uint32_t ring, cListSubscriber* subscriber) = 0;
    virtual void Unsubscribe(uint32_t ring, cListSubscriber* subscriber) = 0;
    // Stores the code; a non-zero one calls the network error callback.
    virtual void SetError(uint32_t code) = 0;
    virtual uint32_t GetError() = 0;
    // Reset when started before; no error, state 2.
    virtual void Start() = 0;
    // Connections and hosting through the lobby's own service: false here.
    virtual bool OpenLobbyConnection(uint32_t connectionHandle) = 0;
    virtual bool StartLobbyHosting(uint32_t networkHandle) = 0;
    // The hosted record: hosting, named after the player when unnamed, the
    // configured version, max connections + 1 players at most, 1 in it.
    virtual void HostGame(int32_t maxConnections) = 0;
    // A valid index: no error, the index kept, in a game, the found record
    // copied into the current one. Else nothing.
    virtual void SelectFoundGame(int32_t index) = 0;
    virtual void LeaveGame() = 0;
    // A lobby event waits for the game's "OnLobbyNotification".
    virtual bool IsNotificationPending() = 0;
    // A search under way stops; the found games are emptied (subscribers
    // told); searching; the discovery network made.
    virtual void StartSearch() = 0;
    // When searching: the flag cleared and the discovery network closed.
    virtual void StopSearch() = 0;
    virtual int32_t GetFoundGameCount() = 0;
    // Index of the found game with the id, or -1.
    virtual int32_t FindFoundGame(uint32_t id) = 0;
    // A zeroed record for a bad index.
    virtual void GetFoundGame(int32_t index, nwLobbyGame* record) = 0;
    virtual void GetCurrentGame(nwLobbyGame* record) = 0;
    // Copies the record when it differs in any byte.
    virtual void UpdateCurrentGame(const nwLobbyGame& record) = 0;
    // The search stops, the chosen game is left, state 0.
    // Scoreboards, found by id; a bad index or id gives a zeroed one.
    virtual int32_t GetScoreboardCount() = 0;
    virtual int32_t FindScoreboard(uint32_t id) = 0;
    virtual void GetScoreboard(int32_t index, nwLobbyScoreboard* out) = 0;
    virtual void GetScoreboardById(uint32_t id, nwLobbyScoreboard* out) = 0;
    virtual void GetCurrentScoreboard(nwLobbyScoreboard* out) = 0;
    // The existing one, or a new zeroed one while fewer than the configured
    // number exist (subscribers told).
    virtual void AddScoreboard(uint32_t id) = 0;
    // The rest move down (subscribers told).
    virtual void RemoveScoreboard(uint32_t id) = 0;
    // For 0 <= column < 8 and a row key present in the scoreboard's row keys.
    virtual void SetScoreboardValue(uint32_t id, int32_t column, uint32_t rowKey, uint32_t a, uint32_t b) = 0;
    // A present key is not added twice; a removal moves the rest down.
    virtual void AddScoreboardKey(uint32_t id, uint32_t key) = 0;
    virtual void RemoveScoreboardKey(uint32_t id, uint32_t key) = 0;
    virtual void AddScoreboardRowKey(uint32_t id, uint32_t key) = 0;
    virtual void RemoveScoreboardRowKey(uint32_t id, uint32_t key) = 0;
    // The row list rebuilt from the scoreboard's row entries; the id kept.
    virtual void SelectScoreboard(uint32_t id) = 0;
    virtual int32_t FindRow(uint32_t id) = 0;
    virtual void GetRow(int32_t index, nwLobbyRow* out) = 0;
    // Only a record of the configured version: one already listed by id is
    // replaced (its age starts again), another appended while fewer than
    // kMostFoundGames are listed (subscribers told).
    virtual void AddFoundGame(const nwLobbyGame& record) = 0;
    virtual void ResetLobby() = 0;
    // Voice states a status message brings (point-to-point, talking); the
    // local-network lobby does nothing with them.
    virtual void OnVoicePointToPoint(int32_t player, uint8_t state) = 0;
    virtual void OnVoiceTalking(int32_t player, uint8_t a, uint8_t b) = 0;
    // The timer at the interval, so the first request goes out at once, and
    // a network without connections on the configured port. While a session
    // runs its network is left alone and the search sends nothing.
    virtual void StartDiscoveryNetwork() = 0;
    // Destroys the network StartDiscoveryNetwork made, when it still exists.
    virtual void CloseDiscoveryNetwork() = 0;
    // Once per discovery interval, a request to every discovery target.
    virtual void DiscoveryTick(int32_t ticks) = 0;
};

class nwLobby : public nwILobby {
public:
    static constexpr uint32_t kSearching = 0x1;
    static constexpr uint32_t kHosting = 0x2;
    static constexpr int32_t kNameSize = 20;
    static constexpr int32_t kMostFoundGames = 100;
    static constexpr uint32_t kRingCount = 8;
    static constexpr uint32_t kRingGames = 0;
    static constexpr uint32_t kRingScoreboards = 6;
    static constexpr uint32_t kRingRows = 7;
    static constexpr int32_t kTargetCount = 8;

    char playerName[kNameSize] = "Player";
    uint32_t inGame = 0;
    uint32_t state = 0;  // 0 reset, 2 started
    uint32_t flags = 0;
    int32_t selectedGame = -1;
    uint32_t errorCode = 0;
    uint8_t hostedFlag = 0;
    nwLobbyGame currentGame;
    int32_t foundCount = 0;
    nwLobbyGame foundGames[kMostFoundGames];
    cListSubscriber* rings[kRingCount] = {};
    // Room for the configured scoreboard count, taken as scoreboards are added.
    std::vector<nwLobbyScoreboard> scoreboards;
    uint32_t currentScoreboard = 0;
    int32_t rowCount = 0;
    nwLobbyRow rows[nwLobbyScoreboard::kMostRows];
    uint32_t discoveryTimer = 0;
    // The network the search made (0: none); only it is closed or sent on.
    uint32_t discoveryNetwork = 0;
    // Where requests go, read when the search starts (discovery targets).
    int32_t targetCount = 0;
    nwAddress targets[kTargetCount];
    // Requests the transport could not send.
    uint32_t discoverySendFailures = 0;

    bool Initialise() override;
    void Shutdown() override;
    void Update(int32_t ticks) override;
    void SetPlayerName(const char* name) override;
    const char* GetPlayerName() override;
    void Subscribe(uint32_t ring, cListSubscriber* subscriber) override;
    void Unsubscribe(uint32_t ring, cListSubscriber* subscriber) override;
    void SetError(uint32_t code) override;
    uint32_t GetError() override;
    void Start() override;
    bool OpenLobbyConnection(uint32_t connectionHandle) override;
    bool StartLobbyHosting(uint32_t networkHandle) override;
    void HostGame(int32_t maxConnections) override;
    void SelectFoundGame(int32_t index) override;
    void LeaveGame() override;
    bool IsNotificationPending() override;
    void StartSearch() override;
    void StopSearch() override;
    int32_t GetFoundGameCount() override;
    int32_t FindFoundGame(uint32_t id) override;
    void GetFoundGame(int32_t index, nwLobbyGame* record) override;
    void GetCurrentGame(nwLobbyGame* record) override;
    void UpdateCurrentGame(const nwLobbyGame& record) override;
    int32_t GetScoreboardCount() override;
    int32_t FindScoreboard(uint32_t id) override;
    void GetScoreboard(int32_t index, nwLobbyScoreboard* out) override;
    void GetScoreboardById(uint32_t id, nwLobbyScoreboard* out) override;
    void GetCurrentScoreboard(nwLobbyScoreboard* out) override;
    void AddScoreboard(uint32_t id) override;
    void RemoveScoreboard(uint32_t id) override;
    void SetScoreboardValue(uint32_t id, int32_t column, uint32_t rowKey, uint32_t a, uint32_t b) override;
    void AddScoreboardKey(uint32_t id, uint32_t key) override;
    void RemoveScoreboardKey(uint32_t id, uint32_t key) override;
    void AddScoreboardRowKey(uint32_t id, uint32_t key) override;
    void RemoveScoreboardRowKey(uint32_t id, uint32_t key) override;
    void SelectScoreboard(uint32_t id) override;
    int32_t FindRow(uint32_t id) override;
    void GetRow(int32_t index, nwLobbyRow* out) override;
    void AddFoundGame(const nwLobbyGame& record) override;
    void ResetLobby() override;
    void OnVoicePointToPoint(int32_t, uint8_t) override {}
    void OnVoiceTalking(int32_t, uint8_t, uint8_t) override {}
    void StartDiscoveryNetwork() override;
    void CloseDiscoveryNetwork() override;
    void DiscoveryTick(int32_t ticks) override;

private:
    void ClearFoundGames();
    nwLobbyScoreboard* Scoreboard(uint32_t id);
};

class nwLobbyLan final : public nwLobby {};

// The lobby singleton, made on first use.
nwILobby& GetLobby();
// The lobby back to its start: reset, no subscriber, no found game, the
// player's name "Player", an empty record (tests).
void ResetLobbySeams();

// The found-game id: the CRC-32 of the address's 16 socket-address bytes
// (family 2 little-endian, the port in network order, the four address
// bytes, eight zeros).
uint32_t FoundGameId(const nwAddress& address);

// The discovery targets: the settings key "Network", binary value
// "DiscoveryTargets", 48 bytes of eight entries (four address bytes, first
// octet first, and a port in network order, 0 for the configured one; an
// all-zero entry is skipped). Absent, or of another size: the broadcast
// address of the configured port. Returns the count written (at most 8).
int32_t ReadDiscoveryTargets(nwTransport& transport, uint16_t configuredPort, nwAddress* targets);
