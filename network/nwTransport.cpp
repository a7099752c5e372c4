/*
 * Turns addresses into text and back, and moves marked datagrams through one UDP socket.
 * nwCreateTransport hands out a transport only once its socket is open. A packet begins with
 * BeginPacket, which writes the marker, is filled by the caller and leaves through Send; Receive
 * checks the same marker on the way in and counts what it refuses. The host queries at the end
 * share nothing with the socket and look the host name up again on each call.
 */
#include "network/nwTransport.h"

#include "cCore/cBitStream.h"
#include "cCore/cMemPool.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "platform/net/HostName.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// One number as "%i" reads it: optional white space and sign, then 0x hex,
// 0 octal or decimal digits. Out of range is kept as a value above any field.
bool ReadPercentI(const char*& p, int64_t* out) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int base = 10;
    // A hex digit must follow the x. In "0xg" the prefix does not count, so the octal branch reads
    // the 0 and stops at the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        // The leading 0 is not skipped, so a lone "0" still counts as a digit. "010" gives 8,
        // while "08" gives 0 and stops at the 8.
        base = 8;
    }
    int64_t value = 0;
    bool any = false;
    for (;; ++p) {
        const int c = static_cast<unsigned char>(*p);
        int digit = std::isdigit(c) ? c - '0' : std::isxdigit(c) ? std::tolower(c) - 'a' + 10 : 99;
        if (digit >= base) break;
        any = true;
        // Growth stops once the value reaches 2^40, so it stays below 2^44 and cannot overflow,
        // while the remaining digits are still consumed.
        if (value < (int64_t(1) << 40)) value = value * base + digit;
    }
    *out = negative ? -value : value;
    return any;
}

}  // namespace

bool AddressToText(const nwAddress& address, char* text, int32_t size) {
    if (size <= 0) return false;
    if (address.kind != nwAddress::kKindUdp) {
        text[0] = '\0';
        return false;
    }
    const uint8_t* a = address.address;
    std::snprintf(text, size_t(size), "%i.%i.%i.%i:%i", a[0], a[1], a[2], a[3], int(address.HostPort()));
    return true;
}

bool TextToAddress(const char* text, nwAddress* address) {
    if (text == nullptr) return false;
    int64_t parts[5] = {};
    const char* p = text;
    for (int i = 0; i < 5; ++i) {
        if (!ReadPercentI(p, &parts[i])) return false;
        const int64_t most = i < 4 ? 255 : 65535;
        if (parts[i] < 0 || parts[i] > most) return false;
        // The separator must follow its number directly, but white space may precede the next
        // number: "1. 2.3.4:80" parses and "1 .2.3.4:80" does not. A text that ends early fails
        // here on its terminator.
        if (i < 4 && *p++ != (i < 3 ? '.' : ':')) return false;
    }
    *address = nwAddress::Udp(uint8_t(parts[0]), uint8_t(parts[1]), uint8_t(parts[2]), uint8_t(parts[3]),
                              uint16_t(parts[4]));
    return true;
}

// Being noexcept, a null from the pool makes the new expression yield null without running the
// constructor, which is why nwCreateTransport tests the result.
void* nwTransportUDP::operator new(size_t bytes) noexcept {
    return PoolAllocAligned(bytes, alignof(nwTransportUDP), nwGetNetworkPool());
}

void nwTransportUDP::operator delete(void* address) {
    MemFree(address);
}

bool nwTransportUDP::Open(uint16_t hostPort) {
    // NetMode is read at this moment, so the mode has to be set before the transport is created.
    return socket.Open(hostPort, NetMode != kNetModeInternet);
}

bool nwTransportUDP::AddressToText(const nwAddress& address, char* text, int32_t size) {
    // The :: reaches the free function, which the member of the same name hides.
    return ::AddressToText(address, text, size);
}

bool nwTransportUDP::TextToAddress(const char* text, nwAddress* address) {
    return ::TextToAddress(text, address);
}

