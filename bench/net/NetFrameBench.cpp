// One host frame's state send on 127.0.0.1: SendGameStateToPeers (the
// frame's call, its round robin over the peers) with three kit peers
// connected (raw sockets that decode the blocks, count their bytes and
// acknowledge them; link shim off) and 200 replicated entities of the host
// that all move every frame, then the host's update reads the
// acknowledgements. Against net-1's channel stream of the same bytes: the
// bytes each peer received per frame over a settling run, queued as records
// on channel 2 of the same connections and flushed, with the same updates.
// Both sides also move the entities. The plain UDP echo of net_channel runs
// beside them for the record. Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true so the sides alternate; the
// ratios are of wall-clock medians. The program exits 1 when the state send
// reaches no peer.
#include "bench/BenchRatio.h"
#include "bench/net/UdpEcho.h"
#include "engine/video/eScene.h"
#include "game/entity/gcEntity.h"
#include "game/entity/gcEntityTemplate.h"
#include "game/flow/gcMap.h"
#include "game/flow/gcServices.h"
#include "game/script/gcScriptGlobals.h"
#include "network/nwConnection.h"
#include "network/nwEntityMessages.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "tests/kit/kitEntity.h"
#include "tests/kit/kitNet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kEntities = 200;
constexpr int32_t kPeers = 3;
constexpr uint32_t kFrameTicks = 20;
constexpr int32_t kSettleFrames = 64;
constexpr uint32_t kRecordBody = 62;
// Chunk types of a datagram: a ping, and the blocks of channels 0 to 2.
constexpr uint32_t kPingChunk = 3, kFirstBlockChunk = 7, kReliableBlockChunk = 9;

// A kit peer: a raw socket that takes the host's datagrams, decodes their
// blocks, counts their bytes and acknowledges the last reliable block.
struct Peer {
    kit::RawPeer socket;
    uint64_t bytes = 0;
    void Take(uint16_t hostPort) {
        kit::DatagramBuilder answer;
        answer.Marker();
        bool answered = false;
        int32_t acked = -1;
        for (const std::vector<uint8_t>& datagram : socket.ReceiveAll()) {
            for (const kit::DecodedChunk& chunk : kit::DecodeDatagram(datagram)) {
                if (chunk.type == kPingChunk) {
                    answer.Pong(chunk.value);
                    answered = true;
                }
                if (chunk.type < kFirstBlockChunk || chunk.type > kReliableBlockChunk) continue;
                bytes += chunk.bytes.size();
                if (chunk.type == kReliableBlockChunk) acked = int32_t(chunk.value);
            }
        }
        if (acked >= 0) {
            answer.Ack(uint32_t(acked));
            answered = true;
        }
        if (answered) socket.SendTo(hostPort, answer.Done());
    }
};

// The host with its peers, the map, and the entities.
struct Session {
    eScene scene;
    std::unique_ptr<kit::EntityWorld> world;
    gcMap* map = nullptr;
    std::vector<gcEntity*> entities;
    Peer peers[kPeers];
    uint32_t hostNetwork = 0;
    uint16_t hostPort = 0;
    uint32_t hostConnections[kPeers] = {};
    uint32_t frame = 0;
    uint64_t bytesPerFrame[kPeers] = {};  // what the settling run delivered

    bool Open() {
        world = std::make_unique<kit::EntityWorld>(true);
        // The session's own look-ups and sends in place of the kit's recording ones.
        InstallEntityNetworkCalls(EntityNetworkCalls());
        InstallNetworkServices(NetworkSessionServices());
        gcEntityTemplate* t = world->MakeTemplate("moving");
        for (int32_t i = 0; i < kEntities; ++i) {
            gcEntity* entity = world->Place(t, "moving");
            entity->model.scene = &scene;
            entity->entityFlags |= entityflags::RoleReplicated;
            entity->networkOwner = 0;
            entity->SetActive(true);
            entities.push_back(entity);
        }
        map = new gcMap();
        map->flags |= cObject::kLoaded;
        map->mapFlags |= gcMap::kRunning;
        map->id = {0xAB, 1};
        hostNetwork = nwNetwork::Create(nwAddress::kKindUdp, 0, 101, kPeers, 16384, 0);
        nwNetwork* host = nwGetNetwork(hostNetwork);
        if (host == nullptr) return false;
        hostPort = host->transport->GetLocalPort();
        for (int32_t i = 0; i < kPeers; ++i) {
            hostConnections[i] = host->CreateConnection(peers[i].socket.Address(), nullptr);
            nwConnection* connection = nwGetConnection(hostConnections[i]);
            if (connection == nullptr || !connection->AllocateQueues()) return false;
            connection->state = nwConnection::kConnected;
            connection->filterMask |= 1;  // holds the map
        }
        CurrentNetworkHandle = hostNetwork;
        NetworkSessionFlags = NetworkSessionRunning | NetworkSessionHost;
        MaxConnectionsOption = kPeers;
        for (int32_t i = 0; i < kSettleFrames; ++i) StateFrame();
        for (int32_t i = 0; i < kPeers; ++i) bytesPerFrame[i] = peers[i].bytes / kSettleFrames;
        return AllConnected() && bytesPerFrame[0] + bytesPerFrame[1] + bytesPerFrame[2] > 0;
    }
    ~Session() {
        NetworkSessionFlags = 0;
        nwNetwork::Destroy(hostNetwork);
        delete map;
    }

