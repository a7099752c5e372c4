// The network session with networks over loopback: options that host and
// join, the clamp of "max_connections", sends on either side, filter bits,
// the peer count and rotation, the server lost from inside the network's
// update, the web address through the launcher seam.
#include "cCore/cBitStream.h"
#include "cCore/cCommandLine.h"
#include "cCore/cGUID.h"
#include "game/data/gcEnumeration.h"
#include "game/data/gcGameGlobals.h"
#include "game/flow/gcGameSession.h"
#include "game/flow/gcPlayer.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConfigBase.h"
#include "network/nwConnection.h"
#include "network/nwLobby.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "network/nwVoice.h"
#include "platform/net/LinkShim.h"
#include "platform/os/WebAddress.h"
#include "tests/game/flow/FlowTestKit.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test here starts without a session, with default seams and players bound to no controller
// or connection, so a host or client found later was made by the test itself. A test only sets a
// command line or calls the host and join functions; TearDown closes whatever is still running.
class SessionNetwork : public FlowTest {
protected:
    nwConfigBase* config = nullptr;

    void SetUp() override {
        FlowTest::SetUp();
        ResetNetworkSeams();
        NetworkSessionFlags = 0;
        SetNetworkTimings();
        // A fixed seed makes the unique words come out the same in each run.
        SeedUniqueWord(7);
        platform::SetNetDestinationGuard(true);
        platform::GetLinkShim().Disable();
        platform::GetLinkShim().Reset();
        // Blocks that arrive on a connection go to the message reader, so both message
        // registrations below must be done before any traffic.
        nwSetBlockSink(nwReadMessages);
        RegisterMessageTypes();
        kit::RegisterTestMessages();
        config = new nwConfigBase();
        config->port = 0;  // hosts bind a port the system picks
        for (int32_t i = 0; i < kPlayerCount; ++i) {
            GetPlayer(i).controller = -1;
            GetPlayer(i).connection = 0;
        }
    }
    void TearDown() override {
        // The order matters: the session ends while the network layer is still up, the layer shuts
        // down next, and the config that hosts take their port from is deleted after both.
        EndNetworkSession();
        nwShutdown();
        delete config;
        NetworkSessionFlags = 0;
        ResetNetworkSeams();
        SetCommandLine(nullptr);
        FlowTest::TearDown();
    }
    // Looks the network up by handle on each call, so it gives null once the session's network is
    // gone instead of a stale pointer.
    static nwNetwork* Current() { return nwGetNetwork(CurrentNetworkHandle); }
};

// One row: the option text, the value expected in MaxConnectionsOption and the number of log lines
// expected.
struct Clamp {
    const char* name;
    const char* value;
    int32_t taken;
    size_t lines;
};
// A number outside 0 to 7 is pulled to the nearer end and logged: -3 gives 0, 12 gives 7. Text
// that is no number counts as 0, which is in range, so it logs nothing.
const Clamp kClamps[] = {
    {"Negative", "-3", 0, 1}, {"TooMany", "12", 7, 1}, {"NotANumber", "x", 0, 0},
    {"Seven", "7", 7, 0},     {"Zero", "0", 0, 0},
};
class MaxConnections : public SessionNetwork, public testing::WithParamInterface<Clamp> {};

TEST_P(MaxConnections, AreClampedToTheSevenClients) {
    kit::CoreLogLines log;
    SetCommandLine(("/max_connections " + std::string(GetParam().value)).c_str());
    StartNetworkFromOptions();
    EXPECT_EQ(MaxConnectionsOption, GetParam().taken);
    EXPECT_EQ(log.lines.size(), GetParam().lines);
    EXPECT_EQ(NetworkSessionFlags, 0u) << "no session without server or connect";
}
INSTANTIATE_TEST_SUITE_P(nwSession, MaxConnections, testing::ValuesIn(kClamps), kit::CaseName());

