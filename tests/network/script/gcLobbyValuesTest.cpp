// The lobby values over the test lobby: one table of queries, the found
// game past the list, the assignable options and headset over a host and a
// client on loopback, and every lobby node without a lobby.
#include "network/script/gcLobbyValues.h"

#include "cCore/cBitStream.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"
#include "tests/network/script/NetworkScriptTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using kit::ScriptKit;
using kit::TestLobby;

// Board 3 with columns 40, 0 and 41; its row 1 holds the numbers 7 and 8
// and the values 12 and 99 in the last two columns. The same row is the
// cached row 0 of the current board 3.
void Scoreboards(TestLobby& lobby) {
    // The reference taken next stays valid because no further board is added; another insertion
    // could move the vector's storage.
    lobby.scoreboards.emplace_back();
    nwLobbyScoreboard& board = lobby.scoreboards.back();
    board.id = 3;
    // A column is found by looking its id up among the keys and taking the value at the same
    // position. Column 41 is at position 2, so it reads values[2], which is 99. Column 42 is not
    // among the keys and reads as 0.
    board.keyCount = 3;
    board.keys[0] = 40;
    // A column with id 0 is there on purpose. RowValueEmptyName passes an empty column name, which
    // counts as id 0 and so gives the 12 at position 1 instead of a zero that could also mean "not
    // found".
    board.keys[1] = 0;
    board.keys[2] = 41;
    // Two rows count but only row 1 is filled, so a query that ignored its row operand would read
    // zeros. Row 2 is the first one past the end, as BoardRowPast uses it.
    board.rowCount = 2;
    nwLobbyRow& row = board.rows[1];
    // Queries 2 and 3 of a board, and queries 0 and 1 of the cached row, read these two numbers.
    // They differ so that a swap shows.
    row.numbers[0] = 7;
    row.numbers[1] = 8;
    row.values[1] = 12;
    row.values[2] = 99;
    lobby.rows[0] = row;
    lobby.rowCount = 1;
    // Ties the cached row to the board whose keys give its columns their positions. RowValue asks
    // the cached row for column 41 and gets 99 only through board 3.
    lobby.currentScoreboard = 3;
}

// One query of the table: setup prepares the lobby or the global voice state, make builds the
// value node, and its evaluation has to give expected. Yes and no answers are 1.0 and 0.0, and so
// a query that is refused often looks like a plain "no".
struct Answer {
    const char* name;
    std::function<void(TestLobby&)> setup;
    std::function<gcValue*(ScriptKit&)> make;
    // Every answer is a float, so large integers are rounded. HostedVersion stores 0xFFFFFFFF,
    // which is 4294967295, and expects 4294967296, the nearest value a float can hold.
    float expected;
};

gcValNumber* N(ScriptKit& k, float value) {
    return k.Number(value);
}
kit::TestStringValue* S(ScriptKit& k, const char16_t* text) {
    return kit::TextValue(k, text);
}
// Stands in the rows that need an untouched lobby. An empty std::function would throw when the
// test calls it.
void Nothing(TestLobby&) {}

