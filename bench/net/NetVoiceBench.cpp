// The host relaying 512-byte voice packets on 127.0.0.1 (link shim off):
// a client network sends each packet on channel 1, the host reads it, claims
// the speaker's slot and queues it to its two other connections, which are
// plain sockets that read the relayed datagrams; against a plain forward of
// the same bytes: one socket sends to a forwarder, which sends them on to
// two sockets. Items are packets delivered (two per iteration on both sides).
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// so the sides alternate; the ratio is of wall-clock medians.
#include "bench/BenchRatio.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwMsg.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "network/nwVoice.h"
#include "platform/net/UdpSocket.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int32_t kPacketBytes = 512;

platform::UdpEndpoint Loopback(uint16_t port) {
    return platform::UdpEndpoint{{127, 0, 0, 1}, port};
}

nwAddress Address(uint16_t port) {
    return nwAddress::Udp(127, 0, 0, 1, port);
}

void BM_ForwardBaseline(benchmark::State& state) {
    platform::UdpSocket speaker, forwarder, first, second;
    for (platform::UdpSocket* s : {&speaker, &forwarder, &first, &second}) {
        if (!s->Open(0, false)) return state.SkipWithError("no loopback sockets");
    }
    uint8_t out[kPacketBytes + 8] = {0xE8}, in[1200];
    platform::UdpEndpoint from;
    for (auto _ : state) {
        speaker.Send(Loopback(forwarder.LocalPort()), out, sizeof out);
        int32_t got;
        while ((got = forwarder.Receive(in, sizeof in, &from)) < 0) {}
        forwarder.Send(Loopback(first.LocalPort()), in, size_t(got));
        forwarder.Send(Loopback(second.LocalPort()), in, size_t(got));
        while (first.Receive(in, sizeof in, &from) < 0) {}
        while (second.Receive(in, sizeof in, &from) < 0) {}
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2);
}
BENCHMARK(BM_ForwardBaseline)->UseRealTime();

void BM_VoiceRelay(benchmark::State& state) {
    platform::UdpSocket first, second;
    if (!first.Open(0, false) || !second.Open(0, false)) return state.SkipWithError("no loopback sockets");
    const uint32_t hostNet = nwNetwork::Create(1, 0, 101, 3, 16384, 0);
    const uint32_t clientNet = nwNetwork::Create(1, 0, 101, 1, 16384, 1);
    nwNetwork* host = nwGetNetwork(hostNet);
    nwNetwork* client = nwGetNetwork(clientNet);
    if (host == nullptr || client == nullptr) return state.SkipWithError("no loopback networks");
    host->StartHosting("", nullptr, nullptr, nullptr);
    CurrentNetworkHandle = hostNet;
    NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
    const uint32_t speaker = client->CreateConnection(Address(host->transport->GetLocalPort()), nullptr);
    const uint32_t handles[3] = {
        host->CreateConnection(Address(client->transport->GetLocalPort()), nullptr),
        host->CreateConnection(Address(first.LocalPort()), nullptr),
        host->CreateConnection(Address(second.LocalPort()), nullptr)};
    for (uint32_t handle : {speaker, handles[0], handles[1], handles[2]}) {
        nwConnection* connection = nwGetConnection(handle);
        if (connection == nullptr || !connection->AllocateQueues()) return state.SkipWithError("no connection");
        connection->state = nwConnection::kConnected;
    }
    PlayerVoiceActive[2] = PlayerVoiceActive[3] = 1;
    nwMsgVoice voice;
    voice.length = kPacketBytes;
    nwConnection* out = nwGetConnection(speaker);
    uint8_t in[1200];
    platform::UdpEndpoint from;
    int64_t delivered = 0;
    for (auto _ : state) {
        out->SendMessage(kVoiceChannel, voice, 0);
        out->Flush();
        for (;;) {  // the host's frame, polled until the relay has gone out
            host->ReceiveAll();
            host->FlushAll();
            if (first.Receive(in, sizeof in, &from) >= 0) break;
        }
        while (second.Receive(in, sizeof in, &from) < 0) {}
        delivered += 2;
    }
    state.SetItemsProcessed(delivered);
    nwNetwork::Destroy(clientNet);
    nwNetwork::Destroy(hostNet);
    CurrentNetworkHandle = 0;
    NetworkSessionFlags = 0;
    ResetVoice();
}
BENCHMARK(BM_VoiceRelay)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    SetNetworkTimings();
    NetMode = kNetModeLan;
    platform::SetNetDestinationGuard(true);
    nwSetBlockSink(nwReadMessages);
    RegisterMessageTypes();
    const int status = bench::RunWithRatios(argc, argv, {{"BM_VoiceRelay", "BM_ForwardBaseline"}}, true);
    nwReleaseNetworkPool();
    return status;
}