TEST_F(SessionNetwork, ServerHostsAndWinsOverConnectWithTheModeInAnyCase) {
    // Both roles are asked for at once, and the expected flags below carry the host bit without
    // the client bit.
    SetCommandLine("/server /connect 127.0.0.1 /net_mode INTERNET /max_connections 3");
    StartNetworkFromOptions();
    EXPECT_EQ(NetMode, kNetModeInternet);
    // The mask limits the comparison to the running and role bits, so other session flags may be
    // set without failing the test.
    EXPECT_EQ(NetworkSessionFlags & (NetworkSessionRunning | NetworkSessionHost | NetworkSessionClient),
              NetworkSessionRunning | NetworkSessionHost);
    nwNetwork* host = Current();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->maxConnections, 3);
    EXPECT_EQ(host->accepting, 1);
    EXPECT_EQ(ServerConnectionHandle, 0u);
    EXPECT_TRUE(IsNetworkAuthority());
    nwLobbyGame record;
    GetLobby().GetCurrentGame(&record);
    // The lobby counts players, not connections: 3 clients plus the host make 4 places, and the
    // host alone makes 1 player.
    EXPECT_EQ(record.maxPlayers, 4);
    EXPECT_EQ(record.players, 1);

    // "other" follows "adhoc" on purpose of the check: an unknown mode must give LAN, not the mode
    // of the session before it.
    for (const char* mode : {"lan", "adhoc", "other"}) {
        EndNetworkSession();
        SetCommandLine(("/server /max_connections 0 /net_mode " + std::string(mode)).c_str());
        StartNetworkFromOptions();
        EXPECT_EQ(NetMode, std::string(mode) == "adhoc" ? kNetModeAdHoc : kNetModeLan) << mode;
        EXPECT_EQ(Current(), nullptr) << "max_connections 0: a session without a network";
        EXPECT_TRUE(IsNetworkAuthority());
        EXPECT_NE(NetworkSessionFlags & NetworkSessionRunning, 0u);
    }
}

TEST_F(SessionNetwork, ConnectJoinsTheAddressAndRefusesWhatDoesNotParse) {
    // This peer only listens and never answers, so the client's connection stays in the connecting
    // state until the test changes it by hand.
    kit::RawPeer host;
    {
        kit::CoreLogLines log;
        SetCommandLine("/connect foo");
        StartNetworkFromOptions();
        EXPECT_EQ(NetworkSessionFlags & NetworkSessionRunning, 0u);
        EXPECT_EQ(Current(), nullptr);
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("foo"), std::string::npos);
    }
    // A wanted map is set beforehand so that the join can be seen to clear it; the changed serial
    // shows that a load under way no longer matches.
    game->wantedMap = {0x33, 1};
    const uint32_t serial = game->loadSerial;
    // The option is written with an equals sign here and with a space above; both forms reach the
    // join code.
    SetCommandLine(("/connect=127.0.0.1:" + std::to_string(host.Port())).c_str());
    StartNetworkFromOptions();
    EXPECT_EQ(NetworkSessionFlags & (NetworkSessionRunning | NetworkSessionClient | NetworkSessionHost),
              NetworkSessionRunning | NetworkSessionClient);
    EXPECT_EQ(LocalPlayerNumber, -1);
    EXPECT_FALSE(IsNetworkAuthority());
    EXPECT_EQ(game->wantedMap, cGUID{});
    EXPECT_NE(game->loadSerial, serial);
    nwConnection* server = nwGetConnection(ServerConnectionHandle);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->address, kit::Loopback(host.Port()));
    EXPECT_EQ(server->state, nwConnection::kConnecting);
    EXPECT_TRUE(kit::WaitUntil([&] { return !host.ReceiveAll().empty(); })) << "the request reached the port";

    // A client whose server connection is not open sends nothing.
    kit::TestMsg<kit::kTestEitherWay> message(4);
    SendGameMessage(2, message, 0, 0);
    EXPECT_EQ(server->channels[2].ByteCount(), 0);
    // The state is forced because no acceptance will ever come from the raw peer.
    server->state = nwConnection::kConnected;
    SendGameMessage(2, message, 0, 0);
    // Six bytes are the two-byte message header (6-bit id, 10-bit length) and a four-byte body.
    // The count was 0 before, so the message sent while connecting was dropped, not held back.
    EXPECT_EQ(server->channels[2].ByteCount(), 6) << "open, it queues on the server connection";
}

