#pragma once
// Network fixtures: a test fixture with the timings, a seeded handle
// generator, the destination guard and a clean link shim; a connected pair
// of networks in table entries 0 and 1 on 127.0.0.1; framed records appended
// to a channel; a recording block sink; a raw peer socket; a datagram
// builder and decoder on the bit stream.
#include "cCore/cBitStream.h"
#include "network/nwAddress.h"
#include "network/nwMsg.h"
#include "network/nwNetwork.h"
#include "platform/net/UdpSocket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kit {

class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Ticks a frame advances by.
inline constexpr uint32_t kFrameTicks = 20;

inline nwAddress Loopback(uint16_t port) {
    return nwAddress::Udp(127, 0, 0, 1, port);
}

// Host in entry 0 and client in entry 1, each with one connection to the
// other, queues allocated, both connected (state 2).
struct ConnectedPair {
    uint32_t hostNetwork = 0, clientNetwork = 0;
    uint32_t hostConnection = 0, clientConnection = 0;  // the host's to the client, the client's to the host

    bool Open(uint32_t queueCapacity = 16384);
    void Close();
    nwNetwork* Host() const { return nwGetNetwork(hostNetwork); }
    nwNetwork* Client() const { return nwGetNetwork(clientNetwork); }
    nwConnection* HostSide() const { return nwGetConnection(hostConnection); }
    nwConnection* ClientSide() const { return nwGetConnection(clientConnection); }
    uint16_t HostPort() const;
    uint16_t ClientPort() const;
    // Both networks updated by the ticks, the client first.
    void Update(uint32_t ticks);
};

// A framed record on the channel: 6-bit id, 10-bit length, the body; the
// channel is flushed first when it would reach 1024 bytes.
void AppendRecord(nwConnection& connection, uint32_t channel, uint32_t id, const void* body, uint32_t length);
// A record whose 4-byte body is the number, for order checks.
void AppendNumbered(nwConnection& connection, uint32_t channel, uint32_t number);

struct DeliveredBlock {
    std::vector<uint8_t> bytes;
    uint32_t network;
    uint32_t connection;
    nwAddress sender;
};

// Installs itself as the block sink while it lives; an optional hook runs after each block.
class RecordingSink {
public:
    RecordingSink();
    ~RecordingSink();
    std::vector<DeliveredBlock> blocks;
    void (*afterBlock)(const DeliveredBlock& block) = nullptr;
    // The numbers of the numbered records delivered to the connection, in order.
    std::vector<uint32_t> NumbersFor(uint32_t connection) const;
};

// Datagrams written field by field, as a peer would.
class DatagramBuilder {
public:
    DatagramBuilder();
    DatagramBuilder& Marker(uint8_t marker = 0xE8);
    DatagramBuilder& Type(uint32_t type);
    DatagramBuilder& Ping(uint32_t time);
    DatagramBuilder& Pong(uint32_t time);
    DatagramBuilder& Ack(uint32_t seq);
    DatagramBuilder& Disconnect();
    // A block chunk; its stated length may differ from the bytes that follow.
    DatagramBuilder& Block(uint32_t channel, uint32_t seq, const std::vector<uint8_t>& bytes);
    DatagramBuilder& BlockHead(uint32_t channel, uint32_t seq, uint32_t statedLength);
    DatagramBuilder& Bytes(const std::vector<uint8_t>& bytes);
    // Handshake chunks: a connect request, a reject, and a connectionless
    // chunk holding one framed message (its stated length may differ).
    DatagramBuilder& ConnectRequest(uint32_t nonce, uint32_t check, const char* password);
    DatagramBuilder& Reject(int32_t reason);
    DatagramBuilder& Connectionless(uint32_t nonce, uint32_t check, uint32_t id, const std::vector<uint8_t>& body);
    DatagramBuilder& Framed(uint32_t id, uint32_t statedLength, const std::vector<uint8_t>& body);
    std::vector<uint8_t> Done() const;

private:
    uint8_t buffer[2048] = {};
    cBitStream stream;
};

// A numbered record's framed bytes.
std::vector<uint8_t> NumberedRecord(uint32_t number);

struct DecodedChunk {
    uint32_t type;
    uint32_t value;  // ping and pong time, ack sequence, block sequence, reject reason
    std::vector<uint8_t> bytes;  // a block's bytes
};
// The chunks of a datagram in order; stops at an unknown type or the end.
std::vector<DecodedChunk> DecodeDatagram(const std::vector<uint8_t>& datagram);

// Test messages on free ids, one per receive rule. Each body is its bytes
// 0, 1, 2, ...; every application is counted per id.
enum TestMsgId : uint8_t {
    kTestEitherWay = 48,
    kTestHostToClient = 49,
    kTestClientToHost = 50,
    kTestNeverSent = 51,
    kTestConnectionless = 52,
};
extern uint32_t TestMsgApplied[nwMsg::kTypeCount];
extern uint32_t TestMsgLastBody[nwMsg::kTypeCount];  // the body length of the last application
// Registers the five; their counts back to 0.
void RegisterTestMessages();

template <uint8_t Id>
class TestMsg final : public nwMsg {
public:
    int32_t bodyBytes = 0;
    bool clearSend = false;

    explicit TestMsg(int32_t bytes = 0, bool clear = false) : bodyBytes(bytes), clearSend(clear) {}
    const nwMsgType* GetMsgType() const override { return nwMsg::FindType(Id); }
    void Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) override {
        for (int32_t i = 0; i < bodyBytes; ++i) stream.WriteInt(i & 0xFF, 8, false);
        if (clearSend) stream.send = 0;
    }
    void ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) override {
        ++TestMsgApplied[Id];
        TestMsgLastBody[Id] = uint32_t(stream.size);
    }
};

// A socket on 127.0.0.1 that sends raw datagrams and reads what arrives.
class RawPeer {
public:
    RawPeer();
    uint16_t Port() const { return socket.LocalPort(); }
    nwAddress Address() const { return Loopback(Port()); }
    bool SendTo(uint16_t port, const std::vector<uint8_t>& datagram);
    // Every datagram waiting now.
    std::vector<std::vector<uint8_t>> ReceiveAll();

private:
    platform::UdpSocket socket;
};

// True when this process may make a network namespace of its own; else the reason.
bool CanMakeNetworkNamespace(std::string* why);
// Runs this test program's tests named by the filter in a new user and network
// namespace with the loopback up (BRZ_IN_NETNS=1 set there); the exit status
// (-2 when it ran past the time limit and was killed). The output holds all
// the run wrote, the test results with it.
int RunInNetworkNamespace(const std::string& filter, std::string* output, int timeoutMs = 60000);
// Inside such a run.
bool InNetworkNamespace();

}  // namespace kit
