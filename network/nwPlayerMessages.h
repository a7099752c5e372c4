#pragma once
// The session and player messages: the host greets an accepted client with
// its player number, the game state and the map to load; the client asks
// for a player record per local player; the host binds a free record to the
// client's connection and, once the client holds the map, hands it the
// player's entity; state and acknowledgements of the game and the players
// flow every frame; a pair of messages keeps the shared generators in step.
// Compact fields as the bit stream writes them; a handle is the object's
// network id. Receivers read every field into locals and apply nothing when
// the body ran short. Main thread only.
#include "cCore/cObjectHandle.h"
#include "network/nwMsg.h"

#include <cstdint>

inline constexpr uint32_t kGameChannel = 2;  // reliable, ordered
inline constexpr int32_t kPlayerNameChars = 19;

// Id 19, host to client: player number (8 bits signed). A number below 1 is
// refused: a client is never the host's player 0.
class gcMsgConnected final : public nwMsg {
public:
    static constexpr uint8_t kId = 19;
    int32_t playerNumber = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 10, client to host: controller slot (5 bits signed), name (19 kept),
// join value (float), map load serial (32 bits).
class gcMsgRequestPlayerId final : public nwMsg {
public:
    static constexpr uint8_t kId = 10;
    int32_t controllerSlot = 0;
    char name[kPlayerNameChars + 1] = {};
    float joinValue = 0.0f;
    uint32_t loadSerial = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    // A current serial gets a record (none free closes the connection); a
    // stale one, or a slot outside -1..3, is ignored.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 11, host to client: controller slot (5 bits signed), player index (5
// bits signed), the player's entity (handle), name (19 kept).
class gcMsgAssignPlayerId final : public nwMsg {
public:
    static constexpr uint8_t kId = 11;
    int32_t controllerSlot = 0;
    int32_t playerIndex = 0;
    cObjectHandle entity;
    char name[kPlayerNameChars + 1] = {};

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    // Index 0-7 and slot -1..3 only; an id of another class than an entity
    // binds no entity.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 14, host to client: force (1 bit), then the game object's state for
// the receiving connection. Nothing is sent when the game wrote nothing.
class gcMsgUpdateGameState final : public nwMsg {
public:
    static constexpr uint8_t kId = 14;
    uint8_t force = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 9, host to client: force (1 bit), player index (4 bits), then that
// record's state for the receiving connection.
class gcMsgUpdatePlayerState final : public nwMsg {
public:
    static constexpr uint8_t kId = 9;
    uint8_t force = 0;
    int32_t playerIndex = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 8, client to host: player index (4 bits), half (1 bit), then that
// record's checksums with that half.
class gcMsgAckPlayerState final : public nwMsg {
public:
    static constexpr uint8_t kId = 8;
    int32_t playerIndex = 0;
    uint8_t half = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 34, host to client: the shared generator's seed and counter; the
// receiver seeds its own with them.
class gcMsgSynchronize final : public nwMsg {
public:
    static constexpr uint8_t kId = 34;
    uint32_t seed = 0;
    uint32_t counter = 0;

    const nwMsgType* GetMsgType() const override;
    // Takes the generator's current state.
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// Id 35, never sent: one value drawn from the sender's generator. The
// receive rules drop it before its reader, which would draw one number.
class gcMsgCheckSynchronization final : public nwMsg {
public:
    static constexpr uint8_t kId = 35;
    uint32_t value = 0;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address, uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

// The host's greeting of an accepted client: its state reset, its player
// number, the game state (not with session bit 3) and the map to load, each
// on channel 2 while the connection exists.
void OnClientAccepted(uint32_t connectionHandle);
// Everything is sent afresh to the slot: the game's, the players' and the
// current map's sync records forget it.
void ResetConnectionState(int32_t slot);
// The first free record for the client's controller slot; a record the same
// (connection, slot) already holds is reused. False when none is free.
bool AssignPlayerRecord(uint32_t connectionHandle, int32_t controllerSlot, const char* name, float joinValue);
// The host's leaves (a client record whose connection is gone) and pending
// joins of the record.
void UpdateHostedPlayer(int32_t index);
// A pending join, once the client holds the map: its state, the join events,
// the snapshot and the entity handed over.
void SendPlayerJoin(int32_t index);
// The game state to the targets (on the host or without a session), then
// the map's and the players' states.
void SendStateMessages(int32_t count, const uint32_t* targets, bool full);
// The message to the connection on channel 2 while it exists.
void SendOnGameChannel(uint32_t connectionHandle, nwMsg& message, uint32_t filter);
// The sends of the flow's network services table.
void RequestPlayerId(int32_t controller, const char* name, float joinValue, uint32_t loadSerial);
void QueuePlayerState(uint32_t connectionHandle, int32_t player, bool full);
void QueuePlayerStateAck(uint32_t connectionHandle, int32_t player);
// The host seeds the shared generator and tells every peer.
void BroadcastSynchronize(uint32_t seed, uint32_t counter);
