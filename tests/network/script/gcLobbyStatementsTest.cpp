// The lobby statements over the test lobby: every operation code, hosting
// and joining through the session, the game record's fields, scoreboard ids
// by name and by expression, and the online commands with their arguments.
#include "network/script/gcLobbyStatements.h"

#include "cCore/cString.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwTransport.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"
#include "tests/network/script/NetworkScriptTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The separator goes in only once there is text before it, so no calls give an empty string.
// Comparing the joined text checks the number and order of the calls as well as their arguments.
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "; ") + line;
    return text;
}

// One operation code, with the exact lobby calls it must cause and the value it must yield. Empty
// calls mean that the lobby is not asked at all.
struct Command {
    const char* name;
    uint32_t code;
    const char* calls;  // what the lobby is asked, with operands 4.7 and -2.5
    float result;
};
// Operands lose their fraction towards zero, so 4.7 arrives as 4 and -2.5 as -2. Codes 17 and 18
// reach the lobby as the same operation with 1 and 0. Codes 0 to 6 and 32 are left to the tests
// below, as they need a login, a found game or a session.
const Command kCommands[] = {
    {"C7", 7, "", 0.0f},           {"C8", 8, "", 0.0f},           {"C9", 9, "Lobby 9 0 0", 0.0f},
    {"C10", 10, "Lobby 10 0 0", 0.0f}, {"C11", 11, "Lobby 11 4 -2", 0.0f}, {"C12", 12, "Lobby 12 4 0", 0.0f},
    {"C13", 13, "", 0.0f},         {"C16", 16, "", 0.0f},         {"C17", 17, "Lobby 17 1 0", 0.0f},
    {"C18", 18, "Lobby 17 0 0", 0.0f}, {"C19", 19, "Lobby 19 0 0", 0.0f}, {"C20", 20, "Lobby 20 4 0", 0.0f},
    {"C21", 21, "Lobby 21 0 0", 0.0f}, {"C22", 22, "Lobby 22 0 0", 0.0f}, {"C23", 23, "Lobby 23 4 0", 0.0f},
    {"C24", 24, "Lobby 24 4 0", 0.0f}, {"C25", 25, "Lobby 25 0 0", 0.0f}, {"C31", 31, "Lobby 31 0 0", 0.0f},
    {"C33", 33, "Lobby 33 4 0", 0.0f}, {"C34", 34, "", 0.0f},         {"C35", 35, "LobbyQuery 35 4", 1.0f},
    {"C36", 36, "", 0.0f},
};
class LobbyCommands : public NetworkScript, public testing::WithParamInterface<Command> {};

TEST_P(LobbyCommands, ReachTheLobbyWithTheirArguments) {
    // Each code gets both operands, whether it uses them or not, so the expected text also shows
    // which ones it passes on.
    gcDoLobbyOp* op = kit::LobbyOp(script, GetParam().code, Number(4.7f), Number(-2.5f));
    EXPECT_EQ(op->Evaluate(), GetParam().result);
    EXPECT_EQ(Joined(lobby.calls), GetParam().calls);
}
INSTANTIATE_TEST_SUITE_P(gcDoLobbyOp, LobbyCommands, testing::ValuesIn(kCommands), kit::CaseName());

