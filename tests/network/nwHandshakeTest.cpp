// The handshake over loopback: a hosting network in table entry 0, a client
// network in entry 1 or a raw peer; the request's outcomes, the client's
// resends and time-out, a lost acceptance, spoofed rejects, hostile requests
// and connectionless chunks, and the exact bytes of requests and rejects.
#include "cCore/cGUID.h"
#include "cCore/cRegistryKey.h"
#include "game/flow/gcGameSession.h"
#include "network/nwConnection.h"
#include "network/nwLobby.h"
#include "network/nwMsgConnectionAccepted.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "platform/net/LinkShim.h"
#include "tests/kit/TempFolder.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::DatagramBuilder;
using kit::DecodeDatagram;
using kit::Loopback;

struct Closed {
    uint32_t handle;
    uint32_t reason;
};
// The network takes plain function pointers with no context argument, so the callbacks record into
// file-scope variables. SetUp resets them for each test.
std::vector<Closed> closedLog;
void RecordClosed(uint32_t handle, uint32_t reason) {
    closedLog.push_back({handle, reason});
}

bool filterAnswer = true;
bool Filter(const nwAddress&) {
    return filterAnswer;
}
std::vector<uint32_t> acceptedLog;
void RecordAccepted(uint32_t handle) {
    acceptedLog.push_back(handle);
}
int32_t established = 0;
void CountEstablished() {
    ++established;
}

class Handshake : public kit::NetTest {
protected:
    void SetUp() override {
        kit::NetTest::SetUp();
        nwSetBlockSink(nwReadMessages);
        RegisterMessageTypes();
        kit::RegisterTestMessages();
        closedLog.clear();
        acceptedLog.clear();
        filterAnswer = true;
        established = 0;
        NetworkConnectionEstablishedCallback = CountEstablished;
    }
    void TearDown() override {
        // Cleared so that a connection made in a later test of another fixture does not call into
        // this file's counter.
        NetworkConnectionEstablishedCallback = nullptr;
        ServerConnectionHandle = 0;
        kit::NetTest::TearDown();
    }

    // Builds a host in table entry 0 with version 101 and starts hosting at once. The result is
    // null if the network cannot be created. A queue capacity of 0 still creates the network, but
    // accepting a connection on it then fails, which the QueuesFail case uses.
    static nwNetwork* Host(int32_t slots = 4, uint32_t queueCapacity = 16384, const char* password = "") {
        nwNetwork* host = nwGetNetwork(nwNetwork::Create(nwAddress::kKindUdp, 0, 101, slots, queueCapacity, 0));
        if (host != nullptr) host->StartHosting(password, Filter, RecordAccepted, RecordClosed);
        return host;
    }
    // Uses table entry 1, so it can live beside the host, and has a single connection slot.
    // Another version than 101 changes the check value in its requests.
    static nwNetwork* Client(uint32_t version = 101) {
        return nwGetNetwork(nwNetwork::Create(nwAddress::kKindUdp, 0, version, 1, 16384, 1));
    }
    static uint16_t PortOf(const nwNetwork* network) { return network->transport->GetLocalPort(); }
    // Frames of both networks: updates, then the host's flush (its acceptance).
    static void Run(nwNetwork* host, nwNetwork* client, int32_t frames, uint32_t ticks = kit::kFrameTicks) {
        // Handles are kept instead of pointers and looked up again in each frame, so a network
        // that disappears during an update is skipped. The host may be null; the client may not.
        // Within a frame the host updates and flushes first, so its answer can be read by the
        // client's update that follows.
        const uint32_t hostHandle = host != nullptr ? host->handle : 0, clientHandle = client->handle;
        for (int32_t i = 0; i < frames; ++i) {
            if (nwNetwork* h = nwGetNetwork(hostHandle)) {
                h->Update(ticks);
                h->FlushAll();
            }
            if (nwNetwork* c = nwGetNetwork(clientHandle)) {
                c->Update(ticks);
                c->FlushAll();
            }
        }
    }
};

