#pragma once
// One peer of a network: its address, state and clock, three channels (0
// and 1 unreliable but sequenced, 2 reliable and ordered), the hold queue of
// reliable blocks that came early, the resend queue of those not yet
// acknowledged, and the link figures. Lives in the "nwNetwork" pool; named
// by handles that find nothing once it is gone. Main thread only.
#include "cCore/cBitStream.h"
#include "network/nwAddress.h"

#include <cstdint>

class nwMsg;
class nwNetwork;

using nwClosedCallback = void (*)(uint32_t connectionHandle, uint32_t reason);

// Close reasons.
enum nwCloseReason : uint32_t {
    kCloseBadCheck = 1,
    kCloseBadPassword = 2,
    kCloseCannotAccept = 3,  // also: the queues could not be allocated
    kCloseNoSlot = 4,
    kCloseFiltered = 5,
    kCloseDisconnected = 6,  // a disconnect chunk, or a failed send
    kCloseTimedOut = 7,
    kCloseMessageTooLarge = 8,
    kCloseResendQueueFull = 9,
};

struct nwChannel {
    static constexpr int32_t kBufferBytes = 1024;

    uint8_t buffer[kBufferBytes] = {};
    cBitStream stream;  // over buffer; position = bits written
    uint32_t outSeq = 0;
    uint32_t inSeq = 0;
    uint32_t lostBlocks = 0;

    nwChannel() { stream.Init(buffer, kBufferBytes, false); }
    nwChannel(const nwChannel&) = delete;
    nwChannel& operator=(const nwChannel&) = delete;
    int32_t ByteCount() const { return (stream.position + 7) / 8; }
};

class nwConnection {
public:
    static constexpr uint32_t kChannelCount = 3;
    static constexpr uint32_t kReliable = 2;
    // One short of the sequence space, so an acknowledgement window is never ambiguous.
    static constexpr uint32_t kMaxResendEntries = 1023;

    enum State : uint32_t { kClosed = 0, kConnecting = 1, kConnected = 2, kConnectedThroughLobby = 3 };

    nwNetwork* network = nullptr;
    uint32_t handle = 0;
    nwAddress address;
    uint32_t closeReason = 0;
    uint32_t state = kClosed;
    uint32_t lobbySessionId = 0;
    uint32_t filterMask = 0;
    uint32_t now = 0;
    uint32_t lastConnectRequest = 0;
    uint32_t lastHeard = 0;
    uint32_t lastAckSent = 0;
    uint32_t lastPingSent = 0;
    uint32_t lastPongReceived = 0;
    int32_t pendingPong = -1;
    uint32_t roundTrip = 0;  // 12 bits
    float smoothedPing = 0.0f;
    char password[8] = {};
    nwClosedCallback onClosed = nullptr;
    nwChannel channels[kChannelCount];
    uint32_t queueCapacity = 0;
    uint8_t* holdQueue = nullptr;
    uint32_t holdUsed = 0;
    uint8_t* resendQueue = nullptr;
    uint32_t resendUsed = 0;
    uint32_t bytesSent = 0;
    float sendRate = 0.0f;

    // Ours: the resend queue's entry count, and a close asked for while a flush
    // builds datagrams, which takes effect when the flush ends.
    uint32_t resendEntries = 0;
    uint8_t flushing = 0;

    nwConnection() = default;
    nwConnection(const nwConnection&) = delete;
    nwConnection& operator=(const nwConnection&) = delete;

    static void* operator new(size_t bytes) noexcept;  // from the "nwNetwork" pool
    static void operator delete(void* address);

    // Both queues of queueCapacity bytes; else closes with reason 3 and false.
    bool AllocateQueues();
    void FreeQueues();
    // The first reason is kept: the connection is flushed once more and closed.
    void CloseWithReason(uint32_t reason);
    // State 3: the lobby is told; 1 or 2: one datagram with a disconnect chunk.
    void Close();
    void Update(uint32_t ticks);

    void UpdatePing(uint32_t ticks);
    void UpdateSendRate(uint32_t ticks);
    float GetQuality() const;
    bool IsOverBudget() const;

    // Receiving (nwConnection_Channels.cpp). HandleChunk takes types 3 to 9
    // while the connection is open; false leaves the chunk to the handshake
    // handlers, or ends the datagram when the connection is closed.
    enum class ChunkResult { Taken, NotMine, EndDatagram };
    ChunkResult HandleChunk(uint32_t type, cBitStream& stream, int32_t datagramBytes);
    bool ReadBlockChunk(uint32_t channel, cBitStream& stream, int32_t datagramBytes);
    void ReceiveUnreliableBlock(uint32_t channel, uint32_t seq, const uint8_t* bytes, uint32_t length);
    void ReceiveReliableBlock(uint32_t seq, const uint8_t* bytes, uint32_t length);
    void HoldBlock(uint32_t seq, const uint8_t* bytes, uint32_t length);
    void HandleAck(cBitStream& stream);
    void HandlePing(cBitStream& stream);
    void HandlePong(cBitStream& stream);

    // Sending.
    bool QueueForResend(uint32_t seq, uint32_t length, const uint8_t* bytes);
    void WriteResends(cBitStream& stream, int32_t space);
    void WriteControlChunks(cBitStream& stream);
    void WriteBlock(uint32_t channel, cBitStream& stream);
    void FlushChannel(uint32_t channel);
    void Flush();
    void SendDatagram(cBitStream& stream);

    // The handshake (nwNetwork_Handshake.cpp). Open: the queues and the
    // password, then state 1 and a request at once, or through the lobby
    // state 3 and the lobby's answer. Accept: the queues, state 2 and the
    // acceptance queued on the reliable channel.
    bool Open(const char* requestPassword, bool viaLobby);
    bool Accept();

    // Frames the message onto the channel (only in state 2, and only when a
    // non-zero filter shares a bit with the mask). written: a body already
    // written into a stream (its Content() taken), else the message writes
    // it here. A framed message of 1024 bytes or more closes the connection
    // with reason 8.
    void SendMessage(uint32_t channel, nwMsg& message, uint32_t filter, const cBitStream* written = nullptr);

    // True while this connection still exists (its handle still finds it).
    bool IsLive() const;

private:
    // Hands a delivered block to the network's block sink; false when the sink
    // removed this connection or its network.
    bool Deliver(const uint8_t* bytes, uint32_t length);
    void EndFlush();
};
