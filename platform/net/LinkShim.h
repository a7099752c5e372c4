#pragma once
// The link shim: a stand-in for a poor network under every UdpSocket. While
// on it drops, duplicates, holds back (reorders), truncates or flips bits of
// outgoing datagrams, each from its own seeded generator; at any time it can
// queue datagrams to be received by the socket on a port as if they came
// from a given sender (spoofed senders), and record what is sent. Off and
// with nothing queued or recorded it costs one test per call.
//
// A process reads BRAZENFALL_NET_LINK (for example
// "drop=0.1,dup=0.05,reorder=3,trunc=0.01,flip=0.01,seed=7") at its first
// socket when the build enables BRZ_NET_LINK_SHIM, logs the settings, and
// logs the counts at exit. Main thread only.
#include "platform/net/UdpSocket.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace platform {

struct LinkShimSettings {
    double drop = 0.0;       // chance a datagram is not sent
    double duplicate = 0.0;  // chance it is sent twice
    double truncate = 0.0;   // chance it is cut to a random shorter length
    double flip = 0.0;       // chance one random bit is inverted
    int32_t reorder = 0;     // a datagram may be held back for up to this many later sends
    uint32_t seed = 1;
};

struct LinkShimCounts {
    uint64_t sent = 0;  // datagrams handed to the shim
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
    uint64_t truncated = 0;
    uint64_t flipped = 0;
    uint64_t spoofed = 0;  // queued receives taken by a socket
};

struct ShimDatagram {
    UdpEndpoint peer;  // the destination of a recorded send, the sender of a queued receive
    std::vector<uint8_t> bytes;
};

// "name=value" pairs separated by commas; false for an unknown name or a
// value out of range, and out is then unchanged.
bool ParseLinkShimSettings(const char* text, LinkShimSettings* out);

class LinkShim {
public:
    void Enable(const LinkShimSettings& settings);
    // Held datagrams are sent as they are, then the shim is transparent.
    void Disable();
    bool IsEnabled() const { return enabled; }
    const LinkShimSettings& Settings() const { return settings; }
    const LinkShimCounts& Counts() const { return counts; }
    // Counts, queues and recording cleared; settings kept.
    void Reset();

    void QueueReceive(uint16_t port, const UdpEndpoint& from, const void* bytes, size_t length);
    size_t QueuedCount(uint16_t port) const;

    // Every datagram handed to Send, before the shim changes it.
    void SetRecording(bool on) { recording = on; }
    const std::vector<ShimDatagram>& Recorded() const { return recorded; }
    void ClearRecorded() { recorded.clear(); }

    // Called by UdpSocket.
    UdpSendResult Send(UdpSocket& socket, const UdpEndpoint& to, const void* bytes, size_t length);
    // True and the datagram's real length when one waits for the port.
    bool TakeQueued(uint16_t port, void* buffer, size_t capacity, UdpEndpoint* from, int32_t* length);
    bool Transparent() const { return !enabled && !recording && queuedTotal == 0; }
    // A closed socket's held datagrams are forgotten.
    void Forget(const UdpSocket& socket);

private:
    struct Held {
        UdpSocket* socket;
        UdpEndpoint to;
        std::vector<uint8_t> bytes;
        int32_t sendsLeft;
    };
    struct Queued {
        uint16_t port;
        ShimDatagram datagram;
    };

    bool enabled = false;
    bool recording = false;
    LinkShimSettings settings;
    LinkShimCounts counts;
    uint64_t state = 1;
    std::vector<Held> held;
    std::deque<Queued> queued;
    size_t queuedTotal = 0;
    std::vector<ShimDatagram> recorded;

    uint64_t Next();
    bool Chance(double p);
    UdpSendResult Deliver(UdpSocket& socket, const UdpEndpoint& to, std::vector<uint8_t>& bytes);
    void AgeHeld();
};

LinkShim& GetLinkShim();

// Reads the process settings (guard, and the shim where the build allows it)
// once; UdpSocket::Open calls it.
void ApplyProcessNetSettings();

}  // namespace platform
