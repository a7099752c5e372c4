// The UDP transport and the receive loop on 127.0.0.1: which datagrams are
// read, chunk by chunk, and the address text forms; broadcast permission in a
// network namespace of the test's own.
#include "network/nwTransport.h"

#include "network/nwSession.h"
#include "tests/kit/kitNet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using kit::DatagramBuilder;
using kit::Loopback;

// The address bytes and port are what a row with ok set must parse to. In a refused row they are
// filler and are not compared.
struct AddressRow {
    const char* text;
    bool ok;
    uint8_t a, b, c, d;
    uint16_t port;
};

TEST(AddressText, ParsesAsPercentIReadsAndRefusesTheRest) {
    const AddressRow rows[] = {
        {"10.0.0.5:9876", true, 10, 0, 0, 5, 9876},
        {"10.0.0.5:5000:9876", true, 10, 0, 0, 5, 5000},  // text after the port is ignored
        {"0x7f.0.0.01:010", true, 127, 0, 0, 1, 8},       // hex and octal, as "%i" reads them
        {" 1.2.3.4:0", true, 1, 2, 3, 4, 0},
        {"foo", false, 0, 0, 0, 0, 0},
        {"1.2.3", false, 0, 0, 0, 0, 0},
        {"1.2.3.256:1", false, 0, 0, 0, 0, 0},
        {"1.2.3.4:70000", false, 0, 0, 0, 0, 0},
        {"-1.0.0.1:5", false, 0, 0, 0, 0, 0},
        {"1.2.3.4", false, 0, 0, 0, 0, 0},
    };
    for (const AddressRow& row : rows) {
        nwAddress address = nwAddress::Udp(9, 9, 9, 9, 9);
        EXPECT_EQ(TextToAddress(row.text, &address), row.ok) << row.text;
        const nwAddress expected = row.ok ? nwAddress::Udp(row.a, row.b, row.c, row.d, row.port)
                                          : nwAddress::Udp(9, 9, 9, 9, 9);
        EXPECT_EQ(address, expected) << row.text;
    }
    char text[32];
    // Thirteen characters and the terminator fit in 32 bytes, so the text is whole and parses back
    // to the same address.
    ASSERT_TRUE(AddressToText(nwAddress::Udp(10, 0, 0, 5, 9876), text, sizeof text));
    EXPECT_STREQ(text, "10.0.0.5:9876");
    nwAddress back;
    ASSERT_TRUE(TextToAddress(text, &back));
    EXPECT_EQ(back, nwAddress::Udp(10, 0, 0, 5, 9876));
    // Six bytes hold five characters and the terminator. The call still returns true, so a caller
    // cannot learn from the result that the text was cut.
    char small[6];
    ASSERT_TRUE(AddressToText(nwAddress::Udp(10, 0, 0, 5, 9876), small, sizeof small));
    EXPECT_STREQ(small, "10.0.") << "cut to the buffer and terminated";
    // A default address has no text form. The buffer still holds the text written above, so the
    // empty string proves that the failing call clears it.
    EXPECT_FALSE(AddressToText(nwAddress{}, text, sizeof text));
    EXPECT_STREQ(text, "");
}

class Transport : public kit::NetTest {};