TEST_F(NetworkScript, LogInSearchAndLeaveDriveTheLocalLobby) {
    const auto run = [&](uint32_t code) { return kit::LobbyOp(script, code)->Evaluate(); };
    EXPECT_EQ(run(0), 0.0f);
    EXPECT_EQ(lobby.GetState(), 2u) << "logged in";
    // A found game is set up by hand and selected, which puts the lobby in a game without a search
    // or a network.
    lobby.foundCount = 1;
    lobby.SelectFoundGame(0);
    ASSERT_TRUE(lobby.IsInGame());
    EXPECT_EQ(run(6), 0.0f);
    EXPECT_FALSE(lobby.IsInGame());
    EXPECT_EQ(lobby.selectedGame, -1);
    // Codes 2 and 32 both start a search and code 3 stops it. The flag is clear again after each
    // round, so the second code has to set it by itself.
    for (uint32_t start : {2u, 32u}) {
        run(start);
        EXPECT_NE(lobby.flags & nwLobby::kSearching, 0u) << start;
        run(3);
        EXPECT_EQ(lobby.flags & nwLobby::kSearching, 0u) << start;
    }
    // A new login comes first, so that the state 0 after code 1 is the result of logging out.
    run(0);
    EXPECT_EQ(run(1), 0.0f);
    EXPECT_EQ(lobby.GetState(), 0u) << "logged out";
}

