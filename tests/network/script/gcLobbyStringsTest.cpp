// The lobby and network-configuration texts over the test lobby and the
// local-network lobby, and the host entry over a fixed resolver.
#include "network/script/gcLobbyStrings.h"

#include "cCore/cString.h"
#include "tests/kit/kit.h"
#include "tests/network/script/NetworkScriptTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using kit::ScriptKit;
using kit::TestLobby;

// One case of the table. The test runs setup on the fixture's lobby, builds the node with make and
// compares what the node reads as with text. Reads that find no record or no such field expect an
// empty text, so a wrong index or code shows as a mismatch, not as an error.
struct Reading {
    const char* name;
    std::function<void(TestLobby&)> setup;
    std::function<gcStringValue*(ScriptKit&)> make;
    const char16_t* text;
};

// The operand is a float, so a case can pass a fraction or a negative index as a script could.
// FoundName passes 0.5 and expects game 0, since the fraction is dropped.
gcValNumber* N(ScriptKit& k, float value) {
    return k.Number(value);
}
kit::TestStringValue* S(ScriptKit& k, const char16_t* text) {
    return kit::TextValue(k, text);
}

// Fills the current game and a single found game. The found game gets no password, which is why
// FoundPassword expects an empty text, and with foundCount at 1 index 0 is in the list while index
// 1 is already past it.
void Games(TestLobby& l) {
    StrCopy(l.currentGame.name, "home");
    StrCopy(l.currentGame.password, "secret");
    l.foundCount = 1;
    StrCopy(l.foundGames[0].name, "far");
}

// Board 0 names its row "zero", board -7 its second row "minus".
void Boards(TestLobby& l) {
    l.scoreboards.resize(2);
    l.scoreboards[0].rowCount = 1;
    StrCopy(l.scoreboards[0].rows[0].name, "zero");
    // The id is unsigned, so -7 is stored as 4294967289. BoardByExpression and BoardNamedNegative
    // find this board only if a script's -7 arrives as the same 32 bits.
    l.scoreboards[1].id = uint32_t(-7);
    l.scoreboards[1].rowCount = 2;
    // Row 0 of this board stays unnamed, so a read that ignored the row operand would not give
    // "minus".
    StrCopy(l.scoreboards[1].rows[1].name, "minus");
    // The cached row is held apart from the rows of the boards. Its text differs from both of
    // theirs, so a row read taken from the wrong place is noticed.
    l.rowCount = 1;
    StrCopy(l.rows[0].name, "cached");
}

// Gives each record its own texts, so a node that read another record would fail. There is one
// record of each kind whatever the index: AccountByIndex asks for index 3 and still expects "me".
void Records(TestLobby& l) {
    StrCopy(l.friendRecord.name, "pal");
    StrCopy(l.friendRecord.second, "note");
    StrCopy(l.mailRecord.first, "subject");
    StrCopy(l.mailRecord.second, "body");
    StrCopy(l.userRecord.name, "someone");
    StrCopy(l.accountRecord.name, "me");
}

