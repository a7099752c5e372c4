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
#include "network/nwILobby.h"

#include <cstdint>
#include <vector>

class nwTransport;

class nwLobby : public nwILobby {
public:
    static constexpr uint32_t kSearching = 0x1;
    static constexpr uint32_t kHosting = 0x2;
    static constexpr uint32_t kThirdState = 0x4;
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
    uint32_t hostedFlag = 0;
    uint32_t statusWord = 0;
    uint16_t usersValue = 0;
    nwLobbyQuery query;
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
    void Reset() override;
    bool OpenLobbyConnection(uint32_t connectionHandle) override;
    bool StartLobbyHosting(uint32_t networkHandle) override;
    void CloseLobbyConnection(uint32_t) override {}
    uint32_t GetState() override { return state; }
    bool IsInGame() override { return inGame != 0; }
    uint32_t GetStatusWord() override { return statusWord; }
    void HostGame(int32_t maxConnections) override;
    void SelectFoundGame(int32_t index) override;
    void LeaveGame() override;
    bool IsHosting() override { return (flags & kHosting) != 0; }
    bool IsThirdStateSet() override { return (flags & kThirdState) != 0; }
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
    uint32_t GetHostedFlag() override { return hostedFlag; }
    uint16_t GetUsersValue() override { return usersValue; }
    void GetQueryRecord(nwLobbyQuery* out) override { *out = query; }
    void SetQueryRecord(const nwLobbyQuery& record) override { query = record; }
    bool IsUserIdBelowTwo(uint32_t id) override { return id < 2; }
    void OnVoicePointToPoint(int32_t, uint8_t) override {}
    void OnVoiceTalking(int32_t, uint8_t, uint8_t) override {}
    void AddFoundGame(const nwLobbyGame& record) override;
    void SetStarted() override { state = 2; }
    void ResetLobby() override;
    void SetInGame() override { inGame = 1; }
    void StartDiscoveryNetwork() override;
    void CloseDiscoveryNetwork() override;
    void OnCurrentGameChanged() override {}
    void DiscoveryTick(int32_t ticks) override;

private:
    void ClearFoundGames();
    nwLobbyScoreboard* Scoreboard(uint32_t id);
};

class nwLobbyLan final : public nwLobby {};

// The lobby singleton, made on first use, or the one a test put in its place.
nwILobby& GetLobby();
// The lobby scripts reach: GetLobby's, or null while a test removed it.
nwILobby* FindLobby();
// Test seams: a lobby in the instance's place (null: the instance again),
// and the lobby removed for scripts.
void ReplaceLobby(nwILobby* lobby);
void RemoveLobby(bool removed);
// The lobby back to its start: reset, no subscriber, no found game, the
// player's name "Player", an empty record, no replacement (tests).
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
