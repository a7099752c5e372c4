// Messages framed onto channels and read back: the size limit, the flush
// before a message that would not fit, broadcasts, a cleared send flag,
// unknown ids, a block of the most messages it can hold, and the receive
// rules for each direction and for connectionless chunks.
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTransport.h"
#include "platform/net/LinkShim.h"
#include "tests/kit/kit.h"
#include "tests/kit/WaitUntil.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::DatagramBuilder;
using kit::TestMsg;

// Fixture for tests on an already connected pair of networks. Incoming blocks go to
// nwReadMessages, the same function the tests below call directly with hand-built blocks, so both
// routes run the same receive rules.
class Framing : public kit::NetTest {
protected:
    kit::ConnectedPair pair;

    void SetUp() override {
        kit::NetTest::SetUp();
        nwSetBlockSink(nwReadMessages);
        RegisterMessageTypes();
        kit::RegisterTestMessages();
        ASSERT_TRUE(pair.Open());
    }
    void TearDown() override {
        pair.Close();
        // ReceiveRule overwrites both globals to play a host or a client. They are reset here so
        // that the next test does not inherit a role.
        NetworkSessionFlags = 0;
        ServerConnectionHandle = 0;
        kit::NetTest::TearDown();
    }
    // The host's queued traffic reaches the client.
    void Deliver() {
        // Flushes once, then polls the client with zero ticks, so no simulated time passes while
        // the datagram is on its way. The wait ends as soon as any counter is non-zero, so a
        // second call in one test would return after a single update, whether or not its own
        // message had arrived.
        pair.HostSide()->Flush();
        kit::WaitUntil([&] {
            pair.Client()->Update(0);
            return AnyApplied();
        });
    }
    static bool AnyApplied() {
        for (uint32_t n : kit::TestMsgApplied) {
            if (n != 0) return true;
        }
        return false;
    }
};

// The limit applies to the framed size: a two-byte header plus 1021 body bytes makes 1023, which
// is still queued. One more body byte makes 1024, and then the connection gets a close reason and
// the channel stays empty.
TEST_F(Framing, ABodyOf1021BytesIsQueuedOneOf1022ClosesWithReason8) {
    nwConnection& host = *pair.HostSide();
    TestMsg<kit::kTestEitherWay> largest(1021);
    host.SendMessage(nwConnection::kReliable, largest, 0);
    EXPECT_EQ(host.channels[nwConnection::kReliable].ByteCount(), 1023);
    EXPECT_EQ(host.closeReason, 0u);
    Deliver();
    EXPECT_EQ(kit::TestMsgApplied[kit::kTestEitherWay], 1u);
    EXPECT_EQ(kit::TestMsgLastBody[kit::kTestEitherWay], 1021u);

    TestMsg<kit::kTestEitherWay> tooLarge(1022);
    pair.HostSide()->SendMessage(0, tooLarge, 0);
    EXPECT_EQ(pair.HostSide()->closeReason, kCloseMessageTooLarge);
    EXPECT_EQ(pair.HostSide()->channels[0].ByteCount(), 0);
}

// 998 + 2 gives 1000 queued bytes, and 30 + 2 needs 32 more. The sum, 1032, is above the 1023 a
// block can hold, so the second send has to push out the first block before it queues its own
// message.
TEST_F(Framing, AMessageThatWouldNotFitFlushesTheChannelFirst) {
    nwConnection& host = *pair.HostSide();
    TestMsg<kit::kTestEitherWay> thousand(998), thirty(30);
    host.SendMessage(1, thousand, 0);
    ASSERT_EQ(host.channels[1].ByteCount(), 1000);
    // Recording starts only after the first message is queued, so the single datagram seen can
    // only come from the flush inside the second SendMessage.
    platform::GetLinkShim().SetRecording(true);
    host.SendMessage(1, thirty, 0);
    const auto recorded = platform::GetLinkShim().Recorded();
    platform::GetLinkShim().SetRecording(false);
    ASSERT_EQ(recorded.size(), 1u) << "the 1000 bytes went out first";
    const auto chunks = kit::DecodeDatagram(recorded[0].bytes);
    ASSERT_FALSE(chunks.empty());
    // The block is looked for at the end of the datagram, since other chunks may precede it. Its
    // type carries the channel number: channel 1 travels as kChunkBlock1.
    EXPECT_EQ(chunks.back().type, kChunkBlock1);
    EXPECT_EQ(chunks.back().bytes.size(), 1000u);
    EXPECT_EQ(host.channels[1].ByteCount(), 32) << "the new message starts a new block";
}

