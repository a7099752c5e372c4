// The lobby's search of the local network: found games and their ages, the
// discovery requests and their targets, hosts answering over loopback,
// hostile replies through the reader, a search beside a session, and
// broadcasts inside a network namespace of the test's own.
#include "cCore/cBitStream.h"
#include "cCore/cCrc32.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cRegistryKey.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConfigBase.h"
#include "network/nwLobby.h"
#include "network/nwMsgDiscoverGame.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the found-games list tells it.
class RecordingSubscriber final : public cListSubscriber {
public:
    std::vector<std::string> log;
    int32_t GetItemPosition(uint32_t item) override { return GetLobby().FindFoundGame(item); }
    uint32_t GetItemAt(int32_t position) override {
        nwLobbyGame game;
        GetLobby().GetFoundGame(position, &game);
        return game.id;
    }
    void CopyFrom(const cBase*) override {}
    void OnItemAdded(uint32_t item) override { log.push_back("added " + std::to_string(item)); }
    void OnItemRemoved(uint32_t item) override { log.push_back("removed " + std::to_string(item)); }
    void OnListCleared() override { log.push_back("cleared"); }
};

// The default 101 matches the configuration's default version, so a game made without a version
// passes the list's check.
nwLobbyGame Game(uint32_t id, uint32_t version = 101) {
    nwLobbyGame game;
    game.id = id;
    game.version = version;
    return game;
}

// A reply's body as a host writes it.
std::vector<uint8_t> ReplyBody(const char* name, uint32_t version, int32_t maxPlayers, int32_t players) {
    // Fields in reading order: name, flag, version, then value, maxPlayers, players and mapIndex
    // as signed 32-bit numbers; value is fixed at 7 and mapIndex at 0. The position counts bits,
    // so the length is rounded up: 13 bits would make (13 + 7) / 8 = 2 bytes.
    uint8_t buffer[1024] = {};
    cBitStream stream(buffer, sizeof buffer);
    stream.WriteString(name);
    stream.WriteBit(true);
    WriteCompactUInt32(stream, version);
    for (int32_t value : {7, maxPlayers, players, 0}) stream.WriteInt(value, 32, true);
    return std::vector<uint8_t>(buffer, buffer + (stream.position + 7) / 8);
}

// Runs the process-wide lobby and networks in LAN mode with a settings folder per test. Because
// that state is global, SetUp and TearDown both reset it, and a test that makes a host network
// destroys it itself.
class Discovery : public kit::NetTest {
protected:
    kit::TempFolder settings;
    kit::ScopedEnvironment environment;
    nwConfigBase* config = nullptr;
    RecordingSubscriber subscriber;

