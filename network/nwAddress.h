#pragma once
// A peer's address as the network keeps it: kind, family, port in network
// byte order, four address bytes and eight zero bytes, compared field by
// field. Converted to the socket layer's endpoint field by field, never cast.
#include "platform/net/UdpSocket.h"

#include <bit>
#include <cstdint>

struct nwAddress {
    static constexpr uint32_t kKindUdp = 1;
    static constexpr uint16_t kFamilyIPv4 = 2;

    uint32_t kind = 0;
    uint16_t family = 0;
    uint16_t port = 0;  // network byte order
    uint8_t address[4] = {};
    uint8_t zero[8] = {};

    bool operator==(const nwAddress&) const = default;

    // Kind 1, family 2, the port given in host order.
    static nwAddress Udp(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t hostPort);
    uint16_t HostPort() const;
    platform::UdpEndpoint ToEndpoint() const;
    // A received sender: kind 1 and a zeroed tail.
    static nwAddress FromEndpoint(const platform::UdpEndpoint& endpoint);
};
