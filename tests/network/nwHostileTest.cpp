// A hostile peer: cut, overlong, unknown and replayed chunks, spoofed senders
// and a flood. Nothing crashes, nothing is read past the received bytes,
// nothing is applied after the damage; and the steady path allocates nothing.
#include "network/nwConnection.h"

#include "cCore/cMemPool.h"
#include "network/nwNetwork.h"
#include "platform/net/LinkShim.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

// Gates the counter in the replaced operator new, so allocations made by the test framework or by
// other tests stay out of the figure. It is atomic because any thread of the program may allocate
// while it is being switched.
std::atomic<bool> countingAllocations{false};
std::atomic<uint64_t> allocations{0};

}  // namespace

// Counts the program's heap allocations while a test asks for it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t bytes) {
    // The array and nothrow forms of new call this one by default, so they are counted too.
    // Relaxed order is enough for a plain count.
    if (countingAllocations.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a request for no bytes
    // asks for one.
    if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
    throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc, so it must go back through free.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
// The compiler may call this sized form instead of the plain one, so both have to end in free.
void operator delete(void* memory, size_t) noexcept {
    std::free(memory);
}

namespace {

using kit::DatagramBuilder;
using kit::NumberedRecord;
using Bytes = std::vector<uint8_t>;

// Holds a connected host and client plus a raw socket that takes the client's place. The host
// tells connections apart by sender address, so rewriting the address it has on record makes the
// raw peer's hand-built datagrams count as the client's.
class Hostile : public kit::NetTest {
protected:
    kit::ConnectedPair pair;
    kit::RawPeer peer;
    void SetUp() override {
        kit::NetTest::SetUp();
        ASSERT_TRUE(pair.Open());
        pair.HostSide()->address = peer.Address();  // the raw peer plays the client
    }
    void TearDown() override {
        pair.Close();
        kit::NetTest::TearDown();
    }
    // Sends one datagram and lets the host read it with no time passing. A failed ASSERT leaves
    // this helper only; the calling test runs on.
    void FromPeer(const Bytes& datagram) {
        ASSERT_TRUE(peer.SendTo(pair.HostPort(), datagram));
        pair.Host()->Update(0);
    }
};

TEST_F(Hostile, EveryCutOfADatagramAppliesOnlyWholeChunksBeforeTheCut) {
    kit::RecordingSink sink;
    const Bytes full = DatagramBuilder()
                           .Marker()
                           .Ack(0)
                           .Ping(5)
                           .Block(0, 1, NumberedRecord(1))
                           .Block(2, 1, NumberedRecord(2))
                           .Block(1, 1, NumberedRecord(3))
                           .Done();
    // Every proper prefix is tried, from one byte up to one byte short of the full datagram.
    for (size_t length = 1; length < full.size(); ++length) {
        nwConnection& host = *pair.HostSide();
        // All blocks carry sequence 1. Without setting the channels back, whatever an earlier,
        // shorter cut delivered would make the same block a repeat in the next round.
        for (nwChannel& c : host.channels) c.inSeq = 0;
        sink.blocks.clear();
        FromPeer(Bytes(full.begin(), full.begin() + std::ptrdiff_t(length)));
        for (const kit::DeliveredBlock& block : sink.blocks) {
            // The record's number is read back from its third byte and the record is rebuilt from
            // it for the comparison. A block of another length gets 0, which none of the three
            // sent records carries.
            const uint32_t n = block.bytes.size() == 6 ? block.bytes[2] : 0;
            EXPECT_TRUE(block.bytes == NumberedRecord(n)) << "a whole block, cut at " << length;
        }
        EXPECT_LE(sink.blocks.size(), 3u);
    }
    // A null host side means that the host has closed the connection.
    ASSERT_NE(pair.HostSide(), nullptr) << "the connection stays open";
    EXPECT_GT(pair.Host()->chunkDrops[uint32_t(nwChunkDrop::CutChunk)], 0u);
}

TEST_F(Hostile, OverlongBlocksUnknownTypesAndGarbageEndTheirDatagram) {
    kit::RecordingSink sink;
    // A block whose length runs past the datagram: unapplied, and so is what follows.
    FromPeer(DatagramBuilder().Marker().Block(2, 1, NumberedRecord(1)).BlockHead(0, 1, 50).Bytes(Bytes(10, 0)).Done());
    // The block on channel 2 stands before the damage and is delivered; the one on channel 0
    // announces 50 bytes where 10 follow.
    EXPECT_EQ(sink.NumbersFor(pair.hostConnection), std::vector<uint32_t>{1});
    // Each type doubles as the sequence number of the block in front, so channel 0 sees 10, 11 ...
    // 15 rising. The block behind has sequence 100: if it were applied, 100 would show up in the
    // list of numbers.
    for (uint32_t type = 10; type <= 15; ++type) {
        FromPeer(DatagramBuilder().Marker().Block(0, type, NumberedRecord(type)).Type(type).Block(0, 100, NumberedRecord(100)).Done());
    }
    std::vector<uint32_t> expected{1, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(sink.NumbersFor(pair.hostConnection), expected);
    EXPECT_EQ(pair.Host()->chunkDrops[uint32_t(nwChunkDrop::UnknownType)], 6u);
    // 1023-byte blocks of noise are handed over whole, as blocks; the channel goes on.
    std::mt19937 noise(3);
    // Sequences start at 2 because channel 2 already took 1 from the first datagram; the last one
    // sent is 5.
    for (uint32_t seq = 2; seq < 6; ++seq) {
        Bytes garbage(1023);
        for (uint8_t& b : garbage) b = uint8_t(noise());
        FromPeer(DatagramBuilder().Marker().Block(2, seq, garbage).Done());
    }
    EXPECT_EQ(pair.HostSide()->channels[2].inSeq, 5u);
    EXPECT_EQ(sink.blocks.back().bytes.size(), 1023u);
}

// Records 100 valid datagrams while delivering them, then replays them in order and shuffled, and
// compares the block count and the timing figures with those from before the replay.
TEST_F(Hostile, ReplaysDeliverNothingTwiceAndChangeNoFigure) {
    kit::RecordingSink sink;
    std::vector<Bytes> captured;
    nwConnection& host = *pair.HostSide();
    uint32_t lastPing = 0;
    for (uint32_t seq = 1; seq <= 100; ++seq) {
        host.now += kit::kFrameTicks;
        host.Flush();  // pings every 300 ticks, which the peer answers
        for (const Bytes& sent : peer.ReceiveAll()) {
            for (const kit::DecodedChunk& c : kit::DecodeDatagram(sent)) {
                // The value of the newest ping is kept and echoed in each later datagram until
                // another ping replaces it; 0 means none has come yet.
                if (c.type == 3) lastPing = c.value;
            }
        }
        DatagramBuilder d;
        d.Marker();
        if (lastPing != 0) d.Pong(lastPing);
        // Channel 0 carries seq and channel 2 carries 1000 + seq, so 100 rounds give 200 distinct
        // records.
        const Bytes datagram = d.Block(0, seq, NumberedRecord(seq)).Block(2, seq, NumberedRecord(1000 + seq)).Done();
        captured.push_back(datagram);
        FromPeer(datagram);
    }
    ASSERT_EQ(sink.blocks.size(), 200u);
    ASSERT_NE(host.lastPongReceived, 0u) << "the pings were answered";
    host.now += 5000;
    // Moved along with the clock, so that the jump of 5000 ticks does not count as silence from
    // the peer. The jump itself makes a replayed pong visible: taken as new, it would stretch the
    // round trip.
    host.lastHeard = host.now;
    const uint32_t lost = host.channels[0].lostBlocks, roundTrip = host.roundTrip, pong = host.lastPongReceived;
    const float ping = host.smoothedPing;
    std::vector<Bytes> shuffled = captured;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (const auto* set : {&captured, &shuffled}) {
        for (const Bytes& d : *set) FromPeer(d);
    }
    EXPECT_EQ(sink.blocks.size(), 200u) << "nothing delivered twice";
    EXPECT_EQ(host.channels[0].lostBlocks, lost);
    EXPECT_EQ(host.roundTrip, roundTrip);
    EXPECT_EQ(host.lastPongReceived, pong);
    EXPECT_EQ(host.smoothedPing, ping);
}

TEST_F(Hostile, StrangersDoNothingAndASpoofedDisconnectClosesTheConnection) {
    kit::RecordingSink sink;
    // Shares the peer's port and differs in the address alone, so a match on the port is not
    // enough to pass as the peer.
    const platform::UdpEndpoint stranger{{127, 0, 0, 2}, peer.Port()};
    // Both senders use these same bytes, which leaves the sender as the one difference between the
    // two outcomes.
    const Bytes chunks = DatagramBuilder().Marker().Ack(0).Block(2, 1, NumberedRecord(1)).Disconnect().Done();
    platform::GetLinkShim().QueueReceive(pair.HostPort(), stranger, chunks.data(), chunks.size());
    pair.Host()->Update(0);
    EXPECT_TRUE(sink.blocks.empty());
    ASSERT_NE(pair.HostSide(), nullptr);
    // Datagrams carry no proof of their sender: a disconnect from the peer's own address is believed.
    platform::GetLinkShim().QueueReceive(pair.HostPort(), peer.Address().ToEndpoint(), chunks.data(), chunks.size());
    pair.Host()->Update(0);
    EXPECT_EQ(pair.HostSide(), nullptr);
}

TEST_F(Hostile, AFloodIsReadAFewHundredDatagramsAFrameAndTheChannelStillGetsThrough) {
    kit::RecordingSink sink;
    pair.HostSide()->address = kit::Loopback(pair.ClientPort());  // the real client again
    platform::LinkShim& shim = platform::GetLinkShim();
    const Bytes ping = DatagramBuilder().Marker().Ping(1).Done();
    const Bytes junk = DatagramBuilder().Marker().Type(13).Done();
    const platform::UdpEndpoint client = kit::Loopback(pair.ClientPort()).ToEndpoint();
    for (int i = 0; i < 100000; ++i) {
        // Odd turns queue junk from the client's address, even turns a ping from one of seven
        // stranger ports: turn 8 uses port 1001, turn 9 is the client's.
        const platform::UdpEndpoint from = i % 2 ? client : platform::UdpEndpoint{{127, 0, 0, 9}, uint16_t(1000 + i % 7)};
        shim.QueueReceive(pair.HostPort(), from, i % 2 ? junk.data() : ping.data(), i % 2 ? junk.size() : ping.size());
    }
    kit::AppendNumbered(*pair.ClientSide(), 2, 42);
    int updates = 0;
    for (; updates < 400 && sink.NumbersFor(pair.hostConnection).empty(); ++updates) {
        const size_t before = shim.QueuedCount(pair.HostPort());
        pair.ClientSide()->Flush();
        pair.Update(10);
        // The drop in queue length is what this update read. The subtraction is unsigned, so a
        // queue that grew instead would wrap to a huge number and fail as well.
        ASSERT_LE(before - shim.QueuedCount(pair.HostPort()), size_t(nwNetwork::kMaxDatagramsPerUpdate));
        ASSERT_NE(pair.HostSide(), nullptr) << "the connection stays open";
    }
    EXPECT_EQ(sink.NumbersFor(pair.hostConnection), std::vector<uint32_t>{42}) << "after " << updates << " updates";
}

uint32_t deliveredBlocks = 0;
// Only bumps a counter: a sink that kept the blocks would allocate, and the loop below would count
// that.
void CountBlock(const uint8_t*, uint32_t, uint32_t, const nwAddress&, uint32_t) {
    ++deliveredBlocks;
}

TEST_F(Hostile, ASteadySendAndReceiveLoopAllocatesNothing) {
    // The fixture pointed the host at the raw peer; the real client has to receive here.
    pair.HostSide()->address = kit::Loopback(pair.ClientPort());
    nwSetBlockSink(CountBlock);
    deliveredBlocks = 0;
    cMemPool* pool = nwGetNetworkPool();
    // Compared separately from the heap count, so growth inside the pool shows up on its own.
    const uint32_t poolBytes = pool->allocator->GetUsedBytes();
    countingAllocations = true;
    allocations = 0;
    for (uint32_t frame = 0; frame < 200; ++frame) {
        kit::AppendNumbered(*pair.HostSide(), 2, frame);
        kit::AppendNumbered(*pair.HostSide(), 0, frame);
        pair.HostSide()->Flush();
        pair.ClientSide()->Flush();
        pair.Update(kit::kFrameTicks);
    }
    // Switched off before the checks, because the test framework may allocate while it reports.
    countingAllocations = false;
    EXPECT_EQ(allocations.load(), 0u);
    EXPECT_EQ(pool->allocator->GetUsedBytes(), poolBytes);
    // 200 frames with one block on each of two channels, which proves that the loop really carried
    // data.
    EXPECT_EQ(deliveredBlocks, 400u);
}

}  // namespace