TEST_F(Transport, OnlyMarkedDatagramsOfOneTo1200BytesAreReadEachFromItsOwnStart) {
    const uint32_t net = nwNetwork::Create(1, 0, 101, 1, 16384);
    nwTransport* transport = nwGetNetwork(net)->transport;
    kit::RawPeer peer;
    std::vector<uint8_t> foreign = DatagramBuilder().Marker(0xE7).Ack(1).Done();
    // These begin with 0xE8, the marker byte, so only their length can decide: 1201 is one byte
    // over the limit and 1200 is exactly on it.
    std::vector<uint8_t> oversized(1201, 0xE8), huge(1500, 0xE8), exact(1200, 0xE8);
    const std::vector<uint8_t> good = DatagramBuilder().Marker().Ack(3).Done();
    // A good datagram follows each bad one. The reads below succeed in turn only if Receive skips
    // a refused datagram and goes on to the next within the same call.
    for (const auto* bad : {&foreign, &oversized, &huge}) {
        ASSERT_TRUE(peer.SendTo(transport->GetLocalPort(), *bad));
        ASSERT_TRUE(peer.SendTo(transport->GetLocalPort(), good));
    }
    // UDP delivers a datagram of no bytes as a real one. It lies ahead of the 1200-byte one, so
    // the fourth read has to step over it.
    ASSERT_TRUE(peer.SendTo(transport->GetLocalPort(), {}));
    ASSERT_TRUE(peer.SendTo(transport->GetLocalPort(), exact));
    uint8_t buffer[kMaxDatagramBytes];
    for (int i = 0; i < 3; ++i) {
        cBitStream stream(buffer, sizeof buffer);
        nwAddress sender;
        int32_t length = 0;
        ASSERT_TRUE(transport->Receive(stream, &sender, &length));
        EXPECT_EQ(length, 3);
        // The position counts bits and the size counts bytes, so 8 here is the one marker byte out
        // of 3.
        EXPECT_EQ(stream.position, 8) << "after the marker";
        EXPECT_EQ(stream.size, 3) << "the stream covers exactly the datagram";
        EXPECT_EQ(sender, peer.Address());
    }
    cBitStream stream(buffer, sizeof buffer);
    nwAddress sender;
    int32_t length = 0;
    ASSERT_TRUE(transport->Receive(stream, &sender, &length));
    EXPECT_EQ(length, 1200);
    EXPECT_FALSE(transport->Receive(stream, &sender, &length));
    // Eight datagrams were sent and four were read. The other four are each counted under one
    // reason, with the 1201 and 1500 byte ones together as oversized.
    EXPECT_EQ(transport->dropped[int(nwReceiveDrop::Foreign)], 1u);
    EXPECT_EQ(transport->dropped[int(nwReceiveDrop::Oversized)], 2u);
    EXPECT_EQ(transport->dropped[int(nwReceiveDrop::Empty)], 1u);
}

