// A connection's channels: receiving blocks in sequence, the hold and resend
// queues, acknowledgements and pings, and packing the outgoing data into
// datagrams. Sequences are 10 bits, compared modulo 1024. Nothing here
// allocates: datagrams are built on the stack and the queues are fixed byte
// areas moved with block copies.
#include "network/nwConnection.h"

#include "network/nwNetwork.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"

#include <cstring>

namespace {

constexpr uint32_t kSeqMask = 0x3FF;
constexpr uint32_t kMostAhead = 255;
constexpr uint32_t kResendHeader = 12;  // sequence u32, length u16, resends u16, sent time u32
constexpr uint32_t kHoldHeader = 8;     // sequence u32, length u32
constexpr int32_t kBlockChunkBytes = 3;  // type, sequence and length, to the byte

uint32_t Padded(uint32_t length) {
    return (length + 3) & ~3u;
}

int32_t Since(uint32_t now, uint32_t then) {
    return int32_t(now - then);
}

uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Store32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

uint16_t Load16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

void Store16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int32_t BytesSoFar(const cBitStream& stream) {
    return (stream.position + 7) / 8;
}

// A channel's block as a chunk: its count plus the chunk's head, or 0 when empty.
int32_t BlockCost(const nwChannel& channel) {
    const int32_t count = channel.ByteCount();
    return count > 0 ? count + kBlockChunkBytes : 0;
}

void WriteBlockChunk(cBitStream& stream, uint32_t channel, uint32_t seq, uint32_t length, const uint8_t* bytes) {
    stream.WriteInt(int32_t(kChunkBlock0 + channel), 4, false);
    stream.WriteInt(int32_t(seq), 10, false);
    stream.WriteInt(int32_t(length), 10, false);
    stream.WriteBytes(int32_t(length), bytes);
}

}  // namespace

bool nwConnection::Deliver(const uint8_t* bytes, uint32_t length) {
    const uint32_t self = handle;
    nwNetwork* owner = network;
    if (nwBlockSink sink = nwGetBlockSink()) sink(bytes, length, owner->handle, address, self);
    return nwGetConnection(self) == this;
}

nwConnection::ChunkResult nwConnection::HandleChunk(uint32_t type, cBitStream& stream, int32_t datagramBytes) {
    if (state == kClosed) {
        ++network->chunkDrops[uint32_t(nwChunkDrop::ClosedPeer)];
        return ChunkResult::EndDatagram;
    }
    if (type < kChunkPing || type > kChunkBlock2) return ChunkResult::NotMine;
    const uint32_t self = handle;
    lastHeard = now;
    switch (type) {
    case kChunkPing: HandlePing(stream); break;
    case kChunkPong: HandlePong(stream); break;
    case kChunkDisconnect: CloseWithReason(kCloseDisconnected); break;
    case kChunkAck: HandleAck(stream); break;
    default:
        if (!ReadBlockChunk(type - kChunkBlock0, stream, datagramBytes)) {
            if (nwGetConnection(self) == this) ++network->chunkDrops[uint32_t(nwChunkDrop::CutChunk)];
            return ChunkResult::EndDatagram;
        }
    }
    if (stream.overflow) {
        if (nwGetConnection(self) == this) ++network->chunkDrops[uint32_t(nwChunkDrop::CutChunk)];
        return ChunkResult::EndDatagram;
    }
    return ChunkResult::Taken;
}

bool nwConnection::ReadBlockChunk(uint32_t channel, cBitStream& stream, int32_t datagramBytes) {
    uint32_t seq = 0, length = 0;
    stream.ReadUInt(&seq, 10, false);
    stream.ReadUInt(&length, 10, false);
    const int32_t start = BytesSoFar(stream);
    // A block longer than what the datagram still holds ends it, unapplied.
    if (stream.overflow || int64_t(start) + length > datagramBytes) return false;
    const uint8_t* bytes = stream.data + start;
    stream.position = (start + int32_t(length)) * 8;
    if (channel == kReliable) {
        ReceiveReliableBlock(seq, bytes, length);
    } else {
        ReceiveUnreliableBlock(channel, seq, bytes, length);
    }
    return true;  // this connection may be gone now: the caller looks it up again
}

void nwConnection::ReceiveUnreliableBlock(uint32_t channel, uint32_t seq, const uint8_t* bytes, uint32_t length) {
    nwChannel& c = channels[channel];
    const uint32_t d = (seq - c.inSeq) & kSeqMask;
    if (d < 1 || d > kMostAhead) return;  // a repeat, an older block, or too far ahead
    c.lostBlocks += d - 1;
    c.inSeq = seq;
    Deliver(bytes, length);
}

