#pragma once
// The network object: one transport and a fixed array of connections, named
// by 32-bit handles ((unique word | 1) << 16 | table index << 8 | slot) that
// find nothing once stale. The table holds two networks: the game uses entry
// 0; tests put a second one in entry 1, so one process can hold host and
// client. No thread: nwNetworkUpdate polls once per frame. Main thread only.
#include "network/nwConnection.h"
#include "network/nwMsg.h"

#include <cstdint>

class cBitStream;
class cMemPool;
class nwTransport;

// A delivered block: its bytes, the network, the sender and the connection.
using nwBlockSink = void (*)(const uint8_t* bytes, uint32_t length, uint32_t networkHandle,
                             const nwAddress& sender, uint32_t connectionHandle);
// Why ReceiveAll stopped reading a datagram early; counted per network and
// logged when it is destroyed.
enum class nwChunkDrop : uint32_t {
    UnknownType,     // types 10 to 15
    Stranger,        // a connection's chunk from an address with no connection
    ClosedPeer,      // the rest of a datagram to a closed connection
    CutChunk,        // a chunk, or a block's length, past the datagram's end
    BadCheck,        // a connectionless chunk whose check fails its nonce
    Ignored,         // a connect request while not accepting, or from a live connection's address
    Count
};

class nwNetwork {
public:
    static constexpr uint32_t kTableSize = 2;
    // Datagrams one ReceiveAll reads at most; the rest wait in the socket, so
    // a frame's network time stays bounded under a flood.
    static constexpr int32_t kMaxDatagramsPerUpdate = 256;
    static constexpr int32_t kMaxConnections = 255;  // the slot is 8 bits of a handle

    nwTransport* transport = nullptr;
    uint32_t queueCapacity = 0;
    int32_t maxConnections = 0;
    nwConnection** connections = nullptr;
    uint32_t handle = 0;
    uint32_t version = 0;
    char password[8] = {};
    uint8_t accepting = 0;
    bool (*acceptFilter)(const nwAddress& address) = nullptr;
    void (*onAccepted)(uint32_t connectionHandle) = nullptr;
    nwClosedCallback onClosed = nullptr;

    // The handshake constant K: the same in every peer of this program, read
    // when the network is made (nwHandshakeConstant).
    uint32_t handshakeConstant = 0;

    uint32_t chunkDrops[uint32_t(nwChunkDrop::Count)] = {};
    uint32_t messageDrops[uint32_t(nwMsgDrop::Count)] = {};
    uint32_t rejectsSent = 0;

    // A network in table entry `entry` (0 for the game); 0 when the entry is
    // filled, the transport cannot open, the pool has no room or
    // maxConnections is outside 0..255 (with one line).
    static uint32_t Create(uint32_t transportKind, uint16_t hostPort, uint32_t version, int32_t maxConnections,
                           uint32_t queueCapacity, uint32_t entry = 0);
    // CloseAll, then the record is freed.
    static void Destroy(uint32_t networkHandle);

    int32_t GetMaxConnections() const { return maxConnections; }
    uint32_t GetConnectionHandle(int32_t slot) const;
    uint32_t FindConnectionByAddress(const nwAddress& address) const;
    uint32_t CreateConnection(const nwAddress& address, nwClosedCallback closed);
    void RemoveConnection(uint32_t connectionHandle);
    void Update(uint32_t ticks);
    // Reads at most kMaxDatagramsPerUpdate datagrams; false when a callback
    // destroyed this network (nothing of it may be touched then).
    bool ReceiveAll();
    void FlushAll();
    void CloseAll();
    uint32_t TableIndex() const { return (handle >> 8) & 0xFF; }

    // The handshake (nwNetwork_Handshake.cpp). The password is cut to 7
    // characters; accepting from here on; the lobby is told (it answers false).
    bool StartHosting(const char* hostPassword, bool (*filter)(const nwAddress& address),
                      void (*accepted)(uint32_t connectionHandle), nwClosedCallback closed);
    // (NOT nonce) ^ version ^ K. It tells peers of this program and version
    // apart from other senders; anyone can compute it, so it proves nothing.
    uint32_t CheckValue(uint32_t nonce) const;
    void SendConnectRequest(const nwAddress& address, const char* requestPassword);
    void SendReject(const nwAddress& address, uint32_t reason);
    // Each reads its chunk; false when the datagram must end there.
    bool HandleConnectRequest(cBitStream& stream, const nwAddress& sender, uint32_t connectionHandle);
    bool HandleReject(cBitStream& stream, uint32_t connectionHandle);
    bool HandleConnectionless(cBitStream& stream, const nwAddress& sender, uint32_t connectionHandle);
    // One datagram with the message in a connectionless chunk; false when
    // nothing was sent (a cleared send flag, a body of 1024 bytes or more).
    bool SendConnectionless(nwMsg& message, const nwAddress& address);

    // The message written once and queued on every connection in slot order
    // but exceptHandle's (0 excepts none).
    void Broadcast(uint32_t channel, nwMsg& message, uint32_t filter, uint32_t exceptHandle);

    static void* operator new(size_t bytes) noexcept;  // from the "nwNetwork" pool
    static void operator delete(void* address);

private:
    // Reads one datagram's chunks; false when the network is gone.
    bool ReadDatagram(cBitStream& stream, const nwAddress& sender, int32_t length);
};

// The "nwNetwork" pool: (2 x the configured pool size + 77824) x kMemoryScale
// bytes, made on first use; null, with one line, when that does not fit.
cMemPool* nwGetNetworkPool();
void nwReleaseNetworkPool();

nwNetwork* nwGetNetwork(uint32_t networkHandle);
nwConnection* nwGetConnection(uint32_t connectionHandle);
uint32_t nwGetCurrentNetworkHandle();
// Replaces the current network with a UDP network on the port (0xFFFF: the
// configured one); the new handle, or 0.
uint32_t nwHostGame(int32_t maxConnections, uint16_t hostPort);
// Nothing while the net mode is 0; else the lobby's step, then the network of entry 0.
void nwNetworkUpdate(uint32_t ticks);
// FlushAll of the current network, when there is one.
void FlushGameMessages();

// The block sink: nwReadMessages unless replaced (tests, benchmarks); null
// drops delivered blocks.
void nwSetBlockSink(nwBlockSink sink);
nwBlockSink nwGetBlockSink();

// The handshake constant: the settings key "Network", dword
// "HandshakeConstant" when present, else kHandshakeConstant.
inline constexpr uint32_t kHandshakeConstant = 0x6B2E51C9;
uint32_t nwHandshakeConstant();
// A client's connection to the host: made, then opened; 0 when either fails
// (the connection is removed).
uint32_t nwConnectToHost(uint32_t networkHandle, const nwAddress& address, const char* password, bool viaLobby,
                         nwClosedCallback closed);