    void SetUp() override {
        kit::NetTest::SetUp();
        // Must come before the configuration is made, whose constructor reads these settings.
        environment.Set("XDG_CONFIG_HOME", settings.Path().c_str());
        ResetNetworkSeams();
        NetworkSessionFlags = 0;
        NetMode = kNetModeLan;
        nwSetBlockSink(nwReadMessages);
        RegisterMessageTypes();
        config = new nwConfigBase();
        config->port = 0;  // the searcher binds a port the system picks
        Lobby().Subscribe(nwLobby::kRingGames, &subscriber);
    }
    void TearDown() override {
        // The lobby outlives the test, so the subscriber leaves it first; the session and the
        // networks end before the configuration is deleted.
        Lobby().Unsubscribe(nwLobby::kRingGames, &subscriber);
        EndNetworkSession();
        nwShutdown();
        delete config;
        NetworkSessionFlags = 0;
        ResetNetworkSeams();
        kit::NetTest::TearDown();
    }
    static nwLobby& Lobby() { return static_cast<nwLobby&>(GetLobby()); }
    static void SetTargets(const std::vector<nwAddress>& targets) {
        // Eight entries of six bytes: four of address, then the port with its high byte first, so
        // 9876 (0x2694) is stored as 0x26, 0x94. Unused entries stay zero and are skipped when
        // read; at most eight targets fit. The full 48 bytes are written because another size is
        // refused.
        uint8_t value[48] = {};
        for (size_t i = 0; i < targets.size(); ++i) {
            for (int b = 0; b < 4; ++b) value[i * 6 + b] = targets[i].address[b];
            value[i * 6 + 4] = uint8_t(targets[i].HostPort() >> 8);
            value[i * 6 + 5] = uint8_t(targets[i].HostPort());
        }
        cRegistryKey key("Network");
        ASSERT_TRUE(key.WriteBinary("DiscoveryTargets", value, sizeof value));
    }
    // A hosting network in entry 1 on a port the system picks.
    static nwNetwork* Host(int32_t maxConnections = 3) {
        // Gives null when the network cannot be made. The callers assert on that, since ASSERT
        // cannot be used in a function that returns a value.
        nwNetwork* host = nwGetNetwork(nwNetwork::Create(1, 0, 101, maxConnections, 16384, 1));
        if (host != nullptr) host->StartHosting("", nullptr, nullptr, nullptr);
        return host;
    }
    // The searcher's lobby step and both networks' receives, a few rounds.
    static void Step(nwNetwork* host, uint32_t ticks) {
        // Only the first round moves time: a request due then goes out and the host can answer it.
        // The later rounds take in what is still on its way without adding to the ages.
        for (int round = 0; round < 3; ++round) {
            nwNetworkUpdate(round == 0 ? ticks : 0);
            if (host != nullptr && nwGetNetwork(host->handle) != nullptr) host->Update(0);
        }
    }
    // A reply framed into a connectionless message from the sender, read as the searcher would.
    void Reply(const nwAddress& sender, const std::vector<uint8_t>& body) {
        // Goes past the socket, so a test can name any sender, and the listed game's id follows
        // from that address. 33 is the reply's message type; the request is 32.
        std::vector<uint8_t> framed = kit::DatagramBuilder().Framed(33, uint32_t(body.size()), body).Done();
        cBitStream stream(framed.data(), int32_t(framed.size()));
        nwReadMessage(stream, CurrentNetworkHandle, sender, 0, nwMsgSource::Connectionless);
    }
};

TEST_F(Discovery, TheFoundGameIdIsTheCrcOfTheSocketAddressBytes) {
    // An IPv4 socket address: the family, port 9876 as 0x26 0x94, the loopback address and eight
    // zeros. The last check uses 0x9426, the same port with its bytes swapped, which would give
    // this very id if the port were hashed in host order.
    const uint8_t bytes[16] = {0x02, 0x00, 0x26, 0x94, 0x7F, 0x00, 0x00, 0x01};
    EXPECT_EQ(Crc32(bytes, sizeof bytes, 0xFFFFFFFF), 0xCBCCBEC5u);
    EXPECT_EQ(FoundGameId(kit::Loopback(9876)), 0xCBCCBEC5u);
    EXPECT_NE(FoundGameId(kit::Loopback(0x9426)), 0xCBCCBEC5u) << "the port goes in network order";
}

