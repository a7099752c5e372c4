#pragma once
// Network script fixtures: a test lobby over the local-network one, with a
// settable connection state, records it hands out and the online commands
// it is asked for; the seam that puts it (or no lobby) in the lobby's place;
// and one builder call per network script class.
#include "network/nwLobby.h"
#include "network/script/gcLobbyStatements.h"
#include "network/script/gcLobbyStrings.h"
#include "network/script/gcLobbyValues.h"
#include "network/script/gcNetworkStatements.h"
#include "platform/net/HostName.h"
#include "tests/kit/kitScript.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// The local-network lobby's own behaviour, but for a state a test may set
// (the local lobby never takes 1 or 3), friend, mail, user and account
// records a test fills, and each online command recorded as a line.
class TestLobby final : public nwLobby {
public:
    int32_t forcedState = -1;  // -1: the lobby's own
    nwLobbyFriend friendRecord;
    nwLobbyMail mailRecord;
    nwLobbyUser userRecord;
    nwLobbyAccount accountRecord;
    std::vector<std::string> calls;
    int32_t currentGameWrites = 0;  // UpdateCurrentGame calls

    uint32_t GetState() override { return forcedState < 0 ? nwLobby::GetState() : uint32_t(forcedState); }
    void RunLobbyCommand(uint32_t code, int32_t first, int32_t second) override;
    bool QueryLobbyCommand(uint32_t code, int32_t argument) override;
    void UpdateCurrentGame(const nwLobbyGame& record) override;
    void FinishJoin() override { calls.emplace_back("FinishJoin"); }
    void SetOption(uint32_t option, bool on) override;
    void GetCurrentAccount(nwLobbyAccount* out) override { *out = accountRecord; }
    void GetAccount(int32_t, nwLobbyAccount* out) override { *out = accountRecord; }
    void GetFriend(int32_t, nwLobbyFriend* out) override { *out = friendRecord; }
    void RunFriendCommand(uint32_t code, int32_t index, uint8_t flag) override;
    void GetMail(int32_t, nwLobbyMail* out) override { *out = mailRecord; }
    void RunMailCommand(uint32_t code, const nwLobbyMail& mail, uint32_t argument) override;
    void GetUser(int32_t, nwLobbyUser* out) override { *out = userRecord; }
    void RunUserCommand(uint32_t code, uint32_t userId, uint32_t argument) override;
    void RunScoreboardCommand(uint32_t code, int32_t board, int32_t first, int32_t second) override;
};

// Puts a test lobby in the lobby's place while it lives (or, with none,
// removes the lobby for scripts); the lobby's seams reset at both ends.
// Install again after anything that resets the lobby's seams.
class LobbySeam {
public:
    enum Kind { kTestLobby, kNoLobby };
    TestLobby lobby;
    Kind kind;

    explicit LobbySeam(Kind kind = kTestLobby);
    void Install();
    ~LobbySeam();
    LobbySeam(const LobbySeam&) = delete;
    LobbySeam& operator=(const LobbySeam&) = delete;
};

// A resolver with a fixed host name and address, either of which can fail;
// installed while it lives.
class FixedResolver final : public platform::HostResolver {
public:
    std::string name = "box";
    uint8_t address[4] = {10, 0, 0, 5};
    bool nameReadable = true;
    bool addressFound = true;
    int32_t lookUps = 0;  // FirstAddress calls

    FixedResolver() { platform::SetHostResolver(this); }
    ~FixedResolver() override { platform::SetHostResolver(nullptr); }
    bool GetHostName(char* text, size_t size) override;
    bool FirstAddress(const char* host, uint8_t out[4]) override;
};

// Registers the network script classes and the script kit's.
void RegisterNetworkScriptKitClasses();

// Builders: the node made in the kit's pool with the codes and operands
// given; a null operand stays empty.
gcDoNetworkOp* NetworkOp(ScriptKit& kit, uint32_t operation, gcExpression* number = nullptr,
                         gcStringValue* text = nullptr);
gcValNetworkState* NetworkState(ScriptKit& kit, uint32_t query, gcExpression* operand = nullptr);
gcDoLobbyOp* LobbyOp(ScriptKit& kit, uint32_t operation, gcExpression* first = nullptr,
                     gcExpression* second = nullptr, gcStringValue* text = nullptr);