TEST_F(SessionNetwork, FilterBitsPeerCountsAndTheRotationOverTheHostsConnections) {
    SetMaxConnections(3);
    ASSERT_TRUE(HostNetworkGame());
    nwNetwork* host = Current();
    ASSERT_NE(host, nullptr);
    uint32_t handles[3];
    // The connections are created and accepted directly, without any handshake; nothing in the
    // test needs a peer behind ports 41000 to 41002.
    for (uint16_t i = 0; i < 3; ++i) {
        handles[i] = host->CreateConnection(kit::Loopback(uint16_t(41000 + i)), nullptr);
        ASSERT_TRUE(nwGetConnection(handles[i])->Accept());
    }
    EXPECT_EQ(CountConnectedPeers(), 3);
    // The first argument sets bits and the second clears them: 0x5 from the first call, then 0x2
    // added and 0x4 removed, leaves 0x3 on each connection.
    SetConnectionFilterBits(0x5, 0);
    SetConnectionFilterBits(0x2, 0x4);
    for (uint32_t h : handles) EXPECT_EQ(nwGetConnection(h)->filterMask, 0x3u);

    // Which connections each call flushes: their reliable channels empty out.
    kit::TestMsg<kit::kTestEitherWay> marker(1);
    auto flushed = [&] {
        for (uint32_t h : handles) {
            // Connections removed later in the test resolve to null and are passed over, so the
            // same helper serves both halves.
            if (nwConnection* c = nwGetConnection(h)) c->SendMessage(0, marker, 0);
        }
        SendGameStateToPeers(false);
        std::vector<int> slots;
        for (int i = 0; i < 3; ++i) {
            nwConnection* c = nwGetConnection(handles[i]);
            if (c == nullptr) continue;
            if (c->channels[0].ByteCount() == 0) slots.push_back(i);
            // A marker that was not flushed is wiped here; otherwise it would still be queued in
            // the next round and blur which connections that call served.
            c->channels[0].stream.position = 0;
            std::memset(c->channels[0].buffer, 0, sizeof c->channels[0].buffer);
        }
        return slots;
    };
    // Three clients are spread over two calls, slots 0 and 1 first and slot 2 alone next, and the
    // third call starts again at slot 0.
    EXPECT_EQ(flushed(), (std::vector<int>{0, 1}));
    EXPECT_EQ(flushed(), (std::vector<int>{2}));
    EXPECT_EQ(flushed(), (std::vector<int>{0, 1}));
    UpdateNetworkSession(1);
    nwLobbyGame record;
    GetLobby().GetCurrentGame(&record);
    // Updating the session refreshes the lobby record: three connected peers and the host.
    EXPECT_EQ(record.players, 4);

    // One client: every second call.
    host->RemoveConnection(handles[1]);
    host->RemoveConnection(handles[2]);
    EXPECT_EQ(CountConnectedPeers(), 1);
    std::vector<size_t> counts;
    for (int call = 0; call < 4; ++call) counts.push_back(flushed().size());
    // With one client the turns alternate between nobody and that client, so it still gets the
    // state once in two calls.
    EXPECT_EQ(counts, (std::vector<size_t>{0, 1, 0, 1}));
}

