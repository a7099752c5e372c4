// Channels on 127.0.0.1: sequenced and reliable delivery, the hold and resend
// queues, acknowledgements, pings, what a flush sends, and the exact bytes of
// a few datagrams.
#include "network/nwConnection.h"

#include "network/nwNetwork.h"
#include "network/nwTransport.h"
#include "platform/net/LinkShim.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using kit::ConnectedPair;
using kit::DatagramBuilder;
using kit::NumberedRecord;
using Bytes = std::vector<uint8_t>;

// Each test gets a connected host and client, closed again ahead of the base fixture's teardown.
// Tests flush the host's side directly, or point it at the raw peer and feed it hand-built
// datagrams.
class Channels : public kit::NetTest {
protected:
    ConnectedPair pair;
    kit::RawPeer peer;
    void SetUp() override {
        kit::NetTest::SetUp();
        ASSERT_TRUE(pair.Open());
    }
    void TearDown() override {
        pair.Close();
        kit::NetTest::TearDown();
    }
    // The host's connection now answers the raw peer.
    nwConnection& HostFacingPeer() {
        // Just the address changes: sequences, queues and handle stay those of the opened pair, so
        // the sink still files what the raw peer sends under pair.hostConnection.
        pair.HostSide()->address = peer.Address();
        return *pair.HostSide();
    }
    void FromPeer(const Bytes& datagram) {
        // A failed assertion here leaves this helper but not the calling test. Update(0) then
        // reads the socket without moving the connection clock.
        ASSERT_TRUE(peer.SendTo(pair.HostPort(), datagram));
        pair.Host()->Update(0);
    }
    // What the host sends while running f, as datagrams.
    template <typename F> std::vector<Bytes> SentBy(F f) {
        platform::GetLinkShim().ClearRecorded();
        platform::GetLinkShim().SetRecording(true);
        f();
        platform::GetLinkShim().SetRecording(false);
        std::vector<Bytes> sent;
        for (const platform::ShimDatagram& d : platform::GetLinkShim().Recorded()) sent.push_back(d.bytes);
        return sent;
    }
};

// Walks the packed resend queue: a 12-byte header that starts with the sequence (4 bytes, low
// first) and the body length (2 bytes), then the body padded to a multiple of four. A 4-byte body
// makes a step of 16, a 5-byte body one of 20.
std::vector<uint32_t> ResendSequences(const nwConnection& c) {
    std::vector<uint32_t> seqs;
    for (uint32_t at = 0; at < c.resendUsed;) {
        const uint8_t* e = c.resendQueue + at;
        seqs.push_back(uint32_t(e[0] | e[1] << 8 | e[2] << 16 | e[3] << 24));
        at += 12 + ((uint32_t(e[4] | e[5] << 8) + 3) & ~3u);
    }
    return seqs;
}

// inSeq is the last sequence taken before the row starts: with 4, the next in turn is 5. lost
// counts the sequences skipped over.
struct OrderRow {
    const char* name;
    uint32_t channel;
    uint32_t inSeq;
    std::vector<uint32_t> arriving;   // block sequences, each carrying its own number
    std::vector<uint32_t> delivered;  // in delivery order
    uint32_t lost;
};

class ChannelOrder : public Channels, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(ChannelOrder, DeliversWhatItsRulesAllow) {
    const OrderRow& row = GetParam();
    kit::RecordingSink sink;
    nwConnection& host = HostFacingPeer();
    host.channels[row.channel].inSeq = row.inSeq;
    for (uint32_t seq : row.arriving) FromPeer(DatagramBuilder().Marker().Block(row.channel, seq, NumberedRecord(seq)).Done());
    EXPECT_EQ(sink.NumbersFor(pair.hostConnection), row.delivered);
    EXPECT_EQ(host.channels[row.channel].lostBlocks, row.lost);
    if (row.channel == 2) {
        EXPECT_EQ(host.holdUsed, 0u) << "nothing left held";
    }
}