TEST_F(Discovery, FoundGamesAreListedRefreshedBoundedAndAgedOut) {
    Lobby().StartSearch();
    EXPECT_EQ(subscriber.log, (std::vector<std::string>{"cleared"}));
    subscriber.log.clear();

    Lobby().AddFoundGame(Game(5, 102));
    EXPECT_EQ(Lobby().GetFoundGameCount(), 0) << "another version is ignored";

    Lobby().AddFoundGame(Game(5));
    Lobby().Update(2000);
    nwLobbyGame renamed = Game(5);
    renamed.players = 2;
    Lobby().AddFoundGame(renamed);
    ASSERT_EQ(Lobby().GetFoundGameCount(), 1) << "one address makes one entry";
    nwLobbyGame got;
    Lobby().GetFoundGame(0, &got);
    EXPECT_EQ(got.players, 2);
    EXPECT_EQ(got.age, 0u) << "a reply resets the age";

    // Game 5 holds position 0, so 99 of these 100 fit: 198 lands at position 99 and 199 is turned
    // away.
    for (uint32_t id = 100; id < 200; ++id) Lobby().AddFoundGame(Game(id));
    EXPECT_EQ(Lobby().GetFoundGameCount(), 100) << "the 101st game is ignored";
    EXPECT_EQ(Lobby().FindFoundGame(199), -1);
    EXPECT_EQ(Lobby().FindFoundGame(198), 99);
    Lobby().GetFoundGame(100, &got);
    EXPECT_EQ(got.id, 0u) << "a bad index gives a zeroed record";

    Lobby().Update(1000);  // game 5 at 1000, the others at 1000
    // Refreshing 5 puts it 1000 ticks behind the others. The next 2000 bring them exactly to the
    // limit, and one tick more removes them while 5 stands at 2001.
    Lobby().AddFoundGame(Game(5));
    Lobby().Update(2000);  // 5 at 2000, the others at exactly 3000: all stay
    EXPECT_EQ(Lobby().GetFoundGameCount(), 100);
    subscriber.log.clear();
    Lobby().Update(1);
    EXPECT_EQ(Lobby().GetFoundGameCount(), 1) << "past 3000 ticks the silent games go";
    EXPECT_EQ(subscriber.log.size(), 99u);
    EXPECT_EQ(subscriber.log.front(), "removed 100");
    EXPECT_EQ(Lobby().FindFoundGame(5), 0);

    Lobby().StartSearch();
    EXPECT_EQ(Lobby().GetFoundGameCount(), 0);
    EXPECT_EQ(subscriber.log.back(), "cleared");
}

TEST_F(Discovery, RequestsLeaveAtOnceThenEveryIntervalAndOnlyWhileTheyMay) {
    kit::RawPeer peer;
    // The peer is named twice, so one request reaches it as two datagrams.
    SetTargets({peer.Address(), nwAddress::Udp(0, 0, 0, 0, 0), peer.Address()});
    Lobby().StartSearch();
    ASSERT_NE(nwGetNetwork(Lobby().discoveryNetwork), nullptr);
    EXPECT_EQ(Lobby().targetCount, 2) << "an all-zero entry is skipped";

    nwNetworkUpdate(kit::kFrameTicks);
    EXPECT_EQ(peer.ReceiveAll().size(), 2u) << "the first request goes out in the first update";
    // These 29 frames of 20 ticks make 580, short of the 600-tick interval; the frame after them
    // completes it.
    for (int frame = 1; frame < 30; ++frame) nwNetworkUpdate(kit::kFrameTicks);
    EXPECT_TRUE(peer.ReceiveAll().empty());
    nwNetworkUpdate(kit::kFrameTicks);
    EXPECT_EQ(peer.ReceiveAll().size(), 2u) << "600 ticks later";

    NetMode = kNetModeInternet;
    Lobby().AddFoundGame(Game(9));
    // 4000 ticks are enough for several requests and for game 9 to pass 3000, if this mode
    // searched or aged.
    for (int frame = 0; frame < 200; ++frame) nwNetworkUpdate(kit::kFrameTicks);
    EXPECT_TRUE(peer.ReceiveAll().empty()) << "net mode 1 does not search";
    EXPECT_EQ(Lobby().FindFoundGame(9), 0) << "nor age";

    NetMode = kNetModeLan;
    nwNetwork::Destroy(Lobby().discoveryNetwork);
    CurrentNetworkHandle = 0;
    Lobby().Update(600);
    EXPECT_TRUE(peer.ReceiveAll().empty()) << "no network, nothing sent";
}