TEST_F(SessionNetwork, AnAcceptedClientIsToldTheHostsHeadsetFlag) {
    SetMaxConnections(1);
    ASSERT_TRUE(HostNetworkGame());
    nwNetwork* host = Current();
    ASSERT_NE(host, nullptr);
    ResetVoice();
    // The flag is set before the peer connects, since the host reports it as part of accepting a
    // client.
    SetVoiceHeadset(1);
    nwMsgVoiceUpdateStatus expected;
    expected.kind = nwMsgVoiceUpdateStatus::kHeadset;
    expected.a = 1;
    uint8_t buffer[64] = {};
    cBitStream stream(buffer, sizeof buffer);
    expected.Write(stream, 0, nwAddress{}, 0);
    // The framed message: 6-bit id, 10-bit length, the body.
    const uint32_t length = uint32_t(stream.position + 7) / 8;
    // The low two length bits sit above the id in the first byte and the rest fill the second. A
    // length of 5 puts 1 in the top two bits, adding 0x40 to the id, and 1 in the second byte.
    std::vector<uint8_t> framed = {uint8_t(nwMsgVoiceUpdateStatus::kId | (length & 3) << 6), uint8_t(length >> 2)};
    framed.insert(framed.end(), buffer, buffer + length);

    kit::RawPeer peer;
    // The host itself supplies the check value for the number 5 that the request carries, so the
    // two agree.
    ASSERT_TRUE(peer.SendTo(host->transport->GetLocalPort(),
                            kit::DatagramBuilder().Marker().ConnectRequest(5, host->CheckValue(5), "").Done()));
    std::vector<std::vector<uint8_t>> blocks;
    // Nothing runs the host in the background: each pass updates it, flushes its replies and
    // drains the peer until a status block turns up.
    ASSERT_TRUE(kit::WaitUntil([&] {
        host->Update(1);
        host->FlushAll();
        for (const auto& datagram : peer.ReceiveAll()) {
            for (const kit::DecodedChunk& chunk : kit::DecodeDatagram(datagram)) {
                if (chunk.type == kChunkBlock0 + kStatusChannel) blocks.push_back(chunk.bytes);
            }
        }
        return !blocks.empty();
    }));
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_GE(blocks[0].size(), framed.size());
    // Only the tail is compared, because other bytes may come before the message in the block. The
    // size check above keeps the iterator from running past the beginning.
    EXPECT_EQ(std::vector<uint8_t>(blocks[0].end() - long(framed.size()), blocks[0].end()), framed)
        << "after the acceptance, kind 3 from player 0 with the flag, on the status channel";
    ResetVoice();
}

bool launched = false;
std::vector<std::string> launchArguments;
// Stands in for the program launcher and starts nothing. It copies the null-terminated argument
// list into globals, where the test can read it, and returns true so the caller reports success.
bool RecordLaunch(const char* const* arguments) {
    launched = true;
    launchArguments.clear();
    for (const char* const* a = arguments; *a != nullptr; ++a) launchArguments.push_back(*a);
    return true;
}

TEST_F(SessionNetwork, AWebAddressIsHandedAsOneArgumentOrNotAtAll) {
    platform::SetProgramLauncher(RecordLaunch);
    EXPECT_TRUE(OpenWebAddress("https://example.org/a?b=c"));
    EXPECT_TRUE(launched);
    // The program comes first and the whole address second, so characters such as ? and = are not
    // split or changed.
    ASSERT_EQ(launchArguments.size(), 2u);
    EXPECT_EQ(launchArguments[1], "https://example.org/a?b=c");
    for (const char* refused : {"file:///etc/passwd", "http://a b", "", "; rm -rf /"}) {
        // The flag is still true from the accepted address, so it is cleared before each refusal.
        launched = false;
        EXPECT_FALSE(OpenWebAddress(refused)) << refused;
        EXPECT_FALSE(launched) << refused;
    }
    platform::SetProgramLauncher(nullptr);
}

