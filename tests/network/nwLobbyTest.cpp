// The lobby's scoreboards: add within the configured room, remove, key and
// row-key lists, values by column and row key, selection and the row list,
// subscribers told. The list subscriber classes: their chunks, rings and
// item mapping.
#include "cCore/cListSubscriber.h"
#include "network/nwConfigBase.h"
#include "cCore/cMemoryStream.h"
#include "network/nwLobby.h"
#include "network/nwLobbySubscribers.h"
#include "network/nwSession.h"
#include "network/nwTransport.h"
#include "tests/kit/kit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Subscriber that writes every add and remove down as text, in the order it is told. Tests compare
// the whole log, so a missing, doubled or misplaced notice shows.
class Recorder final : public cListSubscriber {
public:
    std::vector<std::string> log;
    // Asks the lobby for the position, as this recorder keeps no list of its own.
    int32_t GetItemPosition(uint32_t item) override { return GetLobby().FindScoreboard(item); }
    uint32_t GetItemAt(int32_t) override { return 0; }
    void CopyFrom(const cBase*) override {}
    void OnItemAdded(uint32_t item) override { log.push_back("added " + std::to_string(item)); }
    void OnItemRemoved(uint32_t item) override { log.push_back("removed " + std::to_string(item)); }
};

// Gives each test an empty lobby with room for three scoreboards and a recorder in the scoreboard
// ring.
class Scoreboards : public testing::Test {
protected:
    // The tests never hand this object to the lobby: while it exists, changing its scoreboardCount
    // changes the room the lobby has.
    std::unique_ptr<nwConfigBase> config = std::make_unique<nwConfigBase>();
    Recorder boards;
    nwLobby& lobby = static_cast<nwLobby&>(GetLobby());

    void SetUp() override {
        ResetLobbySeams();
        config->scoreboardCount = 3;
        lobby.Subscribe(nwLobby::kRingScoreboards, &boards);
    }
    void TearDown() override {
        // The lobby outlives the fixture, so the recorder must leave the ring before it is
        // destroyed.
        lobby.Unsubscribe(nwLobby::kRingScoreboards, &boards);
        ResetLobbySeams();
    }
    // Returns a copy, so a board fetched before a change does not show it; fetch again after each
    // call.
    nwLobbyScoreboard Board(uint32_t id) {
        nwLobbyScoreboard board;
        lobby.GetScoreboardById(id, &board);
        return board;
    }
};

TEST_F(Scoreboards, AddedWithinTheConfiguredRoomAndRemovedWithTheRestMovingDown) {
    // The second 10 is already there and 40 finds the three places taken, so three notices are
    // logged.
    for (uint32_t id : {10u, 20u, 10u, 30u, 40u}) lobby.AddScoreboard(id);
    EXPECT_EQ(lobby.GetScoreboardCount(), 3) << "the existing one, then no room past 3";
    EXPECT_EQ(boards.log, (std::vector<std::string>{"added 10", "added 20", "added 30"}));
    lobby.RemoveScoreboard(10);
    // Removing 10 from index 0 moves 20 from 1 to 0 and 30 from 2 to 1.
    EXPECT_EQ(lobby.FindScoreboard(20), 0);
    EXPECT_EQ(lobby.FindScoreboard(30), 1);
    EXPECT_EQ(boards.log.back(), "removed 10");
    EXPECT_EQ(Board(10).id, 0u) << "a missing id gives a zeroed scoreboard";

    config->scoreboardCount = 0;
    // Empties the lobby, so that the count of 0 below comes from the refused add.
    ResetLobbySeams();
    lobby.AddScoreboard(5);
    EXPECT_EQ(lobby.GetScoreboardCount(), 0) << "none when the configuration has no room";
}

TEST_F(Scoreboards, KeysValuesAndSelection) {
    lobby.AddScoreboard(7);
    // The keys run 0 to 65 and then 0 to 3 again. The first 64 fill the list, 64 and 65 find no
    // room, and the last four are already present.
    for (uint32_t key = 0; key < 70; ++key) lobby.AddScoreboardKey(7, key % 66);
    EXPECT_EQ(Board(7).keyCount, 64) << "64 keys at most, a present one not added twice";
    lobby.RemoveScoreboardKey(7, 0);
    EXPECT_EQ(Board(7).keyCount, 63);
    EXPECT_EQ(Board(7).keys[0], 1u) << "the rest moved down";

    // 100 gets row 0 and 200 gets row 1; the repeated 100 adds nothing.
    for (uint32_t key : {100u, 200u, 100u}) lobby.AddScoreboardRowKey(7, key);
    EXPECT_EQ(Board(7).rowKeyCount, 2);
    struct Case {
        int32_t column;
        uint32_t rowKey;
        bool stored;
    };
    for (const Case& c : {Case{0, 200, true}, Case{7, 100, true}, Case{8, 100, false}, Case{-1, 100, false},
                          Case{3, 300, false}}) {
        lobby.SetScoreboardValue(7, c.column, c.rowKey, 11, 22);
        const nwLobbyScoreboard board = Board(7);
        // The unknown row key 300 is looked up at row 0 as well, where column 3 must have stayed
        // untouched.
        const int32_t row = c.rowKey == 200 ? 1 : 0;
        // The range test comes first, because columns -1 and 8 lie outside the array of eight and
        // must not be indexed.
        const bool any = c.column >= 0 && c.column < 8 && board.values[c.column][row][0] == 11;
        EXPECT_EQ(any, c.stored) << c.column << " " << c.rowKey;
    }
    nwLobbyScoreboard board = Board(7);
    uint32_t stored = 0;
    for (auto& column : board.values) {
        // Counts over the whole table, so a refused value that landed in some other cell would be
        // found too.
        for (auto& row : column) stored += row[0] == 11 ? 1 : 0;
    }
    EXPECT_EQ(stored, 2u) << "column 8 and -1 change nothing";
    lobby.RemoveScoreboardRowKey(7, 100);
    EXPECT_EQ(Board(7).rowKeys[0], 200u);

    lobby.SelectScoreboard(7);
    EXPECT_EQ(lobby.currentScoreboard, 7u);
    nwLobbyScoreboard current;
    lobby.GetCurrentScoreboard(&current);
    EXPECT_EQ(current.id, 7u);
    EXPECT_EQ(lobby.rowCount, 0) << "the local-network lobby adds no row entries";
    nwLobbyRow row;
    lobby.GetRow(0, &row);
    // A row that does not exist comes back zeroed, while FindRow reports a missing one as -1.
    EXPECT_EQ(row.id, 0u);
    EXPECT_EQ(lobby.FindRow(1), -1);
}

