// A peer's datagram as the receive loop meets it. The input's first byte
// chooses the sender (bit 0: the connected peer, else a stranger) and the
// receiving network (bit 1: a host with a free slot beside its connection);
// the rest is the datagram, handed to the host's socket by the link shim.
// The transport, the receive loop, the channels and every installed handler
// run as on a datagram from the wire; then the connection is flushed and
// updated, every delivered block is read whole, and the queues must have
// stayed inside their areas.
#include "network/nwNetwork.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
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

void ReadWholeBlock(const uint8_t* bytes, uint32_t length, uint32_t, const nwAddress&, uint32_t) {
    if (length > 1023) Stop("a block longer than its 10-bit length");
    for (uint32_t i = 0; i < length; ++i) sinkTouch = sinkTouch ^ bytes[i];
}

void CheckQueues(const nwConnection& c) {
    if (c.holdUsed > c.queueCapacity || c.resendUsed > c.queueCapacity) Stop("a queue past its area");
    if (c.resendEntries > nwConnection::kMaxResendEntries) Stop("too many resend entries");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetNetworkTimings();
    platform::SetNetDestinationGuard(true);
    nwSetBlockSink(ReadWholeBlock);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool fromPeer = (data[0] & 1) != 0;
    const bool hosting = (data[0] & 2) != 0;
    const uint32_t host = nwNetwork::Create(1, 0, 101, hosting ? 2 : 1, kQueueBytes, 0);
    const uint32_t client = nwNetwork::Create(1, 0, 101, 1, kQueueBytes, 1);
    nwNetwork* hostNetwork = nwGetNetwork(host);
    if (hostNetwork == nullptr || nwGetNetwork(client) == nullptr) Stop("no loopback networks");
    hostNetwork->accepting = hosting ? 1 : 0;
    const nwAddress peer = nwAddress::Udp(127, 0, 0, 1, nwGetNetwork(client)->transport->GetLocalPort());
    const uint32_t connection = hostNetwork->CreateConnection(peer, nullptr);
    nwConnection* open = nwGetConnection(connection);
    if (open == nullptr || !open->AllocateQueues()) Stop("no connection");
    open->state = nwConnection::kConnected;

    const platform::UdpEndpoint sender = fromPeer ? peer.ToEndpoint() : platform::UdpEndpoint{{127, 0, 0, 3}, 4000};
    platform::GetLinkShim().QueueReceive(hostNetwork->transport->GetLocalPort(), sender, data + 1, size - 1);
    hostNetwork->Update(1);
    if (nwConnection* after = nwGetConnection(connection)) {
        CheckQueues(*after);
        after->Flush();
        hostNetwork->Update(300);
        if (nwConnection* later = nwGetConnection(connection)) CheckQueues(*later);
    }
    nwNetwork::Destroy(client);
    nwNetwork::Destroy(host);
    nwReleaseNetworkPool();
    platform::GetLinkShim().Reset();
    return 0;
}
