// The lobby's search of the local network: the discovery network and its
// requests, the found games, their ages and the targets setting.
#include "cCore/cCrc32.h"
#include "cCore/cListSubscriber.h"
#include "cCore/cLogChannel.h"
#include "cCore/cRegistryKey.h"
#include "network/nwConfigBase.h"
#include "network/nwLobby.h"
#include "network/nwMsgDiscoverGame.h"
#include "network/nwNetwork.h"
#include "network/nwSession.h"
#include "network/nwTimings.h"
#include "network/nwTransport.h"
#include "game/script/gcScriptGlobals.h"

#include <cstring>

namespace {

constexpr int32_t kTargetBytes = 6;

// HostGame stamps its record by the same rule, so hosts and searchers with equal configurations
// agree on the version.
uint32_t ConfiguredVersion() {
    const nwConfigBase* config = GetNetworkConfiguration();
    return config != nullptr ? config->version : nwConfigValues{}.version;
}

uint16_t ConfiguredPort() {
    const nwConfigBase* config = GetNetworkConfiguration();
    return uint16_t(config != nullptr ? config->port : nwConfigValues{}.port);
}

bool SessionRuns() {
    return (NetworkSessionFlags & (NetworkSessionClient | NetworkSessionHost)) != 0;
}

}  // namespace

uint32_t FoundGameId(const nwAddress& address) {
    const uint16_t port = address.HostPort();
    // Only eight bytes are listed and the language zeroes the rest. Shifting fixes the byte order
    // on every machine: family 2 gives 02 00, port 0x1234 gives 12 34. Changing the layout changes
    // every id.
    const uint8_t bytes[16] = {uint8_t(address.family & 0xFF), uint8_t(address.family >> 8), uint8_t(port >> 8),
                               uint8_t(port & 0xFF), address.address[0], address.address[1], address.address[2],
                               address.address[3]};
    return Crc32(bytes, sizeof bytes, 0xFFFFFFFFu);
}

int32_t ReadDiscoveryTargets(nwTransport& transport, uint16_t configuredPort, nwAddress* targets) {
    uint8_t value[nwLobby::kTargetCount * kTargetBytes] = {};
    cRegistryKey key("Network");
    // Fails for a missing value as well as for one of the wrong size; the size query below tells
    // them apart, so only a value that exists is logged.
    if (!key.ReadBinary("DiscoveryTargets", value, sizeof value)) {
        uint32_t size = 0;
        if (key.GetBinarySize("DiscoveryTargets", &size)) {
            CoreLog("the discovery targets setting holds %u bytes, not %u; the broadcast address is used",
                    unsigned(size), unsigned(sizeof value));
        }
        transport.MakeBroadcastAddress(configuredPort, &targets[0]);
        return 1;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < nwLobby::kTargetCount; ++i) {
        const uint8_t* entry = value + i * kTargetBytes;
        // High byte first: 0x1F 0x90 gives port 8080.
        const uint16_t port = uint16_t(entry[4] << 8 | entry[5]);
        // Skipped entries leave no gap in targets. If all eight are zero the count is 0 and no
        // request is sent, as the broadcast address stands in only for an unreadable setting.
        if (entry[0] == 0 && entry[1] == 0 && entry[2] == 0 && entry[3] == 0 && port == 0) continue;
        targets[count++] =
            nwAddress::Udp(entry[0], entry[1], entry[2], entry[3], port != 0 ? port : configuredPort);
    }
    return count;
}

void nwLobby::Update(int32_t ticks) {
    if (NetMode != kNetModeLan && NetMode != kNetModeAdHoc) return;
    if ((flags & kSearching) == 0) return;
    // The index advances only past a kept game, because a removal moves the next one into the same
    // slot. Removing index 1 of 3 moves one record down and looks at index 1 again.
    for (int32_t i = 0; i < foundCount;) {
        nwLobbyGame& game = foundGames[i];
        game.age += uint32_t(ticks);
        // A game exactly at the limit stays; an answer sets its age back to 0 through
        // AddFoundGame.
        if (game.age <= nwFoundGameAgeLimitTicks) {
            ++i;
            continue;
        }
        // Told before it goes, so its position can still be found.
        NotifyItemRemoved(&rings[kRingGames], game.id);
        std::memmove(&foundGames[i], &foundGames[i + 1], sizeof(nwLobbyGame) * size_t(foundCount - i - 1));
        --foundCount;
    }
    DiscoveryTick(ticks);
}

