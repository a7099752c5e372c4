#pragma once
// The lobby's interface: 160 operations in a fixed order, then the script
// commands and queries an online lobby would serve, and the records it hands
// out by copy. The operations no lobby here gives a meaning keep their fixed
// answers (nothing, 0, false, true, 3, -1, 0.0) as ReservedSlot<n>. The
// destructor comes after the last slot, so each operation's place in the
// table of virtual operations is its slot number.
#include "network/nwAddress.h"

#include <cstdint>

class cListSubscriber;

// A game as the lobby keeps it and hands it out by copy.
struct nwLobbyGame {
    uint32_t id = 0;
    char name[20] = {};
    char password[8] = {};  // the hosted game's; never sent in discovery replies
    uint8_t flag = 0;  // sent in discovery replies
    // Kept for scripts; no reply fills them, so found games hold 0.
    uint8_t joinThroughLobby = 0;
    uint8_t flagB = 0;
    uint8_t flagC = 0;
    nwAddress address;
    uint32_t age = 0;
    uint32_t version = 0;
    int32_t value = 0;
    int32_t maxPlayers = 0;  // max connections + 1
    int32_t players = 0;     // connected peers + 1
    int32_t mapIndex = -1;
    int32_t number1 = 0;
    uint8_t flagD = 0;
    uint8_t reserved[3] = {};  // explicit, so records compare byte by byte
};

// The records of an online lobby's accounts, friends, mail and users; the
// local-network lobby fills none, so they read as zeros.
struct nwLobbyAccount {
    uint32_t word = 0;
    char name[20] = {};
};

struct nwLobbyFriend {
    uint32_t word = 0;
    char name[20] = {};
    uint32_t flags = 0;
    uint32_t further = 0;
    char second[20] = {};
};

struct nwLobbyMail {
    uint32_t word = 0;
    uint32_t flags = 0;
    char first[20] = {};
    char second[20] = {};
};