void nwTransportUDP::MakeBroadcastAddress(uint16_t hostPort, nwAddress* address) {
    *address = nwAddress::Udp(255, 255, 255, 255, hostPort);
}

bool nwTransportUDP::Send(const nwAddress& address, const cBitStream& stream) {
    if (address.kind != nwAddress::kKindUdp || !socket.IsOpen()) return false;
    // The position counts bits and a partly filled byte is sent whole: the marker and one 4-bit
    // type make 12 bits, (12 + 7) / 8 = 2 bytes.
    const size_t length = size_t(stream.position + 7) / 8;
    // A datagram the system had no room for counts as lost on the way: the
    // reliable channel resends it.
    return socket.Send(address.ToEndpoint(), stream.data, length) != platform::UdpSendResult::Failed;
}

bool nwTransportUDP::Receive(cBitStream& stream, nwAddress* sender, int32_t* length) {
    if (!socket.IsOpen()) return false;
    // A refused datagram is counted and the next one read, so a bad one does not hide good ones
    // waiting behind it.
    for (;;) {
        platform::UdpEndpoint from;
        const int32_t got = socket.Receive(stream.data, kMaxDatagramBytes, &from);
        if (got < 0) return false;
        if (got == 0) {
            ++dropped[int(nwReceiveDrop::Empty)];
            continue;
        }
        if (got > kMaxDatagramBytes) {  // cut to the buffer by the system: its real length is larger
            ++dropped[int(nwReceiveDrop::Oversized)];
            continue;
        }
        // Tested after the length, because an empty datagram would leave an earlier one's byte
        // here.
        if (stream.data[0] != kDatagramMarker) {
            ++dropped[int(nwReceiveDrop::Foreign)];
            continue;
        }
        // The stream covers exactly the received bytes, so no read passes them.
        stream.Init(stream.data, got, false);
        // Skips the 8 marker bits, so reading starts at the first chunk's type.
        stream.position = 8;
        *sender = nwAddress::FromEndpoint(from);
        *length = got;
        return true;
    }
}

void nwTransportUDP::BeginPacket(cBitStream& stream) {
    // Position and overflow are both cleared so that a reused stream carries nothing over from its
    // previous packet.
    stream.position = 0;
    stream.overflow = 0;
    stream.WriteInt(kDatagramMarker, 8, false);
}

void nwTransportUDP::EndPacket(cBitStream&) {}

uint16_t nwTransportUDP::GetLocalPort() const {
    return socket.LocalPort();
}

nwTransport* nwCreateTransport(uint32_t kind, uint16_t hostPort) {
    if (kind != nwAddress::kKindUdp) return nullptr;
    auto* transport = new nwTransportUDP;
    if (transport == nullptr) return nullptr;
    // A transport that cannot bind is freed here, so the caller receives either an open one, which
    // it then owns, or null.
    if (!transport->Open(hostPort)) {
        delete transport;
        return nullptr;
    }
    return transport;
}

int32_t nwGetLocalAddressCount() {
    char name[256];
    return platform::GetLocalHostName(name, sizeof name) ? 1 : 0;
}

int32_t nwGetHostNameStatus() {
    char name[256];
    return platform::GetLocalHostName(name, sizeof name) ? 0 : -1;
}

bool nwIsLocalAddressIndex(int32_t index) {
    // The count is at most 1, so only index 0 can pass, and only while the host name can be read.
    return index >= 0 && index < nwGetLocalAddressCount();
}

void nwGetLocalAddressText(int32_t index, char* text, int32_t size) {
    if (size <= 0) return;
    text[0] = '\0';
    if (!nwIsLocalAddressIndex(index)) return;
    // Written before the look-up, so this text remains if the name cannot be read.
    std::snprintf(text, size_t(size), "localhost");
    char name[256];
    if (!platform::GetLocalHostName(name, sizeof name)) return;
    char dotted[32];
    if (!platform::GetHostAddressText(name, dotted, sizeof dotted)) std::snprintf(dotted, sizeof dotted, "127.0.0.1");
    std::snprintf(text, size_t(size), "%s (%s)", name, dotted);
}