TEST_F(Discovery, ATargetsValueOfAnotherSizeGivesTheBroadcastWithOneLine) {
    nwNetwork* searcher = nwGetNetwork(nwNetwork::Create(1, 0, 101, 0, 16384, 1));
    ASSERT_NE(searcher, nullptr);
    nwAddress broadcast;
    searcher->transport->MakeBroadcastAddress(9876, &broadcast);
    cRegistryKey key("Network");
    const uint8_t sevenBytes[7] = {127, 0, 0, 1, 0x12, 0x34, 0};
    struct Case {
        const char* name;
        const void* value;  // null: no value stored
        uint32_t size;
        size_t lines;
    };
    // The absent case has to run first, as the others leave a value under the same key. Six bytes
    // would hold one whole target, but a value counts only at 48, so this too gives the broadcast
    // and a log line. A missing value gives the broadcast silently.
    for (const Case& c : {Case{"absent", nullptr, 0, 0}, Case{"empty", "", 0, 1}, Case{"seven bytes", sevenBytes, 7, 1},
                          Case{"six of a 48", sevenBytes, 6, 1}}) {
        SCOPED_TRACE(c.name);
        if (c.value != nullptr) ASSERT_TRUE(key.WriteBinary("DiscoveryTargets", c.value, c.size));
        kit::CoreLogLines log;
        nwAddress targets[nwLobby::kTargetCount];
        EXPECT_EQ(ReadDiscoveryTargets(*searcher->transport, 9876, targets), 1);
        EXPECT_EQ(targets[0], broadcast);
        EXPECT_EQ(log.lines.size(), c.lines);
    }
    nwNetwork::Destroy(searcher->handle);
}

TEST_F(Discovery, AHostingNetworkAnswersAndTheSearcherListsIt) {
    // The one lobby plays both parts here: it describes the hosted game in currentGame and
    // searches for it. Three connections are listed as maxPlayers 4, the host being a player as
    // well, hence players 1.
    nwNetwork* host = Host(3);
    ASSERT_NE(host, nullptr);
    Lobby().SetPlayerName("A-very-long-host-name-indeed");
    Lobby().HostGame(3);
    EXPECT_STREQ(Lobby().currentGame.name, "A-very-long-host-na") << "19 characters kept";
    Lobby().currentGame.flag = 1;
    Lobby().currentGame.value = -4;
    Lobby().currentGame.mapIndex = 2;
    SetTargets({kit::Loopback(host->transport->GetLocalPort())});

    Lobby().StartSearch();
    Step(host, kit::kFrameTicks);
    ASSERT_EQ(Lobby().GetFoundGameCount(), 1);
    nwLobbyGame found;
    Lobby().GetFoundGame(0, &found);
    EXPECT_STREQ(found.name, "A-very-long-host-na");
    EXPECT_EQ(found.flag, 1);
    EXPECT_EQ(found.version, 101u);
    EXPECT_EQ(found.value, -4);
    EXPECT_EQ(found.maxPlayers, 4);
    EXPECT_EQ(found.players, 1);
    EXPECT_EQ(found.mapIndex, 2);
    EXPECT_EQ(found.password[0], '\0');
    EXPECT_EQ(found.address, kit::Loopback(host->transport->GetLocalPort()));
    EXPECT_EQ(found.id, FoundGameId(found.address));
    EXPECT_EQ(subscriber.log.back(), "added " + std::to_string(found.id));

    // Not accepting: no answer; the entry ages out once.
    host->accepting = 0;
    subscriber.log.clear();
    // 200 steps of 20 ticks are 4000, past the 3000-tick limit. The log then shows a single
    // removal and no new listing.
    for (int frame = 0; frame < 200; ++frame) Step(host, kit::kFrameTicks);
    EXPECT_EQ(Lobby().GetFoundGameCount(), 0);
    EXPECT_EQ(subscriber.log, (std::vector<std::string>{"removed " + std::to_string(found.id)}));
    nwNetwork::Destroy(host->handle);
}