gcDoLobbyConfigureGame* LobbyConfigureGame(ScriptKit& kit, uint32_t field, gcExpression* value = nullptr);
gcDoLobbyFriendOp* LobbyFriendOp(ScriptKit& kit, uint32_t operation, gcExpression* index = nullptr,
                                 uint8_t flag = 0);
gcDoLobbyMailOp* LobbyMailOp(ScriptKit& kit, uint32_t operation, uint32_t argument = 4,
                             gcExpression* index = nullptr);
gcDoLobbyUserOp* LobbyUserOp(ScriptKit& kit, uint32_t operation, uint32_t argument = 0,
                             gcExpression* index = nullptr, uint8_t flag = 0);
// By expression (id mode 0) the board and second id; the names, when given,
// set id mode 1.
struct ScoreboardOperands {
    gcExpression* board = nullptr;
    gcExpression* second = nullptr;
    gcStringValue* boardName = nullptr;
    gcStringValue* secondName = nullptr;
    gcExpression* value1 = nullptr;
    gcExpression* value2 = nullptr;
};
gcDoLobbyScoreboardOp* LobbyScoreboardOp(ScriptKit& kit, uint32_t operation, const ScoreboardOperands& operands);

gcValLobbyConnectionStatus* LobbyConnectionStatus(ScriptKit& kit, uint32_t state);
gcValLobbySessionStatus* LobbySessionStatus(ScriptKit& kit, uint32_t state);
gcValLobbyStatus* LobbyStatus(ScriptKit& kit, uint32_t which, uint32_t expected);
gcValLobbyInfo* LobbyInfo(ScriptKit& kit, uint32_t query);
gcValLobbyOptions* LobbyOptions(ScriptKit& kit, uint32_t option);
gcValHeadset* Headset(ScriptKit& kit, uint32_t query);
gcValLobbyGameInfo* LobbyGameInfo(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index = nullptr);
gcValLobbyFriendInfo* LobbyFriendInfo(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index = nullptr);
gcValLobbyMailInfo* LobbyMailInfo(ScriptKit& kit, uint32_t field, gcExpression* index = nullptr);
gcValLobbyUserInfo* LobbyUserInfo(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index = nullptr);
// The board, row, argument and column by expression; the names, when given, set id mode 1.
struct ScoreboardQuery {
    gcExpression* board = nullptr;
    gcExpression* argument = nullptr;
    gcExpression* row = nullptr;
    gcExpression* column = nullptr;
    gcStringValue* boardName = nullptr;
    gcStringValue* columnName = nullptr;
};
gcValLobbyScoreboardInfo* LobbyScoreboardInfo(ScriptKit& kit, uint32_t query, const ScoreboardQuery& operands);
gcValLobbyScoreboardRowInfo* LobbyScoreboardRowInfo(ScriptKit& kit, uint32_t query, gcExpression* row,
                                                    gcExpression* column = nullptr,
                                                    gcStringValue* columnName = nullptr);

gcLobbyConfigStrings* LobbyConfigStrings(ScriptKit& kit, uint32_t field);
gcLobbyGameStrings* LobbyGameStrings(ScriptKit& kit, uint32_t which, uint32_t field, gcExpression* index = nullptr);
gcLobbyAccountStrings* LobbyAccountStrings(ScriptKit& kit, uint32_t which, uint32_t field,
                                           gcExpression* index = nullptr);
gcLobbyFriendStrings* LobbyFriendStrings(ScriptKit& kit, uint32_t field, gcExpression* index = nullptr);
gcLobbyMailStrings* LobbyMailStrings(ScriptKit& kit, uint32_t field, gcExpression* index = nullptr);
gcLobbyUserStrings* LobbyUserStrings(ScriptKit& kit, uint32_t field, gcExpression* index = nullptr);
gcLobbyScoreboardRowStrings* LobbyScoreboardRowStrings(ScriptKit& kit, uint32_t field, gcExpression* row = nullptr);
// The board by expression, or by name (id mode 1) when a name is given.
gcLobbyScoreboardStrings* LobbyScoreboardStrings(ScriptKit& kit, uint32_t field, gcExpression* board,
                                                 gcExpression* row = nullptr, gcStringValue* boardName = nullptr);
gcNetworkConfigStrings* NetworkConfigStrings(ScriptKit& kit, uint32_t field, gcExpression* index = nullptr);

// A kit string value holding the text.
TestStringValue* TextValue(ScriptKit& kit, const char16_t* text);

}  // namespace kit