void nwLobby::StartSearch() {
    // Closes a running search's network before StartDiscoveryNetwork overwrites its handle, which
    // would otherwise be lost.
    StopSearch();
    ClearFoundGames();
    flags |= kSearching;
    StartDiscoveryNetwork();
}

void nwLobby::StopSearch() {
    // Found games outlive the search, but Update no longer ages them once the flag is clear.
    if ((flags & kSearching) == 0) return;
    flags &= ~kSearching;
    CloseDiscoveryNetwork();
}

int32_t nwLobby::GetFoundGameCount() {
    return foundCount;
}

int32_t nwLobby::FindFoundGame(uint32_t id) {
    for (int32_t i = 0; i < foundCount; ++i) {
        if (foundGames[i].id == id) return i;
    }
    return -1;
}

void nwLobby::GetFoundGame(int32_t index, nwLobbyGame* record) {
    *record = index >= 0 && index < foundCount ? foundGames[index] : nwLobbyGame{};
}

void nwLobby::AddFoundGame(const nwLobbyGame& record) {
    if (record.version != ConfiguredVersion()) return;
    const int32_t index = FindFoundGame(record.id);
    // A known game is replaced without a notification. This comes before the capacity check, so a
    // full list still refreshes its games and refuses only new ones.
    if (index >= 0) {
        foundGames[index] = record;
        foundGames[index].age = 0;
        return;
    }
    if (foundCount >= kMostFoundGames) return;
    foundGames[foundCount] = record;
    foundGames[foundCount].age = 0;
    ++foundCount;
    // Sent after the count is raised, so a subscriber can already look the game up.
    NotifyItemAdded(&rings[kRingGames], record.id);
}

void nwLobby::ClearFoundGames() {
    // Emptied before the notification, so a subscriber that asks back sees no games.
    foundCount = 0;
    NotifyListCleared(&rings[kRingGames]);
}

void nwLobby::StartDiscoveryNetwork() {
    // Starts as if a full interval had passed, so the first tick sends at once instead of waiting.
    discoveryTimer = nwDiscoveryIntervalTicks;
    discoveryNetwork = 0;
    targetCount = 0;
    if (SessionRuns()) {
        CoreLog("the search for network games sends nothing while a session runs");
        return;
    }
    discoveryNetwork = nwHostGame(0, 0xFFFF);
    // Without a network the target count stays 0 and the search remains on but silent.
    if (nwNetwork* network = nwGetNetwork(discoveryNetwork)) {
        targetCount = ReadDiscoveryTargets(*network->transport, ConfiguredPort(), targets);
    }
}

void nwLobby::CloseDiscoveryNetwork() {
    // Only the search's own network: a session may have replaced it since.
    if (nwGetNetwork(discoveryNetwork) != nullptr) {
        nwNetwork::Destroy(discoveryNetwork);
        if (CurrentNetworkHandle == discoveryNetwork) CurrentNetworkHandle = 0;
    }
    discoveryNetwork = 0;
}

void nwLobby::DiscoveryTick(int32_t ticks) {
    discoveryTimer += uint32_t(ticks);
    if (discoveryTimer < nwDiscoveryIntervalTicks) return;
    // Time beyond the interval is dropped, so a long tick sends one round of requests, not
    // several.
    discoveryTimer = 0;
    nwNetwork* network = nwGetNetwork(discoveryNetwork);
    // The network can go away while the search flag is still set; later ticks then send nothing.
    if (network == nullptr) return;
    nwMsgDiscoverGame request;
    for (int32_t i = 0; i < targetCount; ++i) {
        if (!network->SendConnectionless(request, targets[i])) ++discoverySendFailures;
    }
}
