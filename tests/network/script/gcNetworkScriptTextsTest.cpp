// The script texts of every network script class, with empty operands and
// with operands set.
#include "tests/kit/kit.h"
#include "tests/kit/kitNetworkScript.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using kit::ScriptKit;

struct ScriptText {
    const char* name;
    std::function<cBase*(ScriptKit&)> make;
    const char* text;
};

std::string TextOf(cBase& node) {
    if (auto* expression = gcExpression::Cast(&node)) return kit::Text(*expression);
    char buffer[gcStringValue::kDisplayNameSize] = {};
    node.GetDisplayName(buffer);
    return buffer;
}

class Texts : public testing::TestWithParam<ScriptText> {};

TEST_P(Texts, Read) {
    ScriptKit script;
    kit::RegisterNetworkScriptKitClasses();
    std::unique_ptr<cBase> node(GetParam().make(script));
    EXPECT_EQ(TextOf(*node), GetParam().text);
}

gcValNumber* N(ScriptKit& k, float value) {
    return k.Number(value);
}
kit::TestStringValue* S(ScriptKit& k, const char16_t* text) {
    return kit::TextValue(k, text);
}

const ScriptText kTexts[] = {
    {"NetworkEnd", [](ScriptKit& k) { return kit::NetworkOp(k, 0, N(k, 4)); }, "Network.???( )"},
    {"NetworkEvaluateEmpty", [](ScriptKit& k) { return kit::NetworkOp(k, 2); }, "Network.???( 0 )"},
    {"NetworkCount", [](ScriptKit& k) { return kit::NetworkOp(k, 6, N(k, 3)); }, "Network.???( 3.000 )"},
    {"NetworkAddressNone", [](ScriptKit& k) { return kit::NetworkOp(k, 14); }, "Network.???( <none> )"},
    {"NetworkAddress", [](ScriptKit& k) { return kit::NetworkOp(k, 14, nullptr, S(k, u"x")); },
     "Network.???( TestString )"},
    {"StateEmpty", [](ScriptKit& k) { return kit::NetworkState(k, 8); }, "NetworkState.???( 0 )"},
    {"StateOther", [](ScriptKit& k) { return kit::NetworkState(k, 3, N(k, 2)); }, "NetworkState.???(  )"},
    {"LobbyPlain", [](ScriptKit& k) { return kit::LobbyOp(k, 0, N(k, 1)); }, "Lobby.???(  )"},
    {"LobbyJoin", [](ScriptKit& k) { return kit::LobbyOp(k, 5, N(k, 2)); }, "Lobby.???( 2.000 )"},
    {"LobbyTwo", [](ScriptKit& k) { return kit::LobbyOp(k, 11, nullptr, N(k, 3)); }, "Lobby.???( 0, 3.000 )"},
    {"Configure", [](ScriptKit& k) { return kit::LobbyConfigureGame(k, 0, N(k, 4)); }, "LobbyGame.Set???( 4.000 )"},
    {"Friend", [](ScriptKit& k) { return kit::LobbyFriendOp(k, 0); }, "Friend.???( 0 )"},
    {"Mail", [](ScriptKit& k) { return kit::LobbyMailOp(k, 0, 4, N(k, 1)); }, "LobbyMail.???( 1.000 )"},
    {"User", [](ScriptKit& k) { return kit::LobbyUserOp(k, 0); }, "User.???( 0 )"},
    {"BoardAdd", [](ScriptKit& k) { return kit::LobbyScoreboardOp(k, 0, {N(k, 5)}); }, "Scoreboard.???( 5.000 )"},
    {"BoardByNoName",
     [](ScriptKit& k) {
         auto* node = kit::LobbyScoreboardOp(k, 2, {});
         node->idMode = 1;
         return node;
     },
     "Scoreboard.???( <none>, <none> )"},
    {"BoardSetValue",
     [](ScriptKit& k) { return kit::LobbyScoreboardOp(k, 4, {N(k, 1), N(k, 2), nullptr, nullptr, N(k, 3), N(k, 4)}); },
     "Scoreboard.???( 3.000, 1.000, 2.000, 4.000 )"},
    {"BoardCommand8", [](ScriptKit& k) { return kit::LobbyScoreboardOp(k, 8, {}); }, "Scoreboard.???( 0, 0 )"},
    {"BoardCommand12", [](ScriptKit& k) { return kit::LobbyScoreboardOp(k, 12, {}); }, "Scoreboard.???(  )"},
    {"Connection", [](ScriptKit& k) { return kit::LobbyConnectionStatus(k, 1); }, "LobbyConnection.Is???( )"},
    {"Session", [](ScriptKit& k) { return kit::LobbySessionStatus(k, 1); }, "LobbyHostGame.Is???( )"},
    {"Status", [](ScriptKit& k) { return kit::LobbyStatus(k, 3, 0); }, "LobbyStatus[???][???]"},
    {"StatusOutside", [](ScriptKit& k) { return kit::LobbyStatus(k, 4, 0); }, "LobbyStatus[???]["},
    {"Info", [](ScriptKit& k) { return kit::LobbyInfo(k, 3); }, "LobbyInfo[???]"},
    {"Options", [](ScriptKit& k) { return kit::LobbyOptions(k, 0); }, "LobbyOptions[???]"},
    {"Headset", [](ScriptKit& k) { return kit::Headset(k, 1); }, "Headset[???]"},
    {"GameHosted", [](ScriptKit& k) { return kit::LobbyGameInfo(k, 2, 1, N(k, 3)); }, "LobbyGameInfo[Hosted].???"},
    {"GameCurrent", [](ScriptKit& k) { return kit::LobbyGameInfo(k, 0, 1); }, "LobbyGameInfo[Current].???"},
    {"GameFound", [](ScriptKit& k) { return kit::LobbyGameInfo(k, 1, 1); }, "LobbyGameInfo[0].???"},
    {"FriendCount", [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 0, 16, N(k, 2)); }, "FriendInfo.???"},
    {"FriendInfo", [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 0, 1, N(k, 2)); }, "FriendInfo[2.000].???"},
    {"MailInfo", [](ScriptKit& k) { return kit::LobbyMailInfo(k, 1); }, "LobbyMailInfo[0].???"},
    {"UserInfo", [](ScriptKit& k) { return kit::LobbyUserInfo(k, 0, 1, N(k, 6)); }, "UserInfo[6.000].???"},
    {"BoardColumns", [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 0, {N(k, 3)}); }, "ScoreboardInfo[3.000].???"},
    {"BoardQuery", [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 5, {nullptr, N(k, 9)}); },
     "ScoreboardInfo[0].???[9.000]"},
    {"BoardValueNamed",
     [](ScriptKit& k) {
         return kit::LobbyScoreboardInfo(k, 4, {nullptr, nullptr, N(k, 2), nullptr, S(k, u"7"), nullptr});
     },
     "ScoreboardInfo[TestString].???[2.000][<none>]"},
    {"RowValue", [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 2, N(k, 1), N(k, 4)); },
     "ScoreboardRowInfo.???[1.000][4.000]"},
    {"RowFirst", [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 0, nullptr); }, "ScoreboardRowInfo.???[0]"},
    {"ConfigStrings", [](ScriptKit& k) { return kit::LobbyConfigStrings(k, 0); }, "Lobby[ ??? ]"},
    {"GameStringsHosted", [](ScriptKit& k) { return kit::LobbyGameStrings(k, 2, 0); }, "LobbyGame[Hosted].???"},
    {"GameStringsFound", [](ScriptKit& k) { return kit::LobbyGameStrings(k, 1, 0, N(k, 2)); }, "LobbyGame[2.000].???"},
    {"AccountCurrent", [](ScriptKit& k) { return kit::LobbyAccountStrings(k, 0, 0); }, "LobbyAccount[Current].???"},
    {"AccountIndex", [](ScriptKit& k) { return kit::LobbyAccountStrings(k, 1, 0); }, "LobbyAccount[0].???"},
    {"FriendStrings", [](ScriptKit& k) { return kit::LobbyFriendStrings(k, 0, N(k, 1)); }, "LobbyFriend[1.000].???"},
    {"MailStrings", [](ScriptKit& k) { return kit::LobbyMailStrings(k, 0); }, "LobbyMail[0].???"},
    {"UserStrings", [](ScriptKit& k) { return kit::LobbyUserStrings(k, 0); }, "LobbyUser[0].???"},
    {"RowStrings", [](ScriptKit& k) { return kit::LobbyScoreboardRowStrings(k, 0, N(k, 2)); },
     "LobbyScoreboardRow[2.000].???"},
    {"BoardStringsNone",
     [](ScriptKit& k) {
         auto* node = kit::LobbyScoreboardStrings(k, 0, nullptr);
         node->idMode = 1;
         return node;
     },
     "LobbyScoreboard[<none>][0].???"},
    {"BoardStrings", [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 0, N(k, 4), N(k, 1)); },
     "LobbyScoreboard[4.000][1.000].???"},
    {"HostEntry", [](ScriptKit& k) { return kit::NetworkConfigStrings(k, 0); }, "NetworkConfig[0].???"},
    {"ConnectionText", [](ScriptKit& k) { return kit::NetworkConfigStrings(k, 1, N(k, 2)); }, "???"},
};
INSTANTIATE_TEST_SUITE_P(NetworkScript, Texts, testing::ValuesIn(kTexts), kit::CaseName());

}  // namespace
