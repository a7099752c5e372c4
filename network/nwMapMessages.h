#pragma once
// The map messages: the host names the map a client loads, every machine
// reports what it holds (the host keeps it in the connection's filter mask:
// bit 0 the map, RegionFilterBit for a region), and the map's state is
// replicated like the game's. A message that makes a peer reload clears the
// low 16 filter bits. Main thread only.
#include "cCore/cGUID.h"
#include "cCore/cObjectHandle.h"
#include "network/nwMsg.h"

#include <cstdint>

class gcMap;

// The filter bits of the map's two slot regions (1 for the map itself).
uint32_t RequiredFilterBits(const gcMap& map);

// Id 12, host to client: map id, load serial (32 bits), loading-screen id,
// the two start region ids.
class gcMsgLoadMap final : public nwMsg {
public:
    static constexpr uint8_t kId = 12;
    cGUID mapId;
    uint32_t loadSerial = 0;
    cGUID loadingScreenId;
    cGUID regionIds[2];

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    // Stores the wanted map; ends the current map's run when its serial
    // differs (not during a local cinematic); clears the low filter bits.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// The load message of the game's wanted map.
gcMsgLoadMap LoadMapFromGame();

// Id 13, either way: request reply (1 bit), map id, load serial, the two
// region ids, running (1 bit).
class gcMsgLoadedState final : public nwMsg {
public:
    static constexpr uint8_t kId = 13;
    uint8_t requestReply = 0;
    cGUID mapId;
    uint32_t loadSerial = 0;
    cGUID regionIds[2];
    uint8_t running = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    // Needs the sender's live connection, else nothing applies.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// What this machine holds: zero fields but the reply bit while no map is ready.
gcMsgLoadedState LoadedStateFromMap(bool requestReply);

// Id 15, host to client: map id, force (1 bit), the map's state.
class gcMsgUpdateMapState final : public nwMsg {
public:
    static constexpr uint8_t kId = 15;
    cGUID mapId;
    uint8_t force = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 16, host to client: region id, force (1 bit), that slot region's
// state. A region not held or not active skips the rest of the body.
class gcMsgUpdateRegionState final : public nwMsg {
public:
    static constexpr uint8_t kId = 16;
    cGUID regionId;
    uint8_t force = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 27, host to client: the two region ids, force (1 bit); a running map
// requests them.
class gcMsgLoadRegions final : public nwMsg {
public:
    static constexpr uint8_t kId = 27;
    cGUID regionIds[2];
    uint8_t force = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 31, host to client, empty: answered with a loaded state.
class gcMsgRequestLoadedState final : public nwMsg {
public:
    static constexpr uint8_t kId = 31;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 30, either way, empty: everything is sent to the sender afresh; needs
// the sender's live connection.
class gcMsgCinematicEnded final : public nwMsg {
public:
    static constexpr uint8_t kId = 30;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 29, host to client: kind (1 bit); with kind 1 the streamed cinematic's
// id; the cinematic and the subject (handles); reset, streamed (1 bit each);
// the argument (float). A reset clears the low filter bits of the connection
// it is written for (not in a broadcast) and, on receipt, the sender's.
class gcMsgPlayCinematic final : public nwMsg {
public:
    static constexpr uint8_t kId = 29;
    uint8_t kind = 0;
    cGUID streamedId;
    cObjectHandle cinematic;
    cObjectHandle subject;
    uint8_t reset = 0;
    uint8_t streamed = 0;
    float argument = 0.0f;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    // The flow plays the cinematic the fields name (its handles checked there).
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// The map's state to the connection on channel 2 with filter 1 (the host's part of the map's send).
void SendMapStateTo(uint32_t connectionHandle, bool force);
// The loaded state to the server connection (flow's services entry).
void SendLoadedState();
// The region's state to the connection on channel 2 (flow's services entry).
// The filter is the region's own bit, or 1 for a region without one.
void SendRegionStateUpdate(uint32_t connectionHandle, const cGUID& region, uint8_t force, uint32_t filter);
// The host's region load to every peer holding the map (flow's services entry).
void BroadcastLoadRegions(const cGUID& first, const cGUID& second, bool reload);
struct gcPlayCinematicFields;
// The play-cinematic message of the fields to the peers with filter 1 on channel 2 (flow's entry).
void BroadcastPlayCinematic(const gcPlayCinematicFields& fields);
// The end of a local cinematic to every peer on channel 2 (flow's entry).
void BroadcastCinematicEnded();
