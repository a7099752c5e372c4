#pragma once
// The host's acceptance of a connect request (id 1, no body), the first
// message of the host's reliable channel: the client's connection, still in
// state 1, moves to state 2.
#include "network/nwMsg.h"

class nwMsgConnectionAccepted final : public nwMsg {
public:
    static constexpr uint8_t kId = 1;

    const nwMsgType* GetMsgType() const override;
    void Write(cBitStream& stream, uint32_t networkHandle, const nwAddress& address,
               uint32_t connectionHandle) override;
    void ReadAndApply(cBitStream& stream, uint32_t networkHandle, const nwAddress& sender,
                      uint32_t connectionHandle) override;
};