// Sequences wrap after 1023. In LateUnreliableBlockDropped 7 follows 5, so 6 counts as lost and is
// refused when it comes. In HoldQueueAcrossTheWrap 1022 and 1 wait; 1021 releases 1022, 1023
// passes straight through, and 0 releases 1. A block 256 ahead is refused, one 255 ahead is taken,
// which loses 1 to 254 on channel 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelOrder,
    ::testing::Values(OrderRow{"LateUnreliableBlockDropped", 0, 4, {5, 7, 6}, {5, 7}, 1},
                      OrderRow{"ReliableHeldUntilItsTurn", 2, 0, {1, 3, 2}, {1, 2, 3}, 0},
                      OrderRow{"WrapOnChannel0", 0, 1022, {1023, 0}, {1023, 0}, 0},
                      OrderRow{"WrapOnChannel1", 1, 1022, {1023, 0}, {1023, 0}, 0},
                      OrderRow{"WrapOnChannel2", 2, 1022, {1023, 0}, {1023, 0}, 0},
                      OrderRow{"HoldQueueAcrossTheWrap", 2, 1020, {1022, 1, 1021, 1023, 0}, {1021, 1022, 1023, 0, 1}, 0},
                      OrderRow{"Unreliable256AheadDropped", 0, 0, {256, 255}, {255}, 254},
                      OrderRow{"Reliable256AheadDropped", 2, 0, {256, 1}, {1}, 0},
                      OrderRow{"RepeatsDroppedUnreliable", 0, 0, {1, 1, 2, 1}, {1, 2}, 0},
                      OrderRow{"RepeatsDroppedReliable", 2, 0, {1, 1, 3, 3, 2, 2}, {1, 2, 3}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Channels, AnAcknowledgementKeepsOnlyTheCircularWindowAfterIt) {
    nwConnection& host = *pair.HostSide();
    const uint8_t body[4] = {};
    struct Case {
        uint32_t first, last, acked;
        std::vector<uint32_t> kept;
    };
    for (const Case& c : {Case{81, 100, 90, {91, 92, 93, 94, 95, 96, 97, 98, 99, 100}},
                          Case{1015, 5, 1020, {1021, 1022, 1023, 0, 1, 2, 3, 4, 5}}}) {
        host.resendUsed = host.resendEntries = 0;
        // No loop condition, because first may be greater than last: 1015 counts up to 1023, the
        // mask turns 1024 into 0, and the check after queueing still includes 5.
        for (uint32_t s = c.first;; s = (s + 1) & 0x3FF) {
            ASSERT_TRUE(host.QueueForResend(s, 4, body));
            if (s == c.last) break;
        }
        // outSeq closes the window: with 1020 acknowledged and 5 sent last, 1021 to 1023 and 0 to
        // 5 are still open.
        host.channels[2].outSeq = c.last;
        Bytes ack = DatagramBuilder().Ack(c.acked).Done();
        cBitStream stream(ack.data(), int32_t(ack.size()));
        stream.position = 4;
        host.HandleAck(stream);
        EXPECT_EQ(ResendSequences(host), c.kept);
    }
}

TEST_F(Channels, AnUnacknowledgedBlockIsResentEvery240Ticks) {
    nwConnection& host = *pair.HostSide();
    host.lastPingSent = host.lastAckSent = 0;
    kit::AppendNumbered(host, 2, 1);
    std::map<uint32_t, int> sendsAt;  // connection clock -> sends of sequence 1
    for (int frame = 0; frame < 50; ++frame) {
        const uint32_t flushedAt = host.now;
        for (const Bytes& d : SentBy([&] {
                 host.Flush();
                 pair.Host()->Update(kit::kFrameTicks);
             })) {
            for (const kit::DecodedChunk& c : kit::DecodeDatagram(d)) {
                if (c.type == 9) ++sendsAt[flushedAt];
            }
        }
        host.lastHeard = host.now;  // keep it open: the peer never answers
    }
    std::vector<uint32_t> times;
    for (auto [t, n] : sendsAt) {
        times.push_back(t);
        EXPECT_EQ(n, 1) << "once at " << t;
    }
    // A frame is 20 ticks, so the 50 flushes run at clocks 0 to 980, and each twelfth one finds
    // the last send 240 ticks old: five sends, the last at 960.
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 240, 480, 720, 960}));
}

