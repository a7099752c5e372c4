/*
 * Fills the shared timing values and empties the voice table; until SetNetworkTimings runs, every
 * timing is 0.
 */
#include "network/nwTimings.h"

uint32_t nwAckDelayTicks = 0;
uint32_t nwResendIntervalTicks = 0;
uint32_t nwPingIntervalTicks = 0;
uint32_t nwConnectionTimeoutTicks = 0;
uint32_t nwDiscoveryIntervalTicks = 0;
uint32_t nwFoundGameAgeLimitTicks = 0;
nwVoiceEntry nwVoiceTable[kVoiceGroupCount][2];

void SetNetworkTimings() {
    nwAckDelayTicks = 40;
    nwResendIntervalTicks = 240;
    nwPingIntervalTicks = 300;
    nwConnectionTimeoutTicks = 6000;
    nwDiscoveryIntervalTicks = 600;
    // Derived from the interval just set, so that assignment has to come first: 5 * 600 = 3000
    // ticks, 5 seconds.
    nwFoundGameAgeLimitTicks = 5 * nwDiscoveryIntervalTicks;
    for (auto& group : nwVoiceTable) {
        for (nwVoiceEntry& entry : group) entry = nwVoiceEntry{};
    }
}
