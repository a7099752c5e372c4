// The network object and its connections: handles and the two-entry table,
// the connection clock and its time-out, the link figures, the pool, and
// callbacks that end the network under way.
#include "network/nwNetwork.h"

#include "cCore/cLogChannel.h"
#include "network/nwConfigBase.h"
#include "network/nwSession.h"
#include "network/nwTransport.h"
#include "tests/kit/kit.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using kit::ConnectedPair;
using kit::Loopback;

class Networks : public kit::NetTest {};

TEST_F(Networks, HandlesFindOnlyWhatTheyNamed) {
    const uint32_t first = nwNetwork::Create(1, 0, 101, 2, 1024);
    ASSERT_NE(first, 0u);
    // Bits 8 to 15 of a handle hold the table entry and bits 0 to 7 the connection's slot. Bit 16,
    // the lowest random bit, is set, so a valid handle can't be 0 and 0 can mean failure.
    EXPECT_EQ((first >> 8) & 0xFF, 0u);
    EXPECT_NE(first & 0x10000u, 0u) << "the lowest random bit is set";
    EXPECT_EQ(nwNetwork::Create(1, 0, 101, 2, 1024), 0u) << "entry 0 is taken";
    EXPECT_NE(nwGetNetwork(first), nullptr) << "and the first is left alone";
    // The last argument picks entry 1, which is free, so the refusal comes from the kind and not
    // from a taken entry. The next call does the same for the connection count.
    EXPECT_EQ(nwNetwork::Create(7, 0, 101, 2, 1024, 1), 0u) << "kind 1 only";
    EXPECT_EQ(nwNetwork::Create(1, 0, 101, 256, 1024, 1), 0u) << "the slot is 8 bits";

    nwNetwork* network = nwGetNetwork(first);
    const uint32_t a = network->CreateConnection(Loopback(1000), nullptr);
    const uint32_t b = network->CreateConnection(Loopback(1001), nullptr);
    EXPECT_EQ(network->CreateConnection(Loopback(1002), nullptr), 0u) << "no free slot";
    EXPECT_EQ(network->FindConnectionByAddress(Loopback(1001)), b);
    EXPECT_EQ(network->FindConnectionByAddress(Loopback(1003)), 0u);
    network->RemoveConnection(a);
    EXPECT_EQ(nwGetConnection(a), nullptr);
    // The slot freed by the removal is taken again, so only the random bits tell the old handle
    // from the new one.
    const uint32_t again = network->CreateConnection(Loopback(1004), nullptr);
    EXPECT_EQ(again & 0xFF, a & 0xFF) << "the lowest free slot";
    EXPECT_NE(again, a) << "a reused slot gets a new handle";
    // Entries 2 and 255 of the table do not exist.
    for (uint32_t entry : {2u, 255u}) EXPECT_EQ(nwGetConnection((b & ~0xFF00u) | entry << 8), nullptr);
    EXPECT_EQ(nwGetNetwork((first & ~0xFF00u) | 2u << 8), nullptr);

    nwNetwork::Destroy(first);
    EXPECT_EQ(nwGetNetwork(first), nullptr);
    // Destroying a network also ends its connections: b was never removed by itself.
    EXPECT_EQ(nwGetConnection(b), nullptr);
    const uint32_t empty = nwNetwork::Create(1, 0, 101, 0, 1024);
    EXPECT_EQ(nwGetNetwork(empty)->connections, nullptr) << "no array without connections";
    EXPECT_EQ(nwGetNetwork(empty)->CreateConnection(Loopback(1), nullptr), 0u);
}

TEST_F(Networks, HostingReplacesTheCurrentNetwork) {
    const uint32_t first = nwHostGame(2, 0);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(nwGetCurrentNetworkHandle(), first);
    // No Destroy comes first: hosting again must free the old network, whose handle then finds
    // nothing.
    const uint32_t second = nwHostGame(2, 0);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(nwGetNetwork(first), nullptr);
    EXPECT_EQ(nwGetCurrentNetworkHandle(), second);
}

// Kept at file scope because the close callback is a plain function without context. The test that
// uses it clears it first.
std::vector<std::pair<uint32_t, uint32_t>> closes;
void RecordClose(uint32_t handle, uint32_t reason) {
    closes.emplace_back(handle, reason);
}

