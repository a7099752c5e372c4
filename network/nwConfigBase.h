#pragma once
// The network's settings: the protocol version peers must share, the UDP
// port, the size of each connection's queues, the session flag, the lobby's
// scoreboard count, a game name and a lobby key. The lobby key's default
// comes from the settings key "Network", binary value "LobbyKey" (32 bytes),
// else "Qm4TrW"; a stored chunk overrides it. The object last made is the
// current configuration. Main thread only.
#include "cCore/cBase.h"

#include <cstdint>

// The stored values, in their stored order.
struct nwConfigValues {
    static constexpr uint32_t kTextSize = 32;

    uint32_t version = 101;
    uint32_t port = 9876;            // stored as u16
    uint32_t poolSize = 16384;
    uint32_t sessionFlag = 0;        // stored as u8, read back as 0 or 1
    uint32_t scoreboardCount = 0;    // from chunk version 2
    uint32_t reserved = 0x29000;
    char gameName[kTextSize] = "gmtest";
    char lobbyKey[kTextSize] = {};
};

class nwConfigBase : public cBase, public nwConfigValues {
public:
    static constexpr uint32_t kVersion = 2;

    // The defaults; becomes the current configuration.
    explicit nwConfigBase(cBase* owner = nullptr);
    nwConfigBase(const nwConfigBase&) = delete;
    nwConfigBase& operator=(const nwConfigBase&) = delete;
    // Leaves no current configuration when this one was current.
    ~nwConfigBase() override;

    BRZ_DECLARE_CLASS(nwConfigBase);
    void Write(cObjectStream& stream) const override;                          // 4
    // Versions 1 (no scoreboard count) and 2; another version is skipped and
    // the values stay.
    [[nodiscard]] bool Read(cObjectStream& stream, cMemPool* pool) override;   // 5
    // Every field from another network configuration.
    void CopyFrom(const cBase* other) override;                                // 12
};

// The current network configuration, or null.
nwConfigBase* GetNetworkConfiguration();
