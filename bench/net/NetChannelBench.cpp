// The reliable channel on 127.0.0.1 (networks in table entries 0 and 1, link
// shim off) against the bare socket layer doing the same system calls' work:
// - round trip: a 62-byte record on channel 2 queued and flushed, the peer's
//   update delivers it, its sink replies on channel 2 and flushes, the first
//   update that finds the reply delivers it; against a 64-byte echo between
//   two sockets, both with busy polling;
// - stream: 62-byte records on channel 2 in batches of 64, flushed per batch
//   and acknowledged as the channel does (the clocks advance a 20-tick frame
//   per batch), each checked delivered once and in order; against one-way
//   64-byte datagrams in batches of 32. One iteration of ours carries 256
//   records and one of the baseline 32 datagrams, so a ratio of at most 1.0
//   means at least 8 records for every bare datagram a second.
// - the same two through message objects: the record is a message written by
//   SendMessage, framed, and rebuilt by the registry's factory and applied by
//   ReadAndApply from the block sink; against the channel cases.
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// so the sides alternate; the ratios are of wall-clock medians.
#include "bench/BenchRatio.h"
#include "bench/net/UdpEcho.h"
#include "cCore/cBitStream.h"
#include "network/nwMsg.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "platform/net/UdpSocket.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kRecordBody = 62;
constexpr uint32_t kRecordId = 3;

platform::UdpEndpoint Loopback(uint16_t port) {
    return platform::UdpEndpoint{{127, 0, 0, 1}, port};
}

// ---- The bare socket layer ----

void BM_EchoBaseline(benchmark::State& state) {
    RunUdpEcho(state);
}
BENCHMARK(BM_EchoBaseline)->UseRealTime();

void BM_StreamBaseline(benchmark::State& state) {
    platform::UdpSocket a, b;
    if (!a.Open(0, false) || !b.Open(0, false)) return state.SkipWithError("no loopback sockets");
    uint8_t out[64] = {0xE8}, in[1200];
    platform::UdpEndpoint from;
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) a.Send(Loopback(b.LocalPort()), out, sizeof out);
        for (int got = 0; got < 32;) got += b.Receive(in, sizeof in, &from) >= 0;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 32);
}
BENCHMARK(BM_StreamBaseline)->UseRealTime();

// ---- The channel ----

struct Pair {
    uint32_t hostNet = 0, clientNet = 0, host = 0, client = 0;
    bool Open() {
        hostNet = nwNetwork::Create(1, 0, 101, 1, 16384, 0);
        clientNet = nwNetwork::Create(1, 0, 101, 1, 16384, 1);
        nwNetwork* h = nwGetNetwork(hostNet);
        nwNetwork* c = nwGetNetwork(clientNet);
        if (h == nullptr || c == nullptr) return false;
        host = h->CreateConnection(nwAddress::Udp(127, 0, 0, 1, c->transport->GetLocalPort()), nullptr);
        client = c->CreateConnection(nwAddress::Udp(127, 0, 0, 1, h->transport->GetLocalPort()), nullptr);
        for (uint32_t side : {host, client}) {
            nwConnection* connection = nwGetConnection(side);
            if (connection == nullptr || !connection->AllocateQueues()) return false;
            connection->state = nwConnection::kConnected;
        }
        return true;
    }
    ~Pair() {
        nwNetwork::Destroy(clientNet);
        nwNetwork::Destroy(hostNet);
    }
};

void AppendRecord(nwConnection& connection, uint32_t number) {
    nwChannel& c = connection.channels[2];
    if (c.ByteCount() + 2 + int32_t(kRecordBody) >= nwChannel::kBufferBytes) connection.FlushChannel(2);
    uint8_t body[kRecordBody] = {};
    std::memcpy(body, &number, sizeof number);
    c.stream.WriteInt(int32_t(kRecordId), 6, false);
    c.stream.WriteInt(int32_t(kRecordBody), 10, false);
    c.stream.WriteBytes(int32_t(kRecordBody), body);
}

Pair* running = nullptr;
bool replyArrived = false;
uint32_t expectedNumber = 0;
bool outOfOrder = false;

void EchoSink(const uint8_t*, uint32_t, uint32_t network, const nwAddress&, uint32_t connection) {
    if (network == running->clientNet) {
        nwConnection* client = nwGetConnection(connection);
        AppendRecord(*client, 0);
        client->Flush();
    } else {
        replyArrived = true;
    }
}

// Reads each record of the block and checks it is the next number.
void CountingSink(const uint8_t* bytes, uint32_t length, uint32_t, const nwAddress&, uint32_t) {
    for (uint32_t at = 0; at + 2 + kRecordBody <= length; at += 2 + kRecordBody) {
        uint32_t number;
        std::memcpy(&number, bytes + at + 2, sizeof number);
        if (number != expectedNumber) outOfOrder = true;
        ++expectedNumber;
    }
}

void BM_ChannelRoundTrip(benchmark::State& state) {
    Pair pair;
    if (!pair.Open()) return state.SkipWithError("no loopback networks");
    running = &pair;
    nwSetBlockSink(EchoSink);
    nwNetwork* host = nwGetNetwork(pair.hostNet);
    nwNetwork* client = nwGetNetwork(pair.clientNet);
    nwConnection* hostSide = nwGetConnection(pair.host);
    for (auto _ : state) {
        replyArrived = false;
        AppendRecord(*hostSide, 0);
        hostSide->Flush();
        while (!replyArrived) {
            client->Update(1);
            host->Update(1);
        }
    }
    nwSetBlockSink(nullptr);
}
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime();