// Connection query 1 holds for state 1 and also for state 3, while query 3 holds for state 3. The
// friend and mail queries test single bits, and the query number is not always the bit number:
// friend query 2 reads 0x20, friend query 15 reads 0x800 and mail query 8 reads 0x20000, but mail
// query 6 reads 0x40. Mail queries 9 and 10 stay 0 with all bits set. HostedNoMap and BoardQuery5
// expect -1, not 0.
const Answer kAnswers[] = {
    {"ConnectingWhileThroughTheLobby", [](TestLobby& l) { l.forcedState = 3; },
     [](ScriptKit& k) { return kit::LobbyConnectionStatus(k, 1); }, 1.0f},
    {"ConnectingWhileConnecting", [](TestLobby& l) { l.forcedState = 1; },
     [](ScriptKit& k) { return kit::LobbyConnectionStatus(k, 1); }, 1.0f},
    {"ConnectingWhileStarted", [](TestLobby& l) { l.forcedState = 2; },
     [](ScriptKit& k) { return kit::LobbyConnectionStatus(k, 1); }, 0.0f},
    {"StateThree", [](TestLobby& l) { l.forcedState = 3; },
     [](ScriptKit& k) { return kit::LobbyConnectionStatus(k, 3); }, 1.0f},
    {"LoggedIn", [](TestLobby& l) { l.Start(); }, [](ScriptKit& k) { return kit::LobbyConnectionStatus(k, 2); },
     1.0f},
    {"NotInGame", Nothing, [](ScriptKit& k) { return kit::LobbySessionStatus(k, 0); }, 1.0f},
    {"InGame", [](TestLobby& l) { l.SetInGame(); }, [](ScriptKit& k) { return kit::LobbySessionStatus(k, 1); }, 1.0f},
    {"Status0", Nothing, [](ScriptKit& k) { return kit::LobbyStatus(k, 0, 0); }, 1.0f},
    {"Status2Is3", Nothing, [](ScriptKit& k) { return kit::LobbyStatus(k, 2, 3); }, 1.0f},
    {"Status2Not0", Nothing, [](ScriptKit& k) { return kit::LobbyStatus(k, 2, 0); }, 0.0f},
    {"StatusWord", [](TestLobby& l) { l.statusWord = 5; }, [](ScriptKit& k) { return kit::LobbyStatus(k, 3, 5); },
     1.0f},
    {"StatusOutside", Nothing, [](ScriptKit& k) { return kit::LobbyStatus(k, 4, 0); }, 0.0f},
    {"FoundGames", [](TestLobby& l) { l.foundCount = 3; }, [](ScriptKit& k) { return kit::LobbyInfo(k, 0); }, 3.0f},
    {"Hosting", [](TestLobby& l) { l.HostGame(1); }, [](ScriptKit& k) { return kit::LobbyInfo(k, 1); }, 1.0f},
    {"Error", [](TestLobby& l) { l.errorCode = 4; }, [](ScriptKit& k) { return kit::LobbyInfo(k, 6); }, 4.0f},
    {"ThirdState", [](TestLobby& l) { l.flags = nwLobby::kThirdState; },
     [](ScriptKit& k) { return kit::LobbyInfo(k, 12); }, 1.0f},
    {"Info17", Nothing, [](ScriptKit& k) { return kit::LobbyInfo(k, 17); }, 1.0f},
    {"Info14", Nothing, [](ScriptKit& k) { return kit::LobbyInfo(k, 14); }, 0.0f},
    {"Info3", [](TestLobby& l) { l.foundCount = 3; }, [](ScriptKit& k) { return kit::LobbyInfo(k, 3); }, 0.0f},
    {"Option", Nothing, [](ScriptKit& k) { return kit::LobbyOptions(k, 1); }, 0.0f},
    {"HeadsetZero", Nothing, [](ScriptKit& k) { return kit::Headset(k, 0); }, 0.0f},
    {"Channel", [](TestLobby&) { SetLocalVoiceChannel(2); }, [](ScriptKit& k) { return kit::Headset(k, 1); }, 2.0f},
    {"HeadsetFlag", [](TestLobby&) { SetVoiceHeadset(1); }, [](ScriptKit& k) { return kit::Headset(k, 2); }, 1.0f},
    {"CurrentMax", [](TestLobby& l) { l.currentGame.maxPlayers = 4; },
     [](ScriptKit& k) { return kit::LobbyGameInfo(k, 0, 4); }, 4.0f},
    {"HostedNoMap", Nothing, [](ScriptKit& k) { return kit::LobbyGameInfo(k, 2, 6); }, -1.0f},
    {"HostedVersion", [](TestLobby& l) { l.currentGame.version = 0xFFFFFFFFu; },
     [](ScriptKit& k) { return kit::LobbyGameInfo(k, 2, 2); }, 4294967296.0f},
    {"FoundFlag",
     [](TestLobby& l) {
         // With two games found, index 1.9 is cut to 1 and is still in the list. The flag is
         // stored as 5 and expected as 1.0, so any nonzero flag has to read as one, not as its
         // stored number.
         l.foundCount = 2;
         l.foundGames[1].flag = 5;
     },
     [](ScriptKit& k) { return kit::LobbyGameInfo(k, 1, 7, N(k, 1.9f)); }, 1.0f},
    {"OtherWhich", [](TestLobby& l) { l.currentGame.players = 2; },
     [](ScriptKit& k) { return kit::LobbyGameInfo(k, 3, 5); }, 0.0f},
    {"FriendBitClear", [](TestLobby& l) { l.friendRecord.flags = 0x20; },
     [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 0, 0); }, 1.0f},
    {"FriendBit", [](TestLobby& l) { l.friendRecord.flags = 0x20; },
     [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 0, 2); }, 1.0f},
    {"FriendOtherBit", [](TestLobby& l) { l.friendRecord.flags = 0x20; },
     [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 0, 3); }, 0.0f},
    {"FriendBit15", [](TestLobby& l) { l.friendRecord.flags = 0x800; },
     [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 0, 15); }, 1.0f},
    {"FriendWhich1", [](TestLobby& l) { l.friendRecord.flags = 0x20; },
     [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 1, 2); }, 0.0f},
    {"FriendCount", Nothing, [](ScriptKit& k) { return kit::LobbyFriendInfo(k, 0, 16); }, 0.0f},
    {"MailBit", [](TestLobby& l) { l.mailRecord.flags = 0x20000; },
     [](ScriptKit& k) { return kit::LobbyMailInfo(k, 8); }, 1.0f},
    {"MailLowBit", [](TestLobby& l) { l.mailRecord.flags = 0x40; },
     [](ScriptKit& k) { return kit::LobbyMailInfo(k, 6); }, 1.0f},
    {"MailCount", [](TestLobby& l) { l.mailRecord.flags = ~0u; },
     [](ScriptKit& k) { return kit::LobbyMailInfo(k, 9); }, 0.0f},
    {"MailBeyond", [](TestLobby& l) { l.mailRecord.flags = ~0u; },
     [](ScriptKit& k) { return kit::LobbyMailInfo(k, 10); }, 0.0f},
    {"UserZeroBelowTwo", Nothing, [](ScriptKit& k) { return kit::LobbyUserInfo(k, 0, 1); }, 1.0f},
    {"UserFiveNot", [](TestLobby& l) { l.userRecord.id = 5; },
     [](ScriptKit& k) { return kit::LobbyUserInfo(k, 0, 1); }, 0.0f},
    {"UserNegativeIndex", Nothing, [](ScriptKit& k) { return kit::LobbyUserInfo(k, 0, 1, N(k, -1)); }, 0.0f},
    {"UserWhich1", Nothing, [](ScriptKit& k) { return kit::LobbyUserInfo(k, 1, 1); }, 0.0f},
    {"UserQuery", Nothing, [](ScriptKit& k) { return kit::LobbyUserInfo(k, 0, 4); }, 0.0f},
    {"BoardColumns", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 0, {N(k, 3)}); }, 3.0f},
    {"BoardRows", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 1, {N(k, 3)}); }, 2.0f},
    {"BoardRowFirst", Scoreboards,
     [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 2, {N(k, 3), nullptr, N(k, 1)}); }, 7.0f},
    {"BoardRowSecond", Scoreboards,
     [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 3, {N(k, 3), nullptr, N(k, 1)}); }, 8.0f},
    {"BoardValue", Scoreboards,
     [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 4, {N(k, 3), nullptr, N(k, 1), N(k, 41)}); }, 99.0f},
    {"BoardValueByName", Scoreboards,
     [](ScriptKit& k) {
         // The operands are the board, a second id, the row, the column, then the board's and the
         // column's names. With the first, second and fourth left out, the names decide: " 3"
         // gives board 3 despite the leading blank, and "41x" gives column 41, the digits before
         // the letter. Row 1 then holds 99 there, the same answer as BoardValue gets from numbers.
         return kit::LobbyScoreboardInfo(k, 4, {nullptr, nullptr, N(k, 1), nullptr, S(k, u" 3"), S(k, u"41x")});
     },
     99.0f},
    {"BoardNoColumn", Scoreboards,
     [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 4, {N(k, 3), nullptr, N(k, 1), N(k, 42)}); }, 0.0f},
    {"BoardRowPast", Scoreboards,
     [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 2, {N(k, 3), nullptr, N(k, 2)}); }, 0.0f},
    {"BoardMissing", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 0, {N(k, 4)}); }, 0.0f},
    {"BoardNegative", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 0, {N(k, -3)}); }, 0.0f},
    {"BoardHugeRow", Scoreboards,
     [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 2, {N(k, 3), nullptr, N(k, 1e30f)}); }, 0.0f},
    {"BoardQuery5", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardInfo(k, 5, {N(k, 3), N(k, 1)}); },
     -1.0f},
    {"RowFirst", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 0, N(k, 0)); }, 7.0f},
    {"RowSecond", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 1, N(k, 0)); }, 8.0f},
    {"RowPastCache", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 0, N(k, 1)); }, 0.0f},
    {"RowNegative", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 0, N(k, -1)); }, 0.0f},
    {"RowValue", Scoreboards, [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 2, N(k, 0), N(k, 41)); },
     99.0f},
    {"RowValueEmptyName", Scoreboards,
     [](ScriptKit& k) { return kit::LobbyScoreboardRowInfo(k, 2, N(k, 0), nullptr, S(k, u"")); }, 12.0f},
};
// Takes the lobby and the script from the shared fixture and the case from the table, so each case
// starts from a newly constructed fixture.
class LobbyAnswers : public NetworkScript, public testing::WithParamInterface<Answer> {};

