#include "network/nwTimings.h"

uint32_t nwAckDelayMs = 0;
uint32_t nwResendIntervalMs = 0;
uint32_t nwPingIntervalMs = 0;
uint32_t nwConnectionTimeoutMs = 0;
uint32_t nwDiscoveryIntervalMs = 0;
uint32_t nwFoundGameAgeLimitMs = 0;
nwVoiceEntry nwVoiceTable[kVoiceGroupCount][2];

void SetNetworkTimings() {
    nwAckDelayMs = 40;
    nwResendIntervalMs = 240;
    nwPingIntervalMs = 300;
    nwConnectionTimeoutMs = 6000;
    nwDiscoveryIntervalMs = 600;
    nwFoundGameAgeLimitMs = 5 * nwDiscoveryIntervalMs;
    for (auto& group : nwVoiceTable) {
        for (nwVoiceEntry& entry : group) entry = nwVoiceEntry{};
    }
}