// 64 records a batch, 4 batches an iteration, each flushed and acknowledged
// as the channel does; every record must arrive once and in order.
void RunStream(benchmark::State& state, nwBlockSink sink, void (*queue)(nwConnection& host, uint32_t number)) {
    Pair pair;
    if (!pair.Open()) return state.SkipWithError("no loopback networks");
    nwSetBlockSink(sink);
    expectedNumber = 0;
    outOfOrder = false;
    nwNetwork* host = nwGetNetwork(pair.hostNet);
    nwNetwork* client = nwGetNetwork(pair.clientNet);
    nwConnection* hostSide = nwGetConnection(pair.host);
    nwConnection* clientSide = nwGetConnection(pair.client);
    uint32_t sent = 0;
    for (auto _ : state) {
        for (int batch = 0; batch < 4; ++batch) {
            for (int i = 0; i < 64; ++i) queue(*hostSide, sent++);
            hostSide->Flush();
            client->Update(20);
            clientSide->Flush();
            host->Update(20);
        }
    }
    while (expectedNumber < sent && nwGetConnection(pair.client) != nullptr) client->Update(1);
    if (outOfOrder || expectedNumber != sent || nwGetConnection(pair.host) == nullptr) {
        state.SkipWithError("records lost, repeated or out of order, or the connection closed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 256);
    nwSetBlockSink(nullptr);
}

void BM_ChannelStream(benchmark::State& state) {
    RunStream(state, CountingSink, AppendRecord);
}
BENCHMARK(BM_ChannelStream)->UseRealTime();

// ---- Through message objects ----

constexpr uint8_t kBenchMsgId = 48;
void (*onBenchMsg)(uint32_t number, uint32_t network, uint32_t connection) = nullptr;

class BenchMsg final : public nwMsg {
public:
    uint32_t number = 0;
    const nwMsgType* GetMsgType() const override { return nwMsg::FindType(kBenchMsgId); }
    void Write(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) override {
        uint8_t body[kRecordBody] = {};
        std::memcpy(body, &number, sizeof number);
        stream.WriteBytes(int32_t(kRecordBody), body);
    }
    void ReadAndApply(cBitStream& stream, uint32_t network, const nwAddress&, uint32_t connection) override {
        uint8_t body[kRecordBody];
        stream.ReadBytes(int32_t(kRecordBody), body);
        std::memcpy(&number, body, sizeof number);
        onBenchMsg(number, network, connection);
    }
};

void EchoMessage(uint32_t, uint32_t network, uint32_t connection) {
    if (network == running->clientNet) {
        nwConnection* client = nwGetConnection(connection);
        BenchMsg reply;
        client->SendMessage(2, reply, 0);
        client->Flush();
    } else {
        replyArrived = true;
    }
}

void CountMessage(uint32_t number, uint32_t, uint32_t) {
    if (number != expectedNumber) outOfOrder = true;
    ++expectedNumber;
}

void BM_MessageRoundTrip(benchmark::State& state) {
    Pair pair;
    if (!pair.Open()) return state.SkipWithError("no loopback networks");
    running = &pair;
    nwSetBlockSink(nwReadMessages);
    onBenchMsg = EchoMessage;
    nwNetwork* host = nwGetNetwork(pair.hostNet);
    nwNetwork* client = nwGetNetwork(pair.clientNet);
    nwConnection* hostSide = nwGetConnection(pair.host);
    for (auto _ : state) {
        replyArrived = false;
        BenchMsg message;
        hostSide->SendMessage(2, message, 0);
        hostSide->Flush();
        while (!replyArrived) {
            client->Update(1);
            host->Update(1);
        }
    }
    nwSetBlockSink(nullptr);
}
BENCHMARK(BM_MessageRoundTrip)->UseRealTime();

void QueueMessage(nwConnection& host, uint32_t number) {
    BenchMsg message;
    message.number = number;
    host.SendMessage(2, message, 0);
}

void BM_MessageStream(benchmark::State& state) {
    onBenchMsg = CountMessage;
    RunStream(state, nwReadMessages, QueueMessage);
}
BENCHMARK(BM_MessageStream)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    SetNetworkTimings();
    NetMode = kNetModeLan;
    platform::SetNetDestinationGuard(true);
    nwMsg::RegisterType(kBenchMsgId, 0, "BenchMsg", nwMsgFactoryOf<BenchMsg>);
    const int status = bench::RunWithRatios(argc, argv,
                                            {{"BM_ChannelRoundTrip", "BM_EchoBaseline"},
                                             {"BM_ChannelStream", "BM_StreamBaseline"},
                                             {"BM_MessageRoundTrip", "BM_ChannelRoundTrip"},
                                             {"BM_MessageStream", "BM_ChannelStream"},
                                             {"BM_MessageRoundTrip", "BM_EchoBaseline"}},
                                            true);
    nwReleaseNetworkPool();
    return status;
}