TEST_F(Channels, AFlushSendsNothingButWhatIsDueAndNothingOutsideTheConnectedState) {
    nwConnection& host = *pair.HostSide();
    host.now = 1000;
    host.lastAckSent = 961;
    host.lastPingSent = 700;
    EXPECT_TRUE(SentBy([&] { host.Flush(); }).empty()) << "nothing due: ack 39 ago, ping 300 ago";
    host.now = 1001;
    EXPECT_EQ(SentBy([&] { host.Flush(); }).size(), 1u) << "ack at 40";
    // By 5000 the ack and the ping would be long due and a new block is ready, so the state alone
    // keeps the flush silent.
    host.state = nwConnection::kConnecting;
    kit::AppendNumbered(host, 2, 1);
    host.now = 5000;
    EXPECT_TRUE(SentBy([&] { host.Flush(); }).empty());
    EXPECT_GT(host.channels[2].ByteCount(), 0) << "the block waits in its buffer";
}

TEST_F(Channels, GoldenDatagrams) {
    nwConnection& host = *pair.HostSide();
    host.now = 20;
    kit::AppendRecord(host, 2, 1, nullptr, 0);
    EXPECT_EQ(SentBy([&] { host.Flush(); }), std::vector<Bytes>{Bytes({0xE8, 0x19, 0x80, 0x00, 0x01, 0x00})});

    // Without this the block sent at 20 would be over 240 ticks old at 1000 and would leave again
    // beside the ping.
    host.resendUsed = host.resendEntries = 0;  // acknowledged
    host.now = 1000;
    host.lastAckSent = 1000;
    host.lastPingSent = 0;
    // The ping carries the clock in units of ten ticks: 1000 goes out as 100. The pong brings it
    // back, so at 1030 the round trip is 1030 - 1000 = 30.
    EXPECT_EQ(SentBy([&] { host.Flush(); }), std::vector<Bytes>{Bytes({0xE8, 0x43, 0x06})}) << "a ping alone carries 100";
    Bytes pong = DatagramBuilder().Pong(100).Done();
    cBitStream stream(pong.data(), int32_t(pong.size()));
    stream.position = 4;
    host.now = 1030;
    host.HandlePong(stream);
    EXPECT_EQ(host.roundTrip, 30u);

    host.now = 1100;
    host.lastAckSent = 0;
    host.channels[2].inSeq = 5;
    host.resendUsed = host.resendEntries = 0;
    EXPECT_EQ(SentBy([&] { host.Flush(); }), std::vector<Bytes>{Bytes({0xE8, 0x56, 0x00})});

    // Channel 0's block does not fit beside channel 2's: it leaves first, alone.
    host.now = 1110;
    // Two bytes of record header make these blocks 700 and 600 bytes. With the marker and two
    // chunk headers, one datagram for both would need 1 + 3 + 700 + 3 + 600 = 1307 bytes.
    const Bytes big2(698, 7), big0(598, 8);
    kit::AppendRecord(host, 2, 3, big2.data(), uint32_t(big2.size()));
    kit::AppendRecord(host, 0, 4, big0.data(), uint32_t(big0.size()));
    const std::vector<Bytes> sent = SentBy([&] { host.Flush(); });
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 1u + 3 + 600);
    EXPECT_EQ(kit::DecodeDatagram(sent[0]).at(0).type, 7u);
    EXPECT_EQ(sent[1].size(), 1u + 3 + 700);
    EXPECT_EQ(kit::DecodeDatagram(sent[1]).at(0).type, 9u);
}

TEST_F(Channels, AFullHoldQueueDropsAndTheResendRepairsIt) {
    kit::RecordingSink sink;
    nwConnection& host = HostFacingPeer();
    host.queueCapacity = 40;  // two held records of 6 bytes: 2 x (8 + 8)
    for (uint32_t seq : {2u, 3u, 4u}) FromPeer(DatagramBuilder().Marker().Block(2, seq, NumberedRecord(seq)).Done());
    EXPECT_EQ(host.holdUsed, 32u) << "the third did not fit";
    // Block 1 releases 2 and 3 from the queue, which makes 4 the next in turn, so its second
    // arrival is delivered without being held.
    FromPeer(DatagramBuilder().Marker().Block(2, 1, NumberedRecord(1)).Done());
    FromPeer(DatagramBuilder().Marker().Block(2, 4, NumberedRecord(4)).Done());  // the peer's resend
    EXPECT_EQ(sink.NumbersFor(pair.hostConnection), (std::vector<uint32_t>{1, 2, 3, 4}));
}