struct nwLobbyUser {
    uint32_t id = 0;
    char name[20] = {};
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

// The users' query record, kept and handed back as it is.
struct nwLobbyQuery {
    uint32_t words[6] = {};
};

class nwILobby {
public:
    // Clears the error code; true.
    virtual bool Initialise() = 0;  // 0
    // As Reset.
    virtual void Shutdown() = 0;  // 1
    // In net modes 2 and 3 while searching: ages the found games by the ticks
    // (past the age limit one is removed), then DiscoveryTick.
    virtual void Update(int32_t ticks) = 0;  // 2
    // At most 19 characters kept.
    virtual void SetPlayerName(const char* name) = 0;  // 3
    virtual const char* GetPlayerName() = 0;  // 4
    // Links the subscriber into the list's ring (kRing...); a subscriber of
    // the found games is then told of each one listed.
    virtual void Subscribe(uint32_t ring, cListSubscriber* subscriber) = 0;  // 5
    virtual void Unsubscribe(uint32_t ring, cListSubscriber* subscriber) = 0;  // 6
    // Stores the code; a non-zero one calls the network error callback.
    virtual void SetError(uint32_t code) = 0;  // 7
    virtual uint32_t GetError() = 0;  // 8
    // Reset when started before; no error, state 2.
    virtual void Start() = 0;  // 9
    // As ResetLobby.
    virtual void Reset() = 0;  // 10
    // Connections and hosting through the lobby's own service: false, and
    // nothing to close.
    virtual bool OpenLobbyConnection(uint32_t connectionHandle) = 0;  // 11
    virtual bool StartLobbyHosting(uint32_t networkHandle) = 0;  // 12
    virtual void CloseLobbyConnection(uint32_t connectionHandle) = 0;  // 13
    // 0 reset, 2 started.
    virtual uint32_t GetState() = 0;  // 14
    virtual bool IsInGame() = 0;  // 15
    virtual int32_t ReservedSlot16() { return 0; }  // 16
    virtual int32_t ReservedSlot17() { return 0; }  // 17
    virtual int32_t ReservedSlot18() { return 3; }  // 18
    // A word of the lobby's status that nothing here changes.
    virtual uint32_t GetStatusWord() = 0;  // 19
    // The hosted record: hosting, named after the player when unnamed, the
    // configured version, max connections + 1 players at most, 1 in it.
    virtual void HostGame(int32_t maxConnections) = 0;  // 20
    virtual bool ReservedSlot21() { return true; }  // 21
    // A valid index: no error, the index kept, in a game, the found record
    // copied into the current one. Else nothing.
    virtual void SelectFoundGame(int32_t index) = 0;  // 22
    virtual void ReservedSlot23() {}  // 23
    virtual void LeaveGame() = 0;  // 24
    virtual bool IsHosting() = 0;  // 25
    virtual bool ReservedSlot26() { return true; }  // 26
    virtual void ReservedSlot27() {}  // 27
    virtual void ReservedSlot28() {}  // 28
    virtual int32_t ReservedSlot29() { return 0; }  // 29
    virtual void ReservedSlot30() {}  // 30
    virtual void ReservedSlot31() {}  // 31
    virtual int32_t ReservedSlot32() { return 0; }  // 32
    virtual void ReservedSlot33() {}  // 33
    virtual void ReservedSlot34() {}  // 34
    virtual void ReservedSlot35() {}  // 35
    virtual void ReservedSlot36() {}  // 36
    virtual void ReservedSlot37() {}  // 37
    virtual bool ReservedSlot38() { return false; }  // 38
    virtual bool ReservedSlot39() { return false; }  // 39
    virtual bool ReservedSlot40() { return false; }  // 40
    // The third state flag the interface reads.
    virtual bool IsThirdStateSet() = 0;  // 41
    virtual bool ReservedSlot42() { return false; }  // 42
    virtual void ReservedSlot43() {}  // 43
    virtual bool ReservedSlot44() { return false; }  // 44
    virtual void ReservedSlot45() {}  // 45
    virtual void ReservedSlot46() {}  // 46
    virtual bool ReservedSlot47() { return false; }  // 47
    virtual void ReservedSlot48() {}  // 48
    virtual void ReservedSlot49() {}  // 49
    virtual void ReservedSlot50() {}  // 50
    virtual int32_t ReservedSlot51() { return 0; }  // 51
    virtual void ReservedSlot52() {}  // 52
    virtual int32_t ReservedSlot53() { return 0; }  // 53
    virtual void ReservedSlot54() {}  // 54
    virtual void ReservedSlot55() {}  // 55
    virtual void ReservedSlot56() {}  // 56
    virtual void ReservedSlot57() {}  // 57
    virtual void ReservedSlot58() {}  // 58
    virtual void ReservedSlot59() {}  // 59
    virtual void ReservedSlot60() {}  // 60
    virtual void ReservedSlot61() {}  // 61
    virtual void ReservedSlot62() {}  // 62
    virtual void ReservedSlot63() {}  // 63
    virtual void ReservedSlot64() {}  // 64
    virtual bool ReservedSlot65() { return false; }  // 65
    // A lobby event waits for the game's "OnLobbyNotification".
    virtual bool IsNotificationPending() = 0;  // 66
    virtual bool ReservedSlot67() { return false; }  // 67
    virtual bool ReservedSlot68() { return false; }  // 68
    // A search under way stops; the found games are emptied (subscribers
    // told); searching; the discovery network made.
    virtual void StartSearch() = 0;  // 69
    // When searching: the flag cleared and the discovery network closed.
    virtual void StopSearch() = 0;  // 70
    virtual int32_t GetFoundGameCount() = 0;  // 71
    // Index of the found game with the id, or -1.
    virtual int32_t FindFoundGame(uint32_t id) = 0;  // 72
    // A zeroed record for a bad index.
    virtual void GetFoundGame(int32_t index, nwLobbyGame* record) = 0;  // 73
    virtual void GetCurrentGame(nwLobbyGame* record) = 0;  // 74
    // Copies the record when it differs in any byte, then OnCurrentGameChanged.
    virtual void UpdateCurrentGame(const nwLobbyGame& record) = 0;  // 75
    // Scoreboards, found by id; a bad index or id gives a zeroed one.
    virtual int32_t GetScoreboardCount() = 0;  // 76
    virtual int32_t FindScoreboard(uint32_t id) = 0;  // 77
    virtual void GetScoreboard(int32_t index, nwLobbyScoreboard* out) = 0;  // 78
    virtual void GetScoreboardById(uint32_t id, nwLobbyScoreboard* out) = 0;  // 79
    virtual void GetCurrentScoreboard(nwLobbyScoreboard* out) = 0;  // 80
    // The existing one, or a new zeroed one while fewer than the configured
    // number exist (subscribers told).
    virtual void AddScoreboard(uint32_t id) = 0;  // 81
    // The rest move down (subscribers told).
    virtual void RemoveScoreboard(uint32_t id) = 0;  // 82
    virtual void ReservedSlot83() {}  // 83
    virtual void ReservedSlot84() {}  // 84
    // For 0 <= column < 8 and a row key present in the scoreboard's row keys.
    virtual void SetScoreboardValue(uint32_t id, int32_t column, uint32_t rowKey, uint32_t a, uint32_t b) = 0;  // 85
    virtual void ReservedSlot86() {}  // 86
    virtual void ReservedSlot87() {}  // 87
    virtual void ReservedSlot88() {}  // 88
    virtual void ReservedSlot89() {}  // 89
    virtual void ReservedSlot90() {}  // 90
    // A present key is not added twice; a removal moves the rest down.
    virtual void AddScoreboardKey(uint32_t id, uint32_t key) = 0;  // 91
    virtual void RemoveScoreboardKey(uint32_t id, uint32_t key) = 0;  // 92
    virtual void AddScoreboardRowKey(uint32_t id, uint32_t key) = 0;  // 93
    virtual void RemoveScoreboardRowKey(uint32_t id, uint32_t key) = 0;  // 94
    virtual int32_t ReservedSlot95() { return -1; }  // 95
    // The row list rebuilt from the scoreboard's row entries; the id kept.
    virtual void SelectScoreboard(uint32_t id) = 0;  // 96
    virtual int32_t FindRow(uint32_t id) = 0;  // 97
    virtual void GetRow(int32_t index, nwLobbyRow* out) = 0;  // 98
    // Kept and handed back as they are.
    virtual uint32_t GetHostedFlag() = 0;  // 99
    virtual uint16_t GetUsersValue() = 0;  // 100
    virtual void GetQueryRecord(nwLobbyQuery* out) = 0;  // 101
    virtual void SetQueryRecord(const nwLobbyQuery& record) = 0;  // 102
    virtual void ReservedSlot103() {}  // 103
    virtual void ReservedSlot104() {}  // 104
    virtual void ReservedSlot105() {}  // 105
    virtual void ReservedSlot106() {}  // 106
    virtual void ReservedSlot107() {}  // 107
    virtual void ReservedSlot108() {}  // 108
    virtual void ReservedSlot109() {}  // 109
    virtual void ReservedSlot110() {}  // 110
    virtual int32_t ReservedSlot111() { return 0; }  // 111
    virtual void ReservedSlot112() {}  // 112
    virtual int32_t ReservedSlot113() { return 0; }  // 113
    virtual int32_t ReservedSlot114() { return 0; }  // 114
    virtual bool ReservedSlot115() { return false; }  // 115
    // The users' query the local-network lobby answers: true below 2.
    virtual bool IsUserIdBelowTwo(uint32_t id) = 0;  // 116
    virtual bool ReservedSlot117() { return false; }  // 117
    virtual bool ReservedSlot118() { return false; }  // 118
    virtual bool ReservedSlot119() { return false; }  // 119
    virtual bool ReservedSlot120() { return false; }  // 120
    virtual bool ReservedSlot121() { return false; }  // 121
    virtual int32_t ReservedSlot122() { return 0; }  // 122
    virtual void ReservedSlot123() {}  // 123
    virtual void ReservedSlot124() {}  // 124
    virtual void ReservedSlot125() {}  // 125
    virtual void ReservedSlot126() {}  // 126
    // Voice states a status message brings (point-to-point, talking).
    virtual void OnVoicePointToPoint(int32_t player, uint8_t state) = 0;  // 127
    virtual void OnVoiceTalking(int32_t player, uint8_t a, uint8_t b) = 0;  // 128
    virtual void ReservedSlot129() {}  // 129
    virtual void ReservedSlot130() {}  // 130
    virtual void ReservedSlot131() {}  // 131
    virtual void ReservedSlot132() {}  // 132
    virtual void ReservedSlot133() {}  // 133
    virtual void ReservedSlot134() {}  // 134
    virtual float ReservedSlot135() { return 0.0f; }  // 135
    virtual int32_t ReservedSlot136() { return 0; }  // 136
    virtual void ReservedSlot137() {}  // 137
    virtual void ReservedSlot138() {}  // 138
    virtual void ReservedSlot139() {}  // 139
    virtual int32_t ReservedSlot140() { return 0; }  // 140
    virtual void ReservedSlot141() {}  // 141
    virtual int32_t ReservedSlot142() { return 0; }  // 142
    virtual void ReservedSlot143() {}  // 143
    virtual void ReservedSlot144() {}  // 144
    virtual void ReservedSlot145() {}  // 145
    virtual bool ReservedSlot146() { return false; }  // 146
    virtual bool ReservedSlot147() { return false; }  // 147
    virtual void ReservedSlot148() {}  // 148
    virtual void ReservedSlot149() {}  // 149
    virtual bool ReservedSlot150() { return false; }  // 150
    // Only a record of the configured version: one already listed by id is
    // replaced (its age starts again), another appended while fewer than
    // kMostFoundGames are listed (subscribers told).
    virtual void AddFoundGame(const nwLobbyGame& record) = 0;  // 151
    // State 2.
    virtual void SetStarted() = 0;  // 152
    // The search stops, the chosen game is left, state 0, no found game
    // (subscribers told).
    virtual void ResetLobby() = 0;  // 153
    // In a game.
    virtual void SetInGame() = 0;  // 154
    virtual void ReservedSlot155() {}  // 155
    // The timer at the interval, so the first request goes out at once, and
    // a network without connections on the configured port. While a session
    // runs its network is left alone and the search sends nothing.
    virtual void StartDiscoveryNetwork() = 0;  // 156
    // Destroys the network StartDiscoveryNetwork made, when it still exists.
    virtual void CloseDiscoveryNetwork() = 0;  // 157
    // The current record changed.
    virtual void OnCurrentGameChanged() = 0;  // 158
    // Once per discovery interval, a request to every discovery target.
    virtual void DiscoveryTick(int32_t ticks) = 0;  // 159

