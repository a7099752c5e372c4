// Queuing messages: each is written into its own 1200-byte stream, then
// framed onto a channel (id, length, the body on a byte boundary); a
// broadcast writes the body once and frames it for every connection.
#include "cCore/cBitStream.h"
#include "network/nwConnection.h"
#include "network/nwMsg.h"
#include "network/nwNetwork.h"

namespace {

int32_t BodyBytes(const cBitStream& stream) {
    return (stream.position + 7) / 8;
}

}  // namespace

void nwConnection::SendMessage(uint32_t channel, nwMsg& message, uint32_t filter, const cBitStream* written) {
    if (state != kConnected || channel >= kChannelCount) return;
    if (filter != 0 && (filter & filterMask) == 0) return;
    alignas(8) uint8_t buffer[nwMsg::kScratchBytes];
    cBitStream own;
    if (written == nullptr) {
        // The stream clears only the bytes the message reaches.
        own.InitUncleared(buffer, sizeof buffer);
        own.send = 1;
        message.Write(own, network->handle, address, handle);
        if (own.send == 0) return;
        own.Content();
        written = &own;
    }
    const int32_t body = BodyBytes(*written);
    const int32_t size = body + nwMsg::kHeaderBytes;
    if (written->overflow || size >= nwMsg::kMaxFramedBytes) {
        CloseWithReason(kCloseMessageTooLarge);
        return;
    }
    nwChannel& c = channels[channel];
    if (c.ByteCount() + size >= nwChannel::kBufferBytes) {
        FlushChannel(channel);
        if (state != kConnected) return;  // the flush closed it
    }
    cBitStream& out = c.stream;
    const int32_t header = out.position;
    out.WriteInt(message.GetMsgType()->id, 6, false);
    out.WriteInt(0, 10, false);  // the length, once the body is in
    out.WriteBytes(body, written->data);
    const int32_t end = out.position;
    out.position = header + 6;
    out.WriteInt(body, 10, false);
    out.position = end;
}

void nwNetwork::Broadcast(uint32_t channel, nwMsg& message, uint32_t filter, uint32_t exceptHandle) {
    alignas(8) uint8_t buffer[nwMsg::kScratchBytes];
    cBitStream stream;
    stream.InitUncleared(buffer, sizeof buffer);
    stream.send = 1;
    message.Write(stream, handle, nwAddress{}, 0);
    if (stream.send == 0) return;
    stream.Content();
    const uint32_t self = handle;
    for (int32_t i = 0; i < maxConnections; ++i) {
        nwConnection* connection = connections[i];
        if (connection == nullptr || connection->handle == exceptHandle) continue;
        connection->SendMessage(channel, message, filter, &stream);
        if (nwGetNetwork(self) != this) return;
    }
}