struct RequestCase {
    const char* name;
    const char* hostPassword;
    const char* clientPassword;
    uint32_t clientVersion;
    bool filter;
    bool slotsTaken;
    uint32_t hostQueues;
    uint32_t reason;  // 0: accepted
};
// In the second row the passwords share their first seven characters, "secret1", and differ only
// in the eighth, which is not compared. Upper and lower case do count, and a host with an empty
// password refuses a client that sends one.
const RequestCase kRequests[] = {
    {"Accepted", "", "", 101, true, false, 16384, 0},
    {"PasswordWithCaseAndSevenKept", "secret12", "secret1X", 101, true, false, 16384, 0},
    {"PasswordDiffersInCase", "Secret", "secret", 101, true, false, 16384, kCloseBadPassword},
    {"AnyPasswordToAnEmptyOne", "", "x", 101, true, false, 16384, kCloseBadPassword},
    {"OtherVersion", "", "", 102, true, false, 16384, kCloseBadCheck},
    {"Filtered", "", "", 101, false, false, 16384, kCloseFiltered},
    {"EverySlotTaken", "", "", 101, true, true, 16384, kCloseNoSlot},
    {"QueuesFail", "", "", 101, true, false, 0, kCloseCannotAccept},
};
class RequestOutcome : public Handshake, public testing::WithParamInterface<RequestCase> {};

TEST_P(RequestOutcome, AcceptsOrRejectsWithTheReason) {
    const RequestCase& c = GetParam();
    nwNetwork* host = Host(1, c.hostQueues, c.hostPassword);
    nwNetwork* client = Client(c.clientVersion);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(client, nullptr);
    filterAnswer = c.filter;
    // The host has one slot, and this connection from an unrelated address fills it before the
    // request arrives.
    if (c.slotsTaken) ASSERT_TRUE(nwGetConnection(host->CreateConnection(Loopback(1), nullptr))->Accept());
    const uint32_t connection =
        nwConnectToHost(client->handle, Loopback(PortOf(host)), c.clientPassword, false, RecordClosed);
    ASSERT_NE(connection, 0u);
    ServerConnectionHandle = connection;
    // The connection exists and is still connecting before any network has been updated. The
    // answer can only arrive through Run.
    EXPECT_EQ(nwGetConnection(connection)->state, nwConnection::kConnecting);
    Run(host, client, 10);
    if (c.reason == 0) {
        ASSERT_NE(nwGetConnection(connection), nullptr);
        EXPECT_EQ(nwGetConnection(connection)->state, nwConnection::kConnected);
        EXPECT_EQ(established, 1);
        ASSERT_EQ(acceptedLog.size(), 1u);
        EXPECT_EQ(nwGetConnection(acceptedLog[0])->state, nwConnection::kConnected);
        EXPECT_TRUE(closedLog.empty());
        return;
    }
    // After a refusal the handle must no longer resolve, and the close callback must have run
    // exactly once with the host's reason.
    EXPECT_EQ(nwGetConnection(connection), nullptr) << "the refused connection is removed";
    ASSERT_EQ(closedLog.size(), 1u);
    EXPECT_EQ(closedLog[0].handle, connection);
    EXPECT_EQ(closedLog[0].reason, c.reason);
    EXPECT_TRUE(acceptedLog.empty());
    EXPECT_EQ(established, 0);
    const int32_t expectedLeft = c.slotsTaken ? 1 : 0;
    int32_t left = 0;
    // Counts occupied slots directly. Only the connection made by the test itself may remain, so a
    // host that created a record and then refused must have removed it again.
    for (int32_t i = 0; i < host->maxConnections; ++i) left += host->connections[i] != nullptr;
    EXPECT_EQ(left, expectedLeft) << "no connection record survives a refusal";
}
INSTANTIATE_TEST_SUITE_P(nwHandshake, RequestOutcome, testing::ValuesIn(kRequests), kit::CaseName());