TEST_F(Discovery, AStrangersRequestGetsTheReplyOnlyFromAnAcceptingNetwork) {
    nwNetwork* host = Host(1);
    ASSERT_NE(host, nullptr);
    Lobby().HostGame(1);
    kit::RawPeer peer;
    const auto request = kit::DatagramBuilder().Marker().Connectionless(9, host->CheckValue(9), 32, {}).Done();
    ASSERT_TRUE(peer.SendTo(host->transport->GetLocalPort(), request));
    // Loopback delivery need not be immediate, so the host is polled until the reply shows up. The
    // refusal below has no event to wait for and gives the host 20 updates instead.
    ASSERT_TRUE(kit::WaitUntil([&] {
        host->Update(0);
        return !peer.ReceiveAll().empty();
    }));
    host->accepting = 0;
    ASSERT_TRUE(peer.SendTo(host->transport->GetLocalPort(), request));
    for (int i = 0; i < 20; ++i) host->Update(0);
    EXPECT_TRUE(peer.ReceiveAll().empty());
    nwNetwork::Destroy(host->handle);
}

TEST_F(Discovery, HostileRepliesAddNoMoreThanTheirShare) {
    Lobby().StartSearch();
    const std::vector<uint8_t> body = ReplyBody("Host", 101, 2, 1);
    // Tries each proper prefix, from empty to one byte short, so the data ends at every possible
    // byte of the body.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        Reply(kit::Loopback(1000), std::vector<uint8_t>(body.begin(), body.begin() + long(cut)));
    }
    EXPECT_EQ(Lobby().GetFoundGameCount(), 0) << "a reply cut short adds nothing";
    Reply(kit::Loopback(1000), ReplyBody("Host", 102, 2, 1));
    EXPECT_EQ(Lobby().GetFoundGameCount(), 0) << "another version";

    // 200 different senders give 200 ids, of which the first 100 are listed. The first sender is
    // among them, so its replay below finds an existing entry even though the list is full.
    for (int i = 0; i < 200; ++i) Reply(nwAddress::Udp(127, 0, uint8_t(i / 250), uint8_t(2 + i % 250), 9876), body);
    EXPECT_EQ(Lobby().GetFoundGameCount(), 100) << "forged senders fill the list and no more";
    Reply(nwAddress::Udp(127, 0, 0, 2, 9876), body);
    EXPECT_EQ(Lobby().GetFoundGameCount(), 100) << "a replay refreshes its entry";

    Lobby().Update(3001);
    EXPECT_EQ(Lobby().GetFoundGameCount(), 0);
    Reply(nwAddress::Udp(127, 0, 0, 2, 9876), body);
    ASSERT_EQ(Lobby().GetFoundGameCount(), 1) << "replayed after removal: listed again";
    nwLobbyGame game;
    Lobby().GetFoundGame(0, &game);
    EXPECT_EQ(game.age, 0u);

    // A sender not yet listed puts this game at index 1. Its 300-character name is cut to 19, the
    // same length a hosted game's name keeps.
    Reply(kit::Loopback(1001), ReplyBody(std::string(300, 'x').c_str(), 101, 2, 1));
    Lobby().GetFoundGame(1, &game);
    EXPECT_EQ(std::string(game.name), std::string(19, 'x'));
}

TEST_F(Discovery, ASearchNeverEndsTheSessionsNetwork) {
    nwNetwork* host = Host(1);
    ASSERT_NE(host, nullptr);
    Lobby().StartSearch();
    const uint32_t discovery = CurrentNetworkHandle;
    // Joining makes a second network and moves CurrentNetworkHandle to it. A StopSearch that went
    // by the current handle would end the session instead of the search.
    ASSERT_TRUE(JoinNetworkGame(false, kit::Loopback(host->transport->GetLocalPort()), ""));
    const uint32_t session = CurrentNetworkHandle;
    EXPECT_NE(session, discovery);
    Lobby().StopSearch();
    EXPECT_EQ(CurrentNetworkHandle, session);
    EXPECT_NE(nwGetConnection(ServerConnectionHandle), nullptr) << "the session survives the end of the search";

    Lobby().StartSearch();  // while the session runs: nothing replaced, nothing sent
    EXPECT_EQ(CurrentNetworkHandle, session);
    EXPECT_EQ(Lobby().discoveryNetwork, 0u);
    // Setting the mode to none ends the joined network; the host was created by the test and has
    // to be destroyed by hand.
    nwSetNetMode(kNetModeNone);
    EXPECT_EQ(nwGetNetwork(session), nullptr);
    nwNetwork::Destroy(host->handle);
}

