#include "tests/kit/kitNet.h"

#include "cCore/cGUID.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "platform/net/LinkShim.h"
#include "tests/kit/ChildProgram.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace kit {

namespace {

// The sink callback carries no user pointer, so the live RecordingSink is found through this.
RecordingSink* currentSink = nullptr;

void RecordBlock(const uint8_t* bytes, uint32_t length, uint32_t network, const nwAddress& sender,
                 uint32_t connection) {
    if (currentSink == nullptr) return;
    currentSink->blocks.push_back({std::vector<uint8_t>(bytes, bytes + length), network, connection, sender});
    // The hook gets a reference into blocks, good only until the next block is added.
    if (currentSink->afterBlock != nullptr) currentSink->afterBlock(currentSink->blocks.back());
}

}  // namespace

uint32_t TestMsgApplied[nwMsg::kTypeCount] = {};
uint32_t TestMsgLastBody[nwMsg::kTypeCount] = {};

// The id in the factory's template argument must match the registered id, because TestMsg looks up
// its own type by it.
void RegisterTestMessages() {
    nwMsg::RegisterType(kTestEitherWay, 0, "TestEitherWay", nwMsgFactoryOf<TestMsg<kTestEitherWay>>);
    nwMsg::RegisterType(kTestHostToClient, 0, "TestHostToClient", nwMsgFactoryOf<TestMsg<kTestHostToClient>>,
                        kMsgHostToClient);
    nwMsg::RegisterType(kTestClientToHost, 0, "TestClientToHost", nwMsgFactoryOf<TestMsg<kTestClientToHost>>,
                        kMsgClientToHost);
    nwMsg::RegisterType(kTestNeverSent, 0, "TestNeverSent", nwMsgFactoryOf<TestMsg<kTestNeverSent>>, kMsgNeverSent);
    nwMsg::RegisterType(kTestConnectionless, 0, "TestConnectionless", nwMsgFactoryOf<TestMsg<kTestConnectionless>>,
                        kMsgEitherWay, true);
    for (uint32_t& n : TestMsgApplied) n = 0;
    for (uint32_t& n : TestMsgLastBody) n = 0;
}

void NetTest::SetUp() {
    SetNetworkTimings();
    // A fixed seed makes the generated handles repeat from run to run.
    SeedUniqueWord(7);
    platform::SetNetDestinationGuard(!InNetworkNamespace());
    platform::GetLinkShim().Disable();
    platform::GetLinkShim().Reset();
    nwSetBlockSink(nullptr);
    NetMode = kNetModeLan;
}

void NetTest::TearDown() {
    nwReleaseNetworkPool();
    platform::GetLinkShim().Disable();
    platform::GetLinkShim().Reset();
    // Outside a test the sink is the normal message reader, not null as SetUp leaves it.
    nwSetBlockSink(nwReadMessages);
    NetMode = kNetModeNone;
}

bool ConnectedPair::Open(uint32_t queueCapacity) {
    hostNetwork = nwNetwork::Create(nwAddress::kKindUdp, 0, 101, 1, queueCapacity, 0);
    clientNetwork = nwNetwork::Create(nwAddress::kKindUdp, 0, 101, 1, queueCapacity, 1);
    if (Host() == nullptr || Client() == nullptr) return false;
    // Both networks must exist by now, since each connection is addressed to the local port of the
    // other network.
    hostConnection = Host()->CreateConnection(Loopback(ClientPort()), nullptr);
    clientConnection = Client()->CreateConnection(Loopback(HostPort()), nullptr);
    for (nwConnection* side : {HostSide(), ClientSide()}) {
        if (side == nullptr || !side->AllocateQueues()) return false;
        // Setting the state directly skips the handshake, so the pair is connected before any
        // datagram has been sent.
        side->state = nwConnection::kConnected;
    }
    return true;
}

// The handles keep their old values until the next Open overwrites them.
void ConnectedPair::Close() {
    nwNetwork::Destroy(clientNetwork);
    nwNetwork::Destroy(hostNetwork);
}

uint16_t ConnectedPair::HostPort() const {
    return Host() != nullptr ? Host()->transport->GetLocalPort() : 0;
}

uint16_t ConnectedPair::ClientPort() const {
    return Client() != nullptr ? Client()->transport->GetLocalPort() : 0;
}

void ConnectedPair::Update(uint32_t ticks) {
    if (nwNetwork* client = Client()) client->Update(ticks);
    if (nwNetwork* host = Host()) host->Update(ticks);
}

void AppendRecord(nwConnection& connection, uint32_t channel, uint32_t id, const void* body, uint32_t length) {
    nwChannel& c = connection.channels[channel];
    // The 2 is the 16-bit record head. A 4-byte body needs 6 bytes: with 1017 in the buffer the
    // total is 1023 and it is appended, with 1018 it is 1024 and the channel is flushed first.
    // Even an empty channel passes this test only with bodies up to 1021 bytes.
    if (c.ByteCount() + 2 + int32_t(length) >= nwChannel::kBufferBytes) connection.FlushChannel(channel);
    c.stream.WriteInt(int32_t(id), 6, false);
    c.stream.WriteInt(int32_t(length), 10, false);
    c.stream.WriteBytes(int32_t(length), body);
}