// Two requests are dropped without an answer: one while the host is not accepting, one from an
// address that already has a connection. Both raise the same Ignored counter, so waiting for 1 and
// then 2 shows that each datagram was really processed before the checks run.
TEST_F(Handshake, RequestsThatAreNotAnsweredNotAcceptingOrFromALiveAddress) {
    nwNetwork* host = Host(2);
    ASSERT_NE(host, nullptr);
    kit::RawPeer peer;
    const std::vector<uint8_t> request =
        DatagramBuilder().Marker().ConnectRequest(5, host->CheckValue(5), "").Done();

    host->accepting = 0;
    ASSERT_TRUE(peer.SendTo(PortOf(host), request));
    kit::WaitUntil([&] { host->Update(1); return host->chunkDrops[uint32_t(nwChunkDrop::Ignored)] == 1; });
    EXPECT_EQ(host->GetConnectionHandle(0), 0u);

    host->accepting = 1;
    const uint32_t live = host->CreateConnection(peer.Address(), nullptr);
    ASSERT_TRUE(nwGetConnection(live)->Accept());
    // Sends what accepting queued and empties the peer's socket. Without this the acceptance could
    // be mistaken below for an answer to the repeated request.
    host->FlushAll();
    peer.ReceiveAll();
    ASSERT_TRUE(peer.SendTo(PortOf(host), request));
    kit::WaitUntil([&] { host->Update(1); return host->chunkDrops[uint32_t(nwChunkDrop::Ignored)] == 2; });
    EXPECT_EQ(host->GetConnectionHandle(1), 0u) << "nothing created";
    EXPECT_TRUE(peer.ReceiveAll().empty()) << "nothing sent";
    EXPECT_TRUE(acceptedLog.empty());
}

TEST_F(Handshake, ThroughTheLocalLobbyNoConnectionOpensAndHostingIsNotAdvertised) {
    nwNetwork* client = Client();
    ASSERT_NE(client, nullptr);
    kit::RawPeer host;
    // A non-zero value is planted so that the 0 expected below proves the call reset it.
    NetworkErrorCode = 5;
    // The fourth argument selects the route through the local lobby. It yields handle 0, and the
    // connection's slot is empty again afterwards.
    EXPECT_EQ(nwConnectToHost(client->handle, host.Address(), "", true, RecordClosed), 0u);
    EXPECT_EQ(NetworkErrorCode, 0u);
    EXPECT_EQ(client->GetConnectionHandle(0), 0u) << "the connection is removed";
    EXPECT_TRUE(host.ReceiveAll().empty()) << "no request goes out";
    EXPECT_FALSE(GetLobby().StartLobbyHosting(client->handle));
}

TEST_F(Handshake, AHostThatNeverAnswersGetsARequestEvery241TicksUntilTheTimeOut) {
    kit::RawPeer silent;
    nwNetwork* client = Client();
    ASSERT_NE(client, nullptr);
    const uint32_t connection = nwConnectToHost(client->handle, silent.Address(), "", false, RecordClosed);
    ASSERT_NE(connection, 0u);
    std::vector<uint32_t> requestTicks;
    uint32_t tick = 0;
    auto collect = [&] {
        for (const auto& datagram : silent.ReceiveAll()) {
            // The first byte is the marker, and the low four bits of the second are the type of
            // the first chunk. The size test keeps a datagram of one byte from being read past its
            // end.
            if (datagram.size() > 1 && (datagram[1] & 0xF) == kChunkConnectRequest) requestTicks.push_back(tick);
        }
    };
    // The first request is sent by nwConnectToHost itself, so it is collected before time moves
    // and noted at tick 0.
    collect();
    // One tick per update lets each request be tied to its exact tick. The bound of 7000 only ends
    // the loop if the time-out never comes.
    while (closedLog.empty() && tick < 7000) {
        ++tick;
        client->Update(1);
        collect();
    }
    ASSERT_EQ(closedLog.size(), 1u);
    EXPECT_EQ(closedLog[0].reason, kCloseTimedOut);
    // The connection survives the tick on which the limit is reached and closes on the next one.
    EXPECT_EQ(tick, nwConnectionTimeoutTicks + 1);
    ASSERT_EQ(requestTicks.size(), 25u);
    // The 25 requests fall on ticks 0, 241, 482 and so on, the last on 241 * 24 = 5784.
    for (size_t i = 0; i < requestTicks.size(); ++i) EXPECT_EQ(requestTicks[i], 241u * i) << i;
}