TEST_F(Networks, SilenceClosesAfterTheTimeOutOnceAndLaterReasonsAreIgnored) {
    closes.clear();
    const uint32_t net = nwNetwork::Create(1, 0, 101, 1, 1024);
    nwNetwork* network = nwGetNetwork(net);
    const uint32_t handle = network->CreateConnection(Loopback(9), RecordClose);
    nwConnection* connection = nwGetConnection(handle);
    connection->state = nwConnection::kConnecting;  // never flushed, so nothing is sent
    // The limit itself still counts as alive: after 6000 ticks the connection is open, and tick
    // 6001 closes it. That same update reports the close and removes the connection, so its
    // pointer must not be used afterwards.
    for (int i = 0; i < 6000; ++i) network->Update(1);
    EXPECT_EQ(connection->closeReason, 0u) << "6000 silent ticks stay open";
    network->Update(1);
    EXPECT_EQ(nwGetConnection(handle), nullptr);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0], std::make_pair(handle, uint32_t(kCloseTimedOut)));
    network->Update(1);
    EXPECT_EQ(closes.size(), 1u) << "once";

    const uint32_t other = network->CreateConnection(Loopback(9), nullptr);
    // CloseWithReason only marks the connection. It can still be found by handle until an update
    // removes it, which lets the test read the reason that was kept.
    nwGetConnection(other)->CloseWithReason(kCloseTimedOut);
    nwGetConnection(other)->CloseWithReason(kCloseDisconnected);
    EXPECT_EQ(nwGetConnection(other)->closeReason, uint32_t(kCloseTimedOut));
}

TEST_F(Networks, PingAndSendRateFollowTheirWeights) {
    nwConnection connection;
    connection.roundTrip = 120;
    connection.state = nwConnection::kConnected;
    for (int i = 0; i < 3000; ++i) {
        connection.now += 20;
        connection.lastPongReceived = connection.now;  // answers on time
        connection.UpdatePing(20);
    }
    // The smoothed value settles at the round trip in seconds, at 600 ticks a second: 120 / 600 =
    // 0.2.
    EXPECT_NEAR(connection.smoothedPing, 0.2f, 1e-3f);
    EXPECT_EQ(connection.GetQuality(), 1.0f);
    connection.smoothedPing = 0.425f;
    // The three results fit a straight line from 1 at 0.25 s down to 0 at 0.6 s: (0.6 - 0.425) /
    // 0.35 = 0.5.
    EXPECT_NEAR(connection.GetQuality(), 0.5f, 1e-6f);
    connection.smoothedPing = 0.6f;
    EXPECT_NEAR(connection.GetQuality(), 0.0f, 1e-6f);

    // An overdue answer weighs 0.97 and adds its lateness to the sample.
    connection.smoothedPing = 0.0f;
    // The last answer is 400 ticks old, of which 100 count as late, so lateness starts after 300
    // ticks. The sample is 220 / 600 = 0.367, and its weight of 0.03 gives about 0.011.
    connection.lastPongReceived = connection.now - 400;
    connection.UpdatePing(20);
    EXPECT_NEAR(connection.smoothedPing, 0.03f * (120 + 100) / 600.0f, 1e-6f);

    connection.sendRate = 1000.0f;
    // 60 bytes in 20 ticks are 60 x 600 / 20 = 1800 a second, which moves the rate to 965 + 63 =
    // 1028.
    connection.bytesSent = 60;  // 1800 bytes a second over 20 ticks: rising
    connection.UpdateSendRate(20);
    EXPECT_NEAR(connection.sendRate, 0.965f * 1000.0f + 0.035f * 1800.0f, 1e-2f);
    const float risen = connection.sendRate;
    // The first update must have zeroed bytesSent, or this call would count the same 60 bytes
    // again and rise. With a sample of 0 the rate drops to 0.985 x 1028, about 1012.6.
    connection.UpdateSendRate(20);  // nothing sent: falling
    EXPECT_NEAR(connection.sendRate, 0.985f * risen, 1e-2f);
    EXPECT_EQ(connection.bytesSent, 0u);

    // A ping of 0 gives quality 1, so the budget is at its largest, 5000. A rate equal to the
    // budget is still within it.
    connection.smoothedPing = 0.0f;
    connection.sendRate = 5000.0f;
    EXPECT_FALSE(connection.IsOverBudget()) << "at 2000 + 3000 x 1.0";
    connection.sendRate = 5000.5f;
    EXPECT_TRUE(connection.IsOverBudget());
}