void AppendNumbered(nwConnection& connection, uint32_t channel, uint32_t number) {
    uint8_t body[4];
    // Lowest byte first, the order in which NumbersFor puts the number together again.
    for (int i = 0; i < 4; ++i) body[i] = uint8_t(number >> (8 * i));
    AppendRecord(connection, channel, 1, body, 4);
}

std::vector<uint8_t> NumberedRecord(uint32_t number) {
    // The first two bytes are the record head, filled from the lowest bit: id 1 in 6 bits and
    // length 4 above it give 1 + 4 * 64 = 257, or 0x0101.
    return {1, 1, uint8_t(number), uint8_t(number >> 8), uint8_t(number >> 16), uint8_t(number >> 24)};
}

// There is one current sink, and destroying any RecordingSink clears it rather than restoring an
// earlier one, so only one should live at a time.
RecordingSink::RecordingSink() {
    currentSink = this;
    nwSetBlockSink(RecordBlock);
}

RecordingSink::~RecordingSink() {
    nwSetBlockSink(nullptr);
    currentSink = nullptr;
}

std::vector<uint32_t> RecordingSink::NumbersFor(uint32_t connection) const {
    std::vector<uint32_t> numbers;
    for (const DeliveredBlock& block : blocks) {
        if (block.connection != connection) continue;
        cBitStream stream(const_cast<uint8_t*>(block.bytes.data()), int32_t(block.bytes.size()));
        while ((stream.position + 7) / 8 < int32_t(block.bytes.size())) {
            uint32_t id = 0, length = 0;
            stream.ReadUInt(&id, 6, false);
            stream.ReadUInt(&length, 10, false);
            // A 10-bit length is at most 1023, so any stated length fits here.
            uint8_t body[1024] = {};
            stream.ReadBytes(int32_t(length), body);
            // A record cut short by the end of the block is dropped, and the numbers before it are
            // kept.
            if (stream.overflow) break;
            // Records with another id or length are read past, not reported.
            if (id == 1 && length == 4) numbers.push_back(uint32_t(body[0] | body[1] << 8 | body[2] << 16 | body[3] << 24));
        }
    }
    return numbers;
}

// The stream writes into the builder's own 2048-byte buffer, which bounds the size of one
// datagram.
DatagramBuilder::DatagramBuilder() : stream(buffer, sizeof buffer) {}

DatagramBuilder& DatagramBuilder::Marker(uint8_t marker) {
    stream.WriteInt(marker, 8, false);
    return *this;
}

DatagramBuilder& DatagramBuilder::Type(uint32_t type) {
    stream.WriteInt(int32_t(type), 4, false);
    return *this;
}

DatagramBuilder& DatagramBuilder::Ping(uint32_t time) {
    Type(3);
    stream.WriteInt(int32_t(time), 12, false);
    return *this;
}

DatagramBuilder& DatagramBuilder::Pong(uint32_t time) {
    Type(4);
    stream.WriteInt(int32_t(time), 12, false);
    return *this;
}

DatagramBuilder& DatagramBuilder::Ack(uint32_t seq) {
    Type(6);
    stream.WriteInt(int32_t(seq), 10, false);
    return *this;
}

DatagramBuilder& DatagramBuilder::Disconnect() {
    return Type(5);
}

// Type, sequence and length take 4 + 10 + 10 = 24 bits, so a head that starts on a byte boundary
// also ends on one.
DatagramBuilder& DatagramBuilder::BlockHead(uint32_t channel, uint32_t seq, uint32_t statedLength) {
    // Each channel has its own chunk type. DecodeDatagram knows 7 to 9, that is channels 0 to 2.
    Type(7 + channel);
    stream.WriteInt(int32_t(seq), 10, false);
    stream.WriteInt(int32_t(statedLength), 10, false);
    return *this;
}

DatagramBuilder& DatagramBuilder::Block(uint32_t channel, uint32_t seq, const std::vector<uint8_t>& bytes) {
    BlockHead(channel, seq, uint32_t(bytes.size()));
    return Bytes(bytes);
}

DatagramBuilder& DatagramBuilder::Bytes(const std::vector<uint8_t>& bytes) {
    stream.WriteBytes(int32_t(bytes.size()), bytes.data());
    return *this;
}

DatagramBuilder& DatagramBuilder::ConnectRequest(uint32_t nonce, uint32_t check, const char* password) {
    Type(0);
    WriteCompactUInt32(stream, nonce);
    WriteCompactUInt32(stream, check);
    stream.WriteString(password);
    return *this;
}

DatagramBuilder& DatagramBuilder::Reject(int32_t reason) {
    Type(1);
    stream.WriteInt(reason, 32, true);
    return *this;
}

// Pads with zero bits to a byte boundary before the record head, as the chunk fields ahead of it
// may end inside a byte.
DatagramBuilder& DatagramBuilder::Framed(uint32_t id, uint32_t statedLength, const std::vector<uint8_t>& body) {
    while ((stream.position & 7) != 0) stream.WriteBit(false);
    stream.WriteInt(int32_t(id), 6, false);
    stream.WriteInt(int32_t(statedLength), 10, false);
    return Bytes(body);
}