void nwConnection::ReceiveReliableBlock(uint32_t seq, const uint8_t* bytes, uint32_t length) {
    nwChannel& c = channels[kReliable];
    if (seq != ((c.inSeq + 1) & kSeqMask)) {
        const uint32_t d = (seq - c.inSeq) & kSeqMask;
        if (d >= 1 && d <= kMostAhead) HoldBlock(seq, bytes, length);
        return;  // else a repeat
    }
    c.inSeq = seq;
    if (!Deliver(bytes, length)) return;
    // Drain the hold queue: sorted by raw sequence, so the walk steps over the
    // smaller entries and repeats while it delivers.
    for (bool delivered = true; delivered;) {
        delivered = false;
        uint32_t at = 0;
        while (at < holdUsed) {
            const uint32_t entrySeq = Load32(holdQueue + at);
            const uint32_t entryLength = Load32(holdQueue + at + 4);
            const uint32_t entryBytes = kHoldHeader + Padded(entryLength);
            const uint32_t expected = (c.inSeq + 1) & kSeqMask;
            if (entrySeq > expected) break;
            if (entrySeq < expected) {
                at += entryBytes;
                continue;
            }
            uint8_t block[nwChannel::kBufferBytes];
            std::memcpy(block, holdQueue + at + kHoldHeader, entryLength);
            std::memmove(holdQueue + at, holdQueue + at + entryBytes, holdUsed - at - entryBytes);
            holdUsed -= entryBytes;
            c.inSeq = entrySeq;
            if (!Deliver(block, entryLength)) return;
            delivered = true;
        }
    }
}

void nwConnection::HoldBlock(uint32_t seq, const uint8_t* bytes, uint32_t length) {
    if (holdQueue == nullptr) return;
    const uint32_t entryBytes = kHoldHeader + Padded(length);
    if (uint64_t(holdUsed) + entryBytes > queueCapacity) return;  // dropped: the peer resends it
    uint32_t at = 0;
    while (at < holdUsed) {
        const uint32_t entrySeq = Load32(holdQueue + at);
        if (entrySeq == seq) return;
        if (entrySeq > seq) break;
        at += kHoldHeader + Padded(Load32(holdQueue + at + 4));
    }
    std::memmove(holdQueue + at + entryBytes, holdQueue + at, holdUsed - at);
    Store32(holdQueue + at, seq);
    Store32(holdQueue + at + 4, length);
    std::memcpy(holdQueue + at + kHoldHeader, bytes, length);
    std::memset(holdQueue + at + kHoldHeader + length, 0, Padded(length) - length);
    holdUsed += entryBytes;
}

bool nwConnection::QueueForResend(uint32_t seq, uint32_t length, const uint8_t* bytes) {
    const uint32_t entryBytes = kResendHeader + Padded(length);
    if (resendQueue == nullptr || uint64_t(resendUsed) + entryBytes > queueCapacity ||
        resendEntries >= kMaxResendEntries) {
        CloseWithReason(kCloseResendQueueFull);
        return false;
    }
    uint8_t* entry = resendQueue + resendUsed;
    Store32(entry, seq);
    Store16(entry + 4, length);
    Store16(entry + 6, 0);
    Store32(entry + 8, now);
    std::memcpy(entry + kResendHeader, bytes, length);
    std::memset(entry + kResendHeader + length, 0, Padded(length) - length);
    resendUsed += entryBytes;
    ++resendEntries;
    return true;
}

void nwConnection::WriteResends(cBitStream& stream, int32_t space) {
    for (uint32_t at = 0; at < resendUsed;) {
        uint8_t* entry = resendQueue + at;
        const uint32_t length = Load16(entry + 4);
        if (Since(now, Load32(entry + 8)) >= int32_t(nwResendIntervalTicks) &&
            int32_t(length) + kBlockChunkBytes <= space) {
            WriteBlockChunk(stream, kReliable, Load32(entry), length, entry + kResendHeader);
            Store16(entry + 6, Load16(entry + 6) + 1u);
            Store32(entry + 8, now);
            space -= int32_t(length) + kBlockChunkBytes;
        }
        at += kResendHeader + Padded(length);
    }
}

void nwConnection::HandleAck(cBitStream& stream) {
    uint32_t acked = 0;
    stream.ReadUInt(&acked, 10, false);
    if (stream.overflow) return;
    const uint32_t window = (channels[kReliable].outSeq - acked) & kSeqMask;
    uint32_t kept = 0, keptEntries = 0;
    for (uint32_t at = 0; at < resendUsed;) {
        uint8_t* entry = resendQueue + at;
        const uint32_t entryBytes = kResendHeader + Padded(Load16(entry + 4));
        const uint32_t d = (Load32(entry) - acked) & kSeqMask;
        if (d >= 1 && d <= window) {  // inside (acked, outSeq]: still unacknowledged
            if (kept != at) std::memmove(resendQueue + kept, entry, entryBytes);
            kept += entryBytes;
            ++keptEntries;
        }
        at += entryBytes;
    }
    resendUsed = kept;
    resendEntries = keptEntries;
}

