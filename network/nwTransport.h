#pragma once
// The transport moves whole datagrams: a marker byte 0xE8, then chunks each
// opened by a 4-bit type, at most 1200 bytes. nwTransportUDP, the only kind,
// owns one non-blocking UDP socket. Also the local host queries the
// interface's network strings read. Main thread only.
#include "network/nwAddress.h"
#include "platform/net/UdpSocket.h"

#include <cstdint>

class cBitStream;

inline constexpr uint8_t kDatagramMarker = 0xE8;
inline constexpr int32_t kMaxDatagramBytes = 1200;

// Chunk types; 10 to 15 are never sent and end a datagram.
enum nwChunkType : uint32_t {
    kChunkConnectRequest = 0,
    kChunkReject = 1,
    kChunkConnectionless = 2,
    kChunkPing = 3,
    kChunkPong = 4,
    kChunkDisconnect = 5,
    kChunkAck = 6,
    kChunkBlock0 = 7,  // 7 + channel
    kChunkBlock1 = 8,
    kChunkBlock2 = 9,
};

// Why a transport refused a received datagram; counted, never logged one by one.
enum class nwReceiveDrop { Foreign, Empty, Oversized };

class nwTransport {
public:
    virtual bool AddressToText(const nwAddress& address, char* text, int32_t size) = 0;  // slots in order
    virtual bool TextToAddress(const char* text, nwAddress* address) = 0;
    virtual void MakeBroadcastAddress(uint16_t hostPort, nwAddress* address) = 0;
    virtual bool Send(const nwAddress& address, const cBitStream& stream) = 0;
    // Reads datagrams into the stream's buffer (1200 bytes) until an acceptable
    // one; false when none waits. On success the stream covers exactly the
    // datagram, positioned after the marker.
    virtual bool Receive(cBitStream& stream, nwAddress* sender, int32_t* length) = 0;
    virtual void BeginPacket(cBitStream& stream) = 0;
    virtual void EndPacket(cBitStream& stream) = 0;
    virtual ~nwTransport() = default;

    // Datagrams refused since the transport was made, per reason.
    uint32_t dropped[3] = {};
    // The bound port in host order (tests bind port 0).
    virtual uint16_t GetLocalPort() const = 0;
};

class nwTransportUDP final : public nwTransport {
public:
    platform::UdpSocket socket;

    // Net mode 1 (internet) gets no broadcast permission.
    bool Open(uint16_t hostPort);

    bool AddressToText(const nwAddress& address, char* text, int32_t size) override;
    bool TextToAddress(const char* text, nwAddress* address) override;
    void MakeBroadcastAddress(uint16_t hostPort, nwAddress* address) override;
    bool Send(const nwAddress& address, const cBitStream& stream) override;
    bool Receive(cBitStream& stream, nwAddress* sender, int32_t* length) override;
    void BeginPacket(cBitStream& stream) override;
    void EndPacket(cBitStream& stream) override;
    uint16_t GetLocalPort() const override;

    static void* operator new(size_t bytes) noexcept;  // from the "nwNetwork" pool
    static void operator delete(void* address);
};

// Kind 1 only: a UDP transport bound to the port, or null.
nwTransport* nwCreateTransport(uint32_t kind, uint16_t hostPort);

// "%i.%i.%i.%i:%i" with the port in host order, cut to the buffer and always
// terminated; kind 1 only, else empty text and false.
bool AddressToText(const nwAddress& address, char* text, int32_t size);
// True only when four numbers 0..255 and a port 0..65535 parse as "%i" reads
// them (decimal, 0x hex or 0 octal, an optional sign); text after the port is
// ignored. On false the address is unchanged.
bool TextToAddress(const char* text, nwAddress* address);

// The local host queries.
int32_t nwGetLocalAddressCount();
int32_t nwGetHostNameStatus();
bool nwIsLocalAddressIndex(int32_t index);
// "localhost", or "%s (%s)" with the host name and its first address
// ("127.0.0.1" when the look-up fails), cut to the buffer.
void nwGetLocalAddressText(int32_t index, char* text, int32_t size);