DatagramBuilder& DatagramBuilder::Connectionless(uint32_t nonce, uint32_t check, uint32_t id,
                                                 const std::vector<uint8_t>& body) {
    Type(2);
    WriteCompactUInt32(stream, nonce);
    WriteCompactUInt32(stream, check);
    return Framed(id, uint32_t(body.size()), body);
}

std::vector<uint8_t> DatagramBuilder::Done() const {
    // A partly used last byte counts in full: a marker and a disconnect are 8 + 4 = 12 bits and
    // give 2 bytes.
    return std::vector<uint8_t>(buffer, buffer + (stream.position + 7) / 8);
}

std::vector<DecodedChunk> DecodeDatagram(const std::vector<uint8_t>& datagram) {
    std::vector<DecodedChunk> chunks;
    // The stream takes a pointer to writable bytes, so it reads from a copy.
    std::vector<uint8_t> copy = datagram;
    cBitStream stream(copy.data(), int32_t(copy.size()));
    uint32_t marker = 0;
    stream.ReadUInt(&marker, 8, false);
    // Rounding the position up keeps the padding in the last byte from being read as a chunk:
    // after 12 bits of a 2-byte datagram it is already 2.
    while ((stream.position + 7) / 8 < int32_t(copy.size())) {
        DecodedChunk chunk{0, 0, {}};
        stream.ReadUInt(&chunk.type, 4, false);
        if (chunk.type == 3 || chunk.type == 4) {
            stream.ReadUInt(&chunk.value, 12, false);
        } else if (chunk.type == 6) {
            stream.ReadUInt(&chunk.value, 10, false);
        } else if (chunk.type == 1) {
            int32_t reason = 0;
            stream.ReadInt(&reason, 32, true);
            chunk.value = uint32_t(reason);
        } else if (chunk.type >= 7 && chunk.type <= 9) {
            uint32_t length = 0;
            stream.ReadUInt(&chunk.value, 10, false);
            stream.ReadUInt(&length, 10, false);
            chunk.bytes.resize(length);
            stream.ReadBytes(int32_t(length), chunk.bytes.data());
        } else if (chunk.type != 5) {
            chunks.push_back(chunk);
            break;
        }
        // A chunk that runs past the end is left out of the result.
        if (stream.overflow) break;
        chunks.push_back(std::move(chunk));
    }
    return chunks;
}

RawPeer::RawPeer() {
    socket.Open(0, false);
}

bool RawPeer::SendTo(uint16_t port, const std::vector<uint8_t>& datagram) {
    return socket.Send(platform::UdpEndpoint{{127, 0, 0, 1}, port}, datagram.data(), datagram.size()) ==
           platform::UdpSendResult::Sent;
}

std::vector<std::vector<uint8_t>> RawPeer::ReceiveAll() {
    std::vector<std::vector<uint8_t>> all;
    for (;;) {
        std::vector<uint8_t> buffer(2048);
        platform::UdpEndpoint from;
        const int32_t got = socket.Receive(buffer.data(), buffer.size(), &from);
        // Only a negative result ends the loop, so an empty datagram is kept as an empty entry.
        if (got < 0) return all;
        // The reported size may exceed the buffer, so it is capped at 2048.
        buffer.resize(size_t(got) < buffer.size() ? size_t(got) : buffer.size());
        all.push_back(std::move(buffer));
    }
}

bool InNetworkNamespace() {
    const char* inside = std::getenv("BRZ_IN_NETNS");
    return inside != nullptr && std::strcmp(inside, "1") == 0;
}

bool CanMakeNetworkNamespace(std::string* why) {
    // Tries the same unshare options as the real run on a command that does nothing, and waits up
    // to 10 seconds for it.
    ChildProgram probe(nullptr, "/usr/bin/unshare", {}, {"-rn", "true"});
    if (probe.Started() && probe.WaitFor(10000) == 0) return true;
    *why = "user and network namespaces are not available here: " + probe.ErrorOutput();
    return false;
}

int RunInNetworkNamespace(const std::string& filter, std::string* output, int timeoutMs) {
    char self[4096] = {};
    // readlink writes no terminator. Leaving the last byte of the zeroed array alone provides one.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return -1;
    // A new network namespace starts with its loopback down, so the shell raises it first, and if
    // that fails the tests do not run and the status is that of the ip command. The shell sees the
    // program path as $0 and the filter as $@. Standard output is sent to standard error because
    // ErrorOutput is what gets returned.
    ChildProgram child(nullptr, "/usr/bin/unshare", {"BRZ_IN_NETNS=1"},
                       {"-rn", "sh", "-c", "ip link set lo up && exec \"$0\" \"$@\" 1>&2", self,
                        "--gtest_filter=" + filter});
    const int status = child.WaitFor(timeoutMs);
    *output = child.ErrorOutput();
    return status;
}

}  // namespace kit
