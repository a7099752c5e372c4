#pragma once
// One non-blocking IPv4 UDP socket. Every datagram passes the link shim
// (LinkShim.h), which is transparent unless a test or the process settings
// switch it on, and the destination guard, which refuses sends outside
// 127.0.0.0/8 when it is on.
#include <cstddef>
#include <cstdint>

namespace platform {

struct UdpEndpoint {
    uint8_t address[4] = {};  // first octet first
    uint16_t port = 0;        // host order
    bool operator==(const UdpEndpoint&) const = default;
};

enum class UdpSendResult {
    Sent,    // the system took the datagram
    Lost,    // the system had no room (EAGAIN, ENOBUFS): treated as lost on the way
    Failed,  // refused (no route, no permission, guard)
};

class UdpSocket {
public:
    UdpSocket() = default;
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    ~UdpSocket();

    // Binds 0.0.0.0:port (0: the system chooses), non-blocking, close-on-exec,
    // broadcast permission when asked; no address reuse, so a second bind of
    // a port fails. False, with one line, and no socket on failure.
    bool Open(uint16_t port, bool broadcast);
    bool IsOpen() const { return fd >= 0; }
    // The bound port in host order; 0 when closed.
    uint16_t LocalPort() const;
    UdpSendResult Send(const UdpEndpoint& to, const void* bytes, size_t length);
    // The next waiting datagram: its real length (larger than capacity when
    // it was cut to fit), or -1 when nothing waits or the socket is closed.
    int32_t Receive(void* buffer, size_t capacity, UdpEndpoint* from);
    void Close();

    // The system calls behind the shim, for the shim itself.
    UdpSendResult SendDirect(const UdpEndpoint& to, const void* bytes, size_t length);

private:
    int fd = -1;
    uint16_t boundPort = 0;
};

// The destination guard: while on, a send to an address outside 127.0.0.0/8
// fails with a line. On when the process environment holds
// BRAZENFALL_NET_GUARD=1; tests switch it directly.
void SetNetDestinationGuard(bool on);
bool IsNetDestinationGuardOn();

}  // namespace platform