uint32_t closedCount = 0, closedReason = 0;
void CountClose(uint32_t, uint32_t reason) {
    ++closedCount;
    closedReason = reason;
}

TEST_F(Channels, APeerThatNeverAcknowledgesFillsTheResendQueueAndClosesItOnce) {
    closedCount = 0;
    nwConnection& host = *pair.HostSide();
    host.onClosed = CountClose;
    std::map<uint32_t, int> sends;
    // The side is looked up again each round because closing removes the connection; the reference
    // host must not be used after that. 1100 rounds reach past the 1023 blocks expected.
    for (int i = 0; i < 1100 && pair.HostSide() != nullptr; ++i) {
        for (const Bytes& d : SentBy([&] {
                 kit::AppendRecord(*pair.HostSide(), 2, 1, nullptr, 0);
                 pair.HostSide()->Flush();
                 // The client is not updated, so no ack comes back, and zero ticks keep the clock
                 // still, so no block reaches its resend time. Each sequence therefore leaves
                 // once.
                 pair.Host()->Update(0);
             })) {
            for (const kit::DecodedChunk& c : kit::DecodeDatagram(d)) {
                if (c.type == 9) ++sends[c.value];
            }
        }
    }
    EXPECT_EQ(pair.HostSide(), nullptr) << "closed and removed";
    EXPECT_EQ(closedCount, 1u);
    EXPECT_EQ(closedReason, uint32_t(kCloseResendQueueFull));
    EXPECT_EQ(sends.size(), 1023u) << "1023 blocks left before the queue was full";
    for (auto [seq, n] : sends) EXPECT_EQ(n, 1) << "sequence " << seq << " sent once";
}

TEST_F(Channels, TenThousandRecordsCrossALossyLinkOnceEachAndInOrder) {
    kit::RecordingSink sink;
    platform::LinkShimSettings lossy;
    lossy.drop = 0.3;
    lossy.duplicate = 0.1;
    lossy.reorder = 5;
    lossy.seed = 11;
    platform::GetLinkShim().Enable(lossy);
    constexpr uint32_t kRecords = 10000;
    uint32_t queued = 0, unreliable = 0;
    // Ten reliable records a frame take 1000 frames to queue; after that the loop runs until the
    // client has acknowledged them all. The frame limit ends a run that stalls.
    for (int frame = 0; frame < 20000 && (queued < kRecords || pair.HostSide()->resendUsed > 0); ++frame) {
        for (int i = 0; i < 10 && queued < kRecords; ++i) kit::AppendNumbered(*pair.HostSide(), 2, queued++);
        // Numbers from 1000000 up mark the unreliable records, so the split below can tell the
        // channels apart.
        kit::AppendNumbered(*pair.HostSide(), 0, 1000000 + unreliable++);
        pair.HostSide()->Flush();
        // The client's flush carries its acks back; without them the host's resend queue would
        // fill up and close the connection.
        pair.ClientSide()->Flush();
        pair.Update(kit::kFrameTicks);
        ASSERT_NE(pair.HostSide(), nullptr) << "frame " << frame;
        ASSERT_NE(pair.ClientSide(), nullptr) << "frame " << frame;
    }
    std::vector<uint32_t> reliable, sequenced;
    for (uint32_t n : sink.NumbersFor(pair.clientConnection)) (n >= 1000000 ? sequenced : reliable).push_back(n);
    ASSERT_EQ(reliable.size(), kRecords);
    // A value equal to its index rules out a gap, a repeat and a swap at once. Sequenced records
    // may have gaps, so they need just rise strictly.
    for (uint32_t i = 0; i < kRecords; ++i) ASSERT_EQ(reliable[i], i);
    for (size_t i = 1; i < sequenced.size(); ++i) ASSERT_LT(sequenced[i - 1], sequenced[i]);
    EXPECT_GT(sequenced.size(), unreliable / 3) << "most unreliable blocks arrive";
    EXPECT_GT(platform::GetLinkShim().Counts().dropped, 100u);
}

}  // namespace