    // The script commands of an online lobby, each with the arguments the
    // scripts pass. The local-network lobby keeps these answers: nothing
    // done, no record filled, false, 0 or -1, and true for command query 35.
    virtual void RunLobbyCommand(uint32_t, int32_t, int32_t) {}  // 160
    virtual bool QueryLobbyCommand(uint32_t, int32_t) { return true; }  // 161
    virtual void FinishJoin() {}  // 162
    virtual int32_t GetLobbyInfo(uint32_t) { return 0; }  // 163
    virtual bool GetOption(uint32_t) { return false; }  // 164
    virtual void SetOption(uint32_t, bool) {}  // 165
    virtual void GetCurrentAccount(nwLobbyAccount*) {}  // 166
    virtual void GetAccount(int32_t, nwLobbyAccount*) {}  // 167
    virtual void GetFriend(int32_t, nwLobbyFriend*) {}  // 168
    virtual void RunFriendCommand(uint32_t, int32_t, uint8_t) {}  // 169
    virtual bool QueryFriend(int32_t) { return false; }  // 170
    virtual int32_t GetFriendCount() { return 0; }  // 171
    virtual void GetMail(int32_t, nwLobbyMail*) {}  // 172
    virtual void RunMailCommand(uint32_t, const nwLobbyMail&, uint32_t) {}  // 173
    virtual int32_t GetMailCount() { return 0; }  // 174
    virtual void GetUser(int32_t, nwLobbyUser*) {}  // 175
    virtual void RunUserCommand(uint32_t, uint32_t, uint32_t) {}  // 176
    // The user queries but query 1 (IsUserIdBelowTwo).
    virtual bool QueryUser(uint32_t, uint32_t) { return false; }  // 177
    virtual uint32_t GetUserFlags(uint32_t) { return 0; }  // 178
    virtual void RunScoreboardCommand(uint32_t, int32_t, int32_t, int32_t) {}  // 179
    virtual int32_t QueryScoreboard(int32_t, int32_t) { return -1; }  // 180

    virtual ~nwILobby() = default;  // after the slots
};