TEST_P(LobbyAnswers, Evaluate) {
    GetParam().setup(lobby);
    // The comparison allows a few units in the last place, which suits answers that went through a
    // conversion to float.
    EXPECT_FLOAT_EQ(GetParam().make(script)->Evaluate(), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(LobbyValues, LobbyAnswers, testing::ValuesIn(kAnswers), kit::CaseName());

TEST_F(NetworkScript, AFoundGamePastTheListReadsAsZeros) {
    lobby.foundCount = 2;
    // The entries beyond foundCount are filled too. If the bound were not checked, the query would
    // find a 3 or a 1 there and not a zero that passes by luck.
    for (nwLobbyGame& game : lobby.foundGames) {
        game.maxPlayers = game.players = game.mapIndex = game.number1 = game.value = 3;
        game.version = 3;
        game.flag = game.flagB = 1;
    }
    // Index 2 is the first one past a list of two. The loop covers each field from 0 to 9,
    // including those that can have another value than zero for a missing thing, as the map of a
    // hosted game has with -1.
    for (uint32_t field = 0; field <= 9; ++field) {
        EXPECT_EQ(kit::LobbyGameInfo(script, 1, field, Number(2.0f))->Evaluate(), 0.0f) << field;
        // NaN fails every ordered comparison and has no defined conversion to an integer, so an
        // index has to be checked in a way that catches it before the cast.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        EXPECT_EQ(kit::LobbyGameInfo(script, 1, field, Number(nan))->Evaluate(), 0.0f) << field;
    }
    // The counterpart to the loop: index 1 is the last game in the list and reads its stored 3, so
    // the zeros above come from the bound and not from a query that never answers.
    EXPECT_EQ(kit::LobbyGameInfo(script, 1, 5, Number(1.0f))->Evaluate(), 3.0f);
}

// Assigning turns the number into a switch, so 2.0 reaches the lobby as 1. Option 2 is not passed
// on, which leaves two recorded calls for three assignments.
TEST_F(NetworkScript, AssignedOptionsReachTheLobby) {
    kit::LobbyOptions(script, 0)->Assign(2.0f);
    kit::LobbyOptions(script, 1)->Assign(0.0f);
    kit::LobbyOptions(script, 2)->Assign(1.0f);
    // Has to stop the test on failure, because the next lines index into the list.
    ASSERT_EQ(lobby.calls.size(), 2u);
    EXPECT_EQ(lobby.calls[0], "Option 0 1");
    EXPECT_EQ(lobby.calls[1], "Option 1 0");
}

// Runs the headset node over a real pair of connected networks in one process. The global handles
// and session flags decide which side the node acts for, so each test sets them before it assigns
// and can switch sides halfway.
class Headsets : public NetworkScript {
protected:
    kit::ConnectedPair pair;
    void SetUp() override {
        NetworkScript::SetUp();
        // A fatal failure here keeps the test body from running, so no test works with a pair that
        // did not open.
        ASSERT_TRUE(pair.Open());
        pair.Host()->accepting = 1;  // the voice relay tells a host by its accepting
    }
    void TearDown() override {
        // The globals are cleared before the pair closes, so they do not go on naming a closed
        // network or leave a running session to the next test. The base fixture goes last, in the
        // reverse order of SetUp.
        CurrentNetworkHandle = ServerConnectionHandle = 0;
        NetworkSessionFlags = 0;
        pair.Close();
        NetworkScript::TearDown();
    }
    // The framed messages queued on a connection's status channel, as bytes.
    static std::vector<uint8_t> Queued(const nwConnection& connection) {
        const nwChannel& channel = connection.channels[kStatusChannel];
        return std::vector<uint8_t>(channel.buffer, channel.buffer + channel.ByteCount());
    }
};

// Follows one assignment across both ends: the client keeps the channel and queues a status
// message, and the same bytes are then read as the host to see where the channel is stored.
TEST_F(Headsets, AClientsChannelIsToldToTheHost) {
    CurrentNetworkHandle = pair.clientNetwork;
    ServerConnectionHandle = pair.clientConnection;
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionClient;
    // The fraction is dropped, so 2.7 selects channel 2.
    kit::Headset(script, 1)->Assign(2.7f);
    EXPECT_EQ(GetLocalVoiceChannel(), 2u);
    std::vector<uint8_t> queued = Queued(*pair.ClientSide());
    // Guards the read of the first byte below and ends the test if nothing was queued.
    ASSERT_GE(queued.size(), 2u);
    // The mask keeps the low six bits, where the message id is; the two upper bits of the byte are
    // not part of it.
    EXPECT_EQ(queued[0] & 0x3F, nwMsgVoiceUpdateStatus::kId);

    // The host reads it as the status of the connection's player (slot 0 + 1).
    CurrentNetworkHandle = pair.hostNetwork;
    // The host has no server to talk to, so the client's handle must not remain while the message
    // is read in the host's role.
    ServerConnectionHandle = 0;
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    cBitStream stream(queued.data(), int32_t(queued.size()));
    // The bytes are handed straight to the reader with the host's own connection handle, so the
    // test does not depend on when the loopback would deliver them.
    ASSERT_TRUE(nwReadMessage(stream, pair.hostNetwork, nwAddress{}, pair.hostConnection, nwMsgSource::Block));
    EXPECT_EQ(PlayerVoiceChannel[1], 2u);
}

// Assigns both settings on the host and watches the one channel towards the client. The voice
// channel must leave it empty, the headset must put a status message on it.
TEST_F(Headsets, TheHostKeepsItsOwnChannelAndBroadcastsTheHeadset) {
    CurrentNetworkHandle = pair.hostNetwork;
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    // Sets every bit of the mask, so a broadcast that chooses its receivers by these bits cannot
    // pass this connection over.
    pair.HostSide()->filterMask = ~0u;
    // The host has index 0 in the channel table, and a client on connection slot 0 has index 1.
    kit::Headset(script, 1)->Assign(3.0f);
    EXPECT_EQ(PlayerVoiceChannel[0], 3u);
    // 9 becomes 0 and is not clamped to 3, the nearest valid channel.
    kit::Headset(script, 1)->Assign(9.0f);
    EXPECT_EQ(PlayerVoiceChannel[0], 0u) << "a channel outside 0 to 3 is kept as 0";
    // This must be checked before the headset is assigned, since that message goes into the same
    // queue.
    EXPECT_TRUE(Queued(*pair.HostSide()).empty()) << "the host tells no one its channel";
    // Any nonzero number switches the headset on. Had 0.5 been cut to an integer first, the result
    // would be 0.
    kit::Headset(script, 2)->Assign(0.5f);
    EXPECT_EQ(GetVoiceHeadset(), 1u);
    const std::vector<uint8_t> queued = Queued(*pair.HostSide());
    ASSERT_GE(queued.size(), 2u);
    EXPECT_EQ(queued[0] & 0x3F, nwMsgVoiceUpdateStatus::kId);
    EXPECT_EQ(kit::Headset(script, 2)->Evaluate(), 1.0f);
}

// Without a lobby nothing is asked, nothing evaluated, every value 0.0 and
// every text empty; setting a text does nothing.
TEST_F(NetworkScript, WithoutALobbyEveryNodeIsInert) {
    kit::LobbySeam none(kit::LobbySeam::kNoLobby);
    // A channel other than 0 makes both later checks count: the headset value must read 0.0
    // although 2 is set, and the assignment of 3 must leave the 2 in place.
    SetLocalVoiceChannel(2);
    gcVariable* counter = script.Variable("counter");
    // Builds a new operand on each call that adds 1 to the counter when it is evaluated. Placed in
    // the operand slots of the nodes below, it leaves a trace of any evaluation, even where the
    // node's result is 0.0 either way.
    const auto counting = [&] { return script.Set(script.Var(counter), Number(1.0f), gcDoSetValue::kAdd); };
    SetMaxConnections(0);
    // The statements are chosen to cover operations with one operand, with two and with the
    // scoreboard's longer list, so a missing check for the lobby in one of them would reach a
    // counting operand.
    gcAction* statements[] = {
        kit::LobbyOp(script, 4, counting()),
        kit::LobbyOp(script, 5, counting(), counting()),
        kit::LobbyOp(script, 35, counting()),
        kit::LobbyOp(script, 11, counting(), counting()),
        kit::LobbyConfigureGame(script, 0, counting()),
        kit::LobbyFriendOp(script, 0, counting()),
        kit::LobbyMailOp(script, 0, 4, counting()),
        kit::LobbyUserOp(script, 0, 0, counting()),
        kit::LobbyScoreboardOp(script, 4, {counting(), counting(), nullptr, nullptr, counting(), counting()}),
        kit::LobbyScoreboardOp(script, 8, {nullptr, nullptr, nullptr, nullptr, counting(), counting()}),
    };
    for (gcAction* statement : statements) EXPECT_EQ(statement->Evaluate(), 0.0f) << kit::Text(*statement);
    EXPECT_EQ(NetworkSessionFlags, 0u) << "nothing hosted";
    // Several of these are not zero over an idle lobby: status 2 with 3, info 17 and the user
    // query give 1.0, and the hosted game's map and board query 5 give -1.0. The zero expected
    // here therefore shows that the missing lobby is noticed before the query is answered.
    gcValue* values[] = {
        kit::LobbyConnectionStatus(script, 0),
        kit::LobbySessionStatus(script, 0),
        kit::LobbyStatus(script, 2, 3),
        kit::LobbyInfo(script, 17),
        kit::LobbyOptions(script, 0),
        kit::Headset(script, 1),
        kit::LobbyGameInfo(script, 2, 6),
        kit::LobbyFriendInfo(script, 0, 0, counting()),
        kit::LobbyMailInfo(script, 0, counting()),
        kit::LobbyUserInfo(script, 0, 1, counting()),
        kit::LobbyScoreboardInfo(script, 5, {counting(), counting()}),
        kit::LobbyScoreboardRowInfo(script, 0, counting(), counting()),
    };
    for (gcValue* value : values) EXPECT_EQ(value->Evaluate(), 0.0f) << kit::Text(*value);
    kit::Headset(script, 1)->Assign(3.0f);
    EXPECT_EQ(GetLocalVoiceChannel(), 2u);
    // The first node would read "Player" with a lobby present, so its empty text is not just an
    // unset name.
    gcStringValue* texts[] = {
        kit::LobbyConfigStrings(script, 0),
        kit::LobbyGameStrings(script, 2, 0),
        kit::LobbyGameStrings(script, 1, 0, counting()),
        kit::LobbyAccountStrings(script, 1, 0, counting()),
        kit::LobbyFriendStrings(script, 0, counting()),
        kit::LobbyMailStrings(script, 0, counting()),
        kit::LobbyUserStrings(script, 0, counting()),
        kit::LobbyScoreboardRowStrings(script, 0, counting()),
        kit::LobbyScoreboardStrings(script, 0, counting(), counting()),
    };
    for (gcStringValue* text : texts) EXPECT_EQ(kit::TextOf(*text), u"");
    kit::LobbyConfigStrings(script, 0)->SetText(u"Other");
    kit::LobbyGameStrings(script, 2, 0)->SetText(u"Other");
    // GetLobby() can still be called here and gives the default name, which shows that the text
    // set above did not reach it.
    EXPECT_STREQ(GetLobby().GetPlayerName(), "Player");
    // Reads the current game back through the interface, since the test lobby's own record would
    // not show a write that went elsewhere.
    nwLobbyGame current;
    GetLobby().GetCurrentGame(&current);
    EXPECT_STREQ(current.name, "");
    // Checked last, after the statements, values and texts have all run, so that one comparison
    // covers every counting operand.
    EXPECT_EQ(counter->value, 0.0f) << "no operand was evaluated";
}

}  // namespace