TEST_F(Transport, ChunksTakeEffectInOrderAndAnUnknownTypeEndsTheDatagram) {
    kit::ConnectedPair pair;
    ASSERT_TRUE(pair.Open());
    kit::RecordingSink sink;
    kit::RawPeer stranger;
    // From the client's own address: rewrite the host's connection to the raw peer.
    pair.HostSide()->address = stranger.Address();
    nwConnection& host = *pair.HostSide();
    // The host gets one block waiting under number 5, so that the Ack(5) in the datagram has
    // something to release.
    host.channels[2].outSeq = 5;
    ASSERT_TRUE(host.QueueForResend(5, 2, reinterpret_cast<const uint8_t*>("ab")));
    // The blocks go to channel 2 and then channel 0, so the order 10, 11 in the sink is datagram
    // order, not channel order. Record 12 sits behind the unknown type 12 and would appear in the
    // sink if reading went on past it.
    const std::vector<uint8_t> datagram = DatagramBuilder()
                                              .Marker()
                                              .Ack(5)
                                              .Ping(77)
                                              .Block(2, 1, kit::NumberedRecord(10))
                                              .Block(0, 1, kit::NumberedRecord(11))
                                              .Type(12)
                                              .Block(2, 2, kit::NumberedRecord(12))
                                              .Done();
    ASSERT_TRUE(stranger.SendTo(pair.HostPort(), datagram));
    pair.Host()->Update(1);
    EXPECT_EQ(host.resendUsed, 0u) << "the acknowledgement took effect";
    // The ping chunk carries 77 and the host keeps ten times that for its answer.
    EXPECT_EQ(host.pendingPong, 770);
    EXPECT_EQ(sink.NumbersFor(pair.hostConnection), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(pair.Host()->chunkDrops[uint32_t(nwChunkDrop::UnknownType)], 1u);

    // The same chunks from a stranger do nothing.
    pair.HostSide()->address = kit::Loopback(1);
    // Number 2 is still the next one on channel 2, because the block that carried it before was
    // not reached. Only the changed address can make the host refuse this block.
    ASSERT_TRUE(stranger.SendTo(pair.HostPort(), DatagramBuilder().Marker().Block(2, 2, kit::NumberedRecord(13)).Done()));
    pair.Host()->Update(1);
    EXPECT_EQ(sink.blocks.size(), 2u);
    EXPECT_EQ(pair.Host()->chunkDrops[uint32_t(nwChunkDrop::Stranger)], 1u);
    pair.Close();
}

TEST_F(Transport, LocalHostTextNamesTheHostOrLocalhost) {
    char text[300];
    // One local address is counted below, so index 5 is out of range. The text must be emptied,
    // since the array starts out uninitialised.
    nwGetLocalAddressText(5, text, sizeof text);
    EXPECT_STREQ(text, "") << "not a valid index";
    ASSERT_EQ(nwGetLocalAddressCount(), 1);
    EXPECT_EQ(nwGetHostNameStatus(), 0);
    nwGetLocalAddressText(0, text, sizeof text);
    EXPECT_NE(std::strstr(text, " ("), nullptr) << text;
    char small[4];
    nwGetLocalAddressText(0, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 3u) << "cut to the buffer";
}

// Broadcast permission needs a network of the test's own: inside a new
// network namespace, with only the loopback up.
class NetNamespace : public kit::NetTest {
protected:
    void SetUp() override {
        // The skip returns before the base set-up, and GoogleTest then leaves out the test body.
        if (!kit::InNetworkNamespace()) GTEST_SKIP() << "runs inside its own network namespace";
        kit::NetTest::SetUp();
    }
};

TEST_F(NetNamespace, BroadcastNeedsItsPermissionAndTheFixedPortBindsOnce) {
    kit::RawPeer listener;  // a port to broadcast to
    (void)listener;
    // This socket holds port 9876 to the end of the test: it receives the broadcast first and
    // later makes the bind of a second network fail.
    platform::UdpSocket fixed;
    ASSERT_TRUE(fixed.Open(9876, false));
    uint8_t marker[] = {0xE8, 0x56, 0x00};
    cBitStream stream(marker, 3);
    // The position is in bits: 24 marks all three marker bytes as written, which is the length the
    // listener receives below.
    stream.position = 24;
    nwAddress broadcast = nwAddress::Udp(127, 255, 255, 255, 9876);

    NetMode = kNetModeInternet;
    nwTransport* internet = nwCreateTransport(1, 0);
    ASSERT_NE(internet, nullptr);
    EXPECT_FALSE(internet->Send(broadcast, stream)) << "no broadcast permission in net mode 1";
    delete internet;

    NetMode = kNetModeLan;
    nwTransport* lan = nwCreateTransport(1, 0);
    ASSERT_NE(lan, nullptr);
    EXPECT_TRUE(lan->Send(broadcast, stream));
    uint8_t got[8];
    platform::UdpEndpoint from;
    EXPECT_EQ(fixed.Receive(got, sizeof got, &from), 3);
    nwAddress everyone;
    lan->MakeBroadcastAddress(9876, &everyone);
    // The send just before succeeded on the same transport, so this failure comes from the missing
    // route and not from the permission.
    EXPECT_FALSE(lan->Send(everyone, stream)) << "255.255.255.255 has no route here";
    delete lan;
    EXPECT_EQ(nwNetwork::Create(1, 9876, 101, 1, 1024), 0u) << "the port is taken: no network";
}

TEST(NetNamespaceRun, BroadcastTestsRunInANamespaceOfTheirOwn) {
    if (kit::InNetworkNamespace()) GTEST_SKIP() << "already inside";
    std::string why;
    if (!kit::CanMakeNetworkNamespace(&why)) GTEST_SKIP() << why;
    std::string output;
    // The pattern takes in the NetNamespace suite but not this one, whose name goes on before the
    // dot. The check for already being inside also keeps the run from starting itself again.
    EXPECT_EQ(kit::RunInNetworkNamespace("NetNamespace.*", &output), 0) << output;
}

}  // namespace