// The codes passed to make choose the record and the field, and codes beyond the known ones expect
// an empty text. FullName fills the whole name array without a terminator, so the read has to stop
// at the array's end. BoardNamedWithLetters expects "12a" to lead to board 0 and not to a missing
// board 12, while the wholly numeric "-7" leads to board -7.
const Reading kReadings[] = {
    {"LocalName", [](TestLobby&) {}, [](ScriptKit& k) { return kit::LobbyConfigStrings(k, 0); }, u"Player"},
    {"ConfigOther", [](TestLobby&) {}, [](ScriptKit& k) { return kit::LobbyConfigStrings(k, 1); }, u""},
    {"CurrentName", Games, [](ScriptKit& k) { return kit::LobbyGameStrings(k, 0, 0); }, u"home"},
    {"HostedPassword", Games, [](ScriptKit& k) { return kit::LobbyGameStrings(k, 2, 1); }, u"secret"},
    {"FoundName", Games, [](ScriptKit& k) { return kit::LobbyGameStrings(k, 1, 0, N(k, 0.5f)); }, u"far"},
    {"FoundPassword", Games, [](ScriptKit& k) { return kit::LobbyGameStrings(k, 1, 1); }, u""},
    {"FoundPast", Games, [](ScriptKit& k) { return kit::LobbyGameStrings(k, 1, 0, N(k, 1)); }, u""},
    {"GameOtherWhich", Games, [](ScriptKit& k) { return kit::LobbyGameStrings(k, 3, 0); }, u""},
    {"GameOtherField", Games, [](ScriptKit& k) { return kit::LobbyGameStrings(k, 0, 2); }, u""},
    {"FullName", [](TestLobby& l) { std::memset(l.currentGame.name, 'n', sizeof l.currentGame.name); },
     [](ScriptKit& k) { return kit::LobbyGameStrings(k, 0, 0); }, u"nnnnnnnnnnnnnnnnnnnn"},
    {"Account", Records, [](ScriptKit& k) { return kit::LobbyAccountStrings(k, 0, 0); }, u"me"},
    {"AccountByIndex", Records, [](ScriptKit& k) { return kit::LobbyAccountStrings(k, 1, 0, N(k, 3)); }, u"me"},
    {"AccountOtherWhich", Records, [](ScriptKit& k) { return kit::LobbyAccountStrings(k, 2, 0); }, u""},
    {"FriendName", Records, [](ScriptKit& k) { return kit::LobbyFriendStrings(k, 0); }, u"pal"},
    {"FriendSecond", Records, [](ScriptKit& k) { return kit::LobbyFriendStrings(k, 1); }, u"note"},
    {"FriendOther", Records, [](ScriptKit& k) { return kit::LobbyFriendStrings(k, 2); }, u""},
    {"MailFirst", Records, [](ScriptKit& k) { return kit::LobbyMailStrings(k, 0); }, u"subject"},
    {"MailSecond", Records, [](ScriptKit& k) { return kit::LobbyMailStrings(k, 1); }, u"body"},
    {"UserName", Records, [](ScriptKit& k) { return kit::LobbyUserStrings(k, 0); }, u"someone"},
    {"UserOther", Records, [](ScriptKit& k) { return kit::LobbyUserStrings(k, 1); }, u""},
    {"CachedRow", Boards, [](ScriptKit& k) { return kit::LobbyScoreboardRowStrings(k, 0, N(k, 0)); }, u"cached"},
    {"CachedRowPast", Boards, [](ScriptKit& k) { return kit::LobbyScoreboardRowStrings(k, 0, N(k, 1)); }, u""},
    {"CachedRowNegative", Boards, [](ScriptKit& k) { return kit::LobbyScoreboardRowStrings(k, 0, N(k, -1)); },
     u""},
    {"BoardByExpression", Boards, [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 0, N(k, -7), N(k, 1)); },
     u"minus"},
    {"BoardNamedWithLetters", Boards,
     [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 0, nullptr, nullptr, S(k, u"12a")); }, u"zero"},
    {"BoardNamedNegative", Boards,
     [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 0, nullptr, N(k, 1), S(k, u"-7")); }, u"minus"},
    {"BoardRowPast", Boards, [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 0, N(k, 0), N(k, 1)); }, u""},
    {"BoardMissing", Boards, [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 0, N(k, 5)); }, u""},
    {"BoardOtherField", Boards, [](ScriptKit& k) { return kit::LobbyScoreboardStrings(k, 1, N(k, 0)); }, u""},
    {"Disconnected", [](TestLobby&) {}, [](ScriptKit& k) { return kit::NetworkConfigStrings(k, 1); },
     u"Disconnected"},
    {"Connected", [](TestLobby&) { nwSignIn(); }, [](ScriptKit& k) { return kit::NetworkConfigStrings(k, 1); },
     u"Connected"},
    {"ConfigField2", [](TestLobby&) {}, [](ScriptKit& k) { return kit::NetworkConfigStrings(k, 2); }, u""},
};
class LobbyTexts : public NetworkScript, public testing::WithParamInterface<Reading> {};