TEST_F(Handshake, ALostAcceptanceIsResentAt240AndTheClientConnectsOnce) {
    nwNetwork* host = Host(1);
    nwNetwork* client = Client();
    const uint32_t connection = nwConnectToHost(client->handle, Loopback(PortOf(host)), "", false, RecordClosed);
    ServerConnectionHandle = connection;
    // The host is updated but not flushed, so the request is accepted while the acceptance stays
    // queued until the shim is set to drop it.
    kit::WaitUntil([&] { host->Update(0); return !acceptedLog.empty(); });
    ASSERT_EQ(acceptedLog.size(), 1u);
    // Everything is lost until the host's first resend has gone out at 240.
    platform::LinkShimSettings dropAll;
    dropAll.drop = 1.0;
    platform::LinkShim& shim = platform::GetLinkShim();
    shim.Enable(dropAll);
    shim.SetRecording(true);
    host->FlushAll();
    // The shim records a datagram even when it drops it, which is how lost sends can be counted.
    // The record is then cleared so that this first send is not taken for a resend.
    ASSERT_EQ(shim.Recorded().size(), 1u);
    shim.ClearRecorded();
    std::vector<uint32_t> resends;
    for (uint32_t tick = 1; tick <= 1200 && established == 0; ++tick) {
        host->Update(1);
        host->FlushAll();
        for (const auto& sent : shim.Recorded()) {
            for (const auto& chunk : DecodeDatagram(sent.bytes)) {
                // The acceptance travels in a block of channel 2, so each such chunk after the
                // first send is a resend.
                if (chunk.type == kChunkBlock2) resends.push_back(tick);
            }
        }
        shim.ClearRecorded();
        // Dropping ends after the host's resend at 240 has been lost and before the client's
        // update in the same pass. The client's own repeat at 241 therefore gets through and is
        // ignored, and the host's resend at 480 is the first acceptance to arrive. Moving this
        // line above the host's flush would let the first resend through.
        if (tick == nwResendIntervalTicks) shim.Disable();
        client->Update(1);
    }
    shim.SetRecording(false);
    ASSERT_EQ(resends.size(), 2u);
    const uint32_t resentAt = resends[0];
    EXPECT_EQ(resends[1], 2 * nwResendIntervalTicks);
    EXPECT_EQ(resentAt, nwResendIntervalTicks);
    EXPECT_EQ(established, 1);
    EXPECT_EQ(nwGetConnection(connection)->state, nwConnection::kConnected);
    EXPECT_EQ(acceptedLog.size(), 1u) << "the client's repeated request at 241 is ignored";
    EXPECT_EQ(host->chunkDrops[uint32_t(nwChunkDrop::Ignored)], 1u);
    // Further frames give late or repeated acceptances time to arrive. None of them may count as a
    // second connection.
    Run(host, client, 20);
    EXPECT_EQ(established, 1) << "state 2 is reached once";
    EXPECT_TRUE(closedLog.empty());
}