TEST_F(Discovery, SelectingAFoundGameCopiesItAndABadIndexChangesNothing) {
    Lobby().StartSearch();
    nwLobbyGame game = Game(44);
    game.players = 3;
    Lobby().AddFoundGame(game);
    Lobby().SelectFoundGame(1);
    Lobby().SelectFoundGame(-1);
    EXPECT_EQ(Lobby().selectedGame, -1);
    EXPECT_EQ(Lobby().inGame, 0u);
    Lobby().SelectFoundGame(0);
    EXPECT_EQ(Lobby().selectedGame, 0);
    EXPECT_EQ(Lobby().inGame, 1u);
    EXPECT_EQ(Lobby().currentGame.id, 44u);
    EXPECT_EQ(Lobby().currentGame.players, 3);
    EXPECT_EQ(Lobby().state, 0u);
    Lobby().Start();
    EXPECT_EQ(Lobby().state, 2u);
}

// Broadcasts and fixed ports inside a network namespace the test makes.
class DiscoveryNamespace : public Discovery {
protected:
    // The skip comes before the base SetUp, yet googletest still calls TearDown; config is then
    // null, which delete accepts.
    void SetUp() override {
        if (!kit::InNetworkNamespace()) GTEST_SKIP() << "runs inside its own network namespace";
        Discovery::SetUp();
    }
};

TEST_F(DiscoveryNamespace, ALoopbackBroadcastFindsTheHostAndTheDefaultTargetHasNoRoute) {
    nwNetwork* host = Host(1);
    ASSERT_NE(host, nullptr);
    Lobby().HostGame(1);
    const uint16_t port = host->transport->GetLocalPort();
    SetTargets({nwAddress::Udp(127, 255, 255, 255, port)});
    Lobby().StartSearch();
    Step(host, kit::kFrameTicks);
    ASSERT_EQ(Lobby().GetFoundGameCount(), 1);
    nwLobbyGame found;
    Lobby().GetFoundGame(0, &found);
    EXPECT_EQ(found.address.HostPort(), port);

    cRegistryKey key("Network");
    ASSERT_TRUE(key.WriteBinary("DiscoveryTargets", "", 0));  // another size: the default
    Lobby().StartSearch();
    Step(host, kit::kFrameTicks);
    EXPECT_EQ(Lobby().discoverySendFailures, 1u) << "255.255.255.255 has no route here";
    EXPECT_EQ(Lobby().GetFoundGameCount(), 0);
    EXPECT_NE(nwGetNetwork(Lobby().discoveryNetwork), nullptr);
    nwNetwork::Destroy(host->handle);
}

// Carries the suite above into a namespace, where its SetUp no longer skips. The check for being
// inside already prevents a nested run, and the dot in the filter keeps this suite itself from
// matching. Where no namespace can be made, the test skips with the reason and does not fail.
TEST(DiscoveryNamespaceRun, BroadcastTestsRunInANamespaceOfTheirOwn) {
    if (kit::InNetworkNamespace()) GTEST_SKIP() << "already inside";
    std::string why;
    if (!kit::CanMakeNetworkNamespace(&why)) GTEST_SKIP() << why;
    std::string output;
    EXPECT_EQ(kit::RunInNetworkNamespace("DiscoveryNamespace.*", &output), 0) << output;
}

}  // namespace