TEST_F(Networks, APoolSizeThatCannotBeReservedGivesNoPoolAndNoNetwork) {
    // The pool is reserved on demand, so an existing one must go first, or the sizes below would
    // never be tried.
    nwReleaseNetworkPool();
    for (uint32_t size : {0x80000000u, 0xFFFFFFFFu}) {
        // The object is passed to no call: the pool picks up its poolSize while the object is in
        // scope, and the defaults object further down takes effect the same way.
        nwConfigBase config;
        config.poolSize = size;
        kit::CoreLogLines log;
        EXPECT_EQ(nwGetNetworkPool(), nullptr) << size;
        EXPECT_EQ(nwHostGame(1, 0), 0u);
        EXPECT_FALSE(log.lines.empty());
    }
    nwConfigBase defaults;
    ASSERT_NE(nwGetNetworkPool(), nullptr);
    // How many default connections fit: each holds two 16384-byte queues.
    const uint32_t net = nwNetwork::Create(1, 0, 101, 16, 16384);
    nwNetwork* network = nwGetNetwork(net);
    int fitted = 0;
    for (int i = 0; i < 16; ++i) {
        nwConnection* connection = nwGetConnection(network->CreateConnection(Loopback(uint16_t(2000 + i)), nullptr));
        // A full pool can show up at either step, as a connection that is not created or as queues
        // that are not allocated, and both end the count.
        if (connection == nullptr || !connection->AllocateQueues()) break;
        ++fitted;
    }
    // Sixteen connections would need 16 x 32768 = 524288 bytes for their queues alone, while four
    // need 131072. The test pins only these bounds, not the exact number that fits.
    EXPECT_GE(fitted, 4);
    EXPECT_LT(fitted, 16) << "the pool bounds the connections, and a full pool refuses with reason 3";
}

// Callbacks that end the network while its update runs.
uint32_t doomed = 0;
bool replace = false;
// Runs inside the update of the network it destroys. With replace set it also hosts a new one
// before that update returns, so the update must not take the new network for its own.
void EndTheNetwork(uint32_t, uint32_t) {
    nwNetwork::Destroy(doomed);
    if (replace) nwHostGame(1, 0);
}

TEST_F(Networks, OnClosedMayDestroyOrReplaceTheNetworkUnderWay) {
    for (bool replacing : {false, true}) {
        replace = replacing;
        doomed = nwHostGame(2, 0);
        nwNetwork* network = nwGetNetwork(doomed);
        for (uint16_t port : {7u, 8u}) {
            // Both connections are marked closed up front, so the update has a second one waiting
            // when the first callback ends the network.
            nwGetConnection(network->CreateConnection(Loopback(port), EndTheNetwork))->CloseWithReason(kCloseTimedOut);
        }
        network->Update(1);  // the first onClosed ends it; the second connection is never touched
        // The network pointer is dead by now, so the checks go through handles only.
        EXPECT_EQ(nwGetNetwork(doomed), nullptr);
        EXPECT_EQ(nwGetCurrentNetworkHandle() != 0, replacing);
        // Removes the replacement before the next test. In the pass without one the current handle
        // is 0.
        nwNetwork::Destroy(nwGetCurrentNetworkHandle());
    }
}

// Ends the network a block arrived on, from within the sink, while the rest of the datagram is
// still unread.
void DestroyBothSides(const kit::DeliveredBlock& block) {
    nwNetwork::Destroy(block.network);
}

TEST_F(Networks, ASinkThatDestroysTheNetworkMidDatagramStopsTheReceiveLoop) {
    ConnectedPair pair;
    ASSERT_TRUE(pair.Open());
    kit::RecordingSink sink;
    sink.afterBlock = DestroyBothSides;
    // One message on each of three channels puts three blocks in the datagram, so two are still to
    // come when the sink destroys the receiving network after the first.
    kit::AppendNumbered(*pair.HostSide(), 0, 1);
    kit::AppendNumbered(*pair.HostSide(), 2, 2);
    kit::AppendNumbered(*pair.HostSide(), 1, 3);
    pair.HostSide()->Flush();  // one datagram: channel 2's block, then 0's, then 1's
    pair.Update(kit::kFrameTicks);
    EXPECT_EQ(pair.Client(), nullptr);
    EXPECT_EQ(sink.blocks.size(), 1u) << "nothing read after the network ended";
    pair.Close();
}

}  // namespace