TEST_F(NetworkScript, HostingYieldsWhetherTheSessionStarted) {
    SetMaxConnections(0);
    EXPECT_EQ(kit::LobbyOp(script, 4)->Evaluate(), 1.0f);
    EXPECT_TRUE(lobby.IsHosting());
    EXPECT_NE(NetworkSessionFlags & NetworkSessionHost, 0u);
    // The first session has to end here, or the second attempt would not start from an idle state.
    EndNetworkSession();

    // The configured port taken: no network, no session.
    kit::RawPeer taken;
    // The peer keeps its port bound until the test ends, so hosting on the same number cannot
    // bind.
    config->port = taken.Port();
    SetMaxConnections(1);
    // Capturing starts just before the failing attempt, so the one expected line belongs to it and
    // not to the hosting above.
    kit::CoreLogLines log;
    EXPECT_EQ(kit::LobbyOp(script, 4)->Evaluate(), 0.0f);
    EXPECT_EQ(nwGetNetwork(CurrentNetworkHandle), nullptr);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(NetworkScript, JoiningSendsTheFirstSevenCharactersOfThePassword) {
    // This host stands outside the session, which belongs to the joining side. Nothing updates it
    // but the wait loop below, and its port is picked by the system.
    const uint32_t hostHandle = nwNetwork::Create(nwAddress::kKindUdp, 0, 101, 1, 16384, 1);
    nwNetwork* host = nwGetNetwork(hostHandle);
    ASSERT_NE(host, nullptr);
    host->StartHosting("0123456", nullptr, nullptr, nullptr);
    nwLobbyGame found;
    // The found game is entered by hand with the host's real port, so joining works without a
    // search.
    found.address = kit::Loopback(host->transport->GetLocalPort());
    lobby.foundGames[0] = found;
    lobby.foundCount = 1;
    NetMode = kNetModeLan;

    // The operand 0 picks the first found game. Ten characters are given, while the host was
    // started with just the first seven.
    EXPECT_EQ(kit::LobbyOp(script, 5, Number(0.0f), nullptr, Text(u"0123456789"))->Evaluate(), 1.0f);
    EXPECT_EQ(Joined(lobby.calls), "FinishJoin");
    ASSERT_NE(nwGetConnection(ServerConnectionHandle), nullptr);
    // The host admits only its password: the connection opens only with the seven characters.
    EXPECT_TRUE(kit::WaitUntil([&] {
        // Both ends run on this one thread. The session update drives the client, and the host
        // must be updated and flushed by hand or the join would get no answer.
        UpdateNetworkSession(1);
        if (nwNetwork* h = nwGetNetwork(hostHandle)) {
            h->Update(1);
            h->FlushAll();
        }
        const nwConnection* server = nwGetConnection(ServerConnectionHandle);
        return server != nullptr && server->state == nwConnection::kConnected;
    }));
    // Query 4 yields 1 while connected. The same query is among those that must yield 0 once the
    // host is gone.
    EXPECT_EQ(kit::NetworkState(script, 4)->Evaluate(), 1.0f);

    // The host vanishes: the session ends and nothing reads as connected.
    nwNetwork::Destroy(hostHandle);
    // Nothing tells the client that the host is gone, so the session has to notice it in its own
    // updates.
    EXPECT_TRUE(kit::WaitUntil([&] {
        UpdateNetworkSession(1);
        return (NetworkSessionFlags & NetworkSessionRunning) == 0;
    }));
    for (uint32_t query : {3u, 4u, 5u, 9u}) EXPECT_EQ(kit::NetworkState(script, query)->Evaluate(), 0.0f) << query;
    // Query 2 is the one that yields 1 here, after the session has ended.
    EXPECT_EQ(kit::NetworkState(script, 2)->Evaluate(), 1.0f);
}

// The members after the field number are the whole record expected afterwards, so a change to a
// neighbouring field fails too. The last one tells whether the value expression has to run.
struct Field {
    const char* name;
    uint32_t field;
    int32_t maxPlayers, value, mapIndex;
    uint8_t flag, flagC, flagD;
    bool evaluates;
};
// From max players 4, number 2 of 9, map index 1 and the flags clear, with the value 3.7.
const Field kFields[] = {
    {"MaxPlayers", 0, 3, 9, 1, 0, 0, 0, true}, {"Number2", 1, 4, 3, 1, 0, 0, 0, true},
    {"Unchanged", 2, 4, 9, 1, 0, 0, 0, false}, {"FlagA", 3, 4, 9, 1, 1, 0, 0, true},
    {"MapIndex", 4, 4, 9, 3, 0, 0, 0, true},   {"FlagC", 5, 4, 9, 1, 0, 1, 0, true},
    {"FlagD", 6, 4, 9, 1, 0, 0, 1, true},      {"Other", 7, 4, 9, 1, 0, 0, 0, false},
};
class ConfigureFields : public NetworkScript, public testing::WithParamInterface<Field> {};

TEST_P(ConfigureFields, ChangeOneFieldAndWriteTheRecordBack) {
    lobby.currentGame.maxPlayers = 4;
    lobby.currentGame.value = 9;
    lobby.currentGame.mapIndex = 1;
    StrCopy(lobby.currentGame.name, "arena");
    gcVariable* counter = script.Variable("counter");
    // The value operand is itself an assignment. It yields 3.7 and leaves that in the counter,
    // which shows whether the statement evaluated it.
    gcDoSetValue* counting = script.Set(script.Var(counter), Number(3.7f));
    // The statement yields 1 and writes the record back once even for fields 2 and 7, which change
    // nothing.
    EXPECT_EQ(kit::LobbyConfigureGame(script, GetParam().field, counting)->Evaluate(), 1.0f);
    EXPECT_EQ(lobby.currentGameWrites, 1);
    EXPECT_EQ(counter->value != 0.0f, GetParam().evaluates) << "the value is evaluated only where used";
    const nwLobbyGame& game = lobby.currentGame;
    // A number field takes 3.7 as 3, while a flag field turns it into 1.
    EXPECT_EQ(game.maxPlayers, GetParam().maxPlayers);
    EXPECT_EQ(game.value, GetParam().value);
    EXPECT_EQ(game.mapIndex, GetParam().mapIndex);
    EXPECT_EQ(game.flag, GetParam().flag);
    EXPECT_EQ(game.flagC, GetParam().flagC);
    EXPECT_EQ(game.flagD, GetParam().flagD);
    EXPECT_STREQ(game.name, "arena");
}
INSTANTIATE_TEST_SUITE_P(gcDoLobbyConfigureGame, ConfigureFields, testing::ValuesIn(kFields), kit::CaseName());

TEST_F(NetworkScript, TheHostedRecordsPlayersAndMapAreRefreshedEachFrame) {
    SetMaxConnections(1);
    ASSERT_TRUE(HostNetworkGame());
    // Map 5 and 6 players are set while hosting. The frame update then replaces the map index but
    // leaves the maximum alone.
    kit::LobbyConfigureGame(script, 4, Number(5.0f))->Evaluate();
    kit::LobbyConfigureGame(script, 0, Number(6.0f))->Evaluate();
    EXPECT_EQ(lobby.currentGame.mapIndex, 5);
    UpdateNetworkSession(1);
    EXPECT_EQ(lobby.currentGame.mapIndex, -1) << "no wanted map in the game's list";
    EXPECT_EQ(lobby.currentGame.players, 1);
    EXPECT_EQ(lobby.currentGame.maxPlayers, 6) << "the other fields stay";
}

TEST_F(NetworkScript, ScoreboardIdsComeFromNamesOrExpressions) {
    config->scoreboardCount = 8;
    // The number is read after leading spaces and an optional sign, up to the first character that
    // is no digit, and is 0 if there is none. A negative one wraps: -7 is stored as 4294967289.
    const std::pair<const char16_t*, uint32_t> names[] = {
        {u"12", 12u}, {u"", 0u}, {u"  -7x", uint32_t(-7)}, {u"12a", 12u}, {u"+3", 3u}, {u"x5", 0u}};
    for (const auto& [name, id] : names) {
        // The list is emptied for each name, so the new scoreboard is the first entry.
        lobby.scoreboards.clear();
        kit::LobbyScoreboardOp(script, 0, {nullptr, nullptr, Text(name)})->Evaluate();
        ASSERT_EQ(lobby.GetScoreboardCount(), 1);
        EXPECT_EQ(lobby.scoreboards[0].id, id);
    }
    lobby.scoreboards.clear();
    // Here the id comes from the first operand and no name is given. The fraction is dropped, so
    // 9.9 becomes 9.
    kit::LobbyScoreboardOp(script, 0, {Number(9.9f)})->Evaluate();
    EXPECT_GE(lobby.FindScoreboard(9), 0);
}

TEST_F(NetworkScript, ScoreboardColumnsRowsValuesAndSelection) {
    config->scoreboardCount = 8;
    // Each call works on scoreboard 3. The second operand is a column or row id, and the two
    // values have meaning only for code 4.
    const auto op = [&](uint32_t code, float second, float value1 = 0.0f, float value2 = 0.0f) {
        return kit::LobbyScoreboardOp(script, code, {Number(3.0f), Number(second), nullptr, nullptr, Number(value1),
                                                     Number(value2)})->Evaluate();
    };
    op(0, 0);
    op(2, 40);  // column 40
    op(2, 41);
    op(10, 7);  // row 7
    // The reference is good only while this scoreboard exists. Code 1 removes it at the end, and
    // the reference is not used after that.
    const nwLobbyScoreboard& board = lobby.scoreboards[0];
    ASSERT_EQ(board.keyCount, 2);
    EXPECT_EQ(board.keys[1], 41u);
    ASSERT_EQ(board.rowKeyCount, 1);
    // The column is given by slot and the row by id. Slot 1 is column 41, and row 7 is the first
    // row, so 55 lands at index 1, 0.
    op(4, 7, 1, 55);  // column slot 1, row 7
    EXPECT_EQ(board.values[1][0][0], 55u);
    const nwLobbyScoreboard before = board;
    // The slots next to both ends of the range are tried, and 1e10, which does not fit in a 32-bit
    // integer.
    for (float column : {-1.0f, 8.0f, 1e10f}) op(4, 7, column, 66);
    op(4, 8, 0, 66);  // a row id the board lacks
    EXPECT_EQ(std::memcmp(&before, &board, sizeof before), 0) << "columns outside 0 to 7 change nothing";
    // Codes 3 and 11 take ids, not slots: column 40 and row 7 go, and column 41 stays as the only
    // one.
    op(3, 40);
    op(11, 7);
    EXPECT_EQ(board.keyCount, 1);
    EXPECT_EQ(board.rowKeyCount, 0);
    // The scoreboard is made current while it still exists, as the next operation removes it.
    op(9, 0);
    EXPECT_EQ(lobby.currentScoreboard, 3u);
    op(1, 0);
    EXPECT_EQ(lobby.GetScoreboardCount(), 0);
}

TEST_F(NetworkScript, ScoreboardCommandsOfTheOnlineLobbyTakeTheirArguments) {
    for (uint32_t code : {5u, 6u, 7u, 8u, 12u, 13u, 14u, 15u}) {
        kit::LobbyScoreboardOp(script, code, {Number(3.0f), nullptr, nullptr, nullptr, Number(1.5f), Number(-2.0f)})
            ->Evaluate();
    }
    // Eight codes leave seven calls, since code 15 asks nothing of the lobby. The values arrive as
    // 1 and -2, and only codes 13 and 14 pass on the scoreboard id 3.
    EXPECT_EQ(Joined(lobby.calls),
              "Scoreboard 5 1 0 0; Scoreboard 6 1 0 0; Scoreboard 7 1 0 0; Scoreboard 8 1 -2 0; "
              "Scoreboard 12 0 0 0; Scoreboard 13 3 1 -2; Scoreboard 14 3 1 -2");
}

TEST_F(NetworkScript, FriendMailAndUserCommandsTakeTheirArguments) {
    // The mail and user calls below carry 31 and 42, which come from these records and not from
    // the operands.
    lobby.mailRecord.word = 31;
    lobby.userRecord.id = 42;
    for (uint32_t code : {0u, 2u, 11u, 13u, 14u}) kit::LobbyFriendOp(script, code, Number(5.0f), 1)->Evaluate();
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u}) kit::LobbyMailOp(script, code, 9, Number(2.0f))->Evaluate();
    for (uint32_t code : {0u, 1u, 2u, 3u, 4u}) kit::LobbyUserOp(script, code, 6, Number(2.0f), 1)->Evaluate();
    // Each group has five codes but only four calls. The operand 2.0 of the mail and user commands
    // appears in none of them.
    EXPECT_EQ(Joined(lobby.calls),
              "Friend 0 5 0; Friend 2 5 1; Friend 11 0 0; Friend 13 5 0; "
              "Mail 0 31 0; Mail 1 31 0; Mail 1 31 1; Mail 3 31 9; "
              "User 0 42 6; User 1 42 1; User 2 42 0; User 3 42 0");
}

