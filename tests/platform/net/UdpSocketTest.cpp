// The UDP socket on loopback: binding, real lengths of cut datagrams, and the
// destination guard.
#include "platform/net/UdpSocket.h"

#include "platform/net/NetLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::UdpEndpoint;
using platform::UdpSendResult;
using platform::UdpSocket;

UdpEndpoint Loopback(uint16_t port) {
    return UdpEndpoint{{127, 0, 0, 1}, port};
}

class Sockets : public ::testing::Test {
protected:
    std::vector<std::string> lines;
    void SetUp() override {
        // The sink captures the fixture, so TearDown has to replace it before the fixture is
        // destroyed.
        platform::SetNetLogSink([this](const std::string& line) { lines.push_back(line); });
        // Set before each test, since the guard is a switch shared by all sockets.
        platform::SetNetDestinationGuard(true);
    }
    void TearDown() override { platform::SetNetLogSink({}); }
};

TEST_F(Sockets, APortBindsOnceAndReportsItself) {
    UdpSocket first, second;
    ASSERT_TRUE(first.Open(0, false));
    EXPECT_NE(first.LocalPort(), 0);
    EXPECT_FALSE(second.Open(first.LocalPort(), false)) << "no address reuse: the second bind fails";
    EXPECT_FALSE(second.IsOpen());
    // Only the refused bind writes a line; the successful one is silent.
    EXPECT_EQ(lines.size(), 1u);
    first.Close();
    // A closed socket reports port 0 again, and sending on it fails.
    EXPECT_EQ(first.LocalPort(), 0);
    EXPECT_EQ(first.Send(Loopback(9), "x", 1), UdpSendResult::Failed);
}

TEST_F(Sockets, ReceiveGivesTheRealLengthOfADatagramCutToTheBuffer) {
    UdpSocket sender, receiver;
    ASSERT_TRUE(sender.Open(0, false));
    ASSERT_TRUE(receiver.Open(0, false));
    uint8_t buffer[1200];
    UdpEndpoint from;
    // Receive doesn't wait: an empty queue gives -1 at once.
    EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), -1) << "nothing waits";
    // The first datagram is 300 bytes longer than the buffer. The small one behind it shows that
    // the cut-off rest is thrown away and not delivered by the next Receive.
    const std::vector<uint8_t> big(1500, 0xE8), small{0xE8, 1, 2};
    ASSERT_EQ(sender.Send(Loopback(receiver.LocalPort()), big.data(), big.size()), UdpSendResult::Sent);
    ASSERT_EQ(sender.Send(Loopback(receiver.LocalPort()), small.data(), small.size()), UdpSendResult::Sent);
    EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 1500);
    EXPECT_EQ(from, Loopback(sender.LocalPort()));
    EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), 3);
    EXPECT_EQ(buffer[2], 2);
    EXPECT_EQ(receiver.Receive(buffer, sizeof buffer, &from), -1);
}

TEST_F(Sockets, TheGuardRefusesEveryAddressOutsideLoopbackWithALine) {
    UdpSocket socket;
    ASSERT_TRUE(socket.Open(0, false));
    EXPECT_EQ(socket.Send(UdpEndpoint{{10, 0, 0, 5}, 9876}, "x", 1), UdpSendResult::Failed);
    EXPECT_EQ(socket.Send(UdpEndpoint{{255, 255, 255, 255}, 9876}, "x", 1), UdpSendResult::Failed);
    // One line for each refused send, the broadcast address included.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("10.0.0.5"), std::string::npos);
    // UDP needs no listener for a send to succeed, so nothing has to be bound to that port.
    EXPECT_EQ(socket.Send(UdpEndpoint{{127, 0, 0, 2}, 9}, "x", 1), UdpSendResult::Sent) << "all of 127/8 is allowed";
}

}  // namespace