TEST_F(Framing, ABroadcastReachesEveryConnectionButTheExceptedOne) {
    nwNetwork::Destroy(pair.hostNetwork);
    // The pair's own host network is replaced by one with four slots. The new handle goes back
    // into pair.hostNetwork, so that TearDown closes this network and not the destroyed one.
    pair.hostNetwork = nwNetwork::Create(nwAddress::kKindUdp, 0, 101, 4, 16384, 0);
    nwNetwork* wide = nwGetNetwork(pair.hostNetwork);
    ASSERT_NE(wide, nullptr);
    uint32_t handles[4];
    for (uint16_t i = 0; i < 4; ++i) {
        handles[i] = wide->CreateConnection(kit::Loopback(uint16_t(40000 + i)), nullptr);
        ASSERT_TRUE(nwGetConnection(handles[i])->Accept());
    }
    // Five body bytes and the two-byte header add 7 to each channel reached. Filter 0 reaches
    // every connection, so only the excepted handles[2] stays at 0.
    TestMsg<kit::kTestEitherWay> message(5);
    wide->Broadcast(0, message, 0, handles[2]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(nwGetConnection(handles[i])->channels[0].ByteCount(), i == 2 ? 0 : 7) << i;
    // A filter reaches only masks that share a bit with it.
    nwGetConnection(handles[1])->filterMask = 2;
    // This call excepts nobody, yet only handles[1] shares bit 2 with the filter. It goes from 7
    // to 14, while the others keep what the first broadcast left them.
    wide->Broadcast(0, message, 2, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(nwGetConnection(handles[i])->channels[0].ByteCount(), i == 1 ? 14 : i == 2 ? 0 : 7) << i;
}

// Covers the three ways out: one connection, a broadcast and a connectionless send. The first two
// must leave every channel empty, and the third reports false.
TEST_F(Framing, AClearedSendFlagLeavesNothingOnTheWire) {
    TestMsg<kit::kTestEitherWay> silent(12, true);
    pair.HostSide()->SendMessage(2, silent, 0);
    pair.Host()->Broadcast(2, silent, 0, 0);
    for (uint32_t channel = 0; channel < nwConnection::kChannelCount; ++channel) {
        EXPECT_EQ(pair.HostSide()->channels[channel].ByteCount(), 0) << channel;
    }
    platform::GetLinkShim().SetRecording(true);
    EXPECT_FALSE(pair.Host()->SendConnectionless(silent, kit::Loopback(pair.ClientPort())));
    pair.Host()->FlushAll();
    // FlushAll may still send datagrams of its own, so the test does not ask for silence. It only
    // asks that no datagram carries a message.
    for (const auto& sent : platform::GetLinkShim().Recorded()) {
        for (const auto& chunk : kit::DecodeDatagram(sent.bytes)) {
            EXPECT_LT(chunk.type, kChunkBlock0) << "no block";
            EXPECT_NE(chunk.type, kChunkConnectionless);
        }
    }
    platform::GetLinkShim().SetRecording(false);
}

TEST_F(Framing, AConnectionlessBodyOf1024BytesOrMoreIsNotSent) {
    kit::CoreLogLines log;
    platform::GetLinkShim().SetRecording(true);
    // In the header that Frame builds below, a size has ten bits, so 1023 is the largest it can
    // state. 1024 would lose its top bit and read back as 0, which is why it must be refused and
    // not cut short.
    TestMsg<kit::kTestConnectionless> fits(1023), aliases(1024);
    EXPECT_TRUE(pair.Host()->SendConnectionless(fits, kit::Loopback(pair.ClientPort())));
    EXPECT_FALSE(pair.Host()->SendConnectionless(aliases, kit::Loopback(pair.ClientPort())));
    EXPECT_EQ(platform::GetLinkShim().Recorded().size(), 1u);
    platform::GetLinkShim().SetRecording(false);
    // The one line belongs to the refused send; the one that fits logs nothing.
    EXPECT_EQ(log.lines.size(), 1u);
    kit::WaitUntil([&] {
        pair.Client()->Update(0);
        return kit::TestMsgApplied[kit::kTestConnectionless] != 0;
    });
    EXPECT_EQ(kit::TestMsgLastBody[kit::kTestConnectionless], 1023u);
}

// A block of framed messages read as the sink reads it.
std::vector<uint8_t> Frame(uint32_t id, const std::vector<uint8_t>& body) {
    // The id takes the low six bits of the first byte, the size's low two bits the top of that
    // byte, and the rest of the size the second byte. A body of 5 gives 5 & 3 = 1, so 0x40 is
    // added to the id, and 5 >> 2 = 1 follows. Ids must stay below 64 and bodies below 1024.
    std::vector<uint8_t> bytes = {uint8_t(id | (body.size() & 3) << 6), uint8_t(body.size() >> 2)};
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

TEST_F(Framing, UnknownIdsAreSkippedAndABlockOf511EmptyMessagesIsApplied) {
    std::vector<uint8_t> block = Frame(40, {9, 9, 9});
    const auto known = Frame(kit::kTestEitherWay, {1, 2});
    block.insert(block.end(), known.begin(), known.end());
    nwReadMessages(block.data(), uint32_t(block.size()), pair.hostNetwork, kit::Loopback(pair.ClientPort()),
                   pair.hostConnection);
    EXPECT_EQ(kit::TestMsgApplied[kit::kTestEitherWay], 1u);
    EXPECT_EQ(kit::TestMsgLastBody[kit::kTestEitherWay], 2u);
    EXPECT_EQ(pair.Host()->messageDrops[uint32_t(nwMsgDrop::UnknownId)], 1u);

    std::vector<uint8_t> full;
    // An empty message is just its two-byte header, so 511 of them take 1022 bytes. A 512th would
    // need 1024, more than the 1023 a block holds. The count below is 512 because the known
    // message above was already applied.
    for (int i = 0; i < 511; ++i) {
        const auto empty = Frame(kit::kTestEitherWay, {});
        full.insert(full.end(), empty.begin(), empty.end());
    }
    nwReadMessages(full.data(), uint32_t(full.size()), pair.hostNetwork, kit::Loopback(pair.ClientPort()),
                   pair.hostConnection);
    EXPECT_EQ(kit::TestMsgApplied[kit::kTestEitherWay], 512u);

    // A body past the block's end: skipped, the earlier messages applied.
    std::vector<uint8_t> cut = Frame(kit::kTestEitherWay, {});
    const auto overlong = Frame(kit::kTestEitherWay, {1, 2, 3, 4});
    // The header announces four body bytes but only three are copied, so the body runs one byte
    // past the block. The empty message before it still counts, which takes the total from 512 to
    // 513.
    cut.insert(cut.end(), overlong.begin(), overlong.end() - 1);
    nwReadMessages(cut.data(), uint32_t(cut.size()), pair.hostNetwork, kit::Loopback(pair.ClientPort()),
                   pair.hostConnection);
    EXPECT_EQ(kit::TestMsgApplied[kit::kTestEitherWay], 513u);
    EXPECT_EQ(pair.Host()->messageDrops[uint32_t(nwMsgDrop::Cut)], 1u);
}

struct RuleCase {
    const char* name;
    uint8_t id;
    bool connectionless;  // in a type-2 chunk from 127.0.0.2, else in a block from the peer
    uint32_t sessionFlags;
    bool fromServer;  // the receiving connection is the server connection
    bool applied;
};
constexpr uint32_t kClient = NetworkSessionRunning | NetworkSessionClient;
constexpr uint32_t kHost = NetworkSessionRunning | NetworkSessionHost;
const RuleCase kRules[] = {
    {"EitherWayOnAClient", kit::kTestEitherWay, false, kClient, true, true},
    {"EitherWayOnAHost", kit::kTestEitherWay, false, kHost, false, true},
    {"HostToClientOnTheClientFromTheServer", kit::kTestHostToClient, false, kClient, true, true},
    {"HostToClientOnTheClientFromAnother", kit::kTestHostToClient, false, kClient, false, false},
    {"HostToClientOnTheHost", kit::kTestHostToClient, false, kHost, false, false},
    {"ClientToHostOnTheHost", kit::kTestClientToHost, false, kHost, false, true},
    {"ClientToHostOnTheClient", kit::kTestClientToHost, false, kClient, true, false},
    {"NeverSent", kit::kTestNeverSent, false, kHost, false, false},
    {"ConnectionlessOnlyInABlock", kit::kTestConnectionless, false, kHost, false, false},
    {"ConnectionlessOnlyFromAStranger", kit::kTestConnectionless, true, kHost, false, true},
    {"HostToClientConnectionlessFromAStranger", kit::kTestHostToClient, true, kClient, false, false},
    {"EitherWayConnectionless", kit::kTestEitherWay, true, kHost, false, false},
    {"AcceptanceConnectionless", 1, true, kClient, false, false},
};
class ReceiveRule : public Framing, public testing::WithParamInterface<RuleCase> {};

TEST_P(ReceiveRule, AppliesOnlyFromTheRightSide) {
    const RuleCase& c = GetParam();
    NetworkSessionFlags = c.sessionFlags;
    // Every case is received by the pair's host network, even those that play a client. The role
    // comes only from the session flags and from whether the receiving connection is named as the
    // server connection.
    ServerConnectionHandle = c.fromServer ? pair.hostConnection : 0;
    nwNetwork& host = *pair.Host();
    const std::vector<uint8_t> body = {7, 7};
    const uint32_t refusedBefore = host.messageDrops[uint32_t(nwMsgDrop::Refused)];
    if (c.connectionless) {
        // The stream after a refused message stays intact: a second chunk applies.
        const auto datagram = DatagramBuilder()
                                  .Marker()
                                  .Connectionless(3, host.CheckValue(3), c.id, body)
                                  .Connectionless(4, host.CheckValue(4), kit::kTestConnectionless, {})
                                  .Done();
        platform::GetLinkShim().QueueReceive(pair.HostPort(), {{127, 0, 0, 2}, 5000}, datagram.data(),
                                             datagram.size());
        host.Update(0);
        // The second chunk always adds one. When the tested id is kTestConnectionless itself, the
        // first chunk is applied too and the same counter reaches 2.
        const uint32_t trailing = c.id == kit::kTestConnectionless ? 2u : 1u;
        EXPECT_EQ(kit::TestMsgApplied[kit::kTestConnectionless], trailing);
    } else {
        const auto block = Frame(c.id, body);
        nwReadMessages(block.data(), uint32_t(block.size()), pair.hostNetwork, kit::Loopback(pair.ClientPort()),
                       pair.hostConnection);
    }
    // Id 1 is the acceptance, which is not one of the kit's counted test messages, and the applied
    // connectionless case was already checked through the trailing count. Both are left to the
    // refusal counter below.
    if (c.id != 1 && (c.id != kit::kTestConnectionless || !c.connectionless)) {
        EXPECT_EQ(kit::TestMsgApplied[c.id], c.applied ? 1u : 0u);
    }
    EXPECT_EQ(host.messageDrops[uint32_t(nwMsgDrop::Refused)] - refusedBefore, c.applied ? 0u : 1u);
}
INSTANTIATE_TEST_SUITE_P(nwFraming, ReceiveRule, testing::ValuesIn(kRules), kit::CaseName());

TEST_F(Framing, TheAcceptanceMovesOnlyAConnectingConnection) {
    const auto block = Frame(1, {});
    nwConnection& client = *pair.ClientSide();
    // The pair is already connected, so the state is set back by hand to give the first acceptance
    // something to move. The second finds the connection in kConnected and is counted as refused.
    client.state = nwConnection::kConnecting;
    nwReadMessages(block.data(), uint32_t(block.size()), pair.clientNetwork, kit::Loopback(pair.HostPort()),
                   pair.clientConnection);
    EXPECT_EQ(client.state, nwConnection::kConnected);
    const uint32_t refused = pair.Client()->messageDrops[uint32_t(nwMsgDrop::Refused)];
    nwReadMessages(block.data(), uint32_t(block.size()), pair.clientNetwork, kit::Loopback(pair.HostPort()),
                   pair.clientConnection);
    EXPECT_EQ(pair.Client()->messageDrops[uint32_t(nwMsgDrop::Refused)], refused + 1) << "a replayed acceptance";
}

}  // namespace