TEST_F(Handshake, SpoofedRejectsCloseOnlyARequestingConnection) {
    nwNetwork* host = Host(1);
    nwNetwork* client = Client();
    const uint32_t connection = nwConnectToHost(client->handle, Loopback(PortOf(host)), "", false, RecordClosed);
    Run(host, client, 5);
    ASSERT_EQ(nwGetConnection(connection)->state, nwConnection::kConnected);
    // The forged rejects carry the host's real address and port, so the sender's address cannot be
    // what gets them ignored. The connection's state is.
    const platform::UdpEndpoint hostEndpoint{{127, 0, 0, 1}, PortOf(host)};
    for (int32_t reason : {0, 2, 99}) {
        const auto datagram = DatagramBuilder().Marker().Reject(reason).Done();
        platform::GetLinkShim().QueueReceive(PortOf(client), hostEndpoint, datagram.data(), datagram.size());
        client->Update(1);
        EXPECT_EQ(nwGetConnection(connection)->state, nwConnection::kConnected) << reason;
    }
    EXPECT_TRUE(closedLog.empty());

    // While still asking, a reject closes it; a reason outside 1..5 becomes 3, with a line.
    for (int32_t reason : {0, 99, 4}) {
        closedLog.clear();
        kit::RawPeer silent;
        // Each pass needs a connection that is still asking, so the client is rebuilt and pointed
        // at a peer that never answers. The only reject it can get is the injected one.
        nwNetwork::Destroy(client->handle);
        client = Client();
        const uint32_t asking = nwConnectToHost(client->handle, silent.Address(), "", false, RecordClosed);
        // Created after the request is sent, so it holds only lines caused by the reject.
        kit::CoreLogLines log;
        const auto datagram = DatagramBuilder().Marker().Reject(reason).Done();
        platform::GetLinkShim().QueueReceive(PortOf(client), {{127, 0, 0, 1}, silent.Port()}, datagram.data(),
                                             datagram.size());
        client->Update(1);
        ASSERT_EQ(closedLog.size(), 1u) << reason;
        EXPECT_EQ(closedLog[0].handle, asking);
        // 4 lies within 1..5 and is passed on unchanged without a line. 0 and 99 lie outside and
        // both arrive as kCloseCannotAccept.
        EXPECT_EQ(closedLog[0].reason, reason == 4 ? 4u : kCloseCannotAccept) << reason;
        EXPECT_EQ(log.lines.size(), reason == 4 ? 0u : 1u) << reason;
    }
}

