/*
 * One thread plays both ends, sending from one socket and then spinning on the other until the
 * datagram arrives.
 */
#include "bench/net/UdpEcho.h"

#include "platform/net/UdpSocket.h"

#include <cstdint>

void RunUdpEcho(benchmark::State& state) {
    platform::UdpSocket a, b;
    if (!a.Open(0, false) || !b.Open(0, false)) return state.SkipWithError("no loopback sockets");
    uint8_t out[64] = {0xE8}, in[1200];
    platform::UdpEndpoint from;
    const platform::UdpEndpoint to{{127, 0, 0, 1}, b.LocalPort()};
    for (auto _ : state) {
        a.Send(to, out, sizeof out);
        while (b.Receive(in, sizeof in, &from) < 0) {}
        // Sized by out, so the reply stays 64 bytes though in holds 1200.
        b.Send(from, in, sizeof out);
        while (a.Receive(in, sizeof in, &from) < 0) {}
    }
}
