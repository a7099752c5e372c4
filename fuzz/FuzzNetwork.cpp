// A peer's datagram as the receive loop meets it. The input's first byte
// chooses the sender (bit 0: the connected peer, else a stranger), the
// receiving network (bit 1: a hosting network with a free slot beside its
// connection) and the session's side (bit 2: a client whose server
// connection is the peer's, else a host); the rest is the datagram, handed
// to the host's socket by the link shim. The transport, the receive loop,
// the channels, the handshake and the message reader run as on a datagram
// from the wire, with the registry's messages and one of each receive rule;
// a host answers discovery, replies list found games, voice is relayed;
// then the connection is flushed and updated, and the queues must have
// stayed inside their areas.
#include "cCore/cBitStream.h"
#include "game/script/gcScriptGlobals.h"
#include "fuzz/FuzzScene.h"
#include "network/nwLobby.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "network/nwVoice.h"
#include "platform/net/LinkShim.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kQueueBytes = 4096;

[[noreturn]] void Stop(const char* what) {
    std::fprintf(stderr, "fuzz: network: %s\n", what);
    std::abort();
}

volatile uint8_t sinkTouch = 0;

void ReadWholeBlock(const uint8_t* bytes, uint32_t length, uint32_t network, const nwAddress& sender,
                    uint32_t connection) {
    if (length > 1023) Stop("a block longer than its 10-bit length");
    nwReadMessages(bytes, length, network, sender, connection);
}

// A message of each receive rule (ids 48 to 52) that reads its whole body.
template <uint8_t Id>
class FuzzMsg final : public nwMsg {
public:
    const nwMsgType* GetMsgType() const override { return nwMsg::FindType(Id); }
    void Write(cBitStream&, uint32_t, const nwAddress&, uint32_t) override {}
    void ReadAndApply(cBitStream& stream, uint32_t, const nwAddress&, uint32_t) override {
        uint8_t byte = 0;
        while (stream.ReadUInt8(&byte, 8, false)) sinkTouch = sinkTouch ^ byte;
        if (stream.position > stream.size * 8) Stop("a body read past its stream");
    }
};

void CheckQueues(const nwConnection& c) {
    if (c.holdUsed > c.queueCapacity || c.resendUsed > c.queueCapacity) Stop("a queue past its area");
    if (c.resendEntries > nwConnection::kMaxResendEntries) Stop("too many resend entries");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::RouteLogs();
    SetNetworkTimings();
    platform::SetNetDestinationGuard(true);
    nwSetBlockSink(ReadWholeBlock);
    NetMode = kNetModeLan;  // hosts answer discovery requests
    RegisterMessageTypes();
    nwMsg::RegisterType(48, 0, "FuzzEitherWay", nwMsgFactoryOf<FuzzMsg<48>>);
    nwMsg::RegisterType(49, 0, "FuzzHostToClient", nwMsgFactoryOf<FuzzMsg<49>>, kMsgHostToClient);
    nwMsg::RegisterType(50, 0, "FuzzClientToHost", nwMsgFactoryOf<FuzzMsg<50>>, kMsgClientToHost);
    nwMsg::RegisterType(51, 0, "FuzzNeverSent", nwMsgFactoryOf<FuzzMsg<51>>, kMsgNeverSent);
    nwMsg::RegisterType(52, 0, "FuzzConnectionless", nwMsgFactoryOf<FuzzMsg<52>>, kMsgEitherWay, true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool fromPeer = (data[0] & 1) != 0;
    const bool hosting = (data[0] & 2) != 0;
    const bool clientSide = (data[0] & 4) != 0;
    const uint32_t host = nwNetwork::Create(1, 0, 101, hosting ? 2 : 1, kQueueBytes, 0);
    const uint32_t client = nwNetwork::Create(1, 0, 101, 1, kQueueBytes, 1);
    nwNetwork* hostNetwork = nwGetNetwork(host);
    if (hostNetwork == nullptr || nwGetNetwork(client) == nullptr) Stop("no loopback networks");
    if (hosting) hostNetwork->StartHosting("", nullptr, nullptr, nullptr);
    const nwAddress peer = nwAddress::Udp(127, 0, 0, 1, nwGetNetwork(client)->transport->GetLocalPort());
    const uint32_t connection = hostNetwork->CreateConnection(peer, nullptr);
    nwConnection* open = nwGetConnection(connection);
    if (open == nullptr || !open->AllocateQueues()) Stop("no connection");
    open->state = nwConnection::kConnected;
    NetworkSessionFlags = NetworkSessionRunning | (clientSide ? NetworkSessionClient : NetworkSessionHost);
    ServerConnectionHandle = clientSide ? connection : 0;
    CurrentNetworkHandle = host;  // voice applies only on the current network
    PlayerVoiceActive[1] = PlayerVoiceActive[2] = 1;

    const platform::UdpEndpoint sender = fromPeer ? peer.ToEndpoint() : platform::UdpEndpoint{{127, 0, 0, 3}, 4000};
    platform::GetLinkShim().QueueReceive(hostNetwork->transport->GetLocalPort(), sender, data + 1, size - 1);
    hostNetwork->Update(1);
    if (nwConnection* after = nwGetConnection(connection)) {
        CheckQueues(*after);
        after->Flush();
        hostNetwork->Update(300);
        if (nwConnection* later = nwGetConnection(connection)) CheckQueues(*later);
    }
    NetworkSessionFlags = 0;
    ServerConnectionHandle = 0;
    CurrentNetworkHandle = 0;
    ResetVoice();
    nwNetwork::Destroy(client);
    nwNetwork::Destroy(host);
    nwReleaseNetworkPool();
    platform::GetLinkShim().Reset();
    ResetLobbySeams();  // found games from one input never reach the next
    return 0;
}