    // Every entity a step along x.
    void Move() {
        ++frame;
        for (size_t i = 0; i < entities.size(); ++i) {
            cTransform at = TransformIdentity();
            at.translation = cVector3{float(i % 20) + float(frame % 64) * 0.125f, float(i / 20), 0.0f, 0.0f};
            entities[i]->SetTransform(at, false);
        }
    }
    // Every frame may send all it has: the send-rate meter starts afresh,
    // so the walk covers every entity instead of stopping at the budget.
    void ClearSendRates() {
        for (uint32_t handle : hostConnections) nwGetConnection(handle)->sendRate = 0.0f;
    }
    bool AllConnected() const {
        for (uint32_t handle : hostConnections) {
            if (nwGetConnection(handle) == nullptr) return false;
        }
        return true;
    }
    void UpdateAll() {
        for (Peer& peer : peers) peer.Take(hostPort);
        nwGetNetwork(hostNetwork)->Update(kFrameTicks);
    }
    void StateFrame() {
        Move();
        ClearSendRates();
        SendGameStateToPeers(false);
        UpdateAll();
    }
    // The same bytes per peer as records on channel 2, flushed.
    void StreamFrame() {
        Move();
        ClearSendRates();
        uint8_t body[kRecordBody] = {};
        for (int32_t i = 0; i < kPeers; ++i) {
            nwConnection* connection = nwGetConnection(hostConnections[i]);
            for (uint64_t queued = 0; queued < bytesPerFrame[i]; queued += 2 + kRecordBody) {
                nwChannel& channel = connection->channels[2];
                if (channel.ByteCount() + 2 + int32_t(kRecordBody) >= nwChannel::kBufferBytes) connection->FlushChannel(2);
                channel.stream.WriteInt(3, 6, false);
                channel.stream.WriteInt(int32_t(kRecordBody), 10, false);
                channel.stream.WriteBytes(int32_t(kRecordBody), body);
            }
            connection->Flush();
        }
        UpdateAll();
    }
};

Session* session = nullptr;

void BM_StateFrame(benchmark::State& state) {
    for (auto _ : state) session->StateFrame();
    if (!session->AllConnected()) state.SkipWithError("a peer's connection closed");
    state.counters["bytes/frame"] = double(session->bytesPerFrame[0] + session->bytesPerFrame[1] +
                                           session->bytesPerFrame[2]);
}
BENCHMARK(BM_StateFrame)->UseRealTime();

void BM_ChannelStreamOfTheSameBytes(benchmark::State& state) {
    for (auto _ : state) {
        if (!session->AllConnected()) return state.SkipWithError("a peer's connection closed");
        session->StreamFrame();
    }
}
BENCHMARK(BM_ChannelStreamOfTheSameBytes)->UseRealTime();

void BM_EchoBaseline(benchmark::State& state) {
    RunUdpEcho(state);
}
BENCHMARK(BM_EchoBaseline)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    SetNetworkTimings();
    NetMode = kNetModeLan;
    platform::SetNetDestinationGuard(true);
    kit::RegisterEntityKitClasses();
    RegisterMessageTypes();
    int status = 1;
    {
        Session opened;
        session = &opened;
        if (opened.Open()) {
            std::printf("state bytes per frame to the peers: %llu %llu %llu\n",
                        static_cast<unsigned long long>(opened.bytesPerFrame[0]),
                        static_cast<unsigned long long>(opened.bytesPerFrame[1]),
                        static_cast<unsigned long long>(opened.bytesPerFrame[2]));
            status = bench::RunWithRatios(argc, argv,
                                          {{"BM_StateFrame", "BM_ChannelStreamOfTheSameBytes"},
                                           {"BM_StateFrame", "BM_EchoBaseline"}},
                                          true);
        } else {
            std::fprintf(stderr, "net_frame: the state send reached no peer\n");
        }
        session = nullptr;
    }
    nwReleaseNetworkPool();
    return status;
}