TEST_P(LobbyTexts, Read) {
    // The records are filled before the node is built and read, so the result does not depend on
    // which of those two steps looks at the lobby.
    GetParam().setup(lobby);
    EXPECT_EQ(kit::TextOf(*GetParam().make(script)), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(LobbyStrings, LobbyTexts, testing::ValuesIn(kReadings), kit::CaseName());

// The text passed has 30 characters. The first 19, "a" to "s", are kept and the rest is dropped
// without an error.
TEST_F(NetworkScript, TheLocalNameKeepsNineteenCharacters) {
    kit::LobbyConfigStrings(script, 0)->SetText(u"abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_STREQ(lobby.GetPlayerName(), "abcdefghijklmnopqrs");
    kit::LobbyConfigStrings(script, 1)->SetText(u"other");
    EXPECT_STREQ(lobby.GetPlayerName(), "abcdefghijklmnopqrs");
    // The limit of 4 counts the terminator, which leaves three characters of the 19 stored.
    EXPECT_EQ(kit::TextOf(*kit::LobbyConfigStrings(script, 0), 4), u"abc") << "cut to the caller's buffer";
}

TEST_F(NetworkScript, OnlyTheHostedGameIsSetAndWrittenBackOnce) {
    Games(lobby);
    // Ten digits go in and seven stay. The password has a shorter limit than the name, which keeps
    // 19.
    kit::LobbyGameStrings(script, 2, 1)->SetText(u"0123456789");
    EXPECT_STREQ(lobby.currentGame.password, "0123456");
    EXPECT_EQ(lobby.currentGameWrites, 1);
    kit::LobbyGameStrings(script, 2, 0)->SetText(u"abcdefghijklmnopqrstuvwxyz");
    EXPECT_STREQ(lobby.currentGame.name, "abcdefghijklmnopqrs");
    // Field 4 is neither the name (0) nor the password (1), so no text changes, but the count
    // still rises from 2 to 3.
    kit::LobbyGameStrings(script, 2, 4)->SetText(u"x");
    EXPECT_EQ(lobby.currentGameWrites, 3) << "another field writes the record back unchanged";
    EXPECT_STREQ(lobby.currentGame.password, "0123456");
    // The current game (0) and the found games (1) can be read but not set. The count staying at 3
    // shows that not even an unchanged record is written for them.
    for (uint32_t which : {0u, 1u}) kit::LobbyGameStrings(script, which, 0)->SetText(u"x");
    EXPECT_EQ(lobby.currentGameWrites, 3);
    EXPECT_STREQ(lobby.foundGames[0].name, "far");
}

TEST_F(NetworkScript, TheLocalLobbyFillsNoAccountFriendMailOrUserRecord) {
    ResetLobbySeams();
    // Fields 0 and 1 are the ones the other tests read text from and 2 lies beyond them; here all
    // three come back empty.
    for (uint32_t field = 0; field < 3; ++field) {
        // The element type is spelled out so that each pointer converts to the base class; a
        // braced list of differing pointer types could not be deduced.
        for (gcStringValue* value : std::initializer_list<gcStringValue*>{
                 kit::LobbyAccountStrings(script, 0, field), kit::LobbyAccountStrings(script, 1, field),
                 kit::LobbyFriendStrings(script, field), kit::LobbyMailStrings(script, field),
                 kit::LobbyUserStrings(script, field)}) {
            EXPECT_EQ(kit::TextOf(*value), u"") << field;
        }
    }
}

TEST_F(NetworkScript, TheHostEntryIsTheResolversNameAndAddress) {
    kit::FixedResolver resolver;
    // Each call builds a new node, so the single look-up counted below proves that the answer is
    // kept outside the nodes.
    const auto entry = [&](float index) { return kit::TextOf(*kit::NetworkConfigStrings(script, 0, Number(index))); };
    EXPECT_EQ(entry(0), u"box (10.0.0.5)");
    EXPECT_EQ(entry(0), u"box (10.0.0.5)");
    EXPECT_EQ(resolver.lookUps, 1) << "the kept answer serves every later read";
    // The list has one entry, at index 0; the indexes on either side of it read as empty.
    EXPECT_EQ(entry(1), u"");
    EXPECT_EQ(entry(-1), u"");
    // Without an address the entry keeps the host's name and falls back to the loopback address.
    resolver.addressFound = false;
    platform::SetHostResolver(&resolver);  // forgets the kept answer
    EXPECT_EQ(entry(0), u"box (127.0.0.1)");
    // The name alone is longer than the 255 characters that fit, so nothing of the address in
    // brackets remains in the result.
    resolver.name = std::string(300, 'h');
    platform::SetHostResolver(&resolver);
    EXPECT_EQ(entry(0), std::u16string(255, u'h')) << "cut and terminated at 255 characters";
    // The resolver is not installed again here, yet the entry is expected to turn empty: an
    // unreadable name counts even after an earlier answer was kept.
    resolver.nameReadable = false;
    EXPECT_EQ(entry(0), u"");
}

}  // namespace