TEST_F(Scoreboards, EachSubscriberClassWritesVersionOneAndSkipsAnother) {
    nwLobbyGameSubscriber game;
    nwLobbyUserSubscriber user;
    nwLobbyAccountSubscriber account;
    nwLobbyFriendSubscriber friends;
    nwLobbyMailSubscriber mail;
    nwLobbyScoreboardSubscriber board;
    nwLobbyScoreboardRowSubscriber row;
    nwNetworkSubscriber network;
    const char* const kChunk = "BBBBBBBB 1C000000 01000000 BBBBBBBB 18000000 01000000 BEBEBEBE BEBEBEBE";
    // All seven classes must write the same bytes, so none adds data of its own. The network
    // subscriber is left out here and has just its type id checked below.
    for (cListSubscriber* s : std::initializer_list<cListSubscriber*>{&game, &user, &account, &friends, &mail,
                                                                      &board, &row}) {
        SCOPED_TRACE(s->GetType()->name);
        cMemoryStream written;
        s->Write(written);
        EXPECT_TRUE(kit::SameBytes(kit::FromHex(kChunk), written.Bytes()));
        cMemoryStream same(kit::FromHex(kChunk));
        EXPECT_TRUE(s->Read(same, nullptr));
        // A chunk of another version, with a nested chunk inside to make the skipping cover more
        // than a bare header.
        const std::vector<uint8_t> other = kit::Bytes().Open(2).Open(1).Close().Close().Get();
        cMemoryStream skipped(other);
        EXPECT_FALSE(s->Read(skipped, nullptr));
        // Although Read refuses the chunk, the stream must stand at its end, or whatever follows
        // in the stream would be read from the wrong position.
        EXPECT_EQ(skipped.GetPosition(), other.size());
    }
    // In the same order as the array of subscribers below; the two are matched by index.
    const uint32_t ids[] = {392, 395, 206, 426, 501, 375, 376, 247};
    const cListSubscriber* all[] = {&game, &user, &account, &friends, &mail, &board, &row, &network};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(all[i]->GetType()->id, ids[i]);
}

TEST_F(Scoreboards, SubscribersJoinTheirRingWhileActiveAndMapItemsThroughTheLobby) {
    lobby.AddScoreboard(70);
    lobby.AddScoreboard(80);
    nwLobbyScoreboardSubscriber board;
    // Activated after 70 and 80 were added: the count of 1 below shows that joining this ring does
    // not report boards already there.
    board.Activate();
    EXPECT_TRUE(board.IsInRing());
    lobby.AddScoreboard(90);
    EXPECT_EQ(board.count, 1) << "told of the new scoreboard";
    // Positions come from the lobby's own list, so 80 is found although this subscriber was never
    // told of it.
    EXPECT_EQ(board.GetItemPosition(80), 1);
    EXPECT_EQ(board.GetItemAt(0), 70u);
    board.Deactivate();
    EXPECT_FALSE(board.IsInRing());

    nwLobbyGameSubscriber games;
    lobby.AddFoundGame([] {
        nwLobbyGame g;
        g.id = 12;
        g.version = 101;
        return g;
    }());
    games.Activate();
    EXPECT_EQ(games.count, 1) << "told of each found game on subscribing";
    EXPECT_EQ(games.GetItemPosition(12), 0);
    EXPECT_EQ(games.GetItemAt(0), 12u);
    nwLobbyMailSubscriber mail;
    // Mail has no list in this lobby: the position stays 0 and the item at any asked index is 0.
    EXPECT_EQ(mail.GetItemPosition(5), 0);
    EXPECT_EQ(mail.GetItemAt(3), 0u);

    nwNetworkSubscriber addresses;
    addresses.Activate();
    // Depends on the machine's network interfaces and may be 0, so the expectations below cover
    // both cases.
    const int32_t count = nwGetLocalAddressCount();
    EXPECT_EQ(addresses.count, count) << "told of items 1 ... count";
    EXPECT_EQ(addresses.GetItemPosition(1), count > 0 ? 0 : -1);
    // Items count from 1 and positions from 0, so the last position, count - 1, holds item count.
    // With no address the index is -1 and the answer 0.
    EXPECT_EQ(addresses.GetItemAt(count - 1), count > 0 ? uint32_t(count) : 0u);
    addresses.Deactivate();
    EXPECT_EQ(addresses.count, 0);
}

}  // namespace
