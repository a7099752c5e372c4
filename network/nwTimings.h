#pragma once
// Timing values the connections and the lobby read, in ticks of 1/600 s,
// set at start-up (SetNetworkTimings), and the voice relay's table of talkers.
#include <cstdint>

extern uint32_t nwAckDelayTicks;           // 40: acknowledgement delay
extern uint32_t nwResendIntervalTicks;     // 240
extern uint32_t nwPingIntervalTicks;       // 300
extern uint32_t nwConnectionTimeoutTicks;  // 6000
// 600; the lobby's timer starts at this value, so the first broadcast goes out at once.
extern uint32_t nwDiscoveryIntervalTicks;
// 5 x the discovery interval: a found game silent for longer is dropped.
extern uint32_t nwFoundGameAgeLimitTicks;

// Four groups of two (talker, status) entries; talker -1 marks a free entry.
struct nwVoiceEntry {
    int32_t talker = -1;
    int32_t status = 0;
};
inline constexpr uint32_t kVoiceGroupCount = 4;
extern nwVoiceEntry nwVoiceTable[kVoiceGroupCount][2];

// Sets every value above to its start-up value, in order.
void SetNetworkTimings();