TEST_F(Handshake, HostileRequestsAndConnectionlessChunksGetOnlyThePartsAnswers) {
    nwNetwork* host = Host(4);
    ASSERT_NE(host, nullptr);
    const uint16_t port = PortOf(host);
    platform::LinkShim& shim = platform::GetLinkShim();
    shim.SetRecording(true);
    auto from = [](uint8_t last) { return platform::UdpEndpoint{{127, 0, 0, last}, 4000}; };
    // Places the datagram in the host's queue and processes it in the same call, so the checks
    // that follow need no waiting.
    auto deliver = [&](const std::vector<uint8_t>& datagram, uint8_t last) {
        shim.QueueReceive(port, from(last), datagram.data(), datagram.size());
        host->Update(1);
    };
    // Returns the reasons of the rejects sent to one address, then clears the whole record,
    // whoever the datagrams went to. A call therefore sees only what was sent since the one
    // before.
    auto rejectsTo = [&](uint8_t last) {
        std::vector<uint32_t> reasons;
        for (const auto& sent : shim.Recorded()) {
            if (!(sent.peer == from(last))) continue;
            for (const auto& chunk : DecodeDatagram(sent.bytes)) {
                if (chunk.type == kChunkReject) reasons.push_back(chunk.value);
            }
        }
        shim.ClearRecorded();
        return reasons;
    };

    // Every cut of a valid request is refused with reason 1 (the whole one is accepted below).
    const auto request = DatagramBuilder().Marker().ConnectRequest(77, host->CheckValue(77), "pw").Done();
    // Hosting is started again with a password, since the Host helper began with an empty one. The
    // request built above is already valid for it: the check value is computed from the nonce
    // without the password.
    host->StartHosting("pw", Filter, RecordAccepted, RecordClosed);
    // A cut that loses only part of the password is refused with the same reason as one that loses
    // the check. It is not reported as a wrong password.
    for (size_t cut = 1; cut < request.size(); ++cut) {
        deliver(std::vector<uint8_t>(request.begin(), request.begin() + long(cut)), 2);
        const auto reasons = rejectsTo(2);
        if (cut == 1) {
            EXPECT_TRUE(reasons.empty()) << "a marker alone holds no chunk";
        } else {
            EXPECT_EQ(reasons, std::vector<uint32_t>{kCloseBadCheck}) << cut;
        }
    }
    // A wrong check: reason 1.
    deliver(DatagramBuilder().Marker().ConnectRequest(77, host->CheckValue(77) ^ 1, "pw").Done(), 2);
    EXPECT_EQ(rejectsTo(2), std::vector<uint32_t>{kCloseBadCheck});
    EXPECT_TRUE(acceptedLog.empty());

    // Valid requests from 127.0.0.2 to .9 fill the four slots, then reason 4.
    for (uint8_t last = 2; last <= 9; ++last) {
        // The same bytes are sent from each address. Neither the nonce nor the check depends on
        // the sender, so every copy is valid, and addresses 2 to 5 take the four slots.
        deliver(request, last);
        const auto reasons = rejectsTo(last);
        if (last <= 5) {
            EXPECT_TRUE(reasons.empty()) << int(last);
        } else {
            EXPECT_EQ(reasons, std::vector<uint32_t>{kCloseNoSlot}) << int(last);
        }
    }
    EXPECT_EQ(acceptedLog.size(), 4u);
    // Replayed requests from accepted addresses: nothing created or answered.
    for (uint8_t last = 2; last <= 5; ++last) deliver(request, last);
    EXPECT_EQ(acceptedLog.size(), 4u);
    for (uint8_t last = 2; last <= 5; ++last) EXPECT_TRUE(rejectsTo(last).empty());

    // Connectionless chunks cut at every length, or with a wrong check: never answered.
    const auto connectionless = DatagramBuilder()
                                    .Marker()
                                    .Connectionless(9, host->CheckValue(9), kit::kTestConnectionless, {1, 2, 3})
                                    .Done();
    for (size_t cut = 1; cut < connectionless.size(); ++cut) {
        deliver(std::vector<uint8_t>(connectionless.begin(), connectionless.begin() + long(cut)), 12);
    }
    // The message itself is whole here and only the check is off by one, so it must be dropped
    // before the message is read.
    deliver(DatagramBuilder().Marker().Connectionless(9, host->CheckValue(9) + 1, kit::kTestConnectionless, {}).Done(),
            12);
    EXPECT_EQ(kit::TestMsgApplied[kit::kTestConnectionless], 0u);
    EXPECT_TRUE(rejectsTo(12).empty());
    deliver(connectionless, 12);
    EXPECT_EQ(kit::TestMsgApplied[kit::kTestConnectionless], 1u);
    EXPECT_EQ(kit::TestMsgLastBody[kit::kTestConnectionless], 3u);
    // Counted: the cut and wrong requests; the connectionless chunks cut
    // before the end of their check (bytes 2 to 9) and the wrong one; those
    // cut inside the message.
    EXPECT_EQ(host->chunkDrops[uint32_t(nwChunkDrop::BadCheck)], (request.size() - 2) + 1 + 8 + 1);
    // Cuts from 10 bytes up to size - 1 keep the whole check and end inside the message, which
    // makes size - 10 of them.
    EXPECT_EQ(host->messageDrops[uint32_t(nwMsgDrop::Cut)], connectionless.size() - 10);
    shim.SetRecording(false);
}

// An independent reader of the datagram's bits, least significant first.
uint64_t Bits(const std::vector<uint8_t>& bytes, int32_t from, int32_t count) {
    // Bit 0 is the lowest bit of the first byte, so Bits(request, 8, 4) is the low half of the
    // second byte. At most 64 bits fit the result, and the range must lie inside the vector, since
    // nothing here checks it.
    uint64_t value = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t bit = from + i;
        value |= uint64_t((bytes[size_t(bit / 8)] >> (bit % 8)) & 1) << i;
    }
    return value;
}