TEST_F(SessionNetwork, ServiceStatus) {
    char text[16] = {};
    GetNetworkStatusText(text, sizeof text);
    EXPECT_STREQ(text, "Disconnected");
    // A leftover error is planted to show that signing in clears it.
    NetworkErrorCode = 4;
    WaitForNetworkSignIn();
    EXPECT_TRUE(IsNetworkSignedIn());
    EXPECT_EQ(NetworkErrorCode, 0u);
    GetNetworkStatusText(text, sizeof text);
    EXPECT_STREQ(text, "Connected");
    nwSetServiceFlag();
    EXPECT_TRUE(GetNetworkServiceFlag());
    nwSignOut();
    EXPECT_TRUE(IsNetworkSignedOut());
    EXPECT_FALSE(GetNetworkServiceFlag());
    // The buffer still holds "Connected" here, so an empty result proves that the call wrote to
    // it.
    GetEmptyNetworkText(text, sizeof text);
    EXPECT_STREQ(text, "");
}

TEST_F(SessionNetwork, TheServerLostEndsTheSessionFromInsideTheUpdateAndReportsOnce) {
    // The connection errors read at the end come from the game globals, so they must exist.
    if (GetGameGlobals() == nullptr) CreateGameGlobals();
    trace.Mark(game->GetEvent(gcGame::OnConnectionError), 1);
    // The host lives in table entry 1 of this process.
    const uint32_t hostHandle = nwNetwork::Create(nwAddress::kKindUdp, 0, 101, 1, 16384, 1);
    nwNetwork* host = nwGetNetwork(hostHandle);
    ASSERT_NE(host, nullptr);
    host->StartHosting("", nullptr, nullptr, nullptr);
    nwSetNetMode(kNetModeLan);
    ASSERT_TRUE(JoinNetworkGame(false, kit::Loopback(host->transport->GetLocalPort()), ""));
    int32_t established = 0;
    // The callback captures nothing, so it reaches the local count through a static pointer, set
    // anew on each run.
    static int32_t* counter = nullptr;
    counter = &established;
    NetworkConnectionEstablishedCallback = [] { ++*counter; };
    ASSERT_TRUE(kit::WaitUntil([&] {
        UpdateNetworkSession(1);
        // Client and host share this thread, so each pass drives both: the session update for the
        // client, the explicit calls for the host.
        if (nwNetwork* h = nwGetNetwork(hostHandle)) {
            h->Update(1);
            h->FlushAll();
        }
        return NetworkSessionServices().isConnectedToServer();
    }));
    EXPECT_EQ(established, 1);
    // Cleared before the local count goes out of scope, as a later call would write through a
    // dangling pointer.
    NetworkConnectionEstablishedCallback = nullptr;

    nwNetwork::Destroy(hostHandle);  // its disconnect reaches the client
    // Only the client is updated now; the running bit drops when its own update handles the
    // disconnect.
    ASSERT_TRUE(kit::WaitUntil([&] {
        UpdateNetworkSession(1);
        return (NetworkSessionFlags & NetworkSessionRunning) == 0;
    }));
    EXPECT_EQ(trace.Order(), "1") << "OnConnectionError ran once";
    EXPECT_EQ(trace.first->value, -1.0f);
    EXPECT_EQ(Current(), nullptr);
    EXPECT_EQ(ServerConnectionHandle, 0u);
    EXPECT_EQ(LocalPlayerNumber, 0);
    UpdateNetworkSession(1);  // the next frame runs without a session
    EXPECT_EQ(trace.Order(), "1");

    const gcEnumeration* errors = gcEnumeration::Cast(GetGameGlobals()->connectionErrorsEnumeration.Get());
    ASSERT_NE(errors, nullptr);
    // A known close code gives the enumeration entry at that index, while 11 gives a key of 0 and
    // 99 an entry without a container.
    EXPECT_EQ(ConnectionErrorEntry(kCloseDisconnected).key, errors->GetEntryRef(int32_t(kCloseDisconnected)).key);
    EXPECT_EQ(ConnectionErrorEntry(11).key, 0u);
    EXPECT_EQ(ConnectionErrorEntry(99).container.Get(), nullptr);
}

}  // namespace