// In the local-network lobby itself the online commands change nothing.
TEST_F(NetworkScript, TheLocalLobbyIgnoresFriendMailAndUserCommands) {
    // This takes the test lobby out, so that GetLobby returns the local-network one.
    ResetLobbySeams();
    auto& local = static_cast<nwLobby&>(GetLobby());
    StrCopy(local.currentGame.name, "kept");
    // The copy has the size of nwLobbyLan and not of nwLobby, so the fields that only the local
    // lobby has are compared as well.
    std::vector<uint8_t> before(sizeof(nwLobbyLan));
    std::memcpy(before.data(), static_cast<const void*>(&local), before.size());
    for (uint32_t code = 0; code <= 14; ++code) {
        EXPECT_EQ(kit::LobbyFriendOp(script, code, Number(1.0f), 1)->Evaluate(), 0.0f);
        EXPECT_EQ(kit::LobbyMailOp(script, code, 3, Number(1.0f))->Evaluate(), 0.0f);
        EXPECT_EQ(kit::LobbyUserOp(script, code, 3, Number(1.0f), 1)->Evaluate(), 0.0f);
    }
    // With the test lobby in place each of these codes causes a lobby call, so here it is the
    // local lobby itself that ignores them.
    for (uint32_t code : {9u, 10u, 11u, 12u, 17u, 33u}) kit::LobbyOp(script, code, Number(1.0f))->Evaluate();
    // Comparing bytes catches a change in any field, but not one in memory that the lobby only
    // points to.
    EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(&local), before.size()), 0);
}

}  // namespace