TEST_F(Handshake, RequestAndRejectBytes) {
    // The same seed gives the same word, so drawing one now shows which nonce the request will
    // use.
    SeedUniqueWord(7);
    const uint32_t nonce = NewUniqueWord();
    SeedUniqueWord(7);
    nwNetwork* host = Host(1);
    nwNetwork* client = Client();
    platform::GetLinkShim().SetRecording(true);
    // Seeded again directly before the send, so that words drawn while the networks were created
    // cannot shift the sequence.
    SeedUniqueWord(7);
    client->SendConnectRequest(Loopback(PortOf(host)), "");
    host->SendReject(Loopback(PortOf(client)), kCloseBadPassword);
    host->SendReject(Loopback(PortOf(client)), kCloseBadCheck);
    const auto recorded = platform::GetLinkShim().Recorded();
    platform::GetLinkShim().SetRecording(false);
    ASSERT_EQ(recorded.size(), 3u);

    const std::vector<uint8_t>& request = recorded[0].bytes;
    // 8 marker bits, 4 type bits, a flag and 32 bits twice, and 2 bits for the empty password add
    // up to 80, which is 10 bytes.
    ASSERT_EQ(request.size(), 10u);
    EXPECT_EQ(request[0], 0xE8);
    EXPECT_EQ(Bits(request, 8, 4), 0u);
    EXPECT_EQ(Bits(request, 12, 1), 0u);
    EXPECT_EQ(Bits(request, 13, 32), nonce);
    EXPECT_EQ(Bits(request, 45, 1), 0u);
    // The check is the inverted nonce combined with the version and the constant. It is computed
    // in 32 bits and widened afterwards, so the upper half is zero like that of the value read
    // from the datagram.
    EXPECT_EQ(Bits(request, 46, 32), uint64_t(~nonce ^ 101u ^ kHandshakeConstant));
    EXPECT_EQ(Bits(request, 78, 2), 1u) << "an empty password: the compact length 0";
    // The low half of 0x41 is type 1, a reject. Bit 12 is clear, so 32 bits follow, and the reason
    // 2 starting at bit 13 sets bit 14, the 0x40 of the second byte. That makes 45 bits, or six
    // bytes.
    EXPECT_EQ(recorded[1].bytes, (std::vector<uint8_t>{0xE8, 0x41, 0, 0, 0, 0}));
    // Reason 1 takes the compact form: a set flag and a single value bit, the 0x30 of the second
    // byte. With 14 bits in total the datagram needs only two bytes.
    EXPECT_EQ(recorded[2].bytes, (std::vector<uint8_t>{0xE8, 0x31}));
}

TEST_F(Handshake, TheConstantComesFromTheSettingWhenPresent) {
    kit::TempFolder config;
    kit::ScopedEnvironment environment;
    // Settings are read from an empty temporary folder, so the default is seen first whatever the
    // user has stored, and the write below does not touch the user's own settings.
    environment.Set("XDG_CONFIG_HOME", config.Path().c_str());
    EXPECT_EQ(nwHandshakeConstant(), kHandshakeConstant);
    {
        cRegistryKey key("Network");
        ASSERT_TRUE(key.WriteDword("HandshakeConstant", 0x12345678));
    }
    EXPECT_EQ(nwHandshakeConstant(), 0x12345678u);
    // Both networks are created after the setting is written. They must agree with each other and
    // also match the formula with the new constant, since two networks still using the default
    // would agree as well.
    nwNetwork* host = Host(1);
    nwNetwork* client = Client();
    EXPECT_EQ(host->CheckValue(3), client->CheckValue(3));
    EXPECT_EQ(host->CheckValue(3), ~3u ^ 101u ^ 0x12345678u);
}

}  // namespace