void nwConnection::HandlePing(cBitStream& stream) {
    uint32_t t = 0;
    stream.ReadUInt(&t, 12, false);
    if (!stream.overflow) pendingPong = int32_t(t * 10);
}

void nwConnection::HandlePong(cBitStream& stream) {
    uint32_t t = 0;
    stream.ReadUInt(&t, 12, false);
    if (stream.overflow) return;
    // Only the answer to the last ping sent, once: a replayed or forged pong
    // would otherwise set any round trip it likes.
    const bool outstanding = lastPingSent != 0 && Since(lastPongReceived, lastPingSent) < 0;
    if (!outstanding || t != ((lastPingSent / 10) & 0xFFF)) return;
    roundTrip = (now - t * 10) & 0xFFF;
    lastPongReceived = now;
}

void nwConnection::WriteControlChunks(cBitStream& stream) {
    if (Since(now, lastAckSent) >= int32_t(nwAckDelayTicks)) {
        stream.WriteInt(kChunkAck, 4, false);
        stream.WriteInt(int32_t(channels[kReliable].inSeq), 10, false);
        lastAckSent = now;
    }
    if (Since(now, lastPingSent) > int32_t(nwPingIntervalTicks)) {
        stream.WriteInt(kChunkPing, 4, false);
        stream.WriteInt(int32_t((now / 10) & 0xFFF), 12, false);
        lastPingSent = now;
    }
    if (pendingPong >= 0) {
        stream.WriteInt(kChunkPong, 4, false);
        stream.WriteInt(pendingPong / 10, 12, false);
        pendingPong = -1;
    }
}

void nwConnection::WriteBlock(uint32_t channel, cBitStream& stream) {
    nwChannel& c = channels[channel];
    const int32_t count = c.ByteCount();
    if (count == 0) return;
    c.outSeq = (c.outSeq + 1) & kSeqMask;
    // The reliable block is queued before it is written; one that does not fit
    // closes the connection and is not sent.
    if (channel != kReliable || QueueForResend(c.outSeq, uint32_t(count), c.buffer)) {
        WriteBlockChunk(stream, channel, c.outSeq, uint32_t(count), c.buffer);
    }
    // Cleared, so the bits above a later block's last field are zero, not old bytes.
    std::memset(c.buffer, 0, size_t(count));
    c.stream.position = 0;
    c.stream.overflow = 0;
}

void nwConnection::FlushChannel(uint32_t channel) {
    if (state != kConnected) return;  // blocks wait in the channel buffers until then
    ++flushing;
    uint8_t buffer[kMaxDatagramBytes] = {};  // bits are merged into their bytes: start from zeros
    cBitStream stream(buffer, kMaxDatagramBytes);
    nwTransport* transport = network->transport;
    transport->BeginPacket(stream);
    const int32_t marker = BytesSoFar(stream);
    WriteControlChunks(stream);
    WriteResends(stream, kMaxDatagramBytes - BytesSoFar(stream) - BlockCost(channels[channel]));
    // The asked channel's block is always written; the others ride along when
    // they fit beside what is still to come.
    bool written[kChannelCount] = {};
    auto take = [&](uint32_t other) {
        const int32_t reserve = written[channel] ? 0 : BlockCost(channels[channel]);
        if (other == channel || BytesSoFar(stream) + reserve + BlockCost(channels[other]) <= kMaxDatagramBytes) {
            WriteBlock(other, stream);
            written[other] = true;
        }
    };
    take(kReliable);
    take(0);
    transport->EndPacket(stream);
    take(1);
    if (!stream.overflow && BytesSoFar(stream) > marker && state == kConnected) SendDatagram(stream);
    EndFlush();
}

void nwConnection::Flush() {
    if (state != kConnected) return;
    ++flushing;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel) FlushChannel(channel);
    nwTransport* transport = network->transport;
    uint8_t buffer[kMaxDatagramBytes];
    cBitStream stream(buffer, kMaxDatagramBytes);
    for (;;) {
        std::memset(buffer, 0, sizeof buffer);
        transport->BeginPacket(stream);
        const int32_t marker = BytesSoFar(stream);
        WriteResends(stream, kMaxDatagramBytes - marker);
        if (stream.overflow || BytesSoFar(stream) <= marker || state != kConnected) break;
        SendDatagram(stream);
    }
    EndFlush();
}

void nwConnection::SendDatagram(cBitStream& stream) {
    const int32_t bytes = BytesSoFar(stream);
    bytesSent += uint32_t(bytes);
    if (bytes >= 1 && !network->transport->Send(address, stream) && closeReason == 0) {
        CloseWithReason(kCloseDisconnected);
    }
}

void nwConnection::EndFlush() {
    if (--flushing == 0 && closeReason != 0) state = kClosed;
}
