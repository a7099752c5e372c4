/*
 * Converts between the network's address record, whose port stays in network byte order, and the
 * socket layer's endpoint, whose port is in host order; both directions go through one byte swap,
 * which is its own inverse.
 */
#include "network/nwAddress.h"

namespace {

uint16_t SwapBytes(uint16_t value) {
    // Port 9876 is 0x2694 and becomes 0x9426; the shift works on a promoted int, so the cast drops
    // what lands above bit 15.
    return uint16_t((value >> 8) | (value << 8));
}

// Network order is big-endian; this build runs on little-endian machines only.
static_assert(std::endian::native == std::endian::little);

}  // namespace

nwAddress nwAddress::Udp(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t hostPort) {
    nwAddress result;
    result.kind = kKindUdp;
    result.family = kFamilyIPv4;
    result.port = SwapBytes(hostPort);
    result.address[0] = a;
    result.address[1] = b;
    result.address[2] = c;
    result.address[3] = d;
    return result;
}

uint16_t nwAddress::HostPort() const {
    return SwapBytes(port);
}

platform::UdpEndpoint nwAddress::ToEndpoint() const {
    platform::UdpEndpoint endpoint;
    for (int i = 0; i < 4; ++i) endpoint.address[i] = address[i];
    endpoint.port = HostPort();
    return endpoint;
}

nwAddress nwAddress::FromEndpoint(const platform::UdpEndpoint& endpoint) {
    const uint8_t* a = endpoint.address;
    return Udp(a[0], a[1], a[2], a[3], endpoint.port);
}
