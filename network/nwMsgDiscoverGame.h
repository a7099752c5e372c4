#pragma once
// The local network's game discovery, both connectionless only. A searcher
// sends nwMsgDiscoverGame (id 32, no body) to its discovery targets; a
// hosting machine answers the sender with nwMsgDiscoverGameReply (id 33): the
// lobby's current game record without its password or address. The reply's
// reader lists the sender as a found game.
#include "network/nwMsg.h"

class nwMsgDiscoverGame final : public nwMsg {
public:
    static constexpr uint8_t kId = 32;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address,
               uint32_t connectionHandle) override;
    // In net modes 2 and 3, on an accepting network: the reply to the sender.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};

class nwMsgDiscoverGameReply final : public nwMsg {
public:
    static constexpr uint8_t kId = 33;

    const nwMsgType* GetMsgType() const override;
    // Name, flag (1 bit), version (32 bits compact); value, maxPlayers,
    // players and map index (32 bits signed compact each).
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address,
               uint32_t connectionHandle) override;
    // A zeroed record with the fields read, the sender's address and id, for
    // the lobby; a body cut short adds nothing.
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};
