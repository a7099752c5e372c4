/*
 * Opens, sends and receives on one IPv4 socket, with the link shim between callers and the system
 * calls. Send goes to the shim unless it is transparent, and the shim comes back through
 * SendDirect, where the destination guard is tested, so datagrams held back meet it too. Receive
 * asks the shim for a queued datagram before it asks the system. A descriptor of -1 marks the
 * socket closed, and the guard is one flag for all sockets.
 */
#include "platform/net/UdpSocket.h"

#include "platform/net/LinkShim.h"
#include "platform/net/NetLog.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

bool guardOn = false;

sockaddr_in ToSockaddr(const UdpEndpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.address, 4);
    return address;
}

}  // namespace

void SetNetDestinationGuard(bool on) {
    guardOn = on;
}

bool IsNetDestinationGuardOn() {
    return guardOn;
}

UdpSocket::~UdpSocket() {
    Close();
}

bool UdpSocket::Open(uint16_t port, bool broadcast) {
    ApplyProcessNetSettings();
    // The old socket goes first and fd is set only after the last step succeeds, so a failed Open
    // leaves the object closed.
    Close();
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0) {
        NetLog("no UDP socket: %s", std::strerror(errno));
        return false;
    }
    const int yes = 1;
    if (broadcast && ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
        // Logged before the close, which could overwrite errno.
        NetLog("no broadcast permission: %s", std::strerror(errno));
        ::close(s);
        return false;
    }
    const sockaddr_in any = ToSockaddr(UdpEndpoint{{0, 0, 0, 0}, port});
    // The port is read back from the system because with port 0 only the system knows which one it
    // chose.
    sockaddr_in bound{};
    socklen_t boundSize = sizeof bound;
    if (::bind(s, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &boundSize) != 0) {
        NetLog("cannot bind UDP port %u: %s", unsigned(port), std::strerror(errno));
        ::close(s);
        return false;
    }
    fd = s;
    boundPort = ntohs(bound.sin_port);
    return true;
}

uint16_t UdpSocket::LocalPort() const {
    return fd >= 0 ? boundPort : 0;
}

UdpSendResult UdpSocket::Send(const UdpEndpoint& to, const void* bytes, size_t length) {
    if (fd < 0) return UdpSendResult::Failed;
    LinkShim& shim = GetLinkShim();
    if (!shim.Transparent()) return shim.Send(*this, to, bytes, length);
    return SendDirect(to, bytes, length);
}

UdpSendResult UdpSocket::SendDirect(const UdpEndpoint& to, const void* bytes, size_t length) {
    if (fd < 0) return UdpSendResult::Failed;
    if (guardOn && to.address[0] != 127) {
        NetLog("send to %u.%u.%u.%u refused: only loopback is allowed here", to.address[0], to.address[1],
               to.address[2], to.address[3]);
        return UdpSendResult::Failed;
    }
    const sockaddr_in address = ToSockaddr(to);
    for (;;) {
        const ssize_t sent =
            ::sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0) return size_t(sent) == length ? UdpSendResult::Sent : UdpSendResult::Failed;
        // A signal interrupted the call before anything was sent, so the same datagram is tried
        // again.
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return UdpSendResult::Lost;
        return UdpSendResult::Failed;
    }
}

int32_t UdpSocket::Receive(void* buffer, size_t capacity, UdpEndpoint* from) {
    if (fd < 0) return -1;
    int32_t length = 0;
    if (GetLinkShim().TakeQueued(boundPort, buffer, capacity, from, &length)) return length;
    for (;;) {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC gives the datagram's real length even when it was cut to the buffer.
        const ssize_t got =
            ::recvfrom(fd, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            // An empty queue and a real error look the same to the caller; from is left untouched.
            return -1;
        }
        std::memcpy(from->address, &sender.sin_addr, 4);
        from->port = ntohs(sender.sin_port);
        // This can exceed capacity, so callers must not read that many bytes from buffer
        // unchecked. An empty datagram gives 0, not -1.
        return got > INT32_MAX ? INT32_MAX : int32_t(got);
    }
}

void UdpSocket::Close() {
    if (fd < 0) return;
    // The shim's held entries point at this object; left in place, they would later be sent
    // through a closed or destroyed socket.
    GetLinkShim().Forget(*this);
    ::close(fd);
    fd = -1;
    boundPort = 0;
}

}  // namespace platform
