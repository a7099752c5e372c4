#pragma once
// The plain UDP echo the network benchmarks record beside their figures: a
// 64-byte datagram between two sockets on 127.0.0.1 and back, both sides
// polling busily. One round trip per iteration.
#include <benchmark/benchmark.h>

void RunUdpEcho(benchmark::State& state);
